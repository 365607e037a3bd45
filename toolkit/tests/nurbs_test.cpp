#include "toolkit/nurbs.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/message_list.h"

namespace {

const double kCubicKnots[] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3};

// A cubic curve over kCubicKnots with six control points along a wave.
BtNurbsCurve cubicCurve() {
    BtNurbsCurve c;
    c.order = 4;
    c.count = 6;
    EXPECT_TRUE(c.allocate());
    std::memcpy(c.knots, kCubicKnots, sizeof(kCubicKnots));
    for (int i = 0; i < 6; i++) c.controlPoints.data[i] = Point4{double(i), double(i % 2), 0.5, 1};
    return c;
}

// order u, order v, control points on z = x·y over [0, 1]², uniform clamped knots.
BtNurbsSurface bilinear() {
    BtNurbsSurface s;
    s.uOrder = s.vOrder = 2;
    s.uCount = s.vCount = 2;
    EXPECT_TRUE(s.allocate());
    const double k[] = {0, 0, 1, 1};
    std::memcpy(s.uKnots, k, sizeof(k));
    std::memcpy(s.vKnots, k, sizeof(k));
    for (int v = 0; v < 2; v++)
        for (int u = 0; u < 2; u++) s.net.data[v].data[u] = Point4{double(u), double(v), double(u * v), 1};
    return s;
}

class NurbsTest : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

}  // namespace

TEST(BSpline, KnotSpans) {
    struct {
        double u;
        long want;
    } cases[] = {{0.5, 3}, {1, 4}, {1.5, 4}, {2.999, 5}, {3, 5}, {0, 3}};
    for (auto& c : cases) EXPECT_EQ(BtFindKnotSpan(kCubicKnots, 5, 4, c.u), c.want) << "u=" << c.u;
}

TEST(BSpline, BasisAndDerivativesOnUnitSpans) {
    double N[4], dN[4];
    BtBSplineBasis(4, kCubicKnots, 4, N, 1.5);
    const double want[] = {0.03125, 0.46875, 0.46875, 0.03125};
    for (int i = 0; i < 4; i++) EXPECT_NEAR(N[i], want[i], 1e-12) << i;
    // Stored from control point 4 (the span) down to control point 1.
    BtBSplineBasisDerivatives(4, kCubicKnots, 4, dN, 1.5);
    const double wantD[] = {0.1875, 0.5625, -0.5625, -0.1875};
    for (int i = 0; i < 4; i++) EXPECT_NEAR(dN[i], wantD[i], 1e-12) << i;
}

TEST(BSpline, BasisIsNotSymmetricInStorageOrder) {
    double N[4];
    BtBSplineBasis(4, kCubicKnots, 4, N, 1.25);
    // At 1.25 the function of control point 4 (the span's own) is the smallest:
    // (u - 1)³ / ((3 - 1)(3 - 1)(2 - 1)).
    EXPECT_NEAR(N[0], 0.25 * 0.25 * 0.25 / 4, 1e-12);
    EXPECT_LT(N[0], N[3]);
}

// The derivatives are per unit of the span's parameter: d/du times the span's width.
TEST(BSpline, DerivativesScaleWithSpanWidth) {
    const double knots[] = {0, 0, 0, 0, 0.5, 0.75, 2, 2, 2, 2};
    for (double u : {0.2, 0.6, 1.3}) {
        long span = BtFindKnotSpan(knots, 5, 4, u);
        const double h = knots[span + 1] - knots[span];
        double dN[4], a[4], b[4];
        BtBSplineBasisDerivatives(span, knots, 4, dN, u);
        const double e = 1e-6;
        BtBSplineBasis(span, knots, 4, a, u - e);
        BtBSplineBasis(span, knots, 4, b, u + e);
        for (int i = 0; i < 4; i++) EXPECT_NEAR(dN[i], h * (b[i] - a[i]) / (2 * e), 1e-6) << u << " " << i;
    }
    // A half-width span halves the unit-span derivatives of the same shape.
    const double halfKnots[] = {0, 0, 0, 0, 0.5, 1, 1.5, 1.5, 1.5, 1.5};
    double dUnit[4], dHalf[4], bUnit[4], bHalf[4];
    BtBSplineBasisDerivatives(4, kCubicKnots, 4, dUnit, 1.5);
    BtBSplineBasisDerivatives(4, halfKnots, 4, dHalf, 0.75);
    BtBSplineBasis(4, halfKnots, 4, bHalf, 0.75);
    BtBSplineBasis(4, kCubicKnots, 4, bUnit, 1.5);
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(bHalf[i], bUnit[i], 1e-12);
        // per span parameter both are the same; per u the half-width one is twice as steep
        EXPECT_NEAR(dHalf[i], dUnit[i], 1e-12);
        EXPECT_NEAR(dHalf[i] / 0.5, 2 * dUnit[i], 1e-12);
    }
}

