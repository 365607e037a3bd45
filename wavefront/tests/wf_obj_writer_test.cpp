#include "wavefront/wf_obj_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "wavefront/tests/wf_test_util.h"

namespace {

std::string written(const BaWFObj& doc) {
    std::ostringstream out;
    BaWFWriteObj(doc, out);
    return out.str();
}

BaWFElement element(int kind, std::vector<int> v, const char* material = nullptr) {
    BaWFElement e;
    e.kind = kind;
    for (int i : v) e.addVertexIndex(i);
    e.material = material;
    return e;
}

TEST(WfObjWriter, GoldenFiles) {
    BaWFObj empty;
    EXPECT_EQ(written(empty), fileText(dataPath("golden/empty.obj")));

    BaWFObj doc;
    doc.mtllib = "scene.mtl";
    BaWFGroup* arm = doc.addGroup(BtStr("arm"));
    BaWFGroup* leg = doc.addGroup(BtStr("leg"));
    doc.addVertex(BaWFVertex{1, -2.5f, 0, {}});
    doc.addVertex(BaWFVertex{0.1f, 0.2f, 0.3f, {}});
    doc.addVertex(BaWFVertex{1e6f, -0.0000004f, 3, {arm}});
    doc.addVertex(BaWFVertex{4, 5, 6, {arm, leg}});
    doc.addVertex(BaWFVertex{7, 8, 9, {leg, arm}});
    doc.addTexVertex(BaWFVertex{0.5f, 0.25f, 0, {}});
    doc.addNormal(BaWFVertex{0, 0, 1, {}});
    doc.addElement(element(2, {1, 2, 3}, "red"));
    BaWFElement tex = element(2, {1, 2, 3}, "red");
    tex.texIndices = {4, 5, 6};
    doc.addElement(tex);
    BaWFElement nor = element(2, {1, 2, 3}, "blue");
    nor.normalIndices = {7, 8, 9};
    nor.groups = {arm};
    doc.addElement(nor);
    BaWFElement both = tex;
    both.normalIndices = {7, 8, 9};
    both.material = "blue";
    both.groups = {arm};
    doc.addElement(both);
    doc.addElement(element(0, {1, 2}, "green"));  // kind 0: not written
    BaWFElement line = element(1, {1, 2}, nullptr);
    line.groups = {leg, arm};
    doc.addElement(line);
    doc.addElement(element(1, {2, 3}, nullptr));
    EXPECT_EQ(written(doc), fileText(dataPath("golden/examples.obj")));
}

TEST(WfObjWriter, WriteReadWrite) {
    BaWFObj doc;
    BtMessageList list;
    ASSERT_TRUE(readText(doc, fileText(dataPath("all_statements.obj")), list));
    const std::string first = written(doc);
    BaWFObj back;
    ASSERT_TRUE(readText(back, first, list));
    EXPECT_EQ(written(back), first);
}

TEST(WfObjWriter, FileFailures) {
    ScratchDir scratch;
    BaWFObj doc;
    doc.addVertex(BaWFVertex{1, 2, 3, {}});
    BtMessageList list;

    const std::string target = scratch.file("keep.obj");
    writeText(target, "old contents\n");
    // A directory in the target's place is refused before anything is written, and what
    // was there stays.
    const std::string dir = scratch.file("dir.obj");
    std::filesystem::create_directories(dir + "/inside");
    EXPECT_FALSE(BaWFWriteObjFile(doc, BtStr(dir.c_str()), list));
    const auto texts = messageTexts(list);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Unable to open '" + dir + "'.");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/inside"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 2);  // no temporary left

    list.clear();
    const std::string noDir = scratch.file("missing/out.obj");
    EXPECT_FALSE(BaWFWriteObjFile(doc, BtStr(noDir.c_str()), list));
    ASSERT_TRUE(list.hasMessages());
    EXPECT_EQ(messageTexts(list).back(), "Unable to open '" + noDir + "'.");

    list.clear();
    ASSERT_TRUE(BaWFWriteObjFile(doc, BtStr(target.c_str()), list));
    EXPECT_EQ(fileText(target), written(doc));
}

}  // namespace
