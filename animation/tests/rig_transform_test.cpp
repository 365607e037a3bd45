// What reshaping model data by body scalings and the animation record's placement and body
// systems are for, checked on every rig of the shared table that model data can hold: a
// scaling stretches its body's geometry along the body's own axes and moves its joint to
// the correction, skin-weighted vertices follow the scaling of the body they are weighted
// to; the placement carries the animation's origin to its translation, turned and scaled;
// a body's system at a frame is where its bases and the frame's pose put it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "animation/anim_record.h"
#include "animation/apply_body_scalings.h"
#include "animation/tests/rig_support.h"
#include "mapping/mapping.h"
#include "mapping/tests/mapping_test_util.h"
#include "toolkit/message_list.h"

namespace {

using animrig::RigIds;
using testrigs::Rig;

constexpr float kTolerance = 2e-4f;

void expectPoint(const BtPoint& actual, const BtPoint& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, kTolerance) << what;
}

void expectSystem(const BtCoordSystem& a, const BtCoordSystem& b, const std::string& what) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], kTolerance) << what << " " << i << "," << j;
}

BtPoint origin(const BtCoordSystem& m) {
    return BtPoint(m.m[3][0], m.m[3][1], m.m[3][2]);
}

float distance(const BtPoint& p, const BtPoint& q) {
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
}

std::vector<BtPoint> polygonOf(BaModelData& data, int id) {
    std::vector<BtPoint> out;
    const auto& vs = data.bodies.data[id]->polygonList[0]->vertices;
    for (int i = 0; i < vs.count; ++i) out.push_back(vs.data[i]);
    return out;
}

// A local point of body `from` in the frame of body `to`, both through the given globals.
BtPoint inFrameOf(const BtPoint& local, const BtCoordSystem& fromGlobal, const BtCoordSystem& toGlobal) {
    BtCoordSystem inverse;
    inverse.setInverse(toGlobal);
    BtPoint g, p;
    BtTransformPoint(&g, local, fromGlobal);
    BtTransformPoint(&p, g, inverse);
    return p;
}

