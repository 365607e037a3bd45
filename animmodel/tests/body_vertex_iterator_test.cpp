// Face iteration over scene bodies and the nearest point of a body's surface.
#include "animmodel/body_vertex_iterator.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "scene/body.h"
#include "scene/bone.h"
#include "scene/line.h"
#include "scene/polygon.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"

namespace {

// A body whose vertices and elements are built here; the body owns and frees both.
struct FaceBody {
    BagBody body;

    // Creates a vertex at the given position and adds it to the body. A name given here is what
    // nameOf prints; an unnamed vertex prints as the integer part of its x.
    BagVertex* vertex(float x, float y, float z, const char* name = nullptr) {
        auto* v = new BagVertex();
        // The position is written through the BtPoint base, so the vertex's other fields keep
        // their constructed values.
        static_cast<BtPoint&>(*v) = BtPoint(x, y, z);
        body.vertices.append(v);
        if (name) names[v] = name;
        return v;
    }
    // Copies the vertex pointers into the element's own vertex array and hands the element to the
    // body. Polygons, lines and textured polygons are all built this way.
    template <class Element>
    Element* ring(Element* e, const std::vector<BagVertex*>& vs) {
        e->vertices.assign(vs.data(), static_cast<int>(vs.size()));
        body.addElement(e);
        return e;
    }
    BagPolygon* polygon(const std::vector<BagVertex*>& vs) { return ring(new BagPolygon(), vs); }
    // Builds a strip from the vertices and one swap flag per vertex. An empty flag list passes an
    // empty flag array, which gives the unswapped strip order.
    BagTMesh* mesh(const std::vector<BagVertex*>& vs, std::initializer_list<int> flags = {}) {
        auto* m = new BagTMesh();
        BtDArray<BagVertex*> list;
        for (BagVertex* v : vs) list.append(v);
        BtDArray<int> f;
        for (int x : flags) f.append(x);
        m->setVertices(list, f);
        body.addElement(m);
        return m;
    }
    // Makes n vertices at x = 0, 1, 2, … so they print as their index. y = i*i % 3 gives 0, 1, 1,
    // 0, 1, so the first three are not collinear. Each call starts again at x = 0.
    std::vector<BagVertex*> points(int n) {
        std::vector<BagVertex*> out;
        for (int i = 0; i < n; ++i) out.push_back(vertex(float(i), float(i * i % 3), 0.0f));
        return out;
    }

    // Each face as its vertices' names (or positions' x), faces separated by "|".
    std::string walk() {
        std::string out;
        BagBodyVertexIterator it;
        it.start(&body);
        // Each next() hands back a pointer to count vertex pointers for one face. Elements that
        // give no face add nothing to the string.
        while (!it.atEnd()) {
            int count = 0;
            BagVertex** face = it.next(count);
            if (!out.empty()) out += '|';
            for (int i = 0; i < count; ++i) out += nameOf(face[i]);
        }
        // After the walk, the element position must have reached the used count, so no element was
        // left unvisited.
        EXPECT_EQ(it.elementPosition(), body.usedElementCount);
        return out;
    }
    std::string nameOf(BagVertex* v) {
        auto f = names.find(v);
        return f != names.end() ? f->second : std::to_string(int(v->x));
    }

