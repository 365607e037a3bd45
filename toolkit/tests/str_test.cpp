/*
 * Tests a reference-counted string whose handles share one BtStrRep record until a handle writes.
 * The null state stays distinct from the empty text in equality, ordering and every operation.
 * Each handle also keeps an offset into its record, so erasing at the front or assigning a tail of
 * its own text can move the offset instead of copying. The record is tested directly for its size,
 * which counts the terminator, and for its capacity. Conversion, search, tokenising and
 * stream-reading methods are checked on edge cases, and text() renders null as "<null>" so it is
 * never confused with "".
 */
#include "toolkit/str.h"

#include <gtest/gtest.h>
#include <regex.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace {

// c_str() of the null string is "", so expectations compare through this to tell null apart from
// the empty text.
std::string text(const BtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string(s.c_str());
}

TEST(BtStrTest, NullAndEmptyDifferInBothOrders) {
    BtStr null;
    BtStr empty("");
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(empty.isNull());
    // Both operand orders are checked. A null const char* compares equal to the null string and
    // unequal to "".
    EXPECT_FALSE(null == empty);
    EXPECT_FALSE(empty == null);
    EXPECT_TRUE(null != empty);
    EXPECT_TRUE(empty != null);
    EXPECT_TRUE(null == BtStr());
    EXPECT_TRUE(null == static_cast<const char*>(nullptr));
    EXPECT_TRUE(static_cast<const char*>(nullptr) == null);
    EXPECT_FALSE(null == "");
    EXPECT_FALSE("" == null);
    EXPECT_TRUE(empty == "");
    EXPECT_TRUE("" == empty);
    EXPECT_FALSE(empty == static_cast<const char*>(nullptr));
    EXPECT_TRUE(BtStr(static_cast<const char*>(nullptr)).isNull());

    // The null string sorts first and stays a key of its own.
    EXPECT_TRUE(null < empty);
    EXPECT_FALSE(empty < null);
    EXPECT_FALSE(null < null);
    // The four keys stay distinct because null and "" do not collapse, and null is the smallest.
    std::set<BtStr> keys{BtStr("b"), BtStr(""), BtStr(), BtStr("a")};
    EXPECT_EQ(keys.size(), 4u);
    EXPECT_TRUE(keys.begin()->isNull());
}

TEST(BtStrTest, OrderingIsBytewiseUnsigned) {
    EXPECT_TRUE(BtStr("abc") < BtStr("abd"));
    EXPECT_TRUE(BtStr("ab") < "abc");
    EXPECT_TRUE("abc" > BtStr("ab"));
    // Bytes are compared as unsigned, so the byte 0xE9 (233) sorts after 'z' (122).
    EXPECT_TRUE(BtStr("z") < BtStr("\xe9"));  // bytes above 127 sort last
    EXPECT_TRUE(BtStr("a") <= BtStr("a"));
    EXPECT_TRUE(BtStr("a") >= "a");
    EXPECT_EQ(BtStr("abc").compare("abd") < 0, true);
    // The length argument limits the comparison to 3 bytes, and both texts start "abc".
    EXPECT_EQ(BtStr("abcdef").compare("abcxyz", 3), 0);
    // comparePrefix compares only as many bytes as the argument has. "ab" is shorter than "abc",
    // so it differs.
    EXPECT_EQ(BtStr("abcdef").comparePrefix("abc"), 0);
    EXPECT_NE(BtStr("ab").comparePrefix("abc"), 0);
}

TEST(BtStrTest, CopyOnWriteSharesAndUnshares) {
    BtStr source("abc");
    BtStr copy(source);
    // Copying shares the record and raises its count to 2. toUpper must copy the text before
    // writing.
    ASSERT_EQ(source.rep(), copy.rep());
    EXPECT_EQ(source.rep()->refCount(), 2);
    copy.toUpper();
    EXPECT_STREQ(source.c_str(), "abc");
    EXPECT_STREQ(copy.c_str(), "ABC");
    EXPECT_NE(source.rep(), copy.rep());
    EXPECT_EQ(source.rep()->refCount(), 1);
    EXPECT_EQ(copy.rep()->refCount(), 1);

    // Even a read through the writable index operator unshares.
    BtStr a("xyz");
    BtStr b = a;
    // The non-const operator[] returns a writable reference, so it unshares even when it is only
    // read.
    EXPECT_EQ(b[1], 'y');
    EXPECT_NE(a.rep(), b.rep());

    // Every editing operation leaves the other handle alone.
    BtStr base("hello world");
    // Six copies share base's record until each edit detaches its own handle, which leaves base
    // alone at count 1.
    BtStr edits[] = {base, base, base, base, base, base};
    edits[0].erase(2, 3);
    edits[1].insert(0, "> ");
    edits[2].replaceAll("o", "0");
    edits[3].truncate(4);
    edits[4].setChar(0, 'J');
    edits[5].append("!");
    EXPECT_STREQ(base.c_str(), "hello world");
    EXPECT_EQ(base.rep()->refCount(), 1);
    EXPECT_EQ(text(edits[0]), "he world");
    EXPECT_EQ(text(edits[1]), "> hello world");
    EXPECT_EQ(text(edits[2]), "hell0 w0rld");
    EXPECT_EQ(text(edits[3]), "hell");
    EXPECT_EQ(text(edits[4]), "Jello world");
    EXPECT_EQ(text(edits[5]), "hello world!");
}

TEST(BtStrTest, SelfAssignmentAndMoves) {
    BtStr s("abc");
    BtStr& alias = s;
    // Self-assignment must not release the record before taking it again; the count stays 1.
    s = alias;
    EXPECT_STREQ(s.c_str(), "abc");
    EXPECT_EQ(s.rep()->refCount(), 1);
    // A moved-from handle becomes the null string, and assigning a null const char* does the same.
    BtStr moved(std::move(s));
    EXPECT_TRUE(s.isNull());  // NOLINT: moved-from is the null string
    EXPECT_STREQ(moved.c_str(), "abc");
    s = "q";
    s = std::move(moved);
    EXPECT_STREQ(s.c_str(), "abc");
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.isNull());
}

