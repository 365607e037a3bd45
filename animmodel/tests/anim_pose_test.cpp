// Posing an animated model: the body-map table, posed bodies and skin weights, placement and
// the transforms between animations.
#include <gtest/gtest.h>

#include <cmath>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"
#include "mapping/rest_pose.h"
#include "scene/body_hierarchy.h"
#include "scene/vertex_effect.h"
#include "toolkit/message_list.h"

using namespace animtest;

namespace {

BtCoordSystem identity() {
    BtCoordSystem i;
    i.setDiagonal(1.0f);
    return i;
}

struct Posed : ::testing::Test {
    std::unique_ptr<BagModel> model = makeModel();
    std::unique_ptr<BaAnimMapping> mapping = makeMapping();
    std::unique_ptr<BaMotion> motion = makeMotion(10);
    BagAnim anim;
    void SetUp() override {
        anim.setModel(model.get());
        anim.setMapping(mapping.get());
        anim.setMotion(motion.get());
    }
};

}  // namespace

TEST_F(Posed, EveryPosedGlobalEqualsThePoseMath) {
    for (int f = 1; f <= 10; ++f) {
        const BaFrame* frame = anim.motionFrame(f);
        ASSERT_NE(frame, nullptr);
        anim.applyFrame(frame);
        for (int id = 1; id <= kProp; ++id) {
            const BagBody* body = model->body(id);
            BtCoordSystem expected;
            BaBodyPosedCoordSystem(expected, *frame, *mapping, *body);
            EXPECT_TRUE(near(body->poseGlobal, expected)) << "frame " << f << " body " << id;
            BtCoordSystem at;
            BagBodyGlobalCoordSystemAt(at, frame, mapping.get(), body);
            EXPECT_TRUE(near(body->poseGlobal, at)) << "frame " << f << " body " << id;
            anim.setFrame(f);
            BtCoordSystem current;
            anim.bodyGlobalTransform(current, body, false);
            EXPECT_TRUE(near(current, at));
            BtCoordSystem byNumber;
            anim.bodyGlobalTransformAtFrame(byNumber, id, f, nullptr);
            EXPECT_TRUE(near(byNumber, at));
        }
    }
}

TEST_F(Posed, BodiesWithoutBodyMapKeepBaseAndScale) {
    anim.applyFrame(anim.motionFrame(4));
    BtCoordSystem rest;
    BagBodyGlobalCoordSystem(model->body(kStatic), rest);
    EXPECT_TRUE(near(model->body(kStatic)->poseGlobal, rest));
    BtCoordSystem m;
    EXPECT_FALSE(anim.bodyMotionTransform(m, model->body(kStatic), anim.motionFrame(4)));
    EXPECT_TRUE(anim.bodyMotionTransform(m, model->body(kPelvis), anim.motionFrame(4)));
    // A null frame poses every body as unmapped.
    anim.applyFrame(nullptr);
    BagBodyGlobalCoordSystem(model->body(kHead), rest);
    EXPECT_TRUE(near(model->body(kHead)->poseGlobal, rest));
    EXPECT_FALSE(anim.bodyMotionTransform(m, model->body(kPelvis), nullptr));
}

TEST_F(Posed, AParentScaleScalesTheChildTranslation) {
    // A child under the scaled body: its offset is scaled by the parent's scale too.
    BagBody* child = anim.createBody(model->body(kScaled), 7);
    ASSERT_NE(child, nullptr);
    child->base.setDiagonal(1.0f);
    child->base.setOrigin(BtPoint(1, 0, 0));
    anim.applyFrame(anim.motionFrame(2));
    BtPoint o, p;
    model->body(kScaled)->poseGlobal.getOrigin(&o);
    child->poseGlobal.getOrigin(&p);
    EXPECT_NEAR((p - o).length(), 2.0f, 1e-4f);
}

