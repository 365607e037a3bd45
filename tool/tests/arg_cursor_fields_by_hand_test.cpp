// A cursor whose public fields a caller set by hand: an index outside the argument vector
// has nothing left (nothing is read before or past the vector), and a cursor without an
// error stream reports on standard error, in reparent as in its own messages.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "tool/arg_cursor.h"
#include "tool/operation_dispatcher.h"
#include "tool/tests/argv_test_util.h"
#include "tool/tests/operation_run_util.h"
#include "toolkit/message_list.h"

namespace cursor_fields_by_hand {

using Argv = TestArgv<1>;

TEST(CursorFieldsByHandTest, IndexOutsideTheVectorHasNothingLeft) {
    Argv argv{"-keep_geo", "b"};
    const int argc = argv.cursor().argc;  // 3: the program name and two arguments
    struct Row {
        int index;
        bool more;
    };
    const Row rows[] = {{-1, false}, {-1000, false}, {argc, false}, {argc + 1, false}, {argc + 1000, false},
                        {0, true},   {1, true},      {argc - 1, true}};
    for (const Row& row : rows) {
        ArgCursor cursor = argv.cursor();
        cursor.nextIndex = row.index;
        EXPECT_EQ(cursor.hasMore(), row.more) << row.index;
        if (row.more) continue;
        // The flag test, the optional value and the shared worker all see an empty cursor;
        // the left-over test has nothing to refuse.
        EXPECT_FALSE(cursor.takeFlag("-keep_geo")) << row.index;
        std::ostringstream err;
        cursor.errorStream = &err;
        EXPECT_EQ(cursor.nextOrNull("odof"), nullptr) << row.index;
        EXPECT_EQ(err.str(), "No value given for odof\n") << row.index;
        EXPECT_EQ(cursor.nextIndex, row.index) << row.index;
        cursor.checkDone();
    }
}

TEST(CursorFieldsByHandTest, NullVectorHasNothingLeft) {
    ArgCursor cursor{1, 3, nullptr, nullptr};
    EXPECT_FALSE(cursor.hasMore());
    EXPECT_FALSE(cursor.takeFlag("-match"));
    std::ostringstream err;
    EXPECT_EQ(take(cursor.argc, cursor.argv, cursor, "imdl", &err), nullptr);
    EXPECT_EQ(err.str(), "No value given for imdl\n");
}

// Null texts (a value name, a flag, an operation word, an argument inside the count) are
// taken as empty ones: nothing is read through them, and the error stream stays usable.
TEST(CursorFieldsByHandTest, NullTextsAreTakenAsEmpty) {
    Argv argv{"a"};
    ArgCursor cursor = argv.cursor();
    EXPECT_FALSE(cursor.takeFlag(nullptr));
    EXPECT_EQ(cursor.nextIndex, 1);
    ++cursor.argc;  // one past the vector's own count: the terminating null
    EXPECT_STREQ(cursor.next(nullptr), "a");
    EXPECT_FALSE(cursor.takeFlag("-match"));
    EXPECT_EQ(cursor.nextIndex, 2);
    cursor.nextIndex = cursor.argc;
    std::ostringstream err;
    cursor.errorStream = &err;
    EXPECT_EQ(cursor.nextOrNull(nullptr), nullptr);
    EXPECT_EQ(cursor.nextOrNull("omdl"), nullptr);
    EXPECT_TRUE(err.good());
    EXPECT_EQ(err.str(), "No value given for \nNo value given for omdl\n");
}

TEST(CursorFieldsByHandDeathTest, NullOperationWordIsUnknown) {
    Argv argv{"in", "out"};
    ArgCursor cursor = argv.cursor(&std::cerr);
    EXPECT_EXIT(RunOperation(nullptr, cursor), testing::ExitedWithCode(1), "^Unknown operation: \n$");
    Argv bad{"x"};
    ArgCursor floats = bad.cursor();
    EXPECT_EXIT(floats.nextFloat(nullptr), testing::ExitedWithCode(1), "Invalid value for \\.");
}

// Without an error stream, reparent prints its messages on standard error and still
// returns its status instead of ending the process.
TEST(CursorFieldsByHandTest, ReparentWithoutErrorStreamReportsOnStandardError) {
    optest::ScratchDir dir;
    BtGlobalMessages.clear();
    const std::string in = optest::Data("scene_model.mdl");
    const std::string out = dir.file("out.mdl");
    struct Row {
        const char* body;
        int status;
        const char* err;
    };
    const Row rows[] = {
        {"hand", 0, "\n\nWARNING: The output holds no LINES: 1 lines of the input are left out.\n\n"},
        {"%s%n", 1, "\n\nERROR: No such body: %s%n\n\n"},
    };
    for (const Row& row : rows) {
        Argv argv{"reparent", row.body, "arm", in.c_str(), out.c_str()};
        ArgCursor cursor = argv.cursor(nullptr);
        cursor.nextIndex = 2;
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunOperation("reparent", cursor), row.status) << row.body;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.err) << row.body;
    }
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

}  // namespace cursor_fields_by_hand