TEST(BSpline, PartitionOfUnityWithRepeatedKnots) {
    const double knots[] = {0, 0, 0, 1, 1, 2, 4, 4, 4};  // order 3, 6 control points, a double knot
    for (double u = 0; u <= 4; u += 0.125) {
        long span = BtFindKnotSpan(knots, 5, 3, u);
        ASSERT_GE(span, 2);
        ASSERT_LE(span, 5);
        double N[3], dN[3];
        BtBSplineBasis(span, knots, 3, N, u);
        BtBSplineBasisDerivatives(span, knots, 3, dN, u);
        EXPECT_NEAR(N[0] + N[1] + N[2], 1.0, 1e-12) << u;
        EXPECT_NEAR(dN[0] + dN[1] + dN[2], 0.0, 1e-12) << u;
        for (double x : N) EXPECT_GE(x, -1e-15);
    }
    double N1[1], dN1[1];
    BtBSplineBasis(2, knots, 1, N1, 1.5);
    BtBSplineBasisDerivatives(2, knots, 1, dN1, 1.5);
    EXPECT_EQ(N1[0], 1.0);
    EXPECT_EQ(dN1[0], 0.0);
}

TEST(Point3, Operations) {
    Point3 a{1, 2, 2}, b{4, 6, 2}, d;
    EXPECT_EQ(a.lengthSquared(), 9);
    EXPECT_EQ(a.length(), 3);
    EXPECT_EQ(a.distance(b), 5);
    EXPECT_EQ(a.dot(b), 20);
    a.add(b, &d);
    EXPECT_EQ(d.y, 8);
    a.subtract(b, &d);
    EXPECT_EQ(d.x, -3);
    a.multiply(b, &d);
    EXPECT_EQ(d.y, 12);
    a.lerp(b, &d, 0.5);
    EXPECT_EQ(d.x, 2.5);
    EXPECT_EQ(d.z, 2);
    Point3Cross(Point3{1, 0, 0}, Point3{0, 1, 0}, &d);
    EXPECT_EQ(d.z, 1);
    Point3 c = a;
    Point3Cross(c, Point3{0, 0, 1}, &c);  // out may alias
    EXPECT_EQ(c.x, 2);
    EXPECT_EQ(c.y, -1);
    Point3 e{9, 9, 9};
    Point3BlendXZ(a, b, &e, 2, 1);
    EXPECT_EQ(e.x, 6);
    EXPECT_EQ(e.y, 6);
    EXPECT_EQ(e.z, 9);
    Point3 z;
    z.normalize();
    z.setLength(4);
    EXPECT_EQ(z.x, 0);
    a.setLength(6);
    EXPECT_EQ(a.z, 4);
    a.normalize();
    EXPECT_NEAR(a.length(), 1, 1e-15);
    a.negate();
    EXPECT_LT(a.x, 0);
    Point3* p = Point3::create(1, 2, 3);
    Point3* q = p->clone();
    EXPECT_EQ(q->z, 3);
    std::free(p);
    std::free(q);
}

TEST_F(NurbsTest, CurveCopiesOwnTheirKnots) {
    BtNurbsCurve a = cubicCurve();
    {
        BtNurbsCurve b(a);
        ASSERT_NE(b.knots, nullptr);
        EXPECT_NE(b.knots, a.knots);
        EXPECT_EQ(b.knots[6], 3);
        BtNurbsCurve c;
        c = b;
        c = c;
        EXPECT_NE(c.knots, b.knots);
        b.freeKnots();
        b.freeKnots();  // twice is harmless
        EXPECT_EQ(c.knots[4], 1);
    }
    EXPECT_EQ(a.knots[5], 2);
    EXPECT_EQ(a.controlPoints.count, 6);
}

