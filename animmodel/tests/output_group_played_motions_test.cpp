// Shifting a motion group and splicing with a shift write their result into a group the
// caller gives, and leave the tree playing its own motions. When the tree plays motions of
// that very group, the result must still reach the group (as it does for a separate group),
// and the animations must go on playing their own, unchanged motions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "animmodel/tests/take_test_util.h"
#include "mapping/motion_group.h"

namespace output_group_played {

using namespace taketest;

// A walk along x: the pelvis (body 1) at x = frame number.
std::unique_ptr<BaMotion> Walk(int last) {
    return MakeMotion(Ids(1, last), 6, [](int id, int var) { return var == 1 ? static_cast<float>(id) : 0.0f; });
}

struct Tree {
    Take root{MakeModel({{1, 0}, {2, 1}}), MakeMapping({FreeBody(1, 1)}), Walk(20)};
    Take child{MakeModel({{1, 0}, {2, 1}}), MakeMapping({FreeBody(1, 1)}), Walk(20)};
    Tree() { root->appendChild(child.anim.get()); }
};

using Operation = std::function<void(Tree&, BaMotionGroup&)>;

struct Case {
    const char* name;
    Operation run;
};

// The group an operation writes into, holding the tree's motions; with `played`, the root
// and the child play the group's own motion objects.
void Prepare(Tree& t, BaMotionGroup& group, bool played) {
    t.root->saveMotions(group);
    if (!played) return;
    t.root->setMotion(group.motion.get());
    t.child->setMotion(group.children.data[0].group->motion.get());
}

TEST(OutputGroupPlayedMotions, ResultReachesTheGroupAndTheTreeKeepsItsMotions) {
    const Case cases[] = {
        {"shift motion group",
         [](Tree& t, BaMotionGroup& g) { t.root->shiftMotionGroup(g, 1, 20, 1, 3, nullptr, t.root.anim.get(), t.root.body(1)); }},
        {"splice with shift",
         [](Tree& t, BaMotionGroup& g) {
             ASSERT_TRUE(t.root->spliceMotionWithShift(g, 5, 8, 12, nullptr, nullptr, nullptr, nullptr,
                                                       t.root.anim.get(), t.root.body(1), nullptr));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree separate;
        BaMotionGroup expected;
        Prepare(separate, expected, false);
        c.run(separate, expected);

        Tree t;
        BaMotionGroup group;
        Prepare(t, group, true);
        const BaMotion own = *t.root.motion;
        c.run(t, group);

        ASSERT_TRUE(group.motion && group.children.count == 1 && group.children.data[0].group->motion);
        EXPECT_EQ(*group.motion, *expected.motion);
        EXPECT_EQ(*group.children.data[0].group->motion, *expected.children.data[0].group->motion);
        EXPECT_NE(*group.motion, own) << "the result changed something";
        ASSERT_NE(t.root->motion(), nullptr);
        ASSERT_NE(t.child->motion(), nullptr);
        EXPECT_EQ(*t.root->motion(), own);
        EXPECT_EQ(*t.child->motion(), own);
        EXPECT_NE(t.root->motion(), group.motion.get());
    }
}

// A splice with a shift cancelled part-way (in the child, after the root's fade) leaves the
// group it was given as it was: the motions it held, the same objects where the tree plays
// them, and the tree playing them as before; it lists nothing.
TEST(OutputGroupPlayedMotions, CancelledSpliceLeavesTheGroupAsItWas) {
    for (bool played : {false, true}) {
        SCOPED_TRACE(played ? "the tree plays the group's motions" : "a separate group");
        Tree t;
        BaMotionGroup group;
        Prepare(t, group, played);
        BaMotion* rootMotion = group.motion.get();
        BaMotion* childMotion = group.children.data[0].group->motion.get();
        const BaMotion own = *rootMotion;
        auto cancelInChild = [](BagAnim* anim, BaMotion*, void* child, int) { return anim != child; };
        BtList<BagAnimSpliceInfo> infos;
        EXPECT_FALSE(t.root->spliceMotionWithShift(group, 5, 8, 12, nullptr, cancelInChild, t.child.anim.get(), nullptr,
                                                   t.root.anim.get(), t.root.body(1), &infos));
        EXPECT_EQ(infos.count, 0);
        ASSERT_EQ(group.motion.get(), rootMotion);
        ASSERT_EQ(group.children.data[0].group->motion.get(), childMotion);
        EXPECT_EQ(*rootMotion, own);
        EXPECT_EQ(*childMotion, own);
        EXPECT_EQ(t.root->motion(), played ? rootMotion : t.root.motion.get());
        EXPECT_EQ(t.child->motion(), played ? childMotion : t.child.motion.get());
        EXPECT_EQ(*t.root->motion(), own);
        EXPECT_EQ(t.root->ownedMotion, nullptr);
        EXPECT_EQ(t.child->ownedMotion, nullptr);
    }
}

}  // namespace output_group_played
