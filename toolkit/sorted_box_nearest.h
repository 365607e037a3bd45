// The search for every pair of points that lie within a tolerance of each other, in time
// linear in the points plus the pairs found: points are binned into cubic cells of the
// tolerance's side, the cells sorted, and each cell compared with itself and its forward
// neighbours only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "toolkit/point.h"

class BtSortedBoxNearestFunc {
public:
    // The cell of a point. Coordinates too large for an int cell are clamped, which keeps
    // neighbouring points in neighbouring (or equal) cells; a NaN coordinate goes to cell 0.
    struct Box {
        int x, y, z;
    };
    // The point's coordinates travel with its cell, so that the tests after the sort read
    // the sorted array in order instead of jumping through the points.
    struct Entry {
        Box box;
        int index;
        float x, y, z;
    };

    static Box cellOf(const BtPoint& p, float tolerance);
    static Entry entryOf(const BtPoint& p, int index, float tolerance) {
        return Entry{cellOf(p, tolerance), index, p.x, p.y, p.z};
    }
    // Sorts entries by (x, y, z, index).
    static void sortEntries(std::vector<Entry>& entries);

    // Calls pair(i, j) once for every unordered pair of points whose distance is at most
    // the tolerance, and for no other pair. `points` is any indexable container of BtPoint
    // with a count (BtArray) or size().
    template <class Points, class PairFn>
    static void forEachNearPair(const Points& points, PairFn&& pair, float tolerance) {
        forEachNearPair(pointData(points), pointCount(points), pair, tolerance);
    }

    template <class PairFn>
    static void forEachNearPair(const BtPoint* p, int n, PairFn&& pair, float tolerance) {
        if (n <= 0) return;
        std::vector<Entry> e(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) e[static_cast<std::size_t>(i)] = entryOf(p[i], i, tolerance);
        forEachNearPairOf(e, pair, tolerance);
    }

    // The same over entries made (entryOf) by a caller that has no point array of its own,
    // in any order (index order is the fast one); pairs name the entries' indexes. The
    // entries may be left reordered.
    template <class PairFn>
    static void forEachNearPairOf(std::vector<Entry>& e, PairFn&& pair, float tolerance) {
        const Packing packing(e);
        std::vector<std::uint64_t> words;
        int placeBits = 0;
        if (packing.fits() && sortPlaces(e, packing, words, placeBits)) {
            walkPlaces(e, packing, words, placeBits, pair, tolerance);
            return;
        }
        sortEntries(e);
        forEachNearPairSorted(e, pair, tolerance);
    }

    // The same over entries already made and sorted (entryOf, sortEntries) by a caller that
    // has no point array of its own; pairs name the entries' indexes.
    template <class PairFn>
    static void forEachNearPairSorted(const std::vector<Entry>& e, PairFn&& pair, float tolerance) {
        const Packing packing(e);
        if (packing.fits())
            walkPacked(e, packing, pair, tolerance);
        else
            walk<false>(
                e.size(), [&e](std::size_t i) { return Lexical{e[i].box}; },
                [&e](std::size_t i) -> const Entry& { return e[i]; },
                [&e](const Lexical&, std::size_t start, int r) {
                    const Box& b = e[start].box;
                    return std::pair{Lexical{Box{b.x + kRowX[r], b.y + kRowY[r], b.z + kRowZLow[r]}},
                                     Lexical{Box{b.x + kRowX[r], b.y + kRowY[r], b.z + 1}}};
                },
                pair, tolerance);
    }

    // Cells taken relative to one short of the lowest cell and packed into one integer key
    // that orders as the cells do, when their spread (a neighbour either side included)
    // fits in 64 bits: the sort and the walk then compare one integer instead of three.
    class Packing {
    public:
        explicit Packing(const std::vector<Entry>& entries);
        bool fits() const { return m_fits; }
        // Bits the keys use.
        int bits() const { return m_bits; }
        std::uint64_t key(const Box& b) const {
            return (offset(b.x, m_low[0]) << m_shiftX) | (offset(b.y, m_low[1]) << m_shiftY) | offset(b.z, m_low[2]);
        }
        // What adding (dx, dy, dz) to a cell adds to its key, modulo 2^64: the fields leave
        // room for a neighbour either side, so no field carries into the next.
        std::uint64_t step(int dx, int dy, int dz) const {
            return (static_cast<std::uint64_t>(static_cast<std::int64_t>(dx)) << m_shiftX) +
                   (static_cast<std::uint64_t>(static_cast<std::int64_t>(dy)) << m_shiftY) +
                   static_cast<std::uint64_t>(static_cast<std::int64_t>(dz));
        }

