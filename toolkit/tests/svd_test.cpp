/*
 * Tests the float matrix and its singular value decomposition: small helpers build matrices row by
 * row, multiply the factors back together and compare results element by element. The
 * decomposition tests pin the value order, the signs of U and V, the thin and full shapes of U,
 * the pseudo-inverse built by BtFloatMatrix(d, tol), and what compute leaves behind when it
 * refuses or fails. The last test decomposes one of the object's own factors in place.
 */
#include "toolkit/svd.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

// Fills values.data in list order, which is row-major, as ShapesAndZeros checks with index 1·3+2
// for element (1, 2).
BtFloatMatrix make(int rows, int cols, std::initializer_list<float> v) {
    BtFloatMatrix a(rows, cols);
    int i = 0;
    for (float x : v) a.values.data[i++] = x;
    return a;
}

// U·diag(s)·Vᵀ over the first k = min(ucols, n) columns.
BtFloatMatrix reconstruct(const BtSingularValueDecomp& d) {
    BtFloatMatrix r(d.m, d.n);
    // Only columns that exist in every factor are summed. For example, a thin 2×3 decomposition
    // has ucols 2, n 3 and three values, so kn is 2 and the third, zero value's column (which U
    // lacks) is never read. A full 3×2 decomposition has ucols 3 and n 2, so kn is again 2.
    int kn = std::min(std::min(d.ucols, d.n), d.s.count);
    for (int i = 0; i < d.m; i++)
        for (int j = 0; j < d.n; j++)
            for (int k = 0; k < kn; k++) r.at(i, j) += d.U.at(i, k) * d.s.data[k] * d.V.at(j, k);
    return r;
}

void expectNear(const BtFloatMatrix& a, const BtFloatMatrix& b, float tol) {
    // An ASSERT here only ends this helper; the calling test carries on. A tolerance of 0 asks for
    // exact equality.
    ASSERT_EQ(a.rows, b.rows);
    ASSERT_EQ(a.cols, b.cols);
    for (int i = 0; i < a.rows; i++)
        for (int j = 0; j < a.cols; j++) EXPECT_NEAR(a.at(i, j), b.at(i, j), tol) << i << "," << j;
}

void expectS(const BtSingularValueDecomp& d, std::initializer_list<float> want) {
    ASSERT_EQ(d.s.count, static_cast<int>(want.size()));
    int i = 0;
    // i has already been stepped by the time the message is built, hence i - 1.
    for (float w : want) EXPECT_NEAR(d.s.data[i++], w, 1e-5f) << "s[" << i - 1 << "]";
}

}  // namespace

TEST(FloatMatrix, ShapesAndZeros) {
    BtFloatMatrix e;
    EXPECT_EQ(e.rows, 0);
    EXPECT_EQ(e.cols, 0);
    EXPECT_EQ(e.values.count, 0);
    BtFloatMatrix z(2, 3);
    EXPECT_EQ(z.values.count, 6);
    // A sized matrix starts all zeros; reconstruct relies on this to accumulate with +=.
    for (int i = 0; i < 6; i++) EXPECT_EQ(z.values.data[i], 0.0f);
    z.at(1, 2) = 5;
    EXPECT_EQ(z.values.data[1 * 3 + 2], 5.0f);
}

TEST(SingularValueDecomp, IdentityGivesUnitValuesAndSignedFactors) {
    BtSingularValueDecomp d;
    ASSERT_TRUE(d.compute(make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}), true, true, true));
    expectS(d, {1, 1, 1});
    // These exact signs are what compute yields for the identity; -1·1·-1 still rebuilds 1 on the
    // first two axes.
    expectNear(d.U, make(3, 3, {-1, 0, 0, 0, -1, 0, 0, 0, 1}), 0);
    expectNear(d.V, make(3, 3, {-1, 0, 0, 0, -1, 0, 0, 0, 1}), 0);
    expectNear(reconstruct(d), make(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}), 1e-6f);
    EXPECT_EQ(d.rank(), 3);
}

