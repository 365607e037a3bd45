#include "toolkit/plane_clipper.h"

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::vector<BtPoint> square(float x0, float y0, float x1, float y1) {
    return {BtPoint(x0, y0, 0), BtPoint(x1, y0, 0), BtPoint(x1, y1, 0), BtPoint(x0, y1, 0)};
}

std::vector<BtPoint> positions(const BtPlaneClipper& c, const std::vector<int>& idx) {
    std::vector<BtPoint> out;
    for (int i : idx) out.push_back(c.vertices[i].position);
    return out;
}

void expectPoints(const std::vector<BtPoint>& got, const std::vector<BtPoint>& want, float tol = 1e-6f) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_NEAR(got[i].x, want[i].x, tol) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tol) << "point " << i;
        EXPECT_NEAR(got[i].z, want[i].z, tol) << "point " << i;
    }
}

BtArray<BtPoint> toArray(const std::vector<BtPoint>& v) {
    BtArray<BtPoint> a;
    a.setCount(static_cast<int>(v.size()));
    for (size_t i = 0; i < v.size(); i++) a.data[i] = v[i];
    return a;
}

std::vector<BtPoint> fromArray(const BtArray<BtPoint>& a) {
    return std::vector<BtPoint>(a.data, a.data + a.count);
}

}  // namespace