TEST_F(NurbsTest, AllocateTakesAGivenKnotArray) {
    BtNurbsCurve c;
    c.order = 2;
    c.count = 3;
    double* k = static_cast<double*>(std::malloc(5 * sizeof(double)));
    ASSERT_TRUE(c.allocate(k));
    EXPECT_EQ(c.knots, k);      // freed by the curve (the leak checker would see it otherwise)
    ASSERT_TRUE(c.allocate());  // a new block replaces it; the old one is released
    EXPECT_EQ(c.controlPoints.count, 3);
}

TEST_F(NurbsTest, BadSizesAreReported) {
    struct {
        long order, count;
    } cases[] = {{0, 3}, {4, 3}, {2, -1}, {3, 0x7fffffffL}};
    for (auto& c : cases) {
        BtGlobalMessages.clear();
        BtNurbsCurve curve;
        curve.order = c.order;
        curve.count = c.count;
        EXPECT_FALSE(curve.allocate());
        EXPECT_EQ(curve.knots, nullptr);
        EXPECT_TRUE(BtHasError(BtGlobalMessages));
    }
    BtNurbsSurface s;
    s.uOrder = 2;
    s.uCount = 2;
    s.vOrder = 3;
    s.vCount = 1;
    EXPECT_FALSE(s.allocate());
    EXPECT_EQ(s.uKnots, nullptr);
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// Runs in a child with a small address space; exits 7 when both allocations failed cleanly.
void allocateBeyondMemory() {
    // Room for what is mapped already plus 256 MB: the knot blocks below need far more.
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256L << 20);
    struct rlimit lim = {room, room};
    setrlimit(RLIMIT_AS, &lim);
    BtNurbsCurve c;
    c.order = 4;
    c.count = 200000000;  // 1.6 GB of knots
    bool ok = c.allocate();
    BtNurbsSurface s;
    s.uOrder = s.vOrder = 2;
    s.uCount = 2;
    s.vCount = 200000000;
    bool okS = s.allocate();
    bool reported = BtHasError(BtGlobalMessages) && BtGlobalMessages.head()->text() == BtStr("Ran out of memory");
    std::_Exit(!ok && !okS && reported && !c.knots && !s.uKnots ? 7 : 1);
}

}  // namespace

// Running out of memory is a failure result with a message, not the end of the process.
TEST_F(NurbsTest, OutOfMemoryIsReported) {
    EXPECT_EXIT(allocateBeyondMemory(), ::testing::ExitedWithCode(7), "");
}
#endif

TEST_F(NurbsTest, SurfaceCopiesOwnTheirKnots) {
    BtNurbsSurface a = bilinear();
    BtNurbsSurface b;
    ASSERT_TRUE(a.copyTo(b));
    EXPECT_NE(b.uKnots, a.uKnots);
    EXPECT_EQ(b.net.data[1].data[1].z, 1);
    ASSERT_TRUE(a.copyTo(b));  // again: the old copies are released, not leaked
    BtNurbsSurface c(b), d;
    d = c;
    c.freeKnots();
    double p[3];
    EXPECT_FALSE(c.evaluate(p, nullptr, nullptr, 0.5, 0.5));
    EXPECT_TRUE(std::isnan(p[0]));
    ASSERT_TRUE(d.evaluate(p, nullptr, nullptr, 0.5, 0.5));
    EXPECT_NEAR(p[2], 0.25, 1e-12);
}

TEST_F(NurbsTest, BilinearPatchEvaluatesWithDerivatives) {
    BtNurbsSurface s = bilinear();
    double p[3];
    Point3 du, dv;
    ASSERT_TRUE(s.evaluate(p, &du, &dv, 0.25, 0.5));
    EXPECT_NEAR(p[0], 0.25, 1e-12);
    EXPECT_NEAR(p[1], 0.5, 1e-12);
    EXPECT_NEAR(p[2], 0.125, 1e-12);
    EXPECT_NEAR(du.x, 1, 1e-12);
    EXPECT_NEAR(du.z, 0.5, 1e-12);  // ∂(uv)/∂u = v
    EXPECT_NEAR(dv.y, 1, 1e-12);
    EXPECT_NEAR(dv.z, 0.25, 1e-12);
}

