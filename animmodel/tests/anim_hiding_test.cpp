// Hiding and showing body subtrees of an animated model.
#include <gtest/gtest.h>

#include <vector>

#include "animmodel/tests/take_test_util.h"

using namespace taketest;

namespace {

// The chain 0 - 1 - 2 - 3 with the branch 2 - 4; body 1 moves freely.
Take Chain(bool movable = true) {
    return Take(MakeModel({{1, 0}, {2, 1}, {3, 2}, {4, 2}}), movable ? MakeMapping({FreeBody(1, 1)}) : MakeMapping({}),
                MakeMotion(Ids(1, 3), 6, [](int, int) { return 0.0f; }));
}

std::vector<int> Hidden(const BagAnim* anim) {
    std::vector<int> ids;
    for (int id = 0; id <= 4; ++id)
        if (anim->isBodyHidden(id)) ids.push_back(id);
    return ids;
}

std::vector<int> BodyIds(const BtList<BagBody*>& list) {
    std::vector<int> ids;
    for (BtListIterator<BagBody*> it(list); it; ++it) ids.push_back((*it)->id());
    return ids;
}

}  // namespace

TEST_F(TakeTest, SubtreesAndAncestors) {
    Take take = Chain();
    take->hideBodyTree(2);
    EXPECT_EQ(Hidden(take.anim.get()), (std::vector<int>{2, 3, 4}));
    take->showBodyTree(1);
    EXPECT_EQ(Hidden(take.anim.get()), (std::vector<int>{}));
    take->hideBodyAndAncestors(3);
    EXPECT_EQ(Hidden(take.anim.get()), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(take->allBodiesHidden);
    take->hideBodyTree(0);
    EXPECT_TRUE(take->allBodiesHidden);
    take->showBodyTree(2);
    EXPECT_FALSE(take->allBodiesHidden);
    EXPECT_EQ(Hidden(take.anim.get()), (std::vector<int>{0, 1}));

    // Ids that are not bodies change nothing.
    take->hideBodyTree(99);
    take->showBodyTree(-1);
    take->hideBodyAndAncestors(7);
    take->hideRootBodySubtree(99);
    EXPECT_EQ(Hidden(take.anim.get()), (std::vector<int>{0, 1}));
}

TEST_F(TakeTest, HighlightedDescendants) {
    Take take = Chain();
    take->highlightBody(2);
    take->hideHighlightedDescendants();
    EXPECT_EQ(Hidden(take.anim.get()), (std::vector<int>{3, 4}));
}

TEST_F(TakeTest, RootAndMovableRootSubtrees) {
    Take take = Chain();
    BtList<BagBody*> out;
    take->rootBodySubtree(out, 3);
    EXPECT_EQ(BodyIds(out), (std::vector<int>{2, 3, 4, 1}));
    take->hideRootBodySubtree(4);
    EXPECT_EQ(Hidden(take.anim.get()), (std::vector<int>{1, 2, 3, 4}));
    take->showRootBodySubtree(2);
    EXPECT_EQ(Hidden(take.anim.get()), (std::vector<int>{}));
    take->movableRootSubtree(out, take.body(4));
    EXPECT_EQ(BodyIds(out), (std::vector<int>{1, 2, 3, 4}));

    // Without a movable root: the subtree of the body itself, and no movable subtree.
    Take still = Chain(false);
    still->rootBodySubtree(out, 2);
    EXPECT_EQ(BodyIds(out), (std::vector<int>{2, 3, 4, 1}));  // body 1 is the branch's root body
    still->movableRootSubtree(out, still.body(3));
    EXPECT_EQ(BodyIds(out), (std::vector<int>{}));
    still->highlightBody(3);
    still->hideHighlightedMovableRootSubtrees();
    EXPECT_EQ(Hidden(still.anim.get()), (std::vector<int>{}));
}

TEST_F(TakeTest, HighlightedMovableRootSubtreesOverATree) {
    Take parent = Chain();
    Take child = Chain();
    parent->appendChild(child.anim.get());
    child->highlightBody(3);
    // The parent has no highlighted body: nothing changes, not even in the child.
    parent->hideHighlightedMovableRootSubtrees();
    EXPECT_EQ(Hidden(child.anim.get()), (std::vector<int>{}));
    parent->highlightBody(4);
    parent->hideHighlightedMovableRootSubtrees();
    EXPECT_EQ(Hidden(parent.anim.get()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(Hidden(child.anim.get()), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(TakeTest, HighlightedSubtreesOfAHundredThousandBodyChain) {
    // Every body of a long chain highlighted: each operation is one walk over the model, not a
    // walk per highlighted body (which would take the square of the chain's length).
    constexpr int n = 100000;
    std::vector<std::pair<int, int>> bodies;
    for (int id = 1; id <= n; ++id) bodies.emplace_back(id, id - 1);
    Take take(MakeModel(bodies), MakeMapping({FreeBody(1, 1)}),
              MakeMotion(Ids(1, 2), 6, [](int, int) { return 0.0f; }));
    for (int id = 1; id <= n; ++id) take->highlightBody(id);

    take->hideHighlightedDescendants();
    EXPECT_FALSE(take->isBodyHidden(1)) << "the top highlighted body keeps its state";
    EXPECT_TRUE(take->isBodyHidden(2));
    EXPECT_TRUE(take->isBodyHidden(n));
    EXPECT_EQ(take->hiddenBodyCount(), n - 1);

    take->showBodyTree(0);
    take->hideHighlightedMovableRootSubtrees();
    EXPECT_FALSE(take->isBodyHidden(0));
    EXPECT_EQ(take->hiddenBodyCount(), n);
    BtList<BagBody*> subtree;
    take->movableRootSubtree(subtree, take.body(n));
    EXPECT_EQ(subtree.count, n);
}
