// Splicing, resampling and motion snapshots over trees of animated models.
#include "animmodel/anim_splice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "animmodel/tests/take_test_util.h"
#include "mapping/interp_curve.h"
#include "mapping/motion_group.h"
#include "mapping/sys_var_limits.h"

using namespace taketest;

namespace {

// A motion of one value per frame: the value of frame id is base + id.
std::unique_ptr<BaMotion> Line(const std::vector<int>& ids, float base, int numVars = 1) {
    return MakeMotion(ids, numVars, [base](int id, int) { return base + static_cast<float>(id); });
}

std::vector<float> Values(const BaMotion& m, int var = 0) {
    std::vector<float> out;
    for (int i = 0; i < m.numFrames(); ++i) out.push_back(m.frame(i)->valueAt(var));
    return out;
}

void ExpectValuesNear(const BaMotion& m, const std::vector<float>& expected) {
    std::vector<float> got = Values(m);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-4f) << "frame " << i;
}

// A small tree over one-body models: a root and children at the given frame offsets, each
// with a motion of value base + id over its frames.
struct Tree {
    std::vector<std::unique_ptr<Take>> takes;  // [0] the root
    Tree(const std::vector<int>& ids, float base, const std::vector<int>& offsets, bool childMotions = true) {
        takes.push_back(std::make_unique<Take>(MakeModel({{1, 0}}), MakeMapping({}), Line(ids, base)));
        for (int offset : offsets) {
            takes.push_back(std::make_unique<Take>(MakeModel({{1, 0}}), MakeMapping({}),
                                                   childMotions ? Line(ids, base + 1000.0f) : nullptr));
            root()->appendChild(takes.back()->anim.get());
            takes.back()->anim->setFrameOffset(offset);
        }
    }
    ~Tree() {
        while (!takes.empty()) takes.pop_back();  // children first
    }
    BagAnim* root() const { return takes[0]->anim.get(); }
    BagAnim* child(int i) const { return takes[1 + i]->anim.get(); }
    BaMotion& motion(int i) const { return *takes[i]->motion; }
};

}  // namespace

