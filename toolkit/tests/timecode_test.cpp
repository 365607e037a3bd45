/*
 * Tests the timecode toolkit: packing parts into one int, the rate tables, frame counting with and
 * without drop frame, text formatting and parsing with their messages, clocks that map sample
 * numbers to timecodes, and the search for the best start timecode. The helpers build packed
 * values through BtTimecodeParts, unpack them, print null strings readably, capture the single
 * message a parse posts, and give a brute-force search to check the library's search against.
 * BtGlobalMessages is one list shared by every test, so each test that reads it clears it first
 * and leaves it empty. The random test uses a fixed seed, so a failing round repeats on every run.
 */
#include "toolkit/timecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "toolkit/message_list.h"

namespace {

// Goes through BtTimecodeParts::pack, so test inputs get the same packing rules as the code under
// test, including the hour wrapping checked below.
BtPackedTimecode packed(int h, int m, int s, int f, int rate) {
    BtPackedTimecode out;
    BtTimecodeParts(h, m, s, f, rate).pack(&out);
    return out;
}

// Takes the packed value by value so the pointer handed to BtUnpackTimecode is to a local copy.
BtTimecodeParts unpacked(BtPackedTimecode tc) {
    BtTimecodeParts p;
    BtUnpackTimecode(&tc, &p);
    return p;
}

// A null BtStr prints as "<null>", so a null result never compares equal to an empty expected
// string and failure output shows which one came back.
std::string text(const BtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string(s.c_str());
}

// Parses with reporting on a clean global list; returns the one message posted ("" when none).
std::string parseMessage(const char* input, BtTimecodeParts* parts, bool* ok) {
    // Cleared first so a message left by an earlier test or input is not taken for this input's
    // message.
    BtGlobalMessages.clear();
    // The fraction and drop-frame outputs are needed by this overload but are not checked here.
    float fraction;
    bool dropFrame;
    *ok = BtParseTimecode(input, parts, &fraction, &dropFrame, true);
    std::string message;
    // Only the head message is returned; hasOlder() being false confirms it was the only one
    // posted.
    if (BtMessage* head = BtGlobalMessages.head()) {
        message = head->text().c_str();
        EXPECT_FALSE(head->hasOlder()) << "more than one message for " << input;
    }
    // Cleared again so the next input or test starts from an empty list.
    BtGlobalMessages.clear();
    return message;
}

// Copies into the BtArray type that the clock and search functions take.
BtArray<BtTimecodeFrame> makePairs(const std::vector<BtTimecodeFrame>& v) {
    BtArray<BtTimecodeFrame> a;
    for (const BtTimecodeFrame& p : v) a.append(p);
    return a;
}

// The plain search: every candidate's clock against every pair.
BtFractionalTimecode referenceBestStart(const BtArray<BtTimecodeFrame>& pairs, float timecodeRate, float sampleRate,
                                        bool dropFrame = false) {
    // Uses the library's own candidates, so only the scoring differs from BtBestTimecodeStart.
    BtDArray<BtFractionalTimecode> candidates = BtTimecodeStartCandidates(pairs, timecodeRate, sampleRate, dropFrame);
    // fewest starts at INT_MAX, so the first candidate is always taken before any comparison can
    // reject it.
    int best = 0, fewest = INT_MAX;
    for (int i = 0; i < candidates.count; ++i) {
        BtTimecodeClock clock(timecodeRate, sampleRate, candidates.data[i], 1, dropFrame);
        int mismatches = clock.countMismatches(pairs);
        // With "<=" a later candidate replaces an earlier one that has as many mismatches. The
        // candidates come in ascending order, as TwoOfThreeAgree checks, so the greatest of
        // equally good starts wins.
        if (mismatches <= fewest) {
            fewest = mismatches;
            best = i;
        }
    }
    return candidates.data[best];
}

}  // namespace

// Packing is ((seconds of day) * 157 + frame) * 158 + rate. For 01:02:03:04 at 30 that is 3723
// seconds, then 3723 * 157 + 4 = 584515, then 584515 * 158 + 30 = 92353400.
TEST(TimecodePacking, PackAndUnpack) {
    BtPackedTimecode tc = packed(1, 2, 3, 4, 30);
    EXPECT_EQ(tc, ((1 * 3600 + 2 * 60 + 3) * 157 + 4) * 158 + 30);
    EXPECT_EQ(unpacked(tc), BtTimecodeParts(1, 2, 3, 4, 30));
    EXPECT_EQ(BtPackedTimecodeRate(tc), 30);

    // The largest label, 86399 * 157 + 156 = 13564799, times 158 plus 157 is 2143238399, which is
    // still below 2^31, so the packed int stays positive.
    BtPackedTimecode largest = packed(23, 59, 59, 156, 157);
    EXPECT_GT(largest, 0);
    EXPECT_EQ(unpacked(largest), BtTimecodeParts(23, 59, 59, 156, 157));

    // Only the rate field changes; the time and frame parts are kept as they are.
    BtSetTimecodeRate(&tc, 25);
    EXPECT_EQ(unpacked(tc), BtTimecodeParts(1, 2, 3, 4, 25));
}

// Hours are taken modulo 24 before packing, with -1 going to 23, so every packed value stays a
// valid label of one day.
TEST(TimecodePacking, HoursWrapAtOneDayAndNeverOverflow) {
    // Packing a day or more would pass 2^31; timecodes wrap instead.
    EXPECT_EQ(packed(24, 0, 0, 0, 30), packed(0, 0, 0, 0, 30));
    EXPECT_EQ(packed(25, 1, 2, 3, 30), packed(1, 1, 2, 3, 30));
    EXPECT_EQ(packed(-1, 0, 0, 0, 30), packed(23, 0, 0, 0, 30));
    // Even INT_MAX hours give a non-negative packed value.
    EXPECT_GE(packed(INT_MAX, 59, 59, 156, 157), 0);
    EXPECT_EQ(unpacked(packed(47, 59, 59, 29, 30)), BtTimecodeParts(23, 59, 59, 29, 30));
}

