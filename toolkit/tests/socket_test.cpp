// Socket helpers over loopback connections only (127.0.0.1 and socket pairs): the exact
// bytes of the wire encoding, typed receives, refusals of malformed input, bounded
// receives, waiting and address texts. Server sockets that bind every local address run
// in a child process inside a network namespace of its own, where only loopback exists.
#include "toolkit/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

int g_callbackCalls = 0;
unsigned long g_callbackArgument = 0;
void countingCallback(unsigned long argument) {
    ++g_callbackCalls;
    g_callbackArgument = argument;
}

// A listening socket on 127.0.0.1 and a port the system chose.
int loopbackListener(int* port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 4) != 0) return -1;
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return s;
}

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetState();
        int port = 0;
        listener = loopbackListener(&port);
        ASSERT_GE(listener, 0);
        client = BtSocketCreate();
        ASSERT_GE(client, 0);
        ASSERT_TRUE(BtSocketConnect(client, "127.0.0.1", port));
        server = BtSocketAccept(listener);
        ASSERT_GE(server, 0);
    }
    void TearDown() override {
        for (int fd : {client, server, listener})
            if (fd >= 0) close(fd);
        resetState();
    }
    static void resetState() {
        BtSocketSetFailed(0);
        BtSocketSetErrorCallback(nullptr, 0);
        BtSocketSetAlarmSeconds(0);
        g_callbackCalls = 0;
        g_callbackArgument = 0;
    }

    void sendRaw(int fd, const std::string& bytes) {
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // Everything up to the peer's end of writing, waiting at most 5 s for each piece.
    static std::string readToEnd(int fd) {
        std::string all;
        char chunk[512];
        for (;;) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) break;
            ssize_t n = recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            all.append(chunk, static_cast<size_t>(n));
        }
        return all;
    }

    int listener = -1;
    int client = -1;
    int server = -1;
};

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

TEST_F(SocketTest, SendersWriteTheExactWireBytes) {
    struct Case {
        const char* what;
        std::function<int(int)> sendIt;
        std::string wire;
    } cases[] = {
        {"byte", [](int s) { return BtSocketSendByte(s, 0x1ff); }, bytes({0xff})},
        {"int16", [](int s) { return BtSocketSendInt16(s, 0x0102); }, bytes({0x01, 0x02})},
        {"int16 negative", [](int s) { return BtSocketSendInt16(s, -2); }, bytes({0xff, 0xfe})},
        {"int32", [](int s) { return BtSocketSendInt32(s, 0x01020304); }, bytes({1, 2, 3, 4})},
        {"int32 negative", [](int s) { return BtSocketSendInt32(s, -2); }, bytes({0xff, 0xff, 0xff, 0xfe})},
        {"string", [](int s) { return BtSocketSendString(s, "ab"); }, bytes({'a', 'b', 0})},
        {"empty string", [](int s) { return BtSocketSendString(s, ""); }, bytes({0})},
        {"float", [](int s) { return BtSocketSendFloat(s, 1.5f); }, bytes({0, 3, '1', '.', '5'})},
        {"float negative", [](int s) { return BtSocketSendFloat(s, -0.25f); }, bytes({0, 5, '-', '0', '.', '2', '5'})},
        {"float large", [](int s) { return BtSocketSendFloat(s, 1e20f); }, bytes({0, 5, '1', 'e', '+', '2', '0'})},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        BtSocketSetFailed(1);
        EXPECT_GT(c.sendIt(pair[0]), 0);
        EXPECT_EQ(BtSocketFailed(), 0);
        shutdown(pair[0], SHUT_WR);
        EXPECT_EQ(readToEnd(pair[1]), c.wire);
        close(pair[0]);
        close(pair[1]);
    }
}

TEST_F(SocketTest, TypedValuesRoundTripOverTcp) {
    BtSocketSendByte(client, 200);
    BtSocketSendInt16(client, -300);
    BtSocketSendInt16(client, 0x7fff);
    BtSocketSendInt32(client, 0x01020304);
    BtSocketSendInt32(client, -123456789);
    BtSocketSendString(client, "body_12");
    BtSocketSendFloat(client, 1.5f);
    BtSocketSendFloat(client, -3.25e-5f);
    EXPECT_EQ(BtSocketFailed(), 0);

    EXPECT_EQ(BtSocketRecvByte(server), 200);
    EXPECT_EQ(BtSocketRecvInt16(server), -300);
    EXPECT_EQ(BtSocketRecvInt16(server), 0x7fff);
    EXPECT_EQ(BtSocketRecvInt32(server), 0x01020304);
    EXPECT_EQ(BtSocketRecvInt32(server), -123456789);
    char text[32];
    EXPECT_STREQ(BtSocketRecvString(server, text, sizeof text), "body_12");
    EXPECT_EQ(BtSocketRecvFloat(server), 1.5f);
    EXPECT_FLOAT_EQ(BtSocketRecvFloat(server), -3.25e-5f);
    EXPECT_EQ(BtSocketFailed(), 0);
}

