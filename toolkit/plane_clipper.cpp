// Plane and axis-plane clipping of polygons, the cap loop of a cut mesh, and 4x4 helpers.
#include "toolkit/plane_clipper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>

std::ostream& operator<<(std::ostream& os, BtAxis axis) {
    switch (static_cast<int>(axis)) {
        case 0:
            return os << "XAxis";
        case 1:
            return os << "YAxis";
        default:
            return os << "ZAxis";
    }
}

namespace {

// -1, 0, 1 with every NaN after every number and equal to every other NaN.
inline int compareFloat(float a, float b) {
    if (a < b) return -1;
    if (b < a) return 1;
    bool na = std::isnan(a), nb = std::isnan(b);
    if (na == nb) return 0;
    return na ? 1 : -1;
}

}  // namespace

bool BtPlaneClipper::PositionLess::operator()(const BtPoint& a, const BtPoint& b) const {
    int c = compareFloat(a.x, b.x);
    if (c == 0) c = compareFloat(a.y, b.y);
    if (c == 0) c = compareFloat(a.z, b.z);
    return c < 0;
}

BtPlaneClipper::BtPlaneClipper(const BtPoint& point, const BtPoint& normal) : planePoint(point), planeNormal(normal) {}

void BtPlaneClipper::clipPolygon(const BtArray<BtPoint>& polygon, void* userData) {
    if (polygon.count > 0) clipCorners(polygon.data, static_cast<size_t>(polygon.count), userData);
}

void BtPlaneClipper::clipPointVector(const std::vector<BtPoint>& corners, void* userData) {
    clipCorners(corners.data(), corners.size(), userData);
}

void BtPlaneClipper::clipCorners(const BtPoint* corners, size_t n, void* userData) {
    if (n == 0) return;

    // Sides are fixed when a corner is first seen, so shared corners agree across polygons.
    m_cornerIndices.clear();
    for (size_t i = 0; i < n; i++) m_cornerIndices.push_back(vertexIndex(corners[i]));

    ClippedPolygon poly;
    poly.userData = userData;
    int entry = -1;
    int exit = -1;
    int prev = m_cornerIndices[n - 1];
    for (size_t i = 0; i < n; i++) {
        int cur = m_cornerIndices[i];
        int curFront = vertices[cur].inFront;
        if (curFront != vertices[prev].inFront) {
            int e = crossingVertex(prev, cur);
            poly.indices.push_back(e);
            if (curFront)
                entry = e;
            else
                exit = e;
        }
        if (curFront) poly.indices.push_back(cur);
        prev = cur;
    }
    if (entry != -1 && entry != exit) cutEdges.emplace_back(entry, exit);
    if (poly.indices.size() >= 3) polygons.push_back(std::move(poly));
}

int BtPlaneClipper::vertexIndex(const BtPoint& pArg) {
    const BtPoint p = pArg;  // may be a vertex's position, which the append below moves
    auto it = vertexLookup.lower_bound(p);
    const bool listed = it != vertexLookup.end() && !vertexLookup.key_comp()(p, it->first);
    // The lookup and the vertices are public: an entry is used only while its vertex is still
    // the point (a caller may have cleared or edited the vertices).
    if (listed && it->second >= 0 && static_cast<size_t>(it->second) < vertices.size() &&
        !vertexLookup.key_comp()(p, vertices[static_cast<size_t>(it->second)].position) &&
        !vertexLookup.key_comp()(vertices[static_cast<size_t>(it->second)].position, p))
        return it->second;
    int index = static_cast<int>(vertices.size());
    vertices.push_back(ClipVertex{p, isInFront(p) ? 1 : 0});
    if (listed)
        it->second = index;
    else
        vertexLookup.emplace_hint(it, p, index);
    return index;
}

bool BtPlaneClipper::isInFront(const BtPoint& p) const {
    float d = (p.x - planePoint.x) * planeNormal.x + (p.y - planePoint.y) * planeNormal.y +
              (p.z - planePoint.z) * planeNormal.z;
    return d > 0.0f;
}

void BtPlaneClipper::crossing(BtPoint* out, const BtPoint& a, const BtPoint& b) const {
    const BtPoint& n = planeNormal;
    float num = (planePoint.x - a.x) * n.x + (planePoint.y - a.y) * n.y + (planePoint.z - a.z) * n.z;
    float den = (b.x - a.x) * n.x + (b.y - a.y) * n.y + (b.z - a.z) * n.z;
    float w = num / den;
    BtPoint r;
    r.x = (b.x - a.x) * w + a.x;
    r.y = (b.y - a.y) * w + a.y;
    r.z = (b.z - a.z) * w + a.z;
    *out = r;
}

