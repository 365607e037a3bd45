// Arrays whose block was set by hand through `data`, `count` and `capacity` (swapped with
// another array's, adopted from malloc, taken away, its room overstated) keep growing inside
// the block they really hold.
#include <malloc.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "toolkit/array.h"
#include "toolkit/str.h"

namespace array_hand_block {

// The block at data holds every element the array counts.
template <class T>
bool blockHoldsCount(const BtArray<T>& a) {
    return a.count == 0 || (a.data && malloc_usable_size(a.data) >= std::size_t(a.count) * sizeof(T));
}

// An array of `n` ints grown one at a time, so that its block has spare room.
void growWithRoom(BtArray<int>& a, int n) {
    for (int i = 0; i < n; ++i) a.append(i);
}

struct HandEdit {
    const char* name;
    // Leaves `a` holding a block set by hand; returns the count it holds.
    std::function<int(BtArray<int>& a, BtArray<int>& other)> edit;
};

const HandEdit kEdits[] = {
    {"swapped with a smaller exact block",
     [](BtArray<int>& a, BtArray<int>& other) {
         growWithRoom(a, 9);
         other.setCount(3, 7);
         std::swap(a.data, other.data);
         std::swap(a.count, other.count);
         return 3;
     }},
    {"adopted from malloc",
     [](BtArray<int>& a, BtArray<int>&) {
         growWithRoom(a, 9);
         std::free(a.data);
         a.data = static_cast<int*>(std::malloc(2 * sizeof(int)));
         a.data[0] = a.data[1] = 7;
         a.count = 2;
         return 2;
     }},
    {"capacity raised by hand",
     [](BtArray<int>& a, BtArray<int>&) {
         growWithRoom(a, 16);  // a full block
         for (int i = 0; i < 16; ++i) a.data[i] = 7;
         a.capacity = 1 << 20;
         return 16;
     }},
    {"taken away",
     [](BtArray<int>& a, BtArray<int>&) {
         growWithRoom(a, 9);
         std::free(a.data);
         a.data = nullptr;
         a.count = 0;
         return 0;
     }},
};

struct Growth {
    const char* name;
    std::function<void(BtArray<int>& a)> grow;
};

const Growth kGrowths[] = {
    {"setCount(n)", [](BtArray<int>& a) { a.setCount(a.count + 6); }},
    {"setCount(n, fill)", [](BtArray<int>& a) { a.setCount(a.count + 6, 5); }},
    {"append", [](BtArray<int>& a) {
         for (int i = 0; i < 6; ++i) a.append(5);
     }},
    {"reallocate", [](BtArray<int>& a) { a.reallocate(a.count + 6); }},
};

TEST(ArrayHandSetBlock, GrowthStaysInsideTheBlockItHolds) {
    for (const HandEdit& e : kEdits) {
        for (const Growth& g : kGrowths) {
            SCOPED_TRACE(std::string(e.name) + ", then " + g.name);
            BtArray<int> a, other;
            const int held = e.edit(a, other);
            g.grow(a);
            EXPECT_EQ(a.count, held + 6);
            EXPECT_TRUE(blockHoldsCount(a));
            // The elements held before the growth are kept.
            for (int i = 0; i < held; ++i) EXPECT_EQ(a.data[i], 7) << i;
            EXPECT_TRUE(blockHoldsCount(other));
        }
    }
}

// Elements with a destructor take the other path of relocation; a block swapped by hand
// with a smaller one is grown, and both arrays free what they hold.
TEST(ArrayHandSetBlock, StringsInASwappedBlock) {
    BtDArray<BtStr> big, small;
    for (int i = 0; i < 9; ++i) big.append(BtStr("b"));
    small.setCount(2, BtStr("s"));
    std::swap(big.data, small.data);
    std::swap(big.count, small.count);
    for (int i = 0; i < 5; ++i) big.append(BtStr("n"));
    ASSERT_EQ(big.count, 7);
    EXPECT_TRUE(blockHoldsCount(big));
    EXPECT_EQ(big.data[1], "s");
    EXPECT_EQ(big.data[6], "n");
    small.append(BtStr("x"));
    EXPECT_EQ(small.count, 10);
    EXPECT_EQ(small.data[9], "x");
}

// An array that only had its count lowered by hand keeps its block and its spare room.
TEST(ArrayHandSetBlock, ACountLoweredByHandKeepsTheRoom) {
    BtArray<int> a;
    growWithRoom(a, 9);
    const int* block = a.data;
    a.count = 4;
    a.append(42);
    EXPECT_EQ(a.data, block);
    EXPECT_EQ(a.count, 5);
    EXPECT_EQ(a.data[4], 42);
}

}  // namespace array_hand_block
