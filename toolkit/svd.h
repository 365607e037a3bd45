// A dense single-precision matrix and its singular value decomposition A = U·diag(s)·Vᵀ,
// with the numerical rank and the pseudo-inverse that follow from it.
#pragma once

#include "toolkit/array.h"

class BtSingularValueDecomp;

// rows x cols floats, row-major: element (r, c) at index r·cols + c.
class BtFloatMatrix {
public:
    // Empty: no values, 0 rows and 0 columns.
    BtFloatMatrix();
    // rows x cols zeros (sizes below 1, or too large to count in an int, give the empty matrix).
    BtFloatMatrix(int rows, int cols);
    // The pseudo-inverse V·diag(s⁺)·Uᵀ (cols x rows of the decomposed matrix). With
    // useTolerance, singular values below max(m, n)·s[0]·eps count as zero. A decomposition
    // that lacks U or V, or failed, gives the zero matrix of the transposed shape.
    BtFloatMatrix(const BtSingularValueDecomp& d, bool useTolerance);

    float& at(int r, int c) { return values.data[r * cols + c]; }
    float at(int r, int c) const { return values.data[r * cols + c]; }

    BtDArray<float> values;
    int rows;
    int cols;
};

class BtSingularValueDecomp {
public:
    // Decomposes a (left unchanged). U (m x ucols) and V (n x n) are filled only when asked
    // for. Returns false, with every singular value and factor element NaN, when a has
    // non-finite elements or the iteration does not converge; an empty matrix is refused
    // with false and empty results.
    bool compute(const BtFloatMatrix& a, bool thin, bool wantU, bool wantV);

    // Singular values above max(m, n)·s[0]·eps; 0 for an empty or failed decomposition.
    int rank() const;

    BtFloatMatrix U;
    BtFloatMatrix V;
    BtDArray<float> s;  // min(m + 1, n) values, non-negative, non-increasing
    int m = 0;
    int n = 0;
    int ucols = 0;  // n when thin and m >= n, else m
    bool thin = false;
};
