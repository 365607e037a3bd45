// The shared pools of the model data's small objects.
#include "modeldata/object_pools.h"

BtSizedSlotPools& BaObjectPools() {
    // Never destroyed: objects held by static objects may be deleted during exit.
    static BtSizedSlotPools* pools = new BtSizedSlotPools(2048);
    return *pools;
}
