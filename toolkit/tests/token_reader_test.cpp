/*
 * Checks the readers that take items from the front of a BtStr: what each read returns, what is
 * left of the input, what it stores on success and on failure, and whether its messages go to the
 * caller's list or to the global BtGlobalMessages. Two tests are table-driven through Case and
 * runCases. runCases clears the global list around every row, and the fixture clears it in SetUp
 * and TearDown so that messages never carry from one test to the next. The other tests cover
 * number ranges, points and point lists, identifiers, colours, timecode rates, quoted text, input
 * used as output, skipping comments, option words and buffer sharing.
 */
#include "toolkit/token_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/linked_list.h"
#include "toolkit/message_list.h"
#include "toolkit/point.h"

namespace {

// Messages of a list, oldest first.
std::vector<std::string> texts(const BtMessageList& list) {
    // head() is the newest message and older() walks back, so inserting each text at the front
    // gives oldest first. An empty list gives an empty vector.
    std::vector<std::string> out;
    for (BtMessage* m = list.head(); m; m = m->older()) out.insert(out.begin(), m->text().c_str());
    return out;
}

using Strings = std::vector<std::string>;

class TokenReaderTest : public ::testing::Test {
protected:
    // BtGlobalMessages is shared by every test, so it is emptied on both sides of each test.
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
    // Per-test list for the readers that take a message list; tests that pass it can check it
    // apart from the global list.
    BtMessageList list;
};

// One read of a table: the input, whether it succeeds, what stays of the input, and the
// messages on the given list and on the global list.
struct Case {
    const char* name;
    const char* input;
    // Wraps one reader call so that readers with different signatures share one table; it gets the
    // row's input and a fresh list.
    std::function<bool(BtStr&, BtMessageList&)> read;
    bool ok;
    const char* rest;  // nullptr: the input must be the null string afterwards
    // Expected texts, oldest first, as texts() returns them.
    Strings onList;
    Strings onGlobal;
};

// Each row gets its own input and list, so only the outputs captured by the row's lambda carry
// state from row to row.
void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied per row so that onGlobal holds only what this row posted.
        BtGlobalMessages.clear();
        BtMessageList list;
        BtStr input(c.input);
        EXPECT_EQ(c.read(input, list), c.ok);
        // A null string and an empty one differ here: "token none" expects null, while "int only
        // blanks" expects "".
        if (c.rest)
            EXPECT_STREQ(input.c_str(), c.rest);
        else
            EXPECT_TRUE(input.isNull());
        EXPECT_EQ(texts(list), c.onList);
        EXPECT_EQ(texts(BtGlobalMessages), c.onGlobal);
    }
    // Leaves the global list empty for any checks the calling test makes afterwards.
    BtGlobalMessages.clear();
}

