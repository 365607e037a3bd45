// A live capture stream as a studio runs one: a server thread sends frames (a frame number
// counted from its timecode, a channel count, the channel values and the take's name) with
// the socket helpers, and a client receives them with a time limit while the host program's
// own 25 Hz timer ticks through a handler without SA_RESTART. The peer is slow, stalls
// between frames and in the middle of one, or closes mid-frame; a host that arms its own
// watchdog alarm with BtSocketAlarmHandler ends a stalled receive and goes on receiving.
// Every case runs in a child process, since it changes process-wide signal state.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/socket.h"
#include "toolkit/tests/scratch_test_util.h"
#include "toolkit/tests/test_child.h"

namespace capturejob {

constexpr int kFirstFrame = 86400;  // 01:00:00:00 at 24 frames a second
constexpr int kChannels = 6;

volatile sig_atomic_t g_captureTicks = 0;
void captureTick(int) {
    g_captureTicks = g_captureTicks + 1;
}

long captureNowMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000L + now.tv_nsec / 1000000L;
}

void capturePause(long ms) {
    timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

float channelValue(int frame, int channel) {
    return static_cast<float>(frame - kFirstFrame) * 0.5f + static_cast<float>(channel) * 0.25f;
}

// The capture server's end: frames sent one after another through the library's senders.
struct CaptureServer {
    int sock = -1;

    bool sendHeader(int frame) {
        return BtSocketSendInt32(sock, frame) == 4 && BtSocketSendInt16(sock, kChannels) == 2;
    }
    bool sendChannels(int frame, int from, int to) {
        for (int c = from; c < to; ++c)
            if (BtSocketSendFloat(sock, channelValue(frame, c)) <= 0) return false;
        return true;
    }
    bool sendFrame(int frame) {
        return sendHeader(frame) && sendChannels(frame, 0, kChannels) && BtSocketSendString(sock, "take_07") == 1;
    }
};

// One frame as the client receives it; `why` says what was wrong, empty when it is whole.
struct ReceivedFrame {
    int number = -1;
    std::string why;
};

ReceivedFrame receiveFrame(int sock) {
    ReceivedFrame f;
    BtSocketSetFailed(0);
    f.number = BtSocketRecvInt32(sock);
    if (BtSocketFailed()) {
        f.why = "no frame number";
        return f;
    }
    int count = BtSocketRecvInt16(sock);
    if (BtSocketFailed() || count != kChannels) {
        f.why = "channel count " + std::to_string(count);
        return f;
    }
    for (int c = 0; c < count; ++c) {
        float v = BtSocketRecvFloat(sock);
        if (BtSocketFailed() || v != channelValue(f.number, c)) {
            f.why = "channel " + std::to_string(c) + " gave " + std::to_string(v);
            return f;
        }
    }
    char name[32];
    if (BtSocketRecvString(sock, name, sizeof name) == nullptr || std::string(name) != "take_07") f.why = "take name";
    return f;
}

// A connected pair on loopback: the server's end accepted through the library.
bool capturePair(int* client, int* server) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 2) != 0)
        return false;
    const int port = BtSocketGetSockPort(listener);
    *client = BtSocketCreate();
    bool ok = *client >= 0 && BtSocketConnect(*client, "127.0.0.1", port);
    *server = ok ? BtSocketAccept(listener) : -1;
    close(listener);
    return ok && *server >= 0;
}

// The host's 25 Hz timer, its handler without SA_RESTART (sigaction's default).
void startHostTimer() {
    struct sigaction tick = {};
    tick.sa_handler = captureTick;
    sigemptyset(&tick.sa_mask);
    sigaction(SIGALRM, &tick, nullptr);
    itimerval every = {{0, 40000}, {0, 40000}};
    setitimer(ITIMER_REAL, &every, nullptr);
}

// "" when the host's timer is still as the host set it and still ticks.
std::string hostTimerChanged() {
    struct sigaction now;
    sigaction(SIGALRM, nullptr, &now);
    if (now.sa_handler != captureTick) return "the host's SIGALRM handler was replaced";
    itimerval left;
    getitimer(ITIMER_REAL, &left);
    if (left.it_interval.tv_sec != 0 || left.it_interval.tv_usec != 40000) return "the host's timer was changed";
    const int before = g_captureTicks;
    capturePause(200);
    return g_captureTicks - before >= 2 ? "" : "the host's timer stopped";
}

int runCapture(const std::string& whyPath, const std::function<std::string()>& job, std::string* why) {
    int status = tktest::inChild(
        [&] {
            std::string w = job();
            if (!w.empty()) tktest::writeFile(whyPath, w);
            return w.empty() ? 0 : 1;
        },
        40);
    *why = TestReadFile(whyPath);
    if (status == -1 && why->empty()) *why = "the case did not end within 40 s";
    return status;
}

class LiveCaptureStream : public tktest::ScratchDirTest {
protected:
    LiveCaptureStream() : ScratchDirTest("live_capture") {}
    int run(const std::function<std::string()>& job, std::string* why) { return runCapture(at("why"), job, why); }
};


