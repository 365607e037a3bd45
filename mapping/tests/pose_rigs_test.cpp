// What each operation of the pose math, the body-motion edits and the motion transfer is for,
// checked as geometry on every rig of the shared table that a mapping can hold.
#include <gtest/gtest.h>

#include <cmath>

#include "mapping/body_global_table.h"
#include "mapping/body_map_view.h"
#include "mapping/catmull_rom_spline.h"
#include "mapping/change_body_motion.h"
#include "mapping/frame_interpolate.h"
#include "mapping/motion_transfer.h"
#include "mapping/pose_delta.h"
#include "mapping/pose_math.h"
#include "mapping/pose_solver.h"
#include "mapping/spline_body_motion.h"
#include "mapping/tests/rig_support.h"
#include "toolkit/interpolation.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/support/test_frames.h"

namespace {

using maprig::Global;
using maprig::MappingRig;
using maprig::RelativeToParent;

constexpr float kTol = 2e-4f;

void expectSame(const BtCoordSystem& a, const BtCoordSystem& b, const std::string& what, float tol = kTol) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << what << " element " << r << "," << c;
}

using testframes::product;

BtCoordSystem rigidInverse(const BtCoordSystem& a) {
    BtCoordSystem out;
    out.setRigidInverse(a);
    return out;
}

BtCoordSystem mapCs(const BaBody& body, const BaAnimMapping& mapping, const BaFrame& frame) {
    BtCoordSystem out;
    BaBodyMapCoordSystem(out, frame, BaReadOnlyBodyMapWrapper(mapping.bodyMap(body.id()), nullptr));
    return out;
}

BaReadOnlyBodyMapWrapper viewOf(const BaBody& body, const BaAnimMapping& mapping) {
    return BaReadOnlyBodyMapWrapper(mapping.bodyMap(body.id()), &mapping.held);
}

// A frame holding the rig's values with one body's values zeroed, so that a solve into it
// must write every value of that body.
BaFrame withBodyZeroed(const BaFrame& frame, const BaBody& body, const BaAnimMapping& mapping) {
    BaFrame out(frame);
    const BaUnlockedBodyMap* map = mapping.bodyMap(body.id());
    for (int i = 0; i < map->count; ++i)
        if (map->data[i]->simpleSysVarId() > 0) out.data[map->data[i]->simpleSysVarId() - 1].value = 0.0f;
    return out;
}

class MappingRigTest : public ::testing::TestWithParam<testrigs::Rig> {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        rig = std::make_unique<MappingRig>(GetParam());
    }
    void TearDown() override { BtGlobalMessages.clear(); }
    std::unique_ptr<MappingRig> rig;
};

// A body's global is its motion relative to its base, on its base, on its posed parent; a
// frame of zeros gives the rest global; the whole-model tables give the same per body. The
// body's scale takes no part.
TEST_P(MappingRigTest, GlobalIsTheMotionOnTheBaseOnThePosedParent) {
    BaFrame zeros(1, rig->mapping.numSysVars);
    zeros.setAllValues(0.0f);
    for (int k = 0; k < MappingRig::kFrames; ++k) {
        const BaFrame& f = rig->frame(k);
        BaBodyGlobalTable posed, rest;
        posed.reset(rig->model.bodies.count);
        posed.addPosedTree(rig->model.bodies.data[0], rig->mapping.followedBodyMapIndex(), f);
        rest.reset(rig->model.bodies.count);
        rest.addRestTree(rig->model.bodies.data[0]);
        for (BaBody* b : rig->mappedBodies()) {
            BtCoordSystem parentGlobal = b->parent()->id() == 0 ? BtCoordSystem::identity : Global(*b->parent(), rig->mapping, f);
            BtCoordSystem g = Global(*b, rig->mapping, f);
            expectSame(g, product(product(mapCs(*b, rig->mapping, f), b->baseFrame()), parentGlobal), "global");
            expectSame(*posed.find(b->id()), g, "posed table");
            BtCoordSystem restGlobal;
            BaBodyBaseGlobalCoordSystem(restGlobal, *b);
            expectSame(Global(*b, rig->mapping, zeros), restGlobal, "rest global");
            expectSame(*rest.find(b->id()), restGlobal, "rest table");
            BtPoint origin, restOrigin;
            BaBodyBaseGlobalOrigin(origin, *b);
            restGlobal.getOrigin(&restOrigin);
            EXPECT_EQ(origin, restOrigin);
            // The split forms rebuild the body map's coordinate system.
            BtMatrix3x3 r, rotationOnly;
            BtPoint o;
            BaBodyMapRotationAndOrigin(r, o, f, viewOf(*b, rig->mapping));
            BtCoordSystem rebuilt;
            rebuilt.setRotationAndOrigin(r, o);
            expectSame(rebuilt, mapCs(*b, rig->mapping, f), "rotation and origin");
            BaBodyRotationMatrix(rotationOnly, f, viewOf(*b, rig->mapping));
            rebuilt.setRotationAndOrigin(rotationOnly, o);
            expectSame(rebuilt, mapCs(*b, rig->mapping, f), "rotation alone");
        }
    }
}

