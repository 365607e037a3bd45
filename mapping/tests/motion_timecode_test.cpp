#include "mapping/motion_timecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mapping/tests/motion_test_util.h"
#include "mapping/tests/rig_support.h"

namespace {

BtPackedTimecode tc(int h, int m, int s, int f, int rate = 30) {
    BtPackedTimecode p = 0;
    BtTimecodeParts(h, m, s, f, rate).pack(&p);
    return p;
}

// Frames 1..n; frame i carries the timecode frame given by group[i - 1] (-1: none).
BaMotion motionWithGroups(const std::vector<int>& group) {
    BaMotion m;
    for (size_t i = 0; i < group.size(); ++i) {
        BaFrame f(static_cast<int>(i) + 1, 1);
        if (group[i] >= 0) f.masterTimecode.set(tc(1, 0, 0, group[i]));
        m.appendFrame(f);
    }
    return m;
}

std::vector<float> fractions(const BaMotion& m) {
    return matest::perFrame(m, [](const BaFrame& f) { return f.masterFraction; });
}

TEST(MotionTimecode, FractionEstimates) {
    BaMotion m = motionWithGroups({0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3});
    m.estimateAllTimecodeFractions();
    std::vector<float> expect;
    for (int g = 0; g < 3; ++g)
        for (float f : {0.125f, 0.375f, 0.625f, 0.875f}) expect.push_back(f);
    expect.push_back(0.125f);
    EXPECT_EQ(fractions(m), expect);

    BaMotion cut = motionWithGroups({0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3});
    cut.estimateTimecodeFractions(BtStr("master"));
    std::vector<float> f = fractions(cut);
    EXPECT_FLOAT_EQ(f[0], 0.125f);
    EXPECT_FLOAT_EQ(f[1], 0.375f);
    EXPECT_FLOAT_EQ(f[2], 0.01f);
    EXPECT_FLOAT_EQ(f[3], 0.01f + 0.4375f);

    BaMotion same = motionWithGroups({0, 0, 0});
    same.frames.data[1]->masterFraction = 0.3f;
    same.estimateAllTimecodeFractions();
    EXPECT_EQ(fractions(same), (std::vector<float>{0.0f, 0.3f, 0.0f}));

    BaMotion none = motionWithGroups({-1, -1});
    none.frames.data[0]->masterFraction = 0.3f;
    none.estimateAllTimecodeFractions();
    EXPECT_EQ(fractions(none), (std::vector<float>{0.3f, 0.0f}));
}

TEST(MotionTimecode, TagStreams) {
    BaMotion m = motionWithGroups({-1, -1, -1, -1, -1, -1});
    for (int i = 0; i < 6; ++i) m.frames.data[i]->setTimecode(BtStr("audio"), tc(0, 0, 1, i / 2), 0.0f);
    m.estimateAllTimecodeFractions();
    EXPECT_STREQ(m.frames.data[3]->tags.getTag(BtStr("$$tc_audio")).c_str(), "00:00:01:01.7500");
    std::set<BtStr> names;
    m.timecodeStreamNames(names);
    EXPECT_EQ(names, (std::set<BtStr>{BtStr("audio"), BtStr("master")}));

    // A drop-frame stream across a skipped minute start keeps its mark through the estimate a
    // load runs.
    BaMotion drop = motionWithGroups({-1, -1, -1, -1, -1, -1});
    const char* dropLabels[] = {"00:00:59;28", "00:00:59;28", "00:00:59;29",
                                "00:00:59;29", "00:01:00;02", "00:01:00;02"};
    for (int i = 0; i < 6; ++i) drop.frames.data[i]->tags.setTag(BtStr("$$tc_audio"), BtStr(dropLabels[i]));
    drop.estimateAllTimecodeFractions();
    EXPECT_STREQ(drop.frames.data[4]->tags.getTag(BtStr("$$tc_audio")).c_str(), "00:01:00;02.2500");

    BaMotion odd = motionWithGroups({-1});
    odd.frames.data[0]->tags.setTag(BtStr("$$tc_audio"), BtStr("not a timecode"));
    EXPECT_TRUE(odd.hasTimecodeStream(BtStr("audio")));
    EXPECT_FALSE(odd.hasTimecodeStream(BtStr("master")));
}

// The stream's name may be a text these frames hold: here the text of the stream's own tag
// in the first frame, which the first fraction written rewrites. The estimate must be what
// a separate copy of the name gives, and add no tag.
TEST(MotionTimecode, StreamNamedByTheTextOfItsOwnTag) {
    const BtStr stream("01:00:00:00.0000");
    auto make = [&stream] {
        BaMotion m = motionWithGroups({-1, -1, -1, -1, -1, -1, -1, -1, -1});
        for (int i = 0; i < 9; ++i) m.frames.data[i]->setTimecode(stream, tc(1, 0, 0, i / 4), 0.0f);
        return m;
    };
    BaMotion separate = make();
    separate.estimateTimecodeFractions(BtStr(stream.c_str()));
    BaMotion own = make();
    const BtStr& ownText = own.frames.data[0]->tags->begin()->value;
    ASSERT_EQ(ownText, stream);
    own.estimateTimecodeFractions(ownText);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(own.frames.data[i]->tags.toString(false), separate.frames.data[i]->tags.toString(false));
        EXPECT_FLOAT_EQ(own.frames.data[i]->timecodeFraction(stream),
                        separate.frames.data[i]->timecodeFraction(stream));
    }
    EXPECT_FLOAT_EQ(separate.frames.data[1]->timecodeFraction(stream), 0.375f);
}

