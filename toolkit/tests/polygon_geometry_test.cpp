/*
 * Exercises the polygon geometry routines on small hand-built shapes and compares their results
 * with values traced by hand. Polygons are point arrays built by two helpers, the 2D one placing
 * corners at z = 0. Several tests scale inputs by exact powers of two and require the same answers
 * as at ordinary size. Every triangulation goes through one shared helper that checks the triangle
 * count, their orientation, the area they cover and that no other corner lies inside them.
 */
#include "toolkit/polygon_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

BtArray<BtPoint> poly(std::initializer_list<BtPoint> list) {
    BtArray<BtPoint> a;
    for (const BtPoint& p : list) a.append(p);
    return a;
}

BtArray<BtPoint> poly2D(std::initializer_list<BtPoint2D> list) {
    BtArray<BtPoint> a;
    for (const BtPoint2D& p : list) a.append(BtPoint(p.x, p.y, 0));
    return a;
}

// Compares each coordinate within an absolute tolerance; callers at large scales pass a wider one.
void expectPoint(const BtPoint& p, float x, float y, float z, float tol = 1e-6f) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

// Unit square in the xy plane, counterclockwise seen from +z; the closest-point tests below split
// it into fan triangles 0,1,2 and 0,2,3.
const BtArray<BtPoint> kSquare = poly({BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(1, 1, 0), BtPoint(0, 1, 0)});

TEST(PolygonGeometryTest, PointTransforms) {
    BtCoordSystem m = BtCoordSystem::identity;
    // A quarter turn about z, then an origin of (10, 0, 0): (1, 0, 0) turns to (0, 1, 0) and
    // shifts to (10, 1, 0).
    m.rotateLocalZ(1.5707964f);
    m.setOrigin(BtPoint(10, 0, 0));
    BtPoint p(1, 0, 0);
    p *= m;  // a position
    expectPoint(p, 10, 1, 0, 1e-5f);

    // The rotation alone moves a direction without the origin shift, and its transpose turns it
    // back.
    BtMatrix3x3 r;
    m.getRotation(&r);
    BtPoint v(1, 0, 0);
    v *= r;  // a direction: no translation
    expectPoint(v, 0, 1, 0);
    v.transformByTranspose(r);  // the inverse turn
    expectPoint(v, 1, 0, 0);

    // Transforming by the transpose of m's transpose gives m's own result, (10, 1, 0).
    BtCoordSystem t;
    t.setTranspose(m);
    BtPoint q(1, 0, 0);
    q.transformByTranspose(t);
    expectPoint(q, 10, 1, 0, 1e-5f);
}

TEST(PolygonGeometryTest, Normals) {
    expectPoint(BtPolygonNormal(kSquare), 0, 0, 1);
    // One point, two points, three collinear points and an empty array span no area and give the
    // zero vector.
    expectPoint(BtPolygonNormal(poly({BtPoint(1, 2, 3)})), 0, 0, 0);
    expectPoint(BtPolygonNormal(poly({BtPoint(1, 2, 3), BtPoint(4, 5, 6)})), 0, 0, 0);
    expectPoint(BtPolygonNormal(poly({BtPoint(0, 0, 0), BtPoint(1, 1, 1), BtPoint(2, 2, 2)})), 0, 0, 0);
    expectPoint(BtPolygonNormal(BtArray<BtPoint>()), 0, 0, 0);
    // Clockwise seen from +z: the normal points down.
    expectPoint(BtPolygonNormal(poly({BtPoint(0, 0, 0), BtPoint(0, 1, 0), BtPoint(1, 1, 0)})), 0, 0, -1);

    BtPoint n;
    // Edges (1,0,0)×(0,1,0) give (0,0,1); the next triangle's edges (0,0,5)×(0,3,0) give
    // (−15,0,0), normalised to (−1,0,0); repeated corners give zero.
    BtTriangleNormal(&n, BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(0, 1, 0));
    expectPoint(n, 0, 0, 1);
    BtTriangleNormal(&n, BtPoint(0, 0, 0), BtPoint(0, 0, 5), BtPoint(0, 3, 0));
    expectPoint(n, -1, 0, 0);
    BtTriangleNormal(&n, BtPoint(1, 1, 1), BtPoint(1, 1, 1), BtPoint(2, 2, 2));
    expectPoint(n, 0, 0, 0);

    // A small triangle far from the origin: float sums of coordinates near 1e7 round away
    // its area.
    expectPoint(BtPolygonNormal(poly({BtPoint(1e7f, 1e7f, 0), BtPoint(1e7f + 1, 1e7f, 0), BtPoint(1e7f, 1e7f + 1, 0)})),
                0, 0, 1);
    // Floats near 1e7 are spaced 1 apart, so these corners are exact, and the unit normal is still
    // required although sums of such coordinates round.
    BtTriangleNormal(&n, BtPoint(1e7f, 1e7f, 0), BtPoint(1e7f + 1, 1e7f, 0), BtPoint(1e7f, 1e7f + 1, 0));
    expectPoint(n, 0, 0, 1);

    // The square passes, while three collinear corners and a two-point array do not.
    EXPECT_TRUE(BtIsProperTriangle(kSquare));
    EXPECT_FALSE(BtIsProperTriangle(poly({BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(2, 0, 0)})));
    EXPECT_FALSE(BtIsProperTriangle(poly({BtPoint(0, 0, 0), BtPoint(1, 0, 0)})));
}

