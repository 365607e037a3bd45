// BaASFTokenizer: the line-counting tokenizer of ASF skeleton and AMC motion text, and
// the kinds of token it hands out.
#pragma once

#include <iosfwd>

#include "toolkit/str.h"

// Texts of the two special tokens; a caller recognises those tokens by comparing a token's
// text with them. Inline, so that every file including this header has them built before
// its own static objects, whichever file the linker starts up first.
inline const BtStr BaASFLineEndToken("\n");
inline const BtStr BaASFSectionEndToken("\x01");

// What a token is. The line end and the section end are kinds of their own as well: a
// control character read as data gives a word with the section end's text, and the kind
// tells them apart.
enum class BaASFTokenKind {
    Word,        // a run of characters up to a separator; keywords such as ":units" included
    Quoted,      // a double-quoted string, quotes and backslashes kept
    Operator,    // "/" or "*" while slash tokens are on
    LineEnd,     // the end of one or more lines (text BaASFLineEndToken)
    SectionEnd,  // in front of a keyword line that closes an open section (text BaASFSectionEndToken)
    End          // the end of the input, or of a read that failed ("")
};

// Splits text into tokens, counting lines, so that readers can prefix their messages with
// "Line %d:  ". A keyword line (first non-blank character ":") opens a section, and the
// next one closes it with a section-end token. The stream is not owned.
class BaASFTokenizer {
public:
    // Every ASF and AMC reader reads tokens into buffers of this size.
    static constexpr int kBufferSize = 1025;

    explicit BaASFTokenizer(std::istream& in);

    // Writes the next token into buffer (at most size - 1 characters and a NUL) and
    // returns its kind. A token that does not fit is an error with the line prefix; the
    // tokenizer then behaves as at the end of the input. It is not cut into two tokens:
    // the rest of an overlong name would be read as the next keyword or value, and the
    // file misread without a word.
    BaASFTokenKind readToken(char* buffer, int size);
    // readToken again as long as the token is a line end.
    BaASFTokenKind readTokenSkipLineEnds(char* buffer, int size);
    // The rest of the current line as free text, cut at "#". False at a keyword line or at
    // the end of the input (text unchanged, nothing consumed).
    bool readRestOfLine(BtStr& text, bool consumeLineEnd);
    // Skips blanks and comments, counting line ends; true when one was passed.
    bool skipBlanks(bool stopAtLineEnd);
    // The word step of readToken; false when the word did not fit.
    bool readWord(char* buffer, int size);
    // Put "Line %d:  " in front of the newest global message (unless noLinePrefix).
    void prefixError(int lineOffset = 0);
    void prefixWarning(int lineOffset = 0);

    // Reads the :version section; see the skeleton reader.
    bool readVersion(float* version);

    // The input has ended (or a token overflowed its buffer).
    bool atEnd() const;
    // A token overflowed its buffer; an error with the line prefix is on the global list.
    bool failed() const { return m_failed; }
    // Kind of the token handed out last.
    BaASFTokenKind kind() const { return m_kind; }
    // The last token's text as a message quotes it: a section end quotes as nothing rather
    // than as its control character.
    const char* shown(const char* buffer) const { return m_kind == BaASFTokenKind::SectionEnd ? "" : buffer; }

    std::istream* stream;
    int line = 1;
    bool atLineStart = true;
    bool sectionOpen = false;
    bool slashTokens = false;
    bool noLinePrefix = false;
    float version = 1.1f;

private:
    int get();
    int peek();
    bool streamFailed();
    void unget(int c);
    void oweLineEnd();
    void prefix();
    BaASFTokenKind hand(BaASFTokenKind kind, char* buffer, int size, const char* text);
    void overflow(char* buffer, int size);
    // Takes the buffer of `stream` afresh when the field was pointed at another stream.
    void follow();

    std::istream* m_bufOf;  // the stream m_buf was taken from
    std::streambuf* m_buf;
    bool m_lineEndOwed = false;  // a line end put back at the end of the input
    bool m_lastWasOwed = false;  // the character read last was that line end
    bool m_eof = false;
    bool m_failed = false;
    BaASFTokenKind m_kind = BaASFTokenKind::End;
};

// A quoted token that its line end closed, not a quote: it lacks the closing quote.
bool BaASFIsOpenQuote(const char* token);