TEST(BtStrTest, BufferSizes) {
    BtStr four("abcd");
    // size counts the terminator: "abcd" is 5. In these examples capacity is the next power of
    // two, so a size of 4 stays 4 and a size of 5 becomes 8.
    EXPECT_EQ(four.rep()->size(), 5);
    EXPECT_EQ(four.rep()->capacity(), 8);
    BtStr three("abc");
    EXPECT_EQ(three.rep()->size(), 4);
    EXPECT_EQ(three.rep()->capacity(), 4);
    three.append("d");
    EXPECT_EQ(three.rep()->size(), 5);
    EXPECT_STREQ(three.c_str(), "abcd");
    BtStr seven("abcdefg");
    const char* before = seven.rep()->data();
    // Truncating "abcdefg" (size 8) to 6 leaves size 7 in the same 8-byte buffer, so a small
    // shrink does not reallocate.
    seven.truncate(6);
    EXPECT_EQ(seven.rep()->size(), 7);
    EXPECT_EQ(seven.rep()->capacity(), 8);
    EXPECT_EQ(seven.rep()->data(), before);
    EXPECT_STREQ(seven.c_str(), "abcdef");
}

TEST(BtStrTest, TextsCrossBetweenTheRecordsRoomAndTheHeap) {
    // Short texts are kept in the record, long ones apart: growing, shrinking and taking
    // a part of its own text keep the text whole at every crossing.
    std::string expected = "ab";
    // Forty two-byte appends grow "ab" to 82 characters, and each step is checked against
    // std::string.
    BtStr s(expected.c_str());
    for (int i = 0; i < 40; ++i) {
        s.append("xy");
        expected += "xy";
        ASSERT_STREQ(s.c_str(), expected.c_str()) << i;
    }
    s.truncate(5);
    EXPECT_STREQ(s.c_str(), "abxyx");
    s.append("0123456789012345678901234567890123456789");
    EXPECT_STREQ(s.c_str(), "abxyx0123456789012345678901234567890123456789");
    // Parts of its own buffer, short and long, from a long text and from a short one.
    BtStrRep rep("0123456789abcdefghijklmnopqrstuvwxyz");
    // set() reads from the record's own buffer, so it must take the bytes before freeing or
    // reusing that buffer. The 10 bytes from offset 3 are "3456789abc".
    rep.set(rep.data() + 3, 10);
    EXPECT_STREQ(rep.data(), "3456789abc");
    rep.set(rep.data() + 1, 4);
    EXPECT_STREQ(rep.data(), "4567");
    // setLength(30) grows "4567" to 30 characters, and the memset fills the new bytes so the next
    // self-copy comes from a long text.
    rep.setLength(30);
    std::memset(rep.data() + 4, 'z', 26);
    EXPECT_EQ(std::string(rep.data()), "4567" + std::string(26, 'z'));
    rep.set(rep.data() + 2, 28);
    EXPECT_EQ(std::string(rep.data()), "67" + std::string(26, 'z'));
    // clear() drops the buffer entirely, leaving data() null, and set() works again afterwards.
    rep.clear();
    EXPECT_EQ(rep.data(), nullptr);
    rep.set("again");
    EXPECT_STREQ(rep.data(), "again");
}

TEST(BtStrTest, AppendGrowsGeometrically) {
    BtStr s("");
    std::set<const char*> buffers;
    int reallocations = 0;
    const char* last = s.rep()->data();
    // 100000 appends of "ab" reach 200000 characters. Fewer than 40 buffer changes needs geometric
    // growth, since doubling from a small size reaches 200000 in about 18 steps.
    for (int i = 0; i < 100000; ++i) {
        s.append("ab");
        if (s.rep()->data() != last) {
            ++reallocations;
            last = s.rep()->data();
        }
    }
    EXPECT_EQ(s.length(), 200000);
    EXPECT_LT(reallocations, 40);
    // A buffer that shrinks a lot gives its memory back.
    s.truncate(10);
    // Cutting 200000 characters down to 10 must bring the capacity below 64.
    EXPECT_LT(s.rep()->capacity(), 64);
    EXPECT_EQ(s.length(), 10);
}

TEST(BtStrTest, EraseAtFrontMovesOffsetThenCompacts) {
    BtStr s("abcdefgh");
    const char* data = s.rep()->data();
    // Erasing one front byte of an unshared string moves only the offset: size stays 9 and c_str()
    // starts one byte in.
    s.erase(0, 1);
    EXPECT_EQ(s.offset(), 1);
    EXPECT_EQ(s.rep()->size(), 9);
    EXPECT_STREQ(s.c_str(), "bcdefgh");
    // Half the buffer consumed: the rest moves down to the start.
    s.erase(0, 3);
    EXPECT_EQ(s.offset(), 0);
    EXPECT_EQ(s.rep()->size(), 5);
    EXPECT_EQ(s.rep()->capacity() >= 8, true);
    EXPECT_EQ(s.rep()->data(), data);
    EXPECT_STREQ(s.c_str(), "efgh");
    EXPECT_EQ(s.length(), 4);

    // Shared: only the offset moves, the other handle keeps its text.
    BtStr t("abcdefgh");
    BtStr u(t);
    // The record is shared, so bytes cannot be moved and only t's offset advances to 6.
    t.erase(0, 6);
    EXPECT_EQ(t.rep(), u.rep());
    EXPECT_STREQ(t.c_str(), "gh");
    EXPECT_STREQ(u.c_str(), "abcdefgh");
}

