// The file tests and checks handed no name (a null or empty one): each answers as for a
// file that does not exist, with its own messages, and none crashes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/comp_stream.h"
#include "toolkit/file.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/scratch_test_util.h"

namespace tk_file_null_name {

using tktest::messages;

// The checks that post their reasons, newest message first.
TEST(FileNullName, ChecksRefuseNoNameWithTheirOwnMessages) {
    struct Case {
        const char* check;
        std::function<bool(const char*, BtMessageList&)> run;
        std::vector<std::string> texts;
    };
    const std::vector<std::string> unreadable{"Unable to open \"\".", "File does not exist."};
    const Case cases[] = {
        {"BtCheckWritable", [](const char* p, BtMessageList& l) { return BtCheckWritable(p, l); },
         {"File \"\" is unwritable."}},
        {"BtCheckReadable", [](const char* p, BtMessageList& l) { return BtCheckReadable(p, l); }, unreadable},
        {"BtCheckReadableVariant", [](const char* p, BtMessageList& l) { return BtCheckReadableVariant(p, l); },
         unreadable},
    };
    for (const Case& c : cases) {
        for (const char* name : {static_cast<const char*>(nullptr), ""}) {
            SCOPED_TRACE(std::string(c.check) + (name ? " of an empty name" : " of a null name"));
            BtMessageList list;
            EXPECT_FALSE(c.run(name, list));
            EXPECT_EQ(messages(list), c.texts);
        }
    }
    // The forms without a list post the same on the global one.
    BtGlobalMessages.clear();
    EXPECT_FALSE(BtCheckWritable(nullptr));
    EXPECT_FALSE(BtCheckReadable(nullptr));
    EXPECT_EQ(messages(BtGlobalMessages),
              (std::vector<std::string>{"Unable to open \"\".", "File does not exist.", "File \"\" is unwritable."}));
    BtGlobalMessages.clear();
}

// The plain tests answer as for a missing file.
TEST(FileNullName, TestsAnswerNoNameAsAMissingFile) {
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(name ? "empty name" : "null name");
        EXPECT_FALSE(BtFileExists(name));
        EXPECT_FALSE(BtCanRead(name));
        EXPECT_FALSE(BtCanWrite(name));
        EXPECT_FALSE(BtCanExecute(name));
        EXPECT_FALSE(BtIsDirectory(name));
        EXPECT_FALSE(BtIsFifo(name));
        EXPECT_FALSE(BtIsSocketFile(name));
        EXPECT_FALSE(BtIsExecutableFile(name));
        EXPECT_EQ(BtFileMode(name), 0u);
        EXPECT_EQ(BtTouchFile(name), -1);
        EXPECT_EQ(BtFOpen(name, "r"), nullptr);
        EXPECT_FALSE(BtRemoveFile(name));
        EXPECT_EQ(BtFileModTime(name, true), 0);
        for (bool tryCompressed : {false, true}) {
            EXPECT_FALSE(BtFileExists(BtStr(name), tryCompressed));
            EXPECT_FALSE(BtFileIsReadable(BtStr(name), tryCompressed));
            EXPECT_FALSE(BtFileIsWritable(BtStr(name), tryCompressed));
        }
        EXPECT_FALSE(BtIsAbsolutePath(BtStr(name)));
    }
}

}  // namespace tk_file_null_name
