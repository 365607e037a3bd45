#include "toolkit/interpolation.h"

#include <cmath>

#include <gtest/gtest.h>

#include "toolkit/rotation.h"

namespace {

const float kPi = 3.14159265f;

BtCoordSystem frame(float angleZ, float angleX, const BtPoint& origin) {
    BtCoordSystem f = BtCoordSystem::identity;
    f.rotateLocalZ(angleZ);
    f.rotateLocalX(angleX);
    f.setOrigin(origin);
    return f;
}

void expectNear(const BtCoordSystem& a, const BtCoordSystem& b, float tol) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << r << "," << c;
}

BtArray<float> table(std::initializer_list<float> v) {
    BtArray<float> a;
    a.setCount(static_cast<int>(v.size()));
    int i = 0;
    for (float x : v) a.data[i++] = x;
    return a;
}

}  // namespace

TEST(CoordSystemLerp, HalfWayTurnsAndMovesHalf) {
    BtCoordSystem a = BtCoordSystem::identity;
    BtCoordSystem b = frame(kPi / 2, 0, BtPoint(2, 0, 0));
    BtCoordSystem got;
    BtCoordSystemLerp(&got, a, b, 0.5f);
    expectNear(got, frame(kPi / 4, 0, BtPoint(1, 0, 0)), 1e-5f);
    expectNear(BtCoordSystemLerp(a, b, 0.0f), a, 1e-5f);
    expectNear(BtCoordSystemLerp(a, b, 1.0f), b, 1e-5f);
}

TEST(CoordSystemLerp, ResultIsRigidEvenFromOddColumnThree) {
    BtCoordSystem a = frame(0.3f, 0.2f, BtPoint(1, 2, 3));
    a.m[0][3] = 5;  // column 3 is not carried over: the result starts from the identity
    BtCoordSystem b = frame(-1.0f, 0.7f, BtPoint(-1, 0, 4));
    BtCoordSystem got = BtCoordSystemLerp(a, b, 0.25f);
    EXPECT_EQ(got.m[0][3], 0.0f);
    EXPECT_EQ(got.m[3][3], 1.0f);
    EXPECT_NEAR(got.m[3][0], 0.5f, 1e-6f);
    EXPECT_NEAR(got.m[3][2], 3.25f, 1e-6f);
}

TEST(RotationLerp, OutputMayAliasInput) {
    BtMatrix3x3 a = BtMatrix3x3::identity;
    BtMatrix3x3 b = BtMatrix3x3::identity;
    b.rotateLocalY(1.0f);
    BtMatrix3x3 want = BtRotationLerp(a, b, 0.5f);
    BtRotationLerp(&a, a, b, 0.5f);
    EXPECT_TRUE(a.isNear(want));
}

TEST(QuadraticInterp, Cases) {
    struct Case {
        float x0, y0, x1, y1, x2, y2, t, want;
    } cases[] = {
        {0, 0, 1, 1, 2, 4, 3, 9},                                    // y = x²
        {0, 0, 1, 1, 2, 4, 1.5f, 2.25f}, {-1, 3, 0, 1, 2, 7, 0, 1},  // at a key
        {5, 2, 5, 4, 6, 6, 7, 8},                                    // x0 = x1: line through the middle and last keys
        {0, 0, 1, 1, 1, 9, 2, 2},                                    // x1 = x2: line through the first and middle keys
        {3, 1, 3, 2, 3, 3, 10, 2},                                   // all equal: the middle value
    };
    for (const Case& c : cases) {
        float got = BtQuadraticInterp(c.x0, c.y0, c.x1, c.y1, c.x2, c.y2, c.t);
        EXPECT_NEAR(got, c.want, 1e-5f) << c.x0 << " " << c.x1 << " " << c.x2 << " at " << c.t;
    }
}

TEST(CoordSystemQuadInterp, ExactAtKeys) {
    BtCoordSystem k0 = frame(0.2f, -0.3f, BtPoint(0, 1, 2));
    BtCoordSystem k1 = frame(0.9f, 0.1f, BtPoint(1, 1, 0));
    BtCoordSystem k2 = frame(1.7f, 0.6f, BtPoint(3, -2, 5));
    const float t0 = 0, t1 = 0.4f, t2 = 1.0f;
    expectNear(BtCoordSystemQuadInterp(k0, k1, k2, t0, t1, t2, t1), k1, 1e-6f);
    expectNear(BtCoordSystemQuadInterp(k0, k1, k2, t0, t1, t2, t0), k0, 1e-5f);
    expectNear(BtCoordSystemQuadInterp(k0, k1, k2, t0, t1, t2, t2), k2, 1e-5f);

    BtCoordSystem mid;
    BtCoordSystemQuadInterp(&mid, k0, k1, k2, t0, t1, t2, 0.7f);
    BtMatrix3x3 r;
    mid.getRotation(&r);
    EXPECT_TRUE(r.hasUnitRows());
    EXPECT_TRUE(r.hasOrthogonalRows());
}

