// The toolkit inside a host program that keeps its own children, timers, threads and
// signals: a SIGCHLD handler that reaps every child, an interval timer and a watchdog
// alarm, blocked signals, handlers without SA_RESTART, calls from a worker thread. Each
// case runs in a child process, since it changes process-wide signal state; the jobs
// complete or fail for their own reasons, and the host's state is as the host set it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/app_dirs.h"
#include "toolkit/comp_stream.h"
#include "toolkit/file.h"
#include "toolkit/file_replace.h"
#include "toolkit/launch.h"
#include "toolkit/message_list.h"
#include "toolkit/socket.h"
#include "toolkit/tests/scratch_test_util.h"
#include "toolkit/tests/test_child.h"

namespace {

// ---- the host ----

volatile sig_atomic_t g_hostTicks = 0;
volatile sig_atomic_t g_hostReaped = 0;
volatile sig_atomic_t g_hostOwnChild = 0;
volatile sig_atomic_t g_hostOwnStatus = -1;
// When the host's watchdog alarm went off (monotonic milliseconds), 0 while it has not.
volatile long g_watchdogAt = 0;

long hostNowMs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000L + now.tv_nsec / 1000000L;
}

void hostTick(int) {
    g_hostTicks = g_hostTicks + 1;
}

void hostWatchdog(int) {
    g_watchdogAt = hostNowMs();
}

// As many toolkits do: every child that has ended is reaped here, whoever started it.
void hostReapEveryChild(int) {
    int saved = errno;
    int status;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        g_hostReaped = g_hostReaped + 1;
        if (pid == g_hostOwnChild) g_hostOwnStatus = status;
    }
    errno = saved;
}

enum class Chld { ReapRestart, ReapNoRestart, Default, Ignored };

const char* chldName(Chld c) {
    switch (c) {
        case Chld::ReapRestart:
            return "reaping handler, SA_RESTART";
        case Chld::ReapNoRestart:
            return "reaping handler without SA_RESTART";
        case Chld::Default:
            return "SIG_DFL";
        case Chld::Ignored:
            return "SIG_IGN";
    }
    return "";
}

// What a host sets up, and the check that it is still so.
struct Host {
    struct sigaction chld = {};
    struct sigaction alrm = {};
    sigset_t mask;
    bool timer = false;

    // SIGCHLD as given; with `timer` a 25 Hz SIGALRM timer whose handler has no
    // SA_RESTART; SIGUSR1 and SIGTERM blocked.
    void install(Chld c, bool withTimer) {
        chld.sa_handler = c == Chld::Default ? SIG_DFL : c == Chld::Ignored ? SIG_IGN : hostReapEveryChild;
        chld.sa_flags = c == Chld::ReapRestart ? (SA_RESTART | SA_NOCLDSTOP) : c == Chld::ReapNoRestart ? SA_NOCLDSTOP : 0;
        sigemptyset(&chld.sa_mask);
        sigaction(SIGCHLD, &chld, nullptr);
        alrm.sa_handler = hostTick;
        alrm.sa_flags = 0;
        sigemptyset(&alrm.sa_mask);
        sigaction(SIGALRM, &alrm, nullptr);
        sigemptyset(&mask);
        sigaddset(&mask, SIGUSR1);
        sigaddset(&mask, SIGTERM);
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        timer = withTimer;
        if (timer) {
            itimerval every = {{0, 40000}, {0, 40000}};
            setitimer(ITIMER_REAL, &every, nullptr);
        }
    }

    // "" when everything is as the host set it, else what changed.
    std::string changed() const {
        struct sigaction now;
        sigaction(SIGCHLD, nullptr, &now);
        if (now.sa_handler != chld.sa_handler || (now.sa_flags & (SA_RESTART | SA_NOCLDSTOP | SA_NOCLDWAIT)) !=
                                                      (chld.sa_flags & (SA_RESTART | SA_NOCLDSTOP | SA_NOCLDWAIT)))
            return "SIGCHLD disposition changed";
        sigaction(SIGALRM, nullptr, &now);
        if (now.sa_handler != alrm.sa_handler || (now.sa_flags & SA_RESTART)) return "SIGALRM disposition changed";
        sigset_t current;
        pthread_sigmask(SIG_SETMASK, nullptr, &current);
        for (int s = 1; s < 32; ++s)
            if (sigismember(&current, s) != sigismember(&mask, s)) return "signal mask changed at " + std::to_string(s);
        if (timer) {
            itimerval left;
            getitimer(ITIMER_REAL, &left);
            if (left.it_interval.tv_sec != 0 || left.it_interval.tv_usec != 40000) return "timer interval changed";
            if (left.it_value.tv_sec == 0 && left.it_value.tv_usec == 0) return "timer disarmed";
            // Still ticking: about 5 ticks in 200 ms.
            const int before = g_hostTicks;
            const long end = hostNowMs() + 200;
            while (hostNowMs() < end) {
                timespec pause = {0, 5000000};
                nanosleep(&pause, nullptr);
            }
            if (g_hostTicks - before < 2) return "timer does not tick";
        }
        return "";
    }
};

