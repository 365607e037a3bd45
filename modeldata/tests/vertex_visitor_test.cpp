// Vertex visiting: the order of the walk, which elements it reaches, and the measuring
// visitors with the bounding sphere built on them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "modeldata/model_data.h"
#include "modeldata/tests/geometry_test_util.h"
#include "modeldata/vertex_visitor.h"

namespace {

using geomtest::WithVertices;

// Numbers the vertices it sees by writing a running count into x.
class NumberingVisitor : public BaVertexVisitor {
public:
    int next = 0;
    void visit(BaVertex& v) override { v.x = static_cast<float>(next++); }
};

// Records y in visiting order. In SetUp, y gives the element kind by its tens digit and the vertex
// by its units digit.
class CollectingVisitor : public BaConstVertexVisitor {
public:
    std::vector<float> seen;
    void visit(const BaVertex& v) override { seen.push_back(v.y); }
};

// Body 1 with one element of every kind, added in the reverse of the visiting order, and
// body 2 with a polygon of its own.
class VertexVisitorTest : public ::testing::Test {
protected:
    // Body 2's polygon is added between body 1's elements, so polygons[0] belongs to body 2 and
    // polygons[1] to body 1.
    void SetUp() override {
        model.addRootBody();
        model.addBody(1, 0, "arm", BtCoordSystem::identity);
        model.addBody(2, 0, "leg", BtCoordSystem::identity);
        model.addTexturedTMesh(1, WithVertices<BaTexturedTMesh>(1, {{0, 40, 0}, {0, 41, 0}, {0, 42, 0}}));
        model.addTMesh(1, WithVertices<BaTMesh>(1, {{0, 30, 0}, {0, 31, 0}, {0, 32, 0}}));
        model.addTexturedPolygon(1, WithVertices<BaTexturedPolygon>(1, {{0, 20, 0}, {0, 21, 0}, {0, 22, 0}}));
        model.addPolygon(2, WithVertices<BaPolygon>(2, {{0, 99, 0}, {0, 98, 0}, {0, 97, 0}}));
        model.addPolygon(1, WithVertices<BaPolygon>(1, {{0, 10, 0}, {0, 11, 0}, {0, 12, 0}}));
        model.addLine(1, WithVertices<BaLine>(1, {{0, 50, 0}, {0, 51, 0}}));
        BaFlexiblePolygon flexible;
        flexible.bodyId = 1;
        flexible.vertices.setCount(3, BaFlexibleVertex());
        // The flexible polygon is stored in the model's list and also registered with body 1 by
        // the same pointer.
        model.flexiblePolygons.push_back(new BaFlexiblePolygon(flexible));
        model.bodies.data[1]->addFlexiblePolygon(model.flexiblePolygons.back());
        model.addBone(geomtest::Bone(1, BtPoint(0, 0, 0), BtPoint(0, 0, 0)));
    }

