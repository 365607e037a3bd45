// The copied files of other programs, read as a user would; what is written reads back.
#include <gtest/gtest.h>

#include <filesystem>

#include "toolkit/file_replace.h"
#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_obj_writer.h"

namespace {

namespace fs = std::filesystem;

// Walks the test data directory recursively, keeps every path ending in ".obj" and sorts them, so
// each run visits the files in the same order whatever order the directory listing gives.
std::vector<std::string> allObjFiles() {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(VARNEL_TEST_DATA_DIR))
        if (e.path().extension() == ".obj") out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Vertices, texture vertices, normals, faces, lines, materials and groups of two documents.
void expectSameContent(const BaWFObj& a, const BaWFObj& b) {
    // ASSERT stops the comparison here, so the loop below never indexes b past its vertex count.
    ASSERT_EQ(a.vertexCount(), b.vertexCount());
    for (int i = 0; i < a.vertexCount(); ++i) {
        // The 5e-7 tolerance allows small coordinate differences between the two documents, such
        // as a write and reread leaves.
        EXPECT_NEAR(a.vertexCoord(i).x, b.vertexCoord(i).x, 5e-7);
        EXPECT_NEAR(a.vertexCoord(i).y, b.vertexCoord(i).y, 5e-7);
        EXPECT_NEAR(a.vertexCoord(i).z, b.vertexCoord(i).z, 5e-7);
        EXPECT_TRUE(BaWFSameGroups(a.vertexGroups(i), b.vertexGroups(i))) << i;
    }
    // Texture vertices are only counted, and of each normal only z is compared.
    ASSERT_EQ(a.texVertexCount(), b.texVertexCount());
    ASSERT_EQ(a.normalCount(), b.normalCount());
    for (int i = 0; i < a.normalCount(); ++i) EXPECT_NEAR(a.normalCoord(i).z, b.normalCoord(i).z, 5e-7);
    // Names that no written element uses are not written.
    for (const BtStr& name : b.materialNames)
        EXPECT_NE(std::find(a.materialNames.begin(), a.materialNames.end(), name), a.materialNames.end());
    // j walks b on its own because elements of kind 0 in a are skipped and have no counterpart:
    // kinds {1, 0, 1} in a end with j = 2, and b must hold exactly 2 elements.
    int j = 0;
    for (int i = 0; i < a.elementCount(); ++i) {
        const BaWFElement e = a.element(i);
        if (e.kind == 0) continue;
        // Guards b.element(j) against running past b's end when a has more kept elements than b.
        ASSERT_LT(j, b.elementCount());
        const BaWFElement f = b.element(j++);
        EXPECT_EQ(e.kind, f.kind);
        EXPECT_EQ(e.vertexIndices, f.vertexIndices);
        EXPECT_EQ(e.texIndices, f.texIndices);
        EXPECT_EQ(e.normalIndices, f.normalIndices);
        EXPECT_TRUE(e.material == f.material) << i;
        EXPECT_TRUE(BaWFSameGroups(e.groups, f.groups)) << i;
    }
    // j must reach b's count, so b holds no element beyond those matched.
    EXPECT_EQ(j, b.elementCount());
}

// Every .obj of the data set is read; the listed names must fail, and every other file is written
// to the same scratch out.obj, read back and compared with what was first read.
TEST(WfRealFiles, ReadAndRoundTrip) {
    ScratchDir scratch;
    // Matched by file name only, so a file of either name in any subfolder is expected to fail.
    const std::vector<std::string> failing = {"empty.obj", "malformed.obj"};
    int read = 0;
    for (const std::string& path : allObjFiles()) {
        SCOPED_TRACE(path);
        BaWFObj doc;
        BtMessageList list;
        // One message list serves the read, the write and the reread, so a failure prints the
        // earlier messages too.
        const bool ok = doc.readFile(path.c_str(), list);
        const std::string name = fs::path(path).filename().string();
        if (std::find(failing.begin(), failing.end(), name) != failing.end()) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok) << ::testing::PrintToString(messageTexts(list));
        ++read;
        const std::string out = scratch.file("out.obj");
        ASSERT_TRUE(BaWFWriteObjFile(doc, BtStr(out.c_str()), list));
        BaWFObj back;
        ASSERT_TRUE(back.readFile(out.c_str(), list)) << ::testing::PrintToString(messageTexts(list));
        expectSameContent(doc, back);
    }
    // With no files found the loop passes vacuously, so at least 18 successful reads are required.
    EXPECT_GE(read, 18);
}

