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

// A progress callback of the resampling may replace (and free) the motion or the mapping the
// animation plays, or end the animation: the resampling then stops with an error, reading
// nothing that was freed, as the record's resampling does.
TEST_F(TakeTest, ResamplingStopsWhenItsCallbackReplacesWhatIsResampled) {
    struct Edit {
        const char* name;
        void (*apply)(Take& take, BaMotion& spare, BaAnimMapping& spareMapping);
    };
    const Edit edits[] = {
        {"the motion replaced and freed",
         [](Take& t, BaMotion& spare, BaAnimMapping&) {
             t->setMotion(&spare);
             t.motion.reset();
         }},
        {"the mapping replaced and freed",
         [](Take& t, BaMotion&, BaAnimMapping& spareMapping) {
             t->setMapping(&spareMapping);
             t.mapping.reset();
         }},
        {"the animation ended", [](Take& t, BaMotion&, BaAnimMapping&) { t.anim.reset(); }},
    };
    for (const Edit& e : edits) {
        for (bool intoOwn : {false, true}) {
            SCOPED_TRACE(e.name);
            SCOPED_TRACE(intoOwn ? "into the own motion" : "into a separate motion");
            BtGlobalMessages.clear();
            Take take(MakeModel({{1, 0}}), MakeMapping({}), OwnershipLine(1, 20, 0.0f));
            auto spare = OwnershipLine(1, 5, 50.0f);
            auto spareMapping = MakeMapping({});
            struct Context {
                const Edit* edit;
                Take* take;
                BaMotion* spare;
                BaAnimMapping* spareMapping;
                int calls = 0;
            } context{&e, &take, spare.get(), spareMapping.get()};
            auto callback = [](BagAnim*, BaMotion*, void* data, int) {
                auto* c = static_cast<Context*>(data);
                if (c->calls++ == 1) c->edit->apply(*c->take, *c->spare, *c->spareMapping);
                return true;
            };
            BaMotion separate;
            // Kept alive past a replacement: the own motion given as out is the caller's.
            std::unique_ptr<BaMotion> own = intoOwn ? std::move(take.motion) : nullptr;
            if (own) take.motion = std::make_unique<BaMotion>(*own), take->setMotion(own.get());
            BaMotion& out = intoOwn ? *own : separate;
            const int framesBefore = out.numFrames();
            BagAnim* anim = take.anim.get();
            EXPECT_FALSE(anim->resampleRange(5, 15, 30, out, nullptr, callback, &context));
            EXPECT_TRUE(BtHasGlobalError());
            EXPECT_EQ(context.calls, 2);
            if (intoOwn) {
                EXPECT_EQ(out.numFrames(), framesBefore);
            }
            if (take.anim && take->motion() == own.get()) take->setMotion(nullptr);
        }
    }
    BtGlobalMessages.clear();
}

