// Rotation edits of BtMatrix3x3 and BtCoordSystem, rotation orders, Euler angles and their
// continuity, rotation vectors, quaternions and re-orthonormalisation.
#include "toolkit/rotation.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "toolkit/signal_cleanup.h"

namespace {

// Float pi, pi/2 and 2·pi are used by the angle branches and wraps below; the double 2·pi is kept
// apart so that wrapTurns works out its whole turns without float rounding of the divisor.
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
constexpr double kTwoPiDouble = 6.283185307179586;

// Both tables are indexed by the BtRotationOrder code. kOrderAxes lists the axes (1 x, 2 y, 3 z)
// in the order BtEulerToMatrix3x3 multiplies them in.
const char* const kOrderNames[6] = {"xyz", "yzx", "zxy", "xzy", "yxz", "zyx"};
const int kOrderAxes[6][3] = {{1, 2, 3}, {2, 3, 1}, {3, 1, 2}, {1, 3, 2}, {2, 1, 3}, {3, 2, 1}};

// gContinuityMode 1 selects the half-plane rule in continuousSequence; any other value selects the
// nearest of the two equivalent triples. Both values are process-wide and are changed only through
// the setters below.
int gContinuityMode = 1;
int gContinuityParam = 438;

// atan2 in double, rounded to float.
inline float atan2f64(float y, float x) {
    // The double evaluation gives angles rounded once to float, which the Euler decomposition
    // relies on near its branch thresholds.
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

// Pre-multiplication by an elementary rotation recombines two rows:
// row i := c·row i + s·row j, row j := -s·row i + c·row j, over `cols` columns.
inline void recombineRows(float* base, int stride, int cols, int i, int j, float c, float s) {
    // Both old entries of a column are read before either is written, so the two rows are updated
    // in place without a scratch copy. Example with c = 0, s = 1: row i becomes the old row j and
    // row j becomes minus the old row i.
    float* ri = base + i * stride;
    float* rj = base + j * stride;
    for (int k = 0; k < cols; ++k) {
        const float a = ri[k], b = rj[k];
        ri[k] = c * a + s * b;
        rj[k] = -s * a + c * b;
    }
}

// Post-multiplication recombines two columns over `rows` rows:
// column i := c·column i - s·column j, column j := s·column i + c·column j.
inline void recombineColumns(float* base, int stride, int rows, int i, int j, float c, float s) {
    // As in recombineRows, each row's pair is saved before it is overwritten, so the update is in
    // place.
    for (int r = 0; r < rows; ++r) {
        float* row = base + r * stride;
        const float a = row[i], b = row[j];
        row[i] = c * a - s * b;
        row[j] = s * a + c * b;
    }
}

// The axis pair (i, j) that an elementary rotation about axis (0 x, 1 y, 2 z) recombines,
// ordered so that the formulas above give Rx, Ry and Rz of the row form.
constexpr int kPairI[3] = {1, 2, 0};
// The pairs are cyclic: x recombines (1, 2), y recombines (2, 0) and z recombines (0, 1). Because
// of this, every axis gets the same sign convention, with m[i][j] = s.
constexpr int kPairJ[3] = {2, 0, 1};

// Row-form rotation about a unit axis u by a.
void axisAngleMatrix(BtMatrix3x3* r, const BtPoint& u, float a) {
    // The input u must already be unit length, because no normalisation is done here. The entry
    // signs match elementaryRotation. For example, u = (1, 0, 0) gives m[1][2] = s and m[2][1] =
    // −s, exactly as elementaryRotation(x) does.
    const float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    const float x = u.x, y = u.y, z = u.z;
    r->m[0][0] = t * x * x + c;
    r->m[0][1] = t * x * y + z * s;
    r->m[0][2] = t * x * z - y * s;
    r->m[1][0] = t * x * y - z * s;
    r->m[1][1] = t * y * y + c;
    r->m[1][2] = t * y * z + x * s;
    r->m[2][0] = t * x * z + y * s;
    r->m[2][1] = t * y * z - x * s;
    r->m[2][2] = t * z * z + c;
}

// Elementary rotation about axis number 1 to 3; any other number gives the identity.
void elementaryRotation(BtMatrix3x3* r, int axis, float a) {
    // The identity is written first, so an invalid axis returns early with a defined matrix, and a
    // valid one only has to overwrite its 2×2 block.
    r->setDiagonal(1.0f);
    if (axis < 1 || axis > 3) return;
    const float c = std::cos(a), s = std::sin(a);
    const int i = kPairI[axis - 1], j = kPairJ[axis - 1];
    r->m[i][i] = c;
    r->m[i][j] = s;
    r->m[j][i] = -s;
    r->m[j][j] = c;
}

inline bool validAxis(int a) {
    return a >= 1 && a <= 3;
}

// wrap(v, r) = v + 2·pi·floor((r - v)/(2·pi) + 0.5).
inline float wrapTurns(float v, float r) {
    // The result is v shifted by whole turns to lie within about half a turn of r. Example: v = 7,
    // r = 0 gives q = −1.114, floor(−0.614) = −1, and the result is 7 − 6.283 = 0.717.
    const float q = static_cast<float>(static_cast<double>(r - v) / kTwoPiDouble);
    const float f = std::floor(q + 0.5f);
    return static_cast<float>(static_cast<double>(v) + kTwoPiDouble * static_cast<double>(f));
}

// 1 inside (-pi/2, pi/2), -1 outside, 0 exactly at the gimbal position.
inline int middleClass(float v) {
    // The angle is first wrapped near 0, so values a full turn apart fall into the same class. For
    // example, v = 3 gives −1, and v = 3 + 2·pi also gives −1.
    const float w = wrapTurns(v, 0.0f);
    if (w > -kHalfPi && w < kHalfPi) return 1;
    if (w < -kHalfPi || w > kHalfPi) return -1;
    return 0;
}

// The continuity rule on triples in order sequence (first, middle, last).
void continuousSequence(float out[3], const float prev[3], const float cur[3]) {
    // alt is the other Euler triple that gives the same rotation: first and last turned by pi, and
    // the middle angle reflected about pi/2.
    const float alt[3] = {cur[0] + kPi, kPi - cur[1], cur[2] + kPi};
    if (gContinuityMode == 1) {
        const float* cand = cur;
        // Here the code switches to alt when the two middle classes are opposite, or when both are
        // 0, since then 0 == −0. The code keeps cur in every other case. Each angle is then
        // shifted by whole turns to the nearest value to prev.
        if (middleClass(prev[1]) == -middleClass(cur[1])) cand = alt;
        float r[3];
        for (int n = 0; n < 3; ++n) r[n] = wrapTurns(cand[n], prev[n]);
        // Results are collected in r before out is written, so out may be the same array as prev
        // or cur.
        for (int n = 0; n < 3; ++n) out[n] = r[n];
        return;
    }
    float a[3], b[3];
    float da = 0.0f, db = 0.0f;
    for (int n = 0; n < 3; ++n) {
        a[n] = BtWrapAngleNear(prev[n], cur[n]);
        b[n] = BtWrapAngleNear(prev[n], alt[n]);
        da += (a[n] - prev[n]) * (a[n] - prev[n]);
        db += (b[n] - prev[n]) * (b[n] - prev[n]);
    }
    // On a tie in squared distance, the wrapped current triple a is kept rather than the
    // alternative.
    const float* pick = (da <= db) ? a : b;
    for (int n = 0; n < 3; ++n) out[n] = pick[n];
}

// The entries are correct for a rotation only when q is unit length, because the diagonal uses 1 −
// 2(·) instead of w² terms. The layout matches the row form of axisAngleMatrix.
void quaternionToMatrix(BtMatrix3x3* r, const BtQuaternion& q) {
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    r->m[0][0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    r->m[0][1] = 2.0f * (x * y + w * z);
    r->m[0][2] = 2.0f * (x * z - w * y);
    r->m[1][0] = 2.0f * (x * y - w * z);
    r->m[1][1] = 1.0f - 2.0f * z * z - 2.0f * x * x;
    r->m[1][2] = 2.0f * (y * z + w * x);
    r->m[2][0] = 2.0f * (x * z + w * y);
    r->m[2][1] = 2.0f * (y * z - w * x);
    r->m[2][2] = 1.0f - 2.0f * x * x - 2.0f * y * y;
}

}  // namespace

// ---------------------------------------------------------------- rotation edits

void BtMatrix3x3::rotateLocalX(float a) {
    // Local edits pre-multiply: the elementary rotation times the matrix recombines rows, here
    // rows 1 and 2 for x.
    recombineRows(&m[0][0], 3, 3, 1, 2, std::cos(a), std::sin(a));
}
void BtMatrix3x3::rotateLocalY(float a) {
    recombineRows(&m[0][0], 3, 3, 2, 0, std::cos(a), std::sin(a));
}
void BtMatrix3x3::rotateLocalZ(float a) {
    recombineRows(&m[0][0], 3, 3, 0, 1, std::cos(a), std::sin(a));
}
// Global edits post-multiply: the matrix times the elementary rotation recombines columns.
void BtMatrix3x3::rotateGlobalX(float a) {
    recombineColumns(&m[0][0], 3, 3, 1, 2, std::cos(a), std::sin(a));
}
void BtMatrix3x3::rotateGlobalY(float a) {
    recombineColumns(&m[0][0], 3, 3, 2, 0, std::cos(a), std::sin(a));
}
void BtMatrix3x3::rotateGlobalZ(float a) {
    recombineColumns(&m[0][0], 3, 3, 0, 1, std::cos(a), std::sin(a));
}

// With stride 4, local edits touch only the first three columns of rows 0 to 2.
void BtCoordSystem::rotateLocalX(float a) {
    recombineRows(&m[0][0], 4, 3, 1, 2, std::cos(a), std::sin(a));
}
void BtCoordSystem::rotateLocalY(float a) {
    recombineRows(&m[0][0], 4, 3, 2, 0, std::cos(a), std::sin(a));
}
void BtCoordSystem::rotateLocalZ(float a) {
    recombineRows(&m[0][0], 4, 3, 0, 1, std::cos(a), std::sin(a));
}
// Global edits run over all four rows, so the fourth row is turned as well.
void BtCoordSystem::rotateGlobalX(float a) {
    recombineColumns(&m[0][0], 4, 4, 1, 2, std::cos(a), std::sin(a));
}
void BtCoordSystem::rotateGlobalY(float a) {
    recombineColumns(&m[0][0], 4, 4, 2, 0, std::cos(a), std::sin(a));
}
void BtCoordSystem::rotateGlobalZ(float a) {
    recombineColumns(&m[0][0], 4, 4, 0, 1, std::cos(a), std::sin(a));
}

// Unlike rotateLocalX, this form combines all four columns of the top three rows. The scratch t is
// needed because each new row reads all three old rows.
void BtCoordSystem::rotateLocal(const BtPoint& axis, float a) {
    BtMatrix3x3 r;
    axisAngleMatrix(&r, axis, a);
    float t[3][4];
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 4; ++c) t[i][c] = r.m[i][0] * m[0][c] + r.m[i][1] * m[1][c] + r.m[i][2] * m[2][c];
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 4; ++c) m[i][c] = t[i][c];
}