// Comparison returns -1, 0 or 1 on the time label alone, so two values that differ only in rate
// compare equal.
TEST(TimecodePacking, CompareIgnoresRate) {
    EXPECT_EQ(BtCompareTimecodes(packed(1, 0, 0, 0, 30), packed(1, 0, 0, 0, 25)), 0);
    // Frames are compared as numbers, not as time: frame 1 at 24 beats frame 0 at 30.
    EXPECT_EQ(BtCompareTimecodes(packed(1, 0, 0, 1, 24), packed(1, 0, 0, 0, 30)), 1);
    EXPECT_EQ(BtCompareTimecodes(packed(0, 59, 59, 29, 30), packed(1, 0, 0, 0, 30)), -1);
}

// Names are matched case-sensitively ("29.97DF" gives none), a null name gives none, and an index
// outside the table gives a value of 0.
TEST(TimecodeRates, Lookups) {
    EXPECT_EQ(BtTimecodeRateFromName("29.97df"), BtTimecodeRate29_97DF);
    EXPECT_EQ(BtTimecodeRateFromName("29.97DF"), BtTimecodeRateNone);
    EXPECT_EQ(BtTimecodeRateFromName(BtStr()), BtTimecodeRateNone);
    EXPECT_EQ(BtTimecodeRateFromName("23.976"), BtTimecodeRate23_976);
    EXPECT_TRUE(BtTimecodeRateName(BtTimecodeRateNone).isNull());
    EXPECT_EQ(text(BtTimecodeRateName(BtTimecodeRate59_94)), "59.94");
    EXPECT_FLOAT_EQ(BtTimecodeRateValue(BtTimecodeRate47_952), 47.952f);
    EXPECT_EQ(BtTimecodeRateValue(BtTimecodeRateNone), 0.0f);
    EXPECT_EQ(BtTimecodeRateValue(12), 0.0f);

    float fps;
    bool dropFrame;
    BtTimecodeRateInfo(BtTimecodeRate29_97DF, &fps, &dropFrame);
    EXPECT_FLOAT_EQ(fps, 29.97f);
    EXPECT_TRUE(dropFrame);
    BtTimecodeRateInfo(BtTimecodeRate29_97, &fps, &dropFrame);
    EXPECT_FALSE(dropFrame);

    // Without exactOnly the index picks a nearby table rate (27 gives 25, 100 gives 60) but 20
    // gives none. exactOnly rejects 27 and still accepts 24.00005. Asking for drop frame gives
    // 29.97DF even for 30.
    struct Case {
        bool dropFrame, exactOnly;
        float fps;
        BtTimecodeRate expected;
    };
    const Case cases[] = {
        {false, false, 27.0f, BtTimecodeRate25},     {false, true, 27.0f, BtTimecodeRateNone},
        {false, false, 29.97f, BtTimecodeRate29_97}, {true, false, 29.97f, BtTimecodeRate29_97DF},
        {true, false, 30.0f, BtTimecodeRate29_97DF}, {false, false, 20.0f, BtTimecodeRateNone},
        {false, false, 100.0f, BtTimecodeRate60},    {false, true, 24.00005f, BtTimecodeRate24},
    };
    for (const Case& c : cases) EXPECT_EQ(BtTimecodeRateIndex(c.dropFrame, c.exactOnly, c.fps), c.expected) << c.fps;

    // The cases fit the smallest standard rate at or above fps, or the largest rate when none is
    // above it. Asking for drop frame gives 29.97, as 25 shows.
    struct Standard {
        bool dropFrame;
        float fps, expected;
    };
    const Standard standards[] = {
        {false, 25.0f, 25.0f}, {false, 27.0f, 29.97f}, {false, 29.98f, 30.0f}, {false, 10.0f, 23.976f},
        {false, 75.0f, 60.0f}, {true, 25.0f, 29.97f},  {false, 59.95f, 60.0f},
    };
    for (const Standard& s : standards)
        EXPECT_FLOAT_EQ(BtStandardTimecodeRate(s.dropFrame, s.fps), s.expected) << s.fps;
}

// Both lookups abort on the reserved index instead of returning a value.
TEST(TimecodeRatesDeathTest, ReservedIndexAborts) {
    EXPECT_DEATH(BtTimecodeRateValue(BtTimecodeRateReserved), "");
    EXPECT_DEATH(BtTimecodeRateName(BtTimecodeRateReserved), "");
}

TEST(TimecodeParts, NamesMaximaAndIndexes) {
    EXPECT_STREQ(BtTimecodePartName(BtTimecodePartHour), "hour");
    EXPECT_STREQ(BtTimecodePartName(BtTimecodePartFrame), "frame");
    EXPECT_EQ(BtTimecodePartMax(BtTimecodePartMinute, 30), 59);
    EXPECT_EQ(BtTimecodePartMax(BtTimecodePartFrame, 30), 29);
    EXPECT_EQ(BtTimecodePartMax(BtTimecodePartFrame, 0), 156);
    // BtTimecodePartIndex and BtTimecodePartFromIndex undo each other for each of the parts 1 to
    // 4.
    for (int part = 1; part <= 4; ++part) EXPECT_EQ(BtTimecodePartFromIndex(BtTimecodePartIndex(part)), part);
}

TEST(TimecodePartsDeathTest, InvalidPartGoesToStandardError) {
    // The death test matches standard error, so this also shows where the line goes.
    EXPECT_DEATH(BtTimecodePartName(0), "Invalid timecode part\\.");
    // The invalid-part message goes to standard error and then ends the program, which is why a
    // death test catches it.
    EXPECT_DEATH(BtTimecodePartMax(0, 30), "Invalid timecode part\\.");
    EXPECT_DEATH(BtTimecodePartIndex(5), "");
}

