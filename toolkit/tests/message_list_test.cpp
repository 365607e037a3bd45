/*
 * Tests a newest-first chain of error and warning messages, the functions that post to a local or
 * the global list, and the printer that writes a chain as one block and then empties it. Each new
 * message becomes the head and older ones hang below it, so the head alone decides whether a list
 * counts as holding an error. Printing returns true only when that head is an error. The global
 * list, the abort flag and the cancel hook are process-wide, so the fixture resets them around
 * every test.
 */
#include "toolkit/message_list.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Every test starts and ends with an empty global list and the hooks unset.
class MessageListTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Called from both SetUp and TearDown, so a test that fails midway, or turns on the abort flag
    // or a cancel callback, cannot leave messages or hooks for the next test.
    static void reset() {
        BtGlobalMessages.clear();
        BtAbortOnError = false;
        BtCancelCallback = nullptr;
        BtCancelData = 0;
    }
};

// Runs BtPrintMessages into a string stream. The result pointer is optional because most tests
// check only the text. The tests show the result is true only when the newest message is an error.
std::string printed(BtMessageList& list, bool* result = nullptr) {
    std::ostringstream out;
    bool r = BtPrintMessages(list, out);
    if (result) *result = r;
    return out.str();
}

TEST_F(MessageListTest, EmptyListHasNoErrorAndPrintsNothing) {
    BtMessageList list;
    EXPECT_FALSE(BtHasError(list));
    EXPECT_FALSE(list.hasWarning());
    EXPECT_FALSE(list.hasMessages());
    bool result = true;
    EXPECT_EQ(printed(list, &result), "");
    EXPECT_FALSE(result);
}

TEST_F(MessageListTest, NewestMessageDecidesHasError) {
    BtMessageList list;
    // Each add pushes at the head, so after the warning below the list reads warning, then the
    // older error.
    BtAddError(list, "broken %d", 1);
    EXPECT_TRUE(BtHasError(list));
    BtAddWarning(list, "only a warning");
    EXPECT_FALSE(BtHasError(list));  // the older error under a newer warning does not count
    EXPECT_TRUE(list.hasWarning());
    EXPECT_STREQ(list.head()->text().c_str(), "only a warning");
    ASSERT_TRUE(list.head()->hasOlder());
    EXPECT_STREQ(list.head()->older()->text().c_str(), "broken 1");
    EXPECT_TRUE(list.head()->older()->isError());
}

// A warning over an error whose long text wraps exactly at the 70th column, with a tab.
TEST_F(MessageListTest, PrintedBlockWarningOverWrappedError) {
    BtMessageList list;
    list.addError(
        BtStr("Body\t\"LeftUpperArm\" has 3 vertices whose weights do not sum to one; "
              "they were normalised before writing the model."));
    list.addWarning("Using defaults.");
    bool result = true;
    std::string out = printed(list, &result);
    // The block opens with two newlines and ends with a blank line. The newest message's kind
    // labels the block, and older messages follow without a label, indented 9 blanks to line up
    // after "WARNING: ".
    EXPECT_EQ(out,
              "\n\nWARNING: Using defaults.\n"
              "         Body\t\"LeftUpperArm\" has 3 vertices whose weights do not sum to one;\n"
              "         they were normalised before writing the model.\n"
              "\n");
    EXPECT_FALSE(result);
    EXPECT_FALSE(list.hasMessages());
}

// An error over a warning: explicit line break kept, words wrapped, 7-blank indents.
TEST_F(MessageListTest, PrintedBlockErrorOverWarning) {
    BtMessageList list;
    BtAddWarning(list, "Using defaults.");
    BtAddError(list,
               "Unable to read \"%s\".\nThe header line names version 3.5, but only versions "
               "up to 2.0 are known to this program.",
               "/data/models/walker.mdl");
    bool result = false;
    std::string out = printed(list, &result);
    // "ERROR: " is 7 characters, so continuation lines indent by 7. The "\n" in the text starts a
    // new indented line, and a long line wraps at a word boundary.
    EXPECT_EQ(out,
              "\n\nERROR: Unable to read \"/data/models/walker.mdl\".\n"
              "       The header line names version 3.5, but only versions up to 2.0 are\n"
              "       known to this program.\n"
              "       Using defaults.\n"
              "\n");
    EXPECT_TRUE(result);
}

