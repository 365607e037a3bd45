// A scene vertex's effect count is a public field: a caller may take the effects over and set
// it by hand. The block of effect pointers must still go back to the pool of its own size,
// and pointers counted beyond the block must not be read, so that no two vertices are later
// handed the same memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "scene/vertex.h"
#include "scene/vertex_effect.h"

namespace vertex_effects_count_by_hand {

// A vertex holding n flex effects, with the effects it was given.
struct Made {
    std::unique_ptr<BagVertex> vertex = std::make_unique<BagVertex>();
    std::vector<Bag_VertexEffect*> given;

    explicit Made(int n) {
        for (int i = 0; i < n; ++i) {
            given.push_back(new BagVertexFlexEffect(0.5f));
            vertex->addEffect(given.back());
        }
    }
};

TEST(VertexEffectsCountByHand, BlockGoesBackToItsOwnPool) {
    struct Case {
        const char* what;
        int held;     // effects added before the edit
        int setTo;    // the count the caller writes
        bool mended;  // the caller sets the count back through setCount before going on
    };
    const Case cases[] = {
        {"three taken over, count 0", 3, 0, true},
        {"five taken over, count 1", 5, 1, true},
        {"one held, count raised to 6", 1, 6, true},
        {"two held, count raised to 3", 2, 3, true},
        {"forty held, count lowered to 3", 40, 3, true},
        {"one held, destroyed with the count raised to 5", 1, 5, false},
        {"four held, destroyed with the count lowered to 1", 4, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Vertices of a few effects before and after the edited one, so that its block has
        // neighbours in the pools.
        auto before = std::make_unique<Made>(1);
        auto edited = std::make_unique<Made>(c.held);
        auto after = std::make_unique<Made>(1);
        BagVertexEffectList& list = edited->vertex->effects;
        // The caller takes the effects over and sets the count.
        const int kept = std::min(c.setTo, c.held);
        for (int i = 0; i < c.held; ++i) delete list.data[i];
        for (int i = 0; i < c.held; ++i) list.data[i] = nullptr;
        list.count = c.setTo;
        edited->given.clear();
        for (int i = 0; i < kept; ++i) {
            list.data[i] = new BagVertexFlexEffect(0.25f);
            edited->given.push_back(list.data[i]);
        }
        if (c.mended) {
            // Pointers the caller counted beyond the block are not read.
            list.setCount(kept);
            EXPECT_EQ(list.count, kept);
            edited->given.push_back(new BagVertexFlexEffect(0.75f));
            edited->vertex->addEffect(edited->given.back());
        } else {
            // The vertex deletes the effects its block holds, and reads no further.
            edited.reset();
        }
        before.reset();
        // Vertices of every block size made now must get blocks of their own.
        std::vector<std::unique_ptr<Made>> made;
        for (int n : {1, 2, 3, 4, 5, 6, 8, 1, 1, 40}) made.push_back(std::make_unique<Made>(n));
        std::vector<Made*> live = {after.get()};
        if (edited) live.push_back(edited.get());
        for (const auto& m : made) live.push_back(m.get());
        std::vector<std::pair<std::uintptr_t, std::uintptr_t>> spans;
        for (const Made* m : live) {
            const BagVertexEffectList& e = m->vertex->effects;
            ASSERT_EQ(e.count, static_cast<int>(m->given.size()));
            for (int i = 0; i < e.count; ++i) EXPECT_EQ(e.data[i], m->given[i]) << "entry " << i;
            if (e.count > 0)
                spans.emplace_back(reinterpret_cast<std::uintptr_t>(e.data),
                                   reinterpret_cast<std::uintptr_t>(e.data + e.count));
        }
        std::sort(spans.begin(), spans.end());
        for (std::size_t i = 1; i < spans.size(); ++i) EXPECT_LE(spans[i - 1].second, spans[i].first);
        if (::testing::Test::HasFailure()) {
            // Blocks handed out twice would be freed twice: the vertices are left as they are.
            for (auto& m : made) (void)m.release();
            (void)after.release();
            (void)edited.release();
            return;
        }
    }
}

}  // namespace vertex_effects_count_by_hand
