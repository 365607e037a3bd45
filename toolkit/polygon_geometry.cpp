// Point transforms by frames, normals, barycentric coordinates, containment, closest points,
// boxes, intersections, triangulation and smoothing.
#include "toolkit/polygon_geometry.h"

#include <cfloat>
#include <cmath>
#include <limits>

// ---------------------------------------------------------------- point transforms

BtPoint& BtPoint::operator*=(const BtCoordSystem& m) {
    BtTransformPoint(this, *this, m);
    return *this;
}

BtPoint& BtPoint::operator*=(const BtMatrix3x3& m) {
    BtTransformVector(this, *this, m);
    return *this;
}

void BtPoint::transformByTranspose(const BtCoordSystem& m) {
    BtTransformPointByTranspose(this, m, *this);
}

void BtPoint::transformByTranspose(const BtMatrix3x3& m) {
    BtTransformVectorByTranspose(this, m, *this);
}

namespace {

bool finite(const BtPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Newell's normal of n corners, unit length or (0, 0, 0).
BtPoint newellNormal(const BtPoint* pts, int n) {
    return BtNewellNormal(n, [pts](int i) -> const BtPoint& { return pts[i]; });
}

// A triangle with an area has a normal: in double, tiny triangles whose float cross
// product would vanish count too.
bool properTriangle(const BtPoint& p0, const BtPoint& p1, const BtPoint& p2) {
    BtPoint n;
    BtTriangleNormal(&n, p0, p1, p2);
    return n.length() > 0.0f;
}

// Even-odd crossings of the horizontal line through p.
bool pointInPolygon2D(const BtPoint2D* pts, int n, const BtPoint2D& p) {
    if (n <= 0) return false;
    bool inside = false;
    const BtPoint2D* prev = &pts[n - 1];
    for (int i = 0; i < n; ++i) {
        const BtPoint2D& cur = pts[i];
        if ((prev->y > p.y) != (cur.y > p.y)) {
            // In double: the float product of two tiny differences vanishes.
            const double g = (double(cur.x) - prev->x) * (double(p.y) - prev->y) / (double(cur.y) - prev->y) + prev->x;
            if (g > p.x) inside = !inside;
        }
        prev = &cur;
    }
    return inside;
}

// Projection that drops the axis of the largest normal component (x, then y, then z).
BtPoint2D projectDropping(int dropAxis, const BtPoint& q) {
    if (dropAxis == 0) return BtPoint2D(q.y, q.z);
    if (dropAxis == 1) return BtPoint2D(q.x, q.z);
    return BtPoint2D(q.x, q.y);
}

}  // namespace

// ---------------------------------------------------------------- normals and triangles

BtPoint BtUnitVector(double x, double y, double z) {
    const double len = std::sqrt(x * x + y * y + z * z);
    if (len == 0.0) return BtPoint(0.0f, 0.0f, 0.0f);
    // Only corners that are not numbers give no finite length: the normal is not one either.
    if (!std::isfinite(len)) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return BtPoint(nan, nan, nan);
    }
    return BtPoint(static_cast<float>(x / len), static_cast<float>(y / len), static_cast<float>(z / len));
}

void BtTriangleNormal(BtPoint* out, const BtPoint& a, const BtPoint& b, const BtPoint& c) {
    // In double: the edges and their products of finite corners neither overflow (a
    // coordinate of 2e19 squares past the largest float) nor underflow (edges of 1e-20 square
    // below the smallest), so every triangle with an area gets a unit normal and only one
    // without gets (0, 0, 0).
    const double ux = double(c.x) - b.x, uy = double(c.y) - b.y, uz = double(c.z) - b.z;
    const double vx = double(a.x) - b.x, vy = double(a.y) - b.y, vz = double(a.z) - b.z;
    const double nx = uy * vz - vy * uz, ny = uz * vx - vz * ux, nz = ux * vy - vx * uy;
    if (nx == 0.0 && ny == 0.0 && nz == 0.0) {
        *out = BtPoint(0.0f, 0.0f, 0.0f);
        return;
    }
    if (!finite(a) || !finite(b) || !finite(c)) {
        // Corners that are not finite keep what the float formula gives.
        BtPoint n;
        BtCross(&n, c - b, a - b);
        const float len = n.length();
        if (len > 0.0f) n /= len;
        *out = n;
        return;
    }
    *out = BtUnitVector(nx, ny, nz);
}

