// Skin import of a material the model has already: the model's material is kept, and a
// skin that defines the name otherwise (its attributes, or its textures: type, unit, image,
// alpha image) is named with the material and the file whose definition is not used; the
// same definition (a skin imported again, also after the model went through a description)
// posts nothing. Through OBJ skins and their libraries, model-file skins with their own
// materials, and model-file skins whose materials come from the default library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "toolkit/file.h"
#include "wavefront/wf_groups_to_bodies.h"
#include "wavefront/wf_obj_file.h"
#include "wavefront/wf_skin_import.h"
#include "wf_import_test_util.h"
#include "wf_skin_test_util.h"
#include "wf_test_util.h"

namespace skin_material_reuse {

class SkinMaterialReuse : public WfSkinImportTest {
protected:
    void SetUp() override {
        WfSkinImportTest::SetUp();
        model.addRootBody();
        model.addBody(1, 0, "arm", BtCoordSystem::identity);
        model.addBody(2, 0, "leg", BtCoordSystem::identity);
    }

    // An OBJ skin `stem`.obj of two faces in `group`, both in `material`, with its library
    // `stem`.mtl holding `mtl`.
    std::string writeSkin(const std::string& stem, const char* group, const char* material, const std::string& mtl) {
        writeText(dir.file(stem + ".mtl"), mtl);
        writeText(dir.file(stem + ".obj"), "mtllib " + stem + ".mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\ng " + group +
                                               "\nusemtl " + material + "\nf 1 2 3\nf 2 4 3\n");
        return dir.file(stem + ".obj");
    }

    void importSkin(const std::string& path) {
        BaWFImportSkin(model, BtStr(path.c_str()), BtStr(), BtStr(""), BtStr(""), BtStr(""), 1.0f, BtStr(""),
                       nullptr, false, false);
    }

    std::string redefined(const char* material, const std::string& file) const {
        return std::string("W: Material \"") + material + "\" is already in the model with another definition: " +
               "its definition in \"" + BtAbsolutePath(file.c_str(), nullptr).c_str() + "\" is not used.";
    }

    // The model's own material "skin" (id 2), its diffuse red 0.25.
    void addOwnSkin() {
        BaMaterial own;
        own.id = 2;
        own.name = "skin";
        own.addDiffuseAttr()->red = 0.25f;
        model.addMaterial(own);
    }

