/*
 * Tests for writing and reading back a data-file header: BtWriteDataFileHeader puts the identifier
 * on one line and then "v" and the version with two decimals, and BtReadDataFileHeader checks both
 * lines against an expected identifier and version and adds what it finds wrong to a
 * BtMessageList. Read tests go through readHeader, which returns the messages and whatever the
 * stream still holds. The writer has no list of its own and posts its refusals on
 * BtGlobalMessages, so the writer tests clear that list before and after each case.
 */
#include "toolkit/data_file_header.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/message_list.h"

namespace {

using Strings = std::vector<std::string>;

// Flattens a message list into its texts. The walk goes from head() along older(), and each text
// is inserted at the front, so the head ends up last.
Strings texts(const BtMessageList& list) {
    Strings out;
    for (BtMessage* m = list.head(); m; m = m->older()) out.insert(out.begin(), m->text().c_str());
    return out;
}

// Reads a header; returns the messages and, through rest, what the stream has left.
Strings readHeader(const std::string& text, const char* id, float version, std::string* rest = nullptr) {
    // A fresh stream and list for each call, so earlier cases cannot leave state or messages
    // behind.
    std::istringstream in(text);
    BtMessageList list;
    BtReadDataFileHeader(in, BtStr(id), list, version);
    // The rest is read from the stream buffer after the header step, so it shows exactly how much
    // the reader consumed, even when it refused the header.
    if (rest) {
        in.clear();
        *rest = std::string(std::istreambuf_iterator<char>(in), {});
    }
    // An empty vector means the header was accepted.
    return texts(list);
}

// The writer has to leave the caller's formatting as it found it, and still write the version in
// its own two-decimal form.
TEST(DataFileHeaderTest, WriteRestoresTheStream) {
    std::ostringstream out;
    // With scientific notation and precision 7 on the stream, "1.10" can only appear if the writer
    // sets its own format; the checks below show the flags and precision come back unchanged.
    out << std::scientific << std::setprecision(7);
    std::ios_base::fmtflags flags = out.flags();
    BtWriteDataFileHeader(out, "Zan Animation File", 1.1f);
    EXPECT_EQ(out.str(), "Zan Animation File\nv1.10\n");
    EXPECT_EQ(out.flags(), flags);
    EXPECT_EQ(out.precision(), 7);

    std::ostringstream plain;
    BtWriteDataFileHeader(plain, "Zan Graphic Model File", 2.0f);
    EXPECT_EQ(plain.str(), "Zan Graphic Model File\nv2.00\n");
    // 0.5 still comes out as "0.5", not "0.50", so no fixed or two-digit precision leaked into
    // later output.
    plain << 0.5;
    EXPECT_EQ(plain.str(), "Zan Graphic Model File\nv2.00\n0.5");

    std::ostringstream bad;
    // A null identifier writes nothing and marks the stream bad.
    BtWriteDataFileHeader(bad, nullptr, 1.0f);
    EXPECT_TRUE(bad.bad());
}

// Each row gives the input text, the identifier and version the application expects, the messages
// in order and the text left over. A null rest leaves the remainder unchecked. When the encoding
// or line ends are refused, the cause comes first, then the id messages. A higher minor version is
// accepted: 2.90 against 2.0, and 2.00 against 2.5.
TEST(DataFileHeaderTest, ReadCases) {
    const char* model = "Zan Graphic Model File";
    struct {
        const char* name;
        std::string text;
        const char* id;
        float version;
        Strings messages;
        const char* rest;
    } cases[] = {
        {"accepted", "Zan Graphic Model File\nv2.00\nbody", model, 2.5f, {}, "body"},
        {"CR LF", "Zan Graphic Model File\r\nv2.00\r\nbody", model, 2.0f, {}, "body"},
        // As editors on other systems save a text: the mark is no part of the identifier.
        {"byte-order mark", "\xEF\xBB\xBFZan Graphic Model File\nv2.00\nbody", model, 2.0f, {}, "body"},
        {"byte-order mark and CR LF", "\xEF\xBB\xBFZan Graphic Model File\r\nv2.00\r\nbody", model, 2.0f, {},
         "body"},
        {"byte-order mark before the binary motion header",
         "\xEF\xBB\xBFZan System Variable File Binary\r\nv1.00\n",
         "Zan System Variable File",
         1.0f,
         {"Invalid datafile header id.", "File is not a Zan System Variable File"},
         nullptr},
        // Stored otherwise, the file is refused with its cause.
        {"UTF-16 with its mark",
         std::string("\xFF\xFEZ\0a\0n\0 \0G\0\n\0", 14),
         model,
         2.0f,
         {"The file is stored as UTF-16 text, which is not read: save it as UTF-8 or ASCII text.",
          "Invalid datafile header id.", "File is not a Zan Graphic Model File"},
         nullptr},
        {"UTF-16 without a mark",
         std::string("\0Z\0a\0n\0 \0G\0\n", 12),
         model,
         2.0f,
         {"The file is stored as UTF-16 text, which is not read: save it as UTF-8 or ASCII text.",
          "Invalid datafile header id.", "File is not a Zan Graphic Model File"},
         nullptr},
        {"UTF-32 with its mark",
         std::string("\xFF\xFE\0\0Z\0\0\0a\0\0\0\n\0\0\0", 16),
         model,
         2.0f,
         {"The file is stored as UTF-32 text, which is not read: save it as UTF-8 or ASCII text.",
          "Invalid datafile header id.", "File is not a Zan Graphic Model File"},
         nullptr},
        // Its first characters are the identifier, but no line after it would read.
        {"lines ending in a carriage return alone",
         "Zan Graphic Model File\rv2.00\rbody\r",
         model,
         2.0f,
         {"The file's lines end in a carriage return alone, which is not read: save it with line feeds (or "
          "carriage returns and line feeds) at the line ends.",
          "Invalid datafile header id.", "File is not a Zan Graphic Model File"},
         nullptr},
        // Binary bytes that hold a carriage return are not named as text.
        {"binary bytes with a carriage return",
         "\x89PNG\x01\rZan\n",
         model,
         2.0f,
         {"Invalid datafile header id.", "File is not a Zan Graphic Model File"},
         nullptr},
        {"minor version higher", "Zan Graphic Model File\nv2.90\n", model, 2.0f, {}, ""},
        {"identifier followed by more text", "Zan Graphic Model File (exported)\nv2.00\nx", model, 2.0f, {}, "x"},
        {"any version marker", "Zan Graphic Model File\n  x2.00 trailing\nx", model, 2.0f, {}, "x"},
        {"other major version",
         "Zan Graphic Model File\nv2.00\n",
         model,
         3.0f,
         {"Unsupported datafile version 2.00. Application uses version 3.00."},
         ""},
        {"older major version",
         "Zan Graphic Model File\nv1.50\n",
         model,
         2.0f,
         {"Unsupported datafile version 1.50. Application uses version 2.00."},
         ""},
        {"empty first line",
         "\nv2.00\n",
         model,
         2.0f,
         {"Unable to read data file header.", "File is not a Zan Graphic Model File"},
         nullptr},
        {"empty input",
         "",
         model,
         2.0f,
         {"Unable to read data file header.", "File is not a Zan Graphic Model File"},
         nullptr},
        {"wrong identifier",
         "Zan Graphic Mapping File\nv2.00\n",
         model,
         2.0f,
         {"Invalid datafile header id.", "File is not a Zan Graphic Model File"},
         nullptr},
        {"identifier is case-sensitive",
         "zan graphic model file\nv2.00\n",
         model,
         2.0f,
         {"Invalid datafile header id.", "File is not a Zan Graphic Model File"},
         nullptr},
        {"binary motion header is no text motion header",
         "Zan System Variable File Binary\nv1.00\n",
         "Zan System Variable File",
         1.0f,
         {"Invalid datafile header id.", "File is not a Zan System Variable File"},
         nullptr},
        {"binary motion header as itself",
         "Zan System Variable File Binary\nv1.00\n",
         "Zan System Variable File Binary",
         1.0f,
         {},
         ""},
        {"text motion header", "Zan System Variable File\nv1.00\n", "Zan System Variable File", 1.0f, {}, ""},
        // An identifier that is none of the system's is a plain prefix: the empty one takes
        // every line, the system's own identifiers included.
        {"empty identifier, the binary motion header", "Zan System Variable File Binary\nv1.00\nx", "", 1.0f, {}, "x"},
        {"empty identifier, the model header", "Zan Graphic Model File\nv1.00\nx", "", 1.0f, {}, "x"},
        {"empty identifier, any text", "anything\nv1.00\nx", "", 1.0f, {}, "x"},
        {"prefix of the system's identifiers", "Zan System Variable File Binary\nv1.00\nx", "Zan System", 1.0f, {},
         "x"},
        {"no version number",
         "Zan Graphic Model File\nv\n",
         model,
         2.0f,
         {"Unable to read data file version."},
         nullptr},
        {"no version line", "Zan Graphic Model File\n", model, 2.0f, {"Unable to read data file version."}, nullptr},
        {"no line end after the identifier",
         "Zan Graphic Model File",
         model,
         2.0f,
         {"Unable to read data file version."},
         nullptr},
    };
    // SCOPED_TRACE names the row in any failure, since every row runs in this one test.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rest;
        EXPECT_EQ(readHeader(c.text, c.id, c.version, &rest), c.messages);
        if (c.rest) {
            EXPECT_EQ(rest, c.rest);
        }
    }
}

