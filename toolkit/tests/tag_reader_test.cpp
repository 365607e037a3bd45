#include "toolkit/tag_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "toolkit/message_list.h"
#include "toolkit/string_stream.h"

namespace {

using Strings = std::vector<std::string>;

std::vector<std::string> globalTexts() {
    std::vector<std::string> out;
    for (BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) out.insert(out.begin(), m->text().c_str());
    return out;
}

// Reads a document the way the format readers do: entry after entry until a call fails
// or leaves the stream at end of file. Entries are written "L tag=value" for a leaf and
// "B tag=value" for a block; a failure adds "! " and the messages it posted.
Strings readAll(const std::string& doc) {
    BtGlobalMessages.clear();
    std::istringstream in(doc);
    Strings out;
    for (int guard = 0; guard < 1000; ++guard) {
        BtStr tag, value;
        bool leaf = false;
        if (!BtReadTag(in, tag, value, &leaf)) {
            for (const std::string& m : globalTexts()) out.push_back("! " + m);
            break;
        }
        if (in.eof()) {
            EXPECT_TRUE(tag.isNull());
            EXPECT_TRUE(value.isNull());
            break;
        }
        out.push_back(std::string(leaf ? "L " : "B ") + tag.c_str() + "=" + value.c_str());
    }
    BtGlobalMessages.clear();
    return out;
}

class TagReaderTest : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

struct Doc {
    const char* name;
    std::string text;
    Strings entries;
};

TEST_F(TagReaderTest, Documents) {
    const std::vector<Doc> docs = {
        {"blank and comment lines only", "\n   \n# c\n  # d\n", {}},
        {"empty input", "", {}},
        {"leaves", "a: 1\n  b :  two words  \nc:\n", {"L a=1", "L b=two words", "L c="}},
        {"leaf splits at the first colon", "t: 10:20:30\n", {"L t=10:20:30"}},
        {"last line without line end", "a: 1\nb: 2", {"L a=1", "L b=2"}},
        {"CR LF line ends", "a: 1\r\n\r\n# c\r\nb {\r\n  x: 1\r\n}\r\nc: 3\r\n", {"L a=1", "B b=x: 1\n", "L c=3"}},
        {"continuation", "t: one \\\n  two\nu: 3\n", {"L t=one \n  two", "L u=3"}},
        {"continuation over several lines", "t: a\\\nb\\\nc\n", {"L t=a\nb\nc"}},
        {"backslash followed by a blank",
         "t: one \\ \n  two\n",
         {"L t=one \\", "! No ':' or '{' following tag 'two'."}},
        {"backslash on the last line", "t: one \\", {"L t=one"}},
        {"backslash on the last line with line end", "t: one \\\n", {"L t=one"}},
        {"continued by an empty last line", "t: one \\\n\n", {"L t=one"}},
        {"colon before brace is a leaf", "t: {\n", {"L t={"}},
        {"comment holding a colon makes a leaf",
         "t { # a: b\n}\n",
         {"L t { # a=b", "! No ':' or '{' following tag '}'."}},
        {"block",
         "blk { # comment\n  a: 1\n\n  # note\n\tb {\n    c: 2\n  }  # end\n}\nnext: 1\n",
         {"B blk=a: 1\n\n\nb {\nc: 2\n}\n", "L next=1"}},
        {"empty block with empty tag", "{\n}\n", {"B ="}},
        {"block text keeps inner comments after an opening brace",
         "b {\n  n { # why\n  }\n}\n",
         {"B b=n { # why\n}\n"}},
        {"a leaf whose value is a brace opens a level",
         "b {\n  x: {\n}\n",
         {"! Hit end of file without reading '}' for tag b"}},
        {"so the block needs one more closing line", "b {\n  x: {\n  }\n}\n", {"B b=x: {\n}\n"}},
        {"brace inside a line does not nest", "b {\n  a { b\n  c }\n}\n", {"B b=a { b\nc }\n"}},
        {"final closing line without line end", "a: 1\nb {\n  x: 1\n}", {"L a=1", "B b=x: 1\n"}},
        {"final closing line with blanks and no line end", "b {\n}   ", {"B b="}},
        {"backslash line end inside a block copies the next line as it is",
         "b {\n  x: 1 \\\n   { # not a level\n  y: 2\n}\n",
         {"B b=x: 1 \\\n   { # not a level\ny: 2\n"}},
        {"backslash CR LF inside a block keeps the CR", "b {\r\n  x: 1 \\\r\n    y\r\n}\r\n", {"B b=x: 1 \\\r\ny\n"}},
        {"lone CR inside a block", "b {\n  a\rb\n}\n", {"B b=ab\n"}},
        {"trailing characters after the opening brace", "t { x\n", {"! Invalid characters trailing '{' for 't'."}},
        {"trailing characters after a closing brace",
         "t {\n  a: 1\n  } x\n}\n",
         {"! Invalid character ('x') trailing '}' for 't'."}},
        {"closing brace with a comment", "t {\n} # done\nu: 1\n", {"B t=", "L u=1"}},
        {"end of input inside a block", "t {\n  a: 1\n", {"! Hit end of file without reading '}' for tag t"}},
        {"end of input inside a nested block",
         "t {\n  u {\n  }\n",
         {"! Hit end of file without reading '}' for tag t"}},
        {"neither colon nor brace", "  just words  \n", {"! No ':' or '{' following tag 'just words'."}},
        {"line with percent signs is no format", "50% %s %n\n", {"! No ':' or '{' following tag '50% %s %n'."}},
        {"a junk line is quoted briefly",
         std::string(5000, 'j') + "\n",
         {"! No ':' or '{' following tag '" + std::string(80, 'j') + "...'."}},
        {"a huge tag without its closing brace is quoted briefly",
         std::string(500, 't') + " {\n",
         {"! Hit end of file without reading '}' for tag " + std::string(80, 't') + "..."}},
        {"byte 0xFF in a leaf",
         "t: a\xff"
         "b\n",
         {"L t=a\xff"
          "b"}},
        {"byte 0xFF in a block", "t {\n  \xff\n  a\xff: 1\n}\nu: 2\n", {"B t=\xff\na\xff: 1\n", "L u=2"}},
        {"byte 0xFF after a closing brace", "t {\n}\xff\n", {"! Invalid character ('\xff') trailing '}' for 't'."}},
        {"NUL bytes are dropped", std::string("t: a\0b\nu {\n  c\0d\n}\n", 19), {"L t=ab", "B u=cd\n"}},
    };
    for (const Doc& d : docs) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(readAll(d.text), d.entries);
    }
}

