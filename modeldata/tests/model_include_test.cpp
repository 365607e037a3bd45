// Tests of merging one model data aggregate into another.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "modeldata/tests/model_data_edit_test_util.h"

namespace {

using mdedit::AddBody;
using mdedit::AddMaterial;
using mdedit::AddTriangle;
using mdedit::TakeMessages;

class ModelIncludeTest : public mdedit::ModelDataFixture {};

// 0 root; 1 "hips" under it; 2 "spine" under hips; 3 "head" under spine.
void Skeleton(BaModelData& md) {
    md.addRootBody();
    AddBody(md, 1, 0, "hips");
    AddBody(md, 2, 1, "spine");
    AddBody(md, 3, 2, "head");
}

TEST_F(ModelIncludeTest, OffsetZeroIntoTheSameBodiesClashesOnTheFirstId) {
    BaModelData target, sub;
    Skeleton(target);
    Skeleton(sub);
    target.includeModel(sub, 0, nullptr);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Using the specified body id offset (0) would result in a "
                                                       "duplicate body id for body 1 (hips)."});
    EXPECT_EQ(target.numBodies(), 3);
}

TEST_F(ModelIncludeTest, ASuffixedNameThatIsTakenClashesWithTwoBlanksBeforeWould) {
    BaModelData target, sub;
    Skeleton(target);
    AddBody(target, 50, 0, "spine_b");
    Skeleton(sub);
    target.includeModel(sub, 10, "_b");
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Using the specified body suffix (_b)  would result in a "
                                                       "duplicate body name (spine_b)."});
    // Hips went in before the clash; its subtree and the slider groups did not.
    ASSERT_NE(target.findBody("hips_b"), nullptr);
    EXPECT_EQ(target.findBody("head_b"), nullptr);
}

// A body whose shifted id the table refuses ends the copy: its siblings after it are not
// copied either, and an offset near the int range gives the true (unwrapped) id.
TEST_F(ModelIncludeTest, ARefusedShiftedIdEndsTheCopy) {
    struct Case {
        int offset;
        std::string message;
        int bodies;  // copied before the refusal
    };
    const Case cases[] = {
        {2, "Body id 1000001 is outside the supported range 0 to 1000000.", 1},
        {2147483647, "Body id 2147483648 is outside the supported range 0 to 1000000.", 0},
    };
    for (const Case& c : cases) {
        BaModelData target, sub;
        target.addRootBody();
        sub.addRootBody();
        AddBody(sub, 1, 0, "hips");
        AddBody(sub, 999999, 1, "far");  // the first child of hips
        AddBody(sub, 2, 1, "near");
        AddTriangle(sub, 2, 0);
        target.includeModel(sub, c.offset, nullptr);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.message}) << c.offset;
        EXPECT_EQ(target.numBodies(), c.bodies) << c.offset;
        EXPECT_TRUE(target.polygons.empty()) << c.offset;
    }
}

TEST_F(ModelIncludeTest, OffsetAndSuffixShiftIdsParentsAndFlex2References) {
    BaModelData target, sub;
    Skeleton(target);
    AddMaterial(target, 1, "skin");
    Skeleton(sub);
    AddMaterial(sub, 1, "skin");  // equal and same name: mapped, not copied
    BaMaterial other;
    other.setBoneDefaults(2);
    other.name = "skin";  // same name, other attributes: a new id, suffixed name
    sub.addMaterial(other);
    BaPolygon* p = AddTriangle(sub, 3, 2);
    p->vertices.data[0].addEffect(new BaVertexFlex2Effect(0.25f, 2));
    p->vertices.data[0].addEffect(new BaVertexFlex2Effect(0.25f, 12));
    BaTMesh mesh;
    mesh.bodyId = 3;
    mesh.materialId = 1;
    mesh.vertices = mdedit::Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mesh.swapFlags.setCount(3, 0);
    mesh.vertices.data[1].addEffect(new BaVertexFlex2Effect(0.5f, 3));
    sub.addTMesh(3, mesh);
    BaBone bone;
    bone.bodyId = 1;
    bone.materialId = 2;
    sub.addBone(bone);
    BaFlexiblePolygon flexible;
    flexible.bodyId = 2;
    sub.flexiblePolygons.push_back(new BaFlexiblePolygon(flexible));
    sub.bodies.data[2]->addFlexiblePolygon(sub.flexiblePolygons.back());
    BaLine line;
    line.bodyId = 2;
    sub.addLine(2, line);
    target.includeModel(sub, 10, "_b");
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});

    const BaBody* head = target.bodies.data[13];
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->name(), "head_b");
    EXPECT_EQ(head->parentId(), 12);
    EXPECT_EQ(target.bodies.data[11]->parentId(), 0);
    ASSERT_EQ(head->numPolygons(), 1u);
    const BaPolygon* q = head->polygonList.slots[0];
    EXPECT_EQ(q->bodyId, 13);
    EXPECT_EQ(q->materialId, 2);
    EXPECT_EQ(mdedit::Flex2Bodies(q->vertices.data[0]), (std::vector<int>{12, 22}));
    ASSERT_EQ(head->numTMeshes(), 1u);
    EXPECT_EQ(head->tmeshList.slots[0]->materialId, 1);
    EXPECT_EQ(mdedit::Flex2Bodies(head->tmeshList.slots[0]->vertices.data[1]), (std::vector<int>{13}));
    EXPECT_EQ(target.bodies.data[11]->numBones(), 1u);
    EXPECT_EQ(target.bodies.data[11]->boneList.slots[0]->materialId, 2);
    // Flexible polygons and lines stay behind.
    EXPECT_EQ(target.bodies.data[12]->numFlexiblePolygons(), 0u);
    EXPECT_EQ(target.bodies.data[12]->numLines(), 0u);
    EXPECT_EQ(mdedit::MaterialIds(target), (std::vector<int>{1, 2}));
    ASSERT_NE(target.findMaterial(2), nullptr);
    EXPECT_EQ(target.findMaterial(2)->name, "skin_b");
}

