// Texts of several lines in a composition and in an inline sub-animation: each either reads
// back as written or is refused (an error, a failed stream, nothing written). A first line
// with a "{" before a comment would open a block inside the sub-animation's block.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "animation/anim_data.h"
#include "toolkit/message_list.h"

namespace anim_block_text_first_line {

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
        ASSERT_EQ(back.subAnimations.size(), 1u);
        EXPECT_EQ(std::string(back.subAnimations[0]->parentBodyName.c_str()), k.text);
    }
    BtGlobalMessages.clear();
}

}  // namespace anim_block_text_first_line
