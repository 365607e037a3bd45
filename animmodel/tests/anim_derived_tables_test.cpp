// Tables an animated model keeps of state that lies elsewhere: its body-map table (of the
// mapping's maps and their body ids) and its frame index (of the motion's frames), as a
// caller meets them after editing that state or copying the animation.
#include <gtest/gtest.h>

#include <memory>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"

namespace anim_derived_tables {

using namespace animtest;

// The table and the mapping's own lookup give the same map for the same id, also after a
// map was given another body id through its public field.
TEST(BodyMapTableFollowsIds, AMapRenumberedThroughItsFieldMovesTheBodyOfItsNewId) {
    std::unique_ptr<BagModel> model = makeModel();
    std::unique_ptr<BaAnimMapping> mapping = makeMapping();
    std::unique_ptr<BaMotion> motion = makeMotion(4);
    BagAnim anim;
    anim.setModel(model.get());
    anim.setMapping(mapping.get());
    anim.setMotion(motion.get());
    anim.setFrame(2);
    BaUnlockedBodyMap* headMap = mapping->bodyMap(kHead);
    ASSERT_NE(headMap, nullptr);
    headMap->bodyId = kStatic;  // the static body had no map
    const BaFrame* frame = motion->findFrame(2);
    BtCoordSystem byTable, byMapping;
    EXPECT_FALSE(anim.bodyMotionTransform(byTable, model->body(kHead), frame));
    ASSERT_TRUE(anim.bodyMotionTransform(byTable, model->body(kStatic), frame));
    BagMappedBodyCoordSystem(byMapping, frame, mapping.get(), model->body(kStatic));
    EXPECT_TRUE(near(byTable, byMapping));
    EXPECT_EQ(anim.bodyMap(kStatic).map, headMap);
    EXPECT_EQ(anim.bodyMap(kHead).map, nullptr);
    // Posing moves the static body by the map and leaves the head at base and parent.
    anim.applyFrame(frame);
    for (int id : {kHead, kStatic}) {
        BtCoordSystem global;
        BagBodyGlobalCoordSystemAt(global, frame, mapping.get(), model->body(id));
        EXPECT_TRUE(near(model->body(id)->poseGlobal, global)) << id;
    }
}

// A copy, like an animation built from a model, mapping and motion, finds no motion frame
// until setMotion is called for it.
TEST(CopiedAnimationFrames, ACopyFindsNoFrameUntilSetMotion) {
    std::unique_ptr<BagModel> model = makeModel();
    std::unique_ptr<BaAnimMapping> mapping = makeMapping();
    std::unique_ptr<BaMotion> motion = makeMotion({3, 5, 9});
    BagAnim original;
    original.setModel(model.get());
    original.setMapping(mapping.get());
    original.setMotion(motion.get());
    ASSERT_NE(original.motionFrame(5), nullptr);
    BagAnim copy(original);
    EXPECT_EQ(copy.motionFrame(5), nullptr);
    EXPECT_EQ(copy.firstFrame(), -1);
    EXPECT_EQ(copy.lastFrame(), -1);
    EXPECT_EQ(copy.nextFrameWithData(0), -1);
    copy.setMotion(motion.get());
    EXPECT_EQ(copy.motionFrame(5), motion->findFrame(5));
    EXPECT_EQ(copy.lastFrame(), 9);
}

}  // namespace anim_derived_tables
