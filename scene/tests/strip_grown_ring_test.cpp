// Triangle strips whose ring was grown through the public `vertices`: copies, the textured
// form made from a mesh and the original's own triangles give the new triangle the normal
// the original draws with, and a full block of normals put in by hand is read whole.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scene/polygon.h"
#include "scene/tests/element_support.h"
#include "scene/tests/gl_drawing_support.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"

namespace strip_grown_ring_test {

using scenetest::VertexPool;

class StripGrownRing : public scenetest::GLDrawingTest {
protected:
    // A flat strip of 4 zigzag vertices in z = 0 (normals (0, 0, -1)), its ring then grown
    // by hand to 5 vertices.
    std::unique_ptr<BagTMesh> grownStrip() {
        std::vector<BagVertex*> ring;
        for (int i = 0; i < 5; ++i)
            ring.push_back(pool.at(static_cast<float>(i / 2) * 0.2f, static_cast<float>(i % 2) * 0.2f, 0));
        auto mesh = scenetest::stripOf({ring[0], ring[1], ring[2], ring[3]});
        mesh->vertices.assign(ring.data(), 5);
        return mesh;
    }
    // The normal GL holds after the strip's flat drawing: that of its last vertex.
    static BtPoint lastDrawnNormal(BagTMesh& mesh) {
        glNormal3f(7, 7, 7);
        mesh.drawFlat();
        float n[4] = {0, 0, 0, 0};
        glGetFloatv(GL_CURRENT_NORMAL, n);
        return BtPoint(n[0], n[1], n[2]);
    }
    static std::vector<BtPoint> triangleNormals(const BagTMesh& mesh) {
        BtArray<BagPolygon> triangles;
        mesh.toTriangles(triangles);
        std::vector<BtPoint> out;
        for (int i = 0; i < triangles.count; ++i) out.push_back(triangles.data[i].normal);
        return out;
    }
    static std::vector<BtPoint> texturedTriangleNormals(const BagTexturedTMesh& mesh) {
        BtArray<BagTexturedPolygon*> triangles;
        mesh.toTriangles(triangles);
        std::vector<BtPoint> out;
        for (int i = 0; i < triangles.count; ++i) {
            out.push_back(triangles.data[i]->normal);
            delete triangles.data[i];
        }
        return out;
    }

    VertexPool pool;
};

// Each holder of the grown strip triangulates and draws with the normal of a recomputation.
TEST_F(StripGrownRing, EveryFormGivesTheNewTriangleItsNormal) {
    const BtPoint down(0, 0, -1);
    const std::vector<BtPoint> allDown(3, down);
    struct Case {
        const char* label;
        std::function<std::unique_ptr<BagTMesh>(const BagTMesh&)> make;  // null: the original itself
    } cases[] = {
        {"original", nullptr},
        {"copy", [](const BagTMesh& m) { return std::make_unique<BagTMesh>(m); }},
        {"textured from the mesh", [](const BagTMesh& m) { return std::make_unique<BagTexturedTMesh>(m); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<BagTMesh> original = grownStrip();
        std::unique_ptr<BagTMesh> made = c.make ? c.make(*original) : nullptr;
        BagTMesh& mesh = made ? *made : *original;
        // Read before anything brings the strip in step.
        EXPECT_EQ(triangleNormals(mesh), allDown);
        if (auto* textured = dynamic_cast<BagTexturedTMesh*>(&mesh)) {
            EXPECT_EQ(texturedTriangleNormals(*textured), allDown);
        }
        EXPECT_EQ(lastDrawnNormal(mesh), down);
        EXPECT_EQ(triangleNormals(mesh), allDown);
    }
}

// A full block of normals put in by hand after the growth is the strip's normals: read
// whole by its triangles, its copies and its drawing, not only up to the old count.
TEST_F(StripGrownRing, NormalsPutInByHandAfterTheGrowthAreReadWhole) {
    const BtPoint hand[5] = {{1, 0, 0}, {0, 1, 0}, {0.6f, 0.8f, 0}, {0, 0.6f, 0.8f}, {0.8f, 0, 0.6f}};
    const std::vector<BtPoint> expected = {hand[2], hand[3], hand[4]};
    std::unique_ptr<BagTMesh> mesh = grownStrip();
    mesh->normals.reset(new BtPoint[5]);
    for (int i = 0; i < 5; ++i) mesh->normals[i] = hand[i];
    EXPECT_EQ(triangleNormals(*mesh), expected);
    BagTMesh copy(*mesh);
    EXPECT_EQ(triangleNormals(copy), expected);
    BagTexturedTMesh textured(*mesh);
    EXPECT_EQ(texturedTriangleNormals(textured), expected);
    EXPECT_EQ(lastDrawnNormal(copy), hand[4]);
    EXPECT_EQ(lastDrawnNormal(*mesh), hand[4]);
    // Drawing keeps the block: its normals stand as they were put in.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(mesh->normals[i], hand[i]) << i;
}

}  // namespace strip_grown_ring_test
