// BtMatrix3x3 and BtCoordSystem: products, inverses, edits, predicates, transforms and the
// printed forms. Rotations live in rotation.cpp.
#include "toolkit/matrix.h"

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>

// Constant-initialised aggregates: usable from any static initialiser.
const BtMatrix3x3 BtMatrix3x3::identity = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
// Row 3 is a zero origin and column 3 is (0, 0, 0, 1), so the identity passes isAffine and
// isNormalized and its rigid, affine and orthogonal inverses are the identity again.
const BtCoordSystem BtCoordSystem::identity = {
    {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
// A reference, not a second matrix: it names the same object as BtCoordSystem::identity.
const BtCoordSystem& BtCoordSystemIdentity = BtCoordSystem::identity;

namespace {

// Forwards to setProduct, which buffers the result, so out may be the same object as a or b.
void multiplyCoordSystems(BtCoordSystem& out, const BtCoordSystem& a, const BtCoordSystem& b) {
    out.setProduct(a, b);
}

// Tries float first. Squares that overflow to infinity, or that fall below FLT_MIN (zero, denormal
// or underflowed), fail the range test and are redone in double. Example: (1e-25, 0, 0) squares to
// 0 in float but to 1e-50 in double, giving 1e-25. A NaN element fails both comparisons and comes
// back NaN. A zero row returns 0.
inline float rowLength3(const float* r) {
    const float squares = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
    // The test passes only finite, normal sums, so the float square root is exact enough.
    if (squares >= FLT_MIN && squares <= FLT_MAX) return std::sqrt(squares);
    // Overflowed or lost its digits in float: double holds the square of every float.
    const double a = r[0], b = r[1], c = r[2];
    return static_cast<float>(std::sqrt(a * a + b * b + c * c));
}

// Absolute and inclusive tolerance; a NaN on either side makes the difference NaN, and the
// comparison then fails.
inline bool within(float a, float b, float tol) {
    return std::fabs(a - b) <= tol;
}

}  // namespace

// Not const: every caller of BtCoordSystemMultiply goes through whatever this pointer holds,
// initially the setProduct wrapper.
BtCoordSystemMultiplyFunc BtCoordSystemMultiply = &multiplyCoordSystems;

// ---------------------------------------------------------------- BtMatrix3x3

void BtMatrix3x3::setDiagonal(float v) {
    for (auto& row : m)
        for (float& e : row) e = 0.0f;
    // Applied after zeroing, so setDiagonal(1) yields the identity and setDiagonal(0) the zero
    // matrix.
    m[0][0] = m[1][1] = m[2][2] = v;
}

void BtMatrix3x3::setDiagonalElements(float v) {
    m[0][0] = m[1][1] = m[2][2] = v;
}

void BtMatrix3x3::setProduct(const BtMatrix3x3& a, const BtMatrix3x3& b) {
    // Results go to t first. If b is this, writing row 0 directly would change b.m[0], which rows
    // 1 and 2 still read.
    float t[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = t[r][c];
}

void BtMatrix3x3::setTranspose(const BtMatrix3x3& src) {
    // Works from a copy: transposing in place would overwrite m[0][1] with m[1][0] and later read
    // that overwritten value back into m[1][0].
    const BtMatrix3x3 s = src;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = s.m[c][r];
}

void BtMatrix3x3::transpose() {
    setTranspose(*this);
}

// Each element reads only its own source element, so src may be this without a copy.
void BtMatrix3x3::setScaled(const BtMatrix3x3& src, float s) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = src.m[r][c] * s;
}

BtMatrix3x3& BtMatrix3x3::operator*=(float s) {
    setScaled(*this, s);
    return *this;
}

void BtMatrix3x3::setSum(const BtMatrix3x3& a, const BtMatrix3x3& b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = a.m[r][c] + b.m[r][c];
}

void BtMatrix3x3::setDifference(const BtMatrix3x3& a, const BtMatrix3x3& b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = a.m[r][c] - b.m[r][c];
}

BtMatrix3x3& BtMatrix3x3::operator+=(const BtMatrix3x3& b) {
    setSum(*this, b);
    return *this;
}

// Adds v to all nine elements, not only the diagonal. Example: identity plus 1 gives 2 on the
// diagonal and 1 elsewhere.
void BtMatrix3x3::setSum(const BtMatrix3x3& src, float v) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = src.m[r][c] + v;
}

void BtMatrix3x3::setDifference(const BtMatrix3x3& src, float v) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = src.m[r][c] - v;
}

