// Text helpers of the OBJ reader: the chunked line source and the locale-free number
// scanners, shared by the statement and free-form readers.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/str.h"

// Hands out the physical lines of a stream (without their end: a line feed, a carriage
// return, or the two together), reading the stream in large blocks. A line stays valid
// until the next call. A stream that starts with a UTF-16 byte-order mark (as Windows
// editors save "Unicode" text) is handed out as UTF-8.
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
    // The next block of UTF-16 text as UTF-8 in m_buffer.
    bool refillFromUtf16();
    bool nextExact(std::string_view& line, bool* endedByNewline);
    void took(std::string_view& line);

    std::istream& m_in;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_eof = false;
    bool m_exact = false;
    bool m_lineFeedMayFollow = false;  // a line ended by a carriage return at a block's end
    enum class Encoding { Unknown, Utf8, Utf16LE, Utf16BE };
    Encoding m_encoding = Encoding::Unknown;
    std::vector<char> m_raw;  // UTF-16 bytes read and not decoded yet (a unit or pair cut by a block)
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

// Whether a keyword as written is `lower` (given in small letters), letter case ignored:
// a few exporters write keywords in capitals.
inline bool BaWFKeywordIs(std::string_view written, std::string_view lower) {
    if (written.size() != lower.size()) return false;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lower[i]) return false;
    }
    return true;
}

// Cuts the first word (up to a blank) off the front of `s`, leading blanks skipped; empty
// when none is left.
std::string_view BaWFCutWord(std::string_view& s);

// The text before a "#", which starts a comment.
inline std::string_view BaWFBeforeComment(std::string_view s) {
    const std::size_t hash = s.find('#');
    return hash == std::string_view::npos ? s : s.substr(0, hash);
}

// The text before a comment that starts at a "#" beginning a word (at the start of the text
// or after a blank). Names and file names keep a "#" inside a word ("tex#1.png").
std::string_view BaWFBeforeWordComment(std::string_view s);

// A name given by the rest of its statement ("mtllib"): blanks inside it kept, up to a
// comment, trimmed.
inline std::string_view BaWFRestName(std::string_view rest) {
    return BaWFTrim(BaWFBeforeWordComment(rest));
}

// The material name of a "usemtl" or "newmtl" statement: the rest of the line as
// BaWFRestName takes it, each blank inside it written "_". Exporters write names with
// blanks ("Hard Shiny Plastic"); cut at the first blank, two names that start with the same
// word would be one material, and model material names hold no blanks.
std::string BaWFMaterialNameOf(std::string_view rest);

// Whether a line continues its statement on the next line: it ends in a backslash that
// does not follow another one, and holds no "#" (a backslash in a comment continues
// nothing).
bool BaWFContinues(std::string_view line);

// A file name as a program on another system may have written it, in this system's form:
// backslashes are folder separators when the name holds no "/"; a name that starts with a
// drive letter ("C:\" or "C:/") or a network share ("\\server\"), which names a place on
// that other machine, is reduced to its last part, the file's own name.
std::string BaWFPortableFileName(std::string_view name);

// The text of a string as the checks below take it (empty for a null string).
inline std::string_view BaWFTextOf(const BtStr& s) {
    return s.isNull() ? std::string_view() : std::string_view(s.c_str(), std::size_t(s.length()));
}

// Names that a writer may write because its reader takes them back as they are. A NUL
// byte, which no reader keeps, passes none of these.
// A name on a "g" line: not empty, no blank or line end (they part names) and no "#" (a
// comment starts there).
bool BaWFGroupNameReadsBack(std::string_view name);
// A name written as one word ("usemtl", "newmtl" and in "g" lines): not empty, no blank
// or line end, not a comment (a "#" first) and no backslash that would continue the line.
bool BaWFWordReadsBack(std::string_view name);
// A text that is the trimmed rest of its line ("mtllib"): no line end, no blank at either
// end, no word that starts a comment and no backslash that would continue the line.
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
