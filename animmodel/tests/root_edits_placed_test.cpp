// Root edits of a character whose pelvis sits off the origin, and of trees whose children are
// placed apart, turned or hung on a body the move carries: every root moves by the move given,
// seen where the move is given, once.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "animmodel/tests/anim_support.h"
#include "animmodel/tests/take_test_util.h"
#include "mapping/motion_group.h"
#include "toolkit/matrix.h"

using namespace taketest;

namespace root_edits_placed {

// Body 0 and a pelvis (1) whose base origin is given, free on variables 1-6.
std::unique_ptr<BagModel> Pelvis(const BtPoint& baseOrigin) {
    auto model = MakeModel({{1, 0}, {2, 1}});
    model->body(1)->base.setOrigin(baseOrigin);
    model->body(2)->base.setOrigin(BtPoint(1, 0, 0));
    return model;
}

// tx = frame id, rz = rzStep · frame id.
std::unique_ptr<BaMotion> Walk(int last, float rzStep) {
    return MakeMotion(Ids(1, last), 6, [rzStep](int id, int var) {
        return var == 1 ? static_cast<float>(id) : var == 4 ? rzStep * id : 0.0f;
    });
}

BtCoordSystem Global(const BagAnim& anim, const BagBody* body, int frame) {
    BtCoordSystem g;
    anim.bodyGlobalTransformAtFrameNumber(g, body, frame);
    return g;
}

BtPoint Origin(const BtCoordSystem& cs) {
    BtPoint o;
    BtGetOrigin(&o, cs);
    return o;
}

BtCoordSystem Translation(float x, float y, float z) {
    BtCoordSystem t = BtCoordSystem::identity;
    t.setOrigin(BtPoint(x, y, z));
    return t;
}

BtCoordSystem TurnZ(float angle) {
    BtCoordSystem t = BtCoordSystem::identity;
    t.rotateLocalZ(angle);
    return t;
}

class PelvisOffOrigin : public TakeTest, public ::testing::WithParamInterface<float> {};

TEST_P(PelvisOffOrigin, AlignGivesTheTargetsGlobal) {
    Take take(Pelvis(BtPoint(0, GetParam(), 0)), MakeMapping({FreeBody(1, 1)}), Walk(20, 0.05f));
    const BtCoordSystem target = Global(*take.anim, take.body(1), 5);
    take->alignBodyOverFrames(take.body(1), 5, take.body(1), 20, 20, 20);
    EXPECT_TRUE(animtest::near(Global(*take.anim, take.body(1), 20), target));
    EXPECT_TRUE(animtest::near(Origin(Global(*take.anim, take.body(1), 20)), BtPoint(5, GetParam(), 0)));
}

TEST_P(PelvisOffOrigin, TurnInBodySpaceKeepsTheOrigin) {
    Take take(Pelvis(BtPoint(0, GetParam(), 0)), MakeMapping({FreeBody(1, 1)}), Walk(20, 0.05f));
    const BtCoordSystem before = Global(*take.anim, take.body(1), 10);
    take->transformBodyInBodySpaceOverFrames(take.body(1), TurnZ(0.5f), 10, 10, 10);
    const BtCoordSystem after = Global(*take.anim, take.body(1), 10);
    EXPECT_TRUE(animtest::near(Origin(after), BtPoint(10, GetParam(), 0)));
    // Turned in its own space: the turn comes before its global.
    BtCoordSystem want;
    want.setProduct(TurnZ(0.5f), before);
    EXPECT_TRUE(animtest::near(after, want));
}

TEST_P(PelvisOffOrigin, PointMovedOntoTheTargetAndPivotsKept) {
    Take take(Pelvis(BtPoint(0, GetParam(), 0)), MakeMapping({FreeBody(1, 1)}), Walk(20, 0.3f));
    // A point of the pelvis onto a target, at every frame of the range.
    take->moveBodyPointOverFrames(take.body(1), BtPoint(0, 1, 0), BtPoint(2, 3, 4), 3, 6);
    for (int f = 3; f <= 6; ++f) {
        BtPoint p;
        take->bodyPointToGlobalAtFrameNumber(p, take.body(1), BtPoint(0, 1, 0), f);
        EXPECT_TRUE(animtest::near(p, BtPoint(2, 3, 4), 1e-3f)) << "frame " << f;
    }
    // A turn about a pivot in the model's space keeps the pivot.
    const BtPoint pivot(1, 2, 0);
    BtCoordSystem local;
    local.setProduct(Global(*take.anim, take.body(1), 8), BtCoordSystem::identity);
    local.setInverseOrthogonal(local);
    BtPoint attached;  // the pivot, fixed to the pelvis
    BtTransformPoint(&attached, pivot, local);
    take->transformRootAboutPointOverFrames(take.body(1), TurnZ(0.7f), pivot, 8, 8);
    BtPoint still;
    take->bodyPointToGlobalAtFrameNumber(still, take.body(1), attached, 8);
    EXPECT_TRUE(animtest::near(still, pivot, 1e-3f));
    // A turn about the root's origin keeps the origin.
    const BtPoint origin = Origin(Global(*take.anim, take.body(1), 12));
    take->transformRootAboutOriginOverFrames(take.body(2), TurnZ(0.7f), 12, 12, 12);
    EXPECT_TRUE(animtest::near(Origin(Global(*take.anim, take.body(1), 12)), origin, 1e-3f));
}

INSTANTIATE_TEST_SUITE_P(BaseHeight, PelvisOffOrigin, ::testing::Values(0.0f, 10.0f));

// A root animation and a child, each with a pelvis free on variables 1-6 and tx = frame id.
struct TwoTakes {
    Take root{Pelvis(BtPoint()), MakeMapping({FreeBody(1, 1)}), Walk(10, 0.0f)};
    Take kid{Pelvis(BtPoint()), MakeMapping({FreeBody(1, 1)}), Walk(10, 0.0f)};

