// Polygons: Newell normals, reversal with coordinates, flexible model polygons turned into
// plain polygons with skin weights, textured polygons built, copied and given coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "modeldata/flexible_polygon.h"
#include "modeldata/polygon.h"
#include "scene/flexible_polygon.h"
#include "scene/polygon.h"
#include "scene/tests/element_support.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex_effect.h"

namespace {

using scenetest::SharedSet;
using scenetest::VertexPool;

// Each case builds a ring of pooled vertices, makes a polygon with polygonOf and compares its
// normal with ==, so the result must be exact. Rings with area give a unit normal whose sign
// follows the winding: the counterclockwise square gives +z and the clockwise one gives -z. Rings
// of fewer than three vertices and collinear rings give the zero vector.
TEST(Polygon, NewellNormals) {
    struct Case {
        const char* name;
        std::vector<BtPoint> ring;
        BtPoint expected;
    };
    // Worked case "tilted triangle": the edges from the first vertex are (0,1,0) and (0,0,1), and
    // their cross product is (1,0,0). The small square at (5,5,5) works the same way: the edges
    // (0,0,d) and (0,d,d) cross to (-d²,0,0), which normalizes to -x.
    const Case cases[] = {
        {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, 1}},
        {"clockwise square", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {0, 0, -1}},
        {"collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 0, 0}},
        {"two vertices", {{0, 0, 0}, {1, 0, 0}}, {0, 0, 0}},
        {"one vertex", {{3, 2, 1}}, {0, 0, 0}},
        {"no vertex", {}, {0, 0, 0}},
        {"tilted triangle", {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 0, 0}},
        // Every ring with an area has a unit normal at every size a file can hold: float sums
        // overflow, vanish below the smallest float or cancel far from the origin.
        {"triangle of 1000", {{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}}, {0, 0, 1}},
        {"triangle of 5e9", {{0, 0, 0}, {5e9f, 0, 0}, {0, 5e9f, 0}}, {0, 0, 1}},
        {"triangle near 1e20", {{1e20f, 1e20f, 0}, {3e20f, 1e20f, 0}, {1e20f, 3e20f, 0}}, {0, 0, 1}},
        {"triangle near the largest float", {{-3e38f, -3e38f, 0}, {3e38f, -3e38f, 0}, {-3e38f, 3e38f, 0}}, {0, 0, 1}},
        {"triangle of 1e-11", {{0, 0, 0}, {1e-11f, 0, 0}, {0, 1e-11f, 0}}, {0, 0, 1}},
        {"triangle of 1e-12", {{0, 0, 0}, {1e-12f, 0, 0}, {0, 1e-12f, 0}}, {0, 0, 1}},
        {"triangle of 1e-40", {{0, 0, 0}, {1e-40f, 0, 0}, {0, 1e-40f, 0}}, {0, 0, 1}},
        {"unit triangle 1e7 out", {{1e7f, 1e7f, 0}, {1e7f + 1, 1e7f, 0}, {1e7f, 1e7f + 1, 0}}, {0, 0, 1}},
        {"square of 5e-7 at (5, 5, 5)", {{5, 5, 5}, {5, 5, 5.0000005f}, {5, 5.0000005f, 5.0000005f}, {5, 5.0000005f, 5}},
         {-1, 0, 0}},
        {"collinear at 1e30", {{0, 0, 0}, {1e30f, 1e30f, 1e30f}, {2e30f, 2e30f, 2e30f}}, {0, 0, 0}},
        {"collinear at 1e-30", {{0, 0, 0}, {1e-30f, 1e-30f, 1e-30f}, {2e-30f, 2e-30f, 2e-30f}}, {0, 0, 0}},
    };
    // Every case gets a fresh pool, so vertices from earlier cases never enter its ring.
    for (const Case& c : cases) {
        VertexPool pool;
        std::vector<BagVertex*> vertices;
        for (const BtPoint& p : c.ring) vertices.push_back(pool.at(p.x, p.y, p.z));
        auto polygon = scenetest::polygonOf(vertices);
        EXPECT_EQ(polygon->normal, c.expected) << c.name;
    }
}

// For a pentagon and a triangle on the unit circle, reversal must move vertex i to position n-1-i.
// Each texture pair must move with its vertex, and the normal must be exactly negated.
TEST(Polygon, ReverseSwapsTheRingAndNegatesTheNormal) {
    for (int n : {5, 3}) {
        VertexPool pool;
        std::vector<BagVertex*> ring;
        for (int i = 0; i < n; ++i) {
            // The angle is 2πi/n, which spaces the vertices evenly and counterclockwise in the z=0
            // plane.
            float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
            ring.push_back(pool.at(std::cos(a), std::sin(a), 0));
        }
        // The textured polygon is copied from the plain one, so it starts with the same ring and
        // normal. Its pairs are set just below.
        BagTexturedPolygon polygon(*scenetest::polygonOf(ring));
        std::vector<BagTexCoord> coords;
        for (int i = 0; i < n; ++i) coords.push_back({static_cast<float>(i), 0.5f});
        // Setting u to the vertex index makes the pairs traceable: for n = 3 the u values 0,1,2
        // must read 2,1,0 after reversal.
        polygon.setTextureCoords(coords.data(), n);
        BtPoint normal = polygon.normal;
        polygon.reverse();
        for (int i = 0; i < n; ++i) {
            // For example, with n = 5, position 0 must hold ring[4] after reversal.
            EXPECT_EQ(polygon.vertices[i], ring[static_cast<std::size_t>(n - 1 - i)]) << n << " at " << i;
            EXPECT_EQ(polygon.textureCoords[i].u, static_cast<float>(n - 1 - i)) << n << " at " << i;
        }
        EXPECT_EQ(polygon.normal, -normal);
    }
}

// Rings of every count from 3 to 8 that are not flat, plain and textured: reversed, the
// ring runs the other way, its normal is bit for bit what computeNormal gives for the new
// ring and points the other way, and each pair goes with its vertex.
TEST(Polygon, ReverseOfRingsThatAreNotFlat) {
    // Covers every ring size from 3 to 8, both without texture pairs and with them.
    for (int n = 3; n <= 8; ++n)
        for (bool withCoords : {false, true}) {
            SCOPED_TRACE(testing::Message() << n << " vertices" << (withCoords ? ", textured" : ""));
            VertexPool pool;
            std::vector<BagVertex*> ring;
            for (int i = 0; i < n; ++i) {
                const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
                // The z term depends on a, so the ring is not flat. Its normal then depends on the
                // whole ring, not on one triangle.
                ring.push_back(pool.at(1.3f * std::cos(a), std::sin(a), 0.4f * std::sin(2.0f * a + 0.3f) + 0.1f * a));
            }
            BagTexturedPolygon polygon(*scenetest::polygonOf(ring));
            if (withCoords) {
                std::vector<BagTexCoord> coords;
                for (int i = 0; i < n; ++i) coords.push_back({static_cast<float>(i), 0.5f});
                polygon.setTextureCoords(coords.data(), n);
            }
            const BtPoint old = polygon.normal;
            // reverse is called through the base reference, so the textured override must be the
            // one reached by virtual dispatch.
            Bag_BodyElement& element = polygon;
            element.reverse();
            std::vector<BagVertex*> reversed(ring.rbegin(), ring.rend());
            for (int i = 0; i < n; ++i) EXPECT_EQ(polygon.vertices[i], reversed[static_cast<std::size_t>(i)]) << i;
            // The reversed normal must equal, bit for bit, a normal computed from scratch for the
            // reversed ring. The check on the line below only needs the direction to be opposite
            // within 1e-5.
            EXPECT_EQ(polygon.normal, scenetest::polygonOf(reversed)->normal);
            EXPECT_NEAR(polygon.normal.dot(old), -1.0f, 1e-5f);
            if (withCoords) {
                for (int i = 0; i < n; ++i) EXPECT_EQ(polygon.textureCoords[i].u, static_cast<float>(n - 1 - i)) << i;
            }
        }
}

// buildFromFlexible turns the model's modes into effects. Only the vertex with mode -1 gets a flex
// effect, with weight 1. Modes 0 and 2 leave their vertices without effects, and the element kind
// stays plain Polygon.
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
    // The slider group array is empty; the shared set comes from the test helper.
    polygon.buildFromFlexible(model, shared.set, groups);
    EXPECT_EQ(polygon.kind, Bag_BodyElement::Polygon);
    ASSERT_EQ(polygon.vertexCount(), 3);
    ASSERT_EQ(polygon.vertices[0]->effects.count, 1);
    ASSERT_EQ(polygon.vertices[0]->effects.data[0]->kind, Ba_VertexEffect::Flex);
    EXPECT_EQ(static_cast<BagVertexFlexEffect*>(polygon.vertices[0]->effects.data[0])->weight, 1.0f);
    EXPECT_FALSE(polygon.vertices[1]->hasEffects());
    EXPECT_FALSE(polygon.vertices[2]->hasEffects());
    // The corners (0,0,0), (1,0,0), (0,1,0) run counterclockwise seen from +z, so the normal is
    // +z.
    EXPECT_EQ(polygon.normal, BtPoint(0, 0, 1));
    EXPECT_TRUE(polygon.hasVertexEffects());
}

