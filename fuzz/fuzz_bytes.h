// The fuzz input read as a source of values for the round-trip targets: each target builds an
// object in memory from these, writes it with the library's writer and reads it back.
// Numbers come from raw bits, so NaN, both infinities, -0, denormals and extremes turn up;
// texts come from raw bytes, so blanks, quotes, "#", braces, carriage returns, line ends,
// non-ASCII bytes and empty texts turn up. Past the end of the input every value is zero
// (and every text empty), so a target always ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class FuzzBytes {
public:
    FuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return pos_ >= size_; }
    size_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool flag() { return byte() & 1; }

    // A value in [0, bound): small counts and choices.
    size_t below(size_t bound) { return bound ? byte() % bound : 0; }

    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(byte()) << (8 * i);
        return v;
    }
    int32_t i32() { return int32_t(u32()); }

    // Raw bits most of the time; now and then a short decimal, so that ordinary values that the
    // format writes exactly come up too.
    double real() {
        const uint8_t kind = byte();
        if (kind < 96) {
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits |= uint64_t(byte()) << (8 * i);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        if (kind < 160) {
            const uint32_t bits = u32();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        return double(int16_t(u32() & 0xffff)) / double(1 + (kind & 7) * 10);
    }
    float realf() { return float(real()); }

    // Up to maxLength raw bytes; a leading byte gives the length.
    std::string text(size_t maxLength = 24) {
        const size_t n = below(maxLength + 1);
        std::string s;
        for (size_t i = 0; i < n && !empty(); ++i) s.push_back(char(byte()));
        return s;
    }

    // A text that is usually a plain name, sometimes raw bytes: plain names keep the target
    // going past the writers' refusals to the rest of the object.
    std::string name(size_t maxLength = 16) {
        if (byte() & 3) {
            static const char letters[] = "abcdefghijklmnopqrstuvwxyz_0123456789";
            const size_t n = 1 + below(maxLength);
            std::string s;
            for (size_t i = 0; i < n; ++i) s.push_back(letters[byte() % (sizeof letters - 1)]);
            return s;
        }
        return text(maxLength);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};
