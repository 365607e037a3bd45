// BaHeldSysVars: the system variables that posing treats as constants, and the by-id
// access to a frame's values that the transforms and body maps share.
#pragma once

#include <set>

class BaFrame;

// While `active` is true a held variable keeps its value when values are written through
// a body map, and a simple DOF on it counts as a combination whose constant is its value.
struct BaHeldSysVars {
    bool active = true;
    std::set<int> sysVarIds;

    // Whether the variable is held: the set is active and holds the id.
    bool holds(int sysVarId) const { return active && sysVarIds.count(sysVarId) != 0; }
};

// True when `held` is not null and holds the id.
inline bool BaIsHeld(const BaHeldSysVars* held, int sysVarId) {
    return held && held->holds(sysVarId);
}

// The value of system variable `sysVarId` (1-based) of the frame; 0 for an id that is not
// within the frame's values, so that a mapping naming more variables than a motion holds
// poses instead of reading past the values.
float BaFrameSysVarValue(const BaFrame& frame, int sysVarId);
// Whether the id lies within the frame's values.
bool BaFrameHasSysVar(const BaFrame& frame, int sysVarId);
// Stores the value when the id lies within the frame's values; otherwise nothing changes.
void BaFrameSetSysVarValue(BaFrame& frame, int sysVarId, float value);
