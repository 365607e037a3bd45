// The rotation axes of a chain written into a caller's array: the array's count becomes the
// number of axes written, whatever it was, so that an array of any count receives them and
// nothing beyond them is left looking like an axis.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapping/tests/mapping_test_util.h"
#include "mapping/unlocked_transform_list.h"

namespace rotation_axes_count {

std::vector<int> Vec(const BtArray<int>& a) {
    return std::vector<int>(a.data, a.data + a.count);
}

TEST(RotationAxesCount, ArraysOfAnyCountReceiveExactlyTheAxes) {
    struct Case {
        const char* chain;
        std::vector<int> firstSix, whole;
    };
    const Case cases[] = {
        {"tx:0 ty:0 tz:0 rz:1 ry:2 rx:3", {3, 2, 1}, {3, 2, 1}},
        {"tx:0 ty:0 tz:0 rz:1 ry:2", {3, 2}, {3, 2}},
        {"tx:1 ty:0 tz:0 tx:0 ty:0 tz:0 rx:1", {}, {1}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain);
        maptest::OwnedChain chain;
        maptest::AppendDofs(chain, c.chain);
        for (int count : {0, 1, 3, 7}) {
            BtDArray<int> axes(count, 99);
            chain.getRotationAxes(axes);
            EXPECT_EQ(Vec(axes), c.firstSix) << "count " << count;
            BtDArray<int> all(count, 99);
            chain.getChainRotationAxes(all);
            EXPECT_EQ(Vec(all), c.whole) << "count " << count;
        }
    }
}

}  // namespace rotation_axes_count