float BtMatrix3x3::determinant() const {
    // Expansion along row 0. The middle cofactor's sign is folded into its order (m12·m20 −
    // m10·m22), which matches the cyclic indexing that setInverse uses.
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) + m[0][1] * (m[1][2] * m[2][0] - m[1][0] * m[2][2]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

void BtMatrix3x3::setInverse(const BtMatrix3x3& src) {
    // The determinant is taken before anything is written; the copy s lets src be this.
    const float det = src.determinant();
    const BtMatrix3x3 s = src;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Cofactor K[j][i], indices modulo 3.
            const int r1 = (j + 1) % 3, r2 = (j + 2) % 3;
            const int c1 = (i + 1) % 3, c2 = (i + 2) % 3;
            const float k = s.m[r1][c1] * s.m[r2][c2] - s.m[r1][c2] * s.m[r2][c1];
            // Writing K[j][i] into [i][j] transposes the cofactor matrix, so the result is the
            // adjugate over det. A zero det gives infinities, or NaN where the cofactor is also 0.
            m[i][j] = k / det;
        }
    }
}

void BtMatrix3x3::setInverseOrthogonal(const BtMatrix3x3& src) {
    // Lengths come from src before the assignment. With M = D·Q (D the row lengths, Q
    // orthonormal), the steps build Qᵀ·D⁻¹: divide the rows, transpose, then scale the columns.
    const float l[3] = {rowLength3(src.m[0]), rowLength3(src.m[1]), rowLength3(src.m[2])};
    *this = src;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] /= l[r];
    transpose();
    for (int c = 0; c < 3; ++c) {
        const float inv = 1.0f / l[c];
        // Example: rows (2,0,0), (0,3,0), (0,0,1) normalise to the identity, and the column
        // scaling then gives diag(0.5, 1/3, 1). A zero-length row makes its elements NaN.
        for (int r = 0; r < 3; ++r) m[r][c] *= inv;
    }
}

void BtMatrix3x3::setInverseOrthogonal() {
    setInverseOrthogonal(*this);
}

void BtMatrix3x3::scaleGlobal(float sx, float sy, float sz) {
    for (int r = 0; r < 3; ++r) {
        // Scales columns, so each row, being a frame axis, keeps its direction but changes its
        // parent components.
        m[r][0] *= sx;
        m[r][1] *= sy;
        m[r][2] *= sz;
    }
}

void BtMatrix3x3::scaleAlong(const BtPoint& v) {
    // Worked in double along the unit direction: in float a very short or very long vector
    // (a length of 1e-40, or one whose square overflows) turned (L - 1) / L or L * L into an
    // infinity, or its square into 0, where the scaling is plainly finite.
    const double x = v.x, y = v.y, z = v.z;
    // A zero vector gives len 0, so the unit components are 0/0 = NaN and every element becomes
    // NaN.
    const double len = std::sqrt(x * x + y * y + z * z);
    const double ux = x / len, uy = y / len, uz = z / len;
    // Each row is split into its part across the direction and its part along it, and the
    // latter scaled by L: the across part taken first keeps a tiny L from vanishing in 1 + (L - 1).
    for (int r = 0; r < 3; ++r) {
        // d is the row's component along u. The row becomes (row − d·u) + L·d·u, that is row·(I +
        // (L − 1)·u·uᵀ).
        const double d = m[r][0] * ux + m[r][1] * uy + m[r][2] * uz;
        const double along = d * len;
        // Example: v = (2, 0, 0), row (1, 1, 0): u = (1, 0, 0), d = 1, along = 2, and the row
        // becomes (2, 1, 0).
        m[r][0] = static_cast<float>((m[r][0] - d * ux) + along * ux);
        m[r][1] = static_cast<float>((m[r][1] - d * uy) + along * uy);
        m[r][2] = static_cast<float>((m[r][2] - d * uz) + along * uz);
    }
}

