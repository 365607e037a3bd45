// BaAnimMapping: a mapping as posing code receives it, a copy of a BaMapping with the set
// of held system variables.
#pragma once

#include "mapping/held_sys_vars.h"
#include "mapping/mapping.h"

class BaAnimMapping : public BaMapping {
public:
    BaHeldSysVars held;  // active, no held variable at first

    explicit BaAnimMapping(const BaMapping& mapping) : BaMapping(mapping) {}
    ~BaAnimMapping() { held.sysVarIds.clear(); }

    // DOF indices of the body's transforms whose variables are all held (transforms with
    // variables only); empty while inactive or for an unmapped body.
    BtDArray<int> heldDofIndices(int bodyId) const;
    // The body's transform variables that are held, in chain order, repeats kept.
    BtDArray<int> heldSysVars(int bodyId) const;
    // As BaMapping::bodiesDrivenBy, except that a held variable drives no body.
    void bodiesDrivenBy(BtDArray<int>& out, int sysVarId) const;
};
