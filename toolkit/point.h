// BtPoint, the 3-D point and vector of three floats, and BtPoint2D, its 2-D form,
// with their products, the perpendicular vector and the printed form.
#pragma once

#include <iosfwd>

class BtCoordSystem;
class BtMatrix3x3;

class BtPoint {
public:
    float x, y, z;

    // (0, 0, 0): arrays that construct their elements start points at the origin.
    BtPoint() : x(0.0f), y(0.0f), z(0.0f) {}
    BtPoint(float px, float py, float pz) : x(px), y(py), z(pz) {}
    // The cross product a × b.
    BtPoint(const BtPoint& a, const BtPoint& b);
    BtPoint(const BtPoint&) = default;
    BtPoint& operator=(const BtPoint&) = default;

    void set(float px, float py, float pz) {
        x = px;
        y = py;
        z = pz;
    }

    float dot(const BtPoint& b) const { return x * b.x + y * b.y + z * b.z; }
    // Euclidean length, in float, without overflow or underflow of the squares.
    float length() const;

    // Component access by axis (0 x, 1 y, 2 z); Euler angles are held this way.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    BtPoint& operator+=(const BtPoint& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    BtPoint& operator-=(const BtPoint& b) {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    BtPoint& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    BtPoint& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    bool operator==(const BtPoint& b) const { return x == b.x && y == b.y && z == b.z; }
    bool operator!=(const BtPoint& b) const { return !(*this == b); }

    // Each component differs by at most 0.0001; a NaN difference is never close.
    bool isClose(const BtPoint& other) const;

    // As a position: [x y z 1]·m with the homogeneous divide.
    BtPoint& operator*=(const BtCoordSystem& m);
    // As a direction: v·m.
    BtPoint& operator*=(const BtMatrix3x3& m);
    // The column-vector forms: m·[x y z 1] (with divide), respectively m·v.
    void transformByTranspose(const BtCoordSystem& m);
    void transformByTranspose(const BtMatrix3x3& m);
};

inline BtPoint operator+(const BtPoint& a, const BtPoint& b) {
    return BtPoint(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline BtPoint operator-(const BtPoint& a, const BtPoint& b) {
    return BtPoint(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline BtPoint operator-(const BtPoint& a) {
    return BtPoint(-a.x, -a.y, -a.z);
}
inline BtPoint operator*(const BtPoint& a, float s) {
    return BtPoint(a.x * s, a.y * s, a.z * s);
}
inline BtPoint operator*(float s, const BtPoint& a) {
    return BtPoint(a.x * s, a.y * s, a.z * s);
}
inline BtPoint operator/(const BtPoint& a, float s) {
    return BtPoint(a.x / s, a.y / s, a.z / s);
}

// out = a × b = (a.y·b.z − b.y·a.z, a.z·b.x − b.z·a.x, a.x·b.y − b.x·a.y); out may be a or b.
void BtCross(BtPoint* out, const BtPoint& a, const BtPoint& b);

// out = v × e (not normalised), e the unit axis least aligned with v: z when |x| is the
// largest component, else x when |y| is, else y.
void BtPerpendicular(BtPoint* out, const BtPoint& v);

// "[ x  y  z ]" with the stream's current number formatting, no line end.
std::ostream& operator<<(std::ostream& os, const BtPoint& p);

class BtPoint2D {
public:
    float x, y;

    BtPoint2D() : x(0.0f), y(0.0f) {}
    BtPoint2D(float px, float py) : x(px), y(py) {}

    float dot(const BtPoint2D& b) const { return x * b.x + y * b.y; }
    bool operator==(const BtPoint2D& b) const { return x == b.x && y == b.y; }
    bool operator!=(const BtPoint2D& b) const { return !(*this == b); }
};

inline BtPoint2D operator+(const BtPoint2D& a, const BtPoint2D& b) {
    return BtPoint2D(a.x + b.x, a.y + b.y);
}
inline BtPoint2D operator-(const BtPoint2D& a, const BtPoint2D& b) {
    return BtPoint2D(a.x - b.x, a.y - b.y);
}
inline BtPoint2D operator*(const BtPoint2D& a, float s) {
    return BtPoint2D(a.x * s, a.y * s);
}
