// Image names of a model moved by the operations through linked folders, ".." after a
// link, a variable that holds a relative folder, and working folders at other depths:
// every written name must reach the very file the first input named.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "animation/anim_data.h"
#include "animation/anim_record.h"
#include "modeldata/model_data.h"
#include "scene/model.h"
#include "tool/tests/run_varnel_support.h"
#include "toolkit/message_list.h"

namespace {

namespace fsl = std::filesystem;

std::string LinkedNamesReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void LinkedNamesWriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The device and inode a name reaches; {0, 0} when it reaches nothing.
std::pair<dev_t, ino_t> LinkedNamesFileId(const std::string& path) {
    struct stat s;
    if (stat(path.c_str(), &s) != 0) return {0, 0};
    return {s.st_dev, s.st_ino};
}

// The image names of a written description, each as its reader resolves it: "$TEXREL"
// expanded to `texRel`, a relative name joined to the folder of the file.
std::vector<std::pair<std::string, std::string>> LinkedNamesImages(const std::string& file, const std::string& texRel) {
    std::vector<std::pair<std::string, std::string>> names;
    std::istringstream in(LinkedNamesReadFile(file));
    std::string line;
    const std::string folder = fsl::path(file).parent_path().string();
    while (std::getline(in, line)) {
        for (const std::string tag : {"    NAME: ", "    ALPHA_OVERRIDE_IMAGE: "}) {
            if (line.rfind(tag, 0) != 0) continue;
            const std::string written = line.substr(tag.size());
            std::string resolved = written;
            if (resolved.rfind("$TEXREL", 0) == 0) resolved = texRel + resolved.substr(7);
            if (resolved[0] != '/') resolved = folder + "/" + resolved;
            names.emplace_back(written, resolved);
        }
    }
    return names;
}

const char kLinkedNamesModel[] =
    "Zan Graphic Model File\nv2.00\n"
    "BODY {\n  NAME: a\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 X Y Z\n  }\n"
    "  PARENT_NAME: GLOBAL\n}\n"
    "MATERIAL {\n  NAME: plain\n  TEXTURE {\n    NAME: tex.png\n    ALPHA_OVERRIDE_IMAGE: alpha.png\n  }\n}\n"
    "MATERIAL {\n  NAME: byvariable\n  TEXTURE {\n    NAME: $TEXREL/skin.png\n  }\n}\n";

}  // namespace

