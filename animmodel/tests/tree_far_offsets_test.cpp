// Frame numbers carried down to children with offsets near the ends of the int range: a
// frame far below every motion must not wrap round onto a frame the child has.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

#include "animmodel/anim_splice.h"
#include "animmodel/tests/take_test_util.h"
#include "mapping/motion_group.h"

namespace tree_far_offsets {

using namespace taketest;

std::unique_ptr<BaMotion> Line(int first, int last, float base) {
    return MakeMotion(Ids(first, last), 1, [base](int id, int) { return base + static_cast<float>(id); });
}

struct Fixture {
    Take root{MakeModel({{1, 0}}), MakeMapping({}), nullptr};
    Take child{MakeModel({{1, 0}}), MakeMapping({}), Line(1, 20, 100.0f)};
    BaMotion before;
    Fixture() {
        root->appendChild(child.anim.get());
        child->setFrameOffset(INT_MAX);
        before = *child.motion;
    }
};

TEST(TreeFarOffsets, FrameSnapshotFarBelowSavesNothingOfTheChild) {
    Fixture f;
    BaMotionGroup g;
    f.root->saveFrame(g, INT_MIN);
    ASSERT_EQ(g.children.count, 1);
    ASSERT_NE(g.children.data[0].group->motion, nullptr);
    EXPECT_EQ(g.children.data[0].group->motion->numFrames(), 0);
}

TEST(TreeFarOffsets, FrameRestoreFarBelowChangesNothing) {
    Fixture f;
    BaMotionGroup g;
    g.children.setCount(1);
    auto saved = Line(1, 1, 900.0f);
    g.children.data[0].group->setMotion(*saved);
    f.root->restoreFrame(g, INT_MIN, INT_MIN);
    EXPECT_TRUE(*f.child.motion == f.before);
}

TEST(TreeFarOffsets, CopyRangeFarBelowLeavesTheChild) {
    Fixture f;
    EXPECT_TRUE(f.root->copyMotionRange(INT_MIN, INT_MIN + 3, INT_MIN + 8, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(*f.child.motion == f.before);
}

}  // namespace tree_far_offsets