bool BtMatrix3x3::operator==(const BtMatrix3x3& o) const {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(m[r][c] == o.m[r][c])) return false;
    return true;
}

bool BtMatrix3x3::isNear(const BtMatrix3x3& o) const {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!within(m[r][c], o.m[r][c], 1e-4f)) return false;
    return true;
}

bool BtMatrix3x3::isValid() const {
    for (const auto& row : m)
        for (float e : row)
            if (std::isnan(e)) return false;
    return true;
}

bool BtMatrix3x3::hasUnitRows() const {
    for (const auto& row : m)
        if (!(std::fabs(rowLength3(row) - 1.0f) < 1e-4f)) return false;
    return true;
}

bool BtMatrix3x3::hasOrthogonalRows() const {
    BtPoint n[3];
    for (int r = 0; r < 3; ++r) {
        // Rows are normalised first, so their lengths do not matter. A zero row divides to NaN,
        // and its dot products then fail the <= tests.
        const float l = rowLength3(m[r]);
        n[r] = BtPoint(m[r][0] / l, m[r][1] / l, m[r][2] / l);
    }
    return std::fabs(n[0].dot(n[1])) <= 1e-4f && std::fabs(n[0].dot(n[2])) <= 1e-4f &&
           std::fabs(n[1].dot(n[2])) <= 1e-4f;
}

bool BtMatrix3x3::isRightHanded() const {
    BtPoint c;
    BtCross(&c, BtPoint(m[0][0], m[0][1], m[0][2]), BtPoint(m[1][0], m[1][1], m[1][2]));
    // A triple product of 0 (coplanar or zero rows) or a negative one (left-handed) gives false.
    return c.dot(BtPoint(m[2][0], m[2][1], m[2][2])) > 0.0f;
}

void BtTransformVector(BtPoint* out, const BtPoint& v, const BtMatrix3x3& m) {
    // Row vector times matrix: each output component is v dotted with a column of m. All three are
    // computed before out->set, so out may be &v.
    const float x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0];
    const float y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1];
    const float z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2];
    out->set(x, y, z);
}

void BtTransformVectorByTranspose(BtPoint* out, const BtMatrix3x3& m, const BtPoint& v) {
    // Each output component is a row of m dotted with v, the same as v·mᵀ; an orthonormal m undoes
    // BtTransformVector.
    const float x = m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z;
    const float y = m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z;
    const float z = m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z;
    out->set(x, y, z);
}

namespace {

// "[" then each element in a field of 14 followed by two blanks, "]", flush.
void printRow(std::ostream& os, const float* row, int n) {
    os << "[";
    // setw applies only to the next insertion, so it is repeated for each element.
    for (int c = 0; c < n; ++c) os << std::setw(14) << row[c] << "  ";
    os << "]" << std::flush;
}

void printRows(std::ostream& os, const float* rows, int n) {
    os << "[\n";
    for (int r = 0; r < n; ++r) {
        // Later rows start on a new line, indented one blank under the opening bracket.
        if (r > 0) os << "\n ";
        // Rows are contiguous in memory, so row r of an n×n matrix starts n·r floats after the
        // first element.
        printRow(os, rows + r * n, n);
    }
    os << "\n]" << std::flush;
}

// Unlike printRows: default float formatting with no field width and no flush, each row on its own
// line, and a blank line before the closing bracket.
void streamRows(std::ostream& os, const float* rows, int n) {
    os << "[\n";
    for (int r = 0; r < n; ++r) {
        os << "  [ ";
        for (int c = 0; c < n; ++c) os << rows[r * n + c] << " ";
        os << "]\n";
    }
    os << "\n]";
}

}  // namespace

