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

// As few radix passes as digits of at most 12 bits allow, the bits shared out evenly: a
// 34-bit key takes three passes of 12 rather than four of 11 (the last of one bit).
struct Digits {
    explicit Digits(int bits)
        : passes((bits + kMaxDigit - 1) / kMaxDigit), digit(passes > 0 ? (bits + passes - 1) / passes : 0) {}
    static constexpr int kMaxDigit = 12;
    int passes, digit;
};

// A key with the place of its entry, for keys too wide to share 64 bits with the place.
struct Keyed {
    std::uint64_t key;
    std::size_t at;
};
std::uint64_t keyOf(std::uint64_t k) {
    return k;
}
std::uint64_t keyOf(const Keyed& k) {
    return k.key;
}

// Items up to about this many (with as many again for a pass's scratch) sort within a
// core's own cache.
constexpr std::size_t kCachedItems = std::size_t{1} << 13;

// Stable passes over data[0..n) on the key bits of keyOf(item) from keyShift up (bits
// wide), the items moving between data and other; returns the one left holding them.
template <class Item>
Item* radixPasses(Item* data, Item* other, std::size_t n, int bits, int keyShift, std::vector<std::size_t>& start) {
    const Digits digits(bits);
    if (digits.passes == 0 || n < 2) return data;
    const std::size_t buckets = std::size_t{1} << digits.digit;
    start.assign(static_cast<std::size_t>(digits.passes) * buckets, 0);
    // Every pass's bucket counts in one reading of the items.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = keyOf(data[i]) >> keyShift;
        for (int pass = 0; pass < digits.passes; ++pass)
            ++start[static_cast<std::size_t>(pass) * buckets + ((key >> (pass * digits.digit)) & (buckets - 1))];
    }
    for (int pass = 0; pass < digits.passes; ++pass) {
        const int shift = keyShift + pass * digits.digit;
        std::size_t* const first = start.data() + static_cast<std::size_t>(pass) * buckets;
        std::size_t sum = 0;
        for (std::size_t b = 0; b < buckets; ++b) {
            const std::size_t count = first[b];
            first[b] = sum;
            sum += count;
        }
        for (std::size_t i = 0; i < n; ++i) other[first[(keyOf(data[i]) >> shift) & (buckets - 1)]++] = data[i];
        std::swap(data, other);
    }
    return data;
}

// A stable radix sort of n items on the key bits of keyOf(item) from keyShift up (bits
// wide): makeItem(i, item) forms the i-th and returns false to give up. More items than
// the cache holds are first split on the key's top bits into parts of about a cache's
// worth, in the pass that forms them and one that moves them; each part then takes its
// passes on the lower bits within the cache, where passes over the whole set would stream
// it through memory each time.
template <class Item, class MakeItem>
bool radixSort(std::size_t n, int bits, int keyShift, MakeItem makeItem, std::vector<Item>& items) {
    // Room for one more word: the walk puts a sentinel after the sorted words.
    items.reserve(n + 1);
    items.resize(n);
    std::vector<Item> scratch;
    scratch.reserve(n + 1);
    scratch.resize(n);
    std::vector<std::size_t> start;
    const int top = std::min(bits, bitsFor(n / kCachedItems));
    if (top == 0) {
        for (std::size_t i = 0; i < n; ++i)
            if (!makeItem(i, items[i])) return false;
        if (radixPasses(items.data(), scratch.data(), n, bits, keyShift, start) != items.data()) items.swap(scratch);
        return true;
    }
    const int lowBits = bits - top;
    const int topShift = keyShift + lowBits;
    const std::size_t parts = std::size_t{1} << top;
    std::vector<std::size_t> part(parts + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!makeItem(i, items[i])) return false;
        ++part[((keyOf(items[i]) >> topShift) & (parts - 1)) + 1];
    }
    for (std::size_t b = 0; b < parts; ++b) part[b + 1] += part[b];
    std::vector<std::size_t> next(part.begin(), part.end() - 1);
    for (const Item& item : items) scratch[next[(keyOf(item) >> topShift) & (parts - 1)]++] = item;
    for (std::size_t b = 0; b < parts; ++b) {
        const std::size_t from = part[b], count = part[b + 1] - from;
        const Item* sorted = radixPasses(scratch.data() + from, items.data() + from, count, lowBits, keyShift, start);
        if (sorted != items.data() + from) std::copy(sorted, sorted + count, items.data() + from);
    }
    return true;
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

bool BtSortedBoxNearestFunc::sortPlaces(const std::vector<Entry>& entries, const Packing& packing,
                                        std::vector<std::uint64_t>& words, int& placeBits) {
    const std::size_t n = entries.size();
    placeBits = bitsFor(n > 0 ? n - 1 : 0);
    if (!packing.fits() || packing.bits() + placeBits > 64) return false;
    // Entries in index order sort stably on the packed cell alone: ties keep index order.
    // The place below the cell in one word makes the passes move 8 bytes per entry, which
    // keeps a large model's passes within the caches and the address translation's reach.
    const int shift = placeBits;
    const bool sorted = radixSort<std::uint64_t>(
        n, packing.bits(), shift,
        [&](std::size_t i, std::uint64_t& word) {
            if (i > 0 && entries[i - 1].index >= entries[i].index) return false;
            word = (packing.key(entries[i].box) << shift) | i;
            return true;
        },
        words);
    if (!sorted) words.clear();
    return sorted;
}

void BtSortedBoxNearestFunc::sortEntries(std::vector<Entry>& entries) {
    const std::size_t n = entries.size();
    if (n < 2) return;
    const Packing packing(entries);
    std::vector<std::uint64_t> words;
    int placeBits = 0;
    if (sortPlaces(entries, packing, words, placeBits)) {
        const std::uint64_t mask = (std::uint64_t{1} << placeBits) - 1;
        std::vector<Entry> sorted(n);
        for (std::size_t i = 0; i < n; ++i) sorted[i] = entries[static_cast<std::size_t>(words[i] & mask)];
        entries.swap(sorted);
        return;
    }
    bool indexOrder = true;
    for (std::size_t i = 1; i < n && indexOrder; ++i) indexOrder = entries[i - 1].index < entries[i].index;
    if (!indexOrder || !packing.fits()) {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            if (!same(a.box, b.box)) return less(a.box, b.box);
            return a.index < b.index;
        });
        return;
    }
    // Keys too wide to share a word with the place travel beside it.
    std::vector<Keyed> keyed;
    radixSort<Keyed>(
        n, packing.bits(), 0,
        [&](std::size_t i, Keyed& k) {
            k = Keyed{packing.key(entries[i].box), i};
            return true;
        },
        keyed);
    std::vector<Entry> sorted(n);
    for (std::size_t i = 0; i < n; ++i) sorted[i] = entries[keyed[i].at];
    entries.swap(sorted);
}
