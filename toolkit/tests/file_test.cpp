/*
 * Tests the toolkit's file and path helpers against real files made in a scratch directory. The
 * areas covered are type and permission tests, lookup through compressed variants, textual path
 * splitting and normalising, climbing out of directory links, readability and writability checks
 * with their messages, directory making and removal, copying, executable search and modification
 * times. Tests that touch the disk use the FileTest fixture, which saves the working directory
 * before each test and restores it afterwards, so a test may chdir into the scratch directory
 * freely. The failing-write copy runs in a child process because it lowers the file size limit;
 * the child reports back as key=value lines.
 */
#include "toolkit/file.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "toolkit/message_list.h"
#include "toolkit/tests/scratch_test_util.h"
#include "toolkit/tests/test_child.h"

namespace {

using tktest::messages;
using tktest::str;
using tktest::writeFile;

// Scratch-directory fixture that also puts back the working directory, since several tests chdir
// into the scratch directory.
class FileTest : public tktest::ScratchDirTest {
protected:
    FileTest() : ScratchDirTest("varnel-file") {}
    void SetUp() override {
        ScratchDirTest::SetUp();
        // getcwd with a null buffer allocates the text, so it is copied into savedCwd and then
        // freed.
        char* cwd = getcwd(nullptr, 0);
        savedCwd = cwd;
        free(cwd);
    }
    void TearDown() override {
        // The working directory is restored before the base teardown runs, so no later test starts
        // inside this test's scratch directory.
        EXPECT_EQ(chdir(savedCwd.c_str()), 0);
        ScratchDirTest::TearDown();
    }