TEST_F(TakeTest, BlendCrossFadesThenContinuesWithB) {
    auto a = Line(Ids(1, 10), 0.0f);
    auto b = Line(Ids(1, 10), 100.0f);
    a->setFrameRate(30.0f);
    BaMotion out;
    ASSERT_TRUE(BagBlendMotions(*a, 3, 6, *b, 2, nullptr, out, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(IdsOf(out), Ids(1, 11));
    // 4 and 5 blend a's 4, 5 with b's 3, 4 at 1/3 and 2/3; from 6 on b's 5.. follow.
    ExpectValuesNear(out, {1, 2, 3, 4 + 99.0f / 3, 5 + 99.0f * 2 / 3, 105, 106, 107, 108, 109, 110});
    float rate = 0;
    EXPECT_TRUE(out.getFrameRate(&rate));
    EXPECT_EQ(rate, 30.0f);

    // An easing curve that holds a until the end of the fade.
    BtDArray<float> samples;
    samples.append(1.0f);
    samples.append(1.0f);
    BtInterpFloatArrayCurve holdA(samples);
    ASSERT_TRUE(BagBlendMotions(*a, 3, 6, *b, 2, nullptr, out, nullptr, nullptr, nullptr, &holdA));
    ExpectValuesNear(out, {1, 2, 3, 4, 5, 105, 106, 107, 108, 109, 110});
}

// Two takes of a library numbered from their timecode, of different widths and rates: the
// splice plays on at the first take's rate and says so; what only the second take says (its
// timecode rate) goes with its frames; every variable of the wider take fades in.
TEST_F(TakeTest, BlendOfTakesOfAnotherRateNamesTheRateItLeavesOut) {
    auto a = Line(Ids(86400, 86419), 0.0f, 6);
    auto b = Line(Ids(86400, 86419), 100.0f, 9);
    a->setProperty("FRAME_RATE", "60");
    b->setProperty("FRAME_RATE", "30");
    b->setProperty("TIMECODE_RATE", "30");
    BaMotion out;
    ASSERT_TRUE(BagBlendMotions(*a, 86404, 86409, *b, 86404, nullptr, out, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(BtGlobalMessages.head());
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(),
                 "The spliced motion keeps the first take's FRAME_RATE \"60\"; the second take's \"30\" is left "
                 "out.");
    EXPECT_TRUE(BtGlobalMessages.head()->isWarning());
    EXPECT_EQ(std::string(out.getProperty("FRAME_RATE").c_str()), "60");
    EXPECT_EQ(std::string(out.getProperty("TIMECODE_RATE").c_str()), "30");
    EXPECT_EQ(out.numSysVars, 9);
    // The ninth variable, which only b holds, fades in over the fade instead of jumping.
    const BaFrame* mid = out.findFrame(86407);
    ASSERT_NE(mid, nullptr);
    EXPECT_NEAR(mid->valueAt(8), (100.0f + 86407.0f) * 3.0f / 5.0f, 1.0f);
    BtGlobalMessages.clear();

    // Takes of one rate: nothing to say.
    b->setProperty("FRAME_RATE", "60");
    ASSERT_TRUE(BagBlendMotions(*a, 86404, 86409, *b, 86404, nullptr, out, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(BtGlobalMessages.head());
}

TEST_F(TakeTest, BlendEdgeCases) {
    const std::vector<int> sparse = Ids(1, 10, 3);  // 1, 4, 7, 10
    struct Case {
        const char* what;
        std::vector<int> aIds;
        int aFrom, aTo;
        std::vector<int> bIds;
        int bFrom;
        std::vector<int> ids;
        std::vector<float> values;
    } cases[] = {
        // b's frame bFrom + k always plays at aFrom + k, its spacing kept.
        // No fade: a up to 3, then b after 1 in step (b's 4 at 6).
        {"aTo not above aFrom", Ids(1, 10), 3, 3, sparse, 1, {1, 2, 3, 6, 9, 12}, {1, 2, 3, 104, 107, 110}},
        {"b ends at bFrom", Ids(1, 10), 3, 6, sparse, 10, {1, 2, 3}, {1, 2, 3}},
        // a has nothing after aFrom: b goes on in step all the same.
        {"a ends at aFrom", Ids(1, 3), 3, 6, sparse, 1, {1, 2, 3, 6, 9, 12}, {1, 2, 3, 104, 107, 110}},
        // a runs out inside the fade; b's poses between its frames fade in (b at 2 and 3 is
        // 102 and 103), and its frames go on in step.
        {"a ends in the fade",
         Ids(1, 4),
         2,
         8,
         sparse,
         1,
         {1, 2, 3, 4, 5, 8, 11},
         {1, 2, 3 + 99.0f / 6, 4 + 99.0f / 3, 104, 107, 110}},
        // a lacks the fade's later frames: the fade writes 3 (b's 2 at 1/3), then b's 3 plays
        // at 4, not at a's next frame 10.
        {"a has a gap at the end of the fade",
         {1, 2, 3, 10, 11, 12},
         2,
         5,
         Ids(1, 12),
         1,
         Ids(1, 13),
         {1, 2, 36, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112}},
        // As a child's own aFrom may be: before a's first frame. a's 5 fades with b's 4 at 3/4,
        // then b's 5 at 6.
        {"aFrom before a's first frame",
         Ids(5, 12),
         2,
         6,
         Ids(1, 12),
         1,
         Ids(5, 13),
         {5 + 99.0f * 3 / 4, 105, 106, 107, 108, 109, 110, 111, 112}},
        // b's frames that would play below frame 1 are left out.
        {"a fade before frame 1", {}, -5, 0, sparse, 1, {1, 4}, {107, 110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto aa = Line(c.aIds, 0.0f);
        auto b = Line(c.bIds, 100.0f);
        BaMotion out;
        ASSERT_TRUE(
            BagBlendMotions(*aa, c.aFrom, c.aTo, *b, c.bFrom, nullptr, out, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(IdsOf(out), c.ids);
        ExpectValuesNear(out, c.values);
    }
}

TEST_F(TakeTest, BlendWidensFramesDropsTagsAndStops) {
    auto a = Line(Ids(1, 6), 0.0f, 1);
    auto b = Line(Ids(1, 6), 10.0f, 3);
    a->findFrame(4)->tags.setTag("take", "a");
    b->findFrame(2)->tags.setTag("take", "b");
    BaMotion out;
    ASSERT_TRUE(BagBlendMotions(*a, 2, 5, *b, 1, nullptr, out, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(out.numSysVars, 3);
    for (int i = 0; i < out.numFrames(); ++i) EXPECT_EQ(out.frame(i)->numValues(), 3);
    EXPECT_EQ(out.frame(0)->valueAt(2), 0.0f);  // widened with zeros
    EXPECT_TRUE(out.findFrame(3)->tags.isNull());
    EXPECT_TRUE(out.findFrame(4)->tags.isNull());

    struct Stop {
        std::vector<int> frames;
        BagAnim* anim = nullptr;
    } stop;
    BagAnim anim;
    auto cancel = [](BagAnim* anim, BaMotion*, void* data, int frame) {
        static_cast<Stop*>(data)->frames.push_back(frame);
        static_cast<Stop*>(data)->anim = anim;
        return false;
    };
    EXPECT_FALSE(BagBlendMotions(*a, 2, 5, *b, 1, nullptr, out, cancel, &anim, &stop, nullptr));
    EXPECT_EQ(stop.frames, (std::vector<int>{3}));
    EXPECT_EQ(stop.anim, &anim);

    // b renumbered beyond the largest frame id is refused.
    auto late = Line({1, 2, 3, BaMaxFrameCount}, 0.0f);
    EXPECT_FALSE(BagBlendMotions(*a, 6, 6, *late, 1, nullptr, out, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(BtHasGlobalError());
    EXPECT_EQ(out.numFrames(), 0);

    // b's frames sharing an id go on once.
    auto twice = Line({1, 2, 3, 3, 4}, 0.0f);
    ASSERT_TRUE(BagBlendMotions(*a, 2, 2, *twice, 1, nullptr, out, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(IdsOf(out), Ids(1, 5));

    // out may be one of the inputs.
    ASSERT_TRUE(BagBlendMotions(*a, 3, 3, *a, 4, nullptr, *a, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(IdsOf(*a), Ids(1, 5));
}

// Takes of different widths: a of 6 variables (0.01·i), b of 9 (0.5 + 0.01·i), over a
// mapping with a free body on 1..6 and rx ry of a second body on 7..8; variable 9 is mapped
// by nothing. Every variable fades from a's value (0 where a has none) into b's, mapped or
// not, with a mapping or without, whether blended directly or spliced.
TEST_F(TakeTest, BlendFadesEveryVariableOfTakesOfDifferentWidths) {
    auto value = [](float base) { return [base](int, int v) { return base + 0.01f * static_cast<float>(v - 1); }; };
    auto a = MakeMotion(Ids(1, 20), 6, value(0.0f));
    auto b = MakeMotion(Ids(1, 20), 9, value(0.5f));
    const auto mapping = MakeMapping({FreeBody(1, 1), {2, {{4, 7}, {5, 8}}}});
    // The fade over 6..9 at w = 0.2 .. 0.8, then b's frames in step (b's 10 at 10).
    auto expectFade = [](const BaMotion& out, const std::vector<int>& vars) {
        ASSERT_EQ(out.numSysVars, 9);
        for (int id = 1; id <= 20; ++id) {
            const BaFrame* f = out.findFrame(id);
            ASSERT_NE(f, nullptr) << id;
            ASSERT_EQ(f->numValues(), 9);
            const float w = id <= 5 ? 0.0f : id >= 10 ? 1.0f : static_cast<float>(id - 5) / 5.0f;
            for (int v : vars) {
                const float from = v <= 6 ? 0.01f * static_cast<float>(v - 1) : 0.0f;
                const float to = 0.5f + 0.01f * static_cast<float>(v - 1);
                EXPECT_NEAR(f->valueAt(v - 1), from + w * (to - from), 1e-5f) << "frame " << id << " variable " << v;
            }
        }
    };
    // The free body's three turns fade along the geodesic, not value by value: its
    // translations and every other variable are checked.
    const std::vector<int> linear = {1, 2, 3, 7, 8, 9};
    BaMotion out;
    ASSERT_TRUE(BagBlendMotions(*a, 5, 10, *b, 5, mapping.get(), out, nullptr, nullptr, nullptr, nullptr));
    expectFade(out, linear);
    ASSERT_TRUE(BagBlendMotions(*a, 5, 10, *b, 5, nullptr, out, nullptr, nullptr, nullptr, nullptr));
    expectFade(out, {1, 2, 3, 4, 5, 6, 7, 8, 9});

    // The same through a splice of one animation's take into another's.
    Take self(MakeModel({{1, 0}, {2, 1}}), MakeMapping({FreeBody(1, 1), {2, {{4, 7}, {5, 8}}}}),
              MakeMotion(Ids(1, 20), 6, value(0.0f)));
    Take source(MakeModel({{1, 0}, {2, 1}}), nullptr, MakeMotion(Ids(1, 20), 9, value(0.5f)));
    ASSERT_TRUE(self->spliceMotion(self.anim.get(), 6, 4, source.anim.get(), 6, nullptr, nullptr, nullptr, nullptr));
    // aFrom 6 .. aTo 9: the fade over 7, 8 at 1/3 and 2/3, then b's 9 at 9.
    const BaMotion& spliced = *self.motion;
    for (int id : {7, 8, 9, 12}) {
        const float w = id >= 9 ? 1.0f : static_cast<float>(id - 6) / 3.0f;
        for (int v : linear) {
            const float from = v <= 6 ? 0.01f * static_cast<float>(v - 1) : 0.0f;
            const float to = 0.5f + 0.01f * static_cast<float>(v - 1);
            EXPECT_NEAR(spliced.findFrame(id)->valueAt(v - 1), from + w * (to - from), 1e-5f)
                << "frame " << id << " variable " << v;
        }
    }
}

TEST_F(TakeTest, SpliceOverThreeTreesWithChildOffsets) {
    Tree self(Ids(1, 40), 0.0f, {10, 5});
    Tree target(Ids(1, 40), 500.0f, {10, 5}, false);  // the children have no motion
    Tree source(Ids(1, 40), 100.0f, {3, 2});
    BtList<BagAnimSpliceInfo> infos;
    ASSERT_TRUE(self.root()->spliceMotion(target.root(), 20, 4, source.root(), 15, nullptr, nullptr, nullptr, &infos));

    // Root: a = self 1..20, fade over 21, 22 into source from 16, then source's 18.. at 23.
    const BaMotion& rootOut = target.motion(0);
    EXPECT_EQ(rootOut.numFrames(), 20 + 2 + 23);
    EXPECT_NEAR(rootOut.findFrame(21)->valueAt(0), 21 + (116 - 21) / 3.0f, 1e-4f);
    EXPECT_NEAR(rootOut.findFrame(23)->valueAt(0), 118.0f, 1e-4f);
    // Child 0: aFrom 20 - 10, source child from 15 - 3; the target child plays a new motion,
    // which is the caller's: the takes free them after the animations.
    target.takes[1]->motion.reset(target.child(0)->motion());
    target.takes[2]->motion.reset(target.child(1)->motion());
    const BaMotion* child0 = target.child(0)->motion();
    ASSERT_NE(child0, nullptr);
    EXPECT_NEAR(child0->findFrame(10)->valueAt(0), 1010.0f, 1e-4f);
    EXPECT_NEAR(child0->findFrame(11)->valueAt(0), 1011 + (1113 - 1011) / 3.0f, 1e-4f);
    EXPECT_NEAR(child0->findFrame(13)->valueAt(0), 1115.0f, 1e-4f);
    EXPECT_TRUE(target.child(0)->hasMotionFrame(13));  // its frame index follows
    const BaMotion* child1 = target.child(1)->motion();
    ASSERT_NE(child1, nullptr);
    EXPECT_NEAR(child1->findFrame(18)->valueAt(0), 1116.0f, 1e-4f);  // fade 15 .. 18 from source 13

    ASSERT_EQ(infos.count, 3);
    BtListIterator<BagAnimSpliceInfo> it(infos);
    EXPECT_EQ(it->first, self.root());
    EXPECT_EQ(it->firstFrom, 20);
    EXPECT_EQ(it->firstTo, 23);
    EXPECT_EQ(it->second, source.root());
    EXPECT_EQ(it->secondFrom, 15);
    EXPECT_EQ(it->secondTo, 18);
    EXPECT_EQ(it->target, target.root());
    ++it;
    EXPECT_EQ(it->firstFrom, 10);
    EXPECT_EQ(it->secondFrom, 12);
    // The source and the own trees are untouched.
    EXPECT_EQ(*self.takes[0]->motion, *Line(Ids(1, 40), 0.0f));
    EXPECT_EQ(*source.takes[1]->motion, *Line(Ids(1, 40), 1100.0f));
}

TEST_F(TakeTest, SpliceSkipsShortMotionsAndRefusesOtherShapes) {
    Tree self(Ids(1, 40), 0.0f, {0});
    Tree source(Ids(1, 12), 100.0f, {0});  // too short for 15 .. 18
    source.takes[1]->motion = Line(Ids(1, 40), 300.0f);
    source.child(0)->setMotion(source.takes[1]->motion.get());
    BaMotion before = self.motion(0);
    ASSERT_TRUE(self.root()->spliceMotion(self.root(), 20, 4, source.root(), 15, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(self.motion(0), before);                                     // skipped
    EXPECT_NEAR(self.motion(1).findFrame(23)->valueAt(0), 318.0f, 1e-4f);  // the child was still spliced

    Tree other(Ids(1, 40), 0.0f, {0, 0});
    BaMotion childBefore = self.motion(1);
    EXPECT_FALSE(self.root()->spliceMotion(self.root(), 20, 4, other.root(), 15, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(BtHasGlobalError());
    EXPECT_EQ(self.motion(1), childBefore);
    EXPECT_FALSE(self.root()->spliceMotion(nullptr, 20, 4, source.root(), 15, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(TakeTest, CopyMotionRangeJumpsWithinEachMotion) {
    Tree tree(Ids(1, 30), 0.0f, {10});
    BtList<BagAnimSpliceInfo> infos;
    ASSERT_TRUE(tree.root()->copyMotionRange(10, 13, 20, nullptr, nullptr, nullptr, &infos));
    const BaMotion& own = tree.motion(0);
    // Up to 10, fade 11, 12 from 11, 12 into 21, 22, then 23.. from 13.
    EXPECT_EQ(own.numFrames(), 10 + 2 + 8);
    EXPECT_NEAR(own.findFrame(11)->valueAt(0), 11 + 10 / 3.0f, 1e-4f);
    EXPECT_NEAR(own.findFrame(13)->valueAt(0), 23.0f, 1e-4f);
    EXPECT_EQ(IdsOf(own).back(), 20);
    EXPECT_TRUE(tree.root()->hasMotionFrame(20));
    EXPECT_FALSE(tree.root()->hasMotionFrame(21));
    // The child at offset 10: 0 .. 3 from 10, a fade into its frames after 10.
    const BaMotion& child = tree.motion(1);
    EXPECT_NEAR(child.findFrame(1)->valueAt(0), 1001 + 10 / 3.0f, 1e-4f);
    EXPECT_NEAR(child.findFrame(3)->valueAt(0), 1013.0f, 1e-4f);
    ASSERT_EQ(infos.count, 2);
    BtListIterator<BagAnimSpliceInfo> it(infos);
    ++it;
    EXPECT_EQ(it->first, tree.child(0));
    EXPECT_EQ(it->firstFrom, 0);
    EXPECT_EQ(it->secondFrom, 10);
    EXPECT_EQ(it->secondTo, 13);
}

TEST_F(TakeTest, SaveAndRestoreMotionsRoundTrip) {
    Tree tree(Ids(1, 20), 0.0f, {3, 4});
    tree.child(1)->setMotion(nullptr);
    BaMotionGroup group;
    group.children.setCount(25);  // surplus child groups go
    tree.root()->saveMotions(group);
    ASSERT_EQ(group.children.count, 2);
    ASSERT_TRUE(group.motion);
    EXPECT_EQ(*group.motion, tree.motion(0));
    EXPECT_NE(group.motion.get(), &tree.motion(0));
    EXPECT_EQ(*group.children.data[0].group->motion, tree.motion(1));
    EXPECT_EQ(group.children.data[1].group->motion, nullptr);

    BaMotion root = tree.motion(0), child = tree.motion(1);
    tree.motion(0).deleteFrame(5, true);
    tree.motion(1).findFrame(7)->data[0].value = -1.0f;
    tree.root()->rebuildFrameIndex();
    tree.root()->restoreMotions(group);
    EXPECT_EQ(tree.motion(0), root);
    EXPECT_EQ(tree.motion(1), child);
    EXPECT_TRUE(tree.root()->hasMotionFrame(20));

    // A group lacking a child group or a motion leaves that animation as it is.
    BaMotionGroup partial;
    partial.setMotion(*Line(Ids(1, 3), 0.0f));
    tree.motion(1).deleteFrame(2, false);
    BaMotion changed = tree.motion(1);
    tree.root()->restoreMotions(partial);
    EXPECT_EQ(tree.motion(0).numFrames(), 3);
    EXPECT_EQ(tree.motion(1), changed);
}

TEST_F(TakeTest, SnapshotsIntoAGroupWhoseMotionTheAnimationPlays) {
    // The animation plays the group's own motion: saving into that group keeps the motion it
    // plays alive and unchanged, as if it played a separate copy.
    Take take(MakeModel({{1, 0}}), MakeMapping({}), Line(Ids(1, 10), 0.0f));
    BaMotionGroup group;
    take->saveMotions(group);
    take->setMotion(group.motion.get());
    const BaMotion before = *group.motion;

    take->saveMotions(group);
    EXPECT_EQ(take->motion(), group.motion.get()) << "the motion played stays the group's";
    EXPECT_EQ(*group.motion, before);

    take->saveFrame(group, 4);
    ASSERT_EQ(group.motion->numFrames(), 1);
    EXPECT_EQ(group.motion->frame(0)->frameId, 4);
    ASSERT_NE(take->motion(), group.motion.get());
    EXPECT_EQ(take->ownedMotion.get(), take->motion()) << "the animation now owns what it plays";
    EXPECT_EQ(*take->motion(), before);
    EXPECT_EQ(take->motionFrame(7), take->motion()->findFrame(7));
}

TEST_F(TakeTest, FrameSnapshotsMatchAndRestore) {
    Tree tree(Ids(1, 20), 0.0f, {10});
    BaMotionGroup group;
    tree.root()->saveFrame(group, 15);
    ASSERT_EQ(group.motion->numFrames(), 1);
    EXPECT_EQ(group.motion->frame(0)->frameId, 15);
    EXPECT_EQ(group.children.data[0].group->motion->frame(0)->frameId, 5);
    EXPECT_TRUE(tree.root()->matchesFrame(group, 15, 15));

    tree.motion(1).findFrame(5)->data[0].value = 7.0f;
    EXPECT_FALSE(tree.root()->matchesFrame(group, 15, 15));
    tree.root()->restoreFrame(group, 15, 15);
    EXPECT_TRUE(tree.root()->matchesFrame(group, 15, 15));
    EXPECT_EQ(tree.motion(1).findFrame(5)->valueAt(0), 1005.0f);

    // A frame the child lacks: an empty snapshot, matching only while it stays absent.
    BaMotionGroup lacking;
    tree.root()->saveFrame(lacking, 25);
    EXPECT_EQ(lacking.motion->numFrames(), 0);
    EXPECT_EQ(lacking.children.data[0].group->motion->numFrames(), 1);
    EXPECT_TRUE(tree.root()->matchesFrame(lacking, 25, 25));
    tree.motion(0).appendFrame(BaFrame(25, 1));
    EXPECT_FALSE(tree.root()->matchesFrame(lacking, 25, 25));
    tree.root()->restoreFrame(lacking, 25, 25);  // the group lacks it: skipped
    EXPECT_NE(tree.motion(0).findFrame(25), nullptr);
    // A missing group motion counts as empty.
    BaMotionGroup empty;
    EXPECT_FALSE(tree.root()->matchesFrame(empty, 3, 3));
    EXPECT_EQ(tree.root()->treeLowestFrame(), 1);
}

TEST_F(TakeTest, SnapshotsFillAChildGroupWhoseHandleWasEmptied) {
    // The caller moved child group 1 out of its handle (or emptied it by hand): the next
    // snapshot still saves child i into child group i, and a restore then undoes the edits.
    Tree tree(Ids(1, 20), 0.0f, {3, 4});
    for (bool wholeMotions : {true, false}) {
        SCOPED_TRACE(wholeMotions);
        BaMotionGroup group;
        if (wholeMotions)
            tree.root()->saveMotions(group);
        else
            tree.root()->saveFrame(group, 12);
        ASSERT_EQ(group.children.count, 2);
        std::unique_ptr<BaMotionGroup> movedOut = std::move(group.children.data[1].group);
        group.children.data[0].group.reset();
        if (wholeMotions)
            tree.root()->saveMotions(group);
        else
            tree.root()->saveFrame(group, 12);
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(group.children.data[i].group, nullptr) << i;
            ASSERT_NE(group.children.data[i].group->motion, nullptr) << i;
        }
        const BaMotion before = tree.motion(2);
        const int childFrame = 12 - 4;  // the second child's own numbering
        if (wholeMotions) {
            EXPECT_EQ(*group.children.data[1].group->motion, before);
            tree.motion(2).findFrame(childFrame)->data[0].value = -1.0f;
            tree.motion(2).deleteFrame(2, true);
            tree.child(1)->rebuildFrameIndex();
            tree.root()->restoreMotions(group);
        } else {
            ASSERT_EQ(group.children.data[1].group->motion->numFrames(), 1);
            EXPECT_EQ(group.children.data[1].group->motion->frame(0)->frameId, childFrame);
            tree.motion(2).findFrame(childFrame)->data[0].value = -1.0f;
            EXPECT_FALSE(tree.root()->matchesFrame(group, 12, 12));
            tree.root()->restoreFrame(group, 12, 12);
            EXPECT_TRUE(tree.root()->matchesFrame(group, 12, 12));
        }
        EXPECT_EQ(tree.motion(2), before);
    }
}

TEST_F(TakeTest, ResamplingThroughAnAnimationLeavesItsPartsAlive) {
    Take take(MakeModel({{1, 0}}), MakeMapping({}), Line(Ids(1, 10), 0.0f));
    struct Seen {
        BagAnim* anim = nullptr;
        std::vector<int> frames;
    } seen;
    auto callback = [](BagAnim* anim, BaMotion*, void* data, int frame) {
        static_cast<Seen*>(data)->anim = anim;
        static_cast<Seen*>(data)->frames.push_back(frame);
        return true;
    };
    BaMotion out;
    ASSERT_TRUE(take->resampleRange(3, 5, 5, out, nullptr, callback, &seen));
    EXPECT_EQ(seen.anim, take.anim.get());
    EXPECT_EQ(seen.frames, (std::vector<int>{4, 5, 6}));
    ExpectValuesNear(out, {1, 2, 3, 3.5f, 4, 4.5f, 5, 6, 7, 8, 9, 10});
    ASSERT_TRUE(take->stretchRange(3, 5, out, nullptr, 5.0f, nullptr, nullptr));
    EXPECT_EQ(out.numFrames(), 12);
    ASSERT_TRUE(take->resampleRangeEased(2, 8, 7, out, 1.0f, 1.0f, nullptr, nullptr));
    EXPECT_EQ(out.numFrames(), 10);
    ASSERT_TRUE(take->resampleRangeEased(1, 10, out, 1.0f, 3.0f, nullptr, nullptr));
    EXPECT_EQ(out.numFrames(), BagResampledFrameCount(1, 10, 1.0f, 3.0f));
    EXPECT_EQ(take->motion(), take.motion.get());
    EXPECT_EQ(take->mapping(), take.mapping.get());
    EXPECT_EQ(take.motion->numFrames(), 10);

    BagAnim bare;
    EXPECT_FALSE(bare.resampleRange(3, 5, 5, out, nullptr, nullptr, nullptr));
    EXPECT_TRUE(BtHasGlobalError());
}

TEST_F(TakeTest, StretchThroughAnAnimationRefusesLengthsPastTheFrameBound) {
    // Lengths from 2^63 on once passed the bound check and appended frames without end; the
    // own motion as out and a separate out are both left as they were.
    Take take(MakeModel({{1, 0}}), MakeMapping({}), Line(Ids(1, 10), 0.0f));
    const BaMotion before = *take.motion;
    for (float length : {1e7f, 9223372036854775808.0f, 1e19f, 1e30f, 3.4028235e38f}) {
        SCOPED_TRACE(length);
        BtGlobalMessages.clear();
        int calls = 0;
        auto stopLate = [](BagAnim*, BaMotion*, void* data, int) { return ++*static_cast<int*>(data) < 100; };
        BaMotion out;
        EXPECT_FALSE(take->stretchRange(3, 5, out, nullptr, length, stopLate, &calls));
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(out.numFrames(), 0);
        EXPECT_TRUE(BtHasGlobalError());
        EXPECT_FALSE(take->stretchRange(3, 5, *take.motion, nullptr, length, stopLate, &calls));
        EXPECT_EQ(*take.motion, before);
    }
    BtGlobalMessages.clear();
}

TEST_F(TakeTest, ResamplingIntoTheOwnMotionMatchesASeparateOut) {
    // The own motion as out: the same frames as a separate out, taken into the own motion,
    // with the frame index following; a refused resampling leaves the own motion as it was.
    struct Case {
        const char* name;
        std::function<bool(BagAnim&, BaMotion&)> run;
    };
    const std::vector<Case> cases = {
        {"resample",
         [](BagAnim& a, BaMotion& out) { return a.resampleRange(3, 5, 5, out, nullptr, nullptr, nullptr); }},
        {"resample eased",
         [](BagAnim& a, BaMotion& out) { return a.resampleRangeEased(2, 8, 7, out, 1.0f, 1.0f, nullptr, nullptr); }},
        {"resample by steps",
         [](BagAnim& a, BaMotion& out) { return a.resampleRangeEased(1, 10, out, 1.0f, 3.0f, nullptr, nullptr); }},
        {"stretch",
         [](BagAnim& a, BaMotion& out) { return a.stretchRange(3, 5, out, nullptr, 5.0f, nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Take take(MakeModel({{1, 0}}), MakeMapping({}), Line(Ids(1, 10), 0.0f));
        take.motion->setFrameRate(25.0f);
        take.motion->fileKind = 2;
        BaMotion separate;
        ASSERT_TRUE(c.run(*take.anim, separate));
        ASSERT_TRUE(c.run(*take.anim, *take.motion));
        ASSERT_EQ(Values(*take.motion), Values(separate));
        // Still the same take, re-timed: its kind and frame rate stay.
        float rate = 0.0f;
        EXPECT_TRUE(take.motion->getFrameRate(&rate));
        EXPECT_EQ(rate, 25.0f);
        EXPECT_EQ(take.motion->fileKind, 2);
        for (int i = 0; i < separate.numFrames(); ++i) {
            const int id = separate.frame(i)->frameId;
            EXPECT_EQ(take.motion->frame(i)->frameId, id);
            EXPECT_EQ(take->motionFrame(id), take.motion->frame(i)) << id;
        }
        EXPECT_EQ(take->lastFrame(), separate.frame(separate.numFrames() - 1)->frameId);
    }
    Take take(MakeModel({{1, 0}}), MakeMapping({}), Line(Ids(1, 10), 0.0f));
    EXPECT_FALSE(take->resampleRange(3, 5, -1, *take.motion, nullptr, nullptr, nullptr));
    EXPECT_EQ(take.motion->numFrames(), 10);
    BtGlobalMessages.clear();
}

TEST_F(TakeTest, SplicedMotionIntoAnAnimationWithoutMotionIsTheCallers) {
    // The target is handed its new motion with setMotion, which never owns: the caller frees
    // it. An animation that owned it would free it once more on setMotion or when it ends,
    // and a copy of the target would play a freed motion once the target was gone.
    Take a(MakeModel({{1, 0}}), MakeMapping({}), Line(Ids(1, 10), 0.0f));
    Take b(MakeModel({{1, 0}}), MakeMapping({}), Line(Ids(1, 10), 100.0f));
    std::unique_ptr<BaMotion> made;
    {
        auto target = std::make_unique<BagAnim>();
        ASSERT_TRUE(a->spliceMotion(target.get(), 4, 3, b.anim.get(), 2, nullptr, nullptr, nullptr, nullptr));
        made.reset(target->motion());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(target->ownedMotion, nullptr);
        EXPECT_TRUE(target->hasMotionFrame(4));
        // Splicing again writes into the motion it now plays.
        ASSERT_TRUE(a->spliceMotion(target.get(), 5, 3, b.anim.get(), 2, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(target->motion(), made.get());
        BagAnim copy(*target);  // plays the same motion
        copy.setMotion(copy.motion());
        target.reset();
        EXPECT_EQ(copy.motion(), made.get());
        EXPECT_EQ(copy.lastFrame(), made->frame(made->numFrames() - 1)->frameId);
        EXPECT_NEAR(copy.motion()->findFrame(6)->valueAt(0), 6 + (103 - 6) * 0.5f, 1e-4f);
    }
    // The repro of a caller freeing what it owns: setMotion(nullptr) then delete.
    BagAnim target;
    ASSERT_TRUE(a->spliceMotion(&target, 4, 3, b.anim.get(), 2, nullptr, nullptr, nullptr, nullptr));
    BaMotion* r = target.motion();
    target.setMotion(nullptr);
    delete r;
}

TEST_F(TakeTest, FrameRateFollowsTheMotion) {
    Take take(MakeModel({{1, 0}}), MakeMapping({}), Line(Ids(1, 3), 0.0f));
    take->frameRate = 12.0f;
    take->updateFrameRate();
    EXPECT_EQ(take->frameRate, 12.0f);  // no rate property: unchanged
    take.motion->setFrameRate(24.0f);
    take->updateFrameRate();
    EXPECT_EQ(take->frameRate, 24.0f);
    take.motion->setProperty("FRAME_RATE", "-5");
    take->updateFrameRate();
    EXPECT_EQ(take->frameRate, 24.0f);  // not a rate: unchanged
    take->setMotion(nullptr);
    take->updateFrameRate();
    EXPECT_EQ(take->frameRate, -1.0f);
}

// A child whose own aFrom falls before its first frame (offset 12: the range 10 .. 13 is -2 .. 1
// there) plays, at each of its frames, the frame its parent plays there: root frame r plays
// r + 10 from 13 on, so the child's frame f plays its f + 10.
TEST_F(TakeTest, CopyMotionRangeKeepsAChildInStepWithItsParent) {
    Tree tree(Ids(1, 30), 0.0f, {12});
    ASSERT_TRUE(tree.root()->copyMotionRange(10, 13, 20, nullptr, nullptr, nullptr, nullptr));
    EXPECT_NEAR(tree.motion(0).findFrame(13)->valueAt(0), 23.0f, 1e-4f);
    const BaMotion& child = tree.motion(1);
    EXPECT_EQ(IdsOf(child), Ids(1, 20));
    for (int f = 1; f <= 20; ++f) EXPECT_NEAR(child.findFrame(f)->valueAt(0), 1010.0f + f, 1e-4f) << "frame " << f;
}

// An easing curve whose weight is not a number is refused, as the resampler refuses it: no
// NaN frame is written, out is emptied and an error says why. An earlier error on the list
// does not make a sound blend fail.
TEST_F(TakeTest, BlendRefusesAnEasingWithoutAWeight) {
    auto a = Line(Ids(1, 10), 0.0f);
    auto b = Line(Ids(1, 10), 100.0f);
    for (float sample : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(sample);
        BtGlobalMessages.clear();
        BtDArray<float> samples;
        samples.append(0.0f);
        samples.append(sample);
        const BtInterpFloatArrayCurve curve(samples);
        BaMotion out = *a;
        EXPECT_FALSE(BagBlendMotions(*a, 3, 6, *b, 2, nullptr, out, nullptr, nullptr, nullptr, &curve));
        EXPECT_TRUE(BtHasGlobalError());
        EXPECT_EQ(out.numFrames(), 0);
        // Given a itself as out, a stays as it was.
        BaMotion own = *a;
        EXPECT_FALSE(BagBlendMotions(own, 3, 6, *b, 2, nullptr, own, nullptr, nullptr, nullptr, &curve));
        EXPECT_EQ(own, *a);
    }
    BtGlobalMessages.clear();
    BtError("An earlier error of another operation.");
    BaMotion out;
    EXPECT_TRUE(BagBlendMotions(*a, 3, 6, *b, 2, nullptr, out, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(IdsOf(out), Ids(1, 11));
}

// A blend into one of its inputs that is cancelled part-way leaves that input as it was.
TEST_F(TakeTest, CancelledBlendIntoItsInputLeavesItAsItWas) {
    auto b = Line(Ids(1, 10), 100.0f);
    auto stopAtFive = [](BagAnim*, BaMotion*, void*, int frame) { return frame < 5; };
    for (bool intoA : {true, false}) {
        SCOPED_TRACE(intoA ? "into a" : "into b");
        auto a = Line(Ids(1, 10), 0.0f);
        const BaMotion aBefore = *a, bBefore = *b;
        BaMotion& out = intoA ? *a : *b;
        EXPECT_FALSE(BagBlendMotions(*a, 3, 8, *b, 2, nullptr, out, stopAtFive, nullptr, nullptr, nullptr));
        EXPECT_EQ(*a, aBefore);
        EXPECT_EQ(*b, bBefore);
    }
}

// A copy or a splice over a tree cancelled part-way (in the child, after the root's fade was
// made) leaves every animation of the tree, the target and the source as they were, and
// lists nothing; with an earlier, unrelated error on the message list, the same edit run to
// its end succeeds.
TEST_F(TakeTest, TreeEditsCancelledPartWayLeaveEveryMotionAsItWas) {
    struct Edit {
        const char* name;
        std::function<bool(Tree& self, Tree& source, BagAnimMotionCallback, void*, BtList<BagAnimSpliceInfo>*)> run;
    };
    const Edit edits[] = {
        {"copy a range",
         [](Tree& t, Tree&, BagAnimMotionCallback cb, void* data, BtList<BagAnimSpliceInfo>* infos) {
             return t.root()->copyMotionRange(10, 13, 20, cb, data, nullptr, infos);
         }},
        {"splice into the tree itself",
         [](Tree& t, Tree& src, BagAnimMotionCallback cb, void* data, BtList<BagAnimSpliceInfo>* infos) {
             return t.root()->spliceMotion(t.root(), 10, 4, src.root(), 20, cb, data, nullptr, infos);
         }},
        {"splice into the source",
         [](Tree& t, Tree& src, BagAnimMotionCallback cb, void* data, BtList<BagAnimSpliceInfo>* infos) {
             return t.root()->spliceMotion(src.root(), 10, 4, src.root(), 20, cb, data, nullptr, infos);
         }},
    };
    auto cancelInChild = [](BagAnim* anim, BaMotion*, void* root, int) { return anim == root; };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        Tree self(Ids(1, 30), 0.0f, {2});
        Tree source(Ids(1, 30), 100.0f, {2});
        const BaMotion selfRoot = self.motion(0), selfChild = self.motion(1);
        const BaMotion sourceRoot = source.motion(0), sourceChild = source.motion(1);
        BtList<BagAnimSpliceInfo> infos;
        EXPECT_FALSE(e.run(self, source, cancelInChild, self.root(), &infos));
        EXPECT_EQ(self.motion(0), selfRoot);
        EXPECT_EQ(self.motion(1), selfChild);
        EXPECT_EQ(source.motion(0), sourceRoot);
        EXPECT_EQ(source.motion(1), sourceChild);
        EXPECT_EQ(infos.count, 0);
        EXPECT_TRUE(self.root()->hasMotionFrame(30));  // the frame index is the motion's

        BtError("An earlier error of another operation.");
        EXPECT_TRUE(e.run(self, source, nullptr, nullptr, &infos));
        EXPECT_EQ(infos.count, 2);
        EXPECT_TRUE(self.motion(0) != selfRoot || source.motion(0) != sourceRoot) << "the edit changed nothing";
        BtGlobalMessages.clear();
    }
}
