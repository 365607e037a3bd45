// Slot pools: blocks, the free list, poisoning under AddressSanitizer.
#include "toolkit/slot_pool.h"

#if BT_SLOT_POISON
#include <sanitizer/asan_interface.h>
#endif

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

#include "toolkit/array.h"

namespace {

#if BT_SLOT_POISON
// Marks bytes unusable (poison) or usable again (unpoison) for AddressSanitizer. Kept out of
// line: inlined, the compiler takes the fresh block handed to the interface's const pointer
// for a read of uninitialised bytes.
[[gnu::noinline]] void poison(void* p, std::size_t n) {
    __asan_poison_memory_region(p, n);
}
[[gnu::noinline]] void unpoison(void* p, std::size_t n) {
    __asan_unpoison_memory_region(p, n);
}
#else
void poison(void*, std::size_t) {}
void unpoison(void*, std::size_t) {}
#endif

// Takes the pool's mutex only while the process runs more than one thread: a process with
// one thread has nobody to exclude, and only the thread itself could start another, which it
// does not do while it is inside a slot operation.
class PoolLock {
public:
    explicit PoolLock(std::mutex& mutex) : m_mutex(__libc_single_threaded ? nullptr : &mutex) {
        if (m_mutex) m_mutex->lock();
    }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;
    ~PoolLock() {
        if (m_mutex) m_mutex->unlock();
    }

private:
    std::mutex* m_mutex;
};

std::size_t roundedSlot(std::size_t size) {
    constexpr std::size_t step = sizeof(void*);
    return size < step ? step : (size + step - 1) / step * step;
}

}  // namespace

// A block starts with the link to the previous block; its slots follow, aligned as the
// allocator aligns any block.
struct BtSlotPool::Block {
    Block* previous;
    alignas(std::max_align_t) unsigned char slots[1];
};

BtSlotPool::BtSlotPool(std::size_t slotSize, std::size_t slotsPerBlock)
    : m_slot(roundedSlot(slotSize)), m_perBlock(slotsPerBlock > 0 ? slotsPerBlock : 1) {}

BtSlotPool::~BtSlotPool() {
    while (m_blocks) {
        Block* previous = m_blocks->previous;
        std::free(m_blocks);
        m_blocks = previous;
    }
}

void* BtSlotPool::allocateSlow() {
    PoolLock lock(m_mutex);
    void* slot;
    if (m_free) {
        slot = m_free;
        unpoison(slot, m_slot);
        m_free = m_free->next;
    } else {
        if (m_next == m_end) addBlock();
        slot = m_next;
        m_next += m_slot;
        unpoison(slot, m_slot);
    }
    ++m_live;
    return slot;
}

void BtSlotPool::releaseSlow(void* p) noexcept {
    if (!p) return;
    PoolLock lock(m_mutex);
    auto* slot = static_cast<FreeSlot*>(p);
    slot->next = m_free;
    m_free = slot;
    poison(slot, m_slot);  // the link is read only through unpoison in allocate
    if (--m_live == 0) releaseOldBlocks();
}

void BtSlotPool::addBlock() {
    const std::size_t bytes = m_slot * m_perBlock;
    auto* block = static_cast<Block*>(std::malloc(offsetof(Block, slots) + bytes));
    if (!block) BtArrayAllocationFailed(static_cast<int>(m_perBlock), m_slot);
    block->previous = m_blocks;
    m_blocks = block;
    m_next = block->slots;
    m_end = block->slots + bytes;
    poison(block->slots, bytes);
}

void BtSlotPool::releaseOldBlocks() noexcept {
    if (!m_blocks) return;
    const std::size_t bytes = m_slot * m_perBlock;
    Block* old = m_blocks->previous;
    while (old) {
        Block* previous = old->previous;
        unpoison(old->slots, bytes);
        std::free(old);
        old = previous;
    }
    m_blocks->previous = nullptr;
    m_free = nullptr;
    m_next = m_blocks->slots;
    m_end = m_blocks->slots + bytes;
    poison(m_blocks->slots, bytes);
}

BtSizedSlotPools::BtSizedSlotPools(std::size_t slotsPerBlock) {
    for (std::size_t k = 0; k < kPools; ++k) m_pools[k] = new BtSlotPool((k + 1) * kStep, slotsPerBlock);
}

BtSizedSlotPools::~BtSizedSlotPools() {
    for (BtSlotPool* pool : m_pools) delete pool;
}
