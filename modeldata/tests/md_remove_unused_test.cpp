// Removal of the MATERIAL records that no material group names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modeldata/md_model.h"

namespace {

void AddMaterial(BaMDModel& md, const char* name) {
    BaMDMaterial material;
    material.name = name;
    md.addMaterial(material);
}

// One GEOMETRY of `body` with one (empty) material group per name.
void AddGeometry(BaMDModel& md, const char* body, const std::vector<const char*>& groups) {
    BaMDGeometry geometry;
    geometry.body = body;
    for (const char* name : groups) {
        BaMDMaterialGroup group;
        group.material = name;
        geometry.addMaterialGroup(group);
    }
    md.addGeometry(geometry);
}

std::vector<std::string> MaterialNames(const BaMDModel& md) {
    std::vector<std::string> names;
    for (int i = 0; i < md.materials.count; ++i) {
        names.push_back(md.materials.data[i] ? md.materials.data[i]->name.c_str() : "<null slot>");
    }
    return names;
}

TEST(RemoveUnusedMaterialsTest, WithoutGeometryEveryMaterialGoes) {
    BaMDModel md;
    AddMaterial(md, "skin");
    AddMaterial(md, "cloth");
    BaMDBody body;
    body.name = "skin";  // a body of the same name is no user
    body.parentName = "GLOBAL";
    md.addBody(body);
    md.removeUnusedMaterials();
    EXPECT_EQ(md.materials.count, 0);
    EXPECT_EQ(md.bodies.count, 1);
}

TEST(RemoveUnusedMaterialsTest, OnlyMaterialGroupsCountAsUsers) {
    BaMDModel md;
    for (const char* name : {"a", "torso", "b", "c", "Skin", "d"}) AddMaterial(md, name);
    // A geometry's body name and a group naming a material in other letter case save nothing;
    // a group without elements still uses its material.
    AddGeometry(md, "torso", {"d", "skin"});
    AddGeometry(md, "arm", {"b", "d"});
    md.removeUnusedMaterials();
    EXPECT_EQ(MaterialNames(md), (std::vector<std::string>{"b", "d"}));
    // The groups themselves are untouched.
    EXPECT_EQ(md.geometries.count, 2);
    EXPECT_EQ(md.geometries.data[0]->numMaterialGroups(), 2);
}

TEST(RemoveUnusedMaterialsTest, AllUsedKeepsRecordsAndOrder) {
    BaMDModel md;
    for (const char* name : {"z", "m", "a"}) AddMaterial(md, name);
    AddGeometry(md, "torso", {"a", "z", "m", "a"});
    std::vector<BaMDMaterial*> before(md.materials.data, md.materials.data + md.materials.count);
    md.removeUnusedMaterials();
    std::vector<BaMDMaterial*> after(md.materials.data, md.materials.data + md.materials.count);
    EXPECT_EQ(after, before);
    EXPECT_EQ(MaterialNames(md), (std::vector<std::string>{"z", "m", "a"}));
}

TEST(RemoveUnusedMaterialsTest, NotInListClosesGapsAndEmptySlots) {
    BaMDModel md;
    for (const char* name : {"a", "b", "c", "d", "e"}) AddMaterial(md, name);
    // An empty slot is no record: it closes up like a deleted one.
    delete md.materials.data[1];
    md.materials.data[1] = nullptr;
    BtList<BtStr> keep;
    keep.append("e");
    keep.append("c");
    keep.append("x");  // names without a material are harmless
    md.removeMaterialsNotIn(keep);
    EXPECT_EQ(MaterialNames(md), (std::vector<std::string>{"c", "e"}));

    BtList<BtStr> none;
    md.removeMaterialsNotIn(none);
    EXPECT_EQ(md.materials.count, 0);
}

}  // namespace