// A global asked for is reached: solving G·inverse(base·parent) into the body's values gives
// the body the global G; and a body's pose read into a coordinate system and solved back gives
// the same values.
TEST_P(MappingRigTest, SolvingAGlobalIntoValuesReachesIt) {
    for (int k = 1; k < MappingRig::kFrames; ++k) {
        const BaFrame& f = rig->frame(k);
        BaBody& b = *rig->measured;
        BtCoordSystem wanted = Global(b, rig->mapping, rig->frame(k - 1));
        BtCoordSystem parentGlobal = b.parent()->id() == 0 ? BtCoordSystem::identity : Global(*b.parent(), rig->mapping, f);
        BtCoordSystem local = product(wanted, rigidInverse(product(b.baseFrame(), parentGlobal)));
        BaFrame out(f);
        EXPECT_TRUE(BaSetBodyCoordSystem(0.1f, local, out, viewOf(b, rig->mapping), &f, BaSolveOptions{true, true, 0.01f}));
        expectSame(Global(b, rig->mapping, out), wanted, "reached global");

        for (BaBody* body : rig->mappedBodies()) {
            BaFrame back = withBodyZeroed(f, *body, rig->mapping);
            BaSetBodyCoordSystem(0.1f, mapCs(*body, rig->mapping, f), back, viewOf(*body, rig->mapping), &f,
                                 BaDefaultSolveOptions);
            for (int v = 0; v < f.count; ++v) EXPECT_NEAR(back.data[v].value, f.data[v].value, kTol) << "variable " << v + 1;
        }
    }
}

// A pose copied into a body of the same rest, through another mapping, gives it the same
// global, and so does every descendant copied with it.
TEST_P(MappingRigTest, CopiedPoseGivesTheSameGlobals) {
    BaAnimMapping other{BaMapping()};
    maprig::ReorderedMapping(other, *rig);
    for (int k = 0; k < MappingRig::kFrames; ++k) {
        BaFrame target(1, other.numSysVars);
        target.setAllValues(0.0f);
        BaCopyBodyPose(*rig->top(), rig->mapping, rig->frame(k), *rig->top(), other, target, true);
        for (BaBody* b : rig->mappedBodies())
            expectSame(Global(*b, other, target), Global(*b, rig->mapping, rig->frame(k)), b->name().c_str());
    }
}