TEST_F(SocketTest, ReceivedIntegersAreMostSignificantFirst) {
    sendRaw(client, bytes({1, 2, 3, 4, 0xff, 0xff, 0xff, 0xff, 0x80, 0x00}));
    EXPECT_EQ(BtSocketRecvInt32(server), 0x01020304);
    EXPECT_EQ(BtSocketRecvInt32(server), -1);
    EXPECT_EQ(BtSocketFailed(), 0);  // a value of -1, not a failure
    EXPECT_EQ(BtSocketRecvInt16(server), -32768);
}

TEST_F(SocketTest, FloatLongerThanTheBufferIsRefused) {
    // Announced lengths up to 127 fit the 128-byte buffer with its terminator.
    std::string fits = "1.5" + std::string(124, '0');
    std::string tooLong = "2.5" + std::string(125, '0');
    std::string huge(1000, '7');
    std::string wire = bytes({0, 127}) + fits + bytes({0, 128}) + tooLong + bytes({0x03, 0xe8}) + huge;
    sendRaw(client, wire);
    BtSocketSendInt32(client, 4242);
    BtSocketSetErrorCallback(countingCallback, 1);

    EXPECT_EQ(BtSocketRecvFloat(server), 1.5f);
    EXPECT_EQ(BtSocketFailed(), 0);
    EXPECT_EQ(BtSocketRecvFloat(server), -1.0f);
    EXPECT_EQ(BtSocketFailed(), 1);
    EXPECT_EQ(BtSocketRecvFloat(server), -1.0f);
    EXPECT_EQ(BtSocketFailed(), 1);
    // The refused texts were taken off the connection: the next value is intact.
    EXPECT_EQ(BtSocketRecvInt32(server), 4242);
    EXPECT_EQ(BtSocketFailed(), 0);
}

TEST_F(SocketTest, FloatThatIsNoNumberIsRefused) {
    sendRaw(client, bytes({0, 3}) + "abc" + bytes({0, 0}));
    EXPECT_EQ(BtSocketRecvFloat(server), -1.0f);
    EXPECT_EQ(BtSocketFailed(), 1);
    EXPECT_EQ(BtSocketRecvFloat(server), -1.0f);  // an empty text
    EXPECT_EQ(BtSocketFailed(), 1);
}

TEST_F(SocketTest, ReceivedStringIsAlwaysTerminated) {
    sendRaw(client, std::string("abcdef") + '\0' + "xyz" + '\0' + "abc" + '\0' + '\0');
    char buffer[4];
    memset(buffer, '#', sizeof buffer);
    // A text longer than the buffer: three characters, terminated, and the failure flag;
    // the rest stays on the connection.
    EXPECT_EQ(BtSocketRecvString(server, buffer, 4), nullptr);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(BtSocketFailed(), 1);
    // No byte is lost: "def" and its NUL are next, and fill the buffer exactly.
    EXPECT_STREQ(BtSocketRecvString(server, buffer, 4), "def");
    EXPECT_EQ(BtSocketFailed(), 0);
    // Three characters and the NUL fill the buffer exactly.
    EXPECT_STREQ(BtSocketRecvString(server, buffer, 4), "xyz");
    // A buffer of one holds only the empty text: "abc" stays whole on the connection.
    char one[1] = {'#'};
    EXPECT_EQ(BtSocketRecvString(server, one, 1), nullptr);
    EXPECT_STREQ(one, "");
    EXPECT_EQ(BtSocketFailed(), 1);
    EXPECT_STREQ(BtSocketRecvString(server, buffer, 4), "abc");
    EXPECT_STREQ(BtSocketRecvString(server, one, 1), "");  // the empty text fits
    EXPECT_EQ(BtSocketFailed(), 0);
    EXPECT_EQ(BtSocketRecvString(server, one, 0), nullptr);
    EXPECT_EQ(BtSocketFailed(), 1);
}

