// The near-pair search: exactly the pairs within the tolerance, each once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "toolkit/array.h"
#include "toolkit/sorted_box_nearest.h"

namespace {

using Pairs = std::set<std::pair<int, int>>;

Pairs search(const std::vector<BtPoint>& points, float t) {
    Pairs found;
    int calls = 0;
    BtSortedBoxNearestFunc::forEachNearPair(
        points,
        [&](int i, int j) {
            ++calls;
            found.insert({std::min(i, j), std::max(i, j)});
        },
        t);
    EXPECT_EQ(calls, static_cast<int>(found.size())) << "a pair was reported twice";
    return found;
}

Pairs bruteForce(const std::vector<BtPoint>& p, float t) {
    Pairs found;
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = i + 1; j < p.size(); ++j) {
            const float dx = p[j].x - p[i].x, dy = p[j].y - p[i].y, dz = p[j].z - p[i].z;
            if (dx * dx + dy * dy + dz * dz <= t * t) found.insert({int(i), int(j)});
        }
    return found;
}

TEST(SortedBoxNearest, EqualsBruteForceOnRandomPoints) {
    std::mt19937 random(7);
    for (float extent : {0.05f, 0.3f, 2.0f}) {
        std::uniform_real_distribution<float> coordinate(-extent, extent);
        std::vector<BtPoint> points;
        for (int i = 0; i < 800; ++i) points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
        // Some exact duplicates too.
        for (int i = 0; i < 50; ++i) points.push_back(points[static_cast<std::size_t>(i * 7)]);
        EXPECT_EQ(search(points, 0.01f), bruteForce(points, 0.01f)) << extent;
        EXPECT_EQ(search(points, 0.1f), bruteForce(points, 0.1f)) << extent;
    }
}

TEST(SortedBoxNearest, ToleranceEdgesNeighbourAndNegativeCells) {
    struct Case {
        BtPoint a, b;
        bool near;
    } cases[] = {
        {{0, 0, 0}, {0.01f, 0, 0}, true},
        {{0, 0, 0}, {0.0101f, 0, 0}, false},
        {{0.0099f, 0, 0}, {0.0101f, 0, 0}, true},                      // neighbouring cells
        {{-0.001f, 0, 0}, {0.001f, 0, 0}, true},                       // cell -1 against cell 0
        {{0, -0.0049f, 0.0001f}, {0.0001f, 0.0049f, -0.0001f}, true},  // y cells -1 and 0, z cells 0 and -1
        {{-0.015f, -0.015f, -0.015f}, {-0.009f, -0.009f, -0.009f}, false},
        {{0.5f, 0.5f, 0.0001f}, {0.5f, 0.5f, -0.0001f}, true},
    };
    for (const Case& c : cases) {
        Pairs found = search({c.a, c.b}, 0.01f);
        EXPECT_EQ(found.size(), c.near ? 1u : 0u) << c.a.x << " " << c.b.x;
    }
}

TEST(SortedBoxNearest, HugeAndNanCoordinatesNeitherOverflowNorPair) {
    // Beyond ±2·10^7 a cell of 0.01 no longer fits an int.
    std::vector<BtPoint> points = {{3e7f, 0, 0},      {3e7f, 0, 0},        {-3e9f, 1e30f, 0},
                                   {-3e9f, 1e30f, 0}, {2.1e7f, 2.1e7f, 0}, {2.1e7f + 4.0f, 2.1e7f, 0},
                                   {NAN, 0, 0},       {NAN, 0, 0},         {0, 0, 0}};
    Pairs found = search(points, 0.01f);
    EXPECT_EQ(found, (Pairs{{0, 1}, {2, 3}}));
}

TEST(SortedBoxNearest, EveryKeyWidthFindsThePairs) {
    // A crowd about the origin and a few far points (each twice) that widen the cells'
    // spread: the packed cell shares a word with the entry's place (with a bit to spare
    // for the walk's end marker, and without), travels beside it (below 64 bits, and of
    // all 64), or does not pack. With 304 points the place takes 9 bits.
    struct Case {
        std::vector<BtPoint> far;
        int bits;
    } cases[] = {
        {{{1, 1, 1}}, 21},
        {{{3e7f, 6000, 0.1f}}, 55},
        {{{3e7f, 50000, 0.1f}}, 58},
        {{{3e7f, 2e6f, 0.1f}, {-3e7f, 2e6f, 0}}, 64},
        {{{3e7f, 3e7f, 0}, {-3e7f, -3e7f, 0}}, 68},
    };
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-0.03f, 0.03f);
    for (const Case& c : cases) {
        std::vector<BtPoint> points;
        for (int i = 0; i < 290; ++i) points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
        for (int i = 0; i < 10; ++i) points.push_back(points[static_cast<std::size_t>(i * 13)]);
        for (const BtPoint& p : c.far) points.insert(points.end(), {p, p});
        while (points.size() < 304) points.push_back(points[1]);
        std::vector<BtSortedBoxNearestFunc::Entry> entries;
        for (std::size_t i = 0; i < points.size(); ++i)
            entries.push_back(BtSortedBoxNearestFunc::entryOf(points[i], static_cast<int>(i), 0.01f));
        const BtSortedBoxNearestFunc::Packing packing(entries);
        EXPECT_EQ(packing.fits() ? packing.bits() : 68, c.bits);
        EXPECT_EQ(search(points, 0.01f), bruteForce(points, 0.01f)) << c.bits;
    }
}

