// The pose solver, pose deltas and the copy of body poses.
#include "mapping/pose_solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "mapping/body_map_values.h"
#include "mapping/body_map_view.h"
#include "mapping/pose_delta.h"
#include "mapping/pose_math.h"
#include "mapping/tests/pose_test_util.h"
#include "toolkit/message_list.h"

using namespace posetest;

namespace {

// Options that make the solver check the pose its written values give. Under them a miss answers
// false and, in most cases below, posts messages; BaDefaultSolveOptions answers true and posts
// nothing for the same input.
const BaSolveOptions kChecked{true, true, 0.1f};

// Evaluates the body map at the frame's values through a read-only view with no held variables,
// giving the pose the tests compare with the one asked for.
BtCoordSystem MapFrame(const BaUnlockedBodyMap& map, const BaFrame& frame) {
    BtCoordSystem cs;
    BaBodyMapCoordSystem(cs, frame, BaReadOnlyBodyMapWrapper(&map, nullptr));
    return cs;
}

}  // namespace

TEST(PoseSolver, AllUnlockedChainsReproduceThePose) {
    // Translations measure along the axes of the rotations before them: exact when they
    // all stand before or all after the rotations.
    const char* chains[] = {"tx:1 ty:2 tz:3 rz:4 ry:5 rx:6", "ry:5 rx:4 rz:6 tz:3 tx:1 ty:2",
                            "tz:3 tx:1 ty:2 rx:4 rz:6 ry:5"};
    // The target is a rotation, not a set of angles. RotationDistance compares whole rotations, so
    // each chain may reach it with its own angle values.
    BtMatrix3x3 desired = Product(Product(Rot(0, 0.7f), Rot(1, -0.4f)), Rot(2, 2.5f));
    BtPoint translation(1.5f, -2.0f, 0.25f);
    // Each chain gets a fresh map and an all-zero frame, so no chain starts from another's
    // solution.
    for (const char* chain : chains) {
        SCOPED_TRACE(chain);
        BaUnlockedBodyMap map;
        maptest::AppendDofs(map, chain);
        BaFrame frame = ZeroFrame(6);
        // Messages are cleared first so that TakeMessages sees only what this solve posted.
        BtGlobalMessages.clear();
        EXPECT_TRUE(BaSolveBodyTransforms(0.1f, desired, translation, frame, BaReadOnlyBodyMapWrapper(&map, nullptr),
                                          nullptr, kChecked));
        // A checked solve that succeeds posts nothing.
        EXPECT_TRUE(maptest::TakeMessages().empty());
        BtCoordSystem got = MapFrame(map, frame);
        BtMatrix3x3 r;
        BtPoint o;
        got.getRotation(&r);
        got.getOrigin(&o);
        EXPECT_LT(RotationDistance(r, desired), 1e-3f);
        ExpectNear(o, translation, 1e-3f);
    }
}

// Translations with rotations between them move along axes those rotations have turned
// against each other: the values are solved together, and the check compares the origin the
// written values give with the one asked.
TEST(PoseSolver, TranslationsSeparatedByRotationsReachTheOrigin) {
    const char* chains[] = {"tz:3 rx:4 ty:2 ry:5 tx:1 rz:6", "tx:1 rz:6 ty:2 ry:5 tz:3 rx:4",
                            "rx:4 tx:1 ry:5 ty:2 rz:6 tz:3", "ty:2 rz:6 ry:5 tx:1 tz:3 rx:4"};
    // Two targets: x 0.7, y -0.4, z 2.5, and a second made only of z 0.3 and x 1.1. Each chain
    // must meet both.
    const BtMatrix3x3 rotations[] = {Product(Product(Rot(0, 0.7f), Rot(1, -0.4f)), Rot(2, 2.5f)),
                                     Product(Rot(2, 0.3f), Rot(0, 1.1f))};
    const BtPoint translation(6.97f, 5.19f, -8.34f);
    for (const char* chain : chains) {
        for (const BtMatrix3x3& desired : rotations) {
            SCOPED_TRACE(chain);
            BaUnlockedBodyMap map;
            maptest::AppendDofs(map, chain);
            BaFrame frame = ZeroFrame(6);
            BtGlobalMessages.clear();
            EXPECT_TRUE(BaSolveBodyTransforms(0.1f, desired, translation, frame,
                                              BaReadOnlyBodyMapWrapper(&map, nullptr), nullptr, kChecked));
            EXPECT_TRUE(maptest::TakeMessages().empty());
            BtCoordSystem got = MapFrame(map, frame);
            BtMatrix3x3 r;
            BtPoint o;
            got.getRotation(&r);
            got.getOrigin(&o);
            EXPECT_LT(RotationDistance(r, desired), 1e-3f);
            ExpectNear(o, translation, 1e-3f);
        }
    }
}

