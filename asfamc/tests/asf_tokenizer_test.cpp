// The tokenizer of ASF and AMC text: token kinds, sections, line counting and prefixes.
#include "asfamc/asf_tokenizer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "asfamc/tests/asf_test_util.h"
#include "toolkit/comp_stream.h"
#include "toolkit/message_list.h"

namespace {

using K = BaASFTokenKind;

// Tokens of a text until the end, as "kind:text" ("LE" line end, "SE" section end).
std::vector<std::string> tokens(const std::string& text, bool slash = false, int size = 1025) {
    std::istringstream in(text);
    BaASFTokenizer tok(in);
    tok.slashTokens = slash;
    std::vector<std::string> out;
    std::vector<char> buf(static_cast<size_t>(size));
    for (int guard = 0; guard < 100; ++guard) {
        K k = tok.readToken(buf.data(), size);
        if (k == K::End) break;
        if (k == K::LineEnd)
            out.push_back("LE");
        else if (k == K::SectionEnd)
            out.push_back("SE");
        else
            out.push_back(buf.data());
    }
    return out;
}

using Tokens = std::vector<std::string>;

class Tokenizer : public asftest::AsfTest {};

TEST_F(Tokenizer, ExampleOfFourLines) {
    EXPECT_EQ(tokens(":version 1.1\n:name foo # remark\n:units\n  mass 1.0\n"),
              (Tokens{":version", "1.1", "LE", "SE", ":name", "foo", "LE", "SE", ":units", "LE", "mass", "1.0", "LE"}));
}

// A caller may tell the two special tokens by their text alone: each compares equal to its
// global exactly when the kind says it is that token.
TEST_F(Tokenizer, SpecialTokensCompareEqualToTheirTexts) {
    std::istringstream in(":version 1.1\n:name foo # remark\n:units\n  mass 1.0\n");
    BaASFTokenizer tok(in);
    char buf[64];
    Tokens byText;
    for (K k = tok.readToken(buf, sizeof buf); k != K::End; k = tok.readToken(buf, sizeof buf)) {
        BtStr text(buf);
        EXPECT_EQ(text == BaASFLineEndToken, k == K::LineEnd) << buf;
        EXPECT_EQ(text == BaASFSectionEndToken, k == K::SectionEnd) << buf;
        byText.push_back(text == BaASFLineEndToken ? "LE" : text == BaASFSectionEndToken ? "SE" : buf);
    }
    EXPECT_EQ(byText,
              (Tokens{":version", "1.1", "LE", "SE", ":name", "foo", "LE", "SE", ":units", "LE", "mass", "1.0", "LE"}));
}

// Copied while the program starts, before any test runs.
const BtStr sectionEndTextAtStartUp = BaASFSectionEndToken;
const BtStr lineEndTextAtStartUp = BaASFLineEndToken;

TEST_F(Tokenizer, SpecialTokenTextsAreBuiltBeforeStartUpReadsThem) {
    EXPECT_STREQ(sectionEndTextAtStartUp.c_str(), "\x01");
    EXPECT_STREQ(lineEndTextAtStartUp.c_str(), "\n");
}

TEST_F(Tokenizer, EdgeCases) {
    struct Case {
        const char* text;
        Tokens expected;
    } cases[] = {
        {"ab<cd>ef", {"ab", "<", "cd", ">", "ef"}},
        {"ab#cd ef\nx", {"ab", "LE", "x"}},
        {"a\n\n# comment\n   \nb", {"a", "LE", "b"}},
        {"\n\n  a", {"a"}},
        {"(1, 2,3)", {"1", "2", "3"}},
        {"a b:c\n  :k x\n:l\n", {"a", "b:c", "LE", ":k", "x", "LE", "SE", ":l", "LE"}},
        // Vertical tab and form feed are blanks.
        {"a\v\fb\f\n\vc", {"a", "b", "LE", "c"}},
        // A control byte is data, never a section end.
        {"\x01 x", {"\x01", "x"}},
        // Quotes close at a quote after an even number of backslashes.
        {"\"a\\\"b\" c", {"\"a\\\"b\"", "c"}},
        {"\"a\\\\\" c", {"\"a\\\\\"", "c"}},
        {"\"open\nx", {"\"open", "LE", "x"}},
        {"x \"open", {"x", "\"open", "LE"}},
        {"a\r\nb\r\n", {"a", "LE", "b", "LE"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.expected) << c.text;
}

TEST_F(Tokenizer, SlashTokensSplitUnitWords) {
    EXPECT_EQ(tokens("mm*10 cm / 2", true), (Tokens{"mm", "*", "10", "cm", "/", "2"}));
    EXPECT_EQ(tokens("mm*10", false), (Tokens{"mm*10"}));
}

TEST_F(Tokenizer, TooLongTokenIsAnErrorNotTwoTokens) {
    asftest::Posted p;
    EXPECT_EQ(tokens("x\nabcdefgh tail", false, 5), (Tokens{"x", "LE"}));
    EXPECT_EQ(p.texts(), (std::vector<std::string>{"Line 2:  Token longer than 4 characters."}));
    asftest::Posted q;
    EXPECT_EQ(tokens("\"abcdefgh\"", false, 5), Tokens{});
    EXPECT_EQ(q.texts().size(), 1u);
    EXPECT_EQ(tokens("abcd", false, 5), (Tokens{"abcd"}));
}

// A buffer of one byte holds only the terminator: no token but the end of the input fits,
// and none may write past it. Each case reads `before` tokens with a large buffer first.
TEST_F(Tokenizer, OneByteBufferIsNeverOverrun) {
    struct Case {
        const char* what;
        const char* text;
        bool slash;
        int before;
        bool fits;  // the token is the empty one at the end of the input
    } cases[] = {
        {"word", "abc", false, 0, false},
        {"angle bracket", "<", false, 0, false},
        {"quoted string", "\"q\"", false, 0, false},
        {"quote closed by its line end", "\"\nx", false, 0, false},
        {"slash operator", "/ 2", true, 0, false},
        {"star operator", "* 2", true, 0, false},
        {"line end", "a\nb", false, 1, false},
        {"section end", ":a\n:b", false, 2, false},
        {"end of input", "a", false, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        asftest::Posted p;
        std::istringstream in(c.text);
        BaASFTokenizer tok(in);
        tok.slashTokens = c.slash;
        char big[64];
        for (int i = 0; i < c.before; ++i) ASSERT_NE(tok.readToken(big, sizeof big), K::End);
        char small[2] = {'?', '!'};
        EXPECT_EQ(tok.readToken(small, 1), K::End);
        EXPECT_EQ(small[0], 0);
        EXPECT_EQ(small[1], '!');
        EXPECT_EQ(p.texts(), c.fits ? std::vector<std::string>{}
                                    : std::vector<std::string>{"Line " + std::to_string(tok.line) +
                                                               ":  Token longer than 0 characters."});
        // After an overflow the tokenizer stays at its end and posts nothing more; a buffer
        // of no bytes at all is not touched.
        char none[1] = {'!'};
        if (!c.fits) {
            EXPECT_EQ(tok.readToken(none, 0), K::End);
        }
        EXPECT_EQ(tok.readToken(small, 1), K::End);
        EXPECT_EQ(small[1], '!');
        EXPECT_EQ(none[0], '!');
        EXPECT_EQ(p.texts().size(), c.fits ? 0u : 1u);
    }
}

TEST_F(Tokenizer, LinePrefixNamesTheLineOfTheToken) {
    std::istringstream in("a\n\n\n\n\n\nseven x\n");
    BaASFTokenizer tok(in);
    char buf[64];
    do tok.readToken(buf, sizeof buf);
    while (std::string(buf) != "seven");
    BtError("Something.");
    tok.prefixError(0);
    BtWarning("Careful.");
    tok.prefixWarning(-1);
    tok.noLinePrefix = true;
    BtError("Plain.");
    tok.prefixError(0);
    asftest::Posted none;
    std::vector<std::string> all;
    for (BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) all.insert(all.begin(), m->text().c_str());
    EXPECT_EQ(all, (std::vector<std::string>{"Line 7:  Something.", "Line 6:  Careful.", "Plain."}));
    EXPECT_TRUE(BtGlobalMessages.hasWarning() == false);
}

TEST_F(Tokenizer, RestOfLine) {
    std::istringstream in("\n  text # cut\n:key\n");
    BaASFTokenizer tok(in);
    BtStr text("old");
    EXPECT_TRUE(tok.readRestOfLine(text, true));
    EXPECT_STREQ(text.c_str(), "");
    EXPECT_EQ(tok.line, 2);
    EXPECT_TRUE(tok.readRestOfLine(text, false));
    EXPECT_STREQ(text.c_str(), "  text");
    char buf[64];
    // Nothing handed out yet, so the put-back line end gives no token of its own.
    EXPECT_EQ(tok.readToken(buf, sizeof buf), K::Word);
    EXPECT_STREQ(buf, ":key");
    EXPECT_EQ(tok.line, 3);
    std::istringstream keyword(":k\n");
    BaASFTokenizer tok2(keyword);
    EXPECT_FALSE(tok2.readRestOfLine(text, true));
    EXPECT_STREQ(text.c_str(), "  text");
}

TEST_F(Tokenizer, EndOfInputRepeats) {
    std::istringstream in("a");
    BaASFTokenizer tok(in);
    char buf[8];
    EXPECT_EQ(tok.readToken(buf, sizeof buf), K::Word);
    EXPECT_TRUE(tok.atEnd());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tok.readToken(buf, sizeof buf), K::End);
        EXPECT_STREQ(buf, "");
    }
}

// A stream its caller failed is the end of the input: the tokenizer hands out the end
// token and reads nothing more of it, whether it failed before the first token or between
// two, and readRestOfLine finds no line.
TEST_F(Tokenizer, AStreamItsCallerFailedIsTheEnd) {
    for (int before : {0, 1, 2}) {
        SCOPED_TRACE(before);
        std::istringstream in("a b\nc d\n");
        BaASFTokenizer tok(in);
        char buf[8];
        for (int i = 0; i < before; ++i) EXPECT_EQ(tok.readToken(buf, sizeof buf), K::Word);
        in.setstate(std::ios_base::failbit);
        const std::streampos at = in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
        EXPECT_EQ(tok.readToken(buf, sizeof buf), K::End);
        EXPECT_STREQ(buf, "");
        EXPECT_EQ(tok.readTokenSkipLineEnds(buf, sizeof buf), K::End);
        BtStr rest;
        EXPECT_FALSE(tok.readRestOfLine(rest, true));
        EXPECT_TRUE(tok.atEnd());
        EXPECT_EQ(in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in), at);  // nothing taken
    }
}

}  // namespace

