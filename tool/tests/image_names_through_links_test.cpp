// Image names of a model moved by the operations through linked folders, ".." after a
// link, a variable that holds a relative folder, and working folders at other depths:
// every written name must reach the very file the first input named.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool/tests/run_varnel_support.h"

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
