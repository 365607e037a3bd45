// BaReadOnlyBodyMapWrapper: a body map seen through the held variables of an animation
// mapping; BaWritableBodyMapWrapper, the same pair for those who write through it; and
// BaApplyBodyMap, which poses a coordinate system through a body map.
#pragma once

#include "toolkit/array.h"

class BaFrame;
class BaUnlockedBodyMap;
class BtCoordSystem;
struct BaHeldSysVars;

class BaReadOnlyBodyMapWrapper {
public:
    const BaUnlockedBodyMap* map;
    const BaHeldSysVars* held;  // may be null

    BaReadOnlyBodyMapWrapper(const BaUnlockedBodyMap* map, const BaHeldSysVars* held) : map(map), held(held) {}

    // Empty held sets (null, or no ids) are the same whatever their flag; non-empty sets
    // are the same with the same ids and the same flag.
    bool sameHeldSysVars(const BaReadOnlyBodyMapWrapper& other) const;
    // Append the chain's (translation, rotation) ids that are not held, in chain order.
    void getUnheldSysVarIds(BtDArray<int>& out) const;
    void getUnheldTranslationSysVarIds(BtDArray<int>& out) const;
    void getUnheldRotationSysVarIds(BtDArray<int>& out) const;
};

// The entry of a by-id table of body maps through which a body map is reached for writing
// (the animated model's table, a motion transfer's target maps): the body map and the held
// system variables of the mapping it belongs to. It owns neither.
struct BaWritableBodyMapWrapper {
    BaUnlockedBodyMap* map = nullptr;  // null: the body has no body map
    BaHeldSysVars* held = nullptr;

    bool isNull() const { return map == nullptr; }
    explicit operator bool() const { return map != nullptr; }
    BaReadOnlyBodyMapWrapper view() const { return BaReadOnlyBodyMapWrapper(map, held); }
};

// Every DOF of the chain applies itself to cs in chain order; cs is not reset and the held
// set plays no part. Allocates nothing.
void BaApplyBodyMap(BtCoordSystem& cs, const BaFrame& frame, const BaReadOnlyBodyMapWrapper& view);
