// The global rotate offset takes only rotation orders of three distinct axes, and an entry
// whose own order was edited into none takes the given order instead of being re-expressed.
#include <memory>
#include <vector>

#include "asfamc/amc_header.h"
#include "asfamc/tests/asf_test_util.h"

namespace amc_global_rotate_offset_orders {

using asftest::AsfTest;

class AmcGlobalRotateOffsetOrders : public AsfTest {};

BaAMCHeader radiansHeader() {
    BaAMCHeader h;
    h.version = 2.1f;
    h.effectiveUnits = std::make_unique<BaAMCEffectiveUnits>();
    h.effectiveUnits->angle = BaASFUnit{1.0f, true, 2};
    return h;
}

BtArray<int> order(std::vector<int> axes) {
    BtArray<int> o(static_cast<int>(axes.size()), 0);
    for (size_t i = 0; i < axes.size(); ++i) o.data[i] = axes[i];
    return o;
}

// Orders that are no rotation order are refused, with and without a global entry, and
// the header keeps what it held.
TEST_F(AmcGlobalRotateOffsetOrders, RefusesOrdersOfOtherAxes) {
    const std::vector<std::vector<int>> bad = {{0, 2, 3}, {1, 2, 4}, {3, 7, -100000}, {1, 1, 2}, {1, 2}};
    for (bool withEntry : {false, true}) {
        for (const std::vector<int>& axes : bad) {
            SCOPED_TRACE(testing::Message() << "entry " << withEntry << ", axes " << axes.size() << " first " << axes[0]);
            BaAMCHeader h = radiansHeader();
            if (withEntry) {
                ASSERT_TRUE(h.setGlobalRotateOffset(BtPoint(0.1f, 0.2f, 0.3f), order({1, 2, 3})));
            }
            const std::list<BaAMCRotateOffset> before = h.rotateOffsets;
            asftest::Posted posted;
            EXPECT_FALSE(h.setGlobalRotateOffset(BtPoint(0.2f, 0.2f, 0.3f), order(axes)));
            EXPECT_EQ(posted.texts(),
                      std::vector<std::string>{"The global rotate offset needs a rotation order of three axes."});
            EXPECT_EQ(h.rotateOffsets, before);
        }
    }
}

// An entry whose order was emptied or shortened by hand holds no rotation order to
// re-express the angles in: it takes the given order and angles (it was read past its
// count before, and an emptied one crashed).
TEST_F(AmcGlobalRotateOffsetOrders, EntryWithEditedOrderTakesTheGivenOne) {
    for (int keep : {0, 1, 2}) {
        SCOPED_TRACE(keep);
        BaAMCHeader h = radiansHeader();
        ASSERT_TRUE(h.setGlobalRotateOffset(BtPoint(0.1f, 0.2f, 0.3f), order({1, 2, 3})));
        BaAMCRotateOffset& entry = asftest::at(h.rotateOffsets, 0);
        if (keep == 0)
            entry.order.clear();
        else
            entry.order.setCount(keep);
        EXPECT_TRUE(h.setGlobalRotateOffset(BtPoint(0.25f, 0.5f, 0.75f), order({3, 2, 1})));
        ASSERT_EQ(h.rotateOffsets.size(), 1u);
        EXPECT_EQ(entry.order.count, 3);
        EXPECT_EQ(entry.order.data[0], 3);
        EXPECT_EQ(entry.order.data[1], 2);
        EXPECT_EQ(entry.order.data[2], 1);
        EXPECT_FLOAT_EQ(entry.angles.x, 0.25f);
        EXPECT_FLOAT_EQ(entry.angles.y, 0.5f);
        EXPECT_FLOAT_EQ(entry.angles.z, 0.75f);
    }
}

}  // namespace amc_global_rotate_offset_orders
