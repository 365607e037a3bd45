// Frame-range resampling of an animation record's motion.
#include "animation/record_resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "animation/anim_record.h"
#include "mapping/interp_curve.h"
#include "mapping/motion.h"
#include "mapping/motion_timecode.h"
#include "toolkit/message_list.h"

namespace {

// Frames with the given ids; value 0 is the id, value 1 twice the id.
std::unique_ptr<BaMotion> MotionWith(const std::vector<int>& ids) {
    auto motion = std::make_unique<BaMotion>();
    for (int id : ids) {
        BaFrame f(id, 2);
        f.data[0].value = static_cast<float>(id);
        f.data[1].value = 2.0f * static_cast<float>(id);
        motion->appendFrame(f);
    }
    return motion;
}

std::vector<int> Range(int first, int last) {
    std::vector<int> ids;
    for (int id = first; id <= last; ++id) ids.push_back(id);
    return ids;
}

// A record over frames 1 to 10 (or the given ids) with a mapping without body maps, so
// that in-between frames interpolate every value linearly. The record only points at the
// motion and the mapping; they belong to the fixture, as they would to the record's user.
struct Record {
    std::unique_ptr<BaMotion> motion;
    std::unique_ptr<BaAnimMapping> mapping;
    BaAnimRecord record;
    explicit Record(const std::vector<int>& ids = Range(1, 10))
        : motion(MotionWith(ids)), mapping(std::make_unique<BaAnimMapping>(BaMapping())) {
        record.motion = motion.get();
        record.setMapping(mapping.get());
    }
};

// (id, value 0) of every output frame; value 1 is checked against value 0 on the way.
std::vector<std::pair<int, float>> Frames(const BaMotion& m) {
    std::vector<std::pair<int, float>> out;
    for (int i = 0; i < m.numFrames(); ++i) {
        const BaFrame& f = *m.frame(i);
        EXPECT_FLOAT_EQ(f.valueAt(1), 2.0f * f.valueAt(0)) << "frame " << f.frameId;
        out.emplace_back(f.frameId, f.valueAt(0));
    }
    return out;
}

std::vector<std::pair<int, float>> Expected(const std::vector<int>& ids, const std::vector<float>& values) {
    std::vector<std::pair<int, float>> out;
    for (size_t i = 0; i < ids.size(); ++i) out.emplace_back(ids[i], values[i]);
    return out;
}

class RecordResample : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

}  // namespace

