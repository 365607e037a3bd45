// Text helpers of the OBJ reader: the chunked line source and the locale-free number
// scanners, shared by the statement and free-form readers.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/str.h"

// Hands out the physical lines of a stream (without the line feed and one carriage return
// before it), reading the stream in large blocks. A line stays valid until the next call.
// An exact source reads the stream a line at a time instead, so that the stream is left
// just after the last line handed out (for readers of one statement in a caller's stream).
class BaWFLineSource {
public:
    explicit BaWFLineSource(std::istream& in, bool exact = false);

    // False at the end of the input. `endedByNewline` is false for a last line that the
    // input ended without a line feed.
    // A UTF-8 byte-order mark at the start of the first line is dropped (not by an exact
    // source, which starts in the middle of a text).
    bool next(std::string_view& line, bool* endedByNewline = nullptr);
    // The number of the line `next` gave last, counting from 1.
    int lineNumber() const { return m_lines; }

private:
    bool refill();
    void took(std::string_view& line);

    std::istream& m_in;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_eof = false;
    bool m_exact = false;
    std::string m_carry;  // a line that spans blocks
    int m_lines = 0;
};

// Blanks of statements: blank, tab, carriage return, vertical tab and form feed.
inline bool BaWFIsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

inline std::string_view BaWFSkipBlanks(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && BaWFIsBlank(s[i])) ++i;
    return s.substr(i);
}

inline std::string_view BaWFTrim(std::string_view s) {
    s = BaWFSkipBlanks(s);
    while (!s.empty() && BaWFIsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Cuts the first word (up to a blank) off the front of `s`, leading blanks skipped; empty
// when none is left.
std::string_view BaWFCutWord(std::string_view& s);

// The text before a "#", which starts a comment.
inline std::string_view BaWFBeforeComment(std::string_view s) {
    const std::size_t hash = s.find('#');
    return hash == std::string_view::npos ? s : s.substr(0, hash);
}

// The text of a string as the checks below take it (empty for a null string).
inline std::string_view BaWFTextOf(const BtStr& s) {
    return s.isNull() ? std::string_view() : std::string_view(s.c_str(), std::size_t(s.length()));
}

// Names that a writer may write because its reader takes them back as they are. A NUL
// byte, which no reader keeps, passes none of these.
// A name on a "g" line: not empty, no blank or line end (they part names) and no "#" (a
// comment starts there).
bool BaWFGroupNameReadsBack(std::string_view name);
// A name read as one word ("usemtl", "newmtl"): not empty, no blank or line end.
bool BaWFWordReadsBack(std::string_view name);
// A text that is the trimmed rest of its line ("mtllib"): no line end, no blank at either
// end.
bool BaWFLineReadsBack(std::string_view text);
// A name for a message: line ends, tabs and other control bytes shown as escapes, so that
// it stays on one line; cut to 80 characters.
std::string BaWFShownName(std::string_view name);

enum class BaWFScan { Ok, None, NotFinite };

// Reads a number at `p` as strtod reads decimal text in the C locale (an optional sign,
// digits with an optional point, an optional exponent) and advances `p` past it. None when
// nothing converts (p unchanged); NotFinite for infinity, NaN or a value beyond float.
BaWFScan BaWFScanFloat(const char*& p, const char* end, float& value);
// An optional sign and decimal digits, as strtol reads them; false (p unchanged) when
// nothing converts or the value lies beyond int.
bool BaWFScanInt(const char*& p, const char* end, int& value);
