// A static tree of boxes in the order of their centres along a Morton curve.
#include "toolkit/box_tree.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

bool indexable(const BtBoxTree::Box& b) {
    for (int a = 0; a < 3; ++a)
        if (!(b.lo[a] <= b.hi[a])) return false;  // empty, or a NaN bound
    return true;
}

// The 21 low bits of v spread to every third bit.
std::uint64_t spread(std::uint64_t v) {
    v &= 0x1fffff;
    v = (v | v << 32) & 0x1f00000000ffffULL;
    v = (v | v << 16) & 0x1f0000ff0000ffULL;
    v = (v | v << 8) & 0x100f00f00f00f00fULL;
    v = (v | v << 4) & 0x10c30c30c30c30c3ULL;
    v = (v | v << 2) & 0x1249249249249249ULL;
    return v;
}

}  // namespace

BtBoxTree::BtBoxTree(const std::vector<Box>& boxes, float margin) {
    std::vector<int> ids;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (indexable(boxes[i])) ids.push_back(static_cast<int>(i));
    if (ids.empty()) return;

    // Centres on a 2^21 grid over the finite extent of all centres; an infinite centre
    // goes to the edge. The order only speeds the search: any order finds the same boxes.
    auto centre = [&](int i, int a) {
        const double c = 0.5 * (double(boxes[std::size_t(i)].lo[a]) + double(boxes[std::size_t(i)].hi[a]));
        return std::isnan(c) ? 0.0 : c;
    };
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = std::numeric_limits<double>::max();
        hi[a] = std::numeric_limits<double>::lowest();
        for (int i : ids) {
            const double c = centre(i, a);
            if (std::isfinite(c)) lo[a] = std::min(lo[a], c), hi[a] = std::max(hi[a], c);
        }
    }
    std::vector<std::pair<std::uint64_t, int>> keyed;
    keyed.reserve(ids.size());
    for (int i : ids) {
        std::uint64_t key = 0;
        for (int a = 0; a < 3; ++a) {
            const double span = hi[a] - lo[a];
            double t = span > 0 ? (centre(i, a) - lo[a]) / span : 0.0;
            t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
            key |= spread(std::uint64_t(t * 2097151.0)) << a;
        }
        keyed.emplace_back(key, i);
    }
    std::sort(keyed.begin(), keyed.end());

    m_ids.reserve(keyed.size());
    std::vector<Box> level;
    level.reserve(keyed.size());
    for (const auto& [key, i] : keyed) {
        m_ids.push_back(i);
        const Box& b = boxes[std::size_t(i)];
        Box grown;
        for (int a = 0; a < 3; ++a) grown.lo[a] = b.lo[a] - margin, grown.hi[a] = b.hi[a] + margin;
        level.push_back(grown);
    }
    m_levels.push_back(std::move(level));
    while (m_levels.back().size() > 1) {
        const std::vector<Box>& below = m_levels.back();
        std::vector<Box> groups((below.size() + kFanOut - 1) / kFanOut);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            Box box = below[g * kFanOut];
            for (std::size_t c = g * kFanOut + 1; c < std::min(below.size(), (g + 1) * kFanOut); ++c)
                for (int a = 0; a < 3; ++a)
                    box.lo[a] = std::min(box.lo[a], below[c].lo[a]), box.hi[a] = std::max(box.hi[a], below[c].hi[a]);
            groups[g] = box;
        }
        m_levels.push_back(std::move(groups));
    }
}
