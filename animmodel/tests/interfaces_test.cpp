// Each operation of the animated model called once as a caller holding its own types writes
// it, on a small animation, with what each call must give. Drawing has tests of its own.
#include <gtest/gtest.h>

#include <memory>

#include "animmodel/anim.h"
#include "animmodel/anim_set.h"
#include "animmodel/tests/take_test_util.h"

using namespace taketest;

namespace interfaces_test {

// Each operation of BagAnim is called once on a small take: bodies 1 to 4, with 2 below 1 and both
// 3 and 4 below 2, a mapping of one free body, and motion frames 1, 2, 3 and 5. Each test builds
// its own take, so hiding, highlighting and child links set in one never reach another.
std::unique_ptr<Take> MakeTake() {
    auto motion = MakeMotion({1, 2, 3, 5}, 6, [](int id, int v) { return 0.1f * id + v; });
    return std::make_unique<Take>(MakeModel({{1, 0}, {2, 1}, {3, 2}, {4, 2}}), MakeMapping({FreeBody(1, 1)}),
                                  std::move(motion));
}

TEST_F(TakeTest, ObjectRecordsAndFlags) {
    auto take = MakeTake();
    BagAnim& a = *take->anim;
    BagAnim copy(a);
    EXPECT_EQ(copy.model(), a.model());
    BagAnim settings;
    settings.copySettings(a);
    EXPECT_EQ(settings.bodyRecords.count, a.bodyRecords.count);
    // Built from the same pointers but not through setMotion, so it has no frame index and finds
    // no frame.
    BagAnim constructed(take->model.get(), take->mapping.get(), take->motion.get(), nullptr);
    EXPECT_EQ(constructed.motionFrame(1), nullptr) << "no frame index before setMotion";

    EXPECT_EQ(a.bodyData(2).bodyId, 2);
    a.bodyRenderSettings(2).overrideDrawMode = true;
    EXPECT_TRUE(a.findBodyRenderSettings(2)->overrideDrawMode);
    EXPECT_EQ(a.findBodyData(77), nullptr);
    // Only body 3 is left shown, so the all-hidden flag stays false until hiding 3 hides the last
    // one; showing 3 again leaves 2 hidden.
    a.hideAllBodiesBut(3);
    EXPECT_FALSE(a.allBodiesHidden);
    a.hideBodyAndUpdate(3);
    EXPECT_TRUE(a.allBodiesHidden);
    a.showBodyAndUpdate(3);
    EXPECT_TRUE(a.isBodyHidden(2));
    a.showAllBodies(false);
    a.highlightBody(4);
    a.highlightBody(2);
    // Each highlight takes a later sequence number than the one before, and unhighlighting resets
    // it to 0, which leaves body 4 the only highlighted body.
    EXPECT_LT(a.bodyData(4).highlightSequence, a.bodyData(2).highlightSequence);
    a.unhighlightBody(2);
    EXPECT_EQ(a.bodyData(2).highlightSequence, 0u);
    EXPECT_TRUE(a.hasHighlightedBodies());
    EXPECT_EQ(a.highlightedBodyCount(), 1);
    // Hiding the highlighted bodies and then the rest covers every record.
    a.hideHighlightedBodies();
    a.hideUnhighlightedBodies();
    EXPECT_EQ(a.hiddenBodyCount(), a.bodyRecords.count);
    a.setPrimary(1);
    EXPECT_TRUE(a.isPrimary(1));
    a.clearPrimary();
    EXPECT_FALSE(a.isPrimary(1));
    a.setShowAxes(1, true);
    EXPECT_TRUE(a.showsAxes(take->body(1)));
    EXPECT_EQ(a.showAxesCount(), 1);
    EXPECT_FALSE(a.hasBodyDrawables());
    EXPECT_FALSE(a.hasBodyAttachedAnims());
    EXPECT_EQ(a.bodyAttachedAnimCount(), 0);
    // Body 1 is still hidden at this point, so it casts no shadow.
    EXPECT_FALSE(a.bodyCastsShadow(1)) << "hidden";
    EXPECT_TRUE(a.bodyMap(1).map != nullptr);
    EXPECT_FALSE(a.defaultColoursHaveDisplayLists());

    // A record with id 9 is made for body 1; renaming it to 10 leaves a record under 10, and
    // removing it leaves no record under 10.
    ASSERT_NE(a.createBody(take->body(1), 9), nullptr);
    EXPECT_NE(a.findBodyData(9), nullptr);
    a.changeBodyId(9, 10);
    EXPECT_NE(a.findBodyData(10), nullptr);
    a.removeBody(10);
    EXPECT_EQ(a.findBodyData(10), nullptr);
    // Every record was hidden above, yet after these two rebuilds no body is expected to be
    // hidden.
    a.syncBodies();
    a.updateBodies();
    EXPECT_EQ(a.hiddenBodyCount(), 0);
}

TEST_F(TakeTest, FramesHidingTreesAndSets) {
    auto take = MakeTake();
    auto childTake = MakeTake();
    BagAnim& a = *take->anim;
    BagAnim& child = *childTake->anim;
    EXPECT_TRUE(a.hasMotion());
    EXPECT_TRUE(a.hasFrameData());
    EXPECT_EQ(a.firstFrame(), 1);
    EXPECT_EQ(a.lastFrame(), 5);
    // The frames with data are 1, 2, 3 and 5, so stepping skips 4 both ways and frame 4 has no
    // motion frame.
    EXPECT_EQ(a.nextFrameWithData(3), 5);
    EXPECT_EQ(a.previousFrameWithData(5), 3);
    EXPECT_FALSE(a.hasMotionFrame(4));
    a.setFrame(5);
    EXPECT_EQ(a.frameNumber(), 5);
    a.rebuildFrameIndex();

    a.hideBodyTree(2);
    EXPECT_TRUE(a.isBodyHidden(3) && a.isBodyHidden(4));
    a.showBodyTree(1);
    EXPECT_EQ(a.hiddenBodyCount(), 0);
    // Body 3, its parent 2 and their parent 1 are hidden, while body 0 stays shown.
    a.hideBodyAndAncestors(3);
    EXPECT_FALSE(a.isBodyHidden(0));
    EXPECT_TRUE(a.isBodyHidden(1));
    a.showAllBodies(true);
    a.highlightBody(2);
    // Body 2 is highlighted, so it stays shown while its descendant 3 is hidden.
    a.hideHighlightedDescendants();
    EXPECT_FALSE(a.isBodyHidden(2));
    EXPECT_TRUE(a.isBodyHidden(3));
    BtList<BagBody*> subtree;
    a.rootBodySubtree(subtree, 3);
    EXPECT_GT(subtree.count, 0);
    a.showRootBodySubtree(3);
    a.hideRootBodySubtree(3);
    a.movableRootSubtree(subtree, take->body(3));
    a.hideHighlightedMovableRootSubtrees();

    ASSERT_TRUE(a.appendChild(&child));
    EXPECT_TRUE(child.hasAncestor(&a));
    // With an offset of 2, parent frame 5 is child frame 3, and frameInAncestor maps 3 back to 5.
    child.setFrameOffset(2);
    a.setFrame(5);
    EXPECT_EQ(child.frameNumber(), 3);
    EXPECT_EQ(BagAnim::frameInDescendant(&a, &child, 5), 3);
    EXPECT_EQ(BagAnim::frameInAncestor(&a, &child, 3), 5);
    BagAnimSet set;
    set.insert(&a);
    BagAnimSet into;
    BagAnimSetMerge(set, into);
    EXPECT_TRUE(BagAnimSetContains(into, &a));
    BtList<BagAnim*> listed;
    BagAnimSetToList(into, listed);
    EXPECT_EQ(listed.count, 1);
    BagAnimBodySet pairs;
    EXPECT_TRUE(BagAnimBodySetInsert(pairs, &a, take->body(1)));
    EXPECT_TRUE(BagAnimBodySetHasPairs(pairs));
    EXPECT_EQ(BagAnimBodySetCount(pairs), 1);
    // Removing the child clears its parent link, which appendChild had set.
    a.removeChild(&child);
    EXPECT_EQ(child.parent, nullptr);
}

}  // namespace interfaces_test
