// ASF scale sections to body scalings: inherited and compensated scale matrices, origin
// offsets, the first section's record winning, and the set emptied every time.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "asfamc/asf_scale_to_scalings.h"
#include "asfamc/asf_to_model.h"
#include "asfamc/tests/asf_test_util.h"

using asftest::AsfTest;
using S = BaAMCASFScale;

namespace {

// Builds a frame with no rotation whose origin is (x, y, z); makeModel and DeepChain pass it as a
// body's frame, so the origin is the body's offset from its parent.
BtCoordSystem at(float x, float y, float z) {
    BtCoordSystem f = BtCoordSystem::identity;
    f.setOrigin(BtPoint(x, y, z));
    return f;
}

// hips (1) at (1, 2, 3) → thigh (2) at (0, -1, 0) → shin (3) at (0, -4, 0); and
// arm (4) at (1, 0, 0) below hips, turned a quarter about z.
BaModelData makeModel() {
    BaModelData m;
    m.addRootBody();
    m.addBody(1, 0, "hips", at(1, 2, 3));
    m.addBody(2, 1, "thigh", at(0, -1, 0));
    m.addBody(3, 2, "shin", at(0, -4, 0));
    // Row 0 becomes (0, 1, 0) and row 1 becomes (-1, 0, 0), a quarter turn about z, and row 3
    // holds the origin (1, 0, 0); the non-uniform case needs this turn to see the hips' x scale as
    // a y scale in the arm's axes.
    BtCoordSystem turned = BtCoordSystem::identity;
    turned.m[0][0] = 0;
    turned.m[0][1] = 1;
    turned.m[1][0] = -1;
    turned.m[1][1] = 0;
    turned.m[3][0] = 1;
    m.addBody(4, 1, "arm", turned);
    return m;
}

// Each case makes the operations with new, and the record keeps the pointers in the order given;
// the compensation defaults to CompensateNone, so only the compensation cases pass one.
S record(const char* name, std::vector<S::ScaleOperation*> ops, S::Compensation c = S::CompensateNone) {
    S r;
    r.name = name;
    r.compensation = c;
    r.operations = ops;
    return r;
}

// One section keeps its records in the order given, which matters where a record compensates its
// parent inside the same section.
BaAMCASFScaleSet section(std::vector<S> records) {
    BaAMCASFScaleSet s;
    s.scales = std::move(records);
    return s;
}

// The scale matrix a scaling stands for.
BtMatrix3x3 matrixOf(const BaBodyScaling& s) {
    // getRotation returns the 3×3 part of the frame the scaling stands for, which here holds the
    // scale and not a rotation.
    BtCoordSystem c;
    s.toCoordSystem(c);
    BtMatrix3x3 m;
    c.getRotation(&m);
    return m;
}

// setDiagonal(1) gives the starting matrix, and the three diagonal entries are then overwritten,
// so diag(1, 1, 1) is the unscaled matrix.
BtMatrix3x3 diag(float x, float y, float z) {
    BtMatrix3x3 m;
    m.setDiagonal(1);
    m.m[0][0] = x;
    m.m[1][1] = y;
    m.m[2][2] = z;
    return m;
}

// Holds the body id, the scale matrix expected for it, and the expected otoCorrection, which is
// the body's offset from its parent after the parents' scales are applied.
struct Expect {
    int body;
    BtMatrix3x3 matrix;
    BtPoint offset;
};

// Checks only the listed bodies, so a case can leave bodies unchecked. Each listed body must have
// a scaling with no weighted body and no child bodies, and each matrix entry and offset component
// must be within 1e-5. The ASSERT_NE ends only this helper call, and the remaining bodies are not
// checked for that case.
void expectScalings(const BaBodyScalingSet& set, const std::vector<Expect>& expected) {
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.body);
        const BaBodyScaling* s = set.scaling(e.body);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->bodyId, e.body);
        EXPECT_EQ(s->weightedBodyId, 0);
        EXPECT_EQ(s->childBodyIds.count, 0);
        const BtMatrix3x3 m = matrixOf(*s);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.m[i][j], e.matrix.m[i][j], 1e-5) << i << "," << j;
        EXPECT_NEAR(s->otoCorrection.x, e.offset.x, 1e-5);
        EXPECT_NEAR(s->otoCorrection.y, e.offset.y, 1e-5);
        EXPECT_NEAR(s->otoCorrection.z, e.offset.z, 1e-5);
    }
}

class AsfScaleToScalingsTest : public AsfTest {};

