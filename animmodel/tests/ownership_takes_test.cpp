// Who owns what when takes are spliced, resampled and saved as snapshots: the motions an
// animation plays through these edits, the frames it hands out meanwhile, the snapshots'
// motions, and copies of animations that outlive the original.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "animmodel/anim_splice.h"
#include "animmodel/tests/take_test_util.h"
#include "mapping/motion_group.h"

using namespace taketest;

namespace {

// Value base + id on every frame.
std::unique_ptr<BaMotion> OwnershipLine(int first, int last, float base) {
    return MakeMotion(Ids(first, last), 1, [base](int id, int) { return base + static_cast<float>(id); });
}

struct HeldFrameCase {
    const char* name;
    // Rewrites the motion of `take` (frames 1 to 20, value id) with the help of `other`
    // (frames 1 to 20, value 100 + id).
    std::function<void(Take& take, Take& other)> edit;
};

}  // namespace

// A frame the animation handed out before an edit of its own motion, whose id the edited
// motion still holds at the same place in the take, is still that motion's frame afterwards:
// the edits write the new values into the frames that stay, as the other edits of the own
// motion do, instead of freeing every frame.
TEST_F(TakeTest, HeldFramesStayThroughRewritesOfTheOwnMotion) {
    const HeldFrameCase cases[] = {
        {"copyMotionRange",
         [](Take& t, Take&) { ASSERT_TRUE(t->copyMotionRange(8, 10, 12, nullptr, nullptr, nullptr, nullptr)); }},
        {"spliceMotion into itself",
         [](Take& t, Take& o) {
             ASSERT_TRUE(t->spliceMotion(t.anim.get(), 8, 3, o.anim.get(), 4, nullptr, nullptr, nullptr, nullptr));
         }},
        {"spliceMotion into another animation",
         [](Take& t, Take& o) {
             ASSERT_TRUE(o->spliceMotion(t.anim.get(), 8, 3, o.anim.get(), 4, nullptr, nullptr, nullptr, nullptr));
         }},
        {"resampleRange into the own motion",
         [](Take& t, Take&) { ASSERT_TRUE(t->resampleRange(8, 10, 6, *t.motion, nullptr, nullptr, nullptr)); }},
        {"stretchRange into the own motion",
         [](Take& t, Take&) { ASSERT_TRUE(t->stretchRange(8, 10, *t.motion, nullptr, 2.5f, nullptr, nullptr)); }},
        {"resampleRangeEased into the own motion",
         [](Take& t, Take&) {
             ASSERT_TRUE(t->resampleRangeEased(8, 10, *t.motion, 1.0f, 2.0f, nullptr, nullptr));
         }},
        {"restoreMotions of a snapshot with other frames",
         [](Take& t, Take& o) {
             BaMotionGroup group;
             o->saveMotions(group);
             group.motion->deleteFrame(15, false);
             t->restoreMotions(group);
         }},
    };
    for (const HeldFrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        Take take(MakeModel({{1, 0}}), MakeMapping({}), OwnershipLine(1, 20, 0.0f));
        Take other(MakeModel({{1, 0}}), MakeMapping({}), OwnershipLine(1, 20, 100.0f));
        take->setFrame(3);
        const BaFrame* held = take->currentMotionFrame(true);
        ASSERT_NE(held, nullptr);
        const BaFrame* last = take->motionFrame(20);
        c.edit(take, other);
        EXPECT_EQ(take.motion->findFrame(3), held) << "the frame handed out is the motion's frame 3";
        EXPECT_EQ(held->frameId, 3);
        EXPECT_EQ(held->valueAt(0), take.motion->findFrame(3)->valueAt(0));
        EXPECT_EQ(take->currentMotionFrame(true), held);
        // Frame 20, where the edit left one, is the old frame 20's cell too.
        if (const BaFrame* now = take.motion->findFrame(20)) {
            EXPECT_EQ(now, last);
        }
        BtGlobalMessages.clear();
    }
}

