// Shapes the animation file cannot hold as they are: a user tag that has both a value and
// tags below it (the file holds a tag as a value or as a block, never both), and a text whose
// first line has a "{" before a comment (inside a sub-animation's block that line would open a
// block). The writer refuses them (an error, a failed stream, nothing written); what it writes
// otherwise reads back the same.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "animation/anim_data.h"
#include "toolkit/message_list.h"

namespace anim_writer_shapes {

// Writes `anim`; checks the refusal or reads the text back into `back`. True when read back.
bool WrittenAndReadBack(const BaAnimData& anim, bool refused, BaAnimData& back) {
    std::ostringstream out;
    anim.write(out);
    EXPECT_EQ(!out, refused);
    EXPECT_EQ(BtHasError(BtGlobalMessages), refused);
    if (refused) {
        EXPECT_TRUE(out.str().empty());
        return false;
    }
    std::istringstream in(out.str());
    back.read(in);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    return true;
}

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
        BaAnimData back;
        if (!WrittenAndReadBack(anim, k.refused, back)) continue;
        ASSERT_NE(back.tags.find(BtStr("B.L")), nullptr);
        EXPECT_EQ(std::string(back.tags.find(BtStr("B.L"))->value().c_str()), "b");
    }
    BtGlobalMessages.clear();
}

TEST(AnimBlockTextFirstLine, SubAnimationTextsReadBackOrAreRefused) {
    struct Case {
        const char* text;
        bool refused;
    };
    const Case cases[] = {
        {"{ #x\nb", true},    {"a {# x\nb", true}, {"{\t# x\nb", true}, {"a\n{ #x", false},
        {"a\n  b", false},    {"a\\\nb", false},   {"a\n}", false},     {"a\n#c", false},
        {"{ x\nb", false},    {"x\n  {", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        BtGlobalMessages.clear();
        BaAnimData anim;
        auto sub = std::make_unique<BaAnimData>();
        sub->parentBodyName = k.text;
        anim.subAnimations.push_back(std::move(sub));
        BaAnimData back;
        if (!WrittenAndReadBack(anim, k.refused, back)) continue;
        ASSERT_EQ(back.subAnimations.size(), 1u);
        EXPECT_EQ(std::string(back.subAnimations[0]->parentBodyName.c_str()), k.text);
    }
    BtGlobalMessages.clear();
}

}  // namespace anim_writer_shapes