TEST_F(RecordResample, CountsOfTheRangeThreeToFive) {
    struct Case {
        int count;
        std::vector<int> ids;
        std::vector<float> values;
    } cases[] = {
        {5, Range(1, 12), {1, 2, 3, 3.5f, 4, 4.5f, 5, 6, 7, 8, 9, 10}},
        {3, Range(1, 10), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {1, Range(1, 8), {1, 2, 4, 6, 7, 8, 9, 10}},
        {0, Range(1, 7), {1, 2, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count));
        Record r;
        BaMotion out;
        out.appendFrame(BaFrame(99, 2));  // emptied first
        ASSERT_TRUE(r.record.resampleRange(3, 5, c.count, out, nullptr, nullptr, nullptr));
        EXPECT_EQ(Frames(out), Expected(c.ids, c.values));
        EXPECT_EQ(*r.record.motion, *MotionWith(Range(1, 10)));  // the record's motion stays
    }
    EXPECT_FALSE(BtHasGlobalError());
}

TEST_F(RecordResample, OutputIntoTheRecordsOwnMotion) {
    // Each operation into the record's own motion gives what it gives into a separate one.
    using Run = bool (*)(BaAnimRecord&, BaMotion&);
    const Run runs[] = {
        [](BaAnimRecord& r, BaMotion& out) { return r.resampleRange(3, 5, 5, out, nullptr, nullptr, nullptr); },
        [](BaAnimRecord& r, BaMotion& out) { return r.resampleRange(3, 5, 1, out, nullptr, nullptr, nullptr); },
        [](BaAnimRecord& r, BaMotion& out) { return r.stretchRange(3, 5, out, nullptr, nullptr, 4.5f, nullptr); },
        [](BaAnimRecord& r, BaMotion& out) { return r.resampleRangeEased(2, 8, 5, out, nullptr, 1.0f, 2.0f, nullptr); },
        [](BaAnimRecord& r, BaMotion& out) { return r.resampleRangeEased(2, 8, out, nullptr, 1.0f, 3.0f, nullptr); },
    };
    for (size_t i = 0; i < std::size(runs); ++i) {
        SCOPED_TRACE("operation " + std::to_string(i));
        Record separate, own;
        BaMotion expected;
        ASSERT_TRUE(runs[i](separate.record, expected));
        ASSERT_TRUE(runs[i](own.record, *own.record.motion));
        EXPECT_EQ(*own.motion, expected);
    }
    EXPECT_FALSE(BtHasGlobalError());
}

TEST_F(RecordResample, StretchToAWholeLengthEqualsTheCount) {
    Record r;
    BaMotion stretched, resampled;
    ASSERT_TRUE(r.record.stretchRange(3, 5, stretched, nullptr, nullptr, 5.0f, nullptr));
    ASSERT_TRUE(r.record.resampleRange(3, 5, 5, resampled, nullptr, nullptr, nullptr));
    EXPECT_EQ(stretched, resampled);

    // A fraction ends short of the range's last frame: length 2.5 gives c = 1.5, one
    // in-between frame at t = 1 / 1.5, and the range ends at id 4.
    BaMotion fraction;
    ASSERT_TRUE(r.record.stretchRange(3, 5, fraction, nullptr, nullptr, 2.5f, nullptr));
    auto frames = Frames(fraction);
    ASSERT_EQ(frames.size(), 9u);
    EXPECT_EQ(frames[3].first, 4);
    EXPECT_NEAR(frames[3].second, 3.0f + 2.0f / 1.5f, 1e-5f);
    EXPECT_EQ(frames[4], std::make_pair(5, 6.0f));
    EXPECT_EQ(frames[8], std::make_pair(9, 10.0f));
}

// A take numbered from its timecode gives the frames a take from frame 1 gives, renumbered:
// the in-betweens keep their fractions and the later frames follow the last in-between.

// A take numbered from its timecode (86 400 on) is stretched as the same take numbered from 1:
// the same frames, renumbered, also for a length just short of a whole one, whose end the
// single-precision sum at 86 400 would round up to the next frame.
TEST_F(RecordResample, TakeNumberedFromItsTimecodeStretchesAlike) {
    constexpr int kMoved = 86399;
    for (float length : {5.0f, 2.5f, 9.9999f}) {
        SCOPED_TRACE(length);
        Record plain;
        std::vector<int> ids = Range(1, 10);
        for (int& id : ids) id += kMoved;
        Record timed(ids);
        BaMotion a, b;
        ASSERT_TRUE(plain.record.stretchRange(3, 5, a, nullptr, nullptr, length, nullptr));
        ASSERT_TRUE(timed.record.stretchRange(3 + kMoved, 5 + kMoved, b, nullptr, nullptr, length, nullptr));
        ASSERT_EQ(a.numFrames(), b.numFrames());
        for (int i = 0; i < a.numFrames(); ++i) {
            EXPECT_EQ(a.frame(i)->frameId + kMoved, b.frame(i)->frameId);
            EXPECT_NEAR(a.frame(i)->valueAt(0) + kMoved, b.frame(i)->valueAt(0), 0.02f) << "frame " << i;
        }
    }
}

// A take resampled into a separate motion keeps its frame rate and timecode rate there:
// its frames keep the take's spacing. An output that says another rate keeps it, named.
TEST_F(RecordResample, ASeparateOutputTakesTheTakesRates) {
    std::vector<int> ids = Range(86400, 86409);
    Record r(ids);
    r.motion->setProperty("FRAME_RATE", "120");
    r.motion->setProperty("TIMECODE_RATE", "30");
    BaMotion resampled, stretched, eased;
    ASSERT_TRUE(r.record.resampleRange(86402, 86404, 5, resampled, nullptr, nullptr, nullptr));
    ASSERT_TRUE(r.record.stretchRange(86402, 86404, stretched, nullptr, nullptr, 4.5f, nullptr));
    ASSERT_TRUE(r.record.resampleRangeEased(86402, 86404, eased, nullptr, 1, 1, nullptr));
    EXPECT_FALSE(BtGlobalMessages.head());
    for (const BaMotion* out : {&resampled, &stretched, &eased}) EXPECT_EQ(out->properties, r.motion->properties);

    BaMotion own;
    own.setProperty("FRAME_RATE", "24");
    ASSERT_TRUE(r.record.resampleRange(86402, 86404, 5, own, nullptr, nullptr, nullptr));
    ASSERT_TRUE(BtGlobalMessages.head());
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(),
                 "The output motion keeps its FRAME_RATE \"24\"; the input's \"120\" is left out.");
    EXPECT_EQ(std::string(own.getProperty("FRAME_RATE").c_str()), "24");
    EXPECT_EQ(std::string(own.getProperty("TIMECODE_RATE").c_str()), "30");
}