TEST_F(MessageListTest, LongWordIsNotBrokenAndNewlineIndentsByKind) {
    const std::string word(100, 'x');
    BtMessageList list;
    list.addError(BtStr(word.c_str()));
    // A single word longer than a line is printed whole rather than split.
    EXPECT_EQ(printed(list), "\n\nERROR: " + word + "\n\n");

    list.addWarning("first\nsecond");
    // The earlier print emptied the list, so only this warning appears, and its second line gets
    // the 9-blank warning indent.
    EXPECT_EQ(printed(list), "\n\nWARNING: first\n         second\n\n");
}

TEST_F(MessageListTest, DowngradedErrorPrintsAsWarning) {
    BtMessageList list;
    list.addError("missing optional part");
    // Downgrading the head changes both the error test and the label; the text is unchanged.
    list.head()->setWarning();
    EXPECT_FALSE(BtHasError(list));
    bool result = true;
    EXPECT_EQ(printed(list, &result), "\n\nWARNING: missing optional part\n\n");
    EXPECT_FALSE(result);
}

TEST_F(MessageListTest, PrintingEmptiesTheList) {
    BtMessageList list;
    list.addError("once");
    EXPECT_NE(printed(list), "");
    // The first print cleared the list, so a second print has nothing to write.
    EXPECT_EQ(printed(list), "");
}

TEST_F(MessageListTest, ContextAndDetail) {
    BtMessageList list;
    list.addError("T");
    // The context goes above the head's text and the detail below it, each joined by a newline.
    BtPrependMessageContext(list, "Reading %s", "walker.mdl");
    EXPECT_STREQ(list.head()->text().c_str(), "Reading walker.mdl\nT");
    BtAppendMessageDetail(list, "Line %d", 3);
    EXPECT_STREQ(list.head()->text().c_str(), "Reading walker.mdl\nT\nLine 3");

    // On an empty list the text is kept as an error rather than dropped.
    BtMessageList empty;
    BtAppendMessageDetail(empty, "Line %d", 4);
    ASSERT_TRUE(BtHasError(empty));
    EXPECT_STREQ(empty.head()->text().c_str(), "Line 4");
}

TEST_F(MessageListTest, FormattedTextIsCutAt1023) {
    const std::string longText(2000, 'a');
    BtMessageList list;
    BtAddError(list, "%s", longText.c_str());
    // Formatted text is cut to 1023 characters: 2000 'a's become 1023, in both the local and the
    // global form.
    EXPECT_EQ(list.head()->text().length(), 1023);
    BtError("%s", longText.c_str());
    EXPECT_EQ(BtGlobalMessages.head()->text().length(), 1023);
}

TEST_F(MessageListTest, StringFormsAreNotFormatted) {
    // The BtStr overloads store the text as given, so "%d" and "%s" stay literal.
    BtError(BtStr("100% sure %d"));
    BtWarning(BtStr("50%s"));
    ASSERT_TRUE(BtGlobalMessages.hasWarning());
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "50%s");
    EXPECT_STREQ(BtGlobalMessages.head()->older()->text().c_str(), "100% sure %d");
}

TEST_F(MessageListTest, GlobalListPostingAndPrintErrorsHeadline) {
    BtError("Unable to open \"%s\".", "a.mdl");
    EXPECT_TRUE(BtHasGlobalError());
    // BtPrintErrors pushes its text as the headline over an existing error.
    ::testing::internal::CaptureStderr();
    bool result = BtPrintErrors("Load failed.");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(result);
    EXPECT_EQ(err, "\n\nERROR: Load failed.\n       Unable to open \"a.mdl\".\n\n");
    EXPECT_FALSE(BtGlobalMessages.hasMessages());

    // Over a warning it adds nothing.
    BtWarning("just so");
    ::testing::internal::CaptureStderr();
    result = BtPrintErrors("Load failed.");
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(result);
    EXPECT_EQ(err, "\n\nWARNING: just so\n\n");
}

TEST_F(MessageListTest, MessageToStrKeepsLineEnds) {
    // The first argument false makes this an error, and the null third argument gives it no older
    // message.
    BtMessage m(false, BtStr("bad"), nullptr);
    BtStr s;
    BtMessageToStr(s, m);
    EXPECT_STREQ(s.c_str(), "\n\nERROR: bad\n\n");
}

