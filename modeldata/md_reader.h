// The whole-file reader of the v2.00 model description: the entry scanner that works on the
// file's text in memory, the number reader with the stream extraction's rules, and the parse.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "toolkit/str.h"

class BaMDModel;

// A writable range of characters inside a text the reader owns.
struct BaMDText {
    char* begin = nullptr;
    char* end = nullptr;

    std::size_t size() const { return static_cast<std::size_t>(end - begin); }
    bool empty() const { return begin == end; }
    std::string_view view() const { return std::string_view(begin, size()); }
    BtStr str() const { return BtStr(begin, static_cast<int>(size())); }
};

// One entry of tag/value text: a leaf (tag: value) or a block (tag { ... }).
struct BaMDEntry {
    BaMDText tag;
    BaMDText value;
    bool leaf = false;
};

// Where the nested blocks of blocks already read lie in their rewritten text. Rewriting a
// block's text a second time changes nothing when it holds no CR and no backslash, so a
// section reader meeting one of these blocks again takes its text as it lies instead of
// scanning it once per nesting level.
class BaMDBlockSpans {
public:
    struct Span {
        char* body;   // the first line of the block's text
        char* close;  // its closing line ("}")
        char* after;  // the line after the closing one
    };

    // The span whose text starts at body, or null.
    const Span* find(const char* body) const;

private:
    friend class BaMDTagScanner;
    std::vector<Span> m_spans;  // in text order
};

// Reads the entries of tag/value text held in memory, with the rules of BtReadTag: blank
// and "#" lines skipped, leaf values joined over lines ending in a backslash, block texts
// with their lines' leading blanks and CRs dropped and comment lines emptied. A block's
// text is rewritten in place (it is never longer than its raw lines), so a whole file is
// read without copying; views of earlier entries stay valid while later ones are read.
class BaMDTagScanner {
public:
    enum Result { kError = -1, kEnd = 0, kEntry = 1 };

    BaMDTagScanner(char* begin, char* end) : m_pos(begin), m_end(end) {}
    // With `record`, the nested blocks of each block read are noted in spans; otherwise a
    // block whose span is known is taken from it without a scan. The spans must belong
    // to this text.
    BaMDTagScanner(char* begin, char* end, BaMDBlockSpans* spans, bool record)
        : m_pos(begin), m_end(end), m_spans(spans), m_record(record) {}

    // kEntry with the entry filled; kEnd when only blank and comment lines were left;
    // kError after posting the syntax error on the global message list.
    Result next(BaMDEntry& entry);

private:
    // The next line without its LF and one trailing CR; false at the end of the text.
    bool readLine(char*& begin, char*& end);
    Result readBlock(const BaMDText& tag, BaMDText& value);

    char* m_pos;
    char* m_end;
    BaMDBlockSpans* m_spans = nullptr;
    bool m_record = false;
};

// Reads numbers and characters from a text with the rules of the standard stream
// extraction (white space skipped; a failed read leaves the reader failed; eof once the
// text is used up), converting with std::from_chars.
class BaMDNumberReader {
public:
    BaMDNumberReader(const char* begin, const char* end) : m_pos(begin), m_end(end) {}

    bool readDouble(double& value);
    // As a float extraction: a value beyond the float range fails.
    bool readFloat(float& value);
    bool readInt(int& value);
    // One character after white space.
    bool readChar(char& c);

    bool eof() const { return m_eof; }
    bool fail() const { return m_fail; }
    // The failed read found nothing but white space left: the clean end of a list. (A
    // number cut off by the end, or out of range, fails with eof() but not ended().)
    bool ended() const { return m_ended; }
    const char* position() const { return m_pos; }

private:
    // Skips white space as a stream's sentry does; false (failed) when nothing is left.
    bool start();
    // The characters a floating-point extraction takes; false when the reader failed.
    bool scanReal(const char*& first, const char*& last);
    // The common plain decimal after start(), converted at once; false leaves it unread.
    template <class T>
    bool readPlain(T& value);
    // A real of type T: the plain fast path, else the extraction's own rules.
    template <class T>
    bool readReal(T& value);

    const char* m_pos;
    const char* m_end;
    bool m_eof = false;
    bool m_fail = false;
    bool m_ended = false;
};

// Reads the entries of a description (the text after the header) into the model and runs
// the checks after reading. `dir` resolves relative texture names. Reports on the global
// message list; the text is rewritten while it is read.
void BaMDParseText(BaMDModel& model, char* begin, char* end, const BtStr& dir);

// BaMDParseText of everything left in the stream.
void BaMDParseStream(BaMDModel& model, std::istream& in, const BtStr& dir);

// The text of an input stream from its current position to its end, in one writable
// buffer (NUL bytes dropped). A seekable stream is read into a buffer of its exact size.
class BaMDInputText {
public:
    BaMDInputText() = default;
    ~BaMDInputText();
    BaMDInputText(const BaMDInputText&) = delete;
    BaMDInputText& operator=(const BaMDInputText&) = delete;

    // False when the stream failed other than by ending or memory ran out.
    bool readRest(std::istream& in);

    char* begin() const { return m_data; }
    char* end() const { return m_data + m_size; }
    std::size_t size() const { return m_size; }

private:
    char* m_data = nullptr;
    std::size_t m_size = 0;
};