TEST_F(Posed, SkinWeightHalfwayBetweenTwoBodies) {
    BagBody* head = model->body(kHead);
    auto* v = new BagVertex();
    v->x = 0.5f, v->y = 2.0f, v->z = -1.0f;
    v->effects.append(new BagVertexFlex2Effect(0.5f, kSpine));
    head->vertices.append(v);
    head->rebuildEffectVertices();
    model->body(0)->updateGlobal();
    const BtPoint rest(v->x, v->y, v->z);
    for (int f : {1, 6, 10}) {
        const BaFrame* frame = anim.motionFrame(f);
        anim.applyFrame(frame);
        BtCoordSystem headPose, spinePose;
        BagBodyGlobalCoordSystemAt(headPose, frame, mapping.get(), head);
        BagBodyGlobalCoordSystemAt(spinePose, frame, mapping.get(), model->body(kSpine));
        // Where the head carries the vertex, and where the spine would carry it.
        BtPoint byHead, global, local, bySpine;
        BtTransformPoint(&byHead, rest, headPose);
        BtTransformPoint(&global, rest, head->restGlobal);
        BtCoordSystem spineRestInverse;
        spineRestInverse.setInverseOrthogonal(model->body(kSpine)->restGlobal);
        BtTransformPoint(&local, global, spineRestInverse);
        BtTransformPoint(&bySpine, local, spinePose);
        BtPoint posed;
        BtTransformPoint(&posed, BtPoint(v->x, v->y, v->z), head->poseGlobal);
        EXPECT_TRUE(near(posed, (byHead + bySpine) * 0.5f, 1e-3f)) << "frame " << f;
    }
    // The query poses the whole model, not only the body asked about.
    anim.applyFrame(anim.motionFrame(1));
    BtPoint viaQuery;
    anim.effectVertexPositionAtFrame(viaQuery, anim.motionFrame(6), head, 0);
    BtCoordSystem pelvisAt6;
    BagBodyGlobalCoordSystemAt(pelvisAt6, anim.motionFrame(6), mapping.get(), model->body(kPelvis));
    EXPECT_TRUE(near(model->body(kPelvis)->poseGlobal, pelvisAt6));
    anim.applyFrame(anim.motionFrame(6));
    EXPECT_TRUE(near(viaQuery, BtPoint(v->x, v->y, v->z)));
    // Without a frame the effects run without pose: the vertex follows the head's rest.
    anim.applyFrame(nullptr);
    EXPECT_TRUE(near(BtPoint(v->x, v->y, v->z), rest));
}

TEST(AnimPose, BodyMapTableSizes) {
    BagAnim anim;
    BaMapping onlyZero;
    onlyZero.adoptBodyMap(makeBodyMap(0, {1}, {1}));
    BaAnimMapping zero(onlyZero);
    anim.setMapping(&zero);
    EXPECT_EQ(anim.bodyMaps.count, 1);
    EXPECT_FALSE(anim.bodyMap(0).isNull());
    EXPECT_TRUE(anim.bodyMap(1).isNull());

    BaAnimMapping none{BaMapping()};
    anim.setMapping(&none);
    EXPECT_EQ(anim.bodyMaps.count, 1);
    EXPECT_TRUE(anim.bodyMap(0).isNull());

    anim.setMapping(nullptr);
    EXPECT_EQ(anim.bodyMaps.count, 0);
    auto model = makeModel();
    anim.setModel(model.get());
    BtCoordSystem m;
    EXPECT_FALSE(anim.bodyMotionTransform(m, model->body(kPelvis), nullptr));
}

