// The entry scanner of the model description reader: tag/value entries read in place
// from the file's text in memory, with the nested blocks' spans remembered.
#include "modeldata/md_tag_scanner.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "modeldata/md_reader_support.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"

using namespace bamd_reader;

namespace {
// A tag as a message quotes it: a junk line may be megabytes long.
BtStr brief(const BaMDText& text) {
    return BtBriefQuote(text.begin, static_cast<std::size_t>(text.end - text.begin));
}
}  // namespace

// ---------------------------------------------------------------------------------------
// BaMDTagScanner

bool BaMDTagScanner::readLine(char*& begin, char*& end) {
    if (m_pos >= m_end) return false;
    begin = m_pos;
    char* nl = static_cast<char*>(std::memchr(m_pos, '\n', static_cast<std::size_t>(m_end - m_pos)));
    end = nl ? nl : m_end;
    m_pos = nl ? nl + 1 : m_end;
    if (end > begin && end[-1] == '\r') --end;
    return true;
}

BaMDTagScanner::Result BaMDTagScanner::next(BaMDEntry& entry) {
    char* b = nullptr;
    char* e = nullptr;
    for (;;) {
        if (!readLine(b, e)) return kEnd;
        while (b < e && isSpace(static_cast<unsigned char>(*b))) ++b;
        if (b < e && *b != '#') break;
    }

    if (char* colon = static_cast<char*>(std::memchr(b, ':', static_cast<std::size_t>(e - b)))) {
        char* tb = b;
        char* te = colon;
        trim(tb, te);
        // The value is continued over the next lines while it ends in a backslash; the
        // lines are joined in place (the line end between them is dropped).
        char* vb = colon + 1;
        char* ve = e;
        while (ve > vb && ve[-1] == '\\') {
            ve[-1] = '\n';
            char* nb = nullptr;
            char* ne = nullptr;
            if (!readLine(nb, ne)) break;  // the value ends with the input
            std::size_t n = static_cast<std::size_t>(ne - nb);
            std::memmove(ve, nb, n);
            ve += n;
        }
        trim(vb, ve);
        entry.tag = {tb, te};
        entry.value = {vb, ve};
        entry.leaf = true;
        return kEntry;
    }

    if (char* brace = static_cast<char*>(std::memchr(b, '{', static_cast<std::size_t>(e - b)))) {
        char* tb = b;
        char* te = brace;
        trim(tb, te);
        BaMDText tag{tb, te};
        char* rb = brace + 1;
        char* re = e;
        trim(rb, re);
        if (rb < re && *rb != '#') {
            BtError("Invalid characters trailing '{' for '%s'.", brief(tag).c_str());
            return kError;
        }
        entry.tag = tag;
        entry.leaf = false;
        return readBlock(tag, entry.value);
    }

    char* le = e;
    trim(b, le);
    postError(BtStr("No ':' or '{' following tag '") + BtBriefQuote(b, static_cast<std::size_t>(le - b)) + "'.");
    return kError;
}

