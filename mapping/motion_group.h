// BaMotionGroup: a tree of motions (each node an optional motion and child nodes) copied
// as a whole, BaMotionGroupRef, the owning handle of a child node, and
// BaResampledFrameCount, the number of frames covering a range at an easing step.
#pragma once

#include <memory>

#include "mapping/motion.h"
#include "toolkit/array.h"

class BaMotionGroup;

// Owns one node. Every handle the system builds holds a node; only a handle moved from
// (while a children array grows) is left empty, and it is destroyed right away.
class BaMotionGroupRef {
public:
    // Held as a unique_ptr rather than a raw pointer: the handle is the node's only owner,
    // so a copy of the handle by accident (which would share the node and free it twice)
    // does not compile, and a moved-from handle, as a growing array leaves, frees nothing.
    // Read it with group.get(), replace it with group.reset(new BaMotionGroup).
    std::unique_ptr<BaMotionGroup> group;

    BaMotionGroupRef();
    BaMotionGroupRef(const BaMotionGroupRef& other);
    explicit BaMotionGroupRef(const BaMotionGroup& node);
    // Growing a children array moves the handles instead of copying whole subtrees.
    BaMotionGroupRef(BaMotionGroupRef&& other) noexcept = default;
    ~BaMotionGroupRef();

    // The own node object stays and takes a copy of the other's content.
    BaMotionGroupRef& operator=(const BaMotionGroupRef& other);
    // A new node copied from the given one replaces the own node.
    BaMotionGroupRef& operator=(const BaMotionGroup& node);
};

class BaMotionGroup {
public:
    // May be null. Owned alone by this node, as the handle owns the node (see there): read
    // it with motion.get(), replace it with setMotion, clearMotion or motion.reset(...).
    std::unique_ptr<BaMotion> motion;
    BtDArray<BaMotionGroupRef> children;  // new elements hold new empty nodes

    BaMotionGroup() = default;
    BaMotionGroup(const BaMotionGroup& other);
    ~BaMotionGroup();

    // Deletes the motion and every child subtree.
    void clear();
    // Replaces the motion by a copy of the given one.
    void setMotion(const BaMotion& m);
    // Deletes the motion; the children stay.
    void clearMotion();
    // For an empty node: a copy of other's motion and a deep copy of its children.
    void copyFrom(const BaMotionGroup& other);
    // A deep copy of other; assigning a node from itself or from a node of its own subtree
    // keeps the tree intact.
    BaMotionGroup& operator=(const BaMotionGroup& other);
};

// The number of frames that cover the ids first..last when the step between frames
// changes evenly from startStep to endStep: (last - first) / mean step + 1.5, cut toward
// zero. 0 when the mean step is not positive and finite; never below 0 nor above
// BaMaxFrameCount.
int BaResampledFrameCount(int first, int last, float startStep, float endStep);
