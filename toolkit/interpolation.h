// Interpolation of rotations and coordinate systems (linear along the shortest rotation,
// quadratic through three keys), the parabola through three points and a table lookup.
#pragma once

#include "toolkit/array.h"
#include "toolkit/matrix.h"

// out = exp(t·log(b·aᵀ))·a for orthonormal a and b: t = 0 gives a, t = 1 gives b.
void BtRotationLerp(BtMatrix3x3* out, const BtMatrix3x3& a, const BtMatrix3x3& b, float t);
BtMatrix3x3 BtRotationLerp(const BtMatrix3x3& a, const BtMatrix3x3& b, float t);

// Rotation block by BtRotationLerp, origin linearly, the rest of the identity.
void BtCoordSystemLerp(BtCoordSystem* out, const BtCoordSystem& a, const BtCoordSystem& b, float t);
BtCoordSystem BtCoordSystemLerp(const BtCoordSystem& a, const BtCoordSystem& b, float t);

// The rotation at t through r0, r1, r2 keyed at t0, t1, t2: rotation vectors of the outer
// keys relative to the middle one, weighted by the quadratic Lagrange weights. Exact at the
// keys. Coinciding key times fall back to the linear form through the distinct ones (the
// middle key wins a tie).
void BtRotationQuadInterp(BtMatrix3x3* out, const BtMatrix3x3& r0, const BtMatrix3x3& r1, const BtMatrix3x3& r2,
                          float t0, float t1, float t2, float t);
BtMatrix3x3 BtRotationQuadInterp(const BtMatrix3x3& r0, const BtMatrix3x3& r1, const BtMatrix3x3& r2, float t0,
                                 float t1, float t2, float t);

// Rotation block by BtRotationQuadInterp, each origin component by BtQuadraticInterp.
void BtCoordSystemQuadInterp(BtCoordSystem* out, const BtCoordSystem& k0, const BtCoordSystem& k1,
                             const BtCoordSystem& k2, float t0, float t1, float t2, float t);
BtCoordSystem BtCoordSystemQuadInterp(const BtCoordSystem& k0, const BtCoordSystem& k1, const BtCoordSystem& k2,
                                      float t0, float t1, float t2, float t);

// The value at t of the parabola through (x0, y0), (x1, y1), (x2, y2). Coinciding x fall back
// to the line through the distinct points (the middle point wins a tie).
float BtQuadraticInterp(float x0, float y0, float x1, float y1, float x2, float y2, float t);

// 1 minus the linear interpolation of the table at t in 0..1 (t = 0 the first entry, t = 1
// the last, held). t is clamped to 0..1; an empty table gives 1.
float BtLerpTableComplement(const BtArray<float>& table, float t);