BtPoint BtPolygonNormal(const BtArray<BtPoint>& polygon) {
    return newellNormal(polygon.data, polygon.count);
}

bool BtIsProperTriangle(const BtArray<BtPoint>& points) {
    if (points.count < 3) return false;
    return properTriangle(points.data[0], points.data[1], points.data[2]);
}

void BtBarycentric(BtPoint* out, const float p[3], const BtPoint tri[3]) {
    BtPoint n;
    BtTriangleNormal(&n, tri[0], tri[1], tri[2]);
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int u, v;
    if (az > ay && az > ax) {
        u = 0;
        v = 1;
    } else if (ay > ax) {
        u = 2;
        v = 0;
    } else {
        u = 1;
        v = 2;
    }
    const float t0u = tri[0][u], t0v = tri[0][v];
    const float t1u = tri[1][u], t1v = tri[1][v];
    const float t2u = tri[2][u], t2v = tri[2][v];
    const float pu = p[u], pv = p[v];
    const float d = (t0u - t2u) * (t1v - t2v) - (t0v - t2v) * (t1u - t2u);
    const float w0 = ((t1v - t2v) * (pu - t2u) - (t1u - t2u) * (pv - t2v)) / d;
    const float w1 = ((t0u - t2u) * (pv - t2v) - (t0v - t2v) * (pu - t2u)) / d;
    out->set(w0, w1, 1.0f - (w0 + w1));
}

// ---------------------------------------------------------------- polygons and boxes

bool BtPointInPolygon(const BtArray<BtPoint2D>& polygon, const BtPoint2D& p) {
    return pointInPolygon2D(polygon.data, polygon.count, p);
}

BtPoint* BtClosestPointOnPolygon(BtPoint* out, const BtArray<BtPoint>& polygon, const BtPoint& p, float* distance,
                                 int triangle[3]) {
    float bestDist = std::numeric_limits<float>::max();
    BtPoint result(0.0f, 0.0f, 0.0f);
    float signedDist = 0.0f;
    int best = -1;
    const BtPoint* pts = polygon.data;

    for (int k = 1; k + 1 < polygon.count; ++k) {
        const BtPoint tri[3] = {pts[0], pts[k], pts[k + 1]};
        if (!properTriangle(tri[0], tri[1], tri[2])) continue;
        const BtPoint n = newellNormal(tri, 3);
        const float s = (p - tri[0]).dot(n);
        const BtPoint q = p - n * s;

        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        const int drop = (ax > ay && ax > az) ? 0 : (ay > az ? 1 : 2);
        const BtPoint2D flat[3] = {projectDropping(drop, tri[0]), projectDropping(drop, tri[1]),
                                   projectDropping(drop, tri[2])};

        BtPoint cand;
        if (pointInPolygon2D(flat, 3, projectDropping(drop, q))) {
            cand = q;
        } else {
            cand = tri[2];
            float candDist = (p - cand).length();
            static const int kEdges[3][2] = {{2, 0}, {0, 1}, {1, 2}};
            for (const auto& e : kEdges) {
                BtPoint onEdge;
                BtClosestPointOnSegment(&onEdge, tri[e[0]], tri[e[1]], p);
                const float d = (p - onEdge).length();
                if (d < candDist) {
                    cand = onEdge;
                    candDist = d;
                }
            }
        }
        const float d = (p - cand).length();
        if (d < bestDist) {
            bestDist = d;
            result = cand;
            best = k + 1;
            signedDist = (p - cand).dot(n);
        }
    }

    if (triangle) {
        triangle[0] = 0;
        triangle[1] = best - 1;
        triangle[2] = best;
    }
    if (distance) *distance = signedDist;
    *out = result;
    return out;
}