    // Working directory as it was before the test body ran.
    std::string savedCwd;
};

TEST_F(FileTest, FileTypesAreTestedExactly) {
    writeFile(at("plain"), "x");
    writeFile(at("tool"), "#!/bin/sh\n", 0755);
    // The table below expects false for this file, so executability follows the owner's execute
    // bit, not another class's.
    writeFile(at("groupexec"), "x", 0615);  // executable by others, not by the owner
    mkdir(at("dir").c_str(), 0755);
    mkfifo(at("fifo").c_str(), 0600);
    // A bound AF_UNIX socket leaves a socket file behind, which BtIsSocketFile must recognise.
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Bound by a name relative to the scratch directory, which may be longer than a
    // socket address holds.
    strcpy(address.sun_path, "sock");
    // Binding happens from inside the scratch directory so that the short relative name fits in
    // sun_path. The working directory is put back before the bind result is asserted.
    std::string cwd = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    int bound = bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    ASSERT_EQ(bound, 0);

    // One row per name with the expected answer of each predicate; the "missing" row shows that
    // every predicate answers false for a name that does not exist.
    struct Case {
        const char* name;
        bool isDir, isFifo, isSocket, isExec;
    };
    const Case cases[] = {
        {"plain", false, false, false, false},     {"tool", false, false, false, true},
        {"groupexec", false, false, false, false}, {"dir", true, false, false, false},
        {"fifo", false, true, false, false},       {"sock", false, false, true, false},
        {"missing", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = at(c.name);
        EXPECT_EQ(BtIsDirectory(p.c_str()), c.isDir);
        EXPECT_EQ(BtIsFifo(p.c_str()), c.isFifo);
        EXPECT_EQ(BtIsSocketFile(p.c_str()), c.isSocket);
        EXPECT_EQ(BtIsExecutableFile(p.c_str()), c.isExec);
    }
    // Closing the socket does not remove its file; the checks above have already run against it.
    close(sock);
    // BtFileMode returns the full st_mode, type bits included, and 0 for a name that cannot be
    // stat'ed.
    EXPECT_EQ(BtFileMode(at("plain").c_str()), unsigned(S_IFREG | 0644));
    EXPECT_EQ(BtFileMode(at("missing").c_str()), 0u);
    EXPECT_TRUE(BtFileExists(at("plain").c_str()));
    EXPECT_FALSE(BtFileExists(at("missing").c_str()));
    EXPECT_TRUE(BtCanRead(at("plain").c_str()));
    EXPECT_TRUE(BtCanWrite(at("plain").c_str()));
    EXPECT_TRUE(BtCanExecute(at("tool").c_str()));
    FILE* f = BtFOpen(at("plain").c_str(), "r");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // Only a leading '/' counts as absolute; a relative path and a null BtStr both answer false.
    EXPECT_TRUE(BtIsAbsolutePath(BtStr("/a")));
    EXPECT_FALSE(BtIsAbsolutePath(BtStr("a/b")));
    EXPECT_FALSE(BtIsAbsolutePath(BtStr()));
}

// With only m.txt.Z on disk, the plain name is found only when the compressed-variant flag is
// true. The same holds for the readable and writable tests.
TEST_F(FileTest, TestsThroughCompressedVariants) {
    writeFile(at("m.txt.Z"), "z");
    BtStr plain(at("m.txt").c_str());
    EXPECT_FALSE(BtFileExists(plain, false));
    EXPECT_TRUE(BtFileExists(plain, true));
    EXPECT_TRUE(BtFileIsReadable(plain, true));
    EXPECT_TRUE(BtFileIsWritable(plain, true));
    EXPECT_FALSE(BtFileIsReadable(plain, false));

    // Once m.txt.gz also exists it is returned ahead of m.txt.Z.
    writeFile(at("m.txt.gz"), "gz");
    EXPECT_EQ(str(BtFindCompressedVariant(at("m.txt").c_str())), at("m.txt.gz"));
    writeFile(at("m.txt"), "plain");
    // The name itself wins when it exists.
    EXPECT_EQ(str(BtFindCompressedVariant(at("m.txt").c_str())), at("m.txt"));
    // When neither the name nor any variant exists, the name comes back unchanged.
    EXPECT_EQ(str(BtFindCompressedVariant(at("none").c_str())), at("none"));
}

// Only ".Z", ".gz" and ".jpeg" count, matched case-sensitively, and at least one character must
// come before the dot. The type is written without its dot, and the output is left as it was when
// the name is not compressed.
TEST(FilePathTest, CompressionSuffixes) {
    struct Case {
        const char* name;
        bool compressed;
        const char* type;
    };
    const Case cases[] = {
        {"x.Z", true, "Z"},       {".Z", false, nullptr},    {"a.gz", true, "gz"},       {".gz", false, nullptr},
        {"a.jpeg", true, "jpeg"}, {".jpeg", false, nullptr}, {"a.JPEG", false, nullptr}, {"a.jpg", false, nullptr},
        {"a.z", false, nullptr},  {"a.tgz", false, nullptr}, {"x.tar.gz", true, "gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtStr type("untouched");
        EXPECT_EQ(BtCompressionType(c.name, &type), c.compressed);
        EXPECT_EQ(str(type), c.compressed ? c.type : "untouched");
    }
    // A null type pointer is accepted; only the boolean result is produced.
    EXPECT_TRUE(BtCompressionType("b.gz", nullptr));

    // BtStripCompressionSuffix treats ".jpeg" unlike BtCompressionType: the name stays whole and
    // the suffix output becomes null. A name that is nothing but a suffix leaves the output
    // untouched.
    struct Strip {
        const char* name;
        const char* rest;
        const char* suffix;  // "untouched" when the output is left alone
    };
    const Strip strips[] = {
        {"a.gz", "a", ".gz"},      {"a.Z", "a", ".Z"},        {"a.txt", "a.txt", "(null)"},
        {"gz", "gz", "untouched"}, {".Z", ".Z", "untouched"}, {"a.jpeg", "a.jpeg", "(null)"},
    };
    for (const Strip& s : strips) {
        SCOPED_TRACE(s.name);
        BtStr suffix("untouched");
        EXPECT_EQ(str(BtStripCompressionSuffix(s.name, &suffix)), s.rest);
        EXPECT_EQ(str(suffix), s.suffix);
    }
}

// When a path holds a '/', a backslash is an ordinary character ("a/b\\c" has base "b\\c");
// otherwise backslashes separate. A trailing separator is dropped unless it is the only one
// ("abc/" stays whole with a null directory). The root's directory is "/", and the empty path
// gives null for both.
TEST(FilePathTest, BaseAndDirectoryNames) {
    struct Case {
        const char* path;
        const char* base;
        const char* dir;
    };
    const Case cases[] = {
        {"/a/b", "b", "/a"},          {"/a", "a", "/"},           {"a/b/", "b", "a"},
        {"a", "a", "(null)"},         {"abc/", "abc/", "(null)"}, {"a\\b", "b", "a"},
        {"c:\\x\\y\\", "y", "c:\\x"}, {"/", "/", "(null)"},       {"", "(null)", "(null)"},
        {"a/b\\c", "b\\c", "a"},      {"//x", "x", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(str(BtFileBaseName(c.path)), c.base);
        EXPECT_EQ(str(BtFileDirName(c.path)), c.dir);
    }
    EXPECT_TRUE(BtFileBaseName(nullptr).isNull());
    EXPECT_TRUE(BtFileDirName(nullptr).isNull());
}

// The extension is the text after the last dot of the base name, and the base loses it. A dot in
// the directory part ("run.1") is never taken as an extension. Any output pointer may be null.
TEST(FilePathTest, SplitPath) {
    struct Case {
        const char* path;
        const char* dir;
        const char* base;
        const char* ext;
    };
    const Case cases[] = {
        {"/data/run.1/take.gz", "/data/run.1", "take", "gz"},
        {"take", "(null)", "take", "(null)"},
        {"/x/a.b.c", "/x", "a.b", "c"},
        {"/top", "/", "top", "(null)"},
        {"dir/", "(null)", "dir/", "(null)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        BtStr dir("x"), base("x"), ext("x");
        BtSplitPath(c.path, &dir, &base, &ext);
        EXPECT_EQ(str(dir), c.dir);
        EXPECT_EQ(str(base), c.base);
        EXPECT_EQ(str(ext), c.ext);
    }
    BtStr onlyExt;
    BtSplitPath("/a/b.c", nullptr, nullptr, &onlyExt);
    EXPECT_EQ(str(onlyExt), "c");
}

// The path may be the text of one of the outputs (a name split in place): the outputs are
// what separate strings get (asan shows the read of the output's freed text).
TEST(FilePathTest, SplitPathIntoItsOwnText) {
    // The empty path is included, so the in-place split must also cope with null results.
    const char* paths[] = {"/data/run.1/take.gz", "take", "/top", "dir/", "/x/a.b.c", ""};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        BtStr dir, base, ext;
        BtSplitPath(path, &dir, &base, &ext);
        for (int which = 0; which < 3; ++which) {
            SCOPED_TRACE(which);
            // Each output in turn holds the path's own text. All three results must match the
            // split made into separate strings above.
            BtStr out[3] = {BtStr("x"), BtStr("x"), BtStr("x")};
            out[which] = BtStr(path);
            BtSplitPath(out[which].c_str(), &out[0], &out[1], &out[2]);
            EXPECT_EQ(str(out[0]), str(dir));
            EXPECT_EQ(str(out[1]), str(base));
            EXPECT_EQ(str(out[2]), str(ext));
        }
    }

    // The suffix output may be the name's own text too.
    for (const char* name : {"a.gz", "model.Z", "plain.txt"}) {
        SCOPED_TRACE(name);
        BtStr separate;
        // The reference result is taken into separate strings; "own" then serves as both the input
        // text and the suffix output.
        const BtStr rest = BtStripCompressionSuffix(name, &separate);
        BtStr own(name);
        const BtStr ownRest = BtStripCompressionSuffix(own.c_str(), &own);
        EXPECT_EQ(str(ownRest), str(rest));
        EXPECT_EQ(str(own), str(separate));
    }
}

// Normalising is pure text: "." and doubled slashes drop, ".." removes the previous component, and
// a trailing slash drops. Climbing above the root gives null, and a base ending in '/' joins with
// a single slash.
TEST(FilePathTest, AbsolutePathIsTextual) {
    struct Case {
        const char* path;
        const char* base;
        const char* result;
    };
    const Case cases[] = {
        {"../x", "/home/u", "/home/x"},       {"./a/./b", "/r", "/r/a/b"}, {"/a//b", nullptr, "/a/b"},
        {"/..", nullptr, "(null)"},           {"/", nullptr, "/"},         {"x/..", "/", "/"},
        {"/a/b/../../..", nullptr, "(null)"}, {"/a/b/", nullptr, "/a/b"},  {"c", "/b/", "/b/c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(str(BtAbsolutePath(c.path, c.base)), c.result);
    }
    // A path of many components needs no deep recursion.
    std::string deep;
    // 100000 components of "/d" make a 200000-character path. Since none collapse, the result must
    // have exactly that length.
    for (int i = 0; i < 100000; ++i) deep += "/d";
    EXPECT_EQ(BtAbsolutePath(deep.c_str(), nullptr).length(), static_cast<int>(deep.size()));
}

// A null base takes the working directory, as BtGetCurrentDir reports it, as the base.
TEST_F(FileTest, AbsolutePathWithoutBaseUsesWorkingDirectory) {
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(str(BtGetCurrentDir()), dir);
    EXPECT_EQ(str(BtAbsolutePath("sub/../f", nullptr)), dir + "/f");
}

// "l" leads to q/deep. A ".." that climbs out of a link climbs from its target, wherever
// the link stands (in the base or in the name); every other step is BtAbsolutePath's text.
TEST_F(FileTest, ReachedPathClimbsOutOfALinkFromItsTarget) {
    namespace fs = std::filesystem;
    // Layout: "l" points to q/deep, "q/deep/up" points to q/x through a relative target, and
    // "dangling" points to a name that is never made.
    fs::create_directories(at("q/deep/sub"));
    fs::create_directories(at("q/x"));
    fs::create_directory_symlink("q/deep", at("l"));
    fs::create_directory_symlink("../x", at("q/deep/up"));
    fs::create_directory_symlink(at("gone"), at("dangling"));
    struct Case {
        const char* path;
        const char* base;     // under the scratch folder
        const char* reaches;  // under the scratch folder; null: BtAbsolutePath's text
    };
    // Cases with a null expectation have no link immediately before their ".."; there the result
    // must equal the textual BtAbsolutePath.
    const Case cases[] = {
        {"../x/f", "l", "q/x/f"},
        {"l/../x/f", "", "q/x/f"},
        {"../../x/f", "l/sub", "q/x/f"},  // "sub" is plain, "l" a link
        {"up/../f", "l", "q/f"},            // up leads to q/x
        {"../f", "q/deep", nullptr},
        {"sub/../f", "l", nullptr},
        {"../f", "dangling", nullptr},  // no target to climb from
        {"f", "l", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.path);
        // An empty base means the scratch directory itself.
        const std::string base = c.base[0] ? at(c.base) : dir;
        const BtStr got = BtReachedPath(c.path, base.c_str());
        if (!c.reaches) {
            EXPECT_EQ(str(got), str(BtAbsolutePath(c.path, base.c_str())));
            continue;
        }
        // The expectation is put through weakly_canonical so that it is compared in the same
        // resolved form as the reached path.
        EXPECT_EQ(str(got), fs::weakly_canonical(at(c.reaches)).string());
    }
    // A null path gives a null result. Under "/r", which does not exist, climbing stays textual.
    EXPECT_TRUE(BtReachedPath(nullptr, "/").isNull());
    EXPECT_EQ(str(BtReachedPath("a/../b", "/r")), "/r/b");
}

// A readable regular file passes and adds no message to the list.
TEST_F(FileTest, CheckReadable) {
    mkdir(at("dir").c_str(), 0755);
    writeFile(at("plain"), "x");
    BtMessageList list;
    EXPECT_TRUE(BtCheckReadable(at("plain").c_str(), list));
    EXPECT_TRUE(list.head() == nullptr);

    // A directory that fopen can open: only the first message.
    EXPECT_FALSE(BtCheckReadable(at("dir").c_str(), list));
    EXPECT_EQ(messages(list), std::vector<std::string>{at("dir") + " is a directory."});
    list.clear();

    // A failure adds two messages: the "Unable to open" line first, then the reason.
    EXPECT_FALSE(BtCheckReadable(at("missing").c_str(), list));
    EXPECT_EQ(messages(list),
              (std::vector<std::string>{"Unable to open \"" + at("missing") + "\".", "File does not exist."}));
    list.clear();

    // A named pipe without a writer is checked without waiting for one.
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    EXPECT_TRUE(BtCheckReadable(at("pipe").c_str(), list));
    EXPECT_TRUE(list.head() == nullptr);

    // Running as root would let the mode-0 file be read, so this case is only checked for other
    // users.
    if (geteuid() != 0) {  // root reads everything
        writeFile(at("secret"), "x", 0);
        EXPECT_FALSE(BtCheckReadable(at("secret").c_str(), list));
        EXPECT_EQ(messages(list), (std::vector<std::string>{"Unable to read \"" + at("secret") + "\".",
                                                            "Insufficient access to read file.  Check permissions."}));
    }

    // The overload without a list reports into BtGlobalMessages. It is cleared before and after so
    // that only this call's two messages are counted and none are left for other tests.
    BtGlobalMessages.clear();
    EXPECT_FALSE(BtCheckReadable(at("missing").c_str()));
    EXPECT_EQ(messages(BtGlobalMessages).size(), 2u);
    BtGlobalMessages.clear();
}

// An existing file and a not-yet-existing name in a writable directory both pass without messages.
TEST_F(FileTest, CheckWritable) {
    mkdir(at("a").c_str(), 0755);
    writeFile(at("plain"), "x");
    BtMessageList list;
    EXPECT_TRUE(BtCheckWritable(at("plain").c_str(), list));
    EXPECT_TRUE(BtCheckWritable(at("new").c_str(), list));
    EXPECT_TRUE(list.head() == nullptr);

    EXPECT_FALSE(BtCheckWritable(at("a").c_str(), list));
    EXPECT_EQ(messages(list),
              (std::vector<std::string>{"File \"" + at("a") + "\" is unwritable.", "File is a directory."}));
    list.clear();

    // Relative names: without "/" the working directory is the parent, else the name's directory.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_TRUE(BtCheckWritable("new.txt", list));
    EXPECT_TRUE(BtCheckWritable("a/b.txt", list));
    EXPECT_FALSE(BtCheckWritable("missing/b.txt", list));
    EXPECT_EQ(messages(list), (std::vector<std::string>{"File \"missing/b.txt\" is unwritable.",
                                                        "Parent directory \"missing\" does not exist."}));
    list.clear();
    // With several missing levels, the message names the immediate parent, x/y.
    EXPECT_FALSE(BtCheckWritable(at("x/y/z").c_str(), list));
    EXPECT_EQ(messages(list)[1], "Parent directory \"" + at("x/y") + "\" does not exist.");
    list.clear();

    if (geteuid() != 0) {
        chmod(at("a").c_str(), 0555);
        // A read-only directory refuses a new file, and the second message names that directory.
        EXPECT_FALSE(BtCheckWritable(at("a/new").c_str(), list));
        EXPECT_EQ(messages(list)[1], "Insufficient access to create file in \"" + at("a") + "\".  Check permissions.");
        list.clear();
        // An existing file is replaced through a new one beside it, which the directory
        // must take, however writable the file itself is.
        chmod(at("a").c_str(), 0755);
        writeFile(at("a/old"), "x");
        chmod(at("a").c_str(), 0555);
        EXPECT_FALSE(BtCheckWritable(at("a/old").c_str(), list));
        EXPECT_EQ(messages(list), (std::vector<std::string>{"File \"" + at("a/old") + "\" is unwritable.",
                                                            "Insufficient access to create file in \"" + at("a") +
                                                                "\".  Check permissions."}));
        chmod(at("a").c_str(), 0755);
    }
    // A FIFO is written where it is: its directory does not matter.
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    // The scratch directory is made read-only only for the FIFO check and is given back its mode
    // straight after.
    chmod(dir.c_str(), 0555);
    EXPECT_TRUE(BtCheckWritable(at("fifo").c_str(), list));
    chmod(dir.c_str(), 0755);
}

// Missing parents are made along the way. Asking for a directory that already exists succeeds and
// leaves the reason null.
TEST_F(FileTest, MakeDirectory) {
    BtStr reason;
    EXPECT_TRUE(BtMakeDirectory(BtStr(at("a/b/c").c_str()), &reason));
    EXPECT_TRUE(BtIsDirectory(at("a/b/c").c_str()));
    EXPECT_TRUE(BtMakeDirectory(BtStr(at("a/b").c_str()), &reason));
    EXPECT_TRUE(reason.isNull());

    writeFile(at("file"), "x");
    EXPECT_FALSE(BtMakeDirectory(BtStr(at("file").c_str()), &reason));
    EXPECT_EQ(str(reason), at("file") + " already exists, but is not a directory.");
    // The parent's reason stays when the parent cannot be made.
    reason.setNull();
    // Making a path under a regular file fails, and the reason names the file that blocks it, not
    // the deeper name.
    EXPECT_FALSE(BtMakeDirectory(BtStr(at("file/sub/x").c_str()), &reason));
    EXPECT_EQ(str(reason), at("file") + " already exists, but is not a directory.");
    // A null reason pointer is accepted on failure.
    EXPECT_FALSE(BtMakeDirectory(BtStr(at("file/sub").c_str()), nullptr));

    // Relative paths, removal and changing directory.
    ASSERT_TRUE(BtChangeDir(BtStr(dir.c_str())));
    EXPECT_TRUE(BtMakeDirectory(BtStr("r1/r2"), nullptr));
    EXPECT_TRUE(BtIsDirectory(at("r1/r2").c_str()));
    EXPECT_TRUE(BtRemoveDir(BtStr("r1/r2")));
    // Removing a directory or a file that is already gone reports failure.
    EXPECT_FALSE(BtRemoveDir(BtStr("r1/r2")));
    EXPECT_TRUE(BtRemoveFile("file"));
    EXPECT_FALSE(BtRemoveFile("file"));
    EXPECT_FALSE(BtChangeDir(BtStr("no-such-dir")));
}

// The 300000-byte source is larger than one block, so the copy must loop.
TEST_F(FileTest, CopyFile) {
    std::string text;
    for (int i = 0; i < 30000; ++i) text += "0123456789";  // several 64 KiB blocks
    writeFile(at("src"), text);
    writeFile(at("dst"), "old", 0600);
    BtMessageList list;
    EXPECT_TRUE(BtCopyFile(at("src").c_str(), at("dst").c_str(), list));
    EXPECT_EQ(TestReadFile(at("dst")), text);
    EXPECT_EQ(BtFileMode(at("dst").c_str()) & 0777, 0600u);  // an existing target keeps its mode
    // A target that did not exist is created and filled the same way.
    EXPECT_TRUE(BtCopyFile(at("src").c_str(), at("new").c_str(), list));
    EXPECT_EQ(TestReadFile(at("new")), text);
    EXPECT_TRUE(list.head() == nullptr);

    // A missing source or an uncreatable target each add one message and return false.
    EXPECT_FALSE(BtCopyFile(at("missing").c_str(), at("x").c_str(), list));
    EXPECT_EQ(messages(list), std::vector<std::string>{"Couldn't open " + at("missing")});
    list.clear();
    EXPECT_FALSE(BtCopyFile(at("src").c_str(), at("nodir/x").c_str(), list));
    EXPECT_EQ(messages(list), std::vector<std::string>{"Couldn't create " + at("nodir/x")});
    list.clear();
    // A directory as target fails. The listing afterwards shows that none of the failed copies
    // left a file behind.
    EXPECT_FALSE(BtCopyFile(at("src").c_str(), dir.c_str(), list));  // a directory as target
    EXPECT_EQ(entries(), (std::vector<std::string>{"dst", "new", "src"}));
}

// A copy takes the bytes as they are: a compression or image suffix on either name
// changes nothing of what is written.
TEST_F(FileTest, CopyFileCopiesBytesWhateverTheNames) {
    std::string gz("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    std::string jpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01", 12);
    std::string plain = "plain text\n";
    // Both payloads get 2000 more bytes of varying values, so the copy must reproduce arbitrary
    // bytes exactly.
    for (int i = 0; i < 2000; ++i) gz += static_cast<char>(i * 7), jpeg += static_cast<char>(i * 13);
    struct Case {
        const char* source;
        const char* target;
        std::string bytes;
    } cases[] = {
        {"src.gz", "out.gz", gz},
        {"plain.txt", "out.Z", plain},
        {"plain2.txt", "out2.gz", plain},
        {"image.jpeg", "copy.jpeg", jpeg},
    };
    for (const Case& c : cases) {
        writeFile(at(c.source), c.bytes);
        BtMessageList list;
        EXPECT_TRUE(BtCopyFile(at(c.source).c_str(), at(c.target).c_str(), list)) << c.target;
        EXPECT_TRUE(list.head() == nullptr) << c.target;
        EXPECT_EQ(TestReadFile(at(c.target)), c.bytes) << c.target;
    }
}

// A new target is 0644 whatever the umask lets through; an existing one keeps its mode.
TEST_F(FileTest, CopyFileModes) {
    writeFile(at("src"), "data");
    writeFile(at("old"), "x", 0600);
    // umask 0 lets any mode through, so a result of 0644 shows the mode was chosen rather than
    // masked. The old umask is put back once both copies are made.
    mode_t saved = umask(0);
    BtMessageList list;
    EXPECT_TRUE(BtCopyFile(at("src").c_str(), at("new").c_str(), list));
    EXPECT_TRUE(BtCopyFile(at("src").c_str(), at("old").c_str(), list));
    umask(saved);
    EXPECT_EQ(BtFileMode(at("new").c_str()) & 07777, 0644u);
    EXPECT_EQ(BtFileMode(at("old").c_str()) & 07777, 0600u);
    EXPECT_EQ(TestReadFile(at("old")), "data");
}

// A failed write stops the copy and leaves the target as it was: in a child whose file
// size limit makes writes fail.
TEST(FileChild, DISABLED_CopyWithFailingWrite) {
    const char* dir = getenv("COPY_DIR");
    if (dir == nullptr) return;
    // With SIGXFSZ ignored, writing past the limit makes the write fail with an error instead of
    // killing the process.
    signal(SIGXFSZ, SIG_IGN);
    // The limit is 100000 bytes against a 300000-byte source, so the copy's writes fail partway.
    struct rlimit limit = {100000, 100000};
    setrlimit(RLIMIT_FSIZE, &limit);
    BtMessageList list;
    std::string d = dir;
    bool ok = BtCopyFile((d + "/src").c_str(), (d + "/dst").c_str(), list);
    TestChildWrite("ok", std::to_string(ok));
    // Messages are walked from head() through older(), one line each.
    for (BtMessage* m = list.head(); m; m = m->older()) TestChildWrite("message", m->text().c_str());
}

// The child's output must show a false result and exactly one write-error message. The target must
// still hold "old", and no other file may be left beside it.
TEST_F(FileTest, CopyStopsAtFailedWriteAndLeavesNoPartialTarget) {
    writeFile(at("src"), std::string(300000, 'x'));
    writeFile(at("dst"), "old");
    TestChild child = RunTestChild("FileChild.DISABLED_CopyWithFailingWrite", {"COPY_DIR=" + dir});
    ASSERT_TRUE(WIFEXITED(child.status)) << child.err;
    EXPECT_EQ(child.out, "ok=0\nmessage=Error writing to " + at("dst") + ".\n");
    EXPECT_EQ(TestReadFile(at("dst")), "old");
    EXPECT_EQ(entries(), (std::vector<std::string>{"dst", "src"}));
}

TEST_F(FileTest, ExecutableAndSearchPath) {
    char real[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", real, sizeof real);
    ASSERT_GT(n, 0);
    // BtExecutablePath must equal the target of /proc/self/exe.
    EXPECT_EQ(str(BtExecutablePath()), std::string(real, static_cast<size_t>(n)));

    mkdir(at("a").c_str(), 0755);
    mkdir(at("b").c_str(), 0755);
    writeFile(at("a/tool"), "x", 0644);  // not executable: passed over
    writeFile(at("b/tool"), "x", 0755);
    // The PATH has empty entries before, between and after the directories. a/tool is skipped for
    // lacking execute permission, so the search continues to b/tool.
    setenv("PATH", ("::" + at("a") + "::" + at("b") + ":").c_str(), 1);
    EXPECT_EQ(str(BtFindInPath(BtStr("tool"))), at("b/tool"));
    EXPECT_TRUE(BtFindInPath(BtStr("other")).isNull());
    unsetenv("PATH");
    // With PATH unset nothing is found.
    EXPECT_TRUE(BtFindInPath(BtStr("tool")).isNull());
}

TEST_F(FileTest, ModificationTimesAndBtPath) {
    writeFile(at("f"), "x");
    struct utimbuf old = {1000000, 1000000};
    utime(at("f").c_str(), &old);
    // utime set both times to 1000000 seconds; a missing file reports 0.
    EXPECT_EQ(BtFileModTime(at("f").c_str(), false), 1000000);
    EXPECT_EQ(BtFileModTime(at("missing").c_str(), false), 0);

    writeFile(at("g.gz"), "x");
    struct utimbuf older = {2000000, 2000000};
    utime(at("g.gz").c_str(), &older);
    // With the variant flag true, "g" takes the time of g.gz; without it, "g" is missing.
    EXPECT_EQ(BtFileModTime(at("g").c_str(), true), 2000000);
    EXPECT_EQ(BtFileModTime(at("g").c_str(), false), 0);

    // A default BtPath has a null name and mtime 0, and reports no change.
    BtPath none;
    EXPECT_TRUE(none.name.isNull());
    EXPECT_EQ(none.mtime, 0);
    EXPECT_FALSE(none.hasChanged(false));

    BtPath path;
    path.name = at("f").c_str();
    // update stores the file's time in mtime and returns it, so hasChanged is false right
    // afterwards.
    EXPECT_EQ(path.update(false), 1000000);
    EXPECT_FALSE(path.hasChanged(false));
    BtPath copy = path;
    EXPECT_EQ(copy.mtime, 1000000);
    // BtTouchFile returns 0 and moves the file's time. hasChanged then sees the difference but
    // does not write it back.
    EXPECT_EQ(BtTouchFile(at("f").c_str()), 0);
    EXPECT_TRUE(path.hasChanged(false));
    EXPECT_EQ(path.mtime, 1000000);  // not updated by the test
    unlink(at("f").c_str());
    // After the file is removed, update stores 0. A stored nonzero time then counts as changed,
    // which covers a file that disappeared.
    path.update(false);
    EXPECT_EQ(path.mtime, 0);
    path.mtime = 5;
    EXPECT_TRUE(path.hasChanged(false));  // a file that disappeared
    // Touching a missing file fails with -1.
    EXPECT_EQ(BtTouchFile(at("f").c_str()), -1);

    // For a non-root user, a mode-0 file reports time 0.
    if (geteuid() != 0) {
        writeFile(at("locked"), "x", 0);
        EXPECT_EQ(BtFileModTime(at("locked").c_str(), false), 0);
    }
}

}  // namespace
