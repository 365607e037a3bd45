// Textures through the OBJ export: each material's first texture into its library entry as
// the import reads it back (a decal as "map_Kd" with its alpha image as "map_d", an
// environment map as "refl"), image names that reach their images from any folder, the
// kinds the library has no place for named with their counts, and the textures back after
// a round trip through files.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/material.h"
#include "modeldata/model_data.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/env_var_test_util.h"
#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_export_model.h"
#include "wavefront/wf_mtl_writer.h"
#include "wavefront/wf_obj_writer.h"
#include "wavefront/wf_skin_import.h"

namespace wf_export_textures {

// Builds one texture of the given type and image name. The alpha image is set only when one is
// passed, so without it the field keeps its default. A unit of -1 is the default the round trip
// expects back; any other unit, such as material 8's 2, is what the export counts among the
// texture units it leaves out.
BaTexture texture(int type, const char* name, const char* alpha = nullptr, int unit = -1) {
    BaTexture t;
    t.type = type;
    t.fileName = name;
    if (alpha) t.alphaOverrideImage = alpha;
    t.unit = unit;
    return t;
}

// Builds a material with a white diffuse colour and the given textures in order, so the first one
// listed is the one the export puts into the entry. An emission colour is added only when passed.
// Cases 1 and 3 pass one, yet the warnings expect only one emission colour left out, so the black
// one of case 3 is not counted.
BaMaterial material(int id, const char* name, std::vector<BaTexture> textures, const BtFColor* emission = nullptr) {
    BaMaterial m;
    m.id = id;
    m.name = name;
    if (emission) *static_cast<BtFColor*>(m.addEmissionAttr()) = *emission;
    *static_cast<BtFColor*>(m.addDiffuseAttr()) = BtFColor(1, 1, 1);
    for (const BaTexture& t : textures) m.textures.append(t);
    return m;
}

// One triangle of the given material at height z; numVertices is set to match the three appended
// corners.
BaPolygon triangle(int materialId, float z) {
    BaPolygon p;
    p.materialId = materialId;
    for (const BtPoint& q : {BtPoint(0, 0, z), BtPoint(1, 0, z), BtPoint(0, 1, z)}) p.vertices.append(BaVertex(q));
    p.numVertices = 3;
    return p;
}

// Turns a null string into "(null)" so absent map names compare with the expected literals, since
// the case tables use nullptr or "(null)" for no map.
std::string text(const BtStr& s) {
    return s.isNull() ? std::string("(null)") : std::string(s.c_str());
}

// Each test starts from a root body and body 1, "torso", which every polygon is added to. The
// global messages are cleared at both ends so no test sees another's warnings.
class ExportTextures : public ::testing::Test {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        model.addRootBody();
        model.addBody(1, 0, "torso", BtCoordSystem::identity);
    }
    void TearDown() override { BtGlobalMessages.clear(); }

    // The library entry of the exported material of that name, or null when the export made none.
    const BaWFMaterial* entry(const char* name) const { return file.library.find(name); }

    BaModelData model;
    BaWFObjFile file;
};