void BtBoundingBox(float* xmin, float* xmax, float* ymin, float* ymax, float* zmin, float* zmax,
                   const BtArray<BtPoint>& points) {
    if (points.count <= 0) return;
    const BtPoint& f = points.data[0];
    float x0 = f.x, x1 = f.x, y0 = f.y, y1 = f.y, z0 = f.z, z1 = f.z;
    for (int i = 1; i < points.count; ++i) {
        const BtPoint& p = points.data[i];
        if (p.x < x0) x0 = p.x;
        if (p.x > x1) x1 = p.x;
        if (p.y < y0) y0 = p.y;
        if (p.y > y1) y1 = p.y;
        if (p.z < z0) z0 = p.z;
        if (p.z > z1) z1 = p.z;
    }
    *xmin = x0;
    *xmax = x1;
    *ymin = y0;
    *ymax = y1;
    *zmin = z0;
    *zmax = z1;
}

void BtBoxCorners(BtArray<BtPoint>& out, float x0, float y0, float z0, float x1, float y1, float z1) {
    if (out.count < 8) out.setCount(8);
    for (int i = 0; i < 8; ++i) out.data[i].set((i & 1) ? x1 : x0, (i & 2) ? y1 : y0, (i & 4) ? z1 : z0);
}

// ---------------------------------------------------------------- segments, lines and rays

void BtClosestPointOnSegment(BtPoint* out, const BtPoint& a, const BtPoint& b, const BtPoint& p) {
    const BtPoint d = b - a;
    const float l = d.dot(d);
    if (!(l >= FLT_MIN && l <= FLT_MAX) && std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z)) {
        // A segment so short that its squared length leaves the float range below (or so long
        // that it overflows): in double, where it does neither.
        const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
        const double dl = dx * dx + dy * dy + dz * dz;
        if (dl > 0.0) {
            const double s = (dx * (double(p.x) - a.x) + dy * (double(p.y) - a.y) + dz * (double(p.z) - a.z)) / dl;
            const BtPoint from = a;
            if (s < 0.0)
                *out = from;
            else if (s > 1.0)
                *out = b;
            else
                *out = BtPoint(static_cast<float>(from.x + dx * s), static_cast<float>(from.y + dy * s),
                               static_cast<float>(from.z + dz * s));
            return;
        }
    }
    if (l != 0.0f) {
        const float s = d.dot(p - a) / l;
        if (s < 0.0f)
            *out = a;
        else if (s > 1.0f)
            *out = b;
        else
            *out = a + d * s;
        return;
    }
    *out = a;
}

BtPoint2D BtClosestPointOnSegment2D(const BtPoint2D& a, const BtPoint2D& b, const BtPoint2D& p) {
    const BtPoint2D d = b - a;
    const float l = d.dot(d);
    if (l != 0.0f) {
        const float s = d.dot(p - a) / l;
        if (s < 0.0f) return a;
        if (s > 1.0f) return b;
        return a + d * s;
    }
    return a;
}

bool BtLinePlaneIntersection(float* t, const BtPoint& origin, const BtPoint& direction, const BtPoint& planePoint,
                             const BtPoint& planeNormal) {
    const float dn = direction.dot(planeNormal);
    if (dn == 0.0f) return false;
    *t = (planePoint.dot(planeNormal) - origin.dot(planeNormal)) / dn;
    return true;
}

