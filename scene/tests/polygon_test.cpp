// Polygons: Newell normals, reversal with coordinates, flexible model polygons turned into
// plain polygons with skin weights, textured polygons built, copied and given coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modeldata/flexible_polygon.h"
#include "modeldata/polygon.h"
#include "scene/flexible_polygon.h"
#include "scene/polygon.h"
#include "scene/tests/element_support.h"
#include "scene/textured_polygon.h"
#include "scene/vertex_effect.h"

namespace {

using scenetest::SharedSet;
using scenetest::VertexPool;

TEST(Polygon, NewellNormals) {
    struct Case {
        const char* name;
        std::vector<BtPoint> ring;
        BtPoint expected;
    };
    const Case cases[] = {
        {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 1}},
        {"clockwise square", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {0, 0, -1}},
        {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 0, 0}},
        {"two vertices", {{0, 0, 0}, {1, 0, 0}}, {0, 0, 0}},
        {"one vertex", {{3, 2, 1}}, {0, 0, 0}},
        {"no vertex", {}, {0, 0, 0}},
        {"tilted triangle", {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        VertexPool pool;
        std::vector<BagVertex*> vertices;
        for (const BtPoint& p : c.ring) vertices.push_back(pool.at(p.x, p.y, p.z));
        auto polygon = scenetest::polygonOf(vertices);
        EXPECT_EQ(polygon->normal, c.expected) << c.name;
    }
}

TEST(Polygon, ReverseSwapsTheRingAndNegatesTheNormal) {
    for (int n : {5, 3}) {
        VertexPool pool;
        std::vector<BagVertex*> ring;
        for (int i = 0; i < n; ++i) {
            float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
            ring.push_back(pool.at(std::cos(a), std::sin(a), 0));
        }
        BagTexturedPolygon polygon(*scenetest::polygonOf(ring));
        std::vector<BagTexCoord> coords;
        for (int i = 0; i < n; ++i) coords.push_back({static_cast<float>(i), 0.5f});
        polygon.setTextureCoords(coords.data(), n);
        BtPoint normal = polygon.normal;
        polygon.reverse();
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(polygon.vertices[i], ring[static_cast<std::size_t>(n - 1 - i)]) << n << " at " << i;
            EXPECT_EQ(polygon.textureCoords[i].u, static_cast<float>(n - 1 - i)) << n << " at " << i;
        }
        EXPECT_EQ(polygon.normal, -normal);
    }
}

TEST(Polygon, FlexibleModesGiveFullWeightToNegativeModesOnly) {
    SharedSet shared;
    BtArray<BagSliderGroup*> groups;
    BaFlexiblePolygon model;
    const int modes[] = {-1, 0, 2};
    const BtPoint corners[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        BaFlexibleVertex v;
        v.setPoint(corners[i]);
        v.mode = modes[i];
        model.vertices.append(v);
    }
    BagPolygon polygon;
    polygon.buildFromFlexible(model, shared.set, groups);
    EXPECT_EQ(polygon.kind, Bag_BodyElement::Polygon);
    ASSERT_EQ(polygon.vertexCount(), 3);
    ASSERT_EQ(polygon.vertices[0]->effects.count, 1);
    ASSERT_EQ(polygon.vertices[0]->effects.data[0]->kind, Ba_VertexEffect::Flex);
    EXPECT_EQ(static_cast<BagVertexFlexEffect*>(polygon.vertices[0]->effects.data[0])->weight, 1.0f);
    EXPECT_FALSE(polygon.vertices[1]->hasEffects());
    EXPECT_FALSE(polygon.vertices[2]->hasEffects());
    EXPECT_EQ(polygon.normal, BtPoint(0, 0, 1));
    EXPECT_TRUE(polygon.hasVertexEffects());
}

TEST(Polygon, FlexibleKindKeepsTheModes) {
    struct Flexible : BagFlexiblePolygon {
        bool hasVertexEffects() const override { return false; }
        void reverse() override {}
    };
    SharedSet shared;
    BtArray<BagSliderGroup*> groups;
    BaFlexiblePolygon model;
    for (int i = 0; i < 3; ++i) {
        BaFlexibleVertex v;
        v.setPoint(BtPoint(static_cast<float>(i == 1), static_cast<float>(i == 2), 0));
        v.mode = 10 + i;
        model.vertices.append(v);
    }
    Flexible polygon;
    polygon.buildFrom(model, shared.set, groups);
    EXPECT_EQ(polygon.kind, Bag_BodyElement::FlexiblePolygon);
    ASSERT_EQ(polygon.vertexCount(), 3);
    EXPECT_EQ(static_cast<BagFlexibleVertex*>(polygon.vertices[2])->mode, 12);
    EXPECT_EQ(polygon.normal, BtPoint(0, 0, 1));
}

TEST(Polygon, TexturedBuildTakesTheSFlagAndCoordinates) {
    SharedSet shared;
    BtArray<BagSliderGroup*> groups;
    BaTexturedPolygon model;
    const BtPoint corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        model.vertices.append(BaVertex(corners[i]));
        model.textureCoords.append(BaTextureCoords(0.25f * static_cast<float>(i), 1.0f));
    }
    model.sFlag = 1;
    BagTexturedPolygon polygon;
    polygon.buildFrom(model, shared.set, groups);
    EXPECT_EQ(polygon.kind, Bag_BodyElement::TexturedPolygon);
    EXPECT_EQ(polygon.billboard, 1);
    ASSERT_TRUE(polygon.textureCoords);
    EXPECT_EQ(polygon.textureCoords[2].u, 0.5f);
    EXPECT_FALSE(polygon.hasTransparentTexels);

    // A copy of the plain part has no coordinates; short coordinate lists leave (0, 0).
    BagTexturedPolygon fromPlain(static_cast<const BagPolygon&>(polygon));
    EXPECT_FALSE(fromPlain.textureCoords);
    EXPECT_EQ(fromPlain.billboard, 1);
    BtArray<BaTextureCoords> shortList;
    shortList.append(BaTextureCoords(0.5f, 0.5f));
    fromPlain.setTextureCoords(shortList);
    EXPECT_EQ(fromPlain.textureCoords[0].u, 0.5f);
    EXPECT_EQ(fromPlain.textureCoords[2].u, 0.0f);
    BagTexturedPolygon whole(polygon);
    EXPECT_EQ(whole.textureCoords[1].u, 0.25f);
}

}  // namespace
