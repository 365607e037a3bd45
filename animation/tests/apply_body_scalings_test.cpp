// Reshaping model data by body scalings: origins, polygon vertices, bones, lines, the root,
// and skin-weighted vertices pulled by their weights.
#include "animation/apply_body_scalings.h"

#include <gtest/gtest.h>

#include "modeldata/model_data.h"
#include "toolkit/message_list.h"

namespace {

BtCoordSystem Frame(float ox, float oy, float oz) {
    BtCoordSystem f = BtCoordSystem::identity;
    f.setOrigin(BtPoint(ox, oy, oz));
    return f;
}

// root 0 ── 1 "upper" at (1, 2, 3) ── 2 "lower" at (4, 0, 0)
// Body 1 holds a polygon, a bone and a line; body 2 a polygon of three skinned vertices;
// the root a polygon of its own.
struct Model {
    BaModelData data;

    Model() {
        data.addRootBody();
        data.addBody(1, 0, "upper", Frame(1, 2, 3));
        data.addBody(2, 1, "lower", Frame(4, 0, 0));
        BaPolygon p;
        p.bodyId = 1;
        for (float x : {1.0f, 2.0f, -3.0f}) p.vertices.append(BaVertex(x, 5, 6));
        p.numVertices = 3;
        data.addPolygon(1, p);
        BaPolygon rootPolygon = p;
        rootPolygon.bodyId = 0;
        data.addPolygon(0, rootPolygon);
        BaBone bone;
        bone.bodyId = 1;
        bone.start = BtPoint(0.5f, 1, 1);
        bone.end = BtPoint(3, 0, 0);
        data.addBone(bone);
        BaLine line;
        line.bodyId = 1;
        line.vertices.append(BaVertex(7, 8, 9));
        line.vertices.append(BaVertex(1, 1, 1));
        line.numVertices = 2;
        data.addLine(1, line);

        BaPolygon skin;
        skin.bodyId = 2;
        BaVertex plain(1, 2, 3);
        BaVertex none(1, 2, 3);
        none.addEffect(new BaVertexFlexEffect(0.0f));
        BaVertex full(1, 2, 3);
        full.addEffect(new BaVertexFlexEffect(1.0f));
        BaVertex missing(1, 2, 3);
        missing.addEffect(new BaVertexFlex2Effect(1.0f, 77));
        for (const BaVertex* v : {&plain, &none, &full, &missing}) skin.vertices.append(*v);
        skin.numVertices = 4;
        data.addPolygon(2, skin);
    }
    BaBody& body(int id) { return *data.bodies.data[id]; }
    BaVertex& vertex(int body, int polygon, int i) { return this->body(body).polygonList[polygon]->vertices.data[i]; }
};

BtPoint Origin(const BaBody& b) {
    const auto& r = b.baseFrame().m[3];
    return BtPoint(r[0], r[1], r[2]);
}

void ExpectPoint(const BtPoint& p, float x, float y, float z, const char* what) {
    EXPECT_NEAR(p.x, x, 1e-5) << what;
    EXPECT_NEAR(p.y, y, 1e-5) << what;
    EXPECT_NEAR(p.z, z, 1e-5) << what;
}

// A scaling of the body with an identity rotation.
BaBodyScaling Scaling(int id, const BtPoint& factors, const BtPoint& correction) {
    BaBodyScaling s;
    s.bodyId = id;
    s.scaling = factors;
    s.otoCorrection = correction;
    return s;
}

TEST(ApplyBodyScalings, EmptySetChangesNothing) {
    Model m;
    BaBodyScalingSet none;
    BaApplyBodyScalings(m.data, none);
    ExpectPoint(Origin(m.body(1)), 1, 2, 3, "origin");
    ExpectPoint(m.vertex(1, 0, 2), -3, 5, 6, "polygon");
    ExpectPoint(m.vertex(2, 0, 2), 1, 2, 3, "skinned");
    ExpectPoint(m.vertex(2, 0, 3), 1, 2, 3, "flex2 towards a missing body");
}

TEST(ApplyBodyScalings, StretchAlongXWithTheCurrentOffset) {
    Model m;
    BaBodyScalingSet set;
    set.add(Scaling(1, BtPoint(2, 1, 1), BtPoint(1, 2, 3)));
    set.add(Scaling(0, BtPoint(5, 5, 5), BtPoint(0, 0, 0)));
    BaApplyBodyScalings(m.data, set);

    ExpectPoint(m.vertex(1, 0, 0), 2, 5, 6, "polygon vertex 0");
    ExpectPoint(m.vertex(1, 0, 2), -6, 5, 6, "polygon vertex 2");
    ExpectPoint(m.body(1).boneList[0]->start, 1, 1, 1, "bone start");
    ExpectPoint(m.body(1).boneList[0]->end, 6, 0, 0, "bone end");
    ExpectPoint(m.body(1).lineList[0]->vertices.data[0], 7, 8, 9, "lines stay");
    ExpectPoint(m.body(0).polygonList[0]->vertices.data[0], 1, 5, 6, "the root stays");
    ExpectPoint(Origin(m.body(2)), 4, 0, 0, "the child's frame stays");

    // Body 2 has no scaling of its own: weight 0 leaves s = x; weight 1 moves the vertex
    // to where the stretched parent carries it, (2·(1 + 4) + 1 - 5, 2, 3).
    ExpectPoint(m.vertex(2, 0, 0), 1, 2, 3, "no effect");
    ExpectPoint(m.vertex(2, 0, 1), 1, 2, 3, "weight 0");
    ExpectPoint(m.vertex(2, 0, 2), 6, 2, 3, "weight 1");
    ExpectPoint(m.vertex(2, 0, 3), 1, 2, 3, "flex2 towards a missing body");
}

TEST(ApplyBodyScalings, NewOffsetMovesTheSubtree) {
    Model m;
    BaBodyScalingSet set;
    set.add(Scaling(1, BtPoint(1, 1, 1), BtPoint(0, 0, 10)));
    BaApplyBodyScalings(m.data, set);
    ExpectPoint(Origin(m.body(1)), 0, 0, 10, "new origin");
    EXPECT_EQ(m.body(1).baseFrame().m[3][3], 1.0f);
    // A vertex of body 2 weighted fully to body 1 moves with it: its place relative to
    // body 1 is kept, so in body 2's own (moved) frame it stays the same.
    ExpectPoint(m.vertex(2, 0, 2), 1, 2, 3, "weight 1 follows");
    ExpectPoint(m.vertex(1, 0, 1), 2, 5, 6, "unit scaling");
}

// The steps taken alone over the three tables, as a caller that builds them itself uses
// them: the same geometry as the whole operation.
TEST(ApplyBodyScalings, StepsOverTheThreeTables) {
    Model m;
    const size_t n = static_cast<size_t>(m.data.bodies.count);
    std::vector<BtCoordSystem> oldGlobal(n, BtCoordSystem::identity);
    BaCollectBodyGlobalCoordSystems(oldGlobal, m.body(0));
    ExpectPoint(BtPoint(oldGlobal[2].m[3][0], oldGlobal[2].m[3][1], oldGlobal[2].m[3][2]), 5, 2, 3, "global");
    const std::vector<BtCoordSystem> newGlobal = oldGlobal;  // the correction keeps the offset
    std::vector<BtCoordSystem> scaleMatrix(n, BtCoordSystem::identity);
    Scaling(1, BtPoint(2, 1, 1), BtPoint(1, 2, 3)).toCoordSystem(scaleMatrix[1]);

    BtPoint p(3, 4, 5);
    BaScalePointInBody(p, scaleMatrix, m.body(1));
    ExpectPoint(p, 6, 4, 5, "point");
    BaVertex single(1, 2, 3);
    single.addEffect(new BaVertexFlexEffect(1.0f));
    BaScaleVertex(single, oldGlobal, newGlobal, scaleMatrix, m.body(2));
    ExpectPoint(single, 6, 2, 3, "one vertex weighted to the parent");

    BaScaleBodyGeometry(oldGlobal, newGlobal, scaleMatrix, m.body(1));
    BaScaleBodyGeometry(oldGlobal, newGlobal, scaleMatrix, m.body(2));
    ExpectPoint(m.vertex(1, 0, 0), 2, 5, 6, "polygon vertex 0");
    ExpectPoint(m.vertex(1, 0, 2), -6, 5, 6, "polygon vertex 2");
    ExpectPoint(m.body(1).boneList[0]->end, 6, 0, 0, "bone end");
    ExpectPoint(m.body(1).lineList[0]->vertices.data[0], 7, 8, 9, "lines stay");
    ExpectPoint(m.vertex(2, 0, 1), 1, 2, 3, "weight 0");
    ExpectPoint(m.vertex(2, 0, 2), 6, 2, 3, "weight 1");
    ExpectPoint(m.vertex(2, 0, 3), 1, 2, 3, "flex2 towards a body outside the tables");

    // A body outside the tables is left as it is.
    const std::vector<BtCoordSystem> shortTable(2, BtCoordSystem::identity);
    BaScaleBodyGeometry(shortTable, shortTable, shortTable, m.body(2));
    ExpectPoint(m.vertex(2, 0, 2), 6, 2, 3, "unchanged");
}

}  // namespace
