// BtSortedSet: an ordered set of untyped pointers (a red-black tree) under a caller's
// three-way comparison, with find-or-insert and an in-order iterator.
#pragma once

#include <type_traits>

struct BtSortedSetNode {
    BtSortedSetNode* greater = nullptr;
    BtSortedSetNode* lesser = nullptr;
    BtSortedSetNode* parent = nullptr;
    int red = 1;
    void* data = nullptr;
};

using BtSortedSetReleaseFn = void (*)(void* element, void* arg);

// Calls compare with untyped pointers; accepts (const void*, const void*) and (void*, void*).
template <class Compare>
inline int BtSortedSetCall(Compare& compare, void* a, void* b) {
    return static_cast<int>(compare(a, b));
}

// The node holding an element equal to `element`, or null.
template <class Compare>
BtSortedSetNode* BtSortedSetFind(BtSortedSetNode* root, void* element, Compare compare) {
    BtSortedSetNode* n = root;
    while (n) {
        int c = BtSortedSetCall(compare, element, n->data);
        if (c == 0) return n;
        n = c < 0 ? n->lesser : n->greater;
    }
    return nullptr;
}

// Frees a subtree in post-order (lesser, greater, then the node), calling
// callback(element, arg) for each element when callback is not null.
class BtSortedSet;
void BtSortedSetFree(BtSortedSet* set, BtSortedSetNode* node, BtSortedSetReleaseFn callback, void* arg);

class BtSortedSet {
public:
    BtSortedSetNode* root = nullptr;
    int count = 0;
    int* iterations;  // iterations running over the set
    BtSortedSetReleaseFn releaseFn = nullptr;
    void* releaseArg = nullptr;

    BtSortedSet();
    BtSortedSet(const BtSortedSet&) = delete;
    BtSortedSet& operator=(const BtSortedSet&) = delete;
    // Frees the nodes left (never the elements) and the iteration counter.
    ~BtSortedSet();

    // The element equal to `element`, or `element` itself after inserting it.
    template <class Compare>
    void* findOrInsert(void* element, Compare compare) {
        BtSortedSetNode* parent = nullptr;
        BtSortedSetNode* n = root;
        int c = 0;
        while (n) {
            c = BtSortedSetCall(compare, element, n->data);
            if (c == 0) return n->data;
            parent = n;
            n = c < 0 ? n->lesser : n->greater;
        }
        insertLeaf(parent, c < 0, element);
        return element;
    }

    // Frees every node, handing each element to releaseFn when it is set; the set is empty after.
    void clear();

private:
    // One of a node's two child links; the balancing steps come in mirrored pairs that
    // differ only in which side is which.
    using Side = BtSortedSetNode* BtSortedSetNode::*;

    void insertLeaf(BtSortedSetNode* parent, bool asLesser, void* element);
    // x's child on side `up` takes its place; x becomes that child's child on side `down`.
    void rotate(BtSortedSetNode* x, Side up, Side down);
};

// Walks a set in ascending order.
class BtSortedSetIterator {
public:
    BtSortedSet* set = nullptr;  // null while no iteration is running
    BtSortedSetNode* node = nullptr;

    BtSortedSetIterator() = default;
    BtSortedSetIterator(const BtSortedSetIterator&) = delete;
    BtSortedSetIterator& operator=(const BtSortedSetIterator&) = delete;
    ~BtSortedSetIterator();

    // Stands on the least element of a non-empty set; an empty set leaves the iterator empty.
    void begin(BtSortedSet* s);
    // The current element, stepping to the next greater one; null when the walk is over.
    void* next();
    bool atEnd() const { return node == nullptr; }

private:
    void finish();
};
