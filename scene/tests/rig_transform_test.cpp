// What the body tree, re-parenting, body removal and body scalings of the scene model are
// for, checked on every rig of the shared table that a scene model can hold: a global
// system places a body's geometry where its chain of bases puts it; a re-parent or a removal
// that keeps globals keeps every vertex where it was; a scaling stretches a body's geometry
// along its own axes, its listed children's joints moving as the scaling moves the body's
// points there, and a scaling and its inverse give back every vertex.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/body_hierarchy.h"
#include "scene/model.h"
#include "scene/tests/rig_support.h"
#include "toolkit/message_list.h"

namespace {

using scenerig::globalPoint;
using scenerig::globalVertices;
using scenerig::originOf;
using scenerig::RigIds;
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

// Every vertex of every body, in the model's space, by body name.
std::vector<std::pair<std::string, std::vector<BtPoint>>> allGlobalVertices(const BagModel& model) {
    std::vector<std::pair<std::string, std::vector<BtPoint>>> out;
    for (int i = 1; i < model.bodies.count; ++i)
        if (const BagBody* b = model.bodies.data[i]) out.emplace_back(b->bodyName.c_str(), globalVertices(*b));
    return out;
}

// The vertices of every body of `before` that the model still has, where they were.
void expectVerticesKept(const BagModel& model, const std::vector<std::pair<std::string, std::vector<BtPoint>>>& before,
                        const std::string& what) {
    for (const auto& [name, points] : before) {
        const BagBody* b = model.findBody(name.c_str());
        if (!b) continue;
        std::string why;
        EXPECT_TRUE(scenerig::samePoints(globalVertices(*b), points, kTolerance, why)) << what << ": " << name << ": "
                                                                                       << why;
    }
}

std::vector<BtPoint> localVertices(const BagBody& b) {
    std::vector<BtPoint> out;
    for (int i = 0; i < b.vertices.count; ++i) out.push_back(*b.vertices.data[i]);
    return out;
}

// A local point of `from` in the frame of `to` (both rest systems).
BtPoint inFrameOf(const BagBody& from, const BtPoint& local, const BagBody& to) {
    BtCoordSystem inverse;
    inverse.setInverse(to.restGlobal);
    BtPoint p;
    BtTransformPoint(&p, globalPoint(from, local), inverse);
    return p;
}

class SceneRigs : public ::testing::TestWithParam<Rig> {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        ASSERT_TRUE(scenerig::buildRigModel(model, GetParam(), ids));
    }
    void TearDown() override { BtGlobalMessages.clear(); }
    BagBody* measured() { return model.body(ids.measured); }
    BagBody* child() { return model.body(ids.child); }

    BagModel model;
    RigIds ids;
};

// The global system of a body is its base placed on its parent's: the walk to the root, the
// parent-first form and the cached rest system agree, and the body's joint lies at its base
// origin placed in the parent's global system.
TEST_P(SceneRigs, GlobalSystemsPlaceEachBodyOnItsParent) {
    for (int i = 1; i < model.bodies.count; ++i) {
        const BagBody* b = model.bodies.data[i];
        BtCoordSystem walked, fromParent;
        BagBodyGlobalCoordSystem(b, walked);
        BtCoordSystem parentGlobal;
        BagBodyGlobalCoordSystem(b->parentBody, parentGlobal);
        BagBodyChildGlobalCoordSystem(b, parentGlobal, fromParent);
        const std::string name = b->bodyName.c_str();
        expectSystem(walked, b->restGlobal, name + ": walk against rest system");
        expectSystem(fromParent, b->restGlobal, name + ": parent-first against rest system");
        BtPoint joint;
        BtTransformPoint(&joint, originOf(b->base), b->parentBody->restGlobal);
        expectPoint(originOf(b->restGlobal), joint, name + ": joint");
    }
}

