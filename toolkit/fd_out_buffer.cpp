// Buffered writes to a descriptor, retried on interruption and partial writes.
#include "toolkit/fd_out_buffer.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace {
constexpr std::size_t kBufferSize = 65536;
// Shared by every buffer: each pass of writeOut's loop while it is positive counts it down, and
// the pass that brings it to zero fails with g_failError. With failNthWrite(2, ENOSPC) the first
// pass goes 2 to 1 and writes, the second goes 1 to 0 and fails.
int g_failWritesLeft = 0;  // the test seam's countdown
int g_failError = 0;

// A write to a pipe whose reader is gone fails with EPIPE instead of ending the process,
// whatever the program's SIGPIPE disposition, which is left as found: the signal is held
// back in this thread for the write, and the one the write raised is taken away unseen.
class BrokenPipeGuard {
public:
    explicit BrokenPipeGuard(bool active) : m_active(active) {
        if (!m_active) return;
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
        sigset_t pending;
        sigpending(&pending);
        // Whether a SIGPIPE was already pending before the write, so the destructor never takes
        // away one the write did not raise.
        m_pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    }
    ~BrokenPipeGuard() {
        if (!m_active) return;
        // The write's errno is kept across sigtimedwait and the mask restore, because writeOut
        // tests it after the guard ends.
        int error = errno;
        if (m_broken && !m_pendingBefore) {
            struct timespec none = {0, 0};
            while (sigtimedwait(&m_pipe, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
        errno = error;
    }
    void wrote(ssize_t put) {
        if (put < 0 && errno == EPIPE) m_broken = true;
    }

private:
    bool m_active;
    bool m_pendingBefore = false;
    bool m_broken = false;
    sigset_t m_pipe, m_old;
};
}  // namespace

void BtFdOutBuffer::failNthWrite(int nth, int error) {
    // A zero or negative nth turns the seam off.
    g_failWritesLeft = nth > 0 ? nth : 0;
    g_failError = error;
}

BtFdOutBuffer::BtFdOutBuffer() : m_buffer(kBufferSize) {
    // No put area until attach, so overflow and xsputn fail before it.
    setp(nullptr, nullptr);
}

void BtFdOutBuffer::attach(int fd, std::function<bool()> stalled, std::function<void(int)> failed) {
    m_fd = fd;
    // A negative descriptor fails every write at once without calling write.
    m_failed = fd < 0;
    struct stat st;
    // Only FIFOs and sockets get the guard's signal masking, the only kinds whose reader can go
    // away here.
    m_pipe = fd >= 0 && fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    m_error = 0;
    m_stalled = std::move(stalled);
    m_failedCallback = std::move(failed);
    // Resets the put area, so bytes buffered before this call are dropped.
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
}

void BtFdOutBuffer::detach() {
    m_fd = -1;
    m_stalled = nullptr;
    m_failedCallback = nullptr;
    setp(nullptr, nullptr);
}

bool BtFdOutBuffer::fail(int error) {
    // writeOut returns early once m_failed is set, so this runs once and m_error keeps the first
    // failure.
    m_error = error;
    m_failed = true;
    if (m_failedCallback) m_failedCallback(error);
    return false;
}

bool BtFdOutBuffer::writeOut(const char* data, std::size_t size) {
    if (m_failed) return false;
    while (size > 0) {
        ssize_t put;
        if (g_failWritesLeft > 0 && --g_failWritesLeft == 0) {
            errno = g_failError;
            put = -1;
        } else {
            BrokenPipeGuard guard(m_pipe);
            put = ::write(m_fd, data, size);
            guard.wrote(put);
        }
        if (put > 0) {
            data += put;
            size -= static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd p = {m_fd, POLLOUT, 0};
            // Waits up to 500 ms; `stalled` is asked only when the wait timed out, and without it
            // the loop waits on.
            int ready = poll(&p, 1, 500);
            if (ready == 0 && m_stalled && !m_stalled()) return fail(0);
            continue;
        }
        // A write that returns 0 for a nonzero size counts as EIO.
        return fail(put < 0 ? errno : EIO);
    }
    return true;
}

bool BtFdOutBuffer::flushAll() {
    if (pbase() == nullptr) return !m_failed;
    bool ok = writeOut(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    // The buffer is emptied even after a failure, so its bytes are dropped.
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    return ok;
}

BtFdOutBuffer::int_type BtFdOutBuffer::overflow(int_type c) {
    // Flushing first frees the whole buffer, so c always fits afterwards.
    if (pbase() == nullptr || !flushAll()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize BtFdOutBuffer::xsputn(const char* data, std::streamsize size) {
    if (pbase() == nullptr || m_failed || size <= 0) return 0;
    std::size_t n = static_cast<std::size_t>(size);
    std::size_t room = static_cast<std::size_t>(epptr() - pptr());
    if (n <= room) {
        std::memcpy(pptr(), data, n);
        pbump(static_cast<int>(n));
        return size;
    }
    // Large pieces go straight out once the buffer is empty.
    if (!flushAll() || !writeOut(data, n)) return 0;
    return size;
}

int BtFdOutBuffer::sync() {
    return flushAll() ? 0 : -1;
}