// A chain of runs, each reading the last one's output, through description operations
// and scene-model operations alike: "link" leads to q/deep, so "link/.." is q, not the
// scratch folder. The images exist only in q/m, so a name led anywhere else reaches
// nothing.
TEST(ImageNamesThroughLinks, EveryRunNamesTheFirstInputsImages) {
    std::string pattern = (fsl::temp_directory_path() / "varnel-links-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string root = fsl::canonical(pattern).string();
    for (const char* d : {"q/m/tex", "q/deep", "q/o2", "o", "w/x"}) fsl::create_directories(root + "/" + d);
    std::error_code linkError;
    fsl::create_directory_symlink("q/deep", root + "/link", linkError);
    ASSERT_FALSE(linkError) << linkError.message();
    for (const char* f : {"q/m/tex.png", "q/m/alpha.png", "q/m/tex/skin.png"}) LinkedNamesWriteFile(root + "/" + f, "");
    LinkedNamesWriteFile(root + "/q/m/arm.mdl", kLinkedNamesModel);
    const std::vector<std::pair<dev_t, ino_t>> images = {LinkedNamesFileId(root + "/q/m/tex.png"),
                                                         LinkedNamesFileId(root + "/q/m/alpha.png"),
                                                         LinkedNamesFileId(root + "/q/m/tex/skin.png")};

    struct Run {
        const char* label;
        std::vector<std::string> words;  // the operation and its arguments before the files
        const char* cwd;                 // relative to the scratch folder
        const char* input;               // relative to cwd
        const char* output;
        bool asRead = false;  // the output lands in the input's folder: the names as read
    };
    const Run runs[] = {
        {"beside the input, named through a link", {"setbasetx", "NOMATCH", "0"}, ".", "q/m/arm.mdl",
         "link/../m/same.mdl", true},
        {"into a linked folder", {"setbasetx", "NOMATCH", "0"}, ".", "q/m/arm.mdl", "link/out.mdl"},
        {"out of a linked folder, from a deeper folder", {"unflex"}, "w/x", "../../link/out.mdl", "../../o/re.mdl"},
        {"into a folder named with \"..\" after a link", {"removebodies", "NOMATCH"}, ".", "o/re.mdl",
         "link/../o2/a.mdl"},
        {"out of it, back beside the first input", {"renumber"}, "w", "../link/../o2/a.mdl", "../q/m/back.mdl"},
        {"from a working folder reached through a link", {"addprefix", "P_"}, "link", "../o2/a.mdl",
         "../../o/b.mdl"},
        {"through the scene model", {"scale", "1"}, "o", "b.mdl", "../link/c.mdl"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.label);
        const std::string cwd = root + "/" + run.cwd;
        std::vector<std::string> args = {"-C", cwd, "TEXREL=tex", VARNEL_BINARY};
        args.insert(args.end(), run.words.begin(), run.words.end());
        args.push_back(run.input);
        args.push_back(run.output);
        const VarnelRun r = RunProgram("/usr/bin/env", args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string written = cwd + "/" + run.output;
        const auto names = LinkedNamesImages(written, "tex");
        ASSERT_EQ(names.size(), images.size()) << LinkedNamesReadFile(written);
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i].first);
            EXPECT_EQ(LinkedNamesFileId(names[i].second), images[i]);
        }
        if (run.asRead) {
            EXPECT_EQ(names[0].first, "tex.png");
            EXPECT_EQ(names[1].first, "alpha.png");
            EXPECT_EQ(names[2].first, "$TEXREL/skin.png");
        }
    }
    std::error_code ignored;
    fsl::remove_all(root, ignored);
}

namespace {

// gs_model_v1.mdl with textured materials: the turned body and its bone use "skin.rgb"
// beside the model, the diagonal body "../shared/c.rgb" (a name with its own "..").
const char kLinkedNamesOldModel[] =
    "Zan Graphic Model File\nv1.30\n"
    "   X\n diagonal\n 1\n ReferenceSystemZero\n 0\n"
    "  0.707107  0.707107  0.000000\n  -0.707107  0.707107  0.000000\n  0.000000  0.000000  1.000000\n"
    "  0.000000  1.000000  0.000000\n"
    "   X\n turned\n 2\n ReferenceSystemZero\n 0\n"
    "  0.000000  1.000000  0.000000\n  -1.000000  0.000000  0.000000\n  0.000000  0.000000  1.000000\n"
    "  5.000000  0.000000  0.000000\n"
    "M   1  skin\n3   0.800000   0.600000   0.500000\n100 1 \"skin.rgb\"\n-1\n0\n"
    "M   2  cloth\n3   0.200000   0.600000   0.500000\n100 1 \"../shared/c.rgb\"\n-1\n0\n"
    "B  2  1\n0.000000  0.000000  0.000000  2.000000  0.000000  0.000000\n"
    "F   2   1   3\n1.000000   0.000000   0.000000   -1\n2.000000   0.000000   0.000000   -1\n"
    "2.000000   1.000000   0.000000   -1\n"
    "F   1   2   3\n1.000000   0.000000   0.000000   -1\n0.000000   1.000000   0.000000   -1\n"
    "0.000000   0.000000   1.000000   -1\n";

// A one-pixel image the texture reader takes (it goes by the bytes, not the name).
const char kLinkedNamesImage[] = "P6\n1 1\n255\n\x10\x20\x30";

void LinkedNamesCopy(const std::string& from, const std::string& to) {
    LinkedNamesWriteFile(to, LinkedNamesReadFile(from));
}

// A scratch folder (its canonical path in *out) holding the old model in q/m beside its
// image skin.rgb, a shared image in q/shared, the folders o and w/x, and link, a link to q/deep.
void LinkedNamesOldModelFolders(const char* name, std::string* out) {
    std::string pattern = (fsl::temp_directory_path() / name).string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string root = fsl::canonical(pattern).string();
    for (const char* d : {"q/m", "q/shared", "q/deep", "o", "w/x"}) fsl::create_directories(root + "/" + d);
    std::error_code linkError;
    fsl::create_directory_symlink("q/deep", root + "/link", linkError);
    ASSERT_FALSE(linkError) << linkError.message();
    LinkedNamesWriteFile(root + "/q/m/skin.rgb", std::string(kLinkedNamesImage, sizeof kLinkedNamesImage - 1));
    LinkedNamesWriteFile(root + "/q/shared/c.rgb", std::string(kLinkedNamesImage, sizeof kLinkedNamesImage - 1));
    LinkedNamesWriteFile(root + "/q/m/old.mdl", kLinkedNamesOldModel);
    *out = root;
}

}  // namespace

