// Reading, skipping and writing the samples of AMC text.
#include "asfamc/amc_sample_text.h"

#include <algorithm>
#include <functional>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <streambuf>

#include "asfamc/amc_constants.h"
#include "toolkit/c_number.h"
#include "toolkit/str_util.h"
#include "toolkit/token_reader.h"

namespace {

constexpr int kEof = std::char_traits<char>::eof();

// In-place access to a stream buffer's get area (the protected members, reached through
// a derived class as the language allows), so that a line is found with one memchr.
class BaAMCGetArea : public std::streambuf {
public:
    static const char* next(std::streambuf* b) { return (b->*&BaAMCGetArea::gptr)(); }
    static const char* end(std::streambuf* b) { return (b->*&BaAMCGetArea::egptr)(); }
    static void advance(std::streambuf* b, int n) { (b->*&BaAMCGetArea::gbump)(n); }
};

// A NUL byte separates like a blank, as in the tokenizer of the header: texts are held
// NUL-terminated, so a word could not keep it.
struct WsTable {
    bool ws[256] = {};
    constexpr WsTable() {
        for (int c : {' ', '\t', '\n', '\r', '\v', '\f', '\0'}) ws[c] = true;
    }
};
constexpr WsTable kWs;
// Takes a char of the text or a byte of the stream; the end of input (-1) is not white space.
bool isWs(int c) {
    return kWs.ws[static_cast<unsigned char>(c)];
}
bool isDigit(int c) {
    return c >= '0' && c <= '9';
}
bool isIdentStart(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isIdentChar(int c) {
    return isIdentStart(c) || isDigit(c);
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameText(const BtStr& a, const std::string& b) {
    return static_cast<size_t>(a.length()) == b.size() && std::memcmp(a.c_str(), b.data(), b.size()) == 0;
}

bool equalsNoCase(const char* a, int n, const char* b) {
    int i = 0;
    for (; i < n && b[i]; ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return i == n && b[i] == 0;
}

// The end of the bare word that starts at s[b]: the next white space. A double quote not
// directly after a backslash posts "Unexpected '\"' encountered." and gives -1 - its
// position.
int bareWordEnd(const char* s, int n, int b) {
    int i = b;
    for (; i < n && !isWs(s[i]); ++i) {
        if (s[i] == '"' && (i == b || s[i - 1] != '\\')) {
            BtError("Unexpected '\"' encountered.");
            return -1 - i;
        }
    }
    return i;
}

// An optional "-" and digits only. *fits tells whether the value is an int.
bool integerText(const char* s, int n, long long* value, bool* fits) {
    int i = 0;
    bool negative = n > 0 && s[0] == '-';
    if (negative) i = 1;
    if (i >= n) return false;
    long long v = 0;
    bool big = false;
    for (; i < n; ++i) {
        if (!isDigit(s[i])) return false;
        if (!big) {
            v = v * 10 + (s[i] - '0');
            if (v > 0x100000000LL) big = true;
        }
    }
    if (negative) v = -v;
    *fits = !big && v >= INT_MIN && v <= INT_MAX;
    *value = big ? (negative ? INT_MIN : INT_MAX) : std::clamp<long long>(v, INT_MIN, INT_MAX);
    return true;
}

// A decimal without exponent of at most 15 digits, as capture programs write them, at the
// front of [s, e): its end (before e), its value in *value. Mantissa and power of ten are
// then exact doubles, so their quotient is the correctly rounded value of the text, the
// value the full parser gives, only sooner. Null for any other text, which the full parser
// reads.
const char* shortDecimal(const char* s, const char* e, double* value) {
    static constexpr double kPowers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = s;
    const bool negative = p < e && *p == '-';
    if (negative) ++p;
    uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    for (; p < e && isDigit(*p); ++p, ++digits) mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    if (p < e && *p == '.') {
        for (++p; p < e && isDigit(*p); ++p, ++digits, ++decimals)
            mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    }
    // p == e: the text may go on beyond what is at hand.
    if (digits == 0 || digits > 15 || p == e) return nullptr;
    const double v = static_cast<double>(mantissa) / kPowers[decimals];
    *value = negative ? -v : v;
    return p;
}

// The whole text as a number, as the toolkit's number test reads it: the locale-free
// parser first, the C parser in the "C" locale (signs, hex floats, out-of-range values)
// as a fallback. The text must be terminated at n.
bool wholeNumber(const char* s, int n, double* value) {
    auto r = std::from_chars(s, s + n, *value, std::chars_format::general);
    if (n > 0 && r.ec == std::errc() && r.ptr == s + n) return true;
    if (n == 0 || isWs(s[0])) return false;
    char* stop = nullptr;
    *value = BtCStrToD(s, &stop);
    return stop == s + n;
}

// A number at the front of the text (after which anything may follow): its end, or null.
const char* leadingNumber(const char* s, const char* end, double* value) {
    auto r = std::from_chars(s, end, *value, std::chars_format::general);
    if (r.ec == std::errc()) return r.ptr;
    char* stop = nullptr;
    *value = BtCStrToD(s, &stop);
    return stop == s ? nullptr : stop;
}

// "--" is -1; otherwise an integer (sign allowed).
bool timecodePart(std::string_view s, bool present, int* out) {
    if (!present) return false;
    if (s == "--") {
        *out = -1;
        return true;
    }
    if (s.empty()) return false;
    size_t i = s[0] == '+' || s[0] == '-' ? 1 : 0;
    if (i >= s.size()) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (!isDigit(s[k])) return false;
    long long v = 0;
    auto r = std::from_chars(s.data() + (s[0] == '+' ? 1 : 0), s.data() + s.size(), v);
    if (r.ec != std::errc() || v < INT_MIN || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

// The toolkit's token cut: leading separators skipped, then the token, then one separator.
bool cutToken(std::string_view& s, const char* separators, std::string_view* token) {
    size_t b = s.find_first_not_of(separators);
    if (b == std::string_view::npos) {
        s = std::string_view();
        return false;
    }
    size_t e = s.find_first_of(separators, b);
    *token = s.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b);
    s = e == std::string_view::npos ? std::string_view() : s.substr(e + 1);
    return true;
}

// One timecode word into `v`; false with "Invalid value ..." posted (when `report`).
bool parseTimecode(std::string_view word, const BaAMCTimecodeSpec& spec, bool* adjusted, BaAMCTimecodeValue& v,
                   bool report = true) {
    auto invalid = [&]() {
        if (report) BtError("Invalid value \"%.*s\" for timecode.", static_cast<int>(word.size()), word.data());
        return false;
    };
    float rate = spec.rateUnknown ? -1.0f : spec.rate;
    std::string_view rest = word, h, m, s, f;
    bool hasH = cutToken(rest, ":", &h);
    bool hasM = cutToken(rest, ":", &m);
    bool dropFrame = rest.find(';') != std::string_view::npos;
    bool hasS = cutToken(rest, ":;", &s);
    bool hasFraction = false;
    std::string fractionText;
    bool hasF = true;
    if (rest.find('.') != std::string_view::npos) {
        hasF = cutToken(rest, ".", &f);
        hasFraction = true;
        fractionText = "0.";
        fractionText.append(rest);
    } else {
        f = rest;
    }
    int parts[4] = {0, 0, 0, 0};
    if (!timecodePart(h, hasH, &parts[0]) || !timecodePart(m, hasM, &parts[1]) || !timecodePart(s, hasS, &parts[2]) ||
        !timecodePart(f, hasF, &parts[3]))
        return invalid();
    float fraction = -1.0f;
    if (hasFraction) {
        if (!BtStr(fractionText.c_str()).toFloat(&fraction) || !(fraction >= 0.0f && fraction < 1.0f)) return invalid();
    }
    if (parts[0] == -1 && parts[1] == -1 && parts[2] == -1) {
        if (hasFraction) return invalid();
        v.unknown = 1;
        v.timecode = 0;
        return true;
    }
    // A packed timecode holds frame rates below 158 only; a stream whose rate is beyond
    // that (or not a number) has no valid value.
    const float rounded = rate == -1.0f ? 30.0f : std::floor(rate + 0.5f);
    if (!(rounded > -2.0f && rounded < 158.0f)) return invalid();
    int r = static_cast<int>(rounded);
    BtTimecodeParts tp(parts[0], parts[1], parts[2], parts[3], r);
    if (!tp.isValid()) {
        tp.frame = r - 1;
        if (!tp.isValid()) return invalid();
        if (adjusted) *adjusted = true;
    }
    // Drop-frame counting (29.97) has no frames 0 and 1 at the start of a minute that is not
    // a tenth one; such a label would share its frame count with another. It moves to frame 2,
    // the first the minute has, as a frame beyond the rate moves to the last. The stream's own
    // drop frame decides when it gives one, as the motion reader then sets it on the value.
    const bool countsDropFrame = spec.rateUnknown || spec.dropFrameUnknown ? dropFrame : spec.dropFrame;
    if (countsDropFrame && r == 30 && tp.second == 0 && tp.minute % 10 != 0 && tp.frame < 2) {
        tp.frame = 2;
        if (adjusted) *adjusted = true;
    }
    tp.pack(&v.timecode);
    v.unknown = 0;
    v.fraction = hasFraction ? fraction : -1.0f;
    v.dropFrame = dropFrame;
    return true;
}

// Would a by-position quoted text read back as written: no double quote after an even run
// of backslashes, and no odd run of backslashes at its end.
bool quotedTextReadsBack(const BtStr& text) {
    const char* s = text.c_str();
    int backslashes = 0;
    for (int i = 0, n = text.length(); i < n; ++i) {
        if (s[i] == '"' && backslashes % 2 == 0) return false;
        backslashes = s[i] == '\\' ? backslashes + 1 : 0;
    }
    return backslashes % 2 == 0;
}

// A text that a sample line holds whole: no line end and nothing after a NUL.
bool fitsOneLine(const BtStr& text) {
    return !text.isNull() && !text.find('\n') && std::strlen(text.c_str()) == static_cast<size_t>(text.length());
}

// Would a bare word read back as that word: one word, not a number nor (by position)
// "unknown", neither a quote, comment nor "=" in it. By position, words that start like a
// number are refused with the numbers, and a word that reads whole as a number is one, or an
// error for an infinity or NaN ("inf", "nan", in any case). By channel "unknown" is a word
// like any other, so a take read in that form can be written back.
bool wordReadsBack(const BtStr& text, bool byPosition) {
    const char* s = text.c_str();
    const int n = text.length();
    if (!fitsOneLine(text) || n == 0 || (byPosition && text.compareNoCase("unknown") == 0)) return false;
    double number = 0;
    if (byPosition) {
        if (isDigit(s[0]) || s[0] == '+' || s[0] == '-' || s[0] == '.') return false;
        if (wholeNumber(s, n, &number)) return false;
    } else {
        // By channel only a word that reads whole as a finite number is one: "12abc" and
        // "-inf" read back as words.
        const char* end = leadingNumber(s, s + n, &number);
        if (end == s + n && std::isfinite(number)) return false;
    }
    for (int i = 0; i < n; ++i)
        if (isWs(static_cast<unsigned char>(s[i])) || s[i] == '"' || s[i] == '#' || s[i] == '=') return false;
    return true;
}

template <class F>
void appendGeneral(std::string& out, F value, int precision) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const char* p = buf;
    const char* end = r.ptr;
    const char* e = std::find(p, end, 'e');
    int exponent = 0;
    const char* x = e + 1;
    if (x < end && *x == '+') ++x;
    std::from_chars(x, end, exponent);
    if (exponent < -4 || exponent >= precision) {
        out.append(buf, static_cast<size_t>(end - buf));
        return;
    }
    if (*p == '-') {
        out.push_back('-');
        ++p;
    }
    // The significant digits without the point.
    char digits[40];
    int n = 0;
    for (const char* q = p; q < e; ++q)
        if (*q != '.') digits[n++] = *q;
    if (exponent < 0) {
        out.append("0.");
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out.append(digits, static_cast<size_t>(n));
    } else if (n <= exponent + 1) {
        out.append(digits, static_cast<size_t>(n));
        out.append(static_cast<size_t>(exponent + 1 - n), '0');
    } else {
        out.append(digits, static_cast<size_t>(exponent + 1));
        out.push_back('.');
        out.append(digits + exponent + 1, static_cast<size_t>(n - exponent - 1));
    }
}

void appendInt(std::string& out, long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

void BaAMCAppendDouble(std::string& out, double value) {
    appendGeneral(out, value, 16);
}
void BaAMCAppendFloat(std::string& out, float value) {
    appendGeneral(out, value, 9);
}

// ---------------------------------------------------------------------------------------
// Words and integers.

void BaAMCReadWord(BtStr& text, BtStr& word) {
    // The word is stored last, so that a word output that is the text itself gets the word.
    text.trimLeft();
    const char* s = text.c_str();
    int i = bareWordEnd(s, text.length(), 0);
    if (i < 0) {
        text.erase(0, -i);  // through the quote
        word.setNull();
        return;
    }
    if (i == 0) {
        word.setNull();
        return;
    }
    BtStr cut(s, i);
    text.erase(0, i);
    word = cut;
}

bool BaAMCIsInteger(const BtStr& text, int* value) {
    long long v = 0;
    bool fits = false;
    if (!integerText(text.c_str(), text.length(), &v, &fits)) return false;
    if (value) *value = static_cast<int>(v);
    return true;
}

// ---------------------------------------------------------------------------------------
// Timecode values.

void BaAMCTimecodeValue::read(std::istream& in, const BaAMCTimecodeSpec& spec, bool* timecodesAdjusted) {
    std::string word;
    if (!(in >> word)) {
        BtError("Unable to read timecode.");
        return;
    }
    parseTimecode(word, spec, timecodesAdjusted, *this);
}

namespace {

// ".dddd" of a fraction, with more digits where four would not read back as the same
// float (0.99996 would otherwise become ".0000").
void appendFraction(std::string& out, float fraction) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, fraction, std::chars_format::fixed);
    const char* dot = std::find(buf, r.ptr, '.');
    int decimals = dot == r.ptr ? 0 : static_cast<int>(r.ptr - dot - 1);
    if (decimals < 4) {
        r = std::to_chars(buf, buf + sizeof buf, fraction, std::chars_format::fixed, 4);
        dot = std::find(buf, r.ptr, '.');
    }
    out.append(dot, static_cast<size_t>(r.ptr - dot));
}

}  // namespace

void BaAMCTimecodeValue::toString(BtStr& text) const {
    std::string s;
    if (!unknown)
        s = BtFormatTimecode(timecode, dropFrame, false, -1.0f).c_str();
    else
        s = dropFrame ? "--:--:--;--" : "--:--:--:--";
    if (fraction > 0) appendFraction(s, fraction);
    text = BtStr(s.c_str());
}

void BaAMCTimecodeValue::write(std::ostream& out) const {
    BtStr text;
    toString(text);
    out << text.c_str();
}

// ---------------------------------------------------------------------------------------
// The sample reader.

BaAMCSampleReader::BaAMCSampleReader(std::istream& in, const BaAMCHeader& header)
    : m_in(in),
      m_buf(in.rdbuf()),
      m_header(header),
      m_byChannel(header.version >= 2.1f && header.dataFormat == BaAMCHeader::FullySpecifiedByChannel),
      m_timecodes(header.version >= 2.1f) {}

bool BaAMCSampleReader::skipWhite() {
    if (!m_buf) return false;
    for (;;) {
        int c = m_buf->sgetc();
        if (c == kEof) {
            m_in.setstate(std::ios_base::eofbit);
            return false;
        }
        if (!isWs(c)) return true;
        m_buf->sbumpc();
    }
}

void BaAMCSampleReader::readWord(std::string& word) {
    word.clear();
    if (!skipWhite()) return;
    for (;;) {
        int c = m_buf->sgetc();
        if (c == kEof) {
            m_in.setstate(std::ios_base::eofbit);
            return;
        }
        if (isWs(c)) return;
        word.push_back(static_cast<char>(c));
        m_buf->sbumpc();
    }
}

bool BaAMCSampleReader::restOfLine(std::string& line) {
    line.clear();
    m_lineUnended = false;
    if (!m_buf || m_in.eof() || m_buf->sgetc() == kEof) {
        m_in.setstate(std::ios_base::eofbit);
        return false;
    }
    // A stream in a failed state gives an empty line, as an extraction would.
    if (!m_in.good()) {
        m_in.clear(m_in.rdstate() & ~std::ios_base::failbit);
        return true;
    }
    // The line is cut out of the buffer's get area where it lies; a buffer without one
    // is read a character at a time.
    for (;;) {
        const char* p = BaAMCGetArea::next(m_buf);
        const char* e = BaAMCGetArea::end(m_buf);
        if (p < e) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(e - p)));
            if (nl) {
                line.append(p, static_cast<size_t>(nl - p));
                BaAMCGetArea::advance(m_buf, static_cast<int>(nl - p) + 1);
                break;
            }
            line.append(p, static_cast<size_t>(e - p));
            BaAMCGetArea::advance(m_buf, static_cast<int>(e - p));
        } else {
            int c = m_buf->sbumpc();
            if (c == '\n') break;
            if (c != kEof) line.push_back(static_cast<char>(c));
        }
        if (m_buf->sgetc() == kEof) {
            // A last line without line end counts like any other.
            m_in.setstate(std::ios_base::eofbit);
            m_lineUnended = true;
            break;
        }
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool BaAMCSampleReader::readGroupLine() {
    m_text.clear();
    restOfLine(m_text);
    return continueGroupLine(0);
}

bool BaAMCSampleReader::continueGroupLine(size_t start) {
    bool more = m_text.size() > start && m_text.back() == '\\';
    while (more) {
        m_text.pop_back();  // a final backslash joins the next line
        if (!restOfLine(m_line)) {
            m_lineUnended = true;  // the input ends where the line was to go on
            break;
        }
        more = !m_line.empty() && m_line.back() == '\\';
        m_text += m_line;
    }
    if (m_in.bad()) {
        BtError("Unable to read values for root/bone.");
        return false;
    }
    while (m_text.size() > start && isWs(m_text.back())) m_text.pop_back();
    return true;
}

int BaAMCSampleReader::readNumber(int* number) {
    if (!skipWhite()) return 0;
    int c = m_buf->sgetc();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = m_buf->snextc();
    }
    long long v = 0;
    bool any = false, big = false;
    while (c != kEof && isDigit(c)) {
        any = true;
        if (!big) {
            v = v * 10 + (c - '0');
            if (v > 0x100000000LL) big = true;
        }
        c = m_buf->snextc();
    }
    if (c == kEof) m_in.setstate(std::ios_base::eofbit);
    if (negative) v = -v;
    if (!any || big || v < INT_MIN || v > INT_MAX) {
        BtError("Unable to read sample number.");
        return -1;
    }
    *number = static_cast<int>(v);
    return 1;
}

int BaAMCSampleReader::sampleEnd(int* nextNumber) const {
    long long value = 0;
    bool fits = false;
    if (!integerText(m_word.data(), static_cast<int>(m_word.size()), &value, &fits)) return 0;
    if (!fits) {
        // Never wrapped into another sample's number.
        BtError("Unable to read sample number.");
        return -1;
    }
    if (nextNumber) *nextNumber = static_cast<int>(value);
    return 1;
}

bool BaAMCSampleReader::readTimecodes(BaAMCSample& sample, bool* timecodesAdjusted) {
    restOfLine(m_line);
    std::string_view rest(m_line);
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos) rest = rest.substr(0, hash);
    const std::list<BaAMCTimecodeSpec>& specs = m_header.timecodeSpecs;
    auto spec = specs.begin();
    std::string_view token;
    while (cutToken(rest, " \t\n\r", &token)) {
        if (spec == specs.end()) {
            BtError("Too many timecode streams specified for sample %d.", sample.number);
            return false;
        }
        BaAMCTimecodeValue v;
        v.unknown = 1;
        if (!parseTimecode(token, *spec, timecodesAdjusted, v)) {
            BtError("Unable to read timecode for sample %d.", sample.number);
            return false;
        }
        sample.timecodes.push_back(v);
        ++spec;
    }
    if (spec != specs.end()) {
        BtError("Expecting timecode stream \"%s\" value for sample %d.", BtBriefQuote(spec->name).c_str(),
                sample.number);
        return false;
    }
    return true;
}

