// Decimal text to float or double for the text readers: std::from_chars (general format)
// with a short exact path in front of it for the numbers the files are made of.
#pragma once

#include <charconv>
#include <cstdint>

namespace bt_exact_decimal {

// Powers of ten that a double holds exactly (and a float up to 1e10).
inline constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
inline constexpr float kFloatPowers[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// The largest mantissa and power of ten for which one multiplication or division of two
// exact values is the correctly rounded result (both operands exact in T, one rounding).
template <class T>
struct Limits;
template <>
struct Limits<double> {
    static constexpr std::uint64_t kMantissa = std::uint64_t(1) << 53;
    static constexpr int kPower = 22;
    static double power(int e) { return kPowers[e]; }
};
template <>
struct Limits<float> {
    static constexpr std::uint64_t kMantissa = std::uint64_t(1) << 24;
    static constexpr int kPower = 10;
    static float power(int e) { return kFloatPowers[e]; }
};

inline bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

std::from_chars_result slow(const char* first, const char* last, float& value);
std::from_chars_result slow(const char* first, const char* last, double& value);

}  // namespace bt_exact_decimal

// Exactly what std::from_chars(first, last, value) gives in the general format: the same
// value bit for bit, the same end of the number and the same error. A number of at most
// 19 significant digits whose digits and power of ten fit one correctly rounded operation
// in T is converted at once; every other text goes to std::from_chars.
template <class T>
inline std::from_chars_result BtFromChars(const char* first, const char* last, T& value) {
    using namespace bt_exact_decimal;
    const char* p = first;
    const bool negative = p < last && *p == '-';
    p += negative;
    std::uint64_t mantissa = 0;
    int digits = 0;    // significant digits taken into the mantissa
    int exponent = 0;  // power of ten of the mantissa's last digit
    bool any = false;
    while (p < last && *p == '0') {
        ++p;
        any = true;
    }
    while (p < last && isDigit(*p)) {
        if (digits == 19) return slow(first, last, value);
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        ++digits;
        ++p;
        any = true;
    }
    if (p < last && *p == '.') {
        ++p;
        if (digits == 0) {
            while (p < last && *p == '0') {
                ++p;
                --exponent;
                any = true;
            }
        }
        while (p < last && isDigit(*p)) {
            if (digits == 19) return slow(first, last, value);
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
            ++digits;
            --exponent;
            ++p;
            any = true;
        }
    }
    // No digit: "inf", "nan", a lone point and bad text are the standard's to answer.
    if (!any) return slow(first, last, value);
    if (p < last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        const bool minus = q < last && *q == '-';
        q += q < last && (*q == '-' || *q == '+');
        if (q < last && isDigit(*q)) {
            int e = 0;
            for (; q < last && isDigit(*q); ++q) {
                if (e > 9999) return slow(first, last, value);
                e = e * 10 + (*q - '0');
            }
            exponent += minus ? -e : e;
            p = q;
        }
    }
    if (mantissa == 0) {
        value = negative ? -T(0) : T(0);
        return {p, std::errc()};
    }
    if (mantissa > Limits<T>::kMantissa || exponent < -Limits<T>::kPower || exponent > Limits<T>::kPower)
        return slow(first, last, value);
    T v = static_cast<T>(mantissa);  // exact: at most 2^53 (2^24 for a float)
    if (exponent < 0)
        v /= Limits<T>::power(-exponent);
    else if (exponent > 0)
        v *= Limits<T>::power(exponent);
    value = negative ? -v : v;
    return {p, std::errc()};
}