TEST(PlaneClipper, SquareInFrontOrBehind) {
    // Keep x > -1: the square is wholly in front.
    BtPlaneClipper front(BtPoint(-1, 0, 0), BtPoint(1, 0, 0));
    int tag = 5;
    front.clipPointVector(square(0, 0, 1, 1), &tag);
    ASSERT_EQ(front.polygons.size(), 1u);
    EXPECT_EQ(front.polygons[0].userData, &tag);
    EXPECT_EQ(front.polygons[0].indices, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(front.cutEdges.empty());

    // Keep x > 2: the square is wholly behind.
    BtPlaneClipper behind(BtPoint(2, 0, 0), BtPoint(1, 0, 0));
    behind.clipPointVector(square(0, 0, 1, 1), nullptr);
    EXPECT_TRUE(behind.polygons.empty());
    EXPECT_TRUE(behind.cutEdges.empty());
    EXPECT_EQ(behind.vertices.size(), 4u);
}

TEST(PlaneClipper, SquareCutThroughOppositeEdges) {
    // Keep x > 0.5; the normal need not be a unit vector.
    BtPlaneClipper c(BtPoint(0.5f, 0, 0), BtPoint(2, 0, 0));
    c.clipPointVector(square(0, 0, 1, 1), nullptr);
    ASSERT_EQ(c.polygons.size(), 1u);
    expectPoints(positions(c, c.polygons[0].indices),
                 {BtPoint(0.5f, 0, 0), BtPoint(1, 0, 0), BtPoint(1, 1, 0), BtPoint(0.5f, 1, 0)});
    ASSERT_EQ(c.cutEdges.size(), 1u);
    // Entry is the crossing before the kept corners, exit the one after them.
    expectPoints(positions(c, {c.cutEdges[0].first, c.cutEdges[0].second}), {BtPoint(0.5f, 0, 0), BtPoint(0.5f, 1, 0)});
    EXPECT_EQ(c.vertices[c.cutEdges[0].first].inFront, 0);
}

TEST(PlaneClipper, NeighboursShareCrossingAndCorners) {
    BtPlaneClipper c(BtPoint(0, 0.5f, 0), BtPoint(0, 1, 0));
    c.clipPointVector(square(0, 0, 1, 1), nullptr);
    c.clipPointVector(square(1, 0, 2, 1), nullptr);
    // 6 distinct corners + 3 crossings (the shared edge x = 1 is cut once).
    EXPECT_EQ(c.vertices.size(), 9u);
    EXPECT_EQ(c.edgeCrossings.size(), 3u);
    ASSERT_EQ(c.polygons.size(), 2u);
    std::set<int> a(c.polygons[0].indices.begin(), c.polygons[0].indices.end());
    std::set<int> b(c.polygons[1].indices.begin(), c.polygons[1].indices.end());
    std::vector<int> shared;
    for (int i : a)
        if (b.count(i)) shared.push_back(i);
    // The corner (1, 1) and the crossing (1, 0.5).
    expectPoints(positions(c, shared), {BtPoint(1, 1, 0), BtPoint(1, 0.5f, 0)});
    EXPECT_EQ(c.vertexIndex(BtPoint(1, 1, 0)), shared[0]);
}

TEST(PlaneClipper, CornerOnPlaneCountsAsBehind) {
    BtPlaneClipper c(BtPoint(0, 0, 0), BtPoint(1, 0, 0));
    EXPECT_FALSE(c.isInFront(BtPoint(0, 5, 5)));
    c.clipPointVector({BtPoint(0, 0, 0), BtPoint(-1, 0, 0), BtPoint(-1, 1, 0)}, nullptr);
    EXPECT_TRUE(c.polygons.empty());
    EXPECT_TRUE(c.cutEdges.empty());
}

TEST(PlaneClipper, ClipPolygonFromArrayAndResults) {
    BtPlaneClipper c(BtPoint(0.5f, 0, 0), BtPoint(1, 0, 0));
    int tag = 1;
    c.clipPolygon(toArray(square(0, 0, 1, 1)), &tag);
    BtDArray<BtDArray<BtPoint>> polys;
    BtArray<void*> data;
    c.results(polys, nullptr, data);
    // One polygon; a single cut edge makes no cap.
    ASSERT_EQ(polys.count, 1);
    ASSERT_EQ(data.count, 1);
    EXPECT_EQ(data.data[0], &tag);
    expectPoints(std::vector<BtPoint>(polys.data[0].data, polys.data[0].data + polys.data[0].count),
                 {BtPoint(0.5f, 0, 0), BtPoint(1, 0, 0), BtPoint(1, 1, 0), BtPoint(0.5f, 1, 0)});
}

TEST(PlaneClipper, ClipSegment) {
    BtPlaneClipper c(BtPoint(0, 0, 0), BtPoint(0, 0, 1));
    BtPoint a, b;
    EXPECT_TRUE(c.clipSegment(&a, &b, BtPoint(0, 0, 1), BtPoint(0, 0, 2)));
    expectPoints({a, b}, {BtPoint(0, 0, 1), BtPoint(0, 0, 2)});
    EXPECT_FALSE(c.clipSegment(&a, &b, BtPoint(0, 0, -1), BtPoint(0, 0, 0)));
    EXPECT_TRUE(c.clipSegment(&a, &b, BtPoint(0, 0, -1), BtPoint(2, 0, 1)));
    expectPoints({a, b}, {BtPoint(1, 0, 0), BtPoint(2, 0, 1)});
    EXPECT_TRUE(c.clipSegment(&a, &b, BtPoint(2, 0, 1), BtPoint(0, 0, -1)));
    expectPoints({a, b}, {BtPoint(2, 0, 1), BtPoint(1, 0, 0)});
    // The ends clipped in place, and with the outputs crossed over.
    a = BtPoint(0, 0, -1);
    b = BtPoint(2, 0, 1);
    EXPECT_TRUE(c.clipSegment(&a, &b, a, b));
    expectPoints({a, b}, {BtPoint(1, 0, 0), BtPoint(2, 0, 1)});
    a = BtPoint(0, 0, -1);
    b = BtPoint(2, 0, 1);
    EXPECT_TRUE(c.clipSegment(&b, &a, a, b));
    expectPoints({b, a}, {BtPoint(1, 0, 0), BtPoint(2, 0, 1)});
}

TEST(PlaneClipper, VertexIndexOfAHeldPosition) {
    // A vertex placed in the list directly is not in the lookup yet; its own position,
    // given back, is appended once and found from then on.
    BtPlaneClipper c(BtPoint(0, 0, 0), BtPoint(0, 0, 1));
    c.vertices.push_back({BtPoint(1, 2, 3), 1});
    c.vertices.shrink_to_fit();
    EXPECT_EQ(c.vertexIndex(c.vertices[0].position), 1);
    EXPECT_EQ(c.vertexIndex(BtPoint(1, 2, 3)), 1);
    EXPECT_EQ(c.vertices.size(), 2u);
}

namespace {

// The six outward faces of the unit cube, corners counter-clockwise seen from outside.
std::vector<std::vector<BtPoint>> cube() {
    auto P = [](int x, int y, int z) { return BtPoint(float(x), float(y), float(z)); };
    return {
        {P(0, 0, 0), P(0, 1, 0), P(1, 1, 0), P(1, 0, 0)},  // z = 0, facing -z
        {P(0, 0, 1), P(1, 0, 1), P(1, 1, 1), P(0, 1, 1)},  // z = 1
        {P(0, 0, 0), P(1, 0, 0), P(1, 0, 1), P(0, 0, 1)},  // y = 0
        {P(0, 1, 0), P(0, 1, 1), P(1, 1, 1), P(1, 1, 0)},  // y = 1
        {P(0, 0, 0), P(0, 0, 1), P(0, 1, 1), P(0, 1, 0)},  // x = 0
        {P(1, 0, 0), P(1, 1, 0), P(1, 1, 1), P(1, 0, 1)},  // x = 1
    };
}

BtPoint newellNormal(const std::vector<BtPoint>& p) {
    BtPoint n(0, 0, 0);
    for (size_t i = 0; i < p.size(); i++) {
        const BtPoint& a = p[i];
        const BtPoint& b = p[(i + 1) % p.size()];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

}  // namespace

TEST(PlaneClipper, ClosedBoxIsCapped) {
    BtPlaneClipper c(BtPoint(0, 0, 0.5f), BtPoint(0, 0, 1));
    std::vector<int> tags(6);
    auto faces = cube();
    for (size_t i = 0; i < faces.size(); i++) c.clipPointVector(faces[i], &tags[i]);
    ASSERT_EQ(c.polygons.size(), 5u);  // the bottom face lies behind
    ASSERT_EQ(c.cutEdges.size(), 4u);
    EXPECT_EQ(c.edgeCrossings.size(), 4u);

    int capTag = 0;
    std::vector<std::vector<BtPoint>> polys;
    std::vector<void*> data;
    c.collect(&polys, &capTag, &data);
    ASSERT_EQ(polys.size(), 6u);
    ASSERT_EQ(data.size(), 6u);
    EXPECT_EQ(data[0], &tags[1]);
    EXPECT_EQ(data[5], &capTag);
    const std::vector<BtPoint>& cap = polys[5];
    ASSERT_EQ(cap.size(), 4u);
    std::set<std::pair<float, float>> corners;
    for (const BtPoint& p : cap) {
        EXPECT_FLOAT_EQ(p.z, 0.5f);
        corners.insert({p.x, p.y});
    }
    EXPECT_EQ(corners.size(), 4u);
    // The cap closes the solid: it faces out of the kept half, down the z axis.
    BtPoint n = newellNormal(cap);
    EXPECT_NEAR(n.x, 0, 1e-6f);
    EXPECT_NEAR(n.y, 0, 1e-6f);
    EXPECT_LT(n.z, 0);
}

TEST(PlaneClipper, OpenCutMakesNoCap) {
    BtPlaneClipper c(BtPoint(0, 0, 0.5f), BtPoint(0, 0, 1));
    auto faces = cube();
    for (size_t i = 2; i < 5; i++) c.clipPointVector(faces[i], nullptr);  // three walls only
    std::vector<int> loop;
    c.buildCapLoop(&loop);
    EXPECT_TRUE(loop.empty());
    std::vector<std::vector<BtPoint>> polys;
    std::vector<void*> data;
    c.collect(&polys, nullptr, &data);
    EXPECT_EQ(polys.size(), 3u);
}

namespace {

// The chaining rule exactly as written, with linear searches; a step limit stands in for the
// cases where it would not end.
bool referenceCapLoop(const std::vector<std::pair<int, int>>& edges, std::vector<int>* out) {
    const int m = static_cast<int>(edges.size());
    if (m == 0) return true;
    std::vector<int> next(m, -1), step(m, -1);
    int linked = 0, s = 0;
    long budget = 100000;
    for (;;) {
        int start = -1;
        for (int k = 0; k < m; k++)
            if (step[k] == -1) {
                start = k;
                break;
            }
        if (start < 0) return true;
        int cur = start;
        step[cur] = s;
        for (;;) {
            if (--budget < 0) return false;
            int k = -1;
            for (int i = 0; i < m; i++)
                if (step[i] >= 0 && step[i] < s && edges[i].first == edges[cur].second) {
                    k = i;
                    break;
                }
            if (k >= 0) {
                next[cur] = k;
                if (next[k] == k) {
                    cur = k;
                    continue;
                }
                int x = k;
                while (next[x] != k) {
                    if (next[x] < 0 || --budget < 0) return false;
                    step[x] = s;
                    x = next[x];
                }
                cur = x;
                continue;
            }
            for (int i = 0; i < m; i++)
                if (edges[i].first == edges[cur].second && (i == start || step[i] == -1)) {
                    k = i;
                    break;
                }
            if (k < 0) return true;
            next[cur] = k;
            linked++;
            if (k == start) {
                if (linked >= m) {
                    std::vector<int> loop;
                    int e = 0;
                    do {
                        loop.push_back(edges[e].first);
                        e = next[e];
                        if (e < 0 || static_cast<int>(loop.size()) > m) return false;
                    } while (e != 0);
                    *out = loop;
                    return true;
                }
                s++;
                break;
            }
            step[k] = s;
            cur = k;
        }
    }
}

}  // namespace

// The indexed search must chain exactly as the plain rule does, on tangled edge sets too.
TEST(PlaneClipper, CapLoopMatchesPlainRule) {
    std::mt19937 rng(11);
    int compared = 0;
    for (int rep = 0; rep < 4000; rep++) {
        int verts = 2 + static_cast<int>(rng() % 6);
        int m = 1 + static_cast<int>(rng() % 8);
        std::vector<std::pair<int, int>> edges;
        if (rep % 2) {
            // Permuted cycles with extra edges: more chances of complete loops.
            std::vector<int> perm(verts);
            for (int i = 0; i < verts; i++) perm[i] = i;
            std::shuffle(perm.begin(), perm.end(), rng);
            for (int i = 0; i < verts; i++) edges.emplace_back(perm[i], perm[(i + 1) % verts]);
            std::shuffle(edges.begin(), edges.end(), rng);
        }
        while (static_cast<int>(edges.size()) < m + (rep % 2 ? verts : 0)) {
            int a = static_cast<int>(rng() % verts), b = static_cast<int>(rng() % verts);
            if (a != b) edges.emplace_back(a, b);
        }
        std::vector<int> want;
        if (!referenceCapLoop(edges, &want)) continue;
        BtPlaneClipper c(BtPoint(0, 0, 0), BtPoint(0, 0, 1));
        c.cutEdges = edges;
        std::vector<int> got;
        c.buildCapLoop(&got);
        ASSERT_EQ(got, want) << "rep " << rep;
        compared++;
    }
    EXPECT_GT(compared, 3000);
}

TEST(PlaneClipper, CapLoopEndsOnOneEdgeLoops) {
    // A cut edge that starts and ends at one vertex never comes from clipping, but a caller
    // may set the list; chaining must still end.
    BtPlaneClipper c(BtPoint(0, 0, 0), BtPoint(0, 0, 1));
    c.cutEdges = {{0, 0}, {1, 0}, {0, 1}};
    std::vector<int> loop;
    c.buildCapLoop(&loop);
    const std::vector<int> first = loop;
    // Whatever it makes of them, the loop holds only the edges' vertices and no more
    // entries than there are edges.
    EXPECT_LE(first.size(), c.cutEdges.size());
    for (int v : first) EXPECT_TRUE(v == 0 || v == 1) << v;
    c.cutEdges = {{0, 0}, {0, 0}};
    c.buildCapLoop(&loop);
    // Appended after the first loop, again bounded and made of vertex 0 only.
    ASSERT_GE(loop.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), loop.begin()));
    EXPECT_LE(loop.size() - first.size(), c.cutEdges.size());
    for (std::size_t i = first.size(); i < loop.size(); ++i) EXPECT_EQ(loop[i], 0);
}

// NaN corners must not break the ordering of the vertex map.
TEST(PlaneClipper, NaNCornersAreMatchedConsistently) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    BtPlaneClipper c(BtPoint(0, 0, 0), BtPoint(1, 0, 0));
    std::mt19937 rng(3);
    for (int i = 0; i < 200; i++) {
        float v[3];
        for (float& f : v) f = (rng() % 3 == 0) ? nan : static_cast<float>(rng() % 3);
        c.vertexIndex(BtPoint(v[0], v[1], v[2]));
    }
    // 4 values per component (0, 1, 2, NaN): at most 64 distinct positions.
    EXPECT_LE(c.vertices.size(), 64u);
    EXPECT_EQ(c.vertexLookup.size(), c.vertices.size());
    EXPECT_EQ(c.vertexIndex(BtPoint(nan, 1, nan)), c.vertexIndex(BtPoint(nan, 1, nan)));
    EXPECT_EQ(c.vertexIndex(BtPoint(-0.0f, 1, 1)), c.vertexIndex(BtPoint(0.0f, 1, 1)));
}