TEST(PoseSolver, TranslationAxesTurnedOntoEachOtherAnswerFalse) {
    // rz turns ty onto -x, along tx: no value reaches an origin off the plane of x and tz.
    BaUnlockedBodyMap map;
    maptest::AppendDofs(map, "tx:1 rz:6 ty:2 ry:5 tz:3 rx:4");
    // The quarter turn about z makes the rotation between tx and ty turn ty onto the x axis.
    const BtMatrix3x3 desired = Product(Product(Rot(2, 1.5707964f), Rot(1, 0.3f)), Rot(0, 0.2f));
    BaFrame frame = ZeroFrame(6);
    BtGlobalMessages.clear();
    EXPECT_FALSE(BaSolveBodyTransforms(0.1f, desired, BtPoint(6.97f, 5.19f, -8.34f), frame,
                                       BaReadOnlyBodyMapWrapper(&map, nullptr), nullptr, kChecked));
    std::vector<std::string> messages = maptest::TakeMessages();
    // Exactly two messages are posted. rfind with position 0 is a prefix test, so only their fixed
    // openings are compared and the reported distance and actual origin are left free.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("Translation would be off by ", 0), 0u);
    EXPECT_EQ(messages[1].rfind("Desired translation: 6.97,5.19,-8.34\nActual translation: ", 0), 0u);
    // Without the check the solver still answers true, as it always has.
    BaFrame unchecked = ZeroFrame(6);
    EXPECT_TRUE(BaSolveBodyTransforms(0.1f, desired, BtPoint(6.97f, 5.19f, -8.34f), unchecked,
                                      BaReadOnlyBodyMapWrapper(&map, nullptr), nullptr, BaDefaultSolveOptions));
    EXPECT_TRUE(maptest::TakeMessages().empty());
}

// The reference frame holds rz at 3.0. Asked for z 3.2, the solver keeps 3.2, next to the
// reference.
TEST(PoseSolver, ReferenceFrameKeepsAnglesContinuous) {
    BaUnlockedBodyMap map;
    maptest::AppendDofs(map, "rz:1 ry:2 rx:3");
    BaFrame reference = maptest::Frame({3.0f, 0, 0});
    BaFrame frame = ZeroFrame(3);
    BaSolveBodyTransforms(0.1f, Rot(2, 3.2f), BtPoint(), frame, BaReadOnlyBodyMapWrapper(&map, nullptr), &reference,
                          BaDefaultSolveOptions);
    EXPECT_NEAR(frame.valueAt(0), 3.2f, 1e-4f);
    // With no reference the same rotation comes back as 3.2 - 2π, about -3.083, the equivalent
    // angle inside (-π, π].
    BaFrame fresh = ZeroFrame(3);
    BaSolveBodyTransforms(0.1f, Rot(2, 3.2f), BtPoint(), fresh, BaReadOnlyBodyMapWrapper(&map, nullptr), nullptr,
                          BaDefaultSolveOptions);
    EXPECT_NEAR(fresh.valueAt(0), 3.2f - 2 * M_PI, 1e-4f);
}

