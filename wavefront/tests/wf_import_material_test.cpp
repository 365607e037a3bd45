// OBJ materials into model materials: ids, conversion, textures and map names, and the
// warning about names the library lacked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "modeldata/md_model.h"
#include "toolkit/list.h"
#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_import_material.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_obj_file.h"

namespace {

using Msgs = std::vector<std::string>;

// Global messages and the record of missing names are process-wide: every test starts
// and ends with them empty.
class WfImportMaterial : public ::testing::Test {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        BaWFResetMissingMaterials();
        // The suppression flag is process-wide too, so a test that sets it cannot leak it into the
        // next.
        BaWFSuppressMissingMaterialWarning(false);
    }
    void TearDown() override {
        BtGlobalMessages.clear();
        BaWFResetMissingMaterials();
        BaWFSuppressMissingMaterialWarning(false);
    }

    // Puts a material with a chosen id into the model beforehand, so tests can see which ids the
    // import reuses and which it picks for new materials.
    void addMaterial(const char* name, int id) {
        BaMaterial m;
        m.name = name;
        m.id = id;
        model.addMaterial(m);
    }

    // Parses the MTL text as if it had been read from the named file. The directory is always
    // "/data/skins", whatever file is given, so a test with another folder passes its own
    // directory to the conversion.
    BaWFMaterialLib library(const std::string& text, const char* file = "/data/skins/lib.mtl") {
        BaWFMaterialLib lib;
        BtMessageList list;
        std::istringstream in(text);
        EXPECT_TRUE(BaWFReadMtlStream(lib, in, list));
        lib.file.name = file;
        lib.directory = "/data/skins";
        return lib;
    }

    int descriptionMaterials() const { return description.materials.count; }

    BaModelData model;
    BaMDModel description;
    BaWFImportTarget target{&model, &description};
};

// Kind and values of each attribute, in order.
std::string attributes(const BaMaterial& m) {
    std::ostringstream out;
    for (BtListIterator<Ba_MatAttr*> it(m.attributes); !it.atEnd(); ++it) {
        const Ba_MatAttr* a = *it;
        out << a->kind << ":";
        // RGB attributes print as three comma-separated values and scalar ones as one; any other
        // kind prints only "kind:". Each entry ends with a blank, so an empty list gives "".
        if (const auto* rgb = dynamic_cast<const Ba_MatRGBAttr*>(a))
            out << rgb->red << "," << rgb->green << "," << rgb->blue;
        else if (const auto* f = dynamic_cast<const Ba_MatFAttr*>(a))
            out << f->value;
        out << " ";
    }
    return out.str();
}

TEST_F(WfImportMaterial, DefaultMaterial) {
    // An existing "default_material" is reused at its own id (3) and is not added to the
    // description.
    addMaterial("default_material", 3);
    bool created = false;
    EXPECT_EQ(target.defaultMaterialId(&created), 3);
    EXPECT_FALSE(created);
    EXPECT_EQ(descriptionMaterials(), 0);

    BaModelData empty;
    BaMDModel emptyDescription;
    BaWFImportTarget fresh{&empty, &emptyDescription};
    // With none present, it is created at id 1 in both the model and the description. Later calls
    // reuse it, accept a null flag pointer and add nothing more.
    EXPECT_EQ(fresh.defaultMaterialId(&created), 1);
    EXPECT_TRUE(created);
    ASSERT_NE(empty.findMaterial("default_material"), nullptr);
    ASSERT_EQ(emptyDescription.materials.count, 1);
    EXPECT_EQ(std::string(emptyDescription.materials.data[0]->name.c_str()), "default_material");
    EXPECT_EQ(fresh.defaultMaterialId(nullptr), 1);
    EXPECT_EQ(emptyDescription.materials.count, 1);
}

