/*
 * Checks that number parsing and formatting ignore a comma-decimal locale. The fixture selects
 * that locale inside a scratch directory before each test and restores the C locale and clears the
 * global messages after it. The test confirms the locale is in force, then runs the C-number
 * helpers, string reads, message formatting and socket float transfer.
 */
#include "toolkit/c_number.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "toolkit/message_list.h"
#include "toolkit/socket.h"
#include "toolkit/str.h"
#include "toolkit/tests/comma_locale.h"
#include "toolkit/tests/scratch_test_util.h"
#include "toolkit/token_reader.h"

namespace {

class CommaLocale : public tktest::ScratchDirTest {
protected:
    CommaLocale() : ScratchDirTest("comma_locale") {}
    void SetUp() override {
        ScratchDirTest::SetUp();
        // Without a comma-decimal locale the test stops here, since under the C locale its checks
        // would show nothing.
        ASSERT_TRUE(TestSelectCommaLocale(dir)) << "no comma-decimal locale could be had (localedef missing?)";
    }
    void TearDown() override {
        // Resetting to the C locale keeps later tests from running under the comma locale.
        setlocale(LC_ALL, "C");
        BtGlobalMessages.clear();
        ScratchDirTest::TearDown();
    }
};

}  // namespace

// Under a locale that writes 1,5 every reader and writer of texts still takes and gives
// 1.5, on the fast paths and on the C library's (signs, hexadecimal, formats).
TEST_F(CommaLocale, NumbersInTextsDoNotFollowTheLocale) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", 1.5);
    ASSERT_STREQ(text, "1,5");  // the locale is in force

    char* stop = nullptr;
    // The stop pointer is left on the first unread character, here the trailing x.
    EXPECT_EQ(BtCStrToD("+2.5x", &stop), 2.5);
    EXPECT_STREQ(stop, "x");
    EXPECT_EQ(BtCStrToF("0x1p-2", &stop), 0.25f);
    BtCFormat(text, sizeof text, "%g", 0.125);
    EXPECT_STREQ(text, "0.125");

    BtStr in("+2.5 rest");
    double d = 0;
    ASSERT_TRUE(BtStrReadDouble(in, &d));
    EXPECT_EQ(d, 2.5);
    EXPECT_STREQ(in.c_str(), " rest");
    EXPECT_TRUE(BtStr("+1.25").toDouble(&d));
    EXPECT_EQ(d, 1.25);
    BtMessageList list;
    list.addError("version %.2f", 1.5);
    EXPECT_STREQ(list.head()->text().c_str(), "version 1.50");

    int pair[2];
    // socketpair gives two connected ends, so the float sent on one is received on the other.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_GT(BtSocketSendFloat(pair[0], 2.5f), 0);
    EXPECT_EQ(BtSocketRecvFloat(pair[1]), 2.5f);
    close(pair[0]);
    close(pair[1]);
    EXPECT_FALSE(BtHasGlobalError());
}
