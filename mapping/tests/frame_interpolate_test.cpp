// Interpolation of frames and of the values of one body map.
#include "mapping/frame_interpolate.h"

#include <gtest/gtest.h>

#include <cmath>

#include "mapping/body_map_view.h"
#include "mapping/tests/pose_test_util.h"
#include "toolkit/timecode.h"

using namespace posetest;

namespace {

// Converts degrees to radians so that rotation values such as 170 degrees can be written as they
// are read.
const float kDeg = static_cast<float>(M_PI / 180.0);

// A text that does not parse records a test failure through EXPECT_TRUE and yields 0, so the test
// goes on with an unset-looking packed value.
BtPackedTimecode Timecode(const char* text) {
    BtPackedTimecode tc = 0;
    EXPECT_TRUE(BtParseTimecode(text, &tc, false));
    return tc;
}

// Two three-value frames with ids 1 and 2. "take" differs between them and "only" exists in b
// alone, so each test can tell whose tags reached the output and whether they were merged.
struct Pair {
    BaFrame a = maptest::Frame({0, 10, 1});
    BaFrame b = maptest::Frame({4, 20, 2});

    Pair() {
        a.frameId = 1;
        b.frameId = 2;
        a.tags.setTag(BtStr("take"), BtStr("first"));
        b.tags.setTag(BtStr("take"), BtStr("second"));
        b.tags.setTag(BtStr("only"), BtStr("b"));
    }
};

}  // namespace

