// The token reader: items are read from the front of a line and removed by moving the
// string's start offset, so reading a long line item by item copies nothing.
#include "toolkit/token_reader.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>

#include "toolkit/c_number.h"
#include "toolkit/color.h"
#include "toolkit/linked_list.h"
#include "toolkit/message_list.h"
#include "toolkit/point.h"
#include "toolkit/timecode.h"

namespace {

bool isAlpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool isAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

void skipWhite(BtStr& input) {
    input.trimLeft(false);
}

// strtod's reading of the number at the front of text; *used is the count of characters
// it took (0 when nothing converts). The common decimal forms go through from_chars;
// a sign "+", hexadecimal numbers and values out of range take the standard path.
double parseDouble(const char* text, int length, int* used) {
    const char* end = text + length;
    double v = 0;
    if (length > 0 && text[0] != '+') {
        auto r = std::from_chars(text, end, v, std::chars_format::general);
        if (r.ec == std::errc() && !(r.ptr < end && (*r.ptr == 'x' || *r.ptr == 'X'))) {
            *used = int(r.ptr - text);
            return v;
        }
    }
    char* stop = nullptr;
    v = BtCStrToD(text, &stop);
    *used = int(stop - text);
    return v;
}

// strtol base 10 at the front of text.
long parseLong(const char* text, int length, int* used) {
    const char* end = text + length;
    long v = 0;
    if (length > 0 && text[0] != '+') {
        auto r = std::from_chars(text, end, v, 10);
        if (r.ec == std::errc()) {
            *used = int(r.ptr - text);
            return v;
        }
    }
    char* stop = nullptr;
    errno = 0;
    v = std::strtol(text, &stop, 10);
    *used = int(stop - text);
    return v;
}

// A finite double narrowed to float; beyond the float range it becomes an infinity of
// the same sign (a plain cast would be undefined there).
float narrow(double d) {
    const double limit = 0x1.ffffffp+127;
    if (d >= limit) return HUGE_VALF;
    if (d <= -limit) return -HUGE_VALF;
    return float(d);
}

}  // namespace

bool BtStrExpectWord(BtStr& input, const char* word, BtMessageList& list) {
    if (!word) word = "";
    // The word may be a piece of the input, whose bytes skipping white space may move.
    std::string own;
    if (const BtStrRep* rep = input.rep()) {
        const auto at = reinterpret_cast<uintptr_t>(word);
        const auto start = reinterpret_cast<uintptr_t>(rep->data());
        if (at >= start && at - start < uint64_t(rep->capacity())) {
            own = word;
            word = own.c_str();
        }
    }
    skipWhite(input);
    size_t n = std::strlen(word);
    if (std::strncmp(input.c_str(), word, n) != 0) {
        BtAddError(list, "'%s' expected.", word);
        return false;
    }
    input.erase(0, int(n));
    return true;
}

bool BtStrReadToken(BtStr& input, const char* separators, BtStr& token, BtMessageList& list) {
    token = input.cutToken(separators);
    if (token.isNull()) {
        token = "";
        input.setNull();
        BtAddError(list, "Expecting token.");
        return false;
    }
    return true;
}

bool BtStrReadUpToChar(BtStr& input, char c, BtStr& text) {
    const char* s = input.c_str();
    const char* hit = c == '\0' ? nullptr : static_cast<const char*>(std::memchr(s, c, size_t(input.length())));
    if (!hit) {
        BtError("'%c' expected.", c);
        return false;
    }
    int n = int(hit - s);
    if (n == 0) {
        text = "";
        return true;
    }
    // Taken before the input changes: the text output may be the input itself, which
    // then holds the text.
    BtStr piece(s, n);
    input.erase(0, n);
    text = piece;
    return true;
}

void BtStrSkipLine(BtStr& input) {
    if (input.isNull()) return;
    int i;
    if (input.find('\n', &i))
        input.erase(0, i + 1);
    else
        input = "";
}

void BtStrSkipBlanksAndComments(BtStr& input, bool skipComments, bool keepLineEnds) {
    input.trimLeft(keepLineEnds);
    if (!skipComments) return;
    while (input.c_str()[0] == '#') {
        BtStrSkipLine(input);
        input.trimLeft(keepLineEnds);
    }
}

void BtStrSkipBlanksAndComments(BtStr& input, bool skipComments) {
    BtStrSkipBlanksAndComments(input, skipComments, false);
}

// BtStrReadDouble without removing the number: *used is its length. A caller that may
// still refuse the value removes it only once it is taken, since a failed read removes
// nothing but the white space.
static bool scanDouble(BtStr& input, double* value, int* used, bool report, BtMessageList& list) {
    skipWhite(input);
    int length = input.length();
    *used = 0;
    if (length == 0) {
        *value = 0;
        if (report) BtAddError(list, "No value given.");
        return false;
    }
    double v = parseDouble(input.c_str(), length, used);
    *value = v;
    if (*used == 0 || !std::isfinite(v)) {
        if (report) BtAddError(list, "Invalid floating point value.");
        return false;
    }
    return true;
}