TEST_F(SocketTest, LongReceivedStringLosesNoByte) {
    // The job: a text sent whole, received in buffer-sized pieces until its NUL arrives.
    BtSocketSendString(client, "abcdefgh");
    BtSocketSendString(client, "next");
    std::string whole;
    char small[4];
    for (int piece = 0; piece < 10; ++piece) {
        const char* got = BtSocketRecvString(server, small, 4);
        whole += small;
        if (got != nullptr) break;
    }
    EXPECT_EQ(whole, "abcdefgh");
    char enough[8];
    EXPECT_STREQ(BtSocketRecvString(server, enough, 8), "next");  // the next text is untouched
}

TEST_F(SocketTest, PeerClosingEarlyEndsTheFullReceiveWithWhatArrived) {
    // The plain receive gives what arrived before the close; the flag is cleared, not
    // set, and the error callback is not called.
    BtSocketSetErrorCallback(countingCallback, 77);
    sendRaw(client, "abc");
    shutdown(client, SHUT_WR);
    char buffer[8];
    BtSocketSetFailed(1);
    EXPECT_EQ(BtSocketRecvAll(server, buffer, 8), 3);
    EXPECT_EQ(memcmp(buffer, "abc", 3), 0);
    EXPECT_EQ(BtSocketFailed(), 0);
    // Nothing at all before the end: 0 bytes, still no failure.
    BtSocketSetFailed(1);
    EXPECT_EQ(BtSocketRecvAll(server, buffer, 8), 0);
    EXPECT_EQ(BtSocketFailed(), 0);
    // The same under the alarm: the close ends the receive at once, and the alarm is
    // disarmed afterwards.
    BtSocketSetAlarmSeconds(5);
    EXPECT_EQ(BtSocketRecvAllTimed(server, buffer, 8), 0);
    EXPECT_EQ(BtSocketFailed(), 0);
    EXPECT_EQ(alarm(0), 0u);
    EXPECT_EQ(g_callbackCalls, 0);
}

TEST_F(SocketTest, TypedValueCutShortByTheClosingPeerIsAFailure) {
    // Each receiver, given what a peer sent before closing (a part of the value, or
    // nothing), fails: failure flag set, its failure result, and no error callback.
    struct Case {
        const char* what;
        std::string sent;
        std::function<bool(int)> receiveFails;  // true when the receiver gave its failure result
    } cases[] = {
        {"byte, nothing sent", "", [](int s) { return BtSocketRecvByte(s) == -1; }},
        {"int16, one byte of two", bytes({0x01}), [](int s) { return BtSocketRecvInt16(s) == -1; }},
        {"int16, nothing sent", "", [](int s) { return BtSocketRecvInt16(s) == -1; }},
        {"int32, three bytes of four", bytes({1, 2, 3}), [](int s) { return BtSocketRecvInt32(s) == -1; }},
        {"string without its NUL", "partial",
         [](int s) {
             char buffer[32];
             return BtSocketRecvString(s, buffer, sizeof buffer) == nullptr;
         }},
        {"string, nothing sent", "",
         [](int s) {
             char buffer[32];
             return BtSocketRecvString(s, buffer, sizeof buffer) == nullptr;
         }},
        // "1.5" announced, "1." sent: a value that would parse must not be taken.
        {"float, text cut short", bytes({0, 3}) + "1.", [](int s) { return BtSocketRecvFloat(s) == -1.0f; }},
        {"float, length cut short", bytes({0}), [](int s) { return BtSocketRecvFloat(s) == -1.0f; }},
        {"float, nothing sent", "", [](int s) { return BtSocketRecvFloat(s) == -1.0f; }},
        {"skip", std::string(10, 'x'), [](int s) { return !BtSocketSkip(s, 20); }},
    };
    BtSocketSetErrorCallback(countingCallback, 5);
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        if (!c.sent.empty()) sendRaw(pair[0], c.sent);
        shutdown(pair[0], SHUT_WR);
        BtSocketSetFailed(0);
        EXPECT_TRUE(c.receiveFails(pair[1]));
        EXPECT_EQ(BtSocketFailed(), 1);
        close(pair[0]);
        close(pair[1]);
    }
    EXPECT_EQ(g_callbackCalls, 0);
}

