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

}  // namespace camera_motion_range