TEST_F(ModelIncludeTest, EqualMaterialUnderAnotherNameIsAddedAgainUnderAUniqueName) {
    BaModelData target, sub;
    Skeleton(target);
    AddMaterial(target, 4, "skin");
    AddMaterial(target, 5, "cloth");
    BaMaterial cloth2;
    cloth2.setBoneDefaults(6);
    cloth2.name = "cloth_2";
    target.addMaterial(cloth2);
    sub.addRootBody();
    AddBody(sub, 1, 0, "extra");
    AddMaterial(sub, 1, "cloth");  // equal to "skin" but that has another name
    AddTriangle(sub, 1, 1);
    target.includeModel(sub, 20, nullptr);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    ASSERT_NE(target.findMaterial(7), nullptr);
    EXPECT_EQ(target.findMaterial(7)->name, "cloth_3");
    EXPECT_EQ(target.bodies.data[21]->polygonList.slots[0]->materialId, 7);
}

// The model as the v1 writer gives it (bodies, materials, elements) and its slider group
// names: what two includes must agree on.
std::string IncludeDigest(const BaModelData& md) {
    bool written = false;
    std::ostringstream out;
    out << mdedit::V1Text(md, &written);
    EXPECT_TRUE(written);
    for (BtListIterator<BaMDSliderGroup*> it(md.sliderGroups); it; ++it)
        out << "group " << ((*it) ? (*it)->name.c_str() : "(null)") << "\n";
    return out.str();
}

// The skeleton with a material, a triangle on the head weighted towards the spine, a bone
// and a slider group.
void RiggedSkeleton(BaModelData& md) {
    Skeleton(md);
    AddMaterial(md, 1, "skin");
    BaPolygon* p = AddTriangle(md, 3, 1);
    mdedit::AddFlex2(p->vertices.data[0], 2);
    mdedit::AddBone(md, 1, 1);
    BaMDSliderGroup group;
    group.name = "face";
    md.sliderGroups.append(new BaMDSliderGroup(group));
}

// A model included into itself, or one of its own bodies, gives what including a separate
// copy gives, and the include ends.
TEST_F(ModelIncludeTest, TheModelItselfIsIncludedAsASeparateCopyWouldBe) {
    BaModelData self, other;
    RiggedSkeleton(self);
    RiggedSkeleton(other);
    {
        const BaModelData copy(other);
        other.includeModel(copy, 10, "_s");
    }
    self.includeModel(self, 10, "_s");
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    EXPECT_EQ(self.numBodies(), 6);
    EXPECT_EQ(IncludeDigest(self), IncludeDigest(other));
    mdedit::ExpectSound(self);

    // A clash ends it the same way.
    BaModelData clash;
    RiggedSkeleton(clash);
    clash.includeModel(clash, 0, nullptr);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Using the specified body id offset (0) would result in a "
                                                       "duplicate body id for body 1 (hips)."});
    EXPECT_EQ(clash.numBodies(), 3);

    // One body of the model, with its subtree: the copies would hang below bodies of that
    // very subtree (offset 1 puts the head's copy below the head).
    BaModelData bodySelf, bodyOther;
    RiggedSkeleton(bodySelf);
    RiggedSkeleton(bodyOther);
    BtArray<int> map(2, 1);
    {
        const BaModelData copy(bodyOther);
        bodyOther.includeBody(*copy.bodies.data[3], 1, "_s", map);
    }
    bodySelf.includeBody(*bodySelf.bodies.data[3], 1, "_s", map);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    ASSERT_NE(bodySelf.bodies.data[4], nullptr);
    EXPECT_EQ(bodySelf.bodies.data[4]->parentId(), 3);
    EXPECT_EQ(IncludeDigest(bodySelf), IncludeDigest(bodyOther));
}

}  // namespace
