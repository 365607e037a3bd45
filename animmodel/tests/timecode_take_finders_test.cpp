// A pipeline's jobs over takes numbered from their timecode: stepping and searching the
// frames of a sparse take and of a tree of takes whose children are shifted by far offsets,
// holding the last frame, and reading a body's records and maps while the model, the motion
// or the mapping is replaced under them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/range_finder.h"
#include "animmodel/tests/anim_support.h"
#include "animmodel/tests/take_test_util.h"
#include "scene/slider_group.h"
#include "mapping/motion.h"
#include "toolkit/message_list.h"

namespace timecodetake {

using namespace taketest;

constexpr int kTc = 86400;

float Value(int id, int var) { return static_cast<float>(id % 97) * 0.01f + var; }

Take MakeTake(const std::vector<int>& ids) {
    return Take(MakeModel({{1, 0}, {2, 1}, {3, 0}}), MakeMapping({FreeBody(1, 1)}), MakeMotion(ids, 6, Value));
}

class TimecodeTakeTest : public TakeTest {};

// One animation, frames 86 400, 86 403, 86 410 and 86 500: every search against what the
// frame list says, with an unrelated error left on the message list by the caller.
TEST_F(TimecodeTakeTest, SearchesOverASparseTakeFollowItsFrames) {
    Take take = MakeTake({kTc, kTc + 3, kTc + 10, kTc + 100});
    BtError("earlier");
    BagDefaultRangeFinder finder;
    BagAnim* a = take.anim.get();
    EXPECT_EQ(finder.firstFrame(a), kTc);
    EXPECT_EQ(finder.lastFrame(a), kTc + 100);
    struct Row {
        int frame, previous, next, nearestLater, nearestEarlier;
        bool has;
    };
    const Row rows[] = {
        {1, -1, kTc, kTc, kTc, false},
        {kTc - 1, -1, kTc, kTc, kTc, false},
        {kTc, -1, kTc + 3, kTc, kTc, true},
        {kTc + 1, kTc, kTc + 3, kTc, kTc, false},
        {kTc + 2, kTc, kTc + 3, kTc + 3, kTc + 3, false},
        {kTc + 3, kTc, kTc + 10, kTc + 3, kTc + 3, true},
        {kTc + 55, kTc + 10, kTc + 100, kTc + 100, kTc + 10, false},
        {kTc + 100, kTc + 10, -1, kTc + 100, kTc + 100, true},
        {kTc + 5000, kTc + 100, -1, kTc + 100, kTc + 100, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.frame);
        EXPECT_EQ(finder.previousFrame(a, r.frame), r.previous);
        EXPECT_EQ(finder.nextFrame(a, r.frame), r.next);
        EXPECT_EQ(finder.hasFrame(a, r.frame), r.has);
        EXPECT_EQ(finder.nearestFrame(a, r.frame, 0), r.nearestLater);
        EXPECT_EQ(finder.nearestFrame(a, r.frame, 1), r.nearestEarlier);
        EXPECT_EQ(a->hasMotionFrame(r.frame), r.has);
    }
    EXPECT_EQ(finder.stepFrames(a, kTc, 2), kTc + 10);
    EXPECT_EQ(finder.stepFrames(a, kTc + 100, 2), kTc);  // past the last frame, then the first again
    EXPECT_EQ(finder.countFramesInTree(a, 1, kTc + 10), 3);
    EXPECT_EQ(finder.countFramesInTree(a, kTc + 10, kTc + 100), 2);
    EXPECT_EQ(finder.countFramesInTree(a, kTc + 100, kTc), 0);  // a range given backwards counts nothing
    // Only the caller's message is on the list.
    ASSERT_NE(BtGlobalMessages.head(), nullptr);
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "earlier");
    EXPECT_EQ(BtGlobalMessages.head()->older(), nullptr);
}

