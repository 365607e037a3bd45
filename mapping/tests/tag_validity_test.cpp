// Which tags a user may set: the white space that ends a tag is the tag reader's own.
#include <gtest/gtest.h>

#include "mapping/tag_list.h"

namespace tag_validity {

TEST(TagValidity, OnlyTheReadersWhiteSpaceSplitsATag) {
    struct Row {
        const char* tag;
        bool valid;
    } rows[] = {
        {"a\fb", true},  // the reader reads it back whole
        {"a\vb", true}, {"a\tb", false}, {"a\rb", false}, {"a\nb", false},
        {"a b", false}, {"$$a", false},  {"", false},     {"scene", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        EXPECT_EQ(BaTagList::isValidTag(BtStr(row.tag)), row.valid);
        if (!row.valid) continue;
        // A valid tag reads back as the same tag.
        BaTagListPtr written;
        written.setTag(BtStr(row.tag), BtStr("1"));
        BtStr text = written.toString(true);
        BaTagListPtr read;
        BtMessageList messages;
        read.parsePrefixed(text, messages);
        EXPECT_FALSE(messages.hasMessages());
        EXPECT_TRUE(read == written);
    }
}

}  // namespace tag_validity