// Finite corners far out, where the float edges or their products overflow, or so close
// together that their products fall below the smallest float: the normals are those of the
// same corners scaled into the ordinary range by a power of two (an exact scaling, which
// keeps the direction).
TEST(PolygonGeometryTest, NormalsOfCornersFarOut) {
    struct Case {
        const char* name;
        std::vector<BtPoint> corners;
        int scale;  // the power of two that brings them near 1
    } cases[] = {
        {"triangle at 2e19", {{2e19f, 0, 0}, {0, 2e19f, 0}, {0, 0, 2e19f}}, -64},
        {"triangle at plus and minus 2e19", {{-2e19f, -2e19f, 1e19f}, {2e19f, -2e19f, 0}, {0, 2e19f, -2e19f}}, -64},
        {"triangle near the largest float", {{3e38f, 3e38f, 0}, {-3e38f, 3e38f, 1e38f}, {0, -3e38f, -3e38f}}, -127},
        {"quad at plus and minus 2e19",
         {{-2e19f, -2e19f, 0}, {2e19f, -2e19f, 1e19f}, {2e19f, 2e19f, 0}, {-2e19f, 2e19f, -1e19f}},
         -64},
        {"pentagon near the largest float",
         {{3e38f, 0, 0}, {1e38f, 3e38f, 1e37f}, {-3e38f, 2e38f, 0}, {-3e38f, -2e38f, 0}, {1e38f, -3e38f, -1e37f}},
         -127},
        {"triangle at 1e-11", {{1e-11f, 0, 0}, {0, 1e-11f, 0}, {0, 0, 1e-11f}}, 36},
        {"triangle at 1e-20", {{1e-20f, 0, 0}, {0, 1e-20f, 0}, {0, 0, 1e-20f}}, 66},
        {"triangle of subnormals", {{1e-40f, 0, 0}, {0, 1e-40f, 0}, {0, 0, 1e-40f}}, 133},
        {"quad at 1e-25", {{-1e-25f, -1e-25f, 0}, {1e-25f, -1e-25f, 2e-26f}, {1e-25f, 1e-25f, 0}, {-1e-25f, 1e-25f, -2e-26f}},
         83},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtArray<BtPoint> far, near;
        for (const BtPoint& p : c.corners) {
            far.append(p);
            // ldexp multiplies by 2^scale exactly, so near has the same directions as far at a
            // size where products stay in range; for example 2e19·2^−64 ≈ 1.08.
            near.append(BtPoint(std::ldexp(p.x, c.scale), std::ldexp(p.y, c.scale), std::ldexp(p.z, c.scale)));
        }
        const BtPoint expected = BtPolygonNormal(near);
        // The reference normal must itself be a unit vector, or the comparison below would prove
        // nothing.
        ASSERT_NEAR(expected.length(), 1.0f, 1e-5f);
        const BtPoint got = BtPolygonNormal(far);
        expectPoint(got, expected.x, expected.y, expected.z, 1e-5f);
        // Triangles are also checked through BtTriangleNormal on their three corners.
        if (far.count == 3) {
            BtPoint n, m;
            BtTriangleNormal(&n, far.data[0], far.data[1], far.data[2]);
            BtTriangleNormal(&m, near.data[0], near.data[1], near.data[2]);
            expectPoint(n, m.x, m.y, m.z, 1e-5f);
        }
    }
}

