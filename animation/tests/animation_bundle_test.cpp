// Tests of the bundle of model, mapping, motion and scalings.
#include "animation/animation_bundle.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "animation/body_scaling.h"
#include "animation/tests/anim_test_util.h"
#include "mapping/mapping.h"
#include "mapping/motion.h"
#include "mapping/tests/mapping_test_util.h"
#include "modeldata/md_model.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/file.h"
#include "toolkit/file_replace.h"

namespace {

const std::string kData = VARNEL_TEST_DATA_DIR;

using animtest::messages;

std::string Read(const std::string& path) {
    return animtest::fileText(path);
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A small description, a mapping of one body, two frames and the scalings of a fixture.
struct Parts {
    BaMDModel model;
    BaMapping mapping;
    BaMotion motion{2, 2};
    BaBodyScalingSet scalings;
    Parts() {
        EXPECT_TRUE(mdio::ReadText(
            model, mdio::Doc("BODY {\n  NAME: hips\n  ID: 1\n  COORDINATE_SYSTEM {\n"
                             "    TRANSLATION: 0 1 0\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
                             "MATERIAL {\n  NAME: skin\n}\n")));
        auto* map = new BaUnlockedBodyMap();
        map->bodyId = 1;
        maptest::AppendDofs(*map, "tx:1 rz:2");
        mapping.adoptBodyMap(map);
        mapping.countSysVars();
        motion.frames.data[0]->data[0].value = 0.5f;
        motion.frames.data[1]->data[1].value = -1.25f;
    }
};

class AnimationBundleTest : public animtest::AnimTest {};

TEST_F(AnimationBundleTest, TheFourPartsInTurnWithEndLines) {
    Parts p;
    ASSERT_TRUE(p.scalings.load((kData + "/two_bodies.scl").c_str(), false));
    const std::string path = dir() + "/bundle.txt";
    BaWriteAnimationBundle(BtStr(path.c_str()), p.model, p.mapping, p.motion, p.scalings);
    EXPECT_EQ(messages(), std::vector<std::string>{});
    EXPECT_EQ(Read(path), Read(kData + "/bundle.golden"));
    EXPECT_EQ(Count(Read(path), "\nEND:\n"), 3u);
}

TEST_F(AnimationBundleTest, WithoutScalingsTheMotionEndsTheFile) {
    Parts p;
    const std::string path = dir() + "/bundle.txt";
    BaWriteAnimationBundle(BtStr(path.c_str()), p.model, p.mapping, p.motion, p.scalings);
    EXPECT_EQ(messages(), std::vector<std::string>{});
    const std::string text = Read(path);
    EXPECT_EQ(Count(text, "END:\n"), 2u);
    // The bundle without scalings is the golden one up to its last "END:" line.
    const std::string golden = Read(kData + "/bundle.golden");
    EXPECT_EQ(text, golden.substr(0, golden.rfind("END:\n")));
}

// An error an earlier, unrelated step left pending is not the bundle's: the bundle is
// written whole, and the caller's message stays the only one, still an error.
TEST_F(AnimationBundleTest, AnEarlierErrorIsNotTheBundles) {
    Parts p;
    ASSERT_TRUE(p.scalings.load((kData + "/two_bodies.scl").c_str(), false));
    const std::string path = dir() + "/bundle.txt";
    BtError("earlier failure");
    BaWriteAnimationBundle(BtStr(path.c_str()), p.model, p.mapping, p.motion, p.scalings);
    EXPECT_TRUE(BtHasGlobalError());
    EXPECT_EQ(messages(), std::vector<std::string>{"earlier failure"});
    EXPECT_EQ(Read(path), Read(kData + "/bundle.golden"));
}

TEST_F(AnimationBundleTest, AMissingDirectoryLeavesNoFile) {
    Parts p;
    const std::string path = dir() + "/missing/bundle.txt";
    BaWriteAnimationBundle(BtStr(path.c_str()), p.model, p.mapping, p.motion, p.scalings);
    std::vector<std::string> got = messages();
    BtGlobalMessages.clear();
    BtCheckWritable(path.c_str());
    EXPECT_EQ(got, messages());
    EXPECT_FALSE(got.empty());
    EXPECT_FALSE(std::ifstream(path).good());
}

// A part that cannot be written stops the bundle: its message, the bundle's, and the old
// file as it was.
TEST_F(AnimationBundleTest, AFailingPartLeavesTheOldFileAlone) {
    Parts p;
    const std::string path = dir() + "/bundle.txt";
    animtest::writeFile(path, "old contents\n");
    p.motion.fileKind = 7;
    BaWriteAnimationBundle(BtStr(path.c_str()), p.model, p.mapping, p.motion, p.scalings);
    std::vector<std::string> got = messages();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.front(), "Unable to write motion.");
    EXPECT_EQ(Read(path), "old contents\n");
    // Nothing else is left beside it.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

// A full disk met in any part stops the bundle with that part's own message, under the
// system's reason, and the old file stays: each write of the file fails in turn, until the
// bundle goes through whole.
TEST_F(AnimationBundleTest, AFullDiskIsReportedByThePartItStops) {
    Parts p;
    ASSERT_TRUE(p.scalings.load((kData + "/two_bodies.scl").c_str(), false));
    const std::string path = dir() + "/bundle.txt";
    std::vector<std::string> stopped;
    for (int nth = 1; nth < 10; ++nth) {
        BtGlobalMessages.clear();
        animtest::writeFile(path, "old contents\n");
        BtInjectReplaceFault(nth, ENOSPC);
        BaWriteAnimationBundle(BtStr(path.c_str()), p.model, p.mapping, p.motion, p.scalings);
        BtInjectReplaceFault(0, 0);
        const std::vector<std::string> got = messages();
        if (got.empty()) break;
        ASSERT_GE(got.size(), 2u) << nth;
        bool reason = false;
        for (const std::string& text : got) reason = reason || text.find(std::strerror(ENOSPC)) != std::string::npos;
        EXPECT_TRUE(reason) << nth;
        EXPECT_EQ(Read(path), "old contents\n") << nth;
        stopped.push_back(got.front());
    }
    EXPECT_EQ(stopped, (std::vector<std::string>{"Unable to write model.", "Unable to write mapping.", "Unable to write motion.",
                                                 "Unable to write scaling."}));
    EXPECT_EQ(Read(path), Read(kData + "/bundle.golden"));
}

}  // namespace

// A relative image name of the model is written to reach its file from the bundle's own
// folder, here one reached through a link.
TEST_F(AnimationBundleTest, ImageNamesReachTheirFilesFromTheBundlesFolder) {
    namespace fs = std::filesystem;
    fs::create_directories(dir() + "/q/m");
    fs::create_directories(dir() + "/q/deep");
    std::error_code error;
    fs::create_directory_symlink("q/deep", dir() + "/link", error);
    ASSERT_FALSE(error) << error.message();
    std::ofstream(dir() + "/q/m/tex.png") << "";
    std::ofstream(dir() + "/q/m/arm.mdl")
        << mdio::Doc("MATERIAL {\n  NAME: skin\n  TEXTURE {\n    NAME: tex.png\n  }\n}\n");
    // Loaded through a name relative to the working directory, so that the name stored
    // reaches the image only from there.
    struct BackToCwd {
        fs::path cwd = fs::current_path();
        ~BackToCwd() { fs::current_path(cwd); }
    } back;
    fs::current_path(dir());
    Parts p;
    ASSERT_TRUE(p.model.load("q/m/arm.mdl", false));
    const std::string folder = dir() + "/link";
    BaWriteAnimationBundle(BtStr((folder + "/bundle.txt").c_str()), p.model, p.mapping, p.motion, p.scalings);
    EXPECT_EQ(messages(), std::vector<std::string>{});
    const std::string text = Read(folder + "/bundle.txt");
    std::istringstream in(text.substr(0, text.find("END:\n")));
    BaMDModel read;
    ASSERT_TRUE(read.readWithHeader(in, BtStr(folder.c_str()), false)) << text;
    ASSERT_EQ(read.materials.count, 1);
    const BtStr& name = read.materials.data[0]->textures.data[0].name;
    EXPECT_TRUE(fs::exists(name.c_str()) && fs::equivalent(name.c_str(), dir() + "/q/m/tex.png")) << name.c_str();
}
