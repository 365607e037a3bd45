// Cells and their sorted order for the near-pair search.

#include "toolkit/sorted_box_nearest.h"

#include <algorithm>
#include <cmath>

namespace {

// One short of the int range, so that a neighbour cell (±1) is representable.
constexpr float kCellLimit = 2147483520.0f;  // the largest float below 2^31 - 1

int cellCoordinate(float v, float tolerance) {
    const float c = std::floor(v / tolerance);
    if (std::isnan(c)) return 0;
    if (c >= kCellLimit) return 2147483520 - 1;
    if (c <= -kCellLimit) return -2147483520 + 1;
    return static_cast<int>(c);
}

}  // namespace

BtSortedBoxNearestFunc::Box BtSortedBoxNearestFunc::cellOf(const BtPoint& p, float tolerance) {
    return Box{cellCoordinate(p.x, tolerance), cellCoordinate(p.y, tolerance), cellCoordinate(p.z, tolerance)};
}

void BtSortedBoxNearestFunc::sortedEntries(const BtPoint* points, int count, float tolerance, std::vector<Entry>& out) {
    out.resize(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) {
        const BtPoint& p = points[i];
        out[static_cast<std::size_t>(i)] = Entry{cellOf(p, tolerance), i, p.x, p.y, p.z};
    }
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        if (!same(a.box, b.box)) return less(a.box, b.box);
        return a.index < b.index;
    });
}
