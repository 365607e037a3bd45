// OBJ files with their material library: where the library is looked for, what a missing
// or broken library leaves, and the real files with their libraries. Cases that need their
// own working directory or environment run in a child process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "toolkit/file.h"
#include "wavefront/tests/wf_alloc_failure.h"
#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_import_material.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_obj_file.h"

namespace {

namespace fs = std::filesystem;

using Msgs = std::vector<std::string>;

// Runs `check` in a child process; its text (empty when all is well) is the child's verdict.
void inChild(const std::function<std::string()>& check) {
    EXPECT_EXIT(
        {
            const std::string problem = check();
            if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
            std::_Exit(problem.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

std::string describeMessages(const BtMessageList& list) {
    return ::testing::PrintToString(messageTexts(list));
}

void unsetLibraryVariables() {
    for (const char* name : {"WF_MTL_LIB", "PL_MTL_LIB", "HALVO_DIR", "PL_DIR", "ZAN_DIR"}) unsetenv(name);
}

class WfObjFile : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(scratch.file("m"));
        fs::create_directories(scratch.file("other"));
        writeText(scratch.file("m/lib.mtl"), "newmtl red\nKd 1 0 0\n");
        writeText(scratch.file("m/a.obj"), "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n");
    }
    ScratchDir scratch;
};

TEST_F(WfObjFile, EveryFailedAllocationIsReported) {
    // Each allocation of reading the OBJ file and its library fails in turn: the list
    // holds "Memory allocation error." once, and either the read failed or the library
    // was given up (empty, with its warning); nothing reaches the global list.
    writeText(scratch.file("m/lib.mtl"), "newmtl red\nKd 1 0 0\nmap_Kd -s 1 1 red.png\n\nnewmtl blue\nNs 20\n");
    const std::string obj = scratch.file("m/a.obj");
    BtGlobalMessages.clear();
    long runs = 0;
    for (long n = 1;; ++n) {
        BaWFObjFile file;
        BtMessageList list;
        WfFailAllocation(n);
        const bool ok = !file.read(obj.c_str(), list);  // true reports an error
        const bool failed = WfAllocationFailed();
        WfFailAllocation(0);
        if (!failed) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(file.library.count(), 2);
            break;
        }
        ++runs;
        SCOPED_TRACE("allocation " + std::to_string(n));
        const Msgs texts = messageTexts(list);
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Memory allocation error."), 1) << describeMessages(list);
        EXPECT_TRUE(!ok || file.library.count() == 0) << describeMessages(list);
        EXPECT_FALSE(BtGlobalMessages.hasMessages()) << describeMessages(BtGlobalMessages);
        BtGlobalMessages.clear();
    }
    EXPECT_GT(runs, 20);
}

TEST_F(WfObjFile, LibraryBesideTheObjWhateverTheWorkingDirectory) {
    const std::string dir = scratch.file("m");
    const std::string obj = scratch.file("m/a.obj");
    const std::string other = scratch.file("other");
    inChild([&] {
        if (chdir(other.c_str()) != 0) return std::string("chdir");
        BaWFObjFile file;
        BtMessageList list;
        if (file.read(obj.c_str(), list)) return "read failed: " + describeMessages(list);
        if (list.hasMessages()) return "messages: " + describeMessages(list);
        if (file.library.count() != 1 || !file.library.find("red")) return std::string("library not read");
        if (std::string(file.library.file.name.c_str()) != dir + "/lib.mtl") return std::string("file name");
        if (std::string(file.library.directory.c_str()) != dir)
            return std::string("directory ") + file.library.directory.c_str();
        return std::string();
    });
}

TEST_F(WfObjFile, ObjWithoutDirectoryIsTakenFromTheWorkingDirectory) {
    const std::string dir = scratch.file("m");
    inChild([&] {
        if (chdir(dir.c_str()) != 0) return std::string("chdir");
        BaWFObjFile file;
        BtMessageList list;
        if (file.read("a.obj", list) || list.hasMessages()) return "read: " + describeMessages(list);
        if (std::string(file.library.file.name.c_str()) != dir + "/lib.mtl")
            return std::string("file name ") + file.library.file.name.c_str();
        if (std::string(file.library.directory.c_str()) != dir) return std::string("directory");
        return std::string();
    });
}

TEST_F(WfObjFile, LibraryFoundOnlyFromTheWorkingDirectoryKeepsItsName) {
    writeText(scratch.file("other/own.mtl"), "newmtl blue\nKd 0 0 1\n");
    writeText(scratch.file("m/b.obj"), "mtllib own.mtl\nv 0 0 0\n");
    const std::string obj = scratch.file("m/b.obj");
    const std::string other = scratch.file("other");
    inChild([&] {
        if (chdir(other.c_str()) != 0) return std::string("chdir");
        BaWFObjFile file;
        BtMessageList list;
        if (file.read(obj.c_str(), list) || list.hasMessages()) return "read: " + describeMessages(list);
        if (std::string(file.library.file.name.c_str()) != "own.mtl") return std::string("file name");
        if (!file.library.find("blue")) return std::string("library");
        return std::string();
    });
}

TEST_F(WfObjFile, MissingLibraryLeavesAWarning) {
    // A name of which no part names a file is taken whole, blanks and all.
    writeText(scratch.file("m/c.obj"), "mtllib nowhere.mtl\nv 0 0 0\n");
    writeText(scratch.file("m/d.obj"), "mtllib no where.mtl\nv 0 0 0\n");
    for (const char* name : {"c.obj", "d.obj"}) {
        SCOPED_TRACE(name);
        BaWFObjFile file;
        file.library.directory = "/earlier";
        BtMessageList list;
        EXPECT_FALSE(file.read(scratch.file(std::string("m/") + name).c_str(), list));
        const std::string candidate =
            scratch.file(std::string("m/") + (name[0] == 'c' ? "nowhere.mtl" : "no where.mtl"));
        ASSERT_TRUE(list.hasMessages());
        EXPECT_TRUE(list.head()->isWarning());
        EXPECT_EQ(std::string(list.head()->text().c_str()), "Unable to read material library '" + candidate + "'.");
        ASSERT_TRUE(list.head()->hasOlder());
        EXPECT_TRUE(list.head()->older()->isError());
        EXPECT_EQ(file.library.count(), 0);
        EXPECT_TRUE(file.library.file.name.isNull());
        EXPECT_EQ(std::string(file.library.directory.c_str()), "/earlier");
        EXPECT_EQ(file.vertexCount(), 1);
    }
}

// "mtllib" as programs write it: several libraries on one line or in several statements,
// a name with blanks, a comment after the names, Windows folder separators and drive
// letters. The faces get the materials of every library named.
TEST_F(WfObjFile, LibrariesNamedAsProgramsWriteThem) {
    writeText(scratch.file("m/other.mtl"), "newmtl blue\nKd 0 0 1\nnewmtl red\nKd 0.5 0 0\n");
    writeText(scratch.file("m/my lib.mtl"), "newmtl green\nKd 0 1 0\n");
    fs::create_directories(scratch.file("m/sub"));
    writeText(scratch.file("m/sub/deep.mtl"), "newmtl grey\nKd 0.5 0.5 0.5\n");
    const std::string lib = scratch.file("m/lib.mtl"), other = scratch.file("m/other.mtl"),
                      mine = scratch.file("m/my lib.mtl"), deep = scratch.file("m/sub/deep.mtl");
    struct Case {
        std::string statements;
        std::string mtllib;               // the document's text
        std::vector<std::string> names;   // the materials, in order
        std::string file;                 // the library's file: the first that read
        Msgs warnings;                    // the newest messages, oldest first
    } cases[] = {
        {"mtllib lib.mtl other.mtl\n", "lib.mtl other.mtl", {"red", "blue", "red"}, lib, {}},
        {"mtllib lib.mtl\nmtllib other.mtl # more\n", "lib.mtl other.mtl", {"red", "blue", "red"}, lib, {}},
        {"mtllib other.mtl\tlib.mtl\n", "other.mtl\tlib.mtl", {"blue", "red", "red"}, other, {}},
        {"mtllib my lib.mtl\n", "my lib.mtl", {"green"}, mine, {}},
        {"mtllib my lib.mtl other.mtl\n", "my lib.mtl other.mtl", {"green", "blue", "red"}, mine, {}},
        {"mtllib lib.mtl lib.mtl ./lib.mtl\n", "lib.mtl lib.mtl ./lib.mtl", {"red"}, lib, {}},
        {"mtllib .\\sub\\deep.mtl\n", ".\\sub\\deep.mtl", {"grey"}, deep, {}},
        {"mtllib C:\\Users\\me\\lib.mtl\n", "C:\\Users\\me\\lib.mtl", {"red"}, lib, {}},
        {"mtllib lib.mtl gone.mtl\n",
         "lib.mtl gone.mtl",
         {"red"},
         lib,
         {"File does not exist.", "Unable to open \"" + scratch.file("m/gone.mtl") + "\".",
          "W: Unable to read material library '" + scratch.file("m/gone.mtl") + "'."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statements);
        writeText(scratch.file("m/n.obj"), c.statements + "v 0 0 0\n");
        BaWFObjFile file;
        BtMessageList list;
        EXPECT_FALSE(file.read(scratch.file("m/n.obj").c_str(), list));
        EXPECT_STREQ(file.mtllib.c_str(), c.mtllib.c_str());
        std::vector<std::string> names;
        for (int i = 0; i < file.library.count(); ++i) names.emplace_back(file.library.materials.data[i]->name.c_str());
        EXPECT_EQ(names, c.names);
        EXPECT_STREQ(file.library.file.name.c_str(), c.file.c_str());
        EXPECT_STREQ(file.library.directory.c_str(), scratch.file("m").c_str());
        EXPECT_EQ(messageTexts(list), c.warnings);
    }
}

TEST_F(WfObjFile, BrokenLibraryKeepsItsMessagesUnderTheWarning) {
    writeText(scratch.file("m/bad.mtl"), "newmtl ok\nKd 1 1\n");
    writeText(scratch.file("m/e.obj"), "mtllib bad.mtl\nv 0 0 0\n");
    BaWFObjFile file;
    BtMessageList list;
    EXPECT_FALSE(file.read(scratch.file("m/e.obj").c_str(), list));
    const std::string lib = scratch.file("m/bad.mtl");
    EXPECT_EQ(messageTexts(list),
              (Msgs{"Unable to read data from diffuse attribute section.", "Unable to read \"" + lib + "\".",
                    "W: Unable to read material library '" + lib + "'."}));
    EXPECT_EQ(file.library.count(), 0);
}

TEST_F(WfObjFile, ObjReadErrorReadsNoLibrary) {
    writeText(scratch.file("m/f.obj"), "mtllib lib.mtl\nv 0 0 0\nf 1 2 3\n");
    BaWFObjFile file;
    BtMessageList list;
    const std::string obj = scratch.file("m/f.obj");
    EXPECT_TRUE(file.read(obj.c_str(), list));
    ASSERT_TRUE(list.hasMessages());
    EXPECT_EQ(std::string(list.head()->text().c_str()), "Unable to read '" + obj + "'.");
    EXPECT_EQ(file.library.count(), 0);
    EXPECT_TRUE(file.library.file.name.isNull());
}

// read gives whether the list's newest message is an error: true after a failed OBJ read
// (or an error already standing), false after a clean read and after a library warning.
TEST_F(WfObjFile, ReadGivesWhetherTheNewestMessageIsAnError) {
    writeText(scratch.file("m/broken.mtl"), "newmtl\n");
    struct Case {
        const char* what;
        std::string obj;
        bool earlierError;  // an error on the list before the read
        bool result;
        const char* newest;  // "E", "W" or "" for no message
    } cases[] = {
        {"clean", "mtllib lib.mtl\nv 0 0 0\n", false, false, ""},
        {"OBJ warning", "mtllib lib.mtl\nusemtl\nv 0 0 0\n", false, false, "W"},
        {"library warning", "mtllib broken.mtl\nv 0 0 0\n", false, false, "W"},
        {"missing library", "mtllib none.mtl\nv 0 0 0\n", false, false, "W"},
        {"OBJ error", "mtllib lib.mtl\nf 1 2 3\n", false, true, "E"},
        // The read judges its own messages only: an earlier error neither fails it nor
        // keeps the file from being read.
        {"earlier error", "mtllib lib.mtl\nv 0 0 0\n", true, false, "E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string obj = scratch.file("m/case.obj");
        writeText(obj, c.obj);
        BaWFObjFile file;
        BtMessageList list;
        if (c.earlierError) list.addError("Earlier.");
        EXPECT_EQ(file.read(obj.c_str(), list), c.result) << describeMessages(list);
        const std::string newest = !list.head() ? "" : list.head()->isError() ? "E" : "W";
        EXPECT_EQ(newest, c.newest) << describeMessages(list);
        EXPECT_EQ(file.vertexCount(), c.result ? 0 : 1);
        EXPECT_EQ(file.read(obj.c_str(), list), c.earlierError ? c.result : BtHasError(list));
    }
}

// Paths that are texts of the object itself read as separate copies would: the read
// replaces them on its way.
TEST_F(WfObjFile, ReadGivenItsOwnTexts) {
    const std::string second = scratch.file("m/second.obj");
    writeText(second, "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\n");
    writeText(scratch.file("m/first.obj"), "mtllib " + second + "\nv 0 0 0\n");
    BaWFObjFile file;
    BtMessageList list;
    file.readFile(scratch.file("m/first.obj").c_str(), list);
    ASSERT_FALSE(file.read(file.mtllib.c_str(), list)) << describeMessages(list);
    EXPECT_FALSE(list.hasMessages()) << describeMessages(list);
    EXPECT_EQ(file.vertexCount(), 2);
    EXPECT_EQ(file.library.count(), 1);

    file.readFile(scratch.file("m/first.obj").c_str(), list);
    ASSERT_TRUE(file.readFile(file.mtllib.c_str(), list)) << describeMessages(list);
    EXPECT_EQ(file.vertexCount(), 2);

    BaWFMaterialLib& lib = file.library;
    ASSERT_TRUE(BaWFReadMtl(lib, lib.file.name.c_str(), list)) << describeMessages(list);
    EXPECT_EQ(std::string(lib.file.name.c_str()), scratch.file("m/lib.mtl"));
    EXPECT_EQ(lib.count(), 1);
    EXPECT_FALSE(list.hasMessages()) << describeMessages(list);
}

TEST_F(WfObjFile, WithoutMtllibTheDefaultLibraryOrNothing) {
    writeText(scratch.file("m/g.obj"), "v 0 0 0\n");
    const std::string obj = scratch.file("m/g.obj");
    const std::string dir = scratch.file("m");
    const std::string lib = scratch.file("m/lib.mtl");
    const std::string home = scratch.file("other");
    inChild([&] {
        unsetLibraryVariables();
        setenv("HOME", home.c_str(), 1);
        setenv("HALVO_DIR", home.c_str(), 1);  // no default.mtl there either
        BaWFObjFile file;
        BtMessageList list;
        if (file.read(obj.c_str(), list) || list.hasMessages()) return "no default: " + describeMessages(list);
        if (file.library.count() != 0) return std::string("a library without one");

        setenv("WF_MTL_LIB", lib.c_str(), 1);
        BaWFObjFile withDefault;
        if (withDefault.read(obj.c_str(), list) || list.hasMessages()) return "default: " + describeMessages(list);
        if (!withDefault.library.find("red")) return std::string("default library not read");
        if (std::string(withDefault.library.directory.c_str()) != dir) return std::string("directory");
        return std::string();
    });
}

TEST(WfObjFileRealFiles, LibrariesOfRealFiles) {
    const std::string spiderDir = fs::absolute(dataPath("assimp/OBJ")).lexically_normal().string();
    {
        BaWFObjFile file;
        BtMessageList list;
        ASSERT_FALSE(file.read(dataPath("assimp/OBJ/spider.obj").c_str(), list));
        EXPECT_FALSE(list.hasMessages()) << describeMessages(list);
        ASSERT_EQ(file.library.count(), 5);
        EXPECT_EQ(std::string(file.library.directory.c_str()), spiderDir);
        // Each texture (".\\name.jpg" in the library) resolves to the picture beside it.
        const char* pictures[] = {"wal67ar_small.jpg", "wal69ar_small.jpg", "SpiderTex.jpg", "drkwood2.jpg",
                                  "engineflare1.jpg"};
        for (int i = 0; i < 5; ++i) {
            BaMaterial m;
            BaWFMaterialToMaterial(m, *file.library.materials.data[i], i + 1, file.library.directory);
            ASSERT_EQ(m.textures.count, 1);
            EXPECT_EQ(std::string(m.textures.data[0].fileName.c_str()), spiderDir + "/" + pictures[i]);
        }
    }
    {
        BaWFObjFile file;
        BtMessageList list;
        ASSERT_FALSE(file.read(dataPath("cornell/CornellBox-Original.obj").c_str(), list));
        EXPECT_FALSE(list.hasMessages()) << describeMessages(list);
        EXPECT_EQ(file.library.count(), 8);
    }
    {
        // The OBJ file itself has a "usemtl" without a name, and its library a "newmtl"
        // without one (for an object without material): both read with a warning, here and
        // when another OBJ names the library.
        const std::string lib = fs::absolute(dataPath("assimp/OBJ/empty_mat.mtl")).lexically_normal().string();
        BaWFObjFile file;
        BtMessageList list;
        EXPECT_FALSE(file.read(dataPath("assimp/OBJ/empty_mat.obj").c_str(), list));
        EXPECT_EQ(messageTexts(list), (Msgs{"W: usemtl without a material name at line 233.",
                                           "W: newmtl without a material name at line 3: its statements are ignored."}));
        EXPECT_EQ(file.library.count(), 0);
        EXPECT_EQ(std::string(file.library.file.name.c_str()), lib);

        ScratchDir scratch;
        writeText(scratch.file("x.obj"), "mtllib " + lib + "\nv 0 0 0\n");
        BaWFObjFile other;
        list.clear();
        EXPECT_FALSE(other.read(scratch.file("x.obj").c_str(), list));
        EXPECT_EQ(messageTexts(list), (Msgs{"W: newmtl without a material name at line 3: its statements are ignored."}));
    }
}

}  // namespace