TEST(PolygonGeometryTest, Barycentric) {
    // Triangles in each coordinate plane and a slanted one.
    const BtPoint tris[][3] = {{BtPoint(0, 0, 0), BtPoint(2, 0, 0), BtPoint(0, 2, 0)},
                               {BtPoint(0, 0, 0), BtPoint(0, 2, 0), BtPoint(0, 0, 2)},
                               {BtPoint(0, 0, 0), BtPoint(0, 0, 2), BtPoint(2, 0, 0)},
                               {BtPoint(1, 0, 0), BtPoint(0, 1, 0), BtPoint(0, 0, 1)}};
    // Each corner must get weight 1 for itself and 0 for the others, and the centroid 1/3 each, in
    // every coordinate plane and the slanted triangle.
    for (const auto& tri : tris) {
        for (int c = 0; c < 3; ++c) {
            const float p[3] = {tri[c].x, tri[c].y, tri[c].z};
            BtPoint w;
            BtBarycentric(&w, p, tri);
            expectPoint(w, c == 0 ? 1.0f : 0.0f, c == 1 ? 1.0f : 0.0f, c == 2 ? 1.0f : 0.0f);
        }
        const BtPoint mid = (tri[0] + tri[1] + tri[2]) / 3.0f;
        const float p[3] = {mid.x, mid.y, mid.z};
        BtPoint w;
        BtBarycentric(&w, p, tri);
        expectPoint(w, 1.0f / 3, 1.0f / 3, 1.0f / 3);
    }
    // Collinear corners span no area, so the weights are not finite.
    const BtPoint flat[3] = {BtPoint(0, 0, 0), BtPoint(1, 1, 1), BtPoint(2, 2, 2)};
    const float p[3] = {1, 1, 1};
    BtPoint w;
    BtBarycentric(&w, p, flat);
    EXPECT_FALSE(std::isfinite(w.x));
}

TEST(PolygonGeometryTest, PointInPolygon) {
    BtArray<BtPoint2D> sq;
    sq.append(BtPoint2D(0, 0));
    sq.append(BtPoint2D(1, 0));
    sq.append(BtPoint2D(1, 1));
    sq.append(BtPoint2D(0, 1));
    // Inside, right of and below the unit square; an empty polygon contains nothing.
    EXPECT_TRUE(BtPointInPolygon(sq, BtPoint2D(0.5f, 0.5f)));
    EXPECT_FALSE(BtPointInPolygon(sq, BtPoint2D(1.5f, 0.5f)));
    EXPECT_FALSE(BtPointInPolygon(sq, BtPoint2D(0.5f, -0.5f)));
    EXPECT_FALSE(BtPointInPolygon(BtArray<BtPoint2D>(), BtPoint2D(0, 0)));

    // A concave U: the notch is outside.
    BtArray<BtPoint2D> u;
    for (auto p : {BtPoint2D(0, 0), BtPoint2D(3, 0), BtPoint2D(3, 3), BtPoint2D(2, 3), BtPoint2D(2, 1), BtPoint2D(1, 1),
                   BtPoint2D(1, 3), BtPoint2D(0, 3)})
        u.append(p);
    // (1.5, 2) lies in the notch between x = 1 and 2 above y = 1; (0.5, 2) is in the left arm and
    // (1.5, 0.5) in the base.
    EXPECT_FALSE(BtPointInPolygon(u, BtPoint2D(1.5f, 2)));
    EXPECT_TRUE(BtPointInPolygon(u, BtPoint2D(0.5f, 2)));
    EXPECT_TRUE(BtPointInPolygon(u, BtPoint2D(1.5f, 0.5f)));
}

TEST(PolygonGeometryTest, ClosestPointOnSegment) {
    const BtPoint a(0, 0, 0), b(2, 0, 0);
    struct Case {
        BtPoint p, expected;
    };
    // Projections onto a–b at t = −0.5 and 2.5 clamp to the ends; (1.5, 3, 0) projects at t = 1.5
    // / 2 = 0.75 to (1.5, 0, 0).
    const Case cases[] = {{BtPoint(-1, 1, 0), a}, {BtPoint(5, -1, 2), b}, {BtPoint(1.5f, 3, 0), BtPoint(1.5f, 0, 0)}};
    for (const Case& c : cases) {
        BtPoint out;
        BtClosestPointOnSegment(&out, a, b, c.p);
        EXPECT_EQ(out, c.expected);
    }
    BtPoint out;
    // A segment of zero length gives its single point.
    BtClosestPointOnSegment(&out, BtPoint(1, 1, 1), BtPoint(1, 1, 1), BtPoint(5, 5, 5));
    EXPECT_EQ(out, BtPoint(1, 1, 1));

    // The 2D version clamps the same way: x = −3 and 3 fall outside 0..2, and x = 1 projects to
    // (1, 0).
    EXPECT_EQ(BtClosestPointOnSegment2D(BtPoint2D(0, 0), BtPoint2D(2, 0), BtPoint2D(-3, 1)), BtPoint2D(0, 0));
    EXPECT_EQ(BtClosestPointOnSegment2D(BtPoint2D(0, 0), BtPoint2D(2, 0), BtPoint2D(3, 1)), BtPoint2D(2, 0));
    EXPECT_EQ(BtClosestPointOnSegment2D(BtPoint2D(0, 0), BtPoint2D(2, 0), BtPoint2D(1, 1)), BtPoint2D(1, 0));
    EXPECT_EQ(BtClosestPointOnSegment2D(BtPoint2D(1, 1), BtPoint2D(1, 1), BtPoint2D(3, 1)), BtPoint2D(1, 1));
}

