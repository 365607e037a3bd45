#include "toolkit/exact_decimal.h"

#include "toolkit/tests/decimal_texts.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// BtFromChars against std::from_chars on one text: the value bit for bit (left alone on
// an error), the end of the number and the error.
template <class T>
void expectSame(const std::string& text) {
    const T sentinel = T(-12345.5);
    T ours = sentinel, theirs = sentinel;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto a = BtFromChars(first, last, ours);
    const auto b = std::from_chars(first, last, theirs, std::chars_format::general);
    ASSERT_EQ(a.ptr - first, b.ptr - first) << text;
    ASSERT_EQ(int(a.ec), int(b.ec)) << text;
    if constexpr (sizeof(T) == 4)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(ours), std::bit_cast<std::uint32_t>(theirs)) << text;
    else
        ASSERT_EQ(std::bit_cast<std::uint64_t>(ours), std::bit_cast<std::uint64_t>(theirs)) << text;
}

void expectSameBoth(const std::string& text) {
    expectSame<float>(text);
    expectSame<double>(text);
}

TEST(ExactDecimal, MatchesTheStandardOnGeneratedTexts) {
    std::mt19937_64 rng(20261213);
    for (int i = 0; i < 300000; ++i) {
        const std::string text = BtTestDecimalText(rng);
        expectSameBoth(text);
        if (HasFatalFailure()) return;
    }
}

TEST(ExactDecimal, MatchesTheStandardAtTheEdges) {
    const char* const texts[] = {
        // zeros, signs and shapes the short path must hand on or refuse alike
        "0", "-0", "+0", "00", "0.", ".0", ".", "-.", "-", "", "--1", "-+1", "+-1", ".5", "-.5", "5.", "0e999",
        "-0e-999", "0.000", "1e", "1e+", "1e-", "1E5", "1e+05", "1e-05", "1.5e3x", "1e5e3", "1..2", "1.2.3",
        "inf", "-inf", "Infinity", "nan", "-nan(1)", "x1", " 1",
        // the short path's limits: 2^24, 2^53, 10^10, 10^22, 19 digits
        "16777216", "16777217", "16777218", "1677721.7", "9007199254740992", "9007199254740993",
        "9007199254740995", "1e10", "1e11", "1e-10", "1e-11", "1e22", "1e23", "1e-22", "1e-23",
        "9999999999999999999", "99999999999999999999", "1234567890123456789e-5", "12345678901234567890e-5",
        "0.0000000000000000000001234", "000000000000000000000000001.5", "1.0000000000000000000000",
        // subnormals, values that round to zero, the largest finite values and beyond
        "1e-38", "1.17549435e-38", "1e-40", "1.4e-45", "1.401298464324817e-45", "7.006492321624085e-46",
        "7.006492321624086e-46", "7e-46", "1e-46", "-1e-46", "1e-300", "2.2250738585072014e-308", "4.9e-324",
        "2.4703282292062327e-324", "2.4703282292062328e-324", "1e-324", "-1e-400", "3.4028234663852886e38",
        "3.4028235e38", "3.40282356e38", "3.40282357e38", "3.4028236e38", "1e39", "-1e39",
        "1.7976931348623157e308", "1.7976931348623158e308", "1.797693134862316e308", "1e309", "-1e309",
        "1e99999", "1e-99999", "1e999999999999",
        // halfway cases between floats, short and long
        "16777217.0", "16777219", "0.100000001490116119384765625", "8388608.5", "8388609.5", "33554433",
        "1.00000005960464477539062500", "1.0000000596046448", "1.0000000596046447"};
    for (const char* text : texts) {
        expectSameBoth(text);
        if (HasFatalFailure()) return;
    }
}

// Every float near the texts of OBJ files: the shortest text of each float, and the
// texts of three and six decimals the exporters write, convert back exactly.
TEST(ExactDecimal, MatchesTheStandardOnFloatTexts) {
    std::mt19937_64 rng(7);
    char buf[64];
    for (int i = 0; i < 100000; ++i) {
        const float f = std::bit_cast<float>(std::uint32_t(rng()));
        if (!std::isfinite(f)) continue;
        auto r = std::to_chars(buf, buf + sizeof buf, f);
        expectSameBoth(std::string(buf, r.ptr));
        const double d = std::ldexp(double(rng() % 2000000) - 1000000.0, -int(rng() % 20));
        std::snprintf(buf, sizeof buf, i % 2 ? "%.3f" : "%.6g", d);
        expectSameBoth(buf);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