// The mapping replaced through the field (the old one kept, or deleted and another made,
// perhaps where it lay, built the same way so that its list counts the same changes) or
// cleared through it: posing and the body-map lookups follow the mapping set now, and read
// nothing of the old one.
TEST(AnimPose, AMappingReplacedThroughTheFieldIsFollowed) {
    // The fixture mapping, with the head turning about dofHead on variable 8.
    auto mappingWithHead = [](int dofHead) {
        BaMapping m;
        m.adoptBodyMap(makeBodyMap(kPelvis, {1, 2, 3, 6, 5, 4}, {1, 2, 3, 6, 5, 4}));
        m.adoptBodyMap(makeBodyMap(kSpine, {4}, {7}));
        m.adoptBodyMap(makeBodyMap(kHead, {dofHead}, {8}));
        m.adoptBodyMap(makeBodyMap(kScaled, {3}, {9}));
        m.adoptBodyMap(makeBodyMap(kProp, {6}, {10}));
        m.countSysVars();
        return std::make_unique<BaAnimMapping>(m);
    };
    enum class Then { KeepOld, DeleteOld, Null };
    for (Then then : {Then::KeepOld, Then::DeleteOld, Then::Null}) {
        SCOPED_TRACE(static_cast<int>(then));
        auto model = makeModel();
        auto motion = makeMotion(3);
        auto old = mappingWithHead(5);
        BagAnim anim(model.get(), old.get(), nullptr, nullptr);
        anim.setMotion(motion.get());
        anim.applyFrame(anim.motionFrame(2));  // the table in use
        std::unique_ptr<BaAnimMapping> now;
        if (then == Then::DeleteOld) old.reset();
        if (then != Then::Null) now = mappingWithHead(6);
        anim.animMapping = now.get();
        const BaFrame* frame = anim.motionFrame(3);
        anim.applyFrame(frame);
        const BagBody* head = model->body(kHead);
        BtCoordSystem expected;
        if (now) {
            BaBodyPosedCoordSystem(expected, *frame, *now, *head);
        } else {
            BagBodyGlobalCoordSystem(head, expected);
        }
        EXPECT_TRUE(near(head->poseGlobal, expected, 1e-3f));
        const BaWritableBodyMapWrapper map = anim.bodyMap(kHead);
        EXPECT_EQ(map.map, now ? now->bodyMap(kHead) : nullptr);
        BtCoordSystem t;
        EXPECT_EQ(anim.bodyMotionTransform(t, head, frame), now != nullptr);
        anim.setMapping(nullptr);
    }
}

TEST(AnimPose, BodyIdsOutsideTheBodyRangeSizeNoTable) {
    // Listed without going through the mapping's own index, as a damaged mapping might hold it.
    BaAnimMapping mapping{BaMapping()};
    mapping.bodyMaps.append(makeBodyMap(2000000000, {1}, {1}));
    mapping.bodyMaps.append(makeBodyMap(-7, {1}, {1}));
    mapping.bodyMaps.append(makeBodyMap(3, {1}, {1}));
    BagAnim anim;
    anim.setMapping(&mapping);
    EXPECT_EQ(anim.bodyMaps.count, 4);
    EXPECT_FALSE(anim.bodyMap(3).isNull());
}

TEST(AnimPose, AHundredThousandBodyChainPoses) {
    BagModel model;
    model.reset();
    BagBody* parent = model.body(0);
    const int n = 100000;
    for (int id = 1; id <= n; ++id) {
        parent = model.createBody(parent, id);
        parent->base.setDiagonal(1.0f);
        parent->base.setOrigin(BtPoint(0, 0.001f, 0));
    }
    BaMapping m;
    m.adoptBodyMap(makeBodyMap(1, {1}, {1}));
    BaAnimMapping mapping(m);
    auto motion = makeMotion(1, 1);
    BagAnim anim;
    anim.setModel(&model);
    anim.setMapping(&mapping);
    anim.setMotion(motion.get());
    anim.applyFrame(anim.motionFrame(1));
    BtPoint o;
    model.body(n)->poseGlobal.getOrigin(&o);
    EXPECT_NEAR(o.y, n * 0.001f, 0.5f);
    EXPECT_NEAR(o.x, motion->frames.data[0]->valueAt(0), 1e-3f);
}