bool BtStrReadDouble(BtStr& input, double* value, bool report, BtMessageList& list) {
    int used = 0;
    if (!scanDouble(input, value, &used, report, list)) return false;
    input.erase(0, used);
    return true;
}

bool BtStrReadDouble(BtStr& input, double* value, bool report) {
    return BtStrReadDouble(input, value, report, BtGlobalMessages);
}

bool BtStrReadFloat(BtStr& input, float* value, BtMessageList& list) {
    double d = 0;
    int used = 0;
    if (!scanDouble(input, &d, &used, true, list)) return false;
    // Beyond the float range the stored value would be an infinity, which no writer may
    // write back: refused as a value that is not finite (and left in the input).
    float f = narrow(d);
    if (!std::isfinite(f)) {
        BtAddError(list, "Invalid floating point value.");
        return false;
    }
    input.erase(0, used);
    *value = f;
    return true;
}

bool BtStrReadFloat(BtStr& input, float* value) {
    return BtStrReadFloat(input, value, BtGlobalMessages);
}

bool BtStrReadPoint(BtStr& input, BtPoint* point, BtMessageList& list) {
    float x, y, z;
    if (!BtStrReadFloat(input, &x, list)) {
        BtError("Invalid X component");
        return false;
    }
    if (!BtStrReadFloat(input, &y, list)) {
        BtError("Invalid Y component");
        return false;
    }
    if (!BtStrReadFloat(input, &z, list)) {
        BtError("Invalid Z component");
        return false;
    }
    point->set(x, y, z);
    return true;
}

bool BtStrReadPoint(BtStr& input, BtPoint* point) {
    return BtStrReadPoint(input, point, BtGlobalMessages);
}

bool BtStrReadPointList(BtStr& input, BtDoubleLinkedList& points) {
    while (input.length() > 0) {
        BtPoint p;
        if (!BtStrReadPoint(input, &p, BtGlobalMessages)) return false;
        points.append(new BtPoint(p));
        skipWhite(input);
    }
    return true;
}

// BtStrReadLong without removing the number (see scanDouble).
static bool scanLong(BtStr& input, long* value, int* used, BtMessageList& list) {
    skipWhite(input);
    *used = 0;
    *value = parseLong(input.c_str(), input.length(), used);
    if (*used == 0) {
        BtAddError(list, "Invalid integer value.");
        return false;
    }
    return true;
}

bool BtStrReadLong(BtStr& input, long* value, BtMessageList& list) {
    int used = 0;
    if (!scanLong(input, value, &used, list)) return false;
    input.erase(0, used);
    return true;
}

bool BtStrReadLong(BtStr& input, long* value) {
    return BtStrReadLong(input, value, BtGlobalMessages);
}

bool BtStrReadInt(BtStr& input, int* value, BtMessageList& list) {
    long v = 0;
    int used = 0;
    if (!scanLong(input, &v, &used, list)) return false;
    // A value cut to fit would be written back as another number; refused, it stays in
    // the input.
    if (v < INT_MIN || v > INT_MAX) {
        BtAddError(list, "Integer value out of range.");
        return false;
    }
    input.erase(0, used);
    *value = static_cast<int>(v);
    return true;
}

bool BtStrReadInt(BtStr& input, int* value) {
    return BtStrReadInt(input, value, BtGlobalMessages);
}

// The unsigned number at the front of the input (white space skipped) and how many
// characters it takes; false, with "Invalid integer value." posted, when there is none.
static bool scanUnsignedToken(BtStr& input, unsigned long& v, int& used, bool& outOfRange) {
    skipWhite(input);
    const char* text = input.c_str();
    char* stop = nullptr;
    errno = 0;
    v = std::strtoul(text, &stop, 0);
    used = int(stop - text);
    // "-n" is n negated in the width of unsigned long; a 32-bit value takes it in 32 bits.
    const unsigned long magnitude = text[0] == '-' ? 0UL - v : v;
    outOfRange = errno == ERANGE || magnitude > UINT_MAX;
    if (used == 0) {
        BtError("Invalid integer value.");
        return false;
    }
    return true;
}

bool BtStrReadUnsigned(BtStr& input, unsigned long* value) {
    unsigned long v = 0;
    int used = 0;
    bool outOfRange = false;
    const bool found = scanUnsignedToken(input, v, used, outOfRange);
    *value = v;
    if (!found) return false;
    input.erase(0, used);
    return true;
}