void BaAMCSampleReader::readMeta(BaAMCSample& sample, bool prefixed) {
    restOfLine(m_line);
    readMetaText(sample, prefixed);
}

namespace {

// The length of a ":meta" line's text before a comment: a "#" outside the double-quoted
// values starts one, as on every other line of the samples.
size_t metaTextLength(const char* s, size_t n) {
    bool quoted = false;
    for (size_t i = 0; i < n; ++i) {
        const char c = s[i];
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '"' && (i == 0 || isWs(static_cast<unsigned char>(s[i - 1])))) {
            quoted = true;
        } else if (c == '#') {
            return i;
        }
    }
    return n;
}

}  // namespace

void BaAMCSampleReader::readMetaText(BaAMCSample& sample, bool prefixed) {
    const size_t length = prefixed ? m_line.size() : metaTextLength(m_line.data(), m_line.size());
    BtStr text(m_line.c_str(), static_cast<int>(length));
    text.trimLeft(true);
    BaTagListPtr read;
    BtMessageList ignored;  // problems of comment and meta lines are never reported
    if (prefixed)
        read.parsePrefixed(text, ignored);
    else
        read.parse(text, ignored);
    sample.meta.merge(read);
}

bool BaAMCSampleReader::read(BaAMCSample& sample, BaAMCDOFGroupNames& names, bool* timecodesAdjusted, int number,
                             int* nextNumber, bool* atEnd) {
    if (atEnd) *atEnd = false;
    m_unendedGroup = -1;
    // A sample read again holds what this read gives alone: no timecodes or values of the
    // sample it held before (a fresh sample has none, so this costs the reader nothing).
    sample.meta.reset();
    sample.timecodes.clear();
    for (int i = 0; i < sample.groups.count; ++i) sample.groups.data[i].values.clear();
    if (number == INT_MIN) {
        // Comment lines may stand before the number (those after :samples come before the
        // first sample's): they are the sample's, as are those after its number.
        while (skipWhite() && m_buf->sgetc() == '#') {
            m_buf->sbumpc();
            readMeta(sample, true);
        }
        int got = readNumber(&number);
        if (got < 0) return false;
        if (got == 0) {
            if (atEnd) *atEnd = true;
            return true;
        }
    }
    sample.number = number;
    if (nextNumber) *nextNumber = 0;
    if (number < 1) {
        BtError("Invalid sample number \"%d\". Sample numbers cannot be less than 1.", number);
        return false;
    }
    if (m_timecodes && !readTimecodes(sample, timecodesAdjusted)) return false;

    const bool first = names.count() == 0;
    if (first) {
        // A first sample defines the table; the motion attaches it afterwards. Nothing of an
        // earlier read's table stays: it may be gone, and its names are not this text's.
        sample.groupNames = nullptr;
        for (int i = 0; i < sample.groups.count; ++i) sample.groups.data[i].name = nullptr;
    } else {
        // The table is complete: the groups point at their names now, while they are at hand.
        sample.setGroupCount(names.count());
        sample.groupNames = &names;  // a sample read again may have named its groups by another table
        for (int i = 0; i < sample.groups.count; ++i) sample.groups.data[i].name = &names.names[static_cast<size_t>(i)];
    }
    int count = 0;
    for (;;) {
        if (!skipWhite()) break;
        if (m_buf->sgetc() == '#') {
            m_buf->sbumpc();
            readMeta(sample, true);
            continue;
        }
        const int c = m_buf->sgetc();
        if (!first && !m_byChannel && readPlainGroupLine(sample, names, count)) {
            // Plain lines usually follow one another up to the next sample number.
            do {
                ++count;
            } while (readPlainGroupLine(sample, names, count));
            continue;
        }
        size_t start = 0;  // where the values begin in m_text, when the line is read whole
        if (isDigit(c) || c == '-') {
            readWord(m_word);
            if (m_word.empty()) break;
            int end = sampleEnd(nextNumber);
            if (end < 0) return false;
            if (end > 0) break;
            m_text.clear();
            restOfLine(m_text);
        } else {
            // A word that cannot be a sample number: its whole line is read at once and
            // the word cut off its front.
            restOfLine(m_text);
            while (start < m_text.size() && !isWs(m_text[start])) ++start;
            m_word.assign(m_text, 0, start);
            if (m_word.empty()) break;
        }
        if (equalsNoCase(m_word.data(), static_cast<int>(m_word.size()), ":meta")) {
            m_line.assign(m_text, start, std::string::npos);
            readMetaText(sample, false);
            continue;
        }
        int position = count;
        if (first) {
            if (names.find(m_word.c_str()) >= 0) {
                // Later samples could fill only the first of two groups of one name.
                BtError("Root/bone name \"%s\" given more than once in sample %d.",
                        BtBriefQuote(m_word.c_str()).c_str(), number);
                return false;
            }
            names.add(BtStr(m_word.data(), static_cast<int>(m_word.size())));
        } else {
            // Samples list their groups in the first sample's order; only others need
            // the look-up without regard to case.
            if (position >= names.count() || !sameText(names.names[position], m_word))
                position = names.find(m_word.c_str());
            if (position < 0) {
                BtError("Unexpected root/bone name \"%s\" in sample %d.", BtBriefQuote(m_word.c_str()).c_str(), number);
                return false;
            }
        }
        if (first && position >= sample.groups.count) sample.setGroupCount(position + 1);
        BaAMCDOFGroup& group = sample.groups.data[position];
        const bool valuesRead = continueGroupLine(start) && parseValues(group, start);
        if (valuesRead && m_lineUnended) m_unendedGroup = position;
        if (!valuesRead) {
            // The word as this sample spells it: later samples may differ from the first in case.
            BtError("Unable to read values for \"%s\", sample %d.", BtBriefQuote(m_word.data(), m_word.size()).c_str(),
                    number);
            return false;
        }
        ++count;
    }
    if (first) sample.setGroupCount(count);
    return true;
}

