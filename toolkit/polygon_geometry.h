// Polygon geometry: normals, barycentric coordinates, containment, closest points, boxes,
// line and ray intersections, triangulation and smoothing of point sequences.
#pragma once

// Polygons are arrays of their corners in order, the last one connecting back to the first.

#include "toolkit/array.h"
#include "toolkit/matrix.h"
#include "toolkit/point.h"

// out = (c − b) × (a − b), unit length unless it is (0, 0, 0).
void BtTriangleNormal(BtPoint* out, const BtPoint& a, const BtPoint& b, const BtPoint& c);

// Newell's normal, unit length, or (0, 0, 0) for fewer than three corners or collinear ones.
BtPoint BtPolygonNormal(const BtArray<BtPoint>& polygon);

// The unit vector along (x, y, z), rounded to float; (0, 0, 0) when it has no length, NaN in
// every component when its length is not finite.
BtPoint BtUnitVector(double x, double y, double z);

// Newell's normal of a closed ring of n corners, corner(i) giving the i-th as a BtPoint:
// unit length, or (0, 0, 0) for fewer than three corners or a ring without area. Newell's
// sums equal the sum of the fan triangles' cross products about any point; they are taken
// about the first corner and in double, so that no ring of finite corners loses its normal to
// overflow (coordinates of 1e20), underflow (edges of 1e-12) or to the rounding of large
// sums (a small polygon far from the origin), and an exactly flat-lying triangle gives 0.
template <class Corner>
BtPoint BtNewellNormal(int n, const Corner& corner) {
    if (n < 3) return BtPoint(0.0f, 0.0f, 0.0f);
    const BtPoint& o = corner(0);
    double nx = 0.0, ny = 0.0, nz = 0.0;
    const BtPoint& first = corner(1);
    double px = double(first.x) - o.x, py = double(first.y) - o.y, pz = double(first.z) - o.z;
    for (int i = 2; i < n; ++i) {
        const BtPoint& c = corner(i);
        const double cx = double(c.x) - o.x, cy = double(c.y) - o.y, cz = double(c.z) - o.z;
        nx += py * cz - cy * pz;
        ny += pz * cx - cz * px;
        nz += px * cy - cx * py;
        px = cx, py = cy, pz = cz;
    }
    return BtUnitVector(nx, ny, nz);
}

// True when (p1 − p0) × (p2 − p0) of the first three points has a length above 0.
bool BtIsProperTriangle(const BtArray<BtPoint>& points);

// Weights (w0, w1, w2) of the corners for p, summing to 1, found in the coordinate plane that
// drops the largest normal component. A degenerate triangle gives non-finite weights.
void BtBarycentric(BtPoint* out, const float p[3], const BtPoint tri[3]);

// Even-odd rule; an empty polygon gives false. Points on an edge may fall either way.
bool BtPointInPolygon(const BtArray<BtPoint2D>& polygon, const BtPoint2D& p);

// The point of a planar polygon's surface nearest to p, through the fan triangles
// (p0, pk, pk+1). distance (when not null) receives the signed distance of p along that
// fan triangle's normal; triangle (when not null) its corner indices (0, k, k + 1). Without
// a proper fan triangle: (0, 0, 0), distance 0 and indices (0, −2, −1). Returns out.
BtPoint* BtClosestPointOnPolygon(BtPoint* out, const BtArray<BtPoint>& polygon, const BtPoint& p, float* distance,
                                 int triangle[3]);

// Component-wise minimum and maximum, starting from the first point; an empty array leaves
// the outputs untouched.
void BtBoundingBox(float* xmin, float* xmax, float* ymin, float* ymax, float* zmin, float* zmax,
                   const BtArray<BtPoint>& points);

// The eight corners, x changing fastest, then y, then z: (x0 y0 z0) first, (x1 y1 z1) last.
// An array of fewer than eight points is grown to eight first.
void BtBoxCorners(BtArray<BtPoint>& out, float x0, float y0, float z0, float x1, float y1, float z1);

// The point of the segment a–b nearest to p (a when the ends coincide).
void BtClosestPointOnSegment(BtPoint* out, const BtPoint& a, const BtPoint& b, const BtPoint& p);
BtPoint2D BtClosestPointOnSegment2D(const BtPoint2D& a, const BtPoint2D& b, const BtPoint2D& p);

// t = (planePoint·n − origin·n) / (direction·n); false when direction·n is 0.
bool BtLinePlaneIntersection(float* t, const BtPoint& origin, const BtPoint& direction, const BtPoint& planePoint,
                             const BtPoint& planeNormal);

// The ray parameter of the first hit in front of the origin with the side of the cylinder of
// the given radius around the axis from base to top; false when there is none.
bool BtRayCylinderIntersection(float* t, const BtPoint& origin, const BtPoint& direction, const BtPoint& base,
                               const BtPoint& top, float radius);

// The triangulation and the smoothing work on a point array as a whole, yet they are free
// functions, not members of the array: BtArray is the toolkit's container of any element type,
// and geometry as its members would tie every array to the geometry.

// Cuts a simple polygon of n ≥ 3 corners into n − 2 index triangles (three corner indices
// each, in the polygon's orientation) by clipping ears that hold no other corner. Degenerate
// polygons still give n − 2 triangles; fewer than three corners give none.
void BtTriangulatePolygon(const BtArray<BtPoint>& polygon, BtDArray<BtArray<int>>& triangles);

// Smooths the inner points of a sequence in place with the weights −1/8, 1/2, 1/4, 1/2, −1/8;
// the first two and last two points stay. Fewer than five points are left unchanged.
void BtSmoothPointArray(BtArray<BtPoint>& points);
