// B-spline basis functions, NURBS curves and surfaces, and their sample grids.
#include "toolkit/nurbs.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "toolkit/message_list.h"

// ---- Point3 ----

double Point3::length() const {
    return std::sqrt(lengthSquared());
}

double Point3::distance(const Point3& b) const {
    Point3 d;
    subtract(b, &d);
    return d.length();
}

void Point3::add(const Point3& b, Point3* dst) const {
    double rx = x + b.x, ry = y + b.y, rz = z + b.z;
    dst->x = rx;
    dst->y = ry;
    dst->z = rz;
}

void Point3::subtract(const Point3& b, Point3* dst) const {
    double rx = x - b.x, ry = y - b.y, rz = z - b.z;
    dst->x = rx;
    dst->y = ry;
    dst->z = rz;
}

void Point3::multiply(const Point3& b, Point3* dst) const {
    double rx = x * b.x, ry = y * b.y, rz = z * b.z;
    dst->x = rx;
    dst->y = ry;
    dst->z = rz;
}

void Point3::lerp(const Point3& b, Point3* dst, double t) const {
    double rx = (b.x - x) * t + x, ry = (b.y - y) * t + y, rz = (b.z - z) * t + z;
    dst->x = rx;
    dst->y = ry;
    dst->z = rz;
}

void Point3::negate() {
    x = -x;
    y = -y;
    z = -z;
}

void Point3::normalize() {
    double l = length();
    if (l == 0.0) return;
    x /= l;
    y /= l;
    z /= l;
}

void Point3::setLength(double l) {
    double cur = length();
    if (cur == 0.0) return;
    double f = l / cur;
    x *= f;
    y *= f;
    z *= f;
}

Point3* Point3::clone() const {
    return create(x, y, z);
}

Point3* Point3::create(double x, double y, double z) {
    void* p = std::malloc(sizeof(Point3));
    if (!p) return nullptr;
    Point3* r = new (p) Point3;
    r->x = x;
    r->y = y;
    r->z = z;
    return r;
}

void Point3Cross(const Point3& a, const Point3& b, Point3* out) {
    double rx = a.y * b.z - a.z * b.y;
    double ry = a.z * b.x - a.x * b.z;
    double rz = a.x * b.y - a.y * b.x;
    out->x = rx;
    out->y = ry;
    out->z = rz;
}

void Point3BlendXZ(const Point3& a, const Point3& b, Point3* out, double s, double t) {
    double r0 = a.x * s + b.x * t;
    double r1 = a.z * s + b.z * t;
    out->x = r0;
    out->y = r1;
}

// ---- basis functions ----

long BtFindKnotSpan(const double* knots, long last, long order, double u) {
    if (u == knots[last + 1]) return last;
    long i = last + order;
    while (i > 0 && u < knots[i]) i--;
    return i;
}