TEST(AnimPose, ComposeAndDecompose) {
    const BtPoint origin(1, -2, 3);
    const BtPoint angles(0.3f, -0.4f, 1.1f);
    const BtPoint scale(2, 0.5f, 3);
    BtCoordSystem cs;
    BagComposeCoordSystem(cs, origin, angles, scale);
    BtPoint o, a, s;
    BagDecomposeCoordSystem(o, a, s, cs);
    EXPECT_TRUE(near(o, origin));
    EXPECT_TRUE(near(s, scale));
    BtCoordSystem again;
    BagComposeCoordSystem(again, o, a, s);
    EXPECT_TRUE(near(again, cs));
    // R = Rx·Ry·Rz: the zyx order.
    BtMatrix3x3 r;
    r.setDiagonal(1.0f);
    r.rotateLocalZ(angles.z);
    r.rotateLocalY(angles.y);
    r.rotateLocalX(angles.x);
    BtCoordSystem byMatrix;
    BagComposeCoordSystem(byMatrix, origin, r, BtPoint(1, 1, 1));
    BtCoordSystem unscaled;
    BagComposeCoordSystem(unscaled, origin, angles, BtPoint(1, 1, 1));
    EXPECT_TRUE(near(byMatrix, unscaled));

    BagAnim anim;
    anim.setTransform(origin, angles, scale);
    anim.decomposeTransform(o, a, s);
    EXPECT_TRUE(near(o, origin));
    EXPECT_TRUE(near(a, angles));
}

// Placements mirrored on one axis or on three (and, for comparison, turned over on two, which
// is a turn): the parts decomposed compose back to the same frame, a mirror giving a negative
// scale; mirrored on x, the parts are the ones composed. An editor that shows a placement and
// writes it back keeps the model as it was.
TEST(AnimPose, DecomposingAMirroredPlacement) {
    struct Case {
        BtPoint scale;
        bool sameParts;  // the decomposition gives back the scale and angles composed
    };
    const Case cases[] = {
        {BtPoint(-1, 1, 1), true},   {BtPoint(1, -1, 1), false},     {BtPoint(1, 1, -1), false},
        {BtPoint(-2, 0.5f, 3), true}, {BtPoint(-1, -1, -1), false}, {BtPoint(-1, -1, 1), false},
        {BtPoint(2, 0.5f, 3), true},
    };
    const BtPoint origin(1, -2, 3);
    for (const BtPoint& angles : {BtPoint(0, 0, 0), BtPoint(0.3f, -0.4f, 1.1f), BtPoint(-1.2f, 0.2f, 2.5f)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "scale " << c.scale.x << " " << c.scale.y << " " << c.scale.z
                                              << ", angles " << angles.x << " " << angles.y << " " << angles.z);
            BtCoordSystem cs;
            BagComposeCoordSystem(cs, origin, angles, c.scale);
            BtPoint o, a, s;
            BagDecomposeCoordSystem(o, a, s, cs);
            EXPECT_TRUE(near(o, origin));
            BtCoordSystem again;
            BagComposeCoordSystem(again, o, a, s);
            EXPECT_TRUE(near(again, cs, 1e-4f));
            EXPECT_NEAR(std::fabs(s.x * s.y * s.z), std::fabs(c.scale.x * c.scale.y * c.scale.z), 1e-4f);
            EXPECT_EQ(s.x * s.y * s.z < 0.0f, c.scale.x * c.scale.y * c.scale.z < 0.0f);
            if (c.sameParts) {
                EXPECT_TRUE(near(s, c.scale));
                EXPECT_TRUE(near(a, angles));
            }
            // Shown and written back through the animation.
            BagAnim anim;
            anim.setTransform(cs);
            anim.decomposeTransform(o, a, s);
            anim.setTransform(o, a, s);
            EXPECT_TRUE(near(anim.placement, cs, 1e-4f));
        }
    }
}

TEST(AnimPose, DecomposingACollapsedAxis) {
    BtCoordSystem cs;
    cs.setDiagonal(1.0f);
    cs.m[1][0] = cs.m[1][1] = cs.m[1][2] = 0.0f;
    BtPoint o, a, s;
    BagDecomposeCoordSystem(o, a, s, cs);
    EXPECT_EQ(s.y, 0.0f);
    EXPECT_EQ(s.x, 1.0f);
    EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z));
}