TEST(PolygonGeometryTest, ClosestPointOnPolygonWithSignedHeight) {
    struct Case {
        BtPoint p, foot;
        float distance;
        int tri[3];
    };
    // Points on either side of the square's diagonal pick fan triangle 0,1,2 or 0,2,3; the
    // distance is the signed height along the +z normal, so the point beyond the edge reports 1,
    // not its √2 distance to the foot.
    const Case cases[] = {
        {BtPoint(0.7f, 0.3f, 2), BtPoint(0.7f, 0.3f, 0), 2, {0, 1, 2}},          // above, first fan triangle
        {BtPoint(0.3f, 0.7f, -1.5f), BtPoint(0.3f, 0.7f, 0), -1.5f, {0, 2, 3}},  // below, second one
        {BtPoint(2, 0.5f, 1), BtPoint(1, 0.5f, 0), 1, {0, 1, 2}},                // beyond an edge
    };
    for (const Case& c : cases) {
        BtPoint out;
        // Outputs start at marker values, so a missing write fails the checks.
        float d = 99;
        int tri[3] = {9, 9, 9};
        // The return value is the out pointer itself.
        EXPECT_EQ(BtClosestPointOnPolygon(&out, kSquare, c.p, &d, tri), &out);
        expectPoint(out, c.foot.x, c.foot.y, c.foot.z);
        EXPECT_NEAR(d, c.distance, 1e-6);
        EXPECT_EQ(tri[0], c.tri[0]);
        EXPECT_EQ(tri[1], c.tri[1]);
        EXPECT_EQ(tri[2], c.tri[2]);
    }

    // Null outputs are allowed.
    BtPoint out;
    BtClosestPointOnPolygon(&out, kSquare, BtPoint(0.5f, 0.2f, 3), nullptr, nullptr);
    expectPoint(out, 0.5f, 0.2f, 0);

    // Without a proper fan triangle.
    const BtArray<BtPoint> line = poly({BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(2, 0, 0)});
    float d = 5;
    int tri[3];
    // Three collinear corners give no proper fan triangle: the foot is corner 0, the distance 0,
    // and the last two indices are −2 and −1.
    BtClosestPointOnPolygon(&out, line, BtPoint(1, 1, 1), &d, tri);
    EXPECT_EQ(out, BtPoint(0, 0, 0));
    EXPECT_EQ(d, 0.0f);
    EXPECT_EQ(tri[1], -2);
    EXPECT_EQ(tri[2], -1);
}

TEST(PolygonGeometryTest, BoxesAndBounds) {
    float x0, x1, y0, y1, z0, z1;
    BtBoundingBox(&x0, &x1, &y0, &y1, &z0, &z1, poly({BtPoint(1, 5, -2), BtPoint(3, -1, 0), BtPoint(2, 2, 2)}));
    EXPECT_EQ(x0, 1);
    EXPECT_EQ(x1, 3);
    EXPECT_EQ(y0, -1);
    EXPECT_EQ(y1, 5);
    EXPECT_EQ(z0, -2);
    EXPECT_EQ(z1, 2);
    float untouched = 42;
    // On an empty array every output keeps its value, unlike BtPointArrayBounds, which sets the
    // largest floats.
    BtBoundingBox(&untouched, &untouched, &untouched, &untouched, &untouched, &untouched, BtArray<BtPoint>());
    EXPECT_EQ(untouched, 42);

    BtArray<BtPoint> corners(8);
    // Each corner index's bits choose the upper value per axis (bit 0 for x, bit 1 for y, bit 2
    // for z), so index 7 is (10, 11, 12).
    BtBoxCorners(corners, 0, 1, 2, 10, 11, 12);
    EXPECT_EQ(corners.data[0], BtPoint(0, 1, 2));
    EXPECT_EQ(corners.data[1], BtPoint(10, 1, 2));
    EXPECT_EQ(corners.data[2], BtPoint(0, 11, 2));
    EXPECT_EQ(corners.data[4], BtPoint(0, 1, 12));
    EXPECT_EQ(corners.data[7], BtPoint(10, 11, 12));

    BtArray<BtPoint> shortArray;  // grown rather than overrun
    // An empty array is grown to hold all eight corners.
    BtBoxCorners(shortArray, 0, 0, 0, 1, 1, 1);
    ASSERT_EQ(shortArray.count, 8);
    EXPECT_EQ(shortArray.data[7], BtPoint(1, 1, 1));
}