// Lines longer than the pieces that the readers take at a time: the 79-character pieces of
// the block scan and the line reader's own.
TEST_F(TagReaderTest, LongLines) {
    std::string word(5000, 'w');
    std::string longLeaf = "k: " + word + "\\\r\n" + word + "\r\n";
    EXPECT_EQ(readAll(longLeaf), Strings{"L k=" + word + "\n" + word});

    for (size_t n : {77u, 78u, 79u, 80u, 81u, 158u, 159u, 160u}) {
        SCOPED_TRACE(n);
        std::string line(n, 'x');
        std::string doc = "b {\r\n" + line + "\r\n  " + line + "{\r\n}\r\n}" + std::string(n, ' ') + "\r\nz: 1\r\n";
        EXPECT_EQ(readAll(doc), (Strings{"B b=" + line + "\n" + line + "{\n}\n", "L z=1"}));
        // A line of exactly one piece whose CR ends the piece.
        std::string crAtEnd = "c: " + std::string(n, 'y') + "\\\r\n" + "more\r\n";
        EXPECT_EQ(readAll(crAtEnd), Strings{"L c=" + std::string(n, 'y') + "\nmore"});
    }
}

// The stream is left at the line after each entry, so that other reads may follow.
TEST_F(TagReaderTest, StreamStandsAfterTheEntry) {
    std::istringstream in("b {\n  x: 1\n} # end\nrest of line\n");
    BtStr tag, value;
    ASSERT_TRUE(BtReadTag(in, tag, value, nullptr));
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "rest of line");
}

