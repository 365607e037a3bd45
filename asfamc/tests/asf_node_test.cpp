// Constants, attributes, nodes and the skeleton's copies, queries, frames and bone listing.
#include "asfamc/asf_skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "asfamc/tests/asf_test_util.h"

namespace {

class AsfNode : public asftest::AsfTest {};

void addString(BaASFNode& n, const char* name, const char* value) {
    BaASFStrConst c;
    c.name = name;
    c.value = value;
    n.addConst(c);
}

TEST_F(AsfNode, AttributeTypes) {
    BaASFBone b;
    BaASFAttr a;
    a.name = "plain";
    b.addAttr(a);
    EXPECT_TRUE(b.isFloatAttr("plain"));
    EXPECT_FALSE(b.typeIsFloat("plain"));
    EXPECT_FALSE(b.isIntAttr("plain") || b.isDoubleAttr("plain") || b.isBooleanAttr("plain") ||
                 b.isStringAttr("plain"));
    addString(b, "count.type", "INT");
    EXPECT_TRUE(b.isIntAttr("count"));
    EXPECT_TRUE(b.typeIsInt("count"));
    EXPECT_FALSE(b.isFloatAttr("count"));
    addString(b, "n.type", "integer");  // a longer word is no type word
    EXPECT_FALSE(b.isIntAttr("n"));
    EXPECT_NE(b.findAttr("plain"), nullptr);
    EXPECT_EQ(b.findAttr("Plain"), nullptr);
}

TEST_F(AsfNode, Overridable) {
    BaASFRoot r;
    BaASFBooleanConst yes;
    yes.name = "w.overridable";
    yes.value = true;
    r.addConst(yes);
    EXPECT_FALSE(r.isOverridable("w"));  // the constant itself does not exist
    BaASFFloatConst w;
    w.name = "w";
    r.addConst(w);
    EXPECT_TRUE(r.isOverridable("w"));
    EXPECT_FALSE(r.isOverridable("w.overridable"));
}

TEST_F(AsfNode, CopiesAreDeepAndAssignmentDoesNotDouble) {
    BaASFBone b;
    b.name = "b";
    b.bodymass = 3;
    b.cofmass = 0.5;
    addString(b, "s", "text");
    b.attributes.push_back(nullptr);
    BaASFAttr a;
    a.name = "x";
    b.addAttr(a);
    BaASFBone copy(b);
    static_cast<BaASFStrConst*>(b.findConst("s"))->value = "changed";
    EXPECT_STREQ(static_cast<BaASFStrConst*>(copy.findConst("s"))->value.c_str(), "text");
    ASSERT_EQ(copy.attributes.size(), 2u);
    EXPECT_EQ(copy.attributes[0], nullptr);
    BaASFBone twice;
    twice = b;
    twice = b;
    EXPECT_EQ(twice.constants.size(), 1u);
    EXPECT_EQ(twice.attributes.size(), 2u);
    EXPECT_EQ(twice.bodymass, 3.0f);
    EXPECT_EQ(twice.cofmass, 0.5f);
}

TEST_F(AsfNode, SkeletonCopyLinksIntoItself) {
    BaASFSkeleton s;
    asftest::readText(s, asftest::fileText(asftest::dataPath("two_roots21.asf")));
    BaASFSkeleton copy(s);
    for (const auto& b : copy.bones) {
        if (b->parentBone) {
            EXPECT_EQ(copy.findBone(b->parentBone->name.c_str()), b->parentBone);
        }
        ASSERT_NE(b->root, nullptr);
        EXPECT_EQ(copy.findRoot(b->root->name.c_str()), b->root);
    }
    EXPECT_EQ(copy.skins.size(), 2u);
    EXPECT_NE(copy.skins[0].get(), s.skins[0].get());
    int kind = s.versionKind;
    BaASFUnits units = s.units;
    s.clear();
    EXPECT_TRUE(s.roots.empty() && s.bones.empty() && s.skins.empty() && s.name.isNull());
    EXPECT_EQ(s.versionKind, kind);
    EXPECT_TRUE(s.units == units);
}

TEST_F(AsfNode, Queries) {
    BaASFSkeleton s;
    for (int i = 0; i < 2; ++i) {
        auto r = std::make_unique<BaASFRoot>();
        r->name = "r";
        r->id = i == 0 ? 5 : -1;
        s.roots.push_back(std::move(r));
    }
    EXPECT_EQ(s.findRoot("r"), s.roots[1].get());  // the last of equal names
    EXPECT_EQ(s.findRootById(5), s.roots[0].get());
    EXPECT_EQ(s.findRootById(-1), nullptr);
    EXPECT_EQ(s.findRootById(0), nullptr);
    EXPECT_EQ(s.highestRootId(), 5);
    EXPECT_EQ(s.highestBoneId(), 0);
    auto bone = std::make_unique<BaASFBone>();
    bone->name = "b";
    bone->root = s.roots[0].get();
    s.bones.push_back(std::move(bone));
    EXPECT_TRUE(s.hasAncestor("b", "r"));
    EXPECT_FALSE(s.hasAncestor("b", "x"));
    std::vector<BaASFBone*> children;
    s.collectRootChildren("r", children);
    EXPECT_EQ(children.size(), 1u);
    // A loop of parents ends the walk.
    s.bones[0]->parentBone = s.bones[0].get();
    EXPECT_FALSE(s.hasAncestor("b", "r"));
    std::vector<BaASFNode*> nodes;
    s.collectNodes(nodes);
    EXPECT_EQ(nodes.size(), 3u);
}

TEST_F(AsfNode, DumpBones) {
    BaASFSkeleton s;
    asftest::readText(s, asftest::fileText(asftest::dataPath("scaled22.asf")));
    auto unnamed = std::make_unique<BaASFBone>();
    s.bones.push_back(std::move(unnamed));
    std::ostringstream out;
    BaASFDumpBones(s, out);
    std::string text = out.str();
    EXPECT_EQ(text.rfind("*** bone list ***\n  Bone: upper\n    id: 2\n    parent: ptr = ", 0), 0u) << text;
    EXPECT_NE(text.find(" name = upper id = 2\n*** end ***\n"), std::string::npos) << text;
}

TEST_F(AsfNode, BoneFrames) {
    BaASFBone parent;
    parent.direction = BtPoint(0, 1, 0);
    parent.length = 2;
    BaASFBone b;
    b.parentBone = &parent;
    b.axisAngles = {0, 0, static_cast<float>(M_PI / 2)};
    b.axisOrder.data[0] = 1, b.axisOrder.data[1] = 2, b.axisOrder.data[2] = 3;
    BtCoordSystem local, relative;
    BaASFBoneFrames(local, relative, b, BtCoordSystem::identity);
    // A quarter turn about z takes x to y in row-vector form.
    EXPECT_NEAR(local.m[0][1], 1.0f, 1e-6);
    EXPECT_NEAR(relative.m[3][1], 2.0f, 1e-6);
    EXPECT_NEAR(relative.m[3][0], 0.0f, 1e-6);
}

}  // namespace
