// The steps of autogs on their own: the signed-permutation fit, the corrections applied to
// a model so that nothing moves in space, and the moving of mapping axes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mapping/mapping.h"
#include "mapping/motion.h"
#include "mapping/pose_math.h"
#include "mapping/tests/mapping_test_util.h"
#include "modeldata/model_data.h"
#include "modeldata/tests/geometry_test_util.h"
#include "tool/axis_alignment.h"
#include "tool/tests/operation_run_util.h"

namespace {

BtMatrix3x3 Matrix(std::initializer_list<std::initializer_list<float>> rows) {
    BtMatrix3x3 m;
    int r = 0;
    for (const auto& row : rows) {
        int c = 0;
        for (float v : row) m.m[r][c++] = v;
        ++r;
    }
    return m;
}

void ExpectMatrix(const BtMatrix3x3& actual, const BtMatrix3x3& expected) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(actual.m[r][c], expected.m[r][c]) << r << "," << c;
}

// The frame of a body turned by `angle` about z, at `origin`.
BtCoordSystem TurnedAboutZ(float angle, const BtPoint& origin) {
    BtCoordSystem frame = BtCoordSystem::identity;
    frame.rotateLocalZ(angle);
    frame.setOrigin(origin);
    return frame;
}

BtPoint Global(const BtPoint& p, const BtCoordSystem& frame) {
    BtPoint out;
    BtTransformPoint(&out, p, frame);
    return out;
}