// A pose turns a body in its own frame: its joint stays, its child's joint keeps its
// distance from it, and the identity pose gives the rest systems.
TEST_P(SceneRigs, PoseTurnKeepsTheJoint) {
    const BtCoordSystem turn = [] {
        BtCoordSystem t = BtCoordSystem::identity;
        t.rotateLocalZ(0.7f);
        t.rotateLocalX(-0.4f);
        return t;
    }();
    std::vector<BagBody*> chain{model.body(0)};
    for (int id : ids.parents) chain.push_back(model.body(id));
    chain.push_back(measured());
    chain.push_back(child());
    for (BagBody* b : chain) b->updatePoseGlobal(BtCoordSystem::identity);
    for (BagBody* b : chain) expectSystem(b->poseGlobal, b->restGlobal, "identity pose");
    for (BagBody* b : chain) b->updatePoseGlobal(b == measured() ? turn : BtCoordSystem::identity);
    expectPoint(originOf(measured()->poseGlobal), originOf(measured()->restGlobal), "the joint stays");
    const BtPoint a = originOf(child()->poseGlobal), b = originOf(child()->restGlobal), o = originOf(measured()->restGlobal);
    auto distance = [](const BtPoint& p, const BtPoint& q) {
        return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
    };
    EXPECT_NEAR(distance(a, o), distance(b, o), kTolerance) << "the child's joint turns about it";
    EXPECT_GT(distance(a, b), 0.1f) << "the child's joint moves";
}

// A matrix applied to the reference body moves every body's global system by it.
TEST_P(SceneRigs, ReferenceMatrixMovesEveryBody) {
    BtCoordSystem m = BtCoordSystem::identity;
    m.rotateLocalY(0.6f);
    m.setOrigin(BtPoint(2, -1, 4));
    std::vector<BtCoordSystem> before;
    for (int i = 0; i < model.bodies.count; ++i) before.push_back(model.bodies.data[i]->restGlobal);
    model.body(0)->applyReferenceMatrix(m);
    model.body(0)->updateGlobal();
    for (int i = 0; i < model.bodies.count; ++i) {
        BtCoordSystem expected;
        expected.setProduct(before[static_cast<size_t>(i)], m);
        expectSystem(model.bodies.data[i]->restGlobal, expected, model.bodies.data[i]->bodyName.c_str());
    }
}

// A re-parent that keeps globals keeps every vertex where it was, whichever body moves and
// wherever it goes (onto a turned body, onto the reference body, back).
TEST_P(SceneRigs, ReparentKeepingGlobalsKeepsEveryVertex) {
    const auto before = allGlobalVertices(model);
    struct Move {
        int body, newParent;
    };
    std::vector<Move> moves = {{ids.measured, ids.other}, {ids.child, ids.other}, {ids.child, 0},
                               {ids.child, ids.measured}, {ids.measured, 0}};
    if (!ids.parents.empty()) moves.push_back({ids.parents.front(), ids.other});
    if (ids.parents.size() > 1) moves.push_back({ids.measured, ids.parents.front()});
    for (const Move& m : moves) {
        ASSERT_TRUE(model.reparentBody(m.body, m.newParent, true)) << m.body << " under " << m.newParent;
        expectVerticesKept(model, before, "after moving " + std::to_string(m.body) + " under " +
                                              std::to_string(m.newParent));
    }
}

// Removing a body with its children's globals kept keeps every vertex left where it was.
TEST_P(SceneRigs, RemovingWithChildGlobalsKeepsEveryVertexLeft) {
    const auto before = allGlobalVertices(model);
    BtDArray<int> ids1;
    ids1.append(ids.child);
    model.removeBodies(ids1, true);
    expectVerticesKept(model, before, "without the child");
    BtDArray<int> ids2;
    ids2.append(ids.measured);
    if (!ids.parents.empty()) ids2.append(ids.parents.back());
    model.removeBodies(ids2, true);
    expectVerticesKept(model, before, "without the measured body and its parent");
    EXPECT_NE(model.findBody("shin"), nullptr);
}

// ---------------------------------------------------------------- body scalings