// Reading a long text from the front (a token reader's way) moves the text at most once
// per half of the bytes consumed, whatever the step: a compaction is an erase after which
// the text does not start where the erased bytes ended.
TEST(BtStrTest, EraseAtFrontCompactsOncePerHalfConsumed) {
    struct Case {
        int length;
        int step;
        int mostCompactions;  // about log2(length / step)
    };
    // The bound is checked against the number of erases: 4096 in steps of 1365 takes four erases
    // (the last removes 1 byte), and at most 3 of them may compact.
    const Case cases[] = {{1000, 1, 11}, {100000, 1, 18}, {100000, 7, 15}, {4096, 4096 / 3, 3}};
    for (const Case& c : cases) {
        BtStr s;
        s.appendChars(c.length, 'x');
        int compactions = 0;
        while (s.length() > 0) {
            // next is where the remaining text would begin if only the offset moved. std::min
            // keeps the final short step from pointing past the end.
            const char* next = s.c_str() + std::min(c.step, s.length());
            s.erase(0, c.step);
            // A different start means the bytes were moved, which counts as a compaction; at least
            // one must happen per case.
            if (s.c_str() != next) ++compactions;
        }
        EXPECT_LE(compactions, c.mostCompactions) << c.length << " by " << c.step;
        EXPECT_GE(compactions, 1) << c.length << " by " << c.step;
    }
    // Shared: the other handle keeps the buffer, so only the offset moves.
    BtStr t;
    t.appendChars(64, 'y');
    const BtStr keep(t);
    // Sixty of 64 bytes are erased while keep shares the record, so the offset reaches 60 and
    // nothing is moved.
    for (int i = 0; i < 60; ++i) t.erase(0, 1);
    EXPECT_EQ(t.rep(), keep.rep());
    EXPECT_EQ(t.offset(), 60);
    EXPECT_EQ(keep.length(), 64);
}

TEST(BtStrTest, AssignTailOfOwnBufferMovesOffsetOnly) {
    BtStr s("abcde");
    const BtStrRep* rep = s.rep();
    // The source is the last 3 bytes of the string's own text, a tail, so assign keeps the record
    // and moves the offset to 2.
    s.assign(s.c_str() + 2, 3);
    EXPECT_EQ(s.rep(), rep);
    EXPECT_EQ(s.offset(), 2);
    EXPECT_STREQ(s.c_str(), "cde");
    // A part that is not a tail is copied first, then the old buffer goes.
    BtStr t("abcde");
    // "bc" ends before "de", so it is not a tail. It is copied into new storage and the offset
    // returns to 0.
    t.assign(t.c_str() + 1, 2);
    EXPECT_STREQ(t.c_str(), "bc");
    EXPECT_EQ(t.offset(), 0);
}

TEST(BtStrTest, Substrings) {
    BtStr s("hello");
    EXPECT_EQ(text(s.right(3)), "llo");
    // right(3) returns a handle on the same record rather than a copy.
    EXPECT_EQ(s.right(3).rep(), s.rep());
    EXPECT_EQ(text(s.right(0)), "");
    // A count of 0 or less gives "", and a count beyond the length gives the whole text.
    EXPECT_EQ(text(s.right(-2)), "");
    EXPECT_EQ(text(s.right(99)), "hello");
    EXPECT_EQ(text(s.mid(5)), "");
    EXPECT_EQ(text(s.mid(1)), "ello");
    EXPECT_EQ(text(s.mid(1, 3)), "ell");
    // mid pads with spaces when the range runs past the end. mid(3, 4) on "hello" gives "lo" plus
    // two spaces, and mid(7, 2) gives two spaces.
    EXPECT_EQ(text(s.mid(3, 4)), "lo  ");
    EXPECT_EQ(text(s.mid(7, 2)), "  ");
    // A count of 0 makes mid return the whole text, while substr with 0 gives "" and with -1 gives
    // the whole text.
    EXPECT_EQ(text(s.mid(1, 0)), "hello");
    EXPECT_EQ(text(s.substr(1, 0)), "");
    EXPECT_EQ(text(s.substr(1, -1)), "hello");
    // left pads the same way, so left(4) of "ab" is "ab" followed by two spaces.
    EXPECT_EQ(text(BtStr("ab").left(4)), "ab  ");
    EXPECT_EQ(text(s.left(2)), "he");
    EXPECT_EQ(text(s.dropRight(2)), "hel");
    EXPECT_EQ(text(s.dropRight(9)), "");
    EXPECT_EQ(text(s.without(1, 2)), "hlo");
    EXPECT_EQ(text(BtStr("  ab cd").firstToken(" ")), "ab");
    // firstToken skips leading separators. A text of separators only yields null, not "".
    EXPECT_TRUE(BtStr("   ").firstToken(" ").isNull());
}

TEST(BtStrTest, Search) {
    BtStr s("a,b,,c");
    int i = -1;
    EXPECT_TRUE(s.find(',', &i));
    EXPECT_EQ(i, 1);
    // Searching for '\0' finds the terminator at index 6, the length.
    EXPECT_TRUE(s.find('\0', &i));
    EXPECT_EQ(i, 6);
    EXPECT_TRUE(s.find(",,", &i));
    EXPECT_EQ(i, 3);
    // An empty pattern matches at index 0.
    EXPECT_TRUE(s.find("", &i));
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(s.find("x"));
    // findNth counts from 1: the third comma of "a,b,,c" is at 4. n = 0, or n beyond the number of
    // commas, fails.
    EXPECT_TRUE(s.findNth(',', 3, &i));
    EXPECT_EQ(i, 4);
    EXPECT_FALSE(s.findNth(',', 4, &i));
    EXPECT_FALSE(s.findNth(',', 0, &i));
    EXPECT_TRUE(s.findLast(',', &i));
    EXPECT_EQ(i, 4);
    EXPECT_EQ(s.lastIndexOf('a'), 0);
    // An absent character gives INT_MAX rather than -1.
    EXPECT_EQ(s.lastIndexOf('z'), 2147483647);
    EXPECT_EQ(s.count(','), 3);
    EXPECT_TRUE(BtStr("x.txt").endsWith(BtStr(".txt")));
    EXPECT_TRUE(BtStr("x").endsWith(BtStr("")));
    EXPECT_FALSE(BtStr("x").endsWith(BtStr("xx")));

    char* begin = nullptr;
    char* end = nullptr;
    BtStr t("  ab  ");
    // findToken brackets the first run of non-separator characters: "ab" spans [2, 4) of "  ab  ".
    EXPECT_TRUE(t.findToken(" ", &begin, &end));
    EXPECT_EQ(begin - t.c_str(), 2);
    EXPECT_EQ(end - t.c_str(), 4);
    BtStr blanks("   ");
    EXPECT_FALSE(blanks.findToken(" ", &begin, &end));
    // With no token found, begin is null and end points at the terminator.
    EXPECT_EQ(begin, nullptr);
    EXPECT_EQ(*end, '\0');
}

