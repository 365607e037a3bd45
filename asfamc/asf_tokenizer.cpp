// The tokenizer of ASF and AMC text.
#include "asfamc/asf_tokenizer.h"

#include <cstring>
#include <istream>

#include "toolkit/message_list.h"

namespace {

// Characters skipped between tokens. Vertical tab and form feed count as blanks: leaving
// them in the stream would stop every reader on an empty token that consumes nothing. A
// NUL byte is a blank as well, since tokens are NUL-terminated texts.
bool isBlank(int c) {
    return c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '(' || c == ')' || c == ',';
}

bool isSeparator(int c, bool slashTokens) {
    switch (c) {
        case 0:
        case ' ':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
        case '(':
        case ')':
        case ',':
        case '<':
        case '>':
        case '#':
            return true;
        case '/':
        case '*':
            return slashTokens;
        default:
            return false;
    }
}

}  // namespace

BaASFTokenizer::BaASFTokenizer(std::istream& in) : stream(&in), m_bufOf(&in), m_buf(in.rdbuf()) {
    if (!in.good() || !m_buf) m_eof = true;
}

// `stream` is public: a caller that points it at another stream reads that stream from its
// current position, and nothing more of the one before (which may be gone).
void BaASFTokenizer::follow() {
    if (stream == m_bufOf) return;
    m_bufOf = stream;
    m_buf = stream ? stream->rdbuf() : nullptr;
    m_eof = !stream || !stream->good() || !m_buf;
    m_lineEndOwed = false;
    m_lastWasOwed = false;
}

bool BaASFTokenizer::atEnd() const {
    if (m_failed) return true;
    if (stream != m_bufOf) return !stream || !stream->good() || !stream->rdbuf();  // pointed elsewhere
    const bool ended = m_eof || (stream && (stream->rdstate() & (std::ios_base::failbit | std::ios_base::badbit)));
    return ended && !m_lineEndOwed;
}

// A stream that its caller failed (or that failed under the tokenizer) ends the input here:
// nothing more is read from it.
bool BaASFTokenizer::streamFailed() {
    if (!stream || !(stream->rdstate() & (std::ios_base::failbit | std::ios_base::badbit))) return false;
    m_eof = true;
    return true;
}

int BaASFTokenizer::get() {
    follow();
    m_lastWasOwed = m_lineEndOwed;
    if (m_lineEndOwed) {
        m_lineEndOwed = false;
        return '\n';
    }
    if (m_eof || streamFailed()) return -1;
    int c = m_buf->sbumpc();
    if (c == std::char_traits<char>::eof()) {
        m_eof = true;
        stream->setstate(std::ios_base::eofbit);
        return -1;
    }
    return static_cast<unsigned char>(c);
}

int BaASFTokenizer::peek() {
    follow();
    if (m_lineEndOwed) return '\n';
    if (m_eof || streamFailed()) return -1;
    int c = m_buf->sgetc();
    if (c == std::char_traits<char>::eof()) {
        m_eof = true;
        stream->setstate(std::ios_base::eofbit);
        return -1;
    }
    return static_cast<unsigned char>(c);
}

// The character goes back into the stream itself, so that a reader that goes on with the
// stream after this tokenizer (the AMC header reader after a section) reads it. Only the
// character just read is put back, which every buffered stream allows.
void BaASFTokenizer::unget(int c) {
    if (m_lastWasOwed) {
        oweLineEnd();
        return;
    }
    if (stream != m_bufOf || !m_buf) return;  // the character came from a stream left since
    if (m_buf->sputbackc(static_cast<char>(c)) == std::char_traits<char>::eof())
        stream->setstate(std::ios_base::badbit);  // a stream without a get area
}

// A line end that the input never held (its last line lacks one) cannot go into the stream:
// it is owed by the tokenizer alone, and only at the end of the input.
void BaASFTokenizer::oweLineEnd() {
    m_lineEndOwed = true;
}

// Every token, the special ones and the operators included, goes into the caller's buffer
// only when it fits with its terminator; one that does not is an overflow, as for a word.
BaASFTokenKind BaASFTokenizer::hand(BaASFTokenKind kind, char* buffer, int size, const char* text) {
    const std::size_t length = std::strlen(text);
    if (size < 1 || length > static_cast<std::size_t>(size - 1)) {
        overflow(buffer, size);
        return BaASFTokenKind::End;
    }
    std::memcpy(buffer, text, length + 1);
    m_kind = kind;
    return kind;
}

void BaASFTokenizer::overflow(char* buffer, int size) {
    BtError("Token longer than %d characters.", size - 1);
    prefixError(0);
    m_failed = true;
    if (size >= 1) buffer[0] = 0;
    m_kind = BaASFTokenKind::End;
}

bool BaASFTokenizer::skipBlanks(bool stopAtLineEnd) {
    bool passed = false;
    for (;;) {
        int c = get();
        if (c < 0) return passed;
        if (isBlank(c)) continue;
        if (c == '#') {
            do c = get();
            while (c >= 0 && c != '\n');
            c = '\n';
        }
        if (c == '\n') {
            ++line;
            if (stopAtLineEnd) return true;
            passed = true;
            continue;
        }
        unget(c);
        return passed;
    }
}

