#include "toolkit/box_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Box = BtBoxSweep::Box;

// Two boxes grown by margin meet when they overlap (closed) along every axis.
bool meets(const Box& p, const Box& q, float margin) {
    for (int a = 0; a < 3; ++a)
        if (p.lo[a] - margin > q.hi[a] + margin || q.lo[a] - margin > p.hi[a] + margin) return false;
    return true;
}

Box box(float x0, float y0, float z0, float x1, float y1, float z1) {
    return Box{{x0, y0, z0}, {x1, y1, z1}};
}

// For every box, the boxes found through the sweep and then tested on every axis are the
// boxes that the comparison of every pair finds (empty boxes meet none that has a point).
void expectSameAsEveryPair(const std::vector<Box>& boxes, float margin) {
    const BtBoxSweep sweep(boxes, margin);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        std::vector<int> everyPair, swept;
        const bool emptyI = !(boxes[i].lo[0] <= boxes[i].hi[0] && boxes[i].lo[1] <= boxes[i].hi[1] &&
                              boxes[i].lo[2] <= boxes[i].hi[2]);
        for (std::size_t j = 0; j < boxes.size(); ++j) {
            const bool emptyJ = !(boxes[j].lo[0] <= boxes[j].hi[0] && boxes[j].lo[1] <= boxes[j].hi[1] &&
                                  boxes[j].lo[2] <= boxes[j].hi[2]);
            if (j != i && !emptyI && !emptyJ && meets(boxes[i], boxes[j], margin)) everyPair.push_back(int(j));
        }
        const int a = sweep.axis();
        sweep.forEachOnAxis(boxes[i].lo[a] - margin, boxes[i].hi[a] + margin, [&](int j) {
            if (std::size_t(j) != i && meets(boxes[i], boxes[std::size_t(j)], margin)) swept.push_back(j);
        });
        std::sort(swept.begin(), swept.end());
        if (emptyI) swept.clear();
        ASSERT_EQ(swept, everyPair) << "box " << i;
    }
}

}  // namespace

TEST(BoxSweep, FindsWhatEveryPairFinds) {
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
TEST(BoxSweep, ChainsAndWideTrees) {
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
    EXPECT_EQ(BtBoxSweep(chain, 0.02f).axis(), 1);
    expectSameAsEveryPair(wide, 0.02f);
}