// A case in a child process: its failure text goes to `why` (empty when it passed).
struct ChildResult {
    int status = -1;
    std::string why;
};

ChildResult runCase(const std::string& scratch, const std::function<std::string()>& work, int seconds = 60) {
    const std::string whyPath = scratch + "/why";
    unlink(whyPath.c_str());
    ChildResult r;
    r.status = tktest::inChild(
        [&] {
            std::string why = work();
            if (!why.empty()) tktest::writeFile(whyPath, why);
            return why.empty() ? 0 : 1;
        },
        seconds);
    r.why = TestReadFile(whyPath);
    if (r.status == -1 && r.why.empty()) r.why = "the case did not end within " + std::to_string(seconds) + " s";
    return r;
}

// `job`, and the check that it left the calling thread's signal mask as it found it.
std::string jobKeepingTheMask(const std::function<std::string()>& job) {
    sigset_t before, after;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    std::string why = job();
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    for (int s = 1; why.empty() && s < 32; ++s)
        if (sigismember(&before, s) != sigismember(&after, s)) why = "the thread's signal mask changed";
    return why;
}

// `job` on the calling thread, then on one worker thread; the first failure.
std::string mainThenWorker(const std::function<std::string()>& job) {
    std::string why = jobKeepingTheMask(job);
    if (!why.empty()) return "main thread: " + why;
    std::thread worker([&] { why = jobKeepingTheMask(job); });
    worker.join();
    return why.empty() ? "" : "worker thread: " + why;
}

std::string messagesText() {
    std::string all;
    for (const std::string& m : tktest::messages(BtGlobalMessages)) all += m + " | ";
    return all;
}

// ---- the jobs ----

// Saves `text` compressed and reads it back.
std::string compressedRoundTrip(const std::string& path, const std::string& text) {
    BtGlobalMessages.clear();
    {
        BtCompOFStream out;
        out.open(path.c_str(), BtGlobalMessages);
        out << text;
        if (!out.close()) return "save of " + path + " failed: " + messagesText();
    }
    BtCompIFStream in;
    in.open(path.c_str(), BtGlobalMessages);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.close()) return "read of " + path + " failed: " + messagesText();
    if (back != text) return "read of " + path + " gave other text";
    if (BtGlobalMessages.head()) return "messages: " + messagesText();
    return "";
}

// A decompressor that fails is seen failing: its status is had, never taken for success.
std::string corruptReadFails(const std::string& path) {
    tktest::writeFile(path, "not compressed at all");
    BtGlobalMessages.clear();
    BtCompIFStream in;
    in.open(path.c_str(), BtGlobalMessages);
    std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool ok = in.close();
    std::string all = messagesText();
    BtGlobalMessages.clear();
    if (ok) return "a corrupt file read as sound";
    if (all.find("Unable to decompress file.") == std::string::npos) return "no decompress error: " + all;
    if (all.find("could not be had") != std::string::npos) return "the status was lost: " + all;
    return "";
}

// Two ends of a loopback TCP connection, made through the library (accept included).
bool connectedPair(int* client, int* server) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 4) != 0)
        return false;
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    *client = BtSocketCreate();
    bool ok = *client >= 0 && BtSocketConnect(*client, "127.0.0.1", ntohs(a.sin_port));
    *server = ok ? BtSocketAccept(listener) : -1;
    close(listener);
    return ok && *server >= 0;
}

double secondsSince(long startMs) {
    return static_cast<double>(hostNowMs() - startMs) / 1000.0;
}

// A receive with a time limit from a silent peer gives up at the limit.
std::string timedReceiveTimesOut(int limit) {
    int client, server;
    if (!connectedPair(&client, &server)) return "no connection";
    BtSocketSetAlarmSeconds(limit);
    BtSocketSetFailed(0);
    const long start = hostNowMs();
    int value = BtSocketRecvInt32(server);
    const double took = secondsSince(start);
    BtSocketSetAlarmSeconds(0);
    close(client);
    close(server);
    if (value != -1 || !BtSocketFailed()) return "a silent peer gave a value";
    if (took < limit - 0.1 || took > limit + 2.5) return "gave up after " + std::to_string(took) + " s";
    return "";
}

