// BtByteBuffer: a block of raw bytes assembled in memory (records of binary files),
// saved to a file or loaded whole from one.
#pragma once

#include <cstddef>

class BtByteBuffer {
public:
    char* begin = nullptr;  // start of the block; null while the buffer is empty
    char* end = nullptr;    // one past the last byte: the block's size is end - begin

    BtByteBuffer() = default;
    ~BtByteBuffer();
    // The block has one owner: moving hands it over, copying is not offered.
    BtByteBuffer(BtByteBuffer&& other) noexcept;
    BtByteBuffer& operator=(BtByteBuffer&& other) noexcept;
    BtByteBuffer(const BtByteBuffer&) = delete;
    BtByteBuffer& operator=(const BtByteBuffer&) = delete;

    // Makes the block hold the bytes before *position plus `extra` more, and moves
    // *position into the (possibly new) block. Bytes after the position are dropped.
    // A null position stands for the start of the block.
    void reserve(char** position, unsigned extra);

    // Writes the whole block to path, byte for byte under any name (a ".gz" name is not
    // compressed). False, with messages on the global list, when the file cannot be
    // created or written; an existing file then stays as it was.
    bool writeFile(const char* path) const;
    // Replaces the block by the whole content of path. False, with messages on the global
    // list and the buffer unchanged, when the file cannot be read.
    bool readFile(const char* path);

private:
    // The block m_limit belongs to, and the end the buffer last gave it; a caller that sets
    // begin or end to anything else (another block, even one at the freed block's address)
    // leaves them behind, and the room is then what begin and end show.
    char* m_block = nullptr;
    char* m_end = nullptr;
    // Room allocated behind begin; end never passes it. Kept so that a buffer filled
    // record by record grows in amortised steps instead of once per record.
    char* m_limit = nullptr;
    std::size_t room() const;
};