bool BaAMCSampleReader::skip(int number, int* nextNumber) {
    if (nextNumber) *nextNumber = 0;
    if (number == INT_MIN) {
        while (skipWhite() && m_buf->sgetc() == '#') {
            m_buf->sbumpc();
            restOfLine(m_line);
        }
        int got = readNumber(&number);
        if (got <= 0) return got == 0;
    }
    restOfLine(m_line);
    if (m_in.bad()) {
        BtError("Unable to ignore sample timecode.");
        return false;
    }
    for (;;) {
        if (!skipWhite()) return true;
        if (m_buf->sgetc() == '#') {
            m_buf->sbumpc();
            restOfLine(m_line);
            continue;
        }
        readWord(m_word);
        if (m_word.empty()) return true;
        int end = sampleEnd(nextNumber);
        if (end != 0) return end > 0;
        // Continuation lines belong to the group, as for the reader.
        if (!readGroupLine()) {
            BtError("Unable to bone values.");
            return false;
        }
    }
}

bool BaAMCSampleReader::readPlainGroupLine(BaAMCSample& sample, const BaAMCDOFGroupNames& names, int count) {
    if (count >= names.count() || count >= sample.groups.count) return false;
    const char* const p = BaAMCGetArea::next(m_buf);
    const char* const e = BaAMCGetArea::end(m_buf);
    // The expected name, then blanks and numbers up to the line end, all inside the get
    // area; anything else (a sample number, comments, texts, continuations, other white
    // space, a number or line that may go on past the get area) is the general reader's.
    const BtStr& name = names.names[static_cast<size_t>(count)];
    const int length = name.length();
    if (e - p <= length) return false;
    // Names are short: a plain loop beats a call.
    for (const char *a = p, *b = name.c_str(); b < name.c_str() + length; ++a, ++b)
        if (*a != *b) return false;
    const char* s = p + length;
    if (!isWs(*s)) return false;
    const char* lineEnd = nullptr;  // its line feed
    size_t n = 0;
    for (;;) {
        while (s < e && (*s == ' ' || *s == '\t')) ++s;
        if (s == e) return false;
        if (*s == '\n' || (*s == '\r' && s + 1 < e && s[1] == '\n')) {
            lineEnd = *s == '\n' ? s : s + 1;
            break;
        }
        double value = 0;
        const char* next = shortDecimal(s, e, &value);
        if (!next || !isWs(*next)) {
            auto r = std::from_chars(s, e, value, std::chars_format::general);
            if (r.ec != std::errc() || r.ptr == e || !isWs(*r.ptr) || !std::isfinite(value)) return false;
            next = r.ptr;
        }
        if (n == m_numbers.size()) m_numbers.resize(n == 0 ? 64 : n * 2);
        m_numbers[n++] = value;
        s = next;
    }
    // Every value a known Double without texts: each is built once, in place.
    BtDArray<BaAMCChannelValue>& values = sample.groups.data[count].values;
    const int k = static_cast<int>(n);
    if (values.count != k) {
        values.clear();
        values.BtArray<BaAMCChannelValue>::setCount(k);  // room only
        for (int i = 0; i < k; ++i) ::new (static_cast<void*>(values.data + i)) BaAMCChannelValue();
    } else {
        for (int i = 0; i < k; ++i) values.data[i] = BaAMCChannelValue();
    }
    for (int i = 0; i < k; ++i) values.data[i].value = m_numbers[static_cast<size_t>(i)];
    BaAMCGetArea::advance(m_buf, static_cast<int>(lineEnd - p) + 1);
    return true;
}