void BtCoordSystem::rotateGlobal(const BtPoint& axis, float a) {
    BtMatrix3x3 r;
    axisAngleMatrix(&r, axis, a);
    rotateGlobal(r);
}

// Only the 3×3 block that getRotation returns is pre-multiplied by r and stored back through
// setRotation.
void BtCoordSystem::rotateLocal(const BtMatrix3x3& r) {
    BtMatrix3x3 block;
    getRotation(&block);
    block.setProduct(r, block);
    setRotation(block);
}

// Each row's x, y and z are saved before the row is rewritten, so the row is post-multiplied by r
// in place.
void BtCoordSystem::rotateGlobal(const BtMatrix3x3& r) {
    const BtMatrix3x3 rr = r;
    for (auto& row : m) {
        const float x = row[0], y = row[1], z = row[2];
        for (int c = 0; c < 3; ++c) row[c] = x * rr.m[0][c] + y * rr.m[1][c] + z * rr.m[2][c];
    }
}

// ---------------------------------------------------------------- rotation orders

bool BtParseRotationOrder(BtRotationOrder* out, const BtStr& text) {
    // A null string gives false, and out is left untouched whenever no name matches. The match
    // ignores case, so "XYZ" gives code 0.
    if (text.isNull()) return false;
    for (int code = 0; code < 6; ++code) {
        if (text.compareNoCase(kOrderNames[code]) == 0) {
            *out = static_cast<BtRotationOrder>(code);
            return true;
        }
    }
    return false;
}

