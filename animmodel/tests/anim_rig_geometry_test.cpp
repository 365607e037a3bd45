// What posing, the spatial queries and the motion edits of an animated model are for, checked
// as geometry on every rig of the shared table: a measured global, origin, point or centre is
// the drawn one (the posed global after applyFrame, carried by hand through placements and
// hang bodies), and a move, turn or edit lands where it says.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/anim_edit.h"
#include "animmodel/anim_queries.h"
#include "animmodel/tests/anim_support.h"
#include "animmodel/tests/rig_support.h"
#include "mapping/body_map_view.h"
#include "mapping/motion.h"
#include "mapping/pose_math.h"
#include "mapping/pose_solver.h"
#include "scene/body.h"
#include "scene/model.h"
#include "toolkit/interpolation.h"
#include "toolkit/message_list.h"

namespace {

using animtest::near;
using rigtest::RigScene;

constexpr float kTol = 2e-3f;

BtCoordSystem productOf(const BtCoordSystem& a, const BtCoordSystem& b) {
    BtCoordSystem out;
    out.setProduct(a, b);
    return out;
}

BtPoint through(const BtPoint& p, const BtCoordSystem& cs) {
    BtPoint out;
    BtTransformPoint(&out, p, cs);
    return out;
}

BtPoint originOf(const BtCoordSystem& cs) {
    BtPoint o;
    cs.getOrigin(&o);
    return o;
}

::testing::AssertionResult nearMatrix(const BtMatrix3x3& a, const BtMatrix3x3& b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= kTol))
                return ::testing::AssertionFailure() << "element " << r << "," << c << ": " << a.m[r][c] << " vs "
                                                     << b.m[r][c];
    return ::testing::AssertionSuccess();
}

// The scene as it is drawn at a root frame: every animation posed at its own frame.
struct Drawn {
    const RigScene& scene;

    void pose(int rootFrame) const {
        scene.root()->setFrame(rootFrame);
        scene.root()->applyFrame(scene.root()->motionFrame(rootFrame));
        if (BagAnim* kid = scene.child()) kid->applyFrame(kid->motionFrame(scene.childFrame(rootFrame)));
    }
    // The child's space into the root's, built by hand from the placement and the posed hang
    // body (posed at the same root frame by pose()).
    BtCoordSystem childToRoot() const {
        BagAnim* kid = scene.child();
        return kid->parentBody ? productOf(kid->placement, kid->parentBody->poseGlobal) : kid->placement;
    }
};

// The body's bounds centre, in its own frame.
BtPoint boundsCentre(BagBody* b) {
    if (!b->boundsValid) b->computeBounds();
    return BtPoint((b->minX + b->maxX) / 2, (b->minY + b->maxY) / 2, (b->minZ + b->maxZ) / 2);
}

class AnimRigTest : public ::testing::TestWithParam<testrigs::Rig> {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        scene = rigtest::buildRig(GetParam());
    }
    void TearDown() override { BtGlobalMessages.clear(); }
    std::vector<BagBody*> rootBodies() const {
        std::vector<BagBody*> out;
        for (int i = 1; i < scene->model()->bodies.count; ++i)
            if (BagBody* b = scene->model()->bodies.data[i]) out.push_back(b);
        return out;
    }
    std::unique_ptr<RigScene> scene;
};

