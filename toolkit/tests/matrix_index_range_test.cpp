// Element indexes outside a 4x4 frame: the cofactor of a missing element.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "toolkit/matrix.h"

namespace matrix_index_range {

// Outside 0..3 there is no element, so no cofactor: NaN, and nothing written beside the
// lists of rows and columns (the sanitizer build reports a stray write).
TEST(MatrixIndexRange, CofactorOutsideTheMatrixIsNaN) {
    BtCoordSystem m = BtCoordSystem::identity;
    m.rotateLocalZ(0.3f);
    m.setOrigin(BtPoint(1, 2, 3));
    const BtCoordSystem before = m;
    const int pairs[][2] = {{4, 0}, {0, 4}, {-1, 0}, {0, -1}, {INT_MAX, 2}, {1, INT_MIN}, {4, 4}};
    for (const auto& p : pairs) {
        EXPECT_TRUE(std::isnan(m.cofactor(p[0], p[1]))) << p[0] << ", " << p[1];
    }
    EXPECT_TRUE(m == before);
    // Inside the matrix the cofactors still expand the determinant along a row.
    float sum = 0.0f;
    for (int j = 0; j < 4; ++j) sum += m.m[2][j] * m.cofactor(2, j);
    EXPECT_NEAR(sum, m.determinant(), 1e-5f);
}

}  // namespace matrix_index_range
