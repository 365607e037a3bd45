// A stream buffer that writes to a file descriptor it does not own, with its own errors
// kept, and a way out when the reader of a pipe stops taking data.
#pragma once

#include <functional>
#include <streambuf>
#include <vector>

class BtFdOutBuffer : public std::streambuf {
public:
    BtFdOutBuffer();
    BtFdOutBuffer(const BtFdOutBuffer&) = delete;
    BtFdOutBuffer& operator=(const BtFdOutBuffer&) = delete;

    // Starts writing to `fd` (-1: nothing, every write fails). A non-blocking descriptor
    // is waited on; while it takes nothing, `stalled` is asked every half second whether
    // to keep waiting (false fails the write).
    // `failed` is told once, at the first failed write, its errno (0 when `stalled` gave
    // up), so that the reason can be reported before the writer's own messages.
    void attach(int fd, std::function<bool()> stalled = {}, std::function<void(int)> failed = {});
    // Writes out what is buffered. False when this or an earlier write failed.
    bool flushAll();
    // Forgets the descriptor, dropping what is still buffered.
    void detach();
    bool failed() const { return m_failed; }
    // errno of the first failed write (0 when none failed or the reader gave up).
    int error() const { return m_error; }

    // Test seam: the `nth` write to a descriptor from now on (1 the next one, counted over
    // every buffer; 0 none) fails with `error`, as a full disk or quota would.
    static void failNthWrite(int nth, int error);

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

private:
    bool writeOut(const char* data, std::size_t size);
    bool fail(int error);

    std::vector<char> m_buffer;
    int m_fd = -1;
    bool m_failed = false;
    int m_error = 0;
    bool m_pipe = false;  // a pipe or FIFO: a reader may go away
    std::function<bool()> m_stalled;
    std::function<void(int)> m_failedCallback;
};
