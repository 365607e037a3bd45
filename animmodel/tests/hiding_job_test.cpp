// A viewer's job with hiding over the rig table: hide a body's subtree, its root's subtree or
// its chain of ancestors, then show them again; bodies outside stay as they were, the child
// animation is untouched, and showing gives back the records and the all-hidden flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "animmodel/tests/rig_support.h"
#include "scene/body.h"

namespace hidingjob {

std::vector<int> hiddenIds(const BagAnim* a) {
    std::vector<int> out;
    if (!a) return out;
    for (int i = 0; i < a->bodyRecords.count; ++i)
        if (a->bodyRecords.data[i].hidden) out.push_back(a->bodyRecords.data[i].bodyId);
    return out;
}

class HidingJob : public ::testing::TestWithParam<testrigs::Rig> {};

TEST_P(HidingJob, HideThenShowLeavesTheRestAndComesBack) {
    auto scene = rigtest::buildRig(GetParam());
    BagAnim* anim = scene->root();
    // The prop is hidden by the user before the job, and the child animation's hand.
    anim->hideBody(rigtest::kRigProp);
    if (scene->child()) scene->child()->hideBody(rigtest::kRigHand);
    anim->updateAllBodiesHidden();
    const std::vector<int> before = hiddenIds(anim), childBefore = hiddenIds(scene->child());
    const bool allBefore = anim->allBodiesHidden;
    const int top = scene->movableRoot()->id();
    std::vector<int> chain;  // the hand's ancestors below body 0, and the hand
    for (const BagBody* b = scene->hand(); b && b->id() != 0; b = b->parentBody) chain.push_back(b->id());

    struct Case {
        const char* name;
        void (*hide)(BagAnim*, int);
        void (*show)(BagAnim*, int);
        int at;                 // the body handed in
        std::vector<int> want;  // hidden besides the prop
    };
    const Case cases[] = {
        {"body tree", [](BagAnim* a, int id) { a->hideBodyTree(id); },
         [](BagAnim* a, int id) { a->showBodyTree(id); }, rigtest::kRigPelvis,
         {rigtest::kRigPelvis, rigtest::kRigHand}},
        {"root body subtree", [](BagAnim* a, int id) { a->hideRootBodySubtree(id); },
         [](BagAnim* a, int id) { a->showRootBodySubtree(id); }, rigtest::kRigHand, {}},
        {"body and ancestors", [](BagAnim* a, int id) { a->hideBodyAndAncestors(id); },
         [](BagAnim* a, int id) {
             for (const BagBody* b = a->model()->body(id); b && b->id() != 0; b = b->parentBody) a->showBody(b->id());
             a->updateAllBodiesHidden();
         },
         rigtest::kRigHand, chain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.hide(anim, c.at);
        std::vector<int> want = c.want;
        if (want.empty())  // the whole subtree of the top body
            for (int i = 0; i < anim->bodyRecords.count; ++i) {
                const int id = anim->bodyRecords.data[i].bodyId;
                for (const BagBody* b = scene->body(id); b; b = b->parentBody)
                    if (b->id() == top) want.push_back(id);
            }
        want.push_back(rigtest::kRigProp);
        std::vector<int> got = hiddenIds(anim);
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        want.erase(std::unique(want.begin(), want.end()), want.end());
        EXPECT_EQ(got, want);
        EXPECT_FALSE(anim->allBodiesHidden) << "body 0 stays shown";
        EXPECT_EQ(hiddenIds(scene->child()), childBefore) << "the child animation is untouched";
        c.show(anim, c.at);
        EXPECT_EQ(hiddenIds(anim), before);
        EXPECT_EQ(anim->allBodiesHidden, allBefore);
        EXPECT_EQ(hiddenIds(scene->child()), childBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Rigs, HidingJob, ::testing::ValuesIn(testrigs::allRigs()),
                         [](const ::testing::TestParamInfo<testrigs::Rig>& info) { return info.param.name; });

}  // namespace hidingjob