TEST(PolygonGeometryTest, LinePlaneIntersection) {
    float t = -1;
    // From z = 5 moving −2 per unit of t, the plane z = 1 is reached at t = 2; a direction
    // parallel to the plane returns false and leaves t at −1.
    EXPECT_TRUE(BtLinePlaneIntersection(&t, BtPoint(0, 0, 5), BtPoint(0, 0, -2), BtPoint(3, 3, 1), BtPoint(0, 0, 1)));
    EXPECT_FLOAT_EQ(t, 2);
    t = -1;
    EXPECT_FALSE(BtLinePlaneIntersection(&t, BtPoint(0, 0, 5), BtPoint(1, 0, 0), BtPoint(0, 0, 0), BtPoint(0, 0, 1)));
    EXPECT_EQ(t, -1);
}

TEST(PolygonGeometryTest, RayCylinderIntersection) {
    const BtPoint base(0, 0, 0), top(0, 0, 10);
    float t = 0;
    // Along +x from x = −5, the wall of radius 1 at x = −1 is reached at t = 4.
    EXPECT_TRUE(BtRayCylinderIntersection(&t, BtPoint(-5, 0, 5), BtPoint(1, 0, 0), base, top, 1));
    EXPECT_NEAR(t, 4, 1e-5);
    // A hit at exactly t = 2 counts.
    EXPECT_TRUE(BtRayCylinderIntersection(&t, BtPoint(-3, 0, 5), BtPoint(1, 0, 0), base, top, 1));
    EXPECT_NEAR(t, 2, 1e-6);
    // From inside, the far wall.
    EXPECT_TRUE(BtRayCylinderIntersection(&t, BtPoint(0, 0, 5), BtPoint(0, 1, 0), base, top, 1));
    EXPECT_NEAR(t, 1, 1e-6);
    // Misses: beside, behind, above the top, parallel to the axis.
    EXPECT_FALSE(BtRayCylinderIntersection(&t, BtPoint(-5, 2, 5), BtPoint(1, 0, 0), base, top, 1));
    EXPECT_FALSE(BtRayCylinderIntersection(&t, BtPoint(-5, 0, 5), BtPoint(-1, 0, 0), base, top, 1));
    EXPECT_FALSE(BtRayCylinderIntersection(&t, BtPoint(-5, 0, 11), BtPoint(1, 0, 0), base, top, 1));
    EXPECT_FALSE(BtRayCylinderIntersection(&t, BtPoint(0.5f, 0, -5), BtPoint(0, 0, 1), base, top, 1));

    // A slanted axis: the radius is a true distance from the axis.
    const BtPoint slantTop(5, 5, 5);
    // The axis runs from the origin to (5, 5, 5); side is a unit vector across it, so origin lies
    // 4 from the axis at its midpoint and a ray toward the axis meets radius 1.5 at t = 4 − 1.5 =
    // 2.5.
    const BtPoint axisDir = slantTop / slantTop.length();
    const BtPoint mid(2.5f, 2.5f, 2.5f);
    BtPoint side;
    BtCross(&side, axisDir, BtPoint(0, 0, 1));
    side /= side.length();
    const BtPoint origin = mid + side * 4.0f;
    ASSERT_TRUE(BtRayCylinderIntersection(&t, origin, -side, base, slantTop, 1.5f));
    EXPECT_NEAR(t, 2.5f, 1e-4);
}

