// Skin import: list order and localization, model files (also named through a variable),
// material libraries, external materials against the default library, the convenience
// form, and failures that end as warnings.
#include "wavefront/wf_skin_import.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "toolkit/tests/env_var_test_util.h"
#include "wavefront/wf_export_model.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_mtl_writer.h"
#include "wf_import_test_util.h"
#include "wf_skin_test_util.h"
#include "wf_test_util.h"

namespace {

class SkinImport : public WfSkinImportTest {
protected:
    void SetUp() override {
        WfSkinImportTest::SetUp();
        model.addRootBody();
        BtCoordSystem frame = BtCoordSystem::identity;
        frame.setOrigin(BtPoint(0, 5, 0));
        model.addBody(1, 0, "arm", frame);
        // Geometry the model held before: no skin import may move it.
        model.addPolygon(1, skinTestTriangle(BtPoint(9, 9, 9), BtPoint(8, 9, 9), BtPoint(9, 8, 9), 1));
    }

    // An OBJ skin with one face of group "arm" at y = 5 (the arm's origin).
    std::string writeObj(const std::string& name, const std::string& extra = "") {
        writeText(dir.file(name), extra + "v 0 5 0\nv 1 5 0\nv 0 6 0\ng arm\nf 1 2 3\n");
        return dir.file(name);
    }

    // A model-file skin: a face of "arm" at (1, 1, 1) in the body's frame, in the given
    // materials (one face each).
    std::string writeModelFile(const std::string& name, const std::vector<const char*>& materials = {"red"},
                               bool external = false) {
        std::vector<BaMaterial> named(materials.size());
        for (std::size_t i = 0; i < materials.size(); ++i) {
            named[i].name = materials[i];
            named[i].id = static_cast<int>(i) + 1;
        }
        EXPECT_TRUE(saveModelFileSkin(dir.file(name), named, BtPoint(1, 1, 1), external));
        return dir.file(name);
    }

    static BaSkinFileParams params(const std::string& path) {
        BaSkinFileParams p;
        p.path = path.c_str();
        return p;
    }