    // hangOn: -1 on the animation as a whole, else the id of a root body.
    TwoTakes(const BtCoordSystem& placement, int hangOn = -1) {
        if (hangOn < 0)
            root->appendChild(kid.anim.get());
        else
            root->appendChildToBody(hangOn, kid.anim.get());
        kid->setTransform(placement);
    }
    ~TwoTakes() { root->removeChild(kid.anim.get()); }

    // The kid's pelvis origin, seen in the root's space.
    BtPoint kidPelvis(int frame) const {
        BtCoordSystem g = Global(*kid.anim, kid.body(1), frame), w;
        root->transformFromAtFrame(w, kid.anim.get(), frame, nullptr);
        g.setProduct(g, w);
        return Origin(g);
    }
    BtPoint rootPelvis(int frame) const { return Origin(Global(*root.anim, root.body(1), frame)); }
};

class PlacedChild : public TakeTest {};

TEST_F(PlacedChild, ShiftOfTheTreeMovesAPlacedChildByTheMove) {
    for (const BtCoordSystem& placement :
         {Translation(5, 0, 0), [] {
              BtCoordSystem turned = TurnZ(1.5707964f);
              turned.setOrigin(BtPoint(5, 0, 0));
              return turned;
          }()}) {
        TwoTakes t(placement);
        const BtPoint rootBefore = t.rootPelvis(2), kidBefore = t.kidPelvis(2);
        t.root->transformMovableRootsInTree(Translation(1, 0, 0), 1, 3);
        EXPECT_TRUE(animtest::near(t.rootPelvis(2), rootBefore + BtPoint(1, 0, 0), 1e-3f));
        EXPECT_TRUE(animtest::near(t.kidPelvis(2), kidBefore + BtPoint(1, 0, 0), 1e-3f));
        // Outside the range nothing moves.
        BtPoint untouched;
        BtTransformPoint(&untouched, BtPoint(4, 0, 0), placement);
        EXPECT_TRUE(animtest::near(t.kidPelvis(4), untouched, 1e-3f));
    }
}

TEST_F(PlacedChild, ChildOnACarriedBodyMovesOnce) {
    TwoTakes t(BtCoordSystem::identity, 2);  // on the body below the root's pelvis
    const BaMotion kidMotion = *t.kid.motion;
    const BtPoint kidBefore = t.kidPelvis(2);
    t.root->transformMovableRootsInTree(Translation(1, 0, 0), 1, 3);
    EXPECT_TRUE(animtest::near(t.kidPelvis(2), kidBefore + BtPoint(1, 0, 0), 1e-3f));
    // Carried by the root's move: its own motion is not edited.
    EXPECT_TRUE(*t.kid.motion == kidMotion);
}

TEST_F(PlacedChild, ShiftMotionGroupMovesRootAndChildAlike) {
    TwoTakes t(Translation(5, 0, 0));
    BaMotionGroup g;
    t.root->saveMotions(g);
    t.root->shiftMotionGroup(g, 1, 10, 1, 3, nullptr, t.root.anim.get(), t.root.body(1));
    ASSERT_TRUE(g.motion && g.children.count == 1 && g.children.data[0].group->motion);
    const BaMotion& rootShifted = *g.motion;
    const BaMotion& kidShifted = *g.children.data[0].group->motion;
    for (int f = 1; f <= 10; ++f) {
        EXPECT_NEAR(rootShifted.findFrame(f)->valueAt(0), f + 2.0f, 1e-3f) << f;
        EXPECT_NEAR(kidShifted.findFrame(f)->valueAt(0), f + 2.0f, 1e-3f) << f;
    }
    // The tree plays its own motions again.
    EXPECT_NEAR(t.root->motion()->findFrame(4)->valueAt(0), 4.0f, 1e-6f);
    EXPECT_NEAR(t.kid->motion()->findFrame(4)->valueAt(0), 4.0f, 1e-6f);
}

TEST_F(PlacedChild, SpliceWithShiftJoinsAPlacedChildLikeTheRoot) {
    TwoTakes t(Translation(5, 0, 0));
    BaMotionGroup out;
    ASSERT_TRUE(t.root->spliceMotionWithShift(out, 2, 4, 7, nullptr, nullptr, nullptr, nullptr, t.root.anim.get(),
                                              t.root.body(1), nullptr));
    ASSERT_TRUE(out.motion && out.children.count == 1 && out.children.data[0].group->motion);
    const BaMotion& rootOut = *out.motion;
    const BaMotion& kidOut = *out.children.data[0].group->motion;
    ASSERT_EQ(IdsOf(rootOut), IdsOf(kidOut));
    for (int f : IdsOf(rootOut)) {
        EXPECT_NEAR(kidOut.findFrame(f)->valueAt(0), rootOut.findFrame(f)->valueAt(0), 1e-3f) << f;
        if (f <= 5) {
            EXPECT_NEAR(rootOut.findFrame(f)->valueAt(0), static_cast<float>(f), 1e-3f) << f;
        }
    }
}

}  // namespace root_edits_placed
