// Sample timecodes through the AMC writer and back through its reader: a timecode that the
// reader would refuse or move (frames at or above the stream's rate become its last frame)
// is refused before anything is written; the others come back unchanged.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>

#include "asfamc/amc_motion.h"
#include "toolkit/message_list.h"
#include "toolkit/timecode.h"

namespace amc_timecode_writer_test {

BtPackedTimecode Packed(int h, int m, int s, int f, int r) {
    BtPackedTimecode tc = 0;
    BtTimecodeParts(h, m, s, f, r).pack(&tc);
    return tc;
}

// The parts without the rate: the reader takes the rate of the stream.
BtPackedTimecode WithoutRate(BtPackedTimecode tc) {
    BtSetTimecodeRate(&tc, 0);
    return tc;
}

TEST(AmcTimecodeWriter, RefusedOrReadBack) {
    const char* text = ":version 2.1\n:timecode-specification\n  ltc 25\n:samples\n1 01:00:00:00\nroot 1\n";
    struct Case {
        const char* name;
        BtPackedTimecode timecode;
        bool written;
    };
    const Case cases[] = {
        {"frames below the rate", Packed(1, 2, 3, 24, 25), true},
        {"frames at the rate", Packed(1, 2, 3, 25, 25), false},
        {"frames above the rate", Packed(1, 2, 3, 40, 25), false},
        {"negative frames wrapped by packing", Packed(0, 0, 0, -1, 25), false},
        {"negative packed value", -1, false},
        {"smallest packed value", INT32_MIN, false},
        {"largest packed value", INT32_MAX, false},
        {"largest valid parts", Packed(23, 59, 59, 24, 25), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        BaAMCMotion m;
        std::istringstream in(text);
        m.read(in, BtStr("/"), 0.0f);
        ASSERT_FALSE(BtGlobalMessages.hasMessages());
        ASSERT_EQ(m.samples.count, 1);
        ASSERT_EQ(m.samples.data[0].timecodes.size(), 1u);
        m.samples.data[0].timecodes[0].timecode = c.timecode;
        std::ostringstream out;
        BtMessageList list;
        m.write(out, list);
        if (!c.written) {
            EXPECT_TRUE(BtHasError(list));
            EXPECT_TRUE(out.fail());
            EXPECT_EQ(out.str(), "");
            continue;
        }
        ASSERT_FALSE(list.hasMessages());
        BaAMCMotion back;
        std::istringstream again(out.str());
        back.read(again, BtStr("/"), 0.0f);
        ASSERT_FALSE(BtGlobalMessages.hasMessages()) << out.str();
        ASSERT_EQ(back.samples.count, 1);
        ASSERT_EQ(back.samples.data[0].timecodes.size(), 1u);
        EXPECT_EQ(WithoutRate(back.samples.data[0].timecodes[0].timecode), WithoutRate(c.timecode));
    }
    BtGlobalMessages.clear();
}

}  // namespace amc_timecode_writer_test
