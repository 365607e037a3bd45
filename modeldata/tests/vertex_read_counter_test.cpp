// BaVertex::read's counter of merged effects given a field of the vertex's own effects: the
// read replaces those effects, so the count must land before they go, and the effects read
// must be those of the text, as with a counter of the caller's own.
#include <gtest/gtest.h>

#include <sstream>

#include "modeldata/vertex.h"
#include "toolkit/message_list.h"

namespace vertex_read_counter {

// Flex2 towards 4 twice (merged once), towards 7 once, and a flex effect twice (merged once).
const char kEntry[] = "1 2 3  3 0.25 4  3 0.5 4  2 0.125  3 0.0625 7  2 0.125  -1\n";

void expectAsInTheText(const BaVertex& v) {
    ASSERT_EQ(v.effects.count, 3);
    const auto* a = static_cast<const BaVertexFlex2Effect*>(v.effects.data[0]);
    const auto* f = static_cast<const BaVertexFlexEffect*>(v.effects.data[1]);
    const auto* b = static_cast<const BaVertexFlex2Effect*>(v.effects.data[2]);
    ASSERT_EQ(a->kind, Ba_VertexEffect::Flex2);
    ASSERT_EQ(f->kind, Ba_VertexEffect::Flex);
    ASSERT_EQ(b->kind, Ba_VertexEffect::Flex2);
    EXPECT_EQ(a->bodyId, 4);
    EXPECT_EQ(a->weight, 0.75f);
    EXPECT_EQ(f->weight, 0.25f);
    EXPECT_EQ(b->bodyId, 7);
    EXPECT_EQ(b->weight, 0.0625f);
}

TEST(VertexReadCounter, CounterHeldByTheVertexItself) {
    BtGlobalMessages.clear();
    {  // a counter of the caller's own
        BaVertex v;
        int merged = 0;
        std::istringstream in(kEntry);
        ASSERT_TRUE(v.read(in, &merged));
        expectAsInTheText(v);
        EXPECT_EQ(merged, 2);
    }
    struct Case {
        const char* name;
        int effects;  // effects the vertex holds before the read, the counter in the first
    };
    for (const Case& k : {Case{"one effect", 1}, Case{"three effects", 3}}) {
        SCOPED_TRACE(k.name);
        BaVertex v(9, 9, 9);
        for (int i = 0; i < k.effects; ++i) v.addEffect(new BaVertexFlex2Effect(0.5f, 100 + i));
        int* counter = &static_cast<BaVertexFlex2Effect*>(v.effects.data[0])->bodyId;
        std::istringstream in(kEntry);
        ASSERT_TRUE(v.read(in, counter));
        EXPECT_EQ(BtPoint(v), BtPoint(1, 2, 3));
        expectAsInTheText(v);
    }
    EXPECT_EQ(BtGlobalMessages.head(), nullptr);
}

}  // namespace vertex_read_counter
