// The record writers refuse what their readers would refuse or give back otherwise, and
// hand-filled analyzed frames and splines with missing parts are read without a crash.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "mapping/catmull_rom_spline.h"
#include "mapping/frame.h"
#include "toolkit/message_list.h"

namespace frame_record_refusals {

// One frame variant and whether the text writer and the binary writer should each refuse it. A
// timecode of -1 leaves the frame's timecode unset.
struct Case {
    const char* name;
    int id;
    const char* tag;
    std::string value;
    bool repeatTag;
    BtPackedTimecode timecode;  // -1: none
    bool textRefused;
    bool binaryRefused;
};

// With repeatTag, a second pair under the same name is appended straight to the tag list, so the
// name occurs twice.
BaFrame FrameOf(const Case& c) {
    BaFrame f(c.id, 2);
    f.data[0].value = 1.5f;
    if (c.tag) f.tags.setTag(BtStr(c.tag), BtStr(c.value.c_str(), static_cast<int>(c.value.size())));
    if (c.repeatTag) f.tags->append(BaTagPair{BtStr(c.tag), BtStr("again")});
    if (c.timecode != -1) f.masterTimecode.set(c.timecode);
    return f;
}

// Ids from 1 to 10000000 pass. Tag names with a blank, a tab or no characters, and values with a
// line feed, are refused only by the text writer. Quotes and backslashes pass. A repeated tag or a
// timecode that does not pack back is refused by both writers.
TEST(FrameRecordRefusals, WritersRefuseWhatTheReadersWouldNotGiveBack) {
    BtPackedTimecode valid = 0;
    BtTimecodeParts(1, 2, 3, 4, 0).pack(&valid);
    const Case cases[] = {
        {"plain frame", 3, "take", "one two", false, valid, false, false},
        {"id 0", 0, nullptr, "", false, -1, true, true},
        {"id beyond the largest", 10000001, nullptr, "", false, -1, true, true},
        {"negative id", -3, nullptr, "", false, -1, true, true},
        {"largest id", 10000000, nullptr, "", false, -1, false, false},
        {"tag with a blank", 3, "k y", "v", false, -1, true, false},
        {"tag with a tab", 3, "k\ty", "v", false, -1, true, false},
        {"empty tag", 3, "", "v", false, -1, true, false},
        {"value with a line feed", 3, "k", "a\nb", false, -1, true, false},
        {"value with a quote and a backslash", 3, "k", "a\"b\\", false, -1, false, false},
        {"repeated tag", 3, "k", "v", true, -1, true, true},
        {"timecode that does not pack back", 3, nullptr, "", false, -5, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BaFrame f = FrameOf(c);

        std::ostringstream text;
        BtMessageList list;
        // A refusal returns false, sets the stream's fail state, adds an error to the list, and
        // leaves the stream empty.
        EXPECT_EQ(f.writeText(text, list), !c.textRefused);
        EXPECT_EQ(text.fail(), c.textRefused);
        EXPECT_EQ(BtHasError(list), c.textRefused);
        if (c.textRefused) {
            EXPECT_TRUE(text.str().empty());
        } else {
            std::istringstream in(text.str());
            BaFrame back;
            // The reader reports to the global messages, so they are cleared before reading.
            BtGlobalMessages.clear();
            ASSERT_TRUE(back.readText(in, 2));
            EXPECT_TRUE(back == f);
        }

        std::ostringstream binary;
        BtGlobalMessages.clear();
        // The binary writer reports to the global messages rather than to a list. Here it writes a
        // 200-byte record that includes a timecode.
        EXPECT_EQ(f.writeBinary(binary, 200, true), !c.binaryRefused);
        EXPECT_EQ(binary.fail(), c.binaryRefused);
        EXPECT_EQ(BtHasGlobalError(), c.binaryRefused);
        if (c.binaryRefused) {
            EXPECT_TRUE(binary.str().empty());
        } else {
            std::istringstream in(binary.str());
            BaFrame back;
            ASSERT_TRUE(back.readBinary(in, 2, true, 200));
            EXPECT_TRUE(back == f);
        }
        BtGlobalMessages.clear();
    }
}

// The null second entry leaves value 1 at its earlier 7, while the first entry sets value 0 to 2.
TEST(FrameRecordRefusals, AnalyzedFrameWithAMissingRecord) {
    BaAnalyzedValue first{0, 2.0f};
    BaAnalyzedFrame analyzed;
    analyzed.values.append(&first);
    analyzed.values.append(nullptr);
    BaFrame f(1, 2);
    f.data[1].value = 7.0f;
    f.setValues(analyzed);
    EXPECT_EQ(f.valueAt(0), 2.0f);
    EXPECT_EQ(f.valueAt(1), 7.0f);
}

// Once its points are taken away, evaluate leaves the output's diagonal at 1 instead of writing
// the points' 2.
TEST(FrameRecordRefusals, SplineWithoutPointsLeavesItsOutputAlone) {
    BtDArray<float> knots;
    knots.append(1.0f);
    BtDArray<BtCoordSystem> points;
    points.setCount(1);
    points.data[0].setDiagonal(2.0f);
    BtCatmullRomSpline<BtCoordSystem> spline(knots, points);
    spline.points = nullptr;
    BtCoordSystem out;
    out.setDiagonal(1.0f);
    spline.evaluate(1.0f, out);
    EXPECT_EQ(out.m[0][0], 1.0f);
}

}  // namespace frame_record_refusals
