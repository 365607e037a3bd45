// The triangle and arrow glyphs.
#include "gl/glyphs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "gl/gl_state.h"

namespace {

void quad(const BtPoint& normal, const BtPoint& a, const BtPoint& b, const BtPoint& c, const BtPoint& d) {
    BgBeginPolygon();
    BgNormal3fv(&normal.x);
    for (const BtPoint* p : {&a, &b, &c, &d}) BgVertex3fv(&p->x);
    BgEndPolygon();
}

}  // namespace

void BgUnitVector(const BtPoint& p, BtPoint* out) {
    // Scaled by the largest component first: the plain sum of squares overflows above about
    // 1.8e19 and loses its digits below about 1e-19, while the direction is there all along.
    const float m = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    if (!(m > 0.0f)) {  // zero, or a NaN component: no direction
        *out = BtPoint();
        return;
    }
    BtPoint s;
    if (std::isinf(m))  // the infinite components alone give the direction
        s.set(std::isinf(p.x) ? std::copysign(1.0f, p.x) : 0.0f, std::isinf(p.y) ? std::copysign(1.0f, p.y) : 0.0f,
              std::isinf(p.z) ? std::copysign(1.0f, p.z) : 0.0f);
    else
        s.set(p.x / m, p.y / m, p.z / m);
    const float scaledLength = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    // A vector already of unit length (to rounding) is given back as it is, so that a unit
    // vector of a unit vector is the same vector.
    if (!std::isinf(m) && std::fabs(m * scaledLength - 1.0f) <= 2.0f * FLT_EPSILON) {
        *out = p;
        return;
    }
    *out = (1.0f / scaledLength) * s;
}

void BgDrawTriangle(const BtPoint& a, const BtPoint& b, const BtPoint& c) {
    BtPoint n;
    BgUnitVector(BtPoint(c - b, a - b), &n);
    BgBeginPolygon();
    BgNormal3fv(&n.x);
    BgVertex3fv(&a.x);
    BgVertex3fv(&b.x);
    BgVertex3fv(&c.x);
    BgEndPolygon();
}

void BgArrow::draw() const {
    float f = hasHead ? 0.8f : 1.0f;
    BtPoint tip = origin + f * direction;
    BtPoint n;
    BgUnitVector(direction, &n);
    // Not normalised: the cross-section follows the direction, as the axes have always looked.
    BtPoint p(n, BtPoint(n.y, -n.z, n.x));
    BtPoint q(n, p);

    if (lineWidth != 0) {
        BgSetLineWidth(lineWidth);
        BgBeginLineStrip();
        BgVertex3fv(&origin.x);
        BgVertex3fv(&tip.x);
        BgEndLineStrip();
    } else {
        BtPoint wp = halfWidth * p, wq = halfWidth * q;
        BtPoint t0 = origin + wp, t1 = origin + wq, t2 = origin - wp, t3 = origin - wq;
        BtPoint s0 = tip + wp, s1 = tip + wq, s2 = tip - wp, s3 = tip - wq;
        quad(wp + wq, s1, s0, t0, t1);
        quad(wp - wq, s0, s3, t3, t0);
        quad(-(wp + wq), s3, s2, t2, t3);
        quad(wq - wp, s2, s1, t1, t2);
        quad(-direction, t1, t0, t3, t2);
    }

    if (hasHead) {
        BtPoint apex = tip + 0.2f * direction;
        float h = 4.0f * halfWidth;
        BtPoint b0 = tip + h * p, b1 = tip + h * q, b2 = tip - h * p, b3 = tip - h * q;
        BgDrawTriangle(apex, b0, b1);
        BgDrawTriangle(apex, b1, b2);
        BgDrawTriangle(apex, b2, b3);
        BgDrawTriangle(apex, b3, b0);
        quad(-0.2f * direction, b3, b2, b1, b0);
    }

    if (label) {
        BgSetOpaqueColor(0xffffff);
        BgSetRasterPos3f(labelPosition.x, labelPosition.y, labelPosition.z);
        BgDrawTextHook(label);
    }
}
