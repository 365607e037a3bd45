// Small pieces the parts of the model description reader share: the C locale's white
// space, trimming, eight characters at a time as a word, posting a built text, and an
// index of names read.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "toolkit/flat_name_map.h"
#include "toolkit/message_list.h"
#include "toolkit/str.h"

namespace bamd_reader {

// The white space of isspace in the C locale.
inline bool isSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

inline void trim(char*& b, char*& e) {
    while (b < e && isSpace(static_cast<unsigned char>(*b))) ++b;
    while (e > b && isSpace(static_cast<unsigned char>(e[-1]))) --e;
}

// Texts built from names are posted as they are, never as formats.
inline void postError(const BtStr& text) {
    BtError(text);
}
inline void postError(const char* text) {
    BtError(BtStr(text));
}

// Names of records already read, for the duplicate and reference checks without a scan
// of the record array per section. The views point into the records' own strings.
class NameIndex {
public:
    bool contains(const BtStr& name) const {
        return !name.isNull() && m_names.contains(std::string_view(name.c_str()));
    }
    void add(const BtStr& name) {
        if (!name.isNull()) m_names.insert(std::string_view(name.c_str()), true);
    }
    void reserve(std::size_t names) { m_names.reserve(names); }

private:
    BtFlatNameMap<bool> m_names;
};

// Eight characters at p as one word.
inline std::uint64_t loadWord(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// The number of decimal digits that start the eight characters of a word (8 when all are).
inline std::size_t leadingDigits(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t highNibbles = 0xf0f0f0f0f0f0f0f0ull;
        constexpr std::uint64_t zeros = 0x3030303030303030ull;
        // A byte is a digit when its high nibble is 3 before and after adding 6. A carry
        // out of a byte comes only from a non-digit, and only the lowest flag is used.
        const std::uint64_t other =
            ((word & highNibbles) ^ zeros) | (((word + 0x0606060606060606ull) & highNibbles) ^ zeros);
        return other ? static_cast<std::size_t>(std::countr_zero(other)) >> 3 : 8;
    } else {
        std::size_t n = 0;
        while (n < 8 && isDigit(static_cast<unsigned char>(reinterpret_cast<const char*>(&word)[n]))) ++n;
        return n;
    }
}

// The value of the first n (1 to 7) characters of a word, all digits.
inline unsigned digitsValue(std::uint64_t word, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        // Subtracting "0" from each byte borrows only out of the bytes past the digits,
        // which the shift drops; the zero bytes it brings in are leading zeros.
        std::uint64_t x = (word - 0x3030303030303030ull) << (8 * (8 - n));
        x = (x * 10 + (x >> 8)) & 0x00ff00ff00ff00ffull;
        x = (x * 100 + (x >> 16)) & 0x0000ffff0000ffffull;
        x = (x * 10000 + (x >> 32)) & 0xffffffffull;
        return static_cast<unsigned>(x);
    } else {
        unsigned value = 0;
        for (std::size_t i = 0; i < n; ++i) value = value * 10 + (reinterpret_cast<const char*>(&word)[i] - '0');
        return value;
    }
}

}  // namespace bamd_reader