TEST(MotionTimecode, FrameRange) {
    BaMotion m = motionWithGroups({0, 1, -1, 2, 3});
    auto r = m.frameRangeOfTimecodes(tc(1, 0, 0, 1), tc(1, 0, 0, 2));
    ASSERT_TRUE(r.isSet());
    EXPECT_EQ(r.get(), (std::pair<int, int>(2, 4)));
    EXPECT_TRUE(m.frameRangeOfTimecodes(tc(2, 0, 0, 0), tc(3, 0, 0, 0)).isUnset());
}

// Takes numbered from their timecodes, with the frames a long take reaches: restriping keeps
// timecodes that already fit, and the fractions are those of a take numbered from 1.
TEST(MotionTimecode, TakeNumberedFromATimecode) {
    for (int start : {1, 86400, 108000, 2592000}) {
        SCOPED_TRACE(start);
        BaMotion m;
        for (int i = 0; i < 40; ++i) {
            BaFrame f(start + i, 1);
            f.masterTimecode.set(tc(1, 0, i / 4 / 30, (i / 4) % 30));
            m.appendFrame(f);
        }
        m.setFrameRate(120.0f);
        BaMotion before = m;
        BtMessageList list;
        ASSERT_TRUE(BaMotionRestripeTimecode(m, 0, list, 30.0f, 0.0f));
        EXPECT_TRUE(matest::messages(list).empty());
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(m.frames.data[i]->masterTimecode.get(), before.frames.data[i]->masterTimecode.get()) << i;
        m.estimateAllTimecodeFractions();
        for (int i = 4; i < 36; ++i)
            EXPECT_FLOAT_EQ(m.frames.data[i]->masterFraction, 0.125f + 0.25f * static_cast<float>(i % 4)) << i;
    }
}

// A take numbered from its timecode, at 30 frames per second, from the given time of day (in
// seconds) on; frame i carries the timecode i frames later.
BaMotion takeFromSecond(int secondOfDay, int frameCount) {
    BaMotion m;
    for (int i = 0; i < frameCount; ++i) {
        BaFrame f(86400 + i, 1);
        BtTimecodeParts p;
        p.setFrameCount(secondOfDay * 30 + i, 30, false);
        BtPackedTimecode t = 0;
        p.pack(&t);
        f.masterTimecode.set(t);
        m.appendFrame(f);
    }
    return m;
}