namespace {

// Cox–de Boor weight (u − t[i]) / (t[i + m − 1] − t[i]); 0 for a negative index or an empty
// interval (whose lower-order function is 0 anyway).
inline double basisWeight(const double* t, long i, long m, double u) {
    if (i < 0) return 0.0;
    double den = t[i + m - 1] - t[i];
    if (den == 0.0) return 0.0;
    return (u - t[i]) / den;
}

// The order-k basis on the span in control point order: B[j] belongs to span − k + 1 + j.
void basisAscending(long span, const double* t, long k, double* B, double u) {
    for (long j = 0; j < k - 1; j++) B[j] = 0.0;
    B[k - 1] = 1.0;
    for (long m = 2; m <= k; m++) {
        for (long j = k - m; j < k; j++) {
            long i = span - k + 1 + j;
            double left = basisWeight(t, i, m, u) * B[j];
            double right = (j + 1 < k) ? (1.0 - basisWeight(t, i + 1, m, u)) * B[j + 1] : 0.0;
            B[j] = left + right;
        }
    }
}

void reverse(double* a, long n) {
    for (long i = 0, j = n - 1; i < j; i++, j--) std::swap(a[i], a[j]);
}

// The knots a basis on the span reads are span − order + 1 … span + order. When the output
// overlaps them, they are copied aside first (and the span counted in the copy), so that
// writing the output cannot change the knots still to be read.
bool knotsApart(long* span, const double** knots, long order, const double* out, std::vector<double>& apart) {
    const long lo = *span - order + 1, hi = *span + order;
    if (lo < 0) return false;
    const auto outBegin = reinterpret_cast<std::uintptr_t>(out);
    const auto outEnd = reinterpret_cast<std::uintptr_t>(out + order);
    const auto knotsBegin = reinterpret_cast<std::uintptr_t>(*knots + lo);
    const auto knotsEnd = reinterpret_cast<std::uintptr_t>(*knots + hi + 1);
    if (outEnd <= knotsBegin || knotsEnd <= outBegin) return false;
    apart.assign(*knots + lo, *knots + hi + 1);
    *knots = apart.data();
    *span -= lo;
    return true;
}

}  // namespace

void BtBSplineBasis(long span, const double* knots, long order, double* N, double u) {
    if (order < 1) return;
    std::vector<double> apart;
    knotsApart(&span, &knots, order, N, apart);
    basisAscending(span, knots, order, N, u);
    reverse(N, order);
}

void BtBSplineBasisDerivatives(long span, const double* knots, long order, double* dN, double u) {
    if (order < 1) return;
    std::vector<double> apart;
    knotsApart(&span, &knots, order, dN, apart);
    const long k = order;
    if (k == 1) {
        dN[0] = 0.0;
        return;
    }
    const double h = knots[span + 1] - knots[span];
    // Order k − 1 into dN[1 ..]: position j belongs to control point span − k + 1 + j.
    basisAscending(span, knots, k - 1, dN + 1, u);
    auto part = [&](long j) {
        long i = span - k + 1 + j;
        if (i < 0) return 0.0;
        double den = knots[i + k - 1] - knots[i];
        return den != 0.0 ? static_cast<double>(k - 1) * h * dN[j] / den : 0.0;
    };
    double cur = 0.0;
    for (long j = 0; j < k; j++) {
        double nxt = (j + 1 < k) ? part(j + 1) : 0.0;
        dN[j] = cur - nxt;
        cur = nxt;
    }
    reverse(dN, k);
}

// ---- ownership helpers ----

namespace {

const char* const kOutOfMemory = "Ran out of memory";

bool validSize(long order, long count) {
    return order >= 1 && count >= order && count <= INT_MAX - order;
}

void reportBadSize(long order, long count) {
    BtError("Invalid B-spline: order %ld with %ld control points.", order, count);
}

// The length of a knot block: order + count, or 0 when the sizes cannot describe one.
long knotCount(long order, long count) {
    return order >= 1 && count >= 1 && count <= INT_MAX - order ? order + count : 0;
}

double* newKnots(long n) {
    return static_cast<double*>(std::calloc(static_cast<size_t>(n), sizeof(double)));
}

// A copy of n knots; null (reported) when memory runs out, null when there is nothing.
double* copyKnots(const double* src, long n) {
    if (!src || n <= 0) return nullptr;
    double* k = static_cast<double*>(std::malloc(static_cast<size_t>(n) * sizeof(double)));
    if (!k) {
        BtError("%s", kOutOfMemory);
        return nullptr;
    }
    std::memcpy(k, src, static_cast<size_t>(n) * sizeof(double));
    return k;
}

// The knots a block holds: the length the sizes give, or the known length of the block the
// object made when the sizes were raised over it since.
long knotsHeld(const double* knots, const double* block, long length, long order, long count) {
    const long n = knotCount(order, count);
    return knots && knots == block && length < n ? length : n;
}

void fillNaN(double* out, Point3* du, Point3* dv) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (out) out[0] = out[1] = out[2] = nan;
    if (du) du->x = du->y = du->z = nan;
    if (dv) dv->x = dv->y = dv->z = nan;
}

