// A model's textures are the files it read: a picture re-saved within one second, the same
// name read from another working folder, a sequence's frames and a sphere map changed, a
// backup renamed back, an image that failed to load made whole, and a model in a folder
// whose name holds "$" (read as named, and written back only where the name reads back).
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "gl/texture.h"
#include "gl/texture_registry.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/tests/scene_images_support.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/env_var_test_util.h"
#include "toolkit/tests/test_temp_dir.h"

namespace {

namespace fst = std::filesystem;

constexpr time_t kModelSecond = 1500000000;

void ModelTexSetTime(const std::string& path, time_t second, long nanoseconds) {
    const struct timespec times[2] = {{second, nanoseconds}, {second, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A model of one body and one material "skin" with one texture of that type.
std::string ModelTexText(const std::string& name, const std::string& alpha = "", const char* type = "2D_DECAL") {
    std::string text =
        "Zan Graphic Model File\nv2.00\nBODY {\n  NAME: box\n  ID: 1\n  COORDINATE_SYSTEM {\n"
        "    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n"
        "MATERIAL {\n  NAME: skin\n  DIFFUSE: 1 1 1\n  TEXTURE {\n    NAME: " +
        name + "\n";
    if (!alpha.empty()) text += "    ALPHA_OVERRIDE_IMAGE: " + alpha + "\n";
    return text + "    TYPE: " + type + "\n  }\n}\n";
}

void ModelTexWrite(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The first texture of the first material; null when there is none.
BgTexture* ModelTexFirst(const BagModel& m) {
    for (int i = 0; i < m.materials.count; ++i)
        if (m.materials.data[i] && m.materials.data[i]->textures.count > 0) return m.materials.data[i]->textures.data[0];
    return nullptr;
}

unsigned ModelTexColour(const BgTexture* t) {
    if (!t || !t->pixels || t->components < 3) return 0xffffffffu;
    return unsigned(t->pixels[0]) << 16 | unsigned(t->pixels[1]) << 8 | unsigned(t->pixels[2]);
}

std::string ModelTexMessages() {
    std::string out;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
        out = std::string(m->isError() ? "E:" : "W:") + m->text().c_str() + "\n" + out;
    BtGlobalMessages.clear();
    return out;
}

class ModelTextureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = fst::canonical(TestMakeScratchDir("scene_texfiles_")).string();
        char here[PATH_MAX];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        cwd = here;
        BtGlobalMessages.clear();
        BgTextureRegistry::clear();
    }
    void TearDown() override {
        EXPECT_EQ(chdir(cwd.c_str()), 0);
        BgTextureRegistry::clear();
        BtGlobalMessages.clear();
        std::error_code ignored;
        fst::remove_all(root, ignored);
    }
    std::string at(const std::string& name) const { return root + "/" + name; }

    std::string root, cwd;
};

}  // namespace

// tint.ppm re-saved with another picture of its size 0.6 s later in the same second: the
// first model reports it, a new read of the model draws the new picture, and after
// updateTextureTimes the first model reports nothing.
TEST_F(ModelTextureFiles, APictureReSavedWithinTheSecondIsSeen) {
    ModelTexWrite(at("arm.mdl"), ModelTexText("tint.ppm"));
    ASSERT_TRUE(scenetest::writeImage(at("tint.ppm"), 2, 2, 0xff0000));
    ModelTexSetTime(at("tint.ppm"), kModelSecond, 100000000);
    BagModel first;
    ASSERT_TRUE(first.read(at("arm.mdl").c_str())) << ModelTexMessages();
    ASSERT_EQ(ModelTexColour(ModelTexFirst(first)), 0xff0000u);
    EXPECT_FALSE(first.texturesHaveChanged());

    ASSERT_TRUE(scenetest::writeImage(at("tint.ppm"), 2, 2, 0x00ff00));
    ModelTexSetTime(at("tint.ppm"), kModelSecond, 700000000);
    EXPECT_TRUE(first.texturesHaveChanged());
    BagModel second;
    ASSERT_TRUE(second.read(at("arm.mdl").c_str())) << ModelTexMessages();
    EXPECT_EQ(ModelTexColour(ModelTexFirst(second)), 0x00ff00u);
    first.updateTextureTimes();
    EXPECT_FALSE(first.texturesHaveChanged());
    EXPECT_EQ(ModelTexMessages(), "");
}

// Folders A and B each hold arm.mdl naming sub/skin.ppm, other pictures of other sizes
// stamped to one second: read from each folder in turn, each model has its own picture.
TEST_F(ModelTextureFiles, TheSameNameReadFromAnotherFolderIsAnotherPicture) {
    const unsigned colours[] = {0xff0000, 0x0000ff};
    const int widths[] = {2, 3};
    const char* folders[] = {"A", "B"};
    for (int i = 0; i < 2; ++i) {
        fst::create_directories(at(std::string(folders[i]) + "/sub"));
        ModelTexWrite(at(std::string(folders[i]) + "/arm.mdl"), ModelTexText("sub/skin.ppm"));
        const std::string image = at(std::string(folders[i]) + "/sub/skin.ppm");
        ASSERT_TRUE(scenetest::writeImage(image, widths[i], 1, colours[i]));
        ModelTexSetTime(image, kModelSecond, 0);
    }
    BagModel models[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(chdir(at(folders[i]).c_str()), 0);
        ASSERT_TRUE(models[i].read("arm.mdl")) << ModelTexMessages();
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(folders[i]);
        const BgTexture* t = ModelTexFirst(models[i]);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, widths[i]);
        EXPECT_EQ(ModelTexColour(t), colours[i]);
        EXPECT_FALSE(models[i].texturesHaveChanged());
    }
    EXPECT_EQ(ModelTexMessages(), "");
}

// A sequence's frames and a sphere map: a frame re-saved or added and the sphere map
// touched are reported, and updateTextureTimes takes every kind's files as they are.
TEST_F(ModelTextureFiles, SequencesAndSphereMapsReportTheirFilesAndTakeThem) {
    fst::create_directories(at("walk"));
    for (const char* f : {"walk/walk1.ppm", "walk/walk2.ppm", "env.ppm"}) {
        ASSERT_TRUE(scenetest::writeImage(at(f), 2, 2, 0x102030));
        ModelTexSetTime(at(f), kModelSecond, 100000000);
    }
    struct Case {
        const char* label;
        std::string model;
        void (*change)(const std::string& root);
        int framesAfter;  // in a new read of the model; 0 for a texture without frames
    } cases[] = {
        {"a frame re-saved", ModelTexText("walk/walk%N.ppm"),
         [](const std::string& r) {
             ASSERT_TRUE(scenetest::writeImage(r + "/walk/walk2.ppm", 2, 2, 0x405060));
             ModelTexSetTime(r + "/walk/walk2.ppm", kModelSecond, 700000000);
         },
         2},
        {"a frame added", ModelTexText("walk/walk%N.ppm"),
         [](const std::string& r) { ASSERT_TRUE(scenetest::writeImage(r + "/walk/walk3.ppm", 2, 2, 0x708090)); }, 3},
        {"a sphere map touched", ModelTexText("env.ppm", "", "2D_ENV"),
         [](const std::string& r) { ModelTexSetTime(r + "/env.ppm", kModelSecond, 900000000); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ModelTexWrite(at("arm.mdl"), c.model);
        BagModel m;
        ASSERT_TRUE(m.read(at("arm.mdl").c_str())) << ModelTexMessages();
        EXPECT_FALSE(m.texturesHaveChanged());
        c.change(root);
        EXPECT_TRUE(m.texturesHaveChanged());
        BagModel again;
        ASSERT_TRUE(again.read(at("arm.mdl").c_str())) << ModelTexMessages();
        ASSERT_NE(ModelTexFirst(again), nullptr);
        EXPECT_NE(ModelTexFirst(again), ModelTexFirst(m));
        EXPECT_EQ(ModelTexFirst(again)->frames.count, c.framesAfter);
        m.updateTextureTimes();
        EXPECT_FALSE(m.texturesHaveChanged());
    }
    EXPECT_EQ(ModelTexMessages(), "");
}

// A painter's save replaces the file by another renamed over it, the first model takes the new
// file as it is (updateTextureTimes), and the save is undone by renaming the backup back: the
// registry gives a model read now the texture read from that very file, and the model reports
// nothing, however often it is read again. The first model reports the change from the file
// it took. For an image and for a frame of a sequence.
TEST_F(ModelTextureFiles, ABackupRenamedBackIsTheFileAModelReadNowTook) {
    fst::create_directories(at("walk"));
    struct Case {
        const char* label;
        const char* name;
        const char* file;
    } cases[] = {{"an image", "skin.ppm", "skin.ppm"}, {"a frame", "walk/walk%N.ppm", "walk/walk2.ppm"}};
    ASSERT_TRUE(scenetest::writeImage(at("walk/walk1.ppm"), 2, 2, 0x102030));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BgTextureRegistry::clear();
        ModelTexWrite(at("arm.mdl"), ModelTexText(c.name));
        const std::string file = at(c.file), backup = file + ".bak";
        ASSERT_TRUE(scenetest::writeImage(file, 2, 2, 0xff0000));
        BagModel first;
        ASSERT_TRUE(first.read(at("arm.mdl").c_str())) << ModelTexMessages();
        BgTexture* original = ModelTexFirst(first);
        ASSERT_NE(original, nullptr);

        ASSERT_EQ(rename(file.c_str(), backup.c_str()), 0);
        ASSERT_TRUE(scenetest::writeImage(file, 2, 2, 0x00ff00));
        EXPECT_TRUE(first.texturesHaveChanged());
        first.updateTextureTimes();
        EXPECT_FALSE(first.texturesHaveChanged());
        ASSERT_EQ(rename(backup.c_str(), file.c_str()), 0);
        EXPECT_TRUE(first.texturesHaveChanged());

        for (int read = 0; read < 2; ++read) {
            SCOPED_TRACE(read);
            BagModel now;
            ASSERT_TRUE(now.read(at("arm.mdl").c_str())) << ModelTexMessages();
            EXPECT_EQ(ModelTexFirst(now), original);
            EXPECT_FALSE(now.texturesHaveChanged());
        }
        const BgTexture* frame = original->frames.count > 0 ? original->frames.data[1] : original;
        EXPECT_EQ(ModelTexColour(frame), 0xff0000u);
    }
    EXPECT_EQ(ModelTexMessages(), "");
}

// A model read while an image it names is cut short (its save still under way), while a frame
// of its sequence is, or before the image exists, is drawn without it, with the warnings of
// the load. Once the file is whole (or there) the model reports the change, so that it is
// read again with the picture; taking the files as they are ends the report.
TEST_F(ModelTextureFiles, AnImageThatFailedIsReportedOnceItIsWhole) {
    fst::create_directories(at("walk"));
    ASSERT_TRUE(scenetest::writeImage(at("walk/walk1.ppm"), 4, 4, 0x102030));
    const auto cutShort = [](const std::string& path) {
        ASSERT_TRUE(scenetest::writeImage(path, 4, 4, 0xff0000));
        ASSERT_EQ(truncate(path.c_str(), fst::file_size(path) * 6 / 10), 0);
    };
    struct Case {
        const char* label;
        const char* name;
        const char* file;
        bool cut;  // else missing
    } cases[] = {
        {"an image cut short", "skin.ppm", "skin.ppm", true},
        {"a frame cut short", "walk/walk%N.ppm", "walk/walk2.ppm", true},
        {"an image not there yet", "later.ppm", "later.ppm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ModelTexWrite(at("arm.mdl"), ModelTexText(c.name));
        if (c.cut) cutShort(at(c.file));
        BagModel first;
        ASSERT_TRUE(first.read(at("arm.mdl").c_str()));
        EXPECT_EQ(ModelTexFirst(first), nullptr);
        EXPECT_NE(ModelTexMessages().find("W:Could not read texture.\n"), std::string::npos);
        EXPECT_FALSE(first.texturesHaveChanged());

        ASSERT_TRUE(scenetest::writeImage(at(c.file), 4, 4, 0xff0000));
        EXPECT_TRUE(first.texturesHaveChanged());
        BagModel again;
        ASSERT_TRUE(again.read(at("arm.mdl").c_str()));
        EXPECT_EQ(ModelTexMessages(), "");
        ASSERT_NE(ModelTexFirst(again), nullptr);
        EXPECT_FALSE(again.texturesHaveChanged());
        first.updateTextureTimes();
        EXPECT_FALSE(first.texturesHaveChanged());
    }
}

// A model in a folder whose name holds "$" (the variable set, or always set as HOME is)
// reads its texture and override by the names as the folder is named; written beside
// itself it names them as read, and into another folder, where the reader would expand the
// folder's "$", it is refused with nothing written.
TEST_F(ModelTextureFiles, AModelInAFolderNamedWithADollar) {
    EnvVar shot("SHOT", "12");
    const std::string home = root + "/home";
    EnvVar homeVar("HOME", home.c_str());
    fst::create_directories(at("o"));
    struct Case {
        const char* folder;
        const char* reference;
    } cases[] = {{"shots$SHOT", "$SHOT"}, {"my$HOME", "$HOME"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = at(c.folder);
        fst::create_directories(folder + "/sub");
        ModelTexWrite(folder + "/arm.mdl", ModelTexText("sub/skin.ppm", "sub/mask.ppm"));
        ASSERT_TRUE(scenetest::writeImage(folder + "/sub/skin.ppm", 2, 2, 0xff8000));
        ASSERT_TRUE(scenetest::writeImage(folder + "/sub/mask.ppm", 2, 2, 0x404040));
        ASSERT_EQ(chdir(root.c_str()), 0);
        BagModel m;
        ASSERT_TRUE(m.read((std::string(c.folder) + "/arm.mdl").c_str()));
        EXPECT_EQ(ModelTexMessages(), "");
        const BgTexture* t = ModelTexFirst(m);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->components, 4);
        EXPECT_EQ(t->pixels[3], 0x40);

        EXPECT_FALSE(m.save("o/b.mdl"));
        const std::string messages = ModelTexMessages();
        EXPECT_NE(messages.find(std::string("E:TEXTURE NAME \"../") + c.folder +
                                "/sub/skin.ppm\" of MATERIAL \"skin\" cannot be written: \"" + c.reference +
                                "\" would be read as a variable.\n"),
                  std::string::npos)
            << messages;
        EXPECT_FALSE(fst::exists(at("o/b.mdl")));
        ASSERT_TRUE(m.save((std::string(c.folder) + "/c.mdl").c_str())) << ModelTexMessages();
        BagModel back;
        ASSERT_TRUE(back.read((std::string(c.folder) + "/c.mdl").c_str()));
        EXPECT_EQ(ModelTexMessages(), "");
        EXPECT_EQ(ModelTexFirst(back), t);  // the same files: the same texture
    }
}