// The change of a pose between two frames, put onto a third: in mode 1 the body turns and
// moves, relative to its parent, by the turn and move from b to a seen in the parent's axes
// (turning about its own origin); in mode 2 by the change from b to a in its own frame. The
// change from b to a put onto b gives a, and a subtracted then added gives a back.
TEST_P(MappingRigTest, PoseDeltaMovesAsFromBToA) {
    const BaFrame& a = rig->frame(6);
    const BaFrame& b = rig->frame(2);
    const BaFrame& c = rig->frame(4);
    for (BaBody* body : {rig->measured, rig->limb}) {
        BaReadOnlyBodyMapWrapper view = viewOf(*body, rig->mapping);
        BtCoordSystem la = RelativeToParent(*body, rig->mapping, a);
        BtCoordSystem lb = RelativeToParent(*body, rig->mapping, b);
        BtCoordSystem lc = RelativeToParent(*body, rig->mapping, c);
        // Every mode but 1 works in the body's own frame, as mode 2 does.
        for (int mode : {1, 2, 0, 3}) {
            BtMatrix3x3 dr;
            BtPoint dt;
            BaBodyPoseDelta(dr, dt, view, a, b, mode);
            BaFrame out(c);
            BaApplyBodyPoseDelta(out, view, dr, dt, c, mode);
            // The parents are posed at c in out, so the body's pose relative to them is compared.
            BtCoordSystem got = RelativeToParent(*body, rig->mapping, out);
            BtCoordSystem want;
            if (mode == 1) {
                BtMatrix3x3 rc, rb, ra, rbt, t1, r;
                lc.getRotation(&rc);
                lb.getRotation(&rb);
                la.getRotation(&ra);
                rbt.setTranspose(rb);
                t1.setProduct(rc, rbt);
                r.setProduct(t1, ra);
                BtPoint oa, ob, oc;
                la.getOrigin(&oa);
                lb.getOrigin(&ob);
                lc.getOrigin(&oc);
                want.setRotationAndOrigin(r, BtPoint(oc.x + oa.x - ob.x, oc.y + oa.y - ob.y, oc.z + oa.z - ob.z));
            } else {
                want = product(product(la, rigidInverse(lb)), lc);
            }
            // A chain with locked axes holds a's and b's poses but not, in general, their
            // change put onto a third pose.
            if (body != rig->measured || rig->row.lockedDofs.empty())
                expectSame(got, want, body->name().c_str() + std::string(" mode ") + std::to_string(mode));

            BaFrame onB(b);
            BaApplyBodyPoseDelta(onB, view, dr, dt, b, mode);
            expectSame(RelativeToParent(*body, rig->mapping, onB), la, "delta from b onto b");

            BaFrame delta(1, rig->mapping.numSysVars);
            delta.setAllValues(0.0f);
            BaSubtractBodyPose(delta, view, a, b, mode);
            BaFrame added(b);
            BaAddBodyPose(added, view, delta, b, mode);
            expectSame(RelativeToParent(*body, rig->mapping, added), la, "subtract then add");
        }
    }
    // The tree form changes every body of the tree the same way.
    BaFrame delta(1, rig->mapping.numSysVars);
    delta.setAllValues(0.0f);
    for (BaBody* body : rig->mappedBodies()) BaSubtractBodyPose(delta, viewOf(*body, rig->mapping), a, b, 2);
    BaFrame added(b);
    BaAddBodyPoseTree(added, *rig->top(), rig->mapping, delta, b, 2, true);
    for (BaBody* body : rig->mappedBodies()) expectSame(Global(*body, rig->mapping, added), Global(*body, rig->mapping, a), "tree");
}

// A frame interpolated at w puts every body, relative to its parent, on the path between its
// poses at a and b: the origin on the straight line, the rotation on the geodesic; w = 0 and
// w = 1 give the globals at a and b.
TEST_P(MappingRigTest, InterpolatedFrameLiesOnThePathBetweenThePoses) {
    const BaFrame& a = rig->frame(1);
    const BaFrame& b = rig->frame(6);
    for (float w : {0.0f, 0.3f, 0.5f, 1.0f}) {
        BaFrame out(a);
        BaFrameInterpolate(w, out, a, b, rig->mapping, false);
        BaFrame alone(a);
        BaInterpolateBodyMapValues(w, alone, a, b, viewOf(*rig->measured, rig->mapping));
        expectSame(mapCs(*rig->measured, rig->mapping, alone), mapCs(*rig->measured, rig->mapping, out), "one body");
        for (BaBody* body : rig->mappedBodies()) {
            BtCoordSystem la = RelativeToParent(*body, rig->mapping, a);
            BtCoordSystem lb = RelativeToParent(*body, rig->mapping, b);
            // Values are interpolated: the origin follows the straight line only where the
            // translations come before every rotation, and the turn the geodesic only where
            // no axis is locked.
            if (body != rig->measured || !rig->row.hasDofOrder())
                expectSame(RelativeToParent(*body, rig->mapping, out), BtCoordSystemLerp(la, lb, w),
                           body->name().c_str() + std::string(" at ") + std::to_string(w), 1e-3f);
            if (w == 0.0f) expectSame(Global(*body, rig->mapping, out), Global(*body, rig->mapping, a), "w 0");
            if (w == 1.0f) expectSame(Global(*body, rig->mapping, out), Global(*body, rig->mapping, b), "w 1");
        }
    }
}

