/*
 * Tests the argument cursor's reading rules. next, nextOrNull and the shared take worker hand out
 * arguments in order and advance nextIndex only when a value is found. A missing value ends the
 * run with status 1 unless an error stream is given; that stream then receives the message and the
 * call returns null. Floats must parse whole and finite as a float, flags match exactly at the
 * current position, and checkDone refuses left-over arguments. Each death test runs the failing
 * call in a child process and matches its standard error.
 */
#include "tool/arg_cursor.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tool/tests/argv_test_util.h"
#include "toolkit/message_list.h"

namespace {

// Cursors over "varnel <args...>" that start at the first argument.
using Argv = TestArgv<1>;

TEST(ArgCursorTest, NextHandsOutArgumentsInOrder) {
    Argv argv{"a", "b"};
    ArgCursor cursor = argv.cursor();
    EXPECT_TRUE(cursor.hasMore());
    EXPECT_STREQ(cursor.next("first"), "a");
    EXPECT_STREQ(cursor.next("second"), "b");
    EXPECT_FALSE(cursor.hasMore());
    // 3 is argc: the program name at index 0 plus two arguments, so the cursor stands just past
    // the end.
    EXPECT_EQ(cursor.nextIndex, 3);
    cursor.checkDone();  // nothing left: no effect
}

TEST(ArgCursorDeathTest, NextWithoutArgumentEndsTheRun) {
    Argv argv{};
    ArgCursor cursor = argv.cursor();
    // Anchored at both ends, so this message is the whole of standard error, without the
    // message-list framing.
    EXPECT_EXIT(cursor.next("imdl"), testing::ExitedWithCode(1), "^No value given for imdl\n$");
}

TEST(ArgCursorTest, NextOrNullReportsOnTheErrorStream) {
    std::ostringstream err;
    Argv argv{"x"};
    ArgCursor cursor = argv.cursor(&err);
    EXPECT_STREQ(cursor.nextOrNull("body"), "x");
    EXPECT_EQ(cursor.nextOrNull("new parent"), nullptr);
    EXPECT_EQ(err.str(), "No value given for new parent\n");
    // The failed read left nextIndex where it was, at 2 after the one successful read.
    EXPECT_EQ(cursor.nextIndex, 2);
}

// The shared worker on its own: it reads the vector and count it is given, not the
// cursor's, and reports on the stream given or, without one, ends the run.
TEST(ArgCursorTest, TakeHandsOutFromTheGivenVectorAndReportsOnTheGivenStream) {
    Argv argv{"a", "b"};
    ArgCursor cursor = argv.cursor();
    std::ostringstream err;
    EXPECT_STREQ(take(cursor.argc, cursor.argv, cursor, "first", &err), "a");
    EXPECT_EQ(cursor.nextIndex, 2);
    // A shorter count ends the arguments early.
    EXPECT_EQ(take(2, cursor.argv, cursor, "second", &err), nullptr);
    EXPECT_EQ(err.str(), "No value given for second\n");
    EXPECT_EQ(cursor.nextIndex, 2);
    // With a null stream and an argument present, no report is needed and nextIndex advances to 3.
    EXPECT_STREQ(take(cursor.argc, cursor.argv, cursor, "second", nullptr), "b");
    EXPECT_EQ(cursor.nextIndex, 3);
}

TEST(ArgCursorDeathTest, TakeWithoutStreamEndsTheRun) {
    Argv argv{};
    ArgCursor cursor = argv.cursor();
    EXPECT_EXIT(take(cursor.argc, cursor.argv, cursor, "omdl", nullptr), testing::ExitedWithCode(1),
                "^No value given for omdl\n$");
}

TEST(ArgCursorTest, TakeFlagMatchesOnlyTheWholeFlagAtTheCurrentPosition) {
    Argv argv{"-keep_geo2", "-keep_geo", "-KEEP_GEO"};
    ArgCursor cursor = argv.cursor();
    // The argument at index 1 is -keep_geo2; a prefix match does not count, and the cursor stays
    // at 1.
    EXPECT_FALSE(cursor.takeFlag("-keep_geo"));
    EXPECT_EQ(cursor.nextIndex, 1);
    cursor.next("pattern");
    EXPECT_TRUE(cursor.takeFlag("-keep_geo"));
    EXPECT_FALSE(cursor.takeFlag("-keep_geo"));  // case-sensitive
    cursor.next("pattern");
    EXPECT_FALSE(cursor.takeFlag("-keep_geo"));  // nothing left
    EXPECT_EQ(cursor.nextIndex, 4);
}

TEST(ArgCursorTest, NextFloatAcceptsWholeFiniteNumbers) {
    struct Case {
        const char* text;
        float value;
    };
    const Case cases[] = {
        {"1e3", 1000.0f}, {" 2.5", 2.5f}, {"-0.25", -0.25f}, {"3.40282347e+38", 3.40282347e+38f}, {"0", 0.0f}};
    for (const Case& c : cases) {
        Argv argv{c.text};
        ArgCursor cursor = argv.cursor();
        EXPECT_EQ(cursor.nextFloat("value"), c.value) << c.text;
        EXPECT_FALSE(cursor.hasMore());
    }
}

TEST(ArgCursorDeathTest, NextFloatRefusesTextThatIsNotAFiniteNumber) {
    // 1e39 is a finite double but overflows a float; it is refused like inf.
    const char* texts[] = {"2.5x", "", "nan", "inf", "-inf", "1e39", "-1e39", "1e999", "abc", "2.5 "};
    for (const char* text : texts) {
        Argv argv{text};
        ArgCursor cursor = argv.cursor();
        // Unanchored, because this error arrives inside the message-list framing that the run
        // prints.
        EXPECT_EXIT(cursor.nextFloat("rx"), testing::ExitedWithCode(1), "ERROR: Invalid value for rx\\.") << text;
    }
}

TEST(ArgCursorDeathTest, NextFloatErrorPrintsTheWholeMessageList) {
    // Warnings posted earlier in the run are printed under the error.
    Argv argv{"x"};
    ArgCursor cursor = argv.cursor();
    EXPECT_EXIT(
        {
            BtGlobalMessages.clear();
            BtWarning("Older warning.");
            cursor.nextFloat("-max_y");
        },
        testing::ExitedWithCode(1),
        testing::Eq(std::string("\n\nERROR: Invalid value for -max_y.\n       Older warning.\n\n")));
}

TEST(ArgCursorDeathTest, NextFloatWithoutArgumentReportsTheMissingValue) {
    Argv argv{};
    ArgCursor cursor = argv.cursor();
    // A missing float is reported like next's missing value, unframed, not as an invalid value.
    EXPECT_EXIT(cursor.nextFloat("scale factor"), testing::ExitedWithCode(1), "^No value given for scale factor\n$");
}

TEST(ArgCursorTest, TakeFloatOptionReadsTheFollowingValue) {
    Argv argv{"-min_x", "5", "-max_x"};
    ArgCursor cursor = argv.cursor();
    float value = 7.0f;
    // A non-matching option leaves both the value and the position untouched.
    EXPECT_FALSE(cursor.takeFloatOption(value, "-max_x"));
    EXPECT_EQ(value, 7.0f);
    EXPECT_EQ(cursor.nextIndex, 1);
    EXPECT_TRUE(cursor.takeFloatOption(value, "-min_x"));
    EXPECT_EQ(value, 5.0f);
    EXPECT_EQ(cursor.nextIndex, 3);
}

TEST(ArgCursorDeathTest, TakeFloatOptionAsLastArgumentEndsTheRun) {
    Argv argv{"-min_x"};
    ArgCursor cursor = argv.cursor();
    float value = 0.0f;
    // The option's own name serves as the name of the missing value.
    EXPECT_EXIT(cursor.takeFloatOption(value, "-min_x"), testing::ExitedWithCode(1), "^No value given for -min_x\n$");
}

TEST(ArgCursorDeathTest, CheckDoneRefusesLeftOverArguments) {
    Argv argv{"a", "b"};
    ArgCursor cursor = argv.cursor();
    cursor.next("first");
    // Only one of two arguments was read; "b" is left over, so the run ends.
    EXPECT_EXIT(cursor.checkDone(), testing::ExitedWithCode(1), "^Extra parameters given\\.\n$");
}

}  // namespace
