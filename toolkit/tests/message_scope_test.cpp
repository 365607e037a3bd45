// The in-place message scope, the caller's own messages across the operations that set
// the global list aside, and timecodes the tag writer refuses because they do not read back.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/message_list.h"
#include "toolkit/tag_node.h"
#include "toolkit/tag_reader.h"
#include "toolkit/timecode.h"
#include "toolkit/tests/global_messages_view.h"

namespace message_scope_test {

using msgview::GlobalList;
using msgview::MessageAt;

class MessageScopeTest : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// What the caller left as its newest message (nothing, a warning or an error under an
// older error), what the guarded code posts, and the list inside and after the scope.
TEST_F(MessageScopeTest, SetsTheCallersMessagesAsideInPlace) {
    struct Case {
        const char* name;
        const char* pending;  // "", "W" or "E": the caller's newest message
        BtMessageScope::Newer newer;
        const char* posted;  // "", "W" or "E" posted inside
        bool errorInside;     // BtHasGlobalError() inside, before posting
        bool newError;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases = {
        {"empty list, nothing posted", "", BtMessageScope::keepNew, "", false, false, {}},
        {"empty list, error kept", "", BtMessageScope::keepNew, "E", false, true, {"E:new"}},
        {"empty list, error dropped", "", BtMessageScope::dropNew, "E", false, true, {}},
        {"pending error, nothing posted", "E", BtMessageScope::keepNew, "", false, false, {"E:mine", "E:old"}},
        {"pending error, warning kept", "E", BtMessageScope::keepNew, "W", false, false, {"W:new", "E:mine", "E:old"}},
        {"pending error, error kept", "E", BtMessageScope::keepNew, "E", false, true, {"E:new", "E:mine", "E:old"}},
        {"pending error, error dropped", "E", BtMessageScope::dropNew, "E", false, true, {"E:mine", "E:old"}},
        {"pending warning, error kept", "W", BtMessageScope::keepNew, "E", false, true, {"E:new", "W:mine", "E:old"}},
        {"pending warning, warning dropped", "W", BtMessageScope::dropNew, "W", false, false, {"W:mine", "E:old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        const BtMessage* mine = nullptr;
        if (*c.pending) {
            BtError("old");
            BtGlobalMessages.push(*c.pending == 'W', "mine");
            mine = BtGlobalMessages.head();
        }
        {
            BtMessageScope scope(c.newer);
            EXPECT_EQ(BtHasGlobalError(), c.errorInside);
            EXPECT_EQ(BtGlobalMessages.head(), mine);
            if (*c.posted) BtGlobalMessages.push(*c.posted == 'W', "new");
            EXPECT_EQ(scope.newError(), c.newError);
        }
        EXPECT_EQ(GlobalList(), c.after);
        if (mine) {
            EXPECT_EQ(MessageAt(int(c.after.size()) - 2), mine);
        }
    }
}

// A list emptied inside the scope leaves nothing of the caller's to restore.
TEST_F(MessageScopeTest, ListEmptiedInsideIsLeftAlone) {
    BtError("mine");
    {
        BtMessageScope scope(BtMessageScope::dropNew);
        BtGlobalMessages.clear();
        BtWarning("new");
        EXPECT_FALSE(scope.newError());
    }
    EXPECT_EQ(GlobalList(), std::vector<std::string>{"W:new"});
}

// Guarded code that copies the global list and puts it back (by assignment from a copy, by
// copy-constructing the copy, or message by message) still has the caller's error set
// aside inside, and an error again after the scope, under what was posted meanwhile.
TEST_F(MessageScopeTest, AListCopiedAndPutBackKeepsTheCallersError) {
    struct Case {
        const char* name;
        void (*putBack)();
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"assigned from a copy",
         [] {
             BtMessageList saved(BtGlobalMessages);
             BtWarning("new");
             BtGlobalMessages = saved;
         },
         {"E:mine", "W:older"}},
        {"assigned from a copy after a clear",
         [] {
             BtMessageList saved;
             saved = BtGlobalMessages;
             BtGlobalMessages.clear();
             BtGlobalMessages = saved;
             BtWarning("new");
         },
         {"W:new", "E:mine", "W:older"}},
        {"the newest message copied",
         [] {
             BtMessage copy(*BtGlobalMessages.head());
             BtGlobalMessages.clear();
             BtGlobalMessages.push(true, "placeholder");
             *BtGlobalMessages.head() = copy;
         },
         {"E:mine", "W:older"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        BtWarning("older");
        BtError("mine");
        {
            BtMessageScope scope;
            c.putBack();
            EXPECT_FALSE(BtHasGlobalError());
        }
        EXPECT_EQ(GlobalList(), c.after);
        EXPECT_TRUE(BtHasGlobalError() == (c.after.front()[0] == 'E'));
    }
}

// writeBlock reads its block back before writing; a caller holding its newest message (an
// error or a warning) keeps a valid pointer to the same message, and the block is written
// or refused exactly as on an empty list.
TEST_F(MessageScopeTest, CallersMessageSurvivesTheBlockReadBack) {
    struct Block {
        const char* name;
        const char* text;
    };
    const Block blocks[] = {{"reads back", "a: 1\nb {\nc: 2\n}"}, {"refused", "a: 1\n}\nb: 2"}};
    for (const Block& b : blocks) {
        BtGlobalMessages.clear();
        std::ostringstream wantOut;
        BtTagWriter(wantOut, 0).writeBlock("blk", b.text);
        const std::vector<std::string> wantPosted = GlobalList();
        for (bool warning : {false, true}) {
            SCOPED_TRACE(std::string(b.name) + (warning ? ", caller's warning" : ", caller's error"));
            BtGlobalMessages.clear();
            BtError("older");
            BtGlobalMessages.push(warning, "caller's own");
            const BtMessage* mine = BtGlobalMessages.head();
            std::ostringstream out;
            BtTagWriter(out, 0).writeBlock("blk", b.text);
            EXPECT_EQ(out.str(), wantOut.str());
            EXPECT_EQ(out.fail(), wantOut.fail());
            const int posted = int(wantPosted.size());
            ASSERT_EQ(MessageAt(posted), mine);
            EXPECT_STREQ(mine->text().c_str(), "caller's own");
            EXPECT_EQ(mine->isWarning(), warning);
            std::vector<std::string> want = wantPosted;
            want.push_back(warning ? "W:caller's own" : "E:caller's own");
            want.push_back("E:older");
            EXPECT_EQ(GlobalList(), want);
        }
    }
}

// Each timecode through writeTimecode, with and without its rate: either refused (an error,
// a failed stream, nothing written) or read back by the entry and timecode readers as the
// parts it holds (the rate only when shown).
TEST_F(MessageScopeTest, TagWriterRefusesTimecodesItsReaderRefuses) {
    auto packed = [](int h, int m, int s, int f, int r) {
        BtPackedTimecode tc = 0;
        BtTimecodeParts(h, m, s, f, r).pack(&tc);
        return tc;
    };
    struct Case {
        const char* name;
        BtPackedTimecode timecode;
        bool withRate;     // written when the rate is shown
        bool withoutRate;  // written when it is not
    };
    const Case cases[] = {
        {"frames below the rate", packed(1, 2, 3, 24, 25), true, true},
        {"frames at the rate", packed(1, 2, 3, 25, 25), false, true},
        {"frames above the rate", packed(1, 2, 3, 40, 25), false, true},
        {"negative frames wrapping into the slot", packed(0, 0, 0, -1, 30), false, true},
        {"negative packed value", -1, false, false},
        {"smallest packed value", INT32_MIN, false, false},
        {"largest packed value", INT32_MAX, false, false},
        {"largest valid parts", packed(23, 59, 59, 156, 157), true, true},
        {"largest frames without rate", packed(23, 59, 59, 156, 0), true, true},
    };
    for (const Case& c : cases) {
        for (bool showRate : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (showRate ? ", rate shown" : ", no rate"));
            BtGlobalMessages.clear();
            std::ostringstream out;
            BtTagWriter(out, 0).writeTimecode("tc", c.timecode, showRate);
            if (!(showRate ? c.withRate : c.withoutRate)) {
                EXPECT_TRUE(out.fail());
                EXPECT_EQ(out.str(), "");
                EXPECT_EQ(GlobalList(),
                          std::vector<std::string>{"E:The value of \"tc\" cannot be written so that it reads back."});
                continue;
            }
            ASSERT_TRUE(out.good());
            EXPECT_EQ(GlobalList(), std::vector<std::string>{});
            std::istringstream in(out.str());
            BtStr tag, value;
            bool leaf = false;
            ASSERT_TRUE(BtReadTag(in, tag, value, &leaf));
            EXPECT_STREQ(tag.c_str(), "tc");
            BtPackedTimecode back = 0;
            ASSERT_TRUE(BtParseTimecode(value.c_str(), &back, true)) << value.c_str();
            BtPackedTimecode want = c.timecode;
            if (!showRate) BtSetTimecodeRate(&want, 0);
            EXPECT_EQ(back, want) << value.c_str();
        }
    }
}

}  // namespace message_scope_test