int BtPlaneClipper::crossingVertex(int i, int j) {
    std::pair<int, int> key(std::min(i, j), std::max(i, j));
    // Always from the smaller index to the larger, so both polygons on the edge get one point.
    BtPoint p;
    crossing(&p, vertices[key.first].position, vertices[key.second].position);
    auto it = edgeCrossings.find(key);
    // As with the vertex lookup: an entry is trusted only while its vertex is still the
    // point of this edge. The crossings are public; after the vertices were cleared by hand
    // the same pair of indices names another edge, whose old crossing lies elsewhere.
    if (it != edgeCrossings.end() && it->second >= 0 && static_cast<size_t>(it->second) < vertices.size()) {
        const BtPoint& held = vertices[static_cast<size_t>(it->second)].position;
        if (!vertexLookup.key_comp()(p, held) && !vertexLookup.key_comp()(held, p)) return it->second;
    }
    size_t before = vertices.size();
    int index = vertexIndex(p);
    // A crossing lies on the plane; rounding must not put it in front.
    if (vertices.size() > before) vertices[index].inFront = 0;
    edgeCrossings[key] = index;
    return index;
}

bool BtPlaneClipper::clipSegment(BtPoint* outA, BtPoint* outB, const BtPoint& aArg, const BtPoint& bArg) const {
    // Worked out in locals and stored last: either output may be either input, or the
    // clipper's own plane point or normal, which the crossing still reads.
    const BtPoint a = aArg, b = bArg;
    bool fa = isInFront(a), fb = isInFront(b);
    BtPoint ra = a, rb = b;
    if (fa != fb) {
        BtPoint c;
        crossing(&c, a, b);
        if (fa)
            rb = c;
        else
            ra = c;
    }
    *outA = ra;
    *outB = rb;
    return fa || fb;
}

// Chains the cut edges (from, to) into loops, preferring to splice into loops closed earlier.
// Edges are found by their start vertex through a sorted index, so each link costs a binary
// search plus the few edges that start at that vertex, instead of a scan over all edges.
void BtPlaneClipper::buildCapLoop(std::vector<int>* out) const {
    const int m = static_cast<int>(cutEdges.size());
    if (m == 0) return;
    auto from = [this](int k) { return cutEdges[k].first; };
    auto to = [this](int k) { return cutEdges[k].second; };

    std::vector<int> byFrom(m);
    for (int k = 0; k < m; k++) byFrom[k] = k;
    std::sort(byFrom.begin(), byFrom.end(),
              [&](int a, int b) { return from(a) != from(b) ? from(a) < from(b) : a < b; });
    // Per group of equal start vertices (kept at the group's first position): the first
    // position that may still hold an unvisited edge. Steps never return to -1.
    std::vector<int> unvisitedCursor(m);
    for (int i = 0; i < m; i++) unvisitedCursor[i] = i;
    auto groupBegin = [&](int v) {
        return static_cast<int>(
            std::lower_bound(byFrom.begin(), byFrom.end(), v, [&](int k, int value) { return from(k) < value; }) -
            byFrom.begin());
    };

    std::vector<int> next(m, -1);
    std::vector<int> step(m, -1);
    int linked = 0;
    int s = 0;
    int firstUnvisited = 0;

    for (;;) {
        while (firstUnvisited < m && step[firstUnvisited] != -1) firstUnvisited++;
        if (firstUnvisited == m) return;  // edges left over that close no loop
        const int start = firstUnvisited;
        int cur = start;
        step[cur] = s;

        for (;;) {
            const int v = to(cur);
            const int b = groupBegin(v);
            int e = b;
            while (e < m && from(byFrom[e]) == v) e++;

            // Splice into a loop closed earlier when one continues here.
            int k = -1;
            for (int pos = b; pos < e; pos++) {
                int kk = byFrom[pos];
                if (step[kk] >= 0 && step[kk] < s) {
                    k = kk;
                    break;
                }
            }
            if (k >= 0) {
                next[cur] = k;
                if (next[k] == k) {
                    if (cur == k) return;  // a one-edge loop would be found again for ever
                    cur = k;
                    continue;
                }
                int x = k;
                int walked = 0;
                while (next[x] != k) {
                    if (next[x] < 0 || ++walked > m) return;
                    step[x] = s;
                    x = next[x];
                }
                cur = x;
                continue;
            }

            // Otherwise the first edge here that closes the chain or is still unvisited.
            int& cursor = unvisitedCursor[b < m ? b : 0];
            if (b < e) {
                while (cursor < e && step[byFrom[cursor]] != -1) cursor++;
            }
            int u = (b < e && cursor < e) ? byFrom[cursor] : -1;
            int cand = (from(start) == v && (u < 0 || start < u)) ? start : u;
            if (cand < 0) return;  // the cut edges do not form a loop
            next[cur] = cand;
            linked++;
            if (cand == start) {
                if (linked >= m) {
                    std::vector<int> loop;
                    int edge = 0;
                    do {
                        loop.push_back(from(edge));
                        edge = next[edge];
                        if (edge < 0 || static_cast<int>(loop.size()) > m) return;
                    } while (edge != 0);
                    out->insert(out->end(), loop.begin(), loop.end());
                    return;
                }
                s++;
                break;
            }
            step[cand] = s;
            cur = cand;
        }
    }
}

