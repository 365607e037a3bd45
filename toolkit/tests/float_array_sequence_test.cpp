// BtFloatArray(count, start, step): element i is start plus the sum of i steps, that sum
// accumulated one step at a time on its own.
#include <gtest/gtest.h>

#include "toolkit/array.h"

namespace float_array_sequence {

struct Row {
    int count;
    float start;
    float step;
};

TEST(FloatArraySequence, StartPlusTheAccumulatedSteps) {
    // A start that dwarfs the step rounds differently from a running element; small
    // values agree either way.
    const Row rows[] = {{6, 1e8f, 1.0f}, {12, 16777216.0f, 1.0f}, {5, 0.0f, 0.1f}, {4, 1.0f, -0.3f}, {1, 2.5f, 9.0f}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.count << " from " << r.start << " by " << r.step);
        BtFloatArray a(r.count, r.start, r.step);
        ASSERT_EQ(a.count, r.count);
        float steps = 0.0f;
        for (int i = 0; i < r.count; ++i, steps += r.step) EXPECT_EQ(a.data[i], r.start + steps) << i;
    }
    // The case that tells the two apart: 1e8 + 5 rounds to 100000008.
    EXPECT_EQ(BtFloatArray(6, 1e8f, 1.0f).data[5], 100000008.0f);
    EXPECT_EQ(BtFloatArray(0, 1.0f, 1.0f).count, 0);
}

}  // namespace float_array_sequence