namespace {

// What a reader that goes on with the stream itself reads after `count` tokens (and, with
// restOfLine, one readRestOfLine that leaves its line end): every character that the
// tokenizer looked at without taking it is back in the stream.
std::string tokenizerRestAfter(std::istream& in, int count, bool restOfLine = false) {
    {
        BaASFTokenizer tok(in);
        char buf[64];
        for (int i = 0; i < count; ++i) tok.readToken(buf, sizeof buf);
        if (restOfLine) {
            BtStr text;
            tok.readRestOfLine(text, false);
        }
    }
    in.clear(in.rdstate() & ~std::ios_base::failbit);
    std::string rest;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) rest.push_back(static_cast<char>(c));
    return rest;
}

}  // namespace

TEST_F(Tokenizer, LookAheadStaysInTheStream) {
    {
        // The four tokens ":a", "x", line end and section end leave the next keyword line whole.
        std::istringstream in(":a x\n:b y\n");
        BaASFTokenizer tok(in);
        char buf[64];
        EXPECT_EQ(tok.readToken(buf, sizeof buf), K::Word);
        EXPECT_EQ(tok.readToken(buf, sizeof buf), K::Word);
        EXPECT_EQ(tok.readToken(buf, sizeof buf), K::LineEnd);
        EXPECT_EQ(tok.readToken(buf, sizeof buf), K::SectionEnd);
        std::string line;
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, ":b y");
    }
    struct Case {
        const char* text;
        int tokens;
        bool restOfLine;
        const char* rest;
    } cases[] = {
        {":a x\n:b y\n", 4, false, ":b y\n"},
        {":a x\n   :b y\n", 4, false, ":b y\n"},
        {"ab<cd", 1, false, "<cd"},
        {"ab#c\nd", 1, false, "#c\nd"},
        {"a \"q\"\nb\n", 2, false, "\nb\n"},
        {"a \"open\nb\n", 2, false, "\nb\n"},
        {"free text\nnext\n", 0, true, "\nnext\n"},
        {"a\n", 1, false, "\n"},
        // A line end that the input never held is not put into the stream.
        {"a \"open", 2, false, ""},
        {"last", 0, true, ""},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        EXPECT_EQ(tokenizerRestAfter(in, c.tokens, c.restOfLine), c.rest) << c.text;
    }
}

