// Golub-Kahan-Reinsch singular value decomposition in single precision: Householder
// bidiagonalisation, then implicitly shifted QR sweeps on the bidiagonal matrix.
#include "toolkit/svd.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// kEps scales every negligibility test by the neighbouring values and sets the rank tolerance;
// kTiny adds an absolute floor, so that a test can still pass when those neighbours are all zero.
const float kEps = 1.1920929e-7f;    // 2^-23
const float kTiny = 1.1754944e-38f;  // 2^-126

// Each plane rotation's length is taken in double, then rounded.
inline float hypotF(float a, float b) {
    return static_cast<float>(std::hypot(static_cast<double>(a), static_cast<double>(b)));
}

// Sets the count to n and clears every element, so no step depends on what setCount leaves in the
// storage.
void resizeZero(BtDArray<float>& a, int n) {
    a.setCount(n);
    for (int i = 0; i < n; i++) a.data[i] = 0.0f;
}

// Callers pass shapes whose element count fits an int: either checked by the constructor or taken
// from a matrix already validated.
void makeMatrix(BtFloatMatrix& x, int rows, int cols) {
    x.rows = rows;
    x.cols = cols;
    resizeZero(x.values, rows * cols);
}

// Marks a failed decomposition, so a caller who uses the factors sees NaN rather than partial
// results. An empty array, such as a factor that was not requested, is left as it is.
void fillNaN(BtDArray<float>& a) {
    for (int i = 0; i < a.count; i++) a.data[i] = std::numeric_limits<float>::quiet_NaN();
}

// An empty array counts as finite, so factors that were not requested pass the final check.
bool allFinite(const BtDArray<float>& a) {
    for (int i = 0; i < a.count; i++)
        if (!std::isfinite(a.data[i])) return false;
    return true;
}

// Rotates columns j and k of x: (x[i][j], x[i][k]) := (cs·x[i][j] + sn·x[i][k], -sn·x[i][j] + cs·x[i][k]).
void rotateColumns(BtFloatMatrix& x, int j, int k, float cs, float sn) {
    if (j >= x.cols || k >= x.cols) return;  // never reached for valid shapes
    for (int i = 0; i < x.rows; i++) {
        // t holds the new column j until the column k update on the next line has read the old
        // x[i][j]; the order of these three lines matters.
        float t = cs * x.at(i, j) + sn * x.at(i, k);
        x.at(i, k) = -sn * x.at(i, j) + cs * x.at(i, k);
        x.at(i, j) = t;
    }
}

void swapColumns(BtFloatMatrix& x, int j, int k) {
    // Keeps U and V in step when two singular values trade places during sorting.
    for (int i = 0; i < x.rows; i++) std::swap(x.at(i, j), x.at(i, k));
}

}  // namespace

BtFloatMatrix::BtFloatMatrix() : rows(0), cols(0) {}

BtFloatMatrix::BtFloatMatrix(int r, int c) : rows(0), cols(0) {
    // A size whose element count does not fit an int gives the empty matrix.
    if (r > 0 && c > 0 && static_cast<long long>(r) * c <= 0x7fffffffLL) makeMatrix(*this, r, c);
}

