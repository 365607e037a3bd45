// Locale-free reading of the numbers of a mapping file as stream extraction reads them:
// white space (line ends included) skipped, then the longest prefix that forms an int or
// a real, converted with std::from_chars. Sources: a stream buffer or a C FILE.
#pragma once

#include <cstdio>
#include <istream>

// A character source over an input stream's buffer; the stream's eof and fail bits are
// set as extraction would set them.
class BaStreamCharSource {
public:
    explicit BaStreamCharSource(std::istream& in) : m_in(in), m_buf(in.rdbuf()) {}
    int peek();
    void bump();
    void setFail() { m_in.setstate(std::ios_base::failbit); }
    bool ok() const { return m_in.good() && m_buf; }

private:
    std::istream& m_in;
    std::streambuf* m_buf;
};

class BaFileCharSource {
public:
    explicit BaFileCharSource(FILE* f) : m_f(f) {}
    int peek();
    void bump() {
        if (m_have)
            m_have = false;
        else
            std::fgetc(m_f);
    }
    void setFail() {}
    bool ok() const { return m_f != nullptr; }

private:
    FILE* m_f;
    int m_c = EOF;
    bool m_have = false;
};

// Skip white space; true when a character other than white space follows.
bool BaScanSkipSpace(BaStreamCharSource& src);
// An int ([+-]digits, within the int range). False (the stream failed) otherwise.
bool BaScanInt(BaStreamCharSource& src, int& value);
// A real as a double ([+-]digits[.digits][e[+-]digits]), finite.
bool BaScanDouble(BaStreamCharSource& src, double& value);
bool BaScanDouble(BaFileCharSource& src, double& value);
// A real that a float holds (beyond the float range is refused: it would be written back
// as an infinity that no reader takes).
bool BaScanFloat(BaStreamCharSource& src, float& value);