// A copy of an animation plays the motion the original plays. Where the original owns it (it
// took over the motion of a snapshot it played), the copy must not be left playing a freed
// motion when the original ends, nor the original when the copy ends.
TEST_F(TakeTest, CopiesOfAnAnimationThatOwnsItsMotion) {
    for (bool originalEndsFirst : {true, false}) {
        SCOPED_TRACE(originalEndsFirst ? "the original ends first" : "the copy ends first");
        Take take(MakeModel({{1, 0}}), MakeMapping({}), OwnershipLine(1, 10, 0.0f));
        BaMotionGroup group;
        take->saveMotions(group);
        take->setMotion(group.motion.get());
        take->saveFrame(group, 4);  // the snapshot replaces the group's motion: the animation owns it
        ASSERT_NE(take->ownedMotion, nullptr);
        const BaMotion played = *take->motion();

        auto copy = std::make_unique<BagAnim>(*take.anim);
        auto assigned = std::make_unique<BagAnim>();
        assigned->copySettings(*take.anim);
        if (originalEndsFirst) {
            take.anim.reset();
            copy->setMotion(copy->motion());
            assigned->setMotion(assigned->motion());
            ASSERT_NE(copy->motion(), nullptr);
            EXPECT_EQ(*copy->motion(), played);
            EXPECT_EQ(copy->lastFrame(), 10);
            EXPECT_EQ(*assigned->motion(), played);
        } else {
            copy.reset();
            assigned.reset();
            EXPECT_EQ(*take->motion(), played);
            EXPECT_EQ(take->lastFrame(), 10);
        }
    }
}

// The spliced motion a target without motion receives is the caller's: ending the target,
// or a copy of it, frees nothing, and the caller frees it once nothing plays it.
TEST_F(TakeTest, SplicedMotionOutlivesItsTargetAndTheTargetsCopies) {
    Take a(MakeModel({{1, 0}}), MakeMapping({}), OwnershipLine(1, 10, 0.0f));
    Take b(MakeModel({{1, 0}}), MakeMapping({}), OwnershipLine(1, 10, 100.0f));
    auto target = std::make_unique<BagAnim>();
    ASSERT_TRUE(a->spliceMotion(target.get(), 4, 3, b.anim.get(), 2, nullptr, nullptr, nullptr, nullptr));
    std::unique_ptr<BaMotion> made(target->motion());
    auto copy = std::make_unique<BagAnim>(*target);
    target.reset();
    EXPECT_EQ(copy->motion(), made.get());
    copy->setMotion(nullptr);
    copy.reset();
    EXPECT_EQ(made->findFrame(4)->valueAt(0), 4.0f);
}

// Snapshots are copies: a group outlives the animations it was saved from and the other way
// round, and a restored animation keeps nothing of the group.
TEST_F(TakeTest, SnapshotsAndTheAnimationsEndInEitherOrder) {
    BaMotionGroup whole, one;
    {
        Take take(MakeModel({{1, 0}}), MakeMapping({}), OwnershipLine(1, 10, 0.0f));
        take->saveMotions(whole);
        take->saveFrame(one, 3);
    }  // the animation and its motion end; the groups hold copies
    ASSERT_EQ(whole.motion->numFrames(), 10);
    ASSERT_EQ(one.motion->numFrames(), 1);
    Take later(MakeModel({{1, 0}}), MakeMapping({}), OwnershipLine(1, 5, 50.0f));
    later->restoreMotions(whole);
    later.motion->findFrame(3)->data[0].value = -1.0f;
    later->restoreFrame(one, 3, 3);
    whole.clearMotion();
    one.clearMotion();
    EXPECT_EQ(later.motion->numFrames(), 10);
    EXPECT_EQ(later.motion->findFrame(3)->valueAt(0), 3.0f);
    EXPECT_EQ(later.motion->findFrame(7)->valueAt(0), 7.0f);
    EXPECT_TRUE(later->hasMotionFrame(10));
}
