// The number fields of v1 records: what reads, what fails, and the fixed six-decimal form.
#include "modeldata/v1_record_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

namespace {

// Each case starts from a fresh stream and a value of 123, so a failed read can be seen to leave
// the value as it was. The leftover text shows how far the reader got: "12abc" gives 12 and leaves
// "abc", "x42" fails without taking anything, and "2147483648" is one past the int maximum, so it
// fails after taking all its digits.
TEST(V1RecordFieldsTest, Integers) {
    struct Case {
        const char* text;
        bool ok;
        int value;
        const char* rest;
    };
    // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit in
    // an int before it is negated.
    const Case cases[] = {
        {"  42 x", true, 42, " x"},
        {"\r\n\t-7\r\n", true, -7, "\r\n"},
        {"+5", true, 5, ""},
        {"12abc", true, 12, "abc"},
        {"2147483647", true, 2147483647, ""},
        {"-2147483648", true, -2147483647 - 1, ""},
        {"2147483648", false, 0, ""},
        {"99999999999999999999999", false, 0, ""},
        {"x42", false, 0, "x42"},
        {"-", false, 0, ""},
        {"   ", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        int v = 123;
        EXPECT_EQ(BaRecordReadInt(in, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 123) << c.text;
        EXPECT_EQ(in.fail(), !c.ok) << c.text;
        in.clear();
        // The rest is read straight from the stream buffer, so it is exactly the text the reader
        // did not consume.
        std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(rest, c.rest) << c.text;
    }
    // A number at the very end reads, and the end of input is noted.
    std::istringstream end("5");
    // Reading "5" runs into the end of the input, which sets eofbit. failbit must stay clear, or a
    // caller that checks fail() would reject a valid last field.
    int v = 0;
    EXPECT_TRUE(BaRecordReadInt(end, &v));
    EXPECT_TRUE(end.eof());
    EXPECT_FALSE(end.fail());
}

TEST(V1RecordFieldsTest, Reals) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Texts such as "1e" and "1e+" leave an exponent unfinished and must fail rather than read as
    // 1. "1e999" is beyond the range of a double. "nan" and "inf" are refused even though they
    // spell special values.
    const Case cases[] = {
        {"0.5", true, 0.5},    {" -1.25\r\n", true, -1.25}, {"+2", true, 2.0}, {"1.", true, 1.0}, {".5", true, 0.5},
        {"1e3", true, 1000.0}, {"2.5E-1", true, 0.25},      {"1e", false, 0},  {"1e+", false, 0}, {".", false, 0},
        {"-", false, 0},       {"1e999", false, 0},         {"nan", false, 0}, {"inf", false, 0}, {"x", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        double v = 9.0;
        EXPECT_EQ(BaRecordReadDouble(in, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 9.0) << c.text;
    }
    // Absurdly long number texts are refused without growing anything.
    std::istringstream longText(std::string(1000, '1'));
    double v = 0;
    EXPECT_FALSE(BaRecordReadDouble(longText, &v));
}

TEST(V1RecordFieldsTest, Booleans) {
    struct Case {
        const char* text;
        bool ok;
        bool value;
    };
    const Case cases[] = {{"0", true, false},  {"1", true, true},    {" 1\r\n", true, true},
                          {"2", false, false}, {"-1", false, false}, {"yes", false, false}};
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        bool v = false;
        EXPECT_EQ(BaRecordReadBool(in, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(V1RecordFieldsTest, FixedSixDecimalsMatchTheStreamForm) {
    // The float literals 0.4f, 0.3f and 1234.5678f widen to doubles that are not the decimal
    // values shown. 0.0000005 and 0.0000015 sit on the sixth-decimal rounding edge. -0.0 checks
    // that the sign is kept. The largest float gives a 39-digit integer part, and nextafter(0.5,
    // 1.0) lies just above 0.5.
    const double values[] = {0.0,
                             0.4f,
                             0.3f,
                             -1.0,
                             0.75,
                             1e10,
                             1234.5678f,
                             0.0000005,
                             0.0000015,
                             -0.0,
                             3.4028234663852886e38,
                             std::nextafter(0.5, 1.0)};
    for (double v : values) {
        std::ostringstream mine;
        BaRecordWriteFixed(mine, v);
        std::ostringstream stream;
        stream << std::fixed << std::setprecision(6) << v;
        EXPECT_EQ(mine.str(), stream.str()) << v;
    }
    std::ostringstream out;
    // After BaRecordSetFixed, a plain << of a float is expected to give six decimals with no
    // further manipulators.
    BaRecordSetFixed(out);
    out << 0.5f;
    EXPECT_EQ(out.str(), "0.500000");
}

TEST(V1RecordFieldsTest, VertexCounts) {
    // Out of range is refused before anything is sized; the stream stays good then, so the
    // record's own message is the one that shows.
    struct Case {
        const char* text;
        bool ok;
        int value;
        bool streamGood;
    };
    // Counts above BaMaxRecordVertexCount and negative counts fail with the stream still good.
    // Text that is not a number fails with failbit set.
    const Case cases[] = {
        {"0", true, 0, true},         {" 3\r\n", true, 3, true},      {"16777216", true, BaMaxRecordVertexCount, true},
        {"16777217", false, 0, true}, {"2000000000", false, 0, true}, {"-1", false, 0, true},
        {"x", false, 0, false},       {"", false, 0, false},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        int n = 77;
        EXPECT_EQ(BaRecordReadVertexCount(in, &n), c.ok) << c.text;
        EXPECT_EQ(n, c.ok ? c.value : 77) << c.text;
        EXPECT_EQ(!in.fail(), c.streamGood) << c.text;
    }
}

TEST(V1RecordFieldsTest, VertexStorageGrowsByDoublingUpToTheCount) {
    EXPECT_EQ(BaRecordVertexStorage(0, 0), 0);
    EXPECT_EQ(BaRecordVertexStorage(0, 5), 5);
    // The first step from 0 toward the largest count gives 1024, not the full count. From 0 toward
    // 5 the result is capped at the count.
    EXPECT_EQ(BaRecordVertexStorage(0, BaMaxRecordVertexCount), 1024);
    EXPECT_EQ(BaRecordVertexStorage(1024, 1500), 1500);
    // Growing one step at a time reaches the largest count in a few dozen steps, never
    // past it and never overflowing.
    int held = BaRecordVertexStorage(0, BaMaxRecordVertexCount);
    int steps = 1;
    while (held < BaMaxRecordVertexCount) {
        const int next = BaRecordVertexStorage(held, BaMaxRecordVertexCount);
        ASSERT_GT(next, held);
        ASSERT_LE(next, BaMaxRecordVertexCount);
        held = next;
        ++steps;
    }
    // If each step doubles, 1024 (2^10) reaches 16777216 (2^24) in 14 more steps, 15 in all, which
    // is within the bound of 16.
    EXPECT_LE(steps, 16);
}

}  // namespace