void BtPrintMatrix3x3(const BtMatrix3x3& m, std::ostream& os) {
    printRows(os, &m.m[0][0], 3);
}

std::ostream& operator<<(std::ostream& os, const BtMatrix3x3& m) {
    streamRows(os, &m.m[0][0], 3);
    return os;
}

// ---------------------------------------------------------------- BtCoordSystem

void BtCoordSystem::setDiagonal(float v) {
    for (auto& row : m)
        for (float& e : row) e = 0.0f;
    // Sets all four diagonal elements, so m[3][3] becomes v as well and not 1.
    m[0][0] = m[1][1] = m[2][2] = m[3][3] = v;
}

void BtCoordSystem::setDiagonalElements(float v) {
    m[0][0] = m[1][1] = m[2][2] = m[3][3] = v;
}

void BtCoordSystem::setProduct(const BtCoordSystem& a, const BtCoordSystem& b) {
    // Full 4x4 product including column 3, buffered as in the 3x3 form, so a or b may be this.
    float t[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = t[r][c];
}

void BtCoordSystem::postMultiply(const BtCoordSystem& other) {
    // Only other's upper-left block and row 3 are read, and column 3 of this is never written.
    // This equals the full product when both frames have column 3 = (0, 0, 0, 1). The copy o lets
    // other be this.
    const BtCoordSystem o = other;
    for (int r = 0; r < 4; ++r) {
        // The row's x, y, z are read before the row is overwritten.
        const float x = m[r][0], y = m[r][1], z = m[r][2];
        for (int c = 0; c < 3; ++c) {
            float v = x * o.m[0][c] + y * o.m[1][c] + z * o.m[2][c];
            // Only the origin row picks up other's origin, as though m[3][3] were 1; the axis rows
            // are directions and take no translation.
            if (r == 3) v += o.m[3][c];
            m[r][c] = v;
        }
    }
}

void BtCoordSystem::setTranspose(const BtCoordSystem& src) {
    const BtCoordSystem s = src;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = s.m[c][r];
}

void BtCoordSystem::transpose() {
    setTranspose(*this);
}

BtCoordSystem& BtCoordSystem::operator*=(float s) {
    // All sixteen elements are scaled, column 3 and m[3][3] included.
    for (auto& row : m)
        for (float& e : row) e *= s;
    return *this;
}

void BtCoordSystem::setSum(const BtCoordSystem& a, const BtCoordSystem& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = a.m[r][c] + b.m[r][c];
}

void BtCoordSystem::setDifference(const BtCoordSystem& a, const BtCoordSystem& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = a.m[r][c] - b.m[r][c];
}

// Adds v to all sixteen elements, so column 3 stops being (0, 0, 0, 1) unless v is 0.
void BtCoordSystem::setSum(const BtCoordSystem& src, float v) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = src.m[r][c] + v;
}

void BtCoordSystem::getRotation(BtMatrix3x3* out) const {
    // Only the 3x3 axis block: the origin and column 3 are left out.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out->m[r][c] = m[r][c];
}

void BtCoordSystem::setRotation(const BtMatrix3x3& rot) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = rot.m[r][c];
}

void BtCoordSystem::setRotationAndOrigin(const BtMatrix3x3& rot, const BtPoint& o) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[r][c] = rot.m[r][c];
        // Column 3 of the axis rows is forced to 0 and m[3][3] to 1, which makes the frame affine
        // whatever it held before.
        m[r][3] = 0.0f;
    }
    m[3][0] = o.x;
    m[3][1] = o.y;
    m[3][2] = o.z;
    m[3][3] = 1.0f;
}

void BtCoordSystem::getOrigin(BtPoint* out) const {
    out->set(m[3][0], m[3][1], m[3][2]);
}

void BtGetOrigin(BtPoint* out, const BtCoordSystem& m) {
    m.getOrigin(out);
}

void BtCoordSystem::setOrigin(const BtPoint& o) {
    // m[3][3] is not touched.
    m[3][0] = o.x;
    m[3][1] = o.y;
    m[3][2] = o.z;
}

