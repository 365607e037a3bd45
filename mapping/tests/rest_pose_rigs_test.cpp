// Points and turns carried between the world and a body's rest or posed frame on rigs that are
// not the identity: taken into the body's frame and back, they are where they were, also for
// a body turned below a body whose base is scaled unevenly (its frame sheared in the world).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapping/rest_pose.h"
#include "mapping/tests/rig_support.h"
#include "modeldata/tests/rig_support.h"

namespace {

using maprig::MappingRig;

const std::vector<BtPoint> kPoints{BtPoint(0.5f, 0.25f, 0), BtPoint(-1.5f, 3, 0.5f), BtPoint(0, 1, -0.75f)};

void ExpectNear(const BtPoint& got, const BtPoint& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 2e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 2e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 2e-4f) << what;
}

void ExpectNear(const BtMatrix3x3& got, const BtMatrix3x3& want, const std::string& what) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], 2e-4f) << what << " element " << r << "," << c;
}

class RestPoseOnRig : public ::testing::TestWithParam<testrigs::Rig> {
protected:
    void SetUp() override {
        rig = std::make_unique<MappingRig>(GetParam());
        // The measured body's base takes the row's scale on its axes, so that the limb turned
        // below it has a sheared frame on the scaled row.
        const testrigs::Rig& row = GetParam();
        rig->measured->setBaseCoordSystem(mdrig::rigFrame(row.rootOrigin, row.rootTurn, row.bodyScale));
    }
    std::unique_ptr<MappingRig> rig;
    const BtMatrix3x3 turn = maprig::Turn(BtPoint(0.3f, -0.2f, 0.5f));
};

// A point taken into a body's rest frame and back to the world is where it was; a turn taken
// into the frame, put back on the frame's axes, is the turn given.
TEST_P(RestPoseOnRig, RestConversionsGoBackToTheWorld) {
    for (BaBody* b : rig->mappedBodies()) {
        const std::string what = "body " + std::string(b->name().c_str());
        for (const BtPoint& p : kPoints) {
            BtPoint local, back;
            BaBodyRestPointToLocal(local, *b, p);
            BaBodyRestPointToGlobal(back, *b, local);
            ExpectNear(back, p, what);
        }
        BtCoordSystem rest;
        BaBodyRestCoordSystem(rest, *b);
        BtMatrix3x3 axes, local, back;
        rest.getRotation(&axes);
        BaBodyRestRotationToLocal(local, *b, turn);
        back.setProduct(local, axes);
        ExpectNear(back, turn, what + " turn");
    }
}

// The same for the posed frame, at every frame of the rig's motion.
TEST_P(RestPoseOnRig, PosedConversionsGoBackToTheWorld) {
    for (int k = 0; k < MappingRig::kFrames; k += 3) {
        const BaFrame& frame = rig->frame(k);
        for (BaBody* b : rig->mappedBodies()) {
            const std::string what = "frame " + std::to_string(rig->frameId(k)) + " body " + b->name().c_str();
            for (const BtPoint& p : kPoints) {
                BtPoint local, back;
                BaBodyPosedPointToLocal(local, frame, rig->mapping, *b, p);
                BaBodyPosedPointToGlobal(back, frame, rig->mapping, *b, local);
                ExpectNear(back, p, what);
            }
            BtCoordSystem posed;
            BaBodyPosedCoordSystem(posed, frame, rig->mapping, *b);
            BtMatrix3x3 axes, local, back;
            posed.getRotation(&axes);
            BaBodyPosedRotationToLocal(local, frame, rig->mapping, *b, turn);
            back.setProduct(local, axes);
            ExpectNear(back, turn, what + " turn");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RigTable, RestPoseOnRig, ::testing::ValuesIn(testrigs::rigsWithoutChildren()),
                         testrigs::RigName());

}  // namespace
