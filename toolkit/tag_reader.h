// BtReadTag, the entry reader of the tag/value text format, with the character reader and
// the chained byte buffer that collect a block's inner text.
#pragma once

#include <iosfwd>
#include <string_view>

#include "toolkit/str.h"

// Reads the next entry of the tag/value text from `in`.
// - A leaf ("tag: value", the value continued over the next line while it ends in a
//   backslash): true, *leaf true.
// - A block ("tag {", nested lines, a closing "}" line): true, *leaf false; the value is
//   the block's inner text (lines without their indentation, comment lines empty, nested
//   closing lines as "}", CR line ends dropped).
// - End of input before an entry: true with tag and value untouched; the stream is then
//   at end of file and failed. After an entry the stream is never left at end of file,
//   so callers tell the two apart by the stream's state.
// - A syntax error: false with one error on the global message list.
// Blank lines and "#" comment lines between entries are skipped. leaf may be null.
// NUL bytes are not text: they are dropped wherever they appear.
bool BtReadTag(std::istream& in, BtStr& tag, BtStr& value, bool* leaf);

// How a leaf value must be written ("tag: " and the text, then a line end) for BtReadTag to
// give it back, at the top level and inside a block:
// - AsIs: the value as it stands;
// - TrailingBlank: the value ends in a backslash, which would join the next line to it; a
//   blank after it ends the line there and is stripped again on reading;
// - EmptyContinuation: the value ends in "{", which inside a block opens a nested one; a
//   backslash after it and an empty next line keep it a value (the reader strips the line
//   end it adds);
// - Unwritable: no text reads back as the value: it has blanks or control characters at
//   either end (the reader strips them), a line end, or a "{" followed by blanks and a "#"
//   comment (read as the opening of a block).
enum class BtTagValueForm { AsIs, TrailingBlank, EmptyContinuation, Unwritable };
BtTagValueForm BtTagValueWriteForm(std::string_view value);

// A growable byte buffer of chained 1024-byte blocks: bytes are appended without moving
// what is already there, and copied out once at the end.
class BtChunkBuffer {
public:
    static constexpr int kBlockBytes = 1024;
    // The largest content: what a BtStr can hold.
    static constexpr long kMaxBytes = 0x7fffffffL - 64;

    BtChunkBuffer();
    ~BtChunkBuffer();
    BtChunkBuffer(const BtChunkBuffer&) = delete;
    BtChunkBuffer& operator=(const BtChunkBuffer&) = delete;

    // Appends a byte. When no storage can be had (or kMaxBytes is reached) the byte is
    // dropped and failed() becomes true.
    void put(char c) {
        if (m_pos == m_end && !addBlock()) return;
        *m_pos++ = c;
    }
    // Links a new block behind the current one and makes it current; false on failure.
    bool addBlock();
    // The number of bytes held.
    long size() const;
    // Copies the bytes in order to dest (no terminator added).
    void copyTo(char* dest) const;
    bool failed() const { return m_failed; }

private:
    struct Block {
        char data[kBlockBytes];
        Block* next;
    };

    char* m_pos = nullptr;  // next free byte of the current block
    char* m_end = nullptr;  // end of the current block's data
    Block* m_first = nullptr;
    Block* m_current = nullptr;
    long m_fullBlocks = 0;  // blocks before the current one
    bool m_failed = false;
};

// The character source of a block scan: the stream is taken a line (at most 79
// characters of it) at a time, so that the scan leaves the stream right after the line
// where it stopped.
class BtTagCharReader {
public:
    static constexpr int kEnd = -1;

    explicit BtTagCharReader(std::istream& in) : m_in(&in) {}
    BtTagCharReader(const BtTagCharReader&) = delete;
    BtTagCharReader& operator=(const BtTagCharReader&) = delete;

    // Takes the next piece of the stream: at most 79 characters of one line, followed by
    // its line end when the line was complete. At end of input the piece is empty.
    void fill();
    // The next character as 0..255 (so every byte value is a character), or kEnd.
    int next() {
        if (m_pos < m_end) return static_cast<unsigned char>(*m_pos++);
        return nextPiece();
    }

private:
    int nextPiece();

    std::istream* m_in;
    char m_chunk[81] = {};  // 79 characters, the line end and a NUL
    char* m_pos = m_chunk;
    char* m_end = m_chunk;
};

// Appends c and the following characters up to, not including, the next CR, LF or end of
// input; a backslash followed by CR or LF appends both and goes on. Returns the character
// that stopped it.
int BtTagCopyRestOfLine(int c, BtTagCharReader& reader, BtChunkBuffer& buffer);

// Skips blanks and tabs starting with c; at a "#" skips to the end of the line. Returns
// the first character not skipped (after a comment: CR, LF or the end of input).
int BtTagSkipBlanksAndComment(int c, BtTagCharReader& reader);
