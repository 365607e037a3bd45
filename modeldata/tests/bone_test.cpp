// Bones ('B' record) and their rings.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/bone.h"
#include "modeldata/tests/crlf_test_util.h"
#include "modeldata/tests/element_test_util.h"

namespace {

class BoneTest : public ElementTest {};

// Only the letter is dropped: a bone's ids follow it on the same line, and read() takes them from
// there.
bool ReadRecord(BaBone& b, const std::string& text) {
    std::istringstream in(text);
    in.get();
    return b.read(in);
}

TEST_F(BoneTest, RecordRoundTrip) {
    // The bone's ids sit on the letter line, and the start point and then the end point fill the
    // second line.
    const std::string text = "B  4  2\n0.000000  0.500000  -1.000000  1.000000  2.000000  3.000000\n";
    BaBone b;
    ASSERT_TRUE(ReadRecord(b, text));
    EXPECT_EQ(b.bodyId, 4);
    EXPECT_EQ(b.materialId, 2);
    EXPECT_EQ(b.start, BtPoint(0, 0.5f, -1));
    EXPECT_EQ(b.end, BtPoint(1, 2, 3));
    std::ostringstream out;
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);  // as the model writer leaves it
    ASSERT_TRUE(b.write(out));
    EXPECT_EQ(out.str(), text);
    BaBone crlf;
    ASSERT_TRUE(ReadRecord(crlf, WithCrLf(text)));
    EXPECT_EQ(crlf.end, BtPoint(1, 2, 3));
    // The bone itself keeps the stream's number format.
    std::ostringstream plain;
    ASSERT_TRUE(b.write(plain));
    // Without fixed set by the caller, the same bone writes 0.5 and 0 in the default format.
    EXPECT_EQ(plain.str(), "B  4  2\n0  0.5  -1  1  2  3\n");
}

TEST_F(BoneTest, EveryReadErrorMessage) {
    // One message per cut. The start point fails with two of its three numbers, and the end point
    // fails on the letter y.
    const std::pair<const char*, const char*> cases[] = {
        {"B", "Unable to read body id."},
        {"B 1", "Unable to read material id."},
        {"B 1 2 0 0", "Unable to read first bone coordinate."},
        {"B 1 2 0 0 0 1 1 y", "Unable to read second bone coordinate."},
    };
    for (const auto& c : cases) {
        BtGlobalMessages.clear();
        BaBone b;
        EXPECT_FALSE(ReadRecord(b, c.first)) << c.first;
        EXPECT_EQ(GlobalTexts(), std::vector<std::string>{c.second}) << c.first;
    }
}

TEST_F(BoneTest, EveryWriteErrorMessage) {
    BaBone b;
    b.bodyId = 12;
    b.materialId = 3;
    b.end = BtPoint(1, 2, 3);
    std::ostringstream ref;
    ASSERT_TRUE(b.write(ref));
    const std::string full = ref.str();  // "B  12  3\n0  0  0  1  2  3\n"
    auto write = [&](std::ostream& out) { return b.write(out); };
    using Texts = std::vector<std::string>;
    // The full text is "B  12  3\n0  0  0  1  2  3\n". A cut at 4 ends in "B  1", inside the body
    // id. A cut at 7 ends in "B  12  ", just before the material id.
    EXPECT_EQ(MessagesAfterCut(4, write), Texts{"Unable to write body id."});
    EXPECT_EQ(MessagesAfterCut(7, write), Texts{"Unable to write material id."});
    // Cuts one past the first "0", in the separator after it, which is still the start point. At 2
    // characters from the end, the final 3 is lost, which belongs to the end point.
    EXPECT_EQ(MessagesAfterCut(full.find('\n') + 2, write), Texts{"Unable to write first bone coordinate."});
    EXPECT_EQ(MessagesAfterCut(full.size() - 2, write), Texts{"Unable to write second bone coordinate."});
}

TEST_F(BoneTest, ShortWritesAndTruncatedReadsFail) {
    BaBone b;
    b.bodyId = 12;
    b.materialId = 3;
    b.end = BtPoint(1, 2, 3);
    std::ostringstream ref;
    ASSERT_TRUE(b.write(ref));
    ExpectEveryShortWriteFails(ref.str(), [&](std::ostream& out) { return b.write(out); });
    // Drops the B, as ReadRecord does, before each truncation is tried.
    ExpectEveryTruncationFails(ref.str().substr(1), [](std::istream& in) {
        BaBone r;
        return r.read(in);
    });
}