void BtCoordSystem::translateLocalX(float d) {
    // Adds d times axis 0 to row 3 in all four columns, which is T·M. Example: with axis 0 = (0,
    // 1, 0, 0), translateLocalX(2) moves the origin 2 along the parent's y. Column 3 of an affine
    // frame's axis is 0, so m[3][3] stays 1.
    for (int c = 0; c < 4; ++c) m[3][c] += d * m[0][c];
}

void BtCoordSystem::translateLocalY(float d) {
    for (int c = 0; c < 4; ++c) m[3][c] += d * m[1][c];
}

void BtCoordSystem::translateLocalZ(float d) {
    for (int c = 0; c < 4; ++c) m[3][c] += d * m[2][c];
}

void BtCoordSystem::translateLocal(float x, float y, float z) {
    // The x, y and z moves together, each along its own axis row.
    for (int c = 0; c < 4; ++c) m[3][c] += x * m[0][c] + y * m[1][c] + z * m[2][c];
}

void BtCoordSystem::translateLocal(const BtPoint& v) {
    translateLocal(v.x, v.y, v.z);
}

void BtCoordSystem::translateGlobalX(float d) {
    // Column 0 += d · column 3 over every row. In an affine frame only row 3 has a nonzero column
    // 3, so only the origin's x moves; a projective frame changes in every row.
    for (auto& row : m) row[0] += d * row[3];
}

void BtCoordSystem::translateGlobalY(float d) {
    for (auto& row : m) row[1] += d * row[3];
}

void BtCoordSystem::translateGlobalZ(float d) {
    for (auto& row : m) row[2] += d * row[3];
}

void BtCoordSystem::translateGlobal(float x, float y, float z) {
    for (auto& row : m) {
        row[0] += row[3] * x;
        row[1] += row[3] * y;
        row[2] += row[3] * z;
    }
}

void BtCoordSystem::translateGlobal(const BtPoint& v) {
    translateGlobal(v.x, v.y, v.z);
}

void BtCoordSystem::scaleLocal(float sx, float sy, float sz) {
    // Scales the axis rows across all four columns; the origin row is untouched.
    for (int c = 0; c < 4; ++c) {
        m[0][c] *= sx;
        m[1][c] *= sy;
        m[2][c] *= sz;
    }
}

void BtCoordSystem::scaleLocal(const BtPoint& s) {
    scaleLocal(s.x, s.y, s.z);
}

void BtCoordSystem::scaleGlobal(float sx, float sy, float sz) {
    // Every row is scaled, the origin included; column 3 keeps its values.
    for (auto& row : m) {
        row[0] *= sx;
        row[1] *= sy;
        row[2] *= sz;
    }
}

void BtCoordSystem::scaleGlobal(const BtPoint& s) {
    scaleGlobal(s.x, s.y, s.z);
}

void BtCoordSystem::pivotAbout(const BtPoint& v) {
    // translateLocal(-v) forms T(−v)·M, and translateGlobal(v) then multiplies by T(v). Example: M
    // = diag(2, 2, 2, 1), v = (1, 0, 0) gives origin (−1, 0, 0), so the point (1, 0, 0) maps to
    // itself.
    translateLocal(-v);
    translateGlobal(v);
}