TEST(PoseSolver, LockedAxisReportsTheAnglesAndTheRotationError) {
    BaUnlockedBodyMap map;
    // rx:0 locks x, so only z and y can turn and the frame has five values: tx, ty, tz, rz, ry at
    // 0 to 4.
    maptest::AppendDofs(map, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:0");
    BaFrame frame = maptest::Frame({0, 0, 0, 0.3f, 0.3f});
    BtGlobalMessages.clear();
    // A turn of 0.5 about x cannot be made with z and y. The angles drop to 0,0,0 and the rotation
    // misses by the full 0.5 radians, as the second message says.
    EXPECT_FALSE(BaSolveBodyTransforms(0.1f, Rot(0, 0.5f), BtPoint(1, 2, 3), frame,
                                       BaReadOnlyBodyMapWrapper(&map, nullptr), nullptr, kChecked));
    EXPECT_EQ(maptest::TakeMessages(), (std::vector<std::string>{"Desired angles = 0.5,0,0\nModified angles = 0,0,0\n",
                                                                 "Rotation would be off by 0.5 radians.\n"}));
    EXPECT_EQ(frame.valueAt(3), 0.0f);
    EXPECT_EQ(frame.valueAt(4), 0.0f);
    // The translation is still written: tx, the first value, becomes the asked 1.
    EXPECT_EQ(frame.valueAt(0), 1.0f);

    // Without the check nothing is posted and the same values are written.
    BaFrame quiet = maptest::Frame({0, 0, 0, 0.3f, 0.3f});
    EXPECT_TRUE(BaSolveBodyTransforms(0.1f, Rot(0, 0.5f), BtPoint(1, 2, 3), quiet,
                                      BaReadOnlyBodyMapWrapper(&map, nullptr), nullptr, BaDefaultSolveOptions));
    EXPECT_TRUE(maptest::TakeMessages().empty());
    // The check changes only the answer and the messages; the written frame is equal value for
    // value.
    EXPECT_EQ(quiet, frame);
}

TEST(PoseSolver, UnreachableTranslationReportsDistanceInInches) {
    BaUnlockedBodyMap map;
    // ty and tz are locked, and the held id 1 is tx's variable (frame value 0). No variable can
    // move the origin, so asking for x 2 misses by 2.
    maptest::AppendDofs(map, "tx:1 ty:0 tz:0 rz:2 ry:3 rx:4");
    BaHeldSysVars held;
    held.sysVarIds = {1};
    BaFrame frame = maptest::Frame({0, 0, 0, 0});
    BtGlobalMessages.clear();
    EXPECT_FALSE(BaSolveBodyTransforms(0.1f, Rot(2, 0.0f), BtPoint(2, 0, 0), frame,
                                       BaReadOnlyBodyMapWrapper(&map, &held), nullptr, kChecked));
    EXPECT_EQ(maptest::TakeMessages(),
              (std::vector<std::string>{"Translation would be off by 2 inches.",
                                        "Desired translation: 2,0,0\nActual translation: 0,0,0"}));
    EXPECT_EQ(frame.valueAt(0), 0.0f);  // held: never written
}

// Map values 1 to 5 read frame values 0 to 4. The combination reads ids 6 and 7 (frame 5 and 6),
// each with coefficient 1.
TEST(PoseSolver, HeldVariablesAreNeverWrittenAndCombinationsMoveTheUnheldTerm) {
    BaUnlockedBodyMap map;
    maptest::AppendDofs(map, "tx:1 ty:2 tz:3 rz:4 ry:5");
    BtDArray<int> ids;
    ids.append(6);
    ids.append(7);
    BtDArray<float> coefficients;
    coefficients.append(1.0f);
    coefficients.append(1.0f);
    map.appendCombTransform(4, ids, coefficients, 0.0f);
    BaHeldSysVars held;
    // Held ids 2, 5 and 6 are ty, ry and the first term of the combination: frame values 1, 4 and
    // 5 must stay as they are.
    held.sysVarIds = {2, 5, 6};
    BaFrame frame = maptest::Frame({0, 9, 0, 0, 0.25f, 0.1f, 0});
    // The asked ry is 0.25, the value already held, so only x has to be made. It comes from the
    // combination's unheld term.
    BaSolveBodyTransforms(0.1f, Product(Rot(0, 0.6f), Rot(1, 0.25f)), BtPoint(1, 2, 3), frame,
                          BaReadOnlyBodyMapWrapper(&map, &held), nullptr, BaDefaultSolveOptions);
    EXPECT_EQ(frame.valueAt(1), 9.0f);
    EXPECT_EQ(frame.valueAt(4), 0.25f);
    EXPECT_EQ(frame.valueAt(5), 0.1f);
    EXPECT_NEAR(frame.valueAt(6), 0.5f, 1e-4f);  // rx 0.6 = 0.1 held + 0.5
    // tx, not held, takes the asked x of 1.
    EXPECT_EQ(frame.valueAt(0), 1.0f);
}

TEST(PoseSolver, ChainWithoutOneRotationPerAxisWritesTranslationsOnly) {
    BaUnlockedBodyMap map;
    // Two rz and no rx, so no rotation can be solved. The rotation values stay as given, only tx
    // and ty are written and the checked solve answers false.
    maptest::AppendDofs(map, "rz:1 tx:2 ty:3 ry:4 rz:5");
    BaFrame frame = maptest::Frame({static_cast<float>(M_PI / 2), 0, 0, 0.2f, 0.3f});
    BtGlobalMessages.clear();
    EXPECT_FALSE(BaSolveBodyTransforms(0.1f, Rot(0, 1.0f), BtPoint(0, 2, 0), frame,
                                       BaReadOnlyBodyMapWrapper(&map, nullptr), nullptr, kChecked));
    EXPECT_EQ(frame.valueAt(0), static_cast<float>(M_PI / 2));
    EXPECT_EQ(frame.valueAt(3), 0.2f);
    EXPECT_EQ(frame.valueAt(4), 0.3f);
    BtPoint origin;
    MapFrame(map, frame).getOrigin(&origin);
    // The origin is reached under the kept rotations: the first rz of π/2 turns tx and ty, so the
    // written values are not simply 0 and 2, yet the evaluated origin is (0, 2, 0).
    ExpectNear(origin, BtPoint(0, 2, 0));

    BaUnlockedBodyMap rotationless;
    // A chain with only a translation: tx is written as 4 and the answer is false, but no message
    // is posted.
    maptest::AppendDofs(rotationless, "tx:1");
    BaFrame one = maptest::Frame({0});
    EXPECT_FALSE(BaSolveBodyTransforms(0.1f, Rot(0, 0.0f), BtPoint(4, 0, 0), one,
                                       BaReadOnlyBodyMapWrapper(&rotationless, nullptr), nullptr, kChecked));
    EXPECT_EQ(one.valueAt(0), 4.0f);
    EXPECT_TRUE(maptest::TakeMessages().empty());
}

TEST(PoseSolver, SetBodyCoordSystemNormalisesScaledAxes) {
    BaUnlockedBodyMap map;
    maptest::AppendDofs(map, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    BtCoordSystem cs = Frame(Rot(2, 0.8f), BtPoint(1, 1, 1));
    // The axes are scaled unevenly, to lengths 2, 3 and 0.5. The solve still finds rz 0.8 with
    // zero ry and rx, so the scale does not leak into the angles.
    cs.scaleLocal(2.0f, 3.0f, 0.5f);
    BaFrame frame = ZeroFrame(6);
    EXPECT_TRUE(BaSetBodyCoordSystem(0.1f, cs, frame, BaReadOnlyBodyMapWrapper(&map, nullptr), nullptr, kChecked));
    EXPECT_NEAR(frame.valueAt(3), 0.8f, 1e-5f);
    EXPECT_NEAR(frame.valueAt(4), 0.0f, 1e-5f);
    EXPECT_NEAR(frame.valueAt(5), 0.0f, 1e-5f);
}

TEST(PoseDelta, DeltaOfAFrameWithItselfIsTheIdentity) {
    BaUnlockedBodyMap map;
    maptest::AppendDofs(map, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    BaFrame a = maptest::Frame({1, 2, 3, 0.4f, -0.2f, 0.9f});
    // Both delta modes are tried. Equality is exact, not within a tolerance.
    for (int mode : {1, 2}) {
        BtMatrix3x3 r;
        BtPoint t;
        BaBodyPoseDelta(r, t, BaReadOnlyBodyMapWrapper(&map, nullptr), a, a, mode);
        EXPECT_EQ(r, BtMatrix3x3::identity);
        EXPECT_EQ(t, BtPoint(0, 0, 0));
    }
}

TEST(PoseDelta, AddingASubtractedPoseRestoresIt) {
    struct Case {
        const char* chain;
        int mode;
    } cases[] = {
        {"tx:1 ty:2 tz:3 rz:4 ry:5 rx:6", 1},
        {"tx:1 ty:2 tz:3 rz:4 ry:5 rx:6", 2},
        {"tx:1 ty:2 tz:3 rz:4 ry:5 rx:0", 1},
        {"tx:1 ty:2 tz:0 rz:4 ry:0 rx:0", 2},
        // Translations with rotations between them.
        {"tz:3 rx:6 ty:2 ry:5 tx:1 rz:4", 1},
        {"tz:3 rx:6 ty:2 ry:5 tx:1 rz:4", 2},
    };
    BaFrame a = maptest::Frame({1, 2, 3, 0.4f, -0.2f, 0.9f});
    BaFrame b = maptest::Frame({-1, 0.5f, 2, 1.1f, 0.3f, -0.5f});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chain) + " mode " + std::to_string(c.mode));
        BaUnlockedBodyMap map;
        maptest::AppendDofs(map, c.chain);
        BaReadOnlyBodyMapWrapper view(&map, nullptr);
        BaFrame delta = ZeroFrame(6);
        // delta is a taken relative to b. Adding it back to b must evaluate to a's pose. Values
        // are not compared, since locked axes and other angle triples can give the same pose.
        BaSubtractBodyPose(delta, view, a, b, c.mode);
        BaFrame restored = ZeroFrame(6);
        BaAddBodyPose(restored, view, delta, b, c.mode);
        BtCoordSystem want = MapFrame(map, a), got = MapFrame(map, restored);
        BtMatrix3x3 rw, rg;
        want.getRotation(&rw);
        got.getRotation(&rg);
        // The tolerance of 0.1 is loose for both the rotation angle and the origin.
        EXPECT_LT(RotationDistance(rw, rg), 0.1f);
        BtPoint ow, og;
        want.getOrigin(&ow);
        got.getOrigin(&og);
        ExpectNear(ow, og, 0.1f);
    }
}

