// BaTextScan: the character reader under the motion text readers. It takes characters
// straight from a stream's buffer (no formatted extraction, no locale) and parses numbers
// with std::from_chars, while reading the way formatted extraction does: numbers skip
// leading white space, line ends included.
#pragma once

#include <istream>
#include <streambuf>
#include <string>

class BaTextScan {
public:
    static constexpr int kEnd = std::char_traits<char>::eof();

    explicit BaTextScan(std::istream& in) : m_in(in), m_buf(in.rdbuf()) {}
    // Passes end of input and failures on to the stream, as extraction would.
    ~BaTextScan();
    BaTextScan(const BaTextScan&) = delete;
    BaTextScan& operator=(const BaTextScan&) = delete;

    int peek() { return m_buf ? m_buf->sgetc() : kEnd; }
    int get() {
        int c = m_buf ? m_buf->sbumpc() : kEnd;
        if (c == kEnd) m_atEnd = true;
        return c;
    }
    bool atEnd() { return peek() == kEnd; }
    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }

    // Skips n characters, whatever they are; false when the input ends first.
    bool skip(int n);
    // Skips blanks, tabs, line ends, vertical tabs and form feeds.
    void skipSpace();
    // A decimal number (optional sign, digits, point, exponent) as a double; an int.
    // False, with the stream marked failed, when none can be read or it is out of range.
    bool readDouble(double* value);
    bool readInt(int* value);
    // Whether the last number read, or tried, had a digit: false when no number started
    // there at all, true for one that started but failed (out of range, a cut exponent).
    bool lastNumberHadDigits() const { return m_numberDigits; }
    // Consumes the rest of the line and its line end; false when the input had already
    // ended.
    bool skipLine();
    // The rest of the line, without its line end and one trailing carriage return; false
    // when the input had already ended.
    bool readLine(std::string& line);
    // Skips blanks and tabs on the current line.
    void skipBlanks();

private:
    // Collects the characters of a number into buf; false when they do not form one.
    bool gatherNumber(char* buf, int size, int* len, bool allowFraction);
    template <class T>
    bool readNumber(T* value, bool isFloat);

    std::istream& m_in;
    std::streambuf* m_buf;
    bool m_failed = false;
    bool m_atEnd = false;
    bool m_numberDigits = false;
};
