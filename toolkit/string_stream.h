// In-memory string streams over the system's own stream buffer, the plain output file
// stream, and the number writers that fix the precision of the system's text files.
#pragma once

#include <cstdint>
#include <fstream>
#include <istream>
#include <ostream>
#include <streambuf>
#include <vector>

// A stream buffer in one of two shapes: output (malloc'd storage that grows, an
// allocation failure aborts) or input (reads a caller's NUL-terminated text in place).
class BtSStreamBuf : public std::basic_streambuf<char> {
public:
    // Output shape: 1024 bytes of storage.
    BtSStreamBuf();
    // Input shape over `text`, which must outlive the buffer; it is neither copied nor freed.
    explicit BtSStreamBuf(const char* text);
    ~BtSStreamBuf() override;
    BtSStreamBuf(const BtSStreamBuf&) = delete;
    BtSStreamBuf& operator=(const BtSStreamBuf&) = delete;

    // Adds storage (c, when not EOF, is stored at the growth point); false on failure
    // when aborting is off.
    bool grow(int c);
    // Replaces the written text by `text`.
    void setText(const char* text);
    // "Buffer is '<put area>'" on standard error.
    void dumpPutArea() const;
    // The written text, NUL-terminated; valid until the storage grows again.
    char* str();

    char* storage() const { return buffer; }
    int32_t storageCapacity() const { return capacity; }

    // At the put end: grows with c and returns c (EOF when growing fails); elsewhere
    // stores nothing and returns 0. Public so that a caller may force the growth step.
    // Given EOF itself at the put end it grows and returns not_eof(EOF) (0), not EOF:
    // a stream reads an EOF answer as a failed write, and the growth succeeded.
    int_type overflow(int_type c) override;

protected:
    int sync() override;
    int_type underflow() override;
    // Besides the standard slots: the storage that growth gives up is freed only once the
    // write under way is over, since its source may lie there (`o << o.str()`, padded or not).
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    char* buffer = nullptr;
    int32_t capacity = 0;
    bool abortOnFailure = true;
    // Storage given up by growth, kept until the write that may still read from it ends: a
    // padded insertion grows the storage with its fill before it writes the text.
    std::vector<char*> retired;
    void releaseRetired();
};

// Base of both string streams: owns the stream buffer and attaches the ios part to it.
class BtSStreamBase : public virtual std::basic_ios<char> {
public:
    virtual ~BtSStreamBase();
    BtSStreamBuf& streamBuf() { return sbuf; }

protected:
    BtSStreamBase();
    explicit BtSStreamBase(const char* text);

    BtSStreamBuf sbuf;
};

// Output string stream: compose text with <<, take it with str().
class BtOSStream : public BtSStreamBase, public std::ostream {
public:
    BtOSStream();
    ~BtOSStream() override;
    // The text written so far, NUL-terminated; valid until the next write that grows the
    // storage or the stream's destruction. Writing may go on afterwards.
    char* str();
};

// Input string stream over a caller's NUL-terminated text, read in place.
class BtISStream : public BtSStreamBase, public std::istream {
public:
    explicit BtISStream(const char* text);
    ~BtISStream() override;
};

// Plain output file stream.
class BtOFStream : public std::ofstream {
public:
    using std::ofstream::ofstream;
    BtOFStream() = default;
    ~BtOFStream() override;
};

// `out << value` with the stream's flags, precision, width and fill, but in the classic
// locale whatever locale the stream carries (no grouping, "." as the decimal point): the
// numbers of the system's texts read the same everywhere. The stream keeps its locale and
// flags; its width is used up as an insertion uses it.
void BtInsertClassic(std::ostream& out, double value);
void BtInsertClassic(std::ostream& out, long long value);
// The stream's number extraction (white space skipped first) in the classic locale,
// whatever locale the stream carries; the stream's state as `in >> value` leaves it.
bool BtReadClassic(std::istream& in, double& value);
// Decimal digits of the value, unformatted (width, fill, base and locale play no part).
void BtWriteDecimal(std::ostream& out, long long value);
// "%.16g", unformatted (width, fill and flags play no part).
void BtWriteDouble(std::ostream& out, double value);
// Precision 9 (fixed notation off, scientific kept); the stream's settings are restored.
void BtWriteFloat(std::ostream& out, float value);
// Fixed notation with `decimals` decimals; the stream's settings are restored.
void BtWriteFixed(std::ostream& out, int decimals, float value);
void BtWriteFixed(std::ostream& out, int decimals, double value);
