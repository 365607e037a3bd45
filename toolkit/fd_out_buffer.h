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
    void attach(int fd, std::function<bool()> stalled = {});
    // Writes out what is buffered. False when this or an earlier write failed.
    bool flushAll();
    // Forgets the descriptor, dropping what is still buffered.
    void detach();
    bool failed() const { return m_failed; }
    // errno of the first failed write (0 when none failed or the reader gave up).
    int error() const { return m_error; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

private:
    bool writeOut(const char* data, std::size_t size);

    std::vector<char> m_buffer;
    int m_fd = -1;
    bool m_failed = false;
    int m_error = 0;
    std::function<bool()> m_stalled;
};