// Frames numbered from a timecode: an hour in at 30 frames a second is 108 000, a day
// 2 592 000. The parabola still passes through its keys there and keeps its shape.
TEST(QuadraticInterp, KeysFarFromZero) {
    const float starts[] = {0, 1000, 3000, 86400, 108000, 2592000};
    for (float s : starts) {
        const float x0 = s, x1 = s + 1, x2 = s + 2;
        const float y0 = 50.3f + s / 1000, y1 = 51.7f + s / 1000, y2 = 52.9f + s / 1000;
        EXPECT_NEAR(BtQuadraticInterp(x0, y0, x1, y1, x2, y2, x0), y0, 1e-4f) << s;
        EXPECT_NEAR(BtQuadraticInterp(x0, y0, x1, y1, x2, y2, x1), y1, 1e-4f) << s;
        EXPECT_NEAR(BtQuadraticInterp(x0, y0, x1, y1, x2, y2, x2), y2, 1e-4f) << s;
        // y = y1 + 1.3 u - 0.1 u² around the middle key: at u = 2 it is y1 + 2.2.
        EXPECT_NEAR(BtQuadraticInterp(x0, y0, x1, y1, x2, y2, s + 3), y1 + 2.2f, 1e-3f) << s;
        // Uneven keys of a take in its second hour.
        EXPECT_NEAR(BtQuadraticInterp(s, 0, s + 4, 16, s + 10, 100, s + 6), 36, 1e-3f) << s;
    }
}

TEST(CoordSystemQuadInterp, ExactAtKeysFarFromZero) {
    BtCoordSystem k0 = frame(0.2f, -0.3f, BtPoint(100, 95, 103));
    BtCoordSystem k1 = frame(0.9f, 0.1f, BtPoint(101, 96, 102));
    BtCoordSystem k2 = frame(1.7f, 0.6f, BtPoint(103, 94, 105));
    for (float s : {86400.0f, 108000.0f, 2592000.0f}) {
        const float t0 = s, t1 = s + 2, t2 = s + 4;
        expectNear(BtCoordSystemQuadInterp(k0, k1, k2, t0, t1, t2, t1), k1, 1e-5f);
        expectNear(BtCoordSystemQuadInterp(k0, k1, k2, t0, t1, t2, t0), k0, 1e-4f);
        expectNear(BtCoordSystemQuadInterp(k0, k1, k2, t0, t1, t2, t2), k2, 1e-4f);
        // The same curve as on keys 0, 2, 4, between the keys too.
        expectNear(BtCoordSystemQuadInterp(k0, k1, k2, t0, t1, t2, s + 3),
                   BtCoordSystemQuadInterp(k0, k1, k2, 0, 2, 4, 3), 1e-4f);
    }
}

TEST(RotationQuadInterp, CoincidingTimesStayFinite) {
    BtMatrix3x3 r0 = BtMatrix3x3::identity, r1 = BtMatrix3x3::identity, r2 = BtMatrix3x3::identity;
    r1.rotateLocalZ(0.5f);
    r2.rotateLocalZ(1.0f);
    const float times[][3] = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {2, 2, 2}};
    for (auto& k : times) {
        BtMatrix3x3 out = BtRotationQuadInterp(r0, r1, r2, k[0], k[1], k[2], 0.5f);
        EXPECT_TRUE(out.isValid());
        EXPECT_TRUE(out.hasUnitRows());
    }
    // Keys 0 and 1 at the same time: the line from r1 (t = 0) to r2 (t = 1), half way.
    BtMatrix3x3 want = BtMatrix3x3::identity;
    want.rotateLocalZ(0.75f);
    EXPECT_TRUE(BtRotationQuadInterp(r0, r1, r2, 0, 0, 1, 0.5f).isNear(want));
}

TEST(LerpTableComplement, Cases) {
    struct Case {
        std::initializer_list<float> values;
        float t, want;
    } cases[] = {
        {{0, 1}, 0.25f, 0.75f},     {{0, 1}, 1.0f, 0.0f},  // the last entry is held
        {{0, 1}, 0.0f, 1.0f},       {{0.2f, 0.6f, 1.0f}, 0.75f, 0.2f},
        {{0.5f}, 0.3f, 0.5f},       {{0, 1}, 1.5f, 0.0f},  // beyond the table: the last entry
        {{0.25f, 1}, -2.0f, 0.75f},                        // before it: the first
        {{}, 0.5f, 1.0f},                                  // empty table
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(BtLerpTableComplement(table(c.values), c.t), c.want, 1e-6f) << "t=" << c.t;
    }
}
