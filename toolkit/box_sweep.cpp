// Boxes sorted along one axis, with a max-tree of their high bounds.
#include "toolkit/box_sweep.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

bool indexable(const BtBoxSweep::Box& b) {
    for (int a = 0; a < 3; ++a)
        if (!(b.lo[a] <= b.hi[a])) return false;  // empty, or a NaN bound
    return true;
}

}  // namespace

BtBoxSweep::BtBoxSweep(const std::vector<Box>& boxes, float margin) {
    std::vector<int> ids;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (indexable(boxes[i])) ids.push_back(static_cast<int>(i));
    const std::size_t n = ids.size();
    auto low = [&](int i, int a) { return boxes[std::size_t(i)].lo[a] - margin; };
    auto high = [&](int i, int a) { return boxes[std::size_t(i)].hi[a] + margin; };

    // Pairs that overlap along an axis: all pairs less those where one box ends before the
    // other starts; the axis with the fewest is swept.
    std::vector<float> lows(n), highs(n);
    unsigned long long best = std::numeric_limits<unsigned long long>::max();
    for (int a = 0; a < 3; ++a) {
        for (std::size_t k = 0; k < n; ++k) lows[k] = low(ids[k], a), highs[k] = high(ids[k], a);
        std::sort(highs.begin(), highs.end());
        unsigned long long apart = 0;
        for (float l : lows) apart += static_cast<unsigned long long>(std::lower_bound(highs.begin(), highs.end(), l) - highs.begin());
        const unsigned long long overlapping = static_cast<unsigned long long>(n) * (n - (n > 0)) / 2 - apart;
        if (overlapping < best) best = overlapping, m_axis = a;
    }

    std::stable_sort(ids.begin(), ids.end(), [&](int i, int j) { return low(i, m_axis) < low(j, m_axis); });
    m_ids = ids;
    m_low.resize(n);
    for (std::size_t k = 0; k < n; ++k) m_low[k] = low(ids[k], m_axis);
    while (m_leaves < n) m_leaves *= 2;
    m_maxHigh.assign(2 * m_leaves, -std::numeric_limits<float>::infinity());
    for (std::size_t k = 0; k < n; ++k) m_maxHigh[m_leaves + k] = high(ids[k], m_axis);
    for (std::size_t node = m_leaves - 1; node >= 1; --node)
        m_maxHigh[node] = std::max(m_maxHigh[2 * node], m_maxHigh[2 * node + 1]);
}