TEST_F(AsfScaleToScalingsTest, Cases) {
    // The matrix of a body that no record scales and no parent scale reaches.
    const BtMatrix3x3 I = diag(1, 1, 1);
    struct Case {
        const char* what;
        // A function rather than a value, so each run of the loop builds its sections and their
        // operations anew.
        std::function<std::vector<BaAMCASFScaleSet>()> sections;
        std::vector<Expect> expected;
    };
    // Uniform 2 on hips, traced: hips keeps its own origin (1, 2, 3) as its offset, while the
    // children inherit the scale, so thigh gets (0, -1, 0)·2 = (0, -2, 0), shin gets (0, -4, 0)·2
    // = (0, -8, 0), arm gets (1, 0, 0)·2 = (2, 0, 0), and every matrix is diag(2, 2, 2).
    const std::vector<Case> cases = {
        {"no record: every body unscaled at its origin",
         [] { return std::vector<BaAMCASFScaleSet>{section({})}; },
         {{1, I, {1, 2, 3}}, {2, I, {0, -1, 0}}, {3, I, {0, -4, 0}}, {4, I, {1, 0, 0}}}},
        {"uniform factor on the root reaches every body",
         [] { return std::vector<BaAMCASFScaleSet>{section({record("hips", {new S::UniformFactor(2)})})}; },
         {{1, diag(2, 2, 2), {1, 2, 3}},
          {2, diag(2, 2, 2), {0, -2, 0}},
          {3, diag(2, 2, 2), {0, -8, 0}},
          {4, diag(2, 2, 2), {2, 0, 0}}}},
        {"children compensated by the root",
         [] {
             // CompensateChild keeps the hips' scale off the children's matrices (I), while their
             // offsets are still scaled: thigh (0, -2, 0) and arm (2, 0, 0). Shin's offset stays
             // (0, -4, 0) because thigh, its parent, is unscaled.
             return std::vector<BaAMCASFScaleSet>{
                 section({record("hips", {new S::UniformFactor(2)}, S::CompensateChild)})};
         },
         {{1, diag(2, 2, 2), {1, 2, 3}}, {2, I, {0, -2, 0}}, {3, I, {0, -4, 0}}, {4, I, {2, 0, 0}}}},
        {"a bone compensating its parent, whose record is in the same section",
         [] {
             // Shin compensates thigh's 2, so its matrix is its own 3 rather than 6. Its offset is
             // still carried by thigh's scale: (0, -4, 0)·2 = (0, -8, 0).
             return std::vector<BaAMCASFScaleSet>{
                 section({record("thigh", {new S::UniformFactor(2)}),
                          record("shin", {new S::UniformFactor(3)}, S::CompensateParent)})};
         },
         {{2, diag(2, 2, 2), {0, -1, 0}}, {3, diag(3, 3, 3), {0, -8, 0}}}},
        {"the same record in a section without the parent: no compensation",
         [] {
             // With thigh's record in another section, shin's CompensateParent has nothing to
             // undo, so shin inherits thigh's 2 and adds its own 3: diag(6, 6, 6).
             return std::vector<BaAMCASFScaleSet>{
                 section({record("thigh", {new S::UniformFactor(2)})}),
                 section({record("shin", {new S::UniformFactor(3)}, S::CompensateParent)})};
         },
         {{3, diag(6, 6, 6), {0, -8, 0}}}},
        {"the first section's record wins",
         [] {
             // Both sections name thigh, but only the first record counts, giving 2 and not 5;
             // shin inherits that 2, so its offset becomes (0, -8, 0).
             return std::vector<BaAMCASFScaleSet>{section({record("thigh", {new S::UniformFactor(2)})}),
                                                  section({record("thigh", {new S::UniformFactor(5)})})};
         },
         {{2, diag(2, 2, 2), {0, -1, 0}}, {3, diag(2, 2, 2), {0, -8, 0}}}},
        {"a scale along the root's x seen in the turned arm's axes",
         [] { return std::vector<BaAMCASFScaleSet>{section({record("hips", {new S::NonUniformFactor(2, 1, 1)})})}; },
         {{1, diag(2, 1, 1), {1, 2, 3}}, {4, diag(1, 2, 1), {2, 0, 0}}, {2, diag(2, 1, 1), {0, -1, 0}}}},
        {"a direction record",
         [] { return std::vector<BaAMCASFScaleSet>{section({record("shin", {new S::Direction(0, 3, 0)})})}; },
         {{3, diag(1, 3, 1), {0, -4, 0}}}},
    };
    // In the non-uniform case, hips' x scale of 2 lies along the arm's y after the quarter turn,
    // giving diag(1, 2, 1). The arm's offset (1, 0, 0) is along the hips' x, so it becomes (2, 0,
    // 0). Thigh's offset (0, -1, 0) is along y and stays unscaled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh model for each case, so no case sees another's result.
        BaModelData model = makeModel();
        BaBodyScalingSet out;
        BaASFScaleModelToBodyScalings(out, c.sections(), model);
        // Every case, even one whose only record is on shin, gives the set a scaling for each
        // model body up to id 4, as the no-record case shows.
        EXPECT_EQ(out.maxBodyId(), 4);
        expectScalings(out, c.expected);
    }
    // Checked once after the loop, on the global list, so an error from any case fails here.
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
}