// The local subclass supplies both overrides so that an object can be made. buildFrom must keep
// the FlexiblePolygon kind and store BagFlexibleVertex objects that keep their modes.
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
        // The two booleans place the vertices at (0,0,0), (1,0,0) and (0,1,0).
        v.setPoint(BtPoint(static_cast<float>(i == 1), static_cast<float>(i == 2), 0));
        // The modes are 10, 11 and 12, so vertex 2 must report 12.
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
        // The u values are 0, 0.25 and 0.5, which is why index 2 is checked against 0.5 below.
        model.textureCoords.append(BaTextureCoords(0.25f * static_cast<float>(i), 1.0f));
    }
    // The model's sFlag must come through as the polygon's billboard value.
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
    // One pair for three vertices: index 0 gets (0.5, 0.5), and the indices with no given pair are
    // filled with (0, 0).
    fromPlain.setTextureCoords(shortList);
    EXPECT_EQ(fromPlain.textureCoords[0].u, 0.5f);
    EXPECT_EQ(fromPlain.textureCoords[2].u, 0.0f);
    // A copy of the whole textured polygon keeps its pairs.
    BagTexturedPolygon whole(polygon);
    EXPECT_EQ(whole.textureCoords[1].u, 0.25f);
}

// The coordinate pairs of the textured kinds follow their vertices, however the vertices
// change: through the inherited setter (called on the kind or on its base), or on the
// public ring itself. A pair block of the old length would be run past by the reversal, the
// copy and the split into triangles.
TEST(Polygon, TexturedPairsFollowTheVertices) {
    enum Change { Setter, BaseSetter, Ring };
    struct Case {
        const char* name;
        Change change;
        int newCount;
    };
    // Each case starts from four vertices and four pairs, then grows the ring to 6, 7 or 8
    // vertices or shrinks it to 3.
    const Case cases[] = {
        {"setter, more", Setter, 7},           {"setter, fewer", Setter, 3}, {"base setter, more", BaseSetter, 6},
        {"base setter, fewer", BaseSetter, 3}, {"ring, more", Ring, 8},      {"ring, fewer", Ring, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VertexPool pool;
        std::vector<BagVertex*> ring;
        // Eight points on the unit circle with z rising by 0.1 each; every case takes a prefix of
        // them.
        for (int i = 0; i < 8; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / 8.0f;
            ring.push_back(pool.at(std::cos(a), std::sin(a), 0.1f * static_cast<float>(i)));
        }
        const std::vector<BagVertex*> first(ring.begin(), ring.begin() + 4);
        const std::vector<BagVertex*> next(ring.begin(), ring.begin() + c.newCount);
        std::vector<BagTexCoord> pairs;
        // The u values run from 1 to 4, so a u of 0 marks a pair filled in for a vertex that had
        // none.
        for (int i = 0; i < 4; ++i) pairs.push_back({static_cast<float>(i + 1), 0.5f});
        // In reversed order, position i holds the pair of original index k = count-1-i. For
        // example, with count 7, position 0 has k = 6 and so u = 0, while position 3 has k = 3 and
        // so u = 4.
        auto expectPairs = [&](const BagTexCoord* got, int count, bool reversed) {
            ASSERT_NE(got, nullptr);
            for (int i = 0; i < count; ++i) {
                const int k = reversed ? count - 1 - i : i;
                EXPECT_EQ(got[i].u, k < 4 ? static_cast<float>(k + 1) : 0.0f) << i;
            }
        };

        BagTexturedPolygon polygon(*scenetest::polygonOf(first));
        polygon.setTextureCoords(pairs.data(), 4);
        // The three cases change the vertices in three ways: through the textured setter, through
        // the base class setter, or by editing the public ring directly.
        if (c.change == Setter)
            polygon.setVertices(scenetest::toArray(next));
        else if (c.change == BaseSetter)
            static_cast<BagPolygon&>(polygon).setVertices(next.data(), c.newCount);
        else
            polygon.vertices.assign(next.data(), c.newCount);
        // The copy must size its pairs to the new vertex count, not to the four pairs that were
        // first set.
        BagTexturedPolygon copy(polygon);
        EXPECT_EQ(copy.textureCoordCount(), c.newCount);
        expectPairs(copy.textureCoords.get(), c.newCount, false);
        polygon.reverse();
        EXPECT_EQ(polygon.textureCoordCount(), c.newCount);
        expectPairs(polygon.textureCoords.get(), c.newCount, true);

        // Same three changes applied to a textured strip.
        BagTexturedTMesh strip(*scenetest::stripOf(first));
        strip.setTextureCoords(pairs.data(), 4);
        if (c.change == Ring)
            strip.vertices.assign(next.data(), c.newCount);
        else if (c.change == Setter)
            strip.setVertices(scenetest::toArray(next), BtArray<int>());
        else
            static_cast<BagTMesh&>(strip).setVertices(scenetest::toArray(next), BtArray<int>());
        {
            BtArray<BagTexturedPolygon*> triangles;
            strip.toTriangles(triangles);
            // A strip of m vertices splits into m-2 triangles: 3 vertices give 1 triangle and 8
            // give 6.
            EXPECT_EQ(triangles.count, c.newCount - 2);
            // This assert stops the test before it indexes the last triangle of an empty list.
            ASSERT_GT(triangles.count, 0);
            // The last triangle closes at the last position: (0, 0) beyond the old pairs.
            EXPECT_EQ(triangles.data[triangles.count - 1]->textureCoords[2].u,
                      c.newCount <= 4 ? static_cast<float>(c.newCount) : 0.0f);
            // toTriangles hands out new objects that the caller must delete.
            for (int i = 0; i < triangles.count; ++i) delete triangles.data[i];
        }
        // The strip's reversal order is not assumed. Each vertex is looked up again in next to
        // find its original index.
        strip.reverse();
        EXPECT_EQ(strip.textureCoordCount(), c.newCount);
        // Each pair stays with its vertex, wherever the reversal puts it.
        for (int i = 0; i < c.newCount; ++i) {
            // k is the vertex's original index, so its pair must have u = k+1 when k < 4 and 0
            // otherwise.
            const auto k = std::find(next.begin(), next.end(), strip.vertices[i]) - next.begin();
            EXPECT_EQ(strip.textureCoords[i].u, k < 4 ? static_cast<float>(k + 1) : 0.0f) << i;
        }
    }
}

}  // namespace