// The identifier line is taken 79 characters at a time plus up to 80 skipped: the
// characters after the 159th are left for the version step.
TEST(DataFileHeaderTest, LongIdentifierLine) {
    // "Zan Animation File" has 18 characters, so the 141 dashes bring the line to 159 and "v1.25"
    // starts right after them. The reader's 79 plus 80 characters of the identifier line end
    // exactly there, so the version step reads 1.25, and its major version 1 matches the expected
    // 1.0.
    std::string line = "Zan Animation File" + std::string(141, '-') + "v1.25";
    ASSERT_EQ(line.size(), 164u);
    EXPECT_EQ(readHeader(line + "\nbody", "Zan Animation File", 1.0f), Strings{});
}

// Every truncated header is refused with the message of the step where it ends, until the
// version number has begun.
TEST(DataFileHeaderTest, EveryPrefix) {
    // The identifier has 24 characters, so the line feed sits at index 24, "v" at 25 and the digit
    // at 26.
    const std::string id = "Zan Graphic Mapping File";
    const std::string header = id + "\nv1.00\n";
    const size_t digit = header.find('1');
    // n runs up to the full length, so the complete header is tried too. Example: n of 1 to 23
    // cuts the identifier and gives the id messages. n of 24 to 26 ("...File", "...File\n",
    // "...File\nv") gives the version message. From n = 27 on, "v1" already reads as 1 and nothing
    // is reported.
    for (size_t n = 0; n <= header.size(); ++n) {
        SCOPED_TRACE(n);
        Strings expected;
        if (n == 0)
            expected = {"Unable to read data file header.", "File is not a " + id};
        else if (n < id.size())
            expected = {"Invalid datafile header id.", "File is not a " + id};
        else if (n <= digit)
            expected = {"Unable to read data file version."};
        EXPECT_EQ(readHeader(header.substr(0, n), id.c_str(), 1.0f), expected);
    }
}