// Every measured global, origin, point and centre of a body is the drawn one, at the current
// frame and at a frame asked by number; a point taken to a body's local space and back is
// the same point; a turn taken to the body's local space and back is the same turn.
TEST_P(AnimRigTest, MeasuredGlobalsAreTheDrawnOnes) {
    BagAnim* a = scene->root();
    Drawn drawn{*scene};
    const BtPoint p(0.3f, -1.2f, 2.0f);
    for (int f = scene->firstFrame(); f <= scene->lastFrame(); f += 3) {
        drawn.pose(f);
        BtDArray<BtCoordSystem> globals;
        BtDArray<bool> done;
        globals.setCount(scene->model()->bodies.count);
        done.setCount(scene->model()->bodies.count);
        for (int i = 0; i < done.count; ++i) done.data[i] = false;
        for (BagBody* b : rootBodies()) {
            const BtCoordSystem& pose = b->poseGlobal;
            const std::string what = std::string(b->name().c_str()) + " at " + std::to_string(f);
            BtCoordSystem g;
            a->bodyGlobalTransformAtFrameNumber(g, b, f);
            EXPECT_TRUE(near(g, pose, kTol)) << what;
            a->bodyGlobalTransformAtFrame(g, b->bodyId, f, nullptr);
            EXPECT_TRUE(near(g, pose, kTol)) << what;
            a->bodyGlobalTransform(g, b, false);
            EXPECT_TRUE(near(g, pose, kTol)) << what;
            a->globalCoordSystemInto(b, a->motionFrame(f), globals, done);
            EXPECT_TRUE(near(globals.data[b->bodyId], pose, kTol)) << what;

            BtPoint q, back;
            bool ok = false;
            a->bodyOriginAtFrameNumber(q, b, f);
            EXPECT_TRUE(near(q, originOf(pose), kTol)) << what;
            a->bodyOriginAtCurrentFrame(q, b, ok);
            EXPECT_TRUE(ok && near(q, originOf(pose), kTol)) << what;
            a->bodyPointToGlobalAtFrameNumber(q, b, p, f);
            EXPECT_TRUE(near(q, through(p, pose), kTol)) << what;
            a->bodyPointToLocalAtFrameNumber(back, b, q, f);
            EXPECT_TRUE(near(back, p, kTol)) << what;
            a->bodyPointToLocalAtCurrentFrame(back, b, q, ok);
            EXPECT_TRUE(ok && near(back, p, kTol)) << what;
            a->bodyCentreAtFrameNumber(q, b, f);
            EXPECT_TRUE(near(q, through(boundsCentre(b), pose), kTol)) << what;
            a->bodyCentreAtCurrentFrame(q, b, ok);
            EXPECT_TRUE(ok && near(q, through(boundsCentre(b), pose), kTol)) << what;

            BtMatrix3x3 turn, local, r, poseRotation;
            rigtest::rigMove(BtPoint(), BtPoint(0.2f, -0.5f, 0.9f)).getRotation(&turn);
            BagBodyRotationToLocalAt(local, a->motionFrame(f), a->mapping(), b, turn);
            // The free function works in the model's own frame, where body 0 contributes
            // nothing: the drawn global there leaves the reference body's frame out.
            productOf(pose, scene->referenceInverse()).getRotation(&poseRotation);
            r.setProduct(local, poseRotation);
            EXPECT_TRUE(nearMatrix(r, turn)) << what;
        }
    }
}

// A child's space is carried into its parent's by its placement on its hang body: every
// world and carry transform, at the current frames and at a frame asked by number, puts the
// child's bodies where they are drawn; a point carried down and back is the same point; a
// descendant's body seen from the root is the drawn one.
// Only the rigs with a child animation hold one to carry.
class AnimChildRigTest : public AnimRigTest {};