// Values are linear: at w 0.25 the first value is 0 + 0.25 * (4 - 0) = 1. Tags and timecode come
// from the nearer frame, and a tie at 0.5 goes to b. A NaN weight gives NaN values and b's side.
// frameId stays 1 at every weight, even when b's tags win.
TEST(FrameInterpolate, ValuesTagsAndTimecodeFromTheNearerFrame) {
    Pair p;
    // Only b has a timecode, so whether the output has one shows which frame was taken as the
    // nearer.
    p.b.masterTimecode.set(Timecode("01:00:00:11"));
    BaMapping none;
    struct Case {
        float w;
        float v0;
        const char* take;
        bool timecode;
    } cases[] = {{0.0f, 0.0f, "first", false},
                 {0.25f, 1.0f, "first", false},
                 {0.5f, 2.0f, "second", true},
                 {1.0f, 4.0f, "second", true},
                 {NAN, NAN, "second", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        BaFrame out = ZeroFrame(3);
        BaFrameInterpolate(c.w, out, p.a, p.b, none, false);
        if (std::isnan(c.v0))
            EXPECT_TRUE(std::isnan(out.valueAt(0)));
        else
            EXPECT_FLOAT_EQ(out.valueAt(0), c.v0);
        EXPECT_STREQ(out.tags.getTag(BtStr("take")).c_str(), c.take);
        EXPECT_EQ(out.masterTimecode.isSet(), c.timecode);
        EXPECT_EQ(out.frameId, 1);
    }
}

// The two timecodes are one frame apart. At 0.25 the output keeps a's timecode and carries the
// 0.25 in masterFraction, whether or not tags are merged.
TEST(FrameInterpolate, MasterTimecodeIsInterpolatedWhenBothHaveOne) {
    Pair p;
    p.a.masterTimecode.set(Timecode("01:00:00:10"));
    p.b.masterTimecode.set(Timecode("01:00:00:11"));
    BaMapping none;
    for (bool merge : {false, true}) {
        SCOPED_TRACE(merge);
        BaFrame out = ZeroFrame(3);
        BaFrameInterpolate(0.25f, out, p.a, p.b, none, merge);
        ASSERT_TRUE(out.masterTimecode.isSet());
        EXPECT_EQ(out.masterTimecode.get(), p.a.masterTimecode.get());
        EXPECT_NEAR(out.masterFraction, 0.25f, 1e-4f);
    }
}

// With merging, a's "take" keeps its name and b's arrives as "take2", while b's "only" is added.
// "body7.focus" is an attribute tag of body 7 in the mapping, so it gets no numbered copy; its
// value is interpolated instead, (1 + 3) / 2 = 2.
TEST(FrameInterpolate, MergedTagsSkipAttributeTags) {
    Pair p;
    BaMapping mapping;
    BaUnlockedBodyMap* map = AddMap(mapping, 7, "tx:1");
    map->attributes.append(BaBodyMapAttribute(BtStr("focus"), 0, BaBodyMapAttribute::FloatType));
    p.a.tags.setTag(BtStr("body7.focus"), BtStr("1"));
    p.b.tags.setTag(BtStr("body7.focus"), BtStr("3"));
    BaFrame out = ZeroFrame(3);
    BaFrameInterpolate(0.5f, out, p.a, p.b, mapping, true);
    EXPECT_STREQ(out.tags.getTag(BtStr("take")).c_str(), "first");
    EXPECT_STREQ(out.tags.getTag(BtStr("take2")).c_str(), "second");
    EXPECT_STREQ(out.tags.getTag(BtStr("only")).c_str(), "b");
    EXPECT_TRUE(out.tags.getTag(BtStr("body7.focus2")).isNull());
    double focus = 0;
    ASSERT_TRUE(map->attributes.data[0].getValue(focus, 7, out));
    EXPECT_DOUBLE_EQ(focus, 2.0);
}

// a has one value and b has two. Only value 0, present in both, is interpolated: (1 + 3) / 2 = 2.
// Value 1, which only b has, and value 2, which neither has, keep out's 9.
TEST(FrameInterpolate, ValuesBeyondTheInputsStay) {
    BaFrame a = maptest::Frame({1}), b = maptest::Frame({3, 3});
    BaFrame out = maptest::Frame({0, 9, 9});
    BaFrameInterpolate(0.5f, out, a, b, BaMapping(), false);
    EXPECT_EQ(out.valueAt(0), 2.0f);
    EXPECT_EQ(out.valueAt(1), 9.0f);
    EXPECT_EQ(out.valueAt(2), 9.0f);
}

// With tx and three rotations, 170 degrees about z alone halves to 85 degrees with the other two
// angles staying 0. With only two rotations, each angle is interpolated on its own: 170 * 0.25 =
// 42.5 degrees and 0.4 * 0.25 = 0.1.
TEST(InterpolateBodyMapValues, ThreeRotationsFollowTheGeodesicFewerAreLinear) {
    BaMapping mapping;
    AddMap(mapping, 1, "tx:1 rz:2 ry:3 rx:4");
    BaFrame a = maptest::Frame({0, 0, 0, 0}), b = maptest::Frame({2, 170 * kDeg, 0, 0});
    BaFrame out = ZeroFrame(4);
    BaFrameInterpolate(0.5f, out, a, b, mapping, false);
    EXPECT_FLOAT_EQ(out.valueAt(0), 1.0f);
    EXPECT_NEAR(out.valueAt(1), 85 * kDeg, 1e-4f);
    EXPECT_NEAR(out.valueAt(2), 0.0f, 1e-5f);
    EXPECT_NEAR(out.valueAt(3), 0.0f, 1e-5f);

    // Two axes at once: the geodesic is not the average of the angles.
    BaFrame c = maptest::Frame({0, 1.2f, 0, 1.2f});
    // Both z and x turn by 1.2 here, and the geodesic midpoint then has a ry component well away
    // from 0, which no per-angle average would give.
    BaInterpolateBodyMapValues(0.5f, out, a, c, BaReadOnlyBodyMapWrapper(mapping.bodyMap(1), nullptr));
    EXPECT_GT(std::fabs(out.valueAt(2)), 0.01f);

    BaMapping two;
    AddMap(two, 1, "rz:1 rx:2");
    BaFrame a2 = maptest::Frame({0, 0}), b2 = maptest::Frame({170 * kDeg, 0.4f});
    BaFrame out2 = ZeroFrame(2);
    BaInterpolateBodyMapValues(0.25f, out2, a2, b2, BaReadOnlyBodyMapWrapper(two.bodyMap(1), nullptr));
    EXPECT_FLOAT_EQ(out2.valueAt(0), 42.5f * kDeg);
    EXPECT_FLOAT_EQ(out2.valueAt(1), 0.1f);
}

// Written into one of its own inputs, an in-between frame is what a separate frame gets.
TEST(FrameInterpolate, IntoOneOfItsInputs) {
    BaMapping mapping;
    AddMap(mapping, 1, "tx:1 rz:2 ry:3 rx:4");
    const BaFrame a = maptest::Frame({0, 0.3f, 0.2f, -0.4f}), b = maptest::Frame({2, 170 * kDeg, 0.5f, 0.6f});
    // The expected result comes from an output that is separate from both inputs.
    BaFrame expected = a;
    BaFrameInterpolate(0.25f, expected, a, b, mapping, false);
    BaFrame intoA = a, intoB = b;
    // The output is the first input here; on the next line it is the second. The intoB check below
    // compares only the values.
    BaFrameInterpolate(0.25f, intoA, intoA, b, mapping, false);
    BaFrameInterpolate(0.25f, intoB, a, intoB, mapping, false);
    EXPECT_EQ(intoA, expected);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(intoB.valueAt(i), expected.valueAt(i)) << i;

    // The same aliasing check for the body-map-only interpolation, with no held variables.
    BaReadOnlyBodyMapWrapper view(mapping.bodyMap(1), nullptr);
    BaFrame viewExpected = a, viewIntoA = a;
    BaInterpolateBodyMapValues(0.25f, viewExpected, a, b, view);
    BaInterpolateBodyMapValues(0.25f, viewIntoA, viewIntoA, b, view);
    EXPECT_EQ(viewIntoA, viewExpected);
}

// Merging the tags into one of the inputs gives the tags a frame of its own would get: the
// input's tags once, then the other's, and never a numbered copy of a tag out held anyway.
TEST(FrameInterpolate, MergedTagsIntoOneOfItsInputs) {
    BaMapping mapping;
    AddMap(mapping, 1, "tx:1 rz:2 ry:3 rx:4");
    BaFrame a = maptest::Frame({0, 0.3f, 0.2f, -0.4f}), b = maptest::Frame({2, 170 * kDeg, 0.5f, 0.6f});
    a.tags.setTag(BtStr("x"), BtStr("1"));
    b.tags.setTag(BtStr("y"), BtStr("2"));
    enum Into { IntoA, IntoB, IntoBoth };
    struct Case {
        Into into;
        const char* tags;
    } cases[] = {{IntoA, "x \"1\"  y \"2\""}, {IntoB, "x \"1\"  y \"2\""}, {IntoBoth, "x \"1\"  x2 \"1\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.into);
        // What a separate frame gets from separate inputs.
        const BaFrame sa(a), sb(c.into == IntoBoth ? a : b);
        BaFrame expected = ZeroFrame(4);
        BaFrameInterpolate(0.25f, expected, sa, sb, mapping, true);
        EXPECT_STREQ(expected.tags.toString(false).c_str(), c.tags);

        // own is the output. It stands in as the first input for IntoA, the second for IntoB, and
        // both for IntoBoth.
        BaFrame own = c.into == IntoB ? b : a;
        const BaFrame& first = c.into == IntoB ? a : own;
        const BaFrame& second = c.into == IntoA ? b : own;
        BaFrameInterpolate(0.25f, own, first, second, mapping, true);
        EXPECT_STREQ(own.tags.toString(false).c_str(), c.tags);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(own.valueAt(i), expected.valueAt(i)) << i;
    }
}

// Body 3 maps tx to variable 1 and ty to 2, and scale x to 3. The integer attribute "count" is on
// variable 4. Variable 2 is held, so out keeps 9 there. Variable 4 averages 1 and 2 to 1.5, which
// the integer attribute rounds to 2. "late" exists only in b's tags and is kept as 7.5; the NoType
// "name" is not carried over.
TEST(InterpolateBodyMapValues, HeldVariablesScalesAndAttributes) {
    BaUnlockedBodyMap map;
    map.bodyId = 3;
    maptest::AppendDofs(map, "tx:1 ty:2");
    map.scaleXSysVarId = 3;
    map.attributes.append(BaBodyMapAttribute(BtStr("count"), 4, BaBodyMapAttribute::IntegerType));
    map.attributes.append(BaBodyMapAttribute(BtStr("late"), 0, BaBodyMapAttribute::FloatType));
    map.attributes.append(BaBodyMapAttribute(BtStr("name"), 0, BaBodyMapAttribute::NoType));
    BaHeldSysVars held;
    held.sysVarIds = {2};
    BaFrame a = maptest::Frame({0, 0, 0, 1}), b = maptest::Frame({2, 2, 1, 2});
    b.tags.setTag(BtStr("body3.late"), BtStr("7.5"));
    b.tags.setTag(BtStr("body3.name"), BtStr("x"));
    BaFrame out = maptest::Frame({9, 9, 9, 9});
    BaInterpolateBodyMapValues(0.5f, out, a, b, BaReadOnlyBodyMapWrapper(&map, &held));
    EXPECT_EQ(out.valueAt(0), 1.0f);
    EXPECT_EQ(out.valueAt(1), 9.0f);  // held
    EXPECT_EQ(out.valueAt(2), 0.5f);  // scale 1.5 stored as 0.5
    EXPECT_EQ(out.valueAt(3), 2.0f);  // 1.5 rounded
    EXPECT_STREQ(out.tags.getTag(BtStr("body3.late")).c_str(), "7.5");
    EXPECT_TRUE(out.tags.getTag(BtStr("body3.name")).isNull());
}