BtStr BtRotationOrderName(BtRotationOrder order) {
    const int code = static_cast<int>(order);
    // A code outside 0 to 5 gives an empty string rather than reading past the table.
    if (code < 0 || code > 5) return BtStr();
    return BtStr(kOrderNames[code]);
}

BtArray<int> BtRotationOrderAxes(BtRotationOrder order) {
    BtArray<int> axes(3);
    int code = static_cast<int>(order);
    if (code < 0 || code > 5) code = 5;  // callers never pass one; keep the contents defined
    for (int n = 0; n < 3; ++n) axes.data[n] = kOrderAxes[code][n];
    return axes;
}

// A triple with fewer than three entries, or one that matches none of the first five codes, gives
// BtRotationOrderZYX. This includes {3, 2, 1}, which is why the loop stops at 5.
BtRotationOrder BtRotationOrderFromAxes(const BtArray<int>& axes) {
    if (axes.count >= 3) {
        for (int code = 0; code < 5; ++code) {
            if (axes.data[0] == kOrderAxes[code][0] && axes.data[1] == kOrderAxes[code][1] &&
                axes.data[2] == kOrderAxes[code][2])
                return static_cast<BtRotationOrder>(code);
        }
    }
    return BtRotationOrderZYX;
}

// ---------------------------------------------------------------- Euler angles

