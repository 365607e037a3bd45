// The number reader of the model description reader: numbers taken from the text with
// the stream extraction's rules and converted with std::from_chars.
#include "modeldata/md_number_reader.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "modeldata/md_reader_support.h"
#include "toolkit/c_number.h"
#include "toolkit/exact_decimal.h"

using namespace bamd_reader;

// ---------------------------------------------------------------------------------------
// BaMDNumberReader

bool BaMDNumberReader::start() {
    if (m_fail) return false;
    if (m_eof) {
        m_fail = m_ended = true;
        return false;
    }
    while (m_pos < m_end && isSpace(static_cast<unsigned char>(*m_pos))) ++m_pos;
    if (m_pos == m_end) {
        m_eof = m_fail = m_ended = true;
        return false;
    }
    return true;
}

// The characters of a floating-point number as the stream extraction takes them: a sign,
// digits with one decimal point, then an exponent only after a digit.
bool BaMDNumberReader::scanReal(const char*& first, const char*& last) {
    if (!start()) return false;
    const char* p = m_pos;
    const char* const end = m_end;
    first = p;
    if (*p == '+' || *p == '-') ++p;
    bool mantissa = false;
    bool dot = false;
    bool sci = false;
    while (p < end) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (isDigit(c)) {
            mantissa = true;
        } else if (c == '.' && !dot && !sci) {
            dot = true;
        } else if ((c == 'e' || c == 'E') && !sci && mantissa) {
            sci = true;
            if (p + 1 < end && (p[1] == '+' || p[1] == '-')) ++p;
        } else {
            break;
        }
        ++p;
    }
    m_pos = p;
    last = p;
    if (p == end) m_eof = true;
    return true;
}

namespace {

// The conversion of an extracted number: the whole text must convert; an overflow fails,
// an underflow gives the tiny or zero value, as strtod and strtof do.
template <class T>
bool convertReal(const char* first, const char* last, T& value) {
    if (first < last && *first == '+') {
        ++first;
        if (first < last && (*first == '+' || *first == '-')) return false;
    }
    T v{};
    std::from_chars_result r = BtFromChars(first, last, v);
    if (r.ptr != last) return false;
    if (r.ec == std::errc()) {
        value = v;
        return true;
    }
    if (r.ec != std::errc::result_out_of_range) return false;
    std::string text(first, last);
    char* stop = nullptr;
    T slow;
    if constexpr (sizeof(T) == sizeof(float))
        slow = BtCStrToF(text.c_str(), &stop);
    else
        slow = BtCStrToD(text.c_str(), &stop);
    if (stop != text.c_str() + text.size()) return false;
    if (slow == std::numeric_limits<T>::infinity() || slow == -std::numeric_limits<T>::infinity()) return false;
    value = slow;
    return true;
}

// Powers of ten that doubles and (up to 1e10) floats hold exactly.
constexpr double kExactPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr std::uint64_t kExactIntPowers[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

}  // namespace

// The common plain decimal (a sign, up to 15 digits for a double or 7 for a float, one
// point, no exponent) read at once: its digits and the power of ten are exact in T, so
// one division rounds correctly, as the full conversion does. False, with nothing read,
// leaves the number to the full extraction.
template <class T>
inline bool BaMDNumberReader::readPlain(T& value) {
    constexpr int kMaxDigits = sizeof(T) == sizeof(float) ? 7 : 15;
    const char* p = m_pos;
    const char* const end = m_end;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    bool swar = false;
    if (end - p >= 16) {
        // The integer digits and those after the point, each run of up to seven a word at
        // a time (both words lie within the text).
        const std::uint64_t first = loadWord(p);
        const std::size_t whole = leadingDigits(first);
        if (whole < 8) {
            const char* q = p + whole;
            std::size_t after = 0;
            std::uint64_t second = 0;
            if (*q == '.') {
                second = loadWord(q + 1);
                after = leadingDigits(second);
            }
            if (after < 8 && whole + after > 0 && static_cast<int>(whole + after) <= kMaxDigits) {
                mantissa = whole ? digitsValue(first, whole) : 0;
                if (after) mantissa = mantissa * kExactIntPowers[after] + digitsValue(second, after);
                digits = static_cast<int>(whole + after);
                fraction = static_cast<int>(after);
                p = *q == '.' ? q + 1 + after : q;
                swar = true;
            }
        }
    }
    if (!swar) {
        bool dot = false;
        for (; p < end; ++p) {
            const unsigned d = static_cast<unsigned char>(*p) - '0';
            if (d < 10) {
                if (++digits > kMaxDigits) return false;
                mantissa = mantissa * 10 + d;
                fraction += dot;
            } else if (*p == '.' && !dot) {
                dot = true;
            } else {
                break;
            }
        }
    }
    // The extraction takes an exponent after a digit: that is left to it.
    if (digits == 0 || (p < end && (*p == 'e' || *p == 'E'))) return false;
    m_pos = p;
    if (p == end) m_eof = true;
    T v = static_cast<T>(mantissa);
    if (fraction) v /= static_cast<T>(kExactPowers[fraction]);
    value = negative ? -v : v;
    return true;
}

template <class T>
bool BaMDNumberReader::readReal(T& value) {
    if (!start()) return false;
    if (readPlain(value)) return true;
    const char* first = nullptr;
    const char* last = nullptr;
    if (!scanReal(first, last)) return false;
    if (!convertReal(first, last, value)) {
        m_fail = true;
        return false;
    }
    return true;
}

bool BaMDNumberReader::readDouble(double& value) {
    return readReal(value);
}

bool BaMDNumberReader::readFloat(float& value) {
    return readReal(value);
}

bool BaMDNumberReader::readInt(int& value) {
    if (!start()) return false;
    const char* p = m_pos;
    const char* const end = m_end;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // As a long extraction narrowed to int: every digit is taken, a value out of range fails.
    unsigned long long magnitude = 0;
    bool overflow = false;
    const char* digits = p;
    while (p < end && isDigit(static_cast<unsigned char>(*p))) {
        if (magnitude > (1ull << 40))
            overflow = true;
        else
            magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
        ++p;
    }
    m_pos = p;
    if (p == end) m_eof = true;
    if (p == digits || overflow) {
        m_fail = true;
        return false;
    }
    long long v = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        m_fail = true;
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

bool BaMDNumberReader::readChar(char& c) {
    if (!start()) return false;
    c = *m_pos++;
    return true;
}
