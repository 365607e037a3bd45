// What an animated model holds without owning it (model, mapping, motion and the frames it
// hands out), what it owns (records, frame index), and a copy of an animation outliving the
// original or ending first. Each sequence ends every object, so that a freed read shows under
// valgrind and the sanitizer build.
#include <gtest/gtest.h>

#include <memory>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"
#include "mapping/frame.h"
#include "toolkit/message_list.h"

using namespace animtest;

namespace {

struct SourcesMarker : BagDrawable {
    void draw(bool) override {}
};

// The frame numbers of the motion frames the animation finds, 1 to `upTo`.
std::vector<int> foundFrames(const BagAnim& anim, int upTo) {
    std::vector<int> found;
    for (int f = 1; f <= upTo; ++f)
        if (const BaFrame* frame = anim.motionFrame(f)) found.push_back(frame->frameId);
    return found;
}

}  // namespace

// The model, mapping and motion outlive the animation untouched, and an animation handed a
// new motion never reads the one it played before, which its caller may then free.
TEST(OwnershipSources, ModelMappingAndMotionBelongToTheCaller) {
    auto model = makeModel();
    auto mapping = makeMapping();
    auto motion = makeMotion({3, 5, 9});
    {
        BagAnim anim(model.get(), mapping.get(), motion.get(), nullptr);
        anim.setModel(model.get());
        anim.setMotion(motion.get());
        anim.setFrame(5);
        anim.applyFrame(anim.currentMotionFrame(false));
        auto next = makeMotion({2, 4});
        anim.setMotion(next.get());
        motion.reset();  // the caller frees the motion no longer played
        anim.setFrame(4);
        EXPECT_EQ(foundFrames(anim, 10), (std::vector<int>{2, 4}));
        EXPECT_EQ(anim.lastFrame(), 4);
        anim.applyFrame(anim.currentMotionFrame(false));
        anim.setMotion(nullptr);
        EXPECT_EQ(anim.lastFrame(), -1);
    }
    // Still whole: bodies, body maps.
    ASSERT_NE(model->body(kHead), nullptr);
    EXPECT_EQ(model->body(kHead)->id(), kHead);
    EXPECT_NE(mapping->bodyMap(kPelvis), nullptr);
}

// A frame handed out by the animation is the motion's: it stays valid across frame changes,
// pose and other queries of the animation, and the frame index that found it is rebuilt, or
// searched live, once the motion gains or loses frames; nothing freed is read meanwhile.
TEST(OwnershipSources, FramesAndTheFrameIndexAcrossMotionEdits) {
    auto model = makeModel();
    auto mapping = makeMapping();
    auto motion = makeMotion({3, 5, 9});
    BagAnim anim(model.get(), mapping.get(), motion.get(), nullptr);
    anim.setMotion(motion.get());
    anim.holdMode = 1;
    anim.setFrame(7);
    const BaFrame* held = anim.currentMotionFrame(false);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->frameId, 5);
    anim.setFrame(9);
    anim.applyFrame(anim.currentMotionFrame(true));
    EXPECT_EQ(held, motion->findFrame(5));

    // Frames added after the index was built: found without a rebuild, none misread.
    BaFrame extra = *motion->findFrame(9);
    extra.frameId = 12;
    motion->appendFrame(extra);
    EXPECT_EQ(foundFrames(anim, 14), (std::vector<int>{3, 5, 9, 12}));
    EXPECT_EQ(anim.lastFrame(), 12);
    // Frames deleted: the positions the index holds lie past the table now.
    motion->deleteFrame(12, false);
    motion->deleteFrame(9, false);
    motion->deleteFrame(3, false);
    EXPECT_EQ(foundFrames(anim, 14), (std::vector<int>{5}));
    EXPECT_EQ(anim.nextFrameWithData(5), -1);
    anim.setFrame(20);
    ASSERT_NE(anim.currentMotionFrame(false), nullptr);
    EXPECT_EQ(anim.currentMotionFrame(false)->frameId, 5);
    anim.rebuildFrameIndex();
    EXPECT_EQ(anim.frameIndex.count, 5);
    EXPECT_EQ(foundFrames(anim, 14), (std::vector<int>{5}));
}

