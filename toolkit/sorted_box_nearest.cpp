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
    // end. As few passes as digits of at most 12 bits allow, the bits shared out evenly: a
    // 34-bit key takes three passes of 12 rather than four of 11 (the last of one bit).
    constexpr int kMaxDigit = 12;
    const int passes = (packing.bits() + kMaxDigit - 1) / kMaxDigit;
    const int digit = passes > 0 ? (packing.bits() + passes - 1) / passes : 0;
    const std::size_t buckets = std::size_t{1} << digit;
    struct Keyed {
        std::uint64_t key;
        std::size_t at;
    };
    // Every pass's bucket counts are taken in the one pass that forms the keys, so that a
    // pass reads the keys once, to move them.
    std::vector<Keyed> keyed(n), scratch(n);
    std::vector<std::size_t> start(static_cast<std::size_t>(passes) * buckets);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = packing.key(entries[i].box);
        keyed[i] = Keyed{key, i};
        for (int pass = 0; pass < passes; ++pass)
            ++start[static_cast<std::size_t>(pass) * buckets + ((key >> (pass * digit)) & (buckets - 1))];
    }
    for (int pass = 0; pass < passes; ++pass) {
        const int shift = pass * digit;
        std::size_t* const first = start.data() + static_cast<std::size_t>(pass) * buckets;
        std::size_t sum = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            const std::size_t count = first[b];
            first[b] = sum;
            sum += count;
        }
        for (const Keyed& k : keyed) scratch[first[(k.key >> shift) & (buckets - 1)]++] = k;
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