TEST(SingularValueDecomp, DiagonalValuesComeOutSorted) {
    BtSingularValueDecomp d;
    BtFloatMatrix a = make(3, 3, {1, 0, 0, 0, 3, 0, 0, 0, 2});
    ASSERT_TRUE(d.compute(a, true, true, true));
    expectS(d, {3, 2, 1});
    expectNear(reconstruct(d), a, 1e-5f);
    // The columns follow their values: s[0] = 3 belongs to axis y.
    EXPECT_NEAR(std::fabs(d.U.at(1, 0)), 1.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(d.V.at(1, 0)), 1.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(d.V.at(0, 2)), 1.0f, 1e-6f);
}

TEST(SingularValueDecomp, NegativeDiagonalElementGivesPositiveValue) {
    BtSingularValueDecomp d;
    BtFloatMatrix a = make(3, 3, {-2, 0, 0, 0, 1, 0, 0, 0, 1});
    ASSERT_TRUE(d.compute(a, true, true, true));
    expectS(d, {2, 1, 1});
    // The sign of -2 moves into the factors: U(0,0)·2·V(0,0) = -1·2·1 = -2.
    expectNear(d.U, make(3, 3, {-1, 0, 0, 0, -1, 0, 0, 0, 1}), 0);
    expectNear(d.V, make(3, 3, {1, 0, 0, 0, -1, 0, 0, 0, 1}), 0);
    expectNear(reconstruct(d), a, 1e-6f);
}

TEST(SingularValueDecomp, TallMatrixThinAndFull) {
    BtFloatMatrix a = make(3, 2, {1, 2, 3, 4, 5, 6});
    for (bool thin : {true, false}) {
        SCOPED_TRACE(thin);
        BtSingularValueDecomp d;
        ASSERT_TRUE(d.compute(a, thin, true, true));
        // Thin keeps U at m×min(m, n); full makes it square. V is n×n either way, and the values
        // do not change.
        EXPECT_EQ(d.ucols, thin ? 2 : 3);
        EXPECT_EQ(d.U.rows, 3);
        EXPECT_EQ(d.U.cols, thin ? 2 : 3);
        EXPECT_EQ(d.V.rows, 2);
        EXPECT_EQ(d.V.cols, 2);
        expectS(d, {9.5255181f, 0.5143006f});
        expectNear(reconstruct(d), a, 1e-5f);
        EXPECT_EQ(d.rank(), 2);
    }
}

TEST(SingularValueDecomp, WideMatrixHasTrailingZeroValue) {
    // This is the transpose of the tall matrix above, so it has the same two values. s still holds
    // n = 3 entries, the last of them zero, while U keeps m = 2 columns.
    BtFloatMatrix a = make(2, 3, {1, 3, 5, 2, 4, 6});
    BtSingularValueDecomp d;
    ASSERT_TRUE(d.compute(a, true, true, true));
    EXPECT_EQ(d.ucols, 2);
    expectS(d, {9.5255181f, 0.5143006f, 0});
    expectNear(reconstruct(d), a, 1e-5f);
    EXPECT_EQ(d.rank(), 2);
}

TEST(SingularValueDecomp, FactorsOnlyWhenAskedFor) {
    BtSingularValueDecomp d;
    // With both factor flags false, only s is filled and U and V stay empty.
    ASSERT_TRUE(d.compute(make(2, 2, {4, 1, 2, 3}), true, false, false));
    EXPECT_EQ(d.U.values.count, 0);
    EXPECT_EQ(d.V.values.count, 0);
    EXPECT_EQ(d.s.count, 2);
    // Without the factors the pseudo-inverse cannot be formed: zeros, never a stray read.
    BtFloatMatrix x(d, true);
    EXPECT_EQ(x.rows, 2);
    EXPECT_EQ(x.cols, 2);
    for (int i = 0; i < 4; i++) EXPECT_EQ(x.values.data[i], 0.0f);
}

