// Body masses from geometry boxes, their subtree sums and the mass per system variable.
#include <gtest/gtest.h>

#include <vector>

#include "mapping/body_mass.h"
#include "mapping/mapping.h"
#include "mapping/tests/mapping_test_util.h"
#include "modeldata/model_data.h"
#include "modeldata/tests/geometry_test_util.h"

namespace {

BaUnlockedBodyMap Map(int bodyId, const std::string& dofs) {
    BaUnlockedBodyMap map;
    map.bodyId = bodyId;
    maptest::AppendDofs(map, dofs);
    return map;
}

float MassOf(const BtDArray<BaBodyMass>& masses, int id) {
    for (int i = 0; i < masses.count; ++i)
        if (masses.data[i].bodyId == id) return masses.data[i].mass;
    ADD_FAILURE() << "no entry for body " << id;
    return 0.0f;
}

// root - 1 torso (2 x 3 x 4 box) - 2 arm (no geometry) - 3 hand (bones only)
//                                - 4 cape (a line only)
class BodyMassTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.addRootBody();
        model.addBody(1, 0, "torso", BtCoordSystem::identity);
        model.addBody(2, 1, "arm", BtCoordSystem::identity);
        model.addBody(3, 2, "hand", BtCoordSystem::identity);
        model.addBody(4, 1, "cape", BtCoordSystem::identity);
        model.addPolygon(1, geomtest::WithVertices<BaPolygon>(1, {{-1, 0, 0}, {1, 3, 0}, {0, 1, 4}}));
        model.addBone(geomtest::Bone(3, BtPoint(0, 0, 0), BtPoint(0, 2, 0)));
        model.addLine(4, geomtest::WithVertices<BaLine>(4, {{5, 5, 5}, {5, 5, 5}}));
        model.linkBodyTree();
    }

    float BoneVolume() const {
        float x0, x1, y0, y1, z0, z1;
        model.bones[0]->boundingBox(&x0, &x1, &y0, &y1, &z0, &z1, 0.15f, 4);
        return (z1 - z0) * ((y1 - y0) * (x1 - x0));
    }

    BaModelData model;
};

TEST_F(BodyMassTest, MassesOfBoxesBonesAndEmptyBodiesAccumulatedOverSubtrees) {
    BtDArray<BaBodyMass> masses;
    masses.append({1, 24.0f});
    masses.append({2, 1.0f});
    masses.append({3, BoneVolume()});
    masses.append({4, 1.0f});
    const float whole = BaAccumulateSubtreeMasses(masses, model.bodies.data[0]);
    EXPECT_FLOAT_EQ(MassOf(masses, 3), BoneVolume());
    EXPECT_FLOAT_EQ(MassOf(masses, 2), 1.0f + BoneVolume());
    EXPECT_FLOAT_EQ(MassOf(masses, 1), 24.0f + 1.0f + BoneVolume() + 1.0f);
    EXPECT_FLOAT_EQ(whole, MassOf(masses, 1));
    EXPECT_EQ(BaAccumulateSubtreeMasses(masses, nullptr), 0.0f);
}

TEST_F(BodyMassTest, BoxOfTwoByThreeByFourWeighsTwentyFourAndWithAChildTwentyFive) {
    BaModelData small;
    small.addRootBody();
    small.addBody(1, 0, "box", BtCoordSystem::identity);
    small.addBody(2, 1, "empty", BtCoordSystem::identity);
    small.addPolygon(1, geomtest::WithVertices<BaPolygon>(1, {{-1, 0, 0}, {1, 3, 0}, {0, 1, 4}}));
    small.linkBodyTree();
    BaMapping mapping;
    mapping.addBodyMap(Map(1, "tx:1"));
    mapping.addBodyMap(Map(2, "tx:2"));
    BtArray<float> out;
    BaMassPerSysVar(out, small, mapping);
    ASSERT_EQ(out.count, 2);
    EXPECT_EQ(out.data[0], 25.0f);
    EXPECT_EQ(out.data[1], 1.0f);
}