// A scaling and its inverse give back every vertex and every origin.
TEST_P(SceneRigs, ScalingsSetAndRemovedGiveBackEveryVertex) {
    std::vector<std::vector<BtPoint>> local;
    std::vector<BtCoordSystem> bases;
    for (int i = 0; i < model.bodies.count; ++i) {
        local.push_back(localVertices(*model.bodies.data[i]));
        bases.push_back(model.bodies.data[i]->base);
    }
    BaBodyScalingSet set;
    set.add(scenerig::rigScaling(GetParam(), *measured(), {ids.child}));
    set.add(scenerig::rigScaling(GetParam(), *child(), {}));
    // The derived fields come back too: the rest and drawing systems, the bone ends.
    std::vector<BtCoordSystem> rests, draws;
    std::vector<std::vector<BtPoint>> bones;
    for (int i = 0; i < model.bodies.count; ++i) {
        const BagBody* b = model.bodies.data[i];
        rests.push_back(b->restGlobal);
        draws.push_back(b->drawMatrix);
        bones.emplace_back();
        for (int k = 0; k < b->bones.count; ++k) {
            bones.back().push_back(b->bones.data[k].start);
            bones.back().push_back(b->bones.data[k].end);
        }
    }
    model.setBodyScalings(set);
    EXPECT_GT(std::fabs(originOf(measured()->base).x - originOf(bases[static_cast<size_t>(ids.measured)]).x), 0.1f);
    model.removeBodyScalings();
    for (int i = 0; i < model.bodies.count; ++i) {
        const BagBody* b = model.bodies.data[i];
        expectSystem(b->restGlobal, rests[static_cast<size_t>(i)], std::string(b->bodyName.c_str()) + " rest system");
        expectSystem(b->drawMatrix, draws[static_cast<size_t>(i)], std::string(b->bodyName.c_str()) + " drawing system");
        for (int k = 0; k < b->bones.count; ++k) {
            expectPoint(b->bones.data[k].start, bones[static_cast<size_t>(i)][2 * static_cast<size_t>(k)], "bone start");
            expectPoint(b->bones.data[k].end, bones[static_cast<size_t>(i)][2 * static_cast<size_t>(k) + 1], "bone end");
        }
        expectSystem(b->base, bases[static_cast<size_t>(i)], std::string(b->bodyName.c_str()) + " base");
        const std::vector<BtPoint> now = localVertices(*b);
        for (size_t v = 0; v < now.size(); ++v)
            expectPoint(now[v], local[static_cast<size_t>(i)][v], std::string(b->bodyName.c_str()) + " vertex");
    }
}

// A model scaling stretches the body's geometry along its own axes and moves its joint to
// the correction; a body without a scaling keeps its base and its own geometry.
TEST_P(SceneRigs, ModelScalingStretchesAlongTheBodysAxes) {
    const std::vector<BtPoint> before = localVertices(*measured());
    const std::vector<BtPoint> childBefore = localVertices(*child());
    const BtCoordSystem childBase = child()->base;
    BaBodyScalingSet set;
    const BaBodyScaling s = scenerig::rigScaling(GetParam(), *measured(), {});
    set.add(s);
    model.setBodyScalings(set);
    const std::vector<BtPoint> after = localVertices(*measured());
    for (size_t v = 0; v < after.size(); ++v) expectPoint(after[v], scenerig::scaledAlongAxes(before[v], s), "vertex");
    expectPoint(originOf(measured()->base), s.otoCorrection, "joint");
    expectSystem(child()->base, childBase, "the child's base");
    const std::vector<BtPoint> childAfter = localVertices(*child());
    for (size_t v = 0; v < childAfter.size(); ++v) expectPoint(childAfter[v], childBefore[v], "child vertex");
}

// A vertex weighted fully to its parent ends where the parent's scaling carries it: its
// place in the parent's frame is scaled along the parent's axes.
TEST_P(SceneRigs, FullyWeightedVertexFollowsItsParentsScaling) {
    BagModel weighted;
    RigIds w;
    ASSERT_TRUE(scenerig::buildRigModel(weighted, GetParam(), w, 1.0f));
    BagBody* parent = weighted.body(w.measured);
    BagBody* body = weighted.body(w.child);
    std::vector<BtPoint> inParent;
    for (int i = 0; i < body->vertices.count; ++i) inParent.push_back(inFrameOf(*body, *body->vertices.data[i], *parent));
    BaBodyScalingSet set;
    const BaBodyScaling s = scenerig::rigScaling(GetParam(), *parent, {});
    set.add(s);
    weighted.setBodyScalings(set);
    for (int i = 0; i < body->vertices.count; ++i)
        expectPoint(inFrameOf(*body, *body->vertices.data[i], *parent),
                    scenerig::scaledAlongAxes(inParent[static_cast<size_t>(i)], s), "vertex " + std::to_string(i));
}

