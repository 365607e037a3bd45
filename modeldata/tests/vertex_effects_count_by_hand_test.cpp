// The effect list's count is a public field: a caller may take the effects over and set it
// by hand, as with any array. The storage must still go back where it came from, so that
// no two vertices are later handed the same storage.
#include <gtest/gtest.h>

#include "modeldata/vertex.h"
#include "modeldata/vertex_effect.h"

namespace vertex_effects_count_by_hand {

float flexWeight(const BaVertex& v, int i) {
    return static_cast<const BaVertexFlexEffect*>(v.effects.data[i])->weight;
}

TEST(VertexEffectsCountByHand, StorageGoesBackToItsOwnPool) {
    struct Case {
        const char* what;
        int held;     // effects added before the edit
        int setTo;    // the count the caller writes
    };
    const Case cases[] = {
        {"three taken over, count 0", 3, 0},
        {"five taken over, count 1", 5, 1},
        {"one held, count raised to 6", 1, 6},
        {"forty held, count lowered to 3", 40, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* a = new BaVertex(1, 1, 1);
        a->addEffect(new BaVertexFlexEffect(0.1f));
        BaVertex b(2, 2, 2);
        for (int i = 0; i < c.held; ++i) b.addEffect(new BaVertexFlexEffect(0.2f));
        // The caller takes the effects over and sets the count.
        for (int i = 0; i < c.held; ++i) delete b.effects.data[i];
        for (int i = 0; i < c.held; ++i) b.effects.data[i] = nullptr;
        b.effects.count = c.setTo;
        for (int i = 0; i < c.setTo && i < c.held; ++i) b.effects.data[i] = new BaVertexFlexEffect(0.2f);
        // Pointers the caller counted beyond the storage are not read.
        b.effects.setCount(c.setTo < c.held ? c.setTo : c.held);
        b.addEffect(new BaVertexFlexEffect(0.3f));
        delete a;
        BaVertex d(4, 4, 4), e(5, 5, 5);
        d.addEffect(new BaVertexFlexEffect(0.4f));
        e.addEffect(new BaVertexFlexEffect(0.5f));
        EXPECT_NE(d.effects.data, b.effects.data);
        EXPECT_NE(e.effects.data, b.effects.data);
        EXPECT_NE(d.effects.data, e.effects.data);
        EXPECT_FLOAT_EQ(flexWeight(b, b.effects.count - 1), 0.3f);
        EXPECT_FLOAT_EQ(flexWeight(d, 0), 0.4f);
        EXPECT_FLOAT_EQ(flexWeight(e, 0), 0.5f);
    }
}

TEST(VertexEffectsCountByHand, DestroyedWithTheCountRaisedDeletesOnlyWhatItHolds) {
    for (int raisedTo : {2, 5, 40}) {
        SCOPED_TRACE(raisedTo);
        {
            BaVertex v(1, 2, 3);
            v.addEffect(new BaVertexFlexEffect(0.25f));
            v.effects.count = raisedTo;  // beyond the one-pointer storage
        }
        BaVertex a(4, 4, 4);
        a.addEffect(new BaVertexFlexEffect(0.5f));
        EXPECT_FLOAT_EQ(flexWeight(a, 0), 0.5f);
    }
}

TEST(VertexEffectsCountByHand, CopiesTakeOnlyWhatTheStorageHolds) {
    BaVertex v(1, 2, 3);
    v.addEffect(new BaVertexFlexEffect(0.25f));
    v.effects.count = 5;  // beyond the one-pointer storage
    const BaVertex copied(v);
    BaVertex assigned(7, 7, 7);
    assigned = v;
    for (const BaVertex* c : {static_cast<const BaVertex*>(&copied), static_cast<const BaVertex*>(&assigned)}) {
        ASSERT_EQ(c->effects.count, 1);
        EXPECT_FLOAT_EQ(flexWeight(*c, 0), 0.25f);
    }
    v.effects.count = 1;
}

}  // namespace vertex_effects_count_by_hand