TEST_F(TokenReaderTest, ReadersConsumeTheItemOrNothingButWhiteSpace) {
    int i = 0;
    long l = 0;
    double d = 0;
    float f = 0;
    int b = -1;
    BtStr s;
    // The lambdas capture the outputs by reference, so rows that share a reader also share its
    // output variable.
    auto readInt = [&](BtStr& in, BtMessageList& ml) { return BtStrReadInt(in, &i, ml); };
    auto readDouble = [&](BtStr& in, BtMessageList& ml) { return BtStrReadDouble(in, &d, true, ml); };
    auto readFloat = [&](BtStr& in, BtMessageList& ml) { return BtStrReadFloat(in, &f, ml); };
    auto expectBrace = [&](BtStr& in, BtMessageList& ml) { return BtStrExpectWord(in, "{", ml); };
    auto token = [&](BtStr& in, BtMessageList& ml) { return BtStrReadToken(in, " ", s, ml); };
    // BtStrReadBool and BtStrReadUpToChar take no list, so their messages are expected on the
    // global list.
    auto boolean = [&](BtStr& in, BtMessageList&) { return BtStrReadBool(in, &b); };
    auto upToColon = [&](BtStr& in, BtMessageList&) { return BtStrReadUpToChar(in, ':', s); };
    // Across the rows, a failed read still removes the white space in front of the item ("int only
    // blanks" leaves ""), and a read stops where the item stops, leaving the rest ("12abc" leaves
    // "abc").
    std::vector<Case> cases = {
        {"int", "  42 word", readInt, true, " word", {}, {}},
        {"int not a number", "x42", readInt, false, "x42", {"Invalid integer value."}, {}},
        {"int only blanks", "   ", readInt, false, "", {"Invalid integer value."}, {}},
        {"int stops at letters", "12abc", readInt, true, "abc", {}, {}},
        {"int with plus sign", "+7,", readInt, true, ",", {}, {}},
        {"long",
         " -9000000000 ",
         [&](BtStr& in, BtMessageList& ml) { return BtStrReadLong(in, &l, ml); },
         true,
         " ",
         {},
         {}},
        {"double", " 1.5e rest", readDouble, true, "e rest", {}, {}},
        {"double empty", "", readDouble, false, "", {"No value given."}, {}},
        {"double infinite", "1e999", readDouble, false, "1e999", {"Invalid floating point value."}, {}},
        {"double nan", " nan", readDouble, false, "nan", {"Invalid floating point value."}, {}},
        {"double nothing converts", "abc", readDouble, false, "abc", {"Invalid floating point value."}, {}},
        {"double hexadecimal", "0x10 z", readDouble, true, " z", {}, {}},
        {"double plus sign", "+2.5", readDouble, true, "", {}, {}},
        {"double underflow is zero", "1e-400 z", readDouble, true, " z", {}, {}},
        {"double without report",
         "",
         [&](BtStr& in, BtMessageList& ml) { return BtStrReadDouble(in, &d, false, ml); },
         false,
         "",
         {},
         {}},
        {"float", "\t-0.25\n", readFloat, true, "\n", {}, {}},
        {"float bad", " q", readFloat, false, "q", {"Invalid floating point value."}, {}},
        {"expect word", " { a", expectBrace, true, " a", {}, {}},
        {"expect word missing", "a {", expectBrace, false, "a {", {"'{' expected."}, {}},
        {"expect word is a prefix test",
         "ENDING",
         [](BtStr& in, BtMessageList& ml) { return BtStrExpectWord(in, "END", ml); },
         true,
         "ING",
         {},
         {}},
        {"token", "a b", token, true, "b", {}, {}},
        {"token none", "  ", token, false, nullptr, {"Expecting token."}, {}},
        {"bool yes", "yes,", boolean, true, ",", {}, {}},
        {"bool maybe", " maybe", boolean, false, "maybe", {}, {"Invalid boolean value."}},
        {"bool punctuation", ",", boolean, false, ",", {}, {"Invalid boolean value."}},
        {"up to char", "tag: value", upToColon, true, ": value", {}, {}},
        {"up to char first", ":x", upToColon, true, ":x", {}, {}},
        {"up to char missing", "abc", upToColon, false, "abc", {}, {"':' expected."}},
    };
    // Runs every row in order; SCOPED_TRACE names the failing row.
    runCases(cases);
}