void ExpectNear(const BtPoint& a, const BtPoint& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(NearestSignedPermutationTest, GreedyFitWithTheLowerColumnOnEqualEntries) {
    struct Case {
        const char* label;
        BtMatrix3x3 r;
        BtMatrix3x3 p;
    };
    const Case cases[] = {
        {"Identity", BtMatrix3x3::identity, BtMatrix3x3::identity},
        {"QuarterTurnAboutZ", Matrix({{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}), Matrix({{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}})},
        {"NearlyAligned", Matrix({{0.98f, -0.17f, 0.1f}, {0.17f, 0.97f, -0.2f}, {-0.1f, 0.2f, 0.97f}}),
         BtMatrix3x3::identity},
        {"EqualEntriesTakeTheLowerColumn", Matrix({{0.6f, 0.6f, 0.1f}, {0.6f, -0.6f, 0.1f}, {0, 0, 0.9f}}),
         Matrix({{1, 0, 0}, {0, -1, 0}, {0, 0, 1}})},
        {"Reversal", Matrix({{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}), Matrix({{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectMatrix(NearestSignedPermutation(c.r), c.p);
    }
}

TEST(AxisCorrectionTest, TurnsTheGlobalFrameBackOntoTheAxes) {
    const BtCoordSystem k = AxisCorrection(TurnedAboutZ(static_cast<float>(M_PI / 2), BtPoint(3, 4, 5)));
    BtMatrix3x3 r;
    k.getRotation(&r);
    ExpectMatrix(r, Matrix({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}));
    BtPoint origin;
    k.getOrigin(&origin);
    EXPECT_EQ(origin.x, 0.0f);
    EXPECT_EQ(origin.y, 0.0f);
    EXPECT_EQ(origin.z, 0.0f);
}

// root - 1 arm (turned 90 degrees about z) - 2 hand; body 3 beside them stays as it is.
class ApplyAxisCorrectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.addRootBody();
        model.addBody(1, 0, "arm", TurnedAboutZ(static_cast<float>(M_PI / 2), BtPoint(1, 2, 3)));
        model.addBody(2, 1, "hand", TurnedAboutZ(0.3f, BtPoint(4, 0, 0)));
        model.addBody(3, 0, "other", TurnedAboutZ(0.2f, BtPoint(0, 1, 0)));
        model.linkBodyTree();

        BaPolygon polygon = geomtest::WithVertices<BaPolygon>(1, {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}});
        polygon.vertices.data[1].addEffect(new BaVertexBlendEffect(BtPoint(0.5f, 0, 0), "face", "smile"));
        model.addPolygon(1, polygon);
        model.addLine(1, geomtest::WithVertices<BaLine>(1, {{2, 1, 0}, {2, 1, 0}}));
        BaFlexiblePolygon flexible;
        flexible.bodyId = 1;
        flexible.otherBodyId = 2;
        flexible.vertices.setCount(1, BaFlexibleVertex());
        flexible.vertices.data[0].setPoint(BtPoint(1, 1, 0));
        model.flexiblePolygons.push_back(new BaFlexiblePolygon(flexible));
        model.addBone(geomtest::Bone(1, BtPoint(0, 0, 0), BtPoint(0, 4, 0)));
        model.addPolygon(3, geomtest::WithVertices<BaPolygon>(3, {{7, 8, 9}}));
    }

    // Global frames of the bodies from their bases, the root being the identity.
    BtCoordSystem GlobalFrame(int id) const {
        BtCoordSystem frame = BtCoordSystem::identity;
        for (const BaBody* b = model.bodies.data[id]; b && b->id() != 0; b = b->parent())
            frame.setProduct(frame, b->baseFrame());
        return frame;
    }

    std::vector<BtCoordSystem> Corrections() const {
        std::vector<BtCoordSystem> k(static_cast<size_t>(model.bodies.count), BtCoordSystem::identity);
        for (int id = 1; id < model.bodies.count; ++id)
            if (model.bodies.data[id]) k[static_cast<size_t>(id)] = AxisCorrection(GlobalFrame(id));
        return k;
    }

    BaModelData model;
};

TEST_F(ApplyAxisCorrectionsTest, FramesLineUpAndNothingMovesInSpace) {
    const BtCoordSystem arm = GlobalFrame(1), hand = GlobalFrame(2), other = GlobalFrame(3);
    const BtPoint blendTip = Global(BtPoint(0.5f, 2, 0), arm) - Global(BtPoint(0, 2, 0), arm);
    ApplyAxisCorrections(model, Corrections());

    // The arm now lies on the global axes, its origin unchanged.
    BtCoordSystem expected = BtCoordSystem::identity;
    expected.setOrigin(BtPoint(1, 2, 3));
    EXPECT_TRUE(GlobalFrame(1).isNear(expected));
    // The hand's global frame changes only by its own correction: K(hand)·former global.
    const BtCoordSystem arm2 = GlobalFrame(1), hand2 = GlobalFrame(2);
    BtCoordSystem expectedHand;
    expectedHand.setProduct(AxisCorrection(hand), hand);
    EXPECT_TRUE(hand2.isNear(expectedHand));
    ExpectNear(Global(BtPoint(0, 0, 0), hand2), Global(BtPoint(0, 0, 0), hand));

    const BaPolygon& p = *model.polygons[0];
    ExpectNear(Global(p.vertices.data[0], arm2), Global(BtPoint(1, 0, 0), arm));
    ExpectNear(Global(p.vertices.data[1], arm2), Global(BtPoint(0, 2, 0), arm));
    ExpectNear(Global(p.vertices.data[2], arm2), Global(BtPoint(0, 0, 3), arm));
    // The vertices turned the other way: (1, 0, 0) now reads (0, 1, 0).
    ExpectNear(p.vertices.data[0], BtPoint(0, 1, 0));
    const auto* blend = static_cast<const BaVertexBlendEffect*>(p.vertices.data[1].effects.data[0]);
    ExpectNear(Global(p.vertices.data[1] + blend->offset, arm2) - Global(p.vertices.data[1], arm2), blendTip);
    ExpectNear(Global(model.lines[0]->vertices.data[0], arm2), Global(BtPoint(2, 1, 0), arm));
    ExpectNear(Global(model.flexiblePolygons[0]->vertices.data[0], arm2), Global(BtPoint(1, 1, 0), arm));
    ExpectNear(Global(model.bones[0]->end, arm2), Global(BtPoint(0, 4, 0), arm));

    // A body already near the axes keeps its base and its vertices exactly.
    EXPECT_EQ(GlobalFrame(3), other);
    ExpectNear(model.polygons[1]->vertices.data[0], BtPoint(7, 8, 9));
    EXPECT_EQ(model.polygons[1]->vertices.data[0].x, 7.0f);
    // The reference body is never changed.
    EXPECT_EQ(model.bodies.data[0]->baseFrame(), BtCoordSystem::identity);
}

TEST_F(ApplyAxisCorrectionsTest, IdentityCorrectionsChangeNothing) {
    BaModelData before(model);
    ApplyAxisCorrections(model, std::vector<BtCoordSystem>(4, BtCoordSystem::identity));
    for (int id = 1; id < model.bodies.count; ++id)
        EXPECT_EQ(model.bodies.data[id]->baseFrame(), before.bodies.data[id]->baseFrame());
    EXPECT_EQ(model.polygons[0]->vertices.data[1].y, 2.0f);
    EXPECT_EQ(model.bones[0]->end.y, 4.0f);
}

BaUnlockedBodyMap Map(int bodyId, const std::string& dofs) {
    BaUnlockedBodyMap map;
    map.bodyId = bodyId;
    maptest::AppendDofs(map, dofs);
    return map;
}

class RemapMappingAxesTest : public ::testing::Test {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        model.addRootBody();
        model.addBody(1, 0, "arm", BtCoordSystem::identity);
        model.addBody(2, 0, "leg", BtCoordSystem::identity);
        k.assign(3, BtCoordSystem::identity);
        k[1] = AxisCorrection(TurnedAboutZ(static_cast<float>(M_PI / 2), BtPoint(0, 0, 0)));
    }
    void TearDown() override { BtGlobalMessages.clear(); }

    BaModelData model;
    std::vector<BtCoordSystem> k;
};

TEST_F(RemapMappingAxesTest, QuarterTurnSwapsXAndY) {
    BaMapping mapping;
    mapping.addBodyMap(Map(1, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6"));
    mapping.addBodyMap(Map(2, "tx:7 ry:8"));
    ASSERT_TRUE(RemapMappingAxes(mapping, model, k));
    EXPECT_TRUE(maptest::TakeMessages().empty());
    const BaUnlockedBodyMap& arm = *mapping.bodyMap(1);
    // Chain order stays; x and y trade places, variables unchanged.
    const int axes[] = {1, 0, 2, 2, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(arm.data[i]->axis, axes[i]) << i;
    EXPECT_EQ(arm.data[0]->simpleSysVarId(), 1);
    EXPECT_EQ(mapping.bodyMap(2)->data[0]->axis, 0);
    EXPECT_EQ(mapping.bodyMap(2)->data[1]->axis, 1);
}

TEST_F(RemapMappingAxesTest, OneVariableOnAReversedAndAPlainAxisIsRefused) {
    BaMapping mapping;
    // tx stays forward (to y), ty is reversed (to x): variable 2 would need both signs.
    mapping.addBodyMap(Map(1, "tx:2 ty:2"));
    const BaMapping before = mapping;
    EXPECT_FALSE(RemapMappingAxes(mapping, model, k));
    // The refused mapping keeps every axis, also of the transform checked before the clash.
    EXPECT_TRUE(mapping == before);
    EXPECT_EQ(mapping.bodyMap(1)->data[0]->axis, 0);
    EXPECT_EQ(maptest::TakeMessages(),
              (std::vector<std::string>{"Unable to create equivalent mapping.\n",
                                        "Variable 2 is used by multiple transforms in a way that will not work with "
                                        "the new axes."}));
    // Reversed on both: one sign, accepted.
    BaMapping same;
    same.addBodyMap(Map(1, "ty:3 rx:0"));
    same.addBodyMap(Map(2, "ty:3"));
    k[2] = k[1];
    EXPECT_TRUE(RemapMappingAxes(same, model, k));
}

// root (mapped, which must not count) - 1 (turned by its rz variable) - 2 (turned by
// its base) - 3; body 4 beside them.
class AlignBodyFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        model.addRootBody();
        model.addBody(1, 0, "a", TurnedAboutZ(0.1f, BtPoint(0, 1, 0)));
        model.addBody(2, 1, "b", TurnedAboutZ(static_cast<float>(M_PI / 2), BtPoint(1, 0, 0)));
        model.addBody(3, 2, "c", TurnedAboutZ(-0.4f, BtPoint(0, 2, 0)));
        model.addBody(4, 0, "d", BtCoordSystem::identity);
        model.linkBodyTree();
        mapping.addBodyMap(Map(0, "rz:1"));
        mapping.addBodyMap(Map(1, "rz:2 tx:3"));
        mapping.addBodyMap(Map(3, "rx:4 ry:5"));
    }
    void TearDown() override { BtGlobalMessages.clear(); }

    BaModelData model;
    BaMapping mapping;
};

TEST_F(AlignBodyFramesTest, CorrectionsFromOneWalkEqualThoseOfTheWalkUpPerBody) {
    const BaFrame frame = maptest::Frame({1.0f, static_cast<float>(M_PI / 2), 5.0f, 0.3f, 0.0f});
    const std::vector<BtCoordSystem> k = ComputeAxisCorrections(model, mapping, frame);
    ASSERT_EQ(k.size(), 5u);
    EXPECT_EQ(k[0], BtCoordSystem::identity);
    for (int id = 1; id <= 4; ++id) {
        BtCoordSystem global;
        BaBodyGlobalCoordSystem(global, *model.bodies.data[id], mapping, frame);
        EXPECT_EQ(k[static_cast<size_t>(id)], AxisCorrection(global)) << id;
    }
    // Body 1 turned a quarter turn by its variable; body 2 half a turn in all.
    BtMatrix3x3 r;
    k[1].getRotation(&r);
    ExpectMatrix(r, Matrix({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}));
    k[2].getRotation(&r);
    ExpectMatrix(r, Matrix({{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}));
}

// A mapping that cannot follow the new axes is refused with the model still unturned
// and the mapping as it was.
TEST_F(AlignBodyFramesTest, RefusedRemappingLeavesModelAndMapping) {
    // Body 2 ends a quarter turn about z: its tx goes forward to y, its ty reversed to x.
    mapping.addBodyMap(Map(2, "tx:6 ty:6"));
    BaModelData copy(model);
    BaMapping working(mapping);
    const BaFrame frame = maptest::Frame({0, 0, 0, 0, 0, 0});
    BaMotion motion(6, 0);
    motion.appendFrame(frame);
    ASSERT_NE(ComputeAxisCorrections(model, mapping, frame)[2], BtCoordSystem::identity);
    EXPECT_FALSE(AlignBodyFrames(copy, working, motion));
    EXPECT_EQ(maptest::TakeMessages().size(), 2u);
    for (int id = 1; id <= 4; ++id)
        EXPECT_EQ(copy.bodies.data[id]->baseFrame(), model.bodies.data[id]->baseFrame()) << id;
    EXPECT_TRUE(working == mapping);
}

TEST_F(AlignBodyFramesTest, MotionMustHoldOneFrameAndEveryVariable) {
    struct Case {
        const char* label;
        int frames;
        int sysVars;
        const char* error;  // null: accepted
    };
    const Case cases[] = {
        {"OneFrame", 1, 5, nullptr},
        {"MoreVariablesInTheMotion", 1, 9, nullptr},
        {"NoFrame", 0, 5, "Motion contains more than one frame."},
        {"TwoFrames", 2, 5, "Motion contains more than one frame."},
        {"FewerVariables", 1, 4, "The mapping has more system variables than the motion."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BaModelData copy(model);
        BaMapping working(mapping);
        BaMotion motion(c.sysVars, 0);
        for (int f = 0; f < c.frames; ++f) {
            BtDArray<float> values;
            values.setCount(c.sysVars, 0.0f);
            motion.appendFrame(BaFrame(f + 1, values));
        }
        EXPECT_EQ(AlignBodyFrames(copy, working, motion), c.error == nullptr);
        const std::vector<std::string> messages = maptest::TakeMessages();
        if (c.error) {
            EXPECT_EQ(messages, std::vector<std::string>{c.error});
            // Nothing was touched.
            EXPECT_EQ(copy.bodies.data[2]->baseFrame(), model.bodies.data[2]->baseFrame());
        } else {
            EXPECT_TRUE(messages.empty());
            EXPECT_NE(copy.bodies.data[2]->baseFrame(), model.bodies.data[2]->baseFrame());
        }
    }
}

// autogs end to end. gs_model.mdl: "aligned" (1) on the global axes, "turned" (2) a
// quarter turn about z below it with polygons, a strip, a line, a bone and a blend effect,
// and "tip" (3) below that; gs.map maps the reference body (rz 10), aligned (1 to 6),
// turned (tx 7, ty 8, rz 9) and tip (rx 11, ry 12).
class AutoGsRunTest : public ::testing::TestWithParam<optest::OperationCase> {};

TEST_P(AutoGsRunTest, WritesTheAlignedModelAndMapping) {
    optest::ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    optest::RunOperationCase(GetParam(), dir);
}

// The warning of a written mapping whose degrees of freedom were reversed: they keep their
// variables and turn or move the other way for the same values.
const std::string kReversedInOnePose =
    "\n\nWARNING: The output mapping turns or moves 2 degrees of freedom the other way\n"
    "         for the same values (a pose of the input motion matches the input only\n"
    "         where they are 0): the y translation of body turned, now along its x\n"
    "         axis, on variable 8; the y rotation of body tip, now about its x axis,\n"
    "         on variable 12.\n\n";

const optest::OperationCase kAutoGsCases[] = {
    // Aligned stays; turned is turned back, its geometry the other way, its x and y
    // transforms swap (ty reversed); the tip follows; the reference body's map stays.
    // The reversed ty of turned and ry of tip are named, with their variables.
    {"OnePose",
     {"autogs", "data/gs_model.mdl", "data/gs.map", "data/gs_pose.txt", "@out.mdl", "@out.map"},
     kReversedInOnePose,
     0,
     {{"out.mdl", "gs_model_out.mdl"}, {"out.map", "gs_out.map"}}},
    {"WithoutOdof",
     {"autogs", "data/gs_model.mdl", "data/gs.map", "data/gs_pose.txt", "@out.mdl"},
     "",
     0,
     {{"out.mdl", "gs_model_out.mdl"}}},
    // The pose turns the aligned body a quarter turn through its variable: its frame and
    // everything below it are corrected, and the motion is only read.
    {"PoseFromTheMotion",
     {"autogs", "data/gs_model.mdl", "data/gs.map", "data/gs_turn_pose.txt", "@out.mdl", "@out.map"},
     "\n\nWARNING: The output mapping turns or moves 6 degrees of freedom the other way\n"
     "         for the same values (a pose of the input motion matches the input only\n"
     "         where they are 0): the y translation of body aligned, now along its x\n"
     "         axis, on variable 2; the y rotation of body aligned, now about its x\n"
     "         axis, on variable 5; the x translation of body turned, now along its x\n"
     "         axis, on variable 7; the y translation of body turned, now along its y\n"
     "         axis, on variable 8; the y rotation of body tip, now about its y axis,\n"
     "         on variable 12; the x rotation of body tip, now about its x axis, on\n"
     "         variable 11.\n\n",
     0,
     {{"out.mdl", "gs_model_turn_out.mdl"}, {"out.map", "gs_turn_out.map"}}},
    // A v1 model: the diagonal body (equal entries) keeps its frame, the turned one with a
    // flexible polygon and a bone is turned back. The description has no record for the
    // flexible polygon: the run says so.
    {"V1Model",
     {"autogs", "data/gs_model_v1.mdl", "data/gs_v1.map", "data/gs_pose.txt", "@out.mdl", "@out.map"},
     "\n\nWARNING: The output holds no flexible polygons: 1 flexible polygons of the\n"
     "         input are left out.\n\n"
     "\n\nWARNING: The output mapping turns or moves 1 degrees of freedom the other way\n"
     "         for the same values (a pose of the input motion matches the input only\n"
     "         where they are 0): the y rotation of body turned, now about its x\n"
     "         axis, on variable 3.\n\n",
     0,
     {{"out.mdl", "gs_model_v1_out.mdl"}, {"out.map", "gs_v1_out.map"}}},

    {"TwoFrames",
     {"autogs", "data/gs_model.mdl", "data/gs.map", "data/gs_two_frames.txt", "@out.mdl", "@out.map"},
     optest::ErrorBlock("Motion contains more than one frame."),
     1,
     {{"out.mdl", ""}, {"out.map", ""}}},
    {"NoFrames",
     {"autogs", "data/gs_model.mdl", "data/gs.map", "data/gs_no_frames.txt", "@out.mdl", "@out.map"},
     optest::ErrorBlock("Motion contains more than one frame."),
     1,
     {{"out.mdl", ""}, {"out.map", ""}}},
    {"MoreVariablesThanTheMotion",
     {"autogs", "data/gs_model.mdl", "data/gs.map", "data/gs_short_pose.txt", "@out.mdl", "@out.map"},
     optest::ErrorBlock("The mapping has more system variables than the motion."),
     1,
     {{"out.mdl", ""}, {"out.map", ""}}},
    // Variable 7 drives tx (forward onto y) and ty (reversed onto x).
    {"ConflictingSigns",
     {"autogs", "data/gs_model.mdl", "data/gs_conflict.map", "data/gs_pose.txt", "@out.mdl", "@out.map"},
     "\n\nERROR: Variable 7 is used by multiple transforms in a way that will not work\n"
     "       with the new axes.\n"
     "       Unable to create equivalent mapping.\n"
     "       \n\n",
     1,
     {{"out.mdl", ""}, {"out.map", ""}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, AutoGsRunTest, testing::ValuesIn(kAutoGsCases),
                         [](const testing::TestParamInfo<optest::OperationCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