// End of input before an entry: true, outputs untouched, stream failed at end of file; the
// leaf flag is cleared once a blank or comment line was read.
TEST_F(TagReaderTest, EndOfInput) {
    BtStr tag("t"), value("v");
    bool leaf = true;
    std::istringstream empty("");
    EXPECT_TRUE(BtReadTag(empty, tag, value, &leaf));
    EXPECT_TRUE(empty.eof() && empty.fail());
    EXPECT_TRUE(leaf);
    EXPECT_EQ(tag, BtStr("t"));
    EXPECT_EQ(value, BtStr("v"));

    std::istringstream comments("# only\n\n");
    EXPECT_TRUE(BtReadTag(comments, tag, value, &leaf));
    EXPECT_FALSE(leaf);
    EXPECT_TRUE(comments.eof() && comments.fail());
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// A failed block read leaves the value as it was and fills the tag.
TEST_F(TagReaderTest, FailedBlockKeepsValue) {
    std::istringstream in("blk {\n  a: 1\n");
    BtStr tag, value("old");
    EXPECT_FALSE(BtReadTag(in, tag, value, nullptr));
    EXPECT_EQ(tag, BtStr("blk"));
    EXPECT_EQ(value, BtStr("old"));
}

// Blocks are read again from their text through a string stream, as the format readers do.
TEST_F(TagReaderTest, BlockTextReadsAgain) {
    std::istringstream in("outer {\n  inner {\n    k: v \\\n      w\n  }\n  n: 2\n}\n");
    BtStr tag, value;
    ASSERT_TRUE(BtReadTag(in, tag, value, nullptr));
    BtISStream text(value.c_str());
    Strings entries;
    for (;;) {
        BtStr t, v;
        bool leaf = false;
        ASSERT_TRUE(BtReadTag(text, t, v, &leaf));
        if (text.eof()) break;
        entries.push_back(std::string(t.c_str()) + "=" + v.c_str());
    }
    EXPECT_EQ(entries, (Strings{"inner=k: v \\\n      w\n", "n=2"}));
}

TEST_F(TagReaderTest, CharReaderDeliversEveryByte) {
    std::istringstream in(std::string("a\xff\x80\n\xff", 5));
    BtTagCharReader reader(in);
    reader.fill();
    std::vector<int> got;
    for (int c = reader.next(); c != BtTagCharReader::kEnd; c = reader.next()) got.push_back(c);
    EXPECT_EQ(got, (std::vector<int>{'a', 0xff, 0x80, '\n', 0xff}));
}

TEST_F(TagReaderTest, ChunkBufferCollectsAcrossBlocks) {
    BtChunkBuffer buffer;
    std::string expected;
    for (int i = 0; i < 3 * BtChunkBuffer::kBlockBytes + 5; ++i) {
        char c = char('a' + i % 26);
        buffer.put(c);
        expected += c;
    }
    EXPECT_EQ(buffer.size(), long(expected.size()));
    BtStr s("<>");
    s.insert(1, buffer);
    EXPECT_EQ(std::string(s.c_str()), "<" + expected + ">");
    EXPECT_FALSE(buffer.failed());
}

TEST_F(TagReaderTest, StringInsertOfAChunkBufferReturnsTheString) {
    BtChunkBuffer buffer;
    for (char c : std::string("mid")) buffer.put(c);
    BtStr s("ab");
    BtStr shared = s;
    // The string itself comes back, so that the insert can be chained.
    BtStr& result = s.insert(1, buffer).append("!");
    EXPECT_EQ(&result, &s);
    EXPECT_EQ(std::string(s.c_str()), "amidb!");
    EXPECT_EQ(std::string(shared.c_str()), "ab");  // the shared buffer was not written
    // An empty chunk buffer changes nothing and still gives the string back.
    BtChunkBuffer empty;
    EXPECT_EQ(&s.insert(0, empty), &s);
    EXPECT_EQ(std::string(s.c_str()), "amidb!");
}

// Every prefix of a small document either reads or fails with a message: never a crash
// and never an entry without text.
TEST_F(TagReaderTest, EveryPrefixOfADocument) {
    const std::string doc = "a: 1 \\\n 2\nb {\r\n  c { # x\n    d: 4\n  }\n  \\\n}\n# end\n";
    for (size_t n = 0; n <= doc.size(); ++n) {
        std::istringstream in(doc.substr(0, n));
        for (int guard = 0; guard < 20; ++guard) {
            BtStr tag, value;
            if (!BtReadTag(in, tag, value, nullptr)) {
                EXPECT_TRUE(BtHasError(BtGlobalMessages));
                break;
            }
            if (in.eof()) break;
            EXPECT_FALSE(value.isNull());
        }
        BtGlobalMessages.clear();
    }
}

}  // namespace

// The writers' rule for leaf values checked against the reader itself: every value the
// rule lets through reads back, at the top level and inside a block, in the form it names.
TEST_F(TagReaderTest, WriteFormOfValuesReadsBack) {
    struct Case {
        std::string value;
        BtTagValueForm form;
    };
    const Case cases[] = {
        {"", BtTagValueForm::AsIs},
        {"plain", BtTagValueForm::AsIs},
        {"a{b", BtTagValueForm::AsIs},
        {"a{\vb", BtTagValueForm::AsIs},
        {"dir\\name", BtTagValueForm::AsIs},
        {"#front", BtTagValueForm::AsIs},
        {"a: b", BtTagValueForm::AsIs},
        {"}", BtTagValueForm::AsIs},
        {"ends\\", BtTagValueForm::TrailingBlank},
        {"\\", BtTagValueForm::TrailingBlank},
        {"{", BtTagValueForm::EmptyContinuation},
        {"a {", BtTagValueForm::EmptyContinuation},
        {"a{ \t", BtTagValueForm::Unwritable},
        {"a{  #x", BtTagValueForm::Unwritable},
        {"a{#{b", BtTagValueForm::Unwritable},
        {" lead", BtTagValueForm::Unwritable},
        {"trail\v", BtTagValueForm::Unwritable},
        {"two\nlines", BtTagValueForm::Unwritable},
        {"cr\rx", BtTagValueForm::Unwritable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BtTagValueWriteForm(c.value), c.form) << c.value;
        if (c.form == BtTagValueForm::Unwritable) continue;
        const std::string text = c.value + (c.form == BtTagValueForm::TrailingBlank       ? " "
                                            : c.form == BtTagValueForm::EmptyContinuation ? "\\\n"
                                                                                          : "");
        EXPECT_EQ(readAll("V: " + text + "\nW: 1\n"), (Strings{"L V=" + c.value, "L W=1"})) << c.value;
        const Strings outer = readAll("B {\n  V: " + text + "\n  W: 1\n}\nX: 2\n");
        ASSERT_EQ(outer.size(), 2u) << c.value;
        EXPECT_EQ(outer[1], "L X=2") << c.value;
        EXPECT_EQ(readAll(outer[0].substr(4)), (Strings{"L V=" + c.value, "L W=1"})) << c.value;
    }
}
