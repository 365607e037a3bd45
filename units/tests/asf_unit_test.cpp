/*
 * Tests BaASFUnit, a factor with a multiply-or-divide flag and a unit code. It covers scaling, the
 * code-selected conversions to and from inches and kilograms, and the text writers for length,
 * mass, angle and factor. A code outside a table gives 0 or no unit name rather than an error. A
 * factor that cannot be read back fails the stream. Also covered: length unit names mapping to and
 * from codes, and how BaAMCEffectiveUnits chooses each unit from the header or the skeleton.
 */
#include "units/asf_unit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

TEST(ASFUnit, DefaultsAndScale) {
    BaASFUnit unit;
    EXPECT_EQ(unit.factor, 1.0f);
    EXPECT_TRUE(unit.multiply);
    EXPECT_EQ(unit.code, 0);
    EXPECT_EQ((BaASFUnit{4.0f, false, 1}).scale(), 0.25f);
    EXPECT_EQ((BaASFUnit{4.0f, true, 1}).scale(), 4.0f);
}

// The expected inches are value times scale times the unit's size in inches. For code 5 (ft) with
// factor 2, multiplying gives 1*2*12 = 24 and dividing gives 1*0.5*12 = 6.
TEST(ASFUnit, ToInchesTable) {
    struct Case {
        BaASFUnit unit;
        float value;
        float inches;
    } cases[] = {
        {{1.0f, true, 1}, 25.4f, 25.4f / 10.0f / 2.54f},
        {{2.0f, true, 5}, 1.0f, 24.0f},
        {{2.0f, false, 5}, 1.0f, 6.0f},
        {{1.0f, true, 2}, 2.54f, 1.0f},
        {{1.0f, true, 3}, 0.0254f, 0.0254f / 0.0254f},
        {{1.0f, true, 4}, 7.0f, 7.0f},
        {{1.0f, true, 6}, 1.0f, 36.0f},
        // A code outside the length column converts to nothing instead of ending the run.
        {{1.0f, true, 0}, 5.0f, 0.0f},
        {{1.0f, true, 7}, 5.0f, 0.0f},
        {{1.0f, true, -1}, 5.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit.code);
        // EXPECT_EQ compares floats exactly, so each expected value is written as the same chain
        // of float operations. The near check after the loop confirms that 25.4 mm is 1 inch.
        EXPECT_EQ(c.unit.toInches(c.value), c.inches);
    }
    EXPECT_NEAR((BaASFUnit{1.0f, true, 1}).toInches(25.4f), 1.0f, 1e-6f);
}

TEST(ASFUnit, InchesRoundTripForEveryLengthCode) {
    for (int code = 1; code <= 6; ++code) {
        // multiply alternates with the code's parity, so the round trip covers both the
        // multiplying and the dividing path across codes 1 to 6.
        BaASFUnit unit{2.5f, code % 2 == 0, code};
        float v = 3.75f;
        EXPECT_NEAR(unit.fromInches(unit.toInches(v)), v, 1e-5f) << code;
    }
    // fromInches undoes toInches: 1 inch at code 1 (mm) with factor 1 is 2.54*10 = 25.4.
    EXPECT_EQ((BaASFUnit{1.0f, true, 1}).fromInches(1.0f), 1.0f * 2.54f * 10.0f);
    EXPECT_EQ((BaASFUnit{1.0f, true, 9}).fromInches(1.0f), 0.0f);
}

// The mass codes are 1 mg, 2 g and 3 kg, as in the writer table. 2000000 mg is 2 kg, and 3 at code
// 3 is 6 kg with factor 2 multiplying or 1.5 kg dividing. Codes 4 and 0 give 0 both ways.
TEST(ASFUnit, KilogramsTable) {
    EXPECT_EQ((BaASFUnit{1.0f, true, 1}).toKilograms(2000000.0f), 2.0f);
    EXPECT_EQ((BaASFUnit{1.0f, true, 2}).toKilograms(500.0f), 0.5f);
    EXPECT_EQ((BaASFUnit{2.0f, true, 3}).toKilograms(3.0f), 6.0f);
    EXPECT_EQ((BaASFUnit{2.0f, false, 3}).toKilograms(3.0f), 1.5f);
    EXPECT_EQ((BaASFUnit{1.0f, true, 4}).toKilograms(3.0f), 0.0f);
    EXPECT_EQ((BaASFUnit{1.0f, true, 0}).toKilograms(3.0f), 0.0f);
    EXPECT_EQ((BaASFUnit{1.0f, true, 1}).fromKilograms(2.0f), 2000000.0f);
    EXPECT_EQ((BaASFUnit{1.0f, true, 2}).fromKilograms(0.5f), 500.0f);
    EXPECT_EQ((BaASFUnit{2.0f, true, 3}).fromKilograms(6.0f), 3.0f);
    EXPECT_EQ((BaASFUnit{1.0f, true, 4}).fromKilograms(6.0f), 0.0f);
}

// Runs one writer into a fresh string stream and returns its text, so the table rows can compare
// plain strings.
std::string written(void (*write)(const BaASFUnit&, std::ostream&), const BaASFUnit& unit) {
    std::ostringstream out;
    write(unit, out);
    return out.str();
}

