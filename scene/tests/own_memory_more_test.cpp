// More scene operations handed memory their own object holds: a table's own value, a model's
// own body table, a ring's own pointers, a batch's own normals, a body's own bounds. Each
// must give what the same call gives on a separate copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "scene/body.h"
#include "scene/body_element.h"
#include "scene/bone.h"
#include "scene/flat_table.h"
#include "scene/model.h"
#include "scene/model_edit.h"
#include "scene/render_element.h"
#include "scene/textured_polygon.h"
#include "scene/tests/element_support.h"
#include "scene/vertex.h"
#include "toolkit/tests/test_temp_dir.h"
#include "toolkit/tests/twin_table.h"

namespace own_memory_more_test {

using Row = twintable::Row;

// Each row's results are turned into text so that its two sides can be compared as plain strings.
std::string text(float f) { return scenetest::ExactText(f); }
std::string text(const BtPoint& p) { return scenetest::ExactText(p, ","); }

// Vertices owned by the test, at distinct positions.
struct Pool {
    // The Pool owns every vertex it makes, so the raw pointers handed to rings and polygons stay
    // valid for the whole lambda that holds the Pool.
    std::vector<std::unique_ptr<BagVertex>> vertices;
    std::vector<BagVertex*> make(int n) {
        std::vector<BagVertex*> out;
        for (int i = 0; i < n; ++i) {
            vertices.push_back(std::make_unique<BagVertex>());
            // Vertex i is placed at (i, 2i, 0.5); for example, vertex 3 is at (3, 6, 0.5). Because
            // each position is distinct, the ring's text shows which vertices survived and in what
            // order.
            vertices.back()->set(static_cast<float>(i), static_cast<float>(2 * i), 0.5f);
            out.push_back(vertices.back().get());
        }
        return out;
    }
};

std::string ringText(const BagVertexRing& r) {
    // The count comes first, so a ring of the wrong length differs in text even when the vertices
    // it does list agree.
    std::string s = std::to_string(r.count()) + ":";
    for (int i = 0; i < r.count(); ++i) s += " " + text(*r[i]);
    return s;
}

TEST(SceneOwnMemoryMore, TablesAndRings) {
    std::vector<Row> rows;
    // The value of one key given as the fresh value of a new key, on the insert that makes
    // the table grow (its slots move).
    rows.push_back({"BagFlatTable::insert, a value of the table itself while it grows",
                    [] {
                        BagFlatTable<int, std::string> t;
                        for (int k = 0; k < 12; ++k) t.insert(k, "value number " + std::to_string(k));
                        // *t.find(5) is a reference to a string held inside the table itself,
                        // handed to the insert that grows it. The expected text is "value number
                        // 5|13": twelve keys plus key 100.
                        t.insert(100, *t.find(5));
                        return *t.find(100) + "|" + std::to_string(t.size());
                    },
                    [] {
                        BagFlatTable<int, std::string> t;
                        for (int k = 0; k < 12; ++k) t.insert(k, "value number " + std::to_string(k));
                        // The copy side takes the string out of the table before inserting, so the
                        // insert never reads the table's own slots.
                        const std::string copy = *t.find(5);
                        t.insert(100, copy);
                        return *t.find(100) + "|" + std::to_string(t.size());
                    }});
    // Inline rings (three or fewer) and block rings, given a part of themselves.
    auto ringRow = [](const char* name, int n) {
        return Row{name,
                   [n] {
                       Pool pool;
                       std::vector<BagVertex*> v = pool.make(n);
                       BagVertexRing r;
                       r.assign(v.data(), n);
                       // r.data() + 1 points into the ring's own storage, which assign replaces.
                       // The expected ring is vertices 1 to n-1, with count n-1.
                       r.assign(r.data() + 1, n - 1);
                       return ringText(r);
                   },
                   [n] {
                       Pool pool;
                       std::vector<BagVertex*> v = pool.make(n);
                       BagVertexRing r;
                       r.assign(v.data(), n);
                       // The tail is copied into a separate vector before assign, so the source
                       // never overlaps the ring.
                       const std::vector<BagVertex*> copy(r.data() + 1, r.data() + n);
                       r.assign(copy.data(), n - 1);
                       return ringText(r);
                   }};
    };
    rows.push_back(ringRow("BagVertexRing::assign, its own tail (inline)", 3));
    rows.push_back(ringRow("BagVertexRing::assign, its own tail (block to inline)", 4));
    rows.push_back(ringRow("BagVertexRing::assign, its own tail (block)", 7));
    // A textured polygon's ring set from its own tail: the pairs follow the ring's length.
    auto texturedText = [](const BagTexturedPolygon& p) {
        // The text holds the ring, the normal and the u of each pair that remains, so a change in
        // the pair count after the ring shrinks shows up.
        std::string s = ringText(p.vertices) + " normal " + text(p.normal) + " pairs";
        for (int i = 0; i < p.textureCoordCount(); ++i) s += " " + text(p.textureCoords[i].u);
        return s;
    };
    // Each pair has u = v = its place plus one, so a surviving pair's u tells which one it was.
    const BagTexCoord pairs[5] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
    rows.push_back({"BagTexturedPolygon::setVertices, its own tail",
                    [=] {
                        Pool pool;
                        std::vector<BagVertex*> v = pool.make(5);
                        BagTexturedPolygon p;
                        p.setVertices(v.data(), 5);
                        p.setTextureCoords(pairs, 5);
                        // The source is the polygon's own vertices from the second on: four of the
                        // five, ending as the ring 1, 2, 3, 4.
                        p.setVertices(p.vertices.data() + 1, 4);
                        return texturedText(p);
                    },
                    [=] {
                        Pool pool;
                        std::vector<BagVertex*> v = pool.make(5);
                        BagTexturedPolygon p;
                        p.setVertices(v.data(), 5);
                        p.setTextureCoords(pairs, 5);
                        const std::vector<BagVertex*> copy(p.vertices.data() + 1, p.vertices.data() + 5);
                        p.setVertices(copy.data(), 4);
                        return texturedText(p);
                    }});
    rows.push_back({"BagVertexRing::operator=, itself",
                    [] {
                        Pool pool;
                        std::vector<BagVertex*> v = pool.make(5);
                        BagVertexRing r;
                        r.assign(v.data(), 5);
                        // same is only another name for r, so operator= receives its own object.
                        const BagVertexRing& same = r;
                        r = same;
                        return ringText(r);
                    },
                    [] {
                        Pool pool;
                        std::vector<BagVertex*> v = pool.make(5);
                        BagVertexRing r;
                        r.assign(v.data(), 5);
                        // The copy side assigns from a separate ring built by the copy
                        // constructor, holding the same five vertices.
                        const BagVertexRing other(r);
                        r = other;
                        return ringText(r);
                    }});
    twintable::Run(rows);
}

std::string batchText(const BagPolyGroupRenderElement& e) {
    // Each triangle handed out is listed by its three indices, followed by every face normal, so
    // both the triangles and the normals are compared.
    std::string s = std::to_string(e.triangles.handedOut()) + " triangles;";
    for (int j = 0; j < e.triangles.handedOut(); ++j)
        s += " (" + std::to_string(e.triangles.index(j, 0)) + " " + std::to_string(e.triangles.index(j, 1)) + " " +
             std::to_string(e.triangles.index(j, 2)) + ")";
    for (int i = 0; i < e.faceNormals.count; ++i) s += " " + text(e.faceNormals.data[i]);
    return s;
}

// A batch of four triangles formed by hand.
void formFour(BagPolyGroupRenderElement& e) {
    // The corners are read in threes as triangles (0,1,2), (0,2,3), (1,2,3) and (3,4,5), over six
    // vertices, with one normal for each triangle.
    const int corners[12] = {0, 1, 2, 0, 2, 3, 1, 2, 3, 3, 4, 5};
    const BtPoint normals[4] = {BtPoint(0, 0, 1), BtPoint(0, 1, 0), BtPoint(1, 0, 0), BtPoint(0.5f, 0.25f, 2)};
    e.buildFormed(6, nullptr, corners, normals, 4, 4);
}

TEST(SceneOwnMemoryMore, BatchesModelsAndBodies) {
    std::vector<Row> rows;
    // A batch formed again from its own face normals.
    rows.push_back({"BagPolyGroupRenderElement::buildFormed, its own face normals",
                    [] {
                        BagPolyGroupRenderElement e(0);
                        formFour(e);
                        const int corners[9] = {5, 4, 3, 2, 1, 0, 1, 3, 5};
                        // e.faceNormals.data + 1 points at the element's own normals 1 to 3, the
                        // same array this build replaces.
                        e.buildFormed(6, nullptr, corners, e.faceNormals.data + 1, 3, 3);
                        return batchText(e);
                    },
                    [] {
                        BagPolyGroupRenderElement e(0);
                        formFour(e);
                        const int corners[9] = {5, 4, 3, 2, 1, 0, 1, 3, 5};
                        // The copy side takes normals (0,1,0), (1,0,0) and (0.5,0.25,2) out of the
                        // element first, then builds the triangles (5,4,3), (2,1,0) and (1,3,5)
                        // from them.
                        const std::vector<BtPoint> copy(e.faceNormals.data + 1, e.faceNormals.data + 4);
                        e.buildFormed(6, nullptr, corners, copy.data(), 3, 3);
                        return batchText(e);
                    }});
    // The top bodies collected into the model's own body table: the table as it was, then
    // the top bodies once each. The extra entries are dropped again before the model goes,
    // since the table owns its bodies.
    auto modelWithTops = [](BagModel& m) {
        m.reset();
        // Bodies 1 to 3, named top1 to top3, are made under body(0), and body 4 under body(1), so
        // only 1 to 3 are candidates for the collected tops.
        for (int id = 1; id <= 3; ++id) m.createBody(m.body(0), id)->bodyName = ("top" + std::to_string(id)).c_str();
        m.createBody(m.body(1), 4)->bodyName = "below";
    };
    auto tableText = [](const BtArray<BagBody*>& table) {
        std::string s = std::to_string(table.count) + ":";
        // A null entry is written as "-" so that it still takes up a place in the listing.
        for (int i = 0; i < table.count; ++i) s += " " + (table.data[i] ? std::to_string(table.data[i]->id()) : "-");
        return s;
    };
    rows.push_back({"BagModel::collectTopBodies, into its own body table",
                    [=] {
                        BagModel m;
                        modelWithTops(m);
                        // The count is kept so that, once the text has been taken, the table can
                        // be cut back to the bodies it held before the call.
                        const int before = m.bodies.count;
                        m.collectTopBodies(m.bodies);
                        // The text is taken before setCount, so it shows the entries the call
                        // appended to the table.
                        const std::string s = tableText(m.bodies);
                        m.bodies.setCount(before);
                        return s;
                    },
                    [=] {
                        BagModel m;
                        modelWithTops(m);
                        // The copy starts with the same entries as the body table, so both sides
                        // begin from the same list and should end with the same one.
                        BtDArray<BagBody*> copy(m.bodies);
                        m.collectTopBodies(copy);
                        return tableText(copy);
                    }});
    // The bounds of a body of bones written into the body's own box, which the call reads.
    rows.push_back({"BagBody::boneBounds, the body's own bounds as outputs",
                    [] {
                        BagBody b;
                        // The bones run from the origin to (2,1,0) and to (-1,0,3), so the bounds
                        // have distinct extents on every axis.
                        b.addBone(BagBone(BtPoint(0, 0, 0), BtPoint(2, 1, 0)));
                        b.addBone(BagBone(BtPoint(0, 0, 0), BtPoint(-1, 0, 3)));
                        // The six outputs are the body's own bound fields, which the call also
                        // reads. The copy side writes into a separate array instead.
                        b.boneBounds(b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ, 0.25f, 4);
                        return text(b.minX) + " " + text(b.maxX) + " " + text(b.minY) + " " + text(b.maxY) + " " +
                               text(b.minZ) + " " + text(b.maxZ);
                    },
                    [] {
                        BagBody b;
                        b.addBone(BagBone(BtPoint(0, 0, 0), BtPoint(2, 1, 0)));
                        b.addBone(BagBone(BtPoint(0, 0, 0), BtPoint(-1, 0, 3)));
                        float out[6];
                        b.boneBounds(out[0], out[1], out[2], out[3], out[4], out[5], 0.25f, 4);
                        return text(out[0]) + " " + text(out[1]) + " " + text(out[2]) + " " + text(out[3]) + " " +
                               text(out[4]) + " " + text(out[5]);
                    }});
    // Elements moved from a body into itself: as the model's move within one body, the
    // vertices move by the transform and the elements stay.
    auto bodyText = [](const BagBody& b) {
        // The element count, the vertex count and every vertex position make up the text, so both
        // moved positions and lost or doubled elements show.
        std::string s = std::to_string(b.usedElementCount) + " elements, " + std::to_string(b.vertices.count) +
                        " vertices:";
        for (int i = 0; i < b.vertices.count; ++i) s += " " + text(*b.vertices.data[i]);
        return s;
    };
    auto shifted = [](BagModel& m) {
        m.reset();
        BagBody* b = m.createBody(m.body(0), 1);
        std::vector<BagVertex*> ring;
        for (int i = 0; i < 3; ++i) {
            auto* v = new BagVertex();
            // The three vertices are (0,0,0), (1,1,0) and (2,0,0), because i == 1 is 1 only for
            // the middle one.
            v->set(static_cast<float>(i), static_cast<float>(i == 1), 0);
            b->vertices.append(v);
            ring.push_back(v);
        }
        auto* p = new BagPolygon();
        p->setVertices(ring.data(), 3);
        b->addElement(p);
        BtCoordSystem t = BtCoordSystem::identity;
        // This is the identity with m[3][0] set to 2. The copy side applies it with
        // BagTransformBodyVertices alone, which gives the positions the move is expected to reach.
        t.m[3][0] = 2;
        return t;
    };
    rows.push_back({"BagMoveElementsInto, one body as source and target",
                    [=] {
                        BagModel m;
                        const BtCoordSystem t = shifted(m);
                        BagMoveElementsInto(m.body(1), m.body(1), t, 1);
                        return bodyText(*m.body(1));
                    },
                    [=] {
                        BagModel m;
                        const BtCoordSystem t = shifted(m);
                        BagTransformBodyVertices(m.body(1), t);
                        return bodyText(*m.body(1));
                    }});
    // An element moved, keeping its place, from a body into itself stays as it is.
    rows.push_back({"MoveElementKeepingPlace, one body as source and target",
                    [=] {
                        BagModel m;
                        shifted(m);
                        BagBody* b = m.body(1);
                        Bag_BodyElement* e = b->elements.data[0];
                        // same is true only when the call returns the same element and that
                        // element is still first in the body. The copy side expects "1" and an
                        // unchanged body.
                        const bool same = MoveElementKeepingPlace(e, b, b) == e && b->elements.data[0] == e;
                        return std::to_string(same) + " " + bodyText(*b);
                    },
                    [=] {
                        BagModel m;
                        shifted(m);
                        return std::string("1 ") + bodyText(*m.body(1));
                    }});
    // A save to a path that a body's name holds.
    const std::string scratch = TestMakeScratchDir("scene_own_memory_more.");
    const std::string path = scratch + "/saved.mdl";
    auto saveText = [path](bool ok) {
        // The file is read whole and then removed, so the next side of the row starts with no
        // file. A failed save with no file gives empty contents.
        std::ifstream in(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return std::to_string(ok) + "\n" + file;
    };
    rows.push_back({"BagModel::save, a path that a body's name holds",
                    [=] {
                        BagModel m;
                        m.reset();
                        m.createBody(m.body(0), 1)->bodyName = path.c_str();
                        // The path passed is the body's own name string, held inside the model
                        // that save is writing.
                        return saveText(m.save(m.body(1)->bodyName.c_str()));
                    },
                    [=] {
                        BagModel m;
                        m.reset();
                        m.createBody(m.body(0), 1)->bodyName = path.c_str();
                        // The copy side passes the same path from a string held outside the model.
                        return saveText(m.save(path.c_str()));
                    }});
    twintable::Run(rows);
    std::error_code ignored;
    // The scratch folder is removed only after Run, because every save row writes into it.
    std::filesystem::remove_all(scratch, ignored);
}

}  // namespace own_memory_more_test