TEST_P(AnimChildRigTest, ChildSpacesCarryBodiesWhereTheyAreDrawn) {
    BagAnim* a = scene->root();
    BagAnim* kid = scene->child();
    Drawn drawn{*scene};
    const BtPoint p(0.5f, 1.5f, -0.7f);
    for (int f = scene->firstFrame(); f <= scene->lastFrame(); f += 2) {
        if (!scene->childHasFrame(f)) continue;
        drawn.pose(f);
        const int cf = scene->childFrame(f);
        const BtCoordSystem carry = drawn.childToRoot();
        const BtCoordSystem drawnPelvis = productOf(scene->childPelvis()->poseGlobal, carry);
        const std::string what = "frame " + std::to_string(f);
        BtCoordSystem t;
        kid->worldTransform(t, false);
        EXPECT_TRUE(near(t, carry, kTol)) << what;
        kid->currentWorldTransform(t);
        EXPECT_TRUE(near(t, carry, kTol)) << what;
        kid->worldTransformAtFrame(t, cf, nullptr);
        EXPECT_TRUE(near(t, carry, kTol)) << what;
        a->transformFrom(t, kid, false);
        EXPECT_TRUE(near(t, carry, kTol)) << what;
        a->transformFromAtCurrentFrames(t, kid);
        EXPECT_TRUE(near(t, carry, kTol)) << what;
        a->transformFromAtFrame(t, kid, cf, nullptr);
        EXPECT_TRUE(near(t, carry, kTol)) << what;
        a->relativeTransform(t, kid, a);
        EXPECT_TRUE(near(t, carry, kTol)) << what;
        BtCoordSystem parentBody;
        kid->parentBodyTransform(parentBody, false);
        EXPECT_TRUE(near(productOf(kid->placement, parentBody), carry, kTol)) << what;
        kid->parentBodyTransformAtCurrentFrame(parentBody);
        EXPECT_TRUE(near(productOf(kid->placement, parentBody), carry, kTol)) << what;

        const BtPoint drawnPoint = through(p, drawnPelvis);
        const BtPoint inKid = through(p, scene->childPelvis()->poseGlobal);
        BtPoint q, back;
        a->pointFromDescendant(q, kid, inKid, false);
        EXPECT_TRUE(near(q, drawnPoint, kTol)) << what;
        a->pointToDescendant(back, kid, q, false);
        EXPECT_TRUE(near(back, inKid, kTol)) << what;
        a->pointFromDescendantAtCurrentFrames(q, kid, inKid);
        EXPECT_TRUE(near(q, drawnPoint, kTol)) << what;
        a->pointToDescendantAtCurrentFrames(back, kid, q);
        EXPECT_TRUE(near(back, inKid, kTol)) << what;
        a->pointFromDescendantAtFrame(q, kid, inKid, cf);
        EXPECT_TRUE(near(q, drawnPoint, kTol)) << what;
        a->pointToDescendantAtFrame(back, kid, q, cf, nullptr);
        EXPECT_TRUE(near(back, inKid, kTol)) << what;

        a->descendantBodyGlobalTransform(t, cf, kid, scene->childPelvis());
        EXPECT_TRUE(near(t, drawnPelvis, kTol)) << what;
        a->descendantBodyGlobalTransform(t, cf, kid, rigtest::kRigPelvis);
        EXPECT_TRUE(near(t, drawnPelvis, kTol)) << what;
    }
}

// A placement composed from an origin, turns and scales decomposes into the same parts, and
// a placement multiplied by a move m carries every body of the child by m after the placement.
TEST_P(AnimRigTest, PlacementsComposeAndMove) {
    BagAnim* a = scene->child() ? scene->child() : scene->root();
    Drawn drawn{*scene};
    const int f = scene->lastFrame();
    const BtPoint origin = scene->rig().childOrigin + BtPoint(1, 2, 3);
    const BtPoint angles = scene->rig().childTurn + BtPoint(0.1f, -0.2f, 0.3f);
    const BtPoint scale(1.5f, 0.5f, 2.0f);
    a->setTransform(origin, angles, scale);
    BtPoint o, t, s;
    a->decomposeTransform(o, t, s);
    EXPECT_TRUE(near(o, origin, kTol));
    EXPECT_TRUE(near(s, scale, kTol));
    BtCoordSystem again, placed;
    BagComposeCoordSystem(again, o, t, s);
    a->transform(placed);
    EXPECT_TRUE(near(again, placed, kTol));

    a->setTransform(rigtest::rigMove(scene->rig().childOrigin, scene->rig().childTurn));
    const BtCoordSystem m = rigtest::rigMove(BtPoint(0.5f, -1, 2), BtPoint(0.3f, 0.2f, -0.4f));
    drawn.pose(f);
    const BtPoint p(1, 2, 3);
    BtPoint before, after;
    BtCoordSystem world;
    a->currentWorldTransform(world);
    before = through(p, world);
    a->multiplyTransform(m);
    a->currentWorldTransform(world);
    after = through(p, world);
    BtCoordSystem hang;
    if (a != scene->root()) a->parentBodyTransform(hang, false);
    else hang.setDiagonal(1.0f);
    // p·placement·m·hang: the move acts in the hang body's space, after the placement.
    BtCoordSystem inv;
    inv.setInverseOrthogonal(hang);
    EXPECT_TRUE(near(after, through(through(through(before, inv), m), hang), kTol));
}

