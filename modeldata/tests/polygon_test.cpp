// Polygons ('F', 'SF', 'P' records), duplicate and repeated vertex removal and the polygon normal.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/polygon.h"
#include "modeldata/tests/element_test_util.h"

namespace {

class PolygonTest : public ElementTest {};

// The record as the model reader hands it over: the letters already consumed.
template <class P>
bool ReadRecord(P& p, const std::string& text) {
    std::istringstream in(text);
    const char letter = static_cast<char>(in.get());
    if (letter == 'S') in.get();
    return p.read(in);
}

std::string Written(const BaPolygon& p) {
    std::ostringstream out;
    EXPECT_TRUE(p.write(out));
    return out.str();
}

const std::string kDuplicate = "Duplicate vertex removed in polygon.";
const std::string kDegenerate = "Degnerate polygon in model.";

TEST_F(PolygonTest, RecordRoundTrip) {
    const std::string text =
        "F   3   2   4\n"
        "0.000000   0.000000   0.000000   -1\n"
        "1.000000   0.000000   0.000000   2 0.500000 -1\n"
        "1.000000   1.000000   0.000000   3 0.250000 4 -1\n"
        "0.000000   1.000000   0.000000   -1\n";
    BaPolygon p;
    ASSERT_TRUE(ReadRecord(p, text));
    EXPECT_EQ(p.bodyId, 3);
    EXPECT_EQ(p.materialId, 2);
    EXPECT_EQ(p.numVertices, 4);
    EXPECT_EQ(p.vertices.count, 4);
    EXPECT_EQ(p.sFlag, 0);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_EQ(Written(p), text);
}

TEST_F(PolygonTest, DuplicateAndDegenerateVertices) {
    // A A A B: the run collapses (two warnings), then two vertices are degenerate.
    BaPolygon p;
    ASSERT_TRUE(ReadRecord(p, "F 1 2 4\n0 0 0 -1\n0 0 0 2 0.5 -1\n0 0 0 -1\n1 0 0 -1\n"));
    EXPECT_EQ(p.numVertices, 2);
    EXPECT_EQ(p.vertices.count, 2);
    EXPECT_EQ(p.vertices.data[0].effects.count, 0);  // the first of the run stays
    EXPECT_EQ(GlobalTexts(), (std::vector<std::string>{kDegenerate, kDuplicate, kDuplicate}));
    EXPECT_FALSE(BtHasGlobalError());
    EXPECT_EQ(Written(p),
              "F   1   2   2\n"
              "0.000000   0.000000   0.000000   -1\n"
              "1.000000   0.000000   0.000000   -1\n");

    // A B D A: the closing duplicate goes, no degenerate warning.
    BtGlobalMessages.clear();
    BaPolygon q;
    ASSERT_TRUE(ReadRecord(q, "F 1 2 4 0 0 0 -1 1 0 0 -1 0 1 0 -1 0 0 0 -1"));
    EXPECT_EQ(q.numVertices, 3);
    EXPECT_EQ(GlobalTexts(), std::vector<std::string>{kDuplicate});

    // One vertex equals itself: it goes, and the polygon is degenerate.
    BtGlobalMessages.clear();
    BaPolygon r;
    ASSERT_TRUE(ReadRecord(r, "F 1 2 1 5 5 5 -1"));
    EXPECT_EQ(r.numVertices, 0);
    EXPECT_EQ(GlobalTexts(), (std::vector<std::string>{kDegenerate, kDuplicate}));
}

TEST_F(PolygonTest, SPrefixIsWrittenBack) {
    const std::string text =
        "SF   1   1   3\n"
        "0.000000   0.000000   0.000000   -1\n"
        "1.000000   0.000000   0.000000   -1\n"
        "0.000000   1.000000   0.000000   -1\n";
    BaPolygon p;
    p.sFlag = 1;  // the model reader sets it for the prefix
    ASSERT_TRUE(ReadRecord(p, text));
    EXPECT_EQ(Written(p), text);

    BaTexturedPolygon t;
    t.sFlag = 1;
    std::ostringstream out;
    t.writeRecordLetter(out);
    EXPECT_EQ(out.str(), "SP");
}

TEST_F(PolygonTest, TexturedCoordinatesStayWithTheirVertices) {
    const std::string text =
        "P   2   1   4\n"
        "0.100000   0.200000   0.000000   0.000000   0.000000   -1\n"
        "0.300000   0.400000   0.000000   0.000000   0.000000   -1\n"
        "0.500000   0.600000   1.000000   0.000000   0.000000   -1\n"
        "0.700000   0.800000   0.000000   1.000000   0.000000   -1\n";
    BaTexturedPolygon p;
    ASSERT_TRUE(ReadRecord(p, text));
    ASSERT_EQ(p.numVertices, 3);
    ASSERT_EQ(p.textureCoords.count, 3);
    EXPECT_FLOAT_EQ(p.textureCoords.data[0].u, 0.1f);
    EXPECT_FLOAT_EQ(p.textureCoords.data[1].u, 0.5f);
    EXPECT_FLOAT_EQ(p.textureCoords.data[2].v, 0.8f);
    EXPECT_EQ(GlobalTexts(), std::vector<std::string>{kDuplicate});
    EXPECT_EQ(Written(p),
              "P   2   1   3\n"
              "0.100000   0.200000   0.000000   0.000000   0.000000   -1\n"
              "0.500000   0.600000   1.000000   0.000000   0.000000   -1\n"
              "0.700000   0.800000   0.000000   1.000000   0.000000   -1\n");
}

// Called directly, the vertex reader sizes an empty coordinate list from numVertices,
// whatever the vertex array holds.
TEST_F(PolygonTest, TexturedVertexReaderSizesCoordinatesFromTheCount) {
    BaTexturedPolygon p;
    p.numVertices = 2;
    std::istringstream in("0.25 0.75 1 2 3 -1\n0.5 0.125 4 5 6 -1\n");
    BaVertex first, second;
    ASSERT_TRUE(p.readVertex(first, 0, in)) << NewestText();
    ASSERT_EQ(p.textureCoords.count, 2);
    ASSERT_TRUE(p.readVertex(second, 1, in)) << NewestText();
    EXPECT_TRUE(GlobalTexts().empty());
    ASSERT_EQ(p.textureCoords.count, 2);
    EXPECT_EQ(p.textureCoords.data[0].u, 0.25f);
    EXPECT_EQ(p.textureCoords.data[0].v, 0.75f);
    EXPECT_EQ(p.textureCoords.data[1].u, 0.5f);
    EXPECT_EQ(p.textureCoords.data[1].v, 0.125f);
    EXPECT_EQ(first.z, 3.0f);
    EXPECT_EQ(second.x, 4.0f);
    // An index beyond the count has no pair to read into.
    std::istringstream more("1 1 1 1 1 -1\n");
    EXPECT_FALSE(p.readVertex(second, 2, more));
}

TEST_F(PolygonTest, CrLfRecordReadsLikeLf) {
    BaPolygon lf, crlf;
    ASSERT_TRUE(ReadRecord(lf, "F 1 1 3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n"));
    ASSERT_TRUE(ReadRecord(crlf, "F 1 1 3\r\n0 0 0 -1\r\n1 0 0 -1\r\n0 1 0 -1\r\n"));
    EXPECT_EQ(Written(lf), Written(crlf));
}

struct ReadErrorCase {
    const char* input;
    std::vector<std::string> messages;  // newest first
};

TEST_F(PolygonTest, EveryReadErrorMessage) {
    const ReadErrorCase cases[] = {
        {"F", {"Unable to read body id."}},
        {"F 1", {"Unable to read material id."}},
        {"F 1 2", {"Unable to read the number of vertices."}},
        {"F 1 2 -1 0 0 0 -1", {"Unable to read the number of vertices."}},
        {"F 1 2 2147483647", {"Unable to read the number of vertices."}},
        {"F 1 2 99999999999", {"Unable to read the number of vertices."}},
        {"F 1 2 3 0 0 0 -1 1 0", {"Unable to read vertex.", "Unable to read x,y and z."}},
        // A count the input does not back fails at the end of the input, without first
        // claiming storage for the whole count.
        {"F 1 2 16000000 0 0 0 -1", {"Unable to read vertex.", "Unable to read x,y and z."}},
        // An unknown effect code ends the record even though the stream is still good; the
        // vertices after it would otherwise be read out of step and may add warnings that
        // hide the error. The stream did not fail, so the entry's error is the newest.
        {"F 1 2 3 0 0 0 9 -1 0 0 0 -1 0 0 0 -1", {"Unknown vertex effect type - 9."}},
    };
    for (const ReadErrorCase& c : cases) {
        BtGlobalMessages.clear();
        BaPolygon p;
        EXPECT_FALSE(ReadRecord(p, c.input)) << c.input;
        EXPECT_EQ(GlobalTexts(), c.messages) << c.input;
        EXPECT_LE(p.vertices.capacity, 1024) << c.input;
    }

    BtGlobalMessages.clear();
    BaTexturedPolygon t;
    EXPECT_FALSE(ReadRecord(t, "P 1 2 2 0.5 0.5 0 0 0 -1 0.5 x"));
    EXPECT_EQ(NewestText(), "Unable to read vertex.");
}

TEST_F(PolygonTest, LargeRecordReadsCompletely) {
    std::string text = "F 1 1 5000\n";
    for (int i = 0; i < 5000; ++i) text += std::to_string(i) + " 0 0 -1\n";
    BaPolygon p;
    ASSERT_TRUE(ReadRecord(p, text));
    ASSERT_EQ(p.vertices.count, 5000);
    EXPECT_EQ(p.vertices.data[4999].x, 4999.0f);
}

TEST_F(PolygonTest, ShortWritesAndTruncatedReadsFail) {
    BaTexturedPolygon p;
    ASSERT_TRUE(ReadRecord(p, "SP 4 5 3 0.5 0.5 0 0 0 2 0.5 -1 0 1 1 0 0 3 0.5 2 -1 1 1 0 1 0 -1"));
    std::ostringstream ref;
    ASSERT_TRUE(p.write(ref));
    ExpectEveryShortWriteFails(ref.str(), [&](std::ostream& out) { return p.write(out); });
    ExpectEveryTruncationFails(ref.str().substr(2), [](std::istream& in) {
        BaTexturedPolygon r;
        return r.read(in);
    });
}

TEST_F(PolygonTest, EveryWriteErrorMessage) {
    BaPolygon p;
    ASSERT_TRUE(ReadRecord(p, "F 1 2 3 0 0 0 -1 1 0 0 1 0.5 0.5 0.5 4 0.1 0.2\n 2 0.5 -1 0 1 0 -1"));
    const std::string full = Written(p);
    auto write = [&](std::ostream& out) { return p.write(out); };
    auto cutIn = [&](const char* piece) { return full.find(piece) + 1; };
    using Texts = std::vector<std::string>;
    EXPECT_EQ(MessagesAfterCut(3, write), Texts{"Unable to write body id material id and number of vertices."});
    EXPECT_EQ(MessagesAfterCut(cutIn("0.000000   0.000000   0.000000"), write),
              (Texts{"Unable to write vertex.", "Unable to write x,y and z."}));
    EXPECT_EQ(MessagesAfterCut(cutIn("1 0.500000"), write),
              (Texts{"Unable to write vertex.", "Unable to write effect.", "Unable to write morph effect data."}));
    EXPECT_EQ(MessagesAfterCut(cutIn("2 0.500000"), write),
              (Texts{"Unable to write vertex.", "Unable to write effect.", "Unable to write effect data."}));
    EXPECT_EQ(MessagesAfterCut(full.size() - 2, write), (Texts{"Unable to write vertex.", "Unable to write effect."}));
}

TEST_F(PolygonTest, WriteFailsForMissingCoordinates) {
    BaTexturedPolygon p;
    BtDArray<BaVertex> v(3);
    p.setVertices(v);
    std::ostringstream out;
    EXPECT_FALSE(p.write(out));
    // Refused before the record's first line.
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(out.fail());
    EXPECT_EQ(NewestText(),
              "The textured polygon has fewer texture coordinate pairs (0) than vertices (3); nothing is written.");
}

TEST_F(PolygonTest, CopiesAndEdits) {
    BaTexturedPolygon p;
    p.sFlag = 1;
    ASSERT_TRUE(ReadRecord(p, "SP 4 5 3 0.1 0.1 0 0 0 3 0.5 4 -1 0.2 0.2 1 0 0 -1 0.3 0.3 0 1 0 -1"));
    BaTexturedPolygon copy(p);
    EXPECT_EQ(copy.sFlag, 1);
    EXPECT_EQ(copy.numVertices, 3);
    EXPECT_EQ(copy.textureCoords.count, 3);

    copy.reverse();
    EXPECT_EQ(BtPoint(copy.vertices.data[0]), BtPoint(0, 1, 0));
    EXPECT_FLOAT_EQ(copy.textureCoords.data[0].u, 0.3f);
    EXPECT_EQ(BtPoint(copy.vertices.data[1]), BtPoint(1, 0, 0));
    EXPECT_EQ(copy.vertices.data[2].effects.count, 1);

    copy.replaceBodyId(4, 9);
    EXPECT_EQ(copy.bodyId, 9);
    EXPECT_EQ(static_cast<BaVertexFlex2Effect*>(copy.vertices.data[2].effects.data[0])->bodyId, 9);
    p.setBodyId(7);  // the body id only
    EXPECT_EQ(static_cast<BaVertexFlex2Effect*>(p.vertices.data[0].effects.data[0])->bodyId, 4);

    BtDArray<BaTextureCoords> coords(3);
    coords.data[2] = BaTextureCoords(9, 8);
    BaTexturedPolygon built(p, coords);
    EXPECT_FLOAT_EQ(built.textureCoords.data[2].u, 9.0f);
    const BaTextureCoords pairs[3] = {{1, 2}, {3, 4}, {5, 6}};
    built.setTextureCoords(pairs);
    EXPECT_FLOAT_EQ(built.textureCoords.data[1].v, 4.0f);
}

TEST_F(PolygonTest, RemoveDuplicateVerticesMakesOnePass) {
    auto make = [](std::initializer_list<float> xs) {
        BtDArray<BaVertex> v(int(xs.size()));
        int i = 0;
        for (float x : xs) v.data[i++].setPoint(BtPoint(x, 0, 0));
        return v;
    };
    BtDArray<BaVertex> aaab = make({1, 1, 1, 2});
    BtDArray<BaTextureCoords> coords(4);
    for (int i = 0; i < 4; ++i) coords.data[i].u = float(i);
    EXPECT_TRUE(BaRemoveDuplicateVertices(aaab, &coords));
    ASSERT_EQ(aaab.count, 3);
    EXPECT_EQ(aaab.data[1].x, 1.0f);
    EXPECT_EQ(aaab.data[2].x, 2.0f);
    ASSERT_EQ(coords.count, 3);
    EXPECT_EQ(coords.data[1].u, 2.0f);  // the entry of the removed vertex went with it
    EXPECT_EQ(coords.data[2].u, 3.0f);

    // Coordinates fewer or more than the vertices lose only the entries at the removed
    // positions; the closing duplicate takes the last entry.
    struct CoordCase {
        std::initializer_list<float> xs;
        int coordCount;
        std::vector<float> expectedU;
    };
    const CoordCase coordCases[] = {
        {{1, 1, 2, 3}, 2, {0}},
        {{1, 2, 2, 3}, 2, {0, 1}},
        {{1, 1, 2, 3}, 6, {0, 2, 3, 4, 5}},
        {{1, 2, 3, 1}, 6, {0, 1, 2, 3, 4}},
        {{1, 2, 3, 1}, 2, {0}},
    };
    for (const CoordCase& c : coordCases) {
        BtDArray<BaVertex> v = make(c.xs);
        BtDArray<BaTextureCoords> uv(c.coordCount);
        for (int i = 0; i < c.coordCount; ++i) uv.data[i].u = float(i);
        EXPECT_TRUE(BaRemoveDuplicateVertices(v, &uv));
        std::vector<float> us;
        for (int i = 0; i < uv.count; ++i) us.push_back(uv.data[i].u);
        EXPECT_EQ(us, c.expectedU) << c.coordCount;
    }

    BtDArray<BaVertex> abd = make({1, 2, 3});
    EXPECT_FALSE(BaRemoveDuplicateVertices(abd));
    EXPECT_EQ(abd.count, 3);
    BtDArray<BaVertex> abda = make({1, 2, 3, 1});
    EXPECT_TRUE(BaRemoveDuplicateVertices(abda));
    EXPECT_EQ(abda.count, 3);
    BtDArray<BaVertex> none;
    EXPECT_FALSE(BaRemoveDuplicateVertices(none));
}

// Only a vertex equal to the one before it goes, with its effects and its coordinate entry;
// unlike BaRemoveDuplicateVertices there is no closing check and a run leaves one vertex.
// Vertex i sits at x = xs[i] and carries a flex effect of weight i; entry i has u = i.
TEST_F(PolygonTest, RemoveRepeatedVerticesLeavesOneOfEachRun) {
    struct Case {
        std::vector<float> xs;
        int coordCount;  // -1: no coordinates
        std::vector<int> kept;
        std::vector<float> expectedU;
    };
    const Case cases[] = {
        {{}, 0, {}, {}},
        {{1}, 1, {0}, {0}},
        {{1, 1, 1, 2}, 4, {0, 3}, {0, 3}},
        {{1, 1, 1, 2}, -1, {0, 3}, {}},
        {{1, 1}, 2, {0}, {0}},
        {{1, 2, 1}, 3, {0, 1, 2}, {0, 1, 2}},
        {{1, 2, 3, 1}, 4, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {{1, 2, 3, 1}, -1, {0, 1, 2, 3}, {}},
        {{1, 2, 2, 3, 3, 3, 1}, 7, {0, 1, 3, 6}, {0, 1, 3, 6}},
        // Coordinates fewer or more than the vertices lose only the entries at the removed
        // positions.
        {{1, 1, 2, 3}, 2, {0, 2, 3}, {0}},
        {{1, 1, 2}, 5, {0, 2}, {0, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.xs.size());
        BtDArray<BaVertex> v(n);
        for (int i = 0; i < n; ++i) {
            v.data[i].setPoint(BtPoint(c.xs[static_cast<size_t>(i)], 0, 0));
            v.data[i].addEffect(new BaVertexFlexEffect(float(i)));
        }
        BtDArray<BaTextureCoords> uv(c.coordCount < 0 ? 0 : c.coordCount);
        for (int i = 0; i < uv.count; ++i) uv.data[i].u = float(i);
        const bool removed = BaRemoveRepeatedVertices(v, c.coordCount < 0 ? nullptr : &uv);
        EXPECT_EQ(removed, c.kept.size() != c.xs.size()) << ::testing::PrintToString(c.xs);
        std::vector<int> kept;
        for (int i = 0; i < v.count; ++i) {
            ASSERT_EQ(v.data[i].effects.count, 1);
            const int w = int(static_cast<BaVertexFlexEffect*>(v.data[i].effects.data[0])->weight);
            EXPECT_EQ(v.data[i].x, c.xs[static_cast<size_t>(w)]);
            kept.push_back(w);
        }
        EXPECT_EQ(kept, c.kept) << ::testing::PrintToString(c.xs);
        std::vector<float> us;
        for (int i = 0; i < uv.count; ++i) us.push_back(uv.data[i].u);
        EXPECT_EQ(us, c.expectedU) << ::testing::PrintToString(c.xs);
    }
}

TEST_F(PolygonTest, Normal) {
    BtDArray<BaVertex> v(3);
    v.data[1].setPoint(BtPoint(1, 0, 0));
    v.data[2].setPoint(BtPoint(0, 1, 0));
    BtPoint n = BaPolygonNormal(v);
    EXPECT_NEAR(std::fabs(n.z), 1.0f, 1e-6);
    v.data[2].setPoint(BtPoint(2, 0, 0));
    EXPECT_EQ(BaPolygonNormal(v), BtPoint(0, 0, 0));
}

}  // namespace
