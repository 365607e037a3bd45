// Blocks of memory for large tables and texts that grow: small ones from the general
// allocator, large ones mapped on their own, grown by remapping and backed by large pages.
#pragma once

#include <cstddef>

// A block of `bytes` bytes at `data`; `mapped` tells which of the two kinds it is.
struct BtLargeBlock {
    void* data = nullptr;
    std::size_t bytes = 0;
    bool mapped = false;
};

// Gives the block `bytes` bytes (none: released), keeping the first `keep` bytes it held.
// A large block moves by remapping its pages, not by copying them into fresh ones, and asks
// for large pages, whose first touch costs a fraction of the faults. False, with the block
// as it was, when memory runs out.
bool BtResizeLargeBlock(BtLargeBlock& block, std::size_t bytes, std::size_t keep);
void BtReleaseLargeBlock(BtLargeBlock& block) noexcept;

// Faults in the whole pages of [data, data + bytes) for writing in one call, for memory
// about to be filled that is too small for large pages: far cheaper than a fault per page
// where faults are dear. Only advice: ignored for small ranges and where the system lacks
// it.
void BtPrefaultForWrite(void* data, std::size_t bytes) noexcept;