TEST_F(TokenReaderTest, NumberValuesAndWhatIsStoredOnFailure) {
    BtStr in("  42 word");
    int i = 0;
    // This overload takes no list; on failure its message goes to BtGlobalMessages.
    ASSERT_TRUE(BtStrReadInt(in, &i));
    EXPECT_EQ(i, 42);

    in = "x";
    i = 7;
    EXPECT_FALSE(BtStrReadInt(in, &i));
    EXPECT_EQ(i, 7);  // int: stored only on success
    {
        // Beyond int: refused, and the white space alone is removed.
        BtStr wide("  4294967296 x");
        EXPECT_FALSE(BtStrReadInt(wide, &i));
        EXPECT_EQ(i, 7);
        EXPECT_STREQ(wide.c_str(), "4294967296 x");
    }
    long l = 7;
    EXPECT_FALSE(BtStrReadLong(in, &l));
    EXPECT_EQ(l, 0);  // long: stored also on failure

    double d = 0;
    in = "1e999";
    EXPECT_FALSE(BtStrReadDouble(in, &d));
    // 1e999 overflows to infinity, which is written to d before the read refuses it.
    EXPECT_TRUE(std::isinf(d));  // stored, then refused
    in = "0x10";
    ASSERT_TRUE(BtStrReadDouble(in, &d));
    // A 0x prefix is read as hexadecimal by the double reader: 0x10 is 16.
    EXPECT_EQ(d, 16.0);

    float f = 3;
    in = "1e999";
    EXPECT_FALSE(BtStrReadFloat(in, &f));
    EXPECT_EQ(f, 3.0f);
    in = "0.1";
    // The overload that takes the float by reference.
    ASSERT_TRUE(BtStrReadFloat(in, f));
    EXPECT_EQ(f, 0.1f);
    // Finite as a double, infinite as the float it is stored in: refused, nothing stored,
    // and like every failed read it removes only the white space before the number.
    for (const char* text : {"1e39 x", " -1e39 x", "\t3.5e38 x"}) {
        BtGlobalMessages.clear();
        in = text;
        EXPECT_FALSE(BtStrReadFloat(in, &f)) << text;
        EXPECT_EQ(f, 0.1f) << text;
        EXPECT_EQ(texts(BtGlobalMessages).back(), "Invalid floating point value.") << text;
        BtStr whole(text);
        whole.trimLeft();
        // After a failure the input equals the text with only its leading white space removed.
        EXPECT_EQ(in, whole) << text;
    }
    in = "3.4e38";
    ASSERT_TRUE(BtStrReadFloat(in, f));
    EXPECT_TRUE(std::isfinite(f));

    in = "99999999999999999999 x";
    ASSERT_TRUE(BtStrReadLong(in, &l));  // strtol clamps, unreported
    EXPECT_EQ(l, LONG_MAX);
    EXPECT_STREQ(in.c_str(), " x");

    unsigned long u = 0;
    in = "0x1F";
    // A 0x prefix reads as hexadecimal and a leading 0 as octal: 0x1F is 31 and 017 is 15.
    ASSERT_TRUE(BtStrReadUnsigned(in, &u));
    EXPECT_EQ(u, 31u);
    in = " 017";
    ASSERT_TRUE(BtStrReadUnsigned(in, &u));
    EXPECT_EQ(u, 15u);
    unsigned int ui = 5;
    in = "z";
    // On failure the reference overload leaves ui at 5 and posts its message globally.
    EXPECT_FALSE(BtStrReadUnsigned(in, ui));
    EXPECT_EQ(ui, 5u);
    EXPECT_EQ(texts(BtGlobalMessages).back(), "Invalid integer value.");

    // The 32-bit form takes what fits and refuses the rest instead of cutting it.
    struct Case {
        const char* text;
        bool ok;
        unsigned int value;
        const char* rest;
    } cases[] = {
        {" 4294967295 x", true, 4294967295u, " x"},
        {"0xFFFFFFFF", true, 4294967295u, ""},
        {"-1", true, 4294967295u, ""},
        {"-4294967295", true, 1u, ""},
        {" 4294967296 x", false, 5u, "4294967296 x"},
        {"0x100000000", false, 5u, "0x100000000"},
        {"-4294967297", false, 5u, "-4294967297"},
        {"99999999999999999999999", false, 5u, "99999999999999999999999"},
    };
    // Negative values within 32 bits wrap modulo 2^32: -1 gives 4294967295 and -4294967295 gives
    // 1. Rows that are refused leave ui at 5 and remove only leading blanks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BtGlobalMessages.clear();
        in = c.text;
        ui = 5;
        EXPECT_EQ(BtStrReadUnsigned(in, ui), c.ok);
        EXPECT_EQ(ui, c.value);
        EXPECT_STREQ(in.c_str(), c.rest);
        // Only refused rows post a message, and exactly one.
        EXPECT_EQ(texts(BtGlobalMessages), c.ok ? Strings{} : Strings{"Integer value out of range."});
    }
}