// Holding the last frame over the same take: between frames the earlier one, beyond the
// last the last, before the first nothing; and after the motion is replaced by one numbered
// elsewhere, the held frame is the new motion's.
TEST_F(TimecodeTakeTest, HeldFramesFollowTheMotionInForce) {
    Take take = MakeTake({kTc, kTc + 3, kTc + 10, kTc + 100});
    BagAnim* a = take.anim.get();
    a->holdMode = 1;
    struct Row {
        int frame, held;
    };
    const Row rows[] = {{kTc - 1, -1}, {kTc, kTc}, {kTc + 2, kTc}, {kTc + 99, kTc + 10}, {kTc + 100, kTc + 100},
                        {kTc + 100000, kTc + 100}, {0, -1}, {-5, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.frame);
        a->setFrame(r.frame);
        const BaFrame* f = a->currentMotionFrame(false);
        EXPECT_EQ(f ? f->frameId : -1, r.held);
        EXPECT_EQ(a->currentMotionFrame(true) != nullptr, r.frame == r.held);
    }
    std::unique_ptr<BaMotion> other = MakeMotion({2 * kTc, 2 * kTc + 1}, 6, Value);
    a->setMotion(other.get());
    a->setFrame(kTc + 100);
    EXPECT_EQ(a->currentMotionFrame(false), nullptr);
    a->setFrame(3 * kTc);
    ASSERT_NE(a->currentMotionFrame(false), nullptr);
    EXPECT_EQ(a->currentMotionFrame(false)->frameId, 2 * kTc + 1);
    EXPECT_EQ(a->currentMotionFrame(false), other->frames.data[1]);
    a->setMotion(take.motion.get());
}

// A tree of takes: a root numbered from 86 400 and a child numbered from 1 hung at the offset
// that lines its first frame up with the root's frame 86 410, and a grandchild shifted back
// below the root's first frame. The tree's searches answer in the root's numbering.
TEST_F(TimecodeTakeTest, TreeSearchesCarryFarOffsets) {
    Take root = MakeTake({kTc, kTc + 20});
    Take child = MakeTake({1, 5, 30});
    Take grand = MakeTake({1, 2});
    ASSERT_TRUE(root->appendChildToBody(2, child.anim.get()));
    child->setFrameOffset(kTc + 9);
    ASSERT_TRUE(child->appendChild(grand.anim.get()));
    grand->setFrameOffset(-(kTc + 6));  // its frames fall below 1 in the child's numbering
    BagDefaultRangeFinder finder;
    BagAnim* a = root.anim.get();
    BtError("earlier");
    EXPECT_EQ(finder.firstFrameInTree(a), kTc);
    EXPECT_EQ(finder.lastFrameInTree(a), kTc + 39);
    EXPECT_EQ(finder.nextFrameInTree(a, kTc), kTc + 10);
    EXPECT_EQ(finder.nextFrameInTree(a, kTc + 10), kTc + 14);
    EXPECT_EQ(finder.nextFrameInTree(a, kTc + 14), kTc + 20);
    EXPECT_EQ(finder.nextFrameInTree(a, kTc + 20), kTc + 39);
    EXPECT_EQ(finder.nextFrameInTree(a, kTc + 39), -1);
    EXPECT_EQ(finder.previousFrameInTree(a, kTc + 39), kTc + 20);
    EXPECT_EQ(finder.previousFrameInTree(a, kTc + 10), kTc);
    EXPECT_EQ(finder.previousFrameInTree(a, kTc), -1);
    EXPECT_EQ(finder.countFramesInTree(a, 1, kTc + 1000), 5);
    EXPECT_EQ(finder.countFramesInTree(a, kTc + 11, kTc + 20), 2);
    EXPECT_EQ(finder.nearestFrameInTree(a, kTc + 12, 0), kTc + 14);
    EXPECT_EQ(finder.nearestFrameInTree(a, kTc + 12, 1), kTc + 10);
    EXPECT_EQ(finder.stepFramesInTree(a, kTc, 3), kTc + 20);
    EXPECT_EQ(finder.stepFramesInTree(a, kTc + 10, 0), -1);  // the child's frame, not the root's own
    std::map<BagAnim*, std::pair<int, int>> ranges;
    finder.frameRangesInTree(ranges, a);
    // The ranges are not clipped: the grandchild widens them downwards.
    EXPECT_EQ(ranges[grand.anim.get()], std::make_pair(1, 2));
    EXPECT_EQ(ranges[child.anim.get()], std::make_pair(1 - (kTc + 6), 30));
    EXPECT_EQ(ranges[a], std::make_pair(4, kTc + 39));
    // The root at a frame sets the child and the grandchild at their own numbers.
    a->setFrame(kTc + 14);
    EXPECT_EQ(*child->currentFrame, 5);
    EXPECT_EQ(*grand->currentFrame, 5 + kTc + 6);
    EXPECT_EQ(BagAnim::frameInAncestor(a, child.anim.get(), 5), kTc + 14);
    EXPECT_EQ(BagAnim::frameInDescendant(a, child.anim.get(), kTc + 14), 5);
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "earlier");
    EXPECT_EQ(BtGlobalMessages.head()->older(), nullptr);
    child->removeChild(grand.anim.get());
    root->removeChildFromBody(2, child.anim.get());
}

}  // namespace timecodetake