// Basis buffers: on the stack for usual orders, on the heap for long ones.
class BasisScratch {
public:
    BasisScratch(long uOrder, long vOrder) {
        size_t need = 2 * static_cast<size_t>(uOrder) + 2 * static_cast<size_t>(vOrder);
        double* base = m_stack;
        if (need > sizeof(m_stack) / sizeof(m_stack[0])) {
            m_heap.resize(need);
            base = m_heap.data();
        }
        bu = base;
        dbu = bu + uOrder;
        bv = dbu + uOrder;
        dbv = bv + vOrder;
    }
    double* bu;
    double* dbu;
    double* bv;
    double* dbv;

private:
    double m_stack[64];
    std::vector<double> m_heap;
};

inline long clampSpan(long span, long order, long count) {
    if (span < order - 1) return order - 1;
    if (span > count - 1) return count - 1;
    return span;
}

// A weighted sum of homogeneous control points.
struct Sum4 {
    double w = 0, x = 0, y = 0, z = 0;
    void add(double weight, const Point4& p) {
        w += weight * p.w;
        x += weight * p.x;
        y += weight * p.y;
        z += weight * p.z;
    }
};

// The derivative of the projected point P/P.w from the derivative D of its weighted sum.
void rationalDerivative(const Sum4& P, const Sum4& D, Point3* out) {
    const double W2 = P.w * P.w;
    out->x = (D.x * P.w - D.w * P.x) / W2;
    out->y = (D.y * P.w - D.w * P.y) / W2;
    out->z = (D.z * P.w - D.w * P.z) / W2;
}

// The surface point and derivatives at (u, v); the surface's sizes are already checked.
void evaluateChecked(const BtNurbsSurface& s, BasisScratch& b, double* out, Point3* du, Point3* dv, double u,
                     double v) {
    // The span is held inside the control net whatever the parameter, so no look-up can
    // leave the knot or control point tables.
    const long su = clampSpan(BtFindKnotSpan(s.uKnots, s.uCount - 1, s.uOrder, u), s.uOrder, s.uCount);
    const long sv = clampSpan(BtFindKnotSpan(s.vKnots, s.vCount - 1, s.vOrder, v), s.vOrder, s.vCount);
    BtBSplineBasis(su, s.uKnots, s.uOrder, b.bu, u);
    BtBSplineBasis(sv, s.vKnots, s.vOrder, b.bv, v);
    if (du) BtBSplineBasisDerivatives(su, s.uKnots, s.uOrder, b.dbu, u);
    if (dv) BtBSplineBasisDerivatives(sv, s.vKnots, s.vOrder, b.dbv, v);

    Sum4 P, Pu, Pv;
    for (long r = sv - s.vOrder + 1; r <= sv; r++) {
        const double bvr = b.bv[sv - r];
        const double dbvr = dv ? b.dbv[sv - r] : 0.0;
        const Point4* row = s.net.data[r].data;
        for (long c = su - s.uOrder + 1; c <= su; c++) {
            const Point4& p = row[c];
            P.add(bvr * b.bu[su - c], p);
            if (du) Pu.add(bvr * b.dbu[su - c], p);
            if (dv) Pv.add(dbvr * b.bu[su - c], p);
        }
    }
    out[0] = P.x / P.w;
    out[1] = P.y / P.w;
    out[2] = P.z / P.w;
    if (du) rationalDerivative(P, Pu, du);
    if (dv) rationalDerivative(P, Pv, dv);
}

}  // namespace

// ---- curve ----

BtNurbsCurve::BtNurbsCurve(const BtNurbsCurve& other)
    : order(other.order), count(other.count), controlPoints(other.controlPoints) {
    m_knotLength = other.heldKnots();
    knots = copyKnots(other.knots, m_knotLength);
    m_knotBlock = knots;
}