TEST_F(Posed, TransformsBetweenAnimations) {
    BagAnim child;
    BagAnim onBody;
    ASSERT_TRUE(anim.appendChild(&child));
    ASSERT_TRUE(anim.appendChildToBody(kHead, &onBody));
    anim.setTransform(BtPoint(1, 2, 3), BtPoint(0, 0, 0.5f), BtPoint(1, 1, 1));
    child.setTransform(BtPoint(0, 4, 0), BtPoint(0.2f, 0, 0), BtPoint(1, 1, 1));
    onBody.setTransform(BtPoint(0, 0, 1), BtPoint(0, 0, 0), BtPoint(1, 1, 1));
    anim.setFrame(5);

    BtCoordSystem t;
    anim.transformFrom(t, &anim, false);
    EXPECT_TRUE(near(t, identity()));
    // Hung on the whole animation: no parent body, the world transform is the placement.
    BtCoordSystem w, p;
    child.parentBodyTransform(p, false);
    EXPECT_TRUE(near(p, identity()));
    child.worldTransform(w, false);
    EXPECT_TRUE(near(w, child.placement));
    anim.transformFrom(t, &child, false);
    EXPECT_TRUE(near(t, w));

    // Hung on the head: the head's global at the parent's current frame.
    BtCoordSystem head;
    anim.bodyGlobalTransformById(head, kHead, false);
    onBody.parentBodyTransform(p, false);
    EXPECT_TRUE(near(p, head));
    BtCoordSystem atFrame;
    onBody.parentBodyTransformAtFrame(atFrame, 5, nullptr);
    EXPECT_TRUE(near(atFrame, head));
    onBody.currentWorldTransform(w);
    BtCoordSystem expected;
    expected.setProduct(onBody.placement, head);
    EXPECT_TRUE(near(w, expected));

    // A point through a child and back.
    BtPoint q, back;
    anim.pointFromDescendant(q, &onBody, BtPoint(1, 1, 1), false);
    anim.pointToDescendant(back, &onBody, q, false);
    EXPECT_TRUE(near(back, BtPoint(1, 1, 1), 1e-3f));
    anim.pointFromDescendantAtFrame(q, &onBody, BtPoint(1, 1, 1), 5);
    anim.pointToDescendantAtFrame(back, &onBody, q, 5, nullptr);
    EXPECT_TRUE(near(back, BtPoint(1, 1, 1), 1e-3f));
    anim.pointFromDescendantAtCurrentFrames(q, &onBody, BtPoint(1, 1, 1));
    anim.pointToDescendantAtCurrentFrames(back, &onBody, q);
    EXPECT_TRUE(near(back, BtPoint(1, 1, 1), 1e-3f));

    // From the body child's space into the other child's.
    BtCoordSystem rel, a, b;
    anim.relativeTransform(rel, &onBody, &child);
    anim.transformFromAtCurrentFrames(a, &onBody);
    anim.transformFromAtCurrentFrames(b, &child);
    BtCoordSystem viaRel;
    viaRel.setProduct(rel, b);
    EXPECT_TRUE(near(viaRel, a, 1e-3f));

    // The child's body, seen from the parent, is its global in the child's space carried by the
    // child's own world transform (its placement): where the point-carrying functions put it.
    BtCoordSystem d;
    anim.descendantBodyGlobalTransform(d, 5, &child, model->body(kPelvis));
    BtCoordSystem pelvisAt, carried, childPlaced;
    BagBodyGlobalCoordSystemAt(pelvisAt, nullptr, nullptr, model->body(kPelvis));
    child.currentWorldTransform(childPlaced);
    carried.setProduct(pelvisAt, childPlaced);
    EXPECT_TRUE(near(d, carried));
    BtPoint pelvisOrigin, dOrigin, viaPoints;
    pelvisAt.getOrigin(&pelvisOrigin);
    d.getOrigin(&dOrigin);
    anim.pointFromDescendantAtCurrentFrames(viaPoints, &child, pelvisOrigin);
    EXPECT_TRUE(near(dOrigin, viaPoints, 1e-3f));

    // With the descendant equal to the animation asked, nothing above it is multiplied in: the
    // child's own answer leaves out the placement of the root above it.
    child.descendantBodyGlobalTransform(d, 5, &child, model->body(kPelvis));
    EXPECT_TRUE(near(d, pelvisAt));
    // A grandchild (placed at the identity) seen from the root takes the child's world transform,
    // seen from the child none.
    BagAnim grandchild;
    ASSERT_TRUE(child.appendChild(&grandchild));
    BtCoordSystem childWorld, expectedFromRoot;
    child.currentWorldTransform(childWorld);
    expectedFromRoot.setProduct(pelvisAt, childWorld);
    anim.descendantBodyGlobalTransform(d, 5, &grandchild, model->body(kPelvis));
    EXPECT_TRUE(near(d, expectedFromRoot));
    child.descendantBodyGlobalTransform(d, 5, &grandchild, model->body(kPelvis));
    EXPECT_TRUE(near(d, pelvisAt));
    child.removeChild(&grandchild);
}

