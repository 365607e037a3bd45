// Tests of moving geometry to global coordinates, at rest and posed with skin weights.
#include "mapping/globalize_geometry.h"

#include <gtest/gtest.h>

#include "mapping/pose_math.h"
#include "mapping/tests/pose_test_util.h"
#include "modeldata/localize_geometry.h"

using namespace posetest;

namespace {

BaPolygon* AddTriangle(BaModelData& md, int body, const BtPoint& a, const BtPoint& b, const BtPoint& c) {
    BaPolygon p;
    p.bodyId = body;
    for (const BtPoint& v : {a, b, c}) p.vertices.append(BaVertex(v));
    return md.addPolygon(body, p);
}

// The tree with a scaled arm under the spine, a triangle on every body and a mapping that
// moves hips, spine and leg.
struct Posed : Tree {
    BaMapping mapping;
    BaFrame frame = ZeroFrame(6);
    std::vector<BaPolygon*> tris;

    Posed() {
        BtCoordSystem armBase = Translation(1, 0, 0);
        armBase.scaleLocal(2, 2, 2);
        model.addBody(5, 2, "arm", armBase);
        for (int id = 0; id <= 5; ++id)
            tris.push_back(AddTriangle(model, id, BtPoint(1, 2, 3), BtPoint(-1, 0.5f, 2), BtPoint(0, -3, 1)));
        AddMap(mapping, 1, "tx:1 ty:2 rz:3");
        AddMap(mapping, 2, "rx:4 ry:5");
        AddMap(mapping, 4, "rz:6");
        float values[6] = {0.5f, -1.0f, 0.3f, 0.8f, -0.25f, 1.2f};
        for (int i = 0; i < 6; ++i) frame.data[i].value = values[i];
    }
    BaVertex& vertex(int body, int i) { return tris[static_cast<size_t>(body)]->vertices.data[i]; }
};

BtPoint Apply(const BtPoint& p, const BtCoordSystem& m) {
    BtPoint out;
    BtTransformPoint(&out, p, m);
    return out;
}

BtCoordSystem Inverse(const BtCoordSystem& m) {
    BtCoordSystem out;
    out.setInverseOrthogonal(m);
    return out;
}

TEST(GlobalizeGeometry, LocalizeThenGlobalizeReturnsEveryVertexAndTheRootStays) {
    Posed s;
    std::vector<BtPoint> start;
    for (BaPolygon* t : s.tris) start.push_back(t->vertices.data[1]);
    s.model.localizeGeometry();
    // The scaled arm's vertices really did change frame.
    EXPECT_GT(std::fabs(s.vertex(5, 1).x - start[5].x), 0.1f);
    s.model.globalizeGeometry(nullptr, nullptr);  // the model's own member does the same
    for (size_t i = 0; i < start.size(); ++i) ExpectNear(s.tris[i]->vertices.data[1], start[i], 1e-4f);
    // The root's triangle never moved, and a mapping without a frame counts as none.
    BaGlobalizeGeometry(s.model, &s.mapping, nullptr);
    ExpectNear(s.vertex(0, 1), start[0], 0.0f);
}

TEST(GlobalizeGeometry, AllZeroFrameWithoutEffectsEqualsNoMappingAndEmptyMapsDoNothing) {
    Posed a, b;
    a.frame.setAllValues(0.0f);
    AddMap(a.mapping, 3, "");  // a map without DOFs: motion frame identity
    BaGlobalizeGeometry(a.model, &a.mapping, &a.frame);
    BaGlobalizeGeometry(b.model, nullptr, nullptr);
    for (int body = 0; body <= 5; ++body)
        for (int i = 0; i < 3; ++i) ExpectNear(a.vertex(body, i), b.vertex(body, i), 1e-4f);
}

// Posed without effects: each vertex at its body's posed global frame.
TEST(GlobalizeGeometry, PosedVerticesFollowTheirBodies) {
    Posed s;
    const BtPoint p = s.vertex(3, 0);
    BtCoordSystem headPosed;
    BaBodyGlobalCoordSystem(headPosed, *s.head, s.mapping, s.frame);
    BaGlobalizeGeometry(s.model, &s.mapping, &s.frame);
    ExpectNear(s.vertex(3, 0), Apply(p, headPosed), 1e-4f);
}

// Weight 1 towards another body: the vertex ends where it would be rigidly attached to it.
// Weight 1 of the flex kind: the body's own motion is undone for it. A weight towards a
// body beyond the tables does nothing.
TEST(GlobalizeGeometry, FullSkinWeightsFollowTheOtherBodyOrUndoTheOwnMotion) {
    Posed s;
    const BtPoint onLeg = s.vertex(4, 0);
    const BtPoint onSpine = s.vertex(2, 0);
    const BtPoint plain = s.vertex(2, 1);
    s.vertex(4, 0).addEffect(new BaVertexFlex2Effect(1.0f, 5));
    s.vertex(2, 0).addEffect(new BaVertexFlexEffect(1.0f));
    s.vertex(2, 1).addEffect(new BaVertexFlex2Effect(1.0f, 99));
    s.vertex(2, 1).addEffect(new BaVertexFlex2Effect(1.0f, -3));
    BtCoordSystem legRest, armRest, armPosed, spinePosed, hipsPosed;
    BaBodyBaseGlobalCoordSystem(legRest, *s.leg);
    BaBodyBaseGlobalCoordSystem(armRest, *s.model.bodies.data[5]);
    BaBodyGlobalCoordSystem(armPosed, *s.model.bodies.data[5], s.mapping, s.frame);
    BaBodyGlobalCoordSystem(spinePosed, *s.spine, s.mapping, s.frame);
    BaBodyGlobalCoordSystem(hipsPosed, *s.hips, s.mapping, s.frame);
    BaGlobalizeGeometry(s.model, &s.mapping, &s.frame);
    ExpectNear(s.vertex(4, 0), Apply(Apply(Apply(onLeg, legRest), Inverse(armRest)), armPosed), 1e-3f);
    ExpectNear(s.vertex(2, 0), Apply(Apply(onSpine, s.spine->baseFrame()), hipsPosed), 1e-4f);
    ExpectNear(s.vertex(2, 1), Apply(plain, spinePosed), 1e-4f);
}

// A visitor handed no frame tables still moves its vertex: flex weights and the final
// frame apply, flex2 weights have nothing to pull towards.
TEST(GlobalizeGeometry, PosedVisitorWithoutFrameTablesStillMovesTheVertex) {
    MoveVisitor visitor;
    visitor.posed = true;
    const BtCoordSystem motion = Translation(1, 0, 0);
    const BtCoordSystem final = Translation(0, 2, 0);
    visitor.motionFrame = &motion;
    visitor.finalFrame = &final;
    BaVertex v(1, 2, 3);
    v.addEffect(new BaVertexFlexEffect(0.5f));
    v.addEffect(new BaVertexFlex2Effect(1.0f, 3));
    visitor.visit(v);
    ExpectNear(v, BtPoint(0.5f, 4, 3));

    // Pointed at another motion frame, the next visit pulls towards that one.
    const BtCoordSystem further = Translation(3, 0, 0);
    visitor.motionFrame = &further;
    BaVertex w(1, 2, 3);
    w.addEffect(new BaVertexFlexEffect(0.5f));
    visitor.visit(w);
    ExpectNear(w, BtPoint(-0.5f, 4, 3));

    // The same frame changed in place by the caller: the next visit follows its new value,
    // not the inverse taken of the old one.
    BtCoordSystem moving = Translation(1, 0, 0);
    visitor.motionFrame = &moving;
    BaVertex x(1, 2, 3);
    x.addEffect(new BaVertexFlexEffect(0.5f));
    visitor.visit(x);
    ExpectNear(x, BtPoint(0.5f, 4, 3));
    moving = Translation(3, 0, 0);
    BaVertex y(1, 2, 3);
    y.addEffect(new BaVertexFlexEffect(0.5f));
    visitor.visit(y);
    ExpectNear(y, BtPoint(-0.5f, 4, 3));
}

// The visitor holds the caller's frames by pointer, as a walk sets it up: the frame of the
// moment is used, and a frame left null is the identity.
TEST(GlobalizeGeometry, MoveVisitorWalksABodyWithTheCallersFrames) {
    BaModelData md;
    md.addRootBody();
    md.addBody(1, 0, "b", BtCoordSystem::identity);
    BaPolygon* tri = AddTriangle(md, 1, BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(0, 1, 0));
    BtCoordSystem G = Translation(0, 0, 5);
    MoveVisitor mv;
    mv.bodyIndex = 1;
    mv.finalFrame = &G;
    G = Translation(0, 0, 3);  // changed after it was handed over
    BaVisitBodyVertices(md, *md.bodies.data[1], mv);
    ExpectNear(tri->vertices.data[1], BtPoint(1, 0, 3));
    mv.finalFrame = nullptr;
    BaVisitBodyVertices(md, *md.bodies.data[1], mv);
    ExpectNear(tri->vertices.data[1], BtPoint(1, 0, 3));
}

TEST(GlobalizeGeometry, PosedGlobalsOfTheTree) {
    Posed s;
    BtDArray<BtCoordSystem> out(6, BtCoordSystem::identity);
    BaComputePosedGlobals(out, s.model, s.mapping, s.frame, 0);
    for (int id = 1; id <= 5; ++id) {
        BtCoordSystem expected;
        BaBodyGlobalCoordSystem(expected, *s.model.bodies.data[id], s.mapping, s.frame);
        ExpectNear(out.data[id], expected);
    }
}

// The polygon of the body that carries skin weights (the moved one, among its own).
const BaPolygon* Weighted(const BaBody& body) {
    for (uint64_t i = 0; i < body.polygonList.count; ++i)
        if (body.polygonList.slots[i]->vertices.data[0].effects.count > 0) return body.polygonList.slots[i];
    return nullptr;
}

// A polygon moved to its dominant body stays where it was, at rest and posed.
TEST(GlobalizeGeometry, PolygonsMovedToTheirDominantBodyKeepTheirPlace) {
    Posed before, after;
    for (Posed* s : {&before, &after})
        for (int i = 0; i < 3; ++i) {
            s->vertex(4, i).addEffect(new BaVertexFlex2Effect(0.6f, 5));
            s->vertex(3, i).addEffect(new BaVertexFlexEffect(0.7f));
        }
    after.model.assignPolygonsToDominantBodies();
    ASSERT_EQ(after.model.bodies.data[4]->numPolygons(), 0u);
    ASSERT_EQ(after.model.bodies.data[3]->numPolygons(), 0u);
    ASSERT_EQ(after.model.bodies.data[5]->numPolygons(), 2u);
    ASSERT_EQ(after.model.bodies.data[2]->numPolygons(), 2u);
    for (bool posed : {false, true}) {
        BaModelData x(before.model), y(after.model);
        BaGlobalizeGeometry(x, posed ? &before.mapping : nullptr, &before.frame);
        BaGlobalizeGeometry(y, posed ? &after.mapping : nullptr, &after.frame);
        const BaPolygon* toArm = Weighted(*y.bodies.data[5]);
        const BaPolygon* toSpine = Weighted(*y.bodies.data[2]);
        ASSERT_TRUE(toArm && toSpine);
        for (int i = 0; i < 3; ++i) {
            ExpectNear(toArm->vertices.data[i], x.bodies.data[4]->polygonList.slots[0]->vertices.data[i], 1e-3f);
            ExpectNear(toSpine->vertices.data[i], x.bodies.data[3]->polygonList.slots[0]->vertices.data[i], 1e-3f);
        }
    }
}

}  // namespace