// A slow peer (a frame every 30 ms) under a 1 s limit: every frame arrives whole and in
// order, on the main thread and on a worker thread, and the host's timer ticks on.
TEST_F(LiveCaptureStream, SlowPeerDeliversEveryFrame) {
    std::string why;
    int status = run(
        [] {
            startHostTimer();
            for (bool worker : {false, true}) {
                int client, server;
                if (!capturePair(&client, &server)) return std::string("no connection");
                std::thread peer([server] {
                    CaptureServer s{server};
                    for (int f = kFirstFrame; f < kFirstFrame + 20; ++f) {
                        capturePause(30);
                        if (!s.sendFrame(f)) return;
                    }
                });
                std::string got;
                auto receive = [&] {
                    BtSocketSetAlarmSeconds(1);
                    for (int f = kFirstFrame; f < kFirstFrame + 20 && got.empty(); ++f) {
                        ReceivedFrame r = receiveFrame(client);
                        if (!r.why.empty() || r.number != f)
                            got = "frame " + std::to_string(f) + ": " + r.why + " " + std::to_string(r.number);
                    }
                    BtSocketSetAlarmSeconds(0);
                };
                if (worker) {
                    std::thread t(receive);
                    t.join();
                } else {
                    receive();
                }
                peer.join();
                close(client);
                close(server);
                if (!got.empty()) return std::string(worker ? "worker: " : "main: ") + got;
            }
            return hostTimerChanged();
        },
        &why);
    EXPECT_EQ(status, 0) << why;
}

// A peer that stalls for longer than the limit, between frames and inside one: the
// receive waiting gives up at the limit, having taken nothing off the connection, and once
// the peer goes on, what it sends after the stall arrives as sent.
TEST_F(LiveCaptureStream, StalledPeerEndsTheReceiveAtItsLimit) {
    std::string why;
    int status = run(
        [] {
            startHostTimer();
            int client, server;
            if (!capturePair(&client, &server)) return std::string("no connection");
            std::thread peer([server] {
                CaptureServer s{server};
                s.sendFrame(kFirstFrame);
                capturePause(1800);
                s.sendFrame(kFirstFrame + 1);
                s.sendHeader(kFirstFrame + 2);
                s.sendChannels(kFirstFrame + 2, 0, 3);
                capturePause(1800);
                s.sendChannels(kFirstFrame + 2, 3, kChannels);
                BtSocketSendString(s.sock, "take_07");
            });
            BtSocketSetAlarmSeconds(1);
            std::string got;
            if (receiveFrame(client).number != kFirstFrame) got = "the first frame did not arrive";
            long start = captureNowMs();
            ReceivedFrame stalled = receiveFrame(client);
            const long took = captureNowMs() - start;
            if (got.empty() && (stalled.why != "no frame number" || took < 900 || took > 1700))
                got = "the stalled receive gave '" + stalled.why + "' after " + std::to_string(took) + " ms";
            ReceivedFrame after = receiveFrame(client);
            if (got.empty() && (!after.why.empty() || after.number != kFirstFrame + 1))
                got = "the frame after the stall: " + after.why;
            // Inside a frame: the fourth channel's receive gives up, and the value comes
            // whole with the next receive once the peer goes on.
            if (got.empty() && BtSocketRecvInt32(client) != kFirstFrame + 2) got = "no third frame";
            if (got.empty() && BtSocketRecvInt16(client) != kChannels) got = "no channel count";
            for (int c = 0; c < 3 && got.empty(); ++c)
                if (BtSocketRecvFloat(client) != channelValue(kFirstFrame + 2, c)) got = "a channel before the stall";
            start = captureNowMs();
            float cut = BtSocketRecvFloat(client);
            const long cutTook = captureNowMs() - start;
            if (got.empty() && (cut != -1.0f || !BtSocketFailed() || cutTook < 900 || cutTook > 1700))
                got = "the stalled channel gave " + std::to_string(cut) + " after " + std::to_string(cutTook) + " ms";
            for (int c = 3; c < kChannels && got.empty(); ++c) {
                float v = BtSocketRecvFloat(client);
                if (BtSocketFailed() || v != channelValue(kFirstFrame + 2, c))
                    got = "channel " + std::to_string(c) + " after the stall gave " + std::to_string(v);
            }
            peer.join();
            BtSocketSetAlarmSeconds(0);
            close(client);
            close(server);
            return got.empty() ? hostTimerChanged() : got;
        },
        &why);
    EXPECT_EQ(status, 0) << why;
}

