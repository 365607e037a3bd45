// The slot pools of the scene's small objects: vertices, elements and render batches come by
// the million in a loaded model, so they take slots of their size from shared blocks rather
// than a block each from the general allocator.
#pragma once

#include <cstddef>

#include "toolkit/slot_pool.h"

// The pools behind the class-level operator new and sized operator delete of BagVertex,
// Bag_BodyElement and Bag_BodyRenderElement.
BtSizedSlotPools& BagObjectPools();

// Under AddressSanitizer the objects come from the global allocator instead, so that a
// leaked scene object is reported on its own (a pool's block stays reachable); the pools
// themselves are tested in the toolkit.
#if defined(__SANITIZE_ADDRESS__)
#define BAG_OBJECT_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BAG_OBJECT_POOLS 0
#endif
#endif
#ifndef BAG_OBJECT_POOLS
#define BAG_OBJECT_POOLS 1
#endif

// The operator pair a pooled class declares; its destructor must be virtual (or the class
// final), so that delete passes the size of the object's own type.
#if BAG_OBJECT_POOLS
#define BAG_POOLED_OBJECT                                             \
    static void* operator new(std::size_t size) {                     \
        return BagObjectPools().allocate(size);                       \
    }                                                                 \
    static void operator delete(void* p, std::size_t size) noexcept { \
        BagObjectPools().release(p, size);                            \
    }
#else
#define BAG_POOLED_OBJECT
#endif
