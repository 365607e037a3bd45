// Assigning to a sub-animation a composition that holds it (its parent, or an ancestor
// further up): the sub-animation becomes what a separate copy of the source would make it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "animation/anim_data.h"
#include "toolkit/message_list.h"

namespace anim_assign_ancestor {

std::string Text(const BaAnimData& anim) {
    std::ostringstream out;
    anim.write(out);
    return out.str();
}

TEST(AnimDataAssignAncestor, AsFromASeparateCopy) {
    struct Case {
        const char* what;
        int depth;  // the target's depth below the source
    } cases[] = {{"its parent", 1}, {"its grandparent", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaAnimData top;
        top.setModelFile("top.mdl");
        BaAnimData* target = &top;
        for (int level = 1; level <= c.depth; ++level) {
            target = target->addSubAnimation();
            target->setModelFile(("level" + std::to_string(level) + ".mdl").c_str());
            target->addSubAnimation()->setModelFile(("beside" + std::to_string(level) + ".mdl").c_str());
        }
        target->addSubAnimation()->setModelFile("below.mdl");
        const BaAnimData separate(top);
        BaAnimData expected;
        expected = separate;

        *target = top;
        EXPECT_TRUE(target->equals(expected, true, true, true, true, true));
        EXPECT_EQ(Text(*target), Text(expected));
        EXPECT_EQ(target->countAnimations(), separate.countAnimations());
    }
    BtGlobalMessages.clear();
}

}  // namespace anim_assign_ancestor
