// BtBoxTree: a static tree of axis-aligned boxes, so that the boxes meeting a given one are
// found without comparing every pair of boxes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The boxes are put in the order of a space-filling curve through their centres and
// grouped four by four, level by level, each group with the box that holds its members. A
// search descends only into groups whose box meets the one searched for: about the
// logarithm of the boxes per box found, however the boxes lie (chains, grids, one box
// holding all others).
class BtBoxTree {
public:
    // A box as its low and high corner; an empty box has a low above its high.
    struct Box {
        float lo[3];
        float hi[3];
    };

    // Indexes the boxes, each grown by margin on every side (the growth computed as
    // lo - margin and hi + margin). Boxes empty on an axis, or with a NaN bound, are left
    // out: they meet nothing.
    BtBoxTree(const std::vector<Box>& boxes, float margin);

    // Calls visit(i) for every indexed box i whose grown box meets the closed box
    // [lo, hi] (bounds already grown) on every axis, in no particular order.
    template <class Visit>
    void forEachMeeting(const float lo[3], const float hi[3], Visit&& visit) const {
        if (m_levels.empty()) return;
        // Depth first; the top level is one group, and each level down adds at most three
        // entries, so a small fixed stack holds any tree.
        struct Item {
            std::size_t level, index;
        };
        Item stack[4 * 32];
        int depth = 0;
        stack[depth++] = Item{m_levels.size() - 1, 0};
        while (depth > 0) {
            const Item item = stack[--depth];
            const std::vector<Box>& level = m_levels[item.level];
            if (!meets(level[item.index], lo, hi)) continue;
            if (item.level == 0) {
                visit(m_ids[item.index]);
                continue;
            }
            const std::size_t first = item.index * kFanOut;
            const std::size_t end = std::min(first + kFanOut, m_levels[item.level - 1].size());
            for (std::size_t c = end; c-- > first;) stack[depth++] = Item{item.level - 1, c};
        }
    }

private:
    static constexpr std::size_t kFanOut = 4;
    static bool meets(const Box& b, const float lo[3], const float hi[3]) {
        for (int a = 0; a < 3; ++a)
            if (b.lo[a] > hi[a] || lo[a] > b.hi[a]) return false;
        return true;
    }

    std::vector<int> m_ids;                  // box numbers in curve order
    std::vector<std::vector<Box>> m_levels;  // 0: the grown boxes in that order; then the
                                             // boxes of groups of four, up to a single one
};
