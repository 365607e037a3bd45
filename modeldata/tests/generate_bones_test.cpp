// Tests of bones generated from the body tree.
#include <gtest/gtest.h>

#include <limits>

#include "modeldata/tests/model_data_edit_test_util.h"

namespace {

using mdedit::AddBody;

class GenerateBonesTest : public mdedit::ModelDataFixture {};

// A frame with unit diagonal and the given origin, so a child body sits offset from its parent by
// that point.
BtCoordSystem At(float x, float y, float z) {
    BtCoordSystem f;
    f.setDiagonal(1.0f);
    f.setOrigin(BtPoint(x, y, z));
    return f;
}

// "(sx,sy,sz)->(ex,ey,ez)" per bone of the body, in list order.
std::vector<std::string> Bones(const BaModelData& md, int body) {
    std::vector<std::string> out;
    const BaBody* b = md.bodies.data[body];
    for (uint64_t i = 0; i < b->boneList.count; ++i) {
        const BaBone* bone = b->boneList.slots[i];
        char text[128];
        snprintf(text, sizeof text, "(%g,%g,%g)->(%g,%g,%g) m%d", bone->start.x, bone->start.y, bone->start.z,
                 bone->end.x, bone->end.y, bone->end.z, bone->materialId);
        out.push_back(text);
    }
    return out;
}

// The chain is root, then 1 at (0,1,0), 2 at (0,2,0) and 3 at (0,0,3). Body 1 gets a bone to its
// child's origin (0,2,0), and body 2 gets one to (0,0,3). With the second flag false, leaf 3 keeps
// its earlier material-0 bone, body 1's earlier bone is replaced, and three bones are left in all.
TEST_F(GenerateBonesTest, AChainGetsOneBoneToEachChildAndTheLeafKeepsItsBones) {
    BaModelData md;
    md.addRootBody();
    AddBody(md, 1, 0, "p", At(0, 1, 0));
    AddBody(md, 2, 1, "q", At(0, 2, 0));
    AddBody(md, 3, 2, "r", At(0, 0, 3));
    BaBone old;
    old.bodyId = 3;
    old.end = BtPoint(1, 1, 1);
    md.addBone(old);
    old.bodyId = 1;
    md.addBone(old);  // replaced
    md.generateBones(7, false, false);
    EXPECT_EQ(Bones(md, 0), std::vector<std::string>{});
    EXPECT_EQ(Bones(md, 1), std::vector<std::string>{"(0,0,0)->(0,2,0) m7"});
    EXPECT_EQ(Bones(md, 2), std::vector<std::string>{"(0,0,0)->(0,0,3) m7"});
    EXPECT_EQ(Bones(md, 3), std::vector<std::string>{"(0,0,0)->(1,1,1) m0"});
    EXPECT_EQ(md.bones.size(), 3u);
}

TEST_F(GenerateBonesTest, BranchesAndLeaves) {
    BaModelData md;
    md.addRootBody();
    AddBody(md, 1, 0, "hips");
    AddBody(md, 2, 1, "left", At(1, 0, 0));
    AddBody(md, 3, 1, "right", At(-1, 0, 0));
    AddBody(md, 4, 2, "a", At(0, 2, 0));
    AddBody(md, 5, 2, "b", At(0, 2, 0));
    AddBody(md, 6, 3, "leaf", At(0, 2, 0));
    // Hips has children at (1,0,0) and (-1,0,0). Its main bone ends at their average (0,0,0), and
    // one branch bone goes to each child.
    md.generateBones(1, true, false);
    EXPECT_EQ(Bones(md, 1),
              (std::vector<std::string>{"(0,0,0)->(0,0,0) m1", "(0,0,0)->(1,0,0) m1", "(0,0,0)->(-1,0,0) m1"}));
    // Two children at one origin: no branch bones.
    EXPECT_EQ(Bones(md, 2), std::vector<std::string>{"(0,0,0)->(0,2,0) m1"});
    // Leaves point back along their own offset, or have no length.
    EXPECT_EQ(Bones(md, 6), std::vector<std::string>{"(0,0,0)->(0,2,0) m1"});
    // With the last flag set, leaves get zero-length bones instead of bones along their own
    // offset.
    md.generateBones(1, true, true);
    EXPECT_EQ(Bones(md, 6), std::vector<std::string>{"(0,0,0)->(0,0,0) m1"});
    EXPECT_EQ(Bones(md, 0), std::vector<std::string>{});
    // Below one body only.
    md.generateBonesBelow(3, 9, true, false);
    EXPECT_EQ(Bones(md, 6), std::vector<std::string>{"(0,0,0)->(0,2,0) m9"});
    EXPECT_EQ(Bones(md, 3), std::vector<std::string>{"(0,0,0)->(0,2,0) m1"});
}

TEST_F(GenerateBonesTest, BelowTheRootsParentTheRootGetsBonesToo) {
    BaModelData md;
    md.addRootBody();
    AddBody(md, 1, 0, "p", At(0, 1, 0));
    AddBody(md, 2, 1, "q", At(0, 0, 2));
    // Starting from -1 puts the root among the bodies that are processed, so it gets a bone to
    // body 1's origin.
    md.generateBonesBelow(-1, 4, false, false);
    EXPECT_EQ(Bones(md, 0), std::vector<std::string>{"(0,0,0)->(0,1,0) m4"});
    EXPECT_EQ(Bones(md, 1), std::vector<std::string>{"(0,0,0)->(0,0,2) m4"});
    EXPECT_EQ(Bones(md, 2), std::vector<std::string>{});
    // From the root's own id the root stays without bones.
    BaModelData fresh;
    fresh.addRootBody();
    AddBody(fresh, 1, 0, "p", At(0, 1, 0));
    fresh.generateBones(4, true, false);
    EXPECT_EQ(Bones(fresh, 0), std::vector<std::string>{});
    EXPECT_EQ(Bones(fresh, 1), std::vector<std::string>{"(0,0,0)->(0,1,0) m4"});
}

// A NaN origin makes the average NaN, so neither child is at a distance greater than zero and only
// the main bone is made. The origins ±1e-30 average to 0 but each lies 1e-30 away from it, so both
// get branch bones.
TEST_F(GenerateBonesTest, AChildOriginAtNoDistanceFromTheAverageGetsNoBranchBone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    BaModelData md;
    md.addRootBody();
    AddBody(md, 1, 0, "p");
    AddBody(md, 2, 1, "a", At(1, 0, 0));
    AddBody(md, 3, 1, "b", At(nan, 0, 0));
    // Origins a hair apart are at a distance greater than 0.
    AddBody(md, 4, 0, "s");
    AddBody(md, 5, 4, "c", At(1e-30f, 0, 0));
    AddBody(md, 6, 4, "d", At(-1e-30f, 0, 0));
    md.generateBones(1, false, false);
    // The average is NaN: the main bone only, no branch towards either child.
    EXPECT_EQ(Bones(md, 1).size(), 1u);
    EXPECT_EQ(Bones(md, 4), (std::vector<std::string>{"(0,0,0)->(0,0,0) m1", "(0,0,0)->(1e-30,0,0) m1",
                                                      "(0,0,0)->(-1e-30,0,0) m1"}));
}

}  // namespace