// The line end owed at the end of the input is still handed out as a token, once.
TEST_F(Tokenizer, LineEndOwedAtTheEndOfTheInput) {
    EXPECT_EQ(tokens("a \"open"), (Tokens{"a", "\"open", "LE"}));
    EXPECT_EQ(tokens("a \"q\""), (Tokens{"a", "\"q\""}));
    std::istringstream in("x last");
    BaASFTokenizer tok(in);
    char buf[16];
    EXPECT_EQ(tok.readToken(buf, sizeof buf), K::Word);
    BtStr text;
    ASSERT_TRUE(tok.readRestOfLine(text, false));
    EXPECT_STREQ(text.c_str(), " last");
    EXPECT_FALSE(tok.atEnd());
    // Read as the last line's end, and then again as text: an empty rest of line.
    ASSERT_TRUE(tok.readRestOfLine(text, false));
    EXPECT_STREQ(text.c_str(), "");
    EXPECT_FALSE(in.bad());
    EXPECT_EQ(tok.readToken(buf, sizeof buf), K::LineEnd);
    EXPECT_EQ(tok.line, 2);
    EXPECT_EQ(tok.readToken(buf, sizeof buf), K::End);
    EXPECT_TRUE(tok.atEnd());
}

// A stream that cannot seek (a pipe that a decompressor fills) gives the look-ahead back
// all the same.
TEST_F(Tokenizer, LookAheadStaysInAPipe) {
    asftest::Scratch dir;
    const std::string path = dir.path("keywords.txt.gz");
    {
        BtMessageList list;
        BtCompOFStream out;
        out.open(path.c_str(), list);
        out << ":a x\n:b y\n";
        ASSERT_TRUE(out.close());
    }
    BtMessageList list;
    BtCompIFStream in;
    in.open(path.c_str(), list);
    ASSERT_TRUE(in.is_open());
    ASSERT_TRUE(in.isCompressed());
    BaASFTokenizer tok(in);
    char buf[64];
    for (int i = 0; i < 4; ++i) tok.readToken(buf, sizeof buf);
    EXPECT_EQ(tok.kind(), K::SectionEnd);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, ":b y");
    in.close();
}