    std::vector<std::string> messages() const { return messageTexts(BtGlobalMessages); }
    const BtPoint& corner(std::size_t polygon, int i) const { return model.polygons[polygon]->vertices.data[i]; }
    int materialCount(const char* name) const {
        int n = 0;
        for (BtListIterator<BaMaterial*> it(model.materials); !it.atEnd(); ++it) n += (*it)->name == name;
        return n;
    }
};

TEST_F(SkinImport, ObjSkinsFirstThenLocalizedThenModelFiles) {
    BtDArray<BaSkinFileParams> none;
    BaWFImportSkins(model, none, nullptr, true, false, false);
    EXPECT_TRUE(corner(0, 0) == BtPoint(9, 9, 9));

    BtDArray<BaSkinFileParams> skins;
    skins.append(params(writeModelFile("skin.mdl")));
    skins.append(params(writeObj("skin.obj")));
    BaWFImportSkins(model, skins, nullptr, true, false, false);
    EXPECT_EQ(messages(), std::vector<std::string>{});
    ASSERT_EQ(model.polygons.size(), 3u);
    EXPECT_TRUE(corner(0, 0) == BtPoint(9, 9, 9));        // the model's own
    EXPECT_TRUE(corner(1, 0).isClose(BtPoint(0, 0, 0)));  // OBJ: global (0, 5, 0) made local
    EXPECT_TRUE(corner(1, 2).isClose(BtPoint(0, 1, 0)));
    EXPECT_TRUE(corner(2, 0) == BtPoint(1, 1, 1));  // model file: local already
    // The model's "red" serves the model file's faces; it is not added a second time.
    EXPECT_EQ(materialCount("red"), 1);
    EXPECT_EQ(model.polygons[2]->materialId, 1);

    // Earlier skins stay put when more are imported.
    BtDArray<BaSkinFileParams> more;
    more.append(params(writeObj("more.obj")));
    BaWFImportSkins(model, more, nullptr, true, false, false);
    ASSERT_EQ(model.polygons.size(), 4u);
    EXPECT_TRUE(corner(1, 0).isClose(BtPoint(0, 0, 0)));
    EXPECT_TRUE(corner(3, 0).isClose(BtPoint(0, 0, 0)));
}

// The shininess of the model material's attribute list; NaN when it has none.
float shininessOf(const BaMaterial* material) {
    if (!material) return NAN;
    for (BtListIterator<Ba_MatAttr*> it(material->attributes); !it.atEnd(); ++it)
        if ((*it)->kind == Ba_MatAttr::Shininess) return static_cast<const Ba_MatFAttr*>(*it)->value;
    return NAN;
}

// An MTL exponent beyond what drawing takes stays as written through the import, a save
// of the model and its export back to a library: only drawing clamps it.
TEST_F(SkinImport, ShininessKeptThroughImportAndLaterSaves) {
    writeText(dir.file("lib.mtl"), "newmtl glossy\nKd 1 0 0\nNs 500\n");
    BtDArray<BaSkinFileParams> skins;
    skins.append(params(writeObj("skin.obj", "mtllib lib.mtl\nusemtl glossy\n")));
    BaWFImportSkins(model, skins, nullptr, true, false, false);
    EXPECT_EQ(messages(), std::vector<std::string>{});
    EXPECT_EQ(shininessOf(model.findMaterial("glossy")), 500.0f);

    ASSERT_TRUE(model.saveV2(dir.file("saved.mdl").c_str())) << ::testing::PrintToString(messages());
    BaModelData back;
    ASSERT_TRUE(back.load(dir.file("saved.mdl").c_str())) << ::testing::PrintToString(messages());
    EXPECT_EQ(shininessOf(back.findMaterial("glossy")), 500.0f);

    BaWFObjFile exported;
    BaWFExportModel(exported, back, 0, 1.0f);
    BtMessageList list;
    ASSERT_TRUE(BaWFWriteMtl(exported.library, dir.file("out.mtl").c_str(), list))
        << ::testing::PrintToString(messageTexts(list));
    BaWFMaterialLib reread;
    ASSERT_TRUE(BaWFReadMtl(reread, dir.file("out.mtl").c_str(), list)) << ::testing::PrintToString(messageTexts(list));
    ASSERT_NE(reread.find("glossy"), nullptr);
    EXPECT_EQ(reread.find("glossy")->shininess.get(), 500.0f);
}

TEST_F(SkinImport, ModelFileNamedThroughAVariable) {
    writeModelFile("skin.mdl");
    EnvVar var("VARNEL_SKIN_TEST_DIR", dir.path().c_str());
    BtDArray<BaSkinFileParams> skins;
    skins.append(params("$VARNEL_SKIN_TEST_DIR/skin.mdl"));
    BaWFImportSkins(model, skins, nullptr, true, false, false);
    EXPECT_EQ(messages(), std::vector<std::string>{});
    ASSERT_EQ(model.polygons.size(), 2u);
    EXPECT_TRUE(corner(1, 0) == BtPoint(1, 1, 1));
    EXPECT_FALSE(BaSkinFileIsModelFile(BtStr("$VARNEL_SKIN_TEST_DIR/skin.mdl")));  // taken as written
    EXPECT_TRUE(BaSkinFileIsModelFile(BtStr(dir.file("skin.mdl").c_str())));
    EXPECT_EQ(BtGlobalMessages.head(), nullptr);
}

// A skeleton or animation file hands over its skin names expanded and joined to its own
// folder: a "$" in that folder is part of its name, not a variable to expand again. A name
// written with variables, which names no file as written, is still expanded.
TEST_F(SkinImport, SkinInAFolderWhoseNameHoldsADollarSign) {
    EnvVar shot("VARNEL_SKIN_TEST_SHOT", "12");
    EnvVar skins("VARNEL_SKIN_TEST_DIR", dir.path().c_str());
    std::filesystem::create_directory(dir.file("shots$VARNEL_SKIN_TEST_SHOT"));
    writeText(dir.file("shots$VARNEL_SKIN_TEST_SHOT/lib.mtl"), "newmtl green\nKd 0 1 0\n");
    const std::string skin = writeObj("shots$VARNEL_SKIN_TEST_SHOT/skin.obj", "mtllib lib.mtl\nusemtl green\n");
    std::filesystem::create_directory(dir.file("shots12"));
    writeText(dir.file("shots12/lib.mtl"), "newmtl green\nKd 0 1 0\n");
    writeObj("shots12/skin.obj", "mtllib lib.mtl\nusemtl green\n");
    for (const std::string& path : {skin, std::string("$VARNEL_SKIN_TEST_DIR/shots$VARNEL_SKIN_TEST_SHOT/skin.obj")}) {
        SCOPED_TRACE(path);
        BaModelData skinned;
        skinned.addRootBody();
        skinned.addBody(1, 0, "arm", BtCoordSystem::identity);
        BtPath library;
        BaWFImportSkin(skinned, params(path), &library, true, false, false);
        EXPECT_EQ(messages(), std::vector<std::string>{});
        ASSERT_EQ(skinned.polygons.size(), 1u);
        EXPECT_STREQ(skinned.findMaterial(skinned.polygons[0]->materialId)->name.c_str(), "green");
        EXPECT_EQ(std::string(library.name.c_str()),
                  dir.file(path == skin ? "shots$VARNEL_SKIN_TEST_SHOT/lib.mtl" : "shots12/lib.mtl"));
        BtGlobalMessages.clear();
    }
}

TEST_F(SkinImport, MaterialLibrariesOfTheSkins) {
    writeText(dir.file("lib.mtl"), "newmtl green\nKd 0 1 0\n");
    BtDArray<BaSkinFileParams> skins;
    skins.append(params(writeObj("with.obj", "mtllib lib.mtl\nusemtl green\n")));
    skins.append(params(writeObj("without.obj")));
    BtDArray<BtPath> libs(3);
    libs.data[2].name = "untouched";
    BaWFImportSkins(model, skins, &libs, true, false, false);
    EXPECT_EQ(std::string(libs.data[0].name.c_str()), dir.file("lib.mtl"));
    EXPECT_NE(libs.data[0].mtime, 0);
    EXPECT_TRUE(libs.data[1].name.isNull());
    EXPECT_STREQ(libs.data[2].name.c_str(), "untouched");

    // A shorter array is not written past its end.
    BtDArray<BtPath> one(1);
    BaWFImportSkins(model, skins, &one, true, false, false);
    EXPECT_EQ(std::string(one.data[0].name.c_str()), dir.file("lib.mtl"));
}

TEST_F(SkinImport, ExternalMaterialsFromTheDefaultLibrary) {
    // A name the library holds twice is taken from its first material.
    writeText(dir.file("default.mtl"), "newmtl shiny\nKd 1 1 0\nNs 20\nnewmtl shiny\nKd 0 0 1\n");
    const std::string path = writeModelFile("external.mdl", {"shiny", "blue"}, true);
    BtDArray<BaSkinFileParams> skins;
    skins.append(params(path));
    skins.append(params(path));
    BtDArray<BtPath> libs(2);
    BaWFImportSkins(model, skins, &libs, true, false, false);
    EXPECT_EQ(messages(), std::vector<std::string>{});
    EXPECT_EQ(std::string(libs.data[0].name.c_str()), dir.file("default.mtl"));
    EXPECT_EQ(materialCount("shiny"), 1);
    EXPECT_EQ(materialCount("blue"), 0);
    EXPECT_EQ(materialCount("default_material"), 1);
    ASSERT_EQ(model.polygons.size(), 5u);
    const int shiny = model.findMaterial("shiny")->id;
    const int fallback = model.findMaterial("default_material")->id;
    const Ba_MatRGBAttr* diffuse = nullptr;
    for (BtListIterator<Ba_MatAttr*> it(model.findMaterial("shiny")->attributes); !it.atEnd(); ++it)
        if ((*it)->kind == Ba_MatAttr::Diffuse) diffuse = dynamic_cast<const Ba_MatRGBAttr*>(*it);
    ASSERT_NE(diffuse, nullptr);
    EXPECT_EQ(diffuse->blue, 0.0f);
    EXPECT_EQ(model.polygons[1]->materialId, shiny);
    EXPECT_EQ(model.polygons[2]->materialId, fallback);
    EXPECT_EQ(model.polygons[4]->materialId, fallback);
}

TEST_F(SkinImport, ConvenienceForm) {
    BaWFImportSkin(model, BtStr(writeObj("skin.obj").c_str()), BtStr(), BtStr(), BtStr(), BtStr(), 1.0f, BtStr(),
                   nullptr, true, false);
    ASSERT_EQ(model.polygons.size(), 2u);
    EXPECT_TRUE(corner(1, 0).isClose(BtPoint(0, 0, 0)));
    EXPECT_NE(model.findBody("stray_element_body"), nullptr);  // always made here

    BaWFImportSkin(model, BtStr(writeModelFile("skin.mdl").c_str()), BtStr(), BtStr(), BtStr(), BtStr(), 1.0f, BtStr(),
                   nullptr, true, false);
    ASSERT_EQ(model.polygons.size(), 3u);
    EXPECT_TRUE(corner(2, 0) == BtPoint(1, 1, 1));
    EXPECT_TRUE(corner(0, 0) == BtPoint(9, 9, 9));
    EXPECT_EQ(messages(), std::vector<std::string>{});
}

// A curve with fewer control points than its order is passed over with a warning; the
// skin's faces are imported and the import does not fail.
TEST_F(SkinImport, ShortCurveIsAWarningAndTheFacesStay) {
    const std::string path = writeObj("skin.obj", "v 0 0 0\ng arm\ncstype bspline\ndeg 2\ncurv 0 1 1\nparm u 0 0 1 1\nend\n");
    BtDArray<BaSkinFileParams> skins;
    skins.append(params(path));
    BaWFImportSkins(model, skins, nullptr, true, false, false);
    EXPECT_EQ(messages(), std::vector<std::string>{"W: A curve is not imported: it has fewer control points than its order."});
    EXPECT_EQ(model.polygons.size(), 2u);
}

TEST_F(SkinImport, FailedSkinsLeaveWarnings) {
    const std::string missing = dir.file("missing.obj");
    BaWFImportSkin(model, params(missing), nullptr, true, false, false);
    std::vector<std::string> texts = messages();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts.back(), "W: Unable to import skin file '" + missing + "' into model.");
    EXPECT_EQ(texts[texts.size() - 2], "W: Unable to open \"" + missing + "\".");
    for (const std::string& t : texts) EXPECT_EQ(t.rfind("W: ", 0), 0u) << t;
    EXPECT_EQ(model.polygons.size(), 1u);

