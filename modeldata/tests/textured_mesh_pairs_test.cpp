// A textured triangle mesh whose vertices outnumber the texture coordinate pairs it was
// given (a vertex appended after setTextureCoords): every reader walks only the pairs held.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/tmesh.h"
#include "toolkit/message_list.h"

namespace tmesh_pairs {

// Two vertices with their pairs, then a third vertex without one.
BaTexturedTMesh meshWithVertexAdded() {
    BaTexturedTMesh m;
    m.bodyId = 1;
    m.materialId = 1;
    for (int i = 0; i < 2; ++i) {
        m.vertices.append(BaVertex(float(i), float(i % 2), 0));
        m.swapFlags.append(0);
    }
    BtDArray<BaTextureCoords> pairs;
    pairs.append(BaTextureCoords(0.25f, 0.5f));
    pairs.append(BaTextureCoords(0.75f, 1.0f));
    m.setTextureCoords(pairs);
    m.vertices.append(BaVertex(2, 0, 0));
    m.swapFlags.append(0);
    return m;
}

class TexturedMeshPairs : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// The copies of such a mesh have one pair per vertex: the held ones, then (0, 0).
TEST_F(TexturedMeshPairs, CopiesTakeThePairsHeldAndZeroBeyond) {
    const BaTexturedTMesh source = meshWithVertexAdded();
    EXPECT_EQ(source.texCoordCount(), 2);
    struct Case {
        const char* what;
        std::function<std::unique_ptr<BaTexturedTMesh>()> make;
    };
    const std::vector<Case> cases = {
        {"copy constructor", [&] { return std::make_unique<BaTexturedTMesh>(source); }},
        {"assignment",
         [&] {
             auto out = std::make_unique<BaTexturedTMesh>();
             *out = source;
             return out;
         }},
        {"coordinates from its own block",
         [&] {
             auto out = std::make_unique<BaTexturedTMesh>();
             *out = source;
             out->vertices.append(BaVertex(3, 1, 0));  // one more than the copy's block holds
             out->swapFlags.append(0);
             out->setTextureCoords(out->coords.get());
             return out;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<BaTexturedTMesh> made = c.make();
        const BaTexturedTMesh& out = *made;
        ASSERT_TRUE(out.coords);
        ASSERT_EQ(out.texCoordCount(), out.vertices.count);
        EXPECT_FLOAT_EQ(out.coords[0].u, 0.25f);
        EXPECT_FLOAT_EQ(out.coords[1].v, 1.0f);
        for (int i = 2; i < out.vertices.count; ++i) {
            EXPECT_EQ(out.coords[i].u, 0.0f);
            EXPECT_EQ(out.coords[i].v, 0.0f);
        }
    }
    EXPECT_EQ(source.texCoord(2).u, 0.0f);
    EXPECT_FLOAT_EQ(source.texCoord(1).u, 0.75f);
}

// The count the mesh keeps across calls follows changes made through the public fields: a
// block put in by hand holds one pair per vertex, as the field says; none, no pairs.
TEST_F(TexturedMeshPairs, PairsSetThroughTheFieldsBetweenCalls) {
    struct Case {
        const char* what;
        std::function<void(BaTexturedTMesh&)> change;
        int pairs;
    };
    const std::vector<Case> cases = {
        {"nothing", [](BaTexturedTMesh&) {}, 2},
        {"a block of one pair per vertex put in",
         [](BaTexturedTMesh& m) {
             m.coords.reset(new BaTextureCoords[3]);
             for (int i = 0; i < 3; ++i) m.coords[i] = BaTextureCoords(0.5f, 0.125f * float(i));
         },
         3},
        {"the block taken out", [](BaTexturedTMesh& m) { m.coords.reset(); }, 0},
        {"vertices removed", [](BaTexturedTMesh& m) { m.vertices.setCount(1); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BtGlobalMessages.clear();
        BaTexturedTMesh m = meshWithVertexAdded();
        c.change(m);
        EXPECT_EQ(m.texCoordCount(), c.pairs);
        const BaTexturedTMesh copy(m);
        EXPECT_EQ(copy.texCoordCount(), m.coords ? m.vertices.count : 0);
        for (int i = 0; i < c.pairs; ++i) EXPECT_EQ(copy.coords[i].v, m.coords[i].v);
        std::ostringstream out;
        EXPECT_EQ(m.write(out), c.pairs == m.vertices.count);
    }
}

// The 't' record needs a pair per vertex: the writer refuses the mesh, and writes it once
// the pairs are given again.
TEST_F(TexturedMeshPairs, WriterRefusesAVertexWithoutItsPair) {
    BaTexturedTMesh m = meshWithVertexAdded();
    std::ostringstream out;
    EXPECT_FALSE(m.write(out));
    EXPECT_TRUE(out.fail());
    EXPECT_TRUE(out.str().empty());
    EXPECT_TRUE(BtHasGlobalError());
    BtGlobalMessages.clear();

    BtDArray<BaTextureCoords> pairs;
    for (int i = 0; i < 3; ++i) pairs.append(BaTextureCoords(0.125f * float(i), 0.5f));
    m.setTextureCoords(pairs);
    std::ostringstream again;
    ASSERT_TRUE(m.write(again));
    BaTexturedTMesh back;
    std::istringstream in(again.str().substr(1));
    ASSERT_TRUE(back.read(in));
    ASSERT_EQ(back.texCoordCount(), 3);
    EXPECT_FLOAT_EQ(back.coords[2].u, 0.25f);
}

// The description made from the model data writes such a strip without pairs, as it does a
// textured polygon short of pairs, rather than read past the block.
TEST_F(TexturedMeshPairs, DescriptionTakesTheStripUntextured) {
    BaModelData md;
    md.addRootBody();
    md.addBody(1, 0, "arm", BtCoordSystem::identity);
    BaMaterial skin;
    skin.id = 1;
    skin.name = "skin";
    md.addMaterial(skin);
    BaTexturedTMesh full = meshWithVertexAdded();
    full.setTextureCoords(full.coords.get());  // a pair for each of the three
    md.addTexturedTMesh(1, full);
    BaTexturedTMesh* shortOfPairs = md.addTexturedTMesh(1, meshWithVertexAdded());
    ASSERT_NE(shortOfPairs, nullptr);
    shortOfPairs->vertices.append(BaVertex(3, 1, 0));
    shortOfPairs->swapFlags.append(0);
    ASSERT_LT(shortOfPairs->texCoordCount(), shortOfPairs->vertices.count);

    BaMDModel d;
    d.setFromModelData(md, true);
    ASSERT_FALSE(BtHasGlobalError());
    ASSERT_EQ(d.geometries.count, 1);
    const BaMDMaterialGroup* g = d.geometries.data[0]->materialGroup(0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->texturedTriangleStrips.numElements(), 1);
    ASSERT_EQ(g->triangleStrips.numElements(), 1);
    EXPECT_EQ(g->triangleStrips.element(0).count, 4);
}

}  // namespace tmesh_pairs