bool BtStrReadUnsigned(BtStr& input, unsigned long& value) {
    unsigned long v = 0;
    if (!BtStrReadUnsigned(input, &v)) return false;
    value = v;
    return true;
}

bool BtStrReadUnsigned(BtStr& input, unsigned int& value) {
    unsigned long v = 0;
    int used = 0;
    bool outOfRange = false;
    if (!scanUnsignedToken(input, v, used, outOfRange)) return false;
    // A value cut to fit would be taken as another number.
    if (outOfRange) {
        BtError("Integer value out of range.");
        return false;
    }
    input.erase(0, used);
    value = static_cast<unsigned int>(v);
    return true;
}

bool BtStrReadBool(BtStr& input, int* value) {
    skipWhite(input);
    const char* text = input.c_str();
    int n = 0;
    while (text[n] != '\0' && isAlnum(text[n])) ++n;
    bool b = false;
    if (n == 0 || !BtStr(text, n).toBool(&b)) {
        BtError("Invalid boolean value.");
        return false;
    }
    *value = b ? 1 : 0;
    input.erase(0, n);
    return true;
}

bool BtStrReadBool(BtStr& input, bool& value) {
    int v = 0;
    if (!BtStrReadBool(input, &v)) return false;
    value = v != 0;
    return true;
}

int BtStrIdentifierLength(const BtStr& input) {
    const char* text = input.c_str();
    if (!(isAlpha(text[0]) || text[0] == '_')) return 0;
    int n = 1;
    while (isAlnum(text[n]) || text[n] == '_') ++n;
    return n;
}

BtStr BtStrReadIdentifier(BtStr& input, BtMessageList& list) {
    skipWhite(input);
    if (input.length() == 0) {
        BtAddError(list, "Expecting identifier.");
        return BtStr();
    }
    int n = BtStrIdentifierLength(input);
    if (n == 0) {
        BtAddError(list, "Invalid identifier.");
        return BtStr();
    }
    BtStr identifier(input.c_str(), n);
    input.erase(0, n);
    return identifier;
}

bool BtStrReadColor(BtStr& input, int* colour) {
    skipWhite(input);
    int value = 0, start = 0, end = 0;
    if (!BtParseColor(&value, &start, &end, input.c_str())) {
        BtError("Invalid color value.");
        return false;
    }
    *colour = value;
    input.erase(0, end);
    return true;
}

bool BtStrReadTimecodeRate(BtStr& input, int* rate, BtMessageList& list) {
    skipWhite(input);
    const char* text = input.c_str();
    int n = int(std::strcspn(text, " \t\n\r"));
    if (n == 0) {
        BtAddError(list, "Unsupported timecode rate.");
        return false;
    }
    BtTimecodeRate found = BtTimecodeRateFromName(BtStr(text, n));
    *rate = int(found);
    if (found == BtTimecodeRateNone) {
        BtAddError(list, "Unsupported timecode rate.");
        return false;
    }
    input.erase(0, n);
    return true;
}

bool BtStrReadTimecodeRate(BtStr& input, int* rate) {
    return BtStrReadTimecodeRate(input, rate, BtGlobalMessages);
}

bool BtStrReadQuoted(BtStr& input, char quote, BtStr& text, BtMessageList& list) {
    const char quoteWord[2] = {quote, '\0'};
    if (!BtStrExpectWord(input, quoteWord, BtGlobalMessages)) return false;

    const char* s = input.c_str();
    int length = input.length();
    int close = -1;
    for (int i = 0; i < length; ++i) {
        if (s[i] == '\\') {
            ++i;  // the escaped character never closes
            continue;
        }
        if (s[i] == quote) {
            close = i;
            break;
        }
    }
    if (close < 0) {
        BtAddError(list, "No closing '%c' found.", quote);
        return false;
    }

    BtStr result(s, close);
    input.erase(0, close);
    const char escapedQuote[3] = {'\\', quote, '\0'};
    result.replaceAll(escapedQuote, quoteWord);
    result.replaceAll("\\\\", "\\");
    // The closing quote goes before the text is stored: the text output may be the
    // input itself, which then holds the text.
    const bool closed = BtStrExpectWord(input, quoteWord, BtGlobalMessages);
    text = result;
    return closed;
}

bool BtStrReadSingleQuoted(BtStr& input, BtStr& text) {
    return BtStrReadQuoted(input, '\'', text, BtGlobalMessages);
}

bool BtStrReadDoubleQuoted(BtStr& input, BtStr& text, BtMessageList& list) {
    return BtStrReadQuoted(input, '"', text, list);
}

bool BtStrIsOptionWord(const BtStr& text) {
    if (text.isNull() || text.length() == 0 || text.c_str()[0] != '-') return false;
    float f = 0;
    return !text.toFloat(&f, false);
}
