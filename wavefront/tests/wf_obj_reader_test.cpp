/*
 * Tests of the OBJ reader, run mostly through the test helper readText, with some through readFile
 * and BaWFReadObj; each test checks the vertices, elements, groups, materials and messages the
 * document gets. Other tests call the stream-level pieces directly: BaWFLineSource,
 * BaWFReadKeyword, the index, curve and "vp" readers, and BaWFParseCoordinates. StreamReading
 * rebuilds a statement loop from those pieces, and its results are held against what readFile
 * gives for the same text. Some tests set global state: BtCancelCallback, BaWFMemoryReserve, the
 * allocation-failure hook and BtGlobalMessages. Each of those tests sets that state back before it
 * ends, so the next test starts clean.
 */
#include "wavefront/wf_obj_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "wavefront/tests/wf_alloc_failure.h"
#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_text.h"

namespace {

using Texts = std::vector<std::string>;

// Copies n indices from p, or gives an empty vector when p is null. Comparing with an empty vector
// therefore checks that the element kept no indices of that kind.
std::vector<int> vec(const int* p, int n) {
    return p ? std::vector<int>(p, p + n) : std::vector<int>();
}

TEST(WfObjReader, FaceReferenceForms) {
    // Three vertices, three texture vertices and three normals, so every index from 1 to 3 exists
    // in each kind. A negative index counts back from the end: with three vertices, -3 is 1 and -1
    // is 3.
    const std::string verts = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n";
    struct Case {
        const char* face;
        // The indices expected for vertices, texture vertices and normals; an empty one means the
        // element keeps none of that kind.
        std::vector<int> v, t, n;
    } cases[] = {
        {"f 1 2 3", {1, 2, 3}, {}, {}},
        {"f -3 -2 -1", {1, 2, 3}, {}, {}},
        {"f 1/1/1 2/2/2 3/3/3", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
        {"f 1//3 2//2 3//1", {1, 2, 3}, {}, {3, 2, 1}},
        {"f 1/3 2/2 3/1", {1, 2, 3}, {3, 2, 1}, {}},
        {"\t  f 1 2 3   # trailing comment", {1, 2, 3}, {}, {}},
        {"f 1/1 2 3/3", {1, 2, 3}, {}, {}},    // texture for only some: none kept
        {"f 1//1 2//2 3", {1, 2, 3}, {}, {}},  // normals likewise
        {"fo 1 2 3", {1, 2, 3}, {}, {}},
        {"f 1", {1}, {}, {}},  // short faces are stored
        {"f", {}, {}, {}},
    };
    // Each case reads into a fresh document, so elementView(0) is always the face of that case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        BaWFObj doc;
        BtMessageList list;
        ASSERT_TRUE(readText(doc, verts + c.face + "\n", list)) << ::testing::PrintToString(messageTexts(list));
        ASSERT_EQ(doc.elementCount(), 1);
        const BaWFElementView e = doc.elementView(0);
        // Kind 2 is a face; the line tests below show kind 1 for "l".
        EXPECT_EQ(e.kind, 2);
        // The vertex indices are stored as written, counted from 1; negative ones are already
        // turned into that form.
        EXPECT_EQ(vec(e.vertexIndices, e.count), c.v);
        EXPECT_EQ(vec(e.texIndices, e.count), c.t);
        EXPECT_EQ(vec(e.normalIndices, e.count), c.n);
    }
}

TEST(WfObjReader, Errors) {
    // Exactly three vertices, so in the face cases index 4 or 9 is the first one that does not
    // exist.
    const std::string three = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    struct Case {
        std::string text;
        // The messages oldest first: the inner failure comes before the statement's own message.
        Texts messages;
    } cases[] = {
        {"", {"No supported OBJ format keywords encountered."}},
        {"# only a comment\n\n", {"No supported OBJ format keywords encountered."}},
        {"usemtl red\n", {"No supported OBJ format keywords encountered."}},
        {"v x\n", {"Unable to read vertex coordinates.", "Unable to read vertex."}},
        {"v\n", {"Unable to read vertex coordinates.", "Unable to read vertex."}},
        {"vn nan 0 0\n", {"Unable to read vertex coordinates.", "Unable to read normal."}},
        {"vt 1 inf\n", {"Unable to read vertex coordinates.", "Unable to read texture coordinate."}},
        {"v 1e39 0 0\n", {"Unable to read vertex coordinates.", "Unable to read vertex."}},
        {"vp\n", {"Unable to read vertex coordinates.", "Unable to read parameter space vertex."}},
        // A word in a value's place, or a value running on into other characters (a decimal
        // comma, a C suffix), would leave the values after it 0.
        {"v 1 x 3\n", {"Unable to read vertex coordinates.", "Unable to read vertex."}},
        {"v 1,5 2,5 3,5\n", {"Unable to read vertex coordinates.", "Unable to read vertex."}},
        {"v 1.0f 2.0f 3.0f\n", {"Unable to read vertex coordinates.", "Unable to read vertex."}},
        {"vt 0,5 0,5\n", {"Unable to read vertex coordinates.", "Unable to read texture coordinate."}},
        {"vn 0 0;1\n", {"Unable to read vertex coordinates.", "Unable to read normal."}},
        {"vp 0,5 0,5\n", {"Unable to read vertex coordinates.", "Unable to read parameter space vertex."}},
        // The index is shown counted from 0: vertex 4 shows as 3.
        {three + "f 1 2 4\n",
         {"W: element with issue: 0", "Element references coordinate index 3, which does not exist.",
          "Unable to read face element from group [ungrouped]."}},
        {three + "g a b\nf 1 2 9\n",
         {"W: element with issue: 0", "Element references coordinate index 8, which does not exist.",
          "Unable to read face element from groups a b."}},
        {three + "f 0 1 2\n", {"Invalid vertex index \"0\".", "Unable to read element."}},
        {three + "f -4 1 2\n", {"Invalid vertex index \"-4\".", "Unable to read element."}},
        {three + "f 1/-1 2 3\n", {"Invalid texture index \"-1\".", "Unable to read element."}},
        {three + "f 1//0 2 3\n", {"Invalid normal index \"0\".", "Unable to read element."}},
        {three + "f 1/x 2 3\n", {"Error reading element", "Unable to read element."}},
        {three + "f 1 2 a\n", {"Illegal character 'a' encountered in element entry.", "Unable to read element."}},
        {three + "f 1 2 3\\ 4\n", {"Illegal character '\\' encountered in element entry.", "Unable to read element."}},
        {three + std::string("f 1 2 \0\n", 8),
         {"Illegal null character encountered in element entry.", "Unable to read element."}},
        {three + "f 1 - 2\n", {"Unable to read vertex index for element.", "Unable to read element."}},
        {three + "f 99999999999 1 2\n", {"Unable to read vertex index for element.", "Unable to read element."}},
        {three + "f 1/99999999999 1 2\n",
         {"Unable to read texture coordinate index for element.", "Unable to read element."}},
        {three + "f 1/1/ 1 2\n", {"Unable to read normal coordinate index for element.", "Unable to read element."}},
        {three + "parm u 0 1\n", {"Invalid keyword \"parm\" encountered."}},
        {three + "end\n", {"Invalid keyword \"end\" encountered."}},
        // A nameless "usemtl" with nothing but blanks after it ends the input.
        {three + "usemtl", {"Unable to read material name."}},
        {three + "usemtl\n", {"Unable to read material name."}},
        {three + "usemtl \t\n\n  \n", {"Unable to read material name."}},
        {three + "mtllib", {"Unable to read material library name."}},
    };
    // Every case must fail the read and leave exactly these messages, in this order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BaWFObj doc;
        BtMessageList list;
        EXPECT_FALSE(readText(doc, c.text, list));
        EXPECT_EQ(messageTexts(list), c.messages);
    }
}

