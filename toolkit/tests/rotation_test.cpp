/*
 * Checks the rotation toolkit against single-axis matrices written out here in the row form, where
 * a point is transformed as v·M, and multiplied in double. The helpers build a reference matrix
 * for any axis order and angle triple. They compare float results entry by entry, and they compare
 * angles up to whole turns. The tests cover the naming and parsing of orders, local and global
 * edits, Euler conversion both ways, continuity between frames, angle wrapping, rotation vectors,
 * quaternions and orthonormalization. The process-wide continuity mode is saved and restored
 * around each test that sets it.
 */
#include "toolkit/rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Float pi and half pi match what the float code under test computes; two pi is kept in double for
// the wrapping arithmetic and expected values.
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr double kTwoPi = 6.283185307179586;

// The six orders as 1-based axes (1 = x, 2 = y, 3 = z), indexed by the order's code: code 0 is xyz
// and code 5 is zyx, as OrderNamesAndAxes checks.
const int kOrders[6][3] = {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}, {1, 3, 2}, {2, 1, 3}, {3, 2, 1}};

// The single-axis rotations of the row form, written out here independently of the code
// under test and multiplied in double.
struct M3 {
    double m[3][3];
};

// With exactQuarter the cosine and sine become exactly 0 and ±1, so a middle turn of ±90 degrees
// carries no rounding from cos(pi/2). An axis outside 1..3 leaves the zero matrix. Example: axis 3
// at a quarter turn makes row 0 {0, 1, 0}, so (1,0,0)·M = (0,1,0).
M3 axisRotation(int axis, double a, bool exactQuarter = false, int quarterSign = 1) {
    double c = std::cos(a), s = std::sin(a);
    if (exactQuarter) {
        c = 0;
        s = quarterSign;
    }
    M3 r{};
    if (axis == 1) r = M3{{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
    if (axis == 2) r = M3{{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
    if (axis == 3) r = M3{{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
    return r;
}

// r[i][j] sums a[i][k]·b[k][j] into a zeroed matrix; with row vectors, v·(a·b) applies a first,
// then b.
M3 mul(const M3& a, const M3& b) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Narrows each entry to float so it can be compared with the toolkit's float matrices.
BtMatrix3x3 toFloat(const M3& a) {
    BtMatrix3x3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = static_cast<float>(a.m[i][j]);
    return r;
}

// R(a3)·R(a2)·R(a1) for angles given by position in the order.
M3 reference(const int order[3], const double seq[3]) {
    // seq[n] is the angle about axis order[n], and order[0]'s factor is innermost. Example: order
    // {2,3,1} gives Rx(seq[2])·Rz(seq[1])·Ry(seq[0]).
    return mul(axisRotation(order[2], seq[2]), mul(axisRotation(order[1], seq[1]), axisRotation(order[0], seq[0])));
}

// An absolute tolerance on all nine entries; a failure reports its row and column.
void expectNearMatrix(const BtMatrix3x3& a, const BtMatrix3x3& b, float tol) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << i << "," << j;
}

// The difference of two angles up to whole turns.
double angleGap(double a, double b) {
    // fmod keeps the sign of a − b, so d lies in (−2pi, 2pi), and the two shifts bring it into
    // [−pi, pi]. Example: a = 3.1, b = −3.1 gives d = 6.2, which shifts to −0.083, a gap of 0.083.
    double d = std::fmod(a - b, kTwoPi);
    if (d > kTwoPi / 2) d -= kTwoPi;
    if (d < -kTwoPi / 2) d += kTwoPi;
    return std::fabs(d);
}

TEST(RotationTest, ParseRotationOrder) {
    struct Case {
        const char* text;
        bool ok;
        int code;
    };
    const Case cases[] = {{"xyz", true, 0},   {"XYZ", true, 0}, {"yzx", true, 1}, {"zXy", true, 2},
                          {"xzy", true, 3},   {"yxz", true, 4}, {"Zyx", true, 5}, {"zy", false, 0},
                          {"xyzx", false, 0}, {"", false, 0},   {"abc", false, 0}};
    for (const Case& c : cases) {
        // YXZ is code 4, the value the failing rows expect to find still in place.
        BtRotationOrder out = BtRotationOrderYXZ;
        EXPECT_EQ(BtParseRotationOrder(&out, BtStr(c.text)), c.ok) << c.text;
        EXPECT_EQ(static_cast<int>(out), c.ok ? c.code : 4) << c.text;  // untouched on failure
    }
    BtRotationOrder out = BtRotationOrderYXZ;
    EXPECT_FALSE(BtParseRotationOrder(&out, BtStr()));
}

TEST(RotationTest, OrderNamesAndAxes) {
    const char* names[6] = {"xyz", "yzx", "zxy", "xzy", "yxz", "zyx"};
    for (int code = 0; code < 6; ++code) {
        const BtRotationOrder o = static_cast<BtRotationOrder>(code);
        EXPECT_TRUE(BtRotationOrderName(o) == names[code]);
        const BtArray<int> axes = BtRotationOrderAxes(o);
        ASSERT_EQ(axes.count, 3);
        for (int n = 0; n < 3; ++n) EXPECT_EQ(axes.data[n], kOrders[code][n]);
        EXPECT_EQ(BtRotationOrderFromAxes(axes), o);
    }
    // Codes past the six orders have no name.
    EXPECT_TRUE(BtRotationOrderName(static_cast<BtRotationOrder>(6)).isNull());
    EXPECT_TRUE(BtRotationOrderName(static_cast<BtRotationOrder>(7)).isNull());

    BtArray<int> t(3);
    t.data[0] = 3;
    t.data[1] = 2;
    t.data[2] = 1;
    EXPECT_EQ(BtRotationOrderFromAxes(t), BtRotationOrderZYX);
    // A triple that repeats an axis, like the empty array below, also maps to ZYX, so the result
    // alone does not tell an invalid triple from a true zyx.
    t.data[0] = 1;
    t.data[1] = 1;
    t.data[2] = 1;
    EXPECT_EQ(BtRotationOrderFromAxes(t), BtRotationOrderZYX);
    EXPECT_EQ(BtRotationOrderFromAxes(BtArray<int>()), BtRotationOrderZYX);
}

TEST(RotationTest, ElementaryTurnsAreCounterclockwise) {
    struct Case {
        int axis;
        BtPoint from, to;
    };
    // A quarter turn about z takes x to y, about x takes y to z, and about y takes z to x, each
    // counterclockwise seen from the positive axis.
    const Case cases[] = {{3, BtPoint(1, 0, 0), BtPoint(0, 1, 0)},
                          {1, BtPoint(0, 1, 0), BtPoint(0, 0, 1)},
                          {2, BtPoint(0, 0, 1), BtPoint(1, 0, 0)}};
    for (const Case& c : cases) {
        BtMatrix3x3 m = BtMatrix3x3::identity;
        if (c.axis == 1) m.rotateLocalX(kHalfPi);
        if (c.axis == 2) m.rotateLocalY(kHalfPi);
        if (c.axis == 3) m.rotateLocalZ(kHalfPi);
        expectNearMatrix(m, toFloat(axisRotation(c.axis, kHalfPi)), 1e-6f);
        BtPoint p;
        BtTransformVector(&p, c.from, m);
        EXPECT_NEAR(p.x, c.to.x, 1e-6);
        EXPECT_NEAR(p.y, c.to.y, 1e-6);
        EXPECT_NEAR(p.z, c.to.z, 1e-6);
    }
}

TEST(RotationTest, LocalAndGlobalEdits) {
    BtMatrix3x3 local = BtMatrix3x3::identity, global = BtMatrix3x3::identity;
    local.rotateLocalZ(kHalfPi);
    global.rotateGlobalZ(kHalfPi);
    expectNearMatrix(local, toFloat(M3{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}), 1e-6f);
    // From the identity, local and global agree because I·R = R·I.
    expectNearMatrix(global, local, 1e-6f);

    // Once the matrix is no identity, Local pre-multiplies and Global post-multiplies.
    const M3 base = axisRotation(1, 0.6);
    // For axis 1 the turn is about the same axis as base, so the two products commute and only
    // axes 2 and 3 must differ.
    for (int axis = 1; axis <= 3; ++axis) {
        BtMatrix3x3 l = toFloat(base), g = toFloat(base);
        if (axis == 1) {
            l.rotateLocalX(0.9f);
            g.rotateGlobalX(0.9f);
        }
        if (axis == 2) {
            l.rotateLocalY(0.9f);
            g.rotateGlobalY(0.9f);
        }
        if (axis == 3) {
            l.rotateLocalZ(0.9f);
            g.rotateGlobalZ(0.9f);
        }
        expectNearMatrix(l, toFloat(mul(axisRotation(axis, 0.9), base)), 1e-6f);
        expectNearMatrix(g, toFloat(mul(base, axisRotation(axis, 0.9))), 1e-6f);
        if (axis != 1) {
            EXPECT_FALSE(l.isNear(g));
        }
    }
}

TEST(RotationTest, CoordSystemEditsAndOrigin) {
    BtCoordSystem m = BtCoordSystem::identity;
    m.setOrigin(BtPoint(1, 0, 0));
    BtCoordSystem local = m, global = m;
    local.rotateLocalZ(kHalfPi);
    global.rotateGlobalZ(kHalfPi);
    BtPoint o;
    local.getOrigin(&o);
    EXPECT_EQ(o, BtPoint(1, 0, 0));  // a local turn leaves the origin
    global.getOrigin(&o);
    // Under a quarter turn about z in the row form, the origin (1,0,0) is carried to (0,1,0).
    EXPECT_NEAR(o.x, 0, 1e-6);  // a global turn carries it about the parent's axis
    EXPECT_NEAR(o.y, 1, 1e-6);

    // The arbitrary-axis forms agree with the elementary ones.
    BtCoordSystem a = m, b = m;
    a.rotateLocal(BtPoint(0, 0, 1), 0.8f);
    b.rotateLocalZ(0.8f);
    EXPECT_TRUE(a.isNear(b));
    a = m;
    b = m;
    a.rotateGlobal(BtPoint(1, 0, 0), -0.3f);
    b.rotateGlobalX(-0.3f);
    EXPECT_TRUE(a.isNear(b));

    BtMatrix3x3 r = toFloat(axisRotation(2, 0.4));
    a = m;
    b = m;
    // The matrix form takes the rotation as given: r is Ry(0.4), so it must match the elementary y
    // edit.
    a.rotateLocal(r);
    b.rotateLocalY(0.4f);
    EXPECT_TRUE(a.isNear(b));
    a = m;
    b = m;
    a.rotateGlobal(r);
    b.rotateGlobalY(0.4f);
    EXPECT_TRUE(a.isNear(b));
}

TEST(RotationTest, EulerRoundTripForAllOrders) {
    const double triples[][3] = {{0.3, -0.5, 1.2},  {-2.5, 1.3, 2.9},  {1.0, -1.4, -3.0}, {0.0, 0.0, 0.0},
                                 {0.1, 0.75, -0.2}, {-0.9, -0.8, 0.6}, {3.0, 0.2, -1.7}};
    for (const auto& order : kOrders) {
        for (const auto& seq : triples) {
            float angles[3];
            // angles is indexed by axis and seq by position in the order. Example: order {2,3,1}
            // with seq {0.3, −0.5, 1.2} gives x = 1.2, y = 0.3 and z = −0.5.
            for (int n = 0; n < 3; ++n) angles[order[n] - 1] = static_cast<float>(seq[n]);
            BtMatrix3x3 m;
            BtEulerToMatrix3x3(&m, angles, order);
            const BtMatrix3x3 expected = toFloat(reference(order, seq));
            expectNearMatrix(m, expected, 2e-6f);

            // Read as frame edits: turn about a1, then the new a2, then the newest a3.
            BtMatrix3x3 frame = BtMatrix3x3::identity;
            for (int n = 0; n < 3; ++n) {
                const float a = static_cast<float>(seq[n]);
                if (order[n] == 1) frame.rotateLocalX(a);
                if (order[n] == 2) frame.rotateLocalY(a);
                if (order[n] == 3) frame.rotateLocalZ(a);
            }
            expectNearMatrix(frame, expected, 2e-6f);

            float back[3];
            BtMatrix3x3ToEuler(back, order, expected);
            // Every middle angle in the triples lies inside ±pi/2, so the recovered triple is the
            // original one, compared up to whole turns.
            for (int a = 0; a < 3; ++a)
                EXPECT_LT(angleGap(back[a], angles[a]), 2e-5)
                    << "order " << order[0] << order[1] << order[2] << " axis " << a;
        }
    }
}

TEST(RotationTest, EulerBeyondTheMiddleLimitGivesTheEquivalentTriple) {
    const double seq[3] = {0.4, 2.0, -0.6};
    for (const auto& order : kOrders) {
        const BtMatrix3x3 m = toFloat(reference(order, seq));
        float back[3];
        BtMatrix3x3ToEuler(m, back, order);
        // A middle angle of 2.0 is past pi/2. The same matrix comes from (a1 + pi, pi − a2, a3 +
        // pi) = (3.54, 1.14, 2.54), whose middle angle is in range, and that triple is compared by
        // position.
        const double expected[3] = {seq[0] + kPi, kPi - seq[1], seq[2] + kPi};
        for (int n = 0; n < 3; ++n) EXPECT_LT(angleGap(back[order[n] - 1], expected[n]), 2e-5);
        BtMatrix3x3 again;
        BtEulerToMatrix3x3(&again, back, order);
        expectNearMatrix(again, m, 2e-6f);
    }
}

TEST(RotationTest, GimbalCase) {
    // Ry(pi/2) exactly: with y as the middle axis of xyz at +90 degrees, only the sum of the x and
    // z turns is fixed, and both come back 0.
    const BtMatrix3x3 m = toFloat(M3{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}});
    const int xyz[3] = {1, 2, 3};
    float angles[3];
    BtMatrix3x3ToEuler(angles, xyz, m);
    EXPECT_FLOAT_EQ(angles[0], 0);
    EXPECT_FLOAT_EQ(angles[1], kHalfPi);
    EXPECT_FLOAT_EQ(angles[2], 0);

    // The x and z turns summing to t share it in halves.
    const double t1 = 0.5, t2 = 0.3;
    // Rz(0.3)·Ry(+90° exact)·Rx(0.5) is in reference order, so each outer angle should be (0.5 +
    // 0.3) / 2 = 0.4.
    const M3 g = mul(axisRotation(3, t2), mul(axisRotation(2, 0, true, 1), axisRotation(1, t1)));
    BtMatrix3x3ToEuler(angles, xyz, toFloat(g));
    EXPECT_NEAR(angles[0], (t1 + t2) / 2, 1e-6);
    EXPECT_NEAR(angles[2], (t1 + t2) / 2, 1e-6);
    EXPECT_FLOAT_EQ(angles[1], kHalfPi);
}

TEST(RotationTest, GimbalCaseForAllOrdersReproducesTheMatrix) {
    for (const auto& order : kOrders) {
        for (int sign : {1, -1}) {
            const M3 g = mul(axisRotation(order[2], 0.25),
                             mul(axisRotation(order[1], 0, true, sign), axisRotation(order[0], -0.7)));
            const BtMatrix3x3 m = toFloat(g);
            float angles[3];
            BtMatrix3x3ToEuler(angles, order, m);
            // For either sign of the quarter turn, only the split is checked: the middle angle is
            // ±pi/2 and the outer angles are equal in size, then the triple must rebuild the
            // matrix.
            EXPECT_NEAR(std::fabs(angles[order[1] - 1]), kHalfPi, 1e-6);
            EXPECT_NEAR(std::fabs(angles[order[0] - 1]), std::fabs(angles[order[2] - 1]), 1e-6);
            BtMatrix3x3 again;
            BtEulerToMatrix3x3(&again, angles, order);
            expectNearMatrix(again, m, 1e-6f);
        }
    }
}

TEST(RotationTest, EulerOtherForms) {
    BtArray<int> order(3);
    order.data[0] = 2;
    order.data[1] = 3;
    order.data[2] = 1;
    BtArray<float> angles(3);
    angles.data[0] = 0.1f;
    angles.data[1] = -0.2f;
    angles.data[2] = 0.3f;
    BtMatrix3x3 a, b, c;
    BtEulerToMatrix3x3(&a, angles, order);
    BtEulerToMatrix3x3(&b, BtPoint(0.1f, -0.2f, 0.3f), order);
    const float f[3] = {0.1f, -0.2f, 0.3f};
    BtEulerToMatrix3x3(&c, f, order.data);
    // The three forms must agree bit for bit, not just nearly.
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == c);

    BtCoordSystem cs = BtCoordSystem::identity;
    cs.setRotation(a);
    cs.setOrigin(BtPoint(5, 5, 5));
    float back[3];
    BtCoordSystemToEuler(cs, back, order.data);
    // The origin (5,5,5) is ignored; z, the middle axis of {2,3,1}, is −0.2, inside range, so the
    // triple comes back unchanged.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], f[i], 1e-6);
}

// Saves the process-wide continuity mode on construction and restores it on destruction, so a test
// that switches modes leaves the next test the mode it found.
class ContinuityModeGuard {
public:
    ContinuityModeGuard() : m_mode(BtEulerGetContinuityMode()) {}
    ~ContinuityModeGuard() { BtEulerSetContinuityMode(m_mode); }

private:
    int m_mode;
};

TEST(RotationTest, ContinuityExample) {
    ContinuityModeGuard guard;
    // These defaults are read before any set in this test and rely on earlier tests having
    // restored the mode.
    EXPECT_EQ(BtEulerGetContinuityMode(), 1);
    EXPECT_EQ(BtEulerGetContinuityParam(), 438);
    const int xyz[3] = {1, 2, 3};
    const float prev[3] = {0, 0, 0};
    // In xyz, (pi, pi, pi) is the equivalent triple of (0,0,0): (0 + pi, pi − 0, 0 + pi). So both
    // modes should return the zero triple nearest the previous one.
    const float cur[3] = {kPi, kPi, kPi};
    for (int mode : {1, 2}) {
        BtEulerSetContinuityMode(mode);
        float out[3];
        BtMakeEulerContinuous(out, prev, cur, xyz);
        for (float v : out) EXPECT_NEAR(v, 0, 1e-5) << "mode " << mode;
    }
}

TEST(RotationTest, ContinuityGivesTheSameRotationNearThePrevious) {
    ContinuityModeGuard guard;
    const float prev[3] = {0.2f, 3.0f, -6.0f};  // by axis
    const float cur[3] = {0.25f - 2 * kPi, -3.1f, 0.3f};
    for (const auto& order : kOrders) {
        for (int mode : {1, 2}) {
            BtEulerSetContinuityMode(mode);
            float out[3];
            BtMakeEulerContinuous(out, prev, cur, order);
            BtMatrix3x3 a, b;
            BtEulerToMatrix3x3(&a, cur, order);
            BtEulerToMatrix3x3(&b, out, order);
            expectNearMatrix(a, b, 1e-5f);
            // Each output must be the same rotation as cur and lie within pi of the previous angle
            // on its axis.
            for (int i = 0; i < 3; ++i) EXPECT_LE(std::fabs(out[i] - prev[i]), kPi + 1e-5);
        }
    }
    // Aliased output and the forms without order and with arrays.
    BtEulerSetContinuityMode(1);
    float inplace[3] = {0.1f, 0.1f, 0.1f + 2 * kPi};
    const float zero[3] = {0, 0, 0};
    // The output aliases cur; 0.1 + 2pi lies a whole turn from 0.1, so it wraps back next to zero.
    BtMakeEulerContinuous(inplace, zero, inplace);
    EXPECT_NEAR(inplace[2], 0.1f, 1e-5);
    BtArray<float> p(3, 0.0f), c(3, 4.0f), o;
    BtMakeEulerContinuous(o, p, c);
    ASSERT_EQ(o.count, 3);
    // Plain wrapping of 4 next to 0 gives −2.28 on each axis. The flipped triple (4 + pi, pi − 4,
    // 4 + pi) wraps to 0.86, −0.86 and 0.86, which is nearer.
    EXPECT_NEAR(o.data[0], 4.0f + kPi - 2 * kPi, 1e-5);  // the flipped triple is nearer
}

TEST(RotationTest, WrapAngleNearEndsForEveryInput) {
    struct Case {
        float reference, angle;
        double expected;
    };
    // The result is angle plus whole turns within pi of reference. Example: reference 10 and angle
    // 0 give 2·2pi = 12.57, and reference −100 with angle 100 gives 100 − 32·2pi = −101.06.
    const Case cases[] = {
        {0, 7, 7 - kTwoPi}, {0, -7, -7 + kTwoPi}, {10, 0, 2 * kTwoPi},
        {0, kPi, kPi},  // the ends of the interval stay
        {0, -kPi, -kPi},    {1, 1.5f, 1.5},       {-100, 100, 100 - 32 * kTwoPi},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(BtWrapAngleNear(c.reference, c.angle), c.expected, 2e-5) << c.reference << " " << c.angle;

    const float inf = std::numeric_limits<float>::infinity();
    // An infinite or NaN input yields NaN rather than looping or returning a finite value.
    EXPECT_TRUE(std::isnan(BtWrapAngleNear(0, inf)));
    EXPECT_TRUE(std::isnan(BtWrapAngleNear(0, -inf)));
    EXPECT_TRUE(std::isnan(BtWrapAngleNear(inf, 1)));
    EXPECT_TRUE(std::isnan(BtWrapAngleNear(0, std::numeric_limits<float>::quiet_NaN())));

    for (float huge : {1e6f, -3e9f, 1e30f, 3.4e38f}) {
        const float w = BtWrapAngleNear(0.5f, huge);
        EXPECT_GE(w, 0.5f - kPi) << huge;
        EXPECT_LE(w, 0.5f + kPi) << huge;
    }
    // A reference so large that pi is lost in its rounding still returns.
    EXPECT_TRUE(std::isfinite(BtWrapAngleNear(1e10f, 0.0f)));
}

TEST(RotationTest, RestrictToAxis) {
    // A turn about z with a small tilt keeps only its z part.
    BtMatrix3x3 m = BtMatrix3x3::identity;
    m.rotateLocalZ(0.7f);
    m.rotateGlobalX(0.05f);
    // The axis here is a 0-based index (2 = z), unlike the 1-based orders; the small x tilt is
    // removed.
    m.restrictToAxis(2);
    EXPECT_NEAR(m.m[2][2], 1, 1e-6);
    EXPECT_NEAR(m.m[0][2], 0, 1e-6);
    float angles[3];
    const int zyx[3] = {3, 2, 1};
    BtMatrix3x3ToEuler(angles, zyx, m);
    // angles is indexed by axis, so angles[2] is the z turn, within 0.01 of 0.7 once the tilt is
    // gone.
    EXPECT_NEAR(angles[2], 0.7f, 0.01);

    BtMatrix3x3 x = toFloat(axisRotation(1, -2.0));
    const BtMatrix3x3 x0 = x;
    // A pure x turn restricted to x is unchanged, even at −2.0 radians, past a quarter turn.
    x.restrictToAxis(0);
    expectNearMatrix(x, x0, 1e-5f);
}

TEST(RotationTest, RestrictToAnInvalidAxisAborts) {
    BtMatrix3x3 m = BtMatrix3x3::identity;
    // Index 3 is outside 0..2 and must end the process.
    EXPECT_DEATH(m.restrictToAxis(3), "");
}

TEST(RotationTest, RotationVectors) {
    BtPoint v;
    BtMatrix3x3ToRotationVector(BtMatrix3x3::identity, &v);
    EXPECT_EQ(v, BtPoint(0, 0, 0));

    BtMatrix3x3ToRotationVector(toFloat(axisRotation(3, kHalfPi)), &v);
    EXPECT_NEAR(v.x, 0, 1e-6);
    EXPECT_NEAR(v.y, 0, 1e-6);
    EXPECT_NEAR(v.z, kHalfPi, 1e-6);

    BtMatrix3x3 m;
    m.setRotationVector(BtPoint(0, 0, 0));
    EXPECT_TRUE(m == BtMatrix3x3::identity);

    m.setRotationVector(BtPoint(0, 0, 0.6f));
    expectNearMatrix(m, toFloat(axisRotation(3, 0.6)), 1e-6f);

    // All three lengths are under pi (1.118, 2.064 and 0.002), so each vector is the one the
    // matrix gives back; the last tests a turn close to zero.
    const BtPoint vs[] = {BtPoint(0.3f, -0.4f, 1.0f), BtPoint(-2.0f, 0.5f, 0.1f), BtPoint(0, 0.002f, 0)};
    for (const BtPoint& in : vs) {
        m.setRotationVector(in);
        BtPoint out;
        BtMatrix3x3ToRotationVector(m, &out);
        EXPECT_NEAR(out.x, in.x, 1e-4);
        EXPECT_NEAR(out.y, in.y, 1e-4);
        EXPECT_NEAR(out.z, in.z, 1e-4);
    }
}

TEST(RotationTest, Quaternions) {
    BtQuaternion q;
    BtMatrix3x3ToQuaternion(toFloat(axisRotation(3, kHalfPi)), &q);
    // A quarter turn about z is (cos pi/4, 0, 0, sin pi/4); the constructor order is w, x, y, z.
    EXPECT_NEAR(q.w, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(q.x, 0, 1e-6);
    EXPECT_NEAR(q.y, 0, 1e-6);
    EXPECT_NEAR(q.z, std::sqrt(0.5), 1e-6);

    // Hamilton product: i·j = k, j·i = -k.
    const BtQuaternion i(0, 1, 0, 0), j(0, 0, 1, 0);
    const BtQuaternion k = i * j, mk = j * i;
    EXPECT_EQ(k.z, 1.0f);
    EXPECT_EQ(mk.z, -1.0f);
    EXPECT_EQ(k.w, 0.0f);
    const BtQuaternion c = BtQuaternion(1, 2, 3, 4).conjugate();
    EXPECT_EQ(c.w, 1.0f);
    EXPECT_EQ(c.x, -2.0f);
    EXPECT_EQ(BtQuaternion(1, 2, 3, 4).dot(BtQuaternion(1, 1, 1, 1)), 10.0f);
    // ((1,2,3,4) − (0,1,1,1))·2 = (1,1,2,3)·2 = (2,2,4,6).
    const BtQuaternion s = (BtQuaternion(1, 2, 3, 4) + (-BtQuaternion(0, 1, 1, 1))) * 2.0f;
    EXPECT_EQ(s.w, 2.0f);
    EXPECT_EQ(s.z, 6.0f);

    // Matrix to quaternion and back, and rotating a vector agrees with v·M.
    const double seq[3] = {0.4, -1.1, 2.3};
    const int xyz[3] = {1, 2, 3};
    const BtMatrix3x3 m = toFloat(reference(xyz, seq));
    BtMatrix3x3ToQuaternion(m, &q);
    BtMatrix3x3 back;
    back.setQuaternion(q);
    expectNearMatrix(back, m, 2e-6f);
    const BtPoint v(1, -2, 0.5f);
    BtPoint viaMatrix;
    BtTransformVector(&viaMatrix, v, m);
    const BtPoint viaQ = BtQuaternionRotate(v, q);
    EXPECT_NEAR(viaQ.x, viaMatrix.x, 1e-5);
    EXPECT_NEAR(viaQ.y, viaMatrix.y, 1e-5);
    EXPECT_NEAR(viaQ.z, viaMatrix.z, 1e-5);
}

BtQuaternion aboutZ(float a) {
    // A unit quaternion for a turn of a radians about z.
    return BtQuaternion(std::cos(a / 2), 0, 0, std::sin(a / 2));
}

TEST(RotationTest, SlerpEndsAndMidpoint) {
    const BtQuaternion a = aboutZ(0.2f), b = aboutZ(1.4f);
    const BtQuaternion at0 = BtQuaternionSlerp(a, b, 0), at1 = BtQuaternionSlerp(a, b, 1);
    EXPECT_NEAR(at0.w, a.w, 1e-6);
    EXPECT_NEAR(at0.z, a.z, 1e-6);
    EXPECT_NEAR(at1.w, b.w, 1e-6);
    EXPECT_NEAR(at1.z, b.z, 1e-6);
    const BtQuaternion mid = BtQuaternionSlerp(a, b, 0.5f);
    EXPECT_NEAR(mid.w, aboutZ(0.8f).w, 1e-6);
    EXPECT_NEAR(mid.z, aboutZ(0.8f).z, 1e-6);

    const BtQuaternion same(0.5f, 0.5f, 0.5f, 0.5f);
    const BtQuaternion r = BtQuaternionSlerp(same, same, 0.3f);
    // Equal ends come back exactly, with no NaN from a zero angle between them.
    EXPECT_EQ(r.w, same.w);
    EXPECT_EQ(r.x, same.x);
}

TEST(RotationTest, SlerpTakesTheShorterArc) {
    // -q is the same rotation as q: between 0 and 90 degrees about z the midpoint is the
    // 45-degree turn, not the long way round.
    const BtQuaternion a = aboutZ(0), b = -aboutZ(kHalfPi);
    // The dot product is cos 0 · (−cos 45°) = −0.707, so the slerp must flip one end to take the
    // short arc.
    ASSERT_LT(a.dot(b), 0);
    BtMatrix3x3 mid;
    mid.setQuaternion(BtQuaternionSlerp(a, b, 0.5f));
    expectNearMatrix(mid, toFloat(axisRotation(3, kHalfPi / 2)), 1e-6f);

    BtMatrix3x3 end;
    // At t = 1 the result may be −b, whose matrix is b's.
    end.setQuaternion(BtQuaternionSlerp(a, b, 1));
    expectNearMatrix(end, toFloat(axisRotation(3, kHalfPi)), 1e-6f);
}

TEST(RotationTest, Orthonormalize) {
    const double seq[3] = {0.3, 0.2, -0.9};
    const int xyz[3] = {1, 2, 3};
    const BtMatrix3x3 r = toFloat(reference(xyz, seq));
    BtMatrix3x3 drift = r;
    drift.m[0][0] += 0.02f;
    drift.m[1][2] -= 0.015f;
    drift.m[2][1] += 0.01f;

    BtMatrix3x3 series = drift;
    series.orthonormalize();
    EXPECT_TRUE(series.hasUnitRows());
    EXPECT_TRUE(series.hasOrthogonalRows());
    // The three offsets perturb r by at most 0.02 per entry; the result must have unit, orthogonal
    // rows and stay within 0.03 of r.
    expectNearMatrix(series, r, 0.03f);

    BtMatrix3x3 iter = drift;
    iter.orthonormalizeIterative();
    // Only orthogonality of the rows is checked for the iterative form.
    EXPECT_TRUE(iter.hasOrthogonalRows());
    expectNearMatrix(iter, r, 0.03f);

    // A rotation stays as it is.
    BtMatrix3x3 exact = r;
    exact.orthonormalize();
    expectNearMatrix(exact, r, 1e-6f);

    BtCoordSystem cs = BtCoordSystem::identity;
    cs.setRotation(drift);
    cs.setOrigin(BtPoint(1, 2, 3));
    cs.orthonormalize();
    EXPECT_TRUE(cs.isNormalized());
    BtPoint o;
    cs.getOrigin(&o);
    // Orthonormalizing a coordinate system leaves its origin exactly as set.
    EXPECT_EQ(o, BtPoint(1, 2, 3));
}

TEST(RotationTest, SmallHelpers) {
    EXPECT_FLOAT_EQ(BtAsinWithCosSign(1, 1), kHalfPi);
    // A negative cosine sign mirrors the result to pi − asin: for 0.5 that is pi − 0.524 = 2.618.
    EXPECT_FLOAT_EQ(BtAsinWithCosSign(0.5f, -1), kPi - std::asin(0.5f));
    EXPECT_FLOAT_EQ(BtAsinWithCosSign(2, 1), kHalfPi);  // clamped
    EXPECT_FLOAT_EQ(BtAsinWithCosSign(-2, 1), -kHalfPi);
    float out = 0;
    // The angle is both returned and written through the pointer: atan2(1, −1) = 3pi/4.
    EXPECT_FLOAT_EQ(BtAtan2(&out, 1, -1), 3 * kPi / 4);
    EXPECT_FLOAT_EQ(out, 3 * kPi / 4);
}

}  // namespace