void BtEulerToMatrix3x3(BtMatrix3x3* out, const float anglesArg[3], const int orderArg[3]) {
    // Copied first: the angles (or the order) may lie in the matrix being written.
    const float angles[3] = {anglesArg[0], anglesArg[1], anglesArg[2]};
    const int order[3] = {orderArg[0], orderArg[1], orderArg[2]};
    // An order entry outside 1 to 3 contributes no turn (never passed by callers).
    auto angleOf = [&](int axis) { return validAxis(axis) ? angles[axis - 1] : 0.0f; };
    // out starts as the first axis's rotation, and each later axis pre-multiplies it. For example,
    // order {1, 2, 3} ends as Rz·Ry·Rx.
    elementaryRotation(out, order[0], angleOf(order[0]));
    BtMatrix3x3 r;
    for (int n = 1; n < 3; ++n) {
        elementaryRotation(&r, order[n], angleOf(order[n]));
        out->setProduct(r, *out);
    }
}

// Missing angles become 0 and missing order entries become 0. An order entry of 0 adds the
// identity, so a short order gives fewer turns.
void BtEulerToMatrix3x3(BtMatrix3x3* out, const BtArray<float>& angles, const BtArray<int>& order) {
    float a[3] = {0.0f, 0.0f, 0.0f};
    int o[3] = {0, 0, 0};
    for (int n = 0; n < 3 && n < angles.count; ++n) a[n] = angles.data[n];
    for (int n = 0; n < 3 && n < order.count; ++n) o[n] = order.data[n];
    BtEulerToMatrix3x3(out, a, o);
}

void BtEulerToMatrix3x3(BtMatrix3x3* out, const BtPoint& angles, const BtArray<int>& order) {
    const float a[3] = {angles.x, angles.y, angles.z};
    int o[3] = {0, 0, 0};
    for (int n = 0; n < 3 && n < order.count; ++n) o[n] = order.data[n];
    BtEulerToMatrix3x3(out, a, o);
}