TEST_F(TokenReaderTest, PointsReportTheFailingComponent) {
    BtStr in("1 2 x");
    BtPoint p(9, 9, 9);
    // The float error goes to the given list, and the name of the failing component to the global
    // list.
    EXPECT_FALSE(BtStrReadPoint(in, &p, list));
    EXPECT_EQ(texts(list), Strings{"Invalid floating point value."});
    EXPECT_EQ(texts(BtGlobalMessages), Strings{"Invalid Z component"});
    // "1 2" was read for X and Y; the failed Z read removed only the blank before "x".
    EXPECT_STREQ(in.c_str(), "x");
    // Nothing is stored in p unless all three components are read.
    EXPECT_EQ(p, BtPoint(9, 9, 9));

    BtGlobalMessages.clear();
    in = " a";
    // Without a list, both messages go to the global list, the float error first.
    EXPECT_FALSE(BtStrReadPoint(in, p));
    EXPECT_EQ(texts(BtGlobalMessages), (Strings{"Invalid floating point value.", "Invalid X component"}));

    in = "1 -2.5 3e1 rest";
    ASSERT_TRUE(BtStrReadPoint(in, p));
    EXPECT_EQ(p, BtPoint(1, -2.5f, 30));
    EXPECT_STREQ(in.c_str(), " rest");
}

// Points are appended to the list that is passed in; a failure keeps the points read before it.
TEST_F(TokenReaderTest, PointListStopsAtTheFirstBadPoint) {
    BtDoubleLinkedList points;
    BtStr in("1 2 3  4 5 6 ");
    EXPECT_TRUE(BtStrReadPointList(in, points));
    // The trailing blank after the last point does not count as a bad point.
    ASSERT_EQ(points.count, 2);
    EXPECT_EQ(*static_cast<BtPoint*>(points[1]), BtPoint(4, 5, 6));

    in = "7 8 9 1 y";
    EXPECT_FALSE(BtStrReadPointList(in, points));
    // "7 8 9" was appended before "1 y" failed on its Y component.
    EXPECT_EQ(points.count, 3);
    EXPECT_EQ(texts(BtGlobalMessages).back(), "Invalid Y component");
    // The payloads are deleted here as BtPoint objects, each after its node is taken off the
    // front.
    for (BtDLListNode* n = points.firstNode(); n; n = points.firstNode())
        delete static_cast<BtPoint*>(points.remove(n));
}

TEST_F(TokenReaderTest, Identifiers) {
    BtStr in("_x1-y");
    // An identifier runs over letters, digits and '_', so '-' ends it after three characters.
    EXPECT_EQ(BtStrIdentifierLength(in), 3);
    EXPECT_EQ(BtStrIdentifierLength(BtStr(" x")), 0);  // no skip
    EXPECT_EQ(BtStrReadIdentifier(in, list), BtStr("_x1"));
    EXPECT_STREQ(in.c_str(), "-y");

    in = " 1x";
    // The leading blank is skipped, but a digit cannot start an identifier, so the result is null
    // and "1x" stays.
    EXPECT_TRUE(BtStrReadIdentifier(in, list).isNull());
    EXPECT_STREQ(in.c_str(), "1x");
    in = "  ";
    EXPECT_TRUE(BtStrReadIdentifier(in, list).isNull());
    // The "1x" read and the blank-only read each posted one message to the list.
    EXPECT_EQ(texts(list), (Strings{"Invalid identifier.", "Expecting identifier."}));
}