TEST(SingularValueDecomp, ZeroMatrixHasRankZeroAndZeroPseudoInverse) {
    BtSingularValueDecomp d;
    ASSERT_TRUE(d.compute(BtFloatMatrix(2, 3), true, true, true));
    EXPECT_EQ(d.rank(), 0);
    // The pseudo-inverse has the transposed shape: a 2×3 input gives 3×2.
    BtFloatMatrix x(d, true);
    EXPECT_EQ(x.rows, 3);
    EXPECT_EQ(x.cols, 2);
    for (int i = 0; i < 6; i++) EXPECT_EQ(x.values.data[i], 0.0f);
}

TEST(SingularValueDecomp, PseudoInverseOfInvertibleMatrixIsInverse) {
    BtFloatMatrix a = make(3, 3, {2, 1, 0, 1, 3, 1, 0, 1, 4});
    // inverse = adj / det, det = 18
    BtFloatMatrix inv = make(3, 3, {11, -4, 1, -4, 8, -2, 1, -2, 5});
    for (int i = 0; i < 9; i++) inv.values.data[i] /= 18.0f;
    BtSingularValueDecomp d;
    ASSERT_TRUE(d.compute(a, true, true, true));
    // For a well-conditioned matrix, turning the tolerance on or off must give the same inverse.
    for (bool tol : {true, false}) {
        BtFloatMatrix x(d, tol);
        expectNear(x, inv, 2e-6f);
    }
}

TEST(SingularValueDecomp, PseudoInverseToleranceDropsTinyValues) {
    // Rank one in float terms: the second value is below max(m, n)·s[0]·eps.
    BtFloatMatrix a = make(2, 2, {1, 0, 0, 1e-8f});
    BtSingularValueDecomp d;
    ASSERT_TRUE(d.compute(a, true, true, true));
    // The threshold is 2·1·eps ≈ 2.4e-7 > 1e-8, so rank counts one value and the tolerant inverse
    // zeros the second.
    EXPECT_EQ(d.rank(), 1);
    BtFloatMatrix withTol(d, true);
    EXPECT_NEAR(withTol.at(0, 0), 1.0f, 1e-6f);
    EXPECT_EQ(withTol.at(1, 1), 0.0f);
    BtFloatMatrix without(d, false);
    // Untolerated, 1/1e-8 = 1e8, checked to within 1e2.
    EXPECT_NEAR(without.at(1, 1), 1e8f, 1e2f);
}

TEST(SingularValueDecomp, RandomMatricesReconstruct) {
    // A fixed seed keeps the draws repeatable; the shapes cover scalars, rows, columns, square,
    // tall and wide.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-10, 10);
    const int shapes[][2] = {{1, 1}, {1, 4}, {4, 1}, {3, 3}, {5, 3}, {3, 5}, {6, 6}, {8, 2}};
    for (auto& sh : shapes) {
        for (int rep = 0; rep < 20; rep++) {
            BtFloatMatrix a(sh[0], sh[1]);
            for (int i = 0; i < a.values.count; i++) a.values.data[i] = u(rng);
            BtSingularValueDecomp d;
            ASSERT_TRUE(d.compute(a, true, true, true));
            for (int i = 1; i < d.s.count; i++) EXPECT_GE(d.s.data[i - 1], d.s.data[i]);
            for (int i = 0; i < d.s.count; i++) EXPECT_GE(d.s.data[i], 0.0f);
            // Elements reach 10 in size, so the reconstruction check is looser here than in the
            // small cases.
            expectNear(reconstruct(d), a, 1e-3f);
        }
    }
}

