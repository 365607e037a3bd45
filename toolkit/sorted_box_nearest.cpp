// Cells and their sorted order for the near-pair search.

#include "toolkit/sorted_box_nearest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

namespace {

// Bits needed for values 0..span.
int bitsFor(std::uint64_t span) {
    int bits = 0;
    while (bits < 64 && (span >> bits) != 0) ++bits;
    return bits;
}

}  // namespace

BtSortedBoxNearestFunc::Packing::Packing(const std::vector<Entry>& entries) {
    if (entries.empty()) return;
    std::int64_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) lo[a] = hi[a] = 0;
    bool first = true;
    for (const Entry& e : entries) {
        const std::int64_t c[3] = {e.box.x, e.box.y, e.box.z};
        for (int a = 0; a < 3; ++a) {
            if (first || c[a] < lo[a]) lo[a] = c[a];
            if (first || c[a] > hi[a]) hi[a] = c[a];
        }
        first = false;
    }
    int bits[3];
    for (int a = 0; a < 3; ++a) {
        m_low[a] = lo[a] - 1;
        bits[a] = bitsFor(static_cast<std::uint64_t>(hi[a] - lo[a] + 2));
    }
    m_bits = bits[0] + bits[1] + bits[2];
    m_shiftY = bits[2];
    m_shiftX = bits[1] + bits[2];
    m_fits = m_bits <= 64;
}

void BtSortedBoxNearestFunc::sortEntries(std::vector<Entry>& entries) {
    const std::size_t n = entries.size();
    if (n < 2) return;
    bool indexOrder = true;
    for (std::size_t i = 1; i < n && indexOrder; ++i) indexOrder = entries[i - 1].index < entries[i].index;
    const Packing packing(entries);
    if (!indexOrder || !packing.fits()) {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (!same(a.box, b.box)) return less(a.box, b.box);
            return a.index < b.index;
        });
        return;
    }
    // Entries in index order go through a stable radix sort on the packed cell: ties keep
    // index order, and a million points sort in a few linear passes. The passes move each
    // key with the entry's place, half an entry's bytes, and the entries move once at the
    // end.
    constexpr int kDigit = 11;
    constexpr std::size_t kBuckets = std::size_t{1} << kDigit;
    struct Keyed {
        std::uint64_t key;
        std::size_t at;
    };
    std::vector<Keyed> keyed(n), scratch(n);
    for (std::size_t i = 0; i < n; ++i) keyed[i] = Keyed{packing.key(entries[i].box), i};
    std::vector<std::size_t> start(kBuckets);
    for (int shift = 0; shift < packing.bits(); shift += kDigit) {
        std::fill(start.begin(), start.end(), 0);
        for (const Keyed& k : keyed) ++start[(k.key >> shift) & (kBuckets - 1)];
        std::size_t sum = 0;
        for (std::size_t& c : start) {
            const std::size_t count = c;
            c = sum;
            sum += count;
        }
        for (const Keyed& k : keyed) scratch[start[(k.key >> shift) & (kBuckets - 1)]++] = k;
        keyed.swap(scratch);
    }
    std::vector<Keyed>().swap(scratch);
    std::vector<Entry> sorted(n);
    for (std::size_t i = 0; i < n; ++i) sorted[i] = entries[keyed[i].at];
    entries.swap(sorted);
}

void BtSortedBoxNearestFunc::sortedEntries(const BtPoint* points, int count, float tolerance, std::vector<Entry>& out) {
    out.resize(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = entryOf(points[i], i, tolerance);
    sortEntries(out);
}