// Written into one of its own inputs, a pose delta or sum is what a separate frame gets.
TEST(PoseDelta, IntoOneOfItsInputs) {
    BaUnlockedBodyMap map;
    maptest::AppendDofs(map, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:0");  // rx locked: angles by axis
    BaReadOnlyBodyMapWrapper view(&map, nullptr);
    const BaFrame a = maptest::Frame({1, 2, 3, 0.4f, -0.2f, 0.9f});
    const BaFrame b = maptest::Frame({-1, 0.5f, 2, 1.1f, 0.3f, -0.5f});
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        // delta and intoA both start as a copy of a. Any value the subtraction leaves unwritten is
        // the same in both, so the whole frames can be compared.
        BaFrame delta = a;
        BaSubtractBodyPose(delta, view, a, b, mode);
        BaFrame intoA = a;
        BaSubtractBodyPose(intoA, view, intoA, b, mode);
        EXPECT_EQ(intoA, delta);

        BaFrame sum = b;
        // sum starts as b, like intoBase, for the same reason.
        BaAddBodyPose(sum, view, delta, b, mode);
        BaFrame intoBase = b;
        BaAddBodyPose(intoBase, view, delta, intoBase, mode);
        EXPECT_EQ(intoBase, sum);
    }
}

// A tree's pose added into its own base or delta frame: what a separate frame gets.
TEST(PoseDelta, TreeIntoOneOfItsInputs) {
    Tree tree;
    BaAnimMapping mapping{BaMapping()};
    // Frame values 0 and 1 are the hips' tx and rz, values 2 and 3 the head's. The spine between
    // them has no map.
    AddMap(mapping, 1, "tx:1 ty:0 tz:0 rz:2 ry:0 rx:0");
    AddMap(mapping, 3, "tx:3 ty:0 tz:0 rz:4 ry:0 rx:0");
    const BaFrame delta = maptest::Frame({1, 0.5f, 2, -0.25f});
    const BaFrame base = maptest::Frame({10, 0.2f, 20, 0.3f});
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        // The separate result starts from the frame that is then passed in place, so unwritten
        // values agree.
        BaFrame expected = base;
        BaAddBodyPoseTree(expected, *tree.hips, mapping, delta, base, mode, true);
        BaFrame intoBase = base;
        BaAddBodyPoseTree(intoBase, *tree.hips, mapping, delta, intoBase, mode, true);
        EXPECT_EQ(intoBase, expected);
        BaFrame fromDelta = delta;
        BaAddBodyPoseTree(fromDelta, *tree.hips, mapping, delta, base, mode, true);
        BaFrame intoDelta = delta;
        BaAddBodyPoseTree(intoDelta, *tree.hips, mapping, intoDelta, base, mode, true);
        EXPECT_EQ(intoDelta, fromDelta);
    }
}

