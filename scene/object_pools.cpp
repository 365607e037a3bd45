// The shared pools of the scene's small objects.
#include "scene/object_pools.h"

BtSizedSlotPools& BagObjectPools() {
    // Never destroyed: objects held by static objects may be deleted during exit.
    static BtSizedSlotPools* pools = new BtSizedSlotPools(2048);
    return *pools;
}