// A prop hung on the head of a take keyed at frames 1, 5 and 9 and played in hold mode: every
// form "at the current frames" carries the prop by the head as drawn, the held key included,
// whether the prop's own frame is the parent's, or lies before its start (offset 5).
TEST(AnimPose, CurrentFramesCarryAPropOnAHeldBody) {
    struct Case {
        int parentFrame;
        int drawnKey;  // the key the parent draws at that frame
        int offset;
    };
    const Case cases[] = {{3, 1, 0}, {7, 5, 0}, {5, 5, 0}, {3, 1, 5}, {12, 9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "frame " << c.parentFrame << " offset " << c.offset);
        auto model = makeModel();
        auto mapping = makeMapping();
        auto motion = makeMotion({1, 5, 9});
        auto propModel = makeModel();
        BagAnim anim(model.get(), mapping.get(), nullptr, nullptr);
        anim.setMotion(motion.get());
        anim.holdMode = 1;
        anim.setTransform(BtPoint(1, 2, 3), BtPoint(0, 0, 0.5f), BtPoint(1, 1, 1));
        BagAnim prop;
        prop.setModel(propModel.get());
        prop.setTransform(BtPoint(0.5f, 0, 0), BtPoint(0.3f, 0, 0), BtPoint(1, 1, 1));
        ASSERT_TRUE(anim.appendChildToBody(kHead, &prop));
        prop.setFrameOffset(c.offset);
        anim.setFrame(c.parentFrame);

        BtCoordSystem head;
        BagBodyGlobalCoordSystemAt(head, anim.motionFrame(c.drawnKey), mapping.get(), model->body(kHead));
        BtCoordSystem carry;
        carry.setProduct(prop.placement, head);

        BtCoordSystem t;
        prop.worldTransform(t, false);
        EXPECT_TRUE(near(t, carry, 1e-3f));
        prop.currentWorldTransform(t);
        EXPECT_TRUE(near(t, carry, 1e-3f));
        prop.parentBodyTransformAtCurrentFrame(t);
        EXPECT_TRUE(near(t, head, 1e-3f));
        anim.transformFromAtCurrentFrames(t, &prop);
        EXPECT_TRUE(near(t, carry, 1e-3f));
        anim.relativeTransform(t, &prop, &anim);
        EXPECT_TRUE(near(t, carry, 1e-3f));

        const BtPoint p(0.25f, -1, 2);
        BtPoint expected, q, back;
        BtTransformPoint(&expected, p, carry);
        anim.pointFromDescendantAtCurrentFrames(q, &prop, p);
        EXPECT_TRUE(near(q, expected, 1e-3f));
        anim.pointToDescendantAtCurrentFrames(back, &prop, q);
        EXPECT_TRUE(near(back, p, 1e-3f));

        // The prop's pelvis seen from the parent, and its box.
        BtDArray<BagAnimBody_t> pairs;
        pairs.append({&prop, propModel->body(kPelvis)});
        BtDArray<BtCoordSystem> globals;
        BtDArray<bool> valid;
        anim.bodyGlobalTransforms(globals, valid, pairs);
        ASSERT_EQ(globals.count, 1);
        EXPECT_TRUE(valid.data[0]);
        BtCoordSystem pelvis, pelvisSeen;
        BagBodyGlobalCoordSystemAt(pelvis, nullptr, nullptr, propModel->body(kPelvis));
        pelvisSeen.setProduct(pelvis, carry);
        EXPECT_TRUE(near(globals.data[0], pelvisSeen, 1e-3f));
        BtDArray<BtPoint> corners;
        anim.bodyBoxCorners(corners, pairs);
        ASSERT_EQ(corners.count, 8);
        BagBody* b = propModel->body(kPelvis);
        BtPoint corner;
        BtTransformPoint(&corner, BtPoint(b->minX, b->minY, b->minZ), pelvisSeen);
        EXPECT_TRUE(near(corners.data[0], corner, 1e-3f));
        anim.removeChildFromBody(kHead, &prop);
    }
}