BtNurbsCurve& BtNurbsCurve::operator=(const BtNurbsCurve& other) {
    if (this == &other) return *this;
    const long held = other.heldKnots();
    double* k = copyKnots(other.knots, held);
    freeKnots();
    knots = k;
    m_knotBlock = k;
    m_knotLength = held;
    order = other.order;
    count = other.count;
    controlPoints = other.controlPoints;
    return *this;
}

BtNurbsCurve::~BtNurbsCurve() {
    freeKnots();
}

bool BtNurbsCurve::allocate(double* given) {
    if (!validSize(order, count)) {
        reportBadSize(order, count);
        return false;
    }
    const long n = order + count;
    double* k = given;
    if (!k) {
        k = newKnots(n);
    } else if (k == knots && k == m_knotBlock && m_knotLength < n) {
        // Its own block, shorter than the sizes raised since: as a separate copy of the knots
        // it holds would be, taken into a block of the needed length (the rest zero).
        k = newKnots(n);
        if (k) std::memcpy(k, knots, static_cast<size_t>(m_knotLength) * sizeof(double));
    }
    if (!k) {
        BtError("%s", kOutOfMemory);
        return false;
    }
    if (knots != k) freeKnots();
    knots = k;
    m_knotBlock = k;
    m_knotLength = n;
    controlPoints.setCount(static_cast<int>(count));
    return true;
}

void BtNurbsCurve::freeKnots() {
    std::free(knots);
    knots = nullptr;
    m_knotBlock = nullptr;
    m_knotLength = 0;
}

long BtNurbsCurve::heldKnots() const {
    return knotsHeld(knots, m_knotBlock, m_knotLength, order, count);
}

bool BtNurbsCurve::isValid() const {
    return knots && validSize(order, count) && controlPoints.count == count && heldKnots() == order + count;
}

// ---- surface ----

BtNurbsSurface::BtNurbsSurface(const BtNurbsSurface& other) {
    other.copyTo(*this);
}

BtNurbsSurface& BtNurbsSurface::operator=(const BtNurbsSurface& other) {
    if (this != &other) other.copyTo(*this);
    return *this;
}

BtNurbsSurface::~BtNurbsSurface() {
    freeKnots();
}

bool BtNurbsSurface::allocate(double* givenU, double* givenV) {
    if (!validSize(uOrder, uCount) || !validSize(vOrder, vCount)) {
        reportBadSize(validSize(uOrder, uCount) ? vOrder : uOrder, validSize(uOrder, uCount) ? vCount : uCount);
        return false;
    }
    const long nu = uOrder + uCount, nv = vOrder + vCount;
    // The knots a given block is known to hold: its length when it is one of the surface's
    // own blocks, else the length asked for (a caller's block holds what it is given for).
    auto held = [&](const double* block, long wanted) {
        if (block && block == uKnots && block == m_uBlock) return m_uLength < wanted ? m_uLength : wanted;
        if (block && block == vKnots && block == m_vBlock) return m_vLength < wanted ? m_vLength : wanted;
        return wanted;
    };
    // A new block of n knots holding the first `copied` of `from`, the rest zero.
    auto copyInto = [](const double* from, long copied, long n) {
        double* k = newKnots(n);
        if (k && copied > 0) std::memcpy(k, from, static_cast<size_t>(copied) * sizeof(double));
        return k;
    };
    // A block is taken as it is unless the surface knows it is too short (its own block after
    // the sizes were raised), or it was given for both arrays, which cannot share one block:
    // then the array gets a copy, as it would from a separate copy of the block.
    const long heldU = held(givenU, nu);
    double* ku = !givenU ? newKnots(nu) : heldU < nu ? copyInto(givenU, heldU, nu) : givenU;
    const long heldV = held(givenV, nv);
    double* kv = !givenV ? newKnots(nv)
                 : (heldV < nv || givenV == givenU) ? copyInto(givenV, heldV, nv)
                                                    : givenV;
    if (!ku || !kv) {
        // Nothing is taken: a block allocated here goes back, a given one stays the caller's.
        if (ku && ku != givenU) std::free(ku);
        if (kv && kv != givenV) std::free(kv);
        BtError("%s", kOutOfMemory);
        return false;
    }
    // The given blocks may be the surface's own, either way round: free only what neither keeps.
    if (uKnots != ku && uKnots != kv) std::free(uKnots);
    if (vKnots != kv && vKnots != ku) std::free(vKnots);
    uKnots = ku;
    vKnots = kv;
    m_uBlock = ku;
    m_vBlock = kv;
    m_uLength = nu;
    m_vLength = nv;
    net.setCount(static_cast<int>(vCount));
    for (int r = 0; r < net.count; r++) net.data[r].setCount(static_cast<int>(uCount));
    return true;
}

