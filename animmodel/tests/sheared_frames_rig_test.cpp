// Points and turns carried between the model's space and a body's frame when the body's frame
// is sheared: a body turned below a body whose base axes are scaled unevenly (as a model file
// may store them). Taken into the body's frame and back, a point or turn is where it was.
// Checked over the shared rig table; on the scaled row the pelvis's base takes the row's scale
// on its axes, and the hand below it is turned at rest and by the motion.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/anim_queries.h"
#include "animmodel/tests/anim_support.h"
#include "animmodel/tests/rig_support.h"
#include "scene/body.h"
#include "scene/body_hierarchy.h"
#include "scene/model.h"

namespace {

using animtest::near;
using rigtest::RigScene;

constexpr float kTol = 2e-3f;
const std::vector<BtPoint> kPoints{BtPoint(-0.4f, 0.9f, 1.3f), BtPoint(2, -1, 0.5f)};

bool nearMatrix(const BtMatrix3x3& a, const BtMatrix3x3& b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::abs(a.m[r][c] - b.m[r][c]) > kTol) return false;
    return true;
}

class ShearedFrameRigTest : public ::testing::TestWithParam<testrigs::Rig> {
protected:
    void SetUp() override {
        scene = std::make_unique<RigScene>(GetParam(), 8);
        const BtPoint& k = GetParam().bodyScale;
        BagBody* pelvis = scene->pelvis();
        // The base's axes scaled as the row says (the body's own scale stays uniform), and the
        // hand turned on it, so that its frame is sheared on the scaled row.
        pelvis->base.scaleLocal(k.x, k.y, k.z);
        pelvis->bodyScale = 1.0f;
        BtCoordSystem turned = scene->hand()->base;
        turned.setProduct(rigtest::rigMove(BtPoint(), BtPoint(0.4f, -0.3f, 0.2f)), turned);
        scene->hand()->base = turned;
    }
    std::unique_ptr<RigScene> scene;
};

TEST_P(ShearedFrameRigTest, PointsAndTurnsGoBackWhereTheyWere) {
    BagAnim* a = scene->root();
    BtMatrix3x3 turn;
    rigtest::rigMove(BtPoint(), BtPoint(-0.6f, 0.1f, 0.4f)).getRotation(&turn);
    for (BagBody* b : {scene->pelvis(), scene->hand()}) {
        for (int f = scene->firstFrame(); f <= scene->lastFrame(); f += 3) {
            const std::string what = "body " + std::to_string(b->bodyId) + " frame " + std::to_string(f);
            const BaFrame* frame = a->motionFrame(f);
            BtCoordSystem rest, posed;
            BagBodyGlobalCoordSystem(b, rest);
            BagBodyGlobalCoordSystemAt(posed, frame, a->mapping(), b);
            for (const BtPoint& p : kPoints) {
                BtPoint q, back;
                BagBodyPointToGlobal(q, b, p);
                BagBodyPointToLocal(back, b, q);
                EXPECT_TRUE(near(back, p, kTol)) << what << " at rest";
                BagBodyPointToGlobalAt(q, frame, a->mapping(), b, p);
                BagBodyPointToLocalAt(back, frame, a->mapping(), b, q);
                EXPECT_TRUE(near(back, p, kTol)) << what << " posed";
                a->bodyPointToGlobalAtFrameNumber(q, b, p, f);
                a->bodyPointToLocalAtFrameNumber(back, b, q, f);
                EXPECT_TRUE(near(back, p, kTol)) << what << " by frame number";
            }
            BtMatrix3x3 local, axes, back;
            BagBodyRotationToLocal(local, b, turn);
            rest.getRotation(&axes);
            back.setProduct(local, axes);
            EXPECT_TRUE(nearMatrix(back, turn)) << what << " turn at rest";
            BagBodyRotationToLocalAt(local, frame, a->mapping(), b, turn);
            posed.getRotation(&axes);
            back.setProduct(local, axes);
            EXPECT_TRUE(nearMatrix(back, turn)) << what << " turn posed";
        }
    }
}