TEST_F(RecordResample, EasedEvenStepsReproduceTheRange) {
    Record r;
    BaMotion out;
    ASSERT_TRUE(r.record.resampleRangeEased(2, 8, 7, out, nullptr, 1.0f, 1.0f, nullptr));
    auto frames = Frames(out);
    ASSERT_EQ(frames.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(frames[i].first, i + 1);
        EXPECT_NEAR(frames[i].second, static_cast<float>(i + 1), 1e-4f);
    }
}

// With a given count, steps 0 and 0 start and end the range at rest: the plain ease-in,
// ease-out, slow at both ends.
TEST_F(RecordResample, EasedFromRestWithACount) {
    Record r;
    BaMotion out;
    ASSERT_TRUE(r.record.resampleRangeEased(1, 10, 7, out, nullptr, 0.0f, 0.0f, nullptr));
    EXPECT_FALSE(BtHasGlobalError());
    auto frames = Frames(out);
    ASSERT_EQ(frames.size(), 7u);
    EXPECT_EQ(frames.front(), std::make_pair(1, 1.0f));
    EXPECT_EQ(frames.back().first, 7);
    EXPECT_NEAR(frames.back().second, 10.0f, 1e-4f);
    std::vector<float> steps;
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].first, static_cast<int>(i) + 1);
        steps.push_back(frames[i].second - frames[i - 1].second);
    }
    // Steps grow to the middle and shrink again; 3u^2 - 2u^3 gives 9 * 0.074 first.
    EXPECT_NEAR(steps.front(), 9.0f * (3.0f / 36 - 2.0f / 216), 0.05f);
    EXPECT_NEAR(steps.back(), steps.front(), 0.05f);
    EXPECT_LT(steps[0], steps[1]);
    EXPECT_LT(steps[1], steps[2]);
    EXPECT_GT(steps[4], steps[5]);
    EXPECT_GT(steps[3], steps[4]);
}

TEST_F(RecordResample, EasedCountFormTakesTheFrameCountOfTheSteps) {
    Record r(Range(1, 20));
    BaMotion out;
    ASSERT_TRUE(r.record.resampleRangeEased(2, 12, out, nullptr, 1.0f, 3.0f, nullptr));
    // Count 6: ids 2..7 for the range, frames 13..20 at 8..15.
    auto frames = Frames(out);
    ASSERT_EQ(frames.size(), 15u);
    EXPECT_EQ(frames[6], std::make_pair(7, 12.0f));
    EXPECT_EQ(frames[14], std::make_pair(15, 20.0f));
    // Slow start (1 frame of the range per output frame), fast end (3): the first step is
    // the shortest and the steps grow.
    float previous = 2.0f, step = 0.0f;
    for (int i = 2; i <= 6; ++i) {
        float s = frames[i].second - previous;
        EXPECT_GT(s, step) << "output id " << frames[i].first;
        step = s;
        previous = frames[i].second;
    }
}

TEST_F(RecordResample, CallbackSeesEachInBetweenAndCanStop) {
    struct Seen {
        std::vector<int> ids;
        BaAnimRecord* record = nullptr;
        int stopAt = 0;
    } seen;
    auto callback = [](BaAnimRecord* record, BaMotion* out, void* data, int frameId) {
        auto* s = static_cast<Seen*>(data);
        s->ids.push_back(frameId);
        s->record = record;
        EXPECT_EQ(out->frame(out->numFrames() - 1)->frameId, frameId - 1);
        return frameId != s->stopAt;
    };
    Record r;
    BaMotion out;
    seen.stopAt = 4;
    EXPECT_FALSE(r.record.resampleRange(3, 5, 5, out, nullptr, callback, &seen));
    EXPECT_EQ(Frames(out), Expected(Range(1, 3), {1, 2, 3}));
    EXPECT_EQ(seen.ids, (std::vector<int>{4}));
    EXPECT_EQ(seen.record, &r.record);

    seen = Seen();
    ASSERT_TRUE(r.record.stretchRange(3, 5, out, nullptr, callback, 5.0f, &seen));
    EXPECT_EQ(seen.ids, (std::vector<int>{4, 5, 6, 7}));

    // Without a record the resampler hands the callback a null record.
    seen = Seen();
    seen.record = &r.record;
    BaRangeResampler resampler(r.record.motion, r.record.mapping, callback, &seen, nullptr);
    ASSERT_TRUE(resampler.resampleRange(3, 5, 4, out, nullptr));
    EXPECT_EQ(seen.ids, (std::vector<int>{4, 5}));
    EXPECT_EQ(seen.record, nullptr);
}

