// Skin import of texture image names that a model description cannot write: named when the
// import takes them, whether the blank comes from the library's map name or from the OBJ
// file's own folder, and exactly when a description write of the model would refuse them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "toolkit/file.h"
#include "wavefront/wf_skin_import.h"
#include "wf_import_test_util.h"
#include "wf_skin_test_util.h"
#include "wf_test_util.h"

namespace skin_texture_names {

class SkinTextureNames : public WfSkinImportTest {
protected:
    void SetUp() override {
        WfSkinImportTest::SetUp();
        model.addRootBody();
        model.addBody(1, 0, "arm", BtCoordSystem::identity);
    }

    // Whether the model, written as a description, is refused (the messages are dropped).
    bool descriptionRefused() {
        BaMDModel d;
        d.setFromModelData(model, true);
        std::ostringstream out;
        const bool written = d.write(out) && out;
        BtGlobalMessages.clear();
        return !written;
    }
};

TEST_F(SkinTextureNames, NamedWhenTakenExactlyWhereADescriptionCannotWriteThem) {
    struct Case {
        const char* what;
        const char* folder;  // of the OBJ file and its library, inside the scratch folder
        const char* maps;    // the library's map statements
        const char* image;   // the named image, relative to the folder; null: no warning
        const char* reason;
    };
    const char* const kBlank = "holds white space";
    const std::vector<Case> cases = {
        {"a blank in the map name", "plain", "map_Kd my skin.png\n", "my skin.png", kBlank},
        {"a blank in the OBJ's folder", "my skins", "map_Kd skin.png\n", "skin.png", kBlank},
        {"a tab in the map name", "plain", "map_Kd my\tskin.png\n", "my\tskin.png", kBlank},
        {"a blank in an environment map", "plain", "refl -type sphere my env.png\n", "my env.png", kBlank},
        {"a line that would go on", "plain", "map_Kd maps/skin\\\n", "maps/skin\\",
         "cannot stand as it is on a line of a model description"},
        {"a plain name", "plain", "map_Kd skin.png\n", nullptr, nullptr},
        {"a blank in the alpha image only", "plain", "map_Kd skin.png\nmap_d skin alpha.png\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        model = BaModelData();
        model.addRootBody();
        model.addBody(1, 0, "arm", BtCoordSystem::identity);
        const std::string folder = dir.file(c.folder);
        std::filesystem::create_directories(folder);
        writeText(folder + "/skin.mtl", std::string("newmtl skin\nKd 1 1 1\n") + c.maps);
        writeText(folder + "/skin.obj", "mtllib skin.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng arm\nusemtl skin\nf 1 2 3\n");
        BaWFImportSkin(model, BtStr((folder + "/skin.obj").c_str()), BtStr(), BtStr(""), BtStr(""), BtStr(""), 1.0f,
                       BtStr(""), nullptr, false, false);
        std::vector<std::string> want;
        if (c.image) {
            const std::string image = BtAbsolutePath(c.image, folder.c_str()).c_str();
            want.push_back("W: Material 'skin' takes the texture image '" + image + "', whose name " + c.reason +
                           ".  A model description cannot write it: the model cannot be saved as one until the "
                           "image or its folder is renamed.");
        }
        EXPECT_EQ(messageTexts(BtGlobalMessages), want);
        ASSERT_NE(model.findMaterial("skin"), nullptr);
        EXPECT_EQ(model.findMaterial("skin")->textures.count, 1);
        EXPECT_EQ(descriptionRefused(), c.image != nullptr);
    }
}

// A model-file skin whose materials are kept outside it takes them from the default
// library, where relative map names stay relative: a blank there is named as well.
TEST_F(SkinTextureNames, NamedFromTheDefaultLibrary) {
    writeText(dir.file("default.mtl"), "newmtl skin\nKd 1 1 1\nmap_Kd my skin.png\n");
    BaMaterial m;
    m.id = 1;
    m.name = "skin";
    ASSERT_TRUE(saveModelFileSkin(dir.file("skin.mdl"), {m}, BtPoint(0, 0, 0), true));
    BtGlobalMessages.clear();

    BaWFImportSkin(model, BtStr(dir.file("skin.mdl").c_str()), BtStr(), BtStr(""), BtStr(""), BtStr(""), 1.0f,
                   BtStr(""), nullptr, false, false);
    EXPECT_EQ(messageTexts(BtGlobalMessages),
              std::vector<std::string>{"W: Material 'skin' takes the texture image 'my skin.png', whose name holds "
                                       "white space.  A model description cannot write it: the model cannot be "
                                       "saved as one until the image or its folder is renamed."});
}

}  // namespace skin_texture_names