TEST(AnimPose, AtFrameFunctionsWithoutModelOrMotion) {
    BagAnim anim;
    BtCoordSystem out;
    out.setDiagonal(5.0f);
    anim.bodyGlobalTransformAtFrame(out, 3, 1, nullptr);
    EXPECT_TRUE(near(out, identity()));
    auto model = makeModel();
    anim.setModel(model.get());
    anim.bodyGlobalTransformAtFrame(out, kHead, 1, nullptr);
    BtCoordSystem rest;
    BagBodyGlobalCoordSystem(model->body(kHead), rest);
    EXPECT_TRUE(near(out, rest));
    anim.bodyGlobalTransformAtFrame(out, 99, 1, nullptr);
    EXPECT_TRUE(near(out, identity()));
    // A motion given by the caller, a frame it lacks.
    auto mapping = makeMapping();
    anim.setMapping(mapping.get());
    auto other = makeMotion({2, 4});
    anim.bodyGlobalTransformAtFrame(out, kHead, 3, other.get());
    EXPECT_TRUE(near(out, identity()));
    anim.bodyGlobalTransformAtFrame(out, kHead, 4, other.get());
    BtCoordSystem at;
    BagBodyGlobalCoordSystemAt(at, other->findFrame(4), mapping.get(), model->body(kHead));
    EXPECT_TRUE(near(out, at));
}

// A drawable given only attach (listed in none of the animation's lists) outlives the
// animation: it then counts as detached, in both placement modes, and reads nothing of the
// animation that ended.
TEST(AnimPose, ADrawableOnlyAttachedOutlivesItsAnimation) {
    auto model = makeModel();
    auto mapping = makeMapping();
    auto motion = makeMotion(10);
    struct Marker : BagDrawable {
        void draw(bool) override {}
    };
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        auto anim = std::make_unique<BagAnim>(model.get(), mapping.get(), nullptr, nullptr);
        anim->setMotion(motion.get());
        anim->setFrame(3);
        anim->applyFrame(anim->motionFrame(3));
        Marker marker;
        marker.placementMode = mode;
        marker.setTargetBody(model->body(kHead));
        marker.attach(anim.get(), model->body(kSpine));
        EXPECT_EQ(marker.attachedBody(), model->body(kSpine));
        anim.reset();
        EXPECT_EQ(marker.attachedBody(), nullptr);
        BtCoordSystem cs;
        marker.place(cs);
        BtCoordSystem head = model->body(kHead)->poseGlobal;
        head.m[3][0] = head.m[3][1] = head.m[3][2] = 0.0f;
        EXPECT_TRUE(near(cs, head));
    }
}

