// Timecode parts set by hand to the largest and smallest ints: stepping and counting.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "toolkit/timecode.h"

namespace timecode_part_limits {

// A part past its limit rolls over and carries, whatever its value; a step never leaves a
// part further out of range than it was (and the sanitizer build sees no overflow).
TEST(TimecodePartLimits, StepsRollOverFromTheIntLimits) {
    struct Case {
        BtTimecodeParts start;
        bool forward;
        BtTimecodeParts expected;
    };
    const Case cases[] = {
        {{0, 0, 0, INT_MAX, 30}, true, {0, 0, 1, 0, 30}},
        {{0, 0, INT_MAX, 29, 30}, true, {0, 1, 0, 0, 30}},
        {{0, INT_MAX, 59, 29, 30}, true, {1, 0, 0, 0, 30}},
        {{INT_MAX, 59, 59, 29, 30}, true, {0, 0, 0, 0, 30}},
        {{0, 0, 0, INT_MIN, 30}, false, {23, 59, 59, 29, 30}},
        {{0, 0, INT_MIN, 0, 30}, false, {23, 59, 59, 29, 30}},
        {{1, INT_MIN, 0, 0, 30}, false, {0, 59, 59, 29, 30}},
        {{INT_MIN, 0, 0, 0, 30}, false, {23, 59, 59, 29, 30}},
        // Ordinary steps keep working.
        {{10, 20, 30, 5, 30}, true, {10, 20, 30, 6, 30}},
        {{23, 59, 59, 29, 30}, true, {0, 0, 0, 0, 30}},
        {{10, 20, 30, 0, 25}, false, {10, 20, 29, 24, 25}},
    };
    for (const Case& c : cases) {
        BtTimecodeParts p = c.start;
        if (c.forward)
            p.nextFrame(c.start.rate);
        else
            p.previousFrame(c.start.rate);
        EXPECT_EQ(p, c.expected) << c.start.hour << ":" << c.start.minute << ":" << c.start.second << ":"
                                 << c.start.frame << (c.forward ? " +1" : " -1");
    }
}

// A count too large for the int result keeps its low 32 bits, as modular arithmetic on the
// Part's formula gives it; in range it is the formula's value.
TEST(TimecodePartLimits, FrameCountOfHugePartsAndRates) {
    struct Case {
        BtTimecodeParts parts;
        int fps;
    };
    const Case cases[] = {
        {{INT_MAX, 0, 0, 0, 30}, INT_MAX},
        {{INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0}, INT_MAX},
        {{INT_MIN, 0, 0, INT_MIN, 0}, INT_MAX},
        {{1, 2, 3, 4, 30}, 30},
        {{23, 59, 59, 156, 157}, 157},
    };
    for (const Case& c : cases) {
        const BtTimecodeParts& p = c.parts;
        const uint32_t seconds = uint32_t(p.hour) * 3600u + uint32_t(p.minute) * 60u + uint32_t(p.second);
        const uint32_t expected = uint32_t(c.fps) * seconds + uint32_t(p.frame);
        EXPECT_EQ(uint32_t(p.frameCount(c.fps, false)), expected) << p.hour << " h at " << c.fps;
    }
    // Drop-frame counting of an ordinary timecode is unchanged.
    EXPECT_EQ(BtTimecodeParts(0, 1, 0, 2, 30).frameCount(30, true), 1800);
}

// A rate set by hand to the smallest int leaves no valid frame number (rate - 1 would wrap
// round to the largest int and accept every frame).
TEST(TimecodePartLimits, NoFrameIsValidAtTheSmallestRate) {
    EXPECT_LT(BtTimecodePartMax(BtTimecodePartFrame, INT_MIN), 0);
    EXPECT_FALSE(BtTimecodeParts(0, 0, 0, 5, INT_MIN).isValid());
    EXPECT_FALSE(BtTimecodeParts(0, 0, 0, 0, INT_MIN).isPartValid(BtTimecodePartFrame));
    EXPECT_EQ(BtTimecodePartMax(BtTimecodePartFrame, 30), 29);
    EXPECT_EQ(BtTimecodePartMax(BtTimecodePartFrame, 0), 156);
}

}  // namespace timecode_part_limits