TEST_F(MessageListTest, NullPrefixSetsBadBit) {
    BtMessage m(false, BtStr("bad"), nullptr);
    std::ostringstream out;
    // With a null prefix only the opening "\n\n" is written, and the stream is then marked bad.
    BtWriteMessageWithPrefix(out, m, nullptr, false);
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(out.str(), "\n\n");
}

TEST_F(MessageListTest, CopiesAreDeepAndIndependent) {
    BtMessageList list;
    list.addError("old");
    list.addWarning("new");
    // The copy gets its own messages, so changing the copy's older message below leaves the
    // original an error.
    BtMessageList copy(list);
    copy.head()->older()->setWarning();
    EXPECT_TRUE(list.head()->older()->isError());
    list.clear();
    ASSERT_TRUE(copy.hasMessages());
    EXPECT_STREQ(copy.head()->text().c_str(), "new");
    EXPECT_STREQ(copy.head()->older()->text().c_str(), "old");

    BtMessageList assigned;
    assigned.addError("to be replaced");
    assigned = copy;
    // Self-assignment must not free the chain before copying it.
    assigned = assigned;  // self-assignment keeps the list
    EXPECT_STREQ(assigned.head()->text().c_str(), "new");
    EXPECT_FALSE(assigned.head()->older()->hasOlder());
}

// Assigning a message from its own older chain must copy before it destroys.
TEST_F(MessageListTest, AssignFromOwnOlderChain) {
    BtMessageList list;
    list.addError("c");
    list.addWarning("b");
    list.addError("a");
    // The head is assigned from its own older message, whose chain the assignment replaces; the
    // source must be copied first.
    BtMessage* head = list.head();
    *head = *head->older();
    EXPECT_TRUE(head->isWarning());
    EXPECT_STREQ(head->text().c_str(), "b");
    ASSERT_TRUE(head->hasOlder());
    EXPECT_STREQ(head->older()->text().c_str(), "c");
    EXPECT_FALSE(head->older()->hasOlder());
}

// Destroying and copying chains is iterative: a million messages must not overflow the stack.
TEST_F(MessageListTest, MillionMessagesCopyAndDestroy) {
    // A chain this long would overflow the stack if copying or destroying it recursed per message.
    const int n = 1000000;
    const BtStr text("w");
    {
        BtMessageList list;
        for (int i = 0; i < n; ++i) list.addWarning(text);
        BtMessageList copy(list);
        int count = 0;
        for (BtMessage* m = copy.head(); m; m = m->older()) ++count;
        EXPECT_EQ(count, n);
        BtMessageList assigned;
        assigned = list;
        // Copying one message copies everything older than it; deleteOlder then drops that tail.
        BtMessage single(*list.head());  // a message copy takes the whole chain
        EXPECT_TRUE(single.hasOlder());
        single.deleteOlder();
        EXPECT_FALSE(single.hasOlder());
    }  // all lists destroyed here
    for (int i = 0; i < n; ++i) BtWarning(text);
    BtGlobalMessages.clear();
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

TEST_F(MessageListTest, CheckCanceled) {
    // With no callback set, the check reports not canceled and posts nothing.
    EXPECT_FALSE(BtCheckCanceled());
    EXPECT_FALSE(BtGlobalMessages.hasMessages());

    // The callback receives BtCancelData. Only 7 counts as canceled, and then BtCheckCanceled
    // posts a "Canceled." error to the global list.
    BtCancelCallback = [](std::intptr_t data) { return data == 7; };
    BtCancelData = 1;
    EXPECT_FALSE(BtCheckCanceled());
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    BtCancelData = 7;
    EXPECT_TRUE(BtCheckCanceled());
    ASSERT_TRUE(BtHasGlobalError());
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "Canceled.");
}

TEST_F(MessageListTest, AbortOnErrorAbortsOnErrorsOnly) {
    BtMessageList list;
    BtAbortOnError = true;
    list.addWarning("warnings never abort");
    BtAbortOnError = false;
    EXPECT_TRUE(list.hasWarning());
    // The abort flag is set inside the death statement, which runs in a child, so only the error
    // post there aborts. The warning above, posted with the flag on, did not.
    EXPECT_DEATH(
        {
            BtAbortOnError = true;
            BtError("fatal");
        },
        "");
}

}  // namespace