TEST_F(BoneTest, RingsOfAZeroLengthBone) {
    BtDArray<BtPoint> rings;
    BaBuildBoneRings(rings, BtPoint(0, 0, 0), BtPoint(0, 0, 0), 4, 1.0f);
    // With 4 sides the output holds two rings of 4 points each. For a zero-length bone at the
    // origin, the rings lie at z -1.5 and 1.5 with radius 1.5, and the first point sits at an
    // angle of pi/4.
    ASSERT_EQ(rings.count, 8);
    const float a = 3.14159265f / 4;
    EXPECT_NEAR(rings.data[0].x, 1.5f * std::cos(a), 1e-5);
    EXPECT_NEAR(rings.data[0].y, 1.5f * std::sin(a), 1e-5);
    EXPECT_NEAR(rings.data[0].z, -1.5f, 1e-6);
    EXPECT_NEAR(rings.data[4].z, 1.5f, 1e-6);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(std::hypot(rings.data[i].x, rings.data[i].y), 1.5f, 1e-5);

    // Zero sides empties the output, even though it held 8 points from the call before.
    BaBuildBoneRings(rings, BtPoint(0, 0, 0), BtPoint(0, 0, 1), 0, 1.0f);
    EXPECT_EQ(rings.count, 0);
}

// End points that lie in the output array, which grows and moves: the rings are those of
// separate copies of the points.
TEST_F(BoneTest, RingsFromPointsInTheOutput) {
    struct Case {
        int start, end;  // indices into the output's two points
        int sides;
    };
    const Case cases[] = {{0, 1, 4}, {1, 0, 7}, {0, 0, 3}, {1, 1, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " " << c.sides);
        BtDArray<BtPoint> own(2);
        own.data[0] = BtPoint(1, 2, 3);
        own.data[1] = BtPoint(4, 5, 7);
        // The sides include 64 so that the output must grow well past its 2 points. The pairs
        // (0,0) and (1,1) pass the same point as both ends.
        const BtPoint start = own.data[c.start], end = own.data[c.end];
        BtDArray<BtPoint> separate(2);
        BaBuildBoneRings(separate, start, end, c.sides, 1.0f);
        BaBuildBoneRings(own, own.data[c.start], own.data[c.end], c.sides, 1.0f);
        ASSERT_EQ(own.count, separate.count);
        for (int i = 0; i < own.count; ++i) {
            EXPECT_EQ(own.data[i].x, separate.data[i].x) << i;
            EXPECT_EQ(own.data[i].y, separate.data[i].y) << i;
            EXPECT_EQ(own.data[i].z, separate.data[i].z) << i;
        }
    }
}

TEST_F(BoneTest, RingsAroundAnAxisAndBounds) {
    BtDArray<BtPoint> rings;
    BaBuildBoneRings(rings, BtPoint(0, 0, 0), BtPoint(0, 0, 2), 6, 0.5f);
    // A bone along z of length 2 with radius 0.5 and 6 sides gives its first ring at z 0 and its
    // second at z 2, each at radius 0.5.
    ASSERT_EQ(rings.count, 12);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(std::hypot(rings.data[i].x, rings.data[i].y), 0.5f, 1e-5);
        EXPECT_NEAR(rings.data[i].z, 0.0f, 1e-6);
        EXPECT_NEAR(rings.data[6 + i].z, 2.0f, 1e-6);
    }
    BaBone b;
    b.end = BtPoint(0, 0, 2);
    float x0, x1, y0, y1, z0, z1;
    // z0 and z1 are the bone's ends. x1 must stay at or below the 0.5 radius but above 0.4.
    b.boundingBox(&x0, &x1, &y0, &y1, &z0, &z1, 0.5f, 6);
    EXPECT_NEAR(z0, 0.0f, 1e-6);
    EXPECT_NEAR(z1, 2.0f, 1e-6);
    EXPECT_LE(x1, 0.5f + 1e-6);
    EXPECT_GT(x1, 0.4f);
    // The free form, by which the mass estimate bounds a body's bones.
    float box[6];
    BaBoneBoundingBox(b, &box[0], &box[1], &box[2], &box[3], &box[4], &box[5], 0.5f, 6);
    EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{x0, x1, y0, y1, z0, z1}));
}

}  // namespace
