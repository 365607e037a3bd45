// BaAnimMapping: queries under the held system variables.
#include "mapping/anim_mapping.h"

BtDArray<int> BaAnimMapping::heldDofIndices(int bodyId) const {
    BtDArray<int> out;
    // An inactive held set or an unmapped body yields an empty list.
    const BaUnlockedBodyMap* map = held.active ? bodyMap(bodyId) : nullptr;
    if (!map) return out;
    for (int i = 0; i < map->count; ++i) {
        BtDArray<int> ids = map->data[i]->sysVarIds();
        // A transform without variables is skipped, so it never counts as held.
        if (ids.count == 0) continue;
        bool allHeld = true;
        for (int k = 0; k < ids.count && allHeld; ++k) allHeld = held.holds(ids.data[k]);
        if (allHeld) out.append(map->data[i]->dofIndex());
    }
    return out;
}

BtDArray<int> BaAnimMapping::heldSysVars(int bodyId) const {
    BtDArray<int> out;
    const BaUnlockedBodyMap* map = held.active ? bodyMap(bodyId) : nullptr;
    if (!map) return out;
    BtDArray<int> ids;
    map->getSysVarIds(ids);
    for (int k = 0; k < ids.count; ++k)
        if (held.holds(ids.data[k])) out.append(ids.data[k]);
    return out;
}

void BaAnimMapping::bodiesDrivenBy(BtDArray<int>& out, int sysVarId) const {
    // For a held variable, `out` is emptied rather than left with the caller's contents.
    if (held.holds(sysVarId)) {
        out.setCount(0);
        return;
    }
    BaMapping::bodiesDrivenBy(out, sysVarId);
}
