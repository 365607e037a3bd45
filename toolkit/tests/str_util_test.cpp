/*
 * Unit tests pin down the string utilities: BtStr path joining, word wrapping, line splitting,
 * trailing-number handling, integer parsing, natural ordering, regex escaping and affix renaming
 * rules, plus the size-bounded C-string helpers and case-insensitive comparison. Most tests are
 * table-driven: each row feeds one input through the function under test, and the input is
 * streamed into the failure message so the failing row is named. Every BtStr result passes through
 * the str helper, so null and empty results stay distinguishable in assertions. The last test runs
 * each C-string helper with a source that lies inside its own destination, and checks that the
 * bytes match a run on a separate copy.
 */
#include "toolkit/str_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A null BtStr becomes the marker "<null>", so a null result never compares equal to an expected
// empty string, and c_str() is only called on non-null values.
std::string str(const BtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string(s.c_str());
}

TEST(StrUtilTest, JoinPath) {
    EXPECT_EQ(str(BtJoinPath(BtStr("a"), BtStr("b"))), "a/b");
    EXPECT_EQ(str(BtJoinPath(BtStr("a/"), BtStr("b"))), "a/b");
    EXPECT_EQ(str(BtJoinPath(BtStr("/"), BtStr("b"))), "/b");
    // An empty directory joins like the root: the separator is still inserted, giving "/b" rather
    // than plain "b".
    EXPECT_EQ(str(BtJoinPath(BtStr(""), BtStr("b"))), "/b");
    // The third argument is an extension, added after a dot to the joined path.
    EXPECT_EQ(str(BtJoinPath(BtStr("d/e"), BtStr("f"), BtStr("txt"))), "d/e/f.txt");
}

TEST(StrUtilTest, WordWrap) {
    // Worked case: in "\tab cd" the tab at column 0 takes 8 columns, so "\tab" already spans 10
    // columns and adding " cd" would pass width 10, which forces the break.
    const struct {
        const char* in;
        int width;
        const char* out;
    } cases[] = {
        {"abcd efgh ijkl", 10, "abcd efgh\nijkl"},
        {"abcdefghijklmno ab", 10, "abcdefghijklmno\nab"},  // a long word stays whole
        {"a\nb", 10, "a\nb"},
        {"a\n\nb", 10, "a\n\nb"},
        {"\tab cd", 10, "\tab\ncd"},     // a tab at column 0 counts 8 columns
        {"abcd efgh", 5, "abcd\nefgh"},  // the blank at a break disappears
        {"abcd efgh", 9, "abcd efgh"},   // exactly the width fits
        {"", 10, ""},
    };
    // The third argument is the tab width; every row uses 8.
    for (const auto& c : cases) EXPECT_EQ(str(BtWordWrap(BtStr(c.in), c.width, 8)), c.out) << c.in;
    // A null input stays null rather than turning into empty text.
    EXPECT_TRUE(BtWordWrap(BtStr(), 10, 8).isNull());
    // A tab width of 0 counts tabs as one column instead of dividing by zero.
    EXPECT_EQ(str(BtWordWrap(BtStr("\tx y"), 2, 0)), "\tx\ny");
}

