// BtReadTag and its helpers. Between entries the stream is read a line at a time; a
// block's inner text is scanned character by character into a chunk buffer and copied
// into the value once, so a block of any size costs time linear in its length.
#include "toolkit/tag_reader.h"

#include <cctype>
#include <cstring>
#include <istream>
#include <new>
#include <utility>

#include "toolkit/message_list.h"
#include "toolkit/str_util.h"
#include "toolkit/token_reader.h"

namespace {

// Removes NUL bytes from n bytes at p; returns the new count. NUL is not text: a BtStr
// cannot hold it, and a text stream over a value would stop at it.
std::streamsize dropNuls(char* p, std::streamsize n) {
    char* nul = static_cast<char*>(std::memchr(p, '\0', size_t(n)));
    if (!nul) return n;
    char* out = nul;
    for (char* in = nul; in < p + n; ++in)
        if (*in != '\0') *out++ = *in;
    return out - p;
}

enum class LineResult { Line, End, TooLong };

// One line of any length, as BtStr::readLine reads it: LF ends it (and is consumed), one
// CR before it is dropped, the last line needs no LF. At the end of input (nothing read)
// the line is null and the stream stays at end of file and failed.
LineResult readLine(std::istream& in, BtStr& line) {
    char piece[4096];
    bool first = true;
    for (;;) {
        in.getline(piece, sizeof piece);
        std::streamsize n = in.gcount();
        if (in.bad()) {
            line.setNull();
            return LineResult::End;
        }
        bool complete = true;
        if (in.eof()) {
            if (first && n == 0) {
                line.setNull();
                return LineResult::End;
            }
            in.clear();
        } else if (in.fail()) {
            // The piece is full and the line goes on.
            in.clear();
            complete = false;
        } else {
            --n;  // the LF was counted
        }
        n = dropNuls(piece, n);
        if (first) {
            line.assign(piece, int(n));
            first = false;
        } else {
            if (n > BtChunkBuffer::kMaxBytes - line.length()) return LineResult::TooLong;
            line.insertRaw(line.length(), piece, int(n));
        }
        if (complete) break;
    }
    int length = line.length();
    if (length > 0 && line.c_str()[length - 1] == '\r') line.truncate(length - 1);
    return LineResult::Line;
}

void strip(BtStr& s) {
    s.trimLeft(false);
    s.trimRight();
}

// An entry was read: the stream must not look like the end of input to callers that test
// it afterwards (a last line without LF, or a value continued past the last line, leaves
// it at end of file).
void markEntryRead(std::istream& in) {
    if (!in.bad()) in.clear();
}

bool isLineEnd(int c) {
    return c == '\r' || c == '\n';
}

// The block scan: the inner text of a block whose opening line has been read.
bool readBlockText(std::istream& in, const BtStr& tag, BtStr& text) {
    BtTagCharReader reader(in);
    reader.fill();
    BtChunkBuffer buffer;
    long long depth = 1;
    int c = reader.next();
    bool lineStart = true;

    for (;;) {
        if (lineStart) {
            lineStart = false;
            c = BtTagSkipBlanksAndComment(c, reader);
            if (c == '}') {
                c = BtTagSkipBlanksAndComment(reader.next(), reader);
                if (!isLineEnd(c) && c != BtTagCharReader::kEnd) {
                    BtError("Invalid character ('%c') trailing '%c' for '%s'.", c, '}', BtBriefQuote(tag).c_str());
                    return false;
                }
                if (--depth == 0) break;
                buffer.put('}');
            }
        }
        switch (c) {
            case '\n':
                if (buffer.failed()) {
                    BtError("Insufficient memory.");
                    return false;
                }
                buffer.put('\n');
                c = reader.next();
                lineStart = true;
                break;
            case '\r':
                c = reader.next();
                lineStart = true;
                break;
            case BtTagCharReader::kEnd:
                BtError(BtStr("Hit end of file without reading '}' for tag ") + BtBriefQuote(tag));
                return false;
            case '\\':
                buffer.put('\\');
                c = reader.next();
                if (isLineEnd(c)) {
                    // The following line belongs to this one: copied as it is.
                    buffer.put(char(c));
                    c = BtTagCopyRestOfLine(reader.next(), reader, buffer);
                }
                break;
            case '{':
                buffer.put('{');
                c = reader.next();
                while (c == ' ' || c == '\t') {
                    buffer.put(char(c));
                    c = reader.next();
                }
                if (c == '#') c = BtTagCopyRestOfLine(c, reader, buffer);
                if (isLineEnd(c)) ++depth;
                break;
            default:
                buffer.put(char(c));
                c = reader.next();
                break;
        }
    }

    if (buffer.failed()) {
        BtError("Insufficient memory.");
        return false;
    }
    try {
        BtStr result("");
        result.insert(0, buffer);
        text = std::move(result);
    } catch (const std::bad_alloc&) {
        BtError("Insufficient memory.");
        return false;
    }
    markEntryRead(in);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// BtChunkBuffer

BtChunkBuffer::BtChunkBuffer() {
    m_first = new (std::nothrow) Block;
    if (!m_first) return;  // the first put tries again
    m_first->next = nullptr;
    m_current = m_first;
    m_pos = m_first->data;
    m_end = m_first->data + kBlockBytes;
}

BtChunkBuffer::~BtChunkBuffer() {
    Block* b = m_first;
    while (b) {
        Block* next = b->next;
        delete b;
        b = next;
    }
}

bool BtChunkBuffer::addBlock() {
    // The current block is full here, so the content is (m_fullBlocks + 1) blocks.
    bool full = m_current && (m_fullBlocks + 1) * long(kBlockBytes) >= kMaxBytes;
    Block* fresh = full ? nullptr : new (std::nothrow) Block;
    if (!fresh) {
        m_failed = true;
        return false;
    }
    fresh->next = nullptr;
    if (m_current) {
        m_current->next = fresh;
        ++m_fullBlocks;
    } else {
        m_first = fresh;
    }
    m_current = fresh;
    m_pos = fresh->data;
    m_end = fresh->data + kBlockBytes;
    return true;
}

long BtChunkBuffer::size() const {
    if (!m_current) return 0;
    return m_fullBlocks * long(kBlockBytes) + long(m_pos - m_current->data);
}

void BtChunkBuffer::copyTo(char* dest) const {
    for (const Block* b = m_first; b; b = b->next) {
        size_t n = b == m_current ? size_t(m_pos - b->data) : size_t(kBlockBytes);
        std::memcpy(dest, b->data, n);
        dest += n;
        if (b == m_current) break;
    }
}

// The string member that takes a chunk buffer lives here, beside the buffer.
BtStr& BtStr::insert(int pos, const BtChunkBuffer& chunks) {
    long n = chunks.size();
    if (n > 0) chunks.copyTo(openGap(pos, n));
    return *this;
}

// ---------------------------------------------------------------------------------------
// BtTagCharReader

void BtTagCharReader::fill() {
    m_pos = m_end = m_chunk;
    m_in->getline(m_chunk, 80);
    std::streamsize n = m_in->gcount();
    if (m_in->bad()) return;
    bool complete = false;
    if (m_in->eof()) {
        // The last line, without a line end (or nothing at all).
    } else if (m_in->fail()) {
        m_in->clear();  // a long line: the rest comes in the next pieces
    } else {
        --n;  // the LF was counted
        complete = true;
    }
    n = dropNuls(m_chunk, n);
    if (complete) m_chunk[n++] = '\n';
    m_chunk[n] = '\0';
    m_end = m_chunk + n;
}

int BtTagCharReader::nextPiece() {
    for (;;) {
        if (!m_in->good()) return kEnd;
        fill();
        if (m_pos < m_end) return static_cast<unsigned char>(*m_pos++);
        if (m_in->gcount() == 0) return kEnd;
        // A piece made only of NUL bytes: take the next one.
    }
}

int BtTagCopyRestOfLine(int c, BtTagCharReader& reader, BtChunkBuffer& buffer) {
    for (;;) {
        if (c == '\r' || c == '\n' || c == BtTagCharReader::kEnd) return c;
        buffer.put(char(c));
        if (c == '\\') {
            c = reader.next();
            if (c == '\r' || c == '\n') {
                buffer.put(char(c));
                c = reader.next();
            }
            continue;
        }
        c = reader.next();
    }
}

int BtTagSkipBlanksAndComment(int c, BtTagCharReader& reader) {
    while (c == ' ' || c == '\t') c = reader.next();
    if (c == '#') {
        do c = reader.next();
        while (c != '\r' && c != '\n' && c != BtTagCharReader::kEnd);
    }
    return c;
}

// ---------------------------------------------------------------------------------------
// Writable values

BtTagValueForm BtTagValueWriteForm(std::string_view value) {
    if (value.empty()) return BtTagValueForm::AsIs;
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    if (space(value.front()) || space(value.back())) return BtTagValueForm::Unwritable;
    const size_t n = value.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = value[i];
        if (c == '\n' || c == '\r' || c == '\0') return BtTagValueForm::Unwritable;
        if (c != '{') continue;
        size_t k = i + 1;
        while (k < n && (value[k] == ' ' || value[k] == '\t')) ++k;
        // The value does not end in a blank, so only its last character reaches the end.
        if (k < n && value[k] == '#') return BtTagValueForm::Unwritable;
    }
    if (value.back() == '{') return BtTagValueForm::EmptyContinuation;
    return value.back() == '\\' ? BtTagValueForm::TrailingBlank : BtTagValueForm::AsIs;
}

// ---------------------------------------------------------------------------------------
// BtReadTag

bool BtReadTag(std::istream& in, BtStr& tag, BtStr& value, bool* leaf) {
    BtStr line;
    for (;;) {
        LineResult r = readLine(in, line);
        if (r == LineResult::End) return true;
        if (r == LineResult::TooLong) {
            BtError("Insufficient memory.");
            return false;
        }
        line.trimLeft(false);
        if (leaf) *leaf = false;
        char first = line.c_str()[0];
        if (first != '\0' && first != '#') break;
    }

    int p;
    if (line.find(':', &p)) {
        BtStr key = line.left(p);
        strip(key);
        // The value is the line itself without its front: no copy of it.
        BtStr text(std::move(line));
        text.erase(0, p + 1);
        BtStr next;
        while (text.length() > 0 && text.c_str()[text.length() - 1] == '\\') {
            text.setChar(text.length() - 1, '\n');
            LineResult r = readLine(in, next);
            if (r == LineResult::End) break;  // the value ends with the input
            if (r == LineResult::TooLong || next.length() > BtChunkBuffer::kMaxBytes - text.length()) {
                BtError("Insufficient memory.");
                return false;
            }
            text.insertRaw(text.length(), next.c_str(), next.length());
        }
        strip(text);
        markEntryRead(in);
        tag = std::move(key);
        value = std::move(text);
        if (leaf) *leaf = true;
        return true;
    }

    if (line.find('{', &p)) {
        BtStr key = line.left(p);
        strip(key);
        tag = key;
        BtStr rest = line.mid(p + 1);
        strip(rest);
        BtStrSkipBlanksAndComments(rest, true);
        if (rest.length() > 0) {
            BtError("Invalid characters trailing '{' for '%s'.", BtBriefQuote(key).c_str());
            return false;
        }
        return readBlockText(in, key, value);
    }

    line.trimRight();
    BtError(BtStr("No ':' or '{' following tag '") + BtBriefQuote(line) + "'.");
    return false;
}