TEST_F(TokenReaderTest, ColoursAndTimecodeRates) {
    int colour = 0;
    BtStr in(" #FF8000 next");
    ASSERT_TRUE(BtStrReadColor(in, &colour));
    // The '#' form is read as hexadecimal: FF8000 is 0xFF8000.
    EXPECT_EQ(colour, 0xFF8000);
    EXPECT_STREQ(in.c_str(), " next");
    in = "0x1a";
    ASSERT_TRUE(BtStrReadColor(in, &colour));
    EXPECT_EQ(colour, 0x1a);
    in = "#12345";
    // Five hex digits are refused, and the input is left untouched.
    EXPECT_FALSE(BtStrReadColor(in, &colour));
    EXPECT_STREQ(in.c_str(), "#12345");
    EXPECT_EQ(texts(BtGlobalMessages), Strings{"Invalid color value."});

    int rate = -1;
    in = "29.97df next";
    ASSERT_TRUE(BtStrReadTimecodeRate(in, &rate, list));
    // Index 4 is the "29.97df" entry of the rate table.
    EXPECT_EQ(rate, 4);
    EXPECT_STREQ(in.c_str(), " next");
    in = "31";
    EXPECT_FALSE(BtStrReadTimecodeRate(in, &rate, list));
    EXPECT_EQ(rate, 11);
    EXPECT_STREQ(in.c_str(), "31");
    in = " ";
    EXPECT_FALSE(BtStrReadTimecodeRate(in, &rate, list));
    // Both failed reads post the same message to the given list.
    EXPECT_EQ(texts(list), (Strings{"Unsupported timecode rate.", "Unsupported timecode rate."}));
}

TEST_F(TokenReaderTest, QuotedTexts) {
    BtStr text;
    BtStr in("  'it\\'s' more");
    // A backslash before the quote character keeps that quote in the text.
    ASSERT_TRUE(BtStrReadSingleQuoted(in, text));
    EXPECT_STREQ(text.c_str(), "it's");
    EXPECT_STREQ(in.c_str(), " more");

    in = "\"a\\\\b \\n \\\"q\\\"\"";
    ASSERT_TRUE(BtStrReadDoubleQuoted(in, text, list));
    EXPECT_STREQ(text.c_str(), "a\\b \\n \"q\"");  // other backslash sequences stay
    EXPECT_STREQ(in.c_str(), "");

    text = "unchanged";
    in = "'abc";
    EXPECT_FALSE(BtStrReadSingleQuoted(in, text));
    // The opening quote is taken even though no closing quote follows, and text is left as it was.
    EXPECT_STREQ(in.c_str(), "abc");
    EXPECT_STREQ(text.c_str(), "unchanged");
    EXPECT_EQ(texts(BtGlobalMessages), Strings{"No closing ''' found."});

    BtGlobalMessages.clear();
    in = "x'a'";
    EXPECT_FALSE(BtStrReadQuoted(in, '\'', text, list));
    // The message goes to the global list even though a list was passed.
    EXPECT_EQ(texts(BtGlobalMessages), Strings{"''' expected."});
    in = "\"ab\\\"";  // the escaped quote does not close
    EXPECT_FALSE(BtStrReadDoubleQuoted(in, text, list));
    EXPECT_EQ(texts(list), Strings{"No closing '\"' found."});
}

// The readers given one string as both input and output answer as with separate strings
// (no message), and the string holds the text read, as BtStrReadToken leaves it.
TEST_F(TokenReaderTest, OutputThatIsTheInput) {
    // Each row passes one BtStr as both input and output, so rest is the text read, not what is
    // left of the input.
    runCases({
        {"quoted", "  'it\\'s' rest", [](BtStr& s, BtMessageList& l) { return BtStrReadQuoted(s, '\'', s, l); },
         true, "it's", {}, {}},
        {"single-quoted", "'a b' c", [](BtStr& s, BtMessageList&) { return BtStrReadSingleQuoted(s, s); }, true,
         "a b", {}, {}},
        {"double-quoted", "\"x \\\"y\\\"\" z",
         [](BtStr& s, BtMessageList& l) { return BtStrReadDoubleQuoted(s, s, l); }, true, "x \"y\"", {}, {}},
        {"empty quoted text", "'' z", [](BtStr& s, BtMessageList&) { return BtStrReadSingleQuoted(s, s); }, true, "",
         {}, {}},
        {"unclosed quote", "'abc", [](BtStr& s, BtMessageList& l) { return BtStrReadQuoted(s, '\'', s, l); }, false,
         "abc", {"No closing ''' found."}, {}},
        {"up to a character", "tag: value", [](BtStr& s, BtMessageList&) { return BtStrReadUpToChar(s, ':', s); },
         true, "tag", {}, {}},
        {"up to a first character", ": value", [](BtStr& s, BtMessageList&) { return BtStrReadUpToChar(s, ':', s); },
         true, "", {}, {}},
        {"up to a missing character", "abc", [](BtStr& s, BtMessageList&) { return BtStrReadUpToChar(s, ':', s); },
         false, "abc", {}, {"':' expected."}},
        {"token", "ab cd", [](BtStr& s, BtMessageList& l) { return BtStrReadToken(s, " ", s, l); }, true, "ab", {},
         {}},
    });
}