// Checks a triangulation of a simple polygon: n − 2 triangles in the polygon's orientation
// that cover its area and hold no other corner.
void expectValidTriangulation(const BtArray<BtPoint>& p, const BtDArray<BtArray<int>>& tris) {
    const int n = p.count;
    ASSERT_EQ(tris.count, n - 2);
    const BtPoint ref = BtPolygonNormal(p);
    // Polygon area as half the sum of consecutive corner cross products projected on the polygon's
    // own normal.
    double polyArea = 0;
    for (int i = 0; i < n; ++i) {
        BtPoint c;
        BtCross(&c, p.data[i], p.data[(i + 1) % n]);
        polyArea += c.dot(ref) / 2;
    }
    double sum = 0;
    for (int t = 0; t < tris.count; ++t) {
        const BtArray<int>& tri = tris.data[t];
        ASSERT_EQ(tri.count, 3);
        for (int c = 0; c < 3; ++c) {
            ASSERT_GE(tri.data[c], 0);
            ASSERT_LT(tri.data[c], n);
        }
        const BtPoint& a = p.data[tri.data[0]];
        const BtPoint& b = p.data[tri.data[1]];
        const BtPoint& c = p.data[tri.data[2]];
        BtPoint cr;
        BtCross(&cr, b - a, c - a);
        const double area = cr.dot(ref) / 2;
        // A positive area means the triangle keeps the polygon's orientation.
        EXPECT_GT(area, 0) << "triangle " << t;
        sum += area;
        for (int v = 0; v < n; ++v) {
            if (v == tri.data[0] || v == tri.data[1] || v == tri.data[2]) continue;
            BtPoint e0, e1, e2;
            const BtPoint& q = p.data[v];
            BtCross(&e0, b - a, q - a);
            BtCross(&e1, c - b, q - b);
            BtCross(&e2, a - c, q - c);
            // Strictly inside by a margin of 1e-6, so a corner lying on an edge does not count.
            const bool inside = e0.dot(ref) > 1e-6f && e1.dot(ref) > 1e-6f && e2.dot(ref) > 1e-6f;
            EXPECT_FALSE(inside) << "corner " << v << " inside triangle " << t;
        }
    }
    // The triangles must cover the polygon's area to within a relative 1e-4.
    EXPECT_NEAR(sum, polyArea, 1e-4 * std::fabs(polyArea));
}

TEST(PolygonGeometryTest, TriangulateConvexQuadUsesTheShorterDiagonal) {
    // A kite whose diagonal 1–3 is shorter than 0–2.
    const BtArray<BtPoint> kite = poly2D({BtPoint2D(0, 0), BtPoint2D(2, -1), BtPoint2D(4, 0), BtPoint2D(2, 1)});
    BtDArray<BtArray<int>> tris;
    BtTriangulatePolygon(kite, tris);
    expectValidTriangulation(kite, tris);
    for (int t = 0; t < 2; ++t) {
        int has1 = 0, has3 = 0;
        for (int c = 0; c < 3; ++c) {
            has1 += tris.data[t].data[c] == 1;
            has3 += tris.data[t].data[c] == 3;
        }
        EXPECT_TRUE(has1 && has3) << "triangle " << t;
    }
}

TEST(PolygonGeometryTest, TriangulateConcavePolygonWithoutOverlap) {
    // The convex corner with the shortest closing diagonal, (0, 0), has the spike tip
    // (0, 0.9) inside its triangle: clipping it would overlap the spike.
    const BtArray<BtPoint> comb =
        poly2D({BtPoint2D(-1, 1), BtPoint2D(0, 0), BtPoint2D(1, 1), BtPoint2D(1, 5), BtPoint2D(0.2f, 5),
                BtPoint2D(0, 0.9f), BtPoint2D(-0.2f, 5), BtPoint2D(-1, 5)});
    BtDArray<BtArray<int>> tris;
    BtTriangulatePolygon(comb, tris);
    expectValidTriangulation(comb, tris);

    // The same walked clockwise: triangles keep that orientation.
    BtArray<BtPoint> reversed;
    // Reversed corner order walks the polygon clockwise; the helper measures against that
    // polygon's own normal.
    for (int i = comb.count - 1; i >= 0; --i) reversed.append(comb.data[i]);
    BtTriangulatePolygon(reversed, tris);
    expectValidTriangulation(reversed, tris);

    // An L shape and a U shape.
    const BtArray<BtPoint> l = poly2D(
        {BtPoint2D(0, 0), BtPoint2D(10, 0), BtPoint2D(10, 1), BtPoint2D(1, 1), BtPoint2D(1, 10), BtPoint2D(0, 10)});
    BtTriangulatePolygon(l, tris);
    expectValidTriangulation(l, tris);
    const BtArray<BtPoint> u = poly2D({BtPoint2D(0, 0), BtPoint2D(3, 0), BtPoint2D(3, 3), BtPoint2D(2, 3),
                                       BtPoint2D(2, 1), BtPoint2D(1, 1), BtPoint2D(1, 3), BtPoint2D(0, 3)});
    BtTriangulatePolygon(u, tris);
    expectValidTriangulation(u, tris);
}