class AnimationRigs : public ::testing::TestWithParam<Rig> {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// A body's scaling stretches its polygons and bones along the body's own axes and moves its
// joint to the correction; every other body keeps its base and its geometry.
TEST_P(AnimationRigs, ScalingStretchesAlongTheBodysAxes) {
    BaModelData data;
    RigIds ids;
    animrig::buildRigModelData(data, GetParam(), ids);
    BaBody& body = *data.bodies.data[ids.measured];
    const BaBodyScaling s = animrig::rigScaling(GetParam(), body);
    const std::vector<BtPoint> before = polygonOf(data, ids.measured);
    const BtPoint start = body.boneList[0]->start, end = body.boneList[0]->end;
    std::vector<BtCoordSystem> bases;
    std::vector<std::vector<BtPoint>> others;
    for (int i = 0; i < data.bodies.count; ++i) {
        bases.push_back(data.bodies.data[i]->baseFrame());
        others.push_back(i == 0 ? std::vector<BtPoint>() : polygonOf(data, i));
    }
    BaBodyScalingSet set;
    set.add(s);
    BaApplyBodyScalings(data, set);

    const std::vector<BtPoint> after = polygonOf(data, ids.measured);
    for (size_t v = 0; v < after.size(); ++v) expectPoint(after[v], animrig::scaledAlongAxes(before[v], s), "vertex");
    expectPoint(body.boneList[0]->start, animrig::scaledAlongAxes(start, s), "bone start");
    expectPoint(body.boneList[0]->end, animrig::scaledAlongAxes(end, s), "bone end");
    expectPoint(origin(body.baseFrame()), s.otoCorrection, "joint");
    for (int i = 1; i < data.bodies.count; ++i) {
        if (i == ids.measured) continue;
        expectSystem(data.bodies.data[i]->baseFrame(), bases[static_cast<size_t>(i)], "base of body " + std::to_string(i));
        const std::vector<BtPoint> now = polygonOf(data, i);
        for (size_t v = 0; v < now.size(); ++v)
            expectPoint(now[v], others[static_cast<size_t>(i)][v], "vertex of body " + std::to_string(i));
    }
}

// A vertex weighted fully to its parent ends where the parent's scaling carries its place
// in the parent's frame; weighted half, it ends halfway between that and its own place. Also
// with the row's body scale in the parent's base, which shears the turned child's global frame.
TEST_P(AnimationRigs, WeightedVerticesFollowTheirParentsScaling) {
    struct Run {
        bool scaledBase;
        float weight;
    };
    for (const Run& run : {Run{false, 1.0f}, Run{false, 0.5f}, Run{true, 1.0f}, Run{true, 0.5f}}) {
        const float weight = run.weight;
        SCOPED_TRACE(run.scaledBase ? "scaled base" : "rigid base");
        BaModelData data;
        RigIds ids;
        animrig::buildRigModelData(data, GetParam(), ids, weight);
        // The scaling's axes are the parent's turn, taken before its base is scaled.
        const BaBodyScaling s = animrig::rigScaling(GetParam(), *data.bodies.data[ids.measured]);
        if (run.scaledBase) {
            BaBody& parent = *data.bodies.data[ids.measured];
            BtCoordSystem base = parent.baseFrame();
            const float k[3] = {GetParam().bodyScale.x, GetParam().bodyScale.y, GetParam().bodyScale.z};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) base.m[r][c] *= k[r];
            parent.setBaseCoordSystem(base);
        }
        const BtCoordSystem parentBefore = animrig::globalOf(data, ids.measured);
        const BtCoordSystem bodyBefore = animrig::globalOf(data, ids.child);
        const std::vector<BtPoint> before = polygonOf(data, ids.child);
        BaBodyScalingSet set;
        set.add(s);
        BaApplyBodyScalings(data, set);
        const BtCoordSystem parentAfter = animrig::globalOf(data, ids.measured);
        const BtCoordSystem bodyAfter = animrig::globalOf(data, ids.child);
        const std::vector<BtPoint> after = polygonOf(data, ids.child);
        for (size_t v = 0; v < after.size(); ++v) {
            const BtPoint carried = inFrameOf(animrig::scaledAlongAxes(inFrameOf(before[v], bodyBefore, parentBefore), s),
                                              parentAfter, bodyAfter);
            const BtPoint expected(before[v].x + weight * (carried.x - before[v].x),
                                   before[v].y + weight * (carried.y - before[v].y),
                                   before[v].z + weight * (carried.z - before[v].z));
            expectPoint(after[v], expected, "weight " + std::to_string(weight) + " vertex " + std::to_string(v));
        }
    }
}

// Turns a point about x, then y, then z (right-handed, radians), as the placement's
// rotation is read.
BtPoint turned(const BtPoint& p, const BtPoint& turn) {
    const float cx = std::cos(turn.x), sx = std::sin(turn.x);
    const BtPoint a(p.x, cx * p.y - sx * p.z, sx * p.y + cx * p.z);
    const float cy = std::cos(turn.y), sy = std::sin(turn.y);
    const BtPoint b(cy * a.x + sy * a.z, a.y, -sy * a.x + cy * a.z);
    const float cz = std::cos(turn.z), sz = std::sin(turn.z);
    return BtPoint(cz * b.x - sz * b.y, sz * b.x + cz * b.y, b.z);
}

// The placement carries the animation's origin to the translation and every point to the
// translation plus the point scaled along the animation's axes and turned.
TEST_P(AnimationRigs, PlacementCarriesTheOriginToTheTranslation) {
    const Rig& rig = GetParam();
    BaAnimRecord record;
    record.translation = rig.rootOrigin;
    record.rotation = rig.rootTurn;
    record.scale = rig.bodyScale;
    BtCoordSystem placement;
    record.placementCoordSystem(placement);
    for (const BtPoint& p : {BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(0, 1, 0), BtPoint(0, 0, 1), BtPoint(0.3f, -2, 1.5f)}) {
        BtPoint placed;
        BtTransformPoint(&placed, p, placement);
        const BtPoint t = turned(BtPoint(p.x * rig.bodyScale.x, p.y * rig.bodyScale.y, p.z * rig.bodyScale.z), rig.rootTurn);
        expectPoint(placed, BtPoint(t.x + rig.rootOrigin.x, t.y + rig.rootOrigin.y, t.z + rig.rootOrigin.z),
                    "point " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z));
    }
}

