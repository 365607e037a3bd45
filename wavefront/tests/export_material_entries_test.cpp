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

}  // namespace wf_export_entries