TEST_F(NurbsTest, EvaluationIntoAVectorOrASample) {
    // The point goes into a Point3 or into a grid sample's x, y, z as into three doubles.
    BtNurbsSurface s = bilinear();
    Point3 point, du, dv;
    ASSERT_TRUE(s.evaluate(&point, &du, &dv, 0.25, 0.5));
    EXPECT_NEAR(point.x, 0.25, 1e-12);
    EXPECT_NEAR(point.y, 0.5, 1e-12);
    EXPECT_NEAR(point.z, 0.125, 1e-12);
    EXPECT_NEAR(du.z, 0.5, 1e-12);
    BtSurfSample sample;
    sample.nx = 7;
    sample.u = 9;
    ASSERT_TRUE(s.evaluate(&sample, nullptr, nullptr, 0.5, 0.5));
    EXPECT_NEAR(sample.x, 0.5, 1e-12);
    EXPECT_NEAR(sample.y, 0.5, 1e-12);
    EXPECT_NEAR(sample.z, 0.25, 1e-12);
    EXPECT_EQ(sample.nx, 7);  // only the point is written
    EXPECT_EQ(sample.u, 9);
    // A surface that cannot be evaluated fills the point with NaN in either form.
    BtNurbsSurface empty;
    EXPECT_FALSE(empty.evaluate(&point, nullptr, nullptr, 0.5, 0.5));
    EXPECT_TRUE(std::isnan(point.x));
    EXPECT_FALSE(empty.evaluate(&sample, nullptr, nullptr, 0.5, 0.5));
    EXPECT_TRUE(std::isnan(sample.z));
}

TEST_F(NurbsTest, RationalQuarterCircle) {
    BtNurbsCurve c;
    c.order = 3;
    c.count = 3;
    ASSERT_TRUE(c.allocate());
    const double k[] = {0, 0, 0, 1, 1, 1};
    std::memcpy(c.knots, k, sizeof(k));
    const double w = std::sqrt(0.5);
    c.controlPoints.data[0] = Point4{1, 0, 0, 1};
    c.controlPoints.data[1] = Point4{w, w, 0, w};  // weighted coordinates
    c.controlPoints.data[2] = Point4{0, 1, 0, 1};
    BtSampledCurve sc(c, 8);
    ASSERT_TRUE(sc.grid.isSet());
    for (int i = 0; i <= 8; i++) {
        const BtSurfSample& smp = sc.grid.value.samples.data[i];
        EXPECT_NEAR(std::hypot(smp.x, smp.y), 1.0, 1e-12) << i;
    }
}

// Parameters outside the valid range, non-finite ones and sizes changed after allocation
// never make the evaluation read outside the knots or the net.
TEST_F(NurbsTest, EvaluationStaysInsideTables) {
    BtNurbsSurface s;
    ASSERT_TRUE(s.fromCurve(cubicCurve()));
    double p[3];
    Point3 du, dv;
    for (double u : {-100.0, -1e-9, 3.0 + 1e-9}) {
        ASSERT_TRUE(s.evaluate(p, &du, &dv, u, 0.5));
        EXPECT_TRUE(std::isfinite(p[0])) << u;
    }
    EXPECT_TRUE(s.evaluate(p, &du, &dv, 1e300, 0.5));  // overflows, but stays in the tables
    ASSERT_TRUE(s.evaluate(p, &du, &dv, 1.0, 7.0));
    EXPECT_TRUE(s.evaluate(p, &du, &dv, std::nan(""), 0.5));
    EXPECT_TRUE(std::isnan(p[0]));

    s.uCount = 9;  // no longer matches the knots or the net
    EXPECT_FALSE(s.evaluate(p, &du, &dv, 1.0, 0.5));
    EXPECT_TRUE(std::isnan(du.x));
    BtSurfaceGrid g(s, 4);
    EXPECT_EQ(g.samples.count, 0);
}

