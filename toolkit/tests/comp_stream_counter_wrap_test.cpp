// The process-wide stream counters are public: set to the largest int, the next stream
// takes that number and the counter wraps to the smallest instead of overflowing.
#include <climits>

#include <gtest/gtest.h>

#include "toolkit/comp_stream.h"

namespace comp_stream_counter_wrap {

template <class Stream>
void checkWrap() {
    const int saved = Stream::nextPipeNumber;
    Stream::nextPipeNumber = INT_MAX;
    {
        Stream last;
        Stream first;
        EXPECT_EQ(last.pipeNumber(), INT_MAX);
        EXPECT_EQ(first.pipeNumber(), INT_MIN);
        EXPECT_EQ(Stream::nextPipeNumber, INT_MIN + 1);
    }
    Stream::nextPipeNumber = saved;
}

TEST(CompStreamCounterWrap, BothCountersWrap) {
    checkWrap<BtCompOFStream>();
    checkWrap<BtCompIFStream>();
}

}  // namespace comp_stream_counter_wrap
