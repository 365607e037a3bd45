// Triangle strips: the triangle sequence with and without swap flags, its normals, the
// split into triangles, reversal and degenerate strips.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <sstream>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "modeldata/material.h"
#include "modeldata/tmesh.h"
#include "scene/body.h"
#include "scene/model.h"
#include "scene/polygon.h"
#include "scene/tests/element_support.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"

namespace {

using scenetest::VertexPool;

std::string trianglesOf(const BagTMesh& mesh) {
    std::string s;
    mesh.forEachTriangle([&](int i, int a, int b) {
        s += "(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(i) + ")";
    });
    return s;
}

// Five vertices on a zigzag in the z = 0 plane.
std::vector<BagVertex*> zigzag(VertexPool& pool, int n = 5) {
    std::vector<BagVertex*> out;
    for (int i = 0; i < n; ++i) out.push_back(pool.at(static_cast<float>(i / 2), static_cast<float>(i % 2), 0));
    return out;
}

TEST(TriangleStrip, TriangleSequence) {
    struct Case {
        std::initializer_list<int> flags;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "(0,1,2)(2,1,3)(2,3,4)"},
        {{0, 0, 0, 1, 0}, "(0,1,2)(2,1,3)(3,1,4)"},
        {{1, 1, 0, 0, 0}, "(0,1,2)(2,1,3)(2,3,4)"},  // flags of vertices 0 and 1 do nothing
        {{0, 0, 1, 0, 0}, "(0,1,2)(0,2,3)(3,2,4)"},
    };
    for (const Case& c : cases) {
        VertexPool pool;
        auto mesh = scenetest::stripOf(zigzag(pool), c.flags);
        EXPECT_EQ(trianglesOf(*mesh), c.expected);
    }
}

TEST(TriangleStrip, NormalsOfTheFirstTwoVerticesRepeatTheThird) {
    VertexPool pool;
    auto mesh = scenetest::stripOf(zigzag(pool));
    // The zigzag's triangles are all wound clockwise seen from +z.
    EXPECT_EQ(mesh->normals[2], BtPoint(0, 0, -1));
    EXPECT_EQ(mesh->normals[3], BtPoint(0, 0, -1));
    EXPECT_EQ(mesh->normals[4], BtPoint(0, 0, -1));
    EXPECT_EQ(mesh->normals[0], mesh->normals[2]);
    EXPECT_EQ(mesh->normals[1], mesh->normals[2]);
}

TEST(TriangleStrip, ShortStripsHaveZeroNormalsAndNoTriangles) {
    for (int n : {0, 1, 2}) {
        VertexPool pool;
        auto mesh = scenetest::stripOf(zigzag(pool, n));
        for (int i = 0; i < n; ++i) EXPECT_EQ(mesh->normals[i], BtPoint(0, 0, 0));
        BtArray<BagPolygon> triangles;
        mesh->toTriangles(triangles);
        EXPECT_EQ(triangles.count, 0);
    }
}

