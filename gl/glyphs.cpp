// The triangle and arrow glyphs.
#include "gl/glyphs.h"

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
    float length = p.length();
    // A vector already of unit length (to rounding) is given back as it is, so that a unit
    // vector of a unit vector is the same vector.
    if (std::fabs(length - 1.0f) <= 2.0f * FLT_EPSILON) {
        *out = p;
        return;
    }
    *out = length > 0.0f ? (1.0f / length) * p : BtPoint();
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
