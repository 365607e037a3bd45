// BtPoint products, perpendicular and printed form.
#include "toolkit/point.h"

#include <cfloat>
#include <cmath>
#include <ostream>

BtPoint::BtPoint(const BtPoint& a, const BtPoint& b) {
    BtCross(this, a, b);
}

float BtPoint::length() const {
    const float squares = x * x + y * y + z * z;
    if (squares >= FLT_MIN && squares <= FLT_MAX) return std::sqrt(squares);
    // The float squares overflowed or lost their digits; double holds the square of every
    // float, and the ordinary path above keeps its bits.
    const double dx = x, dy = y, dz = z;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

void BtCross(BtPoint* out, const BtPoint& a, const BtPoint& b) {
    // Read everything first: out may alias an input.
    const float cx = a.y * b.z - b.y * a.z;
    const float cy = a.z * b.x - b.z * a.x;
    const float cz = a.x * b.y - b.x * a.y;
    out->x = cx;
    out->y = cy;
    out->z = cz;
}

void BtPerpendicular(BtPoint* out, const BtPoint& v) {
    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    BtPoint e;
    if (ax >= ay && ax >= az)
        e.set(0.0f, 0.0f, 1.0f);
    else if (ax <= ay && ay >= az)
        e.set(1.0f, 0.0f, 0.0f);
    else
        e.set(0.0f, 1.0f, 0.0f);
    BtCross(out, v, e);
}

std::ostream& operator<<(std::ostream& os, const BtPoint& p) {
    return os << "[ " << p.x << "  " << p.y << "  " << p.z << " ]";
}