    // A caller's earlier error stays an error, under the skin's own messages, and does
    // not fail a good skin.
    BtGlobalMessages.clear();
    BtError("earlier");
    BtDArray<BaSkinFileParams> skins;
    skins.append(params(writeObj("good.obj")));
    skins.append(params(writeModelFile("good.mdl")));
    BaWFImportSkins(model, skins, nullptr, true, false, false);
    EXPECT_EQ(messages(), std::vector<std::string>{"earlier"});
    ASSERT_EQ(model.polygons.size(), 3u);
    EXPECT_TRUE(corner(1, 0).isClose(BtPoint(0, 0, 0)));
    EXPECT_TRUE(corner(2, 0) == BtPoint(1, 1, 1));

    // A model file that does not load: only the loader's message, as a warning.
    BtGlobalMessages.clear();
    writeText(dir.file("bad.mdl"), "Zan Graphic Model File\nv2.00\nBODY {\n");
    BaWFImportSkin(model, params(dir.file("bad.mdl")), nullptr, true, false, false);
    texts = messages();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "W: Unable to read '" + dir.file("bad.mdl") + "'.");
    EXPECT_EQ(model.polygons.size(), 3u);
}

// Skins named through a linked folder whose library lies above it, imported into a model
// whose body and material were found before: the library reached as the system reaches it
// (from the link's target), and the found body and material still the model's own.
TEST_F(SkinImport, SkinsThroughALinkedFolderKeepWhatWasFound) {
    std::filesystem::create_directories(dir.file("real/deep"));
    ASSERT_EQ(symlink(dir.file("real/deep").c_str(), dir.file("link").c_str()), 0);
    writeText(dir.file("real/lib.mtl"), "newmtl green\nKd 0 1 0\n");
    writeText(dir.file("real/deep/skin.obj"), "mtllib ../lib.mtl\nusemtl green\nv 0 5 0\nv 1 5 0\nv 0 6 0\ng arm\nf 1 2 3\n");
    writeModelFile("real/deep/skin.mdl");
    const BaBody* arm = model.findBody("arm");
    const BaMaterial* red = model.findMaterial("red");
    ASSERT_NE(arm, nullptr);
    ASSERT_NE(red, nullptr);
    BtDArray<BaSkinFileParams> skins;
    skins.append(params(dir.file("link/skin.obj")));
    skins.append(params(dir.file("link/skin.mdl")));
    BtDArray<BtPath> libs(2);
    BtError("earlier");
    BaWFImportSkins(model, skins, &libs, true, false, true);
    EXPECT_EQ(messages(), std::vector<std::string>{"earlier"});
    ASSERT_FALSE(libs.data[0].name.isNull());
    EXPECT_TRUE(std::filesystem::equivalent(libs.data[0].name.c_str(), dir.file("real/lib.mtl")));
    EXPECT_NE(model.findMaterial("green"), nullptr);
    EXPECT_EQ(model.findBody("arm"), arm);
    EXPECT_EQ(model.findMaterial("red"), red);
    EXPECT_STREQ(arm->name().c_str(), "arm");
    EXPECT_STREQ(red->name.c_str(), "red");
    ASSERT_EQ(model.polygons.size(), 3u);
    EXPECT_TRUE(corner(1, 0).isClose(BtPoint(0, 0, 0)));  // localized into the arm's frame
    EXPECT_TRUE(corner(2, 0) == BtPoint(1, 1, 1));         // a model file's, already local
}

