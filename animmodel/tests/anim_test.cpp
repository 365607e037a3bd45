// The animated model object: construction, copies, records and the per-body flags.
#include "animmodel/anim.h"

#include <gtest/gtest.h>

#include "animmodel/tests/anim_support.h"

using namespace animtest;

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