// Bodies of several animations measured from the root: their globals, box corners, bounding
// box and centroids are the drawn ones, at the current frames and at another frame asked by
// number, whatever the current frames are.
TEST_P(AnimRigTest, TreeQueriesMeasureTheDrawnBodies) {
    BagAnim* a = scene->root();
    Drawn drawn{*scene};
    const int now = scene->firstFrame() + 4;
    const int asked = scene->lastFrame();
    std::vector<BagAnimBody_t> entries = {{a, scene->pelvis()}, {a, scene->hand()}, {a, scene->prop()}};
    if (scene->child()) entries.push_back({scene->child(), scene->childPelvis()});
    BtDArray<BagAnimBody_t> bodies;
    BtList<BagAnim*> anims;
    BtList<BagBody*> bodyList;
    for (const auto& e : entries) {
        bodies.append(e);
        anims.append(e.animation);
        bodyList.append(e.body);
    }
    auto drawnGlobals = [&](int f, std::vector<BtCoordSystem>& out) {
        drawn.pose(f);
        out.clear();
        for (const auto& e : entries)
            out.push_back(e.animation == a ? e.body->poseGlobal : productOf(e.body->poseGlobal, drawn.childToRoot()));
    };
    for (int f : {now, asked}) {
        if (scene->child() && !scene->childHasFrame(f)) GTEST_SKIP() << "the child has no frame " << f;
    }
    std::vector<BtCoordSystem> atAsked, atNow;
    drawnGlobals(asked, atAsked);
    drawnGlobals(now, atNow);  // the current frames stay at now from here on

    BtDArray<BtCoordSystem> globals;
    BtDArray<bool> valid;
    a->bodyGlobalTransforms(globals, valid, bodies);
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_TRUE(valid.data[i] && near(globals.data[i], atNow[i], kTol)) << "now, entry " << i;
    a->bodyGlobalTransformsAtFrame(globals, valid, bodies, a, asked);
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_TRUE(valid.data[i] && near(globals.data[i], atAsked[i], kTol)) << "asked, entry " << i;

    BtDArray<BtPoint> corners, box;
    a->bodyBoxCornersAtFrame(corners, bodies, a, asked);
    ASSERT_EQ(corners.count, 8 * static_cast<int>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        BagBody* b = entries[i].body;
        EXPECT_TRUE(near(corners.data[8 * i], through(BtPoint(b->minX, b->minY, b->minZ), atAsked[i]), kTol)) << i;
        EXPECT_TRUE(near(corners.data[8 * i + 7], through(BtPoint(b->maxX, b->maxY, b->maxZ), atAsked[i]), kTol)) << i;
    }
    ASSERT_TRUE(a->boundingBoxAtFrame(box, bodies, a, asked));
    for (int i = 0; i < corners.count; ++i)
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(corners.data[i][c], box.data[0][c] - kTol);
            EXPECT_LE(corners.data[i][c], box.data[7][c] + kTol);
        }
    a->bodyBoxCorners(corners, bodies);
    EXPECT_TRUE(near(corners.data[0], through(BtPoint(entries[0].body->minX, entries[0].body->minY, entries[0].body->minZ), atNow[0]), kTol));

    BtPoint meanAsked, meanNow, centresAsked;
    for (size_t i = 0; i < entries.size(); ++i) {
        meanAsked = meanAsked + originOf(atAsked[i]);
        meanNow = meanNow + originOf(atNow[i]);
        centresAsked = centresAsked + through(boundsCentre(entries[i].body), atAsked[i]);
    }
    const float n = static_cast<float>(entries.size());
    meanAsked = BtPoint(meanAsked.x / n, meanAsked.y / n, meanAsked.z / n);
    meanNow = BtPoint(meanNow.x / n, meanNow.y / n, meanNow.z / n);
    centresAsked = BtPoint(centresAsked.x / n, centresAsked.y / n, centresAsked.z / n);
    BtPoint c;
    bool ok = false;
    a->bodyOriginsCentroidAtFrame(c, anims, bodyList, asked, ok);
    EXPECT_TRUE(ok && near(c, meanAsked, kTol));
    a->bodyCentresCentroidAtFrame(c, anims, bodyList, asked, ok);
    EXPECT_TRUE(ok && near(c, centresAsked, kTol));
    a->bodyOriginsCentroid(c, anims, bodyList, ok);
    EXPECT_TRUE(ok && near(c, meanNow, kTol));
}

