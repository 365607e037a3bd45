// Animation-body pairs and their sets: insertion, counts, assignment and the run-independent
// order by creation serial and body id.
#include "animmodel/anim_set.h"

#include <gtest/gtest.h>

#include <vector>

#include "animmodel/tests/anim_support.h"

using namespace animtest;

namespace {

struct AnimSets : ::testing::Test {
    std::unique_ptr<BagModel> model = makeModel();
    BagAnim a, b;  // a made first
    BagBody* b1 = model->body(1);
    BagBody* b2 = model->body(2);
};

}  // namespace

TEST_F(AnimSets, PairsCollapseAndCount) {
    BagAnimBodySet set;
    EXPECT_EQ(BagAnimBodySetCount(set), 0);
    EXPECT_FALSE(BagAnimBodySetHasPairs(set));
    EXPECT_TRUE(BagAnimBodySetInsert(set, &a, b1));
    EXPECT_TRUE(BagAnimBodySetInsert(set, &a, b2));
    EXPECT_TRUE(BagAnimBodySetInsert(set, &b, b1));
    EXPECT_FALSE(BagAnimBodySetInsert(set, &a, b1));
    EXPECT_EQ(BagAnimBodySetCount(set), 3);
    EXPECT_TRUE(BagAnimBodySetHasPairs(set));
    EXPECT_TRUE(BagAnimBodySetContains(set, &a, b2));
    EXPECT_FALSE(BagAnimBodySetContains(set, &b, b2));
    BagAnim c;
    EXPECT_FALSE(BagAnimBodySetContains(set, &c, b1));

    BtDArray<BagAnimBody_t> pairs;
    for (auto p : {BagAnimBody_t{&b, b2}, BagAnimBody_t{&a, b1}, BagAnimBody_t{&b, b2}}) pairs.append(p);
    BagAnimBodySetAssign(set, pairs);
    EXPECT_EQ(BagAnimBodySetCount(set), pairs.count - 1);
    EXPECT_FALSE(BagAnimBodySetContains(set, &a, b2)) << "assigning clears first";
}

TEST_F(AnimSets, OrderIsCreationAndBodyId) {
    // Inserted backwards, iterated in creation order and by body id.
    BagAnimBodySet set;
    BagAnimBodySetInsert(set, &b, b2);
    BagAnimBodySetInsert(set, &b, b1);
    BagAnimBodySetInsert(set, &a, b2);
    std::vector<std::pair<BagAnim*, int>> seen;
    for (const auto& [anim, bodies] : set)
        for (BagBody* body : bodies) seen.emplace_back(anim, body->id());
    const std::vector<std::pair<BagAnim*, int>> want = {{&a, 2}, {&b, 1}, {&b, 2}};
    EXPECT_EQ(seen, want);

    BagAnimSet anims;
    BtDArray<BagAnimBody_t> pairs;
    pairs.append({&b, b1});
    pairs.append({&a, b1});
    BagAnimSetInsertAnimations(anims, pairs);
    BtList<BagAnim*> list;
    BagAnimSetToList(anims, list);
    ASSERT_EQ(list.count, 2);
    BtListIterator<BagAnim*> it(list);
    EXPECT_EQ(*it, &a);
    EXPECT_TRUE(BagAnimSetContains(anims, &b));

    BagAnim c;
    BagAnimSet more{&c};
    BagAnimSetMerge(anims, more);
    EXPECT_EQ(more.size(), 3u);
    EXPECT_EQ(*more.rbegin(), &c);

    BagAnimSet empty;
    BtList<BagAnim*> none;
    BagAnimSetToList(empty, none);
    EXPECT_EQ(none.count, 0);
    EXPECT_FALSE(BagAnimSetContains(empty, &a));
}