// Drop frame skips labels 00 and 01 at each minute start except every tenth minute. So ten minutes
// hold 10 * 1800 - 9 * 2 = 17982 frames, and a day holds 144 * 17982 = 2589408, whose last count
// 2589407 is 23:59:59;29.
TEST(TimecodeFrameCount, DropFrameCounting) {
    struct Case {
        int count;
        BtTimecodeParts parts;
    };
    const Case cases[] = {
        {1800, {0, 1, 0, 2, 30}}, {17982, {0, 10, 0, 0, 30}},      {1799, {0, 0, 59, 29, 30}},
        {0, {0, 0, 0, 0, 30}},    {2589407, {23, 59, 59, 29, 30}},
    };
    for (const Case& c : cases) {
        BtTimecodeParts p;
        p.setFrameCount(c.count, 30, true);
        EXPECT_EQ(p, c.parts) << c.count;
        EXPECT_EQ(c.parts.frameCount(30, true), c.count);
    }
    // Every count of the first twenty minutes comes back, and no dropped number appears.
    for (int n = 0; n < 2 * 17982; ++n) {
        BtTimecodeParts p;
        p.setFrameCount(n, 30, true);
        ASSERT_EQ(p.frameCount(30, true), n);
        if (p.second == 0 && p.minute % 10 != 0) {
            ASSERT_GE(p.frame, 2) << n;
        }
    }
}

TEST(TimecodeFrameCount, WrapsAtOneDay) {
    struct Case {
        int count, fps;
        bool dropFrame;
        BtTimecodeParts parts;
    };
    // Counts are folded into one day, with negatives counting back from the end. 25 * 86400 + 26
    // at 25 fps is one day plus one second and one frame, which gives 00:00:01:01.
    const Case cases[] = {
        {-1, 25, false, {23, 59, 59, 24, 25}},
        {-1, 30, true, {23, 59, 59, 29, 30}},       // the drop-frame day is shorter
        {25 * 86400, 25, false, {0, 0, 0, 0, 25}},  // one day on: midnight, not 24:00
        {25 * 86400 + 26, 25, false, {0, 0, 1, 1, 25}},
        {2589408, 30, true, {0, 0, 0, 0, 30}},
        {-2 * 25 * 86400 - 1, 25, false, {23, 59, 59, 24, 25}},
        {INT_MAX, 157, false, {}},  // filled in below
    };
    for (const Case& c : cases) {
        BtTimecodeParts p;
        p.setFrameCount(c.count, c.fps, c.dropFrame);
        // The exact parts for INT_MAX at 157 are not listed; the test only requires that the
        // result is a valid timecode.
        if (c.count == INT_MAX) {
            EXPECT_TRUE(p.isValid());
            continue;
        }
        EXPECT_EQ(p, c.parts) << c.count;
    }
    // A rate of 0 resets every part to the default instead of dividing.
    BtTimecodeParts none(1, 2, 3, 4, 5);
    none.setFrameCount(100, 0, false);  // no rate: no division by zero
    EXPECT_EQ(none, BtTimecodeParts());
}

TEST(TimecodeFrameCount, AddFramesWrapsPastMidnight) {
    struct Case {
        BtPackedTimecode start;
        int frames;
        BtPackedTimecode expected;
    };
    // Two hours at 25 fps added to 23:00 passes midnight and lands on 01:00. A packed rate of 0
    // leaves the value unchanged.
    const Case cases[] = {
        {packed(23, 59, 59, 29, 30), 1, packed(0, 0, 0, 0, 30)},
        {packed(0, 0, 0, 0, 30), -1, packed(23, 59, 59, 29, 30)},
        {packed(23, 0, 0, 0, 25), 25 * 3600 * 2, packed(1, 0, 0, 0, 25)},
        {packed(1, 0, 0, 0, 24), 0, packed(1, 0, 0, 0, 24)},
        {packed(1, 0, 0, 0, 0), 10, packed(1, 0, 0, 0, 0)},  // no rate: unchanged
    };
    for (const Case& c : cases) {
        BtPackedTimecode out = BtAddFrames(&c.start, c.frames);
        // Compares the formatted text so that a failure prints readable timecodes instead of
        // packed ints.
        EXPECT_EQ(text(BtFormatTimecode(out, true)), text(BtFormatTimecode(c.expected, true)));
    }
    BtPackedTimecode start = packed(12, 0, 0, 0, 157);
    // The extreme frame counts must still give a non-negative packed value whose parts are valid.
    for (int frames : {INT_MAX, INT_MIN}) {
        BtPackedTimecode out = BtAddFrames(&start, frames);
        EXPECT_GE(out, 0);
        EXPECT_TRUE(unpacked(out).isValid());
    }
}

TEST(TimecodeParts, SecondsSteppingAndNormalising) {
    BtTimecodeParts p(1, 0, 0, 15, 30);
    // 15 frames at 30 are half a second, so one hour gives 3600.5. With no rate the frames are
    // left out, which avoids a NaN.
    EXPECT_DOUBLE_EQ(p.seconds(30), 3600.5);
    EXPECT_DOUBLE_EQ(BtTimecodeParts(0, 0, 2, 5, 0).seconds(0), 2.0);  // no rate, no NaN

    // 3661.5 seconds is 1:01:01 plus 0.5 * 25 = 12.5 frames, which lands on frame 12.
    p.setSeconds(25, 3661.5);
    EXPECT_EQ(p, BtTimecodeParts(1, 1, 1, 12, 25));

    BtTimecodeParts last(23, 59, 59, 29, 30);
    last.nextFrame(30);
    EXPECT_EQ(last, BtTimecodeParts(0, 0, 0, 0, 30));
    last.previousFrame(30);
    EXPECT_EQ(last, BtTimecodeParts(23, 59, 59, 29, 30));

    // 31 frames at 30 is one second and one frame; carrying the second past 23:59:59 wraps to
    // 00:00:00:01.
    BtTimecodeParts over(23, 59, 59, 31, 30);
    over.normalize(30);
    EXPECT_EQ(over, BtTimecodeParts(0, 0, 0, 1, 30));
    // With no rate the frame part cannot carry, so 100 stays 100.
    BtTimecodeParts noRate(0, 0, 0, 100, 0);
    noRate.normalize(0);
    EXPECT_EQ(noRate, BtTimecodeParts(0, 0, 0, 100, 0));
    // Parts more than twice over their maximum are normalized whole, so normalizing the
    // result again changes nothing.
    struct {
        // Worked expectations: 100 frames at 30 is 3 seconds and 10 frames, 200 seconds is 3
        // minutes 20, 50 hours is 2 after the day wrap, and 23:59:59 plus 90 frames is 3 seconds
        // on, giving 00:00:02:00.
        BtTimecodeParts given, expected;
    } far[] = {
        {BtTimecodeParts(0, 0, 0, 100, 30), BtTimecodeParts(0, 0, 3, 10, 30)},
        {BtTimecodeParts(0, 0, 200, 0, 25), BtTimecodeParts(0, 3, 20, 0, 25)},
        {BtTimecodeParts(50, 0, 0, 0, 25), BtTimecodeParts(2, 0, 0, 0, 25)},
        {BtTimecodeParts(23, 59, 59, 90, 30), BtTimecodeParts(0, 0, 2, 0, 30)},
    };
    // Normalizing a second time must change nothing, which shows a single call carries the whole
    // excess.
    for (auto& c : far) {
        BtTimecodeParts once = c.given;
        once.normalize(c.given.rate);
        EXPECT_EQ(once, c.expected);
        BtTimecodeParts twice = once;
        twice.normalize(c.given.rate);
        EXPECT_EQ(twice, once);
    }

    // A frame must be below the rate; with no rate any frame up to 156 is valid.
    EXPECT_TRUE(BtTimecodeParts(23, 59, 59, 29, 30).isValid());
    EXPECT_FALSE(BtTimecodeParts(23, 59, 59, 30, 30).isValid());
    EXPECT_FALSE(BtTimecodeParts(0, -1, 0, 0, 30).isPartValid(BtTimecodePartMinute));
    EXPECT_TRUE(BtTimecodeParts(0, 0, 0, 156, 0).isValid());
}