// A child animation hung on a body whose frame is sheared (the hand, turned on a base whose
// axes are scaled unevenly): a point carried from the child's space into the root's and back
// is where it was, and the transforms between the two spaces undo each other.
TEST(ShearedFrameChild, PointsCarriedDownAndBackAreWhereTheyWere) {
    testrigs::Rig row;
    for (const testrigs::Rig& r : testrigs::allRigs())
        if (r.childHang == testrigs::ChildHang::CarriedBody) row = r;
    ASSERT_TRUE(row.hasChild());
    RigScene scene(row, 8);
    scene.pelvis()->base.scaleLocal(1.5f, 0.5f, 2.0f);
    BtCoordSystem turned;
    turned.setProduct(rigtest::rigMove(BtPoint(), BtPoint(0.4f, -0.3f, 0.2f)), scene.hand()->base);
    scene.hand()->base = turned;
    BagAnim* a = scene.root();
    BagAnim* kid = scene.child();
    for (int f = scene.firstFrame(); f <= scene.lastFrame(); f += 3) {
        if (!scene.childHasFrame(f)) continue;
        for (const BtPoint& p : kPoints) {
            BtPoint q, back;
            a->pointFromDescendantAtFrame(q, kid, p, f);
            a->pointToDescendantAtFrame(back, kid, q, f, nullptr);
            EXPECT_TRUE(near(back, p, kTol)) << "frame " << f;
        }
    }
    a->setFrame(scene.firstFrame() + 4);
    for (const BtPoint& p : kPoints) {
        BtPoint q, back;
        a->pointFromDescendantAtCurrentFrames(q, kid, p);
        a->pointToDescendantAtCurrentFrames(back, kid, q);
        EXPECT_TRUE(near(back, p, kTol)) << "current frames";
        a->pointFromDescendant(q, kid, p, false);
        a->pointToDescendant(back, kid, q, false);
        EXPECT_TRUE(near(back, p, kTol)) << "placed";
    }
    // The root's pelvis measured from the child's space, carried back up, is the drawn one.
    BtArray<BagAnimBody_t> bodies;
    bodies.append(BagAnimBody_t{a, scene.pelvis()});
    BtArray<BtCoordSystem> globals;
    BtArray<bool> valid;
    for (int f = scene.firstFrame(); f <= scene.lastFrame(); f += 3) {
        if (!scene.childHasFrame(f)) continue;
        kid->bodyGlobalTransformsAtFrame(globals, valid, bodies, a, f);
        ASSERT_TRUE(valid.data[0]);
        BtCoordSystem toRoot, seen;
        a->transformFromAtFrame(toRoot, kid, f, nullptr);
        seen.setProduct(globals.data[0], toRoot);
        EXPECT_TRUE(near(seen, scene.pelvisGlobal(f), kTol)) << "measured from the child at frame " << f;
    }
    BtCoordSystem down, up, both;
    a->relativeTransform(down, a, kid);
    a->relativeTransform(up, kid, a);
    both.setProduct(up, down);
    EXPECT_TRUE(near(both, BtCoordSystem::identity, kTol));
}

// A move of the tree carries a child hung on a sheared body with that body: every root, seen
// in the root's space, moves by the move once, and the child's motion is not edited again.
TEST(ShearedFrameChild, MoveOfTheTreeCarriesTheChildOnce) {
    testrigs::Rig row;
    for (const testrigs::Rig& r : testrigs::allRigs())
        if (r.childHang == testrigs::ChildHang::CarriedBody) row = r;
    ASSERT_TRUE(row.hasChild());
    RigScene scene(row, 8);
    scene.pelvis()->base.scaleLocal(1.5f, 0.5f, 2.0f);
    BtCoordSystem turned;
    turned.setProduct(rigtest::rigMove(BtPoint(), BtPoint(0.4f, -0.3f, 0.2f)), scene.hand()->base);
    scene.hand()->base = turned;
    const BtCoordSystem move = rigtest::rigMove(BtPoint(1.0f, -0.5f, 2.0f));
    std::vector<std::pair<int, BtCoordSystem>> before;
    for (int f = scene.firstFrame(); f <= scene.lastFrame(); ++f)
        if (scene.childHasFrame(f)) before.emplace_back(f, scene.childPelvisGlobal(f));
    ASSERT_FALSE(before.empty());
    scene.root()->transformMovableRootsInTree(move, scene.firstFrame(), scene.lastFrame());
    for (const auto& [f, g] : before) {
        BtCoordSystem want;
        want.setProduct(g, move);
        EXPECT_TRUE(near(scene.childPelvisGlobal(f), want, kTol)) << "frame " << f;
    }
}

// A move by a translation in a body's own space moves the body along its own axes at the frame
// it is measured at: its global becomes the translation times its global before, also where the
// body's frame is sheared (the hand, carried by its movable root).
TEST_P(ShearedFrameRigTest, MoveInBodySpaceGoesAlongTheBodysAxes) {
    BagAnim* a = scene->root();
    const int f = scene->firstFrame() + 3;
    const BtCoordSystem move = rigtest::rigMove(BtPoint(0.5f, -1.0f, 0.75f));
    const BtCoordSystem before = scene->global(a, scene->hand(), f);
    a->transformBodyInBodySpaceOverFrames(scene->hand(), move, f, scene->firstFrame(), scene->lastFrame());
    BtCoordSystem want;
    want.setProduct(move, before);
    EXPECT_TRUE(near(scene->global(a, scene->hand(), f), want, kTol));
}

// A move in the model's space of a body under posed parents, the last with a base scaled
// unevenly (so that the body, turned on it, has a sheared frame): every frame's global becomes
// its global times the move.
TEST(ShearedFrameChain, MoveInModelSpaceUnderAScaledParent) {
    testrigs::Rig row;
    for (const testrigs::Rig& r : testrigs::allRigs())
        if (r.posedParents == 3 && !r.hasChild()) row = r;
    ASSERT_EQ(row.posedParents, 3);
    RigScene scene(row, 8);
    scene.body(rigtest::kRigChainTop + 2)->base.scaleLocal(1.5f, 0.5f, 2.0f);
    BagAnim* a = scene.root();
    const BtCoordSystem move = rigtest::rigMove(BtPoint(1.0f, -0.5f, 2.0f));
    std::vector<BtCoordSystem> before;
    for (int f = scene.firstFrame(); f <= scene.lastFrame(); ++f) before.push_back(scene.pelvisGlobal(f));
    a->transformBodyInModelSpaceOverFrames(scene.pelvis(), move, scene.firstFrame(), scene.lastFrame(), false);
    for (int f = scene.firstFrame(); f <= scene.lastFrame(); ++f) {
        BtCoordSystem want;
        want.setProduct(before[size_t(f - scene.firstFrame())], move);
        EXPECT_TRUE(near(scene.pelvisGlobal(f), want, kTol)) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(RigTable, ShearedFrameRigTest, ::testing::ValuesIn(testrigs::rigsWithoutChildren()),
                         testrigs::RigName());

}  // namespace