// A peer that closes in the middle of a frame: the value it cut is refused (the failure
// flag set, no value taken), nothing waits for the limit, and the receives after it fail at
// once.
TEST_F(LiveCaptureStream, PeerClosingMidFrameRefusesTheCutValue) {
    std::string why;
    int status = run(
        [] {
            startHostTimer();
            int client, server;
            if (!capturePair(&client, &server)) return std::string("no connection");
            CaptureServer s{server};
            s.sendFrame(kFirstFrame);
            s.sendHeader(kFirstFrame + 1);
            s.sendChannels(kFirstFrame + 1, 0, 2);
            // Half of the third channel: its length and one character of its text.
            const unsigned char half[3] = {0, 3, '1'};
            send(server, half, sizeof half, MSG_NOSIGNAL);
            close(server);
            BtSocketSetAlarmSeconds(5);
            std::string got;
            if (receiveFrame(client).number != kFirstFrame) got = "the whole frame did not arrive";
            long start = captureNowMs();
            ReceivedFrame cut = receiveFrame(client);
            if (got.empty() && cut.why != "channel 2 gave -1.000000") got = "the cut frame gave '" + cut.why + "'";
            ReceivedFrame next = receiveFrame(client);
            if (got.empty() && next.why != "no frame number") got = "after the close: '" + next.why + "'";
            if (got.empty() && captureNowMs() - start > 1000) got = "the closed connection was waited on";
            BtSocketSetAlarmSeconds(0);
            close(client);
            return got.empty() ? hostTimerChanged() : got;
        },
        &why);
    EXPECT_EQ(status, 0) << why;
}

// A host that bounds its receives with a watchdog alarm of its own, its SIGALRM handled by
// BtSocketAlarmHandler, and sets no library limit: the alarm ends the stalled receive, and
// the frames that come afterwards are received as sent: the alarm ends one receive, not
// every receive after it, and loses no frame.
TEST_F(LiveCaptureStream, HostsOwnAlarmEndsOnlyTheReceiveItCut) {
    std::string why;
    int status = run(
        [] {
            struct sigaction watchdog = {};
            watchdog.sa_handler = BtSocketAlarmHandler;
            sigemptyset(&watchdog.sa_mask);
            sigaction(SIGALRM, &watchdog, nullptr);
            int client, server;
            if (!capturePair(&client, &server)) return std::string("no connection");
            BtSocketSetAlarmSeconds(0);
            CaptureServer s{server};
            std::string got;
            alarm(1);
            long start = captureNowMs();
            ReceivedFrame stalled = receiveFrame(client);
            const long took = captureNowMs() - start;
            if (stalled.why != "no frame number" || took < 800 || took > 3000)
                got = "the watchdog's receive gave '" + stalled.why + "' after " + std::to_string(took) + " ms";
            for (int f = kFirstFrame; f < kFirstFrame + 3 && got.empty(); ++f) {
                s.sendFrame(f);
                ReceivedFrame r = receiveFrame(client);
                if (!r.why.empty() || r.number != f) got = "frame " + std::to_string(f) + " after the alarm: " + r.why;
            }
            // The watchdog armed again, and the frame comes before it goes off: the frame is
            // received, and the alarm that goes off later ends the next stalled receive.
            alarm(1);
            if (got.empty()) {
                s.sendFrame(kFirstFrame + 3);
                ReceivedFrame r = receiveFrame(client);
                if (!r.why.empty() || r.number != kFirstFrame + 3) got = "the frame under the watchdog: " + r.why;
            }
            if (got.empty() && receiveFrame(client).why != "no frame number")
                got = "the second watchdog did not end the stalled receive";
            // A watchdog that goes off between receives ends the next one before it takes
            // anything off the connection: the frame waiting there comes whole with the
            // receive after it.
            if (got.empty()) {
                alarm(1);
                capturePause(1300);
                s.sendFrame(kFirstFrame + 5);
                capturePause(100);
                BtSocketSetFailed(0);
                if (BtSocketRecvInt32(client) != -1 || !BtSocketFailed())
                    got = "a receive after the watchdog went off was not ended";
                ReceivedFrame r = receiveFrame(client);
                if (got.empty() && (!r.why.empty() || r.number != kFirstFrame + 5))
                    got = "the frame waiting when the watchdog went off: " + r.why;
            }
            // The same for the receives under a socket time-out, which the watchdog ends
            // before their own 5 s.
            struct Bounded {
                const char* what;
                std::function<int(int)> receive;
            } bounded[] = {
                {"one receive under a time-out",
                 [](int sock) {
                     char b[4];
                     return BtSocketRecvWithTimeout(sock, b, sizeof b, 5.0f);
                 }},
                {"a full receive under a time-out",
                 [](int sock) {
                     char b[4];
                     int timedOut = 0;
                     return BtSocketRecvAllWithTimeout(sock, b, sizeof b, &timedOut, 5.0f);
                 }},
            };
            for (const Bounded& b : bounded) {
                if (!got.empty()) break;
                alarm(1);
                start = captureNowMs();
                int r = b.receive(client);
                if (r > 0 || captureNowMs() - start > 3000) got = std::string(b.what) + " was not ended by the watchdog";
                s.sendFrame(kFirstFrame + 4);
                ReceivedFrame after = receiveFrame(client);
                if (got.empty() && (!after.why.empty() || after.number != kFirstFrame + 4))
                    got = std::string("the frame after ") + b.what + ": " + after.why;
            }
            alarm(0);
            close(client);
            close(server);
            return got;
        },
        &why);
    EXPECT_EQ(status, 0) << why;
}

}  // namespace capturejob