TEST_F(BodyMassTest, SumsPerVariableFromTheWholeChain) {
    BaMapping mapping;
    mapping.addBodyMap(Map(1, "tx:1 rz:2"));
    mapping.addBodyMap(Map(3, "rx:3 ry:0"));
    BaUnlockedBodyMap arm = Map(2, "");
    BtDArray<int> ids;
    ids.append(4);
    ids.append(6);
    BtDArray<float> coefficients;
    coefficients.append(-2.0f);
    coefficients.append(0.5f);
    arm.appendCombTransform(4, ids, coefficients, 0.0f);
    mapping.addBodyMap(arm);
    mapping.numSysVars = 6;
    BtArray<float> out;
    BaMassPerSysVar(out, model, mapping);
    ASSERT_EQ(out.count, 6);
    const float hand = BoneVolume();
    const float whole = 24.0f + 1.0f + hand + 1.0f;  // the line-only cape weighs 1
    EXPECT_FLOAT_EQ(out.data[0], whole);             // the root's child moves everything
    EXPECT_FLOAT_EQ(out.data[1], whole);
    EXPECT_FLOAT_EQ(out.data[2], hand);
    EXPECT_FLOAT_EQ(out.data[3], 2.0f * (1.0f + hand));  // coefficient -2 doubles
    EXPECT_EQ(out.data[4], 0.0f);                        // used by no map
    EXPECT_FLOAT_EQ(out.data[5], 0.5f * (1.0f + hand));
}

TEST(BodyMassSumTest, SecondSumAddsToTheFirstAndUnknownIdsAddNothing) {
    BaMapping mapping;
    mapping.addBodyMap(Map(1, "tx:1 ty:2"));
    mapping.addBodyMap(Map(7, "tz:2"));  // no mass entry: adds 0
    BaUnlockedBodyMap odd = Map(2, "");
    BtDArray<int> ids;
    ids.append(9);  // beyond the count
    BtDArray<float> coefficients;
    coefficients.append(1.0f);
    odd.appendCombTransform(1, ids, coefficients, 0.0f);
    mapping.addBodyMap(odd);
    mapping.numSysVars = 2;
    BtDArray<BaBodyMass> masses;
    masses.append({1, 3.0f});
    masses.append({1, 100.0f});  // only the first entry of an id counts
    masses.append({2, 5.0f});
    BtArray<float> out;
    BaSumMassPerSysVar(out, masses, mapping);
    ASSERT_EQ(out.count, 2);
    EXPECT_EQ(out.data[0], 3.0f);
    EXPECT_EQ(out.data[1], 3.0f);
    BaSumMassPerSysVar(out, masses, mapping);
    EXPECT_EQ(out.data[0], 6.0f);
    EXPECT_EQ(out.data[1], 6.0f);

    mapping.numSysVars = 0;
    BaSumMassPerSysVar(out, masses, mapping);
    EXPECT_EQ(out.count, 0);
}

}  // namespace

#include "mapping/tests/rig_support.h"

namespace {

// The whole chain on a rig that is not the identity: every body holds a box of 1 x 2 x 3 in
// its own frame (its base turn, offset and scale leave the box's volume alone), an unmapped
// prop below the limb weighs 1, and each variable weighs the subtree of the body it turns or
// moves. An entry the output held before keeps its value and gets the sum added.
class BodyMassOnRig : public ::testing::TestWithParam<testrigs::Rig> {};

TEST_P(BodyMassOnRig, EachVariableWeighsTheSubtreeItMoves) {
    maprig::MappingRig rig(GetParam());
    const int parents = static_cast<int>(rig.parents.size());
    const int limb = rig.limb->id();
    rig.model.addBody(limb + 1, limb, "prop", BtCoordSystem::identity);
    for (int id = 1; id <= limb; ++id)
        rig.model.addPolygon(id, geomtest::WithVertices<BaPolygon>(id, {{0, 0, 0}, {1, 2, 0}, {0, 0, 3}}));
    rig.model.linkBodyTree();
    BtArray<float> out;
    out.setCount(1, 1.0f);
    BaMassPerSysVar(out, rig.model, rig.mapping);
    ASSERT_EQ(out.count, rig.mapping.numSysVars);
    std::vector<float> want;
    for (int i = 1; i <= parents; ++i) want.insert(want.end(), 3, 6.0f * float(parents + 2 - i + 1) + 1.0f);
    // The measured body's unlocked DOFs, one variable each.
    int measuredVars = 6;
    for (const std::string& dof : GetParam().dofs()) measuredVars -= GetParam().isLocked(dof) ? 1 : 0;
    want.insert(want.end(), static_cast<size_t>(measuredVars), 13.0f);
    want.insert(want.end(), 3, 7.0f);
    want[0] += 1.0f;
    ASSERT_EQ(out.count, static_cast<int>(want.size()));
    for (int v = 0; v < out.count; ++v) EXPECT_FLOAT_EQ(out.data[v], want[size_t(v)]) << "variable " << v + 1;
}

INSTANTIATE_TEST_SUITE_P(RigTable, BodyMassOnRig, ::testing::ValuesIn(testrigs::rigsWithoutChildren()),
                         testrigs::RigName());

}  // namespace