// Timecode starts again at midnight: a take or an interval that runs past it keeps its frames
// in the order they were played, and the rest read as before.
TEST(MotionTimecode, FrameRangeOverMidnight) {
    struct Case {
        const char* what;
        int takeStart;  // second of day of the take's first frame (120 frames, four seconds)
        BtPackedTimecode start, end;
        int first, last;  // 0: no range
    };
    const Case cases[] = {
        {"within one day", 3600, tc(1, 0, 1, 0), tc(1, 0, 1, 29), 86430, 86459},
        {"before midnight, the take past it", 86398, tc(23, 59, 59, 0), tc(23, 59, 59, 29), 86430, 86459},
        {"after midnight, the take past it", 86398, tc(0, 0, 0, 0), tc(0, 0, 0, 29), 86460, 86489},
        {"over midnight, the take past it", 86398, tc(23, 59, 59, 15), tc(0, 0, 0, 14), 86445, 86474},
        {"over midnight, the take before it", 86396, tc(23, 59, 59, 0), tc(0, 0, 5, 0), 86490, 86519},
        {"over midnight, the take after it", 0, tc(23, 59, 50, 0), tc(0, 0, 1, 0), 86400, 86430},
        // Start after end: the interval runs from start over midnight to end.
        {"the other way round", 3600, tc(1, 0, 2, 0), tc(1, 0, 1, 0), 86460, 86519},
        {"later than the take", 86398, tc(0, 0, 3, 0), tc(0, 0, 4, 0), 0, 0},
        {"earlier than the take", 86398, tc(23, 0, 0, 0), tc(23, 30, 0, 0), 0, 0},
    };
    for (const Case& c : cases) {
        const BaMotion take = takeFromSecond(c.takeStart, 120);
        const auto r = take.frameRangeOfTimecodes(c.start, c.end);
        if (c.first == 0) {
            EXPECT_TRUE(r.isUnset()) << c.what;
            continue;
        }
        ASSERT_TRUE(r.isSet()) << c.what;
        EXPECT_EQ(r.get(), (std::pair<int, int>(c.first, c.last))) << c.what;
    }
}

TEST(MotionTimecode, Restripe) {
    // 120 frames per second against 30 timecode frames per second: 4 frames per timecode.
    auto build = [](int offFrame) {
        BaMotion m;
        for (int id = 1; id <= 12; ++id) {
            BaFrame f(id, 1);
            int t = (id - 1) / 4 + (id == offFrame ? 1 : 0);
            f.masterTimecode.set(tc(1, 0, 0, t));
            m.appendFrame(f);
        }
        m.setFrameRate(120.0f);
        return m;
    };
    BaMotion off = build(2);
    BaMotion before = off;
    BtMessageList list;
    EXPECT_FALSE(BaMotionRestripeTimecode(off, 0, list, 30.0f, 0.0f));
    EXPECT_EQ(matest::messages(list),
              std::vector<std::string>{"Restripe timecode failed closeness requirement of 0 timecode frame(s)."});
    EXPECT_TRUE(off == before);

    list.clear();
    ASSERT_TRUE(BaMotionRestripeTimecode(off, 1, list, 30.0f, 0.0f));
    EXPECT_EQ(off.findFrame(2)->masterTimecode.get(), tc(1, 0, 0, 0));

    // A take past midnight with the frame before it one frame late (on the next day's first
    // timecode) is one frame off the fitted clock, not a day.
    BaMotion midnight = takeFromSecond(86398, 120);
    midnight.findFrame(86459)->masterTimecode.set(tc(0, 0, 0, 0));
    list.clear();
    EXPECT_FALSE(BaMotionRestripeTimecode(midnight, 0, list, 30.0f, 30.0f));
    list.clear();
    ASSERT_TRUE(BaMotionRestripeTimecode(midnight, 1, list, 30.0f, 30.0f)) << matest::messages(list)[0];
    EXPECT_EQ(midnight.findFrame(86459)->masterTimecode.get(), tc(23, 59, 59, 29, 30));
    EXPECT_EQ(midnight.findFrame(86460)->masterTimecode.get(), tc(0, 0, 0, 0, 30));

    BaMotion gap = build(0);
    gap.frames.data[5]->masterTimecode.setNull();
    list.clear();
    EXPECT_FALSE(BaMotionRestripeTimecode(gap, 0, list, 30.0f, 120.0f));
    EXPECT_EQ(matest::messages(list),
              (std::vector<std::string>{"Restripe timecode failed closeness requirement of 0 timecode frame(s).",
                                        "Frame 6 must already have timecode."}));
    list.clear();
    ASSERT_TRUE(BaMotionRestripeTimecode(gap, -1, list, 30.0f, 120.0f));
    ASSERT_TRUE(gap.frames.data[5]->masterTimecode.isSet());
    EXPECT_EQ(gap.frames.data[5]->masterTimecode.get(), tc(1, 0, 0, 1));

    struct Bad {
        float tcRate, frameRate;
        const char* message;
    };
    for (Bad b : std::vector<Bad>{{30.0f, -120.0f, "Invalid frame rate -120 of the motion."},
                                  {0.0f, 120.0f, "Invalid timecode rate 0."},
                                  {NAN, 120.0f, "Invalid timecode rate nan."}}) {
        BaMotion m = build(0);
        BaMotion copy = m;
        list.clear();
        EXPECT_FALSE(BaMotionRestripeTimecode(m, -1, list, b.tcRate, b.frameRate));
        EXPECT_EQ(matest::messages(list), std::vector<std::string>{b.message});
        EXPECT_TRUE(m == copy);
    }
    BaMotion noRate = build(0);
    noRate.removeFrameRate();
    list.clear();
    EXPECT_FALSE(BaMotionRestripeTimecode(noRate, -1, list, 30.0f, 0.0f));
    EXPECT_EQ(matest::messages(list), std::vector<std::string>{"Unable to determine the frame rate of the motion."});
    BaMotion noTc = motionWithGroups({-1});
    list.clear();
    EXPECT_FALSE(BaMotionRestripeTimecode(noTc, -1, list, 30.0f, 120.0f));
    EXPECT_EQ(matest::messages(list), std::vector<std::string>{"At least one frame of the motion must have timecode."});
}

}  // namespace