    BaModelData model;
};

// The order follows element kind, not the order in which elements were added. The line (50s), the
// flexible polygon and the bone of body 1 give nothing.
TEST_F(VertexVisitorTest, VisitsPolygonsThenTexturedPolygonsThenMeshesInVertexOrder) {
    CollectingVisitor collect;
    BaVisitBodyVertices(model, *model.bodies.data[1], collect);
    EXPECT_EQ(collect.seen, (std::vector<float>{10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42}));
}

// Twelve vertices are numbered 0–11 in walk order: the third polygon vertex gets 2, the first
// textured polygon vertex 3, and the last textured-mesh vertex 11. The visitor's writes land in
// the model's own storage.
TEST_F(VertexVisitorTest, ChangesAreStoredAndOtherBodiesAndKindsLeftAlone) {
    NumberingVisitor numbering;
    BaVisitBodyVertices(model, *model.bodies.data[1], numbering);
    EXPECT_EQ(numbering.next, 12);
    EXPECT_EQ(model.polygons[1]->vertices.data[2].x, 2.0f);
    EXPECT_EQ(model.polygons[1]->numVertices, 3);
    EXPECT_EQ(model.texturedPolygons[0]->vertices.data[0].x, 3.0f);
    EXPECT_EQ(model.texturedTMeshes[0]->vertices.data[2].x, 11.0f);
    EXPECT_EQ(model.polygons[0]->vertices.data[0].x, 0.0f);  // body 2
    EXPECT_EQ(model.lines[0]->vertices.data[1].x, 0.0f);
    EXPECT_EQ(model.flexiblePolygons[0]->vertices.data[0].x, 0.0f);
}

TEST_F(VertexVisitorTest, OnePassOverManyBodiesGivesEachBodyItsOwnVertices) {
    CollectingVisitor arm, leg;
    // The table is indexed by body id; place 0, the root body, has no visitor.
    std::vector<BaConstVertexVisitor*> visitors = {nullptr, &arm, &leg};
    BaVisitVerticesByBody(model, visitors);
    EXPECT_EQ(arm.seen, (std::vector<float>{10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42}));
    EXPECT_EQ(leg.seen, (std::vector<float>{99, 98, 97}));
    // A table shorter than the body ids passes the other bodies by.
    CollectingVisitor onlyArm;
    BaVisitVerticesByBody(model, std::vector<BaConstVertexVisitor*>{nullptr, &onlyArm});
    EXPECT_EQ(onlyArm.seen.size(), 12u);
}

// Body 2 has y from 97 to 99, so the centre is y = 98. The furthest vertex lies 1 away, which
// replaces the −5 passed in.
TEST_F(VertexVisitorTest, BoundingSphereOfTheBoxCentre) {
    BtPoint centre;
    float radius = -5.0f;
    BaBodyBoundingSphere(model, *model.bodies.data[2], centre, radius);
    EXPECT_EQ(centre.x, 0.0f);
    EXPECT_EQ(centre.y, 98.0f);
    EXPECT_EQ(centre.z, 0.0f);
    EXPECT_FLOAT_EQ(radius, 1.0f);
}

// Body 1 has only a bone and a line, and neither gives vertices. It gets centre (0, 0, 0) and
// radius 1, overwriting (9, 9, 9). A single vertex is its own centre, with radius 0.
TEST(VertexVisitorEdgeTest, BoundingSphereOfNoVertexAndOfOneVertex) {
    BaModelData model;
    model.addRootBody();
    model.addBody(1, 0, "bones_only", BtCoordSystem::identity);
    model.addBody(2, 0, "dot", BtCoordSystem::identity);
    model.addBone(geomtest::Bone(1, BtPoint(0, 0, 0), BtPoint(0, 5, 0)));
    model.addLine(1, WithVertices<BaLine>(1, {{7, 7, 7}, {8, 8, 8}}));
    model.addPolygon(2, WithVertices<BaPolygon>(2, {{1.5f, -2, 3}}));

    BtPoint centre(9, 9, 9);
    float radius = 0.0f;
    BaBodyBoundingSphere(model, *model.bodies.data[1], centre, radius);
    EXPECT_EQ(centre.x, 0.0f);
    EXPECT_EQ(centre.y, 0.0f);
    EXPECT_EQ(centre.z, 0.0f);
    EXPECT_EQ(radius, 1.0f);

    BaBodyBoundingSphere(model, *model.bodies.data[2], centre, radius);
    EXPECT_EQ(centre.x, 1.5f);
    EXPECT_EQ(centre.y, -2.0f);
    EXPECT_EQ(centre.z, 3.0f);
    EXPECT_EQ(radius, 0.0f);
}

// Finite vertices far out, whose box sums or squared distances overflow a float: the
// centre and radius stay finite (a radius beyond the largest float is the largest float).
TEST(VertexVisitorEdgeTest, BoundingSphereOfVerticesFarOut) {
    // In the first case, x runs from 3e38 to 3.2e38 and y from 3e38 to 3.1e38, which gives the
    // centre. The vertex (3e38, 3e38, 3e38) is 1e37 and 5e36 off it, and squared that is past
    // float range. In the second case, 3 · (2e19)² = 1.2e39 is also past float range. In the
    // third, the radius √3 · 3e38 ≈ 5.2e38 exceeds the largest float and is clamped.
    struct Case {
        const char* name;
        std::vector<BtPoint> vertices;
        BtPoint centre;
        float radius;
    } cases[] = {
        {"near the largest float",
         {{3e38f, 3e38f, 3e38f}, {3.2e38f, 3e38f, 3e38f}, {3e38f, 3.1e38f, 3e38f}},
         {3.1e38f, 3.05e38f, 3e38f},
         1.1180340e37f},  // the square root of 1e74 + 2.5e73
        {"at plus and minus 2e19",
         {{2e19f, 2e19f, 2e19f}, {-2e19f, -2e19f, -2e19f}},
         {0, 0, 0},
         2e19f * std::sqrt(3.0f)},
        {"at plus and minus 3e38", {{3e38f, 3e38f, 3e38f}, {-3e38f, -3e38f, -3e38f}}, {0, 0, 0}, FLT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaModelData model;
        model.addRootBody();
        model.addBody(1, 0, "far", BtCoordSystem::identity);
        model.addPolygon(1, WithVertices<BaPolygon>(1, c.vertices));
        BtPoint centre;
        float radius = -1.0f;
        BaBodyBoundingSphere(model, *model.bodies.data[1], centre, radius);
        // Values are compared after dividing by 1e38, so the 1e-6 tolerance is relative to the
        // case's scale.
        EXPECT_NEAR(centre.x / 1e38f, c.centre.x / 1e38f, 1e-6f);
        EXPECT_NEAR(centre.y / 1e38f, c.centre.y / 1e38f, 1e-6f);
        EXPECT_NEAR(centre.z / 1e38f, c.centre.z / 1e38f, 1e-6f);
        EXPECT_TRUE(std::isfinite(radius));
        EXPECT_NEAR(radius / c.radius, 1.0f, 1e-5f);
    }
}

// Bounds start at ±FLT_MAX, so the first real value sets both ends of an axis. A NaN coordinate
// leaves its axis alone while the vertex's other coordinates still count: x sees only 3.
TEST(VertexVisitorEdgeTest, NotANumberNeverWidensTheBox) {
    float minX = FLT_MAX, maxX = -FLT_MAX, minY = FLT_MAX, maxY = -FLT_MAX, minZ = FLT_MAX, maxZ = -FLT_MAX;
    BoundingBoxVisitor box(&minX, &maxX, &minY, &maxY, &minZ, &maxZ);
    box.visit(BaVertex(NAN, 1, 2));
    box.visit(BaVertex(3, NAN, -1));
    EXPECT_EQ(minX, 3.0f);
    EXPECT_EQ(maxX, 3.0f);
    EXPECT_EQ(minY, 1.0f);
    EXPECT_EQ(maxY, 1.0f);
    EXPECT_EQ(minZ, -1.0f);
    EXPECT_EQ(maxZ, 2.0f);

    // The furthest distance is kept as a running maximum: (3, 4, 0) gives 5, and the later
    // distance 1 does not lower it.
    float furthest = 0.0f;
    FurthestDistanceVisitor distance(&furthest, BtPoint(0, 0, 0));
    distance.visit(BaVertex(3, 4, 0));
    distance.visit(BaVertex(1, 0, 0));
    EXPECT_EQ(furthest, 5.0f);
}

}  // namespace