// A peer sending 20 frames, one every 30 ms; every frame arrives whole and in order.
std::string liveFramesArrive(int limit) {
    int client, server;
    if (!connectedPair(&client, &server)) return "no connection";
    BtSocketSetAlarmSeconds(limit);
    std::thread peer([client] {
        for (int i = 0; i < 20; ++i) {
            timespec pause = {0, 30000000};
            while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
            }
            unsigned char b[4] = {0, 0, 1, static_cast<unsigned char>(i)};
            send(client, b, 4, MSG_NOSIGNAL);
        }
    });
    std::string why;
    for (int i = 0; i < 20 && why.empty(); ++i) {
        int value = BtSocketRecvInt32(server);
        if (value != 256 + i) why = "frame " + std::to_string(i) + " gave " + std::to_string(value);
    }
    peer.join();
    BtSocketSetAlarmSeconds(0);
    close(client);
    close(server);
    return why;
}

// 4 MB sent on a blocking socket to a peer that reads slowly: every byte arrives.
std::string largeSendArrivesWhole() {
    int client, server;
    if (!connectedPair(&client, &server)) return "no connection";
    const unsigned size = 4u << 20;
    std::vector<char> data(size);
    for (unsigned i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7 + i / 4093);
    std::vector<char> got;
    std::thread reader([&] {
        std::vector<char> chunk(65536);
        for (;;) {
            ssize_t n = recv(server, chunk.data(), chunk.size(), 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got.insert(got.end(), chunk.data(), chunk.data() + n);
            timespec pause = {0, 3000000};
            while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
            }
        }
    });
    BtSocketSetFailed(0);
    int sent = BtSocketSendAll(client, data.data(), size);
    shutdown(client, SHUT_WR);
    reader.join();
    close(client);
    close(server);
    if (sent != static_cast<int>(size) || BtSocketFailed())
        return "sent " + std::to_string(sent) + " of " + std::to_string(size);
    if (got != data) return "the peer got " + std::to_string(got.size()) + " bytes, not the same";
    return "";
}

std::string socketJobs() {
    std::string why = timedReceiveTimesOut(1);
    if (why.empty()) why = liveFramesArrive(0);
    if (why.empty()) why = liveFramesArrive(5);
    if (why.empty()) why = largeSendArrivesWhole();
    return why;
}

// Waits (a generous while) for a started program to leave its file.
std::string waitForFile(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        std::string text = TestReadFile(path);
        if (text.find("END\n") != std::string::npos) return text;
        timespec pause = {0, 10000000};
        nanosleep(&pause, nullptr);
    }
    return TestReadFile(path);
}

// The children's pipe folders go to this test's own folder.
class HostProgram : public tktest::PipeFolderTest {
protected:
    HostProgram() : PipeFolderTest("host_program") {}
};

}  // namespace

// The status of every compressor and decompressor is had whatever the host does with
// SIGCHLD, from the main thread and from a worker thread, run after run: a sound file
// reads back, a corrupt one fails with its own reason. The host's own child is still
// reaped by the host's handler with its own status, and the disposition stays the host's.
TEST_F(HostProgram, CompressedStatusIsHadWhateverTheHostDoesWithSigchld) {
    for (Chld c : {Chld::ReapRestart, Chld::ReapNoRestart, Chld::Default, Chld::Ignored}) {
        SCOPED_TRACE(chldName(c));
        ChildResult r = runCase(dir, [&]() -> std::string {
            Host host;
            host.install(c, false);
            const bool reaping = c == Chld::ReapRestart || c == Chld::ReapNoRestart;
            if (reaping) {
                pid_t own = fork();
                if (own == 0) _exit(7);
                g_hostOwnChild = own;
            }
            for (int run = 0; run < 15; ++run) {
                std::string why = mainThenWorker([&] {
                    const std::string name = at("run" + std::to_string(run) + ".mot.gz");
                    std::string text = "Zan System Variable File\nrun " + std::to_string(run) + "\n";
                    text += std::string(static_cast<size_t>(run) * 5000, 'v') + "\n";
                    return compressedRoundTrip(name, text);
                });
                if (!why.empty()) return "run " + std::to_string(run) + ", " + why;
            }
            std::string why = mainThenWorker([&] { return corruptReadFails(at("corrupt.gz")); });
            if (!why.empty()) return why;
            if (reaping) {
                for (int i = 0; i < 500 && g_hostOwnStatus == -1; ++i) usleep(10000);
                if (!WIFEXITED(g_hostOwnStatus) || WEXITSTATUS(g_hostOwnStatus) != 7)
                    return "the host's own child was not reaped by the host with its status";
            }
            return host.changed();
        });
        EXPECT_EQ(r.status, 0) << r.why;
    }
    EXPECT_EQ(tktest::tempLeftovers(at("pipes"), true), std::vector<std::string>());
}

