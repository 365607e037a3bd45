// Master timecodes through both motion writers and back through the motion reader: a
// timecode the reader would refuse or give back changed is refused before anything is
// written; the others come back (the text form carries no rate).
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>

#include "mapping/motion.h"
#include "mapping/motion_file.h"
#include "toolkit/message_list.h"
#include "toolkit/timecode.h"

namespace motion_timecode_writers_test {

// Checks that each master timecode in the table either is refused by BaMotionWrite, with an error
// on the list and nothing in the stream, or is read back by BaMotion::read. It runs every case
// through both the text writer and the binary writer. Packed builds a timecode by packing hours,
// minutes, seconds, frames and rate into a value that starts at 0. Each run writes a one-frame
// motion with a single variable, so the timecode is the only thing that varies.
BtPackedTimecode Packed(int h, int m, int s, int f, int r) {
    BtPackedTimecode tc = 0;
    BtTimecodeParts(h, m, s, f, r).pack(&tc);
    return tc;
}

// The raw values -1, INT32_MIN and INT32_MAX are set directly rather than packed, and only they
// are refused. Every case built from parts is expected to be written, even frames at or above the
// rate.
TEST(MotionTimecodeWriters, RefusedOrReadBack) {
    struct Case {
        const char* name;
        BtPackedTimecode timecode;
        bool written;
    };
    const Case cases[] = {
        {"frames below the rate", Packed(1, 2, 3, 24, 25), true},
        {"frames at the rate", Packed(1, 2, 3, 25, 25), true},
        {"frames above the rate", Packed(1, 2, 3, 40, 25), true},
        {"negative parts wrapped by packing", Packed(0, 0, 0, -1, 30), true},
        {"negative packed value", -1, false},
        {"smallest packed value", INT32_MIN, false},
        {"largest packed value", INT32_MAX, false},
        {"largest valid parts", Packed(23, 59, 59, 156, 157), true},
    };
    for (const Case& c : cases) {
        for (int kind : {int(BaMotion::kTextFile), int(BaMotion::kBinaryFile)}) {
            SCOPED_TRACE(std::string(c.name) + (kind == BaMotion::kTextFile ? ", text" : ", binary"));
            // Cleared for each run, so that a message from an earlier run cannot pass for this
            // one's; the writer's own messages go to list.
            BtGlobalMessages.clear();
            BaMotion m;
            m.fileKind = kind;
            m.numSysVars = 1;
            BaFrame f(1, 1);
            f.data[0].value = 0.5f;
            f.masterTimecode.set(c.timecode);
            m.appendFrame(f);
            std::ostringstream out;
            BtMessageList list;
            const bool ok = BaMotionWrite(m, out, list);
            EXPECT_EQ(ok, c.written);
            // A refused timecode must leave an empty stream, so the check comes before any byte is
            // written; continue skips the read-back.
            if (!c.written) {
                EXPECT_TRUE(BtHasError(list));
                EXPECT_EQ(out.str(), "");
                continue;
            }
            std::istringstream in(out.str());
            BaMotion back;
            ASSERT_TRUE(back.read(in));
            ASSERT_EQ(back.numFrames(), 1);
            ASSERT_TRUE(back.frame(0)->masterTimecode.isSet());
            BtPackedTimecode want = c.timecode;
            // The text form keeps no rate, so the expected value is the written one with its rate
            // cleared; the binary form must give back every bit.
            if (kind == BaMotion::kTextFile) BtSetTimecodeRate(&want, 0);
            EXPECT_EQ(back.frame(0)->masterTimecode.get(), want);
        }
    }
    BtGlobalMessages.clear();
}

}  // namespace motion_timecode_writers_test
