// Motion groups: deep copies, handles, self-assignment and the resampled frame count.
#include "mapping/motion_group.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "mapping/sys_var_limits.h"

namespace {

BaMotion MotionOf(int firstId, int frames, float value) {
    BaMotion m;
    for (int i = 0; i < frames; ++i) {
        BaFrame f(firstId + i, 1);
        f.data[0].value = value + static_cast<float>(i);
        m.appendFrame(f);
    }
    return m;
}

// root (motion 1) -> [a (motion 2) -> [c (motion 3)], b (no motion)]
BaMotionGroup ThreeLevels() {
    BaMotionGroup root;
    root.setMotion(MotionOf(1, 2, 1.0f));
    root.children.setCount(2);
    root.children.data[0].group->setMotion(MotionOf(1, 3, 2.0f));
    root.children.data[0].group->children.setCount(1);
    root.children.data[0].group->children.data[0].group->setMotion(MotionOf(5, 1, 3.0f));
    return root;
}

// Shape and motions equal, and no node or motion shared.
void ExpectDeepEqual(const BaMotionGroup& a, const BaMotionGroup& b) {
    EXPECT_NE(&a, &b);
    ASSERT_EQ(a.motion == nullptr, b.motion == nullptr);
    if (a.motion) {
        EXPECT_NE(a.motion.get(), b.motion.get());
        EXPECT_EQ(*a.motion, *b.motion);
    }
    ASSERT_EQ(a.children.count, b.children.count);
    for (int i = 0; i < a.children.count; ++i) {
        ASSERT_TRUE(a.children.data[i].group && b.children.data[i].group);
        ExpectDeepEqual(*a.children.data[i].group, *b.children.data[i].group);
    }
}

}  // namespace

TEST(MotionGroup, CopyOfThreeLevelsIsDeepAndIndependent) {
    BaMotionGroup source = ThreeLevels();
    {
        BaMotionGroup copy(source);
        ExpectDeepEqual(source, copy);
        BaMotionGroup assigned;
        assigned.setMotion(MotionOf(9, 1, 0.0f));
        assigned.children.setCount(5);
        assigned = source;
        ExpectDeepEqual(source, assigned);
        copy.children.data[0].group->children.data[0].group->clearMotion();
    }
    // The copies are gone; the source keeps its whole tree.
    ASSERT_TRUE(source.children.data[0].group->children.data[0].group->motion);
    EXPECT_EQ(source.children.data[0].group->children.data[0].group->motion->frame(0)->frameId, 5);
    EXPECT_EQ(source.children.data[0].group->motion->numFrames(), 3);
}

// A chain of groups as deep as an animation tree may be: copied, assigned and destroyed
// without recursing through it.
TEST(MotionGroup, AHundredThousandDeepChain) {
    const int depth = 100000;
    auto chain = std::make_unique<BaMotionGroup>();
    BaMotionGroup* node = chain.get();
    for (int i = 0; i < depth; ++i) {
        node->children.setCount(1);
        node = node->children.data[0].group.get();
    }
    node->setMotion(MotionOf(7, 1, 4.0f));
    {
        BaMotionGroup copy(*chain);
        const BaMotionGroup* at = &copy;
        int levels = 0;
        while (at->children.count == 1) at = at->children.data[0].group.get(), ++levels;
        EXPECT_EQ(levels, depth);
        ASSERT_TRUE(at->motion);
        EXPECT_NE(at->motion.get(), node->motion.get());
        EXPECT_EQ(at->motion->frame(0)->frameId, 7);
        BaMotionGroup assigned;
        assigned = copy;
        EXPECT_EQ(assigned.children.count, 1);
    }
    chain.reset();
}

TEST(MotionGroup, SelfAndSubtreeAssignmentKeepTheTree) {
    BaMotionGroup group = ThreeLevels();
    BaMotionGroup expected(group);
    BaMotionGroup& alias = group;
    group = alias;
    ExpectDeepEqual(expected, group);

    // A node assigned from its own child takes the child's subtree.
    BaMotionGroup childCopy(*group.children.data[0].group);
    group = *group.children.data[0].group;
    ExpectDeepEqual(childCopy, group);

    BaMotionGroupRef ref(ThreeLevels());
    BaMotionGroup* node = ref.group.get();
    BaMotionGroupRef& sameRef = ref;
    ref = sameRef;
    EXPECT_EQ(ref.group.get(), node);
    ExpectDeepEqual(expected, *ref.group);
    ref = *ref.group->children.data[0].group;  // a new node from a part of the own one
    ExpectDeepEqual(*expected.children.data[0].group, *ref.group);

    // copyFrom itself keeps the tree; from a node of its own subtree it takes that node's
    // subtree, as from a copy.
    BaMotionGroup tree = ThreeLevels();
    tree.copyFrom(tree);
    ExpectDeepEqual(expected, tree);
    BaMotionGroup fromChild;
    fromChild.copyFrom(*tree.children.data[0].group);
    tree.copyFrom(*tree.children.data[0].group);
    ExpectDeepEqual(fromChild, tree);
}

