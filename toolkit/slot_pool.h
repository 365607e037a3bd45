// Fixed-size slots carved from large blocks, for small objects made by the million (model
// vertices, elements, vertex effects): no per-object header of the general allocator, and
// neighbours made together lie together in memory.
#pragma once

#include <sys/single_threaded.h>

#include <cstddef>
#include <mutex>
#include <new>

// Whether the pools poison the slots they do not hand out (under AddressSanitizer).
#if defined(__SANITIZE_ADDRESS__)
#define BT_SLOT_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BT_SLOT_POISON 1
#endif
#endif
#ifndef BT_SLOT_POISON
#define BT_SLOT_POISON 0
#endif

// One slot size. Slots are handed out in order from the newest block, then reused through
// a free list threaded through the free slots. When the last slot is given back every block
// but the newest goes back to the system, so that a model's objects do not outlive it as
// held memory. Under AddressSanitizer every slot not handed out is poisoned, so a use after
// release or a stray write into a free slot is reported as with the global allocator.
class BtSlotPool {
public:
    // slotSize is rounded up to a multiple of the pointer size (at least one pointer).
    BtSlotPool(std::size_t slotSize, std::size_t slotsPerBlock);
    BtSlotPool(const BtSlotPool&) = delete;
    BtSlotPool& operator=(const BtSlotPool&) = delete;
    // Frees every block: slots still handed out become invalid.
    ~BtSlotPool();

    // A slot of slotSize bytes, aligned as the general allocator aligns; aborts when the
    // system has no memory left, as every array does.
    void* allocate() {
        // The common case inline: one thread in the process (nobody to exclude; only this
        // thread could start another, and it does not while it is here) and a slot at hand.
        if (!BT_SLOT_POISON && __libc_single_threaded) {
            if (FreeSlot* slot = m_free) {
                m_free = slot->next;
                ++m_live;
                return slot;
            }
            if (m_next != m_end) {
                void* slot = m_next;
                m_next += m_slot;
                ++m_live;
                return slot;
            }
        }
        return allocateSlow();
    }
    // Gives back a slot of this pool (null ignored).
    void release(void* p) noexcept {
        if (!BT_SLOT_POISON && __libc_single_threaded && p && m_live > 1) {
            auto* slot = static_cast<FreeSlot*>(p);
            slot->next = m_free;
            m_free = slot;
            --m_live;
            return;
        }
        releaseSlow(p);
    }
    std::size_t slotSize() const { return m_slot; }

private:
    struct FreeSlot {
        FreeSlot* next;
    };
    struct Block;

    // The full forms: under the mutex while threads run, with poisoning, new blocks and
    // the return of old blocks after the last slot.
    void* allocateSlow();
    void releaseSlow(void* p) noexcept;
    void addBlock();
    void releaseOldBlocks() noexcept;

    const std::size_t m_slot;
    const std::size_t m_perBlock;
    std::mutex m_mutex;
    FreeSlot* m_free = nullptr;
    unsigned char* m_next = nullptr;
    unsigned char* m_end = nullptr;
    Block* m_blocks = nullptr;
    std::size_t m_live = 0;
};

// Pools by slot size for the sizes of a class hierarchy, up to kMaxSize bytes: the class's
// operator new takes a slot of its object's size, and its sized operator delete (reached
// through the virtual destructor with the dynamic type's size) gives it back. Larger sizes
// go to the global allocator. A pool takes no memory before its first slot. Keep the owner of
// the pools alive to the end of the process (a static pointer never deleted), as objects held
// by static objects may be deleted during exit.
class BtSizedSlotPools {
public:
    static constexpr std::size_t kMaxSize = 128;

    explicit BtSizedSlotPools(std::size_t slotsPerBlock);
    BtSizedSlotPools(const BtSizedSlotPools&) = delete;
    BtSizedSlotPools& operator=(const BtSizedSlotPools&) = delete;
    ~BtSizedSlotPools();

    void* allocate(std::size_t size) {
        if (size > kMaxSize) return ::operator new(size);
        return m_pools[poolIndex(size)]->allocate();
    }
    void release(void* p, std::size_t size) noexcept {
        if (!p) return;
        if (size > kMaxSize) {
            ::operator delete(p);
            return;
        }
        m_pools[poolIndex(size)]->release(p);
    }

private:
    static constexpr std::size_t kStep = sizeof(void*);
    // Sizes 0 and 1 … kStep take the first pool, and so on by kStep.
    static std::size_t poolIndex(std::size_t size) { return size <= kStep ? 0 : (size - 1) / kStep; }
    static constexpr std::size_t kPools = kMaxSize / kStep;

    BtSlotPool* m_pools[kPools];  // slot size (k + 1) · kStep
};

// Whether classes take their objects from pools. Under AddressSanitizer they come from the
// global allocator instead, so that a leaked object is reported on its own (a pool's block
// stays reachable); the pools themselves are tested here.
#if defined(__SANITIZE_ADDRESS__)
#define BT_OBJECT_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BT_OBJECT_POOLS 0
#endif
#endif
#ifndef BT_OBJECT_POOLS
#define BT_OBJECT_POOLS 1
#endif

// The operator set a pooled class declares, taking slots from the BtSizedSlotPools that
// `pools()` returns; its destructor must be virtual (or the class final), so that delete
// passes the size of the object's own type. The nothrow form never returns null (a pool
// aborts when the system has no memory left, as every array does).
#if BT_OBJECT_POOLS
#define BT_POOLED_OBJECT(pools)                                                   \
    static void* operator new(std::size_t size) {                                 \
        return pools().allocate(size);                                            \
    }                                                                             \
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { \
        return pools().allocate(size);                                            \
    }                                                                             \
    static void operator delete(void* p, std::size_t size) noexcept {             \
        pools().release(p, size);                                                 \
    }
#else
#define BT_POOLED_OBJECT(pools)
#endif