void BtPlaneClipper::collect(std::vector<std::vector<BtPoint>>* polys, void* capUserData,
                             std::vector<void*>* userData) const {
    polys->clear();
    userData->clear();
    polys->reserve(polygons.size() + 1);
    userData->reserve(polygons.size() + 1);
    const int vertexCount = static_cast<int>(vertices.size());
    for (const ClippedPolygon& p : polygons) {
        // The polygons are public as the vertices are: a polygon with an index that names no
        // vertex (the vertices emptied or cut by the caller) has no corners to give, and is
        // left out as a cap would be.
        bool known = true;
        for (int i : p.indices) known = known && i >= 0 && i < vertexCount;
        if (!known) continue;
        std::vector<BtPoint> pts;
        pts.reserve(p.indices.size());
        for (int i : p.indices) pts.push_back(vertices[i].position);
        polys->push_back(std::move(pts));
        userData->push_back(p.userData);
    }
    std::vector<int> cap;
    buildCapLoop(&cap);
    if (cap.size() >= 3) {
        std::vector<BtPoint> pts;
        pts.reserve(cap.size());
        for (int i : cap) {
            // Cut edges are public; an index outside the vertex list closes no cap.
            if (i < 0 || i >= static_cast<int>(vertices.size())) return;
            pts.push_back(vertices[i].position);
        }
        polys->push_back(std::move(pts));
        userData->push_back(capUserData);
    }
}

void BtPlaneClipper::results(BtDArray<BtDArray<BtPoint>>& polygonsOut, void* capUserData,
                             BtArray<void*>& userDataOut) const {
    std::vector<std::vector<BtPoint>> polys;
    std::vector<void*> data;
    collect(&polys, capUserData, &data);
    const int n = static_cast<int>(polys.size());
    polygonsOut.setCount(n);
    userDataOut.setCount(n);
    for (int i = 0; i < n; i++) {
        BtDArray<BtPoint>& dst = polygonsOut.data[i];
        dst.setCount(static_cast<int>(polys[i].size()));
        for (int j = 0; j < dst.count; j++) dst.data[j] = polys[i][j];
        userDataOut.data[i] = data[i];
    }
}

// ---- axis-plane clipping ----

namespace {

// Axis 0 or 1 as given; anything else clips by z.
inline int axisIndex(const BtAxisPlane& plane) {
    int a = static_cast<int>(plane.axis);
    return (a == 0 || a == 1) ? a : 2;
}

inline bool insideAxisPlane(const BtPoint& p, const BtAxisPlane& plane) {
    float c = p[axisIndex(plane)];
    return plane.keepBelow ? c <= plane.value : c >= plane.value;
}

inline BtPoint axisCrossing(const BtAxisPlane& plane, const BtPoint& a, const BtPoint& b) {
    float fa[3] = {a.x, a.y, a.z};
    float fb[3] = {b.x, b.y, b.z};
    float o[3];
    BtAxisPlaneCrossing(o, plane, fa, fb);
    return BtPoint(o[0], o[1], o[2]);
}

}  // namespace