TEST(SortedBoxNearest, SortOrdersByCellThenIndexOnEveryPath) {
    // Entries in index order over a packable spread take the radix sort (its key sharing a
    // word with the entry's place, or beside it when both do not fit); shuffled entries and
    // a spread beyond 64 bits take the comparison sort. All end in (cell, index) order.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    auto sortedByComparison = [](std::vector<BtSortedBoxNearestFunc::Entry> e) {
        std::sort(e.begin(), e.end(), [](const auto& a, const auto& b) {
            if (!BtSortedBoxNearestFunc::same(a.box, b.box)) return BtSortedBoxNearestFunc::less(a.box, b.box);
            return a.index < b.index;
        });
        return e;
    };
    enum Spread { kPlain, kClamped, kWide };
    // Coarse cells put many entries in one; fine ones make keys of some 50 bits, sorted in
    // several digits; the finest make keys of 60 bits, too wide to share a word with the
    // place. Clamped cells at the int limit still pack (one axis of 32 bits); cells at both
    // limits do not.
    // Sets beyond a cache's worth are split on their keys' top bits before the passes.
    for (const int count : {5000, 40000}) {
        for (const float tolerance : {0.5f, 0.0001f, 0.00001f}) {
            for (const bool shuffled : {false, true}) {
                for (const Spread spread : {kPlain, kClamped, kWide}) {
                    std::vector<BtSortedBoxNearestFunc::Entry> entries;
                    for (int i = 0; i < count; ++i) {
                        BtPoint p(coordinate(random), coordinate(random), coordinate(random));
                        if (spread == kClamped && i % 100 == 0) p.x = i % 200 ? 3e9f : 1e30f;
                        if (spread == kWide && i % 100 == 0) p = BtPoint(i % 200 ? 3e9f : -3e9f, 1e30f, -1e30f);
                        entries.push_back(BtSortedBoxNearestFunc::entryOf(p, i, tolerance));
                    }
                    if (shuffled) std::shuffle(entries.begin(), entries.end(), random);
                    const auto expected = sortedByComparison(entries);
                    BtSortedBoxNearestFunc::sortEntries(entries);
                    ASSERT_EQ(entries.size(), expected.size());
                    for (std::size_t i = 0; i < entries.size(); ++i) {
                        ASSERT_EQ(entries[i].index, expected[i].index)
                            << count << " tolerance " << tolerance << " shuffled " << shuffled << " spread " << spread
                            << " at " << i;
                        ASSERT_EQ(entries[i].x, expected[i].x);
                        ASSERT_TRUE(BtSortedBoxNearestFunc::same(entries[i].box, expected[i].box));
                    }
                }
            }
        }
    }
}

TEST(SortedBoxNearest, PairsComeInTheSameOrderEveryTime) {
    // Callers sum in the order pairs arrive, so the order is pinned, not only the set:
    // crowded cells either side of zero, points on cell borders, many on one spot.
    std::uint32_t h = 99;
    auto next = [&h] {
        h = h * 1664525u + 1013904223u;
        return h >> 8;
    };
    const float steps[] = {0.0f, 0.005f, 0.01f, 0.0101f, -0.01f, -0.0101f, 0.02f, -0.0049f, 0.0099f};
    std::vector<BtPoint> points;
    for (int i = 0; i < 3000; ++i) {
        float c[3];
        for (float& x : c) x = steps[next() % 9] + 0.01f * static_cast<float>(next() % 5);
        points.emplace_back(c[0], c[1], c[2]);
    }
    std::uint64_t order = 1469598103934665603u;
    int calls = 0;
    BtSortedBoxNearestFunc::forEachNearPair(
        points,
        [&](int i, int j) {
            ++calls;
            order = (order ^ static_cast<std::uint32_t>(i)) * 1099511628211u;
            order = (order ^ static_cast<std::uint32_t>(j)) * 1099511628211u;
        },
        0.01f);
    EXPECT_EQ(calls, static_cast<int>(bruteForce(points, 0.01f).size()));
    EXPECT_EQ(order, 0x761070a2fbcf3e8u);
}

TEST(SortedBoxNearest, NoPointsAndBtArrays) {
    EXPECT_TRUE(search({}, 0.01f).empty());
    BtArray<BtPoint> points;
    points.append(BtPoint(1, 1, 1));
    points.append(BtPoint(1, 1, 1.005f));
    int calls = 0;
    BtSortedBoxNearestFunc::forEachNearPair(
        points, [&](int, int) { ++calls; }, 0.01f);
    EXPECT_EQ(calls, 1);
}

}  // namespace
