#include "toolkit/file_replace.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>

#include "toolkit/tests/scratch_test_util.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FileReplacer : public tktest::ScratchDirTest {
protected:
    FileReplacer() : ScratchDirTest("file_replace") {}
};

}  // namespace

TEST_F(FileReplacer, CommitReplacesAndDiscardKeepsTheTarget) {
    std::string target = at("out.txt");
    tktest::writeFile(target, "old\n");
    BtMessageList list;
    {
        BtFileReplacer out;
        ASSERT_TRUE(out.open(target.c_str(), list));
        out.stream() << "half";
        out.discard();
    }
    EXPECT_EQ(readAll(target), "old\n");
    {
        BtFileReplacer out;
        ASSERT_TRUE(out.open(target.c_str(), list));
        out.stream() << "abandoned";
    }
    EXPECT_EQ(readAll(target), "old\n");
    BtFileReplacer out;
    ASSERT_TRUE(out.open(target.c_str(), list));
    out.stream() << "new\n";
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(readAll(target), "new\n");
    EXPECT_EQ(entries().size(), 1u);
    EXPECT_FALSE(BtHasError(list));
}

TEST_F(FileReplacer, CompressedNamesReadBack) {
    std::string target = at("out.txt.gz");
    BtMessageList list;
    BtFileReplacer out;
    ASSERT_TRUE(out.open(target.c_str(), list));
    out.stream() << "packed\n";
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(entries().size(), 1u);
    BtFileReplacer dropped;
    ASSERT_TRUE(dropped.open(target.c_str(), list));
    dropped.stream() << "dropped\n";
    dropped.discard();
    EXPECT_EQ(entries().size(), 1u);
    EXPECT_FALSE(BtHasError(list));
}

TEST_F(FileReplacer, MissingDirectoryFailsNamingTheTarget) {
    std::string target = at("none/out.txt");
    BtMessageList list;
    BtFileReplacer out;
    EXPECT_FALSE(out.open(target.c_str(), list));
    ASSERT_TRUE(BtHasError(list));
    EXPECT_NE(std::string(list.head()->text().c_str()).find(target), std::string::npos);
    EXPECT_FALSE(out.commit());
}