void BtCoordSystem::setInverse(const BtCoordSystem& src) {
    const float(&a)[4][4] = src.m;
    // All sixteen inputs are copied into locals before any write, so src may be this.
    const float m00 = a[0][0], m01 = a[0][1], m02 = a[0][2], m03 = a[0][3];
    const float m10 = a[1][0], m11 = a[1][1], m12 = a[1][2], m13 = a[1][3];
    const float m20 = a[2][0], m21 = a[2][1], m22 = a[2][2], m23 = a[2][3];
    const float m30 = a[3][0], m31 = a[3][1], m32 = a[3][2], m33 = a[3][3];

    // The six 2x2 minors of rows 0 and 1 (s) and their complements in rows 2 and 3 (c) together
    // give both the determinant and every cofactor.
    const float s01 = m00 * m11 - m01 * m10, s02 = m00 * m12 - m02 * m10;
    const float s03 = m00 * m13 - m03 * m10, s12 = m01 * m12 - m02 * m11;
    const float s13 = m01 * m13 - m03 * m11, s23 = m02 * m13 - m03 * m12;
    const float c01 = m20 * m31 - m21 * m30, c02 = m20 * m32 - m22 * m30;
    const float c03 = m20 * m33 - m23 * m30, c12 = m21 * m32 - m22 * m31;
    const float c13 = m21 * m33 - m23 * m31, c23 = m22 * m33 - m23 * m32;

    // Laplace expansion over the six complementary pairs; a singular src makes det 0 and every
    // element non-finite.
    const float det = s01 * c23 - s02 * c13 + s03 * c12 + s12 * c03 - s13 * c02 + s23 * c01;

    // Each element is an adjugate entry, a 3x3 cofactor of the transposed matrix written with the
    // shared minors, divided by det.
    m[0][0] = (m11 * c23 - m12 * c13 + m13 * c12) / det;
    m[0][1] = (-m01 * c23 + m02 * c13 - m03 * c12) / det;
    m[0][2] = (m31 * s23 - m32 * s13 + m33 * s12) / det;
    m[0][3] = (-m21 * s23 + m22 * s13 - m23 * s12) / det;
    m[1][0] = (-m10 * c23 + m12 * c03 - m13 * c02) / det;
    m[1][1] = (m00 * c23 - m02 * c03 + m03 * c02) / det;
    m[1][2] = (-m30 * s23 + m32 * s03 - m33 * s02) / det;
    m[1][3] = (m20 * s23 - m22 * s03 + m23 * s02) / det;
    m[2][0] = (m10 * c13 - m11 * c03 + m13 * c01) / det;
    m[2][1] = (-m00 * c13 + m01 * c03 - m03 * c01) / det;
    m[2][2] = (m30 * s13 - m31 * s03 + m33 * s01) / det;
    m[2][3] = (-m20 * s13 + m21 * s03 - m23 * s01) / det;
    m[3][0] = (-m10 * c12 + m11 * c02 - m12 * c01) / det;
    m[3][1] = (m00 * c12 - m01 * c02 + m02 * c01) / det;
    m[3][2] = (-m30 * s12 + m31 * s02 - m32 * s01) / det;
    m[3][3] = (m20 * s12 - m21 * s02 + m22 * s01) / det;
}

namespace {

// Determinant of the sub-matrix named by lists of rows and columns, by expansion along the
// first listed row.
float subDeterminant(const float (&a)[4][4], const int* rows, const int* cols, int n) {
    // Base of the recursion: a 1x1 sub-matrix is its own element.
    if (n == 1) return a[rows[0]][cols[0]];
    float sum = 0.0f;
    int subRows[3], subCols[3];
    // Every minor drops the first listed row; n is at most 4, so three slots hold the remaining
    // rows.
    for (int i = 1; i < n; ++i) subRows[i - 1] = rows[i];
    for (int k = 0; k < n; ++k) {
        int w = 0;
        for (int c = 0; c < n; ++c)
            if (c != k) subCols[w++] = cols[c];
        const float minor = subDeterminant(a, subRows, subCols, n - 1);
        // The sign alternates with k, the position among the listed columns, not with the column's
        // number. That is right because the sign depends on the element's place in the sub-matrix.
        sum += a[rows[0]][cols[k]] * ((k % 2 == 0) ? minor : -minor);
    }
    return sum;
}

// The signed minor after striking row i and column j. Example: (0, 1) keeps rows 1–3 and columns
// 0, 2, 3 and negates their determinant.
float cofactorOf(const float (&a)[4][4], int i, int j) {
    int rows[3], cols[3];
    int w = 0;
    for (int r = 0; r < 4; ++r)
        if (r != i) rows[w++] = r;
    w = 0;
    for (int c = 0; c < 4; ++c)
        if (c != j) cols[w++] = c;
    const float minor = subDeterminant(a, rows, cols, 3);
    return ((i + j) % 2 == 0) ? minor : -minor;
}

}  // namespace

