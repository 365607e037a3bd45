// Names that are no file (the null and the empty name) and relative bases of absolute paths.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "toolkit/file.h"
#include "toolkit/tests/scratch_test_util.h"

namespace path_absent_names {

class PathAbsentNamesTest : public tktest::ScratchDirTest {
protected:
    PathAbsentNamesTest() : ScratchDirTest("path_absent_names") {}
    void SetUp() override {
        ScratchDirTest::SetUp();
        char* cwd = getcwd(nullptr, 0);
        ASSERT_NE(cwd, nullptr);
        savedCwd = cwd;
        free(cwd);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // The working directory's own idea of its name (links resolved), as BtGetCurrentDir gives it.
        here = BtGetCurrentDir().c_str();
    }
    void TearDown() override {
        ASSERT_EQ(chdir(savedCwd.c_str()), 0);
        ScratchDirTest::TearDown();
    }
    std::string savedCwd, here;
};

// The compressed variants of no name are ".gz" and ".Z", files of another name: with them in
// the working directory an absent or empty name still names no file.
TEST_F(PathAbsentNamesTest, AbsentNameHasNoCompressedVariant) {
    tktest::writeFile(".gz", "x");
    tktest::writeFile(".Z", "x");
    struct Case {
        const char* what;
        bool (*test)(const BtStr&, bool);
    };
    const Case tests[] = {{"exists", BtFileExists}, {"readable", BtFileIsReadable}, {"writable", BtFileIsWritable}};
    for (const Case& c : tests) {
        for (const BtStr& name : {BtStr(), BtStr("")}) {
            SCOPED_TRACE(std::string(c.what) + (name.isNull() ? " null" : " empty"));
            EXPECT_FALSE(c.test(name, true));
            EXPECT_FALSE(c.test(name, false));
        }
    }
    EXPECT_EQ(tktest::str(BtFindCompressedVariant("")), "");
    EXPECT_EQ(tktest::str(BtFindCompressedVariant(nullptr)), "(null)");
    EXPECT_EQ(BtFileModTime("", true), 0);
    BtPath empty;
    empty.name = "";
    EXPECT_EQ(empty.update(true), 0);
    EXPECT_FALSE(empty.hasChanged(true));
    // A real name still finds its variant.
    tktest::writeFile("take.gz", "x");
    EXPECT_TRUE(BtFileExists(BtStr("take"), true));
    EXPECT_FALSE(BtFileExists(BtStr("take"), false));
}

// A relative base stands in the working directory (rooting it at "/" would name another
// file); absolute bases and paths are as before, and a trailing backslash is part of a name.
TEST_F(PathAbsentNamesTest, RelativeBaseStandsInWorkingDirectory) {
    struct Case {
        const char* path;
        const char* base;
        std::string expected;
    };
    const Case cases[] = {
        {"x", "rel", here + "/rel/x"},
        {"../x", "rel/a", here + "/rel/x"},
        {"x", "./rel/", here + "/rel/x"},
        {"x", "", here + "/x"},
        {"x", nullptr, here + "/x"},
        {"x", "/r", "/r/x"},
        {"/abs/y", "rel", "/abs/y"},
        {"a\\", "/r", "/r/a\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " from " + (c.base ? c.base : "(null)"));
        EXPECT_EQ(tktest::str(BtAbsolutePath(c.path, c.base)), c.expected);
    }
}

}  // namespace path_absent_names