// Each version is written and read back against the same value. "rest" follows the header's final
// line feed directly, so the reader has to stop right after that line.
TEST(DataFileHeaderTest, WrittenHeaderReadsBack) {
    for (float version : {0.5f, 1.0f, 1.1f, 2.0f, 12.34f}) {
        std::ostringstream out;
        BtWriteDataFileHeader(out, "Zan Graphic Scaling File", version);
        out << "rest";
        std::string rest;
        EXPECT_EQ(readHeader(out.str(), "Zan Graphic Scaling File", version, &rest), Strings{}) << version;
        EXPECT_EQ(rest, "rest");
    }
}

// A header the reader would refuse is not written: nothing reaches the stream, the stream
// fails, and the reason is on the global list (the writer has no list of its own).
TEST(DataFileHeaderTest, WriterRefusesWhatTheReaderRefuses) {
    // Infinity is taken from numeric_limits so the rows can use it with either sign.
    const float inf = std::numeric_limits<float>::infinity();
    struct {
        const char* name;
        std::string id;
        float version;
        const char* message;  // null: written and read back
    } cases[] = {
        {"NaN version", "Zan Animation File", std::nanf(""), "The data file version is not a finite number."},
        {"infinite version", "Zan Animation File", inf, "The data file version is not a finite number."},
        {"negative infinite version", "Zan Animation File", -inf, "The data file version is not a finite number."},
        {"empty identifier", "", 1.0f, "The data file identifier is empty."},
        {"line feed in the identifier", "Zan\nAnimation File", 1.0f,
         "The data file identifier \"Zan\nAnimation File\" holds a line end."},
        {"identifier of 80 characters", std::string(80, 'i'), 1.0f,
         "The data file identifier \"iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii\" is longer than "
         "79 characters."},
        {"identifier of 79 characters", std::string(79, 'i'), 1.0f, nullptr},
        {"quotes, a number sign and braces in the identifier", "a \"b\" #{c}", 1.0f, nullptr},
        // A reader takes a carriage return for a line end's and a byte-order mark for an
        // editor's, not for the identifier's.
        {"carriage return at the end of the identifier", "a \"b\" #{c}\r", 1.0f,
         "The data file identifier \"a \"b\" #{c}\r\" holds a carriage return."},
        {"carriage return inside the identifier", "Zan\rAnimation File", 1.0f,
         "The data file identifier \"Zan\rAnimation File\" holds a carriage return."},
        {"byte-order mark in front of the identifier", "\xEF\xBB\xBFZan Animation File", 1.0f,
         "The data file identifier \"\xEF\xBB\xBFZan Animation File\" starts with a byte-order mark."},
        {"UTF-16 byte-order mark in front of the identifier", "\xFE\xFFZan Animation File", 1.0f,
         "The data file identifier \"\xFE\xFFZan Animation File\" starts with a byte-order mark."},
        {"largest float", "Zan Animation File", std::numeric_limits<float>::max(), nullptr},
        {"negative zero", "Zan Animation File", -0.0f, nullptr},
        {"tiny version", "Zan Animation File", 1e-30f, nullptr},
        {"rounds down within its major version", "Zan Animation File", 2.994f, nullptr},
        {"rounds up to the next whole number within it", "Zan Animation File", -1.999f, nullptr},
        {"rounds into the next major version", "Zan Animation File", 1.995f,
         "The data file version 1.995 would be written as 2.00, of another major version."},
        {"rounds from below one to one", "Zan Animation File", 0.999f,
         "The data file version 0.999000013 would be written as 1.00, of another major version."},
        {"negative, rounds to zero", "Zan Animation File", -0.001f,
         "The data file version -0.00100000005 would be written as -0.00, of another major version."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The writer reports on the global list, so a message left over from the previous row
        // would show up in this one.
        BtGlobalMessages.clear();
        std::ostringstream out;
        BtWriteDataFileHeader(out, c.id.c_str(), c.version);
        if (c.message) {
            // A refused header writes nothing at all, not even the identifier line, and leaves the
            // stream failed.
            EXPECT_TRUE(out.fail());
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(texts(BtGlobalMessages), Strings{c.message});
        } else {
            EXPECT_TRUE(out.good());
            EXPECT_EQ(texts(BtGlobalMessages), Strings{});
            // Read back with the version as written (two decimals).
            const std::string text = out.str() + "rest";
            // The version is parsed from just after "\nv". stof stops at the line feed. For
            // example, 2.994f is written as "2.99" and read back as 2.99.
            const float written = std::stof(text.substr(text.find("\nv") + 2));
            std::string rest;
            // The header also has to read back against the version it was written for. As the rows
            // show, the major version is the whole part taken downward: -1.999 is written as
            // -2.00, and both fall in -2. But -0.001 is refused, because -0.00 falls in 0.
            EXPECT_EQ(readHeader(text, c.id.c_str(), written, &rest), Strings{});
            EXPECT_EQ(rest, "rest");
            // And with the version it was written for.
            EXPECT_EQ(readHeader(text, c.id.c_str(), c.version), Strings{});
        }
    }
    // Cleared again so this test's messages do not reach later tests.
    BtGlobalMessages.clear();
}

// The version is written as the reader reads it whatever the stream's locale says about
// decimal points and grouping; a width set on the stream pads after it, as an insertion would.
TEST(DataFileHeaderTest, VersionIsWrittenInTheClassicForm) {
    // Grouping of one digit with '.' as separator: in this locale, 12.5 at two decimals would come
    // out as "1.2,50".
    struct CommaGrouping : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\1"; }
    };
    std::ostringstream out;
    out.imbue(std::locale(std::locale::classic(), new CommaGrouping));
    // The written text is in the classic form even though the stream is imbued with that locale.
    BtWriteDataFileHeader(out, "Zan Animation File", 12.5f);
    EXPECT_EQ(out.str(), "Zan Animation File\nv12.50\n");

    std::ostringstream wide;
    // The width of 8 applies to the version: "1.10" has four characters, so four fill characters
    // follow it.
    wide << std::setw(8) << std::setfill('*');
    BtWriteDataFileHeader(wide, "Zan Animation File", 1.1f);
    EXPECT_EQ(wide.str(), "Zan Animation File\nv1.10****\n");
    // As with any formatted insertion, the width goes back to 0 once it has been used.
    EXPECT_EQ(wide.width(), 0);
}

}  // namespace