float BtCoordSystem::determinant() const {
    // The identity index lists make the whole matrix the sub-matrix.
    static const int all[4] = {0, 1, 2, 3};
    return subDeterminant(m, all, all, 4);
}

float BtCoordSystem::cofactor(int i, int j) const {
    // An element outside the matrix has no cofactor: NaN, like any other degenerate input.
    if (i < 0 || i > 3 || j < 0 || j > 3) return std::numeric_limits<float>::quiet_NaN();
    return cofactorOf(m, i, j);
}

void BtCoordSystem::invertByCofactors() {
    // The cofactor of the transpose at (i, j) equals the original's cofactor at (j, i), so after
    // transposing, each t element is an adjugate entry over det.
    const float det = determinant();
    transpose();
    // The results are buffered because every cofactor reads the other rows of m, which must stay
    // unchanged until all sixteen are done. A singular matrix divides by zero.
    float t[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t[i][j] = cofactorOf(m, i, j) / det;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = t[i][j];
}

void BtCoordSystem::adjugate() {
    // The same steps as invertByCofactors without the division, so the result equals determinant()
    // times the inverse.
    transpose();
    float t[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) t[i][j] = cofactorOf(m, i, j);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = t[i][j];
}

void BtCoordSystem::setRigidInverse(const BtCoordSystem& src) {
    // The copy lets src be this. The block is taken as orthonormal, so its inverse is its
    // transpose, and src's column 3 is ignored.
    const BtCoordSystem s = src;
    const float ox = s.m[3][0], oy = s.m[3][1], oz = s.m[3][2];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[r][c] = s.m[c][r];
        m[r][3] = 0.0f;
    }
    // The new origin is −o·Rᵀ: component c is o dotted with axis row c. Example: identity axes and
    // origin (1, 2, 3) give (−1, −2, −3).
    for (int c = 0; c < 3; ++c) m[3][c] = -(ox * s.m[c][0] + oy * s.m[c][1] + oz * s.m[c][2]);
    m[3][3] = 1.0f;
}

void BtCoordSystem::setRigidInverse() {
    setRigidInverse(*this);
}

void BtCoordSystem::setInverseOrthogonal(const BtCoordSystem& src) {
    // With the block D·Q, normalising gives Q, the rigid inverse gives Qᵀ with origin −o·Qᵀ, and
    // scaling the columns by 1/l applies D⁻¹ to both, the origin included.
    const float l[3] = {rowLength3(src.m[0]), rowLength3(src.m[1]), rowLength3(src.m[2])};
    *this = src;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] /= l[r];
    setRigidInverse();
    const float inv[3] = {1.0f / l[0], 1.0f / l[1], 1.0f / l[2]};
    // Example: diag(2, 2, 2) with origin (4, 0, 0) normalises to the identity, inverts to origin
    // (−4, 0, 0), and scales to (−2, 0, 0), since x maps to (x − 4)/2.
    for (auto& row : m)
        for (int c = 0; c < 3; ++c) row[c] *= inv[c];
}

void BtCoordSystem::setInverseOrthogonal() {
    setInverseOrthogonal(*this);
}

void BtCoordSystem::setInverseAffine(const BtCoordSystem& src) {
    BtMatrix3x3 block, inv;
    // A singular block makes inv non-finite, and the whole result with it.
    src.getRotation(&block);
    inv.setInverse(block);
    // The origin is read before any write, so src may be this; src's column 3 is ignored.
    const float ox = src.m[3][0], oy = src.m[3][1], oz = src.m[3][2];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m[r][c] = inv.m[r][c];
        m[r][3] = 0.0f;
    }
    // The origin is −o·B⁻¹, the affine counterpart of the rigid form, which uses the transpose.
    for (int c = 0; c < 3; ++c) m[3][c] = -(ox * inv.m[0][c] + oy * inv.m[1][c] + oz * inv.m[2][c]);
    m[3][3] = 1.0f;
}