BaUnlockedBodyMap Map(int bodyId, const std::string& dofs) {
    BaUnlockedBodyMap map;
    map.bodyId = bodyId;
    maptest::AppendDofs(map, dofs);
    return map;
}

// A body's system at a frame: the rest chain where the frame's values are zero; a turn of
// the body keeps its joint and swings its child's about it; a move of d shifts the joint by
// d; a frame the motion lacks gives the identity, and without mapping the rest chain.
TEST_P(AnimationRigs, BodySystemAtAFrameIsWhereThePosePutsTheBody) {
    const Rig& rig = GetParam();
    auto data = std::make_unique<BaModelData>();
    RigIds ids;
    animrig::buildRigModelData(*data, rig, ids);
    BaMapping mapping;
    mapping.addBodyMap(Map(ids.measured, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6"));
    auto animMapping = std::make_unique<BaAnimMapping>(mapping);
    auto motion = std::make_unique<BaMotion>();
    motion->numSysVars = 6;
    const std::vector<std::vector<float>> values = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0.8f, 0, -0.3f}, {1.5f, 0, 0, 0, 0, 0}};
    for (size_t f = 0; f < values.size(); ++f) {
        BaFrame frame = maptest::Frame(values[f]);
        frame.frameId = rig.firstFrame + static_cast<int>(f);
        motion->insertFrame(frame);
    }
    BaAnimRecord record;
    record.modelData = data.get();
    const BtCoordSystem restPelvis = animrig::globalOf(*data, ids.measured);
    const BtCoordSystem restThigh = animrig::globalOf(*data, ids.child);
    BtCoordSystem cs;
    record.bodyCoordSystem(cs, ids.measured, rig.firstFrame);
    expectSystem(cs, restPelvis, "without mapping: the rest chain");

    record.setMapping(animMapping.get());
    record.motion = motion.get();
    record.bodyCoordSystem(cs, ids.measured, rig.firstFrame);
    expectSystem(cs, restPelvis, "zero values");
    record.bodyCoordSystem(cs, ids.child, rig.firstFrame);
    expectSystem(cs, restThigh, "zero values, the child");

    BtCoordSystem thigh;
    record.bodyCoordSystem(cs, ids.measured, rig.firstFrame + 1);
    record.bodyCoordSystem(thigh, ids.child, rig.firstFrame + 1);
    expectPoint(origin(cs), origin(restPelvis), "a turn keeps the joint");
    EXPECT_NEAR(distance(origin(thigh), origin(cs)), distance(origin(restThigh), origin(restPelvis)), kTolerance);
    EXPECT_GT(distance(origin(thigh), origin(restThigh)), 0.1f) << "the child's joint swings";

    record.bodyCoordSystem(cs, ids.measured, rig.firstFrame + 2);
    EXPECT_NEAR(distance(origin(cs), origin(restPelvis)), 1.5f, kTolerance) << "a move";

    record.bodyCoordSystem(cs, ids.measured, rig.firstFrame - 1);
    EXPECT_EQ(cs, BtCoordSystem::identity) << "a frame the motion lacks";

    // The record never deletes what it holds; the test's owners do.
    record.setMapping(nullptr);
    record.motion = nullptr;
    record.modelData = nullptr;
}

INSTANTIATE_TEST_SUITE_P(RigTable, AnimationRigs, ::testing::ValuesIn(testrigs::rigsWithoutChildren()),
                         testrigs::RigName());

}  // namespace

namespace {

// The table of global systems places every body where its chain of bases puts it.
TEST_P(AnimationRigs, CollectedGlobalsAreTheChainsOfBases) {
    BaModelData data;
    RigIds ids;
    animrig::buildRigModelData(data, GetParam(), ids);
    std::vector<BtCoordSystem> table(static_cast<size_t>(data.bodies.count), BtCoordSystem::identity);
    BaCollectBodyGlobalCoordSystems(table, *data.bodies.data[0]);
    for (int i = 1; i < data.bodies.count; ++i)
        expectSystem(table[static_cast<size_t>(i)], animrig::globalOf(data, i), "body " + std::to_string(i));
}

}  // namespace