TEST_F(RecordResample, RefusedInputLeavesTheOutputAsItWas) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    enum Op { kCount, kStretch, kEased, kEasedCount };
    struct Case {
        const char* what;
        std::vector<int> ids;
        bool noMotion, noMapping;
        Op op;
        int first, last, count;
        float length, s0, s1;
    } cases[] = {
        {"no motion", Range(1, 10), true, false, kCount, 3, 5, 3, 0, 0, 0},
        {"no mapping", Range(1, 10), false, true, kStretch, 3, 5, 0, 3, 0, 0},
        {"first not a frame", Range(1, 10), false, false, kCount, 0, 5, 3, 0, 0, 0},
        {"last not a frame", Range(1, 10), false, false, kEasedCount, 3, 11, 0, 0, 1, 1},
        {"empty range", Range(1, 10), false, false, kCount, 5, 5, 3, 0, 0, 0},
        {"backward range", Range(1, 10), false, false, kStretch, 5, 3, 0, 3, 0, 0},
        {"gap", {1, 2, 3, 5, 6}, false, false, kCount, 2, 5, 3, 0, 0, 0},
        {"shared id", {1, 2, 3, 3, 4}, false, false, kCount, 2, 4, 3, 0, 0, 0},
        {"shared last id", {1, 2, 3, 3, 4}, false, false, kCount, 2, 3, 3, 0, 0, 0},
        {"negative count", Range(1, 10), false, false, kCount, 3, 5, -1, 0, 0, 0},
        {"length below 1", Range(1, 10), false, false, kStretch, 3, 5, 0, 0.5f, 0, 0},
        {"length NaN", Range(1, 10), false, false, kStretch, 3, 5, 0, nan, 0, 0},
        {"length infinite", Range(1, 10), false, false, kStretch, 3, 5, 0, inf, 0, 0},
        {"zero mean step", Range(1, 10), false, false, kEasedCount, 3, 5, 0, 0, 1, -1},
        {"negative mean step", Range(1, 10), false, false, kEasedCount, 3, 5, 0, 0, -1, -2},
        {"zero steps without a count", Range(1, 10), false, false, kEasedCount, 3, 5, 0, 0, 0, 0},
        {"NaN step", Range(1, 10), false, false, kEased, 3, 5, 4, 0, nan, 1},
        {"shift past the bound", {1, 2, 3, 9999999}, false, false, kCount, 1, 3, 5, 0, 0, 0},
        {"huge count", Range(1, 10), false, false, kCount, 3, 5, 2000000000, 0, 0, 0},
        {"huge length", Range(1, 10), false, false, kStretch, 3, 5, 0, 3e9f, 0, 0},
        // From 2^63 on a conversion to a 64-bit integer is undefined (it wrapped negative).
        {"length 2^63", Range(1, 10), false, false, kStretch, 3, 5, 0, 9223372036854775808.0f, 0, 0},
        {"length 1e19", Range(1, 10), false, false, kStretch, 3, 5, 0, 1e19f, 0, 0},
        {"length 1e30", Range(1, 10), false, false, kStretch, 3, 5, 0, 1e30f, 0, 0},
        {"largest length", Range(1, 10), false, false, kStretch, 3, 5, 0, 3.4028235e38f, 0, 0},
        {"tiny steps", Range(1, 10), false, false, kEasedCount, 3, 5, 0, 0, 1e-9f, 1e-9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BtGlobalMessages.clear();
        Record r(c.ids);
        if (c.noMotion) r.record.motion = nullptr;
        if (c.noMapping) r.record.setMapping(nullptr);
        BaMotion out;
        out.appendFrame(BaFrame(77, 2));
        BaMotion before(out);
        bool ok = true;
        switch (c.op) {
            case kCount:
                ok = r.record.resampleRange(c.first, c.last, c.count, out, nullptr, nullptr, nullptr);
                break;
            case kStretch:
                ok = r.record.stretchRange(c.first, c.last, out, nullptr, nullptr, c.length, nullptr);
                break;
            case kEased:
                ok = r.record.resampleRangeEased(c.first, c.last, c.count, out, nullptr, c.s0, c.s1, nullptr);
                break;
            case kEasedCount:
                ok = r.record.resampleRangeEased(c.first, c.last, out, nullptr, c.s0, c.s1, nullptr);
                break;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(BtHasGlobalError());
        EXPECT_EQ(out, before);
    }
}

TEST_F(RecordResample, OutputStaysWithinTheFrameBound) {
    // The last frame lands exactly on the bound: accepted.
    Record r({1, 2, 3, 9999998});
    BaMotion out;
    ASSERT_TRUE(r.record.resampleRange(1, 3, 5, out, nullptr, nullptr, nullptr));
    EXPECT_EQ(out.frame(out.numFrames() - 1)->frameId, 10000000);
    ASSERT_TRUE(r.record.stretchRange(1, 3, out, nullptr, nullptr, 5.9f, nullptr));
    EXPECT_EQ(out.frame(out.numFrames() - 1)->frameId, 10000000);
    EXPECT_FALSE(r.record.stretchRange(1, 3, out, nullptr, nullptr, 6.0f, nullptr));
}

namespace {

// The operations into the record's own motion, over frames 5 to 11, 14 and 15, with a
// callback; each makes at least two in-between frames.
using OwnRun = bool (*)(BaAnimRecord&, BaMotion& out, BaResampleProgressCallback, void*);
struct OwnCase {
    const char* name;
    OwnRun run;
};
const OwnCase kOwnCases[] = {
    {"resampleRange", [](BaAnimRecord& r, BaMotion& out, BaResampleProgressCallback cb,
                         void* d) { return r.resampleRange(7, 9, 5, out, nullptr, cb, d); }},
    {"stretchRange", [](BaAnimRecord& r, BaMotion& out, BaResampleProgressCallback cb,
                        void* d) { return r.stretchRange(7, 9, out, nullptr, cb, 4.5f, d); }},
    {"resampleRangeEased", [](BaAnimRecord& r, BaMotion& out, BaResampleProgressCallback cb,
                              void* d) { return r.resampleRangeEased(6, 10, 6, out, cb, 1.0f, 2.0f, d); }},
    {"resampleRangeEased by steps", [](BaAnimRecord& r, BaMotion& out, BaResampleProgressCallback cb,
                                       void* d) { return r.resampleRangeEased(5, 11, out, cb, 0.5f, 1.0f, d); }},
};

std::vector<int> OwnIds() {
    std::vector<int> ids = Range(5, 11);
    ids.push_back(14);
    ids.push_back(15);
    return ids;
}

// The address of every frame by id.
std::map<int, const BaFrame*> Addresses(const BaMotion& m) {
    std::map<int, const BaFrame*> out;
    for (int i = 0; i < m.numFrames(); ++i) out[m.frame(i)->frameId] = m.frame(i);
    return out;
}

}  // namespace

TEST_F(RecordResample, StoppedIntoTheOwnMotionLeavesItAsItWas) {
    // An editor re-times its loaded animation in place and the user cancels: the motion,
    // with its frames where they were and its frame rate, is as before the call.
    auto stopAtSecond = [](BaAnimRecord*, BaMotion*, void* data, int) { return ++*static_cast<int*>(data) < 2; };
    for (const OwnCase& c : kOwnCases) {
        SCOPED_TRACE(c.name);
        Record r(OwnIds());
        r.motion->setFrameRate(25.0f);
        const BaMotion before(*r.motion);
        const auto addresses = Addresses(*r.motion);
        int calls = 0;
        EXPECT_FALSE(c.run(r.record, *r.motion, stopAtSecond, &calls));
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(*r.motion, before);
        EXPECT_EQ(Addresses(*r.motion), addresses);
        EXPECT_EQ(r.motion->properties, before.properties);
    }
    EXPECT_FALSE(BtHasGlobalError());

    // A refusal part-way (a curve that leads outside the range, met at the first in-between
    // frame) leaves it so too.
    Record r(OwnIds());
    const BaMotion before(*r.motion);
    BtInterpFloatArrayCurve outside;
    outside.samples.setCount(2);
    outside.samples.data[0] = -2.0f;  // evaluates to 3: frame 13, which is missing
    outside.samples.data[1] = -2.0f;
    EXPECT_FALSE(r.record.resampleRange(7, 9, 5, *r.motion, &outside, nullptr, nullptr));
    EXPECT_TRUE(BtHasGlobalError());
    EXPECT_EQ(*r.motion, before);
}

TEST_F(RecordResample, IntoTheOwnMotionFramesWhoseIdStaysKeepTheirAddress) {
    for (const OwnCase& c : kOwnCases) {
        SCOPED_TRACE(c.name);
        Record separate(OwnIds()), own(OwnIds());
        own.motion->setFrameRate(30.0f);
        const auto before = Addresses(*own.motion);
        // The same run into a separate output gives the frames the own motion must hold.
        BaMotion expected;
        ASSERT_TRUE(c.run(separate.record, expected, nullptr, nullptr));
        ASSERT_TRUE(c.run(own.record, *own.motion, nullptr, nullptr));
        EXPECT_EQ(*own.motion, expected);
        for (const auto& [id, frame] : Addresses(*own.motion)) {
            auto was = before.find(id);
            if (was != before.end()) {
                EXPECT_EQ(frame, was->second) << "frame " << id;
            }
        }
        const BaFrame* held = own.motion->findFrame(5);
        EXPECT_EQ(held, before.at(5));
        EXPECT_EQ(held->valueAt(0), 5.0f);
        float rate = 0.0f;
        EXPECT_TRUE(own.motion->getFrameRate(&rate));
        EXPECT_EQ(rate, 30.0f);
    }
    EXPECT_FALSE(BtHasGlobalError());
}

TEST_F(RecordResample, TakeNumberedFromItsTimecode) {
    // Frames numbered from their timecode (a day at 30 frames a second reaches 2 592 000):
    // the in-between frames lie where they lie for frames numbered from 1, and a stretch
    // ends on the same frame. Values count from the take's first frame.
    for (int first : {1, 86400, 1080000, 5000000, 9000000}) {
        SCOPED_TRACE("first frame " + std::to_string(first));
        auto motion = std::make_unique<BaMotion>();
        for (int k = 0; k < 10; ++k) {
            BaFrame f(first + k, 2);
            f.data[0].value = static_cast<float>(k);
            f.data[1].value = 2.0f * static_cast<float>(k);
            motion->appendFrame(f);
        }
        BaAnimMapping mapping{BaMapping()};
        BaAnimRecord record;
        record.motion = motion.get();
        record.setMapping(&mapping);

        BaMotion out;
        ASSERT_TRUE(record.resampleRange(first + 3, first + 4, 4, out, nullptr, nullptr, nullptr));
        ASSERT_EQ(out.numFrames(), 12);
        EXPECT_NEAR(out.findFrame(first + 4)->valueAt(0), 3.0f + 1.0f / 3.0f, 1e-5f);
        EXPECT_NEAR(out.findFrame(first + 5)->valueAt(0), 3.0f + 2.0f / 3.0f, 1e-5f);
        EXPECT_EQ(out.findFrame(first + 6)->valueAt(0), 4.0f);

        // Length 4.5: in-between frames at 1/3.5, 2/3.5 and 3/3.5 of the range, which ends on
        // first + 3 + 3; the frame after it follows at first + 7.
        ASSERT_TRUE(record.stretchRange(first + 3, first + 4, out, nullptr, nullptr, 4.5f, nullptr));
        ASSERT_EQ(out.numFrames(), 12);
        EXPECT_NEAR(out.findFrame(first + 5)->valueAt(0), 3.0f + 2.0f / 3.5f, 1e-5f);
        EXPECT_EQ(out.frame(7)->frameId, first + 7);
        EXPECT_EQ(out.frame(7)->valueAt(0), 5.0f);
    }
    EXPECT_FALSE(BtHasGlobalError());
}

namespace {

std::string MasterLabelText(const BaFrame& f, bool dropFrame) {
    return BtFormatTimecode(f.masterTimecode.get(), dropFrame, false, -1.0f).c_str();
}

}  // namespace

// The in-between frames of a resample that fall on a timecode boundary take that boundary's
// label with fraction 0, at every frame number: four frames at 30 labelled :00 to :03 (fraction
// 0.5, as a load estimates) resampled to 7 and to 13 frames.
TEST_F(RecordResample, InBetweenFramesOnATimecodeBoundary) {
    for (int first : {1, 86400, 108000, 5000000}) {
        for (int count : {7, 13}) {
            SCOPED_TRACE(std::to_string(first) + " to " + std::to_string(count));
            auto motion = std::make_unique<BaMotion>();
            for (int k = 0; k < 4; ++k) {
                BaFrame f(first + k, 2);
                BtPackedTimecode tc = 0;
                BtTimecodeParts(1, 0, 0, k, 30).pack(&tc);
                f.masterTimecode.set(tc);
                f.masterFraction = 0.5f;
                motion->appendFrame(f);
            }
            BaAnimMapping mapping{BaMapping()};
            BaRangeResampler rs(motion.get(), &mapping, nullptr, nullptr, nullptr);
            BaMotion out;
            ASSERT_TRUE(rs.resampleRange(first, first + 3, count, out, nullptr));
            ASSERT_EQ(out.numFrames(), count);
            // Output frame j lies at 3 j / (count - 1) source frames, half a label on.
            for (int j = 0; j < count; ++j) {
                const int twice = 6 * j / (count - 1) + 1;  // position plus a half, in halves
                const int rest = 6 * j % (count - 1);
                const int label = twice / 2;
                const float fraction =
                    (static_cast<float>(twice % 2) + static_cast<float>(rest) / static_cast<float>(count - 1)) * 0.5f;
                BtPackedTimecode want = 0;
                BtTimecodeParts(1, 0, 0, label, 30).pack(&want);
                EXPECT_EQ(out.frame(j)->masterTimecode.get(), want) << "frame " << j;
                EXPECT_FLOAT_EQ(out.frame(j)->masterFraction, fraction) << "frame " << j;
            }
        }
    }
}

// An NTSC take resampled to twice its rate: a 29.97 drop-frame take across a skipped minute
// start, numbered from its timecode, becomes two frames a label (the fractions estimated again,
// as a load does), and restripes at 59.94 with closeness 0 unchanged. The same at 30.
TEST_F(RecordResample, TwiceTheRateOfADropFrameTakeKeepsTwoFramesALabel) {
    struct Case {
        bool dropFrame;
        float timecodeRate;
    };
    for (Case c : {Case{true, 29.97f}, Case{false, 30.0f}}) {
        SCOPED_TRACE(c.dropFrame ? "drop frame" : "30");
        constexpr int kFirst = 108000, kFrames = 20;
        auto motion = std::make_unique<BaMotion>();
        BtTimecodeParts start(0, 0, 59, 20, 30);
        const int startCount = start.frameCount(30, c.dropFrame);
        for (int k = 0; k < kFrames; ++k) {
            BaFrame f(kFirst + k, 1);
            BtTimecodeParts p;
            p.setFrameCount(startCount + k, 30, c.dropFrame);
            BtPackedTimecode tc = 0;
            p.pack(&tc);
            f.masterTimecode.set(tc);
            motion->appendFrame(f);
        }
        motion->setFrameRate(c.timecodeRate);
        motion->estimateAllTimecodeFractions();
        BaAnimMapping mapping{BaMapping()};
        BaRangeResampler rs(motion.get(), &mapping, nullptr, nullptr, nullptr);
        BaMotion out;
        ASSERT_TRUE(rs.resampleRange(kFirst, kFirst + kFrames - 1, 2 * kFrames - 1, out, nullptr));
        ASSERT_EQ(out.numFrames(), 2 * kFrames - 1);
        for (int j = 0; j < out.numFrames(); ++j) {
            BtTimecodeParts p;
            p.setFrameCount(startCount + (j + 1) / 2, 30, c.dropFrame);
            EXPECT_EQ(MasterLabelText(*out.frame(j), c.dropFrame), BtFormatTimecode(p, c.dropFrame, false, -1.0f).c_str())
                << "frame " << j;
        }
        out.setFrameRate(2.0f * c.timecodeRate);
        out.estimateAllTimecodeFractions();
        BaMotion before = out;
        BtMessageList list;
        ASSERT_TRUE(BaMotionRestripeTimecode(out, 0, list, c.timecodeRate, 0.0f));
        for (int j = 0; j < out.numFrames(); ++j)
            EXPECT_EQ(out.frame(j)->masterTimecode.get(), before.frame(j)->masterTimecode.get()) << "frame " << j;
    }
}