TEST(WfRealFiles, ExpectedMessages) {
    struct Case {
        const char* file;
        std::vector<std::string> messages;
    } cases[] = {
        {"assimp/invalid/empty.obj", {"No supported OBJ format keywords encountered."}},
        {"assimp/invalid/malformed.obj",
         {"W: element with issue: 0", "Element references coordinate index 11, which does not exist.",
          "Unable to read face element from group [ungrouped]."}},
    };
    for (const Case& c : cases) {
        const std::string path = dataPath(c.file);
        BaWFObj doc;
        BtMessageList list;
        EXPECT_FALSE(doc.readFile(path.c_str(), list));
        std::vector<std::string> expected = c.messages;
        // The path message is appended last, so the list matches only when it follows the file's
        // own messages, in the same order.
        expected.push_back("Unable to read '" + path + "'.");
        EXPECT_EQ(messageTexts(list), expected);
    }
}

// Several Windows tools put a UTF-8 byte-order mark in front of their text: every file reads
// to the same document (or fails the same way) with one in front.
TEST(WfRealFiles, AByteOrderMarkInFrontReadsTheSame) {
    int read = 0;
    for (const std::string& path : allObjFiles()) {
        SCOPED_TRACE(path);
        const std::string text = fileText(path);
        // UTF-16 text has a mark of its own, and one of UTF-8 before it is neither.
        if (text.rfind("\xFE\xFF", 0) == 0) continue;
        BaWFObj plain, marked;
        BtMessageList plainList, markedList;
        const bool ok = readText(plain, text, plainList);
        // Prepends the UTF-8 mark; the result and the message texts must both equal those of the
        // plain read.
        EXPECT_EQ(readText(marked, "\xEF\xBB\xBF" + text, markedList), ok);
        EXPECT_EQ(messageTexts(markedList), messageTexts(plainList));
        if (!ok) continue;
        expectSameContent(plain, marked);
        // mtllib is compared here because expectSameContent does not check it.
        EXPECT_STREQ(marked.mtllib.c_str(), plain.mtllib.c_str());
        ++read;
    }
    EXPECT_GE(read, 18);
}

// An exporter's "usemtl" with no name for an object without material.
TEST(WfRealFiles, NamelessUseMtlReadsWithAWarning) {
    BaWFObj doc;
    BtMessageList list;
    // The nameless usemtl does not fail the read; it leaves one warning naming its line.
    ASSERT_TRUE(doc.readFile(dataPath("assimp/OBJ/empty_mat.obj").c_str(), list));
    EXPECT_EQ(messageTexts(list), (std::vector<std::string>{"W: usemtl without a material name at line 233."}));
    ASSERT_GT(doc.elementCount(), 0);
    // Every element ends with a null material, and no material name is recorded.
    for (int i = 0; i < doc.elementCount(); ++i) EXPECT_TRUE(doc.element(i).material.isNull()) << i;
    EXPECT_TRUE(doc.materialNames.empty());
}

