// The slot pools of the model data's small objects: polygons and the effect lists of
// vertices come by the million in a large model, so they take slots of their size from
// shared blocks rather than a block each from the general allocator.
#pragma once

#include <cstddef>
#include <new>

#include "toolkit/slot_pool.h"

// The pools behind the class-level operator new and sized operator delete of BaPolygon and
// the effect storage of BaVertexEffects.
BtSizedSlotPools& BaObjectPools();

// Under AddressSanitizer the objects come from the global allocator instead, so that a
// leaked object is reported on its own (a pool's block stays reachable); the pools
// themselves are tested in the toolkit.
#if defined(__SANITIZE_ADDRESS__)
#define BA_OBJECT_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BA_OBJECT_POOLS 0
#endif
#endif
#ifndef BA_OBJECT_POOLS
#define BA_OBJECT_POOLS 1
#endif

// The operator set a pooled class declares; its destructor must be virtual (or the class
// final), so that delete passes the size of the object's own type. The nothrow form is
// there because the model data allocates its elements with it; a pool never returns null
// (it aborts when the system has no memory left, as every array does).
#if BA_OBJECT_POOLS
#define BA_POOLED_OBJECT                                                          \
    static void* operator new(std::size_t size) {                                 \
        return BaObjectPools().allocate(size);                                    \
    }                                                                             \
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { \
        return BaObjectPools().allocate(size);                                    \
    }                                                                             \
    static void operator delete(void* p, std::size_t size) noexcept {             \
        BaObjectPools().release(p, size);                                         \
    }
#else
#define BA_POOLED_OBJECT
#endif
