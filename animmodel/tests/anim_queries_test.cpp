// Spatial queries on animated models: global coordinate systems, points between spaces,
// bounds, centroids over a tree of animations and the deformed geometry of a body.
#include "animmodel/anim_queries.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"
#include "mapping/anim_mapping.h"
#include "mapping/motion.h"
#include "scene/body.h"
#include "scene/body_hierarchy.h"
#include "scene/model.h"
#include "scene/polygon.h"
#include "scene/vertex.h"

using namespace animtest;

namespace {

// Compares all sixteen entries one by one, so a failure names the row and column that differ; the
// default tolerance of 1e-4 is tightened or loosened by the tests that pass their own.
void expectNear(const BtCoordSystem& a, const BtCoordSystem& b, float tolerance = 1e-4f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
}

// Checks each coordinate on its own rather than a distance, so each axis must fall within the
// tolerance.
void expectNear(const BtPoint& a, const BtPoint& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Returns the carried point by value so that expected points can be written inline, as in
// through(g, BtPoint(-1, -1, -1)).
BtPoint through(const BtCoordSystem& m, const BtPoint& p) {
    BtPoint out;
    BtTransformPoint(&out, p, m);
    return out;
}

// One animation over the shared test model and mapping and a motion keyed only at the given
// frames; with the default keys {1, 2, 3, 5}, frame 4 is absent, which the tests use as the
// missing frame.
struct Rig {
    std::unique_ptr<BagModel> model = makeModel();
    std::unique_ptr<BaAnimMapping> mapping = makeMapping();
    std::unique_ptr<BaMotion> motion;
    BagAnim anim;

    // The motion is built in the initializer list, and the three setters run in the body, where
    // model, mapping and motion already exist.
    explicit Rig(std::initializer_list<int> frames = {1, 2, 3, 5}) : motion(makeMotion(frames)) {
        anim.setModel(model.get());
        anim.setMapping(mapping.get());
        anim.setMotion(motion.get());
    }
    BagBody* body(int id) { return model->body(id); }
    // The reference answer the tests compare with: the body's global posed through the mapping by
    // the motion's frame with that number.
    BtCoordSystem globalAt(int frame, int bodyId) {
        BtCoordSystem g;
        BagBodyGlobalCoordSystemAt(g, motion->findFrame(frame), mapping.get(), body(bodyId));
        return g;
    }
};

// ---------------------------------------------------------------- one body

TEST(AnimQueries, GlobalCoordSystemIntoEqualsTheGlobalAtAFrameForEveryBody) {
    Rig rig;
    // Run once with frame 2 and once with a null frame, so both the posed path and the unmapped
    // path fill the tables.
    for (const BaFrame* frame :
         {static_cast<const BaFrame*>(rig.motion->findFrame(2)), static_cast<const BaFrame*>(nullptr)}) {
        // Both tables are indexed by body id and sized to the model's body count; done starts all
        // false, which marks an entry as not yet filled.
        BtDArray<BtCoordSystem> globals(rig.model->bodies.count);
        BtDArray<bool> done(rig.model->bodies.count, false);
        // The head first: its ancestors are filled on the way.
        rig.anim.globalCoordSystemInto(rig.body(kHead), frame, globals, done);
        // Asking for the head marks pelvis and spine as done too, while the static body, which is
        // off that chain, stays unfilled.
        EXPECT_TRUE(done.data[kPelvis] && done.data[kSpine] && done.data[kHead]);
        EXPECT_FALSE(done.data[kStatic]);
        // Every id from 0 to kProp is asked again, including the entries already filled, and each
        // must still match the per-body reference.
        for (int id = 0; id <= kProp; ++id) {
            SCOPED_TRACE(id);
            rig.anim.globalCoordSystemInto(rig.body(id), frame, globals, done);
            BtCoordSystem expected;
            BagBodyGlobalCoordSystemAt(expected, frame, rig.mapping.get(), rig.body(id));
            expectNear(globals.data[id], expected);
        }
    }
    // A body beyond the tables is passed over.
    BtDArray<BtCoordSystem> small(2);
    BtDArray<bool> done(2, false);
    rig.anim.globalCoordSystemInto(rig.body(kHead), nullptr, small, done);
    EXPECT_FALSE(done.data[1]);
}

TEST(AnimQueries, GlobalAtAFrameNumber) {
    Rig rig;
    BtCoordSystem out, expected;
    // Frame 3 is keyed, so the posed global is expected.
    rig.anim.bodyGlobalTransformAtFrameNumber(out, rig.body(kHead), 3);
    expectNear(out, rig.globalAt(3, kHead));
    // A missing frame poses the mapped bodies as unmapped.
    rig.anim.bodyGlobalTransformAtFrameNumber(out, rig.body(kHead), 4);
    BagBodyGlobalCoordSystemAt(expected, nullptr, rig.mapping.get(), rig.body(kHead));
    expectNear(out, expected);
    // Without mapping, or without motion, the static global.
    BagBodyGlobalCoordSystem(rig.body(kHead), expected);
    // Built with a model and a motion but no mapping; the next animation has a model and a mapping
    // but no motion.
    BagAnim unmapped;
    unmapped.setModel(rig.model.get());
    unmapped.setMotion(rig.motion.get());
    unmapped.bodyGlobalTransformAtFrameNumber(out, rig.body(kHead), 3);
    expectNear(out, expected);
    BagAnim still;
    still.setModel(rig.model.get());
    still.setMapping(rig.mapping.get());
    still.bodyGlobalTransformAtFrameNumber(out, rig.body(kHead), 3);
    expectNear(out, expected);

    BtPoint p;
    // The point goes through kScaled's full global, scale included, so the same global carries it
    // as in the reference.
    rig.anim.bodyPointToGlobalAtFrameNumber(p, rig.body(kScaled), BtPoint(1, 2, 3), 2);
    expectNear(p, through(rig.globalAt(2, kScaled), BtPoint(1, 2, 3)));
}

TEST(AnimQueries, PointsAndRotationsBetweenBodyAndModel) {
    Rig rig;
    // Frame 5 is the last key of the default motion.
    const BaFrame* frame = rig.motion->findFrame(5);
    for (int id : {kPelvis, kHead, kScaled, kProp}) {
        SCOPED_TRACE(id);
        const BtPoint p(0.5f, -2.0f, 3.0f);
        BtPoint g, back;
        BagBodyPointToGlobal(g, rig.body(id), p);
        BagBodyPointToLocal(back, rig.body(id), g);
        // The looser 1e-3 absorbs rounding through the scaled body.
        expectNear(back, p, 1e-3f);
        BagBodyPointToGlobalAt(g, frame, rig.mapping.get(), rig.body(id), p);
        expectNear(g, through(rig.globalAt(5, id), p), 1e-3f);
        BagBodyPointToLocalAt(back, frame, rig.mapping.get(), rig.body(id), g);
        expectNear(back, p, 1e-3f);

        // A rotation equal to the body's global one comes out as the identity.
        BtMatrix3x3 r, local, identity;
        // Converting the body's own global rotation into its local space must cancel it exactly,
        // at a frame and at rest alike.
        rig.globalAt(5, id).getRotation(&r);
        BagBodyRotationToLocalAt(local, frame, rig.mapping.get(), rig.body(id), r);
        identity.setDiagonal(1.0f);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(local.m[i][j], identity.m[i][j], 1e-4f);
        BtCoordSystem s;
        BagBodyGlobalCoordSystem(rig.body(id), s);
        s.getRotation(&r);
        BagBodyRotationToLocal(local, rig.body(id), r);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(local.m[i][j], identity.m[i][j], 1e-4f);
    }
    BtPoint angles;
    // A read-only view of the pelvis body map, with no second map to consult.
    BaReadOnlyBodyMapWrapper pelvis(rig.mapping->bodyMap(kPelvis), nullptr);
    BagBodyRotationAnglesAt(angles, frame, pelvis);
    // The angles are read straight from the frame's values, not recovered from a posed matrix;
    // with a null frame they come out zero.
    EXPECT_FLOAT_EQ(angles.x, frame->valueAt(3));
    EXPECT_FLOAT_EQ(angles.z, frame->valueAt(5));
    BagBodyRotationAnglesAt(angles, nullptr, pelvis);
    EXPECT_EQ(angles.x, 0.0f);
}

TEST(AnimQueries, OriginsAndCentresNowAndAtAFrame) {
    Rig rig;
    // Seeded with 9s and ok with true, so the failing call below can be seen to clear ok and leave
    // out unwritten.
    BtPoint out(9, 9, 9);
    bool ok = true;
    rig.anim.setFrame(4);  // no frame 4
    rig.anim.bodyOriginAtCurrentFrame(out, rig.body(kHead), ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(out.x, 9.0f);
    // With holdMode 1, the missing frame 4 falls back to frame 3, the latest key before it, so the
    // same query now succeeds.
    rig.anim.holdMode = 1;  // frame 3 held
    rig.anim.bodyOriginAtCurrentFrame(out, rig.body(kHead), ok);
    EXPECT_TRUE(ok);
    expectNear(out, through(rig.globalAt(3, kHead), BtPoint(0, 0, 0)));

    // A body without geometry has the box -1..1: its centre is its origin.
    rig.anim.bodyCentreAtFrameNumber(out, rig.body(kHead), 5);
    expectNear(out, through(rig.globalAt(5, kHead), BtPoint(0, 0, 0)));
    // Frame number -1 gives the same origin as the unposed bodyOrigin.
    rig.anim.bodyOriginAtFrameNumber(out, rig.body(kHead), -1);
    BtPoint still;
    rig.anim.bodyOrigin(still, rig.body(kHead));
    expectNear(out, still);
    BtPoint local;
    rig.anim.bodyPointToLocalAtFrameNumber(local, rig.body(kHead), through(rig.globalAt(2, kHead), BtPoint(1, 1, 1)),
                                           2);
    expectNear(local, BtPoint(1, 1, 1), 1e-3f);
    // The current frame is still 4 held to 3, so the inverse of the frame-3 global brings the
    // point back to (2, 0, 0).
    rig.anim.bodyPointToLocalAtCurrentFrame(local, rig.body(kHead), through(rig.globalAt(3, kHead), BtPoint(2, 0, 0)),
                                            ok);
    EXPECT_TRUE(ok);
    expectNear(local, BtPoint(2, 0, 0), 1e-3f);
}

// ---------------------------------------------------------------- several bodies

TEST(AnimQueries, GlobalTransformsOfPairsCarriedThroughAScaledPlacement) {
    // Two independent rigs; the child is hung on the parent's spine body through addChild with -1
    // as its second argument.
    Rig parent;
    Rig child;
    ASSERT_TRUE(parent.anim.addChild(&child.anim, -1, kSpine));
    // The child's placement scales by 2: a rigid inverse would carry points wrongly.
    BtCoordSystem placement;
    // The w entry is set back to 1 after setDiagonal so that the matrix is a plain affine scale of
    // 2 with the origin moved by 1 along x.
    placement.setDiagonal(2.0f);
    placement.m[3][3] = 1.0f;
    placement.setOrigin(BtPoint(1, 0, 0));
    child.anim.setTransform(placement);
    // Only the parent's frame is set; the child's frame follows from it and its offset.
    parent.anim.setFrame(2);

    BtDArray<BagAnimBody_t> pairs;
    pairs.append({&parent.anim, parent.body(kHead)});
    pairs.append({&child.anim, child.body(kPelvis)});
    pairs.append({&parent.anim, parent.body(kHead)});  // asked twice: both filled
    BtDArray<BtCoordSystem> out;
    BtDArray<bool> valid;
    // Asked of the child, so every result is expressed in the child's space.
    child.anim.bodyGlobalTransforms(out, valid, pairs);
    ASSERT_EQ(out.count, 3);
    EXPECT_TRUE(valid.data[0] && valid.data[1] && valid.data[2]);
    // Into the child's space: the parent's head through the inverse of the child's world.
    BtCoordSystem world, inverse, expected;
    child.anim.currentWorldTransform(world);
    // An affine inverse is used because the placement scales; an orthogonal inverse would leave
    // the factor 2 in.
    inverse.setInverseAffine(world);
    expected.setProduct(parent.globalAt(2, kHead), inverse);
    expectNear(out.data[0], expected, 1e-3f);
    expectNear(out.data[2], expected, 1e-3f);
    // The child's own body stays in its own space; child frame 2 - 0 = 2.
    expectNear(out.data[1], child.globalAt(2, kPelvis), 1e-3f);

    // Without a current motion frame a group is left out.
    parent.anim.setFrame(4);
    // Parent frame 4 is not keyed and, with offset 0, neither is the child's frame 4, so every
    // pair is reported invalid, the child's own pelvis included.
    child.anim.bodyGlobalTransforms(out, valid, pairs);
    EXPECT_FALSE(valid.data[0] || valid.data[1] || valid.data[2]);

    // At a frame numbered in the parent's numbering, with the child 1 frame behind.
    child.anim.setFrameOffset(1);
    // With offset 1, parent frame 3 becomes child frame 3 - 1 = 2, keyed in the child's motion;
    // this time the results are in the parent's space.
    parent.anim.setFrame(3);
    parent.anim.bodyGlobalTransformsAtFrame(out, valid, pairs, &parent.anim, 3);
    EXPECT_TRUE(valid.data[0] && valid.data[1]);
    expectNear(out.data[0], parent.globalAt(3, kHead), 1e-3f);
    BtCoordSystem carry;
    // The child's pelvis is carried into the parent's space by the child-to-parent transform at
    // the current frames.
    parent.anim.transformFromAtCurrentFrames(carry, &child.anim);
    expected.setProduct(child.globalAt(2, kPelvis), carry);
    expectNear(out.data[1], expected, 1e-3f);
    parent.anim.removeChild(&child.anim);
}

TEST(AnimQueries, BoxCornersAndBoundingBox) {
    Rig rig;
    rig.anim.setFrame(1);
    BtDArray<BagAnimBody_t> pairs;
    pairs.append({&rig.anim, rig.body(kProp)});
    BtDArray<BtPoint> corners;
    rig.anim.bodyBoxCorners(corners, pairs);
    ASSERT_EQ(corners.count, 8);
    // Without geometry, the box -1..1 at the body's global.
    const BtCoordSystem g = rig.globalAt(1, kProp);
    // Corner 0 is the box's minimum corner and corner 7 its maximum, each carried by the body's
    // global.
    expectNear(corners.data[0], through(g, BtPoint(-1, -1, -1)));
    expectNear(corners.data[7], through(g, BtPoint(1, 1, 1)));

    BtDArray<BtPoint> box;
    // Frame numbers here are in the numbering of the animation passed, which is the rig itself.
    ASSERT_TRUE(rig.anim.boundingBoxAtFrame(box, pairs, &rig.anim, 5));
    ASSERT_EQ(box.count, 8);
    rig.anim.bodyBoxCornersAtFrame(corners, pairs, &rig.anim, 5);
    // Every posed corner must lie within the bounding box, read as minimum at entry 0 and maximum
    // at entry 7.
    for (int i = 0; i < corners.count; ++i) {
        EXPECT_GE(corners.data[i].x, box.data[0].x - 1e-5f);
        EXPECT_LE(corners.data[i].z, box.data[7].z + 1e-5f);
    }
    // Frame 4 is unkeyed, so no box is produced.
    EXPECT_FALSE(rig.anim.boundingBoxAtFrame(box, pairs, &rig.anim, 4));
}

TEST(AnimQueries, CentroidsLeaveOutBodiesWithoutAFrame) {
    Rig rig;
    BtList<BagAnim*> anims;
    BtList<BagBody*> bodies;
    for (int id : {kPelvis, kHead}) {
        anims.append(&rig.anim);
        bodies.append(rig.body(id));
    }
    // Seeded with 7s so that failing calls can be seen to leave out unwritten.
    BtPoint out(7, 7, 7);
    bool ok = false;
    rig.anim.bodyOriginsCentroidAtFrame(out, anims, bodies, 2, ok);
    EXPECT_TRUE(ok);
    BtPoint a = through(rig.globalAt(2, kPelvis), BtPoint(0, 0, 0));
    BtPoint b = through(rig.globalAt(2, kHead), BtPoint(0, 0, 0));
    expectNear(out, BtPoint((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2));
    // Bodies without geometry have their box centred on their origin, so the centre centroid
    // equals the origin centroid.
    rig.anim.bodyCentresCentroidAtFrame(out, anims, bodies, 2, ok);
    expectNear(out, BtPoint((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2));

    out = BtPoint(7, 7, 7);
    rig.anim.bodyOriginsCentroidAtFrame(out, anims, bodies, 4, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(out.x, 7.0f);

    // The current-frame forms read the animation's own frame instead of a number.
    rig.anim.setFrame(3);
    rig.anim.bodyOriginsCentroid(out, anims, bodies, ok);
    EXPECT_TRUE(ok);
    a = through(rig.globalAt(3, kPelvis), BtPoint(0, 0, 0));
    b = through(rig.globalAt(3, kHead), BtPoint(0, 0, 0));
    expectNear(out, BtPoint((a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2));
    // Without hold mode, frame 4 has no key, so the centroid fails.
    rig.anim.setFrame(4);
    out = BtPoint(7, 7, 7);
    rig.anim.bodyCentresCentroid(out, anims, bodies, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(out.x, 7.0f);
}

TEST(AnimQueries, CentroidsOverATreeMatchThePointsOfEachPair) {
    // Root, a child on the root's spine one frame behind, and a grandchild on the child as a
    // whole, each placed apart: the centroid is the mean of each pair's point carried into
    // the root's space, at a frame and now.
    Rig root({1, 2, 3, 4, 5});
    Rig child({1, 2, 3, 4, 5});
    Rig grandchild({1, 2, 3, 4, 5});
    ASSERT_TRUE(root.anim.addChild(&child.anim, -1, kSpine));
    ASSERT_TRUE(child.anim.appendChild(&grandchild.anim));
    child.anim.setFrameOffset(1);
    child.anim.setTransform(BtPoint(1, 2, 0), BtPoint(0, 0, 0.4f), BtPoint(1, 1, 1));
    grandchild.anim.setTransform(BtPoint(0, -3, 1), BtPoint(0.3f, 0, 0), BtPoint(1, 1, 1));
    root.anim.setFrame(4);

    BtList<BagAnim*> anims;
    BtList<BagBody*> bodies;
    std::vector<std::pair<BagAnim*, BagBody*>> pairs = {
        {&root.anim, root.body(kHead)},
        {&child.anim, child.body(kPelvis)},
        {&child.anim, child.body(kHead)},
        {&grandchild.anim, grandchild.body(kHead)},
        {&grandchild.anim, grandchild.body(kProp)},
    };
    for (auto [a, b] : pairs) {
        anims.append(a);
        bodies.append(b);
    }
    for (bool centres : {false, true}) {
        SCOPED_TRACE(centres);
        BtPoint sum(0, 0, 0);
        for (auto [a, b] : pairs) {
            // Converts root frame 4 into each animation's own numbering; for the child, with
            // offset 1, that is 4 - 1 = 3.
            const int f = BagAnim::frameInDescendant(&root.anim, a, 4);
            BtPoint p;
            centres ? a->bodyCentreAtFrameNumber(p, b, f) : a->bodyOriginAtFrameNumber(p, b, f);
            // The point is carried into the root's space at that same frame, so the sum is built
            // exactly as the centroid should build it.
            root.anim.pointFromDescendantAtFrame(p, a, p, f);
            sum += p;
        }
        BtPoint out;
        bool ok = false;
        root.anim.bodiesCentroidAtFrame(centres, out, anims, bodies, 4, ok);
        EXPECT_TRUE(ok);
        expectNear(out, sum / static_cast<float>(pairs.size()), 1e-3f);

        sum = BtPoint(0, 0, 0);
        for (auto [a, b] : pairs) {
            BtPoint p;
            bool found = false;
            // Each pair must be posed at its current frame, or the mean would be taken over fewer
            // points.
            centres ? a->bodyCentreAtCurrentFrame(p, b, found) : a->bodyOriginAtCurrentFrame(p, b, found);
            ASSERT_TRUE(found);
            root.anim.pointFromDescendant(p, a, p, false);
            sum += p;
        }
        root.anim.bodiesCentroid(centres, out, anims, bodies, ok);
        EXPECT_TRUE(ok);
        expectNear(out, sum / static_cast<float>(pairs.size()), 1e-3f);
    }
    child.anim.removeChild(&grandchild.anim);
    root.anim.removeChild(&child.anim);
}

TEST(AnimQueries, CentroidsOfAHundredThousandDeepPairs) {
    // A chain of bodies, every body asked for, and a chain of animations, each asked for one
    // body: each centroid is one walk down, not a walk up per pair.
    constexpr int n = 100000;
    BagModel chain;
    chain.reset();
    BagBody* parent = chain.body(0);
    for (int id = 1; id <= n; ++id) {
        parent = chain.createBody(parent, id);
        parent->base.setDiagonal(1.0f);
        parent->base.setOrigin(BtPoint(0, 0.001f, 0));
    }
    BagAnim anim;
    anim.setModel(&chain);
    BtList<BagAnim*> anims;
    BtList<BagBody*> bodies;
    for (int id = 1; id <= n; ++id) {
        anims.append(&anim);
        bodies.append(chain.body(id));
    }
    BtPoint out;
    bool ok = false;
    // With neither mapping nor motion, body id k sits at y = 0.001·k, so the mean is 0.001·(n +
    // 1)/2 = 50.0005.
    anim.bodyOriginsCentroid(out, anims, bodies, ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(out.y, 0.001f * (n + 1) / 2, 0.05f);
    anim.bodyOriginsCentroidAtFrame(out, anims, bodies, 1, ok);
    EXPECT_NEAR(out.y, 0.001f * (n + 1) / 2, 0.05f);

    // Animations linked directly, each one step further along x than its parent.
    std::unique_ptr<BagModel> model = makeModel();
    std::vector<std::unique_ptr<BagAnim>> chainOfAnims;
    anims.clear();
    bodies.clear();
    // Animation k sits 1 along x from its parent, so it ends up at x = k and the mean x is rest.x
    // + (n - 1)/2 = rest.x + 49999.5.
    for (int k = 0; k < n; ++k) {
        chainOfAnims.push_back(std::make_unique<BagAnim>());
        BagAnim& a = *chainOfAnims.back();
        a.animModel = model.get();  // the centroid needs the model alone, not its records
        a.placement.setOrigin(BtPoint(k == 0 ? 0.0f : 1.0f, 0, 0));
        if (k > 0) {
            // Linked directly through the children and parent fields, so no list is searched while
            // building a chain this long.
            chainOfAnims[k - 1]->children.push_back(&a);
            a.parent = chainOfAnims[k - 1].get();
        }
        anims.append(&a);
        bodies.append(model->body(kStatic));
    }
    BtPoint rest;
    BagBodyPointToGlobal(rest, model->body(kStatic), BtPoint(0, 0, 0));
    BagAnim& top = *chainOfAnims.front();
    top.bodyOriginsCentroid(out, anims, bodies, ok);
    EXPECT_TRUE(ok);
    EXPECT_NEAR(out.x, rest.x + (n - 1) / 2.0f, 1.0f);
    top.bodyOriginsCentroidAtFrame(out, anims, bodies, 1, ok);
    EXPECT_NEAR(out.x, rest.x + (n - 1) / 2.0f, 1.0f);
    // The hand-made links are cleared before the vector destroys the animations.
    for (int k = n - 1; k > 0; --k) {
        chainOfAnims[k]->parent = nullptr;
        chainOfAnims[k - 1]->children.clear();
    }
}

// ---------------------------------------------------------------- deformed geometry

TEST(AnimQueries, NearestVertexPassesOverDistancesThatAreNotNumbers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<BtPoint> vertices;
        BtPoint p;
        int expected;  // index into vertices
    } cases[] = {
        {"NaN listed first", {{nan, 0, 0}, {5, 5, 5}, {1, 2, 3}}, {1, 2, 3}, 2},
        {"NaN between", {{4, 4, 4}, {0, nan, 0}, {1, 2, 3}}, {1, 2, 3}, 2},
        {"only NaNs: the first listed", {{nan, 0, 0}, {0, 0, nan}}, {0, 0, 0}, 0},
        {"far apart: squares past the float range", {{3e19f, 0, 0}, {2e19f, 0, 0}}, {0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        BagBody* body = rig.body(kStatic);
        std::vector<BagVertex*> made;
        for (const BtPoint& q : c.vertices) {
            auto* v = new BagVertex();
            // A BagVertex is filled through its BtPoint part.
            static_cast<BtPoint&>(*v) = q;
            body->vertices.append(v);
            made.push_back(v);
        }
        // The static body has no body map, so its vertices stay where they were listed.
        EXPECT_EQ(rig.anim.nearestVertexAtFrame(c.p, body, rig.motion->findFrame(1)),
                  made[static_cast<std::size_t>(c.expected)]);
    }
}

TEST(AnimQueries, NearestVertexAndSurfacePoint) {
    Rig rig;
    BagBody* body = rig.body(kStatic);
    auto vertex = [&](float x, float y, float z) {
        auto* v = new BagVertex();
        static_cast<BtPoint&>(*v) = BtPoint(x, y, z);
        body->vertices.append(v);
        return v;
    };
    BtPoint p(0.5f, 0.25f, 2.0f);
    // A body with no vertices yields a null vertex.
    BagVertex* none = rig.anim.nearestVertexAtFrame(p, body, rig.motion->findFrame(1));
    EXPECT_EQ(none, nullptr);
    BagVertex* a = vertex(0, 0, 0);
    BagVertex* b = vertex(1, 0, 0);
    BagVertex* c = vertex(1, 1, 0);
    BagVertex* twin = vertex(0, 0, 0);  // as near as a: the first listed wins
    // A unit square in the z = 0 plane; p lies 2 above the point (0.5, 0.25) inside it.
    auto* square = new BagPolygon();
    BagVertex* ring[4] = {a, b, c, vertex(0, 1, 0)};
    square->vertices.assign(ring, 4);
    body->addElement(square);
    EXPECT_EQ(rig.anim.nearestVertexAtFrame(BtPoint(0.1f, 0.1f, 0.0f), body, rig.motion->findFrame(1)), a);
    EXPECT_NE(twin, nullptr);

    BtPoint weights;
    float side = 0.0f;
    BagVertex* corners[3] = {nullptr, nullptr, nullptr};
    // The point projected onto the square, (0.5, 0.25, 0), equals 0.5·a + 0.25·b + 0.25·c, which
    // lies in triangle a, b, c, and side is p's height of 2 above the plane.
    rig.anim.nearestSurfacePointAtFrame(weights, &side, corners, p, body, nullptr);
    EXPECT_EQ(corners[0], a);
    EXPECT_EQ(corners[1], b);
    EXPECT_EQ(corners[2], c);
    EXPECT_FLOAT_EQ(side, 2.0f);
    BtPoint back;
    // Rebuilding from the corners and weights returns the projected point, which shows the weights
    // are barycentric.
    rig.anim.surfacePointAtFrame(back, body, rig.motion->findFrame(1), corners, weights);
    expectNear(back, BtPoint(0.5f, 0.25f, 0.0f));
    EXPECT_NEAR(weights.x + weights.y + weights.z, 1.0f, 1e-5f);

    // A body without faces leaves the answers untouched.
    weights = BtPoint(3, 3, 3);
    corners[0] = nullptr;
    rig.anim.nearestSurfacePointAtFrame(weights, nullptr, corners, p, rig.body(kHead), nullptr);
    EXPECT_EQ(weights.x, 3.0f);
    EXPECT_EQ(corners[0], nullptr);
}

}  // namespace
