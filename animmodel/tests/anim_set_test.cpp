// Animation-body pairs and their sets: insertion, counts, assignment, the order by animation
// and body address, and bodies renumbered while a set holds them.
#include "animmodel/anim_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

// BagAnimBodySetInsert returns false when the pair is already present, so the count of 3 is the
// number of distinct pairs: (a, b1), (a, b2) and (b, b1).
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
    // The third pair repeats the first, so only two distinct pairs remain and the expected count
    // is pairs.count - 1 = 2.
    for (auto p : {BagAnimBody_t{&b, b2}, BagAnimBody_t{&a, b1}, BagAnimBody_t{&b, b2}}) pairs.append(p);
    BagAnimBodySetAssign(set, pairs);
    EXPECT_EQ(BagAnimBodySetCount(set), pairs.count - 1);
    // (a, b2) was in the set before the assignment and is not in the new list, so finding it gone
    // shows that assigning replaces the contents rather than merging into them.
    EXPECT_FALSE(BagAnimBodySetContains(set, &a, b2)) << "assigning clears first";
}

// The expectations below hold only if lookup and duplicate detection in the set do not depend on
// the id a body had when it was inserted.
TEST_F(AnimSets, BodiesStayFoundWhenTheirIdsChange) {
    // Bodies 2, 5 and 6 of a, then body 2 renumbered past the others while the set holds it.
    BagAnim anim;
    anim.setModel(model.get());
    BagBody* bodies[] = {model->body(2), model->body(5), model->body(6)};
    BagAnimBodySet set;
    for (BagBody* body : bodies) EXPECT_TRUE(BagAnimBodySetInsert(set, &anim, body));
    anim.changeBodyId(2, 9);
    ASSERT_EQ(bodies[0]->id(), 9);
    EXPECT_TRUE(BagAnimBodySetContains(set, &anim, bodies[0]));
    EXPECT_FALSE(BagAnimBodySetInsert(set, &anim, bodies[0]));
    EXPECT_EQ(BagAnimBodySetCount(set), 3);
    for (BagBody* body : bodies) EXPECT_TRUE(BagAnimBodySetContains(set, &anim, body)) << body->id();
}

TEST_F(AnimSets, OrderIsByAddress) {
    // Inserted backwards, iterated by animation address, each animation's bodies by address.
    BagAnimBodySet set;
    BagAnimBodySetInsert(set, &b, b2);
    BagAnimBodySetInsert(set, &b, b1);
    BagAnimBodySetInsert(set, &a, b2);
    std::vector<std::pair<BagAnim*, BagBody*>> seen;
    for (const auto& [anim, bodies] : set)
        for (BagBody* body : bodies) seen.emplace_back(anim, body);
    // Declaration order does not fix the addresses of b1, b2, a and b, so the expected order is
    // built with std::less, which gives pointers a total order even where the built-in < is
    // unspecified.
    BagBody* low = std::less<BagBody*>()(b1, b2) ? b1 : b2;
    BagBody* high = low == b1 ? b2 : b1;
    const bool aFirst = std::less<BagAnim*>()(&a, &b);
    std::vector<std::pair<BagAnim*, BagBody*>> want = {{&a, b2}, {&b, low}, {&b, high}};
    if (!aFirst) want = {{&b, low}, {&b, high}, {&a, b2}};
    EXPECT_EQ(seen, want);

    BagAnimSet anims;
    BtDArray<BagAnimBody_t> pairs;
    pairs.append({&b, b1});
    pairs.append({&a, b1});
    // The two pairs name different animations, so two animations go in; the list follows the set's
    // address order, so its first element is whichever of a and b is lower.
    BagAnimSetInsertAnimations(anims, pairs);
    BtList<BagAnim*> list;
    BagAnimSetToList(anims, list);
    ASSERT_EQ(list.count, 2);
    BtListIterator<BagAnim*> it(list);
    EXPECT_EQ(*it, aFirst ? &a : &b);
    EXPECT_TRUE(BagAnimSetContains(anims, &b));

    BagAnim c;
    BagAnimSet more{&c};
    // The merge writes into its second argument: more ends with a, b and c, and its last element
    // is the highest of the three addresses.
    BagAnimSetMerge(anims, more);
    EXPECT_EQ(more.size(), 3u);
    EXPECT_EQ(*more.rbegin(), std::max({&a, &b, &c}, std::less<BagAnim*>()));

    // An empty set converts to an empty list, and lookups in it find nothing.
    BagAnimSet empty;
    BtList<BagAnim*> none;
    BagAnimSetToList(empty, none);
    EXPECT_EQ(none.count, 0);
    EXPECT_FALSE(BagAnimSetContains(empty, &a));
}
