// Clearing a sorted set whose release function looks in the set: it meets an empty set,
// never the nodes being freed.
#include "toolkit/sorted_set.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorted_set_release {

// Three-way comparison of the ints the pointers address, returning -1, 0 or 1: 2 against 5 gives
// -1, and 5 against 2 gives (5 > 2), which is 1.
int compareInts(const void* a, const void* b) {
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return x < y ? -1 : x > y;
}

// Shared between the test and the release callback through releaseArg. It holds the set to
// inspect, every released value in release order, how many lookups succeeded, and the count seen
// on the last release; -1 means the callback never ran.
struct Probe {
    BtSortedSet* set;
    std::vector<int> released;
    int foundDuringRelease = 0;
    int countSeen = -1;
};

// clear() calls this once per element. Lookups of keys 0 to 39 and a full iteration run against
// the set while it is being cleared, so any find that succeeds shows the set still reaching a node
// being freed.
void lookAndRelease(void* element, void* arg) {
    auto* p = static_cast<Probe*>(arg);
    const int value = *static_cast<int*>(element);
    p->released.push_back(value);
    for (int v = 0; v < 40; ++v) {
        int key = v;
        if (BtSortedSetFind(p->set->root, &key, compareInts)) ++p->foundDuringRelease;
    }
    // The iterator also has to cope with the set mid-clear, and it must give its iteration count
    // back by draining to the end.
    BtSortedSetIterator it;
    it.begin(p->set);
    while (!it.atEnd()) it.next();
    p->countSeen = p->set->count;
}

TEST(SortedSetRelease, ReleaseFunctionThatLooksInTheSet) {
    // Sizes 1, 2, 5 and 31 cover a single node up to a tree several levels deep.
    for (int n : {1, 2, 5, 31}) {
        SCOPED_TRACE(n);
        // values owns the ints and the set stores only pointers into it, so it must outlive
        // clear().
        std::vector<int> values(static_cast<size_t>(n));
        BtSortedSet set;
        for (int i = 0; i < n; ++i) {
            values[size_t(i)] = i;
            set.findOrInsert(&values[size_t(i)], compareInts);
        }
        Probe probe{&set, {}, 0, -1};
        set.releaseFn = lookAndRelease;
        set.releaseArg = &probe;
        set.clear();
        EXPECT_EQ(int(probe.released.size()), n);
        EXPECT_EQ(probe.foundDuringRelease, 0);
        EXPECT_EQ(probe.countSeen, 0);
        EXPECT_EQ(set.root, nullptr);
        EXPECT_EQ(set.count, 0);
        // Each iterator begun inside the callback must have returned its count by the end of
        // clear().
        EXPECT_EQ(*set.iterations, 0);
    }
}

// A release function that fills the set again: what it inserts stays, and the set is usable.
int refill[3] = {100, 101, 102};
// Only elements 0, 1 and 2 insert a replacement, refill[0..2], so exactly three new elements
// appear during the clear.
void reinsert(void* element, void* arg) {
    auto* set = static_cast<BtSortedSet*>(arg);
    const int v = *static_cast<int*>(element);
    if (v < 3) set->findOrInsert(&refill[v], compareInts);
}

TEST(SortedSetRelease, ReleaseFunctionThatInserts) {
    int values[5] = {0, 1, 2, 3, 4};
    BtSortedSet set;
    for (int& v : values) set.findOrInsert(&v, compareInts);
    set.releaseFn = reinsert;
    set.releaseArg = &set;
    set.clear();
    // A count of 3 shows that inserts made from inside clear() survive it rather than being wiped
    // afterwards.
    EXPECT_EQ(set.count, 3);
    for (int& r : refill) EXPECT_NE(BtSortedSetFind(set.root, &r, compareInts), nullptr);
    // With no release function the second clear frees the nodes without callbacks.
    set.releaseFn = nullptr;
    set.clear();
    EXPECT_EQ(set.count, 0);
}

}  // namespace sorted_set_release