namespace {

// A take at `frameRate` whose frames are labelled by a clock counting `count` timecode frames
// a second (30 for 29.97 and 30), with or without drop frame, from the label `start` on:
// frames samplesPerLabel at a time share a label.
BaMotion labelledTake(int firstId, int frameCount, int samplesPerLabel, BtPackedTimecode start, bool dropFrame,
                      float frameRate) {
    BaMotion m;
    BtTimecodeParts p;
    BtUnpackTimecode(&start, &p);
    const int first = p.frameCount(30, dropFrame);
    for (int i = 0; i < frameCount; ++i) {
        BaFrame f(firstId + i, 1);
        BtTimecodeParts label;
        label.setFrameCount(first + i / samplesPerLabel, 30, dropFrame);
        BtPackedTimecode t = 0;
        label.pack(&t);
        f.masterTimecode.set(t);
        m.appendFrame(f);
    }
    m.setFrameRate(frameRate);
    return m;
}

std::vector<BtPackedTimecode> timecodesOf(const BaMotion& m) {
    return matest::perFrame(m, [](const BaFrame& f) { return f.masterTimecode.get(); });
}

}  // namespace

// A take whose labels come from a drop-frame clock is fitted and compared in drop-frame
// counting: across a skipped minute start and across midnight, numbered from 1, 86 400 or
// 108 000, it passes closeness 0 unchanged and a restripe rewrites nothing. The same take
// labelled without drop frame (holding the labels a drop-frame clock skips) is fitted as
// before, and so is one that crosses no skipped label.
TEST(MotionTimecode, RestripeKeepsDropFrameLabels) {
    struct Case {
        const char* what;
        BtPackedTimecode start;
        bool dropFrame;
        float timecodeRate, frameRate;
    };
    const Case cases[] = {
        {"drop frame across minute 1", tc(0, 0, 59, 20), true, 29.97f, 119.88f},
        {"drop frame across minute 1 of the second hour", tc(1, 0, 59, 20), true, 29.97f, 119.88f},
        {"drop frame across the tenth minute", tc(0, 9, 59, 20), true, 29.97f, 119.88f},
        {"drop frame across midnight", tc(23, 59, 59, 20), true, 29.97f, 119.88f},
        {"drop frame counted at a whole 30", tc(0, 0, 59, 20), true, 30.0f, 120.0f},
        {"drop frame at 59.94", tc(0, 0, 59, 20), true, 29.97f, 59.94f},
        {"not drop frame across minute 1", tc(0, 0, 59, 20), false, 29.97f, 119.88f},
        {"not drop frame across midnight", tc(23, 59, 59, 20), false, 29.97f, 119.88f},
        {"drop frame inside one minute", tc(0, 0, 30, 0), true, 29.97f, 119.88f},
    };
    for (const Case& c : cases) {
        for (int firstId : {1, 86400, 108000}) {
            SCOPED_TRACE(std::string(c.what) + " from " + std::to_string(firstId));
            const int perLabel = static_cast<int>(std::lround(c.frameRate / c.timecodeRate));
            BaMotion take = labelledTake(firstId, 200, perLabel, c.start, c.dropFrame, c.frameRate);
            const std::vector<BtPackedTimecode> before = timecodesOf(take);
            BtMessageList list;
            ASSERT_TRUE(BaMotionRestripeTimecode(take, 0, list, c.timecodeRate, 0.0f)) << matest::messages(list)[0];
            EXPECT_EQ(timecodesOf(take), before);
            list.clear();
            ASSERT_TRUE(BaMotionRestripeTimecode(take, -1, list, c.timecodeRate, c.frameRate));
            EXPECT_EQ(timecodesOf(take), before);
        }
    }
}

