// The animated model object: construction, copies, records and the per-body flags.
#include "animmodel/anim.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "animmodel/tests/anim_support.h"
#include "modeldata/material.h"

using namespace animtest;

// With no model there are no records and no frame range, and first and last frame both read −1.
// The current frame is the animation's own frame. With zero records, updateAllBodiesHidden reports
// every body hidden, since no record is shown.
TEST(AnimObject, DefaultConstructionLeavesEverythingUnset) {
    BagAnim anim;
    EXPECT_EQ(anim.model(), nullptr);
    EXPECT_EQ(anim.mapping(), nullptr);
    EXPECT_EQ(anim.motion(), nullptr);
    EXPECT_EQ(anim.name, BtStr("Animation"));
    EXPECT_EQ(anim.frameNumber(), 0);
    EXPECT_EQ(anim.currentFrame, &anim.ownFrame);
    EXPECT_FALSE(anim.renderSettings.backFaceCulling);
    EXPECT_TRUE(anim.renderSettings.castShadow);
    EXPECT_EQ(anim.firstFrame(), -1);
    EXPECT_EQ(anim.lastFrame(), -1);
    EXPECT_EQ(anim.currentMotionFrame(false), nullptr);
    EXPECT_EQ(anim.bodyRecords.count, 0);
    anim.updateAllBodiesHidden();
    EXPECT_TRUE(anim.allBodiesHidden);
}

namespace {

// model is declared before anim, so it outlives the animation at teardown. SetUp attaches it, so
// every fixture test starts with records for ids 0–6.
struct WithModel : ::testing::Test {
    std::unique_ptr<BagModel> model = makeModel();
    BagAnim anim;
    void SetUp() override { anim.setModel(model.get()); }
};

// A drawable that draws nothing, used only to watch attachedBodyId follow its body.
struct Marker : BagDrawable {
    void draw(bool) override {}
};

}  // namespace

TEST_F(WithModel, RecordsFollowTheBodyTable) {
    // One record per body, with body 0 from reset included.
    ASSERT_EQ(anim.bodyRecords.count, 7);
    for (int id = 0; id <= kProp; ++id) {
        ASSERT_NE(anim.findBodyData(id), nullptr);
        EXPECT_EQ(anim.findBodyData(id)->bodyId, id);
    }
    // Ids past the last body and negative ids give null rather than a record at some position.
    EXPECT_EQ(anim.findBodyData(7), nullptr);
    EXPECT_EQ(anim.findBodyData(-1), nullptr);
    EXPECT_EQ(anim.findBodyRenderSettings(1000000), nullptr);
    // The reference forms: the record itself, or a blank one for an id that is not a body,
    // where writing changes nothing of the animation.
    anim.bodyData(3).showAxes = true;
    EXPECT_TRUE(anim.findBodyData(3)->showAxes);
    anim.bodyRenderSettings(3).drawMode = 2;
    EXPECT_EQ(anim.findBodyData(3)->renderOverride.drawMode, 2);
    const BagAnim& constAnim = anim;
    EXPECT_EQ(constAnim.bodyData(5).bodyId, 5);
    // Ids that are not bodies give a blank record with bodyId −1. The writes through it below must
    // not show up in any later lookup.
    BagAnimBodyData_t& stray = anim.bodyData(7);
    EXPECT_EQ(stray.bodyId, -1);
    stray.hidden = true;
    anim.bodyRenderSettings(-1).drawMode = 1;
    EXPECT_FALSE(anim.bodyData(1000000).hidden);
    EXPECT_EQ(anim.bodyRenderSettings(7).drawMode, 0);
    EXPECT_EQ(constAnim.bodyData(-3).bodyId, -1);
    EXPECT_EQ(anim.hiddenBodyCount(), 0);
    // The eight default colours, created with the first model.
    ASSERT_EQ(anim.defaultColourMaterials.count, 8);
    // Right after the first setModel, the colours are flagged dirty and have no display lists.
    EXPECT_TRUE(anim.defaultColoursDirty);
    // Entry 2 is checked component by component against 0–255 values divided by 255.
    auto* attr = static_cast<BaMatDiffuseAttr*>(anim.defaultColourMaterials.data[2]->findAttr(Ba_MatAttr::Diffuse));
    ASSERT_NE(attr, nullptr);
    EXPECT_FLOAT_EQ(attr->red, 172 / 255.0f);
    EXPECT_FLOAT_EQ(attr->green, 190 / 255.0f);
    EXPECT_FLOAT_EQ(attr->blue, 74 / 255.0f);
    EXPECT_FALSE(anim.defaultColoursHaveDisplayLists());
}