// Returns true only for a well-shaped, finite input whose sweeps converge to finite outputs. A bad
// shape leaves m, n and ucols at 0 with empty factors; any other failure fills s and the requested
// factors with NaN. Example: a 3x2 input gives ucols 2 when thin and 3 when not.
bool BtSingularValueDecomp::compute(const BtFloatMatrix& given, bool thinFlag, bool wantU, bool wantV) {
    // The working copy is taken first: the matrix may be one of this object's own factors,
    // which are emptied below.
    BtFloatMatrix A(given);
    const BtFloatMatrix& a = A;
    U = BtFloatMatrix();
    V = BtFloatMatrix();
    s.clear();
    m = a.rows;
    n = a.cols;
    thin = thinFlag;
    ucols = (thin && m >= n) ? n : m;
    // The values must fill the claimed shape: a 2x3 matrix holding 5 values is rejected.
    if (m <= 0 || n <= 0 || static_cast<long long>(a.values.count) != static_cast<long long>(m) * n) {
        m = n = ucols = 0;
        return false;
    }

    // s holds min(m + 1, n) entries. For 2x5 that is 3, one more than the two true singular
    // values; the bidiagonal set-up zeroes the extra entry.
    resizeZero(s, std::min(m + 1, n));
    if (wantU) makeMatrix(U, m, ucols);
    if (wantV) makeMatrix(V, n, n);

    bool finiteInput = allFinite(A.values);
    if (!finiteInput) {
        // Non-finite elements never pass the convergence tests.
        fillNaN(s);
        fillNaN(U.values);
        fillNaN(V.values);
        return false;
    }

    BtDArray<float> e;
    BtDArray<float> work;
    resizeZero(e, n);
    resizeZero(work, m);

    // nct columns receive a left Householder reflector and nrt rows a right one. A 4x3 input gives
    // nct 3 and nrt 1; a 3x3 input gives nct 2 and nrt 1.
    const int nct = std::min(m - 1, n);
    const int nrt = std::max(0, std::min(n - 2, m));

    // Bidiagonalisation.
    for (int k = 0; k < std::max(nct, nrt); k++) {
        if (k < nct) {
            float sum = 0.0f;
            for (int i = k; i < m; i++) sum += A.at(i, k) * A.at(i, k);
            s.data[k] = std::sqrt(sum);
            if (s.data[k] != 0.0f) {
                // s[k] takes the sign of the diagonal entry, so adding 1 to the scaled A[k][k]
                // never cancels. The scaled column becomes the reflector vector, and the negated
                // s[k] is the diagonal entry that results.
                if (A.at(k, k) < 0.0f) s.data[k] = -s.data[k];
                for (int i = k; i < m; i++) A.at(i, k) /= s.data[k];
                A.at(k, k) += 1.0f;
            }
            s.data[k] = -s.data[k];
        }
        for (int j = k + 1; j < n; j++) {
            if (k < nct && s.data[k] != 0.0f) {
                float t = 0.0f;
                for (int i = k; i < m; i++) t += A.at(i, k) * A.at(i, j);
                // Dividing by A[k][k] applies the reflector I - u·uᵀ/u_k to column j without
                // forming the matrix.
                t = -t / A.at(k, k);
                for (int i = k; i < m; i++) A.at(i, j) += t * A.at(i, k);
            }
            // e takes row k to the right of the diagonal after the left reflection; the right
            // reflector is built from it.
            e.data[j] = A.at(k, j);
        }
        if (wantU && k < nct) {
            for (int i = k; i < m; i++) U.at(i, k) = A.at(i, k);
        }
        if (k < nrt) {
            float sum = 0.0f;
            for (int i = k + 1; i < n; i++) sum += e.data[i] * e.data[i];
            e.data[k] = std::sqrt(sum);
            if (e.data[k] != 0.0f) {
                if (e.data[k + 1] < 0.0f) e.data[k] = -e.data[k];
                for (int i = k + 1; i < n; i++) e.data[i] /= e.data[k];
                e.data[k + 1] += 1.0f;
            }
            e.data[k] = -e.data[k];
            // The right reflector is applied to the rows below k through work = A·e. This is
            // skipped on the last row or when e is already zero.
            if (k + 1 < m && e.data[k] != 0.0f) {
                for (int i = k + 1; i < m; i++) work.data[i] = 0.0f;
                for (int j = k + 1; j < n; j++)
                    for (int i = k + 1; i < m; i++) work.data[i] += e.data[j] * A.at(i, j);
                for (int j = k + 1; j < n; j++) {
                    float t = -e.data[j] / e.data[k + 1];
                    for (int i = k + 1; i < m; i++) A.at(i, j) += t * work.data[i];
                }
            }
            if (wantV) {
                for (int i = k + 1; i < n; i++) V.at(i, k) = e.data[i];
            }
        }
    }

    // Set-up of the bidiagonal matrix of order p.
    int p = std::min(n, m + 1);
    // The bidiagonal has order p = min(n, m + 1). For 3x3, nct is 2, so s[2] takes A[2][2] and
    // e[1] takes A[1][2], and the last e entry is always cleared.
    if (nct < n) s.data[nct] = A.at(nct, nct);
    if (m < p) s.data[p - 1] = 0.0f;
    if (nrt + 1 < p) e.data[nrt] = A.at(nrt, p - 1);
    e.data[p - 1] = 0.0f;

    if (wantU) {
        // U is built backwards from the reflector vectors stored in its own columns. Columns from
        // nct to ucols - 1 start as identity columns.
        for (int j = nct; j < ucols; j++) {
            for (int i = 0; i < m; i++) U.at(i, j) = 0.0f;
            U.at(j, j) = 1.0f;
        }
        for (int k = nct - 1; k >= 0; k--) {
            if (s.data[k] != 0.0f) {
                for (int j = k + 1; j < ucols; j++) {
                    float t = 0.0f;
                    for (int i = k; i < m; i++) t += U.at(i, k) * U.at(i, j);
                    t = -t / U.at(k, k);
                    for (int i = k; i < m; i++) U.at(i, j) += t * U.at(i, k);
                }
                for (int i = k; i < m; i++) U.at(i, k) = -U.at(i, k);
                U.at(k, k) = 1.0f + U.at(k, k);
                for (int i = 0; i < k; i++) U.at(i, k) = 0.0f;
            } else {
                for (int i = 0; i < m; i++) U.at(i, k) = 0.0f;
                U.at(k, k) = 1.0f;
            }
        }
    }

    if (wantV) {
        // V is built backwards as well. Columns with no right reflector (k >= nrt, or e[k] zero)
        // stay identity columns.
        for (int k = n - 1; k >= 0; k--) {
            if (k < nrt && e.data[k] != 0.0f) {
                for (int j = k + 1; j < n; j++) {
                    float t = 0.0f;
                    for (int i = k + 1; i < n; i++) t += V.at(i, k) * V.at(i, j);
                    t = -t / V.at(k + 1, k);
                    for (int i = k + 1; i < n; i++) V.at(i, j) += t * V.at(i, k);
                }
            }
            for (int i = 0; i < n; i++) V.at(i, k) = 0.0f;
            V.at(k, k) = 1.0f;
        }
    }

    // QR iteration. Finite input converges in a few sweeps per value; the budget only
    // stops overflowed (non-finite) intermediate values from looping for ever.
    const int pp = p - 1;
    // Example: p = 3 allows 81 sweeps. iter is reset at each convergence, so the budget applies to
    // each value separately.
    const int budget = 75 + 2 * p;
    int iter = 0;
    bool converged = true;
    float* sv = s.data;
    float* ev = e.data;
    while (p > 0) {
        if (++iter > budget) {
            converged = false;
            break;
        }
        int k;
        // Searches downwards for the largest negligible e[k]; k ends at -1 when none is found.
        for (k = p - 2; k >= 0; k--) {
            if (std::fabs(ev[k]) <= kTiny + kEps * (std::fabs(sv[k]) + std::fabs(sv[k + 1]))) {
                ev[k] = 0.0f;
                break;
            }
        }
        int kase;
        // A negligible e[p - 2] means s[p - 1] has converged.
        if (k == p - 2) {
            kase = 4;
        } else {
            int ks;
            // Looks for a negligible s inside the unreduced block. If none is found, case 3 runs a
            // QR step; if it is the last value, case 1 chases e[p - 2] away; otherwise case 2
            // splits the block at ks.
            for (ks = p - 1; ks > k; ks--) {
                float t = (ks != p ? std::fabs(ev[ks]) : 0.0f) + (ks != k + 1 ? std::fabs(ev[ks - 1]) : 0.0f);
                if (std::fabs(sv[ks]) <= kTiny + kEps * t) {
                    sv[ks] = 0.0f;
                    break;
                }
            }
            if (ks == k) {
                kase = 3;
            } else if (ks == p - 1) {
                kase = 1;
            } else {
                kase = 2;
                k = ks;
            }
        }
        // From here on, k is the first index of the block being reduced.
        k++;

        switch (kase) {
            case 1: {  // deflate a negligible s[p - 1]
                float f = ev[p - 2];
                ev[p - 2] = 0.0f;
                for (int j = p - 2; j >= k; j--) {
                    float t = hypotF(sv[j], f);
                    float cs = sv[j] / t;
                    float sn = f / t;
                    sv[j] = t;
                    if (j > k) {
                        f = -sn * ev[j - 1];
                        ev[j - 1] = cs * ev[j - 1];
                    }
                    if (wantV) rotateColumns(V, j, p - 1, cs, sn);
                }
                break;
            }
            case 2: {  // split where s[k - 1] became negligible
                float f = ev[k - 1];
                ev[k - 1] = 0.0f;
                for (int j = k; j < p; j++) {
                    float t = hypotF(sv[j], f);
                    float cs = sv[j] / t;
                    float sn = f / t;
                    sv[j] = t;
                    f = -sn * ev[j];
                    ev[j] = cs * ev[j];
                    if (wantU) rotateColumns(U, j, k - 1, cs, sn);
                }
                break;
            }
            case 3: {  // one implicitly shifted QR step
                // Scaling by the largest entry in play keeps the squares in the shift from
                // overflowing.
                float scale = std::max(
                    std::max(std::max(std::max(std::fabs(sv[p - 1]), std::fabs(sv[p - 2])), std::fabs(ev[p - 2])),
                             std::fabs(sv[k])),
                    std::fabs(ev[k]));
                float sp = sv[p - 1] / scale;
                float spm1 = sv[p - 2] / scale;
                float epm1 = ev[p - 2] / scale;
                float sk = sv[k] / scale;
                float ek = ev[k] / scale;
                // The shift comes from the trailing 2x2 of BᵀB, so the sweep converges on the last
                // entry. r takes the sign of b, so b + r never cancels.
                float b = ((spm1 + sp) * (spm1 - sp) + epm1 * epm1) / 2.0f;
                float c = (sp * epm1) * (sp * epm1);
                float shift = 0.0f;
                if (b != 0.0f || c != 0.0f) {
                    float r = std::sqrt(b * b + c);
                    if (b < 0.0f) r = -r;
                    shift = c / (b + r);
                }
                float f = (sk + sp) * (sk - sp) + shift;
                float g = sk * ek;
                // Each j applies a right rotation, recorded in V, and then a left rotation,
                // recorded in U, chasing the bulge g one place down the diagonal.
                for (int j = k; j < p - 1; j++) {
                    float t = hypotF(f, g);
                    float cs = f / t;
                    float sn = g / t;
                    if (j > k) ev[j - 1] = t;
                    f = cs * sv[j] + sn * ev[j];
                    ev[j] = cs * ev[j] - sn * sv[j];
                    g = sn * sv[j + 1];
                    sv[j + 1] = cs * sv[j + 1];
                    if (wantV) rotateColumns(V, j, j + 1, cs, sn);
                    t = hypotF(f, g);
                    cs = f / t;
                    sn = g / t;
                    sv[j] = t;
                    f = cs * ev[j] + sn * sv[j + 1];
                    sv[j + 1] = -sn * ev[j] + cs * sv[j + 1];
                    g = sn * ev[j + 1];
                    ev[j + 1] = cs * ev[j + 1];
                    // U has no column j + 1 once j reaches m - 1.
                    if (wantU && j < m - 1) rotateColumns(U, j, j + 1, cs, sn);
                }
                ev[p - 2] = f;
                break;
            }
            case 4: {  // convergence: make s[k] non-negative and sort it into place
                // Negating the matching V column keeps A = U·S·Vᵀ when s[k] is made non-negative.
                if (sv[k] <= 0.0f) {
                    sv[k] = (sv[k] < 0.0f ? -sv[k] : 0.0f);
                    if (wantV)
                        for (int i = 0; i < n; i++) V.at(i, k) = -V.at(i, k);
                }
                // Bubbles the converged value down until the values are in descending order.
                while (k < pp && sv[k] < sv[k + 1]) {
                    std::swap(sv[k], sv[k + 1]);
                    if (wantV && k < n - 1) swapColumns(V, k, k + 1);
                    if (wantU && k < m - 1) swapColumns(U, k, k + 1);
                    k++;
                }
                iter = 0;
                p--;
                break;
            }
        }
    }

    // Intermediate overflow can produce non-finite values even from finite input.
    if (!converged || !allFinite(s) || !allFinite(U.values) || !allFinite(V.values)) {
        fillNaN(s);
        fillNaN(U.values);
        fillNaN(V.values);
        return false;
    }
    return true;
}