void BtMatrix3x3ToEuler(float angles[3], const int order[3], const BtMatrix3x3& mat) {
    const int a1 = order[0], a2 = order[1], a3 = order[2];
    // A repeated outer axis, such as {1, 2, 1}, is accepted and handled by the i == k branch. Only
    // neighbours that repeat are rejected.
    if (!validAxis(a1) || !validAxis(a2) || !validAxis(a3) || a1 == a2 || a2 == a3) {
        // Not an order (never passed by callers): defined contents instead of stray reads.
        angles[0] = angles[1] = angles[2] = 0.0f;
        return;
    }
    const auto& m = mat.m;
    const int i = a1 - 1, j = a2 - 1, k = a3 - 1;
    float first, middle, last;

    if (i != k) {
        // For three distinct axes, m[k][i] is the sine of the middle angle and s its cosine, so
        // the middle angle stays within [−pi/2, pi/2].
        const float s = std::sqrt(m[k][j] * m[k][j] + m[k][k] * m[k][k]);
        middle = atan2f64(m[k][i], s);
        const double v = m[k][i];
        // Within 45° of the gimbal position (v at or above 0.70711, close to sin 45°), first and
        // last are poorly separated. The code therefore takes their sum from better-conditioned
        // entries. When s is exactly 0, the sum is split evenly; for example, a sum of 1 gives
        // first = last = 0.5.
        if (v >= 0.70711) {
            const float sum = atan2f64(m[i][j] + m[j][k], m[j][j] - m[i][k]);
            first = (s != 0.0f) ? atan2f64(-m[k][j], m[k][k]) : sum / 2.0f;
            last = sum - first;
        } else if (!(v <= -0.70711)) {  // NaN comes here too
            first = atan2f64(-m[k][j], m[k][k]);
            last = atan2f64(-m[j][i], m[i][i]);
        } else {
            // This is the mirror case near −90°, where only the difference first − last is well
            // defined. With s = 0, first is set to diff/2 and last to −diff/2.
            const float diff = atan2f64(m[j][k] - m[i][j], m[j][j] + m[i][k]);
            first = (s != 0.0f) ? atan2f64(-m[k][j], m[k][k]) : diff / 2.0f;
            last = first - diff;
        }
    } else {
        const int h = 3 - i - j;
        const float s = std::sqrt(m[i][j] * m[i][j] + m[i][h] * m[i][h]);
        // For a repeated outer axis, m[i][i] is the cosine of the middle angle, so the middle
        // angle lies in [0, pi]. The same 0.70711 thresholds, on that cosine, pick the sum or
        // difference forms.
        middle = atan2f64(s, m[i][i]);
        const double v = m[i][i];
        if (v >= 0.70711) {
            const float sum = atan2f64(m[j][h] - m[h][j], m[j][j] + m[h][h]);
            first = (s != 0.0f) ? atan2f64(m[i][j], -m[i][h]) : sum / 2.0f;
            last = sum - first;
        } else if (!(v <= -0.70711)) {
            first = atan2f64(m[i][j], -m[i][h]);
            last = atan2f64(m[j][i], m[h][i]);
        } else {
            const float diff = atan2f64(m[j][h] + m[h][j], m[j][j] - m[h][h]);
            first = (s != 0.0f) ? atan2f64(m[i][j], -m[i][h]) : diff / 2.0f;
            last = first - diff;
        }
    }

    // Orders that are not cyclic, such as {1, 3, 2} or {1, 3, 1}, turn the other way, so all three
    // angles change sign. For {1, 3, 2}, 1 % 3 + 1 = 2 ≠ 3, so the signs flip.
    if (a2 != (a1 % 3) + 1) {
        first = -first;
        middle = -middle;
        last = -last;
    }
    // Angles are stored by axis rather than by position, so angles[0] is always the x angle
    // whatever the order.
    angles[a1 - 1] = first;
    angles[a2 - 1] = middle;
    angles[a3 - 1] = last;
}

void BtMatrix3x3ToEuler(const BtMatrix3x3& m, float angles[3], const int order[3]) {
    BtMatrix3x3ToEuler(angles, order, m);
}

void BtCoordSystemToEuler(const BtCoordSystem& cs, float angles[3], const int order[3]) {
    BtMatrix3x3 block;
    cs.getRotation(&block);
    BtMatrix3x3ToEuler(angles, order, block);
}

void BtEulerSetContinuityMode(int mode) {
    gContinuityMode = mode;
}
int BtEulerGetContinuityMode() {
    return gContinuityMode;
}
void BtEulerSetContinuityParam(int value) {
    gContinuityParam = value;
}
int BtEulerGetContinuityParam() {
    return gContinuityParam;
}

// previous and current are gathered into order sequence, made continuous, and scattered back by
// axis. Everything is read before out is written, so out may alias either input.
void BtMakeEulerContinuous(float out[3], const float previous[3], const float current[3], const int order[3]) {
    for (int n = 0; n < 3; ++n) {
        if (!validAxis(order[n])) {
            // Not an order: fall back to the stored sequence rather than index out of range.
            BtMakeEulerContinuous(out, previous, current);
            return;
        }
    }
    float p[3], c[3], r[3];
    for (int n = 0; n < 3; ++n) {
        p[n] = previous[order[n] - 1];
        c[n] = current[order[n] - 1];
    }
    continuousSequence(r, p, c);
    for (int n = 0; n < 3; ++n) out[order[n] - 1] = r[n];
}

