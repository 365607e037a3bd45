// Slot pools: slots distinct and aligned, reused after release, and sizes beyond the pools
// served by the global allocator.
#include "toolkit/slot_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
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

TEST(SlotPool, ThreadsTakingAndGivingBackSlotsAtOnceNeverShareOne) {
    // A slot held by one thread keeps that thread's mark until it is given back: a slot
    // handed to two threads at once, or a free list broken by a race, changes a mark.
    BtSlotPool pool(32, 64);
    void* kept = pool.allocate();  // taken before any thread starts, given back after
    constexpr int kThreads = 4;
    std::vector<int> faults(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&pool, &faults, t] {
            std::vector<unsigned char*> held;
            for (int round = 0; round < 200; ++round) {
                for (int i = 0; i < 50; ++i) {
                    auto* p = static_cast<unsigned char*>(pool.allocate());
                    std::memset(p, t + 1, 32);
                    held.push_back(p);
                }
                for (unsigned char* p : held) {
                    for (int b = 0; b < 32; ++b)
                        if (p[b] != t + 1) ++faults[static_cast<std::size_t>(t)];
                    pool.release(p);
                }
                held.clear();
            }
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[static_cast<std::size_t>(t)], 0) << "thread " << t;
    pool.release(kept);
    std::vector<void*> again;
    for (int i = 0; i < 100; ++i) again.push_back(pool.allocate());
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