// A word that is a piece of the input is compared as a separate copy of it would be.
TEST_F(TokenReaderTest, ExpectingAWordTakenFromTheInput) {
    struct {
        const char* input;
        int at;  // where the word starts in the input
    } cases[] = {{"{ x", 0}, {"   ab", 0}, {"   ab", 3}, {"abab", 2}, {"      long enough to compact ab", 6}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.input);
        BtMessageList ownList, separateList;
        BtStr own(c.input), separate(c.input);
        const std::string word(c.input + c.at);
        // The word points into own's buffer, so the reader must compare it against own while it is
        // taking characters from own.
        const bool ownOk = BtStrExpectWord(own, own.c_str() + c.at, ownList);
        // Both forms must agree on the result, the remaining text and the messages.
        EXPECT_EQ(ownOk, BtStrExpectWord(separate, word.c_str(), separateList));
        EXPECT_STREQ(own.c_str(), separate.c_str());
        EXPECT_EQ(texts(ownList), texts(separateList));
    }
}

TEST_F(TokenReaderTest, SkippingLinesAndComments) {
    BtStr in("  # one\n\t# two\n  x");
    // With the second argument true, comment lines starting with '#' are skipped along with blanks
    // and line ends.
    BtStrSkipBlanksAndComments(in, true);
    EXPECT_STREQ(in.c_str(), "x");

    in = " \n# c\n y";
    BtStrSkipBlanksAndComments(in, true, true);
    EXPECT_STREQ(in.c_str(), "\n# c\n y");  // stops at the kept line end
    // With the second argument false the line end is skipped but the comment is not.
    BtStrSkipBlanksAndComments(in, false);
    EXPECT_STREQ(in.c_str(), "# c\n y");

    in = "first\nsecond";
    BtStrSkipLine(in);
    EXPECT_STREQ(in.c_str(), "second");
    BtStrSkipLine(in);
    // Skipping the last line leaves an empty string, not a null one.
    EXPECT_FALSE(in.isNull());
    EXPECT_STREQ(in.c_str(), "");
}

TEST_F(TokenReaderTest, OptionWords) {
    struct {
        const char* text;
        bool option;
    } cases[] = {{"-x", true}, {"-1.5", false}, {"-", true},     {"x", false},
                 {"", false},  {"-inf", true},  {"-12abc", true}};
    // A dash makes an option word unless a number follows it: "-1.5" is not an option, but "-",
    // "-inf" and "-12abc" are.
    for (auto& c : cases) EXPECT_EQ(BtStrIsOptionWord(BtStr(c.text)), c.option) << c.text;
    // A null string is never an option word.
    EXPECT_FALSE(BtStrIsOptionWord(BtStr()));
}

// Reading a long line item by item moves the string's start only: the text keeps its
// buffer while items are taken from the front.
TEST_F(TokenReaderTest, ReadingFromTheFrontSharesTheBuffer) {
    std::string line;
    // A line of 1000 numbers separated by blanks, read back one by one below.
    for (int k = 0; k < 1000; ++k) line += std::to_string(k) + " ";
    BtStr in(line.c_str());
    BtStr keep(in);  // a second handle keeps the buffer shared
    for (int k = 0; k < 1000; ++k) {
        int v = -1;
        ASSERT_TRUE(BtStrReadInt(in, &v));
        ASSERT_EQ(v, k);
    }
    // Equal reps show that the thousand reads moved only the start of in and never gave it a copy
    // of the text.
    EXPECT_EQ(in.rep(), keep.rep());
}

}  // namespace
