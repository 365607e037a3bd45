// Who holds what across the edits of an animation's motion, its root bodies and its sets of
// animation-body pairs: frames held by a caller across each edit of the own motion or of a
// motion it is given, the frame index after them, and sets that outlive what they hold.
// Run under the sanitizer build, a frame or animation freed under its holder shows here.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/anim_edit.h"
#include "animmodel/anim_set.h"
#include "animmodel/tests/anim_support.h"
#include "mapping/interp_curve.h"
#include "mapping/motion.h"
#include "mapping/motion_group.h"
#include "scene/model.h"
#include "toolkit/message_list.h"

using namespace animtest;

namespace own_motion_edits {

// An animation playing a 12-frame motion of the fixture mapping.
struct EditRig {
    std::unique_ptr<BagModel> model = makeModel();
    std::unique_ptr<BaAnimMapping> mapping = makeMapping();
    std::unique_ptr<BaMotion> motion = makeMotion(12);
    BagAnim anim;

    EditRig() {
        anim.setModel(model.get());
        anim.setMapping(mapping.get());
        anim.setMotion(motion.get());
        anim.setFrame(5);
    }
};

// Each frame of a motion by id, as a caller holding them sees them.
std::vector<std::pair<int, const BaFrame*>> holdFrames(const BaMotion& m) {
    std::vector<std::pair<int, const BaFrame*>> held;
    for (int i = 0; i < m.numFrames(); ++i) held.emplace_back(m.frame(i)->frameId, m.frame(i));
    return held;
}

// Every held frame whose id is still in the motion is one of the motion's frames of that id
// (an edit that appends may add an equal id beside it), readable, with its id; the
// animation's index finds a frame of that id.
void expectHeldFramesStay(const std::vector<std::pair<int, const BaFrame*>>& held, const BaMotion& m,
                          const BagAnim* player) {
    int stayed = 0;
    for (const auto& [id, frame] : held) {
        int i = m.lowerBound(id);
        if (i >= m.numFrames() || m.frame(i)->frameId != id) continue;
        ++stayed;
        bool found = false;
        for (; i < m.numFrames() && m.frame(i)->frameId == id; ++i) found = found || m.frame(i) == frame;
        EXPECT_TRUE(found) << "frame " << id << " moved";
        if (!found) continue;
        EXPECT_EQ(frame->frameId, id);
        EXPECT_EQ(frame->valueAt(0), m.findFrame(id)->valueAt(0));
        if (player) {
            const BaFrame* indexed = player->motionFrame(id);
            EXPECT_TRUE(indexed && indexed->frameId == id) << "index of frame " << id;
        }
    }
    EXPECT_GT(stayed, 0) << "no held frame stayed: the case shows nothing";
}

class MotionEditsOwnership : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

TEST_F(MotionEditsOwnership, FramesHeldAcrossEachEditOfTheOwnMotion) {
    struct Case {
        const char* name;
        std::function<void(EditRig&)> edit;
    };
    const std::vector<Case> cases = {
        {"smooth all, no pass", [](EditRig& r) { r.anim.smoothMotionAll(r.anim.motion(), 1, 12, 0, nullptr, nullptr); }},
        {"smooth all, one pass",
         [](EditRig& r) { r.anim.smoothMotionAll(r.anim.motion(), 1, 12, 1, nullptr, nullptr); }},
        {"smooth all, two passes",
         [](EditRig& r) { r.anim.smoothMotionAll(r.anim.motion(), 1, 12, 2, nullptr, nullptr); }},
        {"smooth a body",
         [](EditRig& r) {
             r.anim.smoothMotion(r.anim.motion(), r.model->body(kPelvis), true, 1, 12, 2, nullptr, nullptr);
         }},
        {"smooth a body tree",
         [](EditRig& r) {
             r.anim.smoothBodyTree(r.anim.motion(), r.model->body(kPelvis), true, 1, 12, 1, nullptr, nullptr);
         }},
        {"retime", [](EditRig& r) { r.anim.retimeFrames(r.anim.motion(), nullptr, false, 2, 10, nullptr, nullptr, nullptr); }},
        {"fill key frames", [](EditRig& r) { r.anim.fillKeyFrames(1, 12, r.anim.motion(), nullptr, nullptr, nullptr); }},
        {"transform a body over frames",
         [](EditRig& r) {
             BtCoordSystem m;
             m.setDiagonal(1.0f);
             m.setOrigin(BtPoint(0, 1, 0));
             r.anim.transformBodyOverFrames(r.model->body(kPelvis), m, 2, 9, true);
         }},
        {"warp onto another take",
         [](EditRig& r) {
             BaMotion other = *r.motion;
             for (int i = 0; i < other.numFrames(); ++i) other.frames.data[i]->data[0].value += 1.0f;
             r.anim.warpMotionBetween(&other, 2, 10, 0, nullptr);
         }},
        {"spread key-frame changes",
         [](EditRig& r) {
             BaMotion base = *r.motion;
             r.motion->findFrame(6)->data[0].value += 2.0f;
             BtDArray<int> keys;
             for (int k : {2, 6, 10}) keys.append(k);
             BtList<BagBody*> bodies;
             bodies.append(r.model->body(kPelvis));
             r.anim.spreadKeyFrameChanges(&base, keys, bodies, 0);
         }},
        {"copy a range within the motion",
         [](EditRig& r) { r.anim.copyMotionRange(3, 5, 8, nullptr, nullptr, nullptr, nullptr); }},
        {"resample into the own motion",
         [](EditRig& r) { r.anim.resampleRange(1, 12, 12, *r.anim.motion(), nullptr, nullptr, nullptr); }},
        {"shift the movable roots of the own motion",
         [](EditRig& r) { r.anim.shiftMovableRootsOfMotion(r.anim.motion(), 2, 9, 2, 6, nullptr, nullptr); }},
        {"shift a motion group",
         [](EditRig& r) {
             BaMotionGroup group;
             r.anim.saveMotions(group);
             r.anim.shiftMotionGroup(group, 2, 9, 2, 6, nullptr, nullptr, nullptr);
         }},
        {"shift a motion group of fewer frames",
         [](EditRig& r) {
             // Loaded into the tree for the shift, it lacks frames 7 to 12 of the own motion.
             BaMotionGroup group;
             group.setMotion(*makeMotion(6));
             r.anim.shiftMotionGroup(group, 2, 5, 2, 4, nullptr, nullptr, nullptr);
             EXPECT_EQ(group.motion->numFrames(), 6);
         }},
        {"splice with a shift",
         [](EditRig& r) {
             BaMotionGroup out;
             r.anim.spliceMotionWithShift(out, 3, 5, 8, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig;
        const auto held = holdFrames(*rig.motion);
        const BaFrame* current = rig.anim.currentMotionFrame(true);
        ASSERT_NE(current, nullptr);
        c.edit(rig);
        ASSERT_EQ(rig.anim.motion(), rig.motion.get()) << "the animation plays its own motion again";
        expectHeldFramesStay(held, *rig.motion, &rig.anim);
        // The frame the animation showed is still readable where it stays.
        if (rig.motion->findFrame(5)) {
            EXPECT_EQ(current->frameId, 5);
        }
    }
}

// A motion the caller gives as the target keeps the frames whose ids stay, even where the
// edit starts by making it a copy of the own motion; another animation playing it keeps a
// sound index.
TEST_F(MotionEditsOwnership, FramesHeldInAGivenTarget) {
    struct Case {
        const char* name;
        std::function<void(EditRig&, BaMotion*)> edit;
    };
    const std::vector<Case> cases = {
        {"smooth into it, no pass",
         [](EditRig& r, BaMotion* t) { r.anim.smoothMotionAll(t, 1, 12, 0, nullptr, nullptr); }},
        {"smooth into it, two passes",
         [](EditRig& r, BaMotion* t) { r.anim.smoothMotionAll(t, 1, 12, 2, nullptr, nullptr); }},
        {"retime into it",
         [](EditRig& r, BaMotion* t) { r.anim.retimeFrames(t, nullptr, false, 2, 10, nullptr, nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig;
        auto target = makeMotion({2, 4, 6, 8, 10, 20});
        BagAnim viewer;
        viewer.setModel(rig.model.get());
        viewer.setMapping(rig.mapping.get());
        viewer.setMotion(target.get());
        const auto held = holdFrames(*target);
        c.edit(rig, target.get());
        expectHeldFramesStay(held, *target, nullptr);
        viewer.rebuildFrameIndex();
        for (int i = 0; i < target->numFrames(); ++i)
            EXPECT_EQ(viewer.motionFrame(target->frame(i)->frameId), target->frame(i));
    }
}

// An animation that owns its motion plays and owns it again after each edit that plays
// another motion for a while (a later smoothing pass, a shift of a given motion, a group
// loaded into the tree), cancelled or not; the motion it owns is neither freed nor leaked.
TEST_F(MotionEditsOwnership, AnOwnedMotionComesBackAfterEditsThatPlayAnother) {
    struct Case {
        const char* name;
        std::function<void(BagAnim&, BaMotion& other)> edit;
    };
    const std::vector<Case> cases = {
        {"three smoothing passes into another motion",
         [](BagAnim& a, BaMotion& other) { a.smoothMotionAll(&other, 1, 12, 3, nullptr, nullptr); }},
        {"smoothing cancelled in the second pass",
         [](BagAnim& a, BaMotion& other) {
             EXPECT_FALSE(a.smoothMotionAll(
                 &other, 1, 12, 3, [](BagAnim*, BaMotion*, void*, int pass) { return pass < 2; }, nullptr));
         }},
        {"shift of a given motion",
         [](BagAnim& a, BaMotion& other) { a.shiftMovableRootsOfMotion(&other, 2, 9, 2, 6, nullptr, nullptr); }},
        {"shift of a group",
         [](BagAnim& a, BaMotion& other) {
             BaMotionGroup group;
             group.setMotion(other);
             a.shiftMotionGroup(group, 2, 9, 2, 6, nullptr, nullptr, nullptr);
         }},
        {"splice with a shift",
         [](BagAnim& a, BaMotion&) {
             BaMotionGroup out;
             a.spliceMotionWithShift(out, 3, 5, 8, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel();
        auto mapping = makeMapping();
        BagAnim anim;
        anim.setModel(model.get());
        anim.setMapping(mapping.get());
        anim.setOwnedMotion(makeMotion(12));
        BaMotion* owned = anim.motion();
        const auto held = holdFrames(*owned);
        auto other = makeMotion(12);
        c.edit(anim, *other);
        EXPECT_EQ(anim.motion(), owned);
        EXPECT_EQ(anim.ownedMotion.get(), owned);
        expectHeldFramesStay(held, *owned, &anim);
    }
}

// A copy of an animation plays the same motion: an edit through the copy that adds or drops
// frames leaves the original's frame index sound, and the original finds the frames the
// motion now holds, whichever of the two ends first.
TEST_F(MotionEditsOwnership, ACopyEditsTheMotionBothPlay) {
    for (bool originalEndsFirst : {false, true}) {
        SCOPED_TRACE(originalEndsFirst);
        EditRig rig;
        auto original = std::make_unique<BagAnim>();
        original->setModel(rig.model.get());
        original->setMapping(rig.mapping.get());
        original->setMotion(rig.motion.get());
        original->setFrame(9);
        auto copy = std::make_unique<BagAnim>(*original);
        // The range copy changes the number of frames of the motion both play.
        ASSERT_TRUE(copy->copyMotionRange(3, 5, 6, nullptr, nullptr, nullptr, nullptr));
        EXPECT_NE(rig.motion->numFrames(), 12) << "the splice adds or drops no frame: the case shows nothing";
        copy->smoothMotionAll(copy->motion(), 1, 12, 2, nullptr, nullptr);
        if (originalEndsFirst) original.reset();
        BagAnim* survivor = originalEndsFirst ? copy.get() : original.get();
        for (int id = 1; id <= 12; ++id) {
            const BaFrame* found = survivor->motionFrame(id);
            EXPECT_EQ(found, rig.motion->findFrame(id)) << id;
            if (found) {
                EXPECT_EQ(found->frameId, id);
            }
        }
        survivor->setFrame(5);
        EXPECT_EQ(survivor->currentMotionFrame(true), rig.motion->findFrame(5));
    }
}

// A callback that gives the animation another mapping and frees the one it had, in the middle
// of an edit: the edit goes on with the mapping the animation has, reading nothing freed.
TEST_F(MotionEditsOwnership, ACallbackReplacesTheMappingMidEdit) {
    struct Swap {
        std::unique_ptr<BaAnimMapping>* held;
        bool done = false;
        static bool call(BagAnim* a, BaMotion*, void* self, int) {
            auto* s = static_cast<Swap*>(self);
            if (!s->done) {
                s->done = true;
                auto fresh = makeMapping();
                a->setMapping(fresh.get());
                *s->held = std::move(fresh);  // frees the mapping the edit started with
            }
            return true;
        }
    };
    BtDArray<float> samples;
    for (float v : {0.0f, 0.3f, 1.0f}) samples.append(v);
    const BtInterpFloatArrayCurve curve(samples);
    struct Case {
        const char* name;
        std::function<void(EditRig&, Swap&)> edit;
    };
    const std::vector<Case> cases = {
        {"fill key frames",
         [](EditRig& r, Swap& s) {
             auto gaps = makeMotion({1, 5, 9});
             r.anim.setMotion(gaps.get());
             BaMotion out;
             EXPECT_TRUE(r.anim.fillKeyFrames(1, 9, &out, nullptr, &Swap::call, &s));
             EXPECT_EQ(out.numFrames(), 9);
             r.anim.setMotion(r.motion.get());
         }},
        {"retime whole frames",
         [&curve](EditRig& r, Swap& s) {
             BaMotion target = *r.motion;
             EXPECT_TRUE(r.anim.retimeFrames(&target, nullptr, false, 1, 9, &curve, &Swap::call, &s));
         }},
        {"retime a body tree",
         [&curve](EditRig& r, Swap& s) {
             BaMotion target = *r.motion;
             EXPECT_TRUE(
                 r.anim.retimeFrames(&target, r.model->body(kPelvis), true, 1, 9, &curve, &Swap::call, &s));
         }},
        {"smooth a body tree in passes",
         [](EditRig& r, Swap& s) {
             BaMotion target;
             EXPECT_TRUE(r.anim.smoothMotion(&target, r.model->body(kPelvis), true, 1, 9, 2, &Swap::call, &s));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig;
        Swap swap{&rig.mapping};
        c.edit(rig, swap);
        EXPECT_TRUE(swap.done);
        EXPECT_EQ(rig.anim.mapping(), rig.mapping.get());
    }
}

// ---------------------------------------------------------------- sets of pairs

// A set holds animations and bodies without owning or reading them: one that ends while the
// set holds it leaves every other operation of the set sound.
TEST_F(MotionEditsOwnership, SetsOutliveTheAnimationsTheyHold) {
    auto model = makeModel();
    BagAnim kept;
    kept.setModel(model.get());
    BagAnimBodySet pairs;
    BagAnimSet anims;
    std::vector<std::unique_ptr<BagAnim>> ended;
    for (int i = 0; i < 4; ++i) {
        ended.push_back(std::make_unique<BagAnim>());
        EXPECT_TRUE(BagAnimBodySetInsert(pairs, ended.back().get(), model->body(kPelvis)));
        anims.insert(ended.back().get());
    }
    EXPECT_TRUE(BagAnimBodySetInsert(pairs, &kept, model->body(kSpine)));
    anims.insert(&kept);
    ended.clear();  // the animations end; the sets still hold their keys

    BagAnim later;
    EXPECT_TRUE(BagAnimBodySetContains(pairs, &kept, model->body(kSpine)));
    EXPECT_FALSE(BagAnimBodySetContains(pairs, &later, model->body(kSpine)));
    EXPECT_TRUE(BagAnimBodySetInsert(pairs, &later, model->body(kHead)));
    EXPECT_FALSE(BagAnimBodySetInsert(pairs, &kept, model->body(kSpine)));
    EXPECT_EQ(BagAnimBodySetCount(pairs), 6);
    EXPECT_TRUE(BagAnimBodySetHasPairs(pairs));
    EXPECT_TRUE(BagAnimSetContains(anims, &kept));
    EXPECT_FALSE(BagAnimSetContains(anims, &later));
    BagAnimSet merged{&later};
    BagAnimSetMerge(anims, merged);
    EXPECT_EQ(merged.size(), 6u);
    pairs.erase(&kept);
    EXPECT_EQ(BagAnimBodySetCount(pairs), 5);
}

// A body removed from its model while a set holds it: the set keeps the stale key without
// reading it, and finds the other bodies as before.
TEST_F(MotionEditsOwnership, SetsOutliveTheBodiesTheyHold) {
    auto model = makeModel();
    BagAnim anim;
    anim.setModel(model.get());
    BagAnimBodySet pairs;
    for (int id : {kHead, kProp, kStatic}) BagAnimBodySetInsert(pairs, &anim, model->body(id));
    BagBody* static_ = model->body(kStatic);
    ASSERT_TRUE(model->removeBody(kProp));
    EXPECT_TRUE(BagAnimBodySetContains(pairs, &anim, static_));
    EXPECT_TRUE(BagAnimBodySetContains(pairs, &anim, model->body(kHead)));
    EXPECT_TRUE(BagAnimBodySetInsert(pairs, &anim, model->body(kSpine)));
    EXPECT_EQ(BagAnimBodySetCount(pairs), 4);
}

// ---------------------------------------------------------------- hidden flags

// The hidden flags are the animation's records, which follow a body's id when it changes and
// a body's removal from the model: the subtree operations then act on what the model holds.
TEST_F(MotionEditsOwnership, HiddenFlagsFollowIdsAndRemovals) {
    auto model = makeModel();
    auto mapping = makeMapping();
    BagAnim anim;
    anim.setModel(model.get());
    anim.setMapping(mapping.get());
    anim.hideBodyTree(kSpine);
    EXPECT_TRUE(anim.isBodyHidden(kHead));
    anim.changeBodyId(kSpine, 20);
    EXPECT_TRUE(anim.isBodyHidden(20));
    EXPECT_FALSE(anim.isBodyHidden(kSpine));
    anim.showBodyTree(20);
    EXPECT_FALSE(anim.isBodyHidden(20));
    EXPECT_FALSE(anim.isBodyHidden(kHead));

    anim.highlightBody(20);
    ASSERT_TRUE(model->removeBody(kHead));
    anim.hideHighlightedDescendants();
    anim.hideHighlightedMovableRootSubtrees();
    anim.hideRootBodySubtree(kProp);
    EXPECT_TRUE(anim.isBodyHidden(kPelvis));
    EXPECT_TRUE(anim.isBodyHidden(kProp));
    anim.showBodyTree(0);
    for (int id : {0, int(kPelvis), 20, int(kScaled), int(kStatic), int(kProp)}) EXPECT_FALSE(anim.isBodyHidden(id)) << id;
    EXPECT_FALSE(anim.allBodiesHidden);
}

// An animation whose hideBody and showBody remove a body of the model when they are handed a
// given one: the subtree operations hand later bodies to them by id, found in the model as
// they come, and read nothing of the removed body.
struct RemovingHider : BagAnim {
    int trigger = -1;
    int victim = -1;
    void removeOn(int id) {
        if (id == trigger && model() && model()->body(victim)) model()->removeBody(victim);
    }
    void hideBody(int id) override {
        removeOn(id);
        BagAnim::hideBody(id);
    }
    void showBody(int id) override {
        removeOn(id);
        BagAnim::showBody(id);
    }
};

TEST_F(MotionEditsOwnership, HidingWhileAnOverrideRemovesBodies) {
    struct Case {
        const char* name;
        int trigger, victim;
        std::function<void(RemovingHider&)> run;
        std::vector<int> hidden;  // bodies hidden afterwards
    };
    const std::vector<Case> cases = {
        {"hide a body tree, a listed descendant removed", kSpine, kHead,
         [](RemovingHider& a) { a.hideBodyTree(kPelvis); }, {kPelvis, kSpine, kScaled}},
        {"show a body tree, a listed descendant removed", kSpine, kHead,
         [](RemovingHider& a) {
             const int trigger = a.trigger;
             a.trigger = -1;
             a.hideBodyTree(0);
             a.trigger = trigger;
             a.showBodyTree(kPelvis);
         },
         {0, kStatic, kProp}},
        {"hide the highlighted descendants, a sibling waiting its turn removed", kHead, kScaled,
         [](RemovingHider& a) {
             a.highlightBody(kPelvis);
             a.hideHighlightedDescendants();
         },
         {kSpine, kHead}},
        {"hide the highlighted descendants, another branch removed", kSpine, kStatic,
         [](RemovingHider& a) {
             a.highlightBody(kPelvis);
             a.hideHighlightedDescendants();
         },
         {kSpine, kHead, kScaled}},
        {"hide the movable-root subtrees, a later root removed", kHead, kProp,
         [](RemovingHider& a) {
             a.highlightBody(kHead);
             a.highlightBody(kProp);
             a.hideHighlightedMovableRootSubtrees();
         },
         {kPelvis, kSpine, kHead, kScaled}},
        {"hide a root-body subtree, a listed body removed", kScaled, kHead,
         [](RemovingHider& a) { a.hideRootBodySubtree(kSpine); }, {kPelvis, kSpine, kScaled}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel();
        auto mapping = makeMapping();
        RemovingHider anim;
        anim.setModel(model.get());
        anim.setMapping(mapping.get());
        anim.trigger = c.trigger;
        anim.victim = c.victim;
        c.run(anim);
        EXPECT_EQ(model->body(c.victim), nullptr) << "the override ran";
        std::vector<int> hidden;
        for (int id = 0; id <= kProp; ++id)
            if (model->body(id) && anim.isBodyHidden(id)) hidden.push_back(id);
        EXPECT_EQ(hidden, c.hidden);
    }
}

// ---------------------------------------------------------------- root bodies

// The root-body lists are the caller's, of bodies and animations the tree lends: a child that
// ends leaves the tree, and a fresh collection lists nothing of it.
TEST_F(MotionEditsOwnership, RootBodiesOfATreeAfterAChildEnds) {
    EditRig rig;
    auto childModel = makeModel();
    auto child = std::make_unique<BagAnim>();
    child->setModel(childModel.get());
    child->setMapping(rig.mapping.get());
    child->setMotion(rig.motion.get());
    ASSERT_TRUE(rig.anim.appendChild(child.get()));
    BtList<BagBody*> bodies;
    BtList<BagAnim*> anims;
    rig.anim.collectRootBodiesInTree(bodies, anims, false);
    const int withChild = bodies.count;
    child.reset();
    BtList<BagBody*> after;
    BtList<BagAnim*> afterAnims;
    rig.anim.collectRootBodiesInTree(after, afterAnims, false);
    EXPECT_EQ(after.count * 2, withChild);
    for (BtListIterator<BagAnim*> it(afterAnims); it; ++it) EXPECT_EQ(*it, &rig.anim);
    BagAnim* first = nullptr;
    BagBody* body = nullptr;
    rig.anim.firstRootBodyInTree(first, body);
    EXPECT_EQ(first, &rig.anim);
}

}  // namespace own_motion_edits
