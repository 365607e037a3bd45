// The per-body builder: welding (positions, skin weights, blend shapes, the switch), the
// strip walk and its rewrite without swap flags, and the VERTICES and GEOMETRY records.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/md_vertex_sets.h"
#include "modeldata/model_data.h"
#include "modeldata/tests/md_conversion_test_util.h"
#include "toolkit/message_list.h"

namespace {

using mdconv::AddMaterial;
using Tri = std::tuple<int, int, int>;
using Ints = std::vector<int>;

class VertexSetsTest : public mdconv::WeldingTest {};

// Builds a vertex with no effects, so it welds only with vertices at the same position that carry
// no skin weight or blend shape.
BaVertex V(float x, float y, float z) {
    return BaVertex(x, y, z);
}

// Adds one flex weight with no body of its own; in the records that weight is written against the
// parent of the element's body.
BaVertex Flex(float x, float y, float z, float w) {
    BaVertex v(x, y, z);
    v.addEffect(new BaVertexFlexEffect(w));
    return v;
}

// Adds a weight tied to the body id given; in the records that weight is written against that body
// rather than the parent.
BaVertex Flex2(float x, float y, float z, float w, int body) {
    BaVertex v(x, y, z);
    v.addEffect(new BaVertexFlex2Effect(w, body));
    return v;
}

// The slider group is always "face" here, so two blend vertices differ only by position, offset or
// slider name.
BaVertex Blend(float x, float y, float z, const BtPoint& offset, const char* slider) {
    BaVertex v(x, y, z);
    v.addEffect(new BaVertexBlendEffect(offset, "face", slider));
    return v;
}

// Sets numVertices from the appended count so the two always agree, whatever the vertex list
// holds.
BaPolygon Polygon(int body, int material, const std::vector<BaVertex>& vertices) {
    BaPolygon p;
    p.bodyId = body;
    p.materialId = material;
    for (const BaVertex& v : vertices) p.vertices.append(v);
    p.numVertices = p.vertices.count;
    return p;
}

// Swap flags are padded to the vertex count: with three vertices and flags {} the mesh gets {0, 0,
// 0}. Flags beyond the vertex count are dropped.
BaTMesh Mesh(int body, int material, const std::vector<BaVertex>& vertices, const Ints& flags) {
    BaTMesh m;
    m.bodyId = body;
    m.materialId = material;
    for (const BaVertex& v : vertices) m.vertices.append(v);
    m.swapFlags.setCount(static_cast<int>(vertices.size()));
    for (size_t i = 0; i < vertices.size(); ++i) m.swapFlags.data[i] = i < flags.size() ? flags[i] : 0;
    return m;
}

// A model with the root and body 1 "arm" below it, and materials 1 "skin" and 3 "cloth".
void Arm(BaModelData& md) {
    // The root comes first so that body 1 can name 0 as its parent.
    md.addRootBody();
    md.addBody(1, 0, "arm", BtCoordSystem::identity);
    AddMaterial(md, 1, "skin");
    AddMaterial(md, 3, "cloth");
}

// Flattens every element of an index list into a vector, so a whole list compares with one
// EXPECT_EQ. The record indices are 1-based.
std::vector<Ints> Elements(const BaMDIndexList<int>& list) {
    std::vector<Ints> out;
    for (int e = 0; e < list.numElements(); ++e) {
        BaMDIndexView<int> v = list.element(e);
        out.emplace_back(v.begin(), v.end());
    }
    return out;
}

// For textured lists each corner becomes a (vertex, texture coordinate) pair, both as the record
// stores them.
std::vector<std::vector<std::pair<int, int>>> Elements(const BaMDIndexList<BaMDTVertexIndex>& list) {
    std::vector<std::vector<std::pair<int, int>>> out;
    for (int e = 0; e < list.numElements(); ++e) {
        out.emplace_back();
        for (const BaMDTVertexIndex& t : list.element(e)) out.back().emplace_back(t.vertex, t.texCoord);
    }
    return out;
}

// The static_cast takes every material group to be a BaMDMaterialGroup.
BaMDMaterialGroup* Group(const BaMDGeometry& g, int i) {
    return static_cast<BaMDMaterialGroup*>(g.materialGroups[i]);
}

// The coordinates come back in index order, so record index k names element k - 1 of the result.
std::vector<BtPoint> Coords(const BaMDVertices& v) {
    return std::vector<BtPoint>(v.coordinates.data, v.coordinates.data + v.coordinates.count);
}

// Nodes marked deleted stay linked in the list, so only the others are counted as records.
template <class T>
std::vector<T*> Live(const BtDoubleLinkedList& list) {
    std::vector<T*> out;
    for (BtDLListNode* n = list.head; n; n = n->next)
        if (!n->deleted) out.push_back(static_cast<T*>(n->data));
    return out;
}

// Collects each triangle the walk yields until next returns false. Flags shorter than n are
// allowed and the missing ones are read as 0.
std::vector<Tri> Walk(const Ints& flags, int n) {
    std::vector<Tri> out;
    BaMDStripWalk walk(flags.data(), static_cast<int>(flags.size()), n);
    int a, b, c;
    while (walk.next(&a, &b, &c)) out.emplace_back(a, b, c);
    return out;
}

// ---- welding ------------------------------------------------------------------------------

TEST_F(VertexSetsTest, SharedEdgeWeldsToFourCoordinatesAndToSixWithWeldingOff) {
    const BtPoint p1(0, 0, 0), p2(1, 0, 0), p3(0, 1, 0), p4(1, 1, 0);
    for (bool weld : {true, false}) {
        SCOPED_TRACE(weld);
        BaModelData md;
        Arm(md);
        md.addPolygon(1, Polygon(1, 1, {BaVertex(p1), BaVertex(p2), BaVertex(p3)}));
        md.addPolygon(1, Polygon(1, 1, {BaVertex(p3), BaVertex(p2), BaVertex(p4)}));
        BaMDModel model;
        // The second argument selects welding for this one conversion only.
        model.setFromModelData(md, weld);
        // The global flag reads 1 after both passes, so welding off does not outlast the call.
        EXPECT_EQ(BaMDWeldVertices, 1);
        ASSERT_EQ(model.vertexSets.count, 1);
        ASSERT_EQ(model.geometries.count, 1);
        const BaMDGeometry& g = *model.geometries.data[0];
        // The VERTICES record is named after the body with "_vertices" appended.
        EXPECT_STREQ((g.vertices).c_str(), "arm_vertices");
        std::vector<BtPoint> coords = Coords(*model.vertexSets.data[0]);
        if (weld) {
            // Welded, the second polygon's p3 and p2 reuse indices 3 and 2, and only p4 is new,
            // which gives 4 coordinates.
            EXPECT_EQ(coords, (std::vector<BtPoint>{p1, p2, p3, p4}));
            EXPECT_EQ(Elements(Group(g, 0)->polygons), (std::vector<Ints>{{1, 2, 3}, {3, 2, 4}}));
        } else {
            // Every vertex keeps its own index, so the second polygon refers to its own
            // copies and nothing is left unreferenced.
            EXPECT_EQ(coords, (std::vector<BtPoint>{p1, p2, p3, p3, p2, p4}));
            EXPECT_EQ(Elements(Group(g, 0)->polygons), (std::vector<Ints>{{1, 2, 3}, {4, 5, 6}}));
        }
    }
}

TEST_F(VertexSetsTest, ZeroAndNegativeZeroAreOnePosition) {
    // -0.0f differs from 0 in its sign bit only, yet all three vertices must map to one key.
    BaVertex a = V(0, 0, 0), b = V(0, 0, -0.0f), c = V(-0.0f, 0, 0);
    BaMDVertexCollector collector;
    EXPECT_EQ(collector.indexOf(a), 0);
    EXPECT_EQ(collector.indexOf(b), 0);
    EXPECT_EQ(collector.indexOf(c), 0);
    // find takes a bare position and returns its index, or -1 when nothing was registered there.
    EXPECT_EQ(collector.find(BtPoint(0, -0.0f, 0)), 0);
    EXPECT_EQ(collector.find(BtPoint(0, 0, 1)), -1);
}

TEST_F(VertexSetsTest, NaNPositionsAreOnePosition) {
    // Positions read from a damaged file: one key, not one probe chain entry per vertex.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // -nan flips the sign bit of the NaN, and it must still share a's index. c differs in y, so it
    // gets a new index.
    BaVertex a = V(nan, 0, 0), b = V(-nan, 0, 0), c = V(nan, 1, 0);
    BaVertex d(5, 5, 5), e(5, 5, 5);
    d.addEffect(new BaVertexFlexEffect(nan));
    e.addEffect(new BaVertexFlexEffect(nan));
    BaMDVertexCollector collector;
    EXPECT_EQ(collector.indexOf(a), 0);
    EXPECT_EQ(collector.indexOf(b), 0);
    EXPECT_EQ(collector.indexOf(c), 1);
    EXPECT_EQ(collector.find(BtPoint(nan, 1, 0)), 1);
    // The same for NaN skin weights: equal keys, so they weld like any equal weights.
    EXPECT_EQ(collector.indexOf(d), 2);
    EXPECT_EQ(collector.indexOf(e), 2);
}

TEST_F(VertexSetsTest, WeldingNeverMergesDifferentSkinWeightsOrBlendShapes) {
    BaVertex morph = V(1, 2, 3);
    morph.addEffect(new BaVertexMorphL1V2Effect());
    BaVertex morphFlex = Flex(1, 2, 3, 0.5f);
    morphFlex.addEffect(new BaVertexMorphL1V2Effect());
    // Builds a vertex with a flex and a flex2 effect in either order. The order is part of the
    // key, so the "two effects, order" case does not merge.
    auto twoEffects = [](bool flexFirst, float weight) {
        BaVertex v(1, 2, 3);
        if (flexFirst) v.addEffect(new BaVertexFlexEffect(weight));
        v.addEffect(new BaVertexFlex2Effect(0.5f, 3));
        if (!flexFirst) v.addEffect(new BaVertexFlexEffect(weight));
        return v;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        BaVertex a, b;
        bool merged;
    };
    std::vector<Case> cases = {
        {"plain", V(1, 2, 3), V(1, 2, 3), true},
        {"flex and none", Flex(1, 2, 3, 0.5f), V(1, 2, 3), false},
        {"equal flex", Flex(1, 2, 3, 0.5f), Flex(1, 2, 3, 0.5f), true},
        {"flex weights", Flex(1, 2, 3, 0.5f), Flex(1, 2, 3, 0.25f), false},
        {"flex2 bodies", Flex2(1, 2, 3, 0.5f, 3), Flex2(1, 2, 3, 0.5f, 4), false},
        {"equal flex2", Flex2(1, 2, 3, 0.5f, 3), Flex2(1, 2, 3, 0.5f, 3), true},
        {"flex and flex2", Flex(1, 2, 3, 0.5f), Flex2(1, 2, 3, 0.5f, 0), false},
        {"equal blend", Blend(1, 2, 3, BtPoint(0, 1, 0), "smile"), Blend(1, 2, 3, BtPoint(0, 1, 0), "smile"), true},
        {"blend sliders", Blend(1, 2, 3, BtPoint(0, 1, 0), "smile"), Blend(1, 2, 3, BtPoint(0, 1, 0), "frown"), false},
        {"blend offsets", Blend(1, 2, 3, BtPoint(0, 1, 0), "smile"), Blend(1, 2, 3, BtPoint(0, 2, 0), "smile"), false},
        // Weights compare as positions do: 0 and -0 are one weight, and so are all NaNs.
        {"flex weights 0 and -0", Flex(1, 2, 3, 0.0f), Flex(1, 2, 3, -0.0f), true},
        {"NaN flex weights", Flex(1, 2, 3, nan), Flex(1, 2, 3, nan), true},
        {"equal two effects", twoEffects(true, 0.25f), twoEffects(true, 0.25f), true},
        {"two effects, weights", twoEffects(true, 0.25f), twoEffects(true, 0.75f), false},
        {"two effects, order", twoEffects(true, 0.25f), twoEffects(false, 0.25f), false},
        {"two effects and one", twoEffects(true, 0.25f), Flex(1, 2, 3, 0.25f), false},
        // A morph effect has no place in a vertex set, so it cannot tell two vertices apart.
        {"morph only", morph, V(1, 2, 3), true},
        {"morph and flex", morphFlex, Flex(1, 2, 3, 0.5f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaMDVertexCollector collector;
        EXPECT_EQ(collector.indexOf(c.a), 0);
        // A merged pair gives b index 0, an unmerged one gives it the next index, 1.
        EXPECT_EQ(collector.indexOf(c.b), c.merged ? 0 : 1);
        // Registering either again finds it.
        EXPECT_EQ(collector.indexOf(c.b), c.merged ? 0 : 1);
        // find looks up the position alone, so it returns 0, the first index at (1, 2, 3), even
        // when b has its own index.
        EXPECT_EQ(collector.find(c.b), 0);
    }
}

TEST_F(VertexSetsTest, BodyCollectorGivesTheIndicesOfRegisteringOneByOne) {
    // Polygons, a strip and a line over shared and skinned positions, more vertices than
    // the body collector takes at once, with welding on and off: the body's element
    // indices are those that registering each element's vertices in order gives.
    for (int weld : {1, 0}) {
        SCOPED_TRACE(weld);
        // The collector reads the global flag directly, with no setFromModelData call to set and
        // restore it.
        BaMDWeldVertices = weld;
        BaModelData md;
        Arm(md);
        // x repeats every 11 steps, and k % 7 == 3 adds a flex weight. So k = 3 gives a weighted
        // (3, 1, 0) and k = 14 a plain one, which must not weld.
        auto at = [](int k) { return k % 7 == 3 ? Flex(float(k % 11), 1, 0, 0.5f) : V(float(k % 11), 1, 0); };
        // Each of the 30 triangles uses corners k, k + 1 and k + 5, so neighbouring triangles
        // share positions.
        for (int e = 0; e < 30; ++e) {
            std::vector<BaVertex> corners = {at(e), at(e + 1), at(e + 5)};
            md.addPolygon(1, Polygon(1, 1, corners));
        }
        std::vector<BaVertex> strip;
        // Nine strip vertices at even k. Mesh pads the empty flag list with zeros.
        for (int k = 0; k < 9; ++k) strip.push_back(at(2 * k));
        md.addTMesh(1, Mesh(1, 3, strip, {}));
        BaLine line;
        line.bodyId = 1;
        line.materialId = 1;
        line.vertices.append(at(4));
        // 40 gives x = 7 and no weight, so this corner can weld with earlier plain corners at x =
        // 7.
        line.vertices.append(at(40));
        line.numVertices = 2;
        md.addLine(1, line);

        const BaBody& arm = *md.bodies.data[1];
        // byBody registers the whole body when it is built. oneByOne grows as expect runs, so
        // expect must be called for polygons, strips and lines in that order for the indices to
        // line up.
        BaMDVertexCollector byBody(arm);
        BaMDVertexCollector oneByOne;
        auto expect = [&](const auto& list, const BaMDElementIndices& got) {
            ASSERT_EQ(got.numElements(), static_cast<int>(list.count));
            for (int e = 0; e < got.numElements(); ++e) {
                // slots holds the element at position e of the body's list, in the order the
                // elements were added.
                const auto* element = list.slots[static_cast<size_t>(e)];
                ASSERT_EQ(got.elementSize(e), element->vertices.count);
                for (int k = 0; k < element->vertices.count; ++k)
                    EXPECT_EQ(got.element(e)[k], oneByOne.indexOf(element->vertices.data[k]));
                EXPECT_EQ(got.materialIds[static_cast<size_t>(e)], element->materialId);
            }
        };
        expect(arm.polygonList, byBody.polygonIndices);
        expect(arm.tmeshList, byBody.tmeshIndices);
        expect(arm.lineList, byBody.lineIndices);
        EXPECT_EQ(byBody.numVertices(), oneByOne.numVertices());
        // There are 30 * 3 + 9 + 2 = 101 registrations. Welded there are far fewer distinct keys,
        // because x takes only 11 values. Unwelded, every registration is new.
        if (weld)
            EXPECT_LT(byBody.numVertices(), 30 * 3 + 9 + 2);
        else
            EXPECT_EQ(byBody.numVertices(), 30 * 3 + 9 + 2);
    }
}

// The collector keeps what it registers: a vertex registered from a caller's variable that
// has gone since, and a body collector whose body has gone, still give their positions and
// skin weights to the VERTICES record.
TEST_F(VertexSetsTest, CollectorKeepsItsVerticesAfterTheCallersAreGone) {
    BaModelData md;
    md.addRootBody();
    md.addBody(2, 0, "upper", BtCoordSystem::identity);
    md.addBody(5, 2, "hand", BtCoordSystem::identity);
    md.addBody(7, 2, "arm", BtCoordSystem::identity);
    // Builds the VERTICES record for body 7, "arm", from the given collector. The second vertex
    // has a flex2 weight to body 5, so a weight record for "hand" is expected on vertex 2, counted
    // from 1.
    auto expectRecord = [&](const BaMDVertexCollector& collector) {
        BaMDModel model;
        // BaMDAddVertices reports success as true. A false return stops the check before the
        // record is read.
        ASSERT_TRUE(BaMDAddVertices(model, md, *md.bodies.data[7], collector));
        ASSERT_EQ(model.vertexSets.count, 1);
        EXPECT_EQ(Coords(*model.vertexSets.data[0]), (std::vector<BtPoint>{BtPoint(1, 2, 3), BtPoint(4, 5, 6)}));
        auto flex = Live<BaMDFlexVEffects>(model.vertexSets.data[0]->effects.flexEffects);
        ASSERT_EQ(flex.size(), 1u);
        EXPECT_STREQ(flex[0]->body.c_str(), "hand");
        ASSERT_EQ(flex[0]->weights.count, 1);
        EXPECT_FLOAT_EQ(flex[0]->weights.data[0].weight, 0.5f);
        EXPECT_EQ(flex[0]->weights.data[0].vertex, 2);
    };

    BaMDVertexCollector byIndex;
    {
        BaVertex first = V(1, 2, 3);
        EXPECT_EQ(byIndex.indexOf(first), 0);
        // The Flex2 temporary is destroyed at the end of this statement, yet the record later
        // still shows its position and weight.
        EXPECT_EQ(byIndex.indexOf(Flex2(4, 5, 6, 0.5f, 5)), 1);  // a temporary
        BaVertex again = V(1, 2, 3);
        // again welds to index 0, so the count stays at 2.
        EXPECT_EQ(byIndex.indexOf(again), 0);  // welded: nothing more is kept
    }
    EXPECT_EQ(byIndex.numVertices(), 2);
    expectRecord(byIndex);

    {
        // The polygon repeats (1, 2, 3), so the collected body also has two distinct vertices, in
        // the same order as byIndex.
        BaPolygon p = Polygon(7, 1, {V(1, 2, 3), Flex2(4, 5, 6, 0.5f, 5), V(1, 2, 3)});
        BaModelData owner;
        owner.addRootBody();
        owner.addBody(7, 0, "arm", BtCoordSystem::identity);
        owner.addPolygon(7, p);
        BaMDVertexCollector byBody(*owner.bodies.data[7]);
        // After clear the body that byBody was collected from no longer exists, yet byBody must
        // still produce the same record.
        owner.clear();  // the body and its polygon go
        EXPECT_EQ(byBody.numVertices(), 2);
        expectRecord(byBody);
    }
}

TEST_F(VertexSetsTest, CollectorServingBodyAfterBodyGivesWhatAFreshOneGives) {
    // A large body, a small one (whose table would be far too large to empty), an empty
    // one and the large one again: each collection equals a fresh collector's.
    BaModelData md;
    Arm(md);
    md.addBody(2, 1, "hand", BtCoordSystem::identity);
    md.addBody(3, 1, "ring", BtCoordSystem::identity);
    // x is k % 97 and y is k % 3, and each k with k % 5 == 1 gets a flex2 weight to body 2. This
    // gives both repeats and weighted vertices that must stay apart.
    auto at = [](int k) {
        return k % 5 == 1 ? Flex2(float(k % 97), 2, 0, 0.5f, 2) : V(float(k % 97), float(k % 3), 0);
    };
    // Body 1 has 3000 polygons with material 1. Body 2 gets three polygons and a strip with
    // material 3. Body 3 gets nothing and is the empty case.
    for (int e = 0; e < 3000; ++e) md.addPolygon(1, Polygon(1, 1, {at(e), at(e + 1), at(e + 40)}));
    for (int e = 0; e < 3; ++e) md.addPolygon(2, Polygon(2, 3, {at(e), at(e + 2), at(e + 4)}));
    std::vector<BaVertex> strip;
    for (int k = 0; k < 6; ++k) strip.push_back(at(3 * k));
    md.addTMesh(2, Mesh(2, 3, strip, {}));

    auto same = [](const BaMDVertexCollector& got, const BaMDVertexCollector& fresh) {
        EXPECT_EQ(got.bodyId, fresh.bodyId);
        ASSERT_EQ(got.numVertices(), fresh.numVertices());
        // The reused collector points into the body, the fresh one holds copies.
        for (int i = 0; i < got.numVertices(); ++i) {
            const BaVertex& a = got.vertex(i);
            const BaVertex& b = fresh.vertex(i);
            // The positions are compared field by field and the effects only by count.
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << i;
            EXPECT_EQ(a.effects.count, b.effects.count) << i;
        }
        auto sameIndices = [](const BaMDElementIndices& a, const BaMDElementIndices& b) {
            EXPECT_EQ(a.indices, b.indices);
            EXPECT_EQ(a.starts, b.starts);
            EXPECT_EQ(a.materialIds, b.materialIds);
        };
        sameIndices(got.polygonIndices, fresh.polygonIndices);
        sameIndices(got.texturedPolygonIndices, fresh.texturedPolygonIndices);
        sameIndices(got.tmeshIndices, fresh.tmeshIndices);
        sameIndices(got.texturedTMeshIndices, fresh.texturedTMeshIndices);
        sameIndices(got.lineIndices, fresh.lineIndices);
        // (5, 2, 0) comes from k = 5 and is in bodies 1 and 2 but not in body 3. Both collectors
        // must agree on its index, or on -1.
        EXPECT_EQ(got.find(BtPoint(5, 2, 0)), fresh.find(BtPoint(5, 2, 0)));
    };
    BaMDVertexCollector reused;
    // Large, small, empty, then large and small again, so every size is collected right after a
    // different one.
    for (int id : {1, 2, 3, 1, 2}) {
        SCOPED_TRACE(id);
        const BaBody& body = *md.bodies.data[id];
        // collect replaces whatever the previous body left in the collector. The result must match
        // a collector built for this body alone.
        reused.collect(body);
        BaMDVertexCollector fresh(body);
        same(reused, fresh);
        // matches must report true for the body that was just collected.
        EXPECT_TRUE(reused.matches(body));
    }
}

TEST_F(VertexSetsTest, WeldingOffGivesEveryVertexItsOwnIndexAndFindTheFirst) {
    // With the global off, each registration takes the next index even at an equal position. find
    // still returns the first of the copies.
    BaMDWeldVertices = 0;
    std::vector<BaVertex> vs(5, V(2, 2, 2));
    BaMDVertexCollector collector;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(collector.indexOf(vs[i]), i);
    EXPECT_EQ(collector.numVertices(), 5);
    EXPECT_EQ(collector.find(BtPoint(2, 2, 2)), 0);
}

TEST_F(VertexSetsTest, ManyVerticesKeepTheirIndicesThroughTableGrowth) {
    // Enough vertices to grow the tables several times; every third one repeats an
    // earlier position and must come back with that one's index.
    std::vector<BaVertex> vs;
    // For i % 3 == 2, x is i / 3, which is less than i. i = 5 gives x = 1, which repeats i = 1's
    // index. i = 8 gives x = 2, which nothing before it had, so it is new.
    for (int i = 0; i < 5000; ++i) vs.push_back(V(float(i % 3 == 2 ? i / 3 : i), 1, 0));
    BaMDVertexCollector collector;
    // first maps each x to the index it was first given. Every x is below 5000, so the table is
    // large enough.
    std::vector<int> first(5000, -1);
    int next = 0;
    for (int i = 0; i < 5000; ++i) {
        int key = static_cast<int>(vs[i].x);
        // A new x takes the next index, so indices count up in the order of first registration.
        int expect = first[key] >= 0 ? first[key] : next++;
        if (first[key] < 0) first[key] = expect;
        ASSERT_EQ(collector.indexOf(vs[i]), expect) << i;
    }
    EXPECT_EQ(collector.numVertices(), next);
}

// ---- strips -------------------------------------------------------------------------------

TEST_F(VertexSetsTest, StripWalkFollowsTheSwapFlags) {
    // With no flags the triangles alternate: (2, 1, 3) then (2, 3, 4). A 1 at flag index 3 changes
    // only the third triangle, which keeps vertex 1 and gives (3, 1, 4).
    EXPECT_EQ(Walk({0, 0, 0, 0, 0}, 5), (std::vector<Tri>{{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}));
    EXPECT_EQ(Walk({0, 0, 0, 1, 0}, 5), (std::vector<Tri>{{0, 1, 2}, {2, 1, 3}, {3, 1, 4}}));
    EXPECT_EQ(Walk({}, 4), (std::vector<Tri>{{0, 1, 2}, {2, 1, 3}}));  // missing flags count as 0
    // Two vertices make no triangle, so next returns false at once.
    EXPECT_TRUE(Walk({0, 0}, 2).empty());
}

TEST_F(VertexSetsTest, UnswappedStripsGiveTheSameTrianglesForEveryFlagPattern) {
    for (int n = 0; n <= 9; ++n) {
        // Only the flags from index 2 on vary, so there are 2^(n - 2) patterns: n = 9 gives 128.
        // For n up to 2 there is just the all-zero pattern.
        int patterns = n > 2 ? 1 << (n - 2) : 1;
        for (int bits = 0; bits < patterns; ++bits) {
            Ints flags(static_cast<size_t>(n), 0);
            for (int i = 2; i < n; ++i) flags[static_cast<size_t>(i)] = (bits >> (i - 2)) & 1;
            SCOPED_TRACE(testing::Message() << "n=" << n << " bits=" << bits);
            Ints positions, starts;
            // Writes the strips one after another into positions. starts holds each strip's offset
            // followed by the end offset, so strip s is positions[starts[s]] up to
            // positions[starts[s + 1]].
            BaMDUnswapStrip(flags.data(), n, n, positions, starts);
            std::vector<Tri> got;
            for (size_t s = 0; s + 1 < starts.size(); ++s) {
                Ints strip(positions.begin() + starts[s], positions.begin() + starts[s + 1]);
                // Each piece is walked with zero flags and mapped back through positions to the
                // original vertex numbers. Together the pieces must give exactly the triangles of
                // the flagged walk.
                for (const Tri& t : Walk(Ints(strip.size(), 0), static_cast<int>(strip.size())))
                    got.emplace_back(strip[std::get<0>(t)], strip[std::get<1>(t)], strip[std::get<2>(t)]);
            }
            EXPECT_EQ(got, Walk(flags, n));
            if (bits == 0) {  // no swap: the strip comes back whole
                // With no swap there is a single strip, so starts is {0, n}. For n = 0 it holds
                // only the end offset.
                EXPECT_EQ(starts.size(), n > 0 ? 2u : 1u);
                EXPECT_EQ(static_cast<int>(positions.size()), n);
            }
        }
    }
}

TEST_F(VertexSetsTest, FlagsOfTheFirstTwoVerticesChangeNothing) {
    Ints positions, starts;
    // The 1s are on the first two vertices, which begin no triangle, so the strip stays whole and
    // unsplit.
    Ints flags = {1, 1, 0, 0};
    BaMDUnswapStrip(flags.data(), 4, 4, positions, starts);
    EXPECT_EQ(positions, (Ints{0, 1, 2, 3}));
    EXPECT_EQ(starts, (Ints{0, 4}));
}

// ---- records ------------------------------------------------------------------------------

TEST_F(VertexSetsTest, SwappedStripIsWrittenAsStripsOfTheSameTriangles) {
    BaModelData md;
    Arm(md);
    std::vector<BaVertex> vs;
    // The positions (i, i * i) are all distinct, so no two vertices within the strip weld. The
    // second mesh reuses indices 1 to 5.
    for (int i = 0; i < 5; ++i) vs.push_back(V(float(i), float(i * i), 0));
    // The 1 at index 3 splits this strip. Its plain and 1-based form is written as {1, 2, 3, 4}
    // followed by {4, 2, 5}.
    md.addTMesh(1, Mesh(1, 1, vs, {0, 0, 0, 1, 0}));
    md.addTMesh(1, Mesh(1, 1, vs, {0, 0, 0, 0, 0}));
    BaMDModel model;
    model.setFromModelData(md, true);
    ASSERT_EQ(model.geometries.count, 1);
    // (0 1 2) (2 1 3) (3 1 4): the third triangle cannot continue a plain strip.
    EXPECT_EQ(Elements(Group(*model.geometries.data[0], 0)->triangleStrips),
              (std::vector<Ints>{{1, 2, 3, 4}, {4, 2, 5}, {1, 2, 3, 4, 5}}));
}

TEST_F(VertexSetsTest, StripOfFewerThanThreeVerticesKeepsItsVertices) {
    BaModelData md;
    Arm(md);
    // Two vertices make no triangle, but both coordinates and the element {1, 2} are still
    // written.
    md.addTMesh(1, Mesh(1, 1, {V(0, 0, 0), V(1, 0, 0)}, {}));
    BaMDModel model;
    model.setFromModelData(md, true);
    EXPECT_EQ(Coords(*model.vertexSets.data[0]).size(), 2u);
    EXPECT_EQ(Elements(Group(*model.geometries.data[0], 0)->triangleStrips), (std::vector<Ints>{{1, 2}}));
}

TEST_F(VertexSetsTest, FlexWeightsGoToTheParentAndToFlex2Bodies) {
    BaModelData md;
    md.addRootBody();
    md.addBody(2, 0, "upper body", BtCoordSystem::identity);
    md.addBody(5, 2, "hand", BtCoordSystem::identity);
    md.addBody(7, 2, "arm", BtCoordSystem::identity);
    AddMaterial(md, 1, "skin");
    // This vertex carries a flex weight of 0.3 and a flex2 weight of 0.7 to body 5, "hand".
    BaVertex both = Flex(0, 0, 1, 0.3f);
    both.addEffect(new BaVertexFlex2Effect(0.7f, 5));
    md.addPolygon(7, Polygon(7, 1, {V(0, 0, 0), V(1, 0, 0), both}));
    BaMDModel model;
    model.setFromModelData(md, true);
    ASSERT_EQ(model.vertexSets.count, 1);
    // The flex weight goes to body 7's parent, body 2, whose blank in "upper body" becomes an
    // underscore. The flex2 weight goes to "hand". Both sit on vertex 3, the third corner.
    auto flex = Live<BaMDFlexVEffects>(model.vertexSets.data[0]->effects.flexEffects);
    ASSERT_EQ(flex.size(), 2u);
    EXPECT_STREQ((flex[0]->body).c_str(), "upper_body");
    ASSERT_EQ(flex[0]->weights.count, 1);
    EXPECT_FLOAT_EQ(flex[0]->weights.data[0].weight, 0.3f);
    EXPECT_EQ(flex[0]->weights.data[0].vertex, 3);
    EXPECT_STREQ((flex[1]->body).c_str(), "hand");
    EXPECT_FLOAT_EQ(flex[1]->weights.data[0].weight, 0.7f);
    EXPECT_EQ(flex[1]->weights.data[0].vertex, 3);
}

TEST_F(VertexSetsTest, UnweldedCopiesKeepTheirOwnWeights) {
    BaModelData md;
    md.addRootBody();
    md.addBody(1, 0, "pelvis", BtCoordSystem::identity);
    md.addBody(2, 1, "thigh", BtCoordSystem::identity);
    AddMaterial(md, 1, "skin");
    // Both polygons share the two plain corners. Their third corners share a position but have
    // different weights, 0.25 and 0.75.
    md.addPolygon(2, Polygon(2, 1, {V(0, 0, 0), V(1, 0, 0), Flex(0, 1, 0, 0.25f)}));
    md.addPolygon(2, Polygon(2, 1, {V(0, 0, 0), V(1, 0, 0), Flex(0, 1, 0, 0.75f)}));
    for (bool weld : {true, false}) {
        SCOPED_TRACE(weld);
        BaMDModel model;
        model.setFromModelData(md, weld);
        auto flex = Live<BaMDFlexVEffects>(model.vertexSets.data[0]->effects.flexEffects);
        ASSERT_EQ(flex.size(), 1u);
        ASSERT_EQ(flex[0]->weights.count, 2);
        // Welded, the plain vertices are shared but the two weighted ones stay apart.
        EXPECT_EQ(flex[0]->weights.data[0].vertex, 3);
        // Welded, the shared corners keep 1 and 2, so the weighted corners are 3 and 4. Unwelded,
        // the second polygon's corners are 4, 5 and 6, so its weighted one is 6. Both weights sit
        // in the single record for the parent, "pelvis".
        EXPECT_EQ(flex[0]->weights.data[1].vertex, weld ? 4 : 6);
        EXPECT_EQ(Coords(*model.vertexSets.data[0]).size(), weld ? 4u : 6u);
    }
}

TEST_F(VertexSetsTest, EveryBlendEffectBecomesOneBlendRecord) {
    BaModelData md;
    Arm(md);
    md.addPolygon(
        1, Polygon(1, 1,
                   {Blend(0, 0, 0, BtPoint(0, 0, 1), "smile"), V(1, 0, 0), Blend(0, 1, 0, BtPoint(0, 0, 2), "smile")}));
    BaMDModel model;
    model.setFromModelData(md, true);
    // The two blend corners share a slider, yet each becomes its own record with one vector, not
    // one record with two.
    auto blends = Live<BaMDBlendVEffects>(model.vertexSets.data[0]->effects.blendEffects);
    ASSERT_EQ(blends.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_STREQ((blends[i]->sliderGroup).c_str(), "face");
        EXPECT_STREQ((blends[i]->sliderName).c_str(), "smile");
        ASSERT_EQ(blends[i]->vectors.count, 1);
    }
    EXPECT_EQ(blends[0]->vectors.data[0].vertex, 1);
    EXPECT_EQ(blends[1]->vectors.data[0].vertex, 3);
    EXPECT_EQ(blends[1]->vectors.data[0].offset, BtPoint(0, 0, 2));
}

TEST_F(VertexSetsTest, MaterialGroupsComeInOrderOfFirstUseBonesFirst) {
    BaModelData md;
    Arm(md);
    // The cloth polygon is added first, so its vertices take 1 to 3 and the skin polygon's take 4
    // to 6. Vertex numbering follows the order the elements were added, not the group order.
    md.addPolygon(1, Polygon(1, 3, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}));
    md.addPolygon(1, Polygon(1, 1, {V(0, 0, 1), V(1, 0, 1), V(0, 1, 1)}));
    BaBone bone;
    bone.bodyId = 1;
    bone.materialId = 1;
    bone.end = BtPoint(0, 1, 0);
    // The bone uses skin, so skin comes first among the groups even though cloth's polygon was
    // added first.
    md.addBone(bone);
    BaMDModel model;
    model.setFromModelData(md, true);
    const BaMDGeometry& g = *model.geometries.data[0];
    ASSERT_EQ(g.materialGroups.count, 2);
    EXPECT_STREQ((Group(g, 0)->material).c_str(), "skin");
    EXPECT_EQ(Group(g, 0)->bones.count, 1);
    EXPECT_EQ(Elements(Group(g, 0)->polygons), (std::vector<Ints>{{4, 5, 6}}));
    EXPECT_EQ(Group(g, 0)->lineWidth, 1);
    EXPECT_STREQ((Group(g, 1)->material).c_str(), "cloth");
    EXPECT_EQ(Elements(Group(g, 1)->polygons), (std::vector<Ints>{{1, 2, 3}}));
}

TEST_F(VertexSetsTest, TexturedElementsShareEqualCoordinatePairs) {
    BaModelData md;
    Arm(md);
    BaTexturedPolygon a(Polygon(1, 1, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}), BtArray<BaTextureCoords>());
    BaTexturedPolygon b(Polygon(1, 1, {V(0, 0, 1), V(1, 0, 1), V(0, 1, 1)}), BtArray<BaTextureCoords>());
    for (auto* p : {&a, &b}) {
        p->textureCoords.append(BaTextureCoords(0, 0));
        p->textureCoords.append(BaTextureCoords(1, 0));
        // (0, 0) and (1, 0) are shared by both polygons. The third pairs differ, so four distinct
        // pairs are written: b's (0.25, 1) becomes texture coordinate 4.
        p->textureCoords.append(BaTextureCoords(p == &a ? 0.5f : 0.25f, 1));
    }
    md.addTexturedPolygon(1, a);
    md.addTexturedPolygon(1, b);
    BaMDModel model;
    model.setFromModelData(md, true);
    const BaMDGeometry& g = *model.geometries.data[0];
    EXPECT_EQ(g.textureCoordinates.count, 4);
    using TV = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Elements(Group(g, 0)->texturedPolygons),
              (std::vector<TV>{{{1, 1}, {2, 2}, {3, 3}}, {{4, 1}, {5, 2}, {6, 4}}}));
}

TEST_F(VertexSetsTest, TexturedElementsWithoutCoordinatesAreWrittenPlain) {
    BaModelData md;
    Arm(md);
    BtArray<BaTextureCoords> one;
    // A single pair for three vertices cannot cover the polygon, so it is written as a plain
    // polygon and no texture coordinates are kept.
    one.append(BaTextureCoords(0, 0));  // fewer pairs than vertices
    md.addTexturedPolygon(1, BaTexturedPolygon(Polygon(1, 1, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}), one));
    BaTexturedTMesh mesh;
    // The textured mesh is given vertices but no texture coordinates, so it is written as a plain
    // strip after the polygon, as vertices 4 to 6.
    static_cast<BaTMesh&>(mesh) = Mesh(1, 1, {V(0, 0, 2), V(1, 0, 2), V(0, 1, 2)}, {});
    md.addTexturedTMesh(1, mesh);
    BaMDModel model;
    model.setFromModelData(md, true);
    const BaMDGeometry& g = *model.geometries.data[0];
    EXPECT_EQ(g.textureCoordinates.count, 0);
    EXPECT_EQ(Elements(Group(g, 0)->polygons), (std::vector<Ints>{{1, 2, 3}}));
    EXPECT_EQ(Elements(Group(g, 0)->triangleStrips), (std::vector<Ints>{{4, 5, 6}}));
    EXPECT_EQ(Group(g, 0)->texturedPolygons.numElements(), 0);
    EXPECT_EQ(Group(g, 0)->texturedTriangleStrips.numElements(), 0);
}