TEST(BtStrTest, CompareNoCase) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"abc", "ABC", 0}, {"ab", "ABC", -1}, {"abd", "ABC", 1},
        {"abc", "AB", 1},  {"", "", 0},       {"\xe9", "a", -1},  // bytes above 127 sort below ASCII
    };
    // compareNoCase returns -1, 0 or 1, and a shorter prefix sorts first ("ab" against "ABC" gives
    // -1). A byte above 127 sorts below ASCII here, unlike the case-sensitive ordering tested
    // earlier.
    for (const Case& c : cases) EXPECT_EQ(BtStr(c.a).compareNoCase(c.b), c.result) << c.a << " vs " << c.b;
    EXPECT_EQ(BtStr("Hello world").comparePrefixNoCase("HELLO"), 0);
    // The length limits the comparison to 2 bytes, and a length of 0 compares nothing and gives 0.
    EXPECT_EQ(BtStr("abc").compareNoCase("abX", 2), 0);
    EXPECT_EQ(BtStr("abc").compareNoCase("xyz", 0), 0);
}

TEST(BtStrTest, IntegerConversions) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"12", true, 12},
        {" 12", true, 12},
        {"-7", true, -7},
        {"+5", true, 5},
        {"12 ", false, 12},
        {"", false, 0},
        {"abc", false, 0},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"2147483648", false, INT_MAX},
        {"-2147483649", false, INT_MIN},
        {"4294967297", false, INT_MAX},  // not narrowed to 1
        {"99999999999999999999", false, INT_MAX},
    };
    // v starts at -99, so each case also shows what is written on failure. Trailing text stores
    // the parsed 12 and fails, overflow clamps to INT_MAX or INT_MIN, and non-numbers store 0.
    for (const Case& c : cases) {
        int v = -99;
        EXPECT_EQ(BtStr(c.text).toInt(&v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    long l = 0;
    // LONG_MAX + 1 fails and clamps to LONG_MAX, while LONG_MAX itself succeeds.
    EXPECT_FALSE(BtStr("9223372036854775808").toLong(&l));
    EXPECT_EQ(l, LONG_MAX);
    EXPECT_TRUE(BtStr("9223372036854775807").toLong(&l));
    EXPECT_EQ(l, LONG_MAX);

    struct HexCase {
        const char* text;
        bool ok;
        int value;
    } hex[] = {
        {"ff", true, 255}, {"0x1A", true, 26}, {"FFFFFFFF", true, -1}, {"100000000", false, INT_MAX},
        {"fg", false, 15}, {"", false, 0},
    };
    // An optional 0x prefix is accepted. "FFFFFFFF" fills 32 bits and reads as -1, while one more
    // digit overflows to INT_MAX. "fg" stores the 15 parsed from "f" before failing.
    for (const HexCase& c : hex) {
        int v = -99;
        EXPECT_EQ(BtStr(c.text).toHex(&v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(BtStrTest, RealConversions) {
    struct Case {
        const char* text;
        bool allowNonFinite;
        bool ok;
    } cases[] = {
        {"1e3", false, true}, {" 2.5", false, true}, {"2.5 ", false, false}, {"inf", false, false},
        {"inf", true, true},  {"nan", false, false}, {"nan", true, true},    {"1e999", false, false},
        {"", false, false},   {"+1.5", false, true}, {"0x10", false, true},  {"1e-400", false, true},
    };
    // inf, nan and 1e999 (which overflows) fail unless non-finite values are allowed, and trailing
    // text fails. A leading space, a '+', a hex float and the underflowing 1e-400 all succeed.
    for (const Case& c : cases) {
        double d = 0;
        EXPECT_EQ(BtStr(c.text).toDouble(&d, c.allowNonFinite), c.ok) << c.text;
    }
    double d = 0;
    BtStr("1e3").toDouble(&d);
    EXPECT_EQ(d, 1000.0);
    BtStr("0x10").toDouble(&d);
    EXPECT_EQ(d, 16.0);
    BtStr("2.5 x").toDouble(&d);
    // "2.5 x" fails, but the 2.5 parsed before the space is still written.
    EXPECT_EQ(d, 2.5);  // the partial value is stored on failure

    float f = 0;
    EXPECT_TRUE(BtStr("0.1").toFloat(&f));
    // The text is rounded to the nearest float, so "0.1" equals the literal 0.1f.
    EXPECT_EQ(f, 0.1f);
    // The float writer's text for the largest float reads back.
    EXPECT_TRUE(BtStr("3.40282347e+38").toFloat(&f));
    EXPECT_EQ(f, FLT_MAX);
    // Beyond the float range is an overflow, not an accepted infinity.
    EXPECT_FALSE(BtStr("1e39").toFloat(&f));
    EXPECT_TRUE(std::isinf(f));
    EXPECT_TRUE(BtStr("-1e39").toFloat(&f, true));
    EXPECT_TRUE(std::isinf(f) && f < 0);
    EXPECT_FALSE(BtStr("x").toFloat(&f));
}

TEST(BtStrTest, BoolConversions) {
    struct Case {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {
        {"yes", true, true},  {"YeS", true, true},    {"Off", true, false}, {"1", true, true},
        {"0", true, false},   {"true", true, true},   {"no", true, false},  {"ON", true, true},
        {"01", false, false}, {" yes", false, false}, {"y", false, false},  {"", false, false},
    };
    for (const Case& c : cases) {
        // v starts as the opposite of the expected value, so a failed conversion visibly leaves it
        // untouched. Words match case-insensitively but must fill the whole text: " yes", "y" and
        // "01" fail.
        bool v = !c.value;
        bool untouched = v;
        EXPECT_EQ(BtStr(c.text).toBool(&v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : untouched) << c.text;
    }
}

TEST(BtStrTest, CaseConversion) {
    // Only ASCII letters change case; digits, the space and the byte above 127 stay as they are.
    BtStr s("MiXeD 123 \xe9");
    s.toLower();
    EXPECT_STREQ(s.c_str(), "mixed 123 \xe9");
    s.toUpper();
    EXPECT_STREQ(s.c_str(), "MIXED 123 \xe9");
}

TEST(BtStrTest, CutToken) {
    BtStr s("  a b");
    // cutToken returns the first token and leaves the text after its separator in s. When nothing
    // is left, s becomes null, and a text of separators only also ends null.
    EXPECT_EQ(text(s.cutToken(" ")), "a");
    EXPECT_EQ(text(s), "b");
    EXPECT_EQ(text(s.cutToken(" ")), "b");
    EXPECT_TRUE(s.isNull());
    BtStr blanks("   ");
    EXPECT_TRUE(blanks.cutToken(" ").isNull());
    EXPECT_TRUE(blanks.isNull());
    BtStr null;
    EXPECT_TRUE(null.cutToken(" ").isNull());

    // Consuming a long line token by token keeps every token intact.
    BtStr line;
    // Cutting 200 tokens from the front of a long line exercises the front-erase offset and
    // compaction path.
    for (int i = 0; i < 200; ++i) line.appendFormat("t%d ", i);
    for (int i = 0; i < 200; ++i) {
        BtStr expected;
        expected.format("t%d", i);
        ASSERT_EQ(text(line.cutToken(" ")), text(expected));
    }
    EXPECT_TRUE(line.cutToken(" ").isNull());
}

TEST(BtStrTest, CutLine) {
    BtStr s("x\ny");
    // cutLine splits at the first newline and drops it. A text with no newline is returned whole
    // and leaves the source null.
    EXPECT_EQ(text(s.cutLine()), "x");
    EXPECT_EQ(text(s), "y");
    BtStr t("\ny");
    EXPECT_EQ(text(t.cutLine()), "");
    EXPECT_EQ(text(t), "y");
    BtStr u("y");
    EXPECT_EQ(text(u.cutLine()), "y");
    EXPECT_TRUE(u.isNull());
    BtStr null;
    EXPECT_TRUE(null.cutLine().isNull());
}

TEST(BtStrTest, ReadLine) {
    std::istringstream crlf("a\r\nb");
    BtStr line;
    // CR LF is a single line end and neither byte stays in the line. A last line without a line
    // end is still returned with the stream good; only the next read returns null and sets
    // failbit.
    line.readLine(crlf);
    EXPECT_EQ(text(line), "a");
    line.readLine(crlf);
    EXPECT_EQ(text(line), "b");
    EXPECT_TRUE(crlf.good());
    line.readLine(crlf);
    EXPECT_TRUE(line.isNull());
    EXPECT_TRUE(crlf.fail());

    std::istringstream one("\n");
    // A lone newline gives an empty, non-null line.
    line.readLine(one);
    EXPECT_EQ(text(line), "");
    line.readLine(one);
    EXPECT_TRUE(line.isNull());

    std::string longLine(600, 'x');
    // 600 characters span three 255-character pieces, and the markers at 254 and 599 would reveal
    // bytes lost or doubled at the joins.
    longLine[254] = 'y';
    longLine[599] = 'z';
    std::istringstream big(longLine + "\r\nnext\n");
    line.readLine(big);
    EXPECT_EQ(text(line), longLine);
    line.readLine(big);
    EXPECT_EQ(text(line), "next");
    line.readLine(big);
    EXPECT_TRUE(line.isNull());

    // A line of exactly one piece's length, ended by the end of input.
    std::istringstream exact(std::string(255, 'e'));
    // 255 'e's fill exactly one piece and have no line end.
    line.readLine(exact);
    EXPECT_EQ(line.length(), 255);
    line.readLine(exact);
    EXPECT_TRUE(line.isNull());

    // A loop over the lines ends.
    std::istringstream lines("1\n2\n\n3");
    int count = 0;
    while (line.readLine(lines)) ++count;
    EXPECT_EQ(count, 4);
}

// Lines at and around the 255-character pieces the reader works in, with each line end.
// A CR LF right after a full piece is one line end, not a line end and an empty line.
TEST(BtStrTest, ReadLineAtPieceBoundaries) {
    struct Row {
        int length;
        const char* end;
        const char* endName;
        bool lineFollows;  // a line "next" follows the long one
    };
    // Lengths 254 to 256 sit around one piece, and 510 and 765 are exactly two and three pieces
    // (255 times 2 and 3).
    const Row rows[] = {
        {254, "\n", "LF", true},      {255, "\n", "LF", true},      {256, "\n", "LF", true},
        {510, "\n", "LF", true},      {254, "\r\n", "CR LF", true}, {255, "\r\n", "CR LF", true},
        {256, "\r\n", "CR LF", true}, {510, "\r\n", "CR LF", true}, {765, "\r\n", "CR LF", true},
        {254, "", "end of input", false}, {255, "", "end of input", false},
        {510, "", "end of input", false}, {255, "\r\n", "CR LF at the end of input", false},
        // A lone CR ends a line only right after a full piece.
        {255, "\r", "CR", true},      {510, "\r", "CR", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.length) + " characters, " + row.endName);
        std::string input(size_t(row.length), 'q');
        input += row.end;
        if (row.lineFollows) input += "next\r\n";
        std::istringstream in(input);
        BtStr line;
        line.readLine(in);
        // After the long line the stream must still be good; then "next" is read if present, and
        // finally null.
        EXPECT_EQ(text(line), std::string(size_t(row.length), 'q'));
        EXPECT_TRUE(in.good());
        if (row.lineFollows) {
            line.readLine(in);
            EXPECT_EQ(text(line), "next");
        }
        line.readLine(in);
        EXPECT_TRUE(line.isNull());
    }
}

// A NUL ends the text of the piece it is in, in the first piece and in later ones alike, so
// that the string's length always matches its C text and a copy can be edited.
TEST(BtStrTest, ReadLineCutsEachPieceAtANul) {
    struct Row {
        int nulAt;         // position of the NUL in a 600-character line
        int expectLength;  // each 255-character piece is cut at its own NUL
    } rows[] = {{10, 10 + 255 + 90}, {300, 255 + 45 + 90}, {599, 255 + 255 + 89}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.nulAt);
        std::string input(600, 'n');
        input[size_t(row.nulAt)] = '\0';
        std::istringstream in(input + "\nnext\n");
        BtStr line;
        line.readLine(in);
        EXPECT_EQ(line.length(), row.expectLength);
        // strlen equals length(), so the C text has no bytes hidden past a NUL.
        EXPECT_EQ(strlen(line.c_str()), size_t(line.length()));
        BtStr copy = line;
        // Appending to a copy forces it to unshare and edit, which must see the same length.
        copy.append("!");
        EXPECT_EQ(copy.length(), row.expectLength + 1);
        line.readLine(in);
        EXPECT_EQ(text(line), "next");
    }
}

// A stream buffer whose reads fail with an error after its text.
class FailingBuf : public std::streambuf {
public:
    explicit FailingBuf(const char* text) : m_text(text) {}

protected:
    // The first read exposes the whole text; the next read throws. istream catches an exception
    // from its buffer and sets badbit.
    int_type underflow() override {
        if (m_done) throw std::runtime_error("read error");
        m_done = true;
        char* p = const_cast<char*>(m_text);
        // setg needs char*, and the text is only read through it.
        setg(p, p, p + std::strlen(p));
        return traits_type::to_int_type(*p);
    }

private:
    const char* m_text;
    bool m_done = false;
};

TEST(BtStrTest, ReadLineStopsOnReadError) {
    FailingBuf buf("ok\n");
    std::istream in(&buf);
    BtStr line;
    line.readLine(in);
    EXPECT_EQ(text(line), "ok");
    int reads = 0;
    while (line.readLine(in) && reads < 10) ++reads;
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(line.isNull());
    EXPECT_TRUE(in.bad());
    // Further calls on the failed stream keep reporting it.
    line = "x";
    line.readLine(in);
    EXPECT_TRUE(line.isNull());
}

TEST(BtStrTest, ReadWordAndGet) {
    std::istringstream in("  alpha\tbeta\n");
    BtStr w;
    in >> w;
    EXPECT_EQ(text(w), "alpha");
    EXPECT_EQ(in.peek(), '\t');
    w.readWord(in);
    EXPECT_EQ(text(w), "beta");
    EXPECT_TRUE(in.good());
    // Reading past the last word gives "" (not null) and sets eof and fail. "gamma", ended by the
    // end of input, leaves the stream good.
    w.readWord(in);
    EXPECT_EQ(text(w), "");
    EXPECT_TRUE(in.eof());
    EXPECT_TRUE(in.fail());

    std::istringstream last("gamma");
    w.readWord(last);
    EXPECT_EQ(text(w), "gamma");
    EXPECT_TRUE(last.good());

    std::istringstream failed("delta");
    failed.setstate(std::ios_base::failbit);
    w = "keep";
    // On a stream that has already failed, readWord leaves the string unchanged.
    w.readWord(failed);
    EXPECT_EQ(text(w), "keep");

    std::istringstream name("a long name\nrest");
    BtStr g;
    // As with istream::get, a count of 5 reads at most 4 characters, and the delimiter stays in
    // the stream.
    g.get(name, 5, '\n');
    EXPECT_EQ(text(g), "a lo");
    g.get(name, 80, '\n');
    EXPECT_EQ(text(g), "ng name");
    EXPECT_EQ(name.peek(), '\n');
}

TEST(BtStrTest, WriteToStream) {
    std::ostringstream out;
    out << BtStr("abc") << std::string(1, '|');
    EXPECT_EQ(out.str(), "abc|");
    out << BtStr();
    // Writing the null string sets badbit on the stream.
    EXPECT_TRUE(out.bad());
}

TEST(BtStrTest, FormatCutsAt1023) {
    BtStr s;
    std::string big(2000, 'q');
    // format keeps at most 1023 characters of output, so 2000 q's become the first 1023.
    s.format("%s", big.c_str());
    EXPECT_EQ(s.length(), 1023);
    EXPECT_EQ(text(s), big.substr(0, 1023));
    s.format("%d-%s", 7, "x");
    EXPECT_EQ(text(s), "7-x");
    // The string's own text as an argument.
    s.format("[%s]", s.c_str());
    EXPECT_EQ(text(s), "[7-x]");
    s.appendFormat("%03d", 5);
    EXPECT_EQ(text(s), "[7-x]005");
    BtStr null;
    // appendFormat on the null string starts from the empty text.
    null.appendFormat("%s", "a");
    EXPECT_EQ(text(null), "a");
}

TEST(BtStrTest, ReplaceAll) {
    struct Case {
        const char* source;
        const char* pattern;
        const char* with;
        const char* result;
        int count;
    } cases[] = {
        {"aaaa", "aa", "a", "aa", 2}, {"aa", "a", "ab", "abab", 2}, {"abc", "b", "x", "axc", 1},
        {"abc", "z", "x", "abc", 0},  {"a.b.c", ".", "", "abc", 2}, {"xx", "x", "xx", "xxxx", 2},
    };
    // Matches are taken left to right without overlap, and inserted text is not searched again.
    // "aaaa" with "aa" becomes "aa" in 2 replacements, and "xx" with "x" to "xx" stops at "xxxx".
    for (const Case& c : cases) {
        BtStr s(c.source);
        EXPECT_EQ(s.replaceAll(c.pattern, c.with), c.count) << c.source;
        EXPECT_EQ(text(s), c.result) << c.source;
    }
}

TEST(BtStrTest, ReplaceAndInsert) {
    BtStr s("hello world");
    // replace(pos, count, text) swaps count characters at pos for a longer or shorter text.
    s.replace(0, 5, "goodbye");
    EXPECT_EQ(text(s), "goodbye world");
    s.replace(0, 7, "hi");
    EXPECT_EQ(text(s), "hi world");
    EXPECT_TRUE(s.replaceFirst("world", "there"));
    EXPECT_EQ(text(s), "hi there");
    EXPECT_TRUE(s.replaceFirst("hi", "yo"));
    EXPECT_EQ(text(s), "yo there");
    EXPECT_FALSE(s.replaceFirst("zz", "q"));
    EXPECT_TRUE(s.removeFirst(" there"));
    EXPECT_EQ(text(s), "yo");
    s.insert(1, "--");
    EXPECT_EQ(text(s), "y--o");
    s.insertChar(0, '<');
    EXPECT_EQ(text(s), "<y--o");
    s.insert(2, "abcdef", 3);
    EXPECT_EQ(text(s), "<yabc--o");
    s.eraseRange(2, 5);
    EXPECT_EQ(text(s), "<y--o");
    s.eraseAt(0);
    EXPECT_EQ(text(s), "y--o");

    // Inserting or appending the string's own text.
    BtStr self("abc");
    // The source lies inside the string's own buffer, so it must be copied before the buffer
    // grows. Trace: inserting "bc" at 3 gives "abcbcabc"; then c_str() + 5 is "abc", which
    // replaces the first 'a' to give "abcbcbcabc".
    self.append(self.c_str());
    EXPECT_EQ(text(self), "abcabc");
    self.insert(3, self.c_str() + 1, 2);
    EXPECT_EQ(text(self), "abcbcabc");
    self.replace(0, 1, self.c_str() + 5);
    EXPECT_EQ(text(self), "abcbcbcabc");

    BtStr joined = BtStr("a") + BtStr("b");
    EXPECT_EQ(text(joined), "ab");
    EXPECT_EQ(text(BtStr("a") + "c"), "ac");
    EXPECT_EQ(text("d" + BtStr("a")), "da");
    // + with one null operand yields the other operand's text, and two nulls give null.
    EXPECT_EQ(text(BtStr() + "x"), "x");
    EXPECT_EQ(text("x" + BtStr()), "x");
    EXPECT_TRUE((BtStr() + BtStr()).isNull());
}

TEST(BtStrTest, LengthAndPadding) {
    BtStr s("ab");
    // setLength pads with spaces when growing and cuts when shrinking.
    s.setLength(4);
    EXPECT_EQ(text(s), "ab  ");
    s.setLength(1);
    EXPECT_EQ(text(s), "a");
    s.appendChars(3, '-');
    EXPECT_EQ(text(s), "a---");
    s.prependChars(2, '>');
    EXPECT_EQ(text(s), ">>a---");
    BtStr shared("x");
    BtStr other(shared);
    // Appending zero characters does not unshare the record.
    shared.appendChars(0, 'y');
    EXPECT_EQ(shared.rep(), other.rep());
    BtStr f("");
    // appendField writes exactly width characters, cutting "abcdef" to "abc" and padding "x" with
    // two spaces.
    f.appendField("abcdef", 3);
    f.appendField("x", 3);
    EXPECT_EQ(text(f), "abcx  ");
}

TEST(BtStrTest, WhiteSpace) {
    BtStr s(" \t a b\n c \r\n");
    // Every space, tab, CR and LF is dropped, including those inside the text.
    s.removeWhiteSpace();
    EXPECT_EQ(text(s), "abc");
    BtStr r("abc  \t\n");
    r.trimRight();
    EXPECT_EQ(text(r), "abc");
    BtStr l(" \t\r\n x");
    l.trimLeft();
    EXPECT_EQ(text(l), "x");
    BtStr k(" \t\r\n x");
    // With true, only spaces and tabs are removed, so trimming stops at the CR.
    k.trimLeft(true);
    EXPECT_EQ(text(k), "\r\n x");
    BtStr all("   ");
    all.trimRight();
    // A text of blanks only trims to "", not null.
    EXPECT_EQ(text(all), "");
}

TEST(BtStrTest, RemoveCommonIndent) {
    struct Case {
        const char* source;
        const char* result;
    } cases[] = {
        {"  a\n    b\n\n  c", "a\n  b\n\nc"},
        {"\n  x", "x"},
        {"\t a\n\t b", "a\nb"},
        {"a\n b", "a\n b"},
        {"  a\n", "a\n"},
        {"", ""},
    };
    // The indent shared by the non-empty lines is removed, and blank lines do not limit it. A
    // leading empty line is dropped, and a line with no indent leaves everything unchanged.
    for (const Case& c : cases) {
        BtStr s(c.source);
        s.removeCommonIndent();
        EXPECT_EQ(text(s), c.result) << c.source;
    }
}

TEST(BtStrTest, DuplicateIsAPrivateCopy) {
    BtStr s("abc");
    // The copy is allocated with new[] and freed by the caller with delete[]; the null string
    // gives null.
    char* copy = s.duplicate();
    EXPECT_STREQ(copy, "abc");
    EXPECT_NE(copy, s.c_str());
    delete[] copy;
    EXPECT_EQ(BtStr().duplicate(), nullptr);
}

// Every operation on the null string: nothing crashes, nothing is found or converted.
TEST(BtStrTest, NullStringIsSafeEverywhere) {
    const BtStr null;
    int i = 5;
    EXPECT_EQ(null.length(), 0);
    EXPECT_STREQ(null.c_str(), "");
    // There is no buffer, so the size with terminator is 0, even though c_str() gives "".
    EXPECT_EQ(null.sizeWithTerminator(), 0);
    EXPECT_FALSE(null.isValidIndex(0));
    EXPECT_FALSE(null.find('a', &i));
    EXPECT_FALSE(null.find('\0', &i));
    EXPECT_FALSE(null.find("a", &i));
    EXPECT_FALSE(null.findNth('a', 1, &i));
    EXPECT_FALSE(null.findLast('a', &i));
    EXPECT_EQ(null.lastIndexOf('a'), INT_MAX);
    EXPECT_EQ(null.count('a'), 0);
    char* begin;
    char* end;
    EXPECT_FALSE(null.findToken(" ", &begin, &end));
    EXPECT_EQ(null.compare("a") < 0, true);
    EXPECT_EQ(null.compare("a", 1) < 0, true);
    EXPECT_NE(null.comparePrefix("a"), 0);
    EXPECT_EQ(null.compareNoCase("a"), -1);
    EXPECT_EQ(null.comparePrefixNoCase("a"), -1);
    EXPECT_FALSE(null.endsWith(BtStr("a")));
    long l = 1;
    int n = 1;
    double d = 1;
    float f = 1;
    bool b = true;
    EXPECT_FALSE(null.toLong(&l));
    EXPECT_FALSE(null.toInt(&n));
    EXPECT_FALSE(null.toHex(&n));
    EXPECT_FALSE(null.toDouble(&d));
    EXPECT_FALSE(null.toFloat(&f));
    EXPECT_FALSE(null.toBool(&b));
    // A failed toBool leaves b at true.
    EXPECT_TRUE(b);
    EXPECT_TRUE(null.right(2).isNull());
    EXPECT_TRUE(null.mid(0).isNull());
    EXPECT_TRUE(null.mid(0, 3).isNull());
    EXPECT_TRUE(null.substr(0, 0).isNull());
    EXPECT_TRUE(null.left(2).isNull());
    EXPECT_TRUE(null.dropRight(1).isNull());
    EXPECT_TRUE(null.without(0, 1).isNull());
    EXPECT_TRUE(null.firstToken(" ").isNull());
    EXPECT_TRUE(null.escapeRegex().isNull());
    EXPECT_EQ(null[0], '\0');

    // Operations that only change or remove characters leave it null.
    BtStr s;
    // Each of these must leave the string null rather than creating an empty text.
    s.makeUnique();
    s.toUpper();
    s.toLower();
    s.setChar(0, 'x');
    s[0] = 'x';
    s.erase(0, 1);
    s.eraseRange(0, 2);
    s.eraseAt(0);
    s.truncate(0);
    s.setLength(0);
    s.removeWhiteSpace();
    s.trimLeft();
    s.trimRight();
    s.removeCommonIndent();
    EXPECT_FALSE(s.replaceFirst("a", "b"));
    EXPECT_EQ(s.replaceAll("a", "b"), 0);
    EXPECT_FALSE(s.removeFirst("a"));
    s.replace(0, 1, "");
    s.insert(0, "");
    s.appendChars(0, 'x');
    EXPECT_TRUE(s.isNull());
    EXPECT_TRUE(s.cutToken(" ").isNull());
    EXPECT_TRUE(s.cutLine().isNull());

    // Operations that add characters start from the empty text.
    BtStr a;
    a.append("x");
    EXPECT_EQ(text(a), "x");
    BtStr c;
    // Inserting at index 3 into the null string still gives "y".
    c.insert(3, "y");
    EXPECT_EQ(text(c), "y");
    BtStr p;
    p.setLength(2);
    EXPECT_EQ(text(p), "  ");
    BtStr r;
    r.replace(0, 0, "z");
    EXPECT_EQ(text(r), "z");
    BtStr q;
    q.prependChars(1, 'q');
    EXPECT_EQ(text(q), "q");
    BtStr w;
    w.appendField("ab", 3);
    EXPECT_EQ(text(w), "ab ");
}

TEST(BtStrTest, EscapeRegexMatchesItselfLiterally) {
    EXPECT_EQ(text(BtStr("a.b(1)").escapeRegex()), "a\\.b\\(1\\)");
    const char* texts[] = {
        "a.b(1)", "x+y$^z*?", "[ab]", "a{2}", "a|b", "back\\slash", "]x[", "(}{)", "plain",
    };
    const char* others[] = {"axb(1)", "xxy", "a", "aa", "a", "backslash", "x", "()", "plai"};
    for (size_t k = 0; k < sizeof texts / sizeof *texts; ++k) {
        // The escaped text between ^ and $ must compile as a POSIX extended expression, match its
        // own text and reject the near miss at the same index. REG_NOSUB is used because only
        // match or no match is needed.
        BtStr pattern = "^" + BtStr(texts[k]).escapeRegex() + "$";
        regex_t re;
        ASSERT_EQ(regcomp(&re, pattern.c_str(), REG_EXTENDED | REG_NOSUB), 0) << pattern.c_str();
        EXPECT_EQ(regexec(&re, texts[k], 0, nullptr, 0), 0) << pattern.c_str();
        EXPECT_EQ(regexec(&re, others[k], 0, nullptr, 0), REG_NOMATCH) << pattern.c_str();
        regfree(&re);
    }
}

TEST(BtStrTest, RepBufferOperations) {
    // A bare record has refCount 0. grow(2) raises the size from 4 to 6 and keeps a terminator in
    // the last byte.
    BtStrRep rep("abc");
    EXPECT_EQ(rep.size(), 4);
    EXPECT_EQ(rep.length(), 3);
    EXPECT_EQ(rep.refCount(), 0);
    rep.grow(2);
    EXPECT_EQ(rep.size(), 6);
    EXPECT_EQ(rep.data()[5], '\0');
    EXPECT_EQ(std::string(rep.data(), 3), "abc");
    rep.setLength(1);
    EXPECT_STREQ(rep.data(), "a");
    rep = "xyz";
    EXPECT_STREQ(rep.data(), "xyz");
    // With a length, set copies 2 characters plus the terminator, giving size 3.
    rep.set("hello", 2);
    EXPECT_STREQ(rep.data(), "he");
    EXPECT_EQ(rep.size(), 3);
    rep.clear();
    EXPECT_EQ(rep.data(), nullptr);
    EXPECT_EQ(rep.size(), 0);
    // A short source stops the bounded copy.
    BtStr shortSource("ab", 5);
    EXPECT_EQ(shortSource.length(), 2);
}

}  // namespace
