// Line source and number scanners of the OBJ reader.
#include "wavefront/wf_text.h"

#include "toolkit/exact_decimal.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace {
// Bytes asked of the stream per read (262144); the UTF-16 path reads blocks of the same size.
constexpr std::size_t kBlockSize = 1 << 18;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

BaWFLineSource::BaWFLineSource(std::istream& in, bool exact) : m_in(in), m_exact(exact) {}

// Each call replaces the block in m_buffer. Only the first call looks for a UTF-16 byte-order
// mark; after one is found, every later call goes to refillFromUtf16.
bool BaWFLineSource::refill() {
    if (m_eof) return false;
    if (m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE) return refillFromUtf16();
    if (m_buffer.empty()) m_buffer.resize(kBlockSize);
    m_in.read(m_buffer.data(), std::streamsize(m_buffer.size()));
    m_end = std::size_t(m_in.gcount());
    m_pos = 0;
    if (m_encoding == Encoding::Unknown) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(m_buffer.data());
        m_encoding = Encoding::Utf8;
        // FF FE marks little-endian and FE FF big-endian; the two mark bytes are dropped, and the
        // rest of the first block is decoded as UTF-16.
        if (m_end >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
            m_encoding = b[0] == 0xFF ? Encoding::Utf16LE : Encoding::Utf16BE;
            m_raw.assign(m_buffer.begin() + 2, m_buffer.begin() + std::ptrdiff_t(m_end));
            return refillFromUtf16();
        }
    }
    if (m_end == 0) {
        m_eof = true;
        return false;
    }
    return true;
}

