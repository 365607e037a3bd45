// The vertex collector after a caller changed its public lists by hand: welding and
// position look-ups answer for the vertices the list holds now, and element index lists
// that no longer fit the collector's vertices are not used to build a GEOMETRY.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/md_vertex_sets.h"
#include "modeldata/model_data.h"
#include "modeldata/polygon.h"
#include "modeldata/tests/md_conversion_test_util.h"
#include "toolkit/message_list.h"

namespace md_collector_edits {

class CollectorHandEdits : public mdconv::WeldingTest {};

TEST_F(CollectorHandEdits, WeldingAndFindFollowTheListAsEdited) {
    const BaVertex a(1, 2, 3), b(4, 5, 6), c(7, 8, 9);
    struct Case {
        const char* what;
        std::function<void(BaMDVertexCollector&)> edit;
        // Each registration after the edit, with the index it must get.
        std::vector<std::pair<BaVertex, int>> then;
    };
    const std::vector<Case> cases = {
        // a's old slot must not answer for b, which now holds index 0.
        {"cut to none", [](BaMDVertexCollector& col) { col.vertices.count = 0; }, {{b, 0}, {a, 1}, {b, 0}}},
        {"cut to one", [](BaMDVertexCollector& col) { col.vertices.count = 1; }, {{c, 1}, {b, 2}, {a, 0}}},
        // A vertex appended by hand is one to weld to.
        {"appended", [&](BaMDVertexCollector& col) { col.vertices.append(&c); }, {{c, 2}, {a, 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        BaMDVertexCollector col;
        ASSERT_EQ(col.indexOf(a), 0);
        ASSERT_EQ(col.indexOf(b), 1);
        EXPECT_EQ(col.find(b), 1);  // fills the position table before the edit
        k.edit(col);
        for (const auto& [vertex, index] : k.then) {
            EXPECT_EQ(col.indexOf(vertex), index);
            ASSERT_LT(index, col.numVertices());
            EXPECT_EQ(static_cast<const BtPoint&>(col.vertex(index)), static_cast<const BtPoint&>(vertex));
            EXPECT_EQ(col.find(vertex), index);
        }
    }
}

BaPolygon Triangle(int material, float z) {
    BaPolygon p;
    p.bodyId = 1;
    p.materialId = material;
    for (const BtPoint& q : {BtPoint(0, 0, z), BtPoint(1, 0, z), BtPoint(0, 1, z)}) p.vertices.append(BaVertex(q));
    p.numVertices = p.vertices.count;
    return p;
}

std::vector<std::vector<int>> Polygons(const BaMDGeometry& g) {
    std::vector<std::vector<int>> out;
    for (BtDLListNode* n = g.materialGroups.head; n; n = n->next) {
        if (n->deleted) continue;
        const BaMDIndexList<int>& list = static_cast<BaMDMaterialGroup*>(n->data)->polygons;
        for (int e = 0; e < list.numElements(); ++e) {
            BaMDIndexView<int> v = list.element(e);
            out.emplace_back(v.begin(), v.end());
        }
    }
    return out;
}

TEST_F(CollectorHandEdits, ElementIndicesThatNoLongerFitAreNotUsed) {
    BaModelData md;
    md.addRootBody();
    md.addBody(1, 0, "arm", BtCoordSystem::identity);
    mdconv::AddMaterial(md, 1, "skin");
    md.addPolygon(1, Triangle(1, 0));
    md.addPolygon(1, Triangle(1, 1));
    const BaBody& body = *md.bodies.data[1];
    struct Case {
        const char* what;
        std::function<void(BaMDElementIndices&)> edit;
    };
    const std::vector<Case> cases = {
        {"indices emptied",
         [](BaMDElementIndices& idx) {
             idx.indices.clear();
             idx.indices.shrink_to_fit();
         }},
        {"indices cut short", [](BaMDElementIndices& idx) { idx.indices.resize(4); }},
        {"index past the vertices", [](BaMDElementIndices& idx) { idx.indices[1] = 1000; }},
        {"negative index", [](BaMDElementIndices& idx) { idx.indices[5] = -3; }},
        {"starts past the indices", [](BaMDElementIndices& idx) { idx.starts = {100, 103, 106}; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        BaMDVertexCollector col(body);
        k.edit(col.polygonIndices);
        BaMDModel model;
        model.addGeometryOf(md, body, &col);
        EXPECT_FALSE(BtHasGlobalError());
        ASSERT_EQ(model.geometries.count, 1);
        // Built from the body itself, as without a collector.
        EXPECT_EQ(Polygons(*model.geometries.data[0]), (std::vector<std::vector<int>>{{1, 2, 3}, {4, 5, 6}}));
    }
}

}  // namespace md_collector_edits