TEST_F(AsfScaleToScalingsTest, OutIsEmptiedEveryTime) {
    BaModelData model = makeModel();
    BaBodyScalingSet out;
    BaBodyScaling old;
    old.bodyId = 2;
    out.add(old);
    old.bodyId = 9;
    out.add(old);
    // The record count and the include are set so that the final comparison with an empty set
    // shows these fields were reset as well.
    out.recordCount = 5;
    out.addInclude("x.scl", 0);
    // Earlier scalings never block the new ones.
    BaASFScaleModelToBodyScalings(out, {section({})}, model);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    // Unlike the skeleton overload in EarlierScalingsStay, the model overload drops the caller's
    // scalings: body 9 is gone, and body 2 holds the new scaling, with no duplicate error.
    EXPECT_FALSE(out.hasScaling(9));
    EXPECT_TRUE(out.hasScaling(2));
    EXPECT_TRUE(out.includes.empty());
    // No sections: nothing at all.
    BaASFScaleModelToBodyScalings(out, {}, model);
    EXPECT_EQ(out, BaBodyScalingSet());
}

TEST_F(AsfScaleToScalingsTest, DeepChain) {
    BaModelData model;
    model.addRootBody();
    const int depth = 100000;
    // Each body sits one unit up the y axis from its parent, so the uniform 2 set on b1 must be
    // carried down 100000 levels to the last body.
    for (int id = 1; id <= depth; ++id) model.addBody(id, id - 1, ("b" + std::to_string(id)).c_str(), at(0, 1, 0));
    BaBodyScalingSet out;
    BaASFScaleModelToBodyScalings(out, {section({record("b1", {new S::UniformFactor(2)})})}, model);
    ASSERT_TRUE(out.hasScaling(depth));
    // The deepest body's offset (0, 1, 0), scaled by the inherited 2, gives y = 2.
    EXPECT_NEAR(out.scaling(depth)->otoCorrection.y, 2, 1e-6);
}

TEST_F(AsfScaleToScalingsTest, FromASkeleton) {
    BaASFSkeleton skeleton;
    skeleton.load(asftest::dataPath("01.asf").c_str());
    ASSERT_FALSE(BtHasError(BtGlobalMessages));
    BaModelData model;
    ASSERT_TRUE(BaASFSkeletonToModel(model, skeleton));
    const std::vector<BaAMCASFScaleSet> sections{
        section({record("root", {new S::UniformFactor(2)}), record("lfemur", {new S::NonUniformFactor(1, 3, 1)})})};
    BaBodyScalingSet out, viaModel;
    // The skeleton overload and the model overload, run on a model built from the same skeleton,
    // must give equal sets.
    BaASFScaleToBodyScalings(out, sections, skeleton);
    BaASFScaleModelToBodyScalings(viaModel, sections, model);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    EXPECT_EQ(out, viaModel);
    // Every root and bone has its scaling; the root's offset is its position.
    ASSERT_EQ(out.maxBodyId(), std::max(skeleton.highestRootId(), skeleton.highestBoneId()));
    for (const auto& b : skeleton.bones) EXPECT_TRUE(out.hasScaling(b->id)) << b->name.c_str();
    const BaBodyScaling* root = out.scaling(skeleton.roots[0]->id);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->otoCorrection, skeleton.roots[0]->position);
    expectScalings(out, {{skeleton.roots[0]->id, diag(2, 2, 2), skeleton.roots[0]->position}});
}

