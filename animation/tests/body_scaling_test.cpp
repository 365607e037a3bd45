// Body scaling records and the look-ups of a scaling set by body id.
#include "animation/body_scaling.h"

#include <gtest/gtest.h>

namespace {

// Puts a record at id the way adding does: the table reaches id + 1 slots.
BaBodyScaling* place(BaBodyScalingSet& set, int id) {
    // The table grows only when the id lies past its end, so the slot being written always exists.
    // Placing 3 and then 7 gives 4 slots and then 8, which the look-up test asserts. A lower id
    // placed afterwards leaves the count as it is.
    if (id >= set.bodyScalings.count) set.bodyScalings.setCount(id + 1);
    set.bodyScalings.data[id] = new BaBodyScaling;
    return set.bodyScalings.data[id];
}

TEST(BodyScaling, NewRecordHasIdentityRotation) {
    BaBodyScaling s;
    EXPECT_EQ(s.rotation, BtMatrix3x3::identity);
}

TEST(BodyScaling, SetRotationCopiesRowMajor) {
    // The values 1 to 9 go in row order, so entry (r, c) holds 3r + c + 1; for example m[1][0] is
    // 4, and it would read 2 if the copy transposed.
    BtMatrix3x3 m = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}};
    BaBodyScaling s;
    s.setRotation(m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(s.rotation.m[r][c], static_cast<float>(3 * r + c + 1));
    s.setRotation(BtMatrix3x3::identity);
    EXPECT_EQ(s.rotation, BtMatrix3x3::identity);
}

TEST(BodyScalingSet, EmptySet) {
    BaBodyScalingSet set;
    // An empty set answers false for a negative id as well as for ids past its end.
    for (int id : {0, 1, 5, -1}) EXPECT_FALSE(set.hasScaling(id)) << id;
    EXPECT_EQ(set.scaling(0), nullptr);
    EXPECT_EQ(set.maxBodyId(), 0);
}

TEST(BodyScalingSet, LookUpsInsideAndBeyondTheTable) {
    BaBodyScalingSet set;
    BaBodyScaling* three = place(set, 3);
    BaBodyScaling* seven = place(set, 7);
    // Slots 0 to 7 exist but only 3 and 7 hold records, so ids 5 and 0 are empty slots inside the
    // table.
    ASSERT_EQ(set.bodyScalings.count, 8);

    struct Case {
        int id;
        bool has;
        BaBodyScaling* record;
    } cases[] = {
        {3, true, three},
        {7, true, seven},
        {5, false, nullptr},
        {0, false, nullptr},
        // Outside the table: answered without reading past it.
        {8, false, nullptr},
        {100, false, nullptr},
        {-1, false, nullptr},
        {-1000, false, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set.hasScaling(c.id), c.has) << c.id;
        EXPECT_EQ(set.scaling(c.id), c.record) << c.id;
    }
    EXPECT_EQ(set.maxBodyId(), 7);
}

TEST(BodyScalingSet, RecordOfBodyZeroIsNotAMaximum) {
    BaBodyScalingSet set;
    place(set, 0);
    EXPECT_TRUE(set.hasScaling(0));
    // maxBodyId gives 0 both for an empty set and for a set holding only body 0, so that value
    // alone does not tell the two apart.
    EXPECT_EQ(set.maxBodyId(), 0);
    place(set, 1);
    EXPECT_EQ(set.maxBodyId(), 1);
}

// Placing 12 grows the table from 4 slots to 13. The record fetched before must come back as the
// same pointer, with the rotation set through it still in place.
TEST(BodyScalingSet, FetchedRecordSurvivesGrowthOfTheTable) {
    BaBodyScalingSet set;
    place(set, 3);
    BaBodyScaling* fetched = set.scaling(3);
    fetched->setRotation(BtMatrix3x3{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}});
    place(set, 12);
    EXPECT_EQ(set.scaling(3), fetched);
    EXPECT_EQ(set.scaling(3)->rotation.m[1][0], -1.0f);
    EXPECT_EQ(set.maxBodyId(), 12);
}

}  // namespace
