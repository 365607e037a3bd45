// The unit-line readers shared by ASF and AMC text, called on their own.
#include "asfamc/asf_unit_readers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "asfamc/tests/asf_test_util.h"

namespace {

class AsfUnitReaders : public asftest::AsfTest {};

TEST_F(AsfUnitReaders, LengthUnitOfASkinEntry) {
    struct Case {
        const char* text;
        BaASFUnit unit;
        std::vector<std::string> messages;
    } cases[] = {
        {"ft\n", {1.0f, true, 5}, {}},
        {"FT / 3\n", {3.0f, false, 5}, {}},
        {"kg\n", {1.0f, true, 0}, {"Line 2:  Invalid length unit type \"kg\"."}},
        {"mm * -2\n", {1.0f, true, 0}, {"Line 1:  Invalid scale factor for length in :units section."}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        BaASFTokenizer tok(in);
        BaASFUnit unit{1.0f, true, 0};
        asftest::Posted p;
        BaASFReadLengthUnit(tok, unit);
        EXPECT_EQ(p.texts(), c.messages) << c.text;
        EXPECT_TRUE(unit == c.unit) << c.text;
    }
}

// "g" and "m" set codes 2 and 3 before "turns" fails. Those earlier results are kept, while angle
// keeps code 0 and a global error is posted.
TEST_F(AsfUnitReaders, UnitsReadBeforeAFailingLineStay) {
    std::istringstream in("  mass g\n  length m\n  angle turns\n");
    BaASFTokenizer tok(in);
    BaASFUnit mass, length, angle;
    BaASFReadUnits(tok, mass, length, angle);
    EXPECT_EQ(mass.code, 2);
    EXPECT_EQ(length.code, 3);
    EXPECT_EQ(angle.code, 0);
    EXPECT_TRUE(BtHasGlobalError());
}

// A token too long for the unit readers' buffers says so, once: no message of the line
// follows it, and nothing more is read.
TEST_F(AsfUnitReaders, OverLongWordsSayOnlyThatTheyAreTooLong) {
    // 81 characters is one more than the 80 that the tokenizer's message names as the limit.
    const std::string longWord(81, 'x');
    const std::vector<std::string> tooLong = {"Line 1:  Token longer than 80 characters."};
    struct Case {
        const char* what;
        std::string text;
        bool units;  // BaASFReadUnits, else BaASFReadLengthUnit
    } cases[] = {
        {"unit word", "  mass " + longWord + "\n", true},
        {"unit word and factor", "  length " + longWord + "*2\n", true},
        {"factor", "  angle deg*" + std::string(81, '1') + "\n", true},
        {"keyword", "  " + longWord + " kg\n", true},
        {"skin unit word", longWord + "\n", false},
        {"skin unit factor", "mm*" + std::string(81, '1') + "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.text);
        BaASFTokenizer tok(in);
        // length starts with code 0, and every case expects code 0 afterward. A too-long token
        // must not be followed by any unit being set.
        BaASFUnit mass, length{1.0f, true, 0}, angle;
        asftest::Posted p;
        if (c.units)
            BaASFReadUnits(tok, mass, length, angle);
        else
            BaASFReadLengthUnit(tok, length);
        EXPECT_EQ(p.texts(), tooLong);
        EXPECT_EQ(length.code, 0);
    }
}

TEST_F(AsfUnitReaders, DocumentationLinesLoseTheirCommonIndent) {
    // The common indent is two spaces, so "four" keeps two of its four. The blank line stays, the
    // "\r" is dropped, and reading stops before ":next".
    std::istringstream in("  two\n\n    four\r\n:next\n");
    BaASFTokenizer tok(in);
    tok.version = 2.1f;
    BtStr text;
    BaASFReadDocumentation(tok, text);
    EXPECT_STREQ(text.c_str(), "two\n\n  four");
    std::istringstream bad("  fine\nflush\n");
    BaASFTokenizer tok2(bad);
    tok2.version = 2.2f;
    BtStr kept("kept");
    asftest::Posted p;
    BaASFReadDocumentation(tok2, kept);
    EXPECT_EQ(p.texts(), std::vector<std::string>{"Line 2:  Expecting white-space at the beginning of document line."});
    EXPECT_STREQ(kept.c_str(), "kept");
}

}  // namespace