// A drop-frame take whose timecode was jammed one frame late on one frame is one frame off the
// drop-frame clock, not three: closeness 0 refuses it and changes nothing, closeness 1 puts the
// frame back on its drop-frame label.
TEST(MotionTimecode, RestripeMendsADropFrameTake) {
    BaMotion take = labelledTake(108000, 200, 4, tc(0, 0, 59, 20), true, 119.88f);
    const std::vector<BtPackedTimecode> right = timecodesOf(take);
    // The last frame before the skipped labels carries the first label after them.
    BaFrame& late = *take.findFrame(108039);
    ASSERT_EQ(late.masterTimecode.get(), tc(0, 0, 59, 29));
    late.masterTimecode.set(tc(0, 1, 0, 2));
    const BaMotion jammed = take;
    BtMessageList list;
    EXPECT_FALSE(BaMotionRestripeTimecode(take, 0, list, 29.97f, 119.88f));
    EXPECT_EQ(matest::messages(list),
              std::vector<std::string>{"Restripe timecode failed closeness requirement of 0 timecode frame(s)."});
    EXPECT_TRUE(take == jammed);
    list.clear();
    ASSERT_TRUE(BaMotionRestripeTimecode(take, 1, list, 29.97f, 119.88f));
    EXPECT_EQ(timecodesOf(take), right);
}

namespace {

// The label of a frame on a rig: the row's own (a drop-frame take), else the plain label at 30
// whose count is the frame's id.
BtPackedTimecode rigFrameLabel(const maprig::MappingRig& rig, int id) {
    if (rig.row.dropFrame) return testrigs::rigLabel(id);
    BtTimecodeParts p;
    p.setFrameCount(id, 30, false);
    BtPackedTimecode t = 0;
    p.pack(&t);
    return t;
}

class TimecodeRigTest : public ::testing::TestWithParam<testrigs::Rig> {};

}  // namespace

// Each take of the rig table, drop frame or not, keeps its labels through a restripe with
// closeness 0, and finds the frames of an interval of its labels.
TEST_P(TimecodeRigTest, RestripeAndRangeKeepTheTakesLabels) {
    maprig::MappingRig rig(GetParam());
    BaMotion& take = rig.motion;
    for (int k = 0; k < maprig::MappingRig::kFrames; ++k) {
        BaFrame& f = *take.findFrame(rig.frameId(k));
        if (rig.row.dropFrame) {
            ASSERT_EQ(f.masterTimecode.get(), testrigs::rigLabel(f.frameId)) << "the row's own labels";
        } else {
            f.masterTimecode.set(rigFrameLabel(rig, f.frameId));
        }
    }
    take.setFrameRate(29.97f);
    const std::vector<BtPackedTimecode> before = timecodesOf(take);
    BtMessageList list;
    ASSERT_TRUE(BaMotionRestripeTimecode(take, 0, list, 29.97f, 0.0f)) << matest::messages(list)[0];
    EXPECT_EQ(timecodesOf(take), before);
    const auto range =
        take.frameRangeOfTimecodes(rigFrameLabel(rig, rig.frameId(2)), rigFrameLabel(rig, rig.frameId(5)));
    ASSERT_TRUE(range.isSet());
    EXPECT_EQ(range.get(), (std::pair<int, int>(rig.frameId(2), rig.frameId(5))));
}

INSTANTIATE_TEST_SUITE_P(RigTable, TimecodeRigTest, ::testing::ValuesIn(testrigs::rigsWithoutChildren()),
                         testrigs::RigName());
