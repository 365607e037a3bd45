// The report of the last object read, after a failed v1 record, leaves the messages a
// caller had on the global list as they were: the same objects, the same texts and kinds.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "modeldata/model_data.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/global_messages_view.h"

namespace v1_report_caller_messages_test {

using msgview::GlobalList;
using msgview::MessageAt;

// Two bodies and a material; each row adds the record read last and a record that fails.
const char kBase[] =
    "Zan Graphic Model File\nv1.30\n"
    "   X\n a\n 1\n ReferenceSystemZero\n 0\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n"
    "   X\n b\n 2\n a\n 1\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n"
    "M 1 skin\n3 1 0 0\n0\n";

bool readText(const std::string& text) {
    BaModelData md;
    std::istringstream in(text);
    return md.read(in, BtStr("."));
}

class V1ReportCallerMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

TEST_F(V1ReportCallerMessagesTest, CallersNewestMessageStaysTheSameObject) {
    struct Case {
        const char* name;
        const char* tail;
    };
    const Case cases[] = {
        {"after a material", "Q\n"},
        {"after a polygon", "F 1 1 3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\nQ\n"},
        {"after a body", "   X\n c\n 3\n b\n 1\n1 0 0\n0 1 0\n0 0 1\n0 0 0\nQ\n"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(kBase) + c.tail;
        BtGlobalMessages.clear();
        const bool wantResult = readText(text);
        const std::vector<std::string> wantPosted = GlobalList();
        ASSERT_FALSE(wantPosted.empty());
        for (bool warning : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (warning ? ", caller's warning" : ", caller's error"));
            BtGlobalMessages.clear();
            BtError("older");
            BtGlobalMessages.push(warning, "caller's own");
            const BtMessage* mine = BtGlobalMessages.head();
            EXPECT_EQ(readText(text), wantResult);
            ASSERT_EQ(MessageAt(int(wantPosted.size())), mine);
            EXPECT_STREQ(mine->text().c_str(), "caller's own");
            EXPECT_EQ(mine->isWarning(), warning);
            std::vector<std::string> want = wantPosted;
            want.push_back(warning ? "W:caller's own" : "E:caller's own");
            want.push_back("E:older");
            EXPECT_EQ(GlobalList(), want);
        }
    }
}

}  // namespace v1_report_caller_messages_test
