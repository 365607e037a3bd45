// One texture held by several materials: two materials of one model, two copies of one model,
// two names of one file (skin.ppm and ./skin.ppm) and two models in two folders that reach one
// file. Whatever the texture holds for its holders (the alpha-override image it was read with,
// its name label, the frame it is at, the unit and frame bound), each material draws, binds and
// writes what it asked for, in either order of reading.
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl/gl_extensions.h"
#include "gl/image_file.h"
#include "gl/tests/support/test_files.h"
#include "gl/texture.h"
#include "gl/texture_registry.h"
#include "modeldata/md_records.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/tests/gl_drawing_support.h"
#include "toolkit/message_list.h"

namespace {

// A 2 x 2 picture written byte by byte: P6 of one colour (0xRRGGBB), or P5 of one grey.
void HolderPicture(const std::string& path, unsigned rgb, bool grey = false) {
    std::ofstream out(path, std::ios::binary);
    out << (grey ? "P5" : "P6") << "\n2 2\n255\n";
    for (int i = 0; i < 4; ++i) {
        if (grey)
            out << char(rgb & 0xff);
        else
            out << char((rgb >> 16) & 0xff) << char((rgb >> 8) & 0xff) << char(rgb & 0xff);
    }
    ASSERT_TRUE(out.good()) << path;
}

struct HolderMaterial {
    const char* name;
    const char* texture;
    const char* alpha;  // "" for none
};

// A model of one body and the materials, each with one plane texture.
std::string HolderModel(const std::vector<HolderMaterial>& materials) {
    std::string text =
        "Zan Graphic Model File\nv2.00\nBODY {\n  NAME: box\n  ID: 1\n  COORDINATE_SYSTEM {\n"
        "    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n";
    for (const HolderMaterial& m : materials) {
        text += std::string("MATERIAL {\n  NAME: ") + m.name + "\n  TEXTURE {\n    NAME: " + m.texture + "\n";
        if (*m.alpha) text += std::string("    ALPHA_OVERRIDE_IMAGE: ") + m.alpha + "\n";
        text += "  }\n}\n";
    }
    return text;
}

// The TEXTURE NAME and ALPHA_OVERRIDE_IMAGE lines of a written model, in order, trimmed.
std::vector<std::string> WrittenNames(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        line = line.substr(start);
        if (line.rfind("NAME: ", 0) == 0 || line.rfind("ALPHA_OVERRIDE_IMAGE: ", 0) == 0) names.push_back(line);
    }
    return names;
}

class SharedTextureHolders : public scenetest::GLDrawingTest {
protected:
    void SetUp() override {
        GLDrawingTest::SetUp();
        BtGlobalMessages.clear();
        BgTextureRegistry::clear();
        for (const char* d : {"A", "B", "A/frames"}) ASSERT_EQ(mkdir(dir.file(d).c_str(), 0700), 0) << d;
        HolderPicture(dir.file("A/skin.ppm"), 0x3366cc);
        HolderPicture(dir.file("A/mask.pgm"), 0x40, true);
        HolderPicture(dir.file("B/half.pgm"), 0x80, true);
        HolderPicture(dir.file("A/frames/walk1.ppm"), 0xff0000);
        HolderPicture(dir.file("A/frames/walk2.ppm"), 0x00ff00);
    }
    void TearDown() override {
        if (gl) {
            BagMaterial::releaseCurrent();
            BgTextureRegistry::unbindAll();
        }
        BgTextureRegistry::clear();
        BtGlobalMessages.clear();
        GLDrawingTest::TearDown();
    }
    std::unique_ptr<BagModel> Read(const std::string& name, const std::vector<HolderMaterial>& materials) {
        const std::string path = dir.file(name);
        std::ofstream(path) << HolderModel(materials);
        auto model = std::make_unique<BagModel>();
        EXPECT_TRUE(model->read(path.c_str())) << name;
        return model;
    }
    BgTestScratchDir dir;
};

// The alpha of the first texel and the colour (0xRRGGBB) of the picture a material shows.
struct Shown {
    int alpha;
    unsigned colour;
    bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << "alpha " << s.alpha << " colour " << std::hex << s.colour << std::dec;
}
Shown ShownBy(const BagMaterial* m) {
    const BgTexture* t = m ? m->shownTexture(0) : nullptr;
    if (!t || !t->pixels || t->components < 3) return {-1, 0xffffffffu};
    return {BgImageFile::alphaAt(t->pixels, t->width, t->height, t->components, 0, 0),
            unsigned(t->pixels[0]) << 16 | unsigned(t->pixels[1]) << 8 | unsigned(t->pixels[2])};
}