namespace {

// Characters that end a plain run inside a block line.
struct BlockSpecials {
    bool table[256] = {};
    BlockSpecials() {
        table[static_cast<unsigned char>('\n')] = true;
        table[static_cast<unsigned char>('\r')] = true;
        table[static_cast<unsigned char>('\\')] = true;
        table[static_cast<unsigned char>('{')] = true;
    }
};
const BlockSpecials kBlockSpecials;

// The bytes of the word that are LF, CR, backslash or "{", as their high bits (the zero-byte
// test applied to the word xor each of them). Bytes above the first flagged one may be
// flagged wrongly; the lowest flag is exact.
inline std::uint64_t blockSpecials(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    auto zeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    return zeroByte(word ^ (ones * '\n')) | zeroByte(word ^ (ones * '\r')) | zeroByte(word ^ (ones * '\\')) |
           zeroByte(word ^ (ones * '{'));
}

// The place of the first special character of the word at p, whose flags are given: the
// lowest flag on a little-endian machine, else found byte by byte.
inline std::size_t firstFlaggedByte(std::uint64_t flags, const char* p) {
    if constexpr (std::endian::native == std::endian::little) {
        (void)p;
        return static_cast<std::size_t>(std::countr_zero(flags)) >> 3;
    } else {
        std::size_t n = 0;
        while (!kBlockSpecials.table[static_cast<unsigned char>(p[n])]) ++n;
        return n;
    }
}

// The first special character at or after p, or end.
inline char* skipPlain(char* p, char* end) {
    while (end - p >= 8) {
        const std::uint64_t specials = blockSpecials(loadWord(p));
        if (specials) return p + firstFlaggedByte(specials, p);
        p += 8;
    }
    while (p < end && !kBlockSpecials.table[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

}  // namespace

const BaMDBlockSpans::Span* BaMDBlockSpans::find(const char* body) const {
    auto it =
        std::lower_bound(m_spans.begin(), m_spans.end(), body, [](const Span& s, const char* b) { return s.body < b; });
    return it != m_spans.end() && it->body == body ? &*it : nullptr;
}

template <bool kWrite>
BaMDTagScanner::Result BaMDTagScanner::scanBlock(const BaMDText& tag, BaMDText& value, char** stop) {
    if (kWrite && m_spans && !m_record) {
        if (const BaMDBlockSpans::Span* span = m_spans->find(m_pos)) {
            if (span->after <= m_end) {
                value = {span->body, span->close};
                m_pos = span->after;
                return kEntry;
            }
        }
    }
    // The inner text is written over the raw lines from their start: it never outgrows
    // what has been read, so the write position stays behind the read position. What is
    // read never depends on what was written.
    char* const start = m_pos;
    char* r = m_pos;
    char* w = m_pos;
    char* const end = m_end;
    auto next = [&]() -> int { return r < end ? static_cast<unsigned char>(*r++) : -1; };

    // The spans of the nested blocks, kept only when no CR or backslash was met: then
    // the rewritten text reads back as it is. Blocks nested deeper are not noted.
    std::vector<BaMDBlockSpans::Span>* spans = kWrite && m_record && m_spans ? &m_spans->m_spans : nullptr;
    auto put = [&](int ch) {
        if constexpr (kWrite) *w = static_cast<char>(ch);
        ++w;
    };
    const std::size_t spansBefore = spans ? spans->size() : 0;
    constexpr long long kNotedDepth = 32;
    std::size_t open[kNotedDepth];
    bool plain = true;
    auto failed = [&]() {
        if (spans) spans->resize(spansBefore);
        return kError;
    };
    auto skipBlanksAndComment = [&](int c) {
        if constexpr (std::endian::native == std::endian::little) {
            // Indentation is mostly blanks: eight at a time.
            if (c == ' ') {
                while (end - r >= 8) {
                    const std::uint64_t other = loadWord(r) ^ 0x2020202020202020ull;
                    if (other) {
                        r += static_cast<std::size_t>(std::countr_zero(other)) >> 3;
                        break;
                    }
                    r += 8;
                }
                c = next();
            }
        }
        while (c == ' ' || c == '\t') c = next();
        if (c == '#') {
            do c = next();
            while (c != '\r' && c != '\n' && c != -1);
        }
        return c;
    };
    auto copyRestOfLine = [&](int c) {
        for (;;) {
            if (c == '\r' || c == '\n' || c == -1) return c;
            put(c);
            if (c == '\\') {
                plain = false;
                c = next();
                if (c == '\r' || c == '\n') {
                    put(c);
                    c = next();
                }
                continue;
            }
            c = next();
        }
    };

    long long depth = 1;
    int c = next();
    bool lineStart = true;
    for (;;) {
        if (lineStart) {
            lineStart = false;
            c = skipBlanksAndComment(c);
            if (c == '}') {
                c = skipBlanksAndComment(next());
                if (c != '\r' && c != '\n' && c != -1) {
                    if constexpr (!kWrite) {
                        *stop = r;
                        return kError;
                    }
                    BtError("Invalid character ('%c') trailing '%c' for '%s'.", c, '}', brief(tag).c_str());
                    return failed();
                }
                if (--depth == 0) {
                    if (c == '\r') {
                        // The rest of the closing line goes with it.
                        char* nl = static_cast<char*>(std::memchr(r, '\n', static_cast<std::size_t>(end - r)));
                        r = nl ? nl + 1 : end;
                    }
                    if constexpr (!kWrite) {
                        // A closing line ended by the end of the text may go on past it.
                        *stop = c == -1 ? end : r;
                        return kEntry;
                    }
                    m_pos = r;
                    value = {start, w};
                    if (spans && !plain) spans->resize(spansBefore);
                    return kEntry;
                }
                if (spans && depth < kNotedDepth) {
                    // The closing line is "}" and its LF (a CR or the end would unmark them).
                    BaMDBlockSpans::Span& span = (*spans)[open[depth - 1]];
                    span.close = w;
                    span.after = w + 2;
                }
                put('}');
            }
        }
        switch (c) {
            case '\n':
                put('\n');
                c = next();
                lineStart = true;
                break;
            case '\r':
                plain = false;
                c = next();
                lineStart = true;
                break;
            case -1:
                if constexpr (!kWrite) {
                    *stop = end;
                    return kEnd;
                }
                postError(BtStr("Hit end of file without reading '}' for tag ") + brief(tag));
                return failed();
            case '\\':
                plain = false;
                put('\\');
                c = next();
                if (c == '\r' || c == '\n') {
                    // The following line belongs to this one and is copied as it is.
                    put(c);
                    c = copyRestOfLine(next());
                }
                break;
            case '{':
                put('{');
                c = next();
                while (c == ' ' || c == '\t') {
                    put(c);
                    c = next();
                }
                if (c == '#') c = copyRestOfLine(c);
                if (c == '\r' || c == '\n') {
                    ++depth;
                    // The block's text starts after this line's LF.
                    if (spans && depth <= kNotedDepth) {
                        open[depth - 2] = spans->size();
                        spans->push_back({w + 1, nullptr, nullptr});
                    }
                }
                break;
            default:
                // A run of plain characters, taken eight at a time up to the word that holds
                // the next special one, whose place the lowest flagged byte gives.
                put(c);
                if (!kWrite || w == r) {
                    r = skipPlain(r, end);
                    w = r;
                } else {
                    while (end - r >= 8) {
                        const std::uint64_t word = loadWord(r);
                        const std::uint64_t specials = blockSpecials(word);
                        if (specials) {
                            const std::size_t n = firstFlaggedByte(specials, r);
                            // A whole word fits behind r once the gap is that wide; only
                            // its first n bytes count.
                            if (r - w >= 8)
                                std::memcpy(w, &word, 8);
                            else
                                std::memmove(w, r, n);
                            w += n;
                            r += n;
                            break;
                        }
                        // Storing a word at w < r touches only bytes already loaded.
                        std::memcpy(w, &word, 8);
                        w += 8;
                        r += 8;
                    }
                    if (end - r < 8)
                        while (r < end && !kBlockSpecials.table[static_cast<unsigned char>(*r)]) *w++ = *r++;
                }
                c = next();
                break;
        }
    }
}

bool BaMDTagScanner::nextIsWhole() const {
    // A line counts only with its LF, as the text may go on past its end.
    const char* p = m_pos;
    const char* const end = m_end;
    auto lineEnd = [&](const char* from) {
        return static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
    };
    auto withoutCr = [](const char* b, const char* e) { return e > b && e[-1] == '\r' ? e - 1 : e; };
    const char* nl;
    const char* b;
    const char* e;
    for (;;) {
        if (!(nl = lineEnd(p))) return false;
        b = p;
        e = withoutCr(p, nl);
        while (b < e && isSpace(static_cast<unsigned char>(*b))) ++b;
        if (b < e && *b != '#') break;
        p = nl + 1;
    }
    if (const char* colon = static_cast<const char*>(std::memchr(b, ':', static_cast<std::size_t>(e - b)))) {
        // As next() joins the lines of a value that end in a backslash.
        const char* vb = colon + 1;
        const char* ve = e;
        while (ve > vb && ve[-1] == '\\') {
            const char* nb = nl + 1;
            if (!(nl = lineEnd(nb))) return false;
            const char* ne = withoutCr(nb, nl);
            if (ne == nb) break;
            vb = nb;
            ve = ne;
        }
        return true;
    }
    if (const char* brace = static_cast<const char*>(std::memchr(b, '{', static_cast<std::size_t>(e - b)))) {
        const char* rb = brace + 1;
        while (rb < e && isSpace(static_cast<unsigned char>(*rb))) ++rb;
        if (rb < e && *rb != '#') return true;  // an error of this line
        BaMDTagScanner block(const_cast<char*>(nl + 1), m_end);
        BaMDText value;
        char* stop = nullptr;
        return block.scanBlock<false>(BaMDText{}, value, &stop) != kEnd && stop < m_end;
    }
    return true;  // an error of this line
}