bool BaAMCSampleReader::readValues(BaAMCDOFGroup& group) {
    return readGroupLine() && parseValues(group, 0);
}

bool BaAMCSampleReader::parseValues(BaAMCDOFGroup& group, size_t start) {
    m_count = 0;
    bool ok = m_byChannel ? parseByChannel(start) : parseByPosition(start);
    if (!ok) return false;
    fill(group);
    return true;
}

bool BaAMCSampleReader::parseByPosition(size_t start) {
    const char* s = m_text.c_str();
    const int n = static_cast<int>(m_text.size());
    int i = static_cast<int>(start);
    for (;;) {
        while (i < n && isWs(s[i])) ++i;
        if (i >= n || s[i] == '#') return true;
        Scratch v{BaAMCChannelValue::Double, false, 0.0, 0, 0, 0, 0};
        if (s[i] == '"') {
            // Closed by a quote after an even run of backslashes; backslashes stay.
            int b = i + 1, k = b, backslashes = 0;
            for (; k < n; ++k) {
                if (s[k] == '"' && backslashes % 2 == 0) break;
                backslashes = s[k] == '\\' ? backslashes + 1 : 0;
            }
            if (k >= n) {
                BtError("Expected ending double quote for string value.");
                return false;
            }
            v.type = BaAMCChannelValue::String;
            v.begin = b;
            v.length = k - b;
            i = k + 1;
        } else {
            // Most values are plain numbers: one pass of the number parser settles them.
            double quick = 0;
            auto r = std::from_chars(s + i, s + n, quick, std::chars_format::general);
            if (r.ec == std::errc() && (r.ptr == s + n || isWs(*r.ptr)) && std::isfinite(quick)) {
                v.value = quick;
                i = static_cast<int>(r.ptr - s);
                push(v);
                continue;
            }
            int b = i;
            i = bareWordEnd(s, n, b);
            if (i < 0) return false;
            int len = i - b;
            double number = 0;
            if (len == 7 && equalsNoCase(s + b, 7, "unknown")) {
                v.unknown = true;
            } else {
                // The number parsers need the word terminated.
                char saved = m_text[static_cast<size_t>(i)];
                m_text[static_cast<size_t>(i)] = '\0';
                bool isNumber = wholeNumber(s + b, len, &number);
                m_text[static_cast<size_t>(i)] = saved;
                if (isNumber) {
                    if (std::isnan(number)) {
                        BtError("Invalid floating point value (nan).");
                        return false;
                    }
                    if (std::isinf(number)) {
                        BtError("Invalid floating point value (inf).");
                        return false;
                    }
                    v.value = number;
                } else {
                    v.type = BaAMCChannelValue::Word;
                    v.begin = b;
                    v.length = len;
                }
            }
        }
        push(v);
    }
}