// Empty pieces are kept, so in every row the line count is one more than the number of newlines:
// "a\n" gives 2 lines and "" gives 1.
TEST(StrUtilTest, SplitLines) {
    const struct {
        const char* in;
        std::vector<std::string> out;
    } cases[] = {
        {"a\nb", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\n", {"a", ""}},
        {"", {""}},
    };
    for (const auto& c : cases) {
        BtDArray<BtStr> lines = BtSplitLines(BtStr(c.in));
        // ASSERT rather than EXPECT stops the row here, so the loop below never indexes past the
        // end of c.out.
        ASSERT_EQ(lines.count, int(c.out.size())) << c.in;
        for (int i = 0; i < lines.count; ++i) EXPECT_EQ(str(lines.data[i]), c.out[size_t(i)]);
    }
}

TEST(StrUtilTest, DigitsAndSlashes) {
    int index = -1;
    EXPECT_TRUE(BtStr("ab3c4").findFirstDigit(&index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(BtStr("abc").findFirstDigit(&index));
    // Only the final run of slashes is counted: "a/b//" gives 2, not 3.
    EXPECT_EQ(BtStr("a/b//").countTrailingSlashes(), 2);
    EXPECT_EQ(BtStr("///").countTrailingSlashes(), 3);
    EXPECT_EQ(BtStr("a").countTrailingSlashes(), 0);
}

// splitTrailingNumber writes the name without its digits into the object it is called on; a name
// with no digits gives number 1.
TEST(StrUtilTest, TrailingNumbers) {
    BtStr stem;
    int number = 0;
    stem.splitTrailingNumber(&number, BtStr("arm12"));
    EXPECT_EQ(str(stem), "arm");
    EXPECT_EQ(number, 12);
    stem.splitTrailingNumber(&number, BtStr("arm"));
    EXPECT_EQ(str(stem), "arm");
    EXPECT_EQ(number, 1);

    // The trailing number is read by value and incremented: "a09" reads 9 and becomes "a10",
    // dropping the leading zero. A name without digits counts as 1, so "a" becomes "a2" and ""
    // becomes "2". "x2147483647" goes one past the largest 32-bit int without wrapping.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a3", "a4"},
        {"a", "a2"},
        {"a09", "a10"},
        {"a99", "a100"},
        {"a0", "a1"},
        {"7", "8"},
        {"x2147483647", "x2147483648"},
        {"", "2"},
    };
    for (const auto& c : cases) EXPECT_EQ(str(BtNextNumberedName(BtStr(c.in))), c.out) << c.in;
}

TEST(StrUtilTest, ParseLeadingInt) {
    int value = 0, used = 0;
    // used reports how many characters the number took: 2 for "12ab", where parsing stops at the
    // first letter.
    EXPECT_TRUE(BtStr("12ab").parseLeadingInt(&value, &used));
    EXPECT_EQ(value, 12);
    EXPECT_EQ(used, 2);
    EXPECT_TRUE(BtStr("-5").parseLeadingInt(&value, &used));
    EXPECT_EQ(value, -5);
    EXPECT_FALSE(BtStr("99999999999999999999").parseLeadingInt(&value, &used));
    // Beyond int but within long: refused too, rather than narrowed to a wrong number.
    EXPECT_FALSE(BtStr("3000000000").parseLeadingInt(&value, &used));
}

// Digit runs are compared by numeric value: "f2" sorts before "f10" because 2 < 10. Leading zeros
// carry no weight, so "a01" equals "a1". Where the digit runs tie, the remaining text decides:
// "x7y" sorts after "x7".
TEST(StrUtilTest, NaturalCompare) {
    const struct {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"f2", "f10", -1}, {"f10", "f2", 1},    {"a01", "a1", 0},   {"x7y", "x7", 1},
        {"x7", "x7y", -1}, {"same", "same", 0}, {"abc", "abd", -1}, {"a2b3", "a2b10", -1},
        {"b1", "a2", 1},   {"f2", "g10", -1},   {"1a", "ab", -1},
    };
    for (const auto& c : cases) {
        int r = BtStrNaturalCompare(BtStr(c.a), BtStr(c.b));
        // Only the sign of the result is specified, so it is reduced to -1, 0 or 1 before
        // comparing.
        EXPECT_EQ((r > 0) - (r < 0), c.result) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(BtStrNaturalCompare(BtStr(), BtStr()), 0);
    // A null string sorts before an empty one, and two nulls compare equal.
    EXPECT_LT(BtStrNaturalCompare(BtStr(), BtStr("")), 0);
    // Numbers too large for int fall back to plain order instead of misparsing.
    EXPECT_LT(BtStrNaturalCompare(BtStr("a10000000000"), BtStr("a9")), 0);
}

TEST(StrUtilTest, EscapeRegex) {
    // Each regex metacharacter gets a backslash in front; the C++ literal doubles every backslash.
    EXPECT_EQ(str(BtStr("a.b(1)").escapeRegex()), "a\\.b\\(1\\)");
}

// The suffix rule with an empty old suffix applies to every name: "arm" lacks the "L_" prefix but
// still gains "_1". Names in exceptions come back unchanged, and a null name stays null.
TEST(StrUtilTest, AffixRule) {
    BtAffixRule rule;
    rule.oldPrefix = "L_";
    rule.newPrefix = "Left";
    rule.oldSuffix = "";
    rule.newSuffix = "_1";
    rule.exceptions.insert(BtStr("root"));
    EXPECT_EQ(str(rule.apply(BtStr("L_arm"))), "Leftarm_1");
    EXPECT_EQ(str(rule.apply(BtStr("arm"))), "arm_1");
    EXPECT_EQ(str(rule.apply(BtStr("root"))), "root");
    EXPECT_TRUE(rule.apply(BtStr()).isNull());

    BtAffixRule suffix;
    suffix.oldPrefix = "";
    suffix.newPrefix = "";
    suffix.oldSuffix = "_l";
    suffix.newSuffix = "_r";
    EXPECT_EQ(str(suffix.apply(BtStr("arm_l"))), "arm_r");
    // "l" is shorter than "_l" and cannot end with it, so it is returned as given.
    EXPECT_EQ(str(suffix.apply(BtStr("l"))), "l");

    BtAffixRule emptying;  // a rule that would leave nothing returns the name unchanged
    emptying.oldPrefix = "x";
    emptying.newPrefix = "";
    EXPECT_EQ(str(emptying.apply(BtStr("x"))), "x");
}

// The C-string helpers stay within the destination size they are given (asan checks the
// exact-size buffers; the canaries check the plain build).
TEST(StrUtilTest, CStringHelpersHonourDestinationSize) {
    // BtStrCopy returns dest and keeps at most size - 1 characters plus a terminator, here "abc"
    // in 4 bytes.
    char small[4];
    EXPECT_EQ(BtStrCopy(small, sizeof small, "abcdefgh"), small);
    EXPECT_STREQ(small, "abc");

    char canary[8];
    memset(canary, 'Z', sizeof canary);
    // With size 3 only "ab" and a NUL are written; the fourth byte keeps its 'Z', showing nothing
    // lands past the given size.
    BtStrCopy(canary, 3, "abcdefgh");
    EXPECT_EQ(std::string(canary, 4), std::string("ab\0Z", 4));

    memset(canary, 'Z', sizeof canary);
    BtStrNCopy(canary, 8, "abcdefgh", 3);  // plain strncpy: 3 bytes, no terminator
    EXPECT_EQ(std::string(canary, 4), "abcZ");
    char exact[4];
    // When n is larger than the destination size, the size wins and the result is still
    // terminated.
    BtStrNCopy(exact, sizeof exact, "abcdefgh", 10);
    EXPECT_STREQ(exact, "abc");
    memset(canary, 'Z', sizeof canary);
    BtStrNCopy(canary, 8, "ab", 5);  // short source: padded with NUL up to n
    EXPECT_EQ(std::string(canary, 6), std::string("ab\0\0\0Z", 6));

    char cat[5] = "ab";
    // Only what fits is appended: "ab" plus "cdef" in 5 bytes gives "abcd".
    BtStrCat(cat, sizeof cat, "cdef");
    EXPECT_STREQ(cat, "abcd");
    BtStrCat(cat, sizeof cat, "x");  // full: unchanged
    EXPECT_STREQ(cat, "abcd");

    char fmt[4];
    // Like snprintf, the return value is the length the full output would have (5 for "12345"),
    // while only "123" and a terminator are written.
    EXPECT_EQ(BtFormatInto(fmt, sizeof fmt, "%d", 12345), 5);
    EXPECT_STREQ(fmt, "123");

    char untouched[2] = {'Q', 'Q'};
    // A size of 0 writes nothing, not even a terminator.
    BtStrCopy(untouched, 0, "a");
    BtStrCat(untouched, 0, "a");
    EXPECT_EQ(untouched[0], 'Q');
}

TEST(StrUtilTest, CStringHelpers) {
    // BtStrDup returns heap memory released with free.
    char* d = BtStrDup("abc");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d, "abc");
    // The result replaces d, because the appended string may live at a new address.
    d = BtStrAppendRealloc(d, "def");
    EXPECT_STREQ(d, "abcdef");
    // BtStrFindLast gives nullptr when the character is absent, and otherwise a pointer to its
    // last occurrence (offset 3 in "a/b/c").
    EXPECT_EQ(BtStrFindLast(d, 'z'), nullptr);
    free(d);
    const char* path = "a/b/c";
    EXPECT_EQ(BtStrFindLast(path, '/'), path + 3);

    char t1[] = "  \t x y \n";
    // The trim helpers work on writable arrays; the blanks stripped include tabs and newlines.
    EXPECT_STREQ(BtStrTrim(t1), "x y");
    char t2[] = "  x ";
    EXPECT_STREQ(BtStrTrimLeft(t2), "x ");
    char t3[] = "  x ";
    EXPECT_STREQ(BtStrTrimRight(t3), "  x");
    char t4[] = " \t ";
    // Text made only of blanks trims to an empty string.
    EXPECT_STREQ(BtStrTrim(t4), "");
}

TEST(StrUtilTest, CaseCompare) {
    // The result is s2's character minus s1's at the first difference, taken as stored rather than
    // case-folded: "abd" against "abc" gives 'c' - 'd' = -1. A missing character counts as 0,
    // which gives 'c' or -'c' when one string is longer.
    EXPECT_EQ(BtStrCaseCompare("abc", "ABC"), 0);
    EXPECT_EQ(BtStrCaseCompare("ab", "abc"), 'c');   // s2 longer: its character
    EXPECT_EQ(BtStrCaseCompare("abc", "ab"), -'c');  // s1 longer: minus its character
    EXPECT_EQ(BtStrCaseCompare("abd", "abc"), 'c' - 'd');
    EXPECT_EQ(BtStrCaseCompare("a", "B"), 'B' - 'a');  // characters as stored
    EXPECT_EQ(BtStrNCaseCompare("abX", "ABy", 2), 0);
    EXPECT_NE(BtStrNCaseCompare("abX", "ABy", 3), 0);
    // With n equal to 0 nothing is compared, so the result is 0.
    EXPECT_EQ(BtStrNCaseCompare("a", "b", 0), 0);
}

}  // namespace

