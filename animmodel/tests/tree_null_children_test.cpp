// Walks over a tree of animations whose public list of children holds an empty entry, put
// there by hand as a caller filling the list itself might.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "animmodel/anim_splice.h"
#include "animmodel/tests/take_test_util.h"
#include "mapping/motion_group.h"

namespace tree_null_children {

using namespace taketest;

// Builds a motion with one variable and one frame per id from first to last, each value being base
// plus the id, so Line(1, 20, …) has the 20 frames the saveMotions case expects.
std::unique_ptr<BaMotion> Line(int first, int last, float base) {
    return MakeMotion(Ids(first, last), 1, [base](int id, int) { return base + static_cast<float>(id); });
}

// Pairs the name that becomes the instance's test name with the walk to run on the root and on a
// second tree built the same way.
struct Case {
    const char* name;
    std::function<void(BagAnim& root, BagAnim& other)> run;
};

class TreeNullChildren : public ::testing::TestWithParam<Case> {};

// Each walk steps over the empty entry and still reaches the real child after it.
TEST_P(TreeNullChildren, WalksStepOverAnEmptyEntry) {
    const Case& c = GetParam();
    Take root(MakeModel({{1, 0}}), MakeMapping({}), Line(1, 20, 0.0f));
    Take child(MakeModel({{1, 0}}), MakeMapping({}), Line(1, 20, 100.0f));
    Take other(MakeModel({{1, 0}}), MakeMapping({}), Line(1, 20, 200.0f));
    Take otherChild(MakeModel({{1, 0}}), MakeMapping({}), Line(1, 20, 300.0f));
    root->appendChild(child.anim.get());
    other->appendChild(otherChild.anim.get());
    // The empty entry goes in front, so the real child sits at index 1 and every walk has to pass
    // the null before it reaches the child.
    root->children.insert(root->children.begin(), nullptr);
    other->children.insert(other->children.begin(), nullptr);
    c.run(*root.anim, *other.anim);
    // The empty entries are taken out again so both trees end as they were built.
    root->children.erase(root->children.begin());
    other->children.erase(other->children.begin());
}

// The empty first argument gives no prefix, and the last lambda names each instance after its
// case.
INSTANTIATE_TEST_SUITE_P(
    , TreeNullChildren,
    ::testing::Values(
        Case{"saveMotions",
             [](BagAnim& root, BagAnim&) {
                 BaMotionGroup g;
                 root.saveMotions(g);
                 // The group keeps one slot per entry, the empty one included, so the real child's
                 // saved motion is in slot 1.
                 ASSERT_EQ(g.children.count, 2);
                 ASSERT_NE(g.children.data[1].group->motion, nullptr);
                 EXPECT_EQ(g.children.data[1].group->motion->numFrames(), 20);
                 root.restoreMotions(g);
             }},
        Case{"saveFrame",
             [](BagAnim& root, BagAnim&) {
                 BaMotionGroup g;
                 // Saving a single frame keeps only that frame of the child, and matchesFrame then
                 // compares the saved group against frame 5 before it is restored.
                 root.saveFrame(g, 5);
                 ASSERT_EQ(g.children.count, 2);
                 ASSERT_NE(g.children.data[1].group->motion, nullptr);
                 EXPECT_EQ(g.children.data[1].group->motion->numFrames(), 1);
                 EXPECT_TRUE(root.matchesFrame(g, 5, 5));
                 root.restoreFrame(g, 5, 5);
             }},
        Case{"copyMotionRange",
             [](BagAnim& root, BagAnim&) { EXPECT_TRUE(root.copyMotionRange(5, 8, 10, nullptr, nullptr, nullptr, nullptr)); }},
        Case{"spliceMotion",
             [](BagAnim& root, BagAnim& other) {
                 EXPECT_TRUE(root.spliceMotion(&root, 5, 4, &other, 10, nullptr, nullptr, nullptr, nullptr));
             }},
        Case{"forEachChild", [](BagAnim& root, BagAnim&) { root.forEachChild(&BagAnim::reservedHook1); }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace tree_null_children
