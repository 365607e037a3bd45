// Snapshots of a tree of animations into a motion group whose motions the animations play:
// a motion one animation plays may sit at another animation's node, or in a child group the
// snapshot drops. Whatever the snapshot replaces, no animation is left playing freed memory.
#include <gtest/gtest.h>

#include "animmodel/anim_splice.h"
#include "animmodel/tests/take_test_util.h"
#include "mapping/motion_group.h"

namespace snapshot_played_motions {

using namespace taketest;

std::unique_ptr<BaMotion> Line(int last, float scale) {
    return MakeMotion(Ids(1, last), 1, [scale](int id, int) { return scale * static_cast<float>(id); });
}

struct Tree {
    Take root{MakeModel({{1, 0}}), MakeMapping({}), Line(5, 1.0f)};
    Take child{MakeModel({{1, 0}}), MakeMapping({}), Line(7, 2.0f)};
    Tree() { root->appendChild(child.anim.get()); }
};

TEST(SnapshotPlayedMotions, WholeMotionsWhenTheRootPlaysItsChildsGroupMotion) {
    Tree t;
    BaMotionGroup g;
    t.root->saveMotions(g);
    const BaMotion* played = g.children.data[0].group->motion.get();
    t.root->setMotion(g.children.data[0].group->motion.get());
    t.root->saveMotions(g);
    ASSERT_EQ(t.root->motion(), played) << "the root plays what it played";
    EXPECT_EQ(t.root->motion()->numFrames(), 7);
    EXPECT_EQ(g.motion->numFrames(), 7);
    EXPECT_EQ(g.children.data[0].group->motion->numFrames(), 7);
}

TEST(SnapshotPlayedMotions, OneFrameWhenTheRootPlaysItsChildsGroupMotion) {
    Tree t;
    BaMotionGroup g;
    t.root->saveFrame(g, 3);
    t.root->setMotion(g.children.data[0].group->motion.get());
    t.root->saveFrame(g, 3);
    ASSERT_NE(t.root->motion(), nullptr);
    EXPECT_EQ(t.root->motion()->numFrames(), 1);
    EXPECT_EQ(t.root->motion()->frame(0)->frameId, 3);
}

TEST(SnapshotPlayedMotions, DroppedChildGroupsFreeNothingPlayed) {
    Tree t;
    BaMotionGroup g;
    g.children.setCount(3);
    g.children.data[2].group->children.setCount(1);
    auto spare = Line(4, 3.0f);
    g.children.data[2].group->children.data[0].group->setMotion(*spare);
    t.root->setMotion(g.children.data[2].group->children.data[0].group->motion.get());
    t.root->saveMotions(g);
    EXPECT_EQ(g.children.count, 1);
    ASSERT_NE(t.root->motion(), nullptr);
    EXPECT_EQ(t.root->motion()->numFrames(), 4);
    EXPECT_EQ(g.motion->numFrames(), 4);
}

}  // namespace snapshot_played_motions