namespace timecodetake {

struct Marker : BagDrawable {
    void draw(bool) override {}
};

// What a record says about its body, for comparing whole states.
struct RecordState {
    int bodyId;
    bool hidden, highlighted, showAxes, primary;
    int drawables, attached, children;
    bool operator==(const RecordState&) const = default;
};

std::vector<RecordState> StateOf(const BagAnim& a) {
    std::vector<RecordState> out;
    for (int i = 0; i < a.bodyRecords.count; ++i) {
        const BagAnimBodyData_t& r = a.bodyRecords.data[i];
        out.push_back({r.bodyId, r.hidden, r.highlighted, r.showAxes, r.primary, r.drawables.count,
                       r.attachedDrawables.count, r.childAnimations.count});
    }
    return out;
}

// A body's id changed and changed back, a body added and removed again: every record, the
// drawables and the child hung on a body, and the derived flag are as they were, and a record
// found before is found again under its id.
TEST_F(TimecodeTakeTest, BodyEditsUndoneGiveTheWholeStateBack) {
    Take take(MakeModel({{1, 0}, {2, 1}, {3, 0}, {5, 1}}), MakeMapping({FreeBody(1, 1)}),
              MakeMotion({kTc, kTc + 1}, 6, Value));
    Take kid = MakeTake({1, 2});
    BagAnim* a = take.anim.get();
    Marker marker, late;
    // A record found before drawables, a child, a mapping and a motion are given stays the
    // record of its body.
    BagAnimBodyData_t* found = a->findBodyData(2);
    ASSERT_NE(found, nullptr);
    a->hideBody(2);
    a->highlightBody(3);
    a->setShowAxes(5, true);
    a->setPrimary(3);
    ASSERT_TRUE(a->addBodyDrawable(5, &marker));
    ASSERT_TRUE(a->addBodyAttachedDrawable(5, &late));
    ASSERT_TRUE(a->appendChildToBody(5, kid.anim.get()));
    kid->setFrameOffset(kTc - 1);
    a->setMapping(take.mapping.get());
    a->setMotion(take.motion.get());
    a->setFrame(kTc + 1);
    EXPECT_EQ(a->findBodyData(2), found);
    EXPECT_TRUE(found->hidden);
    a->updateAllBodiesHidden();
    const std::vector<RecordState> before = StateOf(*a);
    const bool hiddenBefore = a->allBodiesHidden;
    BtError("earlier");

    a->changeBodyId(5, 9);
    EXPECT_EQ(marker.attachedBodyId, 9);
    EXPECT_EQ(kid->parentBody, take.body(9));
    a->changeBodyId(9, 5);
    EXPECT_EQ(StateOf(*a), before);
    EXPECT_EQ(marker.attachedBodyId, 5);
    EXPECT_EQ(late.attachedBodyId, 5);
    EXPECT_EQ(marker.attachedBody(), take.body(5));
    EXPECT_EQ(kid->parentBody, take.body(5));
    EXPECT_EQ(kid->parent, a);
    EXPECT_EQ(a->allBodiesHidden, hiddenBefore);

    ASSERT_NE(a->createBody(take.body(2), 7), nullptr);
    a->hideBody(7);
    a->removeBody(7);
    EXPECT_EQ(StateOf(*a), before);
    EXPECT_EQ(a->allBodiesHidden, hiddenBefore);
    EXPECT_EQ(a->findBodyData(7), nullptr);

    // The child still follows the root's frames at its offset.
    a->setFrame(kTc + 1);
    EXPECT_EQ(*kid->currentFrame, 2);
    ASSERT_NE(kid->currentMotionFrame(true), nullptr);
    EXPECT_EQ(kid->currentMotionFrame(true)->frameId, 2);
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "earlier");
    EXPECT_EQ(BtGlobalMessages.head()->older(), nullptr);
    a->removeChildFromBody(5, kid.anim.get());
    a->removeBodyDrawable(5, &marker);
    a->removeBodyAttachedDrawable(5, &late);
}

