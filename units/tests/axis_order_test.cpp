/*
 * Tests parsing a three-letter axis order, in any letter case, into codes 1, 2 and 3 for x, y and
 * z, and writing such an order back as letters. Wrong length, null, a repeated axis or any other
 * character gives an empty array and one global error naming the value.
 */
#include "units/axis_order.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "toolkit/message_list.h"

namespace {

// Each test clears the global message list on entry and exit, so errors from one test cannot
// satisfy or spoil another's checks.
struct AxisOrder : ::testing::Test {
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

std::vector<int> values(const BtArray<int>& a) {
    return std::vector<int>(a.data, a.data + a.count);
}

TEST_F(AxisOrder, ParseTable) {
    struct Case {
        const char* text;
        std::vector<int> order;
        const char* message;
    } cases[] = {
        {"xzy", {1, 3, 2}, nullptr},
        {"XYZ", {1, 2, 3}, nullptr},
        {"zXy", {3, 1, 2}, nullptr},
        {"xy", {}, "Invalid value for axis."},
        {"xyzx", {}, "Invalid value for axis."},
        {"", {}, "Invalid value for axis."},
        {nullptr, {}, "Invalid value for axis."},
        {"xxy", {}, "Duplicate x axis specified in value for axis."},
        {"yzY", {}, "Duplicate y axis specified in value for axis."},
        {"zyz", {}, "Duplicate z axis specified in value for axis."},
        {"xwz", {}, "Invalid axis specification."},
        {"x1z", {}, "Invalid axis specification."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        BtGlobalMessages.clear();
        // The second argument is the value's name, which appears at the end of each error message.
        EXPECT_EQ(values(BaASFParseAxisOrder(c.text, "axis")), c.order);
        if (c.message) {
            ASSERT_TRUE(BtHasGlobalError());
            EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), c.message);
            // No older message means each failed parse posts exactly one error; "xxy", for
            // example, reports only the duplicate.
            EXPECT_FALSE(BtGlobalMessages.head()->hasOlder());
        } else {
            EXPECT_FALSE(BtGlobalMessages.hasMessages());
        }
    }
}

TEST_F(AxisOrder, WriteBackAndOddArrays) {
    auto write = [](std::vector<int> v) {
        BtArray<int> a;
        for (int x : v) a.append(x);
        std::ostringstream out;
        BaASFWriteAxisOrder(out, a);
        return out.str();
    };
    EXPECT_EQ(write(values(BaASFParseAxisOrder("zxy", "rotorder"))), "zxy");
    // The writer stops after three entries, so the fourth entry, 1, is dropped.
    EXPECT_EQ(write({1, 2, 3, 1}), "xyz");
    // A never-set order (all zeros) and a short array write what they can, nothing more.
    EXPECT_EQ(write({0, 0, 0}), "");
    EXPECT_EQ(write({2}), "y");
    EXPECT_EQ(write({}), "");
}

}  // namespace