// An attach body whose posed axes are sheared (turned on a base scaled unevenly): the placed
// turn, applied after the attach body's axes, gives the target's axes.
TEST(AnimPose, PlaceUndoesAShearedAttachBody) {
    auto model = makeModel();
    BagAnim anim;
    anim.setModel(model.get());
    anim.applyFrame(nullptr);
    struct Marker : BagDrawable {
        void draw(bool) override {}
    };
    Marker marker;
    marker.setTargetBody(model->body(kHead));
    ASSERT_TRUE(anim.addBodyDrawable(kSpine, &marker));
    BtCoordSystem sheared;
    sheared.setDiagonal(1.0f);
    sheared.scaleLocal(1.0f, 2.0f, 0.5f);
    BtCoordSystem turn;
    turn.setDiagonal(1.0f);
    turn.rotateGlobalZ(0.7f);
    turn.rotateGlobalX(0.4f);
    sheared.setProduct(turn, sheared);
    sheared.setOrigin(BtPoint(1, 2, 3));
    model->body(kSpine)->poseGlobal = sheared;
    BtCoordSystem cs, back;
    marker.place(cs);
    BtCoordSystem spine = sheared, head = model->body(kHead)->poseGlobal;
    spine.m[3][0] = spine.m[3][1] = spine.m[3][2] = 0.0f;
    head.m[3][0] = head.m[3][1] = head.m[3][2] = 0.0f;
    back.setProduct(cs, spine);
    EXPECT_TRUE(near(back, head));
    anim.removeBodyDrawable(kSpine, &marker);
}

TEST(AnimPose, PlaceTurnsTowardsTheTargetBody) {
    auto model = makeModel();
    auto mapping = makeMapping();
    auto motion = makeMotion(10);
    BagAnim anim;
    anim.setModel(model.get());
    anim.setMapping(mapping.get());
    anim.setMotion(motion.get());
    anim.setFrame(3);
    anim.applyFrame(anim.motionFrame(3));

    auto rotationOf = [](const BtCoordSystem& cs) {
        BtCoordSystem r = cs;
        r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
        return r;
    };
    struct Marker : BagDrawable {
        void draw(bool) override {}
    };
    Marker marker;
    BtCoordSystem cs;
    marker.place(cs);
    EXPECT_TRUE(near(cs, identity()));
    marker.setTargetBody(model->body(kHead));
    marker.place(cs);
    EXPECT_TRUE(near(cs, rotationOf(model->body(kHead)->poseGlobal)));
    EXPECT_EQ(marker.attachedBody(), nullptr);

    ASSERT_TRUE(anim.addBodyDrawable(kSpine, &marker));
    EXPECT_EQ(marker.attachedBody(), model->body(kSpine));
    marker.place(cs);
    BtCoordSystem inv, expected;
    inv.setInverseOrthogonal(rotationOf(model->body(kSpine)->poseGlobal));
    expected.setProduct(rotationOf(model->body(kHead)->poseGlobal), inv);
    EXPECT_TRUE(near(cs, expected));
    EXPECT_EQ(cs.m[3][0], 0.0f);

    // The same body: identity in mode 2; mode 1 takes out the target's motion rotation.
    marker.setTargetBody(model->body(kSpine));
    marker.place(cs);
    EXPECT_TRUE(near(cs, identity()));
    marker.placementMode = 1;
    marker.place(cs);
    BtCoordSystem m;
    anim.bodyMotionTransform(m, model->body(kSpine), anim.motionFrame(3));
    inv.setInverseOrthogonal(rotationOf(m));
    EXPECT_TRUE(near(cs, inv));

    anim.removeBodyDrawable(kSpine, &marker);
    EXPECT_EQ(marker.attachedAnim, nullptr);
    EXPECT_EQ(marker.attachedBodyId, -1);
    marker.attach(&anim, nullptr);
    EXPECT_EQ(marker.attachedBodyId, -1);
    marker.detach();
}