// A timed receive on a worker thread, and on the main thread while the host blocks
// SIGALRM, times out at its limit.
TEST_F(HostProgram, TimedReceiveTimesOutOnAnyThreadAndMask) {
    struct Case {
        const char* what;
        bool worker;
        bool blockAlarm;
    } cases[] = {{"worker thread", true, false}, {"main thread, SIGALRM blocked", false, true},
                 {"worker thread, SIGALRM blocked", true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ChildResult r = runCase(
            dir,
            [&]() -> std::string {
                if (k.blockAlarm) {
                    sigset_t alarmOnly;
                    sigemptyset(&alarmOnly);
                    sigaddset(&alarmOnly, SIGALRM);
                    pthread_sigmask(SIG_BLOCK, &alarmOnly, nullptr);
                }
                std::string why;
                if (k.worker) {
                    std::thread worker([&] { why = timedReceiveTimesOut(1); });
                    worker.join();
                } else {
                    why = timedReceiveTimesOut(1);
                }
                if (!why.empty()) return why;
                sigset_t pending;
                sigpending(&pending);
                if (sigismember(&pending, SIGALRM)) return "a SIGALRM was left pending";
                return alarm(0) == 0 ? "" : "an alarm was left armed";
            },
            20);
        EXPECT_EQ(r.status, 0) << r.why;
    }
}

// The host's 25 Hz interval timer keeps ticking through a receive that times out, and
// is still there, as the host set it, afterwards; a watchdog alarm of the host goes off
// when the host set it to, not when the receive ends.
TEST_F(HostProgram, HostTimersAreLeftAsTheHostSetThem) {
    ChildResult r = runCase(dir, [&]() -> std::string {
        Host host;
        host.install(Chld::Default, true);
        const int before = g_hostTicks;
        std::string why = timedReceiveTimesOut(1);
        if (!why.empty()) return why;
        const int ticks = g_hostTicks - before;
        if (ticks < 12) return "the timer ticked " + std::to_string(ticks) + " times in the receive's second";
        why = host.changed();
        if (!why.empty()) return why;

        // A one-shot timer of 0.3 s set before a receive whose data comes at 0.1 s goes
        // off at 0.3 s.
        itimerval once = {{0, 0}, {0, 300000}};
        struct sigaction watchdog = {};
        watchdog.sa_handler = hostWatchdog;
        sigaction(SIGALRM, &watchdog, nullptr);
        g_watchdogAt = 0;
        long start = hostNowMs();
        setitimer(ITIMER_REAL, &once, nullptr);
        {
            int client, server;
            if (!connectedPair(&client, &server)) return "no connection";
            std::thread peer([client] {
                timespec pause = {0, 100000000};
                while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
                }
                unsigned char b[4] = {0, 0, 0, 5};
                send(client, b, 4, MSG_NOSIGNAL);
            });
            BtSocketSetAlarmSeconds(1);
            int value = BtSocketRecvInt32(server);
            BtSocketSetAlarmSeconds(0);
            peer.join();
            close(client);
            close(server);
            if (value != 5) return "the frame gave " + std::to_string(value);
        }
        for (int i = 0; i < 300 && g_watchdogAt == 0; ++i) usleep(10000);
        if (g_watchdogAt == 0) return "the one-shot timer never went off";
        const double onceAt = static_cast<double>(g_watchdogAt - start) / 1000.0;
        if (onceAt < 0.25 || onceAt > 0.7) return "the 0.3 s timer went off after " + std::to_string(onceAt) + " s";

        g_watchdogAt = 0;
        start = hostNowMs();
        alarm(1);
        why = timedReceiveTimesOut(3);
        if (!why.empty()) return "under the watchdog: " + why;
        if (g_watchdogAt == 0) return "the watchdog never went off";
        const double at = static_cast<double>(g_watchdogAt - start) / 1000.0;
        if (at < 0.8 || at > 2.0) return "the watchdog went off after " + std::to_string(at) + " s";
        return alarm(0) == 0 ? "" : "an alarm was left armed";
    });
    EXPECT_EQ(r.status, 0) << r.why;
}

