// The search for every pair of points that lie within a tolerance of each other, in time
// linear in the points plus the pairs found: points are binned into cubic cells of the
// tolerance's side, the cells sorted, and each cell compared with itself and its forward
// neighbours only.
#pragma once

#include <cstdint>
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
    // The entries of the points, sorted by (x, y, z, index).
    static void sortedEntries(const BtPoint* points, int count, float tolerance, std::vector<Entry>& out);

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
        std::vector<Entry> e;
        sortedEntries(p, n, tolerance, e);
        const float t2 = tolerance * tolerance;
        auto test = [&](const Entry& a, const Entry& b) {
            const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
            const float d2 = dx * dx + dy * dy + dz * dz;
            if (d2 <= t2) pair(a.index, b.index);
        };
        // One forward cursor per row of neighbour cells: (0,0,+1), (0,+1,-1..+1),
        // (+1,-1,-1..+1), (+1,0,-1..+1), (+1,+1,-1..+1).
        static constexpr int kRows = 5;
        static constexpr int dx[kRows] = {0, 0, 1, 1, 1};
        static constexpr int dy[kRows] = {0, 1, -1, 0, 1};
        static constexpr int dzLow[kRows] = {1, -1, -1, -1, -1};
        std::size_t cursor[kRows] = {0, 0, 0, 0, 0};
        const std::size_t total = e.size();
        std::size_t start = 0;
        while (start < total) {
            const Box b = e[start].box;
            std::size_t end = start + 1;
            while (end < total && same(e[end].box, b)) ++end;
            for (std::size_t i = start; i < end; ++i)
                for (std::size_t j = i + 1; j < end; ++j) test(e[i], e[j]);
            for (int r = 0; r < kRows; ++r) {
                const Box low{b.x + dx[r], b.y + dy[r], b.z + dzLow[r]};
                const Box high{b.x + dx[r], b.y + dy[r], b.z + 1};
                std::size_t& c = cursor[r];
                while (c < total && less(e[c].box, low)) ++c;
                for (std::size_t k = c; k < total && !less(high, e[k].box); ++k)
                    for (std::size_t i = start; i < end; ++i) test(e[i], e[k]);
            }
            start = end;
        }
    }

    static bool same(const Box& a, const Box& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    static bool less(const Box& a, const Box& b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.z < b.z;
    }

private:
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
