// Frame-range copies and in-between frames.
#include "mapping/frame_range.h"

#include <gtest/gtest.h>

#include "mapping/interp_curve.h"
#include "mapping/motion.h"
#include "mapping/tests/pose_test_util.h"

using namespace posetest;

namespace {

BaMotion MotionWith(const std::vector<int>& ids) {
    BaMotion motion;
    for (int id : ids) {
        BaFrame f(id, 2);
        f.data[0].value = static_cast<float>(id);
        f.data[1].value = static_cast<float>(id) * 2;
        motion.appendFrame(f);
    }
    return motion;
}

std::vector<int> Ids(const BaMotion& m) {
    std::vector<int> ids;
    for (int i = 0; i < m.numFrames(); ++i) ids.push_back(m.frame(i)->frameId);
    return ids;
}

}  // namespace

TEST(CopyFrameRange, CopiesTheRangeAndReturnsTheNextId) {
    BaMotion in = MotionWith({1, 3, 5, 7});
    struct Case {
        int from, to;
        std::vector<int> copied;
        int next;
    } cases[] = {
        {1, 5, {1, 3, 5}, 7}, {2, 3, {3}, 5},  // an absent first id starts at the next frame
        {5, 9, {5, 7}, -1},   {8, 9, {}, -1}, {6, 5, {}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        BaMotion out;
        EXPECT_EQ(BaCopyFrameRange(out, in, c.from, c.to), c.next);
        EXPECT_EQ(Ids(out), c.copied);
    }
}

TEST(CopyFrameRange, FramesSharingAnIdDoNotStopTheWalk) {
    BaMotion in = MotionWith({1, 2, 2, 4});
    BaMotion out;
    EXPECT_EQ(BaCopyFrameRange(out, in, 1, 3), 4);
    EXPECT_EQ(Ids(out), (std::vector<int>{1, 2}));
    int from = 1, to = 10;
    BaMotion shifted;
    BaCopyFramesShifted(from, in, to, shifted);
    EXPECT_EQ(Ids(shifted), (std::vector<int>{10, 11, 13}));
    EXPECT_EQ(from, -1);
}

TEST(CopyFramesShifted, RenumbersKeepingTheSpacing) {
    BaMotion in = MotionWith({5, 6, 8});
    int from = 5, to = 10;
    BaMotion out;
    BaCopyFramesShifted(from, in, to, out);
    EXPECT_EQ(Ids(out), (std::vector<int>{10, 11, 13}));
    EXPECT_EQ(out.frame(2)->valueAt(0), 8.0f);
    EXPECT_EQ(from, -1);

    int none = -1, target = 3;
    BaMotion empty;
    BaCopyFramesShifted(none, in, target, empty);
    EXPECT_EQ(empty.numFrames(), 0);
    int absent = 7, at = 20;
    BaMotion tail;
    BaCopyFramesShifted(absent, in, at, tail);
    EXPECT_EQ(Ids(tail), (std::vector<int>{20}));
    EXPECT_EQ(tail.frame(0)->valueAt(0), 8.0f);
}

// Copied into the motion it reads, the copies come as from a separate copy of it.
TEST(CopyFramesShifted, IntoTheMotionItselfActsAsOnACopy) {
    BaMotion motion = MotionWith({5, 6, 8});
    BaMotion expected = motion;
    int from = 5, to = 10, fromCopy = 5, toCopy = 10;
    BaCopyFramesShifted(fromCopy, BaMotion(motion), toCopy, expected);
    BaCopyFramesShifted(from, motion, to, motion);
    EXPECT_EQ(Ids(motion), (std::vector<int>{5, 6, 8, 10, 11, 13}));
    EXPECT_TRUE(motion == expected);
    EXPECT_EQ(from, fromCopy);
    EXPECT_EQ(to, toCopy);

    BaMotion ranged = MotionWith({1, 3, 5, 7});
    EXPECT_EQ(BaCopyFrameRange(ranged, ranged, 1, 5), 7);
    EXPECT_EQ(Ids(ranged), (std::vector<int>{1, 1, 3, 3, 5, 5, 7}));
}

TEST(InterpolatedFrame, IntoAFrameOfTheMotionItself) {
    BaMotion motion = MotionWith({1, 2, 3});
    BaAnimMapping mapping{BaMapping()};
    BaFrame expected;
    ASSERT_TRUE(BaInterpolatedFrame(expected, motion, mapping, 1, 3, nullptr, 0.25f));
    // Into frame 2, the later of the two frames read, and into frame 1, the earlier.
    for (int id : {2, 1}) {
        BaMotion m = motion;
        ASSERT_TRUE(BaInterpolatedFrame(*m.findFrame(id), m, mapping, 1, 3, nullptr, 0.25f));
        EXPECT_EQ(m.frame(id - 1)->frameId, 1) << id;
        EXPECT_FLOAT_EQ(m.frame(id - 1)->valueAt(0), 1.5f) << id;
        EXPECT_FLOAT_EQ(m.frame(id - 1)->valueAt(1), 3.0f) << id;
        EXPECT_EQ(*m.frame(id - 1), expected) << id;
    }
}

// A take numbered from its timecode keeps the whole fraction: the frame at t over 86 400 ..
// 86 410 is the one at t over 1 .. 11, up to the renumbering.
TEST(InterpolatedFrame, FractionKeptOnATakeNumberedFromItsTimecode) {
    BaAnimMapping mapping{BaMapping()};
    for (float t : {0.123f, 0.5f, 0.987f}) {
        SCOPED_TRACE(t);
        BaFrame plain, timed;
        const BaMotion fromOne = MotionWith({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        BaMotion fromTimecode;
        for (int i = 0; i < fromOne.numFrames(); ++i) {
            BaFrame f = *fromOne.frame(i);
            f.frameId += 86399;
            fromTimecode.appendFrame(f);
        }
        ASSERT_TRUE(BaInterpolatedFrame(plain, fromOne, mapping, 1, 11, nullptr, t));
        ASSERT_TRUE(BaInterpolatedFrame(timed, fromTimecode, mapping, 86400, 86410, nullptr, t));
        EXPECT_EQ(plain.frameId + 86399, timed.frameId);
        EXPECT_NEAR(plain.valueAt(0), 1.0f + 10.0f * t, 1e-5f);
        EXPECT_NEAR(timed.valueAt(0), plain.valueAt(0), 1e-5f);
    }
}

TEST(InterpolatedFrame, EndsBetweenAndMissingFrames) {
    BaMotion motion = MotionWith({1, 2, 3, 4, 5, 7});
    BaAnimMapping mapping{BaMapping()};
    BaFrame out;
    ASSERT_TRUE(BaInterpolatedFrame(out, motion, mapping, 1, 5, nullptr, 0.0f));
    EXPECT_EQ(out, *motion.findFrame(1));
    ASSERT_TRUE(BaInterpolatedFrame(out, motion, mapping, 1, 5, nullptr, 1.0f));
    EXPECT_EQ(out, *motion.findFrame(5));
    ASSERT_TRUE(BaInterpolatedFrame(out, motion, mapping, 1, 5, nullptr, 0.375f));
    EXPECT_EQ(out.frameId, 2);
    EXPECT_FLOAT_EQ(out.valueAt(0), 2.5f);
    EXPECT_FLOAT_EQ(out.valueAt(1), 5.0f);

    BtDArray<float> samples;
    samples.append(1.0f);
    samples.append(0.0f);
    BtInterpFloatArrayCurve curve(samples);
    ASSERT_TRUE(BaInterpolatedFrame(out, motion, mapping, 1, 5, &curve, 0.375f));
    EXPECT_FLOAT_EQ(out.valueAt(0), 2.5f);

    // Frame 6 is missing: out stays as it was.
    BaFrame before = out;
    EXPECT_FALSE(BaInterpolatedFrame(out, motion, mapping, 5, 7, nullptr, 0.25f));
    EXPECT_EQ(out, before);
    EXPECT_FALSE(BaInterpolatedFrame(out, motion, mapping, 5, 7, nullptr, 0.5f));
    EXPECT_EQ(out, before);
    EXPECT_FALSE(BaInterpolatedFrame(out, motion, mapping, 1, 5, nullptr, NAN));
    EXPECT_FALSE(BaInterpolatedFrame(out, motion, mapping, 1, 2000000000, nullptr, 2.0f));
    ASSERT_TRUE(BaInterpolatedFrame(out, motion, mapping, 5, 7, nullptr, 1.0f));
    EXPECT_EQ(out.frameId, 7);
}

// A take numbered from its timecode: the in-between frame is the one a take from frame 1
// gives, so the fraction is not rounded by the size of the ids.
TEST(InterpolatedFrame, TakeNumberedFromATimecode) {
    BaAnimMapping mapping{BaMapping()};
    for (int start : {1, 86400, 108000, 2592000}) {
        SCOPED_TRACE(start);
        BaMotion motion;
        for (int i = 0; i <= 10; ++i) {
            BaFrame f(start + i, 2);
            f.data[0].value = static_cast<float>(i);
            f.data[1].value = static_cast<float>(i) * 2;
            motion.appendFrame(f);
        }
        for (float t : {0.0f, 0.13f, 0.5f, 0.77f, 0.999f, 1.0f}) {
            SCOPED_TRACE(t);
            BaFrame out;
            ASSERT_TRUE(BaInterpolatedFrame(out, motion, mapping, start, start + 10, nullptr, t));
            EXPECT_NEAR(out.valueAt(0), 10 * t, 1e-5f);
            EXPECT_NEAR(out.valueAt(1), 20 * t, 1e-5f);
        }
    }
}

namespace {

// Four frames from `first` at 30 frames a second, labelled 01:00:00:00 to :03 at rate 30 with
// the fraction 0.5 a load estimates, each with a tag naming its place in the take.
BaMotion LabelledTake(int first) {
    BaMotion motion;
    for (int k = 0; k < 4; ++k) {
        BaFrame f(first + k, 2);
        f.data[0].value = static_cast<float>(k);
        f.data[1].value = static_cast<float>(k) * 2;
        BtPackedTimecode tc = 0;
        BtTimecodeParts(1, 0, 0, k, 30).pack(&tc);
        f.masterTimecode.set(tc);
        f.masterFraction = 0.5f;
        f.tags.setTag(BtStr("take"), BtStr(std::to_string(k).c_str()));
        motion.appendFrame(f);
    }
    return motion;
}

}  // namespace

// An in-between frame whose position lies on a source frame or half-way between two, in exact
// arithmetic, is that frame, or takes the later frame's label (fraction 0) and tags, at every
// frame number: t is i / n rounded to single precision, and the weights are exact.
TEST(InterpolatedFrame, PositionsOnTimecodeBoundaries) {
    BaAnimMapping mapping{BaMapping()};
    for (int first : {1, 86400, 108000, 2592000, 9000000}) {
        const BaMotion take = LabelledTake(first);
        for (int n : {2, 4, 6, 12, 30}) {
            for (int i = 0; i <= n; ++i) {
                SCOPED_TRACE(std::to_string(first) + ": " + std::to_string(i) + "/" + std::to_string(n));
                const float t = static_cast<float>(i) / static_cast<float>(n);
                BaFrame out;
                ASSERT_TRUE(BaInterpolatedFrame(out, take, mapping, first, first + 3, nullptr, t));
                const int d = 3 * i / n;
                const float w = static_cast<float>(3 * i % n) / static_cast<float>(n);
                EXPECT_EQ(out.frameId, first + d);
                EXPECT_FLOAT_EQ(out.valueAt(0), static_cast<float>(d) + w);
                // The label: half a timecode frame on from frame d's middle.
                const int label = d + (w >= 0.5f ? 1 : 0);
                const float fraction = w >= 0.5f ? w - 0.5f : w + 0.5f;
                BtPackedTimecode want = 0;
                BtTimecodeParts(1, 0, 0, label, 30).pack(&want);
                EXPECT_EQ(out.masterTimecode.get(), want);
                EXPECT_FLOAT_EQ(out.masterFraction, fraction);
                EXPECT_EQ(std::string(out.tags.getTag(BtStr("take")).c_str()), std::to_string(label));
            }
        }
    }
}