bool BaAMCSampleReader::parseByChannel(size_t start) {
    size_t hash = m_text.find('#', start);
    if (hash != std::string::npos) {
        m_text.resize(hash);
        while (m_text.size() > start && isWs(m_text.back())) m_text.pop_back();
    }
    m_names.clear();
    m_seen.clear();
    const char* s = m_text.c_str();
    const int n = static_cast<int>(m_text.size());
    int i = static_cast<int>(start);
    while (i < n) {
        // Channel name: identifiers joined by "." or ":".
        const int nameBegin = static_cast<int>(m_names.size());
        for (;;) {
            while (i < n && isWs(s[i])) ++i;
            if (i >= n) {
                BtError("Expecting identifier.");
                return false;
            }
            if (!isIdentStart(s[i])) {
                BtError("Invalid identifier.");
                return false;
            }
            int b = i;
            while (i < n && isIdentChar(s[i])) ++i;
            m_names.append(s + b, static_cast<size_t>(i - b));
            if (i >= n || (s[i] != '.' && s[i] != ':')) break;
            m_names.push_back(s[i++]);
            if (i >= n || isWs(s[i])) {
                BtError("Invalid channel name \"%s\".", BtBriefQuote(m_names.c_str() + nameBegin).c_str());
                return false;
            }
        }
        const int nameLength = static_cast<int>(m_names.size()) - nameBegin;
        std::string_view name(m_names.data() + nameBegin, static_cast<size_t>(nameLength));
        m_key.assign(name);
        for (char& c : m_key) c = upper(c);
        if (!m_seen.insert(m_key).second) {
            BtError("Channel name \"%.*s\" used more than once.", nameLength, name.data());
            return false;
        }
        while (i < n && isWs(s[i])) ++i;
        if (i >= n || s[i] != '=') {
            BtError("'=' expected.");
            return false;
        }
        ++i;
        while (i < n && isWs(s[i])) ++i;
        if (i >= n) {
            BtError("No value given for \"%.*s\".", nameLength, name.data());
            return false;
        }
        Scratch v{BaAMCChannelValue::Double, false, 0.0, 0, 0, nameBegin, nameLength};
        if (s[i] == '"') {
            BtStr rest(s + i, n - i), text;
            BtMessageList& list = BtGlobalMessages;
            if (!BtStrReadDoubleQuoted(rest, text, list)) {
                BtError("Unable to read value for \"%.*s\".", nameLength, name.data());
                return false;
            }
            // The resolved text goes after the names, so that one buffer holds both.
            v.type = BaAMCChannelValue::String;
            v.begin = -1 - static_cast<int>(m_names.size());
            v.length = text.length();
            m_names.append(text.c_str(), static_cast<size_t>(text.length()));
            i = n - rest.length();
        } else {
            double number = 0;
            const char* end = leadingNumber(s + i, s + n, &number);
            if (end && std::isfinite(number) && (end == s + n || isWs(*end))) {
                v.value = number;
                i = static_cast<int>(end - s);
            } else {
                int b = i;
                i = bareWordEnd(s, n, b);
                if (i < 0) return false;
                v.type = BaAMCChannelValue::Word;
                v.begin = b;
                v.length = i - b;
            }
        }
        push(v);
    }
    return true;
}

