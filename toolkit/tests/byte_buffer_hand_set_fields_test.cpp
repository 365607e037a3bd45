// The byte buffer's room when a caller replaces its block by hand, and a position that is
// one of the buffer's own fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "toolkit/byte_buffer.h"

namespace byte_buffer_hand_set {

// A caller frees the buffer's block and puts a smaller one of its own in its place; the
// allocator may well hand out the same address again. The room is then what begin and end
// show, never what the freed block had.
TEST(ByteBufferHandSetTest, SmallerBlockAtTheFreedAddressHasOnlyItsOwnRoom) {
    // Blocks too large for the allocator's per-size caches, so that a freed one goes back
    // to the heap and the next smaller request is likely carved from the same place.
    const std::size_t small = 1500, extra = 3000;
    int sameAddress = 0;
    for (std::size_t large : {8000u, 20000u, 100000u}) {
        SCOPED_TRACE(large);
        BtByteBuffer b;
        char* pos = nullptr;
        b.reserve(&pos, static_cast<unsigned>(large));
        b.reserve(&pos, 0);  // the buffer keeps the room behind it
        char* freed = b.begin;
        delete[] b.begin;
        char* mine = new char[small]();
        sameAddress += mine == freed;
        b.begin = mine;
        b.end = mine + small;
        pos = b.end;
        b.reserve(&pos, extra);
        ASSERT_EQ(std::size_t(b.end - b.begin), small + extra);
        ASSERT_EQ(pos, b.begin + small);
        // The caller's block could not hold that much: a new one, whatever its address was.
        EXPECT_NE(b.begin, mine);
        memset(pos, 'x', extra);
        EXPECT_EQ(b.begin[small + extra - 1], 'x');
    }
    RecordProperty("freedAddressCameBack", sameAddress);
}

// reserve with &end (or &begin) as the position gives the block a separate copy of the
// position would give: the fields are set last. With room in the block and without.
TEST(ByteBufferHandSetTest, OwnFieldAsThePosition) {
    struct Case {
        const char* name;
        unsigned spare;  // room reserved ahead, then given back with reserve(0)
    };
    for (const Case& c : {Case{"new block", 0}, Case{"room in the block", 64}}) {
        SCOPED_TRACE(c.name);
        BtByteBuffer b;
        char* pos = nullptr;
        b.reserve(&pos, 10 + c.spare);
        memcpy(pos, "0123456789", 10);
        pos += 10;
        b.reserve(&pos, 0);
        ASSERT_EQ(b.end - b.begin, 10);

        b.reserve(&b.end, 5);
        EXPECT_EQ(b.end - b.begin, 15);
        EXPECT_EQ(std::string(b.begin, 10), "0123456789");

        b.reserve(&b.begin, 3);  // the start as position: three bytes from the start
        EXPECT_EQ(b.end - b.begin, 3);
        EXPECT_EQ(std::string(b.begin, 3), "012");
    }
}

}  // namespace byte_buffer_hand_set
