/*
 * Tests BaFrame's text and binary records. Frames are written and read back, and each reader
 * failure must report its exact messages. The tests also cover timecode streams kept in tags, tag
 * merging, equality, and reordering of values. The FrameRecords fixture clears the global message
 * list before and after each test, so messages() sees only what that test produced. The helpers tc
 * and frameOf build packed timecodes and value-only frames.
 */
#include "mapping/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "mapping/tests/motion_test_util.h"

namespace {

using matest::messages;

// The rate defaults to 0. A timecode read back from a text record compares equal to this default,
// since text does not record the rate.
BtPackedTimecode tc(int h, int m, int s, int f, int rate = 0) {
    BtPackedTimecode p = 0;
    BtTimecodeParts(h, m, s, f, rate).pack(&p);
    return p;
}

BaFrame frameOf(int id, std::vector<float> values) {
    BtArray<float> a;
    for (float v : values) a.append(v);
    return BaFrame(id, a);
}

class FrameRecords : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// BaVar::write puts the value and then its id on one line. Under the default right adjustment the
// padding comes before each field; with std::ios::left it follows them. A value such as
// -0.123456789f prints as -0.12345679.
TEST_F(FrameRecords, ValueLinesFollowTheStreamAdjustment) {
    std::ostringstream right;
    BtMessageList list;
    ASSERT_TRUE(BaVar::write(BaVar(0.5f), right, 1, list));
    ASSERT_TRUE(BaVar::write(BaVar(-2.0f), right, 2, list));
    ASSERT_TRUE(BaVar::write(BaVar(-0.123456789f), right, 3, list));
    EXPECT_EQ(right.str(), "          0.5   1\n           -2   2\n    -0.12345679   3\n");
    std::ostringstream left;
    left.setf(std::ios::left, std::ios::adjustfield);
    ASSERT_TRUE(BaVar::write(BaVar(0.5f), left, 1, list));
    EXPECT_EQ(left.str(), "    0.5       1  \n");
    EXPECT_FALSE(list.hasMessages());
}

// The reader skips leading blank lines and accepts "+1.5" and ".5". It ignores text after the id
// and reads 1e-400 as 0. Values beyond the largest float, NaN, and an id too big for an int are
// refused with the value left at 0. An id other than the expected one still stores the value, 2,
// but returns false.
TEST_F(FrameRecords, ValueLineNumbers) {
    struct Case {
        const char* text;
        bool ok;
        float value;
        const char* message;
    };
    // The largest finite float, which must still be accepted.
    const float kMax = 3.4028234663852886e38f;
    for (const Case& c : std::vector<Case>{{"  +1.5 1 rest\n", true, 1.5f, nullptr},
                                           {"\n\n  .5   1\n", true, 0.5f, nullptr},
                                           {"-.5e-3 1", true, -0.0005f, nullptr},
                                           {"1e-400 1", true, 0.0f, nullptr},
                                           {"3.4028235e+38 1", true, kMax, nullptr},
                                           // An infinity as a float: refused like "inf" itself.
                                           {"3.5e38 1", false, 0.0f, "Error reading file"},
                                           {"1e400 1", false, 0.0f, "Error reading file"},
                                           {"1e 1", false, 0.0f, "Error reading file"},
                                           {"nan 1", false, 0.0f, "Error reading file"},
                                           {"1 99999999999", false, 0.0f, "Error reading file"},
                                           {"2 3", false, 2.0f, "Invalid id for system variable 1."}}) {
        SCOPED_TRACE(c.text);
        BtGlobalMessages.clear();
        std::istringstream in(c.text);
        BaVar v(0.0f);
        EXPECT_EQ(BaVar::read(&v, in, 1), c.ok);
        EXPECT_EQ(v.value, c.value);
        EXPECT_EQ(messages(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
}

// A text record starts with a header line holding the id and timecode. The tag line follows, each
// pair marked by ':' and with inner quotes escaped by backslashes.
TEST_F(FrameRecords, TextRoundTrip) {
    BaFrame f = frameOf(7, {0.5f, -2.0f, 1.0e-7f, 123456.78f});
    f.masterTimecode.set(tc(1, 2, 3, 4, 30));
    f.masterFraction = 0.25f;
    f.tags.setTag(BtStr("scene"), BtStr("take \"2\""));
    f.tags.setTag(BtStr("$$tc_audio"), BtStr("01:00:00:00.5000"));
    std::ostringstream out;
    BtMessageList list;
    ASSERT_TRUE(f.writeText(out, list));
    // The search for a newline starts at offset 40, which lies past the end of the header line, so
    // the comparison covers the header and the tag line.
    EXPECT_EQ(out.str().substr(0, out.str().find('\n', 40) + 1),
              " Results for frame    7 01:02:03:04\n:scene \"take \\\"2\\\"\"  :$$tc_audio \"01:00:00:00.5000\"\n");
    std::istringstream in(out.str());
    BaFrame back;
    ASSERT_TRUE(back.readText(in, 4));
    EXPECT_EQ(back.frameId, 7);
    EXPECT_TRUE(back.tags == f.tags);
    ASSERT_TRUE(back.masterTimecode.isSet());
    EXPECT_EQ(back.masterTimecode.get(), tc(1, 2, 3, 4));  // the rate is not recorded
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(back.valueAt(i), f.valueAt(i));
    EXPECT_TRUE(BtGlobalMessages.head() == nullptr);
}

struct ReadCase {
    const char* name;
    const char* text;
    int numValues;
    bool ok;
    int id;
    std::vector<std::string> messages;
};

// Reading fails unless the id is between 1 and 10000000 and any text after it is a timecode. With
// zero values, only the header and the tag line are read. Out-of-order value ids report twice. An
// overlong header is read whole and then fails for the missing tag line. A failed read leaves no
// values and no timecode.
TEST_F(FrameRecords, ReadTextTable) {
    const std::string longLine = std::string(" Results for frame 3") + std::string(200, ' ') + "\n";
    const std::vector<ReadCase> cases = {
        {"left-adjusted id with trailing blanks", " Results for frame 12     \n    Value\n    1 1\n", 1, true, 12, {}},
        {"trailing text not a timecode",
         " Results for frame 12 abc\n",
         1,
         false,
         0,
         {"Unable to convert \"abc\" to timecode."}},
        {"id 0", " Results for frame 0\n", 0, false, 0, {"Invalid frame id 0."}},
        {"id 10000001", " Results for frame 10000001\n", 0, false, 0, {"Invalid frame id 10000001."}},
        {"id 10000000", " Results for frame 10000000\n\n", 0, true, 10000000, {}},
        {"no values read for n = 0", " Results for frame 3\nhdr\n", 0, true, 3, {}},
        {"missing tag line", " Results for frame 3\n", 0, false, 0, {"Unexpected end of file encountered."}},
        {"no id", " Results for frame x\n", 0, false, 0, {"Error reading file."}},
        {"short lead", " Results", 0, false, 0, {"Error reading file."}},
        {"value id out of order",
         " Results for frame 3\nh\n    1 1\n    2 3\n",
         2,
         false,
         0,
         {"Unable to the read system variable after system variable id 1.", "Invalid id for system variable 2."}},
        {"first value missing",
         " Results for frame 3\nh\n",
         2,
         false,
         0,
         {"Unable to read first system variable.", "Error reading file"}},
        {"bad tag line",
         " Results for frame 3\n:a \"open\n",
         0,
         false,
         0,
         {"Unable to read tag value pair.", "Unable to read value for tag \"a\".", "No closing '\"' found."}},
        {"long first line is read whole", longLine.c_str(), 0, false, 0, {"Unexpected end of file encountered."}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        std::istringstream in(c.text);
        BaFrame f;
        EXPECT_EQ(f.readText(in, c.numValues), c.ok);
        EXPECT_EQ(messages(), c.messages);
        if (c.ok) {
            EXPECT_EQ(f.frameId, c.id);
            EXPECT_EQ(f.count, c.numValues);
        } else {
            EXPECT_EQ(f.count, 0);
            EXPECT_TRUE(f.masterTimecode.isUnset());
        }
    }
}

// The text after the id is ignored, and values are read until a line that is not one: 130 of them,
// the last 130 * 0.5 = 65. The global messages are not cleared, so the earlier warning remains the
// only message.
TEST_F(FrameRecords, UncountedReadStopsAtTheFirstNonValueLine) {
    std::string text = " Results for frame 4 ignored\nanything\n";
    for (int i = 1; i <= 130; ++i) text += "  " + std::to_string(i * 0.5) + " " + std::to_string(i) + "\n";
    text += "end\n";
    BtGlobalMessages.addWarning("older message stays");
    std::istringstream in(text);
    BaFrame f;
    ASSERT_TRUE(f.readTextUncounted(in));
    EXPECT_EQ(f.frameId, 4);
    ASSERT_EQ(f.count, 130);
    EXPECT_EQ(f.valueAt(129), 65.0f);
    EXPECT_EQ(messages(), std::vector<std::string>{"older message stays"});
}

// The expected record holds id 258 in four big-endian bytes. A presence byte of 1 follows, then
// hours, minutes, seconds, frames and rate 30. Then comes the big-endian float 1.0, and what the
// read table below shows is a two-byte tag-block length of 1 holding a zero tag count. Zeros pad
// the record to 20 bytes.
TEST_F(FrameRecords, BinaryRecordLayout) {
    BaFrame f = frameOf(258, {1.0f});
    f.masterTimecode.set(tc(1, 2, 3, 4, 30));
    std::ostringstream out;
    ASSERT_TRUE(f.writeBinary(out, 20, true));
    const std::string expect(
        "\x00\x00\x01\x02"
        "\x01\x01\x02\x03\x04\x1e"
        "\x3f\x80\x00\x00"
        "\x00\x01\x00"
        "\x00\x00\x00\x00\x00",
        20);
    EXPECT_EQ(out.str(), expect);

    // Without the file's timecode flag the timecode is not stored.
    std::ostringstream plain;
    // Eleven bytes: four for the id, four for the value and three for the tag block, with no
    // timecode bytes.
    ASSERT_TRUE(f.writeBinary(plain, 11, false));
    std::istringstream in(plain.str());
    BaFrame back;
    ASSERT_TRUE(back.readBinary(in, 1, false, 11));
    EXPECT_TRUE(back.masterTimecode.isUnset());
    EXPECT_EQ(back.valueAt(0), 1.0f);
}

// A binary record keeps the sign of -0, the largest float, an empty value, a tag name with a blank
// and a value with a line feed. The text writer refuses the last two.
TEST_F(FrameRecords, BinaryRoundTripWithTags) {
    BaFrame f = frameOf(9, {1.5f, -0.0f, 3.4028235e38f});
    f.tags.setTag(BtStr("a"), BtStr(""));
    f.tags.setTag(BtStr("b c"), BtStr("line\nend"));
    f.masterTimecode.set(tc(23, 59, 59, 29, 30));
    std::ostringstream out;
    ASSERT_TRUE(f.writeBinary(out, 64, true));
    std::istringstream in(out.str());
    BaFrame back;
    ASSERT_TRUE(back.readBinary(in, 3, true, 64));
    EXPECT_EQ(back.valueAt(0), 1.5f);
    EXPECT_TRUE(std::signbit(back.valueAt(1)));
    EXPECT_EQ(back.valueAt(2), 3.4028235e38f);
    EXPECT_TRUE(back.tags == f.tags);
    EXPECT_EQ(back.masterTimecode.get(), f.masterTimecode.get());
    // A record too small for the frame is refused rather than cut.
    std::ostringstream small;
    // Twenty bytes cannot hold this frame. Nothing is written and the stream is failed.
    EXPECT_FALSE(f.writeBinary(small, 20, true));
    EXPECT_TRUE(small.str().empty());
    EXPECT_TRUE(small.fail());  // the caller tests the stream
}

// Infinities and NaNs are neither written (text or binary) nor read from a binary record.
TEST_F(FrameRecords, NonFiniteValuesAreRefused) {
    // Each of NaN, positive infinity and negative infinity is tried in turn.
    for (float bad : {NAN, HUGE_VALF, -HUGE_VALF}) {
        BaFrame f = frameOf(3, {0.5f, bad});
        BtGlobalMessages.clear();
        BtMessageList list;
        std::ostringstream text;
        EXPECT_FALSE(f.writeText(text, list));
        EXPECT_EQ(text.str(), "");  // refused before any of the record is written
        EXPECT_TRUE(text.fail());
        EXPECT_EQ(messages(list), std::vector<std::string>{"System variable 2 of frame 3 is not a finite number."});
        std::ostringstream line;
        list.clear();
        // Written on its own, the value line is refused as well, and its message names no frame.
        EXPECT_FALSE(BaVar::write(f.data[1], line, 2, list));
        EXPECT_EQ(line.str(), "");
        EXPECT_TRUE(line.fail());
        EXPECT_EQ(messages(list), std::vector<std::string>{"System variable 2 is not a finite number."});
        std::ostringstream binary;
        EXPECT_FALSE(f.writeBinary(binary, 64, false));
        EXPECT_TRUE(binary.str().empty());
        EXPECT_TRUE(binary.fail());
        EXPECT_EQ(messages(), std::vector<std::string>{"System variable 2 of frame 3 is not a finite number."});

        // A record holding the value's bits, as another program might write it.
        BaFrame good = frameOf(3, {0.5f, 1.0f});
        std::ostringstream out;
        ASSERT_TRUE(good.writeBinary(out, 16, false));
        std::string record = out.str();
        uint32_t bits = 0;
        std::memcpy(&bits, &bad, 4);
        for (int k = 0; k < 4; ++k) record[8 + k] = static_cast<char>(bits >> (24 - 8 * k));
        std::istringstream in(record);
        BaFrame back;
        BtGlobalMessages.clear();
        EXPECT_FALSE(back.readBinary(in, 2, false, 16));
        EXPECT_EQ(messages(), std::vector<std::string>{"Invalid floating point value for system variable 2."});
    }
}

struct BinaryCase {
    const char* name;
    std::string bytes;
    int numValues;
    bool withTimecode;
    bool ok;
    std::vector<std::string> messages;
};

// Each case cuts or damages the record at one point and expects that point's message. A record
// that ends after the values reads as having no tags. A tag-block length reaching past the record
// is accepted, while a length of zero is refused.
TEST_F(FrameRecords, ReadBinaryTable) {
    using std::string;
    const std::vector<BinaryCase> cases = {
        {"short record", string("\x00\x00", 2), 0, false, false, {"Unable to read frame id."}},
        {"id 0", string("\x00\x00\x00\x00", 4), 0, false, false, {"Invalid frame id 0."}},
        {"no presence byte", string("\x00\x00\x00\x01", 4), 0, true, false, {"Unable to read existence of timecode."}},
        {"cut timecode",
         string("\x00\x00\x00\x01\x01\x01\x02", 7),
         0,
         true,
         false,
         {"Unable to read timecode (second)."}},
        {"missing value", string("\x00\x00\x00\x01\x00\x00", 6), 1, false, false, {"Unable to read sys var value."}},
        {"no tag block", string("\x00\x00\x00\x01", 4), 0, false, true, {}},
        {"tag block longer than the record", string("\x00\x00\x00\x01\x00\x09\x01", 7), 0, false, true, {}},
        {"zero tag block",
         string("\x00\x00\x00\x01\x00\x00", 6),
         0,
         false,
         false,
         {"Unable to read the number of tag values."}},
        {"tag without end",
         string("\x00\x00\x00\x01\x00\x03\x01"
                "ab",
                9),
         0,
         false,
         false,
         {"Unable to read the tag."}},
        {"value without end",
         string("\x00\x00\x00\x01\x00\x04\x01"
                "a\x00v",
                10),
         0,
         false,
         false,
         {"Unable to read the tag value."}},
    };
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        std::istringstream in(c.bytes);
        BaFrame f;
        EXPECT_EQ(f.readBinary(in, c.numValues, c.withTimecode, static_cast<int>(c.bytes.size())), c.ok);
        EXPECT_EQ(messages(), c.messages);
    }
    BtGlobalMessages.clear();
    // The record is given as 8 bytes but only 2 exist, so reading fails with the record-size
    // message.
    std::istringstream shortIn(string("\x00\x00", 2));
    BaFrame f;
    EXPECT_FALSE(f.readBinary(shortIn, 0, false, 8));
    EXPECT_EQ(messages(), std::vector<std::string>{"Error reading 8 bytes."});
}

// "master" is listed even when no timecode is set. Other streams are kept as "$$tc_" tags whose
// text includes the fraction. Removing the only such stream leaves the tags null. Removing the
// master timecode keeps masterFraction.
TEST(Frame, TimecodeStreams) {
    BaFrame f(1, 2);
    std::set<BtStr> names;
    f.timecodeStreamNames(names);
    EXPECT_EQ(names, std::set<BtStr>{BtStr("master")});
    f.setTimecode(BtStr("audio"), tc(1, 0, 0, 5, 30), 0.25f);
    EXPECT_STREQ(f.tags.getTag(BtStr("$$tc_audio")).c_str(), "01:00:00:05.2500");
    EXPECT_TRUE(f.hasTimecode(BtStr("audio")));
    EXPECT_FLOAT_EQ(f.timecodeFraction(BtStr("audio")), 0.25f);
    EXPECT_EQ(f.timecode(BtStr("audio")), tc(1, 0, 0, 5));
    f.timecodeStreamNames(names);
    EXPECT_EQ(names, (std::set<BtStr>{BtStr("audio"), BtStr("master")}));
    f.removeTimecode(BtStr("audio"));
    EXPECT_TRUE(f.tags.isNull());
    EXPECT_FALSE(f.hasTimecode(BtStr("master")));
    f.setTimecode(BtStr("master"), tc(2, 0, 0, 0), 0.5f);
    EXPECT_TRUE(f.hasTimecode(BtStr("master")));
    f.removeTimecode(BtStr("master"));
    EXPECT_EQ(f.masterFraction, 0.5f);  // the fraction stays
}

// A name already taken gets the next free number: take and take2 exist, so b's take arrives as
// take3. Names in the exclude set are skipped.
TEST(Frame, MergeTagsNumbersRepeatedNames) {
    BaFrame a(1, 0);
    BaFrame b(2, 0);
    a.tags.setTag(BtStr("take"), BtStr("1"));
    a.tags.setTag(BtStr("take2"), BtStr("2"));
    b.tags.setTag(BtStr("take"), BtStr("3"));
    b.tags.setTag(BtStr("skip"), BtStr("x"));
    std::set<BtStr> exclude{BtStr("skip")};
    a.mergeTags(b, &exclude);
    EXPECT_STREQ(a.tags.getTag(BtStr("take3")).c_str(), "3");
    EXPECT_TRUE(a.tags.getTag(BtStr("skip")).isNull());

    // Merged with itself, a frame gets what a copy of it would give: each pair once more
    // under a numbered name, and no pair stored meanwhile merged in turn.
    BaFrame self(3, 0);
    self.tags.setTag(BtStr("take"), BtStr("1"));
    self.tags.setTag(BtStr("note"), BtStr("n"));
    BaFrame copy(self);
    BaFrame expected(self);
    expected.mergeTags(copy, nullptr);
    // Merging a frame with itself must match merging with a copy: take2 and note2 are added for 4
    // pairs in all.
    self.mergeTags(self, nullptr);
    EXPECT_EQ(self.tags.toString(false), expected.tags.toString(false));
    EXPECT_STREQ(self.tags.getTag(BtStr("take2")).c_str(), "1");
    EXPECT_STREQ(self.tags.getTag(BtStr("note2")).c_str(), "n");
    EXPECT_EQ(self.tags->size(), 4);
}

// Equality ignores masterFraction and treats NaN values as unequal. Assignment copies the tags,
// and assigning a fresh frame leaves none.
TEST(Frame, EqualityCopyAndValues) {
    BaFrame a = frameOf(1, {1.0f, 2.0f});
    BaFrame b(a);
    b.masterFraction = 0.7f;
    EXPECT_TRUE(a == b);  // fractions are not compared
    BaFrame n1 = frameOf(1, {NAN});
    BaFrame n2 = frameOf(1, {NAN});
    EXPECT_FALSE(n1 == n2);
    a.tags.setTag(BtStr("t"), BtStr("v"));
    b = a;
    EXPECT_TRUE(a == b);
    b = BaFrame(1, 2);
    EXPECT_TRUE(b.tags.isNull());

    // The order lists ids from 1 upward: 3, 1, 1, 9 gives 30, 10, 10, and 0 for the id the frame
    // lacks.
    BaFrame r = frameOf(1, {10.0f, 20.0f, 30.0f});
    BtArray<int> order;
    for (int id : {3, 1, 1, 9}) order.append(id);
    r.reorderValues(order);
    ASSERT_EQ(r.count, 4);
    EXPECT_EQ(r.valueAt(0), 30.0f);
    EXPECT_EQ(r.valueAt(2), 10.0f);
    EXPECT_EQ(r.valueAt(3), 0.0f);  // an id the frame lacks
    r.setNumValues(1);
    EXPECT_EQ(r.count, 1);
    EXPECT_TRUE(BaFrame().isEmpty());
}

// Both frames share one timecode with fractions 0.25 and 0.75. Halfway between them, the timecode
// is kept and the fraction becomes 0.5.
TEST(Frame, InterpolateTimecode) {
    BaFrame a(1, 0);
    BaFrame b(2, 0);
    a.setTimecode(BtStr("master"), tc(1, 0, 0, 0, 30), 0.25f);
    b.setTimecode(BtStr("master"), tc(1, 0, 0, 0, 30), 0.75f);
    BtPackedTimecode out = 0;
    float fraction = 0.0f;
    BaFrameInterpolateTimecode(&out, &fraction, a, b, 0.5f);
    EXPECT_EQ(out, tc(1, 0, 0, 0, 30));
    EXPECT_FLOAT_EQ(fraction, 0.5f);
}

}  // namespace