bool BtRayCylinderIntersection(float* t, const BtPoint& origin, const BtPoint& direction, const BtPoint& base,
                               const BtPoint& top, float radius) {
    const BtPoint axis = top - base;
    const float h = axis.length();
    const BtPoint a = axis / h;
    // The two cross-axis rows are made unit length, so the radius is measured as a length.
    BtPoint u;
    BtPerpendicular(&u, a);
    u /= u.length();
    BtPoint w;
    BtCross(&w, a, u);

    const BtPoint o = origin - base;
    const float da = direction.dot(a), du = direction.dot(u), dw = direction.dot(w);
    const float oa = o.dot(a), ou = o.dot(u), ow = o.dot(w);

    const double qa = static_cast<double>(du) * du + static_cast<double>(dw) * dw;
    const double qb = 2.0 * (static_cast<double>(du) * ou + static_cast<double>(dw) * ow);
    const double qc =
        static_cast<double>(ou) * ou + static_cast<double>(ow) * ow - static_cast<double>(radius) * radius;
    const float disc = static_cast<float>(qb * qb - 4.0 * qa * qc);
    if (!(disc > 0.0f)) return false;
    const double root = std::sqrt(static_cast<double>(disc));
    float hit = static_cast<float>((-qb - root) / (2.0 * qa));
    if (!(hit > 0.0f)) {
        hit = static_cast<float>((root - qb) / (2.0 * qa));
        if (!(hit > 0.0f)) return false;
    }
    const float along = da * hit + oa;
    if (!(along > 0.0f && along < h)) return false;
    *t = hit;
    return true;
}

// ---------------------------------------------------------------- triangulation

namespace {

// Ear clipping over a ring of successors. A corner is an ear when it is convex against the
// reference normal and no reflex corner of the remaining polygon lies in its triangle.
class EarClipper {
public:
    EarClipper(const BtPoint* pts, int n) : m_pts(pts), m_next(n), m_reflex(n) {
        for (int i = 0; i < n; ++i) m_next.data[i] = (i + 1 == n) ? 0 : i + 1;
    }

    int next(int i) const { return m_next.data[i]; }
    void unlink(int i) { m_next.data[i] = m_next.data[m_next.data[i]]; }

    // The remaining corners' Newell normal, in ring order from start: the fan sums about
    // the start corner in double, as BtNewellNormal takes them.
    BtPoint ringNormal(int start) const {
        const BtPoint& o = m_pts[start];
        double nx = 0.0, ny = 0.0, nz = 0.0;
        const BtPoint& first = m_pts[next(start)];
        double px = double(first.x) - o.x, py = double(first.y) - o.y, pz = double(first.z) - o.z;
        for (int i = next(next(start)); i != start && i != next(start); i = next(i)) {
            const BtPoint& c = m_pts[i];
            const double cx = double(c.x) - o.x, cy = double(c.y) - o.y, cz = double(c.z) - o.z;
            nx += py * cz - cy * pz;
            ny += pz * cx - cz * px;
            nz += px * cy - cx * py;
            px = cx, py = cy, pz = cz;
        }
        return BtUnitVector(nx, ny, nz);
    }

    // The corner i whose successor j is the best ear (shortest closing diagonal i–k, first
    // found on ties), or -1. With requireEmpty false, containment is not tested.
    int findEar(int start, const BtPoint& ref, bool requireEmpty) {
        if (requireEmpty) collectReflex(start, ref);
        int best = -1;
        float bestLen = std::numeric_limits<float>::infinity();
        int i = start;
        do {
            const int j = next(i), k = next(j);
            if (convex(i, j, k, ref)) {
                const float len = (m_pts[k] - m_pts[i]).length();
                if (len < bestLen && (!requireEmpty || isEmpty(i, j, k, ref))) {
                    best = i;
                    bestLen = len;
                }
            }
            i = next(i);
        } while (i != start);
        return best;
    }

private:
    bool convex(int i, int j, int k, const BtPoint& ref) const {
        BtPoint n;
        BtTriangleNormal(&n, m_pts[i], m_pts[j], m_pts[k]);
        return n.dot(ref) > 0.0f;
    }

    void collectReflex(int start, const BtPoint& ref) {
        m_reflexCount = 0;
        int prev = start;
        int v = next(start);
        do {
            if (!convex(prev, v, next(v), ref)) m_reflex.data[m_reflexCount++] = v;
            prev = v;
            v = next(v);
        } while (prev != start);
    }