// A body's motion smoothed through key frames keeps its globals at the keys, and with two keys
// its pose relative to its parent moves along the geodesic between them.
TEST_P(MappingRigTest, SplineKeepsKeyGlobalsAndFollowsThePathBetween) {
    const int first = rig->frameId(1), last = rig->frameId(6);
    BaMotion motion(rig->motion);
    BtDArray<int> keys;
    keys.append(first);
    keys.append(last);
    BaSplineBodyMotion(motion, keys, viewOf(*rig->measured, rig->mapping));
    const BaFrame& a = *rig->motion.findFrame(first);
    const BaFrame& b = *rig->motion.findFrame(last);
    BtCoordSystem la = RelativeToParent(*rig->measured, rig->mapping, a);
    BtCoordSystem lb = RelativeToParent(*rig->measured, rig->mapping, b);
    // The path between is the geodesic only for the chain that can turn every way with its
    // translations first; the keys hold on every chain.
    for (int id = first; id <= last && !rig->row.hasDofOrder(); ++id) {
        const BaFrame& f = *motion.findFrame(id);
        float w = static_cast<float>(id - first) / static_cast<float>(last - first);
        expectSame(RelativeToParent(*rig->measured, rig->mapping, f), BtCoordSystemLerp(la, lb, w),
                   "frame " + std::to_string(id), 1e-3f);
    }
    expectSame(Global(*rig->measured, rig->mapping, *motion.findFrame(first)), Global(*rig->measured, rig->mapping, a), "first key");
    expectSame(Global(*rig->measured, rig->mapping, *motion.findFrame(last)), Global(*rig->measured, rig->mapping, b), "last key");

    // The curve through coordinate systems passes through every key.
    BtDArray<float> knots;
    BtDArray<BtCoordSystem> points;
    for (int k = 0; k < 5; ++k) {
        knots.append(static_cast<float>(rig->frameId(k)));
        points.append(Global(*rig->measured, rig->mapping, rig->frame(k)));
    }
    BtCatmullRomSpline<BtCoordSystem> spline(knots, points);
    for (int k = 0; k < 5; ++k) {
        BtCoordSystem at;
        spline.evaluate(knots.data[k], at);
        expectSame(at, points.data[k], "key " + std::to_string(k), 1e-3f);
    }
}

// A body's motion changed from another motion through another mapping gives the destination
// body, frame by frame with the offset asked, the source body's globals; with a base motion
// and mode 2 the source pose is a change on top of the base pose in the body's own frame.
TEST_P(MappingRigTest, ChangedBodyMotionGivesTheSourceGlobals) {
    BaAnimMapping other{BaMapping()};
    maprig::ReorderedMapping(other, *rig);
    BaMotion destination(other.numSysVars, 12);
    destination.offsetFrameIds(1, 12, 99);  // ids 100 .. 111
    ASSERT_TRUE(BaChangeBodyMotion(*rig->top(), other, destination, *rig->top(), rig->mapping, rig->motion, 101, 105,
                                   rig->frameId(2), true, nullptr, 1, nullptr));
    for (int i = 0; i <= 4; ++i)
        for (BaBody* b : rig->mappedBodies())
            expectSame(Global(*b, other, *destination.findFrame(101 + i)), Global(*b, rig->mapping, rig->frame(2 + i)),
                       b->name().c_str() + std::string(" frame ") + std::to_string(101 + i));

    // With a base: the destination frame becomes M_source · M_base for the measured body
    // (a product that a chain with locked axes cannot hold in general).
    if (!rig->row.lockedDofs.empty()) return;
    BaMotion base(rig->motion);
    BaMotion changed(rig->motion);
    ASSERT_TRUE(BaChangeBodyMotion(*rig->measured, rig->mapping, changed, *rig->measured, rig->mapping, rig->motion,
                                   rig->frameId(3), rig->frameId(3), rig->frameId(5), false, &base, 2, nullptr));
    BtCoordSystem want = product(mapCs(*rig->measured, rig->mapping, rig->frame(5)),
                                 mapCs(*rig->measured, rig->mapping, rig->frame(3)));
    expectSame(mapCs(*rig->measured, rig->mapping, *changed.findFrame(rig->frameId(3))), want, "on base");
}

