// The scene's vertices and picker as a caller holding them uses them: an effect handed to a
// vertex that already owns it, and the picker's public count and records edited by hand.
#include <gtest/gtest.h>

#include "scene/picker.h"
#include "scene/vertex.h"
#include "scene/vertex_effect.h"
#include "toolkit/message_list.h"

namespace review_more_test {

class SceneReviewMore : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// A vertex owns its effects and deletes them with itself: one it already holds, added again,
// would be deleted twice. It is refused with an error, and a null effect is refused too;
// the list keeps what it held, in order.
TEST_F(SceneReviewMore, VertexRefusesAnEffectItHoldsAndANullOne) {
    auto* v = new BagVertex();
    auto* flex = new BagVertexFlexEffect(0.25f);
    auto* flex2 = new BagVertexFlex2Effect(0.5f, 7);
    v->addEffect(flex);
    v->addEffect(flex2);
    ASSERT_EQ(v->effects.count, 2);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());

    struct Row {
        const char* name;
        Bag_VertexEffect* effect;
        bool posts;
    };
    const Row rows[] = {
        {"first effect again", flex, true},
        {"last effect again", flex2, true},
        {"null effect", nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        v->addEffect(row.effect);
        EXPECT_EQ(v->effects.count, 2);
        EXPECT_EQ(v->effects.data[0], flex);
        EXPECT_EQ(v->effects.data[1], flex2);
        EXPECT_FALSE(v->hasDuplicateEffects());
        EXPECT_EQ(BtGlobalMessages.hasMessages(), row.posts);
        BtGlobalMessages.clear();
    }
    // The weights read as before the refusals.
    EXPECT_FLOAT_EQ(v->flexWeightSum(), 0.75f);
    delete v;  // each effect deleted once
}

// The picker's name count and records are public: a caller that empties the records while
// names are handed out (or sets the count past them) still gets a record for each new name.
TEST_F(SceneReviewMore, PickerRegistersAfterItsFieldsWereEditedByHand) {
    BagPicker picker;
    struct Row {
        const char* name;
        int nameCount;
        int records;
        int expectedName;
    };
    const Row rows[] = {
        {"records emptied mid-pass", 300, 0, 300},
        {"count set past the records", 1000, BagPicker::kInitialRecords, 1000},
        {"count set below zero", -5, 3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        picker.records.setCount(row.records);
        picker.nameCount = row.nameCount;
        const int name = picker.registerBody(nullptr);
        EXPECT_EQ(name, row.expectedName);
        ASSERT_GT(picker.records.count, name);
        EXPECT_EQ(picker.records.data[name].depth, FLT_MAX);
        EXPECT_EQ(picker.records.data[name].anim, nullptr);
        EXPECT_EQ(picker.nameCount, name + 1);
    }
}

}  // namespace review_more_test