// Loops until a pass yields at least one UTF-8 byte or the stream ends. Each pass reads one more
// block unless a full block is already held, and leaves a unit or pair cut by the block in m_raw
// for the next pass.
bool BaWFLineSource::refillFromUtf16() {
    const bool little = m_encoding == Encoding::Utf16LE;
    for (;;) {
        // Bytes of the stream after those held (the first block's are held already).
        const std::size_t held = m_raw.size();
        bool atEnd = false;
        if (held < kBlockSize) {
            m_raw.resize(held + kBlockSize);
            m_in.read(m_raw.data() + held, std::streamsize(kBlockSize));
            const std::size_t got = std::size_t(m_in.gcount());
            m_raw.resize(held + got);
            atEnd = got == 0;
        }
        const unsigned char* raw = reinterpret_cast<const unsigned char*>(m_raw.data());
        const std::size_t n = m_raw.size();
        auto unitAt = [&](std::size_t i) -> unsigned {
            return little ? unsigned(raw[i]) | unsigned(raw[i + 1]) << 8 : unsigned(raw[i]) << 8 | unsigned(raw[i + 1]);
        };
        // A unit gives at most three UTF-8 bytes and a four-byte pair gives four, so n / 2 * 3
        // bounds the output; for n = 4 holding one pair, 10 bytes are reserved for 4.
        m_buffer.resize(n / 2 * 3 + 4);
        char* out = m_buffer.data();
        std::size_t o = 0, i = 0;
        while (i + 2 <= n) {
            unsigned cp = unitAt(i);
            std::size_t used = 2;
            if (cp >= 0xD800 && cp < 0xDC00) {
                // At the end, a high surrogate with nothing after it meets low = 0, becomes U+FFFD
                // and consumes two bytes.
                if (i + 4 > n && !atEnd) break;  // the pair's second half comes with the next block
                const unsigned low = i + 4 <= n ? unitAt(i + 2) : 0;
                if (low >= 0xDC00 && low < 0xE000) {
                    // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    used = 4;
                } else {
                    cp = 0xFFFD;
                }
            } else if (cp >= 0xDC00 && cp < 0xE000) {
                cp = 0xFFFD;
            }
            // UTF-8 by range; for example U+00E9 gives C3 A9.
            if (cp < 0x80) {
                out[o++] = char(cp);
            } else if (cp < 0x800) {
                out[o++] = char(0xC0 | cp >> 6);
                out[o++] = char(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                out[o++] = char(0xE0 | cp >> 12);
                out[o++] = char(0x80 | (cp >> 6 & 0x3F));
                out[o++] = char(0x80 | (cp & 0x3F));
            } else {
                out[o++] = char(0xF0 | cp >> 18);
                out[o++] = char(0x80 | (cp >> 12 & 0x3F));
                out[o++] = char(0x80 | (cp >> 6 & 0x3F));
                out[o++] = char(0x80 | (cp & 0x3F));
            }
            i += used;
        }
        if (atEnd) i = n;  // half a unit at the end is no character
        m_raw.erase(m_raw.begin(), m_raw.begin() + std::ptrdiff_t(i));
        m_pos = 0;
        m_end = o;
        // A pass that decoded nothing, such as one holding only a cut pair, reads again instead of
        // reporting the end.
        if (o > 0) return true;
        if (atEnd) {
            m_eof = true;
            return false;
        }
    }
}

// A line inside one block is a view into m_buffer and copies nothing; a line that crosses blocks
// is gathered in m_carry, which is cleared first so that the previous call's line ends here.
bool BaWFLineSource::next(std::string_view& line, bool* endedByNewline) {
    m_carry.clear();
    if (m_exact) return nextExact(line, endedByNewline);
    bool carrying = false;
    for (;;) {
        if (m_pos >= m_end && !refill()) {
            if (!carrying) return false;
            line = m_carry;
            if (endedByNewline) *endedByNewline = false;
            took(line);
            return true;
        }
        if (m_lineFeedMayFollow) {
            // The carriage return that ended the last line came last in its block.
            m_lineFeedMayFollow = false;
            if (m_buffer[m_pos] == '\n') {
                ++m_pos;
                // Continue so that the block is checked again: the line feed may have been its
                // only byte.
                continue;
            }
        }
        const char* start = m_buffer.data() + m_pos;
        const std::size_t left = m_end - m_pos;
        const void* nl = std::memchr(start, '\n', left);
        const std::size_t upTo = nl ? std::size_t(static_cast<const char*>(nl) - start) : left;
        // A carriage return ends a line too: alone (as older Macintosh programs end their
        // lines) or before a line feed.
        const void* cr = std::memchr(start, '\r', upTo);
        std::size_t len, skip;
        if (cr) {
            len = std::size_t(static_cast<const char*>(cr) - start);
            if (len + 1 < left) {
                skip = start[len + 1] == '\n' ? 2 : 1;
            } else {
                skip = 1;
                m_lineFeedMayFollow = true;
            }
        } else if (nl) {
            len = upTo;
            skip = 1;
        } else {
            // No line end in the rest of the block: keep it and read on, since a line may span
            // several blocks.
            m_carry.append(start, left);
            carrying = true;
            m_pos = m_end;
            continue;
        }
        m_pos += len + skip;
        if (carrying) {
            m_carry.append(start, len);
            line = m_carry;
        } else {
            line = std::string_view(start, len);
        }
        if (endedByNewline) *endedByNewline = true;
        took(line);
        return true;
    }
}

// Line ends are taken as in next. took is not called, so lines are counted here and a byte-order
// mark is kept.
bool BaWFLineSource::nextExact(std::string_view& line, bool* endedByNewline) {
    // A character at a time, so that the stream is left right after the line's end.
    if (m_eof) return false;
    std::streambuf* buf = m_in.rdbuf();
    if (!m_in.good() || !buf) {
        m_eof = true;
        return false;
    }
    using Traits = std::char_traits<char>;
    int c = Traits::eof();
    bool any = false;
    try {
        for (;;) {
            c = buf->sbumpc();
            if (c == Traits::eof() || c == '\n' || c == '\r') break;
            any = true;
            m_carry.push_back(char(c));
        }
        // sgetc only peeks, so a lone carriage return leaves the following character for the next
        // line.
        if (c == '\r' && buf->sgetc() == '\n') buf->sbumpc();
    } catch (...) {
        // An exception from the stream buffer marks the stream bad and ends the source instead of
        // propagating.
        m_in.setstate(std::ios::badbit);
        m_eof = true;
        return false;
    }
    if (c == Traits::eof()) {
        // As getline leaves it: the end reached, and failed when nothing was read.
        m_in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
        if (!any) {
            m_eof = true;
            return false;
        }
    }
    line = m_carry;
    if (endedByNewline) *endedByNewline = c != Traits::eof();
    ++m_lines;
    return true;
}

void BaWFLineSource::took(std::string_view& line) {
    // Several Windows tools begin their text files with a byte-order mark, which would
    // hide the first statement; anywhere else it stays what it is.
    if (m_lines++ == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
}

// For example "  usemtl red" returns "usemtl" and leaves " red" in s.
std::string_view BaWFCutWord(std::string_view& s) {
    s = BaWFSkipBlanks(s);
    std::size_t i = 0;
    while (i < s.size() && !BaWFIsBlank(s[i])) ++i;
    const std::string_view word = s.substr(0, i);
    s.remove_prefix(i);
    return word;
}

// For example "tex#1.png # note" gives "tex#1.png " with its blank; a "#" at the very start leaves
// nothing.
std::string_view BaWFBeforeWordComment(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '#' && (i == 0 || BaWFIsBlank(s[i - 1]))) return s.substr(0, i);
    return s;
}

// The name is trimmed before its blanks are replaced, so "Hard Shiny Plastic # note" gives
// "Hard_Shiny_Plastic" with no trailing "_".
std::string BaWFMaterialNameOf(std::string_view rest) {
    std::string name(BaWFRestName(rest));
    for (char& c : name)
        if (BaWFIsBlank(c)) c = '_';
    return name;
}

// For example "a \" continues and "a \\" does not; a line that is only "\" continues.
bool BaWFContinues(std::string_view line) {
    return !line.empty() && line.back() == '\\' && (line.size() < 2 || line[line.size() - 2] != '\\') &&
           line.find('#') == std::string_view::npos;
}

// For example "C:\models\tex.png" becomes "tex.png", "\\server\share\a.png" becomes "a.png", and
// "textures\a.png" becomes "textures/a.png". A name that already holds a "/" keeps its
// backslashes.
std::string BaWFPortableFileName(std::string_view name) {
    std::string out(name);
    const bool backslashed = out.find('/') == std::string::npos && out.find('\\') != std::string::npos;
    if (backslashed)
        for (char& c : out)
            if (c == '\\') c = '/';
    const bool drive = out.size() >= 3 && ((out[0] >= 'A' && out[0] <= 'Z') || (out[0] >= 'a' && out[0] <= 'z')) &&
                       out[1] == ':' && out[2] == '/';
    const bool share = backslashed && out.size() >= 3 && out[0] == '/' && out[1] == '/' && out[2] != '/';
    if (drive || share) out.erase(0, out.rfind('/') + 1);
    return out;
}

bool BaWFWordReadsBack(std::string_view name) {
    if (name.empty() || name[0] == '#' || BaWFContinues(name)) return false;
    for (char c : name)
        if (BaWFIsBlank(c) || c == '\n' || c == '\0') return false;
    return true;
}

bool BaWFGroupNameReadsBack(std::string_view name) {
    // A word refuses only a leading "#"; a group name refuses one anywhere.
    return BaWFWordReadsBack(name) && name.find('#') == std::string_view::npos;
}

bool BaWFLineReadsBack(std::string_view text) {
    // Equal lengths mean that BaWFRestName neither trimmed a blank nor cut off a comment.
    return text.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos &&
           BaWFRestName(text).size() == text.size() && !BaWFContinues(text);
}

std::string BaWFShownName(std::string_view name) {
    std::string out;
    for (char c : name) {
        // The length is checked before each character, so an escape can take the text past 80
        // bytes; "..." is added only when characters remain.
        if (out.size() >= 80) {
            out += "...";
            break;
        }
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (u < 32 || u == 127) {
            // Other control bytes are shown as two hex digits: byte 0x1B shows as "\x1b".
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

BaWFScan BaWFScanFloat(const char*& p, const char* end, float& value) {
    const char* q = p;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) {
        negative = *q == '-';
        ++q;
    }
    // from_chars takes no sign of its own here, so "+-1" and "--1" convert nothing.
    if (q >= end || *q == '+' || *q == '-') return BaWFScan::None;
    // Straight to float: a conversion through double could round twice.
    float f = 0.0f;
    const auto r = BtFromChars(q, end, f);
    if (r.ptr == q) return BaWFScan::None;
    // Decides between too large and too small. A double parse settles most cases: "1e-60" is below
    // 1 and becomes zero, while "1e40" is NotFinite. When the double fails too, a negative
    // exponent ("1e-400") means tiny; with no exponent, only zero digits before the point mean
    // tiny.
    if (r.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, as strtod does; too small gives zero.
        double d = 0.0;
        const auto rd = std::from_chars(q, end, d, std::chars_format::general);
        bool tiny;
        if (rd.ec == std::errc()) {
            tiny = std::fabs(d) < 1.0;
        } else {
            const char* e = q;
            while (e < r.ptr && *e != 'e' && *e != 'E') ++e;
            if (e < r.ptr) {
                tiny = e + 1 < r.ptr && e[1] == '-';
            } else {
                tiny = true;
                for (const char* c = q; c < r.ptr && *c != '.'; ++c)
                    if (*c != '0') tiny = false;
            }
        }
        if (!tiny) {
            p = r.ptr;
            return BaWFScan::NotFinite;
        }
        f = 0.0f;
    }
    // The sign is applied after any underflow, so "-1e-60" gives -0.0.
    if (negative) f = -f;
    p = r.ptr;
    if (!std::isfinite(f)) return BaWFScan::NotFinite;
    value = f;
    return BaWFScan::Ok;
}

// The magnitude is refused once it passes 2147483648, the magnitude of INT_MIN, so the long long
// never overflows. "-2147483648" is taken, while "2147483648" fails the range test, and p moves
// only on success.
bool BaWFScanInt(const char*& p, const char* end, int& value) {
    const char* q = p;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) {
        negative = *q == '-';
        ++q;
    }
    if (q >= end || !isDigit(*q)) return false;
    long long v = 0;
    for (; q < end && isDigit(*q); ++q) {
        v = v * 10 + (*q - '0');
        if (v > 2147483648LL) {
            return false;
        }
    }
    if (negative) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    value = int(v);
    p = q;
    return true;
}