// Every operation that reads an old v1.30 model finds its relative image names from the
// model file's folder, not the working folder (no "Could not read texture."), and writes
// them so that they reach the same files from the output's folder, as for a v2.00 model.
TEST(ImageNamesThroughLinks, OldModelsNameTheirImagesFromTheirFolder) {
    std::string root;
    ASSERT_NO_FATAL_FAILURE(LinkedNamesOldModelFolders("varnel-oldnames-XXXXXX", &root));
    LinkedNamesCopy(std::string(VARNEL_TEST_DATA_DIR) + "/gs_v1.map", root + "/gs_v1.map");
    LinkedNamesCopy(std::string(VARNEL_TEST_DATA_DIR) + "/gs_pose.txt", root + "/gs_pose.txt");
    const std::map<std::string, std::pair<dev_t, ino_t>> images = {
        {"skin.rgb", LinkedNamesFileId(root + "/q/m/skin.rgb")}, {"c.rgb", LinkedNamesFileId(root + "/q/shared/c.rgb")}};

    struct Run {
        const char* label;
        std::vector<std::string> words;  // the operation and its arguments before the files
        const char* cwd;                 // relative to the scratch folder
        const char* input;               // relative to cwd
        const char* output;
        std::vector<std::string> after;  // arguments after the output model
        bool asRead = false;             // the output lands in the input's folder: the names as read
    };
    const Run runs[] = {
        {"scale, from a deeper folder", {"scale", "1"}, "w/x", "../../q/m/old.mdl", "../../o/scale.mdl", {}},
        {"trimgeo, into a linked folder", {"trimgeo", "-min_x", "-100"}, "w/x", "../../q/m/old.mdl",
         "../../link/trim.mdl", {}},
        {"removebodies", {"removebodies", "NOMATCH"}, ".", "q/m/old.mdl", "o/removebodies.mdl", {}},
        {"reparent, from a working folder reached through a link", {"reparent", "turned", "diagonal"}, "link",
         "../m/old.mdl", "../../o/reparent.mdl", {}},
        {"removechain, beside the input", {"removechain", "NOMATCH"}, "w", "../q/m/old.mdl", "../q/m/rc.mdl", {},
         true},
        {"extractchain", {"extractchain", "diagonal"}, "w/x", "../../q/m/old.mdl", "../../o/chain.mdl", {}},
        {"autogs", {"autogs"}, "w/x", "../../q/m/old.mdl", "../../o/gs.mdl", {"../../o/gs.map"}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.label);
        const std::string cwd = root + "/" + run.cwd;
        std::vector<std::string> args = {"-C", cwd, VARNEL_BINARY};
        args.insert(args.end(), run.words.begin(), run.words.end());
        args.push_back(run.input);
        if (run.words[0] == "autogs") {
            args.push_back(root + "/gs_v1.map");
            args.push_back(root + "/gs_pose.txt");
        }
        args.push_back(run.output);
        args.insert(args.end(), run.after.begin(), run.after.end());
        const VarnelRun r = RunProgram("/usr/bin/env", args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("Could not read texture."), std::string::npos) << r.err;
        const std::string written = cwd + "/" + run.output;
        const auto names = LinkedNamesImages(written, "");
        ASSERT_FALSE(names.empty()) << LinkedNamesReadFile(written);
        for (const auto& [text, resolved] : names) {
            SCOPED_TRACE(text);
            const std::string base = fsl::path(text).filename().string();
            ASSERT_EQ(images.count(base), 1u);
            EXPECT_EQ(LinkedNamesFileId(resolved), images.at(base));
            if (run.asRead) {
                EXPECT_TRUE(text == "skin.rgb" || text == "../shared/c.rgb");
            }
        }
    }
    std::error_code ignored;
    fsl::remove_all(root, ignored);
}