    int materialsNamed(const char* name) const {
        int n = 0;
        for (BtListIterator<BaMaterial*> it(model.materials); !it.atEnd(); ++it) n += *it && (*it)->name == name;
        return n;
    }
};

// Two skins each using "Material.001", the second defining it otherwise: named once (not
// once per face), and the model keeps the first definition. A definition that says the
// same, in another order of its statements, posts nothing.
TEST_F(SkinMaterialReuse, OtherDefinitionsOfAnObjSkinNamed) {
    const std::string first = "newmtl Material.001\nKd 1 0.5 0\nKs 0.2 0.2 0.2\nNs 30\nmap_Kd skin.png\n";
    struct Case {
        const char* what;
        std::string mtl;  // the second skin's library, in the same folder as the first's
        bool differs;
    };
    const std::vector<Case> cases = {
        {"another diffuse colour", "newmtl Material.001\nKd 0 0 1\nKs 0.2 0.2 0.2\nNs 30\nmap_Kd skin.png\n", true},
        {"another texture image", "newmtl Material.001\nKd 1 0.5 0\nKs 0.2 0.2 0.2\nNs 30\nmap_Kd cloth.png\n", true},
        {"an alpha image added",
         "newmtl Material.001\nKd 1 0.5 0\nKs 0.2 0.2 0.2\nNs 30\nmap_Kd skin.png\nmap_d skin_a.png\n", true},
        {"an environment map for the decal", "newmtl Material.001\nKd 1 0.5 0\nKs 0.2 0.2 0.2\nNs 30\nrefl skin.png\n",
         true},
        {"no texture", "newmtl Material.001\nKd 1 0.5 0\nKs 0.2 0.2 0.2\nNs 30\n", true},
        {"an alpha value added", "newmtl Material.001\nKd 1 0.5 0\nKs 0.2 0.2 0.2\nNs 30\nd 0.5\nmap_Kd skin.png\n",
         true},
        {"the same, statements reordered", "newmtl Material.001\nNs 30\nmap_Kd skin.png\nKs 0.2 0.2 0.2\nKd 1 0.5 0\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        model = BaModelData();
        SetUp();
        importSkin(writeSkin("a", "arm", "Material.001", first));
        EXPECT_EQ(messageTexts(BtGlobalMessages), std::vector<std::string>{});
        BtGlobalMessages.clear();
        importSkin(writeSkin("b", "leg", "Material.001", c.mtl));
        EXPECT_EQ(messageTexts(BtGlobalMessages),
                  c.differs ? std::vector<std::string>{redefined("Material.001", dir.file("b.mtl"))}
                            : std::vector<std::string>{});
        EXPECT_EQ(materialsNamed("Material.001"), 1);
        const BaMaterial* kept = model.findMaterial("Material.001");
        ASSERT_NE(kept, nullptr);
        ASSERT_EQ(kept->textures.count, 1);
        EXPECT_EQ(std::string(kept->textures.data[0].fileName.c_str()), dir.file("skin.png"));
    }
}

// The model's own material against a skin's of that name; the same skin imported again,
// also after the model went through a description (its attributes then in another order),
// says nothing.
TEST_F(SkinMaterialReuse, TheModelsOwnMaterialAndASkinImportedAgain) {
    addOwnSkin();
    const std::string path = writeSkin("s", "arm", "skin", "newmtl skin\nKd 1 0.8 0.7\nKa 0.1 0.1 0.1\nd 0.5\n");
    importSkin(path);
    EXPECT_EQ(messageTexts(BtGlobalMessages), std::vector<std::string>{redefined("skin", dir.file("s.mtl"))});
    EXPECT_EQ(model.findMaterial("skin")->id, 2);

    reset();
    BaModelData dressed;
    dressed.addRootBody();
    dressed.addBody(1, 0, "arm", BtCoordSystem::identity);
    model = dressed;
    importSkin(path);
    EXPECT_EQ(messageTexts(BtGlobalMessages), std::vector<std::string>{});
    importSkin(path);
    EXPECT_EQ(messageTexts(BtGlobalMessages), std::vector<std::string>{});
    BaMDModel through;
    through.setFromModelData(model, true);
    BaModelData back;
    through.toModelData(back);
    model = back;
    importSkin(path);
    EXPECT_EQ(messageTexts(BtGlobalMessages), std::vector<std::string>{});
}

// The one-group form over many faces names the material once.
TEST_F(SkinMaterialReuse, OneGroupImportNamesItOnce) {
    BaMaterial own;
    own.id = 2;
    own.name = "skin";
    model.addMaterial(own);
    BaWFObjFile file;
    ASSERT_FALSE(file.read(writeSkin("g", "arm", "skin", "newmtl skin\nKd 1 0 0\n").c_str(), BtGlobalMessages));
    EXPECT_EQ(BaWFImportGroupToBody(model, file, 1, file.findGroup(BtStr("arm")), 1.0f, false, false, false), 2);
    EXPECT_EQ(messageTexts(BtGlobalMessages), std::vector<std::string>{redefined("skin", dir.file("g.mtl"))});
}

// A model-file skin with materials of its own: a name the model has keeps the model's
// material, and the file's other definition is named with the file.
TEST_F(SkinMaterialReuse, ModelFileSkinWithItsOwnMaterials) {
    addOwnSkin();
    for (float red : {0.25f, 0.75f}) {
        SCOPED_TRACE(red);
        reset();
        BaMaterial m;
        m.id = 1;
        m.name = "skin";
        m.addDiffuseAttr()->red = red;
        ASSERT_TRUE(saveModelFileSkin(dir.file("skin.mdl"), {m}, BtPoint(0, 0, 0)));
        BtGlobalMessages.clear();
        importSkin(dir.file("skin.mdl"));
        EXPECT_EQ(messageTexts(BtGlobalMessages),
                  red == 0.25f ? std::vector<std::string>{}
                               : std::vector<std::string>{redefined("skin", dir.file("skin.mdl"))});
        EXPECT_EQ(materialsNamed("skin"), 1);
    }
}

// A model-file skin whose materials are kept outside it: the default library's definition
// of a name the model has is compared, and named with the library when it differs.
TEST_F(SkinMaterialReuse, DefaultLibraryForAModelFileSkin) {
    addOwnSkin();
    BaMaterial m;
    m.id = 1;
    m.name = "skin";
    ASSERT_TRUE(saveModelFileSkin(dir.file("skin.mdl"), {m}, BtPoint(0, 0, 0), true));
    for (const char* kd : {"Kd 0.25 0 0\n", "Kd 0.25 0 0\nmap_Kd skin.png\n"}) {
        SCOPED_TRACE(kd);
        reset();
        writeText(dir.file("default.mtl"), std::string("newmtl skin\n") + kd);
        importSkin(dir.file("skin.mdl"));
        const bool same = std::string(kd) == "Kd 0.25 0 0\n";
        EXPECT_EQ(messageTexts(BtGlobalMessages),
                  same ? std::vector<std::string>{}
                       : std::vector<std::string>{redefined("skin", dir.file("default.mtl"))});
        EXPECT_EQ(materialsNamed("skin"), 1);
    }
}

}  // namespace skin_material_reuse