// The sections in a list give the set that the same sections in a vector give.
TEST_F(AsfScaleToScalingsTest, SectionsInAList) {
    BaASFSkeleton skeleton;
    skeleton.load(asftest::dataPath("01.asf").c_str());
    ASSERT_FALSE(BtHasError(BtGlobalMessages));
    const std::vector<BaAMCASFScaleSet> sections{
        section({record("lfemur", {new S::UniformFactor(3)}, S::CompensateChild)}),
        section({record("root", {new S::NonUniformFactor(1, 2, 1)}), record("lfemur", {new S::UniformFactor(5)})})};
    // The list holds the same sections, appended in the vector's order.
    BtList<BaAMCASFScaleSet> list;
    for (const BaAMCASFScaleSet& s : sections) list.append(s);
    BaBodyScalingSet fromVector, fromList;
    // The first section makes lfemur compensate its children with 3, and the second section's
    // lfemur record is ignored because the first record wins.
    BaASFScaleToBodyScalings(fromVector, sections, skeleton);
    BaASFScaleToBodyScalings(fromList, list, skeleton);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    EXPECT_EQ(fromList, fromVector);
    EXPECT_TRUE(fromList.hasScaling(skeleton.findBone("lfemur")->id));
    BtList<BaAMCASFScaleSet> none;
    // An empty list empties the set, just as an empty vector does.
    BaASFScaleToBodyScalings(fromList, none, skeleton);
    EXPECT_EQ(fromList, BaBodyScalingSet());
}

TEST_F(AsfScaleToScalingsTest, SkeletonThatDoesNotConvert) {
    // Two nodes with one id: the model refuses the second body.
    BaASFSkeleton skeleton;
    // The root and the bone both take id 1, so the model build refuses the second body and the
    // conversion stops with an error.
    skeleton.roots.push_back(std::make_unique<BaASFRoot>());
    skeleton.roots[0]->id = 1;
    auto bone = std::make_unique<BaASFBone>();
    bone->id = 1;
    bone->name = "twin";
    bone->root = skeleton.roots[0].get();
    skeleton.bones.push_back(std::move(bone));
    BaBodyScalingSet out;
    BaBodyScaling old;
    old.bodyId = 3;
    out.add(old);
    const BaBodyScalingSet before = out;
    // On a failed build the caller's set is left exactly as it was, including the scaling for body
    // 3.
    BaASFScaleToBodyScalings(out, {section({record("root", {new S::UniformFactor(2)})})}, skeleton);
    EXPECT_TRUE(BtHasError(BtGlobalMessages));
    EXPECT_EQ(out, before);  // the caller's scaling stays
}

// The scalings the caller already had stay: a body that has one keeps it, with an error, and
// every other body gets its scaling. Without sections the set is emptied.
TEST_F(AsfScaleToScalingsTest, EarlierScalingsStay) {
    BaASFSkeleton skeleton;
    skeleton.load(asftest::dataPath("01.asf").c_str());
    ASSERT_FALSE(BtHasError(BtGlobalMessages));
    const std::vector<BaAMCASFScaleSet> sections{section({record("root", {new S::UniformFactor(2)})})};
    BaBodyScalingSet fresh;
    BaASFScaleToBodyScalings(fresh, sections, skeleton);
    ASSERT_FALSE(BtHasError(BtGlobalMessages));
    const int lfemur = skeleton.findBone("lfemur")->id;
    // An id five past anything the skeleton makes, so the scaling the caller already had there
    // cannot collide with a new one.
    const int beyond = fresh.maxBodyId() + 5;
    BaBodyScalingSet out;
    BaBodyScaling old;
    old.bodyId = lfemur;
    old.otoCorrection = BtPoint(7, 7, 7);
    out.add(old);
    old.bodyId = beyond;
    out.add(old);
    asftest::Posted p;
    // The only message is the duplicate for lfemur; every other body gets the same scaling the
    // empty set received.
    BaASFScaleToBodyScalings(out, sections, skeleton);
    EXPECT_EQ(p.texts(), std::vector<std::string>{"There is already a body scaling for body " + std::to_string(lfemur) + "."});
    ASSERT_TRUE(out.hasScaling(lfemur));
    EXPECT_EQ(out.scaling(lfemur)->otoCorrection, BtPoint(7, 7, 7));
    EXPECT_TRUE(out.hasScaling(beyond));
    for (int id = 0; id <= fresh.maxBodyId(); ++id)
        if (id != lfemur && fresh.hasScaling(id)) {
            ASSERT_TRUE(out.hasScaling(id)) << id;
            EXPECT_EQ(*out.scaling(id), *fresh.scaling(id)) << id;
        }
    // Cleared so that the duplicate error does not count against the empty-sections call that
    // follows.
    BtGlobalMessages.clear();
    BaASFScaleToBodyScalings(out, std::vector<BaAMCASFScaleSet>{}, skeleton);
    EXPECT_EQ(out, BaBodyScalingSet());
}

}  // namespace
