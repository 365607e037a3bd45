// Slot pools: slots distinct and aligned, reused after release, and sizes beyond the pools
// served by the global allocator.
#include "toolkit/slot_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

TEST(SlotPool, SlotsAreDistinctAlignedAndKeepTheirBytesAcrossBlocks) {
    BtSlotPool pool(20, 7);  // rounded to 24 bytes; several blocks for 100 slots
    EXPECT_EQ(pool.slotSize(), 24u);
    std::vector<unsigned char*> slots;
    for (int i = 0; i < 100; ++i) {
        auto* p = static_cast<unsigned char*>(pool.allocate());
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(void*), 0u);
        std::memset(p, i, 24);
        slots.push_back(p);
    }
    EXPECT_EQ(std::set<unsigned char*>(slots.begin(), slots.end()).size(), slots.size());
    for (int i = 0; i < 100; ++i)
        for (int b = 0; b < 24; ++b) ASSERT_EQ(slots[static_cast<std::size_t>(i)][b], i);
    for (unsigned char* p : slots) pool.release(p);
}

TEST(SlotPool, ReleasedSlotsAreReusedAndTheLastReleaseKeepsThePoolUsable) {
    BtSlotPool pool(16, 4);
    void* a = pool.allocate();
    void* b = pool.allocate();
    pool.release(a);
    EXPECT_EQ(pool.allocate(), a);  // the free list first
    pool.release(nullptr);          // ignored
    pool.release(a);
    pool.release(b);  // the last one: the old blocks go back to the system
    std::vector<void*> again;
    for (int i = 0; i < 10; ++i) again.push_back(pool.allocate());
    EXPECT_EQ(std::set<void*>(again.begin(), again.end()).size(), again.size());
    for (void* p : again) pool.release(p);
}

TEST(SizedSlotPools, EachSizeItsPoolAndLargeSizesTheGlobalAllocator) {
    BtSizedSlotPools pools(8);
    struct Case {
        std::size_t size;
    } cases[] = {{1}, {8}, {9}, {64}, {72}, {BtSizedSlotPools::kMaxSize}, {BtSizedSlotPools::kMaxSize + 1}, {4096}};
    for (const Case& c : cases) {
        std::vector<void*> made;
        for (int i = 0; i < 20; ++i) {
            void* p = pools.allocate(c.size);
            std::memset(p, 0xAB, c.size);
            made.push_back(p);
        }
        EXPECT_EQ(std::set<void*>(made.begin(), made.end()).size(), made.size()) << c.size;
        for (void* p : made) pools.release(p, c.size);
    }
}

}  // namespace