// Non-finite input never converges; it must end with a failure, not loop for ever.
TEST(SingularValueDecomp, NonFiniteInputFails) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float b : bad) {
        // The bad value sits at (1, 1). On failure s and U keep their full sizes but start with
        // NaN, rank is 0, and the pseudo-inverse is all zeros.
        BtFloatMatrix a = make(3, 3, {1, 2, 3, 4, b, 6, 7, 8, 10});
        BtSingularValueDecomp d;
        EXPECT_FALSE(d.compute(a, true, true, true));
        ASSERT_EQ(d.s.count, 3);
        EXPECT_TRUE(std::isnan(d.s.data[0]));
        EXPECT_EQ(d.U.values.count, 9);
        EXPECT_TRUE(std::isnan(d.U.values.data[0]));
        EXPECT_EQ(d.rank(), 0);
        BtFloatMatrix x(d, true);
        for (int i = 0; i < 9; i++) EXPECT_EQ(x.values.data[i], 0.0f);
    }
}

// Finite elements whose squares overflow turn into infinities inside the sweep.
TEST(SingularValueDecomp, OverflowingInputFails) {
    // Each element is finite, but its square exceeds the float maximum.
    BtFloatMatrix a = make(2, 2, {3e38f, 3e38f, 3e38f, -3e38f});
    BtSingularValueDecomp d;
    EXPECT_FALSE(d.compute(a, true, true, true));
}

TEST(SingularValueDecomp, EmptyMatrixIsRefused) {
    BtSingularValueDecomp d;
    // On refusal s stays empty and the pseudo-inverse has no elements.
    EXPECT_FALSE(d.compute(BtFloatMatrix(), true, true, true));
    EXPECT_EQ(d.s.count, 0);
    EXPECT_EQ(d.rank(), 0);
    BtFloatMatrix x(d, true);
    EXPECT_EQ(x.values.count, 0);
}

// Finite elements near the float limit overflow inside the QR sweeps and would otherwise
// keep the iteration going for ever; the sweep budget ends it with a failure.
TEST(SingularValueDecomp, OverflowInsideSweepsEndsWithFailure) {
    BtFloatMatrix a = make(3, 3, {1, 1.4013e-45f, 1e38f, 1.4013e-45f, 3e38f, 1e38f, -1, 2e19f, 1e38f});
    BtSingularValueDecomp d;
    EXPECT_FALSE(d.compute(a, true, true, true));
    EXPECT_TRUE(std::isnan(d.s.data[0]));
}

// Decomposing one of the object's own factors gives what decomposing a separate copy of it
// gives: the factor is read before the results are emptied.
TEST(SingularValueDecomp, DecomposingItsOwnFactor) {
    const BtFloatMatrix a = make(3, 2, {4, 1, 2, 3, 0, 5});
    struct {
        const char* name;
        // Returns a reference into the decomposition, so the aliased call below passes the
        // object's own U or V as its input.
        const BtFloatMatrix& (*pick)(const BtSingularValueDecomp&);
        bool thin;
    } cases[] = {
        {"U, thin", [](const BtSingularValueDecomp& d) -> const BtFloatMatrix& { return d.U; }, true},
        {"U, full", [](const BtSingularValueDecomp& d) -> const BtFloatMatrix& { return d.U; }, false},
        {"V", [](const BtSingularValueDecomp& d) -> const BtFloatMatrix& { return d.V; }, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        BtSingularValueDecomp own;
        ASSERT_TRUE(own.compute(a, c.thin, true, true));
        // Copied before the aliased call, which overwrites own's factors.
        const BtFloatMatrix copy = c.pick(own);
        BtSingularValueDecomp separate;
        ASSERT_TRUE(separate.compute(copy, false, true, true));
        // Every case recomputes with full U. Thin U is 3×2, full U is 3×3 and V is 2×2, so each
        // input shape is decomposed from its own storage.
        ASSERT_TRUE(own.compute(c.pick(own), false, true, true));
        EXPECT_EQ(own.m, separate.m);
        EXPECT_EQ(own.n, separate.n);
        ASSERT_EQ(own.s.count, separate.s.count);
        for (int i = 0; i < own.s.count; i++) EXPECT_EQ(own.s.data[i], separate.s.data[i]);
        expectNear(own.U, separate.U, 0);
        expectNear(own.V, separate.V, 0);
    }
}