TEST_F(SocketTest, WholeValuesBeforeTheCloseStillArrive) {
    // The close only refuses the value it cut: everything whole before it is read as sent.
    BtSocketSendByte(client, 7);
    BtSocketSendString(client, "ok");
    BtSocketSendFloat(client, 2.5f);
    sendRaw(client, bytes({0x12}));
    shutdown(client, SHUT_WR);
    EXPECT_EQ(BtSocketRecvByte(server), 7);
    char buffer[8];
    EXPECT_STREQ(BtSocketRecvString(server, buffer, sizeof buffer), "ok");
    EXPECT_EQ(BtSocketRecvFloat(server), 2.5f);
    EXPECT_EQ(BtSocketFailed(), 0);
    EXPECT_EQ(BtSocketRecvInt16(server), -1);
    EXPECT_EQ(BtSocketFailed(), 1);
}

TEST_F(SocketTest, FullReceiveOfCompleteDataClearsTheFlag) {
    sendRaw(client, "0123456789");
    BtSocketSetFailed(1);
    char buffer[10];
    EXPECT_EQ(BtSocketRecvAll(server, buffer, 10), 10);
    EXPECT_EQ(BtSocketFailed(), 0);
    EXPECT_EQ(BtSocketRecvAll(server, buffer, 0), 0);
}

TEST_F(SocketTest, SkipDiscardsInChunks) {
    sendRaw(client, std::string(3000, 'x'));
    BtSocketSendInt32(client, 99);
    EXPECT_TRUE(BtSocketSkip(server, 3000));
    EXPECT_EQ(BtSocketRecvInt32(server), 99);
    shutdown(client, SHUT_WR);
    EXPECT_FALSE(BtSocketSkip(server, 10));
    EXPECT_EQ(BtSocketFailed(), 1);
}