// The pelvis's global in its own animation at a frame (trusted by MeasuredGlobalsAreTheDrawnOnes).
BtCoordSystem pelvisAt(const RigScene& scene, int f) {
    BtCoordSystem g;
    scene.root()->bodyGlobalTransformAtFrameNumber(g, scene.pelvis(), f);
    return g;
}

BtCoordSystem mapAt(const RigScene& scene, BagBody* body, int f) {
    BtCoordSystem m;
    BagMappedBodyCoordSystem(m, scene.root()->motionFrame(f), scene.root()->mapping(), body);
    return m;
}

// A move given in the model's space moves the body's global by exactly the move at every
// frame of the range (under posed parents too) and leaves the frames outside it; a turn made
// to act about the body's origin keeps that origin; a move in the body-map space lands between
// the motion and the base; a coordinate system set at a frame is the body map's there.
TEST_P(AnimRigTest, MovesOverFramesLandWhereTheySay) {
    BagAnim* a = scene->root();
    BagBody* pelvis = scene->pelvis();
    const int first = scene->firstFrame() + 1, last = scene->lastFrame() - 1;
    const BtCoordSystem m = rigtest::rigMove(BtPoint(0.5f, -1, 2), BtPoint(0.3f, 0.2f, -0.4f));
    std::vector<BtCoordSystem> before;
    for (int f = scene->firstFrame(); f <= scene->lastFrame(); ++f) before.push_back(pelvisAt(*scene, f));
    a->transformBodyInModelSpaceOverFrames(pelvis, m, first, last, false);
    for (int f = scene->firstFrame(); f <= scene->lastFrame(); ++f) {
        const BtCoordSystem& was = before[static_cast<size_t>(f - scene->firstFrame())];
        const BtCoordSystem want = f >= first && f <= last ? productOf(was, m) : was;
        EXPECT_TRUE(near(pelvisAt(*scene, f), want, kTol)) << "model space, frame " << f;
    }

    // A turn about the pelvis's origin at one frame keeps the origin there.
    const int f = first + 2;
    const BtCoordSystem at = pelvisAt(*scene, f);
    BtCoordSystem pivoted;
    BagPivotCoordSystem(pivoted, rigtest::rigMove(BtPoint(), BtPoint(0.1f, 0.7f, -0.2f)), originOf(at));
    EXPECT_TRUE(near(through(originOf(at), pivoted), originOf(at), kTol));
    a->transformBodyInModelSpaceOverFrames(pelvis, pivoted, f, f, true);
    EXPECT_TRUE(near(originOf(pelvisAt(*scene, f)), originOf(at), kTol));

    // In the body-map space: the motion, then m, then the base and the parents.
    const BtCoordSystem mapBefore = mapAt(*scene, pelvis, f);
    // The global is diag(s)·M·B·P: B·P is what stands after the scale and the motion.
    BtCoordSystem restOfIt, mapInverse;
    mapInverse.setRigidInverse(mapBefore);
    const float sc = pelvis->bodyScale;
    BtCoordSystem scaleInverse;
    scaleInverse.setDiagonal(1.0f);
    scaleInverse.scaleLocal(1 / sc, 1 / sc, 1 / sc);
    restOfIt.setProduct(productOf(mapInverse, scaleInverse), pelvisAt(*scene, f));
    a->transformBodyOverFrames(pelvis, m, f, f, false);
    BtCoordSystem scaleOnly;
    scaleOnly.setDiagonal(1.0f);
    scaleOnly.scaleLocal(sc, sc, sc);
    EXPECT_TRUE(near(pelvisAt(*scene, f), productOf(productOf(productOf(scaleOnly, mapBefore), m), restOfIt), kTol));
    EXPECT_TRUE(near(mapAt(*scene, pelvis, f), productOf(mapBefore, m), kTol));
    a->multiplyBodyOverFrames(pelvis, m, f, f);
    EXPECT_TRUE(near(mapAt(*scene, pelvis, f), productOf(productOf(mapBefore, m), m), kTol));

    const BtCoordSystem cs = rigtest::rigMove(BtPoint(1, 2, 3), BtPoint(-0.3f, 0.4f, 0.5f));
    a->setBodyCoordSystemAtFrame(pelvis, cs, f, false);
    EXPECT_TRUE(near(mapAt(*scene, pelvis, f), cs, kTol));
}

