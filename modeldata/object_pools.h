// The slot pools of the model data's small objects: polygons and the effect lists of
// vertices come by the million in a large model, so they take slots of their size from
// shared blocks rather than a block each from the general allocator.
#pragma once

#include <cstddef>

#include "toolkit/slot_pool.h"

// The pools behind the class-level operator new and sized operator delete of BaPolygon and
// the effect storage of BaVertexEffects.
BtSizedSlotPools& BaObjectPools();

// The pooled classes declare BA_POOLED_OBJECT; BA_OBJECT_POOLS says whether pools are in use.
#define BA_OBJECT_POOLS BT_OBJECT_POOLS
#define BA_POOLED_OBJECT BT_POOLED_OBJECT(BaObjectPools)