const BtStr& BaAMCSampleReader::internName(const char* text, int length) {
    m_key.assign(text, static_cast<size_t>(length));
    auto it = m_interned.find(m_key);
    if (it != m_interned.end()) return it->second;
    return m_interned.emplace(m_key, BtStr(text, length)).first->second;
}

void BaAMCSampleReader::fill(BaAMCDOFGroup& group) {
    const int n = static_cast<int>(m_count);
    BtDArray<BaAMCChannelValue>& values = group.values;
    if (values.count != n) {
        values.clear();
        values.setCount(n);
    }
    for (int k = 0; k < n; ++k) {
        const Scratch& s = m_values[static_cast<size_t>(k)];
        BaAMCChannelValue& v = values.data[k];
        v.type = s.type;
        v.unknown = s.unknown;
        v.value = s.value;
        if (s.type == BaAMCChannelValue::String || s.type == BaAMCChannelValue::Word) {
            const char* base = s.begin < 0 ? m_names.data() + (-1 - s.begin) : m_text.data() + s.begin;
            v.text = BtStr(base, s.length);
        } else if (!v.text.isNull()) {
            v.text.setNull();
        }
        if (s.nameLength > 0)
            v.name = internName(m_names.data() + s.nameBegin, s.nameLength);
        else if (!v.name.isNull())
            v.name.setNull();
    }
}

// ---------------------------------------------------------------------------------------
// Public reading entry points.

void BaAMCSample::read(std::istream& in, const BaAMCHeader& header, BaAMCDOFGroupNames& names, bool* timecodesAdjusted,
                       int number, int* nextNumber) {
    // A flag inside this sample's own timecodes goes with the values the read replaces: it
    // is set nowhere the sample holds, as for a flag apart from it.
    bool apart = false;
    const char* block = reinterpret_cast<const char*>(timecodes.data());
    const char* flag = reinterpret_cast<const char*>(timecodesAdjusted);
    if (flag && block && std::less_equal<const char*>()(block, flag) &&
        std::less<const char*>()(flag, block + timecodes.capacity() * sizeof(BaAMCTimecodeValue))) {
        apart = *timecodesAdjusted;
        timecodesAdjusted = &apart;
    }
    // Read into a sample aside, shaped as this one (its number, groups and their names,
    // which a read that meets the end keeps), which takes this one's place once the read is
    // done: the stream may read a text this sample holds in place, which the read replaces.
    BaAMCSample fresh;
    fresh.number = this->number;
    fresh.groupNames = groupNames;
    fresh.setGroupCount(groups.count);
    for (int i = 0; i < groups.count; ++i) fresh.groups.data[i].name = groups.data[i].name;
    BaAMCSampleReader reader(in, header);
    reader.read(fresh, names, timecodesAdjusted, number, nextNumber);
    meta = std::move(fresh.meta);
    groupNames = fresh.groupNames;
    this->number = fresh.number;
    timecodes.swap(fresh.timecodes);
    BaAMCSwapArrays(groups, fresh.groups);
}

void BaAMCSample::read(std::istream&, const BaAMCHeader&, bool*, int, int*) {
    BtError("Unable to read a sample without the group names of its motion.");
}

void BaAMCDOFGroup::readValues(std::istream& in, const BaAMCHeader& header) {
    BaAMCSampleReader reader(in, header);
    reader.readValues(*this);
}

void BaAMCSkipSample(std::istream& in, int number, int* nextNumber) {
    BaAMCHeader header;  // the skipper needs no header: only the line structure counts
    BaAMCSampleReader reader(in, header);
    reader.skip(number, nextNumber);
}

// ---------------------------------------------------------------------------------------
// Writing.

BaAMCSampleWriter::BaAMCSampleWriter(const BaAMCHeader& header, BtMessageList& messages)
    : m_header(header),
      m_messages(messages),
      // As the reader: before version 2.1 the values are read by position whatever the
      // data format, so they are written by position too (a version 1.1 text holds no
      // channel names).
      m_byChannel(header.version >= 2.1f && header.dataFormat == BaAMCHeader::FullySpecifiedByChannel),
      m_timecodes(header.version >= 2.1f) {}

namespace {

// The value as the reader gives it back from its text under its timecode stream, the
// drop-frame flag made to agree with the stream's as the motion reader does; false when the
// text is refused or adjusted.
bool timecodeReadBack(const BaAMCTimecodeValue& t, const BaAMCTimecodeSpec& spec, BaAMCTimecodeValue* back) {
    // A value that packing never gives (negative, or hours beyond the day) has parts that
    // are not the ones written, or no text the reader takes.
    if (!t.unknown) {
        BtTimecodeParts parts;
        BtUnpackTimecode(&t.timecode, &parts);
        BtPackedTimecode again = 0;
        parts.pack(&again);
        if (t.timecode < 0 || again != t.timecode) return false;
    }
    BtStr text;
    t.toString(text);
    BaAMCTimecodeValue v;
    v.unknown = 1;
    bool adjusted = false;
    if (!parseTimecode(std::string_view(text.c_str(), static_cast<size_t>(text.length())), spec, &adjusted, v, false) ||
        adjusted)
        return false;
    if (!spec.rateUnknown && !spec.dropFrameUnknown) v.dropFrame = spec.dropFrame;
    *back = v;
    return true;
}

bool sameTimecode(BaAMCTimecodeValue a, BaAMCTimecodeValue b) {
    // No fraction is written unless it is above 0; a value not known has no timecode; the
    // rate packed with a value is not written (the reader takes its stream's).
    for (BaAMCTimecodeValue* v : {&a, &b}) {
        if (!(v->fraction > 0)) v->fraction = -1.0f;
        if (v->unknown) {
            v->timecode = 0;
        } else {
            BtTimecodeParts p;
            BtUnpackTimecode(&v->timecode, &p);
            p.rate = 0;
            p.pack(&v->timecode);
        }
    }
    return a == b;
}

}  // namespace

// Whether the meta tags, written as `text` (their unprefixed form) on a ":meta" line, read
// back as the same tags in the same order.
static bool sampleMetaReadsBack(const BaTagListPtr& meta, const BtStr& text) {
    // One line, as the ":meta" line's reader takes it: a line end would start another item
    // of the sample, and the reader strips leading blanks and control characters.
    if (text.isNull()) return !meta || meta->isEmpty();
    if (text.find('\n') || std::strlen(text.c_str()) != static_cast<size_t>(text.length()))
        return false;
    BtStr line(text.c_str(), static_cast<int>(metaTextLength(text.c_str(), static_cast<size_t>(text.length()))));
    line.trimLeft(true);
    BaTagListPtr back;
    BtMessageList ignored;
    back.parse(line, ignored);
    // Tags that do not parse come back changed or not at all.
    const int count = meta ? meta->size() : 0;
    if ((back ? back->size() : 0) != count) return false;
    if (count == 0) return true;
    auto a = meta->begin();
    for (auto b = back->begin(); b != back->end(); ++a, ++b)
        if (a->tag != b->tag || a->value != b->value) return false;
    return true;
}