TEST_F(NurbsTest, FromCurveBuildsOneRow) {
    BtNurbsCurve c = cubicCurve();
    BtNurbsSurface s;
    ASSERT_TRUE(s.fromCurve(c));
    EXPECT_EQ(s.uOrder, 4);
    EXPECT_EQ(s.uCount, 6);
    EXPECT_EQ(s.vOrder, 1);
    EXPECT_EQ(s.vCount, 1);
    EXPECT_EQ(s.vKnots[0], 0);
    EXPECT_EQ(s.vKnots[1], 1);
    EXPECT_EQ(s.uKnots[9], 3);
    EXPECT_NE(s.uKnots, c.knots);
    ASSERT_EQ(s.net.count, 1);
    EXPECT_EQ(s.net.data[0].data[3].x, 3);

    BtNurbsCurve empty;
    EXPECT_FALSE(s.fromCurve(empty));
    EXPECT_TRUE(BtHasError(BtGlobalMessages));
}

TEST_F(NurbsTest, SampledCurveGrid) {
    BtNurbsCurve c = cubicCurve();
    BtSampledCurve sc(c, 20);
    EXPECT_EQ(sc.n, 20);
    ASSERT_TRUE(sc.grid.isSet());
    const BtSurfaceGrid& g = sc.grid.value;
    ASSERT_EQ(g.samples.count, 441);
    for (int r = 0; r <= 20; r++) {
        for (int col = 0; col <= 20; col++) {
            const BtSurfSample& s = g.samples.data[col + r * 21];
            const BtSurfSample& s0 = g.samples.data[col];
            EXPECT_EQ(s.x, s0.x);
            EXPECT_EQ(s.y, s0.y);
            EXPECT_EQ(s.z, s0.z);
            EXPECT_EQ(s.nx, 0);
            EXPECT_EQ(s.ny, 0);
            EXPECT_EQ(s.nz, 0);
            EXPECT_EQ(s.normalLength, 0);
            EXPECT_NEAR(s.u, 3.0 * col / 20, 1e-12);
            EXPECT_NEAR(s.v, r / 20.0, 1e-12);
        }
    }
    // The ends of the curve are its end control points (clamped knots).
    EXPECT_NEAR(g.samples.data[0].x, 0, 1e-12);
    EXPECT_NEAR(g.samples.data[20].x, 5, 1e-12);
    EXPECT_NEAR(g.samples.data[20].y, 1, 1e-12);

    BtOptional<BtSurfaceGrid> og;
    EXPECT_TRUE(BtSampleCurve(&og, c, 20));
    EXPECT_EQ(og.value.samples.count, 441);

    BtSampledCurve bad(BtNurbsCurve(), 20);
    EXPECT_FALSE(bad.grid.isSet());
}

TEST_F(NurbsTest, SurfaceGridNormals) {
    BtNurbsSurface s = bilinear();
    BtSurfaceGrid g(s, 2);
    ASSERT_EQ(g.samples.count, 9);
    const BtSurfSample& centre = g.samples.data[1 + 1 * 3];
    EXPECT_NEAR(centre.x, 0.5, 1e-12);
    EXPECT_NEAR(centre.y, 0.5, 1e-12);
    // du × dv = (1, 0, v) × (0, 1, u) = (-v, -u, 1)
    const double len = std::sqrt(1.5);
    EXPECT_NEAR(centre.normalLength, len, 1e-12);
    EXPECT_NEAR(centre.nx, -0.5 / len, 1e-12);
    EXPECT_NEAR(centre.nz, 1 / len, 1e-12);
    EXPECT_NEAR(g.samples.data[2].u, 1, 1e-12);

    BtSurfaceGrid one(s, 0);
    ASSERT_EQ(one.samples.count, 1);
    EXPECT_EQ(one.samples.data[0].u, 0);
    BtSurfaceGrid none(s, -3);
    EXPECT_EQ(none.samples.count, 0);
}

