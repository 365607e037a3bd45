// Large blocks: the general allocator below a size, mappings of their own from it on.
#include "toolkit/large_block.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// From this size on a block is a mapping of its own: the general allocator would keep it
// in its heap and copy it at every growth.
constexpr std::size_t kMappedBlock = std::size_t(1) << 20;

// The advice covers the whole mapping, as a mapping split in parts could no longer be
// remapped in one. Only advice: without large pages the block stays as it is.
void adviseLargePages(void* data, std::size_t bytes) {
    madvise(data, bytes, MADV_HUGEPAGE);
}

// Below this a range is left to fault page by page: the call would cost more than it saves.
constexpr std::size_t kPrefaultFrom = std::size_t(64) << 10;

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // the value of Linux 5.14, older headers lack it
#endif

}  // namespace

bool BtResizeLargeBlock(BtLargeBlock& block, std::size_t bytes, std::size_t keep) {
    if (bytes == 0) {
        BtReleaseLargeBlock(block);
        return true;
    }
    keep = std::min({keep, bytes, block.bytes});
    void* data;
    if (bytes >= kMappedBlock) {
        if (block.mapped) {
            data = mremap(block.data, block.bytes, bytes, MREMAP_MAYMOVE);
            if (data == MAP_FAILED) return false;
        } else {
            data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (data == MAP_FAILED) return false;
            adviseLargePages(data, bytes);
            if (keep) std::memcpy(data, block.data, keep);
            std::free(block.data);
        }
        if (block.mapped) adviseLargePages(data, bytes);
    } else if (block.mapped) {
        data = std::malloc(bytes);
        if (!data) return false;
        if (keep) std::memcpy(data, block.data, keep);
        munmap(block.data, block.bytes);
    } else {
        data = std::realloc(block.data, bytes);
        if (!data) return false;
    }
    block.data = data;
    block.bytes = bytes;
    block.mapped = bytes >= kMappedBlock;
    return true;
}

void BtReleaseLargeBlock(BtLargeBlock& block) noexcept {
    if (block.mapped)
        munmap(block.data, block.bytes);
    else
        std::free(block.data);
    block = BtLargeBlock{};
}

void BtPrefaultForWrite(void* data, std::size_t bytes) noexcept {
    if (bytes < kPrefaultFrom) return;
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}
