// BtBoxSweep: axis-aligned boxes sorted along one axis, so that the boxes overlapping a
// given one are found without comparing every pair of boxes.
#pragma once

#include <cstddef>
#include <vector>

class BtBoxSweep {
public:
    // A box as its low and high corner; an empty box has a low above its high.
    struct Box {
        float lo[3];
        float hi[3];
    };

    // Indexes the boxes, each grown by margin on every side (the growth computed as
    // lo - margin and hi + margin). Boxes empty on an axis, or with a NaN bound, are left
    // out. The sweep axis is the one along which the fewest pairs of boxes overlap.
    BtBoxSweep(const std::vector<Box>& boxes, float margin);

    int axis() const { return m_axis; }

    // Calls visit(i) for every indexed box i whose grown extent on the sweep axis meets the
    // closed interval [lo, hi] (bounds already grown), in no particular order. The caller
    // tests the other axes. Time: the logarithm of the boxes per box visited, and once more.
    template <class Visit>
    void forEachOnAxis(float lo, float hi, Visit&& visit) const {
        // Sorted by grown low bound, only a prefix can meet; within it, a subtree of the
        // max-tree whose greatest grown high bound is below lo holds none.
        std::size_t end = 0;
        for (std::size_t step = m_leaves; step > 0; step /= 2)
            if (end + step <= m_low.size() && m_low[end + step - 1] <= hi) end += step;
        struct Item {
            std::size_t node, first, width;  // the node covers leaves first .. first + width - 1
        };
        Item stack[2 * 64];
        int depth = 0;
        if (end > 0) stack[depth++] = Item{1, 0, m_leaves};
        while (depth > 0) {
            const Item item = stack[--depth];
            if (item.first >= end || !(m_maxHigh[item.node] >= lo)) continue;
            if (item.width == 1) {
                visit(m_ids[item.first]);
                continue;
            }
            const std::size_t half = item.width / 2;
            stack[depth++] = Item{2 * item.node + 1, item.first + half, half};
            stack[depth++] = Item{2 * item.node, item.first, half};
        }
    }

private:
    int m_axis = 0;
    std::size_t m_leaves = 1;      // a power of two, at least the boxes indexed
    std::vector<int> m_ids;        // box numbers in order of grown low bound
    std::vector<float> m_low;      // their grown low bounds, ascending
    std::vector<float> m_maxHigh;  // max-tree of grown high bounds, root at 1, leaves from m_leaves
};
