// The number scanner of the mapping file.
#include "mapping/mapping_number_scan.h"

#include <cfloat>
#include <charconv>
#include <cmath>

int BaStreamCharSource::peek() {
    if (!ok()) return EOF;
    int c = m_buf->sgetc();
    if (c == std::char_traits<char>::eof()) {
        m_in.setstate(std::ios_base::eofbit);
        return EOF;
    }
    return static_cast<unsigned char>(c);
}

void BaStreamCharSource::bump() {
    if (m_buf) m_buf->sbumpc();
}

int BaFileCharSource::peek() {
    if (!m_f) return EOF;
    if (!m_have) {
        m_c = std::fgetc(m_f);
        m_have = m_c != EOF;
        if (!m_have) return EOF;
    }
    return m_c;
}

namespace {

bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

// Longer numbers than this are not numbers a mapping holds.
constexpr int kMaxToken = 128;

template <class Source>
bool skipSpace(Source& src) {
    int c;
    while ((c = src.peek()) != EOF && isSpace(c)) src.bump();
    return c != EOF;
}

// Copies an optional sign and digits; the sign '+' is dropped (from_chars refuses it).
template <class Source>
int takeDigits(Source& src, char* buf, int n, bool& any) {
    int c;
    while ((c = src.peek()) != EOF && isDigit(c)) {
        if (n < kMaxToken) buf[n] = static_cast<char>(c);
        ++n;
        any = true;
        src.bump();
    }
    return n;
}

template <class Source>
int takeSign(Source& src, char* buf, int n) {
    int c = src.peek();
    if (c == '-' || c == '+') {
        if (c == '-') buf[n++] = '-';
        src.bump();
    }
    return n;
}

// Skips white space and copies an optional sign and the digits after it; -1, with the
// source failed, at the end of the input.
template <class Source>
int startNumber(Source& src, char* buf, bool& any) {
    if (!skipSpace(src)) {
        src.setFail();
        return -1;
    }
    return takeDigits(src, buf, takeSign(src, buf, 0), any);
}

// Converts the n characters of buf as a whole; false, with the source failed, when they
// hold no digit, are too many or do not convert.
template <class Source, class T, class... Format>
bool convert(Source& src, const char* buf, int n, bool any, T& value, Format... format) {
    T v{};
    bool ok = any && n <= kMaxToken;
    if (ok) {
        auto r = std::from_chars(buf, buf + n, v, format...);
        ok = r.ec == std::errc() && r.ptr == buf + n;
    }
    if (!ok) {
        src.setFail();
        return false;
    }
    value = v;
    return true;
}

template <class Source>
bool scanDouble(Source& src, double& value) {
    char buf[kMaxToken + 1];
    bool any = false;
    int n = startNumber(src, buf, any);
    if (n < 0) return false;
    if (src.peek() == '.') {
        if (n < kMaxToken) buf[n] = '.';
        ++n;
        src.bump();
        n = takeDigits(src, buf, n, any);
    }
    if (any && (src.peek() == 'e' || src.peek() == 'E')) {
        if (n < kMaxToken) buf[n] = 'e';
        ++n;
        src.bump();
        bool expDigits = false;
        if (n < kMaxToken) n = takeSign(src, buf, n);
        n = takeDigits(src, buf, n, expDigits);
        any = expDigits;
    }
    double v = 0.0;
    if (!convert(src, buf, n, any, v, std::chars_format::general)) return false;
    if (!std::isfinite(v)) {
        src.setFail();
        return false;
    }
    value = v;
    return true;
}

}  // namespace

bool BaScanSkipSpace(BaStreamCharSource& src) {
    return skipSpace(src);
}

bool BaScanInt(BaStreamCharSource& src, int& value) {
    char buf[kMaxToken + 1];
    bool any = false;
    int n = startNumber(src, buf, any);
    return n >= 0 && convert(src, buf, n, any, value);
}

bool BaScanDouble(BaStreamCharSource& src, double& value) {
    return scanDouble(src, value);
}
bool BaScanDouble(BaFileCharSource& src, double& value) {
    return scanDouble(src, value);
}

bool BaScanFloat(BaStreamCharSource& src, float& value) {
    double d = 0.0;
    if (!scanDouble(src, d)) return false;
    if (std::fabs(d) > FLT_MAX) {
        src.setFail();
        return false;
    }
    value = static_cast<float>(d);
    return true;
}
