// The scene's operations as a caller holding its types uses them: elements taken in and out
// of bodies by hand, and element rings changed through the public field before the body's
// readers (batches, shadows, normals, saves) walk the arrays kept beside them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gl/image_file.h"
#include "gl/texture_2d.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "scene/body.h"
#include "scene/body_element.h"
#include "scene/line.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/polygon.h"
#include "scene/shadow_data.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"
#include "toolkit/message_list.h"

namespace interfaces_test {

class SceneInterfaces : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

std::vector<BagVertex*> newVertices(BagBody& body, int count, float z) {
    std::vector<BagVertex*> ring;
    for (int i = 0; i < count; ++i) {
        auto* v = new BagVertex();
        v->set(static_cast<float>(i % 2), static_cast<float>(i / 2), z + 0.01f * static_cast<float>(i * i));
        body.vertices.append(v);
        ring.push_back(v);
    }
    return ring;
}

// A body's elements moved one by one into another body by hand (out of the first list
// through its fields, into the second through addElement): every one is taken, though each
// was held by a body before, and an element the receiving body holds is still refused.
TEST_F(SceneInterfaces, ElementsMovedByHandAreTakenAndHeldOnesRefused) {
    constexpr int kCount = 2000;
    BagBody from, to;
    from.bodyName = "from";
    to.bodyName = "to";
    for (int i = 0; i < kCount; ++i) from.addElement(new BagLine());
    while (from.usedElementCount > 0) {
        Bag_BodyElement* e = from.elements.data[from.usedElementCount - 1];
        from.elements.data[--from.usedElementCount] = nullptr;
        to.addElement(e);
    }
    EXPECT_EQ(to.usedElementCount, kCount);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());

    // The refusal still holds, for an element the receiving body took by hand and for one it
    // holds after its own removals.
    to.addElement(to.elements.data[kCount / 2]);
    EXPECT_EQ(to.usedElementCount, kCount);
    EXPECT_TRUE(BtGlobalMessages.hasMessages());
    BtGlobalMessages.clear();
    ASSERT_TRUE(to.removeElement(to.elements.data[0]));
    to.addElement(to.elements.data[to.usedElementCount - 1]);
    EXPECT_EQ(to.usedElementCount, kCount - 1);
    EXPECT_TRUE(BtGlobalMessages.hasMessages());
    BtGlobalMessages.clear();
    // An entry replaced in place by hand: the one taken out may come back.
    Bag_BodyElement* out = to.elements.data[7];
    to.elements.data[7] = new BagLine();
    to.addElement(out);
    EXPECT_EQ(to.usedElementCount, kCount);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// A textured polygon and a textured strip with swap flags whose rings a caller then grew
// through the public `vertices`, their pairs, flags and normals still of the old length.
struct GrownRings {
    BgTexture2d texture;
    BagMaterial material;
    BagBody body;
    BagTexturedPolygon* polygon = nullptr;
    BagTexturedTMesh* strip = nullptr;

