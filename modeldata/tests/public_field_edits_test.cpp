// Public fields of the model data edited by hand, as a caller holding a body or a vertex
// collector may, and the operations that read what follows from them: walks over a body's
// element lists, adds, removes, copies and writes, and the look-ups of a collector. Each row
// must stay inside the arrays; run it under valgrind or the address sanitizer.
#include <sstream>
#include <vector>
#include <gtest/gtest.h>
#include "modeldata/body_table.h"
#include "modeldata/md_vertex_sets.h"
#include "modeldata/tests/model_data_edit_test_util.h"

namespace public_field_edits_test {

using mdedit::AddBody;
using mdedit::AddMaterial;
using mdedit::AddTriangle;

class PublicFieldEdits : public mdedit::ModelDataFixture {};

// A body's polygon list with its count or slots edited by hand: every operation walks the
// slots in use that the vector holds, and adds or removes keep the count within them.
TEST_F(PublicFieldEdits, BodyElementListCounts) {
    struct Case {
        const char* name;
        void (*edit)(BaBody& b);
        uint64_t walked;  // polygons the walks then reach
    };
    const Case cases[] = {
        {"nothing", [](BaBody&) {}, 2},
        {"count raised past the slots", [](BaBody& b) { b.polygonList.count = 40; }, 2},
        {"count lowered", [](BaBody& b) { b.polygonList.count = 1; }, 1},
        {"slot appended without the count", [](BaBody& b) { b.polygonList.slots.push_back(nullptr); }, 2},
        {"slots emptied, count kept", [](BaBody& b) { b.polygonList.slots.clear(); }, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BaModelData md;
        AddMaterial(md, 1, "m");
        AddBody(md, 0, -1);
        AddTriangle(md, 0, 1);
        AddTriangle(md, 0, 1, 2);
        BaBody* b = md.bodies.data[0];
        ASSERT_NE(b, nullptr);
        b->polygonList.slots.shrink_to_fit();  // so that a read past the slots is seen
        k.edit(*b);
        EXPECT_EQ(b->numPolygons(), k.walked);
        std::vector<BaVertex*> corners;
        b->collectVertices(corners);
        EXPECT_EQ(corners.size(), 3 * k.walked);
        EXPECT_EQ(b->hasGeometry(), k.walked > 0);
        b->setId(0);

        // A copy is made from the model's own element arrays, which the body lists index:
        // it keeps both polygons whatever the list shows.
        BaModelData copy(md);
        ASSERT_GT(copy.bodies.count, 0);
        ASSERT_NE(copy.bodies.data[0], nullptr);
        EXPECT_EQ(copy.bodies.data[0]->numPolygons(), 2u);
        std::ostringstream out;
        EXPECT_TRUE(md.writeV1(out));

        // An add after the edit lands inside the slots and is walked.
        AddTriangle(md, 0, 1, 4);
        EXPECT_EQ(b->numPolygons(), k.walked + 1);
        EXPECT_LE(b->polygonList.count, b->polygonList.slots.size());
        md.removePolygonAt(0, 0);
        EXPECT_EQ(b->numPolygons(), k.walked);
        EXPECT_LE(b->polygonList.count, b->polygonList.slots.size());
    }
}

// A collector's registered vertices edited by hand after look-ups built its indexes: the
// look-ups answer only indices that the vertices still hold, and find what is there.
TEST_F(PublicFieldEdits, VertexCollectorIndexes) {
    struct Case {
        const char* name;
        void (*edit)(BaMDVertexCollector& c);
        int vertices;  // registered after the edit
    };
    const Case cases[] = {
        {"nothing", [](BaMDVertexCollector&) {}, 3},
        {"last vertex dropped", [](BaMDVertexCollector& c) { c.vertices.count = 2; }, 2},
        {"vertices emptied", [](BaMDVertexCollector& c) { c.vertices.clear(); }, 0},
    };
    const BaVertex points[] = {BaVertex(0, 0, 0), BaVertex(1, 0, 0), BaVertex(0, 1, 0)};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BaMDVertexCollector c;
        for (const BaVertex& v : points) c.indexOf(v);
        EXPECT_EQ(c.find(points[2]), 2);  // builds the position index
        k.edit(c);
        ASSERT_EQ(c.numVertices(), k.vertices);
        for (int i = 0; i < 3; i++) {
            const int found = c.find(points[i]);
            EXPECT_EQ(found, i < k.vertices ? i : -1) << i;
            const int index = c.indexOf(points[i]);
            ASSERT_GE(index, 0);
            ASSERT_LT(index, c.numVertices());
            EXPECT_EQ(c.vertex(index).x, points[i].x);
            EXPECT_EQ(c.vertex(index).y, points[i].y);
        }
        for (int i = 0; i < 3; i++) {
            const int found = c.find(points[i]);
            ASSERT_GE(found, 0);
            ASSERT_LT(found, c.numVertices());
        }
    }
}

// A body table whose entries or count of bodies are edited by hand: the links follow the
// entries, and a copy counts its own bodies.
TEST_F(PublicFieldEdits, BodyTableEntries) {
    auto node = [](int id, int parent) {
        auto* b = new BaBodyObj;
        b->setId(id);
        b->setParentId(parent);
        return b;
    };
    struct Case {
        const char* name;
        void (*edit)(BaBodyObjTable& t, BaBodyObj* (*make)(int, int));
        int bodies;  // non-null entries after the edit
        bool linked;
    };
    const Case cases[] = {
        {"count of bodies raised", [](BaBodyObjTable& t, BaBodyObj* (*)(int, int)) { t.numBodies = 9; }, 3, true},
        {"entry appended",
         [](BaBodyObjTable& t, BaBodyObj* (*make)(int, int)) { t.append(make(3, 1)); }, 4, true},
        {"entry deleted and nulled",
         [](BaBodyObjTable& t, BaBodyObj* (*)(int, int)) {
             delete t.data[2];
             t.data[2] = nullptr;
         },
         2, true},
        {"parent deleted and nulled under its child",
         [](BaBodyObjTable& t, BaBodyObj* (*)(int, int)) {
             delete t.data[1];
             t.data[1] = nullptr;
         },
         2, false},
        {"parent id turned into a loop", [](BaBodyObjTable& t, BaBodyObj* (*)(int, int)) { t.data[1]->setParentId(2); },
         3, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BaBodyObjTable t;
        t.append(node(0, -1));
        t.append(node(1, 0));
        t.append(node(2, 1));
        t.countBodies();
        ASSERT_TRUE(t.linkTree());
        k.edit(t, +node);
        BaBodyObjTable copy(t);  // counts and links its own copies
        EXPECT_EQ(copy.numBodies, k.linked ? k.bodies : 0);
        EXPECT_EQ(t.linkTree(), k.linked);
        mdedit::TakeMessages();
        if (!k.linked) continue;
        t.countBodies();
        EXPECT_EQ(t.numBodies, k.bodies);
        for (int i = 1; i < t.count; i++) {
            if (t.data[i]) {
                EXPECT_EQ(t.data[i]->parent(), t.data[t.data[i]->parentId()]);
            }
        }
    }
}

}  // namespace public_field_edits_test