// A/arm.mdl names skin.ppm masked by mask.pgm and ./skin.ppm bare; B/leg.mdl reaches the same
// file as ../A/skin.ppm, bare and masked by its own half.pgm; a copy of A's model is read too.
// Each material shows the picture with the alpha it asked for, binds it when applied, and each
// model writes its own names, whichever model was read first (each read sets the texture's
// name label again).
TEST_F(SharedTextureHolders, EachMaterialShowsBindsAndWritesWhatItAskedFor) {
    if (!gl) GTEST_SKIP();
    for (bool aFirst : {true, false}) {
        SCOPED_TRACE(aFirst ? "A read first" : "B read first");
        BgTextureRegistry::clear();
        auto readA = [&] {
            return Read("A/arm.mdl", {{"masked", "skin.ppm", "mask.pgm"}, {"bare", "./skin.ppm", ""}});
        };
        auto readB = [&] {
            return Read("B/leg.mdl", {{"bare", "../A/skin.ppm", ""}, {"half", "../A/skin.ppm", "half.pgm"}});
        };
        std::unique_ptr<BagModel> a, b;
        if (aFirst) {
            a = readA();
            b = readB();
        } else {
            b = readB();
            a = readA();
        }
        std::unique_ptr<BagModel> copy = readA();
        EXPECT_FALSE(BtGlobalMessages.hasMessages());
        const BagMaterial* holders[] = {a->material(1), a->material(2),    b->material(1),
                                        b->material(2), copy->material(1), copy->material(2)};
        const Shown asked[] = {{0x40, 0x3366cc}, {255, 0x3366cc},  {255, 0x3366cc},
                               {0x80, 0x3366cc}, {0x40, 0x3366cc}, {255, 0x3366cc}};
        const bool transparent[] = {true, false, false, true, true, false};
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            ASSERT_NE(holders[i], nullptr);
            EXPECT_EQ(ShownBy(holders[i]), asked[i]);
            EXPECT_EQ(holders[i]->transparent, transparent[i]);
        }
        // One file, one mask: one texture.
        EXPECT_EQ(a->material(2)->textures.data[0], b->material(1)->textures.data[0]);
        EXPECT_EQ(a->material(1)->textures.data[0], copy->material(1)->textures.data[0]);

        // Applied in turn, each binds its own texture on unit 0.
        for (BagModel* m : {a.get(), b.get(), copy.get()}) m->buildDisplayLists();
        for (const BagMaterial* h : holders) {
            BagMaterial::releaseCurrent();
            const_cast<BagMaterial*>(h)->apply();
            GLint bound = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            EXPECT_EQ(BgTextureRegistry::boundTexture(0), h->textures.data[0]);
            EXPECT_EQ(bound, h->textures.data[0]->glName);
        }
        BagMaterial::releaseCurrent();

        // Written beside itself, each model names the files as it read them.
        ASSERT_TRUE(a->save(dir.file("A/out.mdl").c_str()));
        ASSERT_TRUE(b->save(dir.file("B/out.mdl").c_str()));
        EXPECT_EQ(WrittenNames(dir.file("A/out.mdl")),
                  (std::vector<std::string>{"NAME: box", "NAME: masked", "NAME: skin.ppm",
                                            "ALPHA_OVERRIDE_IMAGE: mask.pgm", "NAME: bare", "NAME: ./skin.ppm"}));
        EXPECT_EQ(WrittenNames(dir.file("B/out.mdl")),
                  (std::vector<std::string>{"NAME: box", "NAME: bare", "NAME: ../A/skin.ppm", "NAME: half",
                                            "NAME: ../A/skin.ppm", "ALPHA_OVERRIDE_IMAGE: half.pgm"}));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// A sequence named masked and bare, by two names of its folder and from another folder: each
// material shows its own frame (its choice, else the sequence's own current frame) with its
// own alpha, and binds that frame.
TEST_F(SharedTextureHolders, SequenceFramesAndMasksPerMaterial) {
    if (!gl) GTEST_SKIP();
    std::unique_ptr<BagModel> a =
        Read("A/arm.mdl", {{"masked", "frames/walk%N.ppm", "mask.pgm"}, {"bare", "./frames/walk%N.ppm", ""}});
    std::unique_ptr<BagModel> b = Read("B/leg.mdl", {{"bare", "../A/frames/walk%N.ppm", ""}});
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    BagMaterial* masked = a->material(1);
    BagMaterial* bare = a->material(2);
    BagMaterial* other = b->material(1);
    BgTexture* sequence = bare->textures.data[0];
    ASSERT_EQ(sequence->frames.count, 2);
    EXPECT_EQ(other->textures.data[0], sequence);
    EXPECT_NE(masked->textures.data[0], sequence);

    masked->chooseTextureFrame(0, 2);
    bare->chooseTextureFrame(0, 1);
    sequence->setCurrentFrame(1);
    EXPECT_EQ(ShownBy(masked), (Shown{0x40, 0x00ff00}));
    EXPECT_EQ(ShownBy(bare), (Shown{255, 0xff0000}));
    EXPECT_EQ(ShownBy(other), (Shown{255, 0x00ff00})) << "no choice: the sequence's own frame";
    for (BagModel* m : {a.get(), b.get()}) m->buildDisplayLists();
    for (BagMaterial* h : {masked, bare, other}) {
        BagMaterial::releaseCurrent();
        h->apply();
        EXPECT_EQ(BgTextureRegistry::boundTexture(0), h->shownTexture(0));
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A material given a masked texture by hand (addTexture), as a tool that builds materials
// from others' textures does, shares it with the material that read it: written into a model
// description and read back, it shows the masked picture too, for an image and a sequence,
// whichever material bound the texture last.
TEST_F(SharedTextureHolders, ATextureGivenByHandIsWrittenWithItsMask) {
    if (!gl) GTEST_SKIP();
    std::unique_ptr<BagModel> a =
        Read("A/arm.mdl", {{"masked", "skin.ppm", "mask.pgm"}, {"walk", "frames/walk%N.ppm", "mask.pgm"}});
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        BgTexture* texture = a->material(id)->textures.data[0];
        BagMaterial byHand;
        byHand.name = "byHand";
        byHand.addTexture(texture);
        ASSERT_EQ(ShownBy(&byHand), ShownBy(a->material(id)));
        // Another material holds the texture second and binds it on unit 1.
        BagMaterial second;
        second.addTexture(a->material(3 - id)->textures.data[0]);
        second.addTexture(texture);
        second.buildDisplayList();
        second.apply();
        BagMaterial::releaseCurrent();
        BaMDMaterial stored;
        byHand.storeTo(stored);
        ASSERT_EQ(stored.textures.count, 1);
        BagMaterial back(stored, 1);
        EXPECT_FALSE(BtGlobalMessages.hasMessages());
        EXPECT_EQ(back.textures.data[0], byHand.textures.data[0]);
        EXPECT_EQ(ShownBy(&back).alpha, 0x40);
        EXPECT_TRUE(back.transparent);
    }
}

// skin.ppm and the frames of walk%N.ppm, held by A's model, a copy of it and B's model (which
// reaches them from its own folder), are re-saved: each model reports the change until it
// takes the files itself, whatever another holder of the textures took.
TEST_F(SharedTextureHolders, EachModelReportsChangedFilesUntilItTakesThem) {
    if (!gl) GTEST_SKIP();
    const std::vector<HolderMaterial> aMaterials = {{"skin", "skin.ppm", ""}, {"walk", "frames/walk%N.ppm", ""}};
    const std::vector<HolderMaterial> bMaterials = {{"skin", "../A/skin.ppm", ""},
                                                    {"walk", "../A/frames/walk%N.ppm", ""}};
    struct Change {
        const char* what;
        const char* file;
    } changes[] = {{"the image re-saved", "A/skin.ppm"}, {"a frame re-saved", "A/frames/walk2.ppm"}};
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        BgTextureRegistry::clear();
        std::unique_ptr<BagModel> a = Read("A/arm.mdl", aMaterials);
        std::unique_ptr<BagModel> copy = Read("A/arm.mdl", aMaterials);
        std::unique_ptr<BagModel> b = Read("B/leg.mdl", bMaterials);
        EXPECT_FALSE(BtGlobalMessages.hasMessages());
        ASSERT_EQ(a->material(1)->textures.data[0], b->material(1)->textures.data[0]);
        ASSERT_EQ(a->material(2)->textures.data[0], copy->material(2)->textures.data[0]);
        for (BagModel* m : {a.get(), copy.get(), b.get()}) EXPECT_FALSE(m->texturesHaveChanged());

        // Re-saved with another picture of another size.
        std::ofstream(dir.file(c.file), std::ios::binary) << "P6\n3 1\n255\n" << std::string(9, char(0x20));
        for (BagModel* m : {a.get(), copy.get(), b.get()}) EXPECT_TRUE(m->texturesHaveChanged());
        a->updateTextureTimes();
        EXPECT_FALSE(a->texturesHaveChanged());
        EXPECT_TRUE(copy->texturesHaveChanged()) << "the copy has not taken the new file";
        EXPECT_TRUE(b->texturesHaveChanged()) << "B has not taken the new file";
        b->updateTextureTimes();
        EXPECT_FALSE(b->texturesHaveChanged());
        EXPECT_TRUE(copy->texturesHaveChanged());
        copy->updateTextureTimes();
        for (BagModel* m : {a.get(), copy.get(), b.get()}) EXPECT_FALSE(m->texturesHaveChanged());
        // The picture is put back for the next row.
        HolderPicture(dir.file(c.file), std::string(c.file) == "A/skin.ppm" ? 0x3366cc : 0x00ff00);
    }
}

}  // namespace