    private:
        static std::uint64_t offset(int c, std::int64_t low) {
            return static_cast<std::uint64_t>(static_cast<std::int64_t>(c) - low);
        }
        std::int64_t m_low[3] = {0, 0, 0};
        int m_shiftX = 0, m_shiftY = 0, m_bits = 0;
        bool m_fits = false;
    };

    static bool same(const Box& a, const Box& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    static bool less(const Box& a, const Box& b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.z < b.z;
    }

private:
    // A cell compared as the sort orders cells, for the walk over cells that do not pack.
    struct Lexical {
        Box b;
        bool operator==(const Lexical& o) const { return same(b, o.b); }
        bool operator<(const Lexical& o) const { return less(b, o.b); }
    };

    // The rows of neighbour cells a cell is compared with, each searched by its own forward
    // cursor: (0,0,+1), (0,+1,-1..+1), (+1,-1,-1..+1), (+1,0,-1..+1), (+1,+1,-1..+1).
    static constexpr int kRows = 5;
    static constexpr int kRowX[kRows] = {0, 0, 1, 1, 1};
    static constexpr int kRowY[kRows] = {0, 1, -1, 0, 1};
    static constexpr int kRowZLow[kRows] = {1, -1, -1, -1, -1};

    // The entries' places sorted by (cell, index), as words of the packed cell above the
    // place (placeBits wide), when the entries are in index order and cell and place fit
    // in 64 bits; false, and nothing sorted, otherwise.
    static bool sortPlaces(const std::vector<Entry>& entries, const Packing& packing, std::vector<std::uint64_t>& words,
                           int& placeBits);

    // The pair search over entries in sorted order: `total` of them, the i-th being
    // entryAt(i). keyAt(i) is its cell as something ordered as the sort orders cells,
    // rowBounds(cell, i, r) the first and last cell of neighbour row r of the cell
    // of entry i. With kSentinel, keyAt(total) is a key above every row's last cell, and
    // the cursors run without checking for the end.
    template <bool kSentinel, class KeyAt, class EntryAt, class RowBounds, class PairFn>
    static void walk(std::size_t total, KeyAt keyAt, EntryAt entryAt, RowBounds rowBounds, PairFn& pair,
                     float tolerance) {
        const float t2 = tolerance * tolerance;
        auto test = [&](const auto& a, const auto& b) {
            const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (d2 <= t2) pair(a.index, b.index);
        };
        std::size_t cursor[kRows] = {0, 0, 0, 0, 0};
        std::size_t start = 0;
        while (start < total) {
            const auto cell = keyAt(start);
            std::size_t end = start + 1;
            while ((kSentinel || end < total) && keyAt(end) == cell) ++end;
            for (std::size_t i = start; i < end; ++i)
                for (std::size_t j = i + 1; j < end; ++j) test(entryAt(i), entryAt(j));
            for (int r = 0; r < kRows; ++r) {
                const auto [low, high] = rowBounds(cell, start, r);
                std::size_t& c = cursor[r];
                if constexpr (kSentinel) {
                    // A cursor mostly moves by none or one entry: two steps taken without a
                    // branch spare the loop's exit, which the processor cannot foresee.
                    c += keyAt(c) < low;
                    c += keyAt(c) < low;
                }
                while ((kSentinel || c < total) && keyAt(c) < low) ++c;
                for (std::size_t k = c; (kSentinel || k < total) && !(high < keyAt(k)); ++k)
                    for (std::size_t i = start; i < end; ++i) test(entryAt(i), entryAt(k));
            }
            start = end;
        }
    }

    // The bounds of a neighbour row over packed cells: the cell's key plus a constant.
    struct PackedRows {
        explicit PackedRows(const Packing& packing) {
            for (int r = 0; r < kRows; ++r) {
                lowStep[r] = packing.step(kRowX[r], kRowY[r], kRowZLow[r]);
                highStep[r] = packing.step(kRowX[r], kRowY[r], 1);
            }
        }
        std::pair<std::uint64_t, std::uint64_t> operator()(std::uint64_t cell, std::size_t, int r) const {
            return {cell + lowStep[r], cell + highStep[r]};
        }
        std::uint64_t lowStep[kRows], highStep[kRows];
    };

    // Over packed cells the keys are worked out once, in a sequential pass, and a row's
    // bounds are the cell's key plus a constant: the cursors compare plain integers read in
    // order instead of forming a key at every step.
    template <class PairFn>
    static void walkPacked(const std::vector<Entry>& e, const Packing& packing, PairFn& pair, float tolerance) {
        std::vector<std::uint64_t> keys;
        keys.reserve(e.size() + 1);
        keys.resize(e.size());
        for (std::size_t i = 0; i < e.size(); ++i) keys[i] = packing.key(e[i].box);
        auto keyAt = [&keys](std::size_t i) { return keys[i]; };
        auto entryAt = [&e](std::size_t i) -> const Entry& { return e[i]; };
        const PackedRows rowBounds(packing);
        // Keys below 2^64 leave room for a sentinel above every cell.
        if (packing.bits() < 64) {
            keys.push_back(~std::uint64_t{0});
            walk<true>(e.size(), keyAt, entryAt, rowBounds, pair, tolerance);
        } else {
            walk<false>(e.size(), keyAt, entryAt, rowBounds, pair, tolerance);
        }
    }

    // What the tests need of an entry, 16 bytes of its 28.
    struct Spot {
        float x, y, z;
        int index;
    };

    // Over the sorted words of sortPlaces: the cells come in order from the words, and the
    // points are gathered once into sorted order in their smaller form, so that the walk
    // reads everything in sequence.
    template <class PairFn>
    static void walkPlaces(const std::vector<Entry>& e, const Packing& packing, std::vector<std::uint64_t>& words,
                           int placeBits, PairFn& pair, float tolerance) {
        const std::uint64_t placeMask = (std::uint64_t{1} << placeBits) - 1;
        const std::size_t total = words.size();
        std::vector<Spot> spots(total);
        // The entries are fetched in no order the processor can foresee: each is asked for
        // some way ahead of its turn, so that the fetches overlap.
        constexpr std::size_t kAhead = 16;
        for (std::size_t i = 0; i < total; ++i) {
            if (i + kAhead < total) __builtin_prefetch(&e[static_cast<std::size_t>(words[i + kAhead] & placeMask)]);
            const Entry& from = e[static_cast<std::size_t>(words[i] & placeMask)];
            spots[i] = Spot{from.x, from.y, from.z, from.index};
        }
        auto keyAt = [&words, placeBits](std::size_t i) { return words[i] >> placeBits; };
        auto entryAt = [&spots](std::size_t i) -> const Spot& { return spots[i]; };
        const PackedRows rowBounds(packing);
        // Where cell and place leave a bit spare, a word of all ones is a sentinel above
        // every cell.
        if (packing.bits() + placeBits < 64) {
            words.push_back(~std::uint64_t{0});
            walk<true>(total, keyAt, entryAt, rowBounds, pair, tolerance);
        } else {
            walk<false>(total, keyAt, entryAt, rowBounds, pair, tolerance);
        }
    }

    template <class C>
    static auto pointData(const C& c) -> decltype(c.count, (const BtPoint*)nullptr) {
        return c.data;
    }
    template <class C>
    static auto pointCount(const C& c) -> decltype(c.count, 0) {
        return c.count;
    }
    template <class C>
    static auto pointData(const C& c) -> decltype(c.size(), (const BtPoint*)nullptr) {
        return c.data();
    }
    template <class C>
    static auto pointCount(const C& c) -> decltype(c.size(), 0) {
        return static_cast<int>(c.size());
    }
};