bool BaAMCSampleWriter::checkTimecodes(const BaAMCSample& sample) {
    if (!m_timecodes) return true;  // not written before version 2.1
    const std::list<BaAMCTimecodeSpec>& specs = m_header.timecodeSpecs;
    if (sample.timecodes.size() != specs.size()) {
        m_messages.addError("Sample %d has %d timecode values for %d timecode streams.", sample.number,
                            static_cast<int>(sample.timecodes.size()), static_cast<int>(specs.size()));
        return false;
    }
    auto spec = specs.begin();
    for (size_t i = 0; i < sample.timecodes.size(); ++i, ++spec) {
        const BaAMCTimecodeValue& t = sample.timecodes[i];
        BaAMCTimecodeValue back;
        if (!timecodeReadBack(t, *spec, &back) || !sameTimecode(t, back)) {
            BtStr text;
            t.toString(text);
            m_messages.addError("Timecode value \"%s\" of sample %d does not fit timecode stream \"%s\".",
                                text.c_str(), sample.number, BtBriefQuote(spec->name).c_str());
            return false;
        }
    }
    return true;
}

bool BaAMCSampleWriter::appendValue(std::string& out, const BaAMCChannelValue& v, bool escaped) {
    if (v.unknown) {
        // By channel, "unknown" reads back as a word.
        if (escaped) {
            m_messages.addError("An unknown value cannot be written by channel.");
            return false;
        }
        out.append("unknown");
        return true;
    }
    switch (v.type) {
        case BaAMCChannelValue::Float: {
            float f = static_cast<float>(v.value);
            if (std::isnan(f)) {
                m_messages.addError("Single precision floating point value is not a number (nan).");
                return false;
            }
            if (std::isinf(f)) {
                m_messages.addError("Invalid single precision floating point value (inf).");
                return false;
            }
            BaAMCAppendFloat(out, f);
            return true;
        }
        case BaAMCChannelValue::Double:
        case BaAMCChannelValue::Int:
            if (std::isnan(v.value)) {
                m_messages.addError("Double precision floating point value is not a number (nan).");
                return false;
            }
            if (std::isinf(v.value)) {
                m_messages.addError("Invalid double precision floating point value (inf).");
                return false;
            }
            if (v.type == BaAMCChannelValue::Double) {
                BaAMCAppendDouble(out, v.value);
            } else {
                // Rounded from the double, as the value's own text is, so no digit is lost.
                const double r = BaAMCRoundInt(v.value);
                if (std::fabs(r) < 9e18) {
                    appendInt(out, static_cast<long long>(r));
                } else {
                    char buf[400];
                    auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 0);
                    out.append(buf, res.ptr);
                }
            }
            return true;
        case BaAMCChannelValue::Bool:
            out.append(v.value != 0.0 ? "true" : "false");
            return true;
        case BaAMCChannelValue::String:
            // By channel, two quotes read as the start of a text that holds a quote, and the
            // line is cut at a "#" before its texts are read.
            // By position, a quote after an even run of backslashes would end the text early,
            // and a final odd run would escape the closing quote.
            if (!fitsOneLine(v.text) || (escaped && (v.text.length() == 0 || v.text.find('#'))) ||
                (!escaped && !quotedTextReadsBack(v.text))) {
                m_messages.addError("A text value would not read back.");
                return false;
            }
            out.push_back('"');
            if (!escaped) {
                out.append(v.text.c_str(), static_cast<size_t>(v.text.length()));
            } else {
                const char* s = v.text.c_str();
                for (int i = 0, n = v.text.length(); i < n; ++i) {
                    if (s[i] == '"' || s[i] == '\\') out.push_back('\\');
                    out.push_back(s[i]);
                }
            }
            out.push_back('"');
            return true;
        case BaAMCChannelValue::Word:
            if (!wordReadsBack(v.text, !escaped)) {
                m_messages.addError("The word \"%s\" would not read back as a word.", v.text.c_str());
                return false;
            }
            out.append(v.text.c_str(), static_cast<size_t>(v.text.length()));
            return true;
        default:
            return true;
    }
}

namespace {
bool channelNameReadsBack(const BaAMCDOFGroup& group, int i);
}  // namespace

bool BaAMCGroupNameReadsBack(const BtStr& name) {
    const char* s = name.c_str();
    const int n = name.length();
    if (name.isNull() || n == 0 || s[0] == '#' || std::strlen(s) != static_cast<size_t>(n)) return false;
    for (int i = 0; i < n; ++i)
        if (isWs(static_cast<unsigned char>(s[i]))) return false;
    long long value = 0;
    bool fits = false;
    if ((isDigit(s[0]) || s[0] == '-') && integerText(s, n, &value, &fits)) return false;
    return !equalsNoCase(s, n, ":meta");
}

bool BaAMCSampleWriter::appendGroup(std::string& out, const BaAMCDOFGroup& group, const BtStr* name) {
    if (!name) name = group.name;
    if (!name || !BaAMCGroupNameReadsBack(*name)) {
        m_messages.addError("Unable to write name.");
        return false;
    }
    out.append(name->c_str(), static_cast<size_t>(name->length()));
    out.push_back(' ');
    const BtDArray<BaAMCChannelValue>& values = group.values;
    if (!m_byChannel) {
        for (int i = 0; i < values.count; ++i) {
            if (!appendValue(out, values.data[i], false)) {
                m_messages.addError("Unable to write value for \"%s\".", name->c_str());
                return false;
            }
            out.push_back(' ');
        }
        return true;
    }
    for (int i = 0; i < values.count; ++i) {
        const BaAMCChannelValue& v = values.data[i];
        if (!channelNameReadsBack(group, i)) {
            m_messages.addError("Unable to write the name of channel \"%s\" of \"%s\".", v.name.c_str(), name->c_str());
            return false;
        }
        if (i > 0) out.push_back(' ');
        out.append(v.name.c_str(), static_cast<size_t>(v.name.length()));
        out.push_back('=');
        if (!appendValue(out, v, true)) {
            m_messages.addError("Unable to write value for channel \"%s\" of \"%s\".", v.name.c_str(),
                                name->c_str());
            return false;
        }
    }
    // A line ending in a backslash would be joined with the next one when read.
    if (!out.empty() && out.back() == '\\') out.push_back(' ');
    return true;
}

bool BaAMCSampleWriter::append(std::string& out, const BaAMCSample& sample) {
    // The reader refuses such a number, in these words.
    if (sample.number < 1) {
        m_messages.addError("Invalid sample number \"%d\". Sample numbers cannot be less than 1.", sample.number);
        return false;
    }
    if (!checkTimecodes(sample)) return false;
    appendInt(out, sample.number);
    if (m_timecodes) {
        BtStr text;
        for (const BaAMCTimecodeValue& t : sample.timecodes) {
            t.toString(text);
            out.push_back(' ');
            out.append(text.c_str(), static_cast<size_t>(text.length()));
        }
    }
    out.push_back('\n');
    if (sample.meta) {
        BtStr text = sample.meta.toString(false);
        if (!sampleMetaReadsBack(sample.meta, text)) {
            m_messages.addError("Unable to write the meta tags of sample %d.", sample.number);
            return false;
        }
        out.append(":meta ");
        out.append(text.c_str(), static_cast<size_t>(text.length()));
        out.push_back('\n');
    }
    for (int i = 0; i < sample.groups.count; ++i) {
        if (!appendGroup(out, sample.groups.data[i], BaAMCGroupName(sample, i))) {
            m_messages.addError("Unable to write motion for sample %d.", sample.number);
            return false;
        }
        out.push_back('\n');
    }
    return true;
}