TEST(PoseDelta, AddBodyPoseTreeSkipsUnmappedBodiesAndFollowsDescendants) {
    Tree tree;
    BaAnimMapping mapping{BaMapping()};
    // The hips' tx reads frame value 0 and the head's tx frame value 1.
    AddMap(mapping, 1, "tx:1 ty:0 tz:0 rz:0 ry:0 rx:0");
    AddMap(mapping, 3, "tx:2 ty:0 tz:0 rz:0 ry:0 rx:0");
    BaFrame delta = maptest::Frame({1, 2});
    BaFrame base = maptest::Frame({10, 20});
    BaFrame only = ZeroFrame(2);
    // With descendants off, only the hips is written: 1 + 10 = 11, and the head's value stays 0.
    BaAddBodyPoseTree(only, *tree.hips, mapping, delta, base, 1, false);
    EXPECT_EQ(only.valueAt(0), 11.0f);
    EXPECT_EQ(only.valueAt(1), 0.0f);
    BaFrame all = ZeroFrame(2);
    // With descendants on, the walk passes the unmapped spine and also writes the head: 2 + 20 =
    // 22.
    BaAddBodyPoseTree(all, *tree.hips, mapping, delta, base, 1, true);
    EXPECT_EQ(all.valueAt(0), 11.0f);
    EXPECT_EQ(all.valueAt(1), 22.0f);
}