void BtNurbsSurface::freeKnots() {
    std::free(uKnots);
    std::free(vKnots);
    uKnots = vKnots = nullptr;
    m_uBlock = m_vBlock = nullptr;
    m_uLength = m_vLength = 0;
}

long BtNurbsSurface::heldUKnots() const {
    return knotsHeld(uKnots, m_uBlock, m_uLength, uOrder, uCount);
}

long BtNurbsSurface::heldVKnots() const {
    return knotsHeld(vKnots, m_vBlock, m_vLength, vOrder, vCount);
}

bool BtNurbsSurface::copyTo(BtNurbsSurface& dst) const {
    if (&dst == this) return true;
    const long nu = heldUKnots(), nv = heldVKnots();
    double* ku = copyKnots(uKnots, nu);
    double* kv = copyKnots(vKnots, nv);
    bool ok = (ku || !uKnots) && (kv || !vKnots);
    dst.freeKnots();
    dst.uCount = uCount;
    dst.vCount = vCount;
    dst.uOrder = uOrder;
    dst.vOrder = vOrder;
    dst.net = net;
    if (ok) {
        dst.uKnots = ku;
        dst.vKnots = kv;
        dst.m_uBlock = ku;
        dst.m_vBlock = kv;
        dst.m_uLength = nu;
        dst.m_vLength = nv;
    } else {
        std::free(ku);
        std::free(kv);
    }
    return ok;
}

bool BtNurbsSurface::fromCurve(const BtNurbsCurve& c) {
    if (!c.isValid()) {
        reportBadSize(c.order, c.count);
        return false;
    }
    freeKnots();
    uOrder = c.order;
    uCount = c.count;
    vOrder = 1;
    vCount = 1;
    if (!allocate(nullptr, nullptr)) return false;
    BtDArray<Point4>& row = net.data[0];
    for (int i = 0; i < row.count; i++) row.data[i] = c.controlPoints.data[i];
    std::memcpy(uKnots, c.knots, static_cast<size_t>(uOrder + uCount) * sizeof(double));
    vKnots[0] = 0.0;
    vKnots[1] = 1.0;
    return true;
}

bool BtNurbsSurface::isValid() const {
    if (!uKnots || !vKnots || !validSize(uOrder, uCount) || !validSize(vOrder, vCount)) return false;
    if (heldUKnots() != uOrder + uCount || heldVKnots() != vOrder + vCount) return false;
    if (net.count != vCount) return false;
    for (int r = 0; r < net.count; r++)
        if (net.data[r].count != uCount) return false;
    return true;
}

bool BtNurbsSurface::evaluate(double* out, Point3* du, Point3* dv, double u, double v) const {
    if (!isValid()) {
        fillNaN(out, du, dv);
        return false;
    }
    BasisScratch b(uOrder, vOrder);
    evaluateChecked(*this, b, out, du, dv, u, v);
    return true;
}

