// Rotation algebra: rotation orders, Euler angles both ways with continuity, rotation
// vectors, quaternions with slerp, and small angle helpers. Row-vector convention, radians.
#pragma once

#include "toolkit/array.h"
#include "toolkit/matrix.h"
#include "toolkit/point.h"
#include "toolkit/str.h"

// Axis numbers: 1 x, 2 y, 3 z. For the order a1 a2 a3 the rotation is R(a3)·R(a2)·R(a1) in
// row form: the frame turns about its own a1 axis first. Codes 0 to 2 are the even orders.
enum BtRotationOrder {
    BtRotationOrderXYZ = 0,
    BtRotationOrderYZX = 1,
    BtRotationOrderZXY = 2,
    BtRotationOrderXZY = 3,
    BtRotationOrderYXZ = 4,
    BtRotationOrderZYX = 5
};

// Case-insensitive match with "xyz", "yzx", "zxy", "xzy", "yxz", "zyx"; false (out untouched)
// for any other text.
bool BtParseRotationOrder(BtRotationOrder* out, const BtStr& text);
// The name; the null string for a code outside 0 to 5.
BtStr BtRotationOrderName(BtRotationOrder order);
// The three axis numbers of an order.
BtArray<int> BtRotationOrderAxes(BtRotationOrder order);
// The code whose axes equal the first three elements; every other triple gives 5 ("zyx").
BtRotationOrder BtRotationOrderFromAxes(const BtArray<int>& axes);

// Euler angles are indexed by axis (0 about x, 1 about y, 2 about z), not by position in
// the order. M = R_a3(e[a3])·R_a2(e[a2])·R_a1(e[a1]).
void BtEulerToMatrix3x3(BtMatrix3x3* out, const float angles[3], const int order[3]);
void BtEulerToMatrix3x3(BtMatrix3x3* out, const BtArray<float>& angles, const BtArray<int>& order);
void BtEulerToMatrix3x3(BtMatrix3x3* out, const BtPoint& angles, const BtArray<int>& order);

// The inverse conversion; for |middle| < pi/2 it gives back the angles the matrix was built
// from, up to whole turns, and in every case angles that reproduce the matrix.
void BtMatrix3x3ToEuler(float angles[3], const int order[3], const BtMatrix3x3& m);
void BtMatrix3x3ToEuler(const BtMatrix3x3& m, float angles[3], const int order[3]);
void BtCoordSystemToEuler(const BtCoordSystem& cs, float angles[3], const int order[3]);

// The process-wide continuity rule: 1 (the initial one) wraps per axis after choosing the
// equivalent triple by the class of the middle angle; any other value takes the nearer of
// the two equivalent triples.
void BtEulerSetContinuityMode(int mode);
int BtEulerGetContinuityMode();
// A second process-wide setting, initially 438, that nothing reads.
void BtEulerSetContinuityParam(int value);
int BtEulerGetContinuityParam();

// out = the triple equivalent to current that lies nearest to previous, all indexed by axis;
// out may alias either input. Without an order the elements are taken as stored.
void BtMakeEulerContinuous(float out[3], const float previous[3], const float current[3], const int order[3]);
void BtMakeEulerContinuous(float out[3], const float previous[3], const float current[3]);
void BtMakeEulerContinuous(BtArray<float>& out, const BtArray<float>& previous, const BtArray<float>& current,
                           const BtArray<int>& order);
void BtMakeEulerContinuous(BtArray<float>& out, const BtArray<float>& previous, const BtArray<float>& current);

// a moved by whole turns of 2·pi into [reference - pi, reference + pi]. Always returns:
// a NaN for a non-finite angle or reference.
float BtWrapAngleNear(float reference, float a);

// A rotation as four floats, scalar first: (cos(a/2), u·sin(a/2)) for a turn by a about u.
struct BtQuaternion {
    float w, x, y, z;

    BtQuaternion() : w(1.0f), x(0.0f), y(0.0f), z(0.0f) {}
    BtQuaternion(float qw, float qx, float qy, float qz) : w(qw), x(qx), y(qy), z(qz) {}

    BtQuaternion conjugate() const { return BtQuaternion(w, -x, -y, -z); }
    float dot(const BtQuaternion& b) const { return w * b.w + x * b.x + y * b.y + z * b.z; }
};

BtQuaternion operator-(const BtQuaternion& q);
BtQuaternion operator*(const BtQuaternion& q, float s);
BtQuaternion operator+(const BtQuaternion& a, const BtQuaternion& b);
// Hamilton product.
BtQuaternion operator*(const BtQuaternion& a, const BtQuaternion& b);
// Spherical interpolation along the shorter arc: t = 0 gives a, t = 1 gives b or -b (the
// same rotation).
BtQuaternion BtQuaternionSlerp(const BtQuaternion& a, const BtQuaternion& b, float t);
// v·M for the row-form matrix M of q.
BtPoint BtQuaternionRotate(const BtPoint& v, const BtQuaternion& q);

void BtMatrix3x3ToQuaternion(const BtMatrix3x3& m, BtQuaternion* out);
// Axis times angle, the angle within [-pi, pi].
void BtMatrix3x3ToRotationVector(const BtMatrix3x3& m, BtPoint* out);

// asin of s clamped to [-1, 1]; pi minus that when c < 0.
float BtAsinWithCosSign(float s, float c);
// atan2(y, x), also stored in out.
float BtAtan2(float* out, float y, float x);