// A plain strip of four vertices reversed as (3, 2, 1, 0) would draw the same two triangles
// with the same winding, lit from behind: it comes out as (3, 1, 2, 0), which walks the
// triangles backwards, each turned, with no flag (the flag at vertex 3 of the original
// closes no triangle after it, and the one at vertex 1 is ignored).
TEST(TriangleStrip, ReverseOfFourVertices) {
    VertexPool pool;
    auto vertices = zigzag(pool, 4);
    auto mesh = scenetest::stripOf(vertices, {0, 1, 0, 1});
    BagTexturedTMesh textured(*mesh);
    const BagTexCoord coords[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    textured.setTextureCoords(coords, 4);
    std::array<BtPoint, 4> normals;
    for (int i = 0; i < 4; ++i) normals[static_cast<std::size_t>(i)] = textured.normals[i];
    textured.reverse();
    const int order[] = {3, 1, 2, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(textured.vertices[i], vertices[static_cast<std::size_t>(order[i])]);
        EXPECT_EQ(textured.swapFlags[i], 0);
        EXPECT_EQ(textured.normals[i], -normals[static_cast<std::size_t>(i)]);
        EXPECT_EQ(textured.textureCoords[i].u, static_cast<float>(order[i]));
    }
    EXPECT_EQ(textured.hasSwaps, 0);
    EXPECT_EQ(trianglesOf(textured), "(0,1,2)(2,1,3)");  // positions: (3,1,2) and (2,1,0)
}

// Points on a widening helix: no three on a line, no four in a plane, so every triangle
// any flag pattern makes has its own normal.
std::vector<BagVertex*> helix(VertexPool& pool, int n) {
    std::vector<BagVertex*> out;
    for (int i = 0; i < n; ++i) {
        const float a = 1.1f * static_cast<float>(i), r = 1.0f + 0.15f * static_cast<float>(i);
        out.push_back(pool.at(r * std::cos(a), r * std::sin(a), 0.3f * static_cast<float>(i) + 0.05f * a * a));
    }
    return out;
}

using Triangle = std::array<const BagVertex*, 3>;

BtArray<int> intArray(const std::vector<int>& list) {
    BtArray<int> out;
    for (int v : list) out.append(v);
    return out;
}

std::vector<Triangle> trianglesByVertex(const BagTMesh& mesh) {
    std::vector<Triangle> out;
    mesh.forEachTriangle([&](int i, int a, int b) { out.push_back({mesh.vertices[a], mesh.vertices[b], mesh.vertices[i]}); });
    return out;
}

// The same corners wound the other way: (a, c, b) up to rotation.
bool turned(const Triangle& t, const Triangle& u) {
    const Triangle other = {t[0], t[2], t[1]};
    for (int r = 0; r < 3; ++r)
        if (u[0] == other[static_cast<std::size_t>(r)] && u[1] == other[static_cast<std::size_t>((r + 1) % 3)] &&
            u[2] == other[static_cast<std::size_t>((r + 2) % 3)])
            return true;
    return false;
}

// Every count from 3 to 8 with every pattern of flags (those of the first two vertices
// included), plain and textured, on a strip that is not flat: reversed, the strip walks the
// same triangles backwards, each wound the other way; its stored normals are bit for bit
// what computeNormals gives for the new order, each the old triangle's normal turned round;
// each pair goes with its vertex; a second reversal winds every triangle as before.
TEST(TriangleStrip, ReverseTurnsEveryTriangleForEveryCountAndFlags) {
    for (int n = 3; n <= 8; ++n)
        for (unsigned pattern = 0; pattern < (1u << n); ++pattern)
            for (bool withCoords : {false, true}) {
                SCOPED_TRACE(testing::Message() << n << " vertices, flags " << pattern << (withCoords ? ", textured" : ""));
                VertexPool pool;
                const auto vertices = helix(pool, n);
                std::vector<int> flags;
                for (int i = 0; i < n; ++i) flags.push_back((pattern >> i) & 1u ? 1 : 0);
                BagTexturedTMesh strip(*scenetest::stripOf(vertices));
                strip.setVertices(scenetest::toArray(vertices), intArray(flags));
                if (withCoords) {
                    std::vector<BagTexCoord> pairs;
                    for (int i = 0; i < n; ++i) pairs.push_back({static_cast<float>(i), 0.5f});
                    strip.setTextureCoords(pairs.data(), n);
                }
                const std::vector<Triangle> before = trianglesByVertex(strip);
                std::vector<BtPoint> normalsBefore(strip.normals.get(), strip.normals.get() + n);
                BagTMesh& asMesh = strip;
                asMesh.reverse();  // through the base: the textured kind's own reversal runs

                const std::vector<Triangle> after = trianglesByVertex(strip);
                ASSERT_EQ(after.size(), before.size());
                for (std::size_t k = 0; k < after.size(); ++k)
                    EXPECT_TRUE(turned(before[before.size() - 1 - k], after[k])) << "triangle " << k;
                BagTMesh fresh;
                std::vector<BagVertex*> ring(strip.vertices.data(), strip.vertices.data() + n);
                std::vector<int> newFlags(strip.swapFlags.get(), strip.swapFlags.get() + n);
                fresh.setVertices(scenetest::toArray(ring), intArray(newFlags));
                for (int i = 0; i < n; ++i) {
                    EXPECT_EQ(strip.normals[i], fresh.normals[i]) << "normal " << i;
                    if (i >= 2) {
                        const BtPoint& old = normalsBefore[static_cast<std::size_t>(n + 1 - i)];
                        EXPECT_NEAR(strip.normals[i].dot(old), -1.0f, 1e-5f) << "normal " << i;
                    }
                }
                bool anyFlag = false;
                for (int f : newFlags) anyFlag = anyFlag || f != 0;
                EXPECT_EQ(strip.hasSwaps, anyFlag ? 1 : 0);
                if (withCoords) {
                    for (int i = 0; i < n; ++i) {
                        const auto k = std::find(vertices.begin(), vertices.end(), strip.vertices[i]) - vertices.begin();
                        EXPECT_EQ(strip.textureCoords[i].u, static_cast<float>(k)) << "pair " << i;
                    }
                }

                strip.reverse();
                const std::vector<Triangle> again = trianglesByVertex(strip);
                for (std::size_t k = 0; k < again.size(); ++k)
                    EXPECT_TRUE(turned(after[after.size() - 1 - k], again[k])) << "twice, triangle " << k;
            }
}

// Each triangle of a body's strips as its three positions, turned so that the smallest
// position (by z, y, x) comes first: the same triangles wound the same way give equal lists;
// with `turn`, each wound the other way.
using Corners = std::array<BtPoint, 3>;
std::array<float, 9> canonical(Corners t) {
    auto key = [](const BtPoint& v) { return std::array<float, 3>{v.z, v.y, v.x}; };
    while (key(t[0]) > key(t[1]) || key(t[0]) > key(t[2])) std::rotate(t.begin(), t.begin() + 1, t.end());
    return {t[0].x, t[0].y, t[0].z, t[1].x, t[1].y, t[1].z, t[2].x, t[2].y, t[2].z};
}
std::multiset<std::array<float, 9>> orientedTriangles(const BagBody& body, bool turn = false) {
    std::multiset<std::array<float, 9>> out;
    for (int e = 0; e < body.usedElementCount; ++e) {
        const auto* mesh = dynamic_cast<const BagTMesh*>(body.elements.data[e]);
        if (!mesh) continue;
        mesh->forEachTriangle([&](int i, int a, int b) {
            const BtPoint& pa = *mesh->vertices[a];
            const BtPoint& pb = *mesh->vertices[b];
            const BtPoint& pi = *mesh->vertices[i];
            out.insert(turn ? canonical({pa, pi, pb}) : canonical({pa, pb, pi}));
        });
    }
    return out;
}

// Strips of 3 to 8 vertices, plain and textured, reversed in a loaded model: written (the
// description holds plain strips only, so a strip with flags goes as the plain strips that
// walk its triangles) and read back, the body has the reversed triangles, wound as reversed.
TEST(TriangleStrip, ReversedStripsSaveAndReadBack) {
    std::string text =
        "Zan Graphic Model File\nv2.00\n"
        "BODY {\n  NAME: torso\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 1 0\n"
        "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
        "MATERIAL {\n  NAME: skin\n}\n"
        "VERTICES {\n  NAME: v\n  COORDINATES {\n";
    // On a widening helix, in three decimals, which the writer gives back unchanged.
    for (int i = 0; i < 8; ++i) {
        const float a = 1.1f * static_cast<float>(i), r = 1.0f + 0.125f * static_cast<float>(i);
        char line[80];
        std::snprintf(line, sizeof line, "    %.3f %.3f %.3f\n", r * std::cos(a), r * std::sin(a),
                      0.25f * static_cast<float>(i * i));
        text += line;
    }
    text += "  }\n}\nGEOMETRY {\n  BODY: torso\n  VERTICES: v\n  TEXTURE_COORDINATES {\n    0 0\n    1 0\n  }\n"
            "  MATERIAL_GROUP {\n    MATERIAL: skin\n    TRIANGLE_STRIPS {\n";
    std::string textured;
    for (int n = 3; n <= 8; ++n) {
        text += "     ";
        textured += "     ";
        for (int i = 1; i <= n; ++i) {
            text += " " + std::to_string(i);
            textured += " " + std::to_string(i) + "/" + std::to_string(1 + i % 2);
        }
        text += "\n";
        textured += "\n";
    }
    text += "    }\n    TEXTURED_TRIANGLE_STRIPS {\n" + textured + "    }\n  }\n}\n";
    BagModel model;
    std::istringstream in(text);
    ASSERT_TRUE(model.read(in, BtStr(".")));
    BagBody* body = model.body(1);
    ASSERT_EQ(body->usedElementCount, 12);
    const auto turned = orientedTriangles(*body, true);
    for (int e = 0; e < body->usedElementCount; ++e) body->elements.data[e]->reverse();
    EXPECT_EQ(orientedTriangles(*body), turned);
    std::ostringstream out;
    ASSERT_TRUE(model.write(out));
    BagModel back;
    std::istringstream again(out.str());
    ASSERT_TRUE(back.read(again, BtStr(".")));
    EXPECT_EQ(orientedTriangles(*back.body(1)), turned);
}

TEST(TriangleStrip, SplitIntoTriangles) {
    VertexPool pool;
    auto vertices = zigzag(pool);
    auto mesh = scenetest::stripOf(vertices, {0, 0, 0, 1, 0});
    BtArray<BagPolygon> triangles;
    mesh->toTriangles(triangles);
    ASSERT_EQ(triangles.count, 3);
    EXPECT_EQ(triangles.data[2].vertices[0], vertices[3]);
    EXPECT_EQ(triangles.data[2].vertices[1], vertices[1]);
    EXPECT_EQ(triangles.data[2].vertices[2], vertices[4]);
    EXPECT_EQ(triangles.data[2].normal, mesh->normals[4]);

    BagTexturedTMesh textured(*mesh);
    const BagTexCoord coords[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    textured.setTextureCoords(coords, 5);
    BtArray<BagTexturedPolygon*> pieces;
    textured.toTriangles(pieces);
    ASSERT_EQ(pieces.count, 3);
    EXPECT_EQ(pieces.data[2]->kind, Bag_BodyElement::TexturedPolygon);
    EXPECT_EQ(pieces.data[2]->textureCoords[0].u, 3.0f);
    EXPECT_EQ(pieces.data[2]->textureCoords[1].u, 1.0f);
    EXPECT_EQ(pieces.data[2]->textureCoords[2].u, 4.0f);
    for (int i = 0; i < pieces.count; ++i) delete pieces.data[i];

    // A textured mesh is a mesh: its plain triangles are the same.
    BtArray<BagPolygon> plain;
    textured.toTriangles(plain);
    ASSERT_EQ(plain.count, 3);
    EXPECT_EQ(plain.data[2].kind, Bag_BodyElement::Polygon);
    EXPECT_EQ(plain.data[2].vertices[0], vertices[3]);
    EXPECT_EQ(plain.data[2].vertices[2], vertices[4]);
    EXPECT_EQ(plain.data[2].normal, mesh->normals[4]);
}

TEST(TriangleStrip, BuildFromModelDataKeepsTheFlagsAndCoordinates) {
    scenetest::SharedSet shared;
    BtArray<BagSliderGroup*> groups;
    BaTexturedTMesh model;
    for (int i = 0; i < 4; ++i) {
        model.vertices.append(BaVertex(static_cast<float>(i / 2), static_cast<float>(i % 2), 0));
        model.swapFlags.append(i == 3 ? 1 : 0);
    }
    BtArray<BaTextureCoords> coords;
    for (int i = 0; i < 4; ++i) coords.append(BaTextureCoords(0.1f * static_cast<float>(i), 0));
    model.setTextureCoords(coords);
    BagTexturedTMesh mesh;
    mesh.buildFrom(model, shared.set, groups);
    EXPECT_EQ(mesh.kind, Bag_BodyElement::TexturedTMesh);
    EXPECT_EQ(mesh.hasSwaps, 1);
    EXPECT_EQ(mesh.swapFlags[3], 1);
    ASSERT_TRUE(mesh.textureCoords);
    EXPECT_FLOAT_EQ(mesh.textureCoords[3].u, 0.3f);
    BagTMesh copy(mesh);
    EXPECT_EQ(copy.kind, Bag_BodyElement::TMesh);
    EXPECT_EQ(copy.hasSwaps, 1);
    EXPECT_EQ(copy.normals[2], mesh.normals[2]);
}

}  // namespace
