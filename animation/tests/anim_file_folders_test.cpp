// Compositions whose file names lead through linked folders and the data directory, saved
// into another folder than the one they were read from and read back there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "animation/anim_file.h"
#include "animation/tests/anim_test_util.h"
#include "toolkit/tests/env_var_test_util.h"

namespace anim_file_folders {

using animtest::fileText;
using animtest::messages;
using animtest::writeFile;
using animtest::written;

class AnimFileFolders : public animtest::AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        std::filesystem::create_directories(at("real"));
        std::filesystem::create_directories(at("out"));
        ASSERT_EQ(symlink(at("real").c_str(), at("link").c_str()), 0);
    }
};

// A composition read through a linked data directory, its sub-animation loaded, saved into
// another folder and read back there with an earlier error on the list: the same names,
// the data directory's written as its variable, and the sub-animation read again.
TEST_F(AnimFileFolders, SavedElsewhereReadsBackTheSameFiles) {
    EnvVar data("HALVO_DATA_DIR", at("link").c_str());
    EnvVar zan("ZAN_DATA_DIR", nullptr);
    writeFile(at("real/sub.anim"), std::string(animtest::kHeader) + "MOTION: " + at("real/arm.mot") + "\n");
    writeFile(at("real/top.anim"), std::string(animtest::kHeader) + "MODEL: " + at("link/arm.mdl") +
                                       "\nMAPPING: $HALVO_DATA_DIR/arm.map\nANIMATION: " + at("link/sub.anim") +
                                       "\nAUDIO {\n  OFFSET: 86400\n}\n");
    BtError("earlier");
    BaAnimData anim;
    anim.read(at("link/top.anim").c_str());
    ASSERT_EQ(anim.subAnimations.size(), 1u);
    const BaAnimData* held = anim.subAnimations[0].get();
    anim.loadSubAnimationFiles();
    EXPECT_EQ(messages(), std::vector<std::string>{"earlier"});
    ASSERT_EQ(anim.subAnimations.size(), 1u);
    EXPECT_EQ(anim.subAnimations[0].get(), held);  // read in place
    EXPECT_EQ(anim.frameOffset(), 86400);
    EXPECT_EQ(anim.mappingFile.name, BtStr(at("link/arm.map").c_str()));

    ASSERT_TRUE(anim.save(at("out/top.anim").c_str()));
    EXPECT_EQ(fileText(at("out/top.anim")), std::string(animtest::kHeader) +
                                                "MODEL: $HALVO_DATA_DIR/arm.mdl\nMAPPING: $HALVO_DATA_DIR/arm.map\n"
                                                "ANIMATION: $HALVO_DATA_DIR/sub.anim\nFRAME_OFFSET: 86400\n");
    BaAnimData back;
    back.read(at("out/top.anim").c_str());
    back.loadSubAnimationFiles();
    EXPECT_EQ(messages(), std::vector<std::string>{"earlier"});
    EXPECT_EQ(written(back), written(anim));
    EXPECT_EQ(back.frameOffset(), 86400);
    ASSERT_EQ(back.subAnimations.size(), 1u);
    EXPECT_EQ(back.subAnimations[0]->ownPath, BtStr(at("link/sub.anim").c_str()));
    EXPECT_EQ(back.subAnimations[0]->motionFile.name, BtStr(at("real/arm.mot").c_str()));
}

// A file name is written so that the reader's expansion of "$NAME" gives it back, in every
// place a path is written; one that cannot be is refused and the file is not replaced.
TEST_F(AnimFileFolders, FileNamesReadBackAsTheSameFile) {
    EnvVar data("HALVO_DATA_DIR", at("link").c_str());
    EnvVar zan("ZAN_DATA_DIR", nullptr);
    EnvVar home("HOME", at("real").c_str());
    EnvVar unset("VARNEL_UNSET_FOLDER", nullptr);
    using Set = std::function<void(BaAnimData&, const std::string&)>;
    struct Place {
        const char* name;
        Set set;
        std::function<BtStr(const BaAnimData&)> get;
    };
    const std::vector<Place> places = {
        {"MODEL", [](BaAnimData& a, const std::string& p) { a.setModelFile(p.c_str()); },
         [](const BaAnimData& a) { return a.modelFile.name; }},
        {"ANIMATION", [](BaAnimData& a, const std::string& p) { a.addSubAnimation()->ownPath = p.c_str(); },
         [](const BaAnimData& a) { return a.subAnimations.empty() ? BtStr() : a.subAnimations[0]->ownPath; }},
        {"AUDIO", [](BaAnimData& a, const std::string& p) { a.audio.file.name = p.c_str(); },
         [](const BaAnimData& a) { return a.audio.file.name; }},
        {"skin PATH",
         [](BaAnimData& a, const std::string& p) {
             a.kind = BaAnimData::KindAsf;
             BaASFSkin skin;
             skin.path.name = p.c_str();
             skin.name = "s";
             skin.link = "root";
             a.additionalSkins.push_back(skin);
         },
         [](const BaAnimData& a) { return a.additionalSkins.empty() ? BtStr() : a.additionalSkins[0].path.name; }},
    };
    struct Name {
        std::string path;
        bool writable;
    };
    const std::vector<Name> names = {
        {at("link/arm.x"), true},                     // as its variable
        {at("link") + "//arm.x", true},               // as it is: the variable's form loses a slash
        {"/tmp/$VARNEL_UNSET_FOLDER/arm.x", true},    // a reference to nothing expands to itself
        {"/tmp/a$HOME/arm.x", false},                 // would read back as another file
        {"$HALVO_DATA_DIR/arm.x", false},
    };
    for (const Place& place : places) {
        for (const Name& n : names) {
            SCOPED_TRACE(std::string(place.name) + " " + n.path);
            BtGlobalMessages.clear();
            writeFile(at("out/a.anim"), "old");
            BaAnimData anim;
            place.set(anim, n.path);
            BtError("earlier");
            const bool saved = anim.save(at("out/a.anim").c_str());
            EXPECT_EQ(saved, n.writable);
            if (!n.writable) {
                EXPECT_EQ(fileText(at("out/a.anim")), "old");
                const std::vector<std::string> got = messages();
                ASSERT_GE(got.size(), 2u);
                EXPECT_EQ(got.back(), "earlier");
                EXPECT_NE(std::find(got.begin(), got.end(),
                                    "The file name \"" + n.path + "\" cannot be written so that it reads back."),
                          got.end());
                continue;
            }
            EXPECT_EQ(messages(), std::vector<std::string>{"earlier"});
            BaAnimData back;
            back.read(at("out/a.anim").c_str());
            EXPECT_EQ(messages(), std::vector<std::string>{"earlier"});
            EXPECT_EQ(place.get(back), BtStr(n.path.c_str()));
        }
    }
}

}  // namespace anim_file_folders
