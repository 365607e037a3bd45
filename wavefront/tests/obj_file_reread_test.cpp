// Reading an OBJ file into an object that already holds another file and its library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_obj_file.h"

namespace obj_file_reread {

class ObjFileReread : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::path(::testing::TempDir()) / ("obj_file_reread_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        write("with.obj", "mtllib lib.mtl\nv 0 0 0\n");
        write("lib.mtl", "newmtl red\nKd 1 0 0\n");
        write("plain.obj", "v 0 0 0\n");
        write("bad.obj", "v 0 0 0\nf 1 2 x\n");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void write(const char* name, const char* text) { std::ofstream(dir / name) << text; }
    std::string path(const char* name) const { return (dir / name).string(); }
    std::filesystem::path dir;
};

TEST_F(ObjFileReread, TheLibraryOfTheEarlierFileDoesNotStay) {
    struct Case {
        const char* second;
        bool fails;
    };
    const Case cases[] = {{"plain.obj", false}, {"bad.obj", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        BaWFObjFile file;
        BtMessageList list;
        ASSERT_FALSE(file.read(path("with.obj").c_str(), list)) << messagesText(list);
        ASSERT_EQ(file.library.count(), 1);
        EXPECT_EQ(file.read(path(c.second).c_str(), list), c.fails);
        EXPECT_TRUE(file.mtllib.isNull());
        EXPECT_EQ(file.library.count(), 0);
        EXPECT_TRUE(file.library.file.name.isNull());
    }
}

// The path may be the library's own file name, which the fresh start empties.
TEST_F(ObjFileReread, PathHeldByTheLibrary) {
    BaWFObjFile file;
    BtMessageList list;
    ASSERT_FALSE(file.read(path("with.obj").c_str(), list));
    EXPECT_TRUE(file.read(file.library.file.name.c_str(), list));  // an MTL file is no OBJ file
    EXPECT_EQ(file.library.count(), 0);
}

}  // namespace obj_file_reread