TEST(WfRealFiles, Contents) {
    BtMessageList list;
    BaWFObj curve;
    ASSERT_TRUE(curve.readFile(dataPath("freeform/tinynurbs-curve.obj").c_str(), list));
    ASSERT_EQ(curve.bsplineCurves.size(), 1u);
    EXPECT_TRUE(curve.bsplineCurves[0].rational);
    EXPECT_EQ(curve.bsplineCurves[0].degree, 2);
    EXPECT_EQ(curve.bsplineCurves[0].curve.vertexIndices, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Nine parameters fit 6 control points of degree 2, since a B-spline takes points + degree + 1
    // knots: 6 + 2 + 1 = 9.
    EXPECT_EQ(curve.bsplineCurves[0].curve.parameters.size(), 9u);
    EXPECT_FLOAT_EQ(curve.bsplineCurves[0].curve.endU, 1.0f);

    BaWFObj numbers;
    ASSERT_TRUE(numbers.readFile(dataPath("assimp/OBJ/number_formats.obj").c_str(), list));
    EXPECT_FLOAT_EQ(numbers.vertexCoord(2).x, 1.0f);  // "+1"
    EXPECT_FLOAT_EQ(numbers.vertexCoord(2).y, 2.0f);  // "+2."
    // The expected 3.1 shows the "+e2" after it is not taken as an exponent.
    EXPECT_FLOAT_EQ(numbers.vertexCoord(7).z, 3.1f);  // "3.1+e2"
    EXPECT_FLOAT_EQ(numbers.vertexCoord(13).x, 1e10f);

    // Saved as UTF-16 ("Unicode" of Windows editors), with its byte-order mark.
    BaWFObj wide, narrow;
    ASSERT_TRUE(wide.readFile(dataPath("assimp/OBJ/box_UTF16BE.obj").c_str(), list));
    ASSERT_TRUE(narrow.readFile(dataPath("assimp/OBJ/box.obj").c_str(), list));
    // The UTF-16 file must read to the same document as its plain-text copy.
    expectSameContent(wide, narrow);

    BaWFObj noEnd;
    ASSERT_TRUE(noEnd.readFile(dataPath("assimp/OBJ/box_without_lineending.obj").c_str(), list));
    BaWFObj box;
    ASSERT_TRUE(box.readFile(dataPath("assimp/OBJ/box.obj").c_str(), list));
    ASSERT_EQ(noEnd.elementCount(), box.elementCount());
    // A last line with no line ending still yields the last face, with the same vertex indices as
    // the box that has one.
    EXPECT_EQ(noEnd.element(noEnd.elementCount() - 1).vertexIndices, box.element(box.elementCount() - 1).vertexIndices);

    BaWFObj cornell;
    ASSERT_TRUE(cornell.readFile(dataPath("cornell/CornellBox-Original.obj").c_str(), list));
    ASSERT_GT(cornell.elementCount(), 0);
    // Each vertex index stays in 1..vertexCount, so the indices read are 1-based and in range.
    for (int i = 0; i < cornell.elementCount(); ++i) {
        const BaWFElementView e = cornell.elementView(i);
        for (int k = 0; k < e.count; ++k) {
            EXPECT_GE(e.vertexIndices[k], 1);
            EXPECT_LE(e.vertexIndices[k], cornell.vertexCount());
        }
    }
    EXPECT_FALSE(cornell.materialNames.empty());
}

TEST(WfRealFiles, CrLfAndCompressedCopiesReadTheSame) {
    ScratchDir scratch;
    BtMessageList list;
    const std::string crlfPath = dataPath("assimp/OBJ/cube_mtllib_after_g.obj");
    std::string text = fileText(crlfPath);
    // Asserts the fixture really holds CRLF endings, so the comparison can't pass trivially on an
    // LF file.
    ASSERT_NE(text.find("\r\n"), std::string::npos);
    std::string lf;
    // Dropping every '\r' makes the LF-only copy.
    for (char c : text)
        if (c != '\r') lf += c;
    writeText(scratch.file("lf.obj"), lf);
    BaWFObj a, b;
    ASSERT_TRUE(a.readFile(crlfPath.c_str(), list));
    ASSERT_TRUE(b.readFile(scratch.file("lf.obj").c_str(), list));
    expectSameContent(a, b);
    EXPECT_STREQ(a.mtllib.c_str(), b.mtllib.c_str());

    // The every-statement fixture through a compressed file, written by the replacer.
    const std::string all = fileText(dataPath("all_statements.obj"));
    BaWFObj plain;
    ASSERT_TRUE(readText(plain, all, list));
    {
        // The inner block ends the replacer before the .gz file is read back.
        BtFileReplacer out;
        ASSERT_TRUE(out.open(scratch.file("all.obj.gz").c_str(), list));
        out.stream() << all;
        ASSERT_TRUE(out.commit());
    }
    BaWFObj gz;
    // The same text read through the .gz file must match the plain read; curves and surfaces are
    // only counted.
    ASSERT_TRUE(gz.readFile(scratch.file("all.obj.gz").c_str(), list)) << ::testing::PrintToString(messageTexts(list));
    expectSameContent(plain, gz);
    EXPECT_EQ(gz.bsplineCurves.size(), plain.bsplineCurves.size());
    EXPECT_EQ(gz.surfaces.size(), plain.surfaces.size());
}

// A path that does not exist makes readFile fail and leaves an error in the list.
TEST(WfRealFiles, MissingFile) {
    ScratchDir scratch;
    BaWFObj doc;
    BtMessageList list;
    EXPECT_FALSE(doc.readFile(scratch.file("none.obj").c_str(), list));
    EXPECT_TRUE(BtHasError(list));
}

}  // namespace
