// Skeletons whose root or bone lists hold null entries (nodes dropped by hand): the
// conversions to and from models and the motion checks against a skeleton pass over them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asfamc/amc_conform.h"
#include "asfamc/amc_motion.h"
#include "asfamc/amc_reference.h"
#include "asfamc/asf_from_model.h"
#include "asfamc/asf_skeleton.h"
#include "asfamc/asf_to_model.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"

namespace asf_null_entries {

// Root "root" (id 1) with bone "b" (id 2); a null entry before and after each.
BaASFSkeleton Holey() {
    BaASFSkeleton s;
    s.versionKind = BaASFVersion21;
    auto r = std::make_unique<BaASFRoot>();
    r->name = "root";
    r->id = 1;
    BaASFRoot* root = r.get();
    s.roots.push_back(nullptr);
    s.roots.push_back(std::move(r));
    s.roots.push_back(nullptr);
    auto b = std::make_unique<BaASFBone>();
    b->name = "b";
    b->id = 2;
    b->root = root;
    b->length = 1;
    b->direction = {0, 1, 0};
    s.bones.push_back(nullptr);
    s.bones.push_back(std::move(b));
    s.bones.push_back(nullptr);
    return s;
}

std::vector<std::string> BoneNames(const BaASFSkeleton& s) {
    std::vector<std::string> names;
    for (const auto& b : s.bones) names.push_back(b ? b->name.c_str() : "(null)");
    return names;
}

// Bones added below a model body into a skeleton with null entries: the new bone follows
// them and the null entries stay.
TEST(SkeletonNullEntries, BonesAddedBelowABodyPassOverNullEntries) {
    BtGlobalMessages.clear();
    BaModelData model;
    model.addRootBody();
    model.addBody(1, 0, "hips", BtCoordSystem::identity);
    model.addBody(2, 1, "b", BtCoordSystem::identity);
    BaMapping mapping;
    BaASFSkeleton s = Holey();
    BaASFAddBonesBelowBody(s, model, mapping, *model.bodies.data[1], BtCoordSystem::identity, BtPoint(0, 0, 0),
                           s.roots[1].get(), nullptr);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    ASSERT_EQ(s.bones.size(), 4u);
    EXPECT_EQ(s.bones[0], nullptr);
    EXPECT_EQ(s.bones[2], nullptr);
    ASSERT_NE(s.bones[3], nullptr);
    EXPECT_EQ(s.bones[3]->root, s.roots[1].get());
    BtGlobalMessages.clear();
}

// The model built from the skeleton and the motion checks see the present nodes only.
TEST(SkeletonNullEntries, ConversionsAndMotionChecksPassOverNullEntries) {
    BtGlobalMessages.clear();
    const BaASFSkeleton s = Holey();
    BaModelData model;
    ASSERT_TRUE(BaASFSkeletonToModel(model, s));
    EXPECT_EQ(model.numBodies(), 2);
    ASSERT_NE(model.findBody("b"), nullptr);
    EXPECT_EQ(model.findBody("b")->parentId(), 1);

    BaAMCMotion motion;
    BaAMCCheckReference(motion, s, false);
    BaAMCCheckReference(motion, s, true);
    BaAMCConformToASF(motion, s);
    BaAMCConvertValuesToASFTypes(motion, s);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    EXPECT_EQ(BoneNames(s), (std::vector<std::string>{"(null)", "b", "(null)"}));
    BtGlobalMessages.clear();
}

}  // namespace asf_null_entries
