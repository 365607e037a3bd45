// Rest and posed frames of bodies with their conversions, and easing curves.
#include "mapping/rest_pose.h"

#include <gtest/gtest.h>

#include "mapping/body_map_view.h"
#include "mapping/interp_curve.h"
#include "mapping/pose_math.h"
#include "mapping/tests/pose_test_util.h"

using namespace posetest;

// Body a sits one unit along x from the root with no turn, and b sits one more unit along a's x
// with a quarter turn, so b's rest origin is 1 + 1 = 2 along x.
TEST(RestPose, RestFrameAndConversions) {
    BaModelData model;
    model.addRootBody();
    model.addBody(1, 0, "a", Translation(1, 0, 0));
    BaBody* b = model.addBody(2, 1, "b", Frame(Rot(2, static_cast<float>(M_PI / 2)), BtPoint(1, 0, 0)));
    BtCoordSystem rest;
    BaBodyRestCoordSystem(rest, *b);
    BtPoint origin;
    rest.getOrigin(&origin);
    ExpectNear(origin, BtPoint(2, 0, 0));
    // The root body's rest frame is expected to be exactly the identity, not just near it.
    BaBodyRestCoordSystem(rest, *model.bodies.data[0]);
    EXPECT_EQ(rest, BtCoordSystem::identity);

    BtPoint local, global;
    // The global point (2, 1, 0) lies (0, 1, 0) from b's rest origin (2, 0, 0), and undoing b's
    // quarter turn carries that offset to (1, 0, 0).
    BaBodyRestPointToLocal(local, *b, BtPoint(2, 1, 0));
    ExpectNear(local, BtPoint(1, 0, 0));
    // Mapping the local point back to global must return the starting point, so the two
    // conversions are inverses.
    BaBodyRestPointToGlobal(global, *b, local);
    ExpectNear(global, BtPoint(2, 1, 0));
    BtMatrix3x3 r;
    // A global rotation equal to b's own rest rotation becomes the identity in b's frame, because
    // a adds no turn above it.
    BaBodyRestRotationToLocal(r, *b, Rot(2, static_cast<float>(M_PI / 2)));
    ExpectNear(r, BtMatrix3x3::identity);
}

// With an empty mapping the frame's values drive nothing, so every body's posed frame must equal
// its rest frame.
TEST(RestPose, PosedFrameWithUnitScalesAndNoMapsIsTheRestFrame) {
    Tree tree;
    BaAnimMapping none{BaMapping()};
    BaFrame frame = maptest::Frame({1, 2});
    for (BaBody* b : {tree.hips, tree.spine, tree.head, tree.leg}) {
        BtCoordSystem posed, rest;
        BaBodyPosedCoordSystem(posed, frame, none, *b);
        BaBodyRestCoordSystem(rest, *b);
        ExpectNear(posed, rest);
    }
}

TEST(RestPose, PosedFrameIncludesMapsAndScales) {
    Tree tree;
    BaAnimMapping mapping{BaMapping()};
    // Body 2 gets tx from variable 1 and rz from variable 2, which the frame sets to 0.5 and 0.4.
    AddMap(mapping, 2, "tx:1 rz:2");
    tree.spine->setScale(2.0f);
    BaFrame frame = maptest::Frame({0.5f, 0.4f});
    BtCoordSystem posed, global;
    BaBodyPosedCoordSystem(posed, frame, mapping, *tree.head);
    BaBodyGlobalCoordSystem(global, *tree.head, mapping, frame);
    // The spine's scale doubles everything from the spine up; the head's own part is
    // global = H·S, posed = H·diag(2)·S.
    BtCoordSystem spineGlobal;
    BaBodyGlobalCoordSystem(spineGlobal, *tree.spine, mapping, frame);
    // The expected posed frame is the head's base frame scaled by 2, placed under the spine's
    // global frame.
    BtCoordSystem scaled = tree.head->baseFrame();
    scaled.scaleGlobal(2, 2, 2);
    // The homogeneous corner is put back to 1 so that the factor 2 stays on the rotation and
    // offset parts only.
    scaled.m[3][3] = 1.0f;
    ExpectNear(posed, Product(scaled, spineGlobal));

    BtPoint local, back;
    BaBodyPosedPointToLocal(local, frame, mapping, *tree.head, BtPoint(3, 4, 5));
    BaBodyPosedPointToGlobal(back, frame, mapping, *tree.head, local);
    // The round trip goes through a frame scaled by 2, so it gets a looser tolerance.
    ExpectNear(back, BtPoint(3, 4, 5), 1e-3f);
    BtMatrix3x3 r, posedRotation;
    posed.getRotation(&posedRotation);
    // The posed frame's own rotation, expressed in the head's posed frame, must come out as the
    // identity.
    BaBodyPosedRotationToLocal(r, frame, mapping, *tree.head, posedRotation);
    ExpectNear(r, BtMatrix3x3::identity);
}

TEST(RestPose, MotionCoordSystemOfMappedAndUnmappedBodies) {
    Tree tree;
    BaAnimMapping mapping{BaMapping()};
    AddMap(mapping, 2, "tx:1 rz:2");
    BaFrame frame = maptest::Frame({3, 0.25f});
    BtCoordSystem motion, expected;
    BaBodyMotionCoordSystem(motion, frame, mapping, *tree.spine);
    // The mapped spine's motion frame must equal exactly what its body map alone yields at this
    // frame.
    BaBodyMapCoordSystem(expected, frame, BaReadOnlyBodyMapWrapper(mapping.bodyMap(2), nullptr));
    EXPECT_EQ(motion, expected);
    // The head has no map, so its motion frame is the identity.
    BaBodyMotionCoordSystem(motion, frame, mapping, *tree.head);
    EXPECT_EQ(motion, BtCoordSystem::identity);
}

TEST(InterpCurve, SampledCurve) {
    BtDArray<float> samples;
    samples.append(1.0f);
    samples.append(0.0f);
    // The samples are 1 then 0, and the expected values follow evaluate(t) = t at 0, 0.25, 0.5 and
    // 1.
    BtInterpFloatArrayCurve curve(samples);
    EXPECT_FALSE(curve.isEmpty());
    EXPECT_FLOAT_EQ(curve.evaluate(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(curve.evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(curve.evaluate(1.0f), 1.0f);
    // The clone must evaluate like the original, and a default-built curve holds no samples.
    std::unique_ptr<BtInterpCurve> copy(curve.clone());
    EXPECT_FLOAT_EQ(copy->evaluate(0.25f), 0.25f);
    EXPECT_TRUE(BtInterpFloatArrayCurve().isEmpty());
}
