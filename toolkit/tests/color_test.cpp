/*
 * Checks the colour helpers against fixed cases: parsing "#rrggbb" and "0x" texts along with the
 * span each occupies, exact parsing and formatting round trips, packing float and byte components
 * into one int, blending packed colours, and the float colour's clamped interpolation and
 * printing. Each test compares the helpers' results with hand-worked numbers, so a change in byte
 * order or rounding shows up as a wrong value.
 */
#include "toolkit/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "toolkit/point.h"

TEST(ColorText, ParsePositionsAndValues) {
    // Each case holds the text, whether it parses, and the expected value with the colour's start
    // and end offsets; end is one past the last character, so "  #ff8000 word" spans 2 to 9.
    struct Case {
        const char* text;
        bool ok;
        int value, start, end;
    };
    // The failing cases show that "#" takes exactly six hex digits followed by the end or
    // whitespace, that "0x" needs a lowercase x and at least one digit, and that bare hex digits
    // are refused.
    const Case cases[] = {
        {"#ff8000", true, 0xFF8000, 0, 7},
        {"  #ff8000 word", true, 0xFF8000, 2, 9},
        {"#FF8000", true, 0xFF8000, 0, 7},
        {"#ff8000\t", true, 0xFF8000, 0, 7},
        {"#Ab12cD", true, 0xAB12CD, 0, 7},
        {"0x1A", true, 26, 0, 4},
        {"\n0x1a\n", true, 26, 1, 5},
        {"0x123456789", true, 0x23456789, 0, 11},
        {"0x1234567890abcdef1234", true, int(0xcdef1234u), 0, 22},  // low 32 bits
        {"0xffffffff", true, -1, 0, 10},
        {"#ff800", false, 0, 0, 0},
        {"#ff80001", false, 0, 0, 0},
        {"#ff8000x", false, 0, 0, 0},
        {"#", false, 0, 0, 0},
        {"0X1A", false, 0, 0, 0},
        {"0x", false, 0, 0, 0},
        {"0xg", false, 0, 0, 0},
        {"0x1g", false, 0, 0, 0},
        {"ff8000", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"   ", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Outputs start at -7 so that a successful parse leaving one of them unset is noticed.
        int value = -7, start = -7, end = -7;
        EXPECT_EQ(BtParseColor(&value, &start, &end, c.text), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(start, c.start) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
    }
    // With a null text the parse fails and writes 0 to end, which starts at 5 to show the write.
    int value = 0, start = 0, end = 5;
    EXPECT_FALSE(BtParseColor(&value, &start, &end, nullptr));
    EXPECT_EQ(end, 0);
}

TEST(ColorText, ParseExact) {
    int value = 0;
    EXPECT_TRUE(BtParseColorExact(&value, "#ff8000"));
    EXPECT_EQ(value, 0xFF8000);
    EXPECT_TRUE(BtParseColorExact(&value, "0x10"));
    EXPECT_EQ(value, 16);
    // The exact parse requires the whole string to be the colour, with no surrounding whitespace.
    EXPECT_FALSE(BtParseColorExact(&value, "  #ff8000 word"));
    EXPECT_FALSE(BtParseColorExact(&value, " #ff8000"));
    EXPECT_FALSE(BtParseColorExact(&value, "#ff8000 "));
}

TEST(ColorText, FormatRoundTrips) {
    EXPECT_STREQ(BtFormatColor(0xFF8000).c_str(), "#ff8000");
    EXPECT_STREQ(BtFormatColor(0x0A0B0C).c_str(), "#0a0b0c");
    EXPECT_STREQ(BtFormatColor(int(0xFF123456u)).c_str(), "#123456");  // bits above 23 ignored
    // Formatting gives lowercase "#rrggbb", so an exact parse of it returns each value in 0 to
    // 0xFFFFFF.
    for (int packed : {0x000000, 0xFFFFFF, 0x123ABC, 0xFF8000}) {
        int value = -1;
        ASSERT_TRUE(BtParseColorExact(&value, BtFormatColor(packed).c_str()));
        EXPECT_EQ(value, packed);
    }
}

TEST(ColorPacking, FloatOrder) {
    // Float packing puts red in the low byte and blue in the high one; 0.5 becomes 0x80, and
    // unpacking divides by 255.
    EXPECT_EQ(BtPackColor(1.0f, 0.5f, 0.0f), 0x80FF);
    EXPECT_EQ(BtPackColor(0.0f, 0.0f, 1.0f), 0xFF0000);
    float r, g, b;
    BtUnpackColor(&r, &g, &b, 0x80FF);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_FLOAT_EQ(g, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(b, 0.0f);

    // Components outside 0..1 stay in their own byte instead of spilling into the next.
    EXPECT_EQ(BtPackColor(2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()), 0x0000FF);
    EXPECT_EQ(BtPackColor(0.0f, 1e30f, 0.0f), 0x00FF00);
}

TEST(ColorPacking, TextOrderBytes) {
    int out = 0;
    // Byte packing takes the first component as the high byte and keeps each component's low byte,
    // so 0x1FF gives 0xFF.
    BtPackColorBytes(&out, 0x1FF, 0x80, 0x01);
    EXPECT_EQ(out, 0xFF8001);
    char a, b, c;
    BtUnpackColorBytes(&a, &b, &c, 0xFF8001);
    EXPECT_EQ((unsigned char)a, 0xFF);
    EXPECT_EQ((unsigned char)b, 0x80);
    EXPECT_EQ((unsigned char)c, 0x01);
}

TEST(ColorBlend, PackedColors) {
    const int red = 0x0000FF, blue = 0xFF0000;
    EXPECT_EQ(BtBlendPackedColors(red, blue, 0.5f), 0x7F007F);  // truncated, not rounded
    EXPECT_EQ(BtPackColor(0.5f, 0.0f, 0.5f), 0x800080);
    EXPECT_EQ(BtBlendPackedColors(red, blue, 0.0f), red);
    EXPECT_EQ(BtBlendPackedColors(red, blue, 1.0f), blue);
    // A NaN weight gives black.
    EXPECT_EQ(BtBlendPackedColors(red, blue, std::numeric_limits<float>::quiet_NaN()), 0);

    BtPoint p;
    // The float blend writes red, green and blue into x, y and z; a quarter of the way from red to
    // blue gives red 0.75 and blue 0.25.
    BtBlendPackedColor(&p, red, blue, 0.25f);
    EXPECT_FLOAT_EQ(p.x, 0.75f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    EXPECT_FLOAT_EQ(p.z, 0.25f);
    BtBlendPackedColor(&p, red, blue, 2.0f);  // extrapolation clamps
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.z, 1.0f);
}

TEST(ColorFloat, LerpClampsAndPrint) {
    BtFColor black(0, 0, 0), white(1, 1, 1, 0.5f);
    BtFColor mid = BtFColor::lerp(black, white, 0.25f);
    EXPECT_FLOAT_EQ(mid.red, 0.25f);
    EXPECT_FLOAT_EQ(mid.blue, 0.25f);
    // Weights outside 0 to 1 clamp to the end colours.
    for (float t : {-1.0f, 2.0f}) {
        BtFColor c = BtFColor::lerp(black, white, t);
        EXPECT_FLOAT_EQ(c.red, t < 0 ? 0.0f : 1.0f);
        EXPECT_FLOAT_EQ(c.green, t < 0 ? 0.0f : 1.0f);
        EXPECT_FLOAT_EQ(c.blue, t < 0 ? 0.0f : 1.0f);
    }

    // print writes red, green and blue in brackets and leaves out alpha.
    std::ostringstream out;
    BtFColor(1.0f, 0.5f, 0.0f, 0.3f).print(out) << "|";
    EXPECT_EQ(out.str(), "[ 1, 0.5, 0 ]|");
}
