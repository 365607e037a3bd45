// Triangle meshes ('T' and 't' records) and moving them between bodies.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "modeldata/tests/crlf_test_util.h"
#include "modeldata/tests/element_test_util.h"
#include "modeldata/tmesh.h"

namespace {

class TMeshTest : public ElementTest {};

template <class M>
bool ReadRecord(M& m, const std::string& text) {
    std::istringstream in(text);
    // The readers start after the letter while the writers emit it, so a round trip compares the
    // whole text only because this letter is skipped here.
    in.get();  // the record letter
    return m.read(in);
}

template <class M>
std::string Written(const M& m) {
    std::ostringstream out;
    // EXPECT rather than ASSERT, so a failed write still hands back whatever text was written for
    // the caller's comparison.
    EXPECT_TRUE(m.write(out));
    return out.str();
}

TEST_F(TMeshTest, SwapFlagsRoundTrip) {
    // Header: body id, material id, vertex count. Each vertex: swap flag, x y z, then effects
    // ending in -1; a type 3 effect reads as a weight and a body id.
    const std::string text =
        "T  3  1  4\n"
        "0  0.000000   0.000000   0.000000   -1\n"
        "0  1.000000   0.000000   0.000000   3 0.500000 7 -1\n"
        "1  0.000000   1.000000   0.000000   -1\n"
        "0  1.000000   1.000000   0.000000   -1\n";
    BaTMesh m;
    ASSERT_TRUE(ReadRecord(m, text));
    EXPECT_EQ(m.bodyId, 3);
    EXPECT_EQ(m.materialId, 1);
    ASSERT_EQ(m.vertices.count, 4);
    ASSERT_EQ(m.swapFlags.count, 4);
    EXPECT_EQ(m.swapFlags.data[2], 1);
    EXPECT_EQ(m.swapFlags.data[3], 0);
    // Writing gives back the exact input text, so the two-space columns and six-decimal floats are
    // part of what must be kept.
    EXPECT_EQ(Written(m), text);

    BaTMesh crlf;
    // A CRLF input writes back with plain line feeds.
    ASSERT_TRUE(ReadRecord(crlf, WithCrLf(text)));
    EXPECT_EQ(Written(crlf), text);
}

TEST_F(TMeshTest, TexturedRoundTrip) {
    // A textured vertex puts its u and v before the swap flag.
    const std::string text =
        "t  2  5  3\n"
        "0.250000  0.750000  0  0.000000   0.000000   0.000000   -1\n"
        "1.000000  0.000000  1  1.000000   0.000000   0.000000   2 1.000000 -1\n"
        "0.000000  1.000000  0  0.000000   1.000000   0.000000   -1\n";
    BaTexturedTMesh m;
    ASSERT_TRUE(ReadRecord(m, text));
    ASSERT_TRUE(m.coords);
    EXPECT_FLOAT_EQ(m.coords[0].v, 0.75f);
    EXPECT_EQ(m.swapFlags.data[1], 1);
    EXPECT_EQ(Written(m), text);
    BaTexturedTMesh crlf;
    ASSERT_TRUE(ReadRecord(crlf, WithCrLf(text)));
    EXPECT_EQ(Written(crlf), text);

    BaTexturedTMesh copy(m);
    EXPECT_EQ(Written(copy), text);
    // Three default pairs: the check on coords[0] relies on them being zero.
    BtDArray<BaTextureCoords> uv(3);
    uv.data[1] = BaTextureCoords(0.5f, 0.5f);
    copy.setTextureCoords(uv);
    EXPECT_FLOAT_EQ(copy.coords[1].u, 0.5f);
    EXPECT_FLOAT_EQ(copy.coords[0].u, 0.0f);
}

TEST_F(TMeshTest, EmptyMesh) {
    BaTMesh m;
    // Single spaces in the input come back as the writer's two-space columns.
    ASSERT_TRUE(ReadRecord(m, "T 1 1 0\n"));
    EXPECT_EQ(m.vertices.count, 0);
    EXPECT_EQ(m.swapFlags.count, 0);
    EXPECT_EQ(Written(m), "T  1  1  0\n");
}

TEST_F(TMeshTest, LargeMeshReadsCompletely) {
    std::string text = "t 1 1 3000\n";
    // 3000 vertices, checking the last and an early one, so that a reader growing its storage in
    // steps keeps every vertex.
    for (int i = 0; i < 3000; ++i) text += "0.5 " + std::to_string(i) + " 0 " + std::to_string(i) + " 0 0 -1\n";
    BaTexturedTMesh m;
    ASSERT_TRUE(ReadRecord(m, text));
    ASSERT_EQ(m.vertices.count, 3000);
    EXPECT_EQ(m.coords[2999].v, 2999.0f);
    EXPECT_EQ(m.coords[1].v, 1.0f);
    EXPECT_EQ(m.vertices.data[2999].x, 2999.0f);
}

struct ReadErrorCase {
    const char* input;
    std::vector<std::string> messages;  // newest first
};

TEST_F(TMeshTest, EveryReadErrorMessage) {
    // A negative count and one of 2000000000 both fail as the vertex count, before any vertex is
    // read.
    const ReadErrorCase plain[] = {
        {"T", {"Unable to read body id."}},
        {"T 1", {"Unable to read material id."}},
        {"T 1 1", {"Unable to read the number of vertices."}},
        {"T 1 1 -5 0", {"Unable to read the number of vertices."}},
        {"T 1 1 2000000000", {"Unable to read the number of vertices."}},
        {"T 1 1 2 0 0 0 0 -1 x", {"Unable to read swap flag."}},
        {"T 1 1 2 0 0 0 0 -1 0 0 0", {"Unable to read vertex.", "Unable to read x,y and z."}},
        {"T 1 1 2 0 0 0 0 8 -1 0 0 0 0 -1", {"Unknown vertex effect type - 8."}},
    };
    for (const ReadErrorCase& c : plain) {
        BtGlobalMessages.clear();
        BaTMesh m;
        EXPECT_FALSE(ReadRecord(m, c.input)) << c.input;
        EXPECT_EQ(GlobalTexts(), c.messages) << c.input;
    }
    const ReadErrorCase textured[] = {
        {"t 1 1 1 0.5", {"Unable to read texture coordinates."}},
        {"t 1 1 10000000 0 0 0 0 0 0 -1", {"Unable to read texture coordinates."}},
        {"t 1 1 1 0.5 0.5 s", {"Unable to read swap flag."}},
        {"t 1 1 1 0.5 0.5 0 1 2", {"Unable to read vertex.", "Unable to read x,y and z."}},
    };
    for (const ReadErrorCase& c : textured) {
        BtGlobalMessages.clear();
        BaTexturedTMesh m;
        EXPECT_FALSE(ReadRecord(m, c.input)) << c.input;
        EXPECT_EQ(GlobalTexts(), c.messages) << c.input;
        EXPECT_LE(m.vertices.capacity, 1024);
    }
}

TEST_F(TMeshTest, ShortWritesAndTruncatedReadsFail) {
    BaTexturedTMesh m;
    ASSERT_TRUE(ReadRecord(m, "t 2 5 2 0.25 0.75 0 0 0 0 3 0.5 4 -1 1 0 1 1 0 0 -1"));
    // The read side gets the text without its record letter, as ReadRecord would give it.
    const std::string full = Written(m);
    ExpectEveryShortWriteFails(full, [&](std::ostream& out) { return m.write(out); });
    ExpectEveryTruncationFails(full.substr(1), [](std::istream& in) {
        BaTexturedTMesh r;
        return r.read(in);
    });
    BaTMesh plain;
    ASSERT_TRUE(ReadRecord(plain, "T 2 5 2 0 0 0 0 3 0.5 4 -1 1 1 0 0 -1"));
    const std::string plainText = Written(plain);
    ExpectEveryShortWriteFails(plainText, [&](std::ostream& out) { return plain.write(out); });
}

TEST_F(TMeshTest, HeaderWriteErrorMessage) {
    BaTMesh m;
    BaTexturedTMesh t;
    using Texts = std::vector<std::string>;
    const Texts header{"Unable to write body id material id and number of vertices."};
    // Both mesh kinds report the same header message.
    EXPECT_EQ(MessagesAfterCut(2, [&](std::ostream& out) { return m.write(out); }), header);
    EXPECT_EQ(MessagesAfterCut(2, [&](std::ostream& out) { return t.write(out); }), header);
}

TEST_F(TMeshTest, TexturedMeshWithoutCoordinatesFailsToWrite) {
    BaTexturedTMesh m;
    // Three vertices but no coordinate block: the write has no pairs to put out.
    m.vertices.setCount(3);
    std::ostringstream out;
    EXPECT_FALSE(m.write(out));
    EXPECT_EQ(NewestText(), "Unable to write texture coordinates.");
}

TEST_F(TMeshTest, SetBodyIdTakesFlex2ReferencesAlong) {
    BaTMesh m;
    // Vertex 0 has flex2 effects on bodies 3 and 5, and vertex 1 one on body 3.
    ASSERT_TRUE(ReadRecord(m, "T 3 1 2 0 0 0 0 3 0.5 3 3 0.25 5 -1 0 1 0 0 3 1 3 -1"));
    // Besides the mesh's own id, effects that named the old body 3 now name 7; the one on body 5
    // is left.
    m.setBodyId(7);
    EXPECT_EQ(m.bodyId, 7);
    auto flex2 = [&](int v, int e) {
        return static_cast<BaVertexFlex2Effect*>(m.vertices.data[v].effects.data[e])->bodyId;
    };
    EXPECT_EQ(flex2(0, 0), 7);
    EXPECT_EQ(flex2(0, 1), 5);
    EXPECT_EQ(flex2(1, 0), 7);
    // After setBodyId no reference to 3 is left, so this changes neither the effects nor bodyId.
    m.replaceBodyId(3, 9);  // not its body: only references to 3 would change
    EXPECT_EQ(m.bodyId, 7);
}

}  // namespace