// One material per case: what its entry's three map names are, and the warnings the export
// posts for all of them together.
TEST_F(ExportTextures, FirstTextureIntoTheEntryAndTheRestNamed) {
    // Gives the variable that material 4's image name refers to, so "$WFCONV_TEST_MAPS/v.png" is
    // expected to come out as "/data/env/v.png".
    EnvVar maps("WFCONV_TEST_MAPS", "/data/env");
    // A relative image name is expected made absolute against the working folder, with ".."
    // folded: "maps/../tex/rel.png" becomes here + "/tex/rel.png".
    const std::string here = std::filesystem::current_path().string();
    const BtFColor glow(1, 1, 1), black(0, 0, 0);
    struct Case {
        BaMaterial material;
        const char* textureMap;
        const char* alphaMap;
        const char* reflectionMap;
    };
    // The warning counts trace back to these rows. The cube map of 6, the "%N" sequence of 7, the
    // unit of 8, the second texture of 9 and the environment alpha image of 5 are one each. The
    // two unwritable names are the '#' in 10, which leaves that entry with no map, and the
    // trailing space on 11's alpha image, which drops only its alpha map.
    const std::vector<Case> cases = {
        {material(1, "skin", {texture(BaTexture::Decal2D, "/data/skin.png", "/data/skin_a.png")}, &glow),
         "/data/skin.png", "/data/skin_a.png", nullptr},
        {material(2, "chrome", {texture(BaTexture::Environment2D, "/data/env.png")}), nullptr, nullptr,
         "/data/env.png"},
        {material(3, "relative", {texture(BaTexture::Decal2D, "maps/../tex/rel.png")}, &black),
         nullptr /* below */, nullptr, nullptr},
        {material(4, "variable", {texture(BaTexture::Decal2D, "$WFCONV_TEST_MAPS/v.png")}), "/data/env/v.png",
         nullptr, nullptr},
        {material(5, "glass", {texture(BaTexture::Environment2D, "/data/sky.png", "/data/sky_a.png")}), nullptr,
         nullptr, "/data/sky.png"},
        {material(6, "cube", {texture(BaTexture::CubeEnvironment, "/data/cube.png")}), nullptr, nullptr, nullptr},
        {material(7, "flicker", {texture(BaTexture::Decal2D, "/data/frame%N.png")}), nullptr, nullptr, nullptr},
        {material(8, "unit", {texture(BaTexture::Decal2D, "/data/u.png", nullptr, 2)}), "/data/u.png", nullptr,
         nullptr},
        {material(9, "two",
                  {texture(BaTexture::Decal2D, "/data/a.png"), texture(BaTexture::Environment2D, "/data/b.png")}),
         "/data/a.png", nullptr, nullptr},
        {material(10, "comment", {texture(BaTexture::Decal2D, "/data/x #1.png")}), nullptr, nullptr, nullptr},
        {material(11, "badAlpha", {texture(BaTexture::Decal2D, "/data/d.png", "/data/d_a.png ")}), "/data/d.png",
         nullptr, nullptr},
        {material(12, "plain", {}), nullptr, nullptr, nullptr},
    };
    // Each triangle gets its own height, 0 to 11, so no two coincide.
    int z = 0;
    for (const Case& c : cases) {
        model.addMaterial(c.material);
        model.addPolygon(1, triangle(c.material.id, float(z++)));
    }
    BaWFExportModel(file, model, 0, 1.0f);
    // One warning per kind of thing left out, each with its count, in this order. They are taken
    // from the global list here, and the check after writing the library relies on that.
    EXPECT_EQ(mdio::TakeMessagesWithKinds(),
              (std::vector<std::string>{
                  "WARNING: The output holds no emission colours: 1 emission colours of the input are left out.",
                  "WARNING: The output holds no cube-map textures: 1 cube-map textures of the input are left out.",
                  "WARNING: The output holds no texture sequences: 1 texture sequences of the input are left out.",
                  "WARNING: The output holds no texture units: 1 texture units of the input are left out.",
                  "WARNING: The output holds one texture per material: 1 further textures of the input are left "
                  "out.",
                  "WARNING: The output holds no environment-map alpha images: 1 environment-map alpha images of "
                  "the input are left out.",
                  "WARNING: The output holds no image names that a material library cannot write: 2 image names "
                  "of the input are left out."}));
    for (const Case& c : cases) {
        const char* name = c.material.name.c_str();
        SCOPED_TRACE(name);
        const BaWFMaterial* e = entry(name);
        ASSERT_NE(e, nullptr);
        // The relative case is worked out at run time because it depends on the working folder.
        const std::string want = std::string(name) == "relative" ? here + "/tex/rel.png"
                                 : c.textureMap                  ? c.textureMap
                                                                 : "(null)";
        EXPECT_EQ(text(e->textureMap), want);
        EXPECT_EQ(text(e->alphaMap), c.alphaMap ? c.alphaMap : "(null)");
        EXPECT_EQ(text(e->reflectionMap), c.reflectionMap ? c.reflectionMap : "(null)");
    }
    // What the library holds, it writes: nothing it could not hold made it fail.
    std::ostringstream mtl;
    BaWFWriteMtlStream(file.library, mtl);
    EXPECT_TRUE(mtl);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// A model whose materials hold nothing the library lacks: no word about materials.
TEST_F(ExportTextures, EverythingCarriedPostsNothing) {
    // A decal with its alpha image and a plain environment map are both things an entry holds, and
    // no emission colour is passed, so nothing is left out.
    model.addMaterial(material(1, "skin", {texture(BaTexture::Decal2D, "/data/skin.png", "/data/skin_a.png")}));
    model.addMaterial(material(2, "chrome", {texture(BaTexture::Environment2D, "/data/env.png")}));
    model.addPolygon(1, triangle(1, 0));
    model.addPolygon(1, triangle(2, 1));
    model.addPolygon(1, triangle(7, 2));  // no such material: the export's default, of no texture
    BaWFExportModel(file, model, 0, 1.0f);
    EXPECT_FALSE(BtGlobalMessages.hasMessages()) << messagesText(BtGlobalMessages);
}

// Exported, written beside each other and imported as a skin: the decal with its alpha
// image and the environment map come back as they were, under names that reach the same
// images (a relative one made absolute against the working folder).
TEST_F(ExportTextures, TexturesBackAfterARoundTripThroughFiles) {
    const std::string here = std::filesystem::current_path().string();
    // The names are absolute except "near.png", which is expected back as here + "/near.png".
    // Material 4's names hold spaces inside them, and unlike a trailing space these are expected
    // to come back intact.
    model.addMaterial(material(1, "skin", {texture(BaTexture::Decal2D, "/data/maps/skin.png", "/data/maps/skin_a.png")}));
    model.addMaterial(material(2, "chrome", {texture(BaTexture::Environment2D, "/data/maps/env.png")}));
    model.addMaterial(material(3, "near", {texture(BaTexture::Decal2D, "near.png")}));
    model.addMaterial(material(4, "blank", {texture(BaTexture::Decal2D, "/data/my maps/b.png", "/data/my maps/b a.png")}));
    // Only material 1's triangle carries texture coordinate pairs, one per corner.
    BaTexturedPolygon tp(triangle(1, 0), BtDArray<BaTextureCoords>());
    for (const BaTextureCoords& uv : {BaTextureCoords(0, 0), BaTextureCoords(1, 0), BaTextureCoords(0, 1)})
        tp.textureCoords.append(uv);
    model.addTexturedPolygon(1, tp);
    for (int id : {2, 3, 4}) model.addPolygon(1, triangle(id, float(id)));

    ScratchDir dir;
    BaWFExportModel(file, model, 0, 1.0f);
    EXPECT_FALSE(BtGlobalMessages.hasMessages()) << messagesText(BtGlobalMessages);
    // The OBJ names its library by the bare file name, so the import finds it through the file
    // written beside it just below.
    file.mtllib = "tex.mtl";
    BtMessageList list;
    ASSERT_TRUE(BaWFWriteObjFile(file, BtStr(dir.file("tex.obj").c_str()), list)) << messagesText(list);
    ASSERT_TRUE(BaWFWriteMtl(file.library, dir.file("tex.mtl").c_str(), list)) << messagesText(list);

    BaModelData copy;
    copy.addRootBody();
    copy.addBody(1, 0, "torso", BtCoordSystem::identity);
    BaWFImportSkin(copy, BtStr(dir.file("tex.obj").c_str()), BtStr(), BtStr(""), BtStr(""), BtStr(""), 1.0f,
                   BtStr(""), nullptr, false, false);
    // Warnings are allowed here; only errors fail the check.
    EXPECT_FALSE(BtHasError(BtGlobalMessages)) << messagesText(BtGlobalMessages);
    struct Want {
        const char* material;
        int type;
        std::string name, alpha;
    };
    // Chrome's environment map had no alpha image, so "(null)" is expected for it. Each material
    // must also come back with exactly one texture, holding the default unit.
    const std::vector<Want> wants = {
        {"skin", BaTexture::Decal2D, "/data/maps/skin.png", "/data/maps/skin_a.png"},
        {"chrome", BaTexture::Environment2D, "/data/maps/env.png", "(null)"},
        {"near", BaTexture::Decal2D, here + "/near.png", "(null)"},
        {"blank", BaTexture::Decal2D, "/data/my maps/b.png", "/data/my maps/b a.png"},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.material);
        const BaMaterial* back = copy.findMaterial(w.material);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->textures.count, 1);
        const BaTexture& t = back->textures.data[0];
        EXPECT_EQ(t.type, w.type);
        EXPECT_EQ(t.unit, -1);
        EXPECT_EQ(text(t.fileName), w.name);
        EXPECT_EQ(text(t.alphaOverrideImage), w.alpha);
    }
}

}  // namespace wf_export_textures
