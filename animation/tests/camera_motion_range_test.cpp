// The standard camera motion made for frame ranges at the ends of the int range: a range of
// more frames than a motion may hold is refused, the motion kept, instead of exhausting
// memory or wrapping round to no frames.
#include <gtest/gtest.h>

#include <climits>

#include "animation/camera_model.h"
#include "mapping/held_sys_vars.h"
#include "mapping/sys_var_limits.h"
#include "toolkit/message_list.h"

namespace camera_motion_range {

TEST(CameraMotionRange, RangesBeyondAMotionAreRefused) {
    struct Row {
        int first, last;
    };
    const Row rows[] = {{1, INT_MAX}, {INT_MIN, INT_MAX}, {0, BaMaxFrameCount}, {-BaMaxFrameCount, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.first) + ".." + std::to_string(r.last));
        BtGlobalMessages.clear();
        BaMotion motion;
        BaMakeStandardCameraMotion(motion, 5, 6);
        BaMakeStandardCameraMotion(motion, r.first, r.last);
        EXPECT_TRUE(BtHasError(BtGlobalMessages));
        ASSERT_EQ(motion.numFrames(), 2);
        EXPECT_EQ(motion.frame(0)->frameId, 5);
    }
    BtGlobalMessages.clear();
}

// A camera motion for a long take numbered from its timecode: every frame in place, with
// the default values, and a motion made again over a used one holds only the new range.
TEST(CameraMotionRange, LongTakeFromFrame86400) {
    BtGlobalMessages.clear();
    BaMotion motion;
    BaMakeStandardCameraMotion(motion, 5, 6);
    motion.setProperty(BtStr("SUBJECT"), BtStr("old"));
    BaMakeStandardCameraMotion(motion, 86400, 86400 + 99999);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    ASSERT_EQ(motion.numFrames(), 100000);
    EXPECT_EQ(motion.numSysVars, 13);
    EXPECT_EQ(motion.frame(0)->frameId, 86400);
    EXPECT_EQ(motion.frame(99999)->frameId, 186399);
    EXPECT_EQ(motion.findFrame(150000)->data[8].value, 35.0f);
    EXPECT_EQ(motion.findFrame(5), nullptr);
    EXPECT_TRUE(motion.properties.empty());
}

// Ids of 0 and below are frame ids like any other: the motion holds the frames asked for,
// wherever the range lies, down to the int range's first id.
TEST(CameraMotionRange, FramesAreTheFramesAskedFor) {
    struct Row {
        int first, last;
    };
    const Row rows[] = {{0, 2}, {-3, -1}, {-1, 1}, {1, 3}, {2, 4}, {INT_MIN, INT_MIN + 2}, {INT_MAX - 2, INT_MAX}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.first) + ".." + std::to_string(r.last));
        BtGlobalMessages.clear();
        BaMotion motion;
        BaMakeStandardCameraMotion(motion, r.first, r.last);
        EXPECT_FALSE(BtHasError(BtGlobalMessages));
        ASSERT_EQ(motion.numFrames(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(motion.frame(i)->frameId, r.first + i);
            EXPECT_EQ(motion.frame(i)->data[8].value, 35.0f);
        }
        EXPECT_EQ(motion.findFrame(r.first), motion.frame(0));
        EXPECT_EQ(motion.findFrame(r.last), motion.frame(2));
    }
    BtGlobalMessages.clear();
}

}  // namespace camera_motion_range