// A children array given the children of one of its own nodes, with fewer, as many and more
// of them: the result is that of a copy, and the kept nodes stay where they were.
TEST(MotionGroup, ChildrenAssignedTheirOwnGrandchildren) {
    for (int grandchildren : {1, 2, 3}) {
        SCOPED_TRACE(grandchildren);
        BaMotionGroup g = ThreeLevels();
        BaMotionGroup& a = *g.children.data[0].group;
        a.children.setCount(grandchildren);
        for (int i = 0; i < grandchildren; ++i) {
            a.children.data[i].group->setMotion(MotionOf(10 * i, 2, static_cast<float>(i)));
            a.children.data[i].group->children.setCount(1);  // great-grandchildren are kept too
            a.children.data[i].group->children.data[0].group->setMotion(MotionOf(1, 1, 40.0f + i));
        }
        BaMotionGroup expected(g);
        const BtDArray<BaMotionGroupRef> copy = a.children;
        expected.children = copy;
        BaMotionGroup* firstNode = g.children.data[0].group.get();

        g.children = g.children.data[0].group->children;
        ExpectDeepEqual(expected, g);
        EXPECT_EQ(g.children.data[0].group.get(), firstNode);
    }
}

// A children array given the children of one of its own ancestors (into an empty array, or
// grown by a fill that is that ancestor's handle) ends as it would from a separate copy of
// the source; an array assigned from a longer one keeps the nodes of the elements both have.
TEST(MotionGroup, ChildrenAssignedFromAnAncestorsChildren) {
    {
        SCOPED_TRACE("into an empty array");
        BaMotionGroup t = ThreeLevels();
        BaMotionGroup expected(t);
        const BtDArray<BaMotionGroupRef> source = expected.children;
        expected.children.data[1].group->children = source;
        t.children.data[1].group->children = t.children;
        ExpectDeepEqual(expected, t);
    }
    {
        SCOPED_TRACE("grown by the ancestor's own handle");
        BaMotionGroup t = ThreeLevels();
        BaMotionGroupRef& a = t.children.data[0];
        BaMotionGroup expected(t);
        const BaMotionGroupRef fill = expected.children.data[0];
        expected.children.data[0].group->children.data[0].group->children.setCount(2, fill);
        a.group->children.data[0].group->children.setCount(2, a);
        ExpectDeepEqual(expected, t);
    }
    {
        SCOPED_TRACE("from a longer array");
        BaMotionGroup t = ThreeLevels();
        BaMotionGroup other = ThreeLevels();
        other.children.setCount(4);
        other.children.data[3].group->setMotion(MotionOf(8, 2, 6.0f));
        BaMotionGroup* first = t.children.data[0].group.get();
        BaMotionGroup* second = t.children.data[1].group.get();
        t.children = other.children;
        ExpectDeepEqual(other, t);
        EXPECT_EQ(t.children.data[0].group.get(), first);
        EXPECT_EQ(t.children.data[1].group.get(), second);
    }
}

TEST(MotionGroup, HandleAssignmentKeepsOrReplacesTheNode) {
    BaMotionGroupRef a;
    BaMotionGroupRef b(ThreeLevels());
    BaMotionGroup* nodeOfA = a.group.get();
    a = b;
    EXPECT_EQ(a.group.get(), nodeOfA);
    ExpectDeepEqual(*b.group, *a.group);

    BaMotionGroupRef copy(b);
    EXPECT_NE(copy.group.get(), b.group.get());
    ExpectDeepEqual(*b.group, *copy.group);

    BaMotionGroup other = ThreeLevels();
    a = other;
    ExpectDeepEqual(other, *a.group);
}

TEST(MotionGroup, ChildrenGrowEmptyAndShrinkAway) {
    BaMotionGroup group;
    EXPECT_EQ(group.motion, nullptr);
    group.children.setCount(2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(group.children.data[i].group);
        EXPECT_EQ(group.children.data[i].group->motion, nullptr);
        EXPECT_EQ(group.children.data[i].group->children.count, 0);
    }
    group.children.data[1].group->setMotion(MotionOf(1, 4, 0.0f));
    // Growth past the capacity moves the handles; the nodes stay.
    BaMotionGroup* second = group.children.data[1].group.get();
    group.children.setCount(40);
    EXPECT_EQ(group.children.data[1].group.get(), second);
    group.children.setCount(0);
    EXPECT_EQ(group.children.count, 0);

    group.setMotion(MotionOf(1, 2, 0.0f));
    group.setMotion(MotionOf(7, 1, 5.0f));
    ASSERT_EQ(group.motion->numFrames(), 1);
    EXPECT_EQ(group.motion->frame(0)->frameId, 7);
    group.setMotion(*group.motion);  // from its own motion
    EXPECT_EQ(group.motion->frame(0)->frameId, 7);
    group.children.setCount(1);
    group.clearMotion();
    EXPECT_EQ(group.motion, nullptr);
    EXPECT_EQ(group.children.count, 1);
    group.clear();
    EXPECT_EQ(group.children.count, 0);
}

TEST(ResampledFrameCount, Examples) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int first, last;
        float s0, s1;
        int count;
    } cases[] = {
        {1, 11, 1, 1, 11},
        {1, 11, 2, 2, 6},
        {1, 11, 0.5f, 1.5f, 11},
        {10, 10, 1, 1, 1},
        {0, 3, 2, 2, 3},
        {0, 4, 3, 3, 2},
        {0, 10, 0, 0, 0},  // no mean step
        {0, 10, -1, 1, 0},
        {0, 10, -3, 1, 0},
        {0, 10, NAN, 1, 0},
        {0, 10, inf, 1, 0},
        {10, 0, 1, 1, 0},  // a range running backwards covers no frame
        {0, 2000000000, 1, 1, BaMaxFrameCount},
        {-2147483647 - 1, 2147483647, 1e-30f, 1e-30f, BaMaxFrameCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last) + " " + std::to_string(c.s0) + "," +
                     std::to_string(c.s1));
        EXPECT_EQ(BaResampledFrameCount(c.first, c.last, c.s0, c.s1), c.count);
    }
}