// A motion re-expressed for another mapping of the same skeleton (the same chains on other
// variables) gives every body the same global at every frame.
TEST_P(MappingRigTest, ConvertedMotionKeepsEveryGlobal) {
    BaAnimMapping other{BaMapping()};
    maprig::ReorderedMapping(other, *rig, false);
    BaMotion out;
    out.setNumSysVars(other.numSysVars);
    BaConvertMotion(out, rig->motion, rig->mapping, other);
    ASSERT_EQ(out.numFrames(), MappingRig::kFrames);
    for (int k = 0; k < MappingRig::kFrames; ++k)
        for (BaBody* b : rig->mappedBodies())
            expectSame(Global(*b, other, *out.findFrame(rig->frameId(k))), Global(*b, rig->mapping, rig->frame(k)),
                       b->name().c_str());
}

// A motion carried onto a model of the same rest through another mapping gives every body the
// source's global; onto a model twice the size with scale 2, every origin twice the source's
// and the same turns; with the rest poses matched onto a model whose limb rests turned, the
// limb turns from its own rest by the source's turn from its rest, seen in the world.
TEST_P(MappingRigTest, TransferredMotionGivesTheSourceGlobals) {
    BaAnimMapping other{BaMapping()};
    maprig::ReorderedMapping(other, *rig);
    BaMotion out;
    BaTransferMotion(1.0f, out, rig->model, rig->mapping, rig->motion, rig->model, other, false, false,
                     BaSolveOptions{true, true, 0.01f}, 0.01f, false);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    ASSERT_EQ(out.numFrames(), MappingRig::kFrames);
    for (int k = 0; k < MappingRig::kFrames; ++k)
        for (BaBody* b : rig->mappedBodies())
            expectSame(Global(*b, other, *out.findFrame(rig->frameId(k))), Global(*b, rig->mapping, rig->frame(k)),
                       b->name().c_str(), 1e-3f);

    // Twice the size.
    MappingRig big(rig->row);
    for (int i = 1; i < big.model.bodies.count; ++i) {
        BaBody* b = big.model.bodies.data[i];
        BtCoordSystem cs = b->baseFrame();
        BtPoint o;
        cs.getOrigin(&o);
        cs.setOrigin(BtPoint(2 * o.x, 2 * o.y, 2 * o.z));
        b->setBaseCoordSystem(cs);
    }
    BaMotion scaled;
    BaTransferMotion(2.0f, scaled, rig->model, rig->mapping, rig->motion, big.model, big.mapping, false, false,
                     BaDefaultSolveOptions, 0.1f, false);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    for (int k = 0; k < MappingRig::kFrames; ++k)
        for (size_t i = 0; i < big.mappedBodies().size(); ++i) {
            BtCoordSystem want = Global(*rig->mappedBodies()[i], rig->mapping, rig->frame(k));
            for (int c = 0; c < 3; ++c) want.m[3][c] *= 2;
            expectSame(Global(*big.mappedBodies()[i], big.mapping, *scaled.findFrame(rig->frameId(k))), want, "scaled", 1e-3f);
        }

    // Rest poses matched: the target's limb rests turned a further 0.4 about y (about its own
    // origin, so that every rest origin stays where the source has it).
    MappingRig turned(rig->row);
    BtCoordSystem extra = maprig::Base(BtPoint(0, 0, 0), BtPoint(0, 0.4f, 0));
    turned.limb->setBaseCoordSystem(product(extra, turned.limb->baseFrame()));
    BaMotion matched;
    BaTransferMotion(1.0f, matched, rig->model, rig->mapping, rig->motion, turned.model, turned.mapping, true, false,
                     BaDefaultSolveOptions, 0.1f, false);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    BtCoordSystem sourceRest, targetRest;
    BaBodyBaseGlobalCoordSystem(sourceRest, *rig->limb);
    BaBodyBaseGlobalCoordSystem(targetRest, *turned.limb);
    for (int k = 0; k < MappingRig::kFrames; ++k) {
        BtCoordSystem source = Global(*rig->limb, rig->mapping, rig->frame(k));
        BtCoordSystem want = product(product(targetRest, rigidInverse(sourceRest)), source);
        BtPoint o;
        source.getOrigin(&o);
        want.setOrigin(o);
        expectSame(Global(*turned.limb, turned.mapping, *matched.findFrame(rig->frameId(k))), want, "matched", 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(RigTable, MappingRigTest, ::testing::ValuesIn(testrigs::rigsWithoutChildren()),
                         testrigs::RigName());

}  // namespace