TEST_F(NurbsTest, SurfaceTriangles) {
    BtNurbsSurface s = bilinear();
    // (row, column) of each corner; the samples live only during the call.
    std::vector<std::pair<int, int>> calls;
    auto rc = [](const BtSurfSample* p) {
        return std::make_pair(static_cast<int>(std::lround(p->v * 20)), static_cast<int>(std::lround(p->u * 20)));
    };
    ASSERT_TRUE(BtSurfaceTriangles(s, [&](const BtSurfSample* a, const BtSurfSample* b, const BtSurfSample* c) {
        calls.push_back(rc(a));
        calls.push_back(rc(b));
        calls.push_back(rc(c));
    }));
    ASSERT_EQ(calls.size(), 800u * 3);
    // First cell: (0,0), (1,1), (1,0) then (0,0), (0,1), (1,1).
    const std::pair<int, int> want[] = {{0, 0}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 6; i++) EXPECT_EQ(calls[i], want[i]) << i;
    // The last cell ends at the far corner.
    EXPECT_EQ(calls.back(), std::make_pair(20, 20));

    BtNurbsSurface empty;
    int n = 0;
    EXPECT_FALSE(
        BtSurfaceTriangles(empty, [&](const BtSurfSample*, const BtSurfSample*, const BtSurfSample*) { n++; }));
    EXPECT_EQ(n, 0);
}

namespace {

// A curve and a surface set up through their public fields only, as a caller holding the
// fields writes them: malloc'd knot blocks of order + count values, no allocate.
BtNurbsCurve curveByFields() {
    BtNurbsCurve c;
    c.order = 4;
    c.count = 6;
    const double k[] = {0, 0, 0, 0, 1, 1.5, 3, 3, 3, 3};
    c.knots = static_cast<double*>(std::malloc(sizeof k));
    std::memcpy(c.knots, k, sizeof k);
    c.controlPoints.setCount(6);
    for (int i = 0; i < 6; i++) c.controlPoints.data[i] = Point4{double(i), double(i % 2), 0.5, 1};
    return c;
}

BtNurbsSurface surfaceByFields() {
    BtNurbsSurface s;
    s.uOrder = s.vOrder = 2;
    s.uCount = s.vCount = 2;
    const double k[] = {0, 0, 1, 1};
    s.uKnots = static_cast<double*>(std::malloc(sizeof k));
    s.vKnots = static_cast<double*>(std::malloc(sizeof k));
    std::memcpy(s.uKnots, k, sizeof k);
    std::memcpy(s.vKnots, k, sizeof k);
    s.net.setCount(2);
    for (int v = 0; v < 2; v++) {
        s.net.data[v].setCount(2);
        for (int u = 0; u < 2; u++) s.net.data[v].data[u] = Point4{double(u), double(v), double(u * v), 1};
    }
    return s;
}

}  // namespace

// The knot count is order + count: a curve or surface set up through the fields works as
// one made with allocate, and its copies own copies of its knots.
TEST_F(NurbsTest, SetUpThroughTheFields) {
    BtNurbsCurve c = curveByFields();
    EXPECT_TRUE(c.isValid());
    BtNurbsCurve copy(c);
    ASSERT_NE(copy.knots, nullptr);
    EXPECT_NE(copy.knots, c.knots);
    EXPECT_EQ(copy.knots[5], 1.5);
    BtNurbsCurve assigned;
    assigned = c;
    ASSERT_NE(assigned.knots, nullptr);
    EXPECT_EQ(assigned.knots[9], 3);

    BtNurbsSurface fromCurve;
    EXPECT_TRUE(fromCurve.fromCurve(c));
    BtSampledCurve sampled(c, 20);
    ASSERT_FALSE(sampled.grid.isNull);
    EXPECT_EQ(sampled.grid.value.samples.count, 441);
    EXPECT_DOUBLE_EQ(sampled.grid.value.samples.data[20].x, 5);

    BtNurbsSurface s = surfaceByFields();
    double p[3];
    EXPECT_TRUE(s.evaluate(p, nullptr, nullptr, 0.5, 0.5));
    EXPECT_DOUBLE_EQ(p[2], 0.25);
    int triangles = 0;
    EXPECT_TRUE(BtSurfaceTriangles(s, [&](const BtSurfSample*, const BtSurfSample*, const BtSurfSample*) { ++triangles; }));
    EXPECT_EQ(triangles, 800);
    BtNurbsSurface surfaceCopy(s);
    ASSERT_NE(surfaceCopy.uKnots, nullptr);
    ASSERT_NE(surfaceCopy.vKnots, nullptr);
    EXPECT_NE(surfaceCopy.uKnots, s.uKnots);
    EXPECT_TRUE(surfaceCopy.evaluate(p, nullptr, nullptr, 1, 1));
    EXPECT_DOUBLE_EQ(p[2], 1);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
}
