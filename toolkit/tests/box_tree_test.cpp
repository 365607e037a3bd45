#include "toolkit/box_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Box = BtBoxTree::Box;

// Two boxes grown by margin meet when they overlap (closed) along every axis.
bool meets(const Box& p, const Box& q, float margin) {
    for (int a = 0; a < 3; ++a)
        if (p.lo[a] - margin > q.hi[a] + margin || q.lo[a] - margin > p.hi[a] + margin) return false;
    return true;
}

Box box(float x0, float y0, float z0, float x1, float y1, float z1) {
    return Box{{x0, y0, z0}, {x1, y1, z1}};
}

// For every box, the boxes found through the tree are the boxes that the comparison of
// every pair finds (empty boxes meet none that has a point).
void expectSameAsEveryPair(const std::vector<Box>& boxes, float margin) {
    const BtBoxTree tree(boxes, margin);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        std::vector<int> everyPair, found;
        const bool emptyI = !(boxes[i].lo[0] <= boxes[i].hi[0] && boxes[i].lo[1] <= boxes[i].hi[1] &&
                              boxes[i].lo[2] <= boxes[i].hi[2]);
        for (std::size_t j = 0; j < boxes.size(); ++j) {
            const bool emptyJ = !(boxes[j].lo[0] <= boxes[j].hi[0] && boxes[j].lo[1] <= boxes[j].hi[1] &&
                                  boxes[j].lo[2] <= boxes[j].hi[2]);
            if (j != i && !emptyI && !emptyJ && meets(boxes[i], boxes[j], margin)) everyPair.push_back(int(j));
        }
        const float lo[3] = {boxes[i].lo[0] - margin, boxes[i].lo[1] - margin, boxes[i].lo[2] - margin};
        const float hi[3] = {boxes[i].hi[0] + margin, boxes[i].hi[1] + margin, boxes[i].hi[2] + margin};
        tree.forEachMeeting(lo, hi, [&](int j) {
            if (std::size_t(j) != i) found.push_back(j);
        });
        std::sort(found.begin(), found.end());
        if (emptyI) found.clear();
        ASSERT_EQ(found, everyPair) << "box " << i;
    }
}

}  // namespace

TEST(BoxTree, FindsWhatEveryPairFinds) {
    const float inf = INFINITY;
    // Touching within the margin, apart by a hair beyond it, nested, empty, infinite.
    expectSameAsEveryPair({box(0, 0, 0, 1, 1, 1), box(1.02f, 0, 0, 2, 1, 1), box(1.05f, 0, 0, 2, 1, 1),
                           box(0.2f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3f), box(inf, inf, inf, -inf, -inf, -inf),
                           box(-inf, 0, 0, inf, 0, 0), box(5, 5, 5, 5, 5, 5), box(inf, 0, 0, inf, 1, 1)},
                          0.02f);
    expectSameAsEveryPair({}, 0.02f);
    expectSameAsEveryPair({box(0, 0, 0, 0, 0, 0)}, 0.02f);

    std::mt19937 random(50);
    std::uniform_real_distribution<float> at(-10.0f, 10.0f), size(0.0f, 3.0f);
    for (int round = 0; round < 20; ++round) {
        std::vector<Box> boxes;
        for (int i = 0; i < 300; ++i) {
            const float x = at(random), y = at(random), z = at(random);
            boxes.push_back(box(x, y, z, x + size(random), y + size(random), z + size(random)));
            if (i % 37 == 0) boxes.back() = box(1, 1, 1, 0, 0, 0);  // empty
        }
        expectSameAsEveryPair(boxes, 0.02f * float(round % 3));
    }
}

// The shapes of body trees: a 2 000-body chain stacked along one axis, and 2 000 bodies
// fanned around a root whose box holds them all.
TEST(BoxTree, ChainsAndWideTrees) {
    std::vector<Box> chain, wide;
    for (int i = 0; i < 2000; ++i) {
        const float y = 0.5f * float(i);
        chain.push_back(box(-0.1f, y, -0.1f, 0.1f, y + 0.51f, 0.1f));
        const float angle = 0.0031f * float(i), r = 1.0f + 0.001f * float(i % 50);
        wide.push_back(box(r * std::cos(angle), r * std::sin(angle), 0, r * std::cos(angle) + 0.01f,
                           r * std::sin(angle) + 0.01f, 0.01f));
    }
    wide[0] = box(-2, -2, -2, 2, 2, 2);
    expectSameAsEveryPair(chain, 0.02f);
    expectSameAsEveryPair(wide, 0.02f);
    // A grid of boxes apart, with one box over all of them.
    std::vector<Box> grid;
    for (int i = 0; i < 2000; ++i) grid.push_back(box(2.0f * float(i % 45), 2.0f * float(i / 45), 0, 2.0f * float(i % 45) + 1, 2.0f * float(i / 45) + 1, 1));
    grid.push_back(box(-1, -1, -1, 100, 100, 2));
    expectSameAsEveryPair(grid, 0.02f);
}