// Sliders driven over a take numbered from its timecode while the last frame is held: each
// frame number drives them from the frame it holds; the frames of a second motion set in its
// place drive them from that motion; no frame at all sets them to 0.
TEST_F(TimecodeTakeTest, HeldFramesDriveTheSliders) {
    Take take = MakeTake({kTc, kTc + 3, kTc + 10});
    BagSliderGroup* face = animtest::addSliderGroup(*take.model, "Face", {"blink", "smile"});
    BaBlendEffectMap map;
    map.sliderGroup = "Face";
    map.sliders.push_back(BaBlendSliderMap{BtStr("smile"), 6});
    map.sliders.push_back(BaBlendSliderMap{BtStr("frown"), 5});
    take.mapping->blendEffectMaps.push_back(map);
    BtError("earlier");
    take->setMapping(take.mapping.get());
    ASSERT_EQ(take->sliderGroupMaps.count, 1);
    ASSERT_EQ(take->sliderGroupMaps.data[0].entries.count, 1);  // frown is missing: a warning only
    BagAnim* a = take.anim.get();
    a->holdMode = 1;
    struct Row {
        int frame, held;
    };
    for (const Row& r : {Row{kTc + 2, kTc}, Row{kTc + 9, kTc + 3}, Row{kTc + 500, kTc + 10}, Row{kTc - 1, -1}}) {
        SCOPED_TRACE(r.frame);
        a->setFrame(r.frame);
        a->applyCurrentSliders();
        EXPECT_FLOAT_EQ(face->sliders.data[1].value, r.held == -1 ? 0.0f : Value(r.held, 6));
        EXPECT_FLOAT_EQ(face->sliders.data[0].value, 0.0f);
    }
    std::unique_ptr<BaMotion> other = MakeMotion({2 * kTc}, 6, [](int, int v) { return 100.0f + v; });
    a->setMotion(other.get());
    a->setFrame(2 * kTc + 7);
    a->applyCurrentSliders();
    EXPECT_FLOAT_EQ(face->sliders.data[1].value, 106.0f);
    a->setMotion(take.motion.get());
    int errors = 0;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) errors += m->isError();
    EXPECT_EQ(errors, 1);  // only the caller's
}

// A long take, 20 000 frames from 86 400 with a gap, searched through the table a long take
// gets and through the search a short one gets: both answer alike.
TEST_F(TimecodeTakeTest, LongAndShortTakesSearchAlike) {
    std::vector<int> ids;
    for (int f = kTc; f < kTc + 20000; ++f)
        if (f < kTc + 5000 || f >= kTc + 5100) ids.push_back(f);
    Take longTake = MakeTake(ids);
    Take shortTake = MakeTake({kTc + 4998, kTc + 4999, kTc + 5100, kTc + 19999});
    BagDefaultRangeFinder finder;
    for (BagAnim* a : {longTake.anim.get(), shortTake.anim.get()}) {
        a->holdMode = 1;
        EXPECT_EQ(finder.nextFrame(a, kTc + 4999), kTc + 5100);
        EXPECT_EQ(finder.nextFrame(a, kTc + 5050), kTc + 5100);
        EXPECT_EQ(finder.previousFrame(a, kTc + 5100), kTc + 4999);
        EXPECT_EQ(finder.previousFrame(a, kTc + 5050), kTc + 4999);
        EXPECT_EQ(finder.nearestFrame(a, kTc + 5049, 0), kTc + 4999);
        EXPECT_EQ(finder.nearestFrame(a, kTc + 5050, 1), kTc + 5100);
        EXPECT_EQ(finder.lastFrame(a), kTc + 19999);
        EXPECT_EQ(finder.previousFrame(a, kTc + 30000), kTc + 19999);
        a->setFrame(kTc + 5099);
        ASSERT_NE(a->currentMotionFrame(false), nullptr);
        EXPECT_EQ(a->currentMotionFrame(false)->frameId, kTc + 4999);
        a->setFrame(kTc + 40000);
        ASSERT_NE(a->currentMotionFrame(false), nullptr);
        EXPECT_EQ(a->currentMotionFrame(false)->frameId, kTc + 19999);
    }
    EXPECT_EQ(finder.countFramesInTree(longTake.anim.get(), kTc + 4990, kTc + 5110), 10 + 11);
    EXPECT_EQ(finder.countFramesInTree(shortTake.anim.get(), kTc + 4990, kTc + 5110), 3);
}

}  // namespace timecodetake