// Copies are made here so that out may be the same array as previous or current.
void BtMakeEulerContinuous(float out[3], const float previous[3], const float current[3]) {
    const float p[3] = {previous[0], previous[1], previous[2]};
    const float c[3] = {current[0], current[1], current[2]};
    continuousSequence(out, p, c);
}

namespace {

void toTriple(float t[3], const BtArray<float>& a) {
    // Entries missing from a short array count as 0.
    for (int n = 0; n < 3; ++n) t[n] = n < a.count ? a.data[n] : 0.0f;
}

void fromTriple(BtArray<float>& a, const float t[3]) {
    // A short output is grown to three entries, while a longer one keeps its extra entries
    // unchanged.
    if (a.count < 3) a.setCount(3);
    for (int n = 0; n < 3; ++n) a.data[n] = t[n];
}

}  // namespace

void BtMakeEulerContinuous(BtArray<float>& out, const BtArray<float>& previous, const BtArray<float>& current,
                           const BtArray<int>& order) {
    float p[3], c[3], r[3];
    toTriple(p, previous);
    toTriple(c, current);
    int o[3] = {0, 0, 0};
    for (int n = 0; n < 3 && n < order.count; ++n) o[n] = order.data[n];
    BtMakeEulerContinuous(r, p, c, o);
    fromTriple(out, r);
}

void BtMakeEulerContinuous(BtArray<float>& out, const BtArray<float>& previous, const BtArray<float>& current) {
    float p[3], c[3], r[3];
    toTriple(p, previous);
    toTriple(c, current);
    BtMakeEulerContinuous(r, p, c);
    fromTriple(out, r);
}

// The result lies in [reference − pi, reference + pi]. A NaN angle is returned as it is, and an
// infinite angle or reference gives NaN. Example: reference 0 and a = 4 give fmod 4 > pi, so the
// result is 4 − 2·pi = −2.283. The reference comes first here, the reverse of wrapTurns.
float BtWrapAngleNear(float reference, float a) {
    if (std::isnan(a)) return a;
    if (!std::isfinite(a) || !std::isfinite(reference)) return std::numeric_limits<float>::quiet_NaN();
    const float hi = reference + kPi;
    const float lo = reference - kPi;
    if (a >= lo && a <= hi) return a;
    // The whole turns are removed exactly (fmod) instead of one at a time, so huge angles
    // take no longer than small ones.
    const double turn = kTwoPi;
    // fmod keeps the sign of its first operand, so r starts in (−2·pi, 2·pi) and the two tests
    // below bring it into [−pi, pi].
    double r = std::fmod(static_cast<double>(a) - static_cast<double>(reference), turn);
    if (r > kPi) r -= turn;
    if (r < -kPi) r += turn;
    float result = static_cast<float>(static_cast<double>(reference) + r);
    // Rounding to float may land just outside the interval: one more turn at most.
    if (result > hi)
        result -= kTwoPi;
    else if (result < lo)
        result += kTwoPi;
    return result;
}

void BtMatrix3x3::restrictToAxis(int axis) {
    static const int kRestrictOrders[3][3] = {{1, 3, 2}, {2, 1, 3}, {3, 2, 1}};
    // An axis outside 0 to 2 goes to BtUndoRecordedAndAbort before any table read.
    if (axis < 0 || axis > 2) BtUndoRecordedAndAbort();
    // Each order puts the kept axis first, so that axis's angle absorbs as much of the rotation as
    // the decomposition allows.
    const int* order = kRestrictOrders[axis];
    float e[3];
    BtMatrix3x3ToEuler(e, order, *this);

    // The two references differ by half a turn in the kept angle, with zero on the other axes.
    // Making e continuous against each one yields two equivalent triples. The result depends on
    // gContinuityMode.
    float ref1[3] = {0.0f, 0.0f, 0.0f}, ref2[3] = {0.0f, 0.0f, 0.0f};
    ref1[axis] = e[axis];
    ref2[axis] = e[axis] + kPi;
    float c1[3], c2[3];
    BtMakeEulerContinuous(c1, ref1, e, order);
    BtMakeEulerContinuous(c2, ref2, e, order);

    const int o1 = order[1] - 1, o2 = order[2] - 1;
    const float off1 = std::fabs(c1[o1]) + std::fabs(c1[o2]);
    const float off2 = std::fabs(c2[o1]) + std::fabs(c2[o2]);
    // The triple whose other two angles have the smaller absolute sum wins, and on a tie c2 is
    // used. Zeroing those two angles leaves a rotation about the kept axis alone.
    float* pick = (off1 < off2) ? c1 : c2;
    pick[o1] = 0.0f;
    pick[o2] = 0.0f;
    BtEulerToMatrix3x3(this, pick, order);
}