TEST_F(VertexSetsTest, BodyWithBonesOnlyGetsGeometryWithoutVertexSet) {
    BaModelData md;
    Arm(md);
    BaBone bone;
    bone.bodyId = 1;
    bone.materialId = 3;
    // The bone names material 3, which gives the body a material group with no vertices.
    md.addBone(bone);
    BaMDModel model;
    model.setFromModelData(md, true);
    EXPECT_EQ(model.vertexSets.count, 0);
    ASSERT_EQ(model.geometries.count, 1);
    // Without vertices there is no VERTICES record, so the geometry's vertices name stays null.
    EXPECT_TRUE(model.geometries.data[0]->vertices.isNull());
    EXPECT_STREQ((model.geometries.data[0]->body).c_str(), "arm");
    EXPECT_STREQ((Group(*model.geometries.data[0], 0)->material).c_str(), "cloth");
}

TEST_F(VertexSetsTest, ElementWithUndefinedMaterialIdIsRefused) {
    BaModelData md;
    Arm(md);
    // Material 9 was never added, so the conversion reports an error and writes no geometry.
    md.addPolygon(1, Polygon(1, 9, {V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)}));
    BaMDModel model;
    model.setFromModelData(md, true);
    EXPECT_TRUE(BtHasError(BtGlobalMessages));
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(),
                 "Body \"arm\" has an element with an undefined material id (9).");
    EXPECT_EQ(model.geometries.count, 0);
    // Even on the error path the global welding flag reads 1 afterwards.
    EXPECT_EQ(BaMDWeldVertices, 1);
}

TEST_F(VertexSetsTest, RecordNamesReplaceBlanks) {
    // Every blank becomes an underscore, and a null name stays null.
    EXPECT_STREQ(BaMDRecordName("left upper arm").c_str(), "left_upper_arm");
    EXPECT_STREQ(BaMDRecordName("arm").c_str(), "arm");
    EXPECT_TRUE(BaMDRecordName(BtStr()).isNull());
}

}  // namespace