    // No reflex corner other than the triangle's own inside or on its boundary; corners that
    // coincide with one of the triangle's own are not counted.
    bool isEmpty(int i, int j, int k, const BtPoint& ref) const {
        const BtPoint& a = m_pts[i];
        const BtPoint& b = m_pts[j];
        const BtPoint& c = m_pts[k];
        for (int r = 0; r < m_reflexCount; ++r) {
            const int v = m_reflex.data[r];
            if (v == i || v == j || v == k) continue;
            const BtPoint& q = m_pts[v];
            if (q == a || q == b || q == c) continue;
            if (sideOf(a, b, q, ref) >= 0.0 && sideOf(b, c, q, ref) >= 0.0 && sideOf(c, a, q, ref) >= 0.0)
                return false;
        }
        return true;
    }

    // In double, as the normals: float products of tiny edges vanish and put every corner
    // on every edge.
    static double sideOf(const BtPoint& from, const BtPoint& to, const BtPoint& q, const BtPoint& ref) {
        const double ux = double(to.x) - from.x, uy = double(to.y) - from.y, uz = double(to.z) - from.z;
        const double vx = double(q.x) - from.x, vy = double(q.y) - from.y, vz = double(q.z) - from.z;
        return (uy * vz - uz * vy) * ref.x + (uz * vx - ux * vz) * ref.y + (ux * vy - uy * vx) * ref.z;
    }

    const BtPoint* m_pts;
    BtArray<int> m_next;
    BtArray<int> m_reflex;
    int m_reflexCount = 0;
};

}  // namespace

void BtTriangulatePolygon(const BtArray<BtPoint>& polygon, BtDArray<BtArray<int>>& triangles) {
    triangles.setCount(0);
    const int n = polygon.count;
    if (n < 3) return;
    triangles.setCount(n - 2);

    EarClipper ring(polygon.data, n);
    BtPoint ref = BtPolygonNormal(polygon);
    int start = 0;
    int out = 0;
    for (int remaining = n; remaining > 2; --remaining) {
        int i = ring.findEar(start, ref, true);
        if (i < 0) {
            // The remaining corners may turn the other way than the whole polygon.
            ref = ring.ringNormal(start);
            i = ring.findEar(start, ref, true);
        }
        // Degenerate input (self-crossing, collinear or coinciding corners): progress is
        // kept by taking a convex corner regardless of containment, else the start corner.
        if (i < 0) i = ring.findEar(start, ref, false);
        if (i < 0) i = start;

        const int j = ring.next(i), k = ring.next(j);
        BtArray<int>& tri = triangles.data[out++];
        tri.setCount(3);
        tri.data[0] = i;
        tri.data[1] = j;
        tri.data[2] = k;
        ring.unlink(i);
        if (start == j) start = k;
    }
}

// ---------------------------------------------------------------- smoothing

void BtSmoothPointArray(BtArray<BtPoint>& points) {
    const int n = points.count;
    if (n <= 4) return;
    // A window of five unsmoothed points slides along, so every result is computed from
    // original values although the array is rewritten in place.
    BtPoint w[5];
    for (int i = 0; i < 5; ++i) w[i] = points.data[i];
    for (int i = 0; i + 4 < n; ++i) {
        if (i > 0) {
            for (int s = 0; s < 4; ++s) w[s] = w[s + 1];
            w[4] = points.data[i + 4];
        }
        BtPoint q;
        for (int c = 0; c < 3; ++c) {
            const float p0 = w[0][c], p1 = w[1][c], p2 = w[2][c], p3 = w[3][c], p4 = w[4][c];
            q[c] = ((p1 + p3) * 0.5f + ((p1 * 2.0f - p0 + (p3 * 2.0f - p4)) * 0.5f + p2) * 0.5f) * 0.5f;
        }
        points.data[i + 2] = q;
    }
}