// ---------------------------------------------------------------- rotation vectors, quaternions

void BtMatrix3x3::setRotationVector(const BtPoint& v) {
    // The vector's length is the angle and its direction is the axis. A zero or NaN length fails
    // the test and gives the identity.
    const float a = v.length();
    if (!(a > 0.0f)) {
        setDiagonal(1.0f);
        return;
    }
    axisAngleMatrix(this, BtPoint(v.x / a, v.y / a, v.z / a), a);
}

void BtMatrix3x3ToRotationVector(const BtMatrix3x3& m, BtPoint* out) {
    BtQuaternion q;
    BtMatrix3x3ToQuaternion(m, &q);
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // The half angle comes from atan2 of the vector part's length and w, and is then wrapped into
    // [−pi, pi] so the vector has the shorter turn.
    float a = static_cast<float>(2.0 * std::atan2(static_cast<double>(n), static_cast<double>(q.w)));
    if (a > kPi)
        a -= kTwoPi;
    else if (a < -kPi)
        a += kTwoPi;
    // For a vector part of 0.001 or shorter, 2·(x, y, z) is used instead of dividing by the tiny
    // n.
    if (n > 0.001f)
        out->set(q.x * a / n, q.y * a / n, q.z * a / n);
    else
        out->set(2.0f * q.x, 2.0f * q.y, 2.0f * q.z);
}

void BtMatrix3x3ToQuaternion(const BtMatrix3x3& m, BtQuaternion* out) {
    static const int kXyz[3] = {1, 2, 3};
    float e[3];
    // The quaternion is built from the xyz Euler decomposition as qx·qy·qz, so it inherits that
    // decomposition's handling near the gimbal position.
    BtMatrix3x3ToEuler(e, kXyz, m);
    const BtQuaternion qx(std::cos(e[0] / 2.0f), std::sin(e[0] / 2.0f), 0.0f, 0.0f);
    const BtQuaternion qy(std::cos(e[1] / 2.0f), 0.0f, std::sin(e[1] / 2.0f), 0.0f);
    const BtQuaternion qz(std::cos(e[2] / 2.0f), 0.0f, 0.0f, std::sin(e[2] / 2.0f));
    *out = (qx * qy) * qz;
}

void BtMatrix3x3::setQuaternion(const BtQuaternion& q) {
    quaternionToMatrix(this, q);
}

BtQuaternion operator-(const BtQuaternion& q) {
    return BtQuaternion(-q.w, -q.x, -q.y, -q.z);
}

BtQuaternion operator*(const BtQuaternion& q, float s) {
    return BtQuaternion(q.w * s, q.x * s, q.y * s, q.z * s);
}

BtQuaternion operator+(const BtQuaternion& a, const BtQuaternion& b) {
    return BtQuaternion(a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z);
}

// Hamilton product: w = aw·bw − a·b, and the vector part is aw·b + bw·a + a × b.
BtQuaternion operator*(const BtQuaternion& a, const BtQuaternion& b) {
    const float w = a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z);
    BtPoint cross;
    BtCross(&cross, BtPoint(a.x, a.y, a.z), BtPoint(b.x, b.y, b.z));
    const float x = a.w * b.x + b.w * a.x + cross.x;
    const float y = a.w * b.y + b.w * a.y + cross.y;
    const float z = a.w * b.z + b.w * a.z + cross.z;
    return BtQuaternion(w, x, y, z);
}