// A chain's pose copied one body down it within one frame: each body gets the pose its
// source had before the copy, as from a separate frame.
TEST(CopyBodyPose, WithinOneFrameDownItsOwnChain) {
    BaModelData model;
    model.addRootBody();
    // A chain a, b, c, each mapped to one tx value: frame values 0, 1 and 2 in that order.
    BaBody* a = model.addBody(1, 0, "a", Translation(0, 0, 0));
    BaBody* b = model.addBody(2, 1, "b", Translation(0, 1, 0));
    model.addBody(3, 2, "c", Translation(0, 1, 0));
    BaAnimMapping mapping{BaMapping()};
    AddMap(mapping, 1, "tx:1 ty:0 tz:0 rz:0 ry:0 rx:0");
    AddMap(mapping, 2, "tx:2 ty:0 tz:0 rz:0 ry:0 rx:0");
    AddMap(mapping, 3, "tx:3 ty:0 tz:0 rz:0 ry:0 rx:0");
    const BaFrame start = maptest::Frame({1, 2, 3});
    BaFrame expected = start;
    const BaFrame source = start;
    // a's pose is copied onto b and down to c, read from a separate source frame that holds the
    // values before the copy.
    BaCopyBodyPose(*a, mapping, source, *b, mapping, expected, true);
    BaFrame own = start;
    BaCopyBodyPose(*a, mapping, own, *b, mapping, own, true);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(own.valueAt(i), expected.valueAt(i), 1e-5f) << i;
    // c gets b's value from before the copy, 2, not the 1 that b has just received.
    EXPECT_NEAR(own.valueAt(2), 2.0f, 1e-5f);
}