// The same for the splices: a callback that replaces and frees the motion being read, or
// ends an animation of the splice, stops it with an error; the targets keep what they had.
TEST_F(TakeTest, SplicingStopsWhenItsCallbackReplacesWhatIsSpliced) {
    enum What { kOwnMotion, kSourceMotion, kSourceEnds, kTargetEnds };
    struct Case {
        const char* name;
        What what;
        bool withinOneMotion;  // copyMotionRange instead of spliceMotion
    } cases[] = {
        {"splice, the own motion replaced and freed", kOwnMotion, false},
        {"splice, the source's motion replaced and freed", kSourceMotion, false},
        {"splice, the source ended", kSourceEnds, false},
        {"splice, the target ended", kTargetEnds, false},
        {"copyMotionRange, the own motion replaced and freed", kOwnMotion, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        Take self(MakeModel({{1, 0}}), MakeMapping({}), OwnershipLine(1, 20, 0.0f));
        Take source(MakeModel({{1, 0}}), MakeMapping({}), OwnershipLine(1, 20, 100.0f));
        Take target(MakeModel({{1, 0}}), MakeMapping({}), OwnershipLine(1, 20, 500.0f));
        auto spare = OwnershipLine(1, 3, 50.0f);
        struct Context {
            What what;
            Take *self, *source, *target;
            BaMotion* spare;
            int calls = 0;
        } context{c.what, &self, &source, &target, spare.get()};
        auto callback = [](BagAnim*, BaMotion*, void* data, int) {
            auto* x = static_cast<Context*>(data);
            if (x->calls++ != 0) return true;
            switch (x->what) {
                case kOwnMotion:
                    (*x->self)->setMotion(x->spare);
                    x->self->motion.reset();
                    break;
                case kSourceMotion:
                    (*x->source)->setMotion(x->spare);
                    x->source->motion.reset();
                    break;
                case kSourceEnds:
                    x->source->anim.reset();
                    break;
                case kTargetEnds:
                    x->target->anim.reset();
                    break;
            }
            return true;
        };
        const BaMotion targetBefore = *target.motion;
        bool ok = c.withinOneMotion
                      ? self->copyMotionRange(8, 12, 14, callback, &context, nullptr, nullptr)
                      : self->spliceMotion(target.anim.get(), 8, 5, source.anim.get(), 4, callback, &context,
                                           nullptr, nullptr);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(BtHasGlobalError());
        EXPECT_EQ(context.calls, 1);
        EXPECT_EQ(*target.motion, targetBefore);
        if (self.anim && self->motion() == spare.get()) self->setMotion(nullptr);
        if (source.anim && source->motion() == spare.get()) source->setMotion(nullptr);
    }
    BtGlobalMessages.clear();
}

// A callback may also end a child animation whose turn has not come, or hang a new child on
// one tree only: the splice passes over what ended, walks only the places all three trees
// have, and reads nothing freed.
TEST_F(TakeTest, SplicingPassesOverChildrenTheCallbackEnds) {
    enum What { kSelfChild, kSourceChild, kTargetChild, kNewSelfChild, kCopyChild };
    const std::pair<const char*, What> cases[] = {
        {"the own child ended", kSelfChild},        {"the source's child ended", kSourceChild},
        {"the target's child ended", kTargetChild}, {"a child hung on the own tree only", kNewSelfChild},
        {"copyMotionRange, the child ended", kCopyChild},
    };
    for (const auto& [name, what] : cases) {
        SCOPED_TRACE(name);
        BtGlobalMessages.clear();
        auto take = [](float base) {
            return std::make_unique<Take>(MakeModel({{1, 0}}), MakeMapping({}), OwnershipLine(1, 20, base));
        };
        auto self = take(0.0f), source = take(100.0f), target = take(500.0f);
        auto selfChild = take(1000.0f), sourceChild = take(1100.0f), targetChild = take(1500.0f);
        auto extra = take(2000.0f);
        (*self)->appendChild(selfChild->anim.get());
        (*source)->appendChild(sourceChild->anim.get());
        (*target)->appendChild(targetChild->anim.get());
        struct Context {
            What what;
            Take *selfChild, *sourceChild, *targetChild, *self, *extra;
            int calls = 0;
        } context{what, selfChild.get(), sourceChild.get(), targetChild.get(), self.get(), extra.get()};
        auto callback = [](BagAnim*, BaMotion*, void* data, int) {
            auto* x = static_cast<Context*>(data);
            if (x->calls++ != 0) return true;
            switch (x->what) {
                case kSelfChild:
                case kCopyChild:
                    x->selfChild->anim.reset();
                    break;
                case kSourceChild:
                    x->sourceChild->anim.reset();
                    break;
                case kTargetChild:
                    x->targetChild->anim.reset();
                    break;
                case kNewSelfChild:
                    (*x->self)->appendChild(x->extra->anim.get());
                    break;
            }
            return true;
        };
        const BaMotion childBefore = *targetChild->motion;
        const bool ok = what == kCopyChild
                            ? (*self)->copyMotionRange(8, 12, 14, callback, &context, nullptr, nullptr)
                            : (*self)->spliceMotion(target->anim.get(), 8, 5, source->anim.get(), 4, callback,
                                                    &context, nullptr, nullptr);
        EXPECT_TRUE(ok);
        if (what == kCopyChild) {
            EXPECT_NE(*self->motion, *OwnershipLine(1, 20, 0.0f)) << "the root's range was copied";
        } else {
            EXPECT_NE(*target->motion, *OwnershipLine(1, 20, 500.0f)) << "the root was spliced";
        }
        if (what == kSelfChild || what == kSourceChild) {
            EXPECT_EQ(*targetChild->motion, childBefore) << "the child's splice was passed over";
        }
        // Children end before their parents.
        extra.reset();
        selfChild.reset();
        sourceChild.reset();
        targetChild.reset();
    }
    BtGlobalMessages.clear();
}