// The records are public: after a record is removed, added or renumbered by hand, a body's
// record is the one that carries its id, or none, never another body's.
TEST(AnimObject, RecordsEditedByHandAreFoundByTheirIds) {
    struct Case {
        const char* edit;
        void (*apply)(BagAnim&);
        // Each pair tells whether a record carrying that id must be found after the edit.
        std::vector<std::pair<int, bool>> finds;  // body id, whether a record carries it
    } cases[] = {
        {"remove the record of body 1", [](BagAnim& a) { removeByHand(a.bodyRecords, 1); },
         {{0, true}, {kPelvis, false}, {kSpine, true}, {kProp, true}}},
        {"remove the last record", [](BagAnim& a) { removeByHand(a.bodyRecords, a.bodyRecords.count - 1); },
         {{kProp, false}, {kStatic, true}}},
        {"append a record for body 9",
         [](BagAnim& a) {
             BagAnimBodyData_t r;
             r.bodyId = 9;
             a.bodyRecords.append(r);
         },
         {{9, true}, {kProp, true}, {8, false}}},
        {"renumber the record of body 6 to 8", [](BagAnim& a) { a.bodyRecords.data[kProp].bodyId = 8; },
         {{8, true}, {kProp, false}, {kStatic, true}}},
        {"empty the index", [](BagAnim& a) { a.bodyIndex.setCount(0); },
         {{0, true}, {kHead, true}, {kProp, true}, {7, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        // Each case gets its own model and animation, so no edit carries over into the next case.
        std::unique_ptr<BagModel> model = makeModel();
        BagAnim anim;
        anim.setModel(model.get());
        c.apply(anim);
        // A found record must carry the id that was asked for. Removing position 1 by hand, for
        // instance, moves the spine's record into that slot, so returning it for the pelvis would
        // be wrong.
        for (const auto& [id, found] : c.finds) {
            const BagAnimBodyData_t* r = anim.findBodyData(id);
            EXPECT_EQ(r != nullptr, found) << id;
            if (r) {
                EXPECT_EQ(r->bodyId, id);
            }
            // The render-settings lookup must agree with the record lookup for every id.
            EXPECT_EQ(anim.findBodyRenderSettings(id) != nullptr, found) << id;
        }
    }
}

TEST_F(WithModel, HighlightSequenceOrdersTheHighlights) {
    anim.highlightBody(4);
    anim.highlightBody(2);
    anim.highlightBody(6);
    // Each highlight gets a higher sequence than the one before, so the order of highlighting can
    // be read back from the records.
    const std::int64_t s4 = anim.findBodyData(4)->highlightSequence;
    const std::int64_t s2 = anim.findBodyData(2)->highlightSequence;
    const std::int64_t s6 = anim.findBodyData(6)->highlightSequence;
    EXPECT_LT(s4, s2);
    EXPECT_LT(s2, s6);
    anim.unhighlightBody(2);
    EXPECT_EQ(anim.findBodyData(2)->highlightSequence, 0);
    EXPECT_EQ(anim.highlightedBodyCount(), 2);
    EXPECT_TRUE(anim.isBodyHighlighted(6));
    // An id with no record leaves the count unchanged.
    anim.highlightBody(77);  // not a body: ignored
    EXPECT_EQ(anim.highlightedBodyCount(), 2);
}

TEST_F(WithModel, HidingKeepsAllBodiesHiddenCurrent) {
    // Six of the seven records, ids 0–6 except the head, are hidden, so the flag only turns true
    // once the head is hidden too.
    anim.hideAllBodiesBut(3);
    EXPECT_EQ(anim.hiddenBodyCount(), 6);
    EXPECT_FALSE(anim.allBodiesHidden);
    anim.hideBodyAndUpdate(3);
    EXPECT_TRUE(anim.allBodiesHidden);
    anim.showBody(0);
    EXPECT_FALSE(anim.allBodiesHidden);
    anim.hideBody(0);
    EXPECT_TRUE(anim.allBodiesHidden);
    anim.hideBody(0);  // twice: still one hidden record
    // Hiding body 0 twice still counts once, so showing body 5 takes the count from 7 to 6.
    anim.showBody(5);
    EXPECT_EQ(anim.hiddenBodyCount(), 6);
    anim.showAllBodies(false);
    EXPECT_EQ(anim.hiddenBodyCount(), 0);
    EXPECT_FALSE(anim.allBodiesHidden);
    // An id with no record is neither hidden nor counted.
    anim.hideBody(123);
    EXPECT_FALSE(anim.isBodyHidden(123));
    anim.highlightBody(2);
    // Only body 2 is highlighted, so one body is hidden here. Hiding the unhighlighted ones then
    // covers the other six as well.
    anim.hideHighlightedBodies();
    EXPECT_EQ(anim.hiddenBodyCount(), 1);
    anim.hideUnhighlightedBodies();
    EXPECT_TRUE(anim.allBodiesHidden);
}

TEST_F(WithModel, RebuildingTheRecordsKeepsAllBodiesHiddenCurrent) {
    anim.hideAllBodies(false);
    ASSERT_TRUE(anim.allBodiesHidden);
    // Creating or removing a body must recompute the flag against the new set of records.
    ASSERT_NE(anim.createBody(model->body(kPelvis), 12), nullptr);
    EXPECT_FALSE(anim.allBodiesHidden) << "the new body is shown";
    anim.removeBody(12);
    EXPECT_TRUE(anim.allBodiesHidden) << "only hidden bodies remain";
    // updateBodies builds fresh records, which drops every hidden flag.
    anim.updateBodies();
    EXPECT_EQ(anim.hiddenBodyCount(), 0);
    EXPECT_FALSE(anim.allBodiesHidden) << "fresh records are all shown";
}

// Callers may set the public hidden flags directly. Whatever hides or shows bodies afterwards
// must answer from the flags as they are, the same as when the flags had been set through
// hideBody and showBody.
TEST(AnimObject, HidingAfterDirectEditsOfTheFlagsMatchesHidingThroughTheOperations) {
    using Op = std::function<void(BagAnim&)>;
    struct Case {
        const char* what;
        std::set<int> hiddenFirst;   // through hideBody, before the edit
        // Only the edited animation gets these flags written directly. Its twin reaches the same
        // flags through hideBody and showBody, so any difference after op shows that op's result
        // depends on how the flags were set.
        std::set<int> hiddenByEdit;  // the flags then written directly
        Op op;
    };
    // Ids 0–5: with these hidden, only the prop is shown.
    const std::set<int> allButProp = {0, kPelvis, kSpine, kHead, kScaled, kStatic};
    const std::set<int> all = {0, kPelvis, kSpine, kHead, kScaled, kStatic, kProp};
    const Case cases[] = {
        {"hide the last shown body", {}, allButProp, [](BagAnim& a) { a.hideBody(kProp); }},
        {"hide one of two bodies shown by the edit",
         allButProp,
         {0, kPelvis, kSpine, kHead, kScaled},
         [](BagAnim& a) { a.hideBody(kProp); }},
        {"hide again a body hidden by the edit", {}, all, [](BagAnim& a) { a.hideBody(kHead); }},
        {"show then hide a body hidden by the edit", {}, all,
         [](BagAnim& a) {
             a.showBody(kSpine);
             a.hideBody(kSpine);
         }},
        {"hide every other body of one shown by the edit", {kSpine}, {},
         [](BagAnim& a) {
             for (int id : {0, 1, 3, 4, 5, 6}) a.hideBody(id);
         }},
        {"hide the rest as a list", {kProp}, {0, kPelvis, kSpine},
         [](BagAnim& a) {
             BtList<BagBody*> rest;
             for (int id : {kHead, kScaled, kStatic, kProp}) rest.append(a.model()->body(id));
             a.hideBodies(rest);
         }},
        {"show a body hidden by the edit", {}, all, [](BagAnim& a) { a.showBody(kHead); }},
        {"hide all but one", {kProp, kStatic}, {kHead}, [](BagAnim& a) { a.hideAllBodiesBut(kPelvis); }},
        {"hide a subtree", {}, {0, kPelvis, kStatic, kProp}, [](BagAnim& a) { a.hideBodyTree(kSpine); }},
        {"remove the last shown body", {}, allButProp, [](BagAnim& a) { a.removeBody(kProp); }},
        {"add a body beside hidden ones", {}, all,
         [](BagAnim& a) { a.createBody(a.model()->body(kPelvis), 12); }},
        {"hide again a hidden body after one was shown by the edit", all, allButProp,
         [](BagAnim& a) { a.hideBody(kHead); }},
        {"hide hidden bodies as a list after one was shown by the edit", all, allButProp,
         [](BagAnim& a) {
             BtList<BagBody*> hidden;
             for (int id : {kHead, kScaled}) hidden.append(a.model()->body(id));
             a.hideBodies(hidden);
         }},
        {"hide the highlighted hidden body after one was shown by the edit", all, allButProp,
         [](BagAnim& a) {
             a.highlightBody(kHead);
             a.hideHighlightedBodies();
         }},
        {"hide every body, then show one", {kHead}, {kSpine},
         [](BagAnim& a) {
             a.hideAllBodies(false);
             a.showBody(kProp);
             a.hideBody(kHead);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<BagModel> editedModel = makeModel();
        std::unique_ptr<BagModel> operatedModel = makeModel();
        BagAnim edited, operated;
        edited.setModel(editedModel.get());
        operated.setModel(operatedModel.get());
        // Both animations first share the same history of hideBody calls.
        for (int id : c.hiddenFirst) {
            edited.hideBody(id);
            operated.hideBody(id);
        }
        // Every id from 0 to 6 ends up with the same flag in both animations, written directly in
        // one and through the operations in the other.
        for (int id : all) {
            edited.findBodyData(id)->hidden = c.hiddenByEdit.count(id) != 0;
            if (c.hiddenByEdit.count(id))
                operated.hideBody(id);
            else
                operated.showBody(id);
        }
        // The same operation runs on both, after which their flags, counts and all-hidden states
        // must match.
        c.op(edited);
        c.op(operated);
        EXPECT_EQ(edited.allBodiesHidden, operated.allBodiesHidden);
        EXPECT_EQ(edited.hiddenBodyCount(), operated.hiddenBodyCount());
        bool everyHidden = true;
        for (int i = 0; i < edited.bodyRecords.count; ++i) {
            EXPECT_EQ(edited.bodyRecords.data[i].hidden, operated.bodyRecords.data[i].hidden) << i;
            everyHidden = everyHidden && edited.bodyRecords.data[i].hidden;
        }
        // The all-hidden flag must also equal the AND over every record, which covers records
        // added or removed by op. For example, after "hide the last shown body" all seven are
        // hidden, so it must be true.
        EXPECT_EQ(edited.allBodiesHidden, everyHidden);
    }
}

TEST_F(WithModel, SyncKeepsStateUpdateClearsIt) {
    anim.hideBody(kHead);
    anim.highlightBody(kSpine);
    anim.setPrimary(kSpine);
    anim.setShowAxes(kPelvis, true);
    // Adding a body rebuilds the records to eight while keeping hidden, highlight, primary and
    // axes state.
    ASSERT_NE(anim.createBody(model->body(kPelvis), 12), nullptr);
    EXPECT_EQ(anim.bodyRecords.count, 8);
    EXPECT_TRUE(anim.isBodyHidden(kHead));
    EXPECT_TRUE(anim.isBodyHighlighted(kSpine));
    EXPECT_TRUE(anim.isPrimary(kSpine));
    EXPECT_TRUE(anim.showsAxes(model->body(kPelvis)));
    EXPECT_EQ(anim.showAxesCount(), 1);
    EXPECT_EQ(anim.findBodyData(12)->bodyId, 12);
    EXPECT_EQ(anim.hiddenBodyCount(), 1);
    // updateBodies, unlike createBody, clears hidden and highlight state.
    anim.updateBodies();
    EXPECT_FALSE(anim.isBodyHidden(kHead));
    EXPECT_FALSE(anim.isBodyHighlighted(kSpine));
}

TEST_F(WithModel, ChangeBodyIdCarriesStateAndDrawables) {
    Marker m;
    ASSERT_TRUE(anim.addBodyDrawable(kStatic, &m));
    anim.hideBody(kStatic);
    // The record, its hidden flag and its drawable move to id 9, and the drawable's attachedBodyId
    // follows.
    anim.changeBodyId(kStatic, 9);
    EXPECT_EQ(m.attachedBodyId, 9);
    ASSERT_NE(anim.findBodyData(9), nullptr);
    EXPECT_TRUE(anim.isBodyHidden(9));
    EXPECT_EQ(anim.findBodyData(kStatic), nullptr);
    EXPECT_EQ(anim.findBodyData(9)->drawables.count, 1);
    // A change the model refuses (the id is taken) changes nothing here either.
    anim.changeBodyId(9, kHead);
    EXPECT_EQ(m.attachedBodyId, 9);
    EXPECT_TRUE(anim.isBodyHidden(9));
    EXPECT_FALSE(anim.isBodyHidden(kHead));
    // The stack marker is detached before it is destroyed.
    anim.removeBodyDrawable(9, &m);
}

// The index edited by hand (shortened below the renumbered body, emptied, filled with
// positions beyond the records) before a body is renumbered: the renumbering writes nothing
// past it, the body's state and drawables move to the new id (near or far beyond the old
// index), every other body keeps its own, and the index is whole again afterwards.
TEST(AnimObject, ChangeBodyIdAfterTheIndexWasEditedByHand) {
    struct Case {
        const char* edit;
        void (*apply)(BagAnim&);
    } cases[] = {
        {"none", [](BagAnim&) {}},
        {"shortened below the body", [](BagAnim& a) { a.bodyIndex.setCount(3); }},
        {"emptied", [](BagAnim& a) { a.bodyIndex.setCount(0); }},
        {"filled with positions beyond the records",
         [](BagAnim& a) {
             // Positions 50 and up, all past the seven records.
             for (int i = 0; i < a.bodyIndex.count; ++i) a.bodyIndex.data[i] = 50 + i;
         }},
    };
    for (const Case& c : cases) {
        // 9 lies just past the old ids, while 40 lies far beyond them, so the index must grow.
        for (int newId : {9, 40}) {
            SCOPED_TRACE(::testing::Message() << c.edit << ", to " << newId);
            std::unique_ptr<BagModel> model = makeModel();
            BagAnim anim;
            anim.setModel(model.get());
            Marker m;
            ASSERT_TRUE(anim.addBodyDrawable(kStatic, &m));
            anim.hideBody(kStatic);
            anim.highlightBody(kHead);
            anim.setShowAxes(kProp, true);
            c.apply(anim);
            anim.changeBodyId(kStatic, newId);
            EXPECT_EQ(m.attachedBodyId, newId);
            const BagAnimBodyData_t* moved = anim.findBodyData(newId);
            ASSERT_NE(moved, nullptr);
            EXPECT_TRUE(moved->hidden);
            EXPECT_EQ(moved->drawables.count, 1);
            EXPECT_EQ(anim.findBodyData(kStatic), nullptr);
            EXPECT_TRUE(anim.isBodyHighlighted(kHead));
            EXPECT_TRUE(anim.showsAxes(model->body(kProp)));
            EXPECT_EQ(anim.hiddenBodyCount(), 1);
            // Ascending ids, each reached through the index.
            ASSERT_EQ(anim.bodyIndex.count, newId + 1);
            for (int i = 0; i < anim.bodyRecords.count; ++i) {
                const int id = anim.bodyRecords.data[i].bodyId;
                if (i > 0) {
                    EXPECT_LT(anim.bodyRecords.data[i - 1].bodyId, id);
                }
                EXPECT_EQ(anim.bodyIndex.data[id], i);
            }
            anim.removeBodyDrawable(newId, &m);
        }
    }
}

TEST_F(WithModel, ShadowCasting) {
    EXPECT_TRUE(anim.bodyCastsShadow(kHead));
    // In wireframe, a body without its own override stops casting shadows.
    anim.renderSettings.wireframe = true;
    EXPECT_FALSE(anim.bodyCastsShadow(kHead));
    BagAnimRenderSettings* s = anim.findBodyRenderSettings(kHead);
    // Once the head's override is on, its own castShadow, true by default, decides instead.
    s->overrideFlags = true;
    EXPECT_TRUE(anim.bodyCastsShadow(kHead));
    s->castShadow = false;
    EXPECT_FALSE(anim.bodyCastsShadow(kHead));
    anim.renderSettings.wireframe = false;
    EXPECT_TRUE(anim.bodyCastsShadow(kSpine));
    // A hidden body casts no shadow.
    anim.hideBody(kSpine);
    EXPECT_FALSE(anim.bodyCastsShadow(kSpine));
    // In an overlay animation, no body casts a shadow.
    anim.overlay = true;
    EXPECT_FALSE(anim.bodyCastsShadow(kPelvis));
}

TEST_F(WithModel, DestroyingLeavesModelMappingAndMotion) {
    auto mapping = makeMapping();
    auto motion = makeMotion(3);
    {
        // The last constructor argument is null. The animation is destroyed at the end of this
        // block.
        BagAnim temporary(model.get(), mapping.get(), motion.get(), nullptr);
        temporary.setMotion(motion.get());
        temporary.applyFrame(temporary.motionFrame(2));
        temporary.hideBody(kHead);
    }
    // After the animation is gone, the caller's model body, the mapping's five body maps and the
    // motion's three frames are still there.
    EXPECT_EQ(model->body(kHead)->tag, BagBody::kLiveTag);
    EXPECT_EQ(mapping->numBodyMaps(), 5);
    EXPECT_EQ(motion->numFrames(), 3);
}

TEST_F(WithModel, CopySettingsRebuildsItsTables) {
    auto mapping = makeMapping();
    auto motion = makeMotion({2, 4, 6});
    BagAnim source(model.get(), mapping.get(), motion.get(), nullptr);
    // Frame 4 is the second frame of a motion numbered 2, 4, 6.
    source.setFrame(4);
    source.holdMode = 1;
    source.renderSettings.colorOverride = 0x00ff00ff;
    BagAnim copy;
    copy.copySettings(source);
    EXPECT_EQ(copy.model(), model.get());
    EXPECT_EQ(copy.frameNumber(), 4);
    EXPECT_EQ(copy.holdMode, 1);
    EXPECT_TRUE(copy.renderSettings.colorOverride.isSet());
    // One body-map slot per id 0–6, so kProp + 1 = 7.
    EXPECT_EQ(copy.bodyMaps.count, kProp + 1);
    EXPECT_EQ(copy.lastFrame(), 6);
    // In the copy's rebuilt frame index, frame 4 sits at position 1.
    EXPECT_EQ(copy.currentMotionFrame(true), motion->frames.data[1]);
    EXPECT_EQ(copy.bodyRecords.count, 7);
}

// Given itself, copySettings does what it does with a separate twin of the same settings:
// the animation leaves its tree, keeps its settings and rebuilds its tables.
TEST_F(WithModel, CopySettingsFromItselfIsCopySettingsFromATwin) {
    auto mapping = makeMapping();
    auto motion = makeMotion({2, 4, 6});
    // The same steps run once against a separate twin and once against the animation itself, and
    // both runs must agree.
    for (bool self : {false, true}) {
        SCOPED_TRACE(self ? "itself" : "a twin");
        BagAnim parent;
        BagAnim anim(model.get(), mapping.get(), motion.get(), nullptr);
        anim.setMotion(motion.get());
        // Because the animation sits under a parent, copySettings must take it out of that tree.
        ASSERT_TRUE(parent.appendChild(&anim));
        anim.name = "walk";
        anim.setFrame(4);
        anim.holdMode = 1;
        anim.renderSettings.colorOverride = 0x00ff00ff;
        BagAnim twin(model.get(), mapping.get(), motion.get(), nullptr);
        twin.name = anim.name;
        twin.setFrame(4);
        twin.holdMode = 1;
        twin.renderSettings = anim.renderSettings;
        // Frames added after the index was built: the copy's rebuilt index sees them.
        motion->frames.append(new BaFrame(*motion->frames.data[2]));
        motion->frames.data[3]->frameId = 8;
        anim.copySettings(self ? anim : twin);
        EXPECT_EQ(anim.parent, nullptr);
        EXPECT_TRUE(parent.children.empty());
        EXPECT_STREQ(anim.name.c_str(), "walk");
        EXPECT_EQ(anim.frameNumber(), 4);
        EXPECT_EQ(anim.holdMode, 1);
        EXPECT_TRUE(anim.renderSettings.colorOverride.isSet());
        EXPECT_EQ(anim.lastFrame(), 8);
        EXPECT_EQ(anim.bodyRecords.count, 7);
        // The motion is shared by both runs, so the extra frame made here with new is deleted and
        // the count put back to 3.
        delete motion->frames.data[3];
        motion->frames.setCount(3);
    }
}