// Because s is in descending order, s[0] is the largest value. Example: 3x2 with s[0] = 10 gives a
// tolerance of about 3.6e-6.
int BtSingularValueDecomp::rank() const {
    if (s.count == 0) return 0;
    float tol = static_cast<float>(std::max(m, n)) * s.data[0] * kEps;
    int r = 0;
    for (int i = 0; i < s.count; i++)
        if (s.data[i] > tol) r++;
    return r;
}

// Builds the n×m pseudo-inverse V·S⁺·Uᵀ. An empty decomposition gives an empty matrix, and rank 0
// gives zeros.
BtFloatMatrix::BtFloatMatrix(const BtSingularValueDecomp& d, bool useTolerance) : rows(0), cols(0) {
    if (d.n <= 0 || d.m <= 0) return;
    makeMatrix(*this, d.n, d.m);
    if (d.rank() == 0) return;
    // Both factors are needed; a decomposition made without them leaves the zeros. The
    // fields are public, so the factors' values must also fill the shapes they claim.
    auto filled = [](const BtFloatMatrix& f) {
        return static_cast<long long>(f.values.count) == static_cast<long long>(f.rows) * f.cols;
    };
    if (d.U.rows != d.m || d.U.cols != d.ucols || d.V.rows != d.n || d.V.cols != d.n) return;
    if (!filled(d.U) || !filled(d.V)) return;

    BtDArray<float> inv;
    resizeZero(inv, d.s.count);
    // With useTolerance, values below the rank tolerance are treated as zero; without it, only
    // exact zeros are.
    const float tol = static_cast<float>(std::max(d.m, d.n)) * d.s.data[0] * kEps;
    for (int i = 0; i < d.s.count; i++) {
        float si = d.s.data[i];
        if (useTolerance)
            inv.data[i] = (tol > std::fabs(si)) ? 0.0f : static_cast<float>(1.0 / si);
        else
            inv.data[i] = (si != 0.0f) ? static_cast<float>(1.0 / si) : 0.0f;
    }
    // kn limits k to the columns present in U, V and s. For 2x5 with full factors: ucols 2, n 5
    // and s.count 3 give kn = 2, so the extra s entry never indexes past U.
    const int kn = std::min(std::min(d.ucols, d.n), d.s.count);
    for (int i = 0; i < d.n; i++)
        for (int j = 0; j < d.m; j++)
            for (int k = 0; k < kn; k++) at(i, j) += inv.data[k] * d.V.at(i, k) * d.U.at(j, k);
}
