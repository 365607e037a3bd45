// The entry scanner of the model description reader: tag/value entries read in place
// from a text in memory, and the spans of the nested blocks already read.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "toolkit/str.h"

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
    // Forgets every span (their text is about to move).
    void clear() { m_spans.clear(); }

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

    // Whether next() would read the next entry (or the blank and comment lines before the
    // end) without reaching the end of the text, for a text that may go on past its end:
    // then next() reads here what it reads in the whole text. Nothing is written.
    bool nextIsWhole() const;
    char* position() const { return m_pos; }

private:
    // The next line without its LF and one trailing CR; false at the end of the text.
    bool readLine(char*& begin, char*& end);
    Result readBlock(const BaMDText& tag, BaMDText& value) { return scanBlock<true>(tag, value, nullptr); }
    // A block's text after its opening line. Without kWrite nothing is written or posted:
    // the block is only measured, *stop set to where the scan ended (kEnd: the text ended
    // first).
    template <bool kWrite>
    Result scanBlock(const BaMDText& tag, BaMDText& value, char** stop);

    char* m_pos;
    char* m_end;
    BaMDBlockSpans* m_spans = nullptr;
    bool m_record = false;
};