    std::map<BagVertex*, std::string> names;
};

void ExpectPoint(const BtPoint& p, float x, float y, float z) {
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
}

// Expected result: the pentagon is one face of five vertices, the line gives no face, and the
// four-vertex strip becomes two triangles. The second triangle takes the previous two vertices in
// swapped order (RQS), which keeps the winding.
TEST(BagBodyVertexIterator, PolygonsAndMeshesFaceByFaceSkippingOtherKinds) {
    FaceBody t;
    std::vector<BagVertex*> pentagon = t.points(5);
    BagPolygon* first = t.polygon(pentagon);
    t.ring(new BagLine(), t.points(2));
    BagVertex* p = t.vertex(0, 0, 0, "P");
    BagVertex* q = t.vertex(1, 0, 0, "Q");
    BagVertex* r = t.vertex(0, 1, 0, "R");
    BagVertex* s = t.vertex(1, 1, 0, "S");
    t.mesh({p, q, r, s});
    EXPECT_EQ(t.walk(), "01234|PQR|RQS");

    BagBodyVertexIterator it;
    it.start(&t.body);
    int count = 0;
    // Pointer equality: the face is the polygon's own array, so nothing is copied per face.
    EXPECT_EQ(it.next(count), first->vertices.data());  // the polygon's own array, not a copy
    EXPECT_EQ(count, 5);
    it.next(count);
    EXPECT_EQ(count, 3);
}

// Traced cases: with no flags each new vertex joins the previous two (RST). A flag on S makes T's
// triangle reuse Q (SQT). A flag on R makes S's triangle reuse P (PRS), and T then follows from R.
TEST(BagBodyVertexIterator, StripOrderFollowsTheSwapFlags) {
    struct Case {
        std::initializer_list<int> flags;
        const char* faces;
    };
    for (const Case& c : {Case{{}, "PQR|RQS|RST"}, Case{{0, 0, 0, 1, 0}, "PQR|RQS|SQT"},
                          Case{{0, 0, 1, 0, 0}, "PQR|PRS|SRT"}}) {
        FaceBody t;
        BagVertex* v[5] = {t.vertex(0, 0, 0, "P"), t.vertex(1, 0, 0, "Q"), t.vertex(0, 1, 0, "R"),
                           t.vertex(1, 1, 0, "S"), t.vertex(0, 2, 0, "T")};
        t.mesh({v[0], v[1], v[2], v[3], v[4]}, c.flags);
        EXPECT_EQ(t.walk(), c.faces);
    }
    // Every pattern of flags on six vertices: the faces are the strip's own triangles.
    const char* names = "PQRSTU";
    // All 2^6 flag patterns. The expected string comes from the mesh's own forEachTriangle, with
    // the new vertex i written last, so the iterator must agree with it on every pattern.
    for (unsigned pattern = 0; pattern < 64; ++pattern) {
        FaceBody t;
        std::vector<BagVertex*> v;
        for (int i = 0; i < 6; ++i)
            v.push_back(t.vertex(static_cast<float>(i), static_cast<float>(i * i), 0, std::string(1, names[i]).c_str()));
        std::vector<int> flags;
        for (int i = 0; i < 6; ++i) flags.push_back((pattern >> i) & 1u ? 1 : 0);
        BagTMesh* mesh = t.mesh(v, {flags[0], flags[1], flags[2], flags[3], flags[4], flags[5]});
        std::string expected;
        mesh->forEachTriangle([&](int i, int a, int b) {
            if (!expected.empty()) expected += "|";
            expected += {names[a], names[b], names[i]};
        });
        EXPECT_EQ(t.walk(), expected) << "flags " << pattern;
    }
}

// A three-vertex strip is exactly one triangle, and a textured polygon walks like a plain one.
TEST(BagBodyVertexIterator, ThreeVertexMeshAndTexturedKinds) {
    FaceBody t;
    t.mesh(t.points(3));
    t.ring(new BagTexturedPolygon(), t.points(4));
    EXPECT_EQ(t.walk(), "012|0123");
}

// Empty, one- and two-vertex polygons and strips give no face. The later triangle is still found
// after them, and a null body starts already at the end.
TEST(BagBodyVertexIterator, ElementsOfFewerThanThreeVerticesHaveNoFace) {
    FaceBody t;
    t.polygon(t.points(1));
    t.mesh(t.points(2));
    t.polygon({});
    t.polygon(t.points(2));
    t.mesh(t.points(1));
    EXPECT_EQ(t.walk(), "");
    t.polygon(t.points(3));
    t.mesh(t.points(2));
    EXPECT_EQ(t.walk(), "012");

    BagBodyVertexIterator none;
    none.start(nullptr);
    EXPECT_TRUE(none.atEnd());
}

// usedElementCount is public: a count set by hand beyond the element block, or below zero,
// must not take the walk outside the elements that are there.
TEST(BagBodyVertexIterator, AUsedCountSetByHandKeepsTheWalkInsideTheElements) {
    struct Case {
        const char* what;
        int extra;  // added to the block's count; a negative value is the count itself
        const char* faces;
    };
    for (const Case& c : {Case{"one past the block", 1, "012|PQR|RQS"}, Case{"far past the block", 1000, "012|PQR|RQS"},
                          Case{"below zero", -1000, ""}}) {
        SCOPED_TRACE(c.what);
        FaceBody t;
        t.polygon(t.points(3));
        BagVertex* p = t.vertex(0, 0, 0, "P");
        BagVertex* q = t.vertex(1, 0, 0, "Q");
        BagVertex* r = t.vertex(0, 1, 0, "R");
        // S is raised to z 1, so the strip's second triangle leaves the plane of the first.
        BagVertex* s = t.vertex(1, 1, 1, "S");
        t.mesh({p, q, r, s});
        const int used = t.body.usedElementCount;
        BtPoint expected;
        // The nearest point is taken with the true count, as the reference for the counts set past
        // the block.
        BagBodyNearestSurfacePoint(expected, &t.body, BtPoint(0.2f, 0.2f, 3.0f), nullptr, nullptr);
        t.body.usedElementCount = c.extra < 0 ? c.extra : t.body.elements.count + c.extra;
        std::string faces;
        BagBodyVertexIterator it;
        it.start(&t.body);
        // The step cap stops the loop if a bad count made the walk endless.
        for (int steps = 0; !it.atEnd() && steps < 10; ++steps) {
            int count = 0;
            BagVertex** face = it.next(count);
            if (!face) break;
            if (!faces.empty()) faces += '|';
            for (int i = 0; i < count; ++i) faces += t.nameOf(face[i]);
        }
        EXPECT_EQ(faces, c.faces);
        EXPECT_TRUE(it.atEnd());
        // Past the end there is no face to hand out.
        int count = 7;
        EXPECT_EQ(it.next(count), nullptr);
        EXPECT_EQ(count, 0);
        BtPoint nearest;
        BagBodyNearestSurfacePoint(nearest, &t.body, BtPoint(0.2f, 0.2f, 3.0f), nullptr, nullptr);
        // Every element there still counts; a count below zero leaves none.
        const BtPoint origin(0.0f, 0.0f, 0.0f);
        // Past the block, the result matches the true count; a negative count leaves no faces, so
        // the result is the origin.
        EXPECT_EQ(nearest, c.extra > 0 ? expected : origin);
        // The count is put back before the body frees its elements.
        t.body.usedElementCount = used;
    }
}

// The corners run counter-clockwise seen from +z, so points above the square have a positive side
// value.
TEST(BagBodyNearestSurfacePoint, PointAboveASquareProjectsOntoIt) {
    FaceBody t;
    BagVertex* a = t.vertex(0, 0, 0, "a");
    BagVertex* b = t.vertex(1, 0, 0, "b");
    BagVertex* c = t.vertex(1, 1, 0, "c");
    BagVertex* d = t.vertex(0, 1, 0, "d");
    t.polygon({a, b, c, d});  // normal +z
    BtPoint out;
    float side = 0.0f;
    BagVertex* corners[3] = {nullptr, nullptr, nullptr};
    // Query (0.5, 0.25, 1) drops straight onto (0.5, 0.25, 0), and side is the signed height, 1.
    BagBodyNearestSurfacePoint(out, &t.body, BtPoint(0.5f, 0.25f, 1.0f), &side, corners);
    ExpectPoint(out, 0.5f, 0.25f, 0.0f);
    EXPECT_FLOAT_EQ(side, 1.0f);
    // (0.5, 0.25) lies in the fan's first half (a, b, c).
    EXPECT_EQ(t.nameOf(corners[0]) + t.nameOf(corners[1]) + t.nameOf(corners[2]), "abc");

    // Below the square at z -2, side is -2. Here x < y, so the point falls in the fan's second
    // triangle, acd.
    BagBodyNearestSurfacePoint(out, &t.body, BtPoint(0.25f, 0.75f, -2.0f), &side, corners);
    EXPECT_FLOAT_EQ(side, -2.0f);
    EXPECT_EQ(t.nameOf(corners[0]) + t.nameOf(corners[1]) + t.nameOf(corners[2]), "acd");
}

// Faces lie at z 5, 1 and -1, and the query at z 0 is 5, 1 and 1 away. The tie between z 1 and z
// -1 goes to the earlier element, the strip at z 1, whose first corner is a.
TEST(BagBodyNearestSurfacePoint, NearestFaceWinsAndTheFirstOnATie) {
    FaceBody t;
    BagVertex* far[3] = {t.vertex(0, 0, 5, "f"), t.vertex(1, 0, 5, "g"), t.vertex(0, 1, 5, "h")};
    t.polygon({far[0], far[1], far[2]});
    BagVertex* near1[3] = {t.vertex(0, 0, 1, "a"), t.vertex(1, 0, 1, "b"), t.vertex(0, 1, 1, "c")};
    t.mesh({near1[0], near1[1], near1[2]});
    BagVertex* near2[3] = {t.vertex(0, 0, -1, "x"), t.vertex(1, 0, -1, "y"), t.vertex(0, 1, -1, "z")};
    t.polygon({near2[0], near2[1], near2[2]});
    BtPoint out;
    BagVertex* corners[3] = {nullptr, nullptr, nullptr};
    BagBodyNearestSurfacePoint(out, &t.body, BtPoint(0.2f, 0.2f, 0.0f), nullptr, corners);
    EXPECT_FLOAT_EQ(out.z, 1.0f);
    EXPECT_EQ(t.nameOf(corners[0]), "a");
}

// Lines, bones, elements of fewer than three vertices and a collinear triangle give no usable
// face.
TEST(BagBodyNearestSurfacePoint, BodiesWithoutFacesGiveTheOrigin) {
    struct Case {
        const char* name;
        void (*build)(FaceBody&);
    };
    const Case cases[] = {
        {"empty", [](FaceBody&) {}},
        {"line", [](FaceBody& t) { t.ring(new BagLine(), t.points(3)); }},
        {"bone", [](FaceBody& t) { t.body.addBone(BagBone(BtPoint(0, 0, 0), BtPoint(0, 5, 0))); }},
        {"one and two vertices",
         [](FaceBody& t) {
             t.polygon(t.points(1));
             t.mesh(t.points(2));
             t.polygon(t.points(2));
         }},
        {"collinear",
         [](FaceBody& t) {
             t.polygon({t.vertex(0, 0, 0), t.vertex(1, 1, 1), t.vertex(2, 2, 2)});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceBody t;
        c.build(t);
        // out and side start at 7 and 9 to show that both are overwritten with zeros, not left as
        // they were.
        BtPoint out(7, 7, 7);
        float side = 9.0f;
        BagVertex* corners[3] = {nullptr, nullptr, nullptr};
        BagBodyNearestSurfacePoint(out, &t.body, BtPoint(3, 4, 5), &side, corners);
        ExpectPoint(out, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(side, 0.0f);
        EXPECT_EQ(corners[0], nullptr);
    }
}

}  // namespace