TEST_F(SocketTest, SendToAClosedPeerFails) {
    BtSocketSetErrorCallback(countingCallback, 5);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    close(pair[1]);
    // MSG_NOSIGNAL: EPIPE instead of a signal that would end the test program.
    EXPECT_EQ(BtSocketSendInt32(pair[0], 1), -1);
    EXPECT_EQ(BtSocketFailed(), 1);
    EXPECT_EQ(g_callbackCalls, 1);
    // The NUL must not be sent after a failed text, nor clear the flag.
    BtSocketSetFailed(0);
    EXPECT_EQ(BtSocketSendString(pair[0], "abc"), -1);
    EXPECT_EQ(BtSocketFailed(), 1);
    EXPECT_EQ(g_callbackCalls, 2);
    BtSocketSetFailed(0);
    EXPECT_EQ(BtSocketSendFloat(pair[0], 2.0f), -1);
    EXPECT_EQ(BtSocketFailed(), 1);
    EXPECT_EQ(g_callbackCalls, 3);
    testing::internal::CaptureStderr();
    EXPECT_EQ(BtSocketSendSome(pair[0], "a", 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("send: ") + strerror(EPIPE) + "\n");
    close(pair[0]);
}

TEST_F(SocketTest, SomeTransfersOnNonBlockingSockets) {
    BtMakeNonBlocking(server);
    char buffer[16];
    EXPECT_EQ(BtSocketRecvSome(server, buffer, sizeof buffer), 0);  // nothing there yet
    EXPECT_EQ(BtSocketSendSome(client, "hello", 5), 5);
    ASSERT_EQ(BtSocketWaitReadable(server, 5, 0), 1);
    EXPECT_EQ(BtSocketRecvSome(server, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    shutdown(client, SHUT_WR);
    ASSERT_EQ(BtSocketWaitReadable(server, 5, 0), 1);
    EXPECT_EQ(BtSocketRecvSome(server, buffer, sizeof buffer), -1);  // the peer closed
}

namespace {
volatile sig_atomic_t g_programAlarms = 0;
}  // namespace

// An alarm the program had set outlives the bounded receive: it is put back with the time
// it has left, and one that fell due meanwhile goes off once the receive is over.
TEST_F(SocketTest, ProgramsAlarmOutlivesTheBoundedReceive) {
    struct sigaction mine = {};
    mine.sa_handler = [](int) { g_programAlarms = g_programAlarms + 1; };
    struct sigaction before;
    ASSERT_EQ(sigaction(SIGALRM, &mine, &before), 0);
    g_programAlarms = 0;
    char buffer[4];

    alarm(100);
    BtSocketSetAlarmSeconds(5);
    sendRaw(client, bytes({1, 2, 3, 4}));
    EXPECT_EQ(BtSocketRecvAllTimed(server, buffer, 4), 4);
    const unsigned left = alarm(0);
    EXPECT_GE(left, 95u);
    EXPECT_LE(left, 100u);

    alarm(1);
    BtSocketSetAlarmSeconds(2);
    EXPECT_EQ(BtSocketRecvAllTimed(server, buffer, 4), -1);  // the peer says nothing
    EXPECT_EQ(g_programAlarms, 1);
    EXPECT_EQ(alarm(0), 0u);

    BtSocketSetAlarmSeconds(0);
    sigaction(SIGALRM, &before, nullptr);
}

TEST_F(SocketTest, SilentPeerTimesOutUnderTheAlarm) {
    struct sigaction mine = {};
    mine.sa_handler = [](int) {};
    mine.sa_flags = SA_RESTART;
    struct sigaction before;
    ASSERT_EQ(sigaction(SIGALRM, &mine, &before), 0);

    BtSocketSetAlarmSeconds(1);
    int seconds = 0;
    EXPECT_EQ(BtSocketAlarmSeconds(&seconds), 1);
    EXPECT_EQ(seconds, 1);
    BtSocketSetErrorCallback(countingCallback, 3);
    char buffer[4];
    EXPECT_EQ(BtSocketRecvAllTimed(server, buffer, 4), -1);
    EXPECT_EQ(BtSocketFailed(), 1);
    EXPECT_EQ(g_callbackCalls, 1);

    struct sigaction after;
    sigaction(SIGALRM, &before, &after);
    EXPECT_EQ(after.sa_handler, mine.sa_handler);
    EXPECT_TRUE(after.sa_flags & SA_RESTART);
    EXPECT_EQ(alarm(0), 0u);  // disarmed

    // With data waiting, the bounded receive succeeds and leaves the flag clear.
    sendRaw(client, bytes({0, 0, 0, 9}));
    EXPECT_EQ(BtSocketRecvInt32(server), 9);
    EXPECT_EQ(BtSocketFailed(), 0);
}

TEST_F(SocketTest, SilentPeerTimesOutUnderTheReceiveTimeout) {
    ASSERT_EQ(SetSocketTimeout(server, 3.5f), 0);
    int timedOut = 7;
    char buffer[4];
    EXPECT_EQ(BtSocketRecvAllWithTimeout(server, buffer, 4, &timedOut, 0.2f), -1);
    EXPECT_EQ(timedOut, 1);
    EXPECT_EQ(BtSocketGetTimeout(server), 3.5f);
    EXPECT_EQ(BtSocketRecvWithTimeout(server, buffer, 4, 0.1f), -1);
    EXPECT_EQ(BtSocketGetTimeout(server), 3.5f);

    // Two of four bytes, then silence: the count that arrived.
    sendRaw(client, "ab");
    EXPECT_EQ(BtSocketRecvAllWithTimeout(server, buffer, 4, &timedOut, 0.2f), 2);
    EXPECT_EQ(timedOut, 1);
    sendRaw(client, "cd");
    EXPECT_EQ(BtSocketRecvAllWithTimeout(server, buffer, 2, &timedOut, 0.2f), 2);
    EXPECT_EQ(timedOut, 0);
    sendRaw(client, "e");
    EXPECT_EQ(BtSocketRecvWithTimeout(server, buffer, 4, 1.0f), 1);
}

TEST_F(SocketTest, ReceiveTimeoutSplitsWholeAndMicroseconds) {
    ASSERT_EQ(SetSocketTimeout(server, 2.25f), 0);
    timeval tv = {};
    socklen_t len = sizeof tv;
    ASSERT_EQ(getsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &tv, &len), 0);
    // The kernel keeps the time-out in clock ticks and may round it up a little.
    EXPECT_EQ(tv.tv_sec, 2);
    EXPECT_GE(tv.tv_usec, 250000);
    EXPECT_LT(tv.tv_usec, 270000);
    EXPECT_NEAR(BtSocketGetTimeout(server), 2.25f, 0.02f);
    testing::internal::CaptureStderr();
    EXPECT_NE(SetSocketTimeout(-1, 1.0f), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("SetSocketTimeout: setsockopt: ") + strerror(EBADF) + "\n");
}

TEST_F(SocketTest, WaitingForReadableSockets) {
    int socks[2] = {server, client};
    int ready[2] = {-1, -1};
    EXPECT_EQ(BtSocketWaitReadableSet(socks, ready, 2, 0, 0), 0);
    EXPECT_EQ(ready[0], 0);
    EXPECT_EQ(ready[1], 0);
    EXPECT_EQ(BtSocketWaitReadableSet(socks, ready, 2, 0, 20000), 0);  // a short real wait
    sendRaw(client, "x");
    EXPECT_EQ(BtSocketWaitReadableSet(socks, ready, 2, 5, 0), 1);
    EXPECT_EQ(ready[0], 1);
    EXPECT_EQ(ready[1], 0);
    EXPECT_EQ(BtSocketWaitAnyReadable(socks, 2, -1, 0), 1);  // no time-out: data is there
    EXPECT_EQ(BtSocketPollReadable(server), 1);
    EXPECT_EQ(BtSocketPollReadable(client), 0);
    EXPECT_EQ(BtSocketPollWritable(client), 1);
    EXPECT_EQ(BtSocketWaitWritable(client, 1, 0), 1);
    EXPECT_EQ(BtSocketPollException(server), 0);

    // A descriptor that is not open fails at once.
    int spare = dup(server);
    close(spare);
    int bad[2] = {server, spare};
    errno = 0;
    EXPECT_EQ(BtSocketWaitReadableSet(bad, ready, 2, 5, 0), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(BtSocketPollWritable(spare), -1);
}

TEST_F(SocketTest, WaitingTakesDescriptorsAboveTheSelectLimit) {
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit saved = limit;
    if (limit.rlim_cur < 2100 && limit.rlim_max >= 2100) {
        limit.rlim_cur = 2100;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    int high = fcntl(server, F_DUPFD_CLOEXEC, 2000);
    if (high < 0) {
        setrlimit(RLIMIT_NOFILE, &saved);
        GTEST_SKIP() << "no descriptor above 2000 available";
    }
    EXPECT_EQ(BtSocketPollReadable(high), 0);
    sendRaw(client, "x");
    int ready = -1;
    EXPECT_EQ(BtSocketWaitReadableSet(&high, &ready, 1, 5, 0), 1);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(BtSocketPollWritable(high), 1);
    close(high);
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(SocketTest, AcceptIfReadyOnlyWithAWaitingConnection) {
    EXPECT_EQ(BtSocketAcceptIfReady(listener), -1);
    sockaddr_in a = {};
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    int second = BtSocketCreate();
    ASSERT_TRUE(BtSocketConnect(second, "127.0.0.1", ntohs(a.sin_port)));
    ASSERT_EQ(BtSocketWaitReadable(listener, 5, 0), 1);
    int accepted = BtSocketAcceptIfReady(listener);
    EXPECT_GE(accepted, 0);
    close(accepted);
    close(second);
}

TEST_F(SocketTest, DescriptorModes) {
    EXPECT_FALSE(BtIsNonBlocking(server));
    EXPECT_EQ(BtMakeNonBlocking(server), 0);
    EXPECT_TRUE(BtIsNonBlocking(server));
    // Synchronous writes join the flags already set.
    EXPECT_EQ(BtSetSyncWrites(server), 0);
    EXPECT_TRUE(BtIsNonBlocking(server));
    EXPECT_EQ(BtMakeBlocking(server), 0);
    EXPECT_FALSE(BtIsNonBlocking(server));

    int pipefd[2];
    ASSERT_EQ(pipe2(pipefd, O_NONBLOCK), 0);
    int before = fcntl(pipefd[1], F_GETFL);
    EXPECT_EQ(BtSetSyncWrites(pipefd[1]), 0);
    EXPECT_EQ(fcntl(pipefd[1], F_GETFL) & before, before);
    close(pipefd[0]);
    close(pipefd[1]);
}

// An accepted connection is not inherited by a program the host starts: when the host
// closes its end, the peer sees the end at once, while that program still runs.
TEST_F(SocketTest, AcceptedConnectionsAreNotInherited) {
    EXPECT_TRUE(fcntl(server, F_GETFD) & FD_CLOEXEC);
    std::thread program([] { EXPECT_EQ(system("sleep 2"), 0); });
    // Time for the shell to have started.
    usleep(300000);
    close(server);
    server = -1;
    pollfd p = {client, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 1000), 1) << "the peer saw no end while the program ran";
    char byte;
    EXPECT_EQ(recv(client, &byte, 1, MSG_DONTWAIT), 0);
    program.join();

    int second = BtSocketCreate();
    int port = BtSocketGetSockPort(listener);
    ASSERT_TRUE(BtSocketConnect(second, "127.0.0.1", port));
    ASSERT_EQ(BtSocketWaitReadable(listener, 5, 0), 1);
    int accepted = BtSocketAcceptIfReady(listener);
    ASSERT_GE(accepted, 0);
    EXPECT_TRUE(fcntl(accepted, F_GETFD) & FD_CLOEXEC);
    close(accepted);
    close(second);
}

TEST_F(SocketTest, SocketOptions) {
    int value = 0;
    socklen_t len = sizeof value;
    EXPECT_EQ(BtSocketSetNoDelay(client, 1), 0);
    getsockopt(client, IPPROTO_TCP, TCP_NODELAY, &value, &len);
    EXPECT_NE(value, 0);
    EXPECT_EQ(BtSocketSetReuseAddress(client, 1), 0);
    getsockopt(client, SOL_SOCKET, SO_REUSEADDR, &value, &len);
    EXPECT_NE(value, 0);
    EXPECT_EQ(BtSocketGetError(client), 0);
    int fdFlags = fcntl(client, F_GETFD);
    EXPECT_TRUE(fdFlags & FD_CLOEXEC);
}

TEST_F(SocketTest, RefusedConnectionShowsInThePendingError) {
    int port = 0;
    int gone = loopbackListener(&port);
    ASSERT_GE(gone, 0);
    close(gone);  // nothing listens on that port any more
    int s = BtSocketCreate();
    BtMakeNonBlocking(s);
    if (BtSocketConnect(s, "127.0.0.1", port)) {
        ASSERT_EQ(BtSocketWaitWritable(s, 5, 0), 1);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(BtSocketConnectionWasRefused(s));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "BtSocketConnectionWasRefused: socket_error=111\n");
    } else {
        EXPECT_EQ(errno, ECONNREFUSED);
    }
    close(s);
}

TEST_F(SocketTest, AbortiveCloseResetsThePeer) {
    sendRaw(server, "unsent data is dropped");
    EXPECT_EQ(BtSocketClose(client), 0);
    client = -1;
    ASSERT_EQ(BtSocketWaitReadable(server, 5, 0), 1);
    char buffer[8];
    testing::internal::CaptureStderr();
    EXPECT_EQ(BtSocketRecvSome(server, buffer, sizeof buffer), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("recv: ") + strerror(ECONNRESET) + "\n");
}

TEST_F(SocketTest, ShutdownWriteEndsThePeersInput) {
    EXPECT_EQ(BtSocketShutdownWrite(client), 0);
    EXPECT_EQ(readToEnd(server), "");
    EXPECT_EQ(BtCloseDescriptor(client), 0);
    client = -1;
}

TEST_F(SocketTest, AddressTexts) {
    char text[17];
    EXPECT_STREQ(BtSocketGetLocalAddress(client, text), "127.0.0.1");
    EXPECT_STREQ(BtSocketGetRemoteAddress(server, text), "127.0.0.1");
    sockaddr_in a = {};
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    EXPECT_EQ(BtSocketGetSockPort(listener), ntohs(a.sin_port));
    EXPECT_GT(BtSocketGetSockPort(listener), 0);

    sockaddr_in six = {};
    six.sin_family = AF_INET6;
    testing::internal::CaptureStderr();
    EXPECT_EQ(BtSocketGetPeerName(reinterpret_cast<sockaddr*>(&six), text), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "BtSocketGetPeerName: unknown family\n");

    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(BtSocketGetSockPort(pair[0]), 0);
    EXPECT_EQ(BtSocketGetLocalAddress(pair[0], text), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "BtSocketGetSockPort: unknown family\nBtSocketGetPeerName: unknown family\n");
    close(pair[0]);
    close(pair[1]);
    EXPECT_EQ(BtSocketGetRemoteAddress(-1, text), nullptr);
}

TEST_F(SocketTest, NumericHostsResolveWithoutTheNetwork) {
    // Dotted numbers are parsed locally; no look-up leaves the machine.
    char text[17];
    EXPECT_TRUE(BtResolveHostAddress(text, "127.0.0.1"));
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_TRUE(BtResolveHostAddress(text, "192.168.200.255"));
    EXPECT_STREQ(text, "192.168.200.255");  // bytes above 127 stay positive
    sockaddr_in a;
    memset(&a, 0xab, sizeof a);
    ASSERT_TRUE(BtMakeSocketAddress(&a, "127.0.0.1", 4321));
    EXPECT_EQ(a.sin_family, AF_INET);
    EXPECT_EQ(ntohs(a.sin_port), 4321);
    EXPECT_EQ(ntohl(a.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(a.sin_zero[0], 0);
}

TEST_F(SocketTest, HostErrorTextFitsTheBuffer) {
    h_errno = HOST_NOT_FOUND;
    std::string full = hstrerror(HOST_NOT_FOUND);
    char big[128];
    BtHostErrorText(big, sizeof big);
    EXPECT_EQ(big, full);
    char small[6];
    memset(small, '#', sizeof small);
    BtHostErrorText(small, sizeof small);
    EXPECT_EQ(std::string(small), full.substr(0, 5));
}

TEST_F(SocketTest, ReceiveTimeStamps) {
    char buffer[8];
    double stamp = 0;
    sendRaw(client, "a");
    ASSERT_EQ(BtSocketWaitReadable(server, 5, 0), 1);
    EXPECT_EQ(BtSocketRecvWithTimestamp(server, buffer, sizeof buffer, &stamp), 1);
    EXPECT_EQ(stamp, -1.0);  // stamps were not asked for

    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
    EXPECT_EQ(BtSocketSetTimestamps(pair[1], 1), 0);
    timeval now;
    gettimeofday(&now, nullptr);
    ASSERT_EQ(send(pair[0], "abc", 3, 0), 3);
    EXPECT_EQ(BtSocketRecvWithTimestamp(pair[1], buffer, sizeof buffer, &stamp), 3);
    double t = now.tv_sec + now.tv_usec / 1e6;
    EXPECT_GE(stamp, t - 1.0);
    EXPECT_LE(stamp, t + 60.0);
    close(pair[0]);
    close(pair[1]);
    EXPECT_EQ(BtSocketRecvWithTimestamp(-1, buffer, sizeof buffer, &stamp), -1);
    EXPECT_EQ(stamp, -1.0);
}

// ---- in a network namespace of its own ----

// Runs body in a child process that has its own network namespace with only the
// loopback interface, up. Skips when the namespace cannot be made.
void runIsolated(const std::function<int()>& body) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0) _exit(77);
        int s = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq req = {};
        strcpy(req.ifr_name, "lo");
        if (s < 0 || ioctl(s, SIOCGIFFLAGS, &req) != 0) _exit(77);
        req.ifr_flags = static_cast<short>(req.ifr_flags | IFF_UP);
        if (ioctl(s, SIOCSIFFLAGS, &req) != 0) _exit(77);
        close(s);
        alarm(20);  // the child never outlives a stuck call by long
        _exit(body());
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace available";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "first failed check in the child";
}

TEST(SocketIsolated, ServerOnAnyAddressAcceptsALoopbackClient) {
    runIsolated([]() -> int {
        int server = BtSocketCreateServerReuse(0, 4);
        if (server < 0) return 1;
        int port = BtSocketGetSockPort(server);
        if (port <= 0) return 2;
        int c = BtSocketCreate();
        if (!BtSocketConnect(c, "127.0.0.1", port)) return 3;
        int a = BtSocketAccept(server);
        if (a < 0) return 4;
        if (BtSocketSendInt32(c, 0x0a0b0c0d) != 4) return 5;
        if (BtSocketRecvInt32(a) != 0x0a0b0c0d) return 6;
        // The port is taken: a second server fails and leaves no descriptor behind.
        int probe = dup(0);
        close(probe);
        if (BtSocketCreateServerNoReuse(port, 4) != -1) return 7;
        int next = dup(0);
        close(next);
        if (next != probe) return 8;
        if (BtSocketBind(BtSocketCreate(), 0) < 0) return 9;
        BtSocketClose(a);
        BtSocketClose(c);
        BtSocketClose(server);
        return 0;
    });
}

TEST(SocketIsolated, UnknownHostGivesFalseWithoutConnecting) {
    runIsolated([]() -> int {
        int s = BtSocketCreate();
        if (BtSocketConnect(s, "no-such-host.invalid", 80)) return 1;
        // Not even attempted: the socket is still unconnected.
        if (BtSocketGetError(s) != 0) return 2;
        sockaddr_in peer;
        socklen_t len = sizeof peer;
        if (getpeername(s, reinterpret_cast<sockaddr*>(&peer), &len) == 0 || errno != ENOTCONN) return 3;
        char text[17];
        if (BtResolveHostAddress(text, "no-such-host.invalid")) return 4;
        return 0;
    });
}

}  // namespace