// The reflected pose is the next step of the path: from b it turns and moves as from a to b.
TEST_P(AnimRigTest, ReflectedPoseRepeatsTheStep) {
    const BtCoordSystem pa = pelvisAt(*scene, scene->firstFrame());
    const BtCoordSystem pb = pelvisAt(*scene, scene->firstFrame() + 3);
    BtCoordSystem pc;
    BagReflectCoordSystem(pc, pa, pb);
    BtMatrix3x3 ra, rb, rc, t, stepAB, stepBC;
    pa.getRotation(&ra);
    pb.getRotation(&rb);
    pc.getRotation(&rc);
    t.setTranspose(ra);
    stepAB.setProduct(t, rb);
    t.setTranspose(rb);
    stepBC.setProduct(t, rc);
    // The turn of a step is a turn of rigid frames (the smoothing hands it body-map systems);
    // a scaled body's global scales its rows.
    if (scene->rig().bodyScale.x == 1.0f) {
        EXPECT_TRUE(nearMatrix(stepBC, stepAB));
    }
    EXPECT_TRUE(near(originOf(pc) - originOf(pb), originOf(pb) - originOf(pa), kTol));
}

// Frames interpolated between two frames put the body, relative to its parent, on the path
// between its poses there; re-timing without a curve keeps every pose; smoothing, warping and
// spreading key-frame changes keep the globals at the frames they keep.
TEST_P(AnimRigTest, InBetweensFollowThePathAndEndsStay) {
    BagAnim* a = scene->root();
    BagBody* pelvis = scene->pelvis();
    const BaReadOnlyBodyMapWrapper view(a->mapping()->bodyMap(pelvis->bodyId), &a->mapping()->held);
    const int fa = scene->firstFrame() + 1, fb = scene->firstFrame() + 7;
    std::vector<BtCoordSystem> maps, globals;
    for (int f = scene->firstFrame(); f <= scene->lastFrame(); ++f) {
        maps.push_back(mapAt(*scene, pelvis, f));
        globals.push_back(pelvisAt(*scene, f));
    }
    auto mapWas = [&](int f) { return maps[static_cast<size_t>(f - scene->firstFrame())]; };
    auto globalWas = [&](int f) { return globals[static_cast<size_t>(f - scene->firstFrame())]; };

    BaMotion retimed(*scene->motion());
    ASSERT_TRUE(a->retimeFrames(&retimed, nullptr, false, fa, fb, nullptr, nullptr, nullptr));
    for (int f = fa; f <= fb; ++f) {
        BtCoordSystem m;
        BagMappedBodyCoordSystem(m, retimed.findFrame(f), a->mapping(), pelvis);
        EXPECT_TRUE(near(m, mapWas(f), kTol)) << "retimed frame " << f;
    }

    BaMotion smoothed;
    ASSERT_TRUE(a->smoothMotion(&smoothed, pelvis, false, fa, fb, 2, nullptr, nullptr));
    for (int f : {fa, fa + 1, fb - 1, fb}) {
        BtCoordSystem m;
        BagMappedBodyCoordSystem(m, smoothed.findFrame(f), a->mapping(), pelvis);
        EXPECT_TRUE(near(m, mapWas(f), kTol)) << "smoothed end frame " << f;
    }

    // Warping onto a motion moved by one constant change gives back the own poses.
    BaMotion moved(*scene->motion());
    const BtCoordSystem shift = rigtest::rigMove(BtPoint(0.2f, 0.1f, -0.3f));
    for (int f = scene->firstFrame(); f <= scene->lastFrame(); ++f)
        BaSetBodyCoordSystem(0.1f, productOf(mapWas(f), shift), *moved.findFrame(f), view, nullptr,
                             BaSolveOptions{false, true, 0.1f});
    a->warpBodyBetween(&moved, fa, fb, view, 1, nullptr);
    for (int f = fa; f <= fb; ++f) EXPECT_TRUE(near(pelvisAt(*scene, f), globalWas(f), kTol)) << "warped " << f;

    BagInterpolateBodyBetween(scene->motion(), fa, fb, view, nullptr);
    for (int f = fa; f <= fb; ++f) {
        const float w = static_cast<float>(f - fa) / static_cast<float>(fb - fa);
        EXPECT_TRUE(near(mapAt(*scene, pelvis, f), BtCoordSystemLerp(mapWas(fa), mapWas(fb), w), kTol))
            << "interpolated " << f;
    }
    EXPECT_TRUE(near(pelvisAt(*scene, fa), globalWas(fa), kTol));
    EXPECT_TRUE(near(pelvisAt(*scene, fb), globalWas(fb), kTol));

    // Key-frame edits spread: the edited key frames keep their edited globals.
    const BaMotion base(*scene->motion());
    a->transformBodyInModelSpaceOverFrames(pelvis, rigtest::rigMove(BtPoint(0, 1, 0)), fa, fa, false);
    a->transformBodyInModelSpaceOverFrames(pelvis, rigtest::rigMove(BtPoint(0, 1, 0)), fb, fb, false);
    const BtCoordSystem keyA = pelvisAt(*scene, fa), keyB = pelvisAt(*scene, fb);
    BtDArray<int> keys;
    keys.append(fa);
    keys.append(fb);
    BtList<BagBody*> bodies;
    bodies.append(pelvis);
    EXPECT_TRUE(a->spreadKeyFrameChanges(&base, keys, bodies, 1));
    EXPECT_TRUE(near(pelvisAt(*scene, fa), keyA, kTol));
    EXPECT_TRUE(near(pelvisAt(*scene, fb), keyB, kTol));
}

