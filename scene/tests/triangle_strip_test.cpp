// Triangle strips: the triangle sequence with and without swap flags, its normals, the
// split into triangles, reversal and degenerate strips.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "modeldata/material.h"
#include "modeldata/tmesh.h"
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
    const int flags[] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(textured.vertices[i], vertices[static_cast<std::size_t>(3 - i)]);
        EXPECT_EQ(textured.swapFlags[i], flags[i]);
        EXPECT_EQ(textured.normals[i], -normals[static_cast<std::size_t>(i)]);
        EXPECT_EQ(textured.textureCoords[i].u, static_cast<float>(3 - i));
    }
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