void BtAxisPlaneCrossing(float out[3], const BtAxisPlane& plane, const float a[3], const float b[3]) {
    const int axis = axisIndex(plane);
    float r[3];
    for (int c = 0; c < 3; c++) {
        if (c == axis)
            r[c] = plane.value;
        else
            r[c] = (b[c] - a[c]) * (plane.value - a[axis]) / (b[axis] - a[axis]) + a[c];
    }
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

void BtClipPolygonToAxisPlane(BtArray<BtPoint>& out, const BtArray<BtPoint>& inArg, const BtAxisPlane& plane) {
    // Writing into the array being read would overwrite corners not yet visited.
    BtArray<BtPoint> copy;
    const BtArray<BtPoint>* inp = &inArg;
    if (&out == &inArg) {
        copy = inArg;
        inp = &copy;
    }
    const BtArray<BtPoint>& in = *inp;
    const int n = in.count;
    if (n <= 0) {
        out.setCount(0);
        return;
    }
    out.setCount(2 * n);
    int produced = 0;

    int first;
    int prev;
    if (insideAxisPlane(in.data[n - 1], plane)) {
        first = 0;
        prev = n - 1;
    } else {
        first = -1;
        for (int i = 0; i < n; i++) {
            if (insideAxisPlane(in.data[i], plane)) {
                first = i;
                break;
            }
        }
        if (first < 0) {
            out.setCount(0);
            return;
        }
        int before = first == 0 ? n - 1 : first - 1;
        out.data[produced++] = axisCrossing(plane, in.data[before], in.data[first]);
        prev = before;
    }

    int i = first;
    while (i < n) {
        if (insideAxisPlane(in.data[i], plane)) {
            out.data[produced++] = in.data[i];
            prev = i;
            i++;
            continue;
        }
        // Leaving: the crossing into this outside corner, then skip the outside run.
        out.data[produced++] = axisCrossing(plane, in.data[prev], in.data[i]);
        int lastOut = i;
        i++;
        while (i < n && !insideAxisPlane(in.data[i], plane)) lastOut = i++;
        if (i >= n) break;
        out.data[produced++] = axisCrossing(plane, in.data[lastOut], in.data[i]);
    }
    out.setCount(produced);
}

void BtClipPolygonToRectangle(BtArray<BtPoint>& out, const BtArray<BtPoint>& in, float xmin, float xmax, float ymin,
                              float ymax) {
    const int n = in.count;
    if (n <= 0) return;

    bool anyXMin = false, anyXMax = false, anyYMin = false, anyYMax = false;
    for (int i = 0; i < n; i++) {
        const BtPoint& p = in.data[i];
        anyXMin |= p.x >= xmin;
        anyXMax |= p.x <= xmax;
        anyYMin |= p.y >= ymin;
        anyYMax |= p.y <= ymax;
    }
    if (!anyXMin || !anyXMax || !anyYMin || !anyYMax) {
        out.setCount(0);
        return;
    }

    BtArray<BtPoint> tmp;
    tmp.setCount(2 * n);
    const BtAxisPlane planes[4] = {{BtXAxis, xmin, 0}, {BtXAxis, xmax, 1}, {BtYAxis, ymin, 0}, {BtYAxis, ymax, 1}};
    BtClipPolygonToAxisPlane(tmp, in, planes[0]);
    if (tmp.count == 0) {
        out.setCount(0);
        return;
    }
    BtClipPolygonToAxisPlane(out, tmp, planes[1]);
    if (out.count == 0) return;
    BtClipPolygonToAxisPlane(tmp, out, planes[2]);
    if (tmp.count == 0) {
        out.setCount(0);
        return;
    }
    BtClipPolygonToAxisPlane(out, tmp, planes[3]);
}

// ---- 4x4 helpers ----

void BtMatrix4Multiply(float out[16], const float a[16], const float b[16]) {
    // Into a temporary first: out may be a or b, which the sums still read.
    float t[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            t[4 * i + j] = 0.0f + a[4 * i + 0] * b[0 * 4 + j] + a[4 * i + 1] * b[1 * 4 + j] +
                           a[4 * i + 2] * b[2 * 4 + j] + a[4 * i + 3] * b[3 * 4 + j];
    BtMatrix4Copy(out, t);
}

void BtMatrix4MultiplyInPlace(float a[16], const float b[16]) {
    BtMatrix4Multiply(a, a, b);
}

void BtMatrix4Copy(float dst[16], const float src[16]) {
    // The two may overlap: memmove reads the whole source before it lands.
    std::memmove(dst, src, 16 * sizeof(float));
}

void BtMatrix4RotationZ(float out[16], float angle) {
    float s = std::sin(angle), c = std::cos(angle);
    const float r[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    BtMatrix4Copy(out, r);
}
