// Flexible polygons ('f' record) and their normal.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "modeldata/flexible_polygon.h"
#include "modeldata/tests/crlf_test_util.h"
#include "modeldata/tests/element_test_util.h"

namespace {

// The base fixture empties the global message list before and after each test.
class FlexiblePolygonTest : public ElementTest {};

// The leading record letter is consumed first, since read expects the stream to start just after
// it.
bool ReadRecord(BaFlexiblePolygon& p, const std::string& text) {
    std::istringstream in(text);
    in.get();
    return p.read(in);
}

std::string Written(const BaFlexiblePolygon& p) {
    std::ostringstream out;
    EXPECT_TRUE(p.write(out));
    return out.str();
}

// Layout as read here: the letter, then body id, material id, vertex count and other body id; each
// vertex then has its mode, its x, y and z, and its effects ended by -1. The written text must
// match the input exactly, and input with CRLF line ends must write back with plain LF.
TEST_F(FlexiblePolygonTest, RecordRoundTrip) {
    const std::string text =
        "f   3   2   2   4\n"
        " -1\n"
        "1.000000   2.000000   3.000000   -1\n"
        " 0\n"
        "0.000000   0.000000   1.000000   3 0.500000 4 -1\n";
    BaFlexiblePolygon p;
    ASSERT_TRUE(ReadRecord(p, text));
    EXPECT_EQ(p.bodyId, 3);
    EXPECT_EQ(p.materialId, 2);
    EXPECT_EQ(p.otherBodyId, 4);
    ASSERT_EQ(p.vertices.count, 2);
    EXPECT_EQ(p.vertices.data[0].mode, -1);
    EXPECT_EQ(BtPoint(p.vertices.data[0]), BtPoint(1, 2, 3));
    EXPECT_EQ(p.vertices.data[0].effects.count, 0);
    EXPECT_EQ(p.vertices.data[1].effects.count, 1);
    EXPECT_EQ(Written(p), text);
    BaFlexiblePolygon crlf;
    ASSERT_TRUE(ReadRecord(crlf, WithCrLf(text)));
    EXPECT_EQ(Written(crlf), text);

    // Resetting a vertex of the original must not alter the copy's output, so the copy holds
    // effects of its own.
    BaFlexiblePolygon copy(p);
    p.vertices.data[1].reset();
    EXPECT_EQ(Written(copy), text);
}

// A default polygon has zero ids and no vertices, so only the header is written, with a count of
// 0.
TEST_F(FlexiblePolygonTest, NoVerticesWritesTheHeaderOnly) {
    BaFlexiblePolygon p;
    p.bodyId = 1;
    EXPECT_EQ(Written(p), "f   1   0   0   0\n");
}

struct ReadErrorCase {
    const char* input;
    std::vector<std::string> messages;  // newest first
};

// A negative count and a very large one are both refused with the count message. A failed vertex
// adds a newer outer message above its cause, while an unknown effect type stops the read with
// that single message.
TEST_F(FlexiblePolygonTest, EveryReadErrorMessage) {
    const ReadErrorCase cases[] = {
        {"f", {"Unable to read body id."}},
        {"f 1", {"Unable to read material id."}},
        {"f 1 2", {"Unable to read number of vertices."}},
        {"f 1 2 -3 0", {"Unable to read number of vertices."}},
        {"f 1 2 20000000 0", {"Unable to read number of vertices."}},
        {"f 1 2 1\n", {"Unable to read other body id."}},
        {"f 1 2 2 0 -1 1 2 3 -1", {"Unable to read flexible vertex.", "Unable to read mode."}},
        {"f 1 2 2 0 -1 1 2 3 -1 0 1 2", {"Unable to read flexible vertex.", "Unable to read x,y and z."}},
        // A failed vertex ends the record also when the stream is still good.
        {"f 1 2 2 0 -1 1 2 3 5 -1 0 1 2 3 -1", {"Unknown vertex effect type - 5."}},
    };
    for (const ReadErrorCase& c : cases) {
        BtGlobalMessages.clear();
        BaFlexiblePolygon p;
        EXPECT_FALSE(ReadRecord(p, c.input)) << c.input;
        EXPECT_EQ(GlobalTexts(), c.messages) << c.input;
    }
    // The vertices are allocated before the other body id is read.
    BtGlobalMessages.clear();
    BaFlexiblePolygon p;
    // The vertices are allocated from the count before the other body id fails, so three remain
    // after the failed read.
    EXPECT_FALSE(ReadRecord(p, "f 1 2 3\n"));
    EXPECT_EQ(p.vertices.count, 3);
}

TEST_F(FlexiblePolygonTest, ShortWritesAndTruncatedReadsFail) {
    BaFlexiblePolygon p;
    ASSERT_TRUE(ReadRecord(p, "f 3 2 2 4 -1 1 2 3 2 0.5 -1 7 0 0 1 3 0.5 4 -1"));
    const std::string full = Written(p);
    ExpectEveryShortWriteFails(full, [&](std::ostream& out) { return p.write(out); });
    // The letter is dropped from the text because read starts after it.
    ExpectEveryTruncationFails(full.substr(1), [](std::istream& in) {
        BaFlexiblePolygon r;
        return r.read(in);
    });
}

TEST_F(FlexiblePolygonTest, EveryWriteErrorMessage) {
    BaFlexiblePolygon p;
    ASSERT_TRUE(ReadRecord(p, "f 3 2 1 4 -1 1 2 3 -1"));
    const std::string full = Written(p);  // "f   3   2   1   4\n -1\n1.000000 ..."
    auto write = [&](std::ostream& out) { return p.write(out); };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(MessagesAfterCut(2, write),
              Texts{"Unable to write body id, material id, numberof vertices, and other body id."});
    // This is the offset of the first vertex line, " -1". A cut one character in lets only its
    // leading space through, so writing the mode fails. A cut five characters in passes " -1\n"
    // and one more character, so writing the coordinates fails.
    const size_t mode = full.find('\n') + 1;
    EXPECT_EQ(MessagesAfterCut(mode + 1, write), (Texts{"Unable to write flexible vertex.", "Unable to write mode."}));
    EXPECT_EQ(MessagesAfterCut(mode + 5, write),
              (Texts{"Unable to write flexible vertex.", "Unable to write x,y and z."}));
}

// Vertex 0 stays at the origin, so the edges (1,0,0) and (0,1,0) give their cross product (0,0,1).
TEST_F(FlexiblePolygonTest, Normal) {
    BtDArray<BaFlexibleVertex> v(3);
    v.data[1].setPoint(BtPoint(1, 0, 0));
    v.data[2].setPoint(BtPoint(0, 1, 0));
    BtPoint n;
    BaFlexibleVertexNormal(n, v);
    EXPECT_EQ(n, BtPoint(0, 0, 1));
    // With fewer than three vertices the normal comes out as the zero vector.
    v.setCount(2);
    BaFlexibleVertexNormal(n, v);
    EXPECT_EQ(n, BtPoint(0, 0, 0));
}

}  // namespace
