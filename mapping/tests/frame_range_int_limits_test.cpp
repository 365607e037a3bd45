// Frame-range copies and in-between frames with ids near the ends of what an int holds.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "mapping/anim_mapping.h"
#include "mapping/frame_range.h"
#include "mapping/motion.h"

namespace frame_range_int_limits {

BaMotion MotionWith(const std::vector<int>& ids) {
    BaMotion motion;
    for (int id : ids) {
        BaFrame f(id, 1);
        f.data[0].value = static_cast<float>(id % 1000);
        motion.appendFrame(f);
    }
    return motion;
}

std::vector<int> Ids(const BaMotion& m) {
    std::vector<int> ids;
    for (int i = 0; i < m.numFrames(); ++i) ids.push_back(m.frame(i)->frameId);
    return ids;
}

// A copy whose shifted id an int cannot hold is not made; the walk ends there.
TEST(CopyFramesShiftedIntLimits, CopiesStopBeforeAnIdBeyondAnInt) {
    struct Case {
        const char* name;
        std::vector<int> ids;
        int from, to;
        std::vector<int> copied;
    } cases[] = {
        {"shifted past the largest int", {1, 3, 10}, 1, INT_MAX - 1, {INT_MAX - 1}},
        {"the last id fits exactly", {1, 2}, 1, INT_MAX - 1, {INT_MAX - 1, INT_MAX}},
        {"the smallest int as the first id", {5, 3000}, 5, INT_MIN, {INT_MIN, INT_MIN + 2995}},
        {"a spacing wider than an int", {-2000000000, 2000000000}, -2000000000, 0, {0}},
        {"ordinary ids", {5, 6, 8}, 5, 10, {10, 11, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaMotion in = MotionWith(c.ids);
        BaMotion out;
        int from = c.from, to = c.to;
        BaCopyFramesShifted(from, in, to, out);
        EXPECT_EQ(Ids(out), c.copied);
        EXPECT_EQ(from, -1);
    }
}

// The span of a range far apart in ids is taken whole, not wrapped round.
TEST(InterpolatedFrameIntLimits, RangeWiderThanAnInt) {
    BaMotion motion = MotionWith({0, 1});
    BaAnimMapping mapping{BaMapping()};
    BaFrame out;
    ASSERT_TRUE(BaInterpolatedFrame(out, motion, mapping, -2000000000, 2000000000, nullptr, 0.5f));
    EXPECT_EQ(out.frameId, 0);
}

}  // namespace frame_range_int_limits
