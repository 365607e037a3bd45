// The number reader of the model description reader: numbers and characters from a text
// in memory with the rules of the standard stream extraction.
#pragma once

// Reads numbers and characters from a text with the rules of the standard stream
// extraction (white space skipped; a failed read leaves the reader failed; eof once the
// text is used up), converting with std::from_chars.
class BaMDNumberReader {
public:
    BaMDNumberReader(const char* begin, const char* end) : m_pos(begin), m_end(end) {}

    bool readDouble(double& value);
    // As a float extraction: a value beyond the float range fails.
    bool readFloat(float& value);
    bool readInt(int& value);
    // One character after white space.
    bool readChar(char& c);

    bool eof() const { return m_eof; }
    bool fail() const { return m_fail; }
    // The failed read found nothing but white space left: the clean end of a list. (A
    // number cut off by the end, or out of range, fails with eof() but not ended().)
    bool ended() const { return m_ended; }
    const char* position() const { return m_pos; }

private:
    // Skips white space as a stream's sentry does; false (failed) when nothing is left.
    bool start();
    // The characters a floating-point extraction takes; false when the reader failed.
    bool scanReal(const char*& first, const char*& last);
    // The common plain decimal after start(), converted at once; false leaves it unread.
    template <class T>
    bool readPlain(T& value);
    // A real of type T: the plain fast path, else the extraction's own rules.
    template <class T>
    bool readReal(T& value);

    const char* m_pos;
    const char* m_end;
    bool m_eof = false;
    bool m_fail = false;
    bool m_ended = false;
};
