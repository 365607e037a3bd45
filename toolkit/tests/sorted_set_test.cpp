/*
 * Tests a red-black sorted set of untyped element pointers ordered by a caller-supplied
 * comparison. findOrInsert returns the stored element, which is the existing one for a duplicate
 * key, and BtSortedSetFind searches down from a root node. An iterator walks in ascending order
 * while holding one count in the set's iterations counter, and it gives that count back on
 * reaching the end or on destruction. checkTree recursively verifies parent links, ordering and
 * the red rule and returns the black height. Clearing hands every element to the release function
 * together with releaseArg.
 */
#include "toolkit/sorted_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

int compareInts(const void* a, const void* b) {
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return x < y ? -1 : x > y;
}

// Drains the iterator completely, which is also what returns the set's iterations count to 0.
std::vector<int> walk(BtSortedSet& s) {
    std::vector<int> out;
    BtSortedSetIterator it;
    it.begin(&s);
    while (!it.atEnd()) out.push_back(*static_cast<int*>(it.next()));
    return out;
}

// Black height of a subtree, checking order, parent links and that no red node has a red child.
int checkTree(const BtSortedSetNode* n, const BtSortedSetNode* parent) {
    // A null child counts as black with height 1, so a black node with two null children returns
    // 2.
    if (!n) return 1;
    EXPECT_EQ(n->parent, parent);
    if (n->red) {
        EXPECT_FALSE(n->lesser && n->lesser->red);
        EXPECT_FALSE(n->greater && n->greater->red);
    }
    if (n->lesser) {
        EXPECT_LT(compareInts(n->lesser->data, n->data), 0);
    }
    if (n->greater) {
        EXPECT_GT(compareInts(n->greater->data, n->data), 0);
    }
    // Both subtrees must have the same black height, and this node adds 1 only if it is black.
    int l = checkTree(n->lesser, n), g = checkTree(n->greater, n);
    EXPECT_EQ(l, g);
    return l + (n->red ? 0 : 1);
}

}  // namespace

TEST(SortedSet, FindOrInsertAndOrder) {
    int three = 3, one = 1, two = 2, otherOne = 1;
    BtSortedSet s;
    EXPECT_EQ(s.findOrInsert(&three, compareInts), &three);
    EXPECT_EQ(s.findOrInsert(&one, compareInts), &one);
    EXPECT_EQ(s.findOrInsert(&two, compareInts), &two);
    EXPECT_EQ(s.count, 3);
    // A duplicate key returns the element already stored (&one), not the new pointer, and the
    // count stays at 3.
    EXPECT_EQ(s.findOrInsert(&otherOne, compareInts), &one);
    EXPECT_EQ(s.count, 3);
    EXPECT_EQ(BtSortedSetFind(s.root, &otherOne, compareInts)->data, &one);
    int missing = 9;
    EXPECT_EQ(BtSortedSetFind(s.root, &missing, compareInts), nullptr);

    // begin increments iterations and reaching the end decrements it, so the value is the number
    // of live iterators.
    EXPECT_EQ(*s.iterations, 0);
    {
        BtSortedSetIterator it;
        it.begin(&s);
        EXPECT_EQ(*s.iterations, 1);
        std::vector<int> seen;
        while (!it.atEnd()) seen.push_back(*static_cast<int*>(it.next()));
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(*s.iterations, 0);
        // Once past the end, next keeps returning null.
        EXPECT_EQ(it.next(), nullptr);
    }
    {
        // Advanced once and then destroyed partway through the walk, it still holds its count
        // inside the block.
        BtSortedSetIterator early;
        early.begin(&s);
        early.next();
        EXPECT_EQ(*s.iterations, 1);
    }
    EXPECT_EQ(*s.iterations, 0);  // an abandoned iterator gives its count back

    BtSortedSet empty;
    BtSortedSetIterator it;
    // begin on an empty set registers nothing and leaves it.set null, and next then yields null.
    it.begin(&empty);
    EXPECT_EQ(*empty.iterations, 0);
    EXPECT_EQ(it.set, nullptr);
    EXPECT_EQ(it.next(), nullptr);
}

TEST(SortedSet, ManyElementsStayBalancedAndOrdered) {
    std::mt19937 rng(11);
    std::vector<int> values(5000);
    // Drawing 5000 values below 3000 forces duplicates, which exercises the find path of
    // findOrInsert. want is the sorted, deduplicated expectation.
    for (int& v : values) v = static_cast<int>(rng() % 3000);
    BtSortedSet s;
    for (int& v : values) s.findOrInsert(&v, compareInts);
    std::vector<int> want = values;
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    EXPECT_EQ(s.count, static_cast<int>(want.size()));
    EXPECT_EQ(walk(s), want);
    EXPECT_FALSE(s.root->red);
    checkTree(s.root, nullptr);

    // Ascending insertion is the worst case for an unbalanced tree.
    std::vector<int> asc(4096);
    BtSortedSet t;
    for (int i = 0; i < 4096; ++i) {
        asc[i] = i;
        t.findOrInsert(&asc[i], compareInts);
    }
    int blackHeight = checkTree(t.root, nullptr);
    // For a black height h (not counting the null level), a red-black tree holds at least 2^h - 1
    // nodes. So 4096 nodes allow h of at most 12, plus 1 for the null level that checkTree counts;
    // 14 leaves a little slack.
    EXPECT_LE(blackHeight, 14);
}

TEST(SortedSet, ClearReleasesEveryElement) {
    BtSortedSet s;
    // Elements are heap-allocated, so the release function both deletes each one and counts it
    // through releaseArg.
    for (int i = 0; i < 10; ++i) s.findOrInsert(new int(i), compareInts);
    int released = 0;
    s.releaseFn = [](void* e, void* arg) {
        delete static_cast<int*>(e);
        ++*static_cast<int*>(arg);
    };
    s.releaseArg = &released;
    s.clear();
    EXPECT_EQ(released, 10);
    EXPECT_EQ(s.root, nullptr);
    EXPECT_EQ(s.count, 0);

    // The free walk runs post-order: lesser subtree, greater subtree, then the node.
    int a = 1, b = 2, c = 3;
    BtSortedSet t;
    // Inserting 2, then 1, then 3 makes 2 the root, with 1 as its lesser child and 3 as its
    // greater child, so post-order gives 1, 3, 2.
    t.findOrInsert(&b, compareInts);
    t.findOrInsert(&a, compareInts);
    t.findOrInsert(&c, compareInts);
    std::vector<int> order;
    // BtSortedSetFree is called on the root without going through clear(). Root and count are
    // therefore reset by hand afterwards, so that t no longer points at freed nodes.
    BtSortedSetFree(
        &t, t.root, [](void* e, void* arg) { static_cast<std::vector<int>*>(arg)->push_back(*static_cast<int*>(e)); },
        &order);
    t.root = nullptr;
    t.count = 0;
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
}