// The helpers handed a text that lies in their own destination give what they give with
// a separate copy of that text (asan shows a read of the block realloc freed).
TEST(StrUtilTest, CStringHelpersGivenTheirOwnText) {
    // At 200 characters the text is longer than the 64-byte buffer, so it gets cut, and it is long
    // enough that a reallocating append has to move it.
    const std::string start = "abcdefghij" + std::string(190, 'k');  // long: realloc moves it
    struct Case {
        const char* name;
        size_t offset;  // where the source starts in the destination's text
        void (*run)(char* dest, size_t size, const char* source);
    };
    const Case cases[] = {
        {"Copy from the text", 0, [](char* d, size_t n, const char* s) { BtStrCopy(d, n, s); }},
        {"Copy from inside", 3, [](char* d, size_t n, const char* s) { BtStrCopy(d, n, s); }},
        {"NCopy from the text", 0, [](char* d, size_t n, const char* s) { BtStrNCopy(d, n, s, 150); }},
        {"NCopy from inside", 3, [](char* d, size_t n, const char* s) { BtStrNCopy(d, n, s, 150); }},
        {"NCopy past the size", 5, [](char* d, size_t n, const char* s) { BtStrNCopy(d, n, s, 1000); }},
        {"Cat of the text", 0, [](char* d, size_t n, const char* s) { BtStrCat(d, n, s); }},
        {"Cat from inside", 7, [](char* d, size_t n, const char* s) { BtStrCat(d, n, s); }},
        {"Format of the text", 0, [](char* d, size_t n, const char* s) { BtFormatInto(d, n, "<%s|%s>", s, s); }},
        {"Format from inside", 2, [](char* d, size_t n, const char* s) { BtFormatInto(d, n, "[%.20s]%s", s, s); }},
        {"Format string is the text", 4, [](char* d, size_t n, const char* s) { BtFormatInto(d, n, s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 64 bytes forces truncation, while 512 and 1024 leave room for the output to grow past
        // the starting text.
        for (size_t size : {size_t(64), size_t(512), size_t(1024)}) {
            SCOPED_TRACE(size);
            std::vector<char> own(size, 'Z'), separate(size, 'Z');
            // The text is cut to size - 1 so that it and its terminator fit in the buffer.
            const std::string text = start.substr(0, std::min(start.size(), size - 1));
            memcpy(own.data(), text.c_str(), text.size() + 1);
            memcpy(separate.data(), text.c_str(), text.size() + 1);
            // The separate source is copied before the run, because the run may overwrite own.
            const std::string source(own.data() + c.offset);
            c.run(own.data(), size, own.data() + c.offset);
            c.run(separate.data(), size, source.c_str());
            // The whole buffer is compared, including the 'Z' bytes past the terminator, so any
            // stray write past the result shows up.
            EXPECT_EQ(std::string(own.data(), size), std::string(separate.data(), size));
        }
    }

    // BtStrAppendRealloc: the text appended is the string itself, a tail of it, or its end.
    for (size_t offset : {size_t(0), size_t(1), start.size() - 1, start.size()}) {
        SCOPED_TRACE(offset);
        char* s = BtStrDup(start.c_str());
        ASSERT_NE(s, nullptr);
        // For example, offset 1 appends start without its first character; offset start.size()
        // appends an empty tail, leaving the text unchanged.
        const std::string expected = start + start.substr(offset);
        // The source points into s itself, the block that the append may reallocate.
        s = BtStrAppendRealloc(s, s + offset);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(std::string(s), expected);
        free(s);
    }
}