    GrownRings() {
        texture.allocatePixels(4, 4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) BgImageFile::setAlpha(texture.pixels, 4, 4, 4, x, y, x == 3 ? 0 : 255);
        texture.transparent = true;
        material.addTexture(&texture);
        material.textureTransparency = true;
        body.bodyName = "hand";

        std::vector<BagVertex*> ring = newVertices(body, 6, 0.0f);
        polygon = new BagTexturedPolygon();
        polygon->setVertices(ring.data(), 3);
        const BagTexCoord pairs[4] = {{0.1f, 0.1f}, {0.2f, 0.1f}, {0.1f, 0.2f}, {0.2f, 0.2f}};
        polygon->setTextureCoords(pairs, 3);
        polygon->material = &material;
        body.addElement(polygon);
        polygon->vertices.assign(ring.data(), 6);

        std::vector<BagVertex*> stripRing = newVertices(body, 9, 1.0f);
        strip = new BagTexturedTMesh();
        BtArray<BagVertex*> first(4);
        for (int i = 0; i < 4; ++i) first.data[i] = stripRing[static_cast<size_t>(i)];
        BtArray<int> flags(4);
        for (int i = 0; i < 4; ++i) flags.data[i] = i == 3 ? 1 : 0;
        strip->setVertices(first, flags);
        strip->setTextureCoords(pairs, 4);
        strip->material = &material;
        body.addElement(strip);
        strip->vertices.assign(stripRing.data(), 9);
    }
};

// Every reader of the arrays beside a ring reads them for the ring as it is now, pairs and
// flags beyond the old ones counting as (0, 0) and 0. Run under the address sanitizer.
TEST_F(SceneInterfaces, ReadersOfAGrownRingStayInsideItsArrays) {
    struct Case {
        const char* name;
        std::function<void(GrownRings&)> run;
    };
    const Case cases[] = {
        {"texture coordinates collected",
         [](GrownRings& g) {
             BtDArray<BaTextureCoords> out;
             g.body.collectTextureCoords(out);
             ASSERT_EQ(out.count, 6 + 9);
             EXPECT_EQ(out.data[1].u, 0.2f);
             EXPECT_EQ(out.data[5].u, 0.0f);
             EXPECT_EQ(out.data[6 + 3].v, 0.2f);
             EXPECT_EQ(out.data[6 + 8].v, 0.0f);
         }},
        {"elements adopted by another body",
         [](GrownRings& g) {
             BagBody other;
             auto* p = static_cast<BagTexturedPolygon*>(other.adoptElement(g.polygon, 0, -1, nullptr));
             auto* s = static_cast<BagTexturedTMesh*>(other.adoptElement(g.strip, 0, -1, nullptr));
             other.commitVertexSet();
             ASSERT_TRUE(p && s);
             EXPECT_EQ(p->textureCoordCount(), 6);
             EXPECT_EQ(s->textureCoordCount(), 9);
             EXPECT_EQ(s->textureCoords[8].u, 0.0f);
         }},
        {"shadows built", [](GrownRings& g) { g.body.buildShadows(); }},
        {"a strip's shadow faces added alone",
         [](GrownRings& g) {
             BagBodyShadow shadow;
             shadow.addTMesh(*g.strip);
             EXPECT_EQ(shadow.faces.size(), 7u);
         }},
        {"vertex normals", [](GrownRings& g) { g.body.computeVertexNormals(); }},
        {"render batches", [](GrownRings& g) { g.body.refreshGeometry(); }},
        {"textured transparency", [](GrownRings& g) { g.body.updateTexturedTransparency(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrownRings g;
        c.run(g);
    }
}

// The saves read pairs and flags by vertex count too: a textured polygon and strip of a
// loaded model grown by hand through their rings are written with (0, 0) pairs beyond the
// old ones. Run under the address sanitizer.
TEST_F(SceneInterfaces, SavesOfAGrownRingStayInsideItsArrays) {
    const std::string text =
        "Zan Graphic Model File\nv2.00\n"
        "BODY {\n  NAME: face\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
        "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
        "MATERIAL {\n  NAME: skin\n}\n"
        "VERTICES {\n  NAME: face_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    1 1 0\n    0 1 0\n"
        "    0 0 1\n    1 0 1\n    1 1 1\n  }\n}\n"
        "GEOMETRY {\n  BODY: face\n  VERTICES: face_vertices\n  TEXTURE_COORDINATES {\n    0.5 0.25\n"
        "    0.75 0.5\n  }\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    TEXTURED_POLYGONS {\n"
        "      1/1 2/2 3/1\n    }\n    TEXTURED_TRIANGLE_STRIPS {\n      4/1 5/2 6/1\n    }\n  }\n}\n";
    auto grownModel = [&](BagModel& model) {
        std::istringstream in(text);
        ASSERT_TRUE(model.read(in, BtStr(".")));
        BagBody* face = model.findBody("face");
        ASSERT_TRUE(face);
        ASSERT_EQ(face->usedElementCount, 2);
        ASSERT_EQ(face->vertices.count, 6);
        // Two more vertices of the body, taken into both rings.
        std::vector<BagVertex*> added = newVertices(*face, 2, 5.0f);
        for (int i = 0; i < 2; ++i) {
            auto* e = static_cast<Bag_VertexListElement*>(face->elements.data[i]);
            std::vector<BagVertex*> ring(e->vertices.data(), e->vertices.data() + e->vertexCount());
            ring.insert(ring.end(), added.begin(), added.end());
            e->vertices.assign(ring.data(), static_cast<int>(ring.size()));
        }
    };
    {
        BagModel model;
        grownModel(model);
        BaMDModel d;
        ASSERT_TRUE(model.writeModelDescription(d, false));
        std::ostringstream out;
        EXPECT_TRUE(model.write(out));
        EXPECT_NE(out.str().find("      1/1 2/2 3/1 7/3 8/3\n"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("      4/1 5/2 6/1 7/3 8/3\n"), std::string::npos) << out.str();
    }
    {
        BagModel model;
        grownModel(model);
        BaModelData data;
        model.writeModelData(data);
    }
}

// Pairs and swap flags a caller puts into the public fields, one per vertex as the fields
// say, are the element's: kept when it is brought in step, read by the body and walked.
TEST_F(SceneInterfaces, PairsAndFlagsSetThroughTheFieldsAreKept) {
    BagBody body;
    std::vector<BagVertex*> ring = newVertices(body, 5, 0.0f);
    auto* polygon = new BagTexturedPolygon();
    polygon->setVertices(ring.data(), 3);
    polygon->textureCoords.reset(new BagTexCoord[3]{{0.25f, 0.5f}, {0.5f, 0.5f}, {0.75f, 1.0f}});
    body.addElement(polygon);
    auto* strip = new BagTexturedTMesh();
    BtArray<BagVertex*> list(5);
    for (int i = 0; i < 5; ++i) list.data[i] = ring[static_cast<size_t>(i)];
    strip->setVertices(list, BtArray<int>());
    strip->textureCoords.reset(new BagTexCoord[5]{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
    strip->swapFlags.reset(new int[5]{0, 0, 0, 1, 0});
    body.addElement(strip);

    EXPECT_EQ(polygon->textureCoordCount(), 3);
    EXPECT_EQ(strip->textureCoordCount(), 5);
    std::vector<int> walked;
    strip->forEachTriangle([&](int c, int a, int b) { walked.insert(walked.end(), {a, b, c}); });
    BagTMesh flagged;
    BtArray<int> flags(5);
    for (int i = 0; i < 5; ++i) flags.data[i] = strip->swapFlags[i];
    flagged.setVertices(list, flags);
    std::vector<int> expected;
    flagged.forEachTriangle([&](int c, int a, int b) { expected.insert(expected.end(), {a, b, c}); });
    EXPECT_EQ(walked, expected);

    BagKeepElementInStep(*polygon);
    BagKeepElementInStep(*strip);
    EXPECT_EQ(strip->hasSwaps, 1);
    BtDArray<BaTextureCoords> out;
    body.collectTextureCoords(out);
    ASSERT_EQ(out.count, 8);
    EXPECT_EQ(out.data[2].u, 0.75f);
    EXPECT_EQ(out.data[3 + 4].u, 5.0f);
    // A ring grown afterwards keeps those pairs and flags at their places.
    strip->vertices.assign(ring.data(), 5);
    polygon->vertices.assign(ring.data(), 5);
    BagKeepElementInStep(*polygon);
    EXPECT_EQ(polygon->textureCoordCount(), 5);
    EXPECT_EQ(polygon->textureCoords[2].u, 0.75f);
    EXPECT_EQ(polygon->textureCoords[4].u, 0.0f);
}

}  // namespace interfaces_test
