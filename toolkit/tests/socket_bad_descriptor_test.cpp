// The waiting functions given a descriptor that is none (-1, what a failed create or accept
// gives), and receive time-outs too short to be written in microseconds.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "toolkit/socket.h"

namespace socket_bad_descriptor {

// Refused at once with EBADF, as select refuses it, never waited on.
TEST(SocketBadDescriptorTest, NegativeDescriptorIsRefused) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int mixed[] = {pair[0], -1};
    int ready[2] = {7, 7};
    struct Case {
        const char* name;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"wait readable", [] { return BtSocketWaitReadable(-1, 1, 0); }},
        {"poll readable", [] { return BtSocketPollReadable(-1); }},
        {"wait any readable", [&] { return BtSocketWaitAnyReadable(mixed, 2, 1, 0); }},
        {"wait readable set", [&] { return BtSocketWaitReadableSet(mixed, ready, 2, 1, 0); }},
        {"wait writable", [] { return BtSocketWaitWritable(-1, 1, 0); }},
        {"poll writable", [] { return BtSocketPollWritable(-1); }},
        {"poll exception", [] { return BtSocketPollException(-1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(errno, EBADF);
    }
    close(pair[0]);
    close(pair[1]);
}

// A positive time-out below a microsecond is the shortest the socket holds, not none at
// all (which would let the receive wait for ever on a silent peer).
TEST(SocketBadDescriptorTest, TinyTimeoutStillBoundsTheReceive) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    for (float seconds : {1e-7f, 4e-7f}) {
        SCOPED_TRACE(seconds);
        ASSERT_EQ(SetSocketTimeout(pair[1], seconds), 0);
        ASSERT_GT(BtSocketGetTimeout(pair[1]), 0.0f);
    }
    // Zero stays "no time-out".
    ASSERT_EQ(SetSocketTimeout(pair[1], 0.0f), 0);
    EXPECT_EQ(BtSocketGetTimeout(pair[1]), 0.0f);

    char buffer[4];
    int timedOut = 0;
    EXPECT_EQ(BtSocketRecvAllWithTimeout(pair[1], buffer, 4, &timedOut, 1e-7f), -1);
    EXPECT_EQ(timedOut, 1);
    EXPECT_EQ(BtSocketGetTimeout(pair[1]), 0.0f);
    close(pair[0]);
    close(pair[1]);
}

}  // namespace socket_bad_descriptor