// Scaled by a power of two (exact, so every comparison of the unscaled polygon holds the
// same way), a concave polygon is cut into the same triangles and a point over a square
// finds the same fan triangle, even where the float products of the scaled corners vanish
// (2^-90) or overflow (2^60).
TEST(PolygonGeometryTest, TriangulationAndClosestPointKeepTheirAnswersAtEveryScale) {
    const BtArray<BtPoint> comb =
        poly2D({BtPoint2D(-1, 1), BtPoint2D(0, 0), BtPoint2D(1, 1), BtPoint2D(1, 5), BtPoint2D(0.25f, 5),
                BtPoint2D(0, 0.875f), BtPoint2D(-0.25f, 5), BtPoint2D(-1, 5)});
    auto scaled = [](const BtArray<BtPoint>& p, int e) {
        BtArray<BtPoint> out;
        for (int i = 0; i < p.count; ++i)
            out.append(BtPoint(std::ldexp(p.data[i].x, e), std::ldexp(p.data[i].y, e), std::ldexp(p.data[i].z, e)));
        return out;
    };
    // The answers at ordinary size are the reference for every scale.
    BtDArray<BtArray<int>> expected;
    BtTriangulatePolygon(comb, expected);
    int footTri[3];
    BtPoint foot;
    BtClosestPointOnPolygon(&foot, kSquare, BtPoint(0.25f, 0.75f, 0.5f), nullptr, footTri);
    for (int e : {-90, -60, 60}) {
        SCOPED_TRACE(e);
        BtDArray<BtArray<int>> tris;
        BtTriangulatePolygon(scaled(comb, e), tris);
        ASSERT_EQ(tris.count, expected.count);
        for (int t = 0; t < tris.count; ++t)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(tris.data[t].data[k], expected.data[t].data[k]) << t;
        int tri[3] = {9, 9, 9};
        BtPoint out;
        // unit = 2^e; the expected foot and its tolerance scale with it.
        const float unit = std::ldexp(1.0f, e);
        BtClosestPointOnPolygon(&out, scaled(kSquare, e), BtPoint(0.25f * unit, 0.75f * unit, 0.5f * unit), nullptr,
                                tri);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(tri[k], footTri[k]);
        expectPoint(out, 0.25f * unit, 0.75f * unit, 0, 1e-6f * unit);
        // Beyond an edge: the foot on that edge.
        BtClosestPointOnPolygon(&out, scaled(kSquare, e), BtPoint(2 * unit, 0.5f * unit, unit), nullptr, tri);
        expectPoint(out, unit, 0.5f * unit, 0, 1e-6f * unit);
    }
}

TEST(PolygonGeometryTest, TriangulateRandomStarPolygons) {
    // A fixed seed gives the same polygons on every run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> radius(0.2f, 2.0f);
    for (int round = 0; round < 20; ++round) {
        // Corner counts run 5, 8, … up to 62 over the twenty rounds.
        const int n = 5 + round * 3;
        BtArray<BtPoint> star;
        for (int i = 0; i < n; ++i) {
            // Corners at evenly spaced angles with random radii form a star around the origin,
            // which stays a simple polygon.
            const float a = 6.2831855f * i / n;
            const float r = radius(rng);
            // Tilted out of the xy plane, so the normal is not an axis.
            const BtPoint flat(r * std::cos(a), r * std::sin(a), 0);
            // (x, 0.8y, 0.6y + 3) turns the plane about the x axis, since 0.8² + 0.6² = 1, keeping
            // lengths and giving a normal along ±(0, −0.6, 0.8), then lifts the polygon off the
            // origin.
            star.append(BtPoint(flat.x, flat.y * 0.8f, flat.y * 0.6f + 3));
        }
        BtDArray<BtArray<int>> tris;
        BtTriangulatePolygon(star, tris);
        expectValidTriangulation(star, tris);
    }
}