// A line ("l") is stored with the indices it names, also past the vertices read so far,
// and the read goes on; only faces are checked against the vertices.
TEST(WfObjReader, LinePastTheVerticesIsStoredAndTheReadGoesOn) {
    BaWFObj doc;
    BtMessageList list;
    // The "l" names vertex 9 while only three exist. The read still succeeds, and the face and
    // vertex after it are read too.
    ASSERT_TRUE(readText(doc, "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 9\nf 1 2 3\nv 0 0 1\n", list))
        << ::testing::PrintToString(messageTexts(list));
    EXPECT_TRUE(messageTexts(list).empty());
    ASSERT_EQ(doc.elementCount(), 2);
    EXPECT_EQ(doc.elementView(0).kind, 1);
    // The 9 is stored as written; lines are not checked against the vertices.
    EXPECT_EQ(vec(doc.elementView(0).vertexIndices, doc.elementView(0).count), (std::vector<int>{1, 9}));
    EXPECT_EQ(doc.elementView(1).kind, 2);
    // The fourth vertex comes after the line and the face, which shows the read went on past both.
    EXPECT_EQ(doc.vertexCount(), 4);
}

// A "usemtl" with no name on its line: what follows has no material, as before any
// "usemtl", and the next line's word is never taken as the name.
TEST(WfObjReader, NamelessUseMtlClearsTheMaterialWithAWarning) {
    const std::string text =
        "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
        "usemtl red\nf 1 2 3\n"
        "usemtl \t\n"
        "f 1 2 3\n"
        "usemtl red\nl 1 2\n"
        "usemtl\n\n# a comment\nf 1 2 3\n";
    BaWFObj doc;
    BtMessageList list;
    ASSERT_TRUE(readText(doc, text, list)) << ::testing::PrintToString(messageTexts(list));
    EXPECT_EQ(messageTexts(list),
              (Texts{"W: usemtl without a material name at line 6.", "W: usemtl without a material name at line 10."}));
    ASSERT_EQ(doc.elementCount(), 4);
    EXPECT_STREQ(doc.element(0).material.c_str(), "red");
    EXPECT_TRUE(doc.element(1).material.isNull());
    EXPECT_STREQ(doc.element(2).material.c_str(), "red");
    EXPECT_TRUE(doc.element(3).material.isNull());
    // "red" is used twice but listed once, so materialNames holds each name a single time.
    ASSERT_EQ(doc.materialNames.size(), 1u);
    EXPECT_STREQ(doc.materialNames[0].c_str(), "red");

    // Continuation lines count in the line number.
    BaWFObj joined;
    BtMessageList joinedList;
    ASSERT_TRUE(readText(joined, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 \\\n3\nusemtl\nf 1 2 3\n", joinedList));
    EXPECT_EQ(messageTexts(joinedList), (Texts{"W: usemtl without a material name at line 6."}));
}

// A UTF-8 byte-order mark is skipped at the start of the input only.
TEST(WfObjReader, ByteOrderMarkAtTheStartOnly) {
    // The three bytes of the UTF-8 byte-order mark.
    const std::string bom = "\xEF\xBB\xBF";
    BaWFObj doc;
    BtMessageList list;
    ASSERT_TRUE(readText(doc, bom + "v 1 2 3\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", list));
    EXPECT_FALSE(list.hasMessages());
    ASSERT_EQ(doc.vertexCount(), 3);
    // x is 1, so the mark was taken neither into the keyword nor into the first number.
    EXPECT_FLOAT_EQ(doc.vertexCoord(0).x, 1.0f);

    // Later in the text it hides its line's keyword, which is then skipped as unknown.
    BaWFObj later;
    // Here the mark stands before the second "v", so that line's keyword is unknown and only the
    // first vertex is read.
    ASSERT_TRUE(readText(later, "v 1 2 3\n" + bom + "v 1 0 0\n", list));
    EXPECT_EQ(later.vertexCount(), 1);
    // Only one mark goes.
    BaWFObj twice;
    // Only the first mark is skipped; the second hides the first line's keyword, so only "v 0 0 0"
    // gives a vertex.
    ASSERT_TRUE(readText(twice, bom + bom + "v 1 2 3\nv 0 0 0\n", list));
    EXPECT_EQ(twice.vertexCount(), 1);
}

TEST(WfObjReader, FailureKeepsWhatWasRead) {
    BaWFObj doc;
    BtMessageList list;
    // "f 1 2 7" names a vertex that does not exist and stops the read. The "vp" and the first face
    // before it stay, and the vertex after it is never read.
    EXPECT_FALSE(readText(doc, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nvp 1 2\nf 1 2 7\nv 5 5 5\n", list));
    EXPECT_EQ(doc.vertexCount(), 3);
    EXPECT_EQ(doc.elementCount(), 1);
    // The "vp 1 2" was read before the failing face and is kept.
    EXPECT_EQ(doc.paramVertices.size(), 1u);
}

TEST(WfObjReader, Coordinates) {
    struct Case {
        const char* line;
        float x, y, z;
    } cases[] = {
        {"v 1", 1, 0, 0},
        {"v 1 2 3 4", 1, 2, 3},
        {"v    1    2\t\t3   ", 1, 2, 3},
        {"v +1 +2. +3.0", 1, 2, 3},
        {"v 1E2 2.e1 3.1+e2", 100, 20, 3.1f},
        {"v -1e-2 .5 -.25", -0.01f, 0.5f, -0.25f},
        {"v 1 2 # note", 1, 2, 0},
        {"v 1e-400 0 0", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        BaWFObj doc;
        BtMessageList list;
        ASSERT_TRUE(readText(doc, std::string(c.line) + "\n", list));
        ASSERT_EQ(doc.vertexCount(), 1);
        // EXPECT_FLOAT_EQ allows a few units in the last place, which cases such as -0.01f need.
        EXPECT_FLOAT_EQ(doc.vertexCoord(0).x, c.x);
        EXPECT_FLOAT_EQ(doc.vertexCoord(0).y, c.y);
        EXPECT_FLOAT_EQ(doc.vertexCoord(0).z, c.z);
    }
}

// Vertex colours (of scanners and photogrammetry), weights other than 1 (of rational
// curves) and points have no place in the document: read over, and named with their counts.
TEST(WfObjReader, ValuesTheDocumentHasNoPlaceForAreNamed) {
    // A rational B-spline curve, so the vertex weights would matter to it.
    const std::string curve = "cstype rat bspline\ndeg 1\ncurv 0 1 1 2\nparm u 0 0 1 1\nend\n";
    struct Case {
        std::string text;
        Texts messages;
    } cases[] = {
        {"v 1 2 3 0.5 0.25 1\nv 4 5 6 1 0 0\nv 7 8 9\n", {"W: The colours given by 2 vertices are not read."}},
        {"v 1 2 3 1.0 0.5 0.25 1\n", {"W: The colours given by 1 vertices are not read."}},
        {"v 1 2 3 0.5\nv 4 5 6\n" + curve,
         {"W: The weights other than 1 given by 1 vertices are not read: rational curves and surfaces are "
          "taken with every weight 1."}},
        {"v 1 2 3 2 0.5 0.25 1\nv 4 5 6 1\n" + curve,
         {"W: The colours given by 1 vertices are not read.",
          "W: The weights other than 1 given by 1 vertices are not read: rational curves and surfaces are "
          "taken with every weight 1."}},
        // A weight means nothing to faces, and weights of 1 lose nothing.
        {"v 1 2 3 0.5\nv 4 5 6 0.5\n", {}},
        {"v 1 2 3 1\nv 4 5 6 1.0\n" + curve, {}},
        {"v 1 2 3 # 4 5 6\nv 1 2 3 0.5 # 1 0 0\n", {}},
        // Points, of scanners and point clouds.
        {"v 1 2 3\nv 4 5 6\np 1\nP 2 \\\n 1\n", {"W: The points of 2 \"p\" statements are not read."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BaWFObj doc;
        BtMessageList list;
        // None of these values fail the read; they only give warnings.
        EXPECT_TRUE(readText(doc, c.text, list));
        EXPECT_EQ(messageTexts(list), c.messages);
        ASSERT_GE(doc.vertexCount(), 1);
        // The first vertex keeps its first three values whatever follows them.
        EXPECT_EQ(doc.vertexCoord(0).x, 1.0f);
        EXPECT_EQ(doc.vertexCoord(0).y, 2.0f);
        EXPECT_EQ(doc.vertexCoord(0).z, 3.0f);
    }
}

TEST(WfObjReader, StatementsAndSkippedLines) {
    // One text with every kind of skipped line: a comment, a blank line, "o", "s" and "stech". It
    // also has a 300-character comment that holds " f 1 2 3" and must not become a face.
    const std::string text =
        "# header\n"
        "   \n"
        "o object\n"
        "s 1\n"
        "p 1\n"
        "#" +
        std::string(300, 'x') +
        " f 1 2 3\n"
        "mtllib  a.mtl b.mtl  \n"
        "  v 0 0 0\n"
        "\tv 1 0 0\n"
        "v 0 1 0\n"
        "vn 0 0 1\n"
        "vt 0.5 0.5\n"
        "vp 0.5\n"
        "vp 0.5 0.25\n"
        "vp 0.5 0.25 0.125 9\n"
        "usemtl red # comment\n"
        "g a\tb  c # comment\n"
        "f 1 2 \\\n"
        "3\n"
        "usemtl red\n"
        "g\n"
        "l 1 2 \\\n"
        "3 #c\n"
        "stech cparm 3\n"
        "usemtl blue\n"
        "g a\n"
        "f 1 2 3\n";
    BaWFObj doc;
    BtMessageList list;
    ASSERT_TRUE(readText(doc, text, list)) << ::testing::PrintToString(messageTexts(list));
    // "p" is the only skipped statement that leaves a message; "o", "s" and "stech" are read over
    // in silence.
    EXPECT_EQ(messageTexts(list), (Texts{"W: The points of 1 \"p\" statements are not read."}));
    // The names are kept with the blanks around them trimmed.
    EXPECT_STREQ(doc.mtllib.c_str(), "a.mtl b.mtl");
    EXPECT_EQ(doc.vertexCount(), 3);
    EXPECT_EQ(doc.normalCount(), 1);
    EXPECT_EQ(doc.texVertexCount(), 1);
    ASSERT_EQ(doc.paramVertices.size(), 3u);
    EXPECT_EQ(doc.paramVertices[0].count, 1);
    EXPECT_EQ(doc.paramVertices[1].count, 2);
    // "vp" keeps at most three values: the line with four gives a count of 3, and z is its third
    // value, 0.125.
    EXPECT_EQ(doc.paramVertices[2].count, 3);
    EXPECT_FLOAT_EQ(doc.paramVertices[2].z, 0.125f);
    ASSERT_EQ(doc.materialNames.size(), 2u);
    EXPECT_STREQ(doc.materialNames[0].c_str(), "red");
    EXPECT_STREQ(doc.materialNames[1].c_str(), "blue");
    // The "g" with no names goes back to "[ungrouped]"; with a, b and c that makes four groups.
    // The later "g a" adds none.
    ASSERT_EQ(doc.groups().size(), 4u);  // [ungrouped], a, b, c
    EXPECT_STREQ(doc.groups()[0]->name.c_str(), "[ungrouped]");
    ASSERT_EQ(doc.elementCount(), 3);
    const BaWFElement f = doc.element(0);
    // The face is continued over two lines by its backslash.
    EXPECT_EQ(f.vertexIndices, (std::vector<int>{1, 2, 3}));
    EXPECT_STREQ(f.material.c_str(), "red");
    ASSERT_EQ(f.groups.size(), 3u);
    EXPECT_STREQ(f.groups[1]->name.c_str(), "b");
    const BaWFElement l = doc.element(1);
    EXPECT_EQ(l.kind, 1);
    EXPECT_EQ(l.vertexIndices, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(l.groups.size(), 1u);
    // The "l" comes after the bare "g", so it is only in "[ungrouped]".
    EXPECT_STREQ(l.groups[0]->name.c_str(), "[ungrouped]");
    const BaWFElement last = doc.element(2);
    EXPECT_STREQ(last.material.c_str(), "blue");
    ASSERT_EQ(last.groups.size(), 1u);
    // The second "g a" finds the group made by the first "g a" and adds no new record.
    EXPECT_EQ(last.groups[0], f.groups[0]);  // "a" again is the same record
    // The vertices come before any "g", so they belong to "[ungrouped]" alone.
    EXPECT_TRUE(doc.vertex(0).groups.size() == 1 && doc.vertex(0).inGroup(BtStr("[ungrouped]")));
}

// Lines ended by a carriage return, alone or before a line feed, wherever the blocks of the
// read cut the text: the line ends are the same as those of the text ended by line feeds.
TEST(WfObjReader, LineEndsWhereverABlockEnds) {
    // The source reads in blocks of 262144 bytes. The four values of `at` put the line end just
    // before, on and just after a block boundary, so "\r\n" is sometimes split between two blocks
    // and must still count as one line end.
    const std::size_t block = std::size_t(1) << 18;  // the line source's block
    for (const std::string end : {"\r\n", "\r", "\n"}) {
        for (std::size_t at : {block - 2, block - 1, block, block + 1}) {
            SCOPED_TRACE(::testing::PrintToString(end) + " at " + std::to_string(at));
            // A comment long enough that its line end falls on `at`, then three lines.
            std::string text = "#" + std::string(at - 1, 'x') + end + "a" + end + end + "b";
            std::istringstream in(text);
            BaWFLineSource source(in);
            std::vector<std::string> lines;
            std::vector<bool> ended;
            std::string_view line;
            bool newline = false;
            // next gives each line without its end; `newline` tells whether an end followed. It is
            // false only for the final "b".
            while (source.next(line, &newline)) {
                lines.emplace_back(line);
                ended.push_back(newline);
            }
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(lines[0].size(), at);
            EXPECT_EQ(lines[1], "a");
            EXPECT_EQ(lines[2], "");
            EXPECT_EQ(lines[3], "b");
            EXPECT_EQ(ended, (std::vector<bool>{true, true, true, false}));
            // Four lines were read, whatever the line end and wherever the block was cut.
            EXPECT_EQ(source.lineNumber(), 4);
        }
    }
}

TEST(WfObjReader, LongLines) {
    // A "vp" of any length reads its values; a very long face reads whole.
    std::string text = "vp 0.25 " + std::string(200, ' ') + "0.5 0.75 " + std::string(100, '9') + "\n";
    std::string face = "f";
    // 5000 vertices and one face that names every one of them, from 1 to 5000.
    for (int i = 0; i < 5000; ++i) {
        text += "v 0 0 0\n";
        face += " " + std::to_string(i + 1);
    }
    text += face + "\n";
    BaWFObj doc;
    BtMessageList list;
    ASSERT_TRUE(readText(doc, text, list)) << ::testing::PrintToString(messageTexts(list));
    ASSERT_EQ(doc.paramVertices.size(), 1u);
    EXPECT_EQ(doc.paramVertices[0].count, 3);
    EXPECT_FLOAT_EQ(doc.paramVertices[0].z, 0.75f);
    EXPECT_EQ(doc.elementView(0).count, 5000);
}

TEST(WfObjReader, LinesAndContinuation) {
    BaWFObj doc;
    BtMessageList list;
    // An "l" ended by the end of the input, a face continued over three lines.
    ASSERT_TRUE(readText(doc, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1\\\n2\\\n3\nl 1 2", list));
    ASSERT_EQ(doc.elementCount(), 2);
    EXPECT_EQ(doc.element(0).vertexIndices, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(doc.element(1).vertexIndices, (std::vector<int>{1, 2}));
    // A statement whose last line goes on past the end of the input was cut there: refused,
    // with what came before it kept.
    for (const char* cut : {"f 1 2 \\", "f 1 2 \\\n", "v 1 \\\r\n", "g arm \\"}) {
        SCOPED_TRACE(cut);
        BaWFObj doc2;
        BtMessageList cutList;
        EXPECT_FALSE(readText(doc2, std::string("v 0 0 0\nv 1 0 0\n") + cut, cutList));
        EXPECT_EQ(messageTexts(cutList),
                  (Texts{"The file ends inside a statement: its last line goes on with a backslash."}));
        // The two vertices before the cut statement are kept, and nothing of the cut statement is
        // stored.
        EXPECT_EQ(doc2.vertexCount(), 2);
        EXPECT_EQ(doc2.elementCount(), 0);
    }

    // Every statement goes on after a backslash, a comment does not; two backslashes at the
    // end are no continuation.
    BaWFObj doc3;
    // The comment's backslash joins nothing, so "v" starts its own statement. The "v" goes on over
    // LF and CR LF continuations. The "usemtl" continues into an empty line and keeps "red". The
    // closing "g a" ends in two backslashes and is not continued.
    ASSERT_TRUE(readText(doc3,
                         "# a note \\\nv 1 \\\n 2 \\\r\n 3\nvt 0.5 \\\n0.25\ng arm \\\n leg\nusemtl  red \\\n"
                         "\nf 1 1 1\ng a\\\\\nf 1 1 1\n",
                         list));
    EXPECT_FALSE(list.hasMessages()) << messagesText(list);
    ASSERT_EQ(doc3.vertexCount(), 1);
    EXPECT_EQ(doc3.vertexCoord(0).x, 1.0f);
    EXPECT_EQ(doc3.vertexCoord(0).y, 2.0f);
    EXPECT_EQ(doc3.vertexCoord(0).z, 3.0f);
    ASSERT_EQ(doc3.texVertexCount(), 1);
    EXPECT_EQ(doc3.texVertexCoord(0).y, 0.25f);
    ASSERT_EQ(doc3.elementCount(), 2);
    const BaWFElement first = doc3.element(0);
    ASSERT_EQ(first.groups.size(), 2u);
    EXPECT_STREQ(first.groups[0]->name.c_str(), "arm");
    EXPECT_STREQ(first.groups[1]->name.c_str(), "leg");
    EXPECT_STREQ(first.material.c_str(), "red");
    ASSERT_EQ(doc3.element(1).groups.size(), 1u);
    // The two backslashes stay in the group's name.
    EXPECT_STREQ(doc3.element(1).groups[0]->name.c_str(), "a\\\\");
}

TEST(WfObjReader, SkipNormals) {
    BaWFObj doc;
    BtMessageList list;
    // The final true skips normals. The "vn" is not stored, and the normal indices are dropped
    // without a check, so -5 gives no error even with one normal.
    ASSERT_TRUE(readText(doc, "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//-5 2//1 3//1\n", list, true));
    EXPECT_EQ(doc.normalCount(), 0);
    const BaWFElement e = doc.element(0);
    EXPECT_EQ(e.vertexIndices, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(e.normalIndices.empty());
}

TEST(WfObjReader, GroupOnlyDocumentIsNotEmpty) {
    BaWFObj doc;
    BtMessageList list;
    // A "g" alone is enough for a successful read and a document that is not empty.
    EXPECT_TRUE(readText(doc, "g arm\n", list));
    EXPECT_FALSE(doc.isEmpty());
}

TEST(WfObjReader, ReadAddsToTheDocument) {
    BaWFObj doc;
    BtMessageList list;
    ASSERT_TRUE(readText(doc, "g a\nv 0 0 0\nusemtl m\n", list));
    // The second read adds to the first. "g a" finds the existing group and "usemtl m" adds no
    // second name. "-1" now counts back from all three vertices, so it is 3.
    ASSERT_TRUE(readText(doc, "g a\nv 1 1 1\nv 2 2 2\nusemtl m\nf -1 -2 -3\n", list));
    EXPECT_EQ(doc.vertexCount(), 3);
    EXPECT_EQ(doc.materialNames.size(), 1u);
    // The vertices from the two reads share the same group list.
    EXPECT_EQ(doc.vertexGroups(0), doc.vertexGroups(1));
    EXPECT_EQ(doc.element(0).vertexIndices, (std::vector<int>{3, 2, 1}));
}

TEST(WfObjReader, CancelIsAskedEveryTenThousandStatements) {
    // `asked` is static because the callback is a lambda with no capture; it is reset so that a
    // rerun starts from 0.
    static int asked = 0;
    asked = 0;
    // The callback answers true on its second call. At one call per 10000 statements, that cancels
    // after 20000 vertices.
    BtCancelCallback = [](std::intptr_t) { return ++asked == 2; };
    std::string text;
    for (int i = 0; i < 25000; ++i) text += "v 1 2 3\n";
    BaWFObj doc;
    BtMessageList list;
    const bool ok = readText(doc, text, list);
    // The callback is cleared and the global list emptied right after the read, so neither reaches
    // the tests that follow.
    BtCancelCallback = nullptr;
    BtGlobalMessages.clear();
    EXPECT_FALSE(ok);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(doc.vertexCount(), 20000);
    EXPECT_EQ(messageTexts(list), (std::vector<std::string>{"Canceled."}));
}

TEST(WfObjReader, MemoryReserveIsHeldWhileAReadRuns) {
    // The cancel check, asked every 10000 statements, looks at the reserve mid-read.
    static std::vector<bool> held;
    held.clear();
    BtCancelCallback = [](std::intptr_t) {
        held.push_back(BaWFMemoryReserve != nullptr);
        return false;
    };
    std::string text;
    // Exactly 10000 statements, so the callback is asked once, and `held` has one entry.
    for (int i = 0; i < 10000; ++i) text += "v 1 2 3\n";
    // The reserve is given back both after a clean read and after a read that fails on the bad
    // face.
    for (const std::string& tail : {std::string(), std::string("f 1 2 x\n")}) {
        SCOPED_TRACE(tail);
        BaWFObj doc;
        BtMessageList list;
        held.clear();
        EXPECT_EQ(readText(doc, text + tail, list), tail.empty());
        EXPECT_EQ(held, std::vector<bool>{true});
        EXPECT_EQ(BaWFMemoryReserve, nullptr);
    }
    BtCancelCallback = nullptr;

    // A failed allocation gives the reserve back before it is reported; releasing no
    // reserve does nothing.
    BaWFMemoryReserve = new char[1024];
    BtMessageList list;
    // A null pointer counts as a failed allocation: the check gives false, frees the reserve and
    // adds the message.
    EXPECT_FALSE(BaWFCheckAlloc(nullptr, list));
    EXPECT_EQ(BaWFMemoryReserve, nullptr);
    EXPECT_EQ(messageTexts(list), std::vector<std::string>{"Memory allocation error."});
    // The reserve is already null here, so the release must leave it null.
    BaWFReleaseReserve();
    EXPECT_EQ(BaWFMemoryReserve, nullptr);
}

TEST(WfObjReader, EveryFailedAllocationFailsTheRead) {
    // Each allocation of a read fails in turn, among them those of the "[ungrouped]"
    // group, of the groups of "g" statements, of elements, curves and surfaces: the read
    // fails, the caller's list holds "Memory allocation error." once, the reserve was given
    // back before anything else was allocated, and nothing reaches the global list.
    const std::string text =
        "mtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvn 0 0 1\nvp 0\nvp 1\n"
        "g arm leg\nusemtl red\nf 1/1/1 2/2/1 3/1/1\ng hand\nusemtl blue\nl 1 2 3 4\n"
        "f 1 2 \\\n 3 4\ng arm\nf -1 -2 -3\ng\nf 1 2 3\n"
        "cstype bspline\ndeg 1\ncurv 0 1 1 2\nparm u 0 0 1 1\nend\n"
        "cstype rat bezier\ndeg 1\ncurv2 1 2\nsp 1\nend\n"
        "cstype bspline\ndeg 1 1\nsurf 0 1 0 1 1 2 3 4\nparm u 0 0 1 1\nparm v 0 0 1 1\nend\n";
    ScratchDir dir;
    const std::string path = dir.file("sweep.obj");
    writeText(path, text);
    BtGlobalMessages.clear();
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "readFile" : "BaWFReadObj");
        long runs = 0;
        // WfFailAllocation(n) makes the nth allocation fail. The loop raises n until a read gets
        // through with no failure, and that read must succeed in full.
        for (long n = 1;; ++n) {
            BaWFObj doc;
            BtMessageList list;
            std::istringstream in(text);
            WfFailAllocation(n);
            const bool ok = fromFile ? doc.readFile(path.c_str(), list) : BaWFReadObj(doc, in, list, false);
            const bool failed = WfAllocationFailed();
            const bool reserveHeld = WfReserveHeldAfterFailure();
            // The hook is turned off before any EXPECT, so the test's own allocations never fail.
            WfFailAllocation(0);
            if (!failed) {
                EXPECT_TRUE(ok) << ::testing::PrintToString(messageTexts(list));
                EXPECT_NE(doc.findGroup(BtStr("hand")), nullptr);
                break;
            }
            ++runs;
            SCOPED_TRACE("allocation " + std::to_string(n));
            EXPECT_FALSE(ok);
            const Texts texts = messageTexts(list);
            EXPECT_EQ(std::count(texts.begin(), texts.end(), "Memory allocation error."), 1)
                << ::testing::PrintToString(texts);
            if (!texts.empty()) {
                // The first message is the allocation error, so nothing was reported before the
                // failure itself.
                EXPECT_EQ(texts.front(), "Memory allocation error.");
            }
            EXPECT_FALSE(reserveHeld);
            EXPECT_EQ(BaWFMemoryReserve, nullptr);
            EXPECT_FALSE(BtGlobalMessages.hasMessages()) << ::testing::PrintToString(messageTexts(BtGlobalMessages));
            BtGlobalMessages.clear();
        }
        // More than 20 runs shows that the sweep reached many allocations.
        EXPECT_GT(runs, 20);
    }
}

TEST(WfObjReader, ReadKeywordTakesAtMostSixCharacters) {
    struct Case {
        const char* text;
        const char* keyword;
        const char* rest;  // what stays in the stream
    } cases[] = {
        {"usemtl red\n", "usemtl", " red\n"},
        {"usemtlx red\n", "usemtl", "x red\n"},
        {"v 1 2 3", "v", " 1 2 3"},
        {"f\t1", "f", "\t1"},
        {"curv2\r\n", "curv2", "\r\n"},
        {"  v 1\n", "", "  v 1\n"},  // white space before a keyword is not skipped
        {"\n", "", "\n"},
        {"end", "end", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        // The buffer holds six characters and the end mark. It starts filled with "xxxxxx", so a
        // buffer left unwritten would show.
        char keyword[7] = "xxxxxx";
        BaWFReadKeyword(in, keyword);
        EXPECT_STREQ(keyword, c.keyword);
        in.clear();
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.rest);
    }
}

// A caller that reads OBJ text statement by statement through the stream functions, with
// the document reader's rules on where a statement starts: blanks before a keyword are read
// over, and a word longer than any keyword is no statement. It knows the statements the
// table below uses, and keeps the curves and surfaces whose bodies gave values.
struct StreamReading {
    // Counts of the "v", "vt", "vn" and "vp" statements read so far. They are the bounds given to
    // the index, curve and surface readers.
    int nv = 0, nt = 0, nn = 0, npv = 0;
    std::vector<BaWFElement> elements;
    std::vector<BaWFCurve> curves;
    std::vector<BaWFSurface> surfaces;
    BtMessageList list;

    static bool isKeyword(const std::string& word) {
        for (const char* k : BaWFObjKeywords)
            if (word == k) return true;
        return false;
    }
    // The same six characters that std::isspace takes in the C locale.
    static bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

    void read(std::istream& in) {
        std::string line;
        for (;;) {
            char buffer[7];
            BaWFReadKeyword(in, buffer);
            std::string keyword = buffer;
            // An empty keyword with a blank or tab next means an indented statement. The blanks
            // are read over, and the keyword is read again.
            if (keyword.empty() && (in.peek() == ' ' || in.peek() == '\t')) {
                in >> std::ws;  // an indented statement
                BaWFReadKeyword(in, buffer);
                keyword = buffer;
            }
            // No keyword and the end of the input: the text is done.
            if (keyword.empty() && in.eof()) return;
            // Six characters with something other than a blank after them make a longer word, as
            // "cstypes" is. That line is skipped whole, as an unknown keyword is, and so is an
            // empty line.
            if ((keyword.size() == 6 && in.peek() != EOF && !isBlank(in.peek())) || !isKeyword(keyword)) {
                std::getline(in, line);
                continue;
            }
            // The first failing statement ends the reading, as it ends the document reader's.
            if (!statement(keyword, in)) return;
        }
    }

    // Adds the statement's own error after whatever the inner reader listed, giving the
    // oldest-first order the document reader's messages have.
    bool fail(const char* message) {
        list.addError("%s", message);
        return false;
    }

    bool statement(const std::string& keyword, std::istream& in) {
        std::string line;
        if (keyword == "v" || keyword == "vt" || keyword == "vn") {
            // The rest of the line is taken whole, and the coordinates are parsed from that text.
            std::getline(in, line);
            float x, y, z;
            if (!BaWFParseCoordinates(x, y, z, line, list)) return fail("Unable to read vertex.");
            ++(keyword == "v" ? nv : keyword == "vt" ? nt : nn);
        } else if (keyword == "vp") {
            BaWFParamVertex pv;
            if (!BaWFReadParamVertex(pv, in, list)) return fail("Unable to read parameter space vertex.");
            ++npv;
        } else if (keyword == "l") {
            BaWFElement e;
            // The counts read so far go in as bounds. A failure here gives "Unable to read
            // element.", as the document reader does.
            if (!e.readIndices(in, nv, nt, nn, list)) return fail("Unable to read element.");
            e.kind = 1;
            elements.push_back(e);
        } else if (keyword == "curv" || keyword == "curv2") {
            BaWFCurve c;
            c.isCurv2 = keyword == "curv2";
            if (!c.read(in, nv, npv, list)) return fail(c.isCurv2 ? "Unable to read curv2." : "Unable to read curve.");
            // A curve whose body gave no parameters and no special points is not kept, so this
            // list can be compared with the document's curve lists.
            if (!c.parameters.empty() || !c.specialPoints.empty()) curves.push_back(c);
        } else if (keyword == "surf") {
            BaWFSurface f;
            if (!f.read(in, nv, nt, nn, npv, list)) return fail("Unable to read surface.");
            if (!f.parametersU.empty() || !f.parametersV.empty() || !f.specialPoints.empty()) surfaces.push_back(f);
        } else {
            // "cstype" and "deg" are read over to the end of the line.
            std::getline(in, line);  // "cstype" and "deg": the completion is the document's
        }
        return true;
    }
};

TEST(WfObjReader, StreamFunctionsReadStatementsAsTheDocumentReaderDoes) {
    // Four vertices, one texture vertex, one normal and three "vp" values, so every index in the
    // cases below exists. The "cstype" gives the curves and surfaces a type.
    const std::string prefix = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nvp 0\nvp 0.5\nvp 1\n"
                               "cstype bspline\n";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"six-character keyword", "cstype bezier\ndeg 2\ncurv 0 1 1 2 3\nparm u 0 0 0 1 1 1\nend\n"},
        {"seven-character keyword", "cstypes bezier\nl 1 2\n"},
        {"indented line", "  \tl 1 2 3\n"},
        {"empty lines", "\n\nl 1 2\n\n"},
        {"continued l line", "l 1 2 \\\n3 4\nl 4 3\n"},
        {"backslash before another character", "l 1 2 \\3\n"},
        {"illegal character", "l 1 2 a\n"},
        {"curv", "deg 1\ncurv 0 1 1 2 -1\nparm u 0 0 1 \\\n 1\nsp 1 -1\nend\nl 1 2\n"},
        {"curv2", "deg 1\ncurv2 1 2 -1\nparm u 0 0.5 1\nsp 2\nend\n"},
        {"surf", "deg 1 1\nsurf 0 1 0 1 1/1/1 2/1/1 3/1/1 4/1/1\nparm u 0 0 1 1\nparm v 0 0 1 1\nsp 1\ntrim 0 1 1\n"
                 "end\n"},
        {"unexpected keyword in a body", "deg 1\ncurv 0 1 1 2\nparm u 0 0 1 1\nv 1 1 1\nend\n"},
        {"bad parm value", "deg 1\ncurv 0 1 1 2\nparm u 0 x 1 1\nend\n"},
        {"body cut off by the end of the input", "deg 1 1\nsurf 0 1 0 1 1 2 3 4\nparm u 0 0 1 1"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = prefix + c.text;
        const std::string path = dir.file("statements.obj");
        writeText(path, text);
        BaWFObj doc;
        BtMessageList list;
        // readFile adds "Unable to read '<path>'." as its last message when it fails. The stream
        // loop has no such message, so it is taken off before the two lists are compared.
        const bool ok = doc.readFile(path.c_str(), list);
        std::vector<std::string> fileMessages = messageTexts(list);
        if (!ok) {
            ASSERT_FALSE(fileMessages.empty());
            EXPECT_EQ(fileMessages.back(), "Unable to read '" + path + "'.");
            fileMessages.pop_back();
        }

        StreamReading stream;
        std::istringstream in(text);
        stream.read(in);
        EXPECT_EQ(messageTexts(stream.list), fileMessages);
        EXPECT_EQ(stream.nv, doc.vertexCount());
        EXPECT_EQ(stream.npv, int(doc.paramVertices.size()));
        ASSERT_EQ(int(stream.elements.size()), doc.elementCount());
        for (int i = 0; i < doc.elementCount(); ++i) {
            const BaWFElement stored = doc.element(i);
            EXPECT_EQ(stream.elements[i].kind, stored.kind);
            EXPECT_EQ(stream.elements[i].vertexIndices, stored.vertexIndices);
        }
        std::vector<const BaWFCurve*> storedCurves;
        // The document keeps B-spline and Bezier curves in separate lists. Each case has at most
        // one curve, so putting the two lists together cannot change the order.
        for (const BaWFCurveEntry& e : doc.bsplineCurves) storedCurves.push_back(&e.curve);
        for (const BaWFCurveEntry& e : doc.bezierCurves) storedCurves.push_back(&e.curve);
        ASSERT_EQ(stream.curves.size(), storedCurves.size());
        for (std::size_t i = 0; i < storedCurves.size(); ++i) {
            const BaWFCurve& a = stream.curves[i];
            const BaWFCurve& b = *storedCurves[i];
            EXPECT_EQ(a.isCurv2, b.isCurv2);
            EXPECT_EQ(a.startU, b.startU);
            EXPECT_EQ(a.endU, b.endU);
            EXPECT_EQ(a.vertexIndices, b.vertexIndices);
            EXPECT_EQ(a.parameters, b.parameters);
            EXPECT_EQ(a.specialPoints, b.specialPoints);
        }
        ASSERT_EQ(stream.surfaces.size(), doc.surfaces.size());
        for (std::size_t i = 0; i < doc.surfaces.size(); ++i) {
            const BaWFSurface& a = stream.surfaces[i];
            const BaWFSurface& b = doc.surfaces[i].surface;
            // The four parameter ranges are compared as one vector, so one failure shows all four.
            EXPECT_EQ(std::vector<float>({a.startU, a.endU, a.startV, a.endV}),
                      std::vector<float>({b.startU, b.endU, b.startV, b.endV}));
            EXPECT_EQ(a.vertexIndices, b.vertexIndices);
            EXPECT_EQ(a.texIndices, b.texIndices);
            EXPECT_EQ(a.normalIndices, b.normalIndices);
            EXPECT_EQ(a.parametersU, b.parametersU);
            EXPECT_EQ(a.parametersV, b.parametersV);
            EXPECT_EQ(a.specialPoints, b.specialPoints);
        }
    }
}

TEST(WfObjReader, StreamFunctionsLeaveTheStreamAfterTheirStatement) {
    // The indices go on over a continued line. The next statement must stay in the stream
    // untouched.
    std::istringstream in(" 1 2 \\\n 3\nv 9 9 9\n");
    BaWFElement e;
    BtMessageList list;
    // The bounds are 3 vertices, no texture vertices and no normals.
    ASSERT_TRUE(e.readIndices(in, 3, 0, 0, list));
    EXPECT_EQ(e.vertexIndices, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "v 9 9 9\n");

    std::istringstream curve(" 0 1 1 2\nparm u 0 0 1 1\nend\nv 9 9 9\n");
    BaWFCurve c;
    // The curve reader takes the header line and the body through "end", and stops there.
    ASSERT_TRUE(c.read(curve, 2, 0, list));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(curve), {}), "v 9 9 9\n");

    // A second read into the same record starts its references and values afresh; what the
    // caller set stays.
    c.isCurv2 = true;
    c.material = "red";
    std::istringstream again(" 2\nsp 1\nend\n");
    // The second read takes a vertex index and a special point. Its counts are 2 vertices and 3
    // parameter-space vertices.
    ASSERT_TRUE(c.read(again, 2, 3, list));
    EXPECT_TRUE(c.isCurv2);
    EXPECT_STREQ(c.material.c_str(), "red");
    EXPECT_EQ(c.vertexIndices, (std::vector<int>{2}));
    EXPECT_TRUE(c.parameters.empty());
    EXPECT_EQ(c.specialPoints, (std::vector<int>{1}));

    // A carriage return ends the statement, alone or before a line feed.
    for (const char* end : {"\r", "\r\n"}) {
        // The carriage return must be taken with the statement, and so must a line feed after it.
        // The next statement stays in the stream with its own line end.
        std::istringstream cr(std::string(" 1 2 3") + end + "v 9 9 9" + end);
        BaWFElement g;
        ASSERT_TRUE(g.readIndices(cr, 3, 0, 0, list));
        EXPECT_EQ(g.vertexIndices, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(cr), {}), std::string("v 9 9 9") + end);
    }

    // The last line of the input ends the references like a line end.
    std::istringstream last(" 1 2");
    BaWFElement f;
    ASSERT_TRUE(f.readIndices(last, 3, 0, 0, list));
    EXPECT_EQ(f.vertexIndices, (std::vector<int>{1, 2}));
    EXPECT_FALSE(list.hasMessages());
}

// The stream form of the "vp" reader takes the rest of the stream's line, of any length,
// and leaves the stream at the next line.
TEST(WfObjReader, ParamVertexFromAStream) {
    struct Case {
        std::string text;
        bool ok;
        float x, y, z;
        int count;
        std::string rest;
    } cases[] = {
        {" 0.5\nvp 1\n", true, 0.5f, 0, 0, 1, "vp 1\n"},
        {" 0.5 0.25\r\nv 1 2 3\n", true, 0.5f, 0.25f, 0, 2, "v 1 2 3\n"},
        {" 0.5 0.25 0.125 9\n", true, 0.5f, 0.25f, 0.125f, 3, ""},
        {" 1 2", true, 1, 2, 0, 2, ""},  // the end of the input ends the line
        {" 0.25" + std::string(200, ' ') + "0.5 0.75\nend\n", true, 0.25f, 0.5f, 0.75f, 3, "end\n"},
        {" u\nvp 1\n", false, 0, 0, 0, 0, "vp 1\n"},
        {"\nvp 1\n", false, 0, 0, 0, 0, "vp 1\n"},
        {"", false, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        BaWFParamVertex pv;
        BtMessageList list;
        // On success the count is the number of values kept, at most three. On failure the reader
        // leaves only the coordinates message.
        ASSERT_EQ(BaWFReadParamVertex(pv, in, list), c.ok);
        if (c.ok) {
            EXPECT_FALSE(list.hasMessages());
            EXPECT_EQ(pv.x, c.x);
            EXPECT_EQ(pv.y, c.y);
            EXPECT_EQ(pv.z, c.z);
            EXPECT_EQ(pv.count, c.count);
        } else {
            EXPECT_EQ(messageTexts(list), Texts{"Unable to read vertex coordinates."});
        }
        // The flags are cleared before the rest of the stream is read and compared.
        in.clear();
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.rest);
    }
}

TEST(WfObjReader, ParseIndicesHelper) {
    BaWFElement e;
    BtMessageList list;
    // Bounds of 5 vertices and 4 texture vertices: "-1/-1" becomes vertex 5 and texture vertex 4.
    // No normals are written, so none are kept.
    ASSERT_TRUE(e.parseIndices("1/2 -1/-1 3/3", 5, 4, 0, list));
    EXPECT_EQ(e.count, 3);
    EXPECT_EQ(e.vertexIndices, (std::vector<int>{1, 5, 3}));
    EXPECT_EQ(e.texIndices, (std::vector<int>{2, 4, 3}));
    EXPECT_TRUE(e.normalIndices.empty());
}

// Every prefix of a small file that uses every statement reads to a document or an error,
// and its CR LF form reads the same.
TEST(WfObjReader, EveryPrefixAndCrLf) {
    const std::string text = fileText(dataPath("all_statements.obj"));
    ASSERT_FALSE(text.empty());
    for (std::size_t n = 0; n <= text.size(); ++n) {
        BaWFObj doc;
        BtMessageList list;
        // A prefix can cut a statement anywhere, even inside a number or a curve body.
        const bool ok = readText(doc, text.substr(0, n), list);
        // The read fails exactly when the list holds an error, and a failure always leaves some
        // message.
        EXPECT_EQ(ok, !BtHasError(list)) << n;
        if (!ok) {
            EXPECT_TRUE(list.hasMessages()) << n;
        }
    }
    BaWFObj lf, crlf;
    BtMessageList list;
    ASSERT_TRUE(readText(lf, text, list)) << ::testing::PrintToString(messageTexts(list));
    std::string dos;
    // The CR LF form: a carriage return goes in before each line feed, and the result must read
    // the same as the LF text.
    for (char c : text) {
        if (c == '\n') dos += '\r';
        dos += c;
    }
    ASSERT_TRUE(readText(crlf, dos, list));
    std::ostringstream a, b;
    EXPECT_EQ(lf.vertexCount(), crlf.vertexCount());
    EXPECT_EQ(lf.elementCount(), crlf.elementCount());
    EXPECT_EQ(lf.bsplineCurves.size(), crlf.bsplineCurves.size());
    EXPECT_EQ(lf.surfaces.size(), crlf.surfaces.size());
    EXPECT_STREQ(lf.mtllib.c_str(), crlf.mtllib.c_str());
    for (int i = 0; i < lf.elementCount(); ++i) {
        EXPECT_EQ(lf.element(i).vertexIndices, crlf.element(i).vertexIndices);
        EXPECT_EQ(lf.element(i).texIndices, crlf.element(i).texIndices);
        EXPECT_EQ(lf.element(i).groups.size(), crlf.element(i).groups.size());
    }
}

}  // namespace
