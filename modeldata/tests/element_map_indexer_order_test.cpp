// The map indexer's public index: element pointer to position, walked in pointer order, as
// it stands after filling and after removals through the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "modeldata/element_indexer.h"
#include "modeldata/tests/model_data_edit_test_util.h"

namespace element_map_indexer_order {

using mdedit::AddBody;
using mdedit::AddTriangle;

// Pins the index to a std::map keyed by const pointers, so walking it goes in ascending pointer
// order under the map's default comparator, which is what the walk check below relies on.
static_assert(std::is_same_v<decltype(BaElementMapIndexer<BaPolygon>::index), std::map<const BaPolygon*, int>>);
static_assert(std::is_same_v<decltype(BaElementMapIndexer<BaTexturedPolygon>::index),
                             std::map<const BaTexturedPolygon*, int>>);

// The index walked as a caller walks it, against the vector it should describe.
void ExpectWalkInPointerOrder(const BaElementMapIndexer<BaPolygon>& ix, const std::vector<BaPolygon*>& v) {
    // Copying the map's range takes its pairs in iteration order, so a sort is needed only on the
    // expected side.
    std::vector<std::pair<const BaPolygon*, int>> walked(ix.index.begin(), ix.index.end());
    std::vector<std::pair<const BaPolygon*, int>> expected;
    // Each element of the vector is paired with its current position, the value the index must
    // hold for that pointer.
    for (size_t i = 0; i < v.size(); ++i) expected.push_back({v[i], static_cast<int>(i)});
    // std::less<> gives a total order even on unrelated pointers, the same order the map keeps, so
    // the two sequences can be compared pair by pair.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
    EXPECT_EQ(walked, expected);
}

TEST(ElementMapIndexerOrder, TheIndexWalksInPointerOrderThroughRemovals) {
    BaModelData md;
    md.addRootBody();
    AddBody(md, 1, 0);
    for (int i = 0; i < 7; ++i) AddTriangle(md, 1, 0, static_cast<float>(i));
    struct Fill {
        const char* name;
        std::function<void(BaElementMapIndexer<BaPolygon>&, std::vector<BaPolygon*>&)> fill;
    } fills[] = {
        {"constructor", [](BaElementMapIndexer<BaPolygon>& ix, std::vector<BaPolygon*>& v) {
             // Filling through the constructor and through setIndex must give the same walkable
             // index.
             ix = BaElementMapIndexer<BaPolygon>(&v);
         }},
        {"setIndex", [](BaElementMapIndexer<BaPolygon>& ix, std::vector<BaPolygon*>& v) {
             for (size_t i = 0; i < v.size(); ++i) ix.setIndex(v[i], static_cast<int>(i));
         }},
    };
    for (const Fill& f : fills) {
        SCOPED_TRACE(f.name);
        // Each fill works on its own copy of the model, so the removals of the first pass leave
        // the second pass's polygons intact.
        BaModelData copy(md);
        BaElementMapIndexer<BaPolygon> ix;
        f.fill(ix, copy.polygons);
        ExpectWalkInPointerOrder(ix, copy.polygons);
        // Positions refer to the vector as it stands after earlier removals: from seven polygons,
        // removing 0, then 3, then 2 leaves four, and each later polygon's stored position must
        // have moved down with the vector.
        for (int position : {0, 3, 2}) {
            // The indexer is passed in so the removal updates it along with the model's polygon
            // vector.
            copy.removePolygon(1, position, ix);
            ExpectWalkInPointerOrder(ix, copy.polygons);
        }
    }
}

}  // namespace element_map_indexer_order