// A model moved back and forth between two plain folders: a leading ".." of the stored
// name takes back the last folder of the way put before it, so the name stays short and
// still reaches the image.
TEST(ImageNamesThroughLinks, NamesDoNotGrowBetweenTwoFolders) {
    std::string pattern = (fsl::temp_directory_path() / "varnel-backforth-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string root = fsl::canonical(pattern).string();
    for (const char* d : {"aa/sub", "bb"}) fsl::create_directories(root + "/" + d);
    LinkedNamesWriteFile(root + "/aa/sub/skin.png", "");
    const std::pair<dev_t, ino_t> image = LinkedNamesFileId(root + "/aa/sub/skin.png");
    LinkedNamesWriteFile(root + "/aa/t.mdl",
                         "Zan Graphic Model File\nv2.00\n"
                         "MATERIAL {\n  NAME: plain\n  TEXTURE {\n    NAME: sub/skin.png\n  }\n}\n");
    std::size_t longest = 0;
    for (int run = 0; run < 40; ++run) {
        const char* from = run % 2 == 0 ? "aa/t.mdl" : "bb/t.mdl";
        const char* to = run % 2 == 0 ? "bb/t.mdl" : "aa/t.mdl";
        SCOPED_TRACE(std::string(from) + " -> " + to + ", run " + std::to_string(run + 1));
        const VarnelRun r = RunProgram("/usr/bin/env", {"-C", root, VARNEL_BINARY, "setbasetx", "NOMATCH", "1", from, to});
        ASSERT_EQ(r.status, 0) << r.err;
        const auto names = LinkedNamesImages(root + "/" + to, "");
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(LinkedNamesFileId(names[0].second), image) << names[0].first;
        longest = std::max(longest, names[0].first.size());
    }
    EXPECT_LE(longest, std::string("../aa/sub/skin.png").size());
    std::error_code ignored;
    fsl::remove_all(root, ignored);
}

namespace {

// The working directory for the life of the object.
class LinkedNamesCwd {
public:
    explicit LinkedNamesCwd(const std::string& dir) : m_old(fsl::current_path()) { fsl::current_path(dir); }
    ~LinkedNamesCwd() {
        std::error_code ignored;
        fsl::current_path(m_old, ignored);
    }
    LinkedNamesCwd(const LinkedNamesCwd&) = delete;
    LinkedNamesCwd& operator=(const LinkedNamesCwd&) = delete;

private:
    fsl::path m_old;
};

// The global messages as text, emptied.
std::string LinkedNamesTakeMessages() {
    std::string text;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) text += std::string(m->text().c_str()) + "\n";
    BtGlobalMessages.clear();
    return text;
}

}  // namespace