// Under a host whose handlers have no SA_RESTART (a 25 Hz timer), live frames all arrive,
// with and without a time limit, and a 4 MB send on a blocking socket arrives whole.
TEST_F(HostProgram, HandlersWithoutRestartInterruptNoTransfer) {
    ChildResult r = runCase(dir, [&]() -> std::string {
        Host host;
        host.install(Chld::ReapNoRestart, true);
        std::string why = mainThenWorker(socketJobs);
        return why.empty() ? host.changed() : why;
    });
    EXPECT_EQ(r.status, 0) << r.why;
}

namespace {

void pauseMs(long ms) {
    timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// A loopback listener on a port the system chose.
int loopbackListener(int backlog, int* port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, backlog) != 0) return -1;
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return s;
}

// Bytes sent by a thread after a pause each.
std::thread sendLater(int fd, std::vector<std::pair<long, std::string>> pieces) {
    return std::thread([fd, pieces] {
        for (const auto& piece : pieces) {
            pauseMs(piece.first);
            send(fd, piece.second.data(), piece.second.size(), MSG_NOSIGNAL);
        }
    });
}

}  // namespace

// A 25 Hz timer of the host's, its handler without SA_RESTART, interrupts no wait of the
// sockets: each waits for what it waits for, or for its own time limit, counted once.
TEST_F(HostProgram, SignalsOfTheHostEndNoSocketWait) {
    struct Case {
        const char* what;
        std::function<std::string()> job;
    } cases[] = {
        {"accept waits for the client",
         [] {
             int port = 0;
             int listener = loopbackListener(4, &port);
             std::thread client([port] {
                 pauseMs(300);
                 int c = BtSocketCreate();
                 BtSocketConnect(c, "127.0.0.1", port);
                 pauseMs(300);
                 close(c);
             });
             int accepted = BtSocketAccept(listener);
             client.join();
             close(listener);
             if (accepted < 0) return std::string("accept gave up: ") + strerror(errno);
             close(accepted);
             return std::string();
         }},
        {"connect waits for a listener with a full queue",
         [] {
             int port = 0;
             int listener = loopbackListener(0, &port);
             // The first connection fills the queue; the next one's handshake waits.
             int first = BtSocketCreate();
             if (!BtSocketConnect(first, "127.0.0.1", port)) return std::string("no first connection");
             std::thread server([listener] {
                 pauseMs(300);
                 int a = accept(listener, nullptr, nullptr);
                 int b = accept(listener, nullptr, nullptr);
                 if (a >= 0) close(a);
                 if (b >= 0) close(b);
             });
             int second = BtSocketCreate();
             bool connected = BtSocketConnect(second, "127.0.0.1", port);
             int error = errno;
             if (!connected) shutdown(listener, SHUT_RDWR);
             server.join();
             close(first);
             close(second);
             close(listener);
             return connected ? std::string() : std::string("connect gave up: ") + strerror(error);
         }},
        {"waiting to write lasts its time",
         [] {
             int pair[2];
             socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
             BtMakeNonBlocking(pair[0]);
             std::vector<char> fill(65536, 'f');
             while (send(pair[0], fill.data(), fill.size(), MSG_NOSIGNAL) > 0) {
             }
             const long start = hostNowMs();
             int r = BtSocketWaitWritable(pair[0], 1, 0);
             const double took = secondsSince(start);
             close(pair[0]);
             close(pair[1]);
             if (r != 0 || took < 0.9) return "gave " + std::to_string(r) + " after " + std::to_string(took) + " s";
             return std::string();
         }},
        {"one receive under a time-out",
         [] {
             int client, server;
             if (!connectedPair(&client, &server)) return std::string("no connection");
             char buffer[8];
             long start = hostNowMs();
             int silent = BtSocketRecvWithTimeout(server, buffer, sizeof buffer, 1.0f);
             double took = secondsSince(start);
             std::thread peer = sendLater(client, {{300, "late"}});
             int late = BtSocketRecvWithTimeout(server, buffer, sizeof buffer, 2.0f);
             peer.join();
             const float left = BtSocketGetTimeout(server);
             close(client);
             close(server);
             if (silent != -1 || took < 0.9 || took > 3.0)
                 return "a silent peer gave " + std::to_string(silent) + " after " + std::to_string(took) + " s";
             if (late != 4) return "a late peer gave " + std::to_string(late);
             return left == 0.0f ? std::string() : std::string("the socket's time-out was not put back");
         }},
        {"a full receive under a time-out",
         [] {
             int client, server;
             if (!connectedPair(&client, &server)) return std::string("no connection");
             char buffer[8];
             int timedOut = 0;
             BtSocketSetFailed(0);
             long start = hostNowMs();
             int silent = BtSocketRecvAllWithTimeout(server, buffer, 8, &timedOut, 1.0f);
             double took = secondsSince(start);
             if (silent != -1 || timedOut != 1 || BtSocketFailed() || took < 0.9 || took > 3.0)
                 return "a silent peer gave " + std::to_string(silent) + ", timed out " + std::to_string(timedOut) +
                        " after " + std::to_string(took) + " s";
             std::thread peer = sendLater(client, {{300, "abcd"}, {300, "efgh"}});
             int whole = BtSocketRecvAllWithTimeout(server, buffer, 8, &timedOut, 2.0f);
             peer.join();
             close(client);
             close(server);
             if (whole != 8 || timedOut || std::string(buffer, 8) != "abcdefgh")
                 return "a late peer gave " + std::to_string(whole);
             return std::string();
         }},
        {"a typed value has one time limit",
         [] {
             // A text trickling in a character every 250 ms does not stretch the limit.
             int client, server;
             if (!connectedPair(&client, &server)) return std::string("no connection");
             std::vector<std::pair<long, std::string>> pieces;
             for (char c : std::string("abcdefgh")) pieces.push_back({250, std::string(1, c)});
             pieces.push_back({250, std::string(1, '\0')});
             std::thread peer = sendLater(client, pieces);
             BtSocketSetAlarmSeconds(1);
             char text[32];
             long start = hostNowMs();
             char* got = BtSocketRecvString(server, text, sizeof text);
             double took = secondsSince(start);
             BtSocketSetAlarmSeconds(0);
             peer.join();
             close(client);
             close(server);
             if (got != nullptr || !BtSocketFailed()) return std::string("the whole text arrived within the limit");
             return took < 0.9 || took > 1.8 ? "gave up after " + std::to_string(took) + " s" : std::string();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildResult r = runCase(dir, [&]() -> std::string {
            Host host;
            host.install(Chld::Default, true);
            std::string why = c.job();
            return why.empty() ? host.changed() : why;
        });
        EXPECT_EQ(r.status, 0) << r.why;
    }
}

namespace {

volatile sig_atomic_t g_hostInterrupts = 0;
void hostInterrupt(int) {
    g_hostInterrupts = g_hostInterrupts + 1;
}

}  // namespace

// Files met under a host's signals: a FIFO named as the output or the input waits for its
// other end whatever the host's timer interrupts, and while a save is in flight a host's
// handler installed with SA_RESTART still restarts the calls it interrupts.
TEST_F(HostProgram, FilesUnderTheHostsSignals) {
    const std::string fifo = at("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::function<std::string()> job;
    } cases[] = {
        {"saving into a FIFO whose reader comes late",
         [&] {
             std::string got;
             std::thread reader([&] {
                 pauseMs(300);
                 // Without waiting, so that a save that gave up leaves no reader hanging:
                 // the text and its end are looked for, for 3 s at most.
                 int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                 const long until = hostNowMs() + 3000;
                 char chunk[256];
                 while (hostNowMs() < until) {
                     ssize_t n = read(fd, chunk, sizeof chunk);
                     if (n > 0) {
                         got.append(chunk, static_cast<size_t>(n));
                     } else if (n == 0 && !got.empty()) {
                         break;
                     } else {
                         pauseMs(5);
                     }
                 }
                 close(fd);
             });
             BtGlobalMessages.clear();
             BtCompOFStream out;
             out.open(fifo.c_str(), BtGlobalMessages);
             out << "through the fifo\n";
             bool ok = out.close();
             reader.join();
             if (!ok) return "the save failed: " + messagesText();
             return got == "through the fifo\n" ? std::string() : "the reader got " + got;
         }},
        {"reading a FIFO whose writer comes late",
         [&] {
             std::thread writer([&] {
                 pauseMs(300);
                 // Only once a reader is there (for 3 s at most), so that a read that gave
                 // up leaves no writer hanging.
                 int fd = -1;
                 for (const long until = hostNowMs() + 3000; fd < 0 && hostNowMs() < until; pauseMs(5))
                     fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                 if (fd < 0) return;
                 fcntl(fd, F_SETFL, 0);
                 (void)!write(fd, "from the fifo\n", 14);
                 close(fd);
             });
             BtGlobalMessages.clear();
             BtCompIFStream in;
             in.open(fifo.c_str(), BtGlobalMessages);
             std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
             bool ok = in.close();
             writer.join();
             if (!ok || BtGlobalMessages.head()) return "the read failed: " + messagesText();
             return back == "from the fifo\n" ? std::string() : "read " + back;
         }},
        {"SA_RESTART of the host's while a save is in flight",
         [&] {
             struct sigaction interrupt = {};
             interrupt.sa_handler = hostInterrupt;
             interrupt.sa_flags = SA_RESTART;
             sigaction(SIGINT, &interrupt, nullptr);
             BtGlobalMessages.clear();
             BtCompOFStream out;
             out.open(at("in_flight.txt").c_str(), BtGlobalMessages);
             int p[2];
             if (pipe2(p, O_CLOEXEC) != 0) return std::string("no pipe");
             ssize_t got = -2;
             int error = 0;
             std::thread blocked([&] {
                 char byte;
                 got = read(p[0], &byte, 1);
                 error = errno;
             });
             pauseMs(200);
             pthread_kill(blocked.native_handle(), SIGINT);
             pauseMs(200);
             (void)!write(p[1], "x", 1);
             blocked.join();
             close(p[0]);
             close(p[1]);
             out.abandon();
             struct sigaction now;
             sigaction(SIGINT, nullptr, &now);
             if (g_hostInterrupts != 1) return "the host's handler ran " + std::to_string(g_hostInterrupts) + " times";
             if (now.sa_handler != hostInterrupt || !(now.sa_flags & SA_RESTART))
                 return std::string("the host's SIGINT handler is not back");
             return got == 1 ? std::string() : std::string("the host's read was cut: ") + strerror(error);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildResult r = runCase(dir, [&]() -> std::string {
            Host host;
            host.install(Chld::ReapNoRestart, true);
            std::string why = c.job();
            return why.empty() ? host.changed() : why;
        });
        EXPECT_EQ(r.status, 0) << r.why;
    }
}

namespace {

// The descriptors open now, each with whether it is close-on-exec.
std::vector<std::pair<int, bool>> openDescriptors() {
    std::vector<std::pair<int, bool>> fds;
    for (int fd = 0; fd < 1024; ++fd) {
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0) fds.push_back({fd, (flags & FD_CLOEXEC) != 0});
    }
    return fds;
}

}  // namespace

// Every descriptor the toolkit opens for its own use while its objects are open (streams,
// plain and compressed, both ways, a file replacement, sockets of each kind, a file
// opened through it) is close-on-exec, so that no program the host starts inherits one.
TEST_F(HostProgram, EveryDescriptorOfTheLibraryIsCloseOnExec) {
    tktest::writeFile(at("plain.txt"), "plain\n");
    ChildResult r = runCase(dir, [&]() -> std::string {
        if (!compressedRoundTrip(at("packed.txt.gz"), "packed\n").empty()) return "no compressed file";
        const std::vector<std::pair<int, bool>> before = openDescriptors();
        BtCompIFStream plainIn, packedIn;
        plainIn.open(at("plain.txt").c_str(), BtGlobalMessages);
        packedIn.open(at("packed.txt.gz").c_str(), BtGlobalMessages);
        BtCompOFStream plainOut, packedOut;
        plainOut.open(at("out.txt").c_str(), BtGlobalMessages);
        packedOut.open(at("out.txt.gz").c_str(), BtGlobalMessages);
        BtFileReplacer replaced;
        replaced.open(at("replaced.txt").c_str());
        FILE* file = BtFOpen(at("plain.txt").c_str(), "r");
        int port = 0;
        int listener = loopbackListener(4, &port);
        int server = BtSocketCreateServerReuse(0, 4);
        int client, accepted;
        bool connected = connectedPair(&client, &accepted);
        if (plainIn.fail() || packedIn.fail() || plainOut.fail() || packedOut.fail() || !replaced.isOpen() || !file ||
            server < 0 || !connected)
            return "something did not open: " + messagesText();
        std::string why;
        for (const auto& fd : openDescriptors()) {
            bool old = false;
            for (const auto& b : before) old = old || b.first == fd.first;
            if (!old && !fd.second && fd.first != listener)
                why += "descriptor " + std::to_string(fd.first) + " is inherited; ";
        }
        fclose(file);
        for (int fd : {listener, server, client, accepted}) close(fd);
        packedOut.abandon();
        plainOut.abandon();
        return why;
    });
    EXPECT_EQ(r.status, 0) << r.why;
}

// On a non-blocking socket the send stays one send: a full buffer gives the count it took
// and the failure flag, and nothing more goes out later.
TEST_F(HostProgram, NonBlockingSendStaysOneSend) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    BtMakeNonBlocking(pair[0]);
    std::vector<char> data(4u << 20, 'n');
    BtSocketSetFailed(0);
    int sent = BtSocketSendAll(pair[0], data.data(), static_cast<unsigned>(data.size()));
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, static_cast<int>(data.size()));
    EXPECT_EQ(BtSocketFailed(), 1);
    BtMakeNonBlocking(pair[1]);
    std::vector<char> chunk(65536);
    long total = 0;
    ssize_t n;
    while ((n = recv(pair[1], chunk.data(), chunk.size(), 0)) > 0) total += n;
    EXPECT_EQ(total, sent);
    close(pair[0]);
    close(pair[1]);
    BtSocketSetFailed(0);
}

// Every toolkit service a host meets, from the main thread and from one worker thread,
// under a host with a SIGCHLD handler of its own, an interval timer, blocked signals and
// handlers without SA_RESTART: each job completes, and the host's state is as it set it.
TEST_F(HostProgram, ServicesWorkInsideAHost) {
    mkdir(at("bin").c_str(), 0755);
    // Records its arguments, then END.
    tktest::writeFile(at("bin/recorder"),
                      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ARGS_OUT.tmp\"\n"
                      "echo END >> \"$ARGS_OUT.tmp\"\nmv \"$ARGS_OUT.tmp\" \"$ARGS_OUT\"\n",
                      0755);
    tktest::writeFile(at("bin/konsole"), TestReadFile(at("bin/recorder")), 0755);
    struct Service {
        const char* what;
        std::function<std::string()> job;
    } services[] = {
        {"compressed streams",
         [&] {
             std::string why = compressedRoundTrip(at("job.mdl.gz"), "Zan Graphic Model File\n1.30\n");
             return why.empty() ? corruptReadFails(at("bad.mdl.gz")) : why;
         }},
        {"launching an application",
         [&] {
             unlink(at("args").c_str());
             BtRunApplication("recorder one 'two words'");
             std::string got = waitForFile(at("args"));
             return got == "one\ntwo words\nEND\n" ? std::string() : "the application left: " + got;
         }},
        {"running in a terminal",
         [&] {
             unlink(at("args").c_str());
             BtGlobalMessages.clear();
             BtRunInTerminal("true", "T", nullptr);
             std::string got = waitForFile(at("args"));
             if (BtGlobalMessages.head()) return "messages: " + messagesText();
             return got.rfind("--title\nT\n-e\nsh\n-c\n", 0) == 0 ? std::string() : "the terminal left: " + got;
         }},
        {"sockets", socketJobs},
        {"message output",
         [&] {
             // Far more than a pipe holds, to a reader that takes its time: the writes
             // block, and the host's timer interrupts them.
             BtGlobalMessages.clear();
             for (int i = 0; i < 300; ++i) BtError("%03d %s", i, std::string(900, 'm').c_str());
             BtStr expected;
             BtMessageToStr(expected, *BtGlobalMessages.head());
             int p[2];
             if (pipe2(p, O_CLOEXEC) != 0) return std::string("no pipe");
             fflush(stderr);
             int savedErr = dup(2);
             dup2(p[1], 2);
             close(p[1]);
             std::string shown;
             std::thread reader([&] {
                 char chunk[4096];
                 for (;;) {
                     ssize_t n = read(p[0], chunk, sizeof chunk);
                     if (n < 0 && errno == EINTR) continue;
                     if (n <= 0) break;
                     shown.append(chunk, static_cast<size_t>(n));
                     timespec pause = {0, 2000000};
                     while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
                     }
                 }
             });
             bool error = BtPrintGlobalMessages();
             std::cerr.clear();
             dup2(savedErr, 2);
             close(savedErr);
             reader.join();
             close(p[0]);
             if (!error) return std::string("the block did not end in an error");
             if (shown != expected.c_str())
                 return "printed " + std::to_string(shown.size()) + " of " + std::to_string(expected.length()) +
                        " characters";
             return std::string();
         }},
        {"application folders",
         [&] {
             BtSetAppBaseDir(at("base").c_str());
             BtStr base = BtAppBaseDir();
             BtStr bin = BtAppBinDir();
             if (std::string(base.c_str()) != at("base") + "/") return "base folder " + tktest::str(base);
             return std::string(bin.c_str()).rfind(at("base") + "/", 0) == 0 ? std::string()
                                                                             : "bin folder " + tktest::str(bin);
         }},
    };
    for (const Service& s : services) {
        SCOPED_TRACE(s.what);
        ChildResult r = runCase(dir, [&]() -> std::string {
            setenv("PATH", (at("bin") + ":" + savedPath).c_str(), 1);
            setenv("ARGS_OUT", at("args").c_str(), 1);
            Host host;
            host.install(Chld::ReapNoRestart, true);
            std::string why = mainThenWorker(s.job);
            return why.empty() ? host.changed() : why;
        });
        EXPECT_EQ(r.status, 0) << r.why;
    }
    EXPECT_EQ(tktest::tempLeftovers(at("pipes"), true), std::vector<std::string>());
}
