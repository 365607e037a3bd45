// Byte buffer growth and whole-file save and load.
#include "toolkit/byte_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "toolkit/array.h"
#include "toolkit/fd_out_buffer.h"
#include "toolkit/file.h"
#include "toolkit/file_replace.h"
#include "toolkit/message_list.h"

BtByteBuffer::~BtByteBuffer() {
    delete[] begin;
}

BtByteBuffer::BtByteBuffer(BtByteBuffer&& other) noexcept
    : begin(other.begin), end(other.end), m_block(other.m_block), m_end(other.m_end), m_limit(other.m_limit) {
    other.begin = other.end = other.m_block = other.m_end = other.m_limit = nullptr;
}

BtByteBuffer& BtByteBuffer::operator=(BtByteBuffer&& other) noexcept {
    if (this != &other) {
        delete[] begin;
        begin = other.begin;
        end = other.end;
        m_block = other.m_block;
        m_end = other.m_end;
        m_limit = other.m_limit;
        other.begin = other.end = other.m_block = other.m_end = other.m_limit = nullptr;
    }
    return *this;
}

static char* allocateBlock(std::size_t size) {
    // Zeroed, so that bytes the caller reserves but never fills do not carry old heap
    // content into a file.
    char* block = new (std::nothrow) char[size == 0 ? 1 : size]();
    if (block == nullptr) BtArrayAllocationFailed(static_cast<int>(size > 0x7fffffff ? 0x7fffffff : size), 1);
    return block;
}

std::size_t BtByteBuffer::room() const {
    if (begin == nullptr || end < begin) return 0;
    // begin and end are public: a block the caller put there has only the room it shows.
    // A changed end counts too: a caller that freed the block and put a new, smaller one at
    // its address can only be told by it.
    if (begin != m_block || end != m_end || m_limit < end) return static_cast<std::size_t>(end - begin);
    return static_cast<std::size_t>(m_limit - begin);
}

void BtByteBuffer::reserve(char** position, unsigned extra) {
    std::size_t used = (begin != nullptr && *position != nullptr) ? static_cast<std::size_t>(*position - begin) : 0;
    std::size_t size = used + extra;
    std::size_t capacity = room();
    if (begin == nullptr || size > capacity) {
        std::size_t grown = capacity * 2;
        std::size_t newCapacity = grown > size ? grown : size;
        char* block = allocateBlock(newCapacity);
        if (begin != nullptr && used > 0) std::memcpy(block, begin, used);
        delete[] begin;
        // The position is set before the fields: it may be one of them (&end), and the
        // block is then still as large as asked for.
        *position = block + used;
        begin = block;
        m_block = block;
        m_limit = block + newCapacity;
    } else {
        *position = begin + used;
    }
    end = begin + size;
    m_end = end;
}

bool BtByteBuffer::writeFile(const char* path) const {
    if (!BtCheckWritable(path)) return false;
    // A regular file is replaced only once its new content is complete; devices and
    // pipes are written where they are. The bytes go out unchanged under any name (no
    // compressor for ".gz", ".Z" or ".jpeg"), so that readFile gives the block back.
    BtReplacedFile out;
    if (!out.open(path, BtGlobalMessages)) {
        BtError("Unable to create file.");
        return false;
    }
    BtFdOutBuffer buffer;
    buffer.attach(out.fd());
    std::streamsize size = end - begin;
    bool ok = (size == 0 || buffer.sputn(begin, size) == size) && buffer.flushAll();
    const int error = buffer.error();
    buffer.detach();
    if (!ok) {
        out.discard();
        // The system's reason (a full disk, a quota) comes first, then what failed.
        if (error != 0) BtError("%s: %s", path, std::strerror(error));
        BtError("Unable to write file.");
        return false;
    }
    if (!out.commit(BtGlobalMessages)) {
        BtError("Unable to write file.");
        return false;
    }
    return true;
}

bool BtByteBuffer::readFile(const char* path) {
    if (!BtCheckReadable(path)) return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        BtError("Unable to open file.");
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        BtError("Unable to read file.");
        return false;
    }
    std::size_t size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    char* block = allocateBlock(size);
    std::size_t got = 0;
    bool ok = true;
    while (got < size) {
        ssize_t n = read(fd, block + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;  // an error, or the file shrank under us
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    if (!ok) {
        delete[] block;
        BtError("Unable to read file.");
        return false;
    }
    delete[] begin;
    begin = block;
    end = block + size;
    m_block = block;
    m_end = end;
    m_limit = end;
    return true;
}
