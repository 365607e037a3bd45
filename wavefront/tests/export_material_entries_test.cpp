// The export's material helpers on every entry an export state can hold: an entry without
// a group (its faces lie in their body's group alone) and one without a material.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modeldata/material.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_export_model.h"
#include "wavefront/wf_mtl.h"
#include "wavefront/wf_obj.h"

namespace wf_export_entries {

BaMaterial material(int id, const char* name, float red) {
    BaMaterial m;
    m.id = id;
    m.name = name;
    m.addDiffuseAttr()->red = red;
    return m;
}

std::vector<std::string> names(const BaWFMaterialLib& lib) {
    std::vector<std::string> out;
    for (int i = 0; i < lib.count(); ++i) out.push_back(lib.materials.data[i]->name.c_str());
    return out;
}

TEST(ExportMaterialEntries, EntriesWithoutGroupOrMaterial) {
    const BaMaterial skin = material(1, "skin", 0.5f);
    const BaMaterial bone = material(2, "bone", 0.25f);
    BaWFObj doc;
    BaWFGroup* boneGroup = doc.addGroup(BtStr("bone_material"));
    const std::vector<BaWFExportMaterial> entries = {
        BaWFExportMaterial{&skin, nullptr, -2, true},
        BaWFExportMaterial{&bone, boneGroup, -2, false},
        BaWFExportMaterial{nullptr, boneGroup, -2, false},
    };

    BaWFRenameMaterialGroups(doc, entries);
    EXPECT_STREQ(boneGroup->name.c_str(), "bone");
    ASSERT_EQ(doc.groups().size(), 1u);

    BaWFMaterialLib lib;
    BaWFAddExportMaterials(lib, entries);
    EXPECT_EQ(names(lib), (std::vector<std::string>{"skin", "bone"}));
    ASSERT_EQ(lib.count(), 2);
    ASSERT_TRUE(lib.materials.data[0]->diffuse.isSet());
    EXPECT_EQ(lib.materials.data[0]->diffuse.get().red, 0.5f);
    EXPECT_EQ(lib.materials.data[1]->diffuse.get().red, 0.25f);
}

// An attribute's kind is a public field: one set by hand to a kind of the other shape (a
// colour's kind on a single value, and the reverse) gives no library value.
TEST(ExportMaterialEntries, AttributeKindsOfAnotherShape) {
    BaMaterial m;
    m.id = 1;
    m.name = "m";
    m.addShininessAttr()->value = 30.0f;
    m.addSpecularAttr()->green = 0.75f;
    Ba_MatAttr* value = m.addAlphaAttr();
    Ba_MatAttr* colour = m.addAmbientAttr();
    value->kind = Ba_MatAttr::Diffuse;
    colour->kind = Ba_MatAttr::Alpha;

    BaWFMaterial out;
    BaWFMaterialFromMaterial(out, m);
    EXPECT_TRUE(out.diffuse.isUnset());
    EXPECT_TRUE(out.dissolve.isUnset());
    EXPECT_TRUE(out.ambient.isUnset());
    ASSERT_TRUE(out.shininess.isSet());
    EXPECT_EQ(out.shininess.get(), 30.0f);
    ASSERT_TRUE(out.specular.isSet());
    EXPECT_EQ(out.specular.get().green, 0.75f);
}

}  // namespace wf_export_entries
