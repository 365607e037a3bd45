// The character reader of the motion text readers.
#include "mapping/text_scan.h"

#include <charconv>
#include <cmath>

namespace {

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

BaTextScan::~BaTextScan()
{
    std::ios_base::iostate state = std::ios_base::goodbit;
    if (m_atEnd) state |= std::ios_base::eofbit;
    if (m_failed || !m_buf) state |= std::ios_base::failbit;
    if (state != std::ios_base::goodbit) m_in.setstate(state);
}

bool BaTextScan::skip(int n)
{
    for (int i = 0; i < n; ++i) {
        if (get() == kEnd) {
            m_failed = true;
            return false;
        }
    }
    return true;
}

void BaTextScan::skipSpace()
{
    while (isSpace(peek())) get();
}

void BaTextScan::skipBlanks()
{
    for (int c = peek(); c == ' ' || c == '\t'; c = peek()) get();
}

bool BaTextScan::gatherNumber(char* buf, int size, int* len, bool allowFraction)
{
    skipSpace();
    int n = 0;
    bool digits = false;
    auto put = [&](int c) {
        if (n < size) buf[n] = static_cast<char>(c);
        ++n;
        get();
    };
    int c = peek();
    if (c == '+' || c == '-') {
        put(c);
        c = peek();
    }
    while (isDigit(c)) {
        put(c);
        digits = true;
        c = peek();
    }
    if (allowFraction) {
        if (c == '.') {
            put(c);
            c = peek();
            while (isDigit(c)) {
                put(c);
                digits = true;
                c = peek();
            }
        }
        if (digits && (c == 'e' || c == 'E')) {
            put(c);
            c = peek();
            if (c == '+' || c == '-') {
                put(c);
                c = peek();
            }
            bool expDigits = false;
            while (isDigit(c)) {
                put(c);
                expDigits = true;
                c = peek();
            }
            if (!expDigits) digits = false;
        }
    }
    *len = n;
    // An overlong run of digits is no number this system wrote; refusing it keeps the
    // buffer fixed.
    if (!digits || n > size) {
        m_failed = true;
        return false;
    }
    return true;
}

bool BaTextScan::readDouble(double* value)
{
    char buf[128];
    int len = 0;
    if (!gatherNumber(buf, sizeof buf, &len, true)) return false;
    const char* first = buf;
    if (*first == '+') ++first;
    double v = 0.0;
    auto r = std::from_chars(first, buf + len, v);
    if (r.ec != std::errc() || r.ptr != buf + len) {
        // Underflow to zero is a number; overflow is not.
        if (r.ec == std::errc::result_out_of_range && r.ptr == buf + len) {
            bool huge = false;
            for (const char* p = first; p < buf + len; ++p) {
                if (*p == 'e' || *p == 'E') {
                    huge = p[1] != '-';
                    break;
                }
            }
            if (!huge) {
                *value = 0.0;
                return true;
            }
        }
        m_failed = true;
        return false;
    }
    *value = v;
    return true;
}

bool BaTextScan::readInt(int* value)
{
    char buf[64];
    int len = 0;
    if (!gatherNumber(buf, sizeof buf, &len, false)) return false;
    const char* first = buf;
    if (*first == '+') ++first;
    int v = 0;
    auto r = std::from_chars(first, buf + len, v);
    if (r.ec != std::errc() || r.ptr != buf + len) {
        m_failed = true;
        return false;
    }
    *value = v;
    return true;
}

bool BaTextScan::skipLine()
{
    if (peek() == kEnd) {
        get();
        return false;
    }
    for (int c = get(); c != kEnd && c != '\n'; c = get()) {
    }
    return true;
}

bool BaTextScan::readLine(std::string& line)
{
    line.clear();
    if (peek() == kEnd) {
        get();
        return false;
    }
    for (int c = get(); c != kEnd && c != '\n'; c = get()) line.push_back(static_cast<char>(c));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}
