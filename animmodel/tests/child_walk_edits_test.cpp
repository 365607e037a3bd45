// Calls handed to every child of an animation that change the list of children on the way.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "animmodel/anim.h"

namespace child_walk_edits {

// A child whose hook edits its parent's children: it may take itself out, or hang new
// children on the parent (enough to make the parent's list grow its storage).
struct EditingChild : BagAnim {
    int calls = 0;
    bool leave = false;
    std::vector<BagAnim*> toAdd;
    void reservedHook1() override {
        ++calls;
        BagAnim* p = parent;
        if (!p) return;
        if (leave) p->removeChild(this);
        for (BagAnim* a : toAdd) p->appendChild(a);
        toAdd.clear();
    }
};

struct Case {
    const char* name;
    int leavingChild;  // -1: none
    int growingChild;  // -1: none
};

class ChildWalkEdits : public ::testing::TestWithParam<Case> {};

TEST_P(ChildWalkEdits, EveryChildListedBeforeIsCalledOnceAndNothingFreedIsRead) {
    const Case c = GetParam();
    BagAnim root;
    std::vector<std::unique_ptr<EditingChild>> kids;
    for (int i = 0; i < 3; ++i) {
        kids.push_back(std::make_unique<EditingChild>());
        root.appendChild(kids.back().get());
    }
    root.children.shrink_to_fit();
    std::vector<std::unique_ptr<EditingChild>> added;
    if (c.growingChild >= 0) {
        for (int i = 0; i < 16; ++i) {
            added.push_back(std::make_unique<EditingChild>());
            kids[c.growingChild]->toAdd.push_back(added.back().get());
        }
    }
    if (c.leavingChild >= 0) kids[c.leavingChild]->leave = true;

    root.forEachChild(&BagAnim::reservedHook1);

    for (int i = 0; i < 3; ++i) EXPECT_EQ(kids[i]->calls, 1) << c.name << ": child " << i;
    // Children hung on the way were not listed when the walk began.
    for (const auto& a : added) EXPECT_EQ(a->calls, 0) << c.name;
    const size_t expected = 3 - (c.leavingChild >= 0 ? 1 : 0) + added.size();
    EXPECT_EQ(root.children.size(), expected) << c.name;
    while (!root.children.empty()) root.removeChild(root.children.back());
}

INSTANTIATE_TEST_SUITE_P(, ChildWalkEdits,
                         ::testing::Values(Case{"first leaves", 0, -1}, Case{"middle leaves", 1, -1},
                                           Case{"first grows the list", -1, 0}, Case{"last grows the list", -1, 2},
                                           Case{"first leaves and grows", 0, 0}),
                         [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

}  // namespace child_walk_edits