bool BaASFTokenizer::readWord(char* buffer, int size) {
    int n = 0;
    int c = get();
    if (c == '<' || c == '>') {
        if (size < 2) {
            if (size >= 1) buffer[0] = 0;
            return false;
        }
        buffer[0] = static_cast<char>(c);
        buffer[1] = 0;
        return true;
    }
    if (size < 1) {
        if (c >= 0) unget(c);
        return false;
    }
    while (c >= 0) {
        if (isSeparator(c, slashTokens)) {
            unget(c);
            break;
        }
        if (n >= size - 1) {
            buffer[n] = 0;
            return false;
        }
        buffer[n++] = static_cast<char>(c);
        c = get();
    }
    buffer[n] = 0;
    return true;
}

// The special tokens' texts are spelt out here rather than copied from BaASFLineEndToken
// and BaASFSectionEndToken, so that a read during start-up does not depend on the order in
// which files are started.
BaASFTokenKind BaASFTokenizer::readToken(char* buffer, int size) {
    if (m_failed) {
        if (size >= 1) buffer[0] = 0;
        return m_kind = BaASFTokenKind::End;
    }
    bool passed = skipBlanks(false);
    bool keywordCheck = atLineStart;
    if (passed) {
        bool was = atLineStart;
        atLineStart = true;
        if (!was) return hand(BaASFTokenKind::LineEnd, buffer, size, "\n");
        keywordCheck = true;
    }
    if (keywordCheck && peek() == ':') {
        if (sectionOpen) {
            sectionOpen = false;
            return hand(BaASFTokenKind::SectionEnd, buffer, size, "\x01");
        }
        sectionOpen = true;
    }
    if (slashTokens) {
        int c = get();
        if (c == '/' || c == '*') {
            const char text[2] = {static_cast<char>(c), 0};
            atLineStart = false;
            return hand(BaASFTokenKind::Operator, buffer, size, text);
        }
        if (c >= 0) unget(c);
    }
    if (peek() == '"') {
        // A quote ends the string unless an odd number of backslashes stands before it.
        int n = 0;
        int backslashes = 0;
        if (size < 2) {
            overflow(buffer, size);
            return BaASFTokenKind::End;
        }
        buffer[n++] = static_cast<char>(get());
        for (;;) {
            int c = get();
            // The line end is still handed out as a token.
            if (c == '\n') {
                unget(c);
                break;
            }
            if (c < 0) {
                oweLineEnd();
                break;
            }
            if (c == 0) continue;  // dropped, as between words
            if (n >= size - 1) {
                overflow(buffer, size);
                return BaASFTokenKind::End;
            }
            buffer[n++] = static_cast<char>(c);
            if (c == '"' && backslashes % 2 == 0) break;
            backslashes = c == '\\' ? backslashes + 1 : 0;
        }
        buffer[n] = 0;
        // Like a word, so that a line that starts with a quoted string keeps its line end.
        atLineStart = false;
        return m_kind = BaASFTokenKind::Quoted;
    }
    if (!readWord(buffer, size)) {
        overflow(buffer, size);
        return BaASFTokenKind::End;
    }
    atLineStart = false;
    if (buffer[0] == 0 && atEnd()) return m_kind = BaASFTokenKind::End;
    return m_kind = BaASFTokenKind::Word;
}

BaASFTokenKind BaASFTokenizer::readTokenSkipLineEnds(char* buffer, int size) {
    BaASFTokenKind k;
    do k = readToken(buffer, size);
    while (k == BaASFTokenKind::LineEnd);
    return k;
}

bool BaASFTokenizer::readRestOfLine(BtStr& text, bool consumeLineEnd) {
    if (m_failed) return false;
    int c = peek();
    if (c < 0 || c == ':') return false;
    std::string s;
    for (c = get(); c >= 0 && c != '\n'; c = get()) s.push_back(static_cast<char>(c));
    const bool lineEndRead = c == '\n';
    if (!s.empty() && s.back() == '\r') s.pop_back();
    std::string::size_type hash = s.find('#');
    if (hash != std::string::npos) {
        s.erase(hash);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    }
    text.assign(s.data(), static_cast<int>(s.size()));
    if (consumeLineEnd)
        ++line;
    else if (lineEndRead)
        unget('\n');
    else
        oweLineEnd();
    return true;
}

void BaASFTokenizer::prefix() {
    BtMessage* m = BtGlobalMessages.head();
    if (noLinePrefix || !m) return;
    BtStr text;
    text.format("Line %d:  ", line);
    m->setText(text + m->text());
}

void BaASFTokenizer::prefixError(int lineOffset) {
    line += lineOffset;
    prefix();
    line -= lineOffset;
}

void BaASFTokenizer::prefixWarning(int lineOffset) {
    prefixError(lineOffset);
}

bool BaASFIsOpenQuote(const char* token) {
    if (token[0] != '"') return false;
    size_t n = std::strlen(token);
    if (n < 2 || token[n - 1] != '"') return true;
    size_t b = 0;
    while (n - 2 - b >= 1 && token[n - 2 - b] == '\\') ++b;
    return b % 2 != 0;
}
