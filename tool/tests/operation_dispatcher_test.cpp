/*
 * Tests for the readers that turn the words after an operation name into argument structs, for
 * RunOperation's dispatch on that name, and for EndRunOnError. Each test builds an Argv from
 * literal words and takes a cursor from it; the readers consume words from the cursor and leave
 * whatever they do not take. The error stream handed to cursor() receives the readers' messages.
 * BtGlobalMessages is process-wide, so the tests that inspect it clear it first.
 */
#include "tool/operation_dispatcher.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tool/operation_flow.h"
#include "tool/tests/argv_test_util.h"
#include "toolkit/message_list.h"

namespace {

// Cursors standing after the operation word, as the dispatcher receives them.
using Argv = TestArgv<2>;

// With no options every bound is the widest float and no body is chosen. The spelled-out literal
// for y is the same float as FLT_MAX, so both spellings must compare equal.
TEST(OperationGrammarTest, TrimGeoDefaultsToTheFloatLimitsAndNoBody) {
    Argv argv{"trimgeo", "in.mdl", "out.mdl"};
    ArgCursor cursor = argv.cursor();
    TrimGeoArgs args = ReadTrimGeoArgs(cursor);
    EXPECT_EQ(args.body, nullptr);
    EXPECT_EQ(args.minX, -FLT_MAX);
    EXPECT_EQ(args.minY, -3.40282347e+38f);
    EXPECT_EQ(args.minZ, -FLT_MAX);
    EXPECT_EQ(args.maxX, FLT_MAX);
    EXPECT_EQ(args.maxY, 3.40282347e+38f);
    EXPECT_EQ(args.maxZ, FLT_MAX);
    EXPECT_STREQ(args.imdl, "in.mdl");
    EXPECT_STREQ(args.omdl, "out.mdl");
}

// Traced: -min_x is given 5 and then 1, so 1 is kept; -body is given arm and then leg, so leg is
// kept. After "in" and "out" the word "extra" is still on the cursor.
TEST(OperationGrammarTest, TrimGeoOptionsComeInAnyOrderAndTheLastRepetitionWins) {
    Argv argv{"trimgeo", "-min_x", "5",     "-body", "arm",    "-max_z", "9",      "-min_x", "1",  "-min_y", "-2",
              "-max_x",  "4",      "-body", "leg",   "-max_y", "3",      "-min_z", "-7",     "in", "out",    "extra"};
    ArgCursor cursor = argv.cursor();
    TrimGeoArgs args = ReadTrimGeoArgs(cursor);
    EXPECT_EQ(args.minX, 1.0f);
    EXPECT_EQ(args.maxX, 4.0f);
    EXPECT_EQ(args.minY, -2.0f);
    EXPECT_EQ(args.maxY, 3.0f);
    EXPECT_EQ(args.minZ, -7.0f);
    EXPECT_EQ(args.maxZ, 9.0f);
    EXPECT_STREQ(args.body, "leg");
    EXPECT_STREQ(args.imdl, "in");
    EXPECT_STREQ(args.omdl, "out");
    EXPECT_TRUE(cursor.hasMore());  // trimgeo ignores left-over arguments
}

// "in" is not an option, so option reading stops there. The next word, "-max_x", is then taken as
// the output name, "2" stays unread, and maxX keeps its default.
TEST(OperationGrammarTest, TrimGeoOptionsEndAtTheFirstOtherArgument) {
    Argv argv{"trimgeo", "-min_x", "1", "in", "-max_x", "2"};
    ArgCursor cursor = argv.cursor();
    TrimGeoArgs args = ReadTrimGeoArgs(cursor);
    EXPECT_EQ(args.minX, 1.0f);
    EXPECT_EQ(args.maxX, FLT_MAX);
    EXPECT_STREQ(args.imdl, "in");
    EXPECT_STREQ(args.omdl, "-max_x");
}

// The three flags are taken only in this order, each at most once; a word out of place becomes the
// body name.
TEST(OperationGrammarTest, ExtractChainFlagsAreTakenOnlyInTheirOrder) {
    struct Case {
        std::vector<const char*> args;
        bool renumberBodies, renumberSysVars, globalize;
        const char* bodyName;
    };
    // In the third case "-globalize" is taken, then "-renumber_sysvars" comes after its place and
    // becomes the body name, and "arm" becomes the input. In the fourth case the repeated flag is
    // the body name.
    const Case cases[] = {
        {{"-renumber_bodies", "-renumber_sysvars", "-globalize", "arm", "i", "o"}, true, true, true, "arm"},
        {{"-renumber_sysvars", "arm", "i", "o"}, false, true, false, "arm"},
        {{"-globalize", "-renumber_sysvars", "arm", "i"}, false, false, true, "-renumber_sysvars"},
        {{"-renumber_bodies", "-renumber_bodies", "i", "o"}, true, false, false, "-renumber_bodies"},
        {{"arm", "i", "o"}, false, false, false, "arm"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> words = {"extractchain"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        Argv argv(words);
        ArgCursor cursor = argv.cursor();
        ExtractChainArgs args = ReadExtractChainArgs(cursor);
        EXPECT_EQ(args.renumberBodies, c.renumberBodies) << c.args[0];
        EXPECT_EQ(args.renumberSysVars, c.renumberSysVars) << c.args[0];
        EXPECT_EQ(args.globalize, c.globalize) << c.args[0];
        EXPECT_STREQ(args.bodyName, c.bodyName) << c.args[0];
        EXPECT_EQ(args.idof, nullptr);
        EXPECT_EQ(args.odof, nullptr);
    }
}

// The two dof files come after the output model and are read as a pair.
TEST(OperationGrammarTest, ExtractChainReadsIdofAndOdofTogether) {
    Argv argv{"extractchain", "arm", "in.mdl", "out.mdl", "in.dof", "out.dof"};
    ArgCursor cursor = argv.cursor();
    ExtractChainArgs args = ReadExtractChainArgs(cursor);
    EXPECT_STREQ(args.imdl, "in.mdl");
    EXPECT_STREQ(args.omdl, "out.mdl");
    EXPECT_STREQ(args.idof, "in.dof");
    EXPECT_STREQ(args.odof, "out.dof");
}

// "-match" is an option only as the first word; anywhere later it is read as an ordinary file
// name.
TEST(OperationGrammarTest, RenumberMatchIsAFlagOnlyInFirstPlace) {
    Argv withMatch{"renumber", "-match", "ref.mdl", "in", "out"};
    ArgCursor cursor = withMatch.cursor();
    RenumberArgs args = ReadRenumberArgs(cursor);
    EXPECT_STREQ(args.matchModel, "ref.mdl");
    EXPECT_STREQ(args.imdl, "in");
    EXPECT_STREQ(args.omdl, "out");

    Argv late{"renumber", "in", "-match", "ref.mdl"};
    cursor = late.cursor();
    args = ReadRenumberArgs(cursor);
    EXPECT_EQ(args.matchModel, nullptr);
    EXPECT_STREQ(args.imdl, "in");
    EXPECT_STREQ(args.omdl, "-match");
}

// Unlike extractchain, removebodies takes its flags in any order and repeats them without harm.
TEST(OperationGrammarTest, RemoveBodiesOptionsInAnyOrderAndNumber) {
    Argv argv{"removebodies", "-preserve_child_global", "-move_geo_to_parent", "-preserve_child_global", "arm*", "in",
              "out"};
    ArgCursor cursor = argv.cursor();
    RemoveBodiesOptions options = ReadRemoveBodiesOptions(cursor);
    EXPECT_TRUE(options.moveGeoToParent);
    EXPECT_TRUE(options.preserveChildGlobal);
    EXPECT_TRUE(options.pattern == "arm*");

    Argv plain{"removebodies", "leg", "in", "out"};
    cursor = plain.cursor();
    options = ReadRemoveBodiesOptions(cursor);
    EXPECT_FALSE(options.moveGeoToParent);
    EXPECT_FALSE(options.preserveChildGlobal);
    EXPECT_TRUE(options.pattern == "leg");
}

// The flag must match exactly: "-keep_geo2" is not the flag, so it becomes the pattern.
TEST(OperationGrammarTest, RemoveChainKeepGeoFlag) {
    Argv argv{"removechain", "-keep_geo", "hand*", "in", "out"};
    ArgCursor cursor = argv.cursor();
    RemoveChainArgs args = ReadRemoveChainArgs(cursor);
    EXPECT_TRUE(args.keepGeo);
    EXPECT_STREQ(args.pattern, "hand*");

    Argv longer{"removechain", "-keep_geo2", "in", "out"};
    cursor = longer.cursor();
    args = ReadRemoveChainArgs(cursor);
    EXPECT_FALSE(args.keepGeo);
    EXPECT_STREQ(args.pattern, "-keep_geo2");
}

// Without a fifth file odof stays null; with one, any word after it is left unread.
TEST(OperationGrammarTest, AutoGsOdofIsOptional) {
    Argv without{"autogs", "in.mdl", "in.dof", "in.bmo", "out.mdl"};
    ArgCursor cursor = without.cursor();
    AutoGsArgs args = ReadAutoGsArgs(cursor);
    EXPECT_STREQ(args.ibmo, "in.bmo");
    EXPECT_EQ(args.odof, nullptr);

    Argv with{"autogs", "in.mdl", "in.dof", "in.bmo", "out.mdl", "out.dof", "extra"};
    cursor = with.cursor();
    args = ReadAutoGsArgs(cursor);
    EXPECT_STREQ(args.odof, "out.dof");
    EXPECT_TRUE(cursor.hasMore());
}

// "-1e-1" is compared with the float literal -0.1f, so the value as read must round to the same
// float the compiler gives.
TEST(OperationGrammarTest, FloatValuesOfSetBaseRotAndScale) {
    Argv rot{"setbaserot", "arm", "0.5", "-1e-1", "3", "in", "out"};
    ArgCursor cursor = rot.cursor();
    SetBaseRotArgs args = ReadSetBaseRotArgs(cursor);
    EXPECT_STREQ(args.pattern, "arm");
    EXPECT_EQ(args.rx, 0.5f);
    EXPECT_EQ(args.ry, -0.1f);
    EXPECT_EQ(args.rz, 3.0f);

    Argv scale{"scale", "2.5", "in", "out"};
    cursor = scale.cursor();
    EXPECT_EQ(ReadScaleArgs(cursor).factor, 2.5f);
}

// The reader returns false at the first missing value and writes that value's name to the cursor's
// stream; here "arm" is present and the new parent is not. The same args struct is then filled by
// a complete reading.
TEST(OperationGrammarTest, ReparentStopsAtTheFirstMissingValue) {
    std::ostringstream err;
    Argv one{"reparent", "arm"};
    ArgCursor cursor = one.cursor(&err);
    ReparentArgs args{};
    EXPECT_FALSE(ReadReparentArgs(cursor, args));
    EXPECT_EQ(err.str(), "No value given for new parent\n");

    Argv all{"reparent", "arm", "torso", "in", "out"};
    cursor = all.cursor(&err);
    EXPECT_TRUE(ReadReparentArgs(cursor, args));
    EXPECT_STREQ(args.body, "arm");
    EXPECT_STREQ(args.newParent, "torso");
    EXPECT_STREQ(args.imdl, "in");
    EXPECT_STREQ(args.omdl, "out");
}

// A trailing or leading space, a change of case, a prefix or a longer word all end the process
// with status 1. "%s%n" must appear verbatim in the message.
TEST(OperationDispatcherDeathTest, OnlyTheExactWordsAreOperations) {
    // Near misses of operation words and the switches that only the entry knows; the word
    // is written literally, never as a format.
    const char* words[] = {"setbase", "stripgeo2", "trimgeo ", " scale", "Reparent", "-v", "-changes", "%s%n"};
    for (const char* word : words) {
        Argv argv{word, "in", "out"};
        ArgCursor cursor = argv.cursor(&std::cerr);
        EXPECT_EXIT(RunOperation(word, cursor), testing::ExitedWithCode(1),
                    testing::Eq("Unknown operation: " + std::string(word) + "\n"))
            << word;
    }
}

// reparent and removebodies return their failure instead of ending the process; reparent
// prints its messages on the cursor's error stream.
TEST(OperationDispatcherTest, ReparentAndRemoveBodiesReturnTheirFailure) {
    // Cleared so that messages left by earlier tests do not show up in the final hasMessages
    // check.
    BtGlobalMessages.clear();
    std::ostringstream err;
    Argv reparent{"reparent", "arm", "torso", "in", "out"};
    ArgCursor cursor = reparent.cursor(&err);
    // reparent sends its open error to the cursor's stream, so stderr has to stay empty.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunOperation("reparent", cursor), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(err.str(), "\n\nERROR: Unable to open \"in\".\n       File does not exist.\n\n");

    Argv missing{"reparent", "arm", "torso"};
    err.str("");
    cursor = missing.cursor(&err);
    // A missing input file is reported by the reader, before any file is opened.
    EXPECT_EQ(RunOperation("reparent", cursor), 1);
    EXPECT_EQ(err.str(), "No value given for imdl\n");

    Argv removebodies{"removebodies", "-move_geo_to_parent", "arm", "in", "out"};
    cursor = removebodies.cursor(&err);
    testing::internal::CaptureStderr();
    // removebodies prints its error on stderr rather than on the cursor's stream, and leaves the
    // global list empty.
    EXPECT_EQ(RunOperation("removebodies", cursor), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\n\nERROR: Unable to open \"in\".\n       File does not exist.\n\n");
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

TEST(OperationFlowTest, WarningsArePrintedAndTheRunGoesOn) {
    BtGlobalMessages.clear();
    BtWarning("Something odd.");
    testing::internal::CaptureStderr();
    // With only warnings on the list, EndRunOnError prints them, empties the list and returns.
    EndRunOnError();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n\nWARNING: Something odd.\n\n");
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

TEST(OperationFlowDeathTest, AnErrorEndsTheRun) {
    // The error is printed first and the older warning is indented under it. The expected text is
    // a regular expression, so its dots are escaped.
    EXPECT_EXIT(
        {
            BtGlobalMessages.clear();
            BtWarning("Older warning.");
            BtError("Broken.");
            EndRunOnError();
        },
        testing::ExitedWithCode(1), "\n\nERROR: Broken\\.\n       Older warning\\.\n\n");
}

}  // namespace
