#include "toolkit/large_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Grown from a few bytes past the size where blocks become mappings of their own and
// shrunk back below it, a block keeps what it held at every step.
TEST(LargeBlock, KeepsItsBytesAcrossEveryKindOfMove) {
    BtLargeBlock block;
    std::size_t filled = 0;
    auto fill = [&](std::size_t upTo) {
        auto* bytes = static_cast<std::uint8_t*>(block.data);
        for (; filled < upTo; ++filled) bytes[filled] = std::uint8_t(filled * 7 + 3);
    };
    auto check = [&](std::size_t upTo) {
        const auto* bytes = static_cast<const std::uint8_t*>(block.data);
        for (std::size_t i = 0; i < upTo; ++i)
            if (bytes[i] != std::uint8_t(i * 7 + 3)) return false;
        return true;
    };
    for (std::size_t size = 16; size <= (std::size_t(16) << 20); size *= 4) {
        ASSERT_TRUE(BtResizeLargeBlock(block, size, filled));
        ASSERT_TRUE(check(filled)) << size;
        fill(size);
    }
    EXPECT_TRUE(block.mapped);
    for (std::size_t size : {std::size_t(3) << 20, std::size_t(4096), std::size_t(100)}) {
        ASSERT_TRUE(BtResizeLargeBlock(block, size, filled));
        filled = size;
        ASSERT_TRUE(check(filled)) << size;
    }
    EXPECT_FALSE(block.mapped);
    ASSERT_TRUE(BtResizeLargeBlock(block, 0, filled));
    EXPECT_EQ(block.data, nullptr);
    BtReleaseLargeBlock(block);
}

}  // namespace
