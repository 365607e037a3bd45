#include "toolkit/point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>

namespace {

void expectPoint(const BtPoint& p, float x, float y, float z) {
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
}

TEST(PointTest, PerpendicularPicksTheLeastAlignedAxis) {
    struct Case {
        BtPoint v;
        BtPoint expected;
    };
    const Case cases[] = {
        {BtPoint(0, 0, 2), BtPoint(-2, 0, 0)},  // z largest: the y axis is used
        {BtPoint(3, 0, 0), BtPoint(0, -3, 0)},  // x largest: the z axis is used
        {BtPoint(0, 5, 0), BtPoint(0, 0, -5)},  // y largest: the x axis
        {BtPoint(1, 1, 1), BtPoint(1, -1, 0)},  // ties: |x| >= |y| and |x| >= |z| takes z
    };
    for (const Case& c : cases) {
        BtPoint out;
        BtPerpendicular(&out, c.v);
        expectPoint(out, c.expected.x, c.expected.y, c.expected.z);
        EXPECT_FLOAT_EQ(out.dot(c.v), 0.0f);
    }
}

TEST(PointTest, CrossProductAndAliasing) {
    BtPoint out;
    BtCross(&out, BtPoint(1, 0, 0), BtPoint(0, 1, 0));
    expectPoint(out, 0, 0, 1);

    BtPoint a(1, 2, 3);
    BtCross(&a, a, BtPoint(4, 5, 6));  // out is an input
    expectPoint(a, 2 * 6 - 5 * 3, 3 * 4 - 6 * 1, 1 * 5 - 4 * 2);

    const BtPoint c(BtPoint(0, 1, 0), BtPoint(0, 0, 1));
    expectPoint(c, 1, 0, 0);
}

TEST(PointTest, LengthOfAnyFiniteSize) {
    // The float squares overflow above about 1.8e19 and lose their digits below about 1e-19.
    struct Case {
        BtPoint p;
        float expected;
    } cases[] = {
        {BtPoint(2e19f, 0, 0), 2e19f},
        {BtPoint(3e30f, 0, 4e30f), 5e30f},
        {BtPoint(0, 3.4e38f, 0), 3.4e38f},
        {BtPoint(1e-22f, 0, 0), 1e-22f},
        {BtPoint(3e-40f, 4e-40f, 0), 5e-40f},
        {BtPoint(1, 2, 2), 3.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.p.length(), c.expected) << c.p;
    EXPECT_TRUE(std::isinf(BtPoint(3.4e38f, 3.4e38f, 0).length()));  // past the largest float
}

TEST(PointTest, ArithmeticAndLength) {
    const BtPoint a(1, 2, 2);
    EXPECT_FLOAT_EQ(a.length(), 3.0f);
    EXPECT_FLOAT_EQ(a.dot(BtPoint(2, 0, 1)), 4.0f);
    expectPoint(a + BtPoint(1, 1, 1), 2, 3, 3);
    expectPoint(a - BtPoint(1, 1, 1), 0, 1, 1);
    expectPoint(a * 2.0f, 2, 4, 4);
    expectPoint(-a, -1, -2, -2);
    expectPoint(BtPoint(), 0, 0, 0);
    BtPoint b = a;
    b[1] = 7;
    EXPECT_FLOAT_EQ(b.y, 7.0f);
}

TEST(PointTest, PrintedForm) {
    std::ostringstream os;
    os << BtPoint(1, 2.5f, -3);
    EXPECT_EQ(os.str(), "[ 1  2.5  -3 ]");

    // The stream's own settings apply.
    std::ostringstream fixed;
    fixed << std::fixed << std::setprecision(2) << BtPoint(1, 2.5f, -3);
    EXPECT_EQ(fixed.str(), "[ 1.00  2.50  -3.00 ]");
}

TEST(PointTest, Point2D) {
    const BtPoint2D a(1, 2), b(3, 5);
    EXPECT_EQ(a + b, BtPoint2D(4, 7));
    EXPECT_EQ(b - a, BtPoint2D(2, 3));
    EXPECT_FLOAT_EQ(a.dot(b), 13.0f);
    EXPECT_EQ(BtPoint2D(), BtPoint2D(0, 0));
}

}  // namespace