// Posing draws every body at diag(s)·M·B·P with M its motion transform; without a frame every
// body is drawn at rest, and the static measures (global, origin, centre, point and turn to
// local and back) are that rest pose.
TEST_P(AnimRigTest, PoseAndRestMeasuresAreTheDrawnOnes) {
    BagAnim* a = scene->root();
    const int f = scene->firstFrame() + 5;
    a->setFrame(f);
    a->applyFrame(a->motionFrame(f));
    for (BagBody* b : rootBodies()) {
        BtCoordSystem m, scaled, parent;
        if (!a->bodyMotionTransform(m, b, a->motionFrame(f))) m.setDiagonal(1.0f);
        BtCoordSystem viaMapping;
        BagMappedBodyCoordSystem(viaMapping, a->motionFrame(f), a->mapping(), b);
        EXPECT_TRUE(near(m, viaMapping, kTol));
        scaled.setDiagonal(1.0f);
        scaled.scaleLocal(b->bodyScale, b->bodyScale, b->bodyScale);
        // Body 0's posed global is the reference body's frame, which places the model.
        parent = b->parentBody ? b->parentBody->poseGlobal : BtCoordSystem::identity;
        EXPECT_TRUE(near(b->poseGlobal, productOf(productOf(productOf(scaled, m), b->base), parent), kTol)) << b->bodyId;
        BtCoordSystem byId;
        a->bodyGlobalTransformById(byId, b->bodyId, false);
        EXPECT_TRUE(near(byId, b->poseGlobal, kTol)) << b->bodyId;
    }

    a->applyFrame(nullptr);
    const BtPoint p(-0.4f, 0.9f, 1.3f);
    for (BagBody* b : rootBodies()) {
        const BtCoordSystem& rest = b->poseGlobal;
        // The free functions answer in the model's own frame: the drawn global without the
        // reference body's frame.
        const BtCoordSystem restInModel = productOf(rest, scene->referenceInverse());
        BtCoordSystem g;
        BagBodyGlobalCoordSystemInto(g, b);
        EXPECT_TRUE(near(g, restInModel, kTol)) << b->bodyId;
        BtPoint q, back;
        a->bodyOrigin(q, b);
        EXPECT_TRUE(near(q, originOf(rest), kTol));
        a->bodyCentre(q, b);
        EXPECT_TRUE(near(q, through(boundsCentre(b), rest), kTol));
        BagBodyPointToGlobal(q, b, p);
        EXPECT_TRUE(near(q, through(p, restInModel), kTol));
        BagBodyPointToLocal(back, b, q);
        EXPECT_TRUE(near(back, p, kTol));
        BtMatrix3x3 turn, local, restRotation, r;
        rigtest::rigMove(BtPoint(), BtPoint(-0.6f, 0.1f, 0.4f)).getRotation(&turn);
        BagBodyRotationToLocal(local, b, turn);
        restInModel.getRotation(&restRotation);
        r.setProduct(local, restRotation);
        EXPECT_TRUE(nearMatrix(r, turn)) << b->bodyId;
    }
}