TEST(SkinFileParams, FromASFSkin) {
    struct Case {
        const char* replacePrefix;
        const char* withPrefix;
        int unitCode;
        const char* expectReplace;
        const char* expectWith;
        float scale;
    };
    const Case cases[] = {
        {"a_", "b_", 4, "a_", "b_", 1.0f},
        {nullptr, "b_", 2, "", "", 1.0f / 2.54f},  // no source prefix: the pair stays ""
        {"a_", nullptr, 0, "a_", "", 1.0f},        // no length unit: scale 1, never 0
    };
    for (const Case& c : cases) {
        BaASFSkin skin;
        skin.link = "hips";
        skin.path.name = "/x/skin.obj";
        skin.replacePrefix = c.replacePrefix;
        skin.withPrefix = c.withPrefix;
        skin.units.code = c.unitCode;
        BaSkinFileParams p;
        p.setFromASFSkin(skin);
        EXPECT_STREQ(p.replacePrefix.c_str(), c.expectReplace);
        EXPECT_FALSE(p.withPrefix.isNull());
        EXPECT_STREQ(p.withPrefix.c_str(), c.expectWith);
        EXPECT_STREQ(p.replaceSuffix.c_str(), "");
        EXPECT_FALSE(p.replaceSuffix.isNull());
        EXPECT_STREQ(p.link.c_str(), "hips");
        EXPECT_STREQ(p.path.c_str(), "/x/skin.obj");
        EXPECT_FLOAT_EQ(p.unitScale, c.scale);
    }
    BaSkinFileParams fresh;
    EXPECT_TRUE(fresh.path.isNull());
    EXPECT_TRUE(fresh.link.isNull());
    EXPECT_FLOAT_EQ(fresh.unitScale, 1.0f);
}

}  // namespace