bool BtCoordSystem::operator==(const BtCoordSystem& o) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(m[r][c] == o.m[r][c])) return false;
    return true;
}

bool BtCoordSystem::isNear(const BtCoordSystem& o) const {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!within(m[r][c], o.m[r][c], 1e-4f)) return false;
    return true;
}

bool BtCoordSystem::isValid() const {
    for (const auto& row : m)
        for (float e : row)
            if (std::isnan(e)) return false;
    return true;
}

bool BtCoordSystem::isAffine() const {
    // Exact comparisons; −0.0 equals 0.0, so it passes.
    return isValid() && m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f;
}

bool BtCoordSystem::isNormalized() const {
    // Orthogonality is not checked: skewed unit axes still count as normalised.
    if (!(m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f)) return false;
    for (int r = 0; r < 3; ++r)
        if (!(std::fabs(rowLength3(m[r]) - 1.0f) < 1e-4f)) return false;
    return true;
}

bool BtCoordSystem::hasOrthogonalAxes() const {
    BtMatrix3x3 block;
    // Only the axis block is checked; the origin and column 3 do not matter.
    getRotation(&block);
    return block.hasOrthogonalRows();
}

void BtTransformPoint(BtPoint* out, const BtPoint& p, const BtCoordSystem& m) {
    const auto& a = m.m;
    const float x = p.x * a[0][0] + p.y * a[1][0] + p.z * a[2][0] + a[3][0];
    const float y = p.x * a[0][1] + p.y * a[1][1] + p.z * a[2][1] + a[3][1];
    const float z = p.x * a[0][2] + p.y * a[1][2] + p.z * a[2][2] + a[3][2];
    // For an affine frame w is 1. When w is 0 the division gives infinities or NaN.
    const float w = p.x * a[0][3] + p.y * a[1][3] + p.z * a[2][3] + a[3][3];
    // All four sums are taken before out->set, so out may be &p.
    out->set(x / w, y / w, z / w);
}

void BtTransformPointByTranspose(BtPoint* out, const BtCoordSystem& m, const BtPoint& p) {
    const auto& a = m.m;
    const float x = a[0][0] * p.x + a[0][1] * p.y + a[0][2] * p.z + a[0][3];
    const float y = a[1][0] * p.x + a[1][1] * p.y + a[1][2] * p.z + a[1][3];
    const float z = a[2][0] * p.x + a[2][1] * p.y + a[2][2] * p.z + a[2][3];
    const float w = a[3][0] * p.x + a[3][1] * p.y + a[3][2] * p.z + a[3][3];
    out->set(x / w, y / w, z / w);
}

void BtTransformVector4(float out[4], const float v[4], const BtCoordSystem& m) {
    float t[4];
    // The product is built in t first, so out may be v. A w of 0 gives a direction that the origin
    // row does not move.
    for (int c = 0; c < 4; ++c) t[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + v[3] * m.m[3][c];
    BtCopyVector4(out, t);
}

void BtTransformVector4ByTranspose(float out[4], const BtCoordSystem& m, const float v[4]) {
    float t[4];
    // Each component is a row of m dotted with v; buffered like the untransposed form.
    for (int r = 0; r < 4; ++r) t[r] = m.m[r][0] * v[0] + m.m[r][1] * v[1] + m.m[r][2] * v[2] + m.m[r][3] * v[3];
    BtCopyVector4(out, t);
}

void BtCopyVector4(float out[4], const float v[4]) {
    // The two may overlap: all four are read before the first is written.
    const float t[4] = {v[0], v[1], v[2], v[3]};
    for (int i = 0; i < 4; ++i) out[i] = t[i];
}

void BtPrintCoordSystem(const BtCoordSystem& m, std::ostream& os) {
    // BtCoordSystem and BtMatrix3x3 share the row printers; only the width n differs.
    printRows(os, &m.m[0][0], 4);
}

std::ostream& operator<<(std::ostream& os, const BtCoordSystem& m) {
    streamRows(os, &m.m[0][0], 4);
    return os;
}