TEST_F(WfImportMaterial, IdsAndConversion) {
    addMaterial("one", 1);
    addMaterial("three", 3);
    BaWFObjFile file;
    file.library = library(
        "newmtl shiny\nKa 0.1 0.2 0.3\nKd 1 0.5 0\nKs 0.9 0.9 0.9\nd 0.75\nNs 200\n"
        "newmtl dull\nNs -4\nnewmtl plain\n");
    bool created = true;
    // Materials already in the model keep their ids (1 and 3). Each new material takes the lowest
    // free id, as traced here: shiny 2, dull 4, plain 5, default 6.
    EXPECT_EQ(target.materialId(file, BtStr("three"), &created), 3);
    EXPECT_FALSE(created);
    EXPECT_EQ(target.materialId(file, BtStr("shiny"), &created), 2);
    EXPECT_TRUE(created);
    const BaMaterial* shiny = model.findMaterial("shiny");
    ASSERT_NE(shiny, nullptr);
    // Diffuse, specular, ambient, alpha, shininess; every value as the library gives it.
    EXPECT_EQ(attributes(*shiny), "2:1,0.5,0 3:0.9,0.9,0.9 1:0.1,0.2,0.3 5:0.75 4:200 ");
    EXPECT_EQ(shiny->textures.count, 0);
    EXPECT_EQ(target.materialId(file, BtStr("shiny"), &created), 2);
    EXPECT_FALSE(created);
    EXPECT_EQ(target.materialId(file, BtStr("dull"), &created), 4);
    // "Ns -4" is kept as written, and a material with no statements gets no attributes.
    EXPECT_EQ(attributes(*model.findMaterial("dull")), "4:-4 ");
    EXPECT_EQ(target.materialId(file, BtStr("plain"), &created), 5);
    EXPECT_EQ(attributes(*model.findMaterial("plain")), "");
    // Only the three library materials converted so far have been added to the description.
    ASSERT_EQ(descriptionMaterials(), 3);
    EXPECT_EQ(std::string(description.materials.data[0]->name.c_str()), "shiny");
    EXPECT_EQ(description.materials.data[0]->shininess.get(), 200.0f);

    // A null name and a name the library lacks get the default material.
    EXPECT_EQ(target.materialId(file, BtStr(), &created), 6);
    EXPECT_TRUE(created);
    EXPECT_EQ(target.materialId(file, BtStr("missing"), &created), 6);
    EXPECT_FALSE(created);
    EXPECT_EQ(BaWFMissingMaterials().size(), 1u);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

TEST_F(WfImportMaterial, EmptyLibraryRecordsNothing) {
    BaWFObjFile file;
    // A library that was never read gives the default material and records no name, so its report
    // says nothing.
    EXPECT_EQ(target.materialId(file, BtStr("anything")), 1);
    EXPECT_TRUE(BaWFMissingMaterials().empty());
    BaWFReportMissingMaterials(file.library);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

TEST_F(WfImportMaterial, MissingMaterialWarning) {
    BaWFObjFile file;
    file.library = library("newmtl here\n");
    // Recorded names keep first-seen order without repeats: a, b, c. "here" is in the library, so
    // it is not recorded.
    for (const char* name : {"a", "b", "a", "c", "here", "b"}) target.materialId(file, BtStr(name));
    BaWFReportMissingMaterials(file.library);
    EXPECT_EQ(messageTexts(BtGlobalMessages),
              Msgs{"W: Material library \"/data/skins/lib.mtl\" does not contain the following materials: a, b, c.\n"
                   "Using material \"default_material\" (gray)."});
    // Issuing the report empties the record.
    EXPECT_TRUE(BaWFMissingMaterials().empty());

    // The next import names only its own.
    BtGlobalMessages.clear();
    target.materialId(file, BtStr("d"));
    BaWFReportMissingMaterials(file.library);
    // With a single name the message uses the singular wording.
    EXPECT_EQ(messageTexts(BtGlobalMessages),
              Msgs{"W: Material library \"/data/skins/lib.mtl\" does not contain the material named \"d\".\n"
                   "Using material \"default_material\" (gray)."});
}

TEST_F(WfImportMaterial, NamesWaitForAReportThatIsIssued) {
    const std::string warning =
        "W: Material library \"/data/skins/lib.mtl\" does not contain the following materials: a, b, c.\n"
        "Using material \"default_material\" (gray).";
    BaWFObjFile file;
    file.library = library("newmtl here\n");

    // Suppressed, or a library not read from a file: no word, and the names stay.
    BaWFSuppressMissingMaterialWarning(true);
    target.materialId(file, BtStr("a"));
    BaWFReportMissingMaterials(file.library);
    BaWFSuppressMissingMaterialWarning(false);
    BaWFMaterialLib unnamed = file.library;
    unnamed.file.name.setNull();
    target.materialId(file, BtStr("b"));
    BaWFReportMissingMaterials(unnamed);
    BaWFReportMissingMaterials(BaWFMaterialLib());
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_EQ(BaWFMissingMaterials(), (std::vector<BtStr>{BtStr("a"), BtStr("b")}));

    // The next report that is issued names them all, once each, and empties the list.
    target.materialId(file, BtStr("a"));
    target.materialId(file, BtStr("c"));
    BaWFReportMissingMaterials(file.library);
    EXPECT_EQ(messageTexts(BtGlobalMessages), Msgs{warning});
    EXPECT_EQ(BaWFMissingMaterialNames.count, 0);
    BtGlobalMessages.clear();
    // A second report has nothing left to name.
    BaWFReportMissingMaterials(file.library);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());

    target.materialId(file, BtStr("d"));
    // A reset discards "d" without a message.
    BaWFResetMissingMaterials();
    BaWFReportMissingMaterials(file.library);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// The list is public: names that a caller clears, adds or removes by hand count as the
// list holds them when the next missing name is noted, each still once.
TEST_F(WfImportMaterial, MissingNamesFollowTheListAsCallersChangeIt) {
    BaWFObjFile file;
    file.library = library("newmtl here\n");
    auto note = [&](const char* name) { target.materialId(file, BtStr(name)); };
    using Names = std::vector<BtStr>;
    note("a");
    note("b");
    // Clearing by hand forgets a and b, so "a" is recorded again.
    BaWFMissingMaterialNames.clear();
    note("a");
    EXPECT_EQ(BaWFMissingMaterials(), (Names{BtStr("a")}));
    BaWFMissingMaterialNames.append(BtStr("x"));
    // "x" was added by hand, so noting it adds no second copy.
    note("x");
    note("a");
    EXPECT_EQ(BaWFMissingMaterials(), (Names{BtStr("a"), BtStr("x")}));
    // The same count, another last name.
    delete static_cast<BtStr*>(BaWFMissingMaterialNames.removeAt(1));
    BaWFMissingMaterialNames.append(BtStr("y"));
    note("y");
    note("x");
    EXPECT_EQ(BaWFMissingMaterials(), (Names{BtStr("a"), BtStr("y"), BtStr("x")}));
}

TEST_F(WfImportMaterial, Textures) {
    const BaWFMaterialLib lib = library(
        "newmtl both\nmap_Kd tex.png\nrefl -type sphere sky.png\nmap_d ../alpha/a.png\n"
        "newmtl env\nrefl sky.png\nmap_d a.png\n"
        "newmtl none\nmap_d a.png\n");
    BaMaterial both;
    // The id and the directory are passed in; map names are resolved against that directory.
    BaWFMaterialToMaterial(both, *lib.find("both"), 7, lib.directory);
    EXPECT_EQ(both.id, 7);
    EXPECT_EQ(std::string(both.name.c_str()), "both");
    // map_Kd wins over refl: one Decal2D texture from tex.png. map_d becomes its alpha override,
    // with ".." resolved, plus one warning about the ignored reflection map.
    ASSERT_EQ(both.textures.count, 1);
    EXPECT_EQ(both.textures.data[0].type, int(BaTexture::Decal2D));
    EXPECT_EQ(both.textures.data[0].imageKind, int(BaTexture::ImageFile));
    EXPECT_EQ(both.textures.data[0].unit, -1);
    EXPECT_EQ(std::string(both.textures.data[0].fileName.c_str()), "/data/skins/tex.png");
    EXPECT_EQ(std::string(both.textures.data[0].alphaOverrideImage.c_str()), "/data/alpha/a.png");
    EXPECT_EQ(messageTexts(BtGlobalMessages), Msgs{"W: Material 'both' contains both a texture map and a reflection "
                                                   "map.  The reflection map will be ignored."});

    BaMaterial env;
    BaWFMaterialToMaterial(env, *lib.find("env"), 1, lib.directory);
    ASSERT_EQ(env.textures.count, 1);
    // A refl alone becomes an Environment2D texture, and the material's map_d is not attached to
    // it.
    EXPECT_EQ(env.textures.data[0].type, int(BaTexture::Environment2D));
    EXPECT_EQ(std::string(env.textures.data[0].fileName.c_str()), "/data/skins/sky.png");
    EXPECT_TRUE(env.textures.data[0].alphaOverrideImage.isNull());

    BaMaterial none;
    BaWFMaterialToMaterial(none, *lib.find("none"), 1, lib.directory);
    // map_d alone makes no texture.
    EXPECT_EQ(none.textures.count, 0);
}

// A map beside a library in a folder with a blank gets a texture name with the blank: a
// description save refuses it, naming it, rather than write a file its reader refuses.
TEST_F(WfImportMaterial, TextureNameWithABlankIsNotSaved) {
    const BaWFMaterialLib lib = library("newmtl skin\nmap_Kd tex.png\n", "/data/sp ace/t.mtl");
    BaMaterial skin;
    // The folder with a blank is passed explicitly, because library() always sets "/data/skins".
    BaWFMaterialToMaterial(skin, *lib.find("skin"), 1, BtStr("/data/sp ace"));
    BaMDModel d;
    d.addMaterial(skin);
    ScratchDir dir;
    const std::string target = dir.file("t.mdl");
    BtGlobalMessages.clear();
    EXPECT_FALSE(d.save(target.c_str()));
    const Msgs texts = messageTexts(BtGlobalMessages);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(),
              "TEXTURE NAME \"/data/sp ace/tex.png\" of MATERIAL \"skin\" cannot be written: TEXTURE names cannot "
              "contain spaces.");
    // The refused save leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(target));
    BtGlobalMessages.clear();
}

// An OBJ file in a folder reached through a link ("link" leads to real/proj/obj): its
// material library and the library's maps, named with a ".." that climbs out of the link,
// are found where the system finds them.
TEST_F(WfImportMaterial, NamesClimbOutOfALinkedFolderAsTheSystemDoes) {
    namespace fs = std::filesystem;
    ScratchDir dir;
    fs::create_directories(dir.file("real/proj/obj"));
    fs::create_directories(dir.file("real/proj/mats"));
    // The link target is relative, so it resolves from the scratch directory, which holds both
    // "real" and "link".
    fs::create_directory_symlink("real/proj/obj", dir.file("link"));
    std::ofstream(dir.file("real/proj/mats/m.mtl")) << "newmtl red\nKd 1 0 0\nmap_Kd ../mats/red.png\n";
    std::ofstream(dir.file("real/proj/mats/red.png")) << "x";
    std::ofstream(dir.file("real/proj/obj/m.obj")) << "mtllib ../mats/m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n";
    BaWFObjFile file;
    BtMessageList list;
    file.read(dir.file("link/m.obj").c_str(), list);
    EXPECT_FALSE(BtHasError(list));
    ASSERT_NE(file.library.find("red"), nullptr);
    std::error_code error;
    const BtStr map = BaWFResolveMapPath(BtStr("../mats/red.png"), file.library.directory);
    EXPECT_TRUE(fs::equivalent(map.c_str(), dir.file("real/proj/mats/red.png"), error)) << map.c_str();
    // From link, "../.." climbs from real/proj/obj to real, then proj/mats leads to the map. Taken
    // lexically, link/../.. would end above the scratch directory, so ".." must be applied after
    // following the link.
    EXPECT_TRUE(fs::equivalent(BaWFResolveMapPath(BtStr("../../proj/mats/red.png"), BtStr(dir.file("link").c_str())).c_str(),
                               dir.file("real/proj/mats/red.png"), error));
}

TEST_F(WfImportMaterial, MapPaths) {
    // The last argument 1 overwrites any existing value. Both variables are unset at the end;
    // EXPECT failures do not return early, so the unset still runs.
    setenv("WF_TEST_MAPS", "/maps/", 1);
    setenv("WF_TEST_REL", "rel", 1);
    struct Case {
        const char* name;
        const char* base;
        const char* expected;
    };
    // An absolute variable value replaces the base, a relative one is joined to it, and an unset
    // name is kept literally. In these cases backslashes become separators only in names without a
    // forward slash; "a/b\\c.png" keeps its backslash.
    const Case cases[] = {
        {"tex.png", "/data/skins", "/data/skins/tex.png"},
        {"tex.png", "/data/skins/", "/data/skins/tex.png"},
        {"./sub/../tex.png", "/data/skins", "/data/skins/tex.png"},
        {"../x/tex.png", "/data/skins", "/data/x/tex.png"},
        {".\\wal67ar_small.jpg", "/data/skins", "/data/skins/wal67ar_small.jpg"},
        {"maps\\sub\\t.png", "/data/skins", "/data/skins/maps/sub/t.png"},
        {"a/b\\c.png", "/data/skins", "/data/skins/a/b\\c.png"},
        // A place on a drive or share of the machine that wrote the library: the file is
        // looked for by its own name beside the library.
        {"C:\\textures\\skin.png", "/data/skins", "/data/skins/skin.png"},
        {"d:/art/skin.png", "/data/skins", "/data/skins/skin.png"},
        {"\\\\server\\share\\skin.png", "/data/skins", "/data/skins/skin.png"},
        {"C:\\textures\\skin.png", nullptr, "skin.png"},
        {"$WF_TEST_MAPS/tex.png", "/data/skins", "/maps/tex.png"},
        {"$WF_TEST_REL/tex.png", "/data/skins", "/data/skins/rel/tex.png"},
        {"$WF_TEST_UNSET_NAME/tex.png", "/data/skins", "/data/skins/$WF_TEST_UNSET_NAME/tex.png"},
        {"/abs/tex.png", "/data/skins", "/abs/tex.png"},
        {"tex.png", nullptr, "tex.png"},
        // Climbing above the root stays at the root, as the system takes "/..".
        {"../../textures/y.png", "/data", "/textures/y.png"},
        {"x/../../../t.png", "/data", "/t.png"},
        {"../..", "/data", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BtStr got = BaWFResolveMapPath(BtStr(c.name), c.base ? BtStr(c.base) : BtStr());
        EXPECT_EQ(std::string(got.c_str()), c.expected);
    }
    // A null name resolves to null whatever the base.
    EXPECT_TRUE(BaWFResolveMapPath(BtStr(), BtStr("/x")).isNull());
    unsetenv("WF_TEST_MAPS");
    unsetenv("WF_TEST_REL");
}

TEST_F(WfImportMaterial, RealLibraryShininessAsWritten) {
    BaWFObjFile file;
    BtMessageList list;
    ASSERT_TRUE(BaWFReadMtl(file.library, dataPath("assimp/OBJ/cube_usemtl.mtl").c_str(), list));
    // The library file's Ns 200 is read unscaled.
    EXPECT_EQ(file.library.find("mtl")->shininess.get(), 200.0f);
    const int id = target.materialId(file, BtStr("mtl"));
    // materialId returns the id under which the converted material can be found; neither material
    // here gets an alpha attribute.
    EXPECT_EQ(attributes(*model.findMaterial(id)), "2:1,1,1 3:0.05,0.05,0.05 1:1,1,1 4:200 ");
    target.materialId(file, BtStr("mtl2"));
    EXPECT_EQ(attributes(*model.findMaterial("mtl2")), "2:1,1,1 3:0.375,0.375,0.375 1:1,1,1 4:16 ");
}

}  // namespace
