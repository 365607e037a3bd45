/*
 * Tests fix how the toolkit's string streams behave. BtOSStream writes into storage that starts at
 * 1024 bytes and grows as text is added; str() returns the terminated text, and writing can
 * continue afterwards. BtISStream reads a caller's text in place. BtWriteDouble, BtWriteFloat and
 * BtWriteFixed print floating-point values with fixed digit counts and leave the stream's
 * precision and flags as they found them. BtOFStream writes a file and truncates it on each open.
 */
#include "toolkit/string_stream.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include "toolkit/tests/test_temp_dir.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>

namespace {

TEST(BtOSStreamTest, EmptyStreamGivesEmptyText) {
    BtOSStream out;
    // A new stream gives an empty text before any write, and its storage starts at 1024 bytes.
    EXPECT_STREQ(out.str(), "");
    EXPECT_EQ(out.streamBuf().storageCapacity(), 1024);
}

TEST(BtOSStreamTest, ExactlyFullStorageGrowsBeforeTerminating) {
    BtOSStream out;
    std::string text(1024, 'k');
    // 1024 characters fill the storage exactly, leaving no byte for the terminator.
    out << text;
    EXPECT_EQ(out.streamBuf().storageCapacity(), 1024);
    EXPECT_EQ(std::string(out.str()), text);
    // The terminator does not fit, so str() itself grows the storage to 2048.
    EXPECT_EQ(out.streamBuf().storageCapacity(), 2048);
}

TEST(BtOSStreamTest, WritingGoesOnAfterTakingTheText) {
    BtOSStream out;
    out << "id " << 42;
    EXPECT_STREQ(out.str(), "id 42");
    out << ", x=" << 1.5;
    EXPECT_STREQ(out.str(), "id 42, x=1.5");
    // A repeated str() gives the same text, so taking the text leaves it in place.
    EXPECT_STREQ(out.str(), "id 42, x=1.5");
}

TEST(BtOSStreamTest, LongTextsStayWhole) {
    BtOSStream out;
    std::string expected;
    // The numbers 0 to 19999 with spaces come to 108890 characters, which forces the storage to
    // grow many times.
    for (int i = 0; i < 20000; ++i) {
        out << i << ' ';
        expected += std::to_string(i) + ' ';
    }
    EXPECT_TRUE(out.good());
    EXPECT_EQ(std::string(out.str()), expected);
    // Char by char as well (the one-character overflow path).
    BtOSStream chars;
    // put adds one character per call, each growth going through the one-character overflow path.
    for (int i = 0; i < 5000; ++i) chars.put(char('a' + i % 26));
    EXPECT_EQ(std::strlen(chars.str()), 5000u);
}

TEST(BtOSStreamTest, FlushSucceedsAndChangesNothing) {
    BtOSStream out;
    out << "abc";
    out.flush();
    EXPECT_TRUE(out.good());
    EXPECT_STREQ(out.str(), "abc");
}

TEST(BtOSStreamTest, SetTextReplacesTheWrittenText) {
    BtOSStream out;
    out << "old text";
    out.streamBuf().setText("new");
    EXPECT_STREQ(out.str(), "new");
    out << "er";
    EXPECT_STREQ(out.str(), "newer");
    std::string big(3000, 'b');
    // 3000 characters exceed the starting 1024 bytes, so setText has to grow the storage; later
    // writes append after the replacement text.
    out.streamBuf().setText(big.c_str());
    EXPECT_EQ(std::string(out.str()), big);
    out << "!";
    EXPECT_EQ(std::string(out.str()), big + "!");
}

// A write whose source is the stream's own text gives what a separate copy of that text
// gives, also when the write grows the storage (which frees the old block: asan shows the
// read of the freed storage).
TEST(BtOSStreamTest, WritingItsOwnText) {
    struct Case {
        const char* name;
        void (*write)(BtOSStream& out, const char* text, size_t length);
    };
    const Case cases[] = {
        {"<< text", [](BtOSStream& out, const char* t, size_t) { out << t; }},
        {"write", [](BtOSStream& out, const char* t, size_t n) { out.write(t, std::streamsize(n)); }},
        {"write from inside", [](BtOSStream& out, const char* t, size_t n) { out.write(t + 1, std::streamsize(n - 1)); }},
        {"sputn", [](BtOSStream& out, const char* t, size_t n) { out.rdbuf()->sputn(t, std::streamsize(n)); }},
        {"setText from inside", [](BtOSStream& out, const char* t, size_t) { out.streamBuf().setText(t + 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 600 doubled passes 1024, so the second write grows the storage; 1023 fills the storage
        // up to the terminator byte; 3000 is already past the first storage.
        for (size_t length : {size_t(5), size_t(600), size_t(1023), size_t(3000)}) {
            SCOPED_TRACE(length);
            std::string text;
            for (size_t i = 0; i < length; ++i) text += char('a' + i % 26);
            BtOSStream own, separate;
            own << text;
            separate << text;
            // ownText points into own's storage, which the write below may reallocate.
            const char* ownText = own.str();
            const std::string copy(separate.str());
            c.write(own, ownText, length);
            c.write(separate, copy.c_str(), length);
            EXPECT_TRUE(own.good());
            EXPECT_EQ(std::string(own.str()), std::string(separate.str()));
        }
    }
}

TEST(BtOSStreamTest, OverflowIsCallable) {
    BtOSStream out;
    BtSStreamBuf& buf = out.streamBuf();
    // Inside the storage it stores nothing.
    out << "ab";
    EXPECT_EQ(buf.overflow('x'), 0);
    EXPECT_STREQ(out.str(), "ab");
    // At the put end it grows by 1024 bytes and stores the character there.
    out << std::string(1022, 'c');
    // 2 + 1022 = 1024 characters put the write position exactly at the end of the first storage.
    EXPECT_EQ(buf.storageCapacity(), 1024);
    EXPECT_EQ(buf.overflow('d'), 'd');
    EXPECT_EQ(buf.storageCapacity(), 2048);
    EXPECT_EQ(std::string(out.str()), "ab" + std::string(1022, 'c') + "d");
}

TEST(BtOSStreamTest, DumpPutAreaWritesToStandardError) {
    BtOSStream out;
    out << "abc";
    testing::internal::CaptureStderr();
    // The put area is printed inside quotes, followed by a newline.
    out.streamBuf().dumpPutArea();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Buffer is 'abc'\n");
}

TEST(BtISStreamTest, EmptyTextIsAtItsEnd) {
    BtISStream in("");
    // Reading from empty text returns EOF and sets both eofbit and failbit.
    EXPECT_EQ(in.get(), EOF);
    EXPECT_TRUE(in.eof());
    EXPECT_TRUE(in.fail());
}

TEST(BtISStreamTest, ExtractsNumbersAndWords) {
    const char text[] = "12 3.5 abc";
    BtISStream in(text);
    int i = 0;
    double d = 0;
    std::string w;
    in >> i >> d >> w;
    EXPECT_EQ(i, 12);
    EXPECT_EQ(d, 3.5);
    EXPECT_EQ(w, "abc");
    // Reading "abc" runs into the end of the text, which sets eofbit; the next extraction then
    // fails.
    EXPECT_TRUE(in.eof());
    int more = 7;
    in >> more;
    EXPECT_TRUE(in.fail());
    // Read in place: the stream reads the caller's array.
    EXPECT_EQ(in.streamBuf().storage(), nullptr);
}

TEST(BtISStreamTest, LinesAndPutBack) {
    BtISStream in("first line\nsecond");
    std::string line;
    // getline consumes the newline, so the next character read is 's'.
    std::getline(in, line);
    EXPECT_EQ(line, "first line");
    EXPECT_EQ(in.get(), 's');
    // unget steps back one character, so the same 's' is read again.
    in.unget();
    EXPECT_EQ(in.get(), 's');
    std::getline(in, line);
    EXPECT_EQ(line, "econd");
    EXPECT_TRUE(in.eof());
}

std::string writeDouble(double v) {
    std::ostringstream out;
    // The output goes to a std::ostringstream, so the test checks only the text BtWriteDouble
    // produces.
    BtWriteDouble(out, v);
    return out.str();
}

std::string writeFloat(float v, std::ios_base::fmtflags flags = {}) {
    std::ostringstream out;
    // The flags are set before the call, so the test checks how BtWriteFloat deals with fixed and
    // scientific notation.
    out.flags(flags);
    BtWriteFloat(out, v);
    return out.str();
}

TEST(BtWriteTest, DoubleHasSixteenDigits) {
    EXPECT_EQ(writeDouble(0.1), "0.1");
    EXPECT_EQ(writeDouble(1e300), "1e+300");
    EXPECT_EQ(writeDouble(1.0 / 3.0), "0.3333333333333333");
    // The same text as "%.16g" for a spread of values, not the 17 digits of a round trip.
    const double values[] = {
        0.0,     -0.0,    1.0,    -2.5,     123456789.0, 1e-7, 3.141592653589793, 2.0 / 3.0, 1e16, 12345678901234567.0,
        DBL_MAX, DBL_MIN, 5e-324, INFINITY, -INFINITY};
    for (double v : values) {
        char expected[64];
        // The reference text comes from printf formatting with 16 significant digits.
        std::snprintf(expected, sizeof expected, "%.*g", 16, v);
        EXPECT_EQ(writeDouble(v), expected);
    }
    // Width, fill and flags play no part and stay as they were.
    std::ostringstream out;
    // Width, fill and showpos are set, yet the output is a bare "2", and the width of 10 is still
    // pending afterwards.
    out << std::setw(10) << std::setfill('*') << std::showpos;
    BtWriteDouble(out, 2.0);
    EXPECT_EQ(out.str(), "2");
    EXPECT_EQ(out.width(), 10);
    EXPECT_TRUE(out.flags() & std::ios_base::showpos);
}

TEST(BtWriteTest, FloatHasNineDigits) {
    EXPECT_EQ(writeFloat(0.1f), "0.100000001");
    EXPECT_EQ(writeFloat(1.0f), "1");
    EXPECT_EQ(writeFloat(FLT_MAX), "3.40282347e+38");
    const float values[] = {0.0f, -1.5f, 1e-8f, 16777217.0f, 3.3333333f, FLT_MIN, 1e20f};
    for (float v : values) {
        char expected[64];
        // The float is promoted to double and printed with 9 significant digits as the reference.
        std::snprintf(expected, sizeof expected, "%.9g", double(v));
        EXPECT_EQ(writeFloat(v), expected);
    }
    // Fixed notation is switched off, scientific stays.
    EXPECT_EQ(writeFloat(0.1f, std::ios_base::fixed), "0.100000001");
    EXPECT_EQ(writeFloat(0.1f, std::ios_base::scientific), "1.000000015e-01");
    // Stream formatting still applies: width and sign.
    std::ostringstream out;
    out << std::setw(13);
    out.setf(std::ios_base::showpos);
    out.precision(3);
    BtWriteFloat(out, 0.1f);
    // " +0.100000001" is 13 characters: one fill space, the sign and 11 characters of number. The
    // precision of 3 is ignored and stays set.
    EXPECT_EQ(out.str(), " +0.100000001");
    EXPECT_EQ(out.precision(), 3);
    EXPECT_TRUE(out.flags() & std::ios_base::showpos);
}

TEST(BtWriteTest, FixedRestoresTheStream) {
    std::ostringstream out;
    out.precision(4);
    std::ios_base::fmtflags flags = out.flags();
    // BtWriteFixed takes the number of decimals, then the value.
    BtWriteFixed(out, 2, 1.0f);
    out << ' ';
    BtWriteFixed(out, 3, -2.0 / 3.0);
    out << ' ';
    BtWriteFixed(out, 0, 2.5);
    // The trailing value prints with the stream's own precision of 4 in default notation, "1.235",
    // which shows that fixed mode and precision were restored.
    out << ' ' << 1.23456789;
    EXPECT_EQ(out.str(), "1.00 -0.667 2 1.235");
    EXPECT_EQ(out.precision(), 4);
    EXPECT_EQ(out.flags(), flags);

    std::ostringstream sci;
    sci.setf(std::ios_base::scientific, std::ios_base::floatfield);
    // Fixed output is used even on a stream set to scientific, and the scientific flag survives
    // the call.
    BtWriteFixed(sci, 1, 12.25);
    EXPECT_EQ(sci.str(), "12.2");
    EXPECT_TRUE(sci.flags() & std::ios_base::scientific);
}

TEST(BtOFStreamTest, WritesAndTruncates) {
    std::string dir = TestMakeScratchDir("btofstream");
    ASSERT_FALSE(dir.empty());
    std::string path = std::string(dir) + "/out.txt";
    {
        BtOFStream out(path.c_str());
        ASSERT_TRUE(out.is_open());
        out << "a long first text\n";
    }
    {
        BtOFStream out(path.c_str());
        // The second open truncates, so the short text replaces the longer one rather than
        // overwriting only its start.
        out << "short\n";
    }
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    // The buffer is zeroed, and at most 63 bytes are read.
    char buffer[64] = {};
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buffer, n), "short\n");
    // The file is removed before its directory, because rmdir only removes an empty directory.
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

}  // namespace