namespace {

// Hands a text to a stream; false when the stream has failed. A writer that refused a value
// sets the stream's fail state after this, so that a caller that tests only the stream sees
// the refusal.
bool flush(std::ostream& out, const char* text, size_t size) {
    out.write(text, static_cast<std::streamsize>(size));
    return !out.fail();
}

}  // namespace

void BaAMCWriteChannelValue(std::ostream& out, const BaAMCChannelValue& value, BtMessageList& messages, bool escaped) {
    BaAMCHeader header;
    BaAMCSampleWriter writer(header, messages);
    std::string text;
    if (!writer.appendValue(text, value, escaped))
        out.setstate(std::ios_base::failbit);
    else if (!flush(out, text.data(), text.size()))
        messages.addError("Unable to write value.");
}

void BaAMCDOFGroup::write(std::ostream& out, const BaAMCHeader& header, BtMessageList& messages) const {
    BaAMCSampleWriter writer(header, messages);
    std::string text;
    const bool ok = writer.appendGroup(text, *this);
    // The name and its blank first, then the values: a failing stream is told apart by where
    // it failed. What was written before a refusal goes out too, as the stream would hold it.
    const size_t head = name ? std::min(text.size(), static_cast<size_t>(name->length()) + 1) : 0;
    if (!flush(out, text.data(), head)) {
        if (ok) messages.addError("Unable to write name.");
    } else if (!flush(out, text.data() + head, text.size() - head)) {
        if (ok) messages.addError("Unable to write value.");
    }
    if (!ok) out.setstate(std::ios_base::failbit);
}

void BaAMCSample::write(std::ostream& out, const BaAMCHeader& header, BtMessageList& messages) const {
    BaAMCSampleWriter writer(header, messages);
    std::string text;
    const bool ok = writer.append(text, *this);
    if (!flush(out, text.data(), text.size()) && ok) {
        // As the group writer says it on a failed stream, and the sample after it.
        if (groups.count > 0) messages.addError("Unable to write name.");
        messages.addError("Unable to write motion for sample %d.", number);
    }
    if (!ok) out.setstate(std::ios_base::failbit);
}

// ---------------------------------------------------------------------------------------
// Checks before saving.

bool BaAMCChannelValue::isNonFinite() const {
    if (type == Double) return !std::isfinite(value);
    if (type == Float) return !std::isfinite(static_cast<float>(value));
    return false;
}

namespace {

enum CheckResult { CheckOk, CheckNonFinite, CheckText };

// Whether value i's channel name reads back: identifiers joined by "." or ":", and no
// earlier channel of the group of the same name in any case.
bool channelNameReadsBack(const BaAMCDOFGroup& group, int i) {
    const BtStr& name = group.values.data[i].name;
    const char* s = name.c_str();
    const int n = name.length();
    if (name.isNull() || std::strlen(s) != static_cast<size_t>(n)) return false;
    for (int k = 0;;) {
        if (k >= n || !isIdentStart(static_cast<unsigned char>(s[k]))) return false;
        while (k < n && isIdentChar(static_cast<unsigned char>(s[k]))) ++k;
        if (k == n) break;
        if (s[k] != '.' && s[k] != ':') return false;
        ++k;
    }
    for (int j = 0; j < i; ++j)
        if (group.values.data[j].name.compareNoCase(s, n) == 0) return false;
    return true;
}

// The group's report; the kind of the first problem.
CheckResult checkGroup(const BaAMCDOFGroup& group, const BtStr* name, const BaAMCHeader& header,
                       BtMessageList& messages) {
    const char* groupName = name ? name->c_str() : "";
    // By channel only where the reader reads by channel (from version 2.1 on).
    const bool byChannel = header.version >= 2.1f && header.dataFormat == BaAMCHeader::FullySpecifiedByChannel;
    CheckResult result = CheckOk;
    for (int i = 0; i < group.values.count; ++i) {
        const BaAMCChannelValue& v = group.values.data[i];
        if (byChannel && !channelNameReadsBack(group, i)) {
            messages.addError("Channel \"%s\" of \"%s\" has a name that would not read back.", v.name.c_str(),
                              groupName);
            return result == CheckOk ? CheckText : result;
        }
        if (v.unknown && byChannel) {
            messages.addError("Channel \"%s\" of \"%s\" has an unknown value, which reads back as a word.",
                              v.name.c_str(), groupName);
            return result == CheckOk ? CheckText : result;
        }
        if (v.unknown) continue;  // written "unknown" whatever its number
        // An Int is written from its number too, so it must be finite as well.
        bool nonFinite = v.isNonFinite() || (v.type == BaAMCChannelValue::Int && !std::isfinite(v.value));
        if (nonFinite) {
            if (byChannel) {
                messages.addError("Channel \"%s\" of \"%s\" has an invalid floating point value.", v.name.c_str(),
                                  groupName);
            } else if (result == CheckOk) {
                messages.addError("Bone \"%s\" has an invalid floating point value.", groupName);
            }
            if (result == CheckOk) result = CheckNonFinite;
            if (!byChannel) return result;
        } else if ((v.type == BaAMCChannelValue::String &&
                    (!fitsOneLine(v.text) || (byChannel && (v.text.length() == 0 || v.text.find('#'))))) ||
                   (v.type == BaAMCChannelValue::Word && !wordReadsBack(v.text, !byChannel))) {
            messages.addError("Bone \"%s\" has a text value that would not read back.", groupName);
            return result == CheckOk ? CheckText : result;
        } else if (!byChannel && v.type == BaAMCChannelValue::String && !quotedTextReadsBack(v.text)) {
            messages.addError(
                "Bone \"%s\" has a text value with a double quote or a final backslash that would "
                "not read back.",
                groupName);
            return result == CheckOk ? CheckText : result;
        }
    }
    return result;
}

}  // namespace

void BaAMCDOFGroup::checkValues(const BaAMCHeader& header, BtMessageList& messages) const {
    checkGroup(*this, name, header, messages);
}

void BaAMCSample::checkValues(const BaAMCHeader& header, BtMessageList& messages) const {
    if (meta && !sampleMetaReadsBack(meta, meta.toString(false))) {
        messages.addError("Unable to write the meta tags of sample %d.", number);
        return;
    }
    for (int i = 0; i < groups.count; ++i) {
        CheckResult r = checkGroup(groups.data[i], BaAMCGroupName(*this, i), header, messages);
        if (r == CheckNonFinite) {
            messages.addError("Invalid floating point value in sample %d.", number);
            return;
        }
        if (r == CheckText) {
            messages.addError("Invalid text value in sample %d.", number);
            return;
        }
    }
}
