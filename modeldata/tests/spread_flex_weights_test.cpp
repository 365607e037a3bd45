// Tests of spreading skin weights to unweighted neighbour vertices.
#include <gtest/gtest.h>

#include "modeldata/spread_flex_weights.h"
#include "modeldata/tests/model_data_edit_test_util.h"
#include "toolkit/list.h"

namespace {

using mdedit::AddBody;
using mdedit::AddPolygon;
using mdedit::TakeMessages;

class SpreadFlexWeightsTest : public mdedit::ModelDataFixture {
protected:
    void TearDown() override {
        BaFlexTolerance = 0.001f;
        mdedit::ModelDataFixture::TearDown();
    }
};

float Flex2Weight(const BaVertex& v, int body) {
    for (int i = 0; i < v.effects.count; ++i)
        if (v.effects.data[i]->kind == Ba_VertexEffect::Flex2 &&
            static_cast<const BaVertexFlex2Effect*>(v.effects.data[i])->bodyId == body)
            return static_cast<const BaVertexFlex2Effect*>(v.effects.data[i])->weight;
    return -1.0f;
}

// A fan round the centre (0, 0, 0) of body 2 (parent 1): four triangles whose outer corners
// are (1,0) (0,1) (-1,0) (0,-1); the centre has four neighbour cells.
struct Fan {
    BaModelData md;
    std::vector<BaPolygon*> tris;
    Fan() {
        md.addRootBody();
        AddBody(md, 1, 0);
        AddBody(md, 2, 1);
        AddBody(md, 3, 0);
        const BtPoint ring[4] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
        for (int i = 0; i < 4; ++i) tris.push_back(AddPolygon(md, 2, 0, {{0, 0, 0}, ring[i], ring[(i + 1) % 4]}));
    }
    // The first listed vertex of the cell of p: the corner of the first triangle there.
    BaVertex& at(int tri, int corner) { return tris[static_cast<size_t>(tri)]->vertices.data[corner]; }
};

TEST_F(SpreadFlexWeightsTest, TheCentreGetsTheAverageOverItsNeighbourCells) {
    Fan f;
    // (1, 0, 0) is first met as corner 1 of triangle 0.
    f.at(0, 1).addEffect(new BaVertexFlex2Effect(0.5f, 3));
    BtDoubleLinkedList all;
    f.md.spreadFlexWeights(all, 0.001f);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    EXPECT_FLOAT_EQ(Flex2Weight(f.at(0, 0), 3), 0.125f);
    // Every listed copy of the centre got it (each had no effect when its turn came).
    EXPECT_FLOAT_EQ(Flex2Weight(f.at(3, 0), 3), 0.125f);
    // (0, 1, 0) has the centre, (1, 0, 0) and (-1, 0, 0) as neighbours: 0.5 / 3.
    EXPECT_NEAR(Flex2Weight(f.at(0, 2), 3), 0.5f / 3.0f, 1e-6f);
}

TEST_F(SpreadFlexWeightsTest, AFlexWeightIsPassedOnAsFlex) {
    Fan f;
    f.at(0, 1).addEffect(new BaVertexFlexEffect(0.5f));
    BtDoubleLinkedList all;
    f.md.spreadFlexWeights(all, 0.001f);
    const BaVertex& centre = f.at(0, 0);
    ASSERT_EQ(centre.effects.count, 1);
    EXPECT_EQ(centre.effects.data[0]->kind, Ba_VertexEffect::Flex);
    EXPECT_FLOAT_EQ(static_cast<const BaVertexFlexEffect*>(centre.effects.data[0])->weight, 0.125f);
}

TEST_F(SpreadFlexWeightsTest, AVertexWithAnyEffectAndCellsWithAnUnweightedFirstVertexAreLeft) {
    Fan f;
    f.at(0, 0).addEffect(new BaVertexMorphL1V2Effect());
    // (1, 0, 0) is listed first by triangle 0, then by triangle 3 as its last corner: a
    // weight on the later copy does not make the cell weighted.
    f.at(3, 2).addEffect(new BaVertexFlex2Effect(0.5f, 3));
    BtDoubleLinkedList all;
    f.md.spreadFlexWeights(all, 0.001f);
    ASSERT_EQ(f.at(0, 0).effects.count, 1);
    EXPECT_EQ(f.at(0, 0).effects.data[0]->kind, Ba_VertexEffect::Morph);
    EXPECT_EQ(f.at(1, 0).effects.count, 0);
    EXPECT_EQ(f.at(0, 2).effects.count, 0);
}

TEST_F(SpreadFlexWeightsTest, AListOfOneBodyChangesOnlyThatBody) {
    Fan f;
    BaPolygon* other = AddPolygon(f.md, 3, 0, {{5, 0, 0}, {6, 0, 0}, {5, 1, 0}});
    other->vertices.data[0].addEffect(new BaVertexFlexEffect(0.5f));
    f.at(0, 1).addEffect(new BaVertexFlex2Effect(0.5f, 3));
    BtList<int> only3;
    only3.append(3);
    f.md.spreadFlexWeights(only3, 0.001f);
    EXPECT_EQ(f.at(0, 0).effects.count, 0);
    EXPECT_EQ(other->vertices.data[1].effects.count, 1);
}

bool Neighbours(const BaNeighbourMap& map, const BtPoint& a, const BtPoint& b) {
    const int ca = map.findCell(BaQuantizePoint(a));
    const int cb = map.findCell(BaQuantizePoint(b));
    if (ca < 0 || cb < 0) return false;
    for (int i = 0; i < map.numNeighbours(ca); ++i)
        if (map.neighbour(ca, i) == cb) return true;
    return false;
}

TEST_F(SpreadFlexWeightsTest, StripsLinkTheirTrianglesAndShortOnesNothing) {
    BaFlexTolerance = 0.001f;
    BtDArray<BaVertex> v = mdedit::Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}});
    BtDArray<int> flags(5, 0);
    BaNeighbourMap map;
    BaLinkStripCells(map, v, flags);
    map.finish();
    // Triangles (0, 1, 2), (2, 1, 3), (2, 3, 4).
    EXPECT_EQ(map.numCells(), 5);
    EXPECT_TRUE(Neighbours(map, v.data[0], v.data[2]));
    EXPECT_TRUE(Neighbours(map, v.data[1], v.data[3]));
    EXPECT_TRUE(Neighbours(map, v.data[2], v.data[4]));
    EXPECT_FALSE(Neighbours(map, v.data[0], v.data[3]));
    EXPECT_FALSE(Neighbours(map, v.data[1], v.data[4]));
    // Vertex 2 belongs to all three triangles.
    EXPECT_EQ(map.numVertices(map.findCell(BaQuantizePoint(v.data[2]))), 3);

    // A swap flag on vertex 3 makes it replace vertex 2 instead of 1: (0, 1, 2), (2, 1, 3),
    // then (3, 1, 4).
    flags.data[3] = 1;
    BaNeighbourMap swapped;
    BaLinkStripCells(swapped, v, flags);
    swapped.finish();
    EXPECT_TRUE(Neighbours(swapped, v.data[1], v.data[4]));
    EXPECT_FALSE(Neighbours(swapped, v.data[2], v.data[4]));

    BtDArray<BaVertex> two = mdedit::Vertices({{0, 0, 0}, {1, 0, 0}});
    BaNeighbourMap none;
    BaLinkStripCells(none, two, flags);
    none.finish();
    EXPECT_EQ(none.numCells(), 0);
}

TEST_F(SpreadFlexWeightsTest, APolygonLinksItsRing) {
    BaFlexTolerance = 0.001f;
    BtDArray<BaVertex> quad = mdedit::Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    BaNeighbourMap map;
    BaLinkPolygonCells(map, quad);
    map.finish();
    EXPECT_TRUE(Neighbours(map, quad.data[0], quad.data[3]));
    EXPECT_TRUE(Neighbours(map, quad.data[1], quad.data[2]));
    EXPECT_FALSE(Neighbours(map, quad.data[0], quad.data[2]));
    // One vertex: its own neighbour.
    BtDArray<BaVertex> one = mdedit::Vertices({{4, 4, 4}});
    BaNeighbourMap single;
    BaLinkPolygonCells(single, one);
    single.finish();
    EXPECT_TRUE(Neighbours(single, one.data[0], one.data[0]));
}

}  // namespace