// A body's own scaling step: its geometry along its axes, and each listed child's joint
// where the scaling moves the body's point there, the child's geometry carried along; the
// removal gives everything back.
TEST_P(SceneRigs, BodyScalingMovesListedJointsWithTheGeometry) {
    const std::vector<BtPoint> before = localVertices(*measured());
    const BtPoint joint = originOf(child()->base);
    std::vector<BtPoint> childInParent;
    for (int i = 0; i < child()->vertices.count; ++i)
        childInParent.push_back(inFrameOf(*child(), *child()->vertices.data[i], *measured()));
    const std::vector<BtPoint> childLocal = localVertices(*child());
    const BaBodyScaling s = scenerig::rigScaling(GetParam(), *measured(), {ids.child});
    measured()->applyBodyScaling(s, model.bodies);
    const std::vector<BtPoint> after = localVertices(*measured());
    for (size_t v = 0; v < after.size(); ++v) expectPoint(after[v], scenerig::scaledAlongAxes(before[v], s), "vertex");
    expectPoint(originOf(child()->base), scenerig::scaledAlongAxes(joint, s), "the child's joint");
    for (int i = 0; i < child()->vertices.count; ++i)
        expectPoint(inFrameOf(*child(), *child()->vertices.data[i], *measured()),
                    scenerig::scaledAlongAxes(childInParent[static_cast<size_t>(i)], s), "child vertex");
    expectPoint(originOf(measured()->base), s.otoCorrection, "own joint");

    measured()->removeBodyScaling(s, model.bodies);
    const std::vector<BtPoint> back = localVertices(*measured());
    for (size_t v = 0; v < back.size(); ++v) expectPoint(back[v], before[v], "vertex back");
    expectPoint(originOf(child()->base), joint, "the child's joint back");
    const std::vector<BtPoint> childBack = localVertices(*child());
    for (size_t v = 0; v < childBack.size(); ++v) expectPoint(childBack[v], childLocal[v], "child vertex back");
}

// Rescaling skin weights: a vertex weighted fully to the parent ends where the parent's
// scaling carries its place in the parent's frame, seen from the body's moved frame.
TEST_P(SceneRigs, RescaledFlexVertexFollowsTheParentsScaling) {
    BagModel weighted;
    RigIds w;
    ASSERT_TRUE(scenerig::buildRigModel(weighted, GetParam(), w, 1.0f));
    BagBody* parent = weighted.body(w.measured);
    BagBody* body = weighted.body(w.child);
    const BaBodyScaling s = scenerig::rigScaling(GetParam(), *parent, {});
    const BtPoint moved(originOf(body->base).x + 0.3f, originOf(body->base).y, originOf(body->base).z - 0.2f);
    std::vector<BtPoint> inParent;
    for (int i = 0; i < body->vertices.count; ++i) {
        BtPoint p;
        BtTransformPoint(&p, *body->vertices.data[i], body->base);
        inParent.push_back(p);
    }
    body->rescaleFlexEffects(BtPoint(1, 1, 1), BtMatrix3x3::identity, moved, s.scaling, s.rotation);
    BtCoordSystem frame = body->base;
    frame.setOrigin(moved);
    for (int i = 0; i < body->vertices.count; ++i) {
        BtPoint p;
        BtTransformPoint(&p, *body->vertices.data[i], frame);
        expectPoint(p, scenerig::scaledAlongAxes(inParent[static_cast<size_t>(i)], s), "vertex " + std::to_string(i));
    }
}

INSTANTIATE_TEST_SUITE_P(RigTable, SceneRigs, ::testing::ValuesIn(testrigs::rigsWithoutChildren()),
                         testrigs::RigName());

}  // namespace

namespace {

// The same with the removed bodies scaled (a body's scale reaches its children's frames).
TEST_P(SceneRigs, RemovingScaledBodiesKeepsEveryVertexLeft) {
    measured()->bodyScale = 1.5f;
    child()->bodyScale = 0.8f;
    model.body(0)->updateGlobal();
    const auto before = allGlobalVertices(model);
    BtDArray<int> gone;
    gone.append(ids.measured);
    model.removeBodies(gone, true);
    expectVerticesKept(model, before, "without the measured body");
    BtDArray<int> more;
    more.append(ids.child);
    model.removeBodies(more, true);
    expectVerticesKept(model, before, "without the child");
}

}  // namespace