namespace {

// The point forms: the array form's result copied into anything with x, y and z.
template <class Out>
bool evaluateInto(const BtNurbsSurface& surface, Out* out, Point3* du, Point3* dv, double u, double v) {
    double p[3];
    const bool ok = surface.evaluate(p, du, dv, u, v);
    out->x = p[0];
    out->y = p[1];
    out->z = p[2];
    return ok;
}

}  // namespace

bool BtNurbsSurface::evaluate(Point3* out, Point3* du, Point3* dv, double u, double v) const {
    return evaluateInto(*this, out, du, dv, u, v);
}

bool BtNurbsSurface::evaluate(BtSurfSample* out, Point3* du, Point3* dv, double u, double v) const {
    return evaluateInto(*this, out, du, dv, u, v);
}

// ---- grids ----

BtSurfaceGrid::BtSurfaceGrid(const BtNurbsSurface& s, long count) : n(count) {
    sample(s);
}

bool BtSurfaceGrid::sample(const BtNurbsSurface& s) {
    const long side = n + 1;
    if (n < 0 || side > 46340 || !s.isValid()) {  // 46340² is the last square below INT_MAX
        samples.clear();
        return false;
    }
    samples.setCount(static_cast<int>(side * side));

    BasisScratch b(s.uOrder, s.vOrder);
    const double u0 = s.uKnots[s.uOrder - 1], u1 = s.uKnots[s.uCount];
    const double v0 = s.vKnots[s.vOrder - 1], v1 = s.vKnots[s.vCount];
    for (long r = 0; r <= n; r++) {
        const double fr = n ? static_cast<double>(r) / static_cast<double>(n) : 0.0;
        const double v = (v1 - v0) * fr + v0;
        for (long c = 0; c <= n; c++) {
            const double fc = n ? static_cast<double>(c) / static_cast<double>(n) : 0.0;
            const double u = (u1 - u0) * fc + u0;
            BtSurfSample& smp = samples.data[c + r * side];
            Point3 du, dv, nrm;
            evaluateChecked(s, b, &smp.x, &du, &dv, u, v);
            Point3Cross(du, dv, &nrm);
            const double len = nrm.length();
            smp.normalLength = len;
            if (len != 0.0) {
                smp.nx = nrm.x / len;
                smp.ny = nrm.y / len;
                smp.nz = nrm.z / len;
            } else {
                smp.nx = smp.ny = smp.nz = 0.0;
            }
            smp.u = u;
            smp.v = v;
        }
    }
    return true;
}

BtSampledCurve::BtSampledCurve(const BtNurbsCurve& c, long count) : n(count) {
    BtSampleCurve(&grid, c, count);
}

bool BtSampleCurve(BtOptional<BtSurfaceGrid>* grid, const BtNurbsCurve& c, long n) {
    grid->setNull();
    BtNurbsSurface surface;
    if (!surface.fromCurve(c)) return false;
    BtSurfaceGrid& g = grid->value;
    g.n = n;
    if (!g.sample(surface)) return false;
    grid->isNull = 0;
    return true;
}

bool BtSurfaceTriangles(const BtNurbsSurface& s, const BtSurfaceTriangleCallback& callback) {
    BtSurfaceGrid g;
    g.n = 20;
    if (!g.sample(s)) return false;
    const long side = g.n + 1;
    const BtSurfSample* p = g.samples.data;
    for (long r = 0; r < g.n; r++) {
        for (long c = 0; c < g.n; c++) {
            const BtSurfSample* a = p + c + r * side;
            const BtSurfSample* b = p + (c + 1) + r * side;
            const BtSurfSample* d = p + (c + 1) + (r + 1) * side;
            const BtSurfSample* e = p + c + (r + 1) * side;
            callback(a, d, e);
            callback(a, b, d);
        }
    }
    return true;
}
