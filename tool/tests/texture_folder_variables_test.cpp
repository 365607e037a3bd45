// `varnel scale` on a model in a folder whose name holds "$" ("shots$SHOT" with SHOT set,
// "my$HOME"), as v2.00 and v1.30 files: the textures are read as the folder is named, a
// copy beside the input names them as read, and a copy into another folder, whose names
// the reader would expand, is refused with nothing written.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool/tests/operation_run_util.h"
#include "tool/tests/run_varnel_support.h"

namespace {

namespace fsv = std::filesystem;

// v2.00 model whose texture and alpha override names are relative to the model's folder. Neither
// name holds "$"; only the folder name does.
const char kFolderVariablesV2[] =
    "Zan Graphic Model File\nv2.00\n"
    "BODY {\n  NAME: a\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 X Y Z\n  }\n"
    "  PARENT_NAME: GLOBAL\n}\n"
    "MATERIAL {\n  NAME: skin\n  TEXTURE {\n    NAME: sub/skin.ppm\n    ALPHA_OVERRIDE_IMAGE: sub/mask.ppm\n  }\n}\n";

// The same material in the v1.30 layout, naming sub/skin.ppm, so the v1 reader's handling of the
// folder is covered as well.
const char kFolderVariablesV1[] =
    "Zan Graphic Model File\nv1.30\n"
    "   X\n turned\n 1\n ReferenceSystemZero\n 0\n"
    "  0.000000  1.000000  0.000000\n  -1.000000  0.000000  0.000000\n  0.000000  0.000000  1.000000\n"
    "  5.000000  0.000000  0.000000\n"
    "M   1  skin\n3   0.800000   0.600000   0.500000\n100 1 \"sub/skin.ppm\"\n-1\n0\n";

// Images the texture reader takes (it goes by the bytes, not the name).
const char kFolderVariablesImage[] = "P6\n1 1\n255\n\x10\x20\x30";
const char kFolderVariablesMask[] = "P6\n1 1\n255\n\x40\x40\x40";

}  // namespace

TEST(TextureFolderVariables, ScaleReadsTheFolderAsNamedAndWritesOnlyWhereTheNamesReadBack) {
    // mkdtemp replaces the trailing XXXXXX in place, so the string must be writable. A null return
    // means no folder was made.
    std::string pattern = (fsv::temp_directory_path() / "varnel-dollar-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // canonical gives one absolute path with links resolved, and every later path is built from
    // it.
    const std::string root = fsv::canonical(pattern).string();
    fsv::create_directories(root + "/o");
    // HOME points here during the runs, so $HOME has a value that differs from the literal folder
    // name.
    fsv::create_directories(root + "/home");
    struct Case {
        const char* folder;
        const char* reference;
        const char* model;
    } cases[] = {
        {"shots$SHOT", "$SHOT", kFolderVariablesV2},
        {"my$HOME", "$HOME", kFolderVariablesV2},
        {"v1shots$SHOT", "$SHOT", kFolderVariablesV1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = root + "/" + c.folder;
        fsv::create_directories(folder + "/sub");
        optest::WriteFile(folder + "/arm.mdl", c.model);
        optest::WriteFile(folder + "/sub/skin.ppm",
                          std::string(kFolderVariablesImage, sizeof kFolderVariablesImage - 1));
        optest::WriteFile(folder + "/sub/mask.ppm", std::string(kFolderVariablesMask, sizeof kFolderVariablesMask - 1));
        // Relative to root, because each run starts there.
        const std::string input = std::string(c.folder) + "/arm.mdl";
        // env -C moves into root and sets SHOT and HOME, so both references in the folder names
        // have values a reader could substitute.
        auto run = [&](const std::string& output) {
            return RunProgram("/usr/bin/env", {"-C", root, "SHOT=12", "HOME=" + root + "/home", VARNEL_BINARY, "scale",
                                               "1", input, output});
        };

        // From o/ the texture is named ../<folder>/sub/skin.ppm, which carries the "$" reference.
        // The save is therefore refused with status 1 and no file.
        const VarnelRun elsewhere = run("o/b.mdl");
        EXPECT_EQ(elsewhere.status, 1) << elsewhere.err;
        const std::string err = JoinWrappedLines(elsewhere.err);
        EXPECT_NE(err.find("ERROR: Unable to save file \"o/b.mdl\"."), std::string::npos) << elsewhere.err;
        EXPECT_NE(err.find(std::string("TEXTURE NAME \"../") + c.folder +
                           "/sub/skin.ppm\" of MATERIAL \"skin\" cannot be written: \"" + c.reference +
                           "\" would be read as a variable."),
                  std::string::npos)
            << elsewhere.err;
        // No open failure shows the textures were read from the folder as named, not from an
        // expanded path.
        EXPECT_EQ(err.find("Unable to open"), std::string::npos) << elsewhere.err;
        EXPECT_EQ(err.find("WARNING"), std::string::npos) << elsewhere.err;
        EXPECT_FALSE(fsv::exists(root + "/o/b.mdl"));

        // Beside the input the names stay sub/skin.ppm with no "$", so the save succeeds and
        // writes them as read.
        const VarnelRun beside = run(std::string(c.folder) + "/c.mdl");
        EXPECT_EQ(beside.status, 0) << beside.err;
        EXPECT_EQ(beside.err.find("WARNING"), std::string::npos) << beside.err;
        EXPECT_EQ(beside.err.find("ERROR"), std::string::npos) << beside.err;
        const std::string written = optest::ReadFile(folder + "/c.mdl");
        EXPECT_NE(written.find("    NAME: sub/skin.ppm\n"), std::string::npos) << written;
    }
    // The error_code form keeps a failed cleanup from throwing at the end of the test.
    std::error_code ignored;
    fsv::remove_all(root, ignored);
}