namespace {

// A scaling with skin weights and its removal give back every vertex, of a body weighted
// fully or partly to its scaled parent as of one without weights.
TEST_P(SceneRigs, FlexScalingAndItsRemovalGiveBackEveryVertex) {
    for (float weight : {0.0f, 0.5f, 1.0f}) {
        BagModel weighted;
        RigIds w;
        ASSERT_TRUE(scenerig::buildRigModel(weighted, GetParam(), w, weight));
        BagBody* body = weighted.body(w.child);
        const std::vector<BtPoint> before = localVertices(*body);
        const BtCoordSystem base = body->base;
        const BaBodyScaling own = scenerig::rigScaling(GetParam(), *body, {w.grandchild});
        const BaBodyScaling parents = scenerig::rigScaling(GetParam(), *weighted.body(w.measured), {});
        body->applyBodyScalingWithFlex(own, weighted.bodies, parents);
        EXPECT_GT(std::fabs(originOf(body->base).x - originOf(base).x), 0.1f);
        body->removeBodyScalingWithFlex(own, weighted.bodies, parents);
        expectSystem(body->base, base, "base back");
        const std::vector<BtPoint> after = localVertices(*body);
        for (size_t v = 0; v < after.size(); ++v)
            expectPoint(after[v], before[v], "weight " + std::to_string(weight) + " vertex " + std::to_string(v));
    }
}

}  // namespace

namespace {

// A body scaling taken back gives back the whole rest state of every body: bases, drawing
// matrices, rest systems (the scaled body's and those of its subtree, which the flex
// effects and the drawing read) and vertices; with and without skin weights.
TEST_P(SceneRigs, BodyScalingRemovedGivesBackEveryGlobal) {
    struct Case {
        const char* name;
        bool flex;
        bool modelSet;  // through the model's set of scalings and its inverse set
    };
    for (const Case c : {Case{"plain", false, false}, Case{"with flex", true, false}, Case{"model set", true, true}}) {
        BagModel m;
        RigIds w;
        ASSERT_TRUE(scenerig::buildRigModel(m, GetParam(), w, c.flex ? 1.0f : 0.0f));
        std::vector<BtCoordSystem> bases, draws, globals;
        std::vector<std::vector<BtPoint>> vertices;
        for (int i = 0; i < m.bodies.count; ++i) {
            const BagBody* b = m.bodies.data[i];
            bases.push_back(b->base);
            draws.push_back(b->drawMatrix);
            globals.push_back(b->restGlobal);
            vertices.push_back(localVertices(*b));
        }
        BagBody* body = m.body(w.measured);
        const BaBodyScaling s = scenerig::rigScaling(GetParam(), *body, {w.child});
        const BaBodyScaling parents = scenerig::rigScaling(GetParam(), *m.body(w.child), {});
        if (c.modelSet) {
            BaBodyScalingSet set;
            set.add(s);
            set.add(parents);
            m.setBodyScalings(set);
            m.removeBodyScalings();
        } else if (c.flex) {
            body->applyBodyScalingWithFlex(s, m.bodies, parents);
            body->removeBodyScalingWithFlex(s, m.bodies, parents);
        } else {
            body->applyBodyScaling(s, m.bodies);
            body->removeBodyScaling(s, m.bodies);
        }
        for (int i = 0; i < m.bodies.count; ++i) {
            const BagBody* b = m.bodies.data[i];
            const std::string what = std::string(c.name) + ": " + b->bodyName.c_str();
            expectSystem(b->base, bases[static_cast<size_t>(i)], what + " base");
            expectSystem(b->drawMatrix, draws[static_cast<size_t>(i)], what + " drawing matrix");
            expectSystem(b->restGlobal, globals[static_cast<size_t>(i)], what + " rest system");
            const std::vector<BtPoint> now = localVertices(*b);
            for (size_t v = 0; v < now.size(); ++v)
                expectPoint(now[v], vertices[static_cast<size_t>(i)][v], what + " vertex");
        }
    }
}

}  // namespace