// A copy shares the model, mapping and motion pointers and nothing else: each may end first,
// and the other goes on posing and finding frames through its own tables.
TEST(OwnershipSources, CopyAndOriginalEndInEitherOrder) {
    for (bool originalEndsFirst : {true, false}) {
        SCOPED_TRACE(originalEndsFirst ? "original ends first" : "copy ends first");
        auto model = makeModel();
        auto mapping = makeMapping();
        auto motion = makeMotion(10);
        auto original = std::make_unique<BagAnim>(model.get(), mapping.get(), motion.get(), nullptr);
        original->setModel(model.get());
        original->setMotion(motion.get());
        original->setFrame(4);
        BagAnim parent;
        parent.setModel(model.get());
        ASSERT_TRUE(parent.appendChildToBody(kHead, original.get()));
        SourcesMarker marker;
        ASSERT_TRUE(original->addBodyDrawable(kSpine, &marker));
        original->hideBodyAndUpdate(kSpine);

        auto copy = std::make_unique<BagAnim>(*original);
        EXPECT_EQ(copy->motion(), motion.get());
        EXPECT_EQ(copy->frameNumber(), 0);
        EXPECT_EQ(copy->currentFrame, &copy->ownFrame);
        EXPECT_EQ(copy->lastFrame(), -1);  // no index until setMotion
        EXPECT_EQ(copy->findBodyData(kSpine)->drawables.count, 0);
        EXPECT_FALSE(copy->isBodyHidden(kSpine));

        std::unique_ptr<BagAnim>& first = originalEndsFirst ? original : copy;
        std::unique_ptr<BagAnim>& survivor = originalEndsFirst ? copy : original;
        first.reset();
        survivor->setMotion(survivor->motion());
        survivor->setFrame(6);
        ASSERT_NE(survivor->currentMotionFrame(true), nullptr);
        EXPECT_EQ(survivor->currentMotionFrame(true)->frameId, 6);
        survivor->applyFrame(survivor->currentMotionFrame(true));
        EXPECT_EQ(survivor->lastFrame(), 10);
        // The child link and the marker belong to the original alone.
        EXPECT_EQ(parent.children.size(), originalEndsFirst ? 0u : 1u);
        EXPECT_EQ(marker.attachedAnim, originalEndsFirst ? nullptr : original.get());
        survivor.reset();
        EXPECT_TRUE(parent.children.empty());
        EXPECT_EQ(marker.attachedAnim, nullptr);
    }
}

// The records are the animation's: a record reference lasts until the records are rebuilt
// (setModel, updateBodies, createBody, removeBody, changeBodyId), and the state it held moves
// with the body into the new record, found again by the body's id.
TEST(OwnershipSources, RecordsRebuiltKeepTheirStateUnderTheBodysId) {
    auto model = makeModel();
    BagAnim anim;
    anim.setModel(model.get());
    SourcesMarker marker;
    ASSERT_TRUE(anim.addBodyAttachedDrawable(kProp, &marker));
    anim.highlightBody(kProp);
    anim.createBody(model->body(kStatic), 40);
    anim.changeBodyId(kProp, 60);
    EXPECT_EQ(anim.findBodyData(kProp), nullptr);
    ASSERT_NE(anim.findBodyData(60), nullptr);
    EXPECT_TRUE(anim.isBodyHighlighted(60));
    EXPECT_EQ(anim.findBodyData(60)->attachedDrawables.count, 1);
    EXPECT_EQ(marker.attachedBodyId, 60);
    EXPECT_EQ(marker.attachedBody(), model->body(60));
    anim.removeBody(40);
    anim.removeBodyAttachedDrawable(60, &marker);
    EXPECT_EQ(marker.attachedAnim, nullptr);
    EXPECT_EQ(anim.findBodyData(60)->attachedDrawables.count, 0);
}