TEST(CopyBodyPose, CopiesMappedBodiesAndPairsOnlyChildrenBothHave) {
    Tree source;
    BaMapping sourceMapping;
    AddMap(sourceMapping, 1, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    AddMap(sourceMapping, 2, "tx:0 ty:0 tz:0 rz:7 ry:0 rx:0");
    AddMap(sourceMapping, 4, "tx:8 ty:0 tz:0 rz:0 ry:0 rx:0");
    // Values 0 to 5 are the hips' DOFs, 6 is the spine's rz (0.7) and 7 is the leg's tx (5).
    BaFrame sourceFrame = maptest::Frame({1, 2, 3, 0.1f, 0.2f, 0.3f, 0.7f, 5});

    // The target's hips has one child only: the spine.
    BaModelData target;
    target.addRootBody();
    BaBody* hips = target.addBody(1, 0, "hips", Translation(0, 0, 0));
    target.addBody(2, 1, "spine", Translation(0, 0, 0));
    BaAnimMapping targetMapping{BaMapping()};
    // The target hips uses the ids in another order: its tx reads id 3, ty id 2 (held), tz id 1
    // and rx id 4.
    AddMap(targetMapping, 1, "tx:3 ty:2 tz:1 rz:6 ry:5 rx:4");
    AddMap(targetMapping, 2, "tx:0 ty:0 tz:0 rz:7 ry:0 rx:0");
    targetMapping.held.sysVarIds = {2};
    BaFrame targetFrame = ZeroFrame(8);
    BaCopyBodyPose(*source.hips, sourceMapping, sourceFrame, *hips, targetMapping, targetFrame, true);
    // The source tx of 1 lands in id 3. The held ty keeps 0. The source tz of 3 lands in id 1. The
    // source rx of 0.3 lands in id 4.
    EXPECT_NEAR(targetFrame.valueAt(2), 1.0f, 1e-4f);
    EXPECT_EQ(targetFrame.valueAt(1), 0.0f);  // held
    EXPECT_NEAR(targetFrame.valueAt(0), 3.0f, 1e-4f);
    EXPECT_NEAR(targetFrame.valueAt(3), 0.3f, 1e-4f);
    // The spine exists on both sides and gets its rz of 0.7. The target has no leg, so id 8 is
    // never written.
    EXPECT_NEAR(targetFrame.valueAt(6), 0.7f, 1e-4f);
    EXPECT_EQ(targetFrame.valueAt(7), 0.0f);
}

// Every pair of inverse operations on one body's frame, over body maps of every order of the
// six DOFs with none, one and two rotation axes locked and none, one and two translation axes
// locked: a delta subtracted and added back (both modes), and a pose evaluated and solved back,
// give the pose again. Translations between rotations move along axes those rotations turn,
// so a delta whose translation is solved under other angles than it is read with misses.
TEST(PoseDelta, InversePairsGiveThePoseBackForEveryOrderAndLockedAxes) {
    const char* names[6] = {"tx", "ty", "tz", "rx", "ry", "rz"};
    const BaFrame a = maptest::Frame({1.5f, -2.0f, 0.7f, -0.3f, 0.25f, 0.4f});
    const BaFrame b = maptest::Frame({-0.5f, 1.0f, 2.0f, 0.5f, -0.35f, -0.2f});
    // Lock sets as bit masks over the three axes: none, each one, each two.
    const int lockSets[] = {0, 1, 2, 4, 3, 5, 6};
    std::vector<std::string> failures;
    int order[6] = {0, 1, 2, 3, 4, 5};
    // Every order of the six DOFs (720) times seven rotation lock sets and seven translation lock
    // sets gives 35280 chains.
    do {
        for (int rotationLocks : lockSets)
            for (int translationLocks : lockSets) {
                std::string chain;
                for (int i : order) {
                    // Bit i of translationLocks locks names[i] for the translations; rotations use
                    // bit i - 3 of rotationLocks.
                    const bool locked = i < 3 ? (translationLocks >> i) & 1 : (rotationLocks >> (i - 3)) & 1;
                    // A locked DOF is written as :0; an unlocked one reads id i + 1, frame value
                    // i, whatever its place in the chain. For example, with translationLocks 1 the
                    // first order gives "tx:0 ty:2 tz:3 rx:4 ry:5 rz:6".
                    chain += std::string(chain.empty() ? "" : " ") + names[i] + ":" + (locked ? "0" : std::to_string(i + 1));
                }
                BaUnlockedBodyMap map;
                maptest::AppendDofs(map, chain);
                const BaReadOnlyBodyMapWrapper view(&map, nullptr);
                const BtCoordSystem want = MapFrame(map, a);
                // Compares all sixteen elements of the evaluated frames. The negated test also
                // counts a NaN as a failure. Only the first ten failures are kept, so a broken
                // solver does not flood the output.
                auto check = [&](const BaFrame& got, const std::string& what) {
                    const BtCoordSystem g = MapFrame(map, got);
                    float worst = 0.0f;
                    for (int r = 0; r < 4; ++r)
                        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::fabs(g.m[r][c] - want.m[r][c]));
                    if (!(worst < 1e-4f) && failures.size() < 10)
                        failures.push_back(chain + " " + what + " off by " + std::to_string(worst));
                };
                for (int mode : {1, 2}) {
                    BaFrame delta = ZeroFrame(6);
                    BaSubtractBodyPose(delta, view, a, b, mode);
                    BaFrame added = ZeroFrame(6);
                    BaAddBodyPose(added, view, delta, b, mode);
                    check(added, "subtract then add, mode " + std::to_string(mode));
                }
                BaFrame solved = ZeroFrame(6);
                // The pose evaluated from a is solved back from a zero frame with default options.
                BaSetBodyCoordSystem(0.1f, want, solved, view, nullptr, BaDefaultSolveOptions);
                check(solved, "evaluate then solve");
            }
    } while (std::next_permutation(order, order + 6));
    // Failures are reported once the sweep ends, one per kept case.
    for (const std::string& f : failures) ADD_FAILURE() << f;
}
