/*
 * Checks three point-set operations against values traced by hand: the closeness test between two
 * points, the per-axis bounds of a point array, and the weighted centroid of points with one
 * weight each. Point arrays come from a helper that appends one point at a time, and the edge
 * cases covered are an empty array, a zero total weight and fewer weights than points.
 */
#include "toolkit/point_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

BtArray<BtPoint> points(std::initializer_list<BtPoint> list) {
    BtArray<BtPoint> a;
    for (const BtPoint& p : list) a.append(p);
    return a;
}

TEST(PointSetTest, IsClose) {
    struct Case {
        BtPoint a, b;
        bool close;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A 5e-5 step in one coordinate counts as close and 1e-3 does not; a NaN coordinate is never
    // close, even to itself.
    const Case cases[] = {
        {BtPoint(1, 2, 3), BtPoint(1.00005f, 2, 3), true},
        {BtPoint(1, 2, 3), BtPoint(1.001f, 2, 3), false},
        {BtPoint(1, 2, 3), BtPoint(1, 2, 3.001f), false},
        {BtPoint(0, 0, 0), BtPoint(0, 0.0001f, 0), true},  // the limit is inclusive
        {BtPoint(nan, 0, 0), BtPoint(nan, 0, 0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a.isClose(c.b), c.close) << c.a.x << " " << c.b.x;
}

TEST(PointSetTest, Bounds) {
    float x0, x1, y0, y1, z0, z1;
    BtPointArrayBounds(&x0, &x1, &y0, &y1, &z0, &z1, points({BtPoint(1, 5, -2), BtPoint(3, -1, 0)}));
    EXPECT_EQ(x0, 1);
    EXPECT_EQ(x1, 3);
    EXPECT_EQ(y0, -1);
    EXPECT_EQ(y1, 5);
    EXPECT_EQ(z0, -2);
    EXPECT_EQ(z1, 0);
}

// The zero starting values are replaced: an empty array leaves each minimum at the largest float
// and each maximum at its negative.
TEST(PointSetTest, BoundsOfEmptyArrayKeepStartingValues) {
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0;
    BtPointArrayBounds(&x0, &x1, &y0, &y1, &z0, &z1, BtArray<BtPoint>());
    EXPECT_EQ(x0, 3.4028235e38f);
    EXPECT_EQ(y0, 3.4028235e38f);
    EXPECT_EQ(z0, 3.4028235e38f);
    EXPECT_EQ(x1, -3.4028235e38f);
    EXPECT_EQ(y1, -3.4028235e38f);
    EXPECT_EQ(z1, -3.4028235e38f);
}

TEST(PointSetTest, WeightedCentroid) {
    BtFloatArray w;
    w.append(1);
    w.append(3);
    BtPoint c;
    // Weights 1 and 3 over a total of 4: x = (0·1 + 2·3) / 4 = 1.5, y = 12 / 4 = 3, z = 18 / 4 =
    // 4.5.
    BtWeightedCentroid(c, points({BtPoint(0, 0, 0), BtPoint(2, 4, 6)}), w);
    EXPECT_FLOAT_EQ(c.x, 1.5f);
    EXPECT_FLOAT_EQ(c.y, 3.0f);
    EXPECT_FLOAT_EQ(c.z, 4.5f);
}

TEST(PointSetTest, WeightedCentroidReadsNoWeightBeyondItsArray) {
    // Points without a weight take no part instead of reading past the weights.
    BtFloatArray w;
    w.append(2);
    BtPoint c;
    BtWeightedCentroid(c, points({BtPoint(1, 2, 3), BtPoint(100, 100, 100)}), w);
    EXPECT_FLOAT_EQ(c.x, 1);
    EXPECT_FLOAT_EQ(c.y, 2);
    EXPECT_FLOAT_EQ(c.z, 3);
}

TEST(PointSetTest, WeightedCentroidOfZeroWeightIsNotFinite) {
    BtFloatArray w;
    w.append(0);
    BtPoint c;
    // The weights sum to zero, so the division leaves no finite coordinate.
    BtWeightedCentroid(c, points({BtPoint(1, 1, 1)}), w);
    EXPECT_FALSE(std::isfinite(c.x));
}

}  // namespace
