// Rational B-spline (NURBS) curves and surfaces: knot spans, basis functions and their
// derivatives, surface evaluation, and regular sample grids of curves and surfaces.
#pragma once

#include <functional>

#include "toolkit/array.h"
#include "toolkit/optional.h"

struct BtSurfSample;

// A homogeneous control point; (x, y, z) are the weighted coordinates.
struct Point4 {
    double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
};

// A vector of three doubles (derivatives and normals).
struct Point3 {
    double x = 0.0, y = 0.0, z = 0.0;

    double lengthSquared() const { return x * x + y * y + z * z; }
    double length() const;
    double distance(const Point3& b) const;
    double dot(const Point3& b) const { return x * b.x + y * b.y + z * b.z; }
    void add(const Point3& b, Point3* dst) const;
    void subtract(const Point3& b, Point3* dst) const;
    void multiply(const Point3& b, Point3* dst) const;  // component-wise
    void lerp(const Point3& b, Point3* dst, double t) const;
    void negate();
    void normalize();          // unchanged when the length is 0
    void setLength(double l);  // unchanged when the length is 0
    // Copies in malloc'd storage, released with free; null when memory runs out.
    Point3* clone() const;
    static Point3* create(double x, double y, double z);
};

// out = a × b; out may be a or b.
void Point3Cross(const Point3& a, const Point3& b, Point3* out);
// out->x = a.x·s + b.x·t, out->y = a.z·s + b.z·t (the first two doubles of out).
void Point3BlendXZ(const Point3& a, const Point3& b, Point3* out, double s, double t);

// The span index of u in knots t with last = control point count − 1: last when u equals
// t[last + 1], else the largest i <= last + order with t[i] <= u (0 when none).
long BtFindKnotSpan(const double* knots, long last, long order, double u);
// The order basis values non-zero on the span at u; N[0] belongs to control point span,
// N[order − 1] to span − order + 1. Reads knots[span − order + 1 .. span + order − 1].
void BtBSplineBasis(long span, const double* knots, long order, double* N, double u);
// Their first derivatives, in the same order, multiplied by the span's width.
void BtBSplineBasisDerivatives(long span, const double* knots, long order, double* dN, double u);

// A curve of `count` control points of order `order` (degree order − 1).
// Owns its knot array (a malloc block): copies are deep, and the destructor frees it.
class BtNurbsCurve {
public:
    BtNurbsCurve() = default;
    BtNurbsCurve(const BtNurbsCurve& other);
    BtNurbsCurve& operator=(const BtNurbsCurve& other);
    ~BtNurbsCurve();

    // Takes `knots` (a malloc block, owned from then on) or allocates order + count knots
    // when it is null, and sizes the control points to count. Its own block, when the sizes
    // were raised past it since, is replaced by a longer one holding its knots (the rest 0).
    // On bad sizes or when memory runs out posts an error, takes nothing and returns false.
    bool allocate(double* knots = nullptr);
    // Frees the knots and sets the pointer to null.
    void freeKnots();

    // The sizes agree with each other, with the knots and with the control points.
    bool isValid() const;

    // The fields are the state: a curve may be set up through them directly, with a malloc
    // block of order + count knots, as allocate would leave it.
    long order = 0;
    long count = 0;
    double* knots = nullptr;
    BtDArray<Point4> controlPoints;

private:
    // The block allocate or a copy left in knots and its length, so that a count raised by
    // hand over that block is seen: copies then read no further than the block goes.
    const double* m_knotBlock = nullptr;
    long m_knotLength = 0;
    // The knots the block holds: order + count, or fewer over a known shorter block.
    long heldKnots() const;
};

// A surface of vCount rows of uCount control points (net[v][u]).
// Owns its knot arrays (malloc blocks): copies are deep, and the destructor frees them.
class BtNurbsSurface {
public:
    BtNurbsSurface() = default;
    BtNurbsSurface(const BtNurbsSurface& other);
    BtNurbsSurface& operator=(const BtNurbsSurface& other);
    ~BtNurbsSurface();

    // As BtNurbsCurve::allocate for both knot arrays; the net becomes vCount rows of uCount.
    // One block given for both is taken for u, and v gets a copy of it.
    bool allocate(double* uKnots = nullptr, double* vKnots = nullptr);
    void freeKnots();
    // dst takes the counts, orders, a copy of the net and copies of the knots.
    bool copyTo(BtNurbsSurface& dst) const;
    // The one-row surface of a curve: v order 1, one row, v knots (0, 1).
    bool fromCurve(const BtNurbsCurve& c);

    // Writes the surface point at (u, v) into out[0..2] and, when asked, the partial
    // derivatives (per unit of the span's parameter). Parameters outside the valid range are
    // evaluated on the nearest end span. False, with NaN in every output, when the surface is
    // not allocated to its sizes.
    bool evaluate(double* out, Point3* du, Point3* dv, double u, double v) const;
    // The same with the point written into a vector, or into a grid sample's point (its
    // normal, u and v are left alone).
    bool evaluate(Point3* out, Point3* du, Point3* dv, double u, double v) const;
    bool evaluate(BtSurfSample* out, Point3* du, Point3* dv, double u, double v) const;

    // The counts, orders and knots agree and the net has its sizes.
    bool isValid() const;

    // The fields are the state, as for a curve: knot blocks of uCount + uOrder and
    // vCount + vOrder values.
    long uCount = 0;
    long vCount = 0;
    long uOrder = 0;
    long vOrder = 0;
    double* uKnots = nullptr;
    double* vKnots = nullptr;
    BtDArray<BtDArray<Point4>> net;

private:
    // As for a curve, per knot block.
    const double* m_uBlock = nullptr;
    const double* m_vBlock = nullptr;
    long m_uLength = 0;
    long m_vLength = 0;
    long heldUKnots() const;
    long heldVKnots() const;
};

// One sample of a grid.
struct BtSurfSample {
    double x = 0.0, y = 0.0, z = 0.0;     // point
    double nx = 0.0, ny = 0.0, nz = 0.0;  // unit normal, (0, 0, 0) when degenerate
    double normalLength = 0.0;            // before normalising
    double u = 0.0, v = 0.0;
};

// (n + 1)² samples, row r (along v) and column c (along u) at index c + r·(n + 1).
class BtSurfaceGrid {
public:
    BtSurfaceGrid() = default;
    BtSurfaceGrid(const BtNurbsSurface& s, long n);

    // Fills the samples from s; false, with no samples, for an invalid surface or n < 0.
    bool sample(const BtNurbsSurface& s);

    long n = 0;
    BtDArray<BtSurfSample> samples;
};

// A curve sampled as its one-row surface; the grid stays unset when that fails.
class BtSampledCurve {
public:
    BtSampledCurve() = default;
    BtSampledCurve(const BtNurbsCurve& c, long n);

    long n = 0;
    BtOptional<BtSurfaceGrid> grid;
};

// The same into an optional grid; false (grid unset) when the curve cannot be sampled.
bool BtSampleCurve(BtOptional<BtSurfaceGrid>* grid, const BtNurbsCurve& c, long n);

// Samples s on a 20 x 20 grid and calls back two triangles per cell:
// (s(r, c), s(r + 1, c + 1), s(r + 1, c)) and (s(r, c), s(r, c + 1), s(r + 1, c + 1)).
// False, without calls, when s cannot be sampled.
using BtSurfaceTriangleCallback = std::function<void(const BtSurfSample*, const BtSurfSample*, const BtSurfSample*)>;
bool BtSurfaceTriangles(const BtNurbsSurface& s, const BtSurfaceTriangleCallback& callback);