// A factor of 1 with multiply on writes no suffix, but dividing by 1 still writes "/1". The factor
// gets as many significant digits as it needs to read back as the same float, which is eight for
// 0.123456789f.
TEST(ASFUnit, WritersTable) {
    auto length = [](const BaASFUnit& u, std::ostream& o) { u.writeLength(o); };
    auto units = [](const BaASFUnit& u, std::ostream& o) { u.writeLength(o, "units"); };
    auto mass = [](const BaASFUnit& u, std::ostream& o) { u.writeMass(o); };
    auto angle = [](const BaASFUnit& u, std::ostream& o) { u.writeAngle(o); };
    auto factor = [](const BaASFUnit& u, std::ostream& o) { u.writeFactor(o); };
    struct Case {
        void (*write)(const BaASFUnit&, std::ostream&);
        BaASFUnit unit;
        const char* text;
    } cases[] = {
        {length, {1.0f, true, 2}, "length cm"},
        {length, {2.5f, false, 2}, "length cm/2.5"},
        {length, {10.0f, true, 1}, "length mm*10"},
        {units, {1.0f, true, 5}, "units ft"},
        {units, {0.5f, true, 6}, "units yd*0.5"},
        // Outside the column: no unit name, never a crash.
        {length, {1.0f, true, 0}, "length "},
        {length, {1.0f, true, 7}, "length "},
        {mass, {1.0f, true, 3}, "mass kg"},
        {mass, {1.0f, true, 1}, "mass mg"},
        {mass, {3.0f, false, 2}, "mass g/3"},
        {mass, {1.0f, true, 4}, "mass "},
        {angle, {1.0f, true, 1}, "angle deg"},
        {angle, {2.0f, true, 2}, "angle rad*2"},
        {angle, {1.0f, true, 3}, "angle "},
        {factor, {1.0f, true, 2}, ""},
        {factor, {1.0f, false, 2}, "/1"},
        {factor, {0.123456789f, true, 2}, "*0.12345679"},  // six digits would not read back
        {factor, {0.25f, false, 2}, "/0.25"},
    };
    for (const Case& c : cases) EXPECT_EQ(written(c.write, c.unit), c.text);
}

// A factor the reader refuses (not finite, not above 0, -0 included) fails the stream and
// writes nothing of the line.
TEST(ASFUnit, WritersFailOnFactorsTheReaderRefuses) {
    auto mass = [](const BaASFUnit& u, std::ostream& o) { u.writeMass(o); };
    auto angle = [](const BaASFUnit& u, std::ostream& o) { u.writeAngle(o); };
    auto length = [](const BaASFUnit& u, std::ostream& o) { u.writeLength(o, "units"); };
    auto factor = [](const BaASFUnit& u, std::ostream& o) { u.writeFactor(o); };
    struct Case {
        const char* what;
        void (*write)(const BaASFUnit&, std::ostream&);
        BaASFUnit unit;
    } cases[] = {
        {"mass kg*-0", mass, {-0.0f, true, 3}},
        {"angle rad/nan", angle, {NAN, false, 2}},
        {"length cm*inf", length, {INFINITY, true, 2}},
        {"mass g/-2", mass, {-2.0f, false, 2}},
        {"factor 0", factor, {0.0f, true, 2}},
        {"factor -inf", factor, {-INFINITY, false, 2}},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        c.write(c.unit, out);
        // Both a failed stream and empty output are required, so the factor has to be checked
        // before any of the keyword is written.
        EXPECT_TRUE(out.fail()) << c.what;
        EXPECT_EQ(out.str(), "") << c.what;
    }
}

// Codes 1 to 6 format as mm, cm, m, in, ft, yd and parse back to the same code. Any other code
// formats as a null text.
TEST(ASFUnit, LengthUnitNames) {
    const char* names[] = {"mm", "cm", "m", "in", "ft", "yd"};
    for (int code = 1; code <= 6; ++code) {
        BtStr name = BaASFFormatLengthUnit(BaASFUnit{1.0f, true, code});
        EXPECT_EQ(std::string(name.c_str()), names[code - 1]);
        EXPECT_EQ(BaASFParseLengthUnit(name), code);
    }
    for (int code : {0, -1, 7}) EXPECT_TRUE(BaASFFormatLengthUnit(BaASFUnit{1.0f, true, code}).isNull()) << code;
    // Exact comparison, unlike the :units readers.
    for (const char* text : {"MM", "Cm", "", "mmm", "m "}) EXPECT_EQ(BaASFParseLengthUnit(BtStr(text)), 0) << text;
    // A null text parses to 0, the same as an unknown name.
    EXPECT_EQ(BaASFParseLengthUnit(BtStr()), 0);
}

TEST(ASFUnit, EffectiveUnitsTakeEachUnitWholeFromHeaderOrSkeleton) {
    BaASFUnits skeleton{{2.0f, false, 3}, {10.0f, true, 1}, {1.0f, true, 2}};
    BaASFUnits header{{1.0f, true, 0}, {3.0f, false, 5}, {4.0f, true, 0}};
    // The constructor takes the skeleton units first and the header units second. A header unit
    // with a nonzero code replaces the skeleton's unit entirely, factor and flag included, as the
    // length with code 5 shows.
    BaAMCEffectiveUnits effective(skeleton, header);
    EXPECT_EQ(effective.length, (BaASFUnit{3.0f, false, 5}));
    // A header unit without a code is passed over even when it has a factor.
    EXPECT_EQ(effective.angle, (BaASFUnit{1.0f, true, 2}));
    // The header mass has code 0, so the skeleton's mass is kept together with its dividing factor
    // of 2.
    EXPECT_EQ(effective.mass, (BaASFUnit{2.0f, false, 3}));
    EXPECT_EQ(BaAMCEffectiveUnits().length, BaASFUnit());
}

}  // namespace
