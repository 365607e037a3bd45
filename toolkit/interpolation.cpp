// Interpolation of rotations and coordinate systems, parabola and table lookups.
#include "toolkit/interpolation.h"

#include "toolkit/rotation.h"

namespace {

BtMatrix3x3 transposed(const BtMatrix3x3& m) {
    BtMatrix3x3 r;
    r.setTranspose(m);
    return r;
}

BtPoint rotationVector(const BtMatrix3x3& m) {
    BtPoint v;
    BtMatrix3x3ToRotationVector(m, &v);
    return v;
}

}  // namespace

void BtRotationLerp(BtMatrix3x3* out, const BtMatrix3x3& a, const BtMatrix3x3& b, float t) {
    BtMatrix3x3 p;
    p.setProduct(b, transposed(a));
    BtPoint v = rotationVector(p) * t;
    p.setRotationVector(v);
    BtMatrix3x3 r;
    r.setProduct(p, a);
    *out = r;  // through a temporary, so out may be a or b
}

BtMatrix3x3 BtRotationLerp(const BtMatrix3x3& a, const BtMatrix3x3& b, float t) {
    BtMatrix3x3 r;
    BtRotationLerp(&r, a, b, t);
    return r;
}

void BtCoordSystemLerp(BtCoordSystem* out, const BtCoordSystem& a, const BtCoordSystem& b, float t) {
    BtMatrix3x3 ra, rb, r;
    a.getRotation(&ra);
    b.getRotation(&rb);
    BtRotationLerp(&r, ra, rb, t);
    BtPoint oa, ob;
    a.getOrigin(&oa);
    b.getOrigin(&ob);
    BtPoint o((ob.x - oa.x) * t + oa.x, (ob.y - oa.y) * t + oa.y, (ob.z - oa.z) * t + oa.z);
    BtCoordSystem result = BtCoordSystem::identity;
    result.setRotation(r);
    result.setOrigin(o);
    *out = result;
}

BtCoordSystem BtCoordSystemLerp(const BtCoordSystem& a, const BtCoordSystem& b, float t) {
    BtCoordSystem r;
    BtCoordSystemLerp(&r, a, b, t);
    return r;
}

void BtRotationQuadInterp(BtMatrix3x3* out, const BtMatrix3x3& r0, const BtMatrix3x3& r1, const BtMatrix3x3& r2,
                          float t0, float t1, float t2, float t) {
    const BtMatrix3x3 r1t = transposed(r1);
    BtMatrix3x3 d0, d2;
    d0.setProduct(r0, r1t);
    d2.setProduct(r2, r1t);
    const BtPoint rv0 = rotationVector(d0);
    const BtPoint rv2 = rotationVector(d2);

    const float tau0 = t0 - t1;
    const float tau2 = t2 - t1;
    const float x = t - t1;
    float w0, w2;
    const float c = tau0 * tau2 * (tau2 - tau0);
    if (c != 0.0f) {
        w0 = tau2 * x * (tau2 - x) / c;
        w2 = tau0 * x * (x - tau0) / c;
    } else if (tau2 != 0.0f) {
        // t0 equals t1 or t2: the line from the middle key to the last one.
        w0 = 0.0f;
        w2 = x / tau2;
    } else if (tau0 != 0.0f) {
        w0 = x / tau0;
        w2 = 0.0f;
    } else {
        w0 = w2 = 0.0f;  // all keys at one time: the middle key
    }

    BtMatrix3x3 r;
    r.setRotationVector(rv0 * w0 + rv2 * w2);
    BtMatrix3x3 result;
    result.setProduct(r, r1);
    *out = result;
}

BtMatrix3x3 BtRotationQuadInterp(const BtMatrix3x3& r0, const BtMatrix3x3& r1, const BtMatrix3x3& r2, float t0,
                                 float t1, float t2, float t) {
    BtMatrix3x3 r;
    BtRotationQuadInterp(&r, r0, r1, r2, t0, t1, t2, t);
    return r;
}

void BtCoordSystemQuadInterp(BtCoordSystem* out, const BtCoordSystem& k0, const BtCoordSystem& k1,
                             const BtCoordSystem& k2, float t0, float t1, float t2, float t) {
    BtMatrix3x3 a, b, c, r;
    k0.getRotation(&a);
    k1.getRotation(&b);
    k2.getRotation(&c);
    BtRotationQuadInterp(&r, a, b, c, t0, t1, t2, t);
    BtPoint o0, o1, o2;
    k0.getOrigin(&o0);
    k1.getOrigin(&o1);
    k2.getOrigin(&o2);
    BtPoint o;
    for (int i = 0; i < 3; i++) o[i] = BtQuadraticInterp(t0, o0[i], t1, o1[i], t2, o2[i], t);
    BtCoordSystem result = BtCoordSystem::identity;
    result.setRotation(r);
    result.setOrigin(o);
    *out = result;
}

BtCoordSystem BtCoordSystemQuadInterp(const BtCoordSystem& k0, const BtCoordSystem& k1, const BtCoordSystem& k2,
                                      float t0, float t1, float t2, float t) {
    BtCoordSystem r;
    BtCoordSystemQuadInterp(&r, k0, k1, k2, t0, t1, t2, t);
    return r;
}

namespace {

inline float lineThrough(float xa, float ya, float xb, float yb, float t) {
    return ya + (yb - ya) * (t - xa) / (xb - xa);
}

}  // namespace

float BtQuadraticInterp(float x0, float y0, float x1, float y1, float x2, float y2, float t) {
    // Measured from the middle key: products of absolute times (frames numbered from a
    // timecode run to millions) cancel in float and miss the keys by whole units, while
    // differences of nearby times are exact.
    const float a = x0 - x1;
    const float b = x2 - x1;
    const float u = t - x1;
    if (a == 0.0f || b == 0.0f || a == b) {
        if (x1 != x2) return lineThrough(x1, y1, x2, y2, t);  // x0 equals x1 or x2
        if (x0 != x1) return lineThrough(x0, y0, x1, y1, t);
        return y1;
    }
    // Lagrange weights of the outer keys; the middle key's value is the base, so t = x1 gives y1.
    const float w0 = u * (u - b) / (a * (a - b));
    const float w2 = u * (u - a) / (b * (b - a));
    return y1 + w0 * (y0 - y1) + w2 * (y2 - y1);
}

float BtLerpTableComplement(const BtArray<float>& table, float t) {
    const int n = table.count;
    if (n <= 0) return 1.0f;
    // Outside 0..1 the index would leave the table; the ends are held instead.
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    const float x = static_cast<float>(n - 1) * t;
    int i = (x >= 0.0f) ? static_cast<int>(x) : 0;  // NaN gives 0 and a NaN result
    if (i > n - 1) i = n - 1;
    const float a = table.data[i];
    const float b = (i + 1 < n) ? table.data[i + 1] : a;
    const float f = x - static_cast<float>(i);
    return 1.0f - ((1.0f - f) * a + f * b);
}