TEST(PolygonGeometryTest, TriangulateDegenerateInputEnds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Even collinear, coincident, NaN, self-crossing or doubled-corner input must end with n − 2
    // triangles of valid indices.
    const BtArray<BtPoint> inputs[] = {
        poly({BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(2, 0, 0), BtPoint(3, 0, 0)}),  // collinear
        poly({BtPoint(1, 1, 1), BtPoint(1, 1, 1), BtPoint(1, 1, 1), BtPoint(1, 1, 1), BtPoint(1, 1, 1)}),
        poly({BtPoint(0, 0, 0), BtPoint(nan, 0, 0), BtPoint(1, 1, 0), BtPoint(0, 1, 0)}),
        // A bow tie crosses itself.
        poly({BtPoint(0, 0, 0), BtPoint(2, 2, 0), BtPoint(2, 0, 0), BtPoint(0, 2, 0)}),
        // A square with a doubled corner.
        poly({BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(1, 0, 0), BtPoint(1, 1, 0), BtPoint(0, 1, 0)}),
    };
    for (const auto& p : inputs) {
        BtDArray<BtArray<int>> tris;
        BtTriangulatePolygon(p, tris);
        ASSERT_EQ(tris.count, p.count - 2);
        for (int t = 0; t < tris.count; ++t) {
            ASSERT_EQ(tris.data[t].count, 3);
            for (int c = 0; c < 3; ++c) {
                EXPECT_GE(tris.data[t].data[c], 0);
                EXPECT_LT(tris.data[t].data[c], p.count);
            }
        }
    }
    BtDArray<BtArray<int>> tris;
    // Two points give no triangles.
    BtTriangulatePolygon(poly({BtPoint(0, 0, 0), BtPoint(1, 0, 0)}), tris);
    EXPECT_EQ(tris.count, 0);
}

TEST(PolygonGeometryTest, SmoothPointArray) {
    // A spike loses its peak; the ends stay.
    BtArray<BtPoint> spike =
        poly({BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(2, 1, 0), BtPoint(3, 0, 0), BtPoint(4, 0, 0)});
    BtSmoothPointArray(spike);
    // Weights (−1/8, 1/2, 1/4, 1/2, −1/8) over y = 0, 0, 1, 0, 0 give 1/4 at the peak; the first
    // two and last two points have no full window and stay.
    expectPoint(spike.data[2], 2, 0.25f, 0);
    EXPECT_EQ(spike.data[0], BtPoint(0, 0, 0));
    EXPECT_EQ(spike.data[1], BtPoint(1, 0, 0));
    EXPECT_EQ(spike.data[3], BtPoint(3, 0, 0));
    EXPECT_EQ(spike.data[4], BtPoint(4, 0, 0));

    // Every result comes from the unsmoothed points: a parabola is kept exactly.
    BtArray<BtPoint> parabola;
    // The weights sum to 1 and their first and second moments over offsets −2..2 vanish (−1/8·4 +
    // 1/2 + 1/2 − 1/8·4 = 0), so i² is reproduced, but only if each window reads unsmoothed
    // values.
    for (int i = 0; i < 9; ++i) parabola.append(BtPoint(static_cast<float>(i), static_cast<float>(i * i), 1));
    BtSmoothPointArray(parabola);
    for (int i = 0; i < 9; ++i)
        expectPoint(parabola.data[i], static_cast<float>(i), static_cast<float>(i * i), 1, 1e-5f);

    BtArray<BtPoint> jagged;
    for (int i = 0; i < 7; ++i) jagged.append(BtPoint(static_cast<float>(i), (i % 2) ? 1.0f : -1.0f, 0));
    BtArray<BtPoint> original = jagged;
    BtSmoothPointArray(jagged);
    // Indices 2 to 4 have full windows; expected values come from the saved copy.
    for (int i = 2; i < 5; ++i) {
        float expected = 0;
        const float w[5] = {-0.125f, 0.5f, 0.25f, 0.5f, -0.125f};
        for (int k = 0; k < 5; ++k) expected += w[k] * original.data[i - 2 + k].y;
        EXPECT_NEAR(jagged.data[i].y, expected, 1e-6) << i;
    }

    BtArray<BtPoint> four = poly({BtPoint(0, 0, 0), BtPoint(1, 5, 0), BtPoint(2, 0, 0), BtPoint(3, 5, 0)});
    // With four points no point has two neighbours on each side, so index 1 is kept.
    BtSmoothPointArray(four);
    EXPECT_EQ(four.data[1], BtPoint(1, 5, 0));
}

}  // namespace