// Key frames filled from an own motion with a gap put the body, relative to its parent, on the
// path between the key poses; a tree interpolated or splined between two frames does the same
// for every body of the tree.
TEST_P(AnimRigTest, FilledFramesFollowThePathBetweenKeys) {
    BagAnim* a = scene->root();
    BagBody* top = scene->movableRoot();
    const int fa = scene->firstFrame() + 2, fb = scene->firstFrame() + 6;
    // The mapped bodies of the top's tree, and whether each turns on one DOF per axis (as every
    // body map of a mapping file does: the pose solver the spline writes through needs that).
    std::vector<BagBody*> tree;
    std::vector<bool> threeTurns;
    for (BagBody* b : rootBodies()) {
        const BaUnlockedBodyMap* map = a->mapping()->bodyMap(b->bodyId);
        bool under = false;
        for (const BagBody* up = b; up && !under; up = up->parentBody) under = up == top;
        if (!map || !under) continue;
        int turns = 0;
        for (int i = 0; i < map->count; ++i) turns += map->data[i]->isRotation() ? 1 : 0;
        tree.push_back(b);
        threeTurns.push_back(turns == 3);
    }
    auto mapIn = [&](const BaMotion& motion, BagBody* b, int f) {
        BtCoordSystem m;
        BagMappedBodyCoordSystem(m, motion.findFrame(f), a->mapping(), b);
        return m;
    };
    const BaMotion original(*scene->motion());

    BaMotion gappy(original);
    for (int f = fa + 1; f < fb; ++f) gappy.deleteFrame(f, false);
    a->setMotion(&gappy);
    BaMotion filled;
    ASSERT_TRUE(a->fillKeyFramesLinear(scene->firstFrame(), scene->lastFrame(), &filled, nullptr, nullptr));
    a->setMotion(scene->motion());
    for (int f = fa; f <= fb; ++f) {
        ASSERT_NE(filled.findFrame(f), nullptr) << f;
        const float w = static_cast<float>(f - fa) / static_cast<float>(fb - fa);
        for (BagBody* b : rootBodies())
            EXPECT_TRUE(near(mapIn(filled, b, f), BtCoordSystemLerp(mapIn(original, b, fa), mapIn(original, b, fb), w), kTol))
                << "filled " << f << " body " << b->bodyId;
    }

    BaMotion between(original);
    BagInterpolateBodyTreeBetween(top, &between, a->mapping(), fa, fb, true, nullptr);
    BaMotion splined(original);
    BtDArray<int> keys;
    keys.append(fa);
    keys.append(fb);
    BagSplineBodyTree(top, &splined, a->mapping(), keys, true);
    for (int f = fa; f <= fb; ++f) {
        const float w = static_cast<float>(f - fa) / static_cast<float>(fb - fa);
        for (size_t i = 0; i < tree.size(); ++i) {
            BagBody* b = tree[i];
            const BtCoordSystem want = BtCoordSystemLerp(mapIn(original, b, fa), mapIn(original, b, fb), w);
            EXPECT_TRUE(near(mapIn(between, b, f), want, kTol)) << "between " << f << " body " << b->bodyId;
            if (threeTurns[i]) {
                EXPECT_TRUE(near(mapIn(splined, b, f), want, kTol)) << "splined " << f << " body " << b->bodyId;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RigTable, AnimRigTest, ::testing::ValuesIn(testrigs::allRigs()), testrigs::RigName());
INSTANTIATE_TEST_SUITE_P(RigTable, AnimChildRigTest, ::testing::ValuesIn(testrigs::rigsWithChildren()),
                         testrigs::RigName());

}  // namespace
