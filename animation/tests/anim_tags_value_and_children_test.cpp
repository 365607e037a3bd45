// A user tag that has both a value and tags below it: the file holds a tag as a value or as
// a block, never both, so the writer refuses such a tree (an error, a failed stream, nothing
// written) rather than write the value and lose the tags below it.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "animation/anim_data.h"
#include "toolkit/message_list.h"

namespace anim_tags_value_and_children {

TEST(AnimTagsValueAndChildren, RefusedAtEveryLevelWrittenOtherwise) {
    struct Case {
        const char* name;
        std::function<void(BtTagNode&)> build;
        bool refused;
    };
    const Case cases[] = {
        {"value and child at the top", [](BtTagNode& t) {
             t.setValue(BtStr("K"), BtStr("a"));
             t.findOrCreate(BtStr("K"))->setValue(BtStr("L"), BtStr("b"));
         }, true},
        {"value and child inside a block", [](BtTagNode& t) {
             t.setValue(BtStr("B.K"), BtStr("a"));
             t.findOrCreate(BtStr("B.K"))->setValue(BtStr("L"), BtStr("b"));
         }, true},
        {"value and an empty block below", [](BtTagNode& t) {
             t.setValue(BtStr("K"), BtStr("a"));
             t.findOrCreate(BtStr("K"))->addChild(BtStr("E"));
         }, true},
        {"a value beside a block", [](BtTagNode& t) {
             t.setValue(BtStr("K"), BtStr("a"));
             t.setValue(BtStr("B.L"), BtStr("b"));
         }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BtGlobalMessages.clear();
        BaAnimData anim;
        k.build(anim.tags);
        std::ostringstream out;
        anim.write(out);
        EXPECT_EQ(!out, k.refused);
        EXPECT_EQ(BtHasError(BtGlobalMessages), k.refused);
        if (k.refused) {
            EXPECT_TRUE(out.str().empty());
            continue;
        }
        BaAnimData back;
        std::istringstream in(out.str());
        back.read(in);
        EXPECT_FALSE(BtHasError(BtGlobalMessages));
        ASSERT_NE(back.tags.find(BtStr("B.L")), nullptr);
        EXPECT_EQ(std::string(back.tags.find(BtStr("B.L"))->value().c_str()), "b");
    }
    BtGlobalMessages.clear();
}

}  // namespace anim_tags_value_and_children