TEST(TimecodeDifference, FoldsAroundMidnight) {
    struct Case {
        BtPackedTimecode a, b;
        double expected;
    };
    // The result is a minus b in seconds, folded the short way round midnight. 00:00:01 minus
    // 23:59:59 is +2, not -86398, and exactly half a day gives +43200. Each side uses its own
    // rate: 15/30 minus 0/25 is 0.5.
    const Case cases[] = {
        {packed(0, 0, 1, 0, 30), packed(23, 59, 59, 0, 30), 2.0},
        {packed(23, 59, 59, 0, 30), packed(0, 0, 1, 0, 30), -2.0},
        {packed(12, 0, 0, 0, 30), packed(0, 0, 0, 0, 30), 43200.0},
        {packed(1, 0, 0, 15, 30), packed(1, 0, 0, 0, 25), 0.5},
        {packed(1, 0, 0, 5, 0), packed(1, 0, 0, 0, 0), 0.0},  // no rate: frames ignored
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(BtTimecodeDifference(&c.a, &c.b), c.expected);
    BtPackedTimecode a = packed(0, 0, 0, 10, 0), b = packed(0, 0, 0, 0, 0);
    // Both values have no rate, so the third argument supplies one: 10 frames at 20 fps is 0.5
    // seconds.
    EXPECT_DOUBLE_EQ(BtTimecodeDifference(&a, &b, 20), 0.5);
}

TEST(TimecodeText, Format) {
    struct Case {
        BtTimecodeParts parts;
        bool dropFrame, showRate;
        float fraction;
        const char* expected;
    };
    // Drop frame writes ';' before the frame. showRate adds "/rate" only for a non-zero rate. A
    // fraction of 0 or more adds four decimals, and 0.99999 is written as .0000 with the frame
    // unchanged. With no rate the frame prints as it is, here 120.
    const Case cases[] = {
        {{10, 20, 30, 5, 30}, true, true, 0.5f, "10:20:30;05.5000/30"},
        {{10, 20, 30, 5, 30}, false, false, -1.0f, "10:20:30:05"},
        {{1, 2, 3, 4, 0}, false, true, -1.0f, "01:02:03:04"},
        {{0, 0, 0, 0, 24}, false, false, 0.25f, "00:00:00:00.2500"},
        {{0, 0, 0, 0, 24}, false, false, 0.99999f, "00:00:00:00.0000"},
        {{0, 0, 0, 120, 0}, false, false, -1.0f, "00:00:00:120"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(BtFormatTimecode(c.parts, c.dropFrame, c.showRate, c.fraction)), c.expected);
    // The packed overload's flag shows or hides the rate.
    EXPECT_EQ(text(BtFormatTimecode(packed(1, 2, 3, 4, 25), true)), "01:02:03:04/25");
    EXPECT_EQ(text(BtFormatTimecode(packed(1, 2, 3, 4, 25), false)), "01:02:03:04");
}

TEST(TimecodeText, ParseAccepts) {
    BtTimecodeParts p;
    float fraction;
    bool dropFrame;
    // Cleared so the hasMessages check after the accepted parses sees only what those parses
    // posted.
    BtGlobalMessages.clear();
    ASSERT_TRUE(BtParseTimecode("10:20:30;05/30", &p, &fraction, &dropFrame, true));
    EXPECT_EQ(p, BtTimecodeParts(10, 20, 30, 5, 30));
    EXPECT_TRUE(dropFrame);
    // When no fraction is written the fraction comes back as -1, which the formatter takes as "no
    // fraction".
    EXPECT_EQ(fraction, -1.0f);

    ASSERT_TRUE(BtParseTimecode("10:20:30:00.25", &p, &fraction, &dropFrame, true));
    EXPECT_FLOAT_EQ(fraction, 0.25f);
    EXPECT_FALSE(dropFrame);
    // When no "/rate" is written the rate is 0, and the frame is then checked only against 156.
    EXPECT_EQ(p.rate, 0);

    ASSERT_TRUE(BtParseTimecode("00:00:00:156", &p, true));  // no rate: frames up to 156
    EXPECT_EQ(p.frame, 156);

    // The packed overload writes the parsed label and rate straight into tc.
    BtPackedTimecode tc = 0;
    ASSERT_TRUE(BtParseTimecode("01:02:03:04/25", &tc, true));
    EXPECT_EQ(tc, packed(1, 2, 3, 4, 25));
    EXPECT_FALSE(BtGlobalMessages.hasMessages());

    // The text form comes back from the formatter.
    ASSERT_TRUE(BtParseTimecode("10:20:30;05.5/30", &p, &fraction, &dropFrame, true));
    // Parsing and formatting round-trip the full form with drop frame, fraction and rate.
    EXPECT_EQ(text(BtFormatTimecode(p, dropFrame, true, fraction)), "10:20:30;05.5000/30");
}

TEST(TimecodeText, ParseMessages) {
    struct Case {
        const char* input;
        const char* message;
    };
    // Each input fails and posts exactly one message. A given rate narrows the frame range, so 45
    // fails at /30 with the range 0-29. Leading, inner or trailing spaces and wrong separators are
    // rejected rather than skipped.
    const Case cases[] = {
        {"10:20:30:00/", "No value given for timecode frame rate."},
        {"10:20:30:00/abc", "Invalid value \"abc\" given for timecode frame rate."},
        {"10:20:30:00/0", "Invalid value \"0\" given for timecode frame rate."},
        {"10:20:30:00/-5", "Invalid value \"-5\" given for timecode frame rate."},
        {"10:20:30:00/30x", "Invalid value \"30x\" given for timecode frame rate."},
        {"10:20:30:00/158", "The timecode frame rate cannot be greater than 157."},
        {"10:20:30:00/99999999999", "The timecode frame rate cannot be greater than 157."},
        {"", "No value given for hour."},
        {"10:20", "No value given for second."},
        {"10:20:30", "No value given for frame."},
        {"10::30:00", "No value given for minute."},
        {" 10:20:30:00", "Invalid character ' ' in timecode."},
        {"10:\t20:30:00", "Invalid character ' ' in timecode."},
        {"10:xx:30:00", "Invalid value (xx) for minute."},
        {"10:20:30:+", "Invalid value (+) for frame."},
        {"10:20:30:45/30", "Invalid value (45) for frame.  Valid range of value is 0-29."},
        {"24:00:00:00", "Invalid value (24) for hour.  Valid range of value is 0-23."},
        {"-1:00:00:00", "Invalid value (-1) for hour.  Valid range of value is 0-23."},
        {"00:60:00:00", "Invalid value (60) for minute.  Valid range of value is 0-59."},
        {"10:20:30:00.2x", "Invalid value \".2x\" for timecode fraction."},
        {"10:20:30:00.5e1", "Invalid value \".5e1\" for timecode fraction."},
        {"10:20:30:00x", "Unexpected extra characters \"x\" in timecode."},
        {"10:20:30:00 ", "Unexpected extra characters \" \" in timecode."},
        {"10-20:30:00", "Expecting separator character '-' after hour."},
        {"10:20;30:00", "Expecting separator character ';' after minute."},
        {"10:20:30.00", "Expecting separator character '.' after second."},
    };
    for (const Case& c : cases) {
        BtTimecodeParts p;
        // ok starts true, so the check below shows the parser itself wrote false.
        bool ok = true;
        EXPECT_EQ(parseMessage(c.input, &p, &ok), c.message) << c.input;
        EXPECT_FALSE(ok) << c.input;
    }

    // Without reporting nothing is posted; the parts keep what was read before the failure.
    BtGlobalMessages.clear();
    // Without reporting nothing is posted, and the hour and minute read before the bad second stay
    // in the parts.
    BtTimecodeParts p;
    EXPECT_FALSE(BtParseTimecode("10:20:xx:00", &p, false));
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_EQ(p.hour, 10);
    EXPECT_EQ(p.minute, 20);
    // The packed overload leaves the target untouched when the parse fails.
    BtPackedTimecode tc = 1234;
    EXPECT_FALSE(BtParseTimecode("nonsense", &tc, false));
    EXPECT_EQ(tc, 1234);
}

// Drop-frame labels step over the two labels each minute skips, and over midnight into the
// drop-frame day; without drop frame every label comes in turn.
TEST(TimecodeFrameCount, AddFramesInDropFrameCounting) {
    struct Case {
        BtPackedTimecode start;
        int frames;
        bool dropFrame;
        BtPackedTimecode expected;
    };
    // Worked case: 01:00:59;20 plus 40 is 9 frames to ;29, then the label after it is 01:01:00;02.
    // From there 28 more reach 01:01:01;00 and 2 more reach 01:01:01;02.
    const Case cases[] = {
        {packed(0, 0, 59, 29, 30), 1, true, packed(0, 1, 0, 2, 30)},
        {packed(0, 1, 0, 2, 30), -1, true, packed(0, 0, 59, 29, 30)},
        {packed(0, 0, 59, 29, 30), 1, false, packed(0, 1, 0, 0, 30)},
        {packed(0, 9, 59, 29, 30), 1, true, packed(0, 10, 0, 0, 30)},  // the tenth minute keeps them
        {packed(1, 0, 59, 20, 30), 40, true, packed(1, 1, 1, 2, 30)},
        {packed(23, 59, 59, 29, 30), 1, true, packed(0, 0, 0, 0, 30)},
        {packed(0, 0, 0, 0, 30), -1, true, packed(23, 59, 59, 29, 30)},
        {packed(23, 59, 59, 20, 30), 2589408, true, packed(23, 59, 59, 20, 30)},  // one drop-frame day
    };
    for (const Case& c : cases) {
        BtPackedTimecode out = BtAddFrames(&c.start, c.frames, c.dropFrame);
        EXPECT_EQ(text(BtFormatTimecode(out, c.dropFrame, true, -1.0f)),
                  text(BtFormatTimecode(c.expected, c.dropFrame, true, -1.0f)))
            << text(BtFormatTimecode(c.start, c.dropFrame, true, -1.0f)) << " + " << c.frames;
    }
    // A label exists only if drop frame does not skip it and its frame is below the rate, so frame
    // 30 at 30 is missing even without drop frame.
    EXPECT_FALSE(BtTimecodeLabelExists(packed(0, 1, 0, 0, 30), true));
    EXPECT_FALSE(BtTimecodeLabelExists(packed(5, 59, 0, 1, 30), true));
    EXPECT_TRUE(BtTimecodeLabelExists(packed(0, 1, 0, 0, 30), false));
    EXPECT_TRUE(BtTimecodeLabelExists(packed(0, 10, 0, 0, 30), true));
    EXPECT_TRUE(BtTimecodeLabelExists(packed(0, 1, 0, 2, 30), true));
    EXPECT_FALSE(BtTimecodeLabelExists(packed(0, 1, 0, 30, 30), false));
}

// A drop-frame clock labels 29.97 samples by the drop-frame clock that stamped them: four
// samples a label at 119.88, across a skipped minute start and across midnight.
TEST(TimecodeClock, DropFrameClock) {
    struct Case {
        BtPackedTimecode start;
        int sample;
        BtPackedTimecode timecode;
    };
    // Sample 1 carries the start, and each label lasts 4 samples. Sample 1 + 4 * 10 is 10 labels
    // on, just past ;29, at 00:01:00;02. Three samples later the label is the same. Sample 0 is a
    // quarter label before the start and floors back to the previous existing label.
    const Case cases[] = {
        {packed(0, 0, 59, 20, 30), 1 + 4 * 9, packed(0, 0, 59, 29, 30)},
        {packed(0, 0, 59, 20, 30), 1 + 4 * 10, packed(0, 1, 0, 2, 30)},
        {packed(0, 0, 59, 20, 30), 1 + 4 * 10 + 3, packed(0, 1, 0, 2, 30)},
        {packed(23, 59, 59, 28, 30), 1 + 4 * 2, packed(0, 0, 0, 0, 30)},
        {packed(0, 1, 0, 2, 30), 0, packed(0, 0, 59, 29, 30)},  // before the start
    };
    for (const Case& c : cases) {
        BtTimecodeClock clock(29.97f, 119.88f, BtFractionalTimecode(c.start, 0.0f), 1, true);
        EXPECT_EQ(text(BtFormatTimecode(clock.timecodeAt(c.sample).timecode, true, true, -1.0f)),
                  text(BtFormatTimecode(c.timecode, true, true, -1.0f)))
            << c.sample;
    }
    // The plain clock at the same rates reaches the skipped labels.
    BtTimecodeClock plain(29.97f, 119.88f, BtFractionalTimecode(packed(0, 0, 59, 20, 30), 0.0f), 1);
    // Without drop frame the same sample reaches 00:01:00:00, a label the drop-frame clock skips.
    EXPECT_EQ(plain.timecodeAt(1 + 4 * 10).timecode, packed(0, 1, 0, 0, 30));
}

TEST(TimecodeClock, MapsSamplesToTimecode) {
    BtTimecodeClock clock(29.97f, 59.94f, BtFractionalTimecode(packed(1, 0, 0, 0, 30), 0.0f), 1);
    struct Case {
        int sample;
        BtPackedTimecode timecode;
        float fraction;
    };
    // At 29.97 on 59.94 each sample is half a frame. Sample 4 is 1.5 frames past the start, giving
    // frame 1 and 0.5. Sample 0 is half a frame before it and floors to the previous frame with
    // 0.5. Sample 61 is 30 frames on, one whole second.
    const Case cases[] = {
        {4, packed(1, 0, 0, 1, 30), 0.5f},
        {1, packed(1, 0, 0, 0, 30), 0.0f},
        {0, packed(0, 59, 59, 29, 30), 0.5f},  // floor division before the start
        {61, packed(1, 0, 1, 0, 30), 0.0f},
    };
    for (const Case& c : cases) {
        BtFractionalTimecode at = clock.timecodeAt(c.sample);
        EXPECT_EQ(text(BtFormatTimecode(at.timecode, true)), text(BtFormatTimecode(c.timecode, true))) << c.sample;
        EXPECT_FLOAT_EQ(at.fraction, c.fraction) << c.sample;
    }

    // A sample rate that cannot drive the clock leaves every sample at the start.
    BtFractionalTimecode start(packed(2, 0, 0, 0, 25), 0.25f);
    BtTimecodeClock stopped(25.0f, 0.0f, start, 1);
    EXPECT_EQ(stopped.timecodeAt(1000), start);

    // Pairs are (timecode, sample). Sample 4 gives frame 1 and matches, ignoring the fraction. The
    // rate-25 pair at sample 3 also matches frame 1 because rates are not compared. Sample 5 gives
    // frame 2, not 3, so the count is 1.
    BtArray<BtTimecodeFrame> pairs =
        makePairs({{packed(1, 0, 0, 1, 30), 4}, {packed(1, 0, 0, 1, 25), 3}, {packed(1, 0, 0, 3, 30), 5}});
    EXPECT_EQ(clock.countMismatches(pairs), 1);  // rates are not compared
}

TEST(TimecodeClock, TimecodeAtSample) {
    float remainder = -1;
    // In these cases the third and fourth arguments act as the start sample and the query sample:
    // sample 1 holds 01:00:00:00, and sample 4 is 1.5 frames on.
    BtPackedTimecode tc = BtTimecodeAtSample("01:00:00:00", false, 1, 4, &remainder, 29.97f, 59.94f);
    EXPECT_EQ(tc, packed(1, 0, 0, 1, 30));
    EXPECT_FLOAT_EQ(remainder, 0.5f);

    tc = BtTimecodeAtSample("23:59:59:29", false, 0, 2, nullptr, 30.0f, 30.0f);
    // Two frames on from 23:59:59:29 at equal rates crosses midnight to frame 1.
    EXPECT_EQ(tc, packed(0, 0, 0, 1, 30));

    tc = BtTimecodeAtSample("00:00:59;29", true, 0, 1, nullptr, 29.97f, 29.97f);
    EXPECT_EQ(tc, packed(0, 1, 0, 2, 30));
    // Four samples a label at 119.88, across a skipped minute start and across midnight.
    tc = BtTimecodeAtSample("00:00:59;29", true, 3, 7, &remainder, 29.97f, 119.88f);
    // Four samples from 3 to 7 are exactly one label at 119.88, which steps over the skipped ;00
    // and ;01 with no remainder.
    EXPECT_EQ(tc, packed(0, 1, 0, 2, 30));
    EXPECT_EQ(remainder, 0.0f);
    // Five samples are 1.25 labels: past 23:59:59;29 to midnight, with 0.25 left over.
    tc = BtTimecodeAtSample("23:59:59;29", true, 1, 6, &remainder, 29.97f, 119.88f);
    EXPECT_EQ(tc, packed(0, 0, 0, 0, 30));
    EXPECT_EQ(remainder, 0.25f);

    // A failed parse keeps what was read; no sample rate gives the start itself.
    tc = BtTimecodeAtSample("05:06:bad", false, 0, 10, &remainder, 25.0f, 0.0f);
    // The failed parse keeps 05:06, the rate comes from the timecode rate of 25, and no sample
    // rate leaves the start with a remainder of 0.
    EXPECT_EQ(tc, packed(5, 6, 0, 0, 25));
    EXPECT_EQ(remainder, 0.0f);
}

TEST(TimecodeFraction, Lerp) {
    BtPackedTimecode a = packed(1, 0, 0, 0, 30), b = packed(1, 0, 0, 1, 30);
    BtPackedTimecode tc;
    float f;
    // Each end is a packed value plus a fraction, and the last argument is the blend weight. a +
    // 0.2 and a + 0.6 meet at a + 0.4.
    BtFractionalTimecodeLerp(&tc, &f, a, a, 0.2f, 0.6f, 0.5f);
    EXPECT_EQ(tc, a);
    EXPECT_FLOAT_EQ(f, 0.4f);
    // a + 0.8 and b + 0.6, one frame later, are 0.8 and 1.6 frames; halfway is 1.2, so b with 0.2.
    BtFractionalTimecodeLerp(&tc, &f, a, b, 0.8f, 0.6f, 0.5f);
    EXPECT_EQ(tc, b);
    EXPECT_FLOAT_EQ(f, 0.2f);
    // a + 0.2 and b + 0.2 are 0.2 and 1.2 frames; halfway is 0.7, still inside a.
    BtFractionalTimecodeLerp(&tc, &f, a, b, 0.2f, 0.2f, 0.5f);
    EXPECT_EQ(tc, a);
    EXPECT_FLOAT_EQ(f, 0.7f);
}

TEST(TimecodeBestStart, TwoOfThreeAgree) {
    // Each pair implies a start of its frame minus (sample - 1): 0, 0 and 1. The start 1:00:00:00
    // fits two pairs, and the candidate list holds each implied start once, in ascending order.
    BtArray<BtTimecodeFrame> pairs = makePairs(
        {{packed(1, 0, 0, 0, 30), 1}, {packed(1, 0, 0, 1, 30), 2}, {packed(1, 0, 0, 3, 30), 3}});  // one frame off
    BtFractionalTimecode best = BtBestTimecodeStart(pairs, 30.0f, 30.0f);
    EXPECT_EQ(best, BtFractionalTimecode(packed(1, 0, 0, 0, 30), 0.0f));
    EXPECT_EQ(best, referenceBestStart(pairs, 30.0f, 30.0f));

    BtDArray<BtFractionalTimecode> candidates = BtTimecodeStartCandidates(pairs, 30.0f, 30.0f);
    ASSERT_EQ(candidates.count, 2);
    EXPECT_EQ(candidates.data[0].timecode, packed(1, 0, 0, 0, 30));
    EXPECT_EQ(candidates.data[1].timecode, packed(1, 0, 0, 1, 30));

    // Equally good candidates: the greatest wins.
    BtArray<BtTimecodeFrame> tie = makePairs({{packed(1, 0, 0, 0, 30), 1}, {packed(1, 0, 0, 5, 30), 2}});
    // The pairs imply starts 0 and 4, and each fits only its own pair; with equal scores the
    // greater start is returned.
    EXPECT_EQ(BtBestTimecodeStart(tie, 30.0f, 30.0f).timecode, packed(1, 0, 0, 4, 30));

    // No pairs give the default fractional timecode.
    EXPECT_EQ(BtBestTimecodeStart(BtArray<BtTimecodeFrame>(), 30.0f, 30.0f), BtFractionalTimecode());
}

TEST(TimecodeBestStart, CandidatesRoundFractionsUp) {
    // 29.97 timecode on a 59.94 motion: odd frames fall half-way into a timecode frame.
    BtArray<BtTimecodeFrame> pairs = makePairs({{packed(1, 0, 0, 1, 30), 4}, {packed(1, 0, 0, 1, 30), 3}});
    // Half a frame per sample: frame 1 at sample 4 implies a start 1.5 frames earlier, which is
    // 00:59:59:29 with 0.5. Frame 1 at sample 3 implies exactly 01:00:00:00.
    BtDArray<BtFractionalTimecode> c = BtTimecodeStartCandidates(pairs, 29.97f, 59.94f);
    ASSERT_EQ(c.count, 2);
    EXPECT_EQ(c.data[0], BtFractionalTimecode(packed(0, 59, 59, 29, 30), 0.5f));
    EXPECT_EQ(c.data[1], BtFractionalTimecode(packed(1, 0, 0, 0, 30), 0.0f));
    // Rates with a third of a frame per sample: 0.333.. rounds up to 0.34.
    BtArray<BtTimecodeFrame> thirds = makePairs({{packed(1, 0, 0, 0, 30), 2}});
    // At 30 on 90 one sample is a third of a frame, so the start lies a third before 01:00:00:00.
    // That is the previous frame plus 0.666..., which the candidate holds as 0.67.
    BtDArray<BtFractionalTimecode> t = BtTimecodeStartCandidates(thirds, 30.0f, 90.0f);
    ASSERT_EQ(t.count, 1);
    EXPECT_FLOAT_EQ(t.data[0].fraction, 0.67f);
}

TEST(TimecodeBestStart, MatchesThePlainSearchOnRandomInputs) {
    struct Rates {
        float timecode, sample;
    };
    // Besides common pairs the rates include a stopped clock, rates below and above the packable
    // range, negative rates, and sample rates lower than the timecode rate.
    const Rates rates[] = {
        {30.0f, 30.0f},  {29.97f, 59.94f}, {24.0f, 30.0f},  {30.0f, 24.0f},  {25.0f, 100.0f}, {23.976f, 120.0f},
        {60.0f, 29.97f}, {30.0f, 90.0f},   {25.0f, 0.0f},  // stopped clock
        {0.2f, 30.0f},   {300.0f, 30.0f},  {-30.0f, 30.0f}, {30.0f, -60.0f}, {157.0f, 7.0f},  {29.97f, 119.88f},
    };
    std::mt19937 rng(12345);
    for (const Rates& r : rates) {
        // Drop-frame counting where the rate is counted at 30.
        for (bool dropFrame : {false, true}) {
            // Drop frame is only tried where the timecode rate rounds to 30.
            if (dropFrame && std::floor(r.timecode + 0.5f) != 30.0f) continue;
            for (int round = 0; round < 60; ++round) {
                int n = 1 + int(rng() % 40);
                int rate = int(std::floor(r.timecode + 0.5f));
                // Folds the rounded rate into 0 to 157 so it can be packed: -30 gives (-30 + 158)
                // % 158 = 128, and 300 gives 142.
                int packRate = ((rate % 158) + 158) % 158;
                // Starting at 23:59:59 or 05:59:59 lets frames up to 180 cross midnight or an
                // hour, and the start fraction is a multiple of a quarter.
                BtFractionalTimecode start(packed(rng() % 2 ? 23 : 5, 59, 59, 0, packRate), float(rng() % 4) / 4.0f);
                BtTimecodeClock truth(r.timecode, r.sample, start, 1, dropFrame);
                std::vector<BtTimecodeFrame> v;
                for (int i = 0; i < n; ++i) {
                    // Frames run from -20 to 179, so some pairs fall before the start sample.
                    int frame = int(rng() % 200) - 20;
                    BtPackedTimecode tc = truth.timecodeAt(frame).timecode;
                    // Each pair is either shifted by -1 to +1 frames, replaced by any 32-bit
                    // pattern, given a random rate, given a frame number the rate does not have,
                    // or left as the clock's exact label.
                    switch (rng() % 7) {
                        case 0:
                            tc = BtAddFrames(&tc, int(rng() % 3) - 1, dropFrame);
                            break;
                        case 1:
                            tc = int32_t(rng());
                            break;  // any 32-bit pattern, negatives too
                        case 2:
                            BtSetTimecodeRate(&tc, int(rng() % 158));
                            break;
                        case 3: {  // a frame number the rate does not have
                            BtTimecodeParts p = unpacked(tc);
                            // A frame equal to the rate is one past its maximum; it is capped at
                            // 156 because no larger frame can be packed.
                            p.frame = std::min(packRate, 156);
                            p.pack(&tc);
                            break;
                        }
                        default:
                            break;
                    }
                    v.push_back(BtTimecodeFrame(tc, frame));
                }
                BtArray<BtTimecodeFrame> pairs = makePairs(v);
                // The fast search must return exactly the start the brute-force scan picks, so
                // ties are settled the same way.
                BtFractionalTimecode fast = BtBestTimecodeStart(pairs, r.timecode, r.sample, dropFrame);
                BtFractionalTimecode plain = referenceBestStart(pairs, r.timecode, r.sample, dropFrame);
                ASSERT_EQ(fast, plain) << r.timecode << "/" << r.sample << " round " << round << " drop " << dropFrame
                                       << ": " << BtFormatTimecode(fast.timecode, true) << " vs "
                                       << BtFormatTimecode(plain.timecode, true);
                BtTimecodeClock best(r.timecode, r.sample, fast, 1, dropFrame);
                BtTimecodeClock other(r.timecode, r.sample, plain, 1, dropFrame);
                // Checking the mismatch counts too shows both results score the same on the pairs.
                ASSERT_EQ(best.countMismatches(pairs), other.countMismatches(pairs));
            }
        }
    }
}

TEST(TimecodeStream, DefaultsCopyAndCompare) {
    BtTimecodeStream s;
    EXPECT_NE(s.tag, nullptr);
    EXPECT_EQ(text(s.name), "");
    EXPECT_EQ(s.bodies.count, 0);
    EXPECT_EQ(s.framesPerSecond, 0.0f);
    // A default stream has drop frame -1 and no rate index.
    EXPECT_EQ(s.dropFrame, -1);
    EXPECT_EQ(s.rateIndex(), BtTimecodeRateNone);

    s.name = "master";
    s.bodies.setCount(2);
    s.bodies.data[0] = "hips";
    s.bodies.data[1] = "head";
    // Setting a rate index fills in both the frame rate and the drop-frame flag.
    s.setRateIndex(BtTimecodeRate29_97DF);
    EXPECT_FLOAT_EQ(s.framesPerSecond, 29.97f);
    EXPECT_EQ(s.dropFrame, 1);
    EXPECT_EQ(s.rateIndex(), BtTimecodeRate29_97DF);
    s.setRateIndex(BtTimecodeRate25);
    EXPECT_EQ(s.dropFrame, 0);
    EXPECT_EQ(s.rateIndex(), BtTimecodeRate25);

    // Changing a body in the copy makes it differ from s, so the copy holds its own bodies.
    // Equality also compares flag, value and hasValue.
    BtTimecodeStream copy(s);
    EXPECT_TRUE(copy == s);
    EXPECT_EQ(text(copy.bodies.data[1]), "head");
    copy.bodies.data[1] = "neck";
    EXPECT_FALSE(copy == s);
    copy = s;
    EXPECT_TRUE(copy == s);
    copy.flag = 1;
    EXPECT_FALSE(copy == s);
    copy = s;
    copy.value = 2.0f;
    copy.hasValue = 1;
    EXPECT_FALSE(copy == s);

    // Setting no rate clears the frame rate and sets drop frame to 0, not back to the default -1.
    s.setRateIndex(BtTimecodeRateNone);
    EXPECT_EQ(s.framesPerSecond, 0.0f);
    EXPECT_EQ(s.dropFrame, 0);
    EXPECT_EQ(s.rateIndex(), BtTimecodeRateNone);
}
