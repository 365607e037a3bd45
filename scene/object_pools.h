// The slot pools of the scene's small objects: vertices, elements and render batches come by
// the million in a loaded model, so they take slots of their size from shared blocks rather
// than a block each from the general allocator.
#pragma once

#include <cstddef>

#include "toolkit/slot_pool.h"

// The pools behind the class-level operator new and sized operator delete of BagVertex,
// Bag_BodyElement and Bag_BodyRenderElement.
BtSizedSlotPools& BagObjectPools();

// The pooled classes declare BAG_POOLED_OBJECT; BAG_OBJECT_POOLS says whether pools are in use.
#define BAG_OBJECT_POOLS BT_OBJECT_POOLS
#define BAG_POOLED_OBJECT BT_POOLED_OBJECT(BagObjectPools)
