// An output string stream given its own text as the source of a write, with and without a
// field width: the result is what the same write of a separate copy gives.
#include "toolkit/string_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>

namespace ss_own_text {

struct OwnTextCase {
    const char* name;
    std::string start;  // written first
    int width;          // field width of the second write (0: none)
    bool left;          // pad after the text instead of before
};

// The stream's own text (or its tail from `skip`) written again, against a std stream fed a copy.
void expectSameAsCopy(const OwnTextCase& c, int skip) {
    SCOPED_TRACE(std::string(c.name) + " skip " + std::to_string(skip));
    BtOSStream own;
    std::ostringstream ref;
    own << c.start;
    ref << c.start;
    const std::string copy = c.start.substr(size_t(skip));
    if (c.left) {
        own << std::left;
        ref << std::left;
    }
    own << std::setfill('.') << std::setw(c.width) << own.str() + skip;
    ref << std::setfill('.') << std::setw(c.width) << copy;
    EXPECT_EQ(std::string(own.str()), ref.str());
    EXPECT_TRUE(own.good());
}

TEST(StringStreamOwnText, WriteOfOwnTextGivesWhatACopyGives) {
    const OwnTextCase cases[] = {
        {"short text, no width", "abc", 0, false},
        {"short text padded past the first storage", "abc", 3000, false},
        {"short text padded past several growths", "abc", 9000, false},
        {"padding after the text", "abc", 3000, true},
        {"text that fills the storage, padded", std::string(1023, 'x'), 1500, false},
        {"text longer than the room left, no width", std::string(1000, 'y'), 0, false},
        {"long text padded", std::string(2500, 'z') + "end", 20000, false},
    };
    for (const OwnTextCase& c : cases) {
        expectSameAsCopy(c, 0);
        expectSameAsCopy(c, 1);
    }
}

// A padded number after growth by single characters: the storage given up meanwhile is
// released, and what was written stays.
TEST(StringStreamOwnText, GrowthByCharactersThenPaddedWrites) {
    BtOSStream own;
    std::string want;
    for (int i = 0; i < 5000; ++i) {
        own.put(char('a' + i % 26));
        want.push_back(char('a' + i % 26));
    }
    own << std::setw(12) << 42;
    want += std::string(10, ' ') + "42";
    EXPECT_EQ(std::string(own.str()), want);
}

}  // namespace ss_own_text