TEST(AxisPlaneClip, TriangleAgainstXLine) {
    BtArray<BtPoint> in = toArray({BtPoint(0, 0, 0), BtPoint(2, 0, 2), BtPoint(0, 2, 0)});
    BtArray<BtPoint> out;
    BtClipPolygonToAxisPlane(out, in, BtAxisPlane{BtXAxis, 1, 1});
    expectPoints(fromArray(out), {BtPoint(0, 0, 0), BtPoint(1, 0, 1), BtPoint(1, 1, 1), BtPoint(0, 2, 0)});
}

TEST(AxisPlaneClip, Cases) {
    struct Case {
        const char* name;
        std::vector<BtPoint> in;
        BtAxisPlane plane;
        std::vector<BtPoint> want;
    };
    const Case cases[] = {
        {"all inside", square(0, 0, 1, 1), {BtXAxis, 5, 1}, square(0, 0, 1, 1)},
        {"all outside", square(0, 0, 1, 1), {BtXAxis, 5, 0}, {}},
        {"on the line stays", square(0, 0, 1, 1), {BtXAxis, 1, 1}, square(0, 0, 1, 1)},
        {"last corner outside",
         square(0, 0, 2, 2),
         {BtYAxis, 1, 1},
         {BtPoint(0, 1, 0), BtPoint(0, 0, 0), BtPoint(2, 0, 0), BtPoint(2, 1, 0)}},
        {"keep above",
         square(0, 0, 2, 2),
         {BtYAxis, 1, 0},
         {BtPoint(0, 1, 0), BtPoint(2, 1, 0), BtPoint(2, 2, 0), BtPoint(0, 2, 0)}},
        {"single corner", {BtPoint(3, 3, 3)}, {BtXAxis, 5, 1}, {BtPoint(3, 3, 3)}},
        {"z plane",
         {BtPoint(0, 0, 0), BtPoint(2, 2, 2), BtPoint(0, 2, 0)},
         {BtZAxis, 1, 1},
         {BtPoint(0, 0, 0), BtPoint(1, 1, 1), BtPoint(1, 2, 1), BtPoint(0, 2, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtArray<BtPoint> out;
        BtClipPolygonToAxisPlane(out, toArray(c.in), c.plane);
        expectPoints(fromArray(out), c.want);
    }
}

TEST(AxisPlaneClip, OutputMayBeInput) {
    BtArray<BtPoint> a = toArray({BtPoint(0, 0, 0), BtPoint(2, 0, 2), BtPoint(0, 2, 0)});
    BtClipPolygonToAxisPlane(a, a, BtAxisPlane{BtXAxis, 1, 1});
    expectPoints(fromArray(a), {BtPoint(0, 0, 0), BtPoint(1, 0, 1), BtPoint(1, 1, 1), BtPoint(0, 2, 0)});
}

TEST(RectangleClip, ClipsToAllFourSides) {
    BtArray<BtPoint> out;
    BtClipPolygonToRectangle(out, toArray(square(-1, -1, 3, 3)), 0, 2, 0, 2);
    std::vector<BtPoint> got = fromArray(out);
    ASSERT_EQ(got.size(), 4u);
    std::set<std::pair<float, float>> corners;
    for (const BtPoint& p : got) corners.insert({p.x, p.y});
    EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
}

TEST(RectangleClip, RejectionAndEmptyInput) {
    BtArray<BtPoint> out = toArray({BtPoint(9, 9, 9)});
    BtClipPolygonToRectangle(out, toArray(square(-5, 0, -3, 1)), 0, 2, 0, 2);
    EXPECT_EQ(out.count, 0);

    out = toArray({BtPoint(9, 9, 9)});
    BtClipPolygonToRectangle(out, BtArray<BtPoint>(), 0, 2, 0, 2);
    EXPECT_EQ(out.count, 1);  // left as it was

    // Has corners on the inner side of every edge, so it passes the quick test, but misses
    // the rectangle: an intermediate result comes out empty.
    out = toArray({BtPoint(9, 9, 9)});
    BtClipPolygonToRectangle(out, toArray({BtPoint(-1, 1.5f, 0), BtPoint(-0.5f, 3, 0), BtPoint(1.5f, 3, 0)}), 0, 2, 0,
                             2);
    EXPECT_EQ(out.count, 0);
}

TEST(AxisPrint, Names) {
    // 3 names no axis yet lies within the enumeration's values; a cast beyond them is undefined.
    struct {
        int v;
        const char* want;
    } cases[] = {{0, "XAxis"}, {1, "YAxis"}, {2, "ZAxis"}, {3, "ZAxis"}};
    for (auto& c : cases) {
        std::ostringstream os;
        os << static_cast<BtAxis>(c.v);
        EXPECT_EQ(os.str(), c.want);
    }
}

TEST(Matrix4, RotationZAndProducts) {
    float r[16];
    BtMatrix4RotationZ(r, static_cast<float>(M_PI / 2));
    const float v[4] = {1, 0, 0, 1};
    float w[4] = {0, 0, 0, 0};
    for (int j = 0; j < 4; j++)
        for (int k = 0; k < 4; k++) w[j] += v[k] * r[4 * k + j];
    EXPECT_NEAR(w[0], 0, 1e-6f);
    EXPECT_NEAR(w[1], 1, 1e-6f);
    EXPECT_NEAR(w[2], 0, 1e-6f);
    EXPECT_NEAR(w[3], 1, 1e-6f);

    // A translation applied after the turn: a·b applies a first.
    float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    float rt[16];
    BtMatrix4Multiply(rt, r, t);
    EXPECT_NEAR(rt[12], 5, 1e-6f);
    EXPECT_NEAR(rt[13], 6, 1e-6f);
    EXPECT_NEAR(rt[1], 1, 1e-6f);
    float in[16];
    BtMatrix4Copy(in, r);
    BtMatrix4MultiplyInPlace(in, t);
    for (int i = 0; i < 16; i++) EXPECT_EQ(in[i], rt[i]);
}

// The vertex list and its lookups are public fields: a caller that empties the results to
// clip the next polygon afresh, or edits a vertex, still gets indices into the vertices, and
// each crossing is the point of its own edge (an old crossing whose pair of indices now
// names another edge is not taken for it).
TEST(PlaneClipper, LookupsFollowVerticesEditedByTheCaller) {
    const std::vector<BtPoint> unitSquare = square(0, 0, 1, 1);
    const std::vector<BtPoint> cutSquare = {BtPoint(0.5f, 0, 0), BtPoint(1, 0, 0), BtPoint(1, 1, 0),
                                            BtPoint(0.5f, 1, 0)};
    // Six corners: the edge 0-1 is cut again, and index 4 is now a corner.
    const std::vector<BtPoint> hexagon = {BtPoint(0, 5, 0), BtPoint(1, 5, 0), BtPoint(1, 6, 0),
                                          BtPoint(1, 7, 0), BtPoint(1, 8, 0), BtPoint(0, 8, 0)};
    const std::vector<BtPoint> cutHexagon = {BtPoint(0.5f, 5, 0), BtPoint(1, 5, 0), BtPoint(1, 6, 0),
                                             BtPoint(1, 7, 0),   BtPoint(1, 8, 0), BtPoint(0.5f, 8, 0)};
    struct Case {
        const char* name;
        void (*edit)(BtPlaneClipper& c);
        const std::vector<BtPoint>& second;
        const std::vector<BtPoint>& expected;
    };
    const Case cases[] = {
        {"vertices and polygons cleared",
         [](BtPlaneClipper& c) {
             c.vertices.clear();
             c.polygons.clear();
             c.cutEdges.clear();
         },
         unitSquare, cutSquare},
        {"a vertex moved away", [](BtPlaneClipper& c) { c.vertices[0].position = BtPoint(9, 9, 9); }, unitSquare,
         cutSquare},
        {"all but the crossings cleared, another polygon clipped",
         [](BtPlaneClipper& c) {
             c.vertices.clear();
             c.vertexLookup.clear();
             c.polygons.clear();
             c.cutEdges.clear();
         },
         hexagon, cutHexagon},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BtPlaneClipper c(BtPoint(0.5f, 0, 0), BtPoint(1, 0, 0));
        c.clipPointVector(unitSquare, nullptr);
        k.edit(c);
        c.clipPointVector(k.second, nullptr);
        ASSERT_FALSE(c.polygons.empty());
        for (int i : c.polygons.back().indices) ASSERT_LT(size_t(i), c.vertices.size());
        expectPoints(positions(c, c.polygons.back().indices), k.expected);
        EXPECT_EQ(c.vertexIndex(BtPoint(0, 0, 0)), c.vertexIndex(BtPoint(0, 0, 0)));
        EXPECT_EQ(c.vertices[size_t(c.vertexIndex(BtPoint(0, 0, 0)))].position, BtPoint(0, 0, 0));
    }
}