BtQuaternion BtQuaternionSlerp(const BtQuaternion& a, const BtQuaternion& b, float t) {
    // q and -q are the same rotation; taking the one on a's side keeps to the shorter arc.
    BtQuaternion end = b;
    float cosine = a.dot(b);
    if (cosine < 0.0f) {
        end = -b;
        cosine = -cosine;
    }
    // If rounding leaves the cosine slightly above 1, sqrt gives NaN and the test fails. Equal or
    // opposite inputs have a sine of 0. Either way, a is returned. The weights are computed in
    // double: t = 0 gives a and t = 1 gives end.
    const float sine = std::sqrt(1.0f - cosine * cosine);
    const float angle = std::acos(cosine);
    if (sine > 0.0f) {
        const float wb = static_cast<float>(std::sin(static_cast<double>(t) * angle)) / sine;
        const float wa = static_cast<float>(std::sin((1.0 - static_cast<double>(t)) * angle)) / sine;
        return end * wb + a * wa;
    }
    return a;
}

// The code uses v + w·t + u × t with t = 2·(u × v), which avoids building a matrix and is correct
// for a unit q.
BtPoint BtQuaternionRotate(const BtPoint& v, const BtQuaternion& q) {
    const BtPoint u(q.x, q.y, q.z);
    BtPoint t;
    BtCross(&t, u, v);
    t *= 2.0f;
    BtPoint ut;
    BtCross(&ut, u, t);
    return v + t * q.w + ut;
}

// ---------------------------------------------------------------- re-orthonormalisation

void BtMatrix3x3::orthonormalize() {
    // Coefficients of the binomial series of (1 + x)^(-1/2).
    static const float kCoeff[10] = {1.0f,
                                     -1.0f / 2.0f,
                                     3.0f / 8.0f,
                                     -5.0f / 16.0f,
                                     35.0f / 128.0f,
                                     -63.0f / 256.0f,
                                     231.0f / 1024.0f,
                                     -429.0f / 2048.0f,
                                     6435.0f / 32768.0f,
                                     -12155.0f / 65536.0f};
    BtMatrix3x3 t, x;
    t.setTranspose(*this);
    x.setProduct(t, *this);
    x.m[0][0] -= 1.0f;
    x.m[1][1] -= 1.0f;
    x.m[2][2] -= 1.0f;

    BtMatrix3x3 sum, power, term;
    sum.setDiagonal(kCoeff[0]);
    power = x;
    for (int k = 1; k < 10; ++k) {
        // power holds X^k. It starts at X and gains one more factor per term from k = 2 onwards.
        if (k > 1) power.setProduct(power, x);
        term.setScaled(power, kCoeff[k]);
        sum += term;
    }
    setProduct(*this, sum);
}

void BtMatrix3x3::orthonormalizeIterative() {
    for (int pass = 0; pass < 2; ++pass) {
        for (int r = 0; r < 3; ++r) {
            // Rows and then columns are scaled to unit length, but a zero-length row or column is
            // not guarded against.
            const float l = BtPoint(m[r][0], m[r][1], m[r][2]).length();
            for (int c = 0; c < 3; ++c) m[r][c] /= l;
        }
        for (int c = 0; c < 3; ++c) {
            const float l = BtPoint(m[0][c], m[1][c], m[2][c]).length();
            for (int r = 0; r < 3; ++r) m[r][c] /= l;
        }
        BtMatrix3x3 k;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                const int r1 = (r + 1) % 3, r2 = (r + 2) % 3;
                const int c1 = (c + 1) % 3, c2 = (c + 2) % 3;
                // The cyclic indices give the signed cofactor directly. For a rotation, the
                // cofactor matrix equals the matrix itself, so averaging the two pulls a nearby
                // matrix toward a rotation. Two passes are made.
                k.m[r][c] = m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
            }
        }
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) m[r][c] = (m[r][c] + k.m[r][c]) / 2.0f;
    }
}

void BtCoordSystem::orthonormalize() {
    BtMatrix3x3 block;
    // Only the rotation block is re-orthonormalised, using the series form.
    getRotation(&block);
    block.orthonormalize();
    setRotation(block);
}

// ---------------------------------------------------------------- small helpers

float BtAsinWithCosSign(float s, float c) {
    // s is clamped to [−1, 1] so that asin never gets an out-of-range value. A negative c reflects
    // the angle to pi − a. Example: s = 0.5 and c = −1 give pi − 0.524 = 2.618.
    const float clamped = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    const float a = std::asin(clamped);
    return c < 0.0f ? kPi - a : a;
}

// Float atan2, with the angle both written to out and returned.
float BtAtan2(float* out, float y, float x) {
    const float a = std::atan2(y, x);
    *out = a;
    return a;
}
