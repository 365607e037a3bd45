// Tests of the deep copy of the model data: copy constructor, assignment and the list
// copy helpers.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/model_data.h"
#include "modeldata/tests/model_data_edit_test_util.h"
#include "toolkit/message_list.h"

namespace {

using mdedit::AddBody;
using mdedit::AddBone;
using mdedit::AddFlex2;
using mdedit::AddLine;
using mdedit::AddMaterial;
using mdedit::AddTriangle;
using mdedit::ChildIds;
using mdedit::ExpectSound;
using mdedit::TakeMessages;
using Strings = std::vector<std::string>;

// Every comparison of whole models below goes through this text, so equal text is taken as equal
// content.
std::string v1Text(const BaModelData& md) {
    return mdedit::V1Text(md);
}

// build must post no message while it fills the model, since its last line asserts that the
// message list is empty, so each test's later check of TakeMessages sees only the step under test.
class ModelDataCopyTest : public mdedit::ModelDataFixture {
protected:
    // Every kind the copy handles: bodies 3 (children 7 and 5, added in that order) and
    // 1, all element kinds, two materials, a light, a lighting model, a slider group and a
    // muscle.
    static void build(BaModelData& md) {
        // The root comes first because every body below hangs from parent 0 or from a body added
        // before it.
        md.addRootBody();
        AddBody(md, 3, 0, "trunk");
        // Child 7 is added before 5 so that the first test can tell the copy's slot order (5, 7)
        // from the source's insertion order (7, 5).
        AddBody(md, 7, 3, "left");
        AddBody(md, 5, 3, "right");
        AddBody(md, 1, 0, "tail");
        AddMaterial(md, 1, "skin");
        AddMaterial(md, 2, "cloth");
        // This triangle's first vertex gets a flex2 effect towards body 3, and the first test
        // checks that the copy owns a separate effect object.
        BaPolygon* p = AddTriangle(md, 7, 1);
        AddFlex2(p->vertices.data[0], 3);
        AddTriangle(md, 5, 2);
        // A second triangle on body 7, so the first test expects two polygons on it.
        AddTriangle(md, 7, 2, 3.0f);
        BaTexturedPolygon tp;
        tp.bodyId = 3;
        tp.materialId = 2;
        tp.setVertices(mdedit::Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
        tp.textureCoords.setCount(3);
        tp.textureCoords.data[2].v = 0.5f;
        md.addTexturedPolygon(3, tp);
        BaTMesh mesh;
        mesh.bodyId = 1;
        mesh.materialId = 1;
        mesh.vertices = mdedit::Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        mesh.swapFlags.setCount(3, 1);
        md.addTMesh(1, mesh);
        BaTexturedTMesh tmesh;
        // Only the plain mesh part is copied through the base reference; the texture coordinates
        // are set on their own just after.
        static_cast<BaTMesh&>(tmesh) = mesh;
        BtDArray<BaTextureCoords> coords(3);
        tmesh.setTextureCoords(coords);
        md.addTexturedTMesh(1, tmesh);
        AddBone(md, 5, 1);
        AddLine(md, 3, 1, {{0, 0, 0}, {0, 0, 1}});
        // The flexible polygon goes on the model's list and is registered with body 5 by hand; the
        // first test checks that the copy's body 5 points at the copy's own list entry.
        auto* fp = new BaFlexiblePolygon;
        fp->bodyId = 5;
        fp->materialId = 2;
        fp->otherBodyId = 3;
        fp->vertices.setCount(3);
        fp->vertices.data[1].mode = 2;
        md.flexiblePolygons.push_back(fp);
        md.bodies.data[5]->addFlexiblePolygon(fp);
        auto* muscle = new BaMuscle;
        muscle->name = "pull";
        muscle->materialId = 2;
        muscle->bodyIds.append(5);
        muscle->bodyIds.append(7);
        md.muscles.push_back(muscle);
        BaLight light;
        light.id = 4;
        light.addPointLightDefaults();
        md.addLight(light);
        BaLightingModel lm;
        md.addLightingModel(lm);
        BaMDSliderGroup group;
        group.name = "face";
        BtDArray<BtStr> sliders;
        sliders.append(BtStr("smile"));
        sliders.append(BtStr("blink"));
        group.setSliders(sliders);
        // The model holds a heap copy of the group, which the first test expects to be duplicated
        // again, not shared.
        md.sliderGroups.append(new BaMDSliderGroup(group));
        // The first test reads these four values back from the copy, and the assignment test
        // expects the units and scale to stay the target's.
        md.lengthUnits = "METERS";
        md.lengthScale = 39.37f;
        md.fileVersion = 1.3f;
        md.combineVertexNormals = false;
        ASSERT_EQ(TakeMessages(), Strings{});
    }
};

TEST_F(ModelDataCopyTest, CopyEqualsItsOriginalAndSharesNothing) {
    auto source = std::make_unique<BaModelData>();
    build(*source);
    BaModelData copy(*source);
    EXPECT_EQ(copy.lengthUnits, "METERS");
    EXPECT_EQ(copy.lengthScale, 39.37f);
    EXPECT_EQ(copy.fileVersion, 1.3f);
    EXPECT_FALSE(copy.combineVertexNormals);
    EXPECT_EQ(copy.tag, BaModelData::kLiveTag);

    // Children in slot order, whatever their order in the source.
    EXPECT_EQ(ChildIds(source->bodies.data[3]), (std::vector<int>{7, 5}));
    // The copy links children in slot order, while the source still lists them in the order they
    // were added.
    EXPECT_EQ(ChildIds(copy.bodies.data[3]), (std::vector<int>{5, 7}));
    EXPECT_EQ(copy.bodies.data[7]->parent(), copy.bodies.data[3]);
    EXPECT_EQ(copy.bodies.data[7]->numPolygons(), 2u);
    EXPECT_EQ(copy.bodies.data[5]->flexiblePolygonList.slots[0], copy.flexiblePolygons[0]);

    // With the source's children in slot order too, both write the same file.
    ASSERT_TRUE(source->linkBodyTree());
    const std::string text = v1Text(*source);
    EXPECT_EQ(v1Text(copy), text);

    // New objects everywhere, equal in content and order.
    EXPECT_NE(copy.bodies.data[3], source->bodies.data[3]);
    EXPECT_NE(copy.polygons[0], source->polygons[0]);
    // The deep copy reaches down to vertex effects, not just to the polygons.
    EXPECT_NE(copy.polygons[0]->vertices.data[0].effects.data[0],
              source->polygons[0]->vertices.data[0].effects.data[0]);
    ASSERT_EQ(copy.materials.count, 2);
    EXPECT_NE(copy.findMaterial(1), source->findMaterial(1));
    EXPECT_EQ(copy.findMaterial(2)->name, "cloth");
    // The materials are separate objects yet compare equal by value.
    EXPECT_EQ(*copy.findMaterial(1), *source->findMaterial(1));
    EXPECT_EQ(copy.lights.count, 1);
    EXPECT_EQ(copy.lightingModels.count, 1);
    ASSERT_EQ(copy.sliderGroups.count, 1);
    BaMDSliderGroup* group = copy.findSliderGroup(BtStr("face"));
    ASSERT_NE(group, nullptr);
    EXPECT_NE(group, source->findSliderGroup(BtStr("face")));
    EXPECT_EQ(group->findSlider(BtStr("blink")), 1);
    ASSERT_EQ(copy.muscles.size(), 1u);
    EXPECT_NE(copy.muscles[0], source->muscles[0]);

    // Destroying the source leaves the copy whole.
    source.reset();
    EXPECT_EQ(v1Text(copy), text);
    ExpectSound(copy);
}

TEST_F(ModelDataCopyTest, AssignmentKeepsTheTargetsUnits) {
    BaModelData source;
    build(source);
    ASSERT_TRUE(source.linkBodyTree());
    BaModelData target;
    target.addRootBody();
    AddBody(target, 2, 0, "old");
    target.lengthUnits = "INCHES";
    target.lengthScale = 1.0f;
    // Content comes from the source, but lengthUnits and lengthScale keep the target's "INCHES"
    // and 1.0.
    target = source;
    EXPECT_EQ(target.lengthUnits, "INCHES");
    EXPECT_EQ(target.lengthScale, 1.0f);
    // The target's old body 2 is dropped, not merged, since the source has no body 2.
    EXPECT_EQ(target.bodies.data[2], nullptr);
    EXPECT_EQ(v1Text(target), v1Text(source));

    // An empty model assigned empties it, units kept.
    target = BaModelData();
    EXPECT_TRUE(target.isEmpty());
    EXPECT_TRUE(target.polygons.empty());
    EXPECT_EQ(target.materials.count, 0);
    EXPECT_EQ(target.lengthUnits, "INCHES");

    // Assigning a model to itself changes nothing.
    const std::string text = v1Text(source);
    BaModelData& alias = source;
    // Self-assignment through a reference must leave the text and the links unchanged.
    source = alias;
    EXPECT_EQ(v1Text(source), text);
    ExpectSound(source);
}

TEST_F(ModelDataCopyTest, BrokenSourcesGiveSoundCopies) {
    BaModelData source;
    source.addRootBody();
    AddMaterial(source, 1, "m");
    AddBody(source, 1, 0);
    AddTriangle(source, 1, 1);
    // An element whose body is missing is left out of the copy.
    BaPolygon* orphan = new BaPolygon(*source.polygons[0]);
    orphan->bodyId = 6;
    source.polygons.push_back(orphan);
    // Bodies whose parent ids form a cycle are not linked into a loop.
    BaBody* a = AddBody(source, 2, 0);
    BaBody* b = AddBody(source, 3, 2);
    // Now 2 names 3 as parent and 3 names 2, a cycle; the copy links neither, keeps their parent
    // ids and posts no message.
    a->setParentId(3);
    BaModelData copy(source);
    EXPECT_EQ(copy.polygons.size(), 1u);
    EXPECT_EQ(copy.bodies.data[2]->parent(), nullptr);
    EXPECT_EQ(copy.bodies.data[3]->parent(), nullptr);
    EXPECT_EQ(copy.bodies.data[2]->childCount(), 0);
    EXPECT_EQ(copy.bodies.data[3]->parentId(), b->parentId());
    EXPECT_EQ(TakeMessages(), Strings{});
}

TEST_F(ModelDataCopyTest, ListCopyHelpersAppend) {
    BtList<BaMaterial*> source, target;
    BaMaterial m;
    m.id = 3;
    m.name = "x";
    source.append(new BaMaterial(m));
    source.append(nullptr);
    target.append(new BaMaterial(m));
    // Copies of the source entries are appended after the target's one entry and the null stays
    // null, so 1 + 2 gives 3.
    BaCopyMaterials(target, source);
    ASSERT_EQ(target.count, 3);
    BtListIterator<BaMaterial*> it(target);
    ++it;
    EXPECT_NE(*it, nullptr);
    EXPECT_EQ((*it)->name, "x");
    ++it;
    EXPECT_EQ(*it, nullptr);
    // A list copied onto itself doubles once.
    BaCopyMaterials(source, source);
    // The two entries become four, so only entries present at the start are copied, never the ones
    // appended during the call.
    EXPECT_EQ(source.count, 4);
    // The lists own the materials made here, and deleteAll frees them.
    source.deleteAll();
    target.deleteAll();
}

}  // namespace