// An old v1.30 model converted by the tool and by the library's every way to it (model
// data saved as v2.00, or as v1.30 and converted again; the scene model; an animation
// record naming the model) from a working folder of its own, into another folder, a
// linked one, and the input's own: every way writes the same names, each reaching the
// image the model named, and none misses an image on the way.
TEST(ImageNamesThroughLinks, OldModelsGiveTheSameNamesThroughTheLibraryAndTheTool) {
    std::string root;
    ASSERT_NO_FATAL_FAILURE(LinkedNamesOldModelFolders("varnel-oldways-XXXXXX", &root));
    const std::map<std::string, std::pair<dev_t, ino_t>> images = {
        {"skin.rgb", LinkedNamesFileId(root + "/q/m/skin.rgb")}, {"c.rgb", LinkedNamesFileId(root + "/q/shared/c.rgb")}};

    struct Row {
        const char* label;
        const char* cwd;     // relative to the scratch folder
        const char* input;   // relative to cwd
        const char* folder;  // the outputs' folder, relative to cwd
        std::vector<std::string> written;  // the names every way writes
    };
    const Row rows[] = {
        {"from a deeper folder into another", "w/x", "../../q/m/old.mdl", "../../o",
         {"../q/m/skin.rgb", "../q/shared/c.rgb"}},
        {"into a linked folder", ".", "q/m/old.mdl", "link", {"../m/skin.rgb", "../shared/c.rgb"}},
        {"from a working folder reached through a link", "link", "../m/old.mdl", "../../o",
         {"../q/m/skin.rgb", "../q/shared/c.rgb"}},
        {"beside the input", "w", "../q/m/old.mdl", "../q/m", {"skin.rgb", "../shared/c.rgb"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string cwd = root + "/" + row.cwd;
        const std::string folder = std::string(row.folder) + "/";
        std::vector<std::pair<std::string, std::string>> outputs;  // way, file relative to cwd

        const VarnelRun r =
            RunProgram("/usr/bin/env", {"-C", cwd, VARNEL_BINARY, "scale", "1", row.input, folder + "tool.mdl"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("Could not read texture."), std::string::npos) << r.err;
        outputs.emplace_back("the tool", folder + "tool.mdl");
        {
            LinkedNamesCwd at(cwd);
            BtGlobalMessages.clear();
            BaModelData data;
            ASSERT_TRUE(data.load(row.input)) << LinkedNamesTakeMessages();
            ASSERT_TRUE(data.saveV2((folder + "data.mdl").c_str())) << LinkedNamesTakeMessages();
            outputs.emplace_back("model data", folder + "data.mdl");
            ASSERT_TRUE(data.saveV1((folder + "data.v1").c_str())) << LinkedNamesTakeMessages();
            BaModelData again;
            ASSERT_TRUE(again.load((folder + "data.v1").c_str())) << LinkedNamesTakeMessages();
            ASSERT_TRUE(again.saveV2((folder + "again.mdl").c_str())) << LinkedNamesTakeMessages();
            outputs.emplace_back("model data through a v1.30 file", folder + "again.mdl");

            BagModel model;
            ASSERT_TRUE(model.read(row.input)) << LinkedNamesTakeMessages();
            const std::string messages = LinkedNamesTakeMessages();
            EXPECT_EQ(messages.find("Could not read texture."), std::string::npos) << messages;
            ASSERT_TRUE(model.save((folder + "scene.mdl").c_str())) << LinkedNamesTakeMessages();
            outputs.emplace_back("the scene model", folder + "scene.mdl");

            BaAnimData composition;
            composition.setModelFile(row.input);
            BaAnimRecord record;
            ASSERT_TRUE(record.load(composition, false, false, nullptr, nullptr)) << LinkedNamesTakeMessages();
            ASSERT_NE(record.modelData, nullptr);
            const bool saved = record.modelData->saveV2((folder + "record.mdl").c_str());
            record.freeData();
            ASSERT_TRUE(saved) << LinkedNamesTakeMessages();
            outputs.emplace_back("an animation record", folder + "record.mdl");
            BtGlobalMessages.clear();
        }
        for (const auto& [way, file] : outputs) {
            SCOPED_TRACE(way);
            const auto names = LinkedNamesImages(cwd + "/" + file, "");
            std::vector<std::string> texts;
            for (const auto& [text, resolved] : names) {
                texts.push_back(text);
                const std::string base = fsl::path(text).filename().string();
                ASSERT_EQ(images.count(base), 1u) << text;
                EXPECT_EQ(LinkedNamesFileId(resolved), images.at(base)) << text;
            }
            std::sort(texts.begin(), texts.end());
            std::vector<std::string> want = row.written;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(texts, want) << LinkedNamesReadFile(cwd + "/" + file);
        }
    }
    std::error_code ignored;
    fsl::remove_all(root, ignored);
}