namespace {

// The model's sets fitted in turn to one performer after another, on a skin weighted
// halfway towards the parents: the model ends as the last set on a fresh model, and the
// removal gives back every base and vertex. The shin hangs two weighted bodies below the
// scaled pelvis.
TEST_P(SceneRigs, ScalingsSetInTurnEqualTheLastOnAFreshModel) {
    auto setFor = [&](const BagModel& m, const RigIds& w, int performer) {
        BaBodyScalingSet set;
        BaBodyScaling pelvis = scenerig::rigScaling(GetParam(), *m.body(w.measured), {});
        BaBodyScaling thigh = scenerig::rigScaling(GetParam(), *m.body(w.child), {});
        const float k = 1.0f + 0.15f * static_cast<float>(performer % 3) - 0.1f * static_cast<float>(performer % 2);
        pelvis.scaling = BtPoint(pelvis.scaling.x * k, pelvis.scaling.y, pelvis.scaling.z / k);
        thigh.scaling = BtPoint(thigh.scaling.x / k, thigh.scaling.y * k, thigh.scaling.z);
        pelvis.otoCorrection.y += 0.2f * static_cast<float>(performer);
        set.add(pelvis);
        set.add(thigh);
        return set;
    };
    auto state = [](const BagModel& m) {
        std::vector<std::vector<BtPoint>> out;
        for (int i = 0; i < m.bodies.count; ++i) {
            out.push_back(localVertices(*m.bodies.data[i]));
            out.back().push_back(originOf(m.bodies.data[i]->base));
        }
        return out;
    };
    auto expectState = [](const std::vector<std::vector<BtPoint>>& a, const std::vector<std::vector<BtPoint>>& b,
                           const std::string& what) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            for (size_t v = 0; v < a[i].size(); ++v)
                expectPoint(a[i][v], b[i][v], what + " body " + std::to_string(i) + " point " + std::to_string(v));
    };
    BagModel m;
    RigIds w;
    ASSERT_TRUE(scenerig::buildRigModel(m, GetParam(), w, 0.5f));
    const auto unscaled = state(m);
    // The sets are made on a model that stays unscaled.
    BagModel reference;
    RigIds r;
    ASSERT_TRUE(scenerig::buildRigModel(reference, GetParam(), r, 0.5f));
    for (int performer = 0; performer < 8; ++performer) m.setBodyScalings(setFor(reference, r, performer));
    BagModel fresh;
    RigIds f;
    ASSERT_TRUE(scenerig::buildRigModel(fresh, GetParam(), f, 0.5f));
    fresh.setBodyScalings(setFor(reference, r, 7));
    expectState(state(m), state(fresh), "eighth set");
    m.removeBodyScalings();
    expectState(state(m), unscaled, "removed");
}

// A re-parent between parents of different scale keeps the body's global system and its
// base rigid: the ratio of the scales becomes the body's own. A body-scaling pass, which
// takes bases for rigid, then leaves every weighted vertex of it and of its child in place.
TEST_P(SceneRigs, ReparentBetweenScaledParentsKeepsTheBaseRigid) {
    BagModel m;
    RigIds w;
    ASSERT_TRUE(scenerig::buildRigModel(m, GetParam(), w, 0.7f));
    m.body(w.measured)->bodyScale = 1.5f;
    m.body(w.other)->bodyScale = 0.7f;
    m.body(0)->updateGlobal();
    const auto before = allGlobalVertices(m);
    ASSERT_TRUE(m.reparentBody(w.child, w.other, true));
    expectVerticesKept(m, before, "re-parented");
    const BagBody* thigh = m.body(w.child);
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(std::sqrt(thigh->base.m[r][0] * thigh->base.m[r][0] + thigh->base.m[r][1] * thigh->base.m[r][1] +
                              thigh->base.m[r][2] * thigh->base.m[r][2]),
                    1.0f, 1e-5f)
            << "base row " << r;
    EXPECT_NEAR(thigh->bodyScale, 1.5f / 0.7f, 1e-5f);
    m.setBodyScalings(BaBodyScalingSet());
    expectVerticesKept(m, before, "after an empty scaling pass");
}

}  // namespace
