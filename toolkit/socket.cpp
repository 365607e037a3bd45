// Socket helpers: set-up, options, transfers with their wire encoding, bounded receives,
// waiting and address texts.
#include "toolkit/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "toolkit/c_number.h"
#include "toolkit/signal_cleanup.h"
#include "toolkit/system.h"

namespace {

int g_failed = 0;
BtSocketErrorCallback g_callback = nullptr;
unsigned long g_callbackArgument = 0;
int g_alarmSeconds = 0;
volatile sig_atomic_t g_alarmFired = 0;
sockaddr_in g_bindAddress = {};

// The bookkeeping of a failed transfer: the callback first, then the flag.
void transferFailed() {
    if (g_callback != nullptr) g_callback(g_callbackArgument);
    g_failed = 1;
}

bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

bool getReceiveTimeout(int sock, timeval* tv) {
    *tv = timeval{};
    socklen_t len = sizeof *tv;
    return getsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, tv, &len) == 0;
}

void setReceiveTimeout(int sock, const timeval& tv) {
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// Time-out of the waiting functions as nanoseconds; -1 waits without end.
long long waitNanoseconds(int seconds, int microseconds) {
    if (seconds < 0) return -1;
    long long ns = static_cast<long long>(seconds) * 1000000000LL + static_cast<long long>(microseconds) * 1000LL;
    return ns < 0 ? 0 : ns;
}

timespec toTimespec(long long ns) {
    timespec ts;
    ts.tv_sec = static_cast<time_t>(ns / 1000000000LL);
    ts.tv_nsec = static_cast<long>(ns % 1000000000LL);
    return ts;
}

long long monotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// One poll of one descriptor for `events`; the count of ready descriptors (0 or 1) when
// revents meets `readyMask`; -1 with EBADF for a descriptor that is not open.
int pollOne(int sock, short events, short readyMask, int seconds, int microseconds) {
    // poll passes over a negative descriptor (the -1 of a failed create or accept) and
    // would wait out the time-out, for ever without one: select refuses it.
    if (sock < 0) {
        errno = EBADF;
        return -1;
    }
    pollfd fd = {sock, events, 0};
    const long long ns = waitNanoseconds(seconds, microseconds);
    const long long deadline = ns < 0 ? 0 : monotonicNanoseconds() + ns;
    int r;
    for (;;) {
        timespec ts{};
        if (ns >= 0) {
            long long left = deadline - monotonicNanoseconds();
            ts = toTimespec(left < 0 ? 0 : left);
        }
        r = ppoll(&fd, 1, ns < 0 ? nullptr : &ts, nullptr);
        // A signal of the program's own (a handler without SA_RESTART) ends no wait: it goes
        // on with the time it had left.
        if (r >= 0 || errno != EINTR) break;
    }
    if (r < 0) return r;
    if (fd.revents & POLLNVAL) {
        errno = EBADF;
        return -1;
    }
    return (fd.revents & readyMask) ? 1 : 0;
}

// What select counts as readable and writable.
constexpr short kReadEvents = POLLIN | POLLRDNORM | POLLRDBAND;
constexpr short kReadReady = POLLIN | POLLRDNORM | POLLRDBAND | POLLHUP | POLLERR;
constexpr short kWriteEvents = POLLOUT | POLLWRNORM | POLLWRBAND;
constexpr short kWriteReady = POLLOUT | POLLWRNORM | POLLWRBAND | POLLERR;

// The receive time-out SetSocketTimeout sets for `seconds`.
timeval timeoutFor(float seconds) {
    timeval tv;
    double whole = std::floor(static_cast<double>(seconds));
    tv.tv_sec = static_cast<time_t>(whole);
    tv.tv_usec = static_cast<suseconds_t>(std::fmod(static_cast<double>(seconds), 1.0) * 1000000.0);
    // A time-out below a microsecond would truncate to 0, which the system takes for none
    // at all: a receive meant to be bounded would wait for ever.
    if (seconds > 0 && tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;
    return tv;
}

// A receive time-out as nanoseconds; -1 for none (0, or what the system refuses).
long long timeoutNanoseconds(const timeval& tv) {
    if (tv.tv_sec < 0 || tv.tv_usec < 0 || (tv.tv_sec == 0 && tv.tv_usec == 0)) return -1;
    return static_cast<long long>(tv.tv_sec) * 1000000000LL + static_cast<long long>(tv.tv_usec) * 1000LL;
}

// After a receive under a socket time-out was interrupted by a signal of the program's
// own: the time-out set again to what is left of the wait that began at `waitStart`, so
// that the signal neither ends the wait nor starts it anew. False when nothing is left.
bool resumeTimedWait(int sock, long long waitStart, long long limit) {
    if (limit < 0) return true;
    long long left = waitStart + limit - monotonicNanoseconds();
    if (left <= 0) return false;
    // At least a microsecond: 0 would mean no time-out at all.
    long long us = (left + 999) / 1000;
    timeval tv;
    tv.tv_sec = static_cast<time_t>(us / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
    setReceiveTimeout(sock, tv);
    return true;
}

}  // namespace

// ---- process-wide state ----

int BtSocketFailed() {
    return g_failed;
}

void BtSocketSetFailed(int failed) {
    g_failed = failed;
}

void BtSocketSetErrorCallback(BtSocketErrorCallback callback, unsigned long argument) {
    g_callback = callback;
    g_callbackArgument = argument;
}

void BtSocketSetAlarmSeconds(int seconds) {
    g_alarmSeconds = seconds;
}

int BtSocketAlarmSeconds(int* seconds) {
    if (seconds != nullptr) *seconds = g_alarmSeconds;
    return g_alarmSeconds;
}

void BtSocketAlarmHandler(int) {
    g_alarmFired = 1;
}

// ---- set-up ----

int BtSocketCreate() {
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

int BtSocketBind(int sock, int port) {
    g_bindAddress.sin_family = AF_INET;
    g_bindAddress.sin_addr.s_addr = htonl(INADDR_ANY);
    g_bindAddress.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(sock, reinterpret_cast<const sockaddr*>(&g_bindAddress), sizeof g_bindAddress) != 0) return -1;
    return sock;
}

int BtSocketListen(int sock, int backlog) {
    return listen(sock, backlog) == 0 ? 0 : -1;
}

int BtSocketCreateServer(int port, int backlog, bool reuseAddress) {
    int sock = BtSocketCreate();
    if (sock < 0) return -1;
    if (reuseAddress) BtSocketSetReuseAddress(sock, 1);
    // A socket that cannot listen is closed too, not left open behind the -1.
    if (BtSocketBind(sock, port) < 0 || BtSocketListen(sock, backlog) < 0) {
        close(sock);
        return -1;
    }
    return sock;
}

int BtSocketCreateServerReuse(int port, int backlog) {
    return BtSocketCreateServer(port, backlog, true);
}

int BtSocketCreateServerNoReuse(int port, int backlog) {
    return BtSocketCreateServer(port, backlog, false);
}

int BtSocketAccept(int sock) {
    for (;;) {
        sockaddr_in address;
        socklen_t len = sizeof address;
        // Close-on-exec as every descriptor the library opens: a program the host starts
        // must not hold the connection open after the host has closed it.
        int fd = accept4(sock, reinterpret_cast<sockaddr*>(&address), &len, SOCK_CLOEXEC);
        // A signal of the program's own only interrupts the wait for a connection.
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

int BtSocketAcceptIfReady(int sock) {
    if (BtSocketPollReadable(sock) != 0) return BtSocketAccept(sock);
    return -1;
}

bool BtMakeSocketAddress(sockaddr_in* address, const char* host, int port) {
    hostent* entry = gethostbyname(host);
    if (entry == nullptr) return false;
    // Only an IPv4 address fits the address record.
    if (entry->h_addrtype != AF_INET || entry->h_length != static_cast<int>(sizeof address->sin_addr) ||
        entry->h_addr_list[0] == nullptr) {
        h_errno = NO_ADDRESS;
        return false;
    }
    std::memset(address, 0, sizeof *address);
    address->sin_family = static_cast<sa_family_t>(entry->h_addrtype);
    address->sin_port = htons(static_cast<uint16_t>(port));
    std::memcpy(&address->sin_addr, entry->h_addr_list[0], static_cast<size_t>(entry->h_length));
    return true;
}

bool BtSocketConnect(int sock, const char* host, int port) {
    sockaddr_in address;
    if (!BtMakeSocketAddress(&address, host, port)) return false;
    h_errno = 0;
    if (connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    if (errno != EINTR) return errno == EINPROGRESS;
    // Interrupted by a signal of the program's own: the connection goes on being made in
    // the background, and its outcome is waited for here.
    if (pollOne(sock, POLLOUT, kWriteReady | POLLHUP, -1, 0) < 0) return false;
    int error = BtSocketGetError(sock);
    if (error == 0) return true;
    errno = error < 0 ? EINTR : error;
    return false;
}

int BtSocketShutdownWrite(int sock) {
    return shutdown(sock, SHUT_WR);
}

int BtSocketClose(int sock) {
    linger lg;
    lg.l_onoff = 1;
    lg.l_linger = 0;
    if (setsockopt(sock, SOL_SOCKET, SO_LINGER, &lg, sizeof lg) != 0) perror("setsockopt(2)");
    return close(sock);
}

int BtCloseDescriptor(int fd) {
    return close(fd);
}

// ---- options and descriptor modes ----

int BtSocketSetReuseAddress(int sock, int value) {
    return setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value);
}

int BtSocketSetNoDelay(int sock, int value) {
    return setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

int BtSocketSetTimestamps(int sock, int value) {
    int r = setsockopt(sock, SOL_SOCKET, SO_TIMESTAMP, &value, sizeof value);
    if (r != 0) perror("setsockopt");
    return r;
}

int SetSocketTimeout(int sock, float seconds) {
    timeval tv = timeoutFor(seconds);
    int r = setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (r != 0) fprintf(stderr, "SetSocketTimeout: setsockopt: %s\n", strerror(errno));
    return r;
}

float BtSocketGetTimeout(int sock) {
    timeval tv;
    getReceiveTimeout(sock, &tv);
    return static_cast<float>(static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1000000.0);
}

int BtSocketGetError(int sock) {
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return -1;
    return error;
}

bool BtSocketConnectionWasRefused(int sock) {
    int error = BtSocketGetError(sock);
    fprintf(stderr, "BtSocketConnectionWasRefused: socket_error=%d\n", error);
    return error == ECONNREFUSED;
}

static int statusFlags(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        perror("fcntl F_GETFL");
        BtUndoRecordedAndAbort();
    }
    return flags;
}

int BtSetNonBlocking(int fd, bool on) {
    int flags = statusFlags(fd);
    int r = fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
    if (r < 0) {
        perror("fcntl F_SETFL");
        BtUndoRecordedAndAbort();
    }
    return r;
}

int BtMakeBlocking(int fd) {
    return BtSetNonBlocking(fd, false);
}

int BtMakeNonBlocking(int fd) {
    return BtSetNonBlocking(fd, true);
}

bool BtIsNonBlocking(int fd) {
    return (statusFlags(fd) & O_NONBLOCK) != 0;
}

int BtSetSyncWrites(int fd) {
    // The synchronous-write flag is added to the flags already set, never put in their place:
    // clearing the others would turn off appending and non-blocking mode behind the back of
    // whoever set them, so that writes land over data or block a loop that must not block.
    int r = fcntl(fd, F_SETFL, statusFlags(fd) | 4096);
    if (r < 0) {
        perror("fcntl F_SETFL,FSYNC");
        BtUndoRecordedAndAbort();
    }
    return r;
}

// ---- transfers ----

int BtSocketSendAll(int sock, const void* data, unsigned len) {
    const char* p = static_cast<const char*>(data);
    unsigned total = 0;
    int blocking = -1;  // looked up once a send falls short
    for (;;) {
        ssize_t sent = send(sock, p + total, len - total, MSG_NOSIGNAL);
        if (sent >= 0) total += static_cast<unsigned>(sent);
        if (sent >= 0 && total == len) {
            g_failed = 0;
            return static_cast<int>(len);
        }
        const int error = sent < 0 ? errno : 0;
        if (sent < 0 && error != EINTR) {
            // An error, or a full buffer (a time-out of the program's own on a blocking one).
            transferFailed();
            return wouldBlock(error) ? static_cast<int>(total) : -1;
        }
        // Short, or interrupted before a byte went out. On a blocking socket that is a
        // signal of the program's own (a handler without SA_RESTART): the rest is sent. A
        // non-blocking socket keeps its one send and its count.
        if (blocking < 0) {
            int flags = fcntl(sock, F_GETFL);
            blocking = flags >= 0 && !(flags & O_NONBLOCK) ? 1 : 0;
        }
        if (!blocking) {
            transferFailed();
            return sent < 0 ? -1 : static_cast<int>(total);
        }
    }
}

int BtSocketSendByte(int sock, int value) {
    unsigned char b = static_cast<unsigned char>(value);
    return BtSocketSendAll(sock, &b, 1);
}

int BtSocketSendInt16(int sock, int value) {
    unsigned u = static_cast<unsigned>(value);
    unsigned char b[2] = {static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
    return BtSocketSendAll(sock, b, 2);
}

int BtSocketSendInt32(int sock, int value) {
    unsigned u = static_cast<unsigned>(value);
    unsigned char b[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                          static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
    return BtSocketSendAll(sock, b, 4);
}

int BtSocketSendString(int sock, const char* text) {
    if (text == nullptr) text = "";
    unsigned len = static_cast<unsigned>(strlen(text));
    int r = BtSocketSendAll(sock, text, len);
    // A failed first part is the result: a NUL sent after it must not clear the flag.
    if (r != static_cast<int>(len)) return r;
    return BtSocketSendAll(sock, "", 1);
}

int BtSocketSendFloat(int sock, float value) {
    char text[128];
    int len = BtCFormat(text, sizeof text, "%g", static_cast<double>(value));
    if (len < 0) len = 0;
    if (len > static_cast<int>(sizeof text) - 1) len = static_cast<int>(sizeof text) - 1;
    int r = BtSocketSendInt16(sock, len);
    if (r != 2) return r;
    return BtSocketSendAll(sock, text, static_cast<unsigned>(len));
}

int BtSocketSendSome(int sock, const void* data, std::size_t size) {
    ssize_t sent = send(sock, data, size, MSG_NOSIGNAL);
    if (sent > 0) return static_cast<int>(sent);
    if (sent == 0) return 0;
    if (errno == EINTR || wouldBlock(errno)) return 0;
    fprintf(stderr, "send: %s\n", strerror(errno));
    return -1;
}

int BtSocketRecv(int sock, void* buffer, int size) {
    if (size < 0) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(recv(sock, buffer, static_cast<size_t>(size), 0));
}

int BtSocketRecvSome(int sock, void* buffer, std::size_t size) {
    ssize_t got = recv(sock, buffer, size, 0);
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return -1;
    if (errno == EINTR || wouldBlock(errno)) return 0;
    fprintf(stderr, "recv: %s\n", strerror(errno));
    return -1;
}

namespace {

// The end of a time limit of `seconds` from now (monotonic nanoseconds); -1 for none.
long long deadlineIn(long long seconds) {
    return seconds > 0 ? monotonicNanoseconds() + seconds * 1000000000LL : -1;
}

// The time limit of a bounded receive starting now: the alarm seconds, counted from the
// call, for the whole of it.
long long boundedDeadline() {
    return deadlineIn(g_alarmSeconds);
}

// Waits until the socket has something to read. 1: it has; 0: the deadline passed; -1:
// an error, or the alarm-fired flag. A signal of the program's own only shortens one wait.
int waitToReceive(int sock, long long deadline) {
    for (;;) {
        if (g_alarmFired) return -1;
        long long left = deadline - monotonicNanoseconds();
        if (left <= 0) return 0;
        pollfd p = {sock, POLLIN, 0};
        timespec ts = toTimespec(left);
        int r = ppoll(&p, 1, &ts, nullptr);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        // Looked at again above: a wait that ended early goes on.
        if (r == 0) continue;
        if (p.revents & POLLNVAL) {
            errno = EBADF;
            return -1;
        }
        return 1;
    }
}

// The full receive with recv's flags (MSG_PEEK looks at what comes next and leaves it
// there), until `deadline` (-1: none). The limit is kept with a wait on the descriptor,
// never with a signal, so that it holds on any thread under any signal mask and leaves
// the program's timers alone. A signal of the program's own interrupts no receive: only
// the limit, or the alarm-fired flag BtSocketAlarmHandler sets for a program that arms
// an alarm of its own, ends one. The flag is taken by the receive it ends: the program's
// alarm bounds that receive, not every receive after it.
int recvAllFlags(int sock, void* buffer, int len, int flags, long long deadline = -1) {
    g_failed = 0;
    char* p = static_cast<char*>(buffer);
    int total = 0;
    for (;;) {
        if (total >= len) return total;
        // An alarm that went off before this pass began ends the receive as one during it
        // would, instead of leaving a blocking receive to wait for ever.
        if (g_alarmFired) break;
        if (deadline >= 0 && waitToReceive(sock, deadline) <= 0) break;
        const int recvFlags = flags | (deadline >= 0 ? MSG_DONTWAIT : 0);
        int got = static_cast<int>(recv(sock, p + total, static_cast<size_t>(len - total), recvFlags));
        // The peer closed: what arrived is the result, with the flag clear. The typed
        // receivers refuse such a short read themselves.
        if (got == 0) return total;
        if (got < 0) {
            if (errno == EINTR) {
                if (g_alarmFired) break;
                continue;
            }
            if (!wouldBlock(errno)) break;
            if (deadline < 0) {
                // A short pause before the next try, about 1/65536 s: the data of a blocking
                // transfer is usually on its way, and a clock tick (10 ms) per try would
                // slow every non-blocking receive down to a crawl.
                struct timespec pause = {0, 1000000000L / 65536};
                nanosleep(&pause, nullptr);
            }
            got = 0;
        }
        total += got;
        if (g_alarmFired) break;
    }
    g_alarmFired = 0;
    transferFailed();
    return -1;
}

// A bounded receive (when the alarm seconds are set) against the deadline of the call it
// belongs to.
int recvAllTimedFlags(int sock, void* buffer, int len, int flags, long long deadline) {
    if (g_alarmSeconds == 0) return recvAllFlags(sock, buffer, len, flags);
    g_alarmFired = 0;
    int r = recvAllFlags(sock, buffer, len, flags, deadline);
    g_alarmFired = 0;
    return r;
}

}  // namespace

int BtSocketRecvAll(int sock, void* buffer, int len) {
    return recvAllFlags(sock, buffer, len, 0);
}

int BtSocketRecvAllTimed(int sock, void* buffer, int len) {
    return recvAllTimedFlags(sock, buffer, len, 0, boundedDeadline());
}

namespace {

// A receive of exactly len bytes for the typed receivers: a short one (the peer closed
// early) sets the failure flag too, without the callback, so that no typed value is
// taken from a connection that ended before it was whole.
// A typed value is one receive: its pieces share the deadline of the call.
bool recvWhole(int sock, void* buffer, int len, long long deadline) {
    if (recvAllTimedFlags(sock, buffer, len, 0, deadline) != len) g_failed = 1;
    return !g_failed;
}

int recvInt16By(int sock, long long deadline) {
    unsigned char b[2] = {0, 0};
    if (!recvWhole(sock, b, 2, deadline)) return -1;
    return static_cast<int16_t>(static_cast<uint16_t>((b[0] << 8) | b[1]));
}

bool skipBy(int sock, int count, long long deadline) {
    char chunk[1024];
    while (count > 0) {
        int n = count < static_cast<int>(sizeof chunk) ? count : static_cast<int>(sizeof chunk);
        if (!recvWhole(sock, chunk, n, deadline)) return false;
        count -= n;
    }
    return true;
}

}  // namespace

int BtSocketRecvByte(int sock) {
    unsigned char b = 0;
    if (!recvWhole(sock, &b, 1, boundedDeadline())) return -1;
    return b;
}

int BtSocketRecvInt16(int sock) {
    return recvInt16By(sock, boundedDeadline());
}

int BtSocketRecvInt32(int sock) {
    unsigned char b[4] = {0, 0, 0, 0};
    if (!recvWhole(sock, b, 4, boundedDeadline())) return -1;
    uint32_t u = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
                 (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
    return static_cast<int32_t>(u);
}

char* BtSocketRecvString(int sock, char* buffer, int size) {
    if (buffer == nullptr || size < 1) {
        g_failed = 1;
        return nullptr;
    }
    const long long deadline = boundedDeadline();
    for (int i = 0; i < size - 1; ++i) {
        char c = 0;
        if (!recvWhole(sock, &c, 1, deadline)) return nullptr;
        buffer[i] = c;
        if (c == '\0') return buffer;
    }
    // size - 1 characters without a NUL: only a NUL still fits. Anything else is left on
    // the connection for the next receive, so that no byte of the text is lost, and the
    // short text is refused through the flag.
    buffer[size - 1] = '\0';
    char next = 0;
    if (recvAllTimedFlags(sock, &next, 1, MSG_PEEK, deadline) != 1 || next != '\0') {
        g_failed = 1;
        return nullptr;
    }
    return recvWhole(sock, &next, 1, deadline) ? buffer : nullptr;
}

float BtSocketRecvFloat(int sock) {
    const long long deadline = boundedDeadline();
    int len = recvInt16By(sock, deadline);
    if (g_failed) return -1.0f;
    char text[128];
    if (len < 0 || len > static_cast<int>(sizeof text) - 1) {
        // Longer than the buffer: the announced characters are taken off the connection,
        // so that the next value starts where it should, and the value is refused.
        skipBy(sock, len & 0xffff, deadline);
        g_failed = 1;
        return -1.0f;
    }
    if (!recvWhole(sock, text, len, deadline)) return -1.0f;
    text[len] = '\0';
    char* stop = nullptr;
    float value = BtCStrToF(text, &stop);
    if (stop == text) {
        g_failed = 1;
        return -1.0f;
    }
    return value;
}

bool BtSocketSkip(int sock, int count) {
    return skipBy(sock, count, boundedDeadline());
}

int BtSocketRecvAllWithTimeout(int sock, void* buffer, int len, int* timedOut, float seconds) {
    if (timedOut != nullptr) *timedOut = 0;
    timeval previous;
    getReceiveTimeout(sock, &previous);
    SetSocketTimeout(sock, seconds);
    const long long limit = timeoutNanoseconds(timeoutFor(seconds));
    g_failed = 0;
    char* p = static_cast<char*>(buffer);
    int total = 0;
    long long waitStart = monotonicNanoseconds();
    bool shortened = false;
    while (total < len) {
        ssize_t got = recv(sock, p + total, static_cast<size_t>(len - total), 0);
        if (got < 0 && errno == EINTR && !g_alarmFired) {
            // A signal of the program's own: the receive goes on, its wait with the time it
            // had left.
            if (resumeTimedWait(sock, waitStart, limit)) {
                shortened = limit >= 0;
                continue;
            }
            errno = EAGAIN;
        }
        if (got == 0) break;
        if (got < 0) {
            // The program's alarm ended this receive: its flag is taken with it.
            if (errno == EINTR) g_alarmFired = 0;
            if (wouldBlock(errno)) {
                if (timedOut != nullptr) *timedOut = 1;
            } else {
                transferFailed();
            }
            if (total == 0) total = -1;
            break;
        }
        total += static_cast<int>(got);
        // Data arrived: the next piece has the whole time-out again, as before the signal.
        waitStart = monotonicNanoseconds();
        if (shortened) {
            setReceiveTimeout(sock, timeoutFor(seconds));
            shortened = false;
        }
    }
    setReceiveTimeout(sock, previous);
    return total;
}

int BtSocketRecvWithTimeout(int sock, void* buffer, std::size_t size, float seconds) {
    timeval previous;
    getReceiveTimeout(sock, &previous);
    SetSocketTimeout(sock, seconds);
    const long long limit = timeoutNanoseconds(timeoutFor(seconds));
    const long long waitStart = monotonicNanoseconds();
    ssize_t got;
    int error;
    for (;;) {
        got = recv(sock, buffer, size, 0);
        error = errno;
        if (got >= 0 || error != EINTR) break;
        if (g_alarmFired) {
            // The program's alarm ended this receive: its flag is taken with it.
            g_alarmFired = 0;
            break;
        }
        // A signal of the program's own: the receive goes on with the time it had left.
        if (!resumeTimedWait(sock, waitStart, limit)) {
            error = EAGAIN;
            break;
        }
    }
    setReceiveTimeout(sock, previous);
    if (got > 0) return static_cast<int>(got);
    if (got == 0 || wouldBlock(error)) return -1;
    if (error == EINTR) return 0;
    fprintf(stderr, "recv: %s\n", strerror(error));
    return -1;
}

int BtSocketRecvWithTimestamp(int sock, void* buffer, int size, double* stamp) {
    iovec block;
    block.iov_base = buffer;
    block.iov_len = size < 0 ? 0 : static_cast<size_t>(size);
    alignas(cmsghdr) char control[32];
    msghdr message = {};
    message.msg_iov = &block;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    int got = static_cast<int>(recvmsg(sock, &message, 0));
    if (got < 0) {
        if (stamp != nullptr) *stamp = -1.0;
        return got;
    }
    if (stamp == nullptr) return got;
    double value = -1.0;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (header != nullptr) {
        if (header->cmsg_level != SOL_SOCKET) {
            fprintf(stderr, "Unknown level\n");
        } else if (header->cmsg_type == SCM_TIMESTAMP) {
            if (header->cmsg_len != 32) {
                fprintf(stderr, "Unknown size: %lu, %lu\n", static_cast<unsigned long>(header->cmsg_len), 32UL);
                fprintf(stderr, "sizeof time: %lu\n", static_cast<unsigned long>(sizeof(timeval)));
                *stamp = -1.0;
                return got;
            }
            timeval tv;
            std::memcpy(&tv, CMSG_DATA(header), sizeof tv);
            value = static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1000000.0;
        } else {
            fprintf(stderr, "Unknown type\n");
        }
    }
    *stamp = value;
    return got;
}

// ---- waiting ----

int BtSocketWaitReadableSet(const int* socks, int* ready, int n, int seconds, int microseconds) {
    if (n < 0) n = 0;
    // poll, unlike select, takes descriptors of any number; a negative one it would pass
    // over (and wait for ever on it alone), where select refuses it.
    std::vector<pollfd> fds(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (socks[i] < 0) {
            errno = EBADF;
            return -1;
        }
        fds[static_cast<size_t>(i)] = pollfd{socks[i], kReadEvents, 0};
    }
    const long long wait = waitNanoseconds(seconds, microseconds);
    const long long deadline = wait < 0 ? 0 : monotonicNanoseconds() + wait;
    int r;
    for (;;) {
        timespec ts{};
        if (wait >= 0) {
            long long left = deadline - monotonicNanoseconds();
            ts = toTimespec(left < 0 ? 0 : left);
        }
        r = ppoll(fds.data(), static_cast<nfds_t>(n), wait < 0 ? nullptr : &ts, nullptr);
        if (r >= 0) break;
        if (errno == EINTR) continue;
        // A persistent error would repeat for ever: report it and give up.
        perror("select");
        return -1;
    }
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (fds[static_cast<size_t>(i)].revents & POLLNVAL) {
            errno = EBADF;
            return -1;
        }
    }
    for (int i = 0; i < n; ++i) {
        bool isReady = (fds[static_cast<size_t>(i)].revents & kReadReady) != 0;
        if (isReady) ++count;
        if (ready != nullptr) ready[i] = isReady ? 1 : 0;
    }
    return count;
}

int BtSocketWaitAnyReadable(const int* socks, int n, int seconds, int microseconds) {
    return BtSocketWaitReadableSet(socks, nullptr, n, seconds, microseconds);
}

int BtSocketWaitReadable(int sock, int seconds, int microseconds) {
    return BtSocketWaitReadableSet(&sock, nullptr, 1, seconds, microseconds);
}

int BtSocketPollReadable(int sock) {
    return BtSocketWaitReadable(sock, 0, 0);
}

int BtSocketWaitWritable(int sock, int seconds, int microseconds) {
    return pollOne(sock, kWriteEvents, kWriteReady, seconds, microseconds);
}

int BtSocketPollWritable(int sock) {
    return BtSocketWaitWritable(sock, 0, 0);
}

int BtSocketPollException(int sock) {
    return pollOne(sock, POLLPRI, POLLPRI, 0, 0);
}

// ---- addresses and names ----

int BtSocketGetSockPort(int sock) {
    sockaddr_storage address;
    socklen_t len = sizeof address;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&address), &len) != 0) return 0;
    if (address.ss_family != AF_INET) {
        fprintf(stderr, "BtSocketGetSockPort: unknown family\n");
        return 0;
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

char* BtSocketGetPeerName(const sockaddr* address, char* buffer) {
    if (address->sa_family != AF_INET) {
        fprintf(stderr, "BtSocketGetPeerName: unknown family\n");
        return nullptr;
    }
    const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(address);
    if (inet_ntop(AF_INET, &in->sin_addr, buffer, 17) == nullptr) {
        fprintf(stderr, "BtSocketGetPeerName: failed to get string\n");
        return nullptr;
    }
    return buffer;
}

char* BtSocketGetLocalAddress(int sock, char* buffer) {
    sockaddr_storage address;
    socklen_t len = sizeof address;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&address), &len) != 0) return nullptr;
    return BtSocketGetPeerName(reinterpret_cast<const sockaddr*>(&address), buffer);
}

char* BtSocketGetRemoteAddress(int sock, char* buffer) {
    sockaddr_storage address;
    socklen_t len = sizeof address;
    if (getpeername(sock, reinterpret_cast<sockaddr*>(&address), &len) != 0) return nullptr;
    return BtSocketGetPeerName(reinterpret_cast<const sockaddr*>(&address), buffer);
}

bool BtResolveHostAddress(char* out, const char* host) {
    hostent* entry = gethostbyname(host);
    if (entry == nullptr) return false;
    if (entry->h_addrtype != AF_INET || entry->h_length != 4 || entry->h_addr_list[0] == nullptr) {
        h_errno = NO_ADDRESS;
        return false;
    }
    // The address bytes are unsigned: 192 must not print as -64.
    const unsigned char* a = reinterpret_cast<const unsigned char*>(entry->h_addr_list[0]);
    snprintf(out, 17, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    return true;
}

void BtHostErrorText(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    snprintf(buffer, static_cast<size_t>(size), "%s", hstrerror(h_errno));
}
