// The body edit batch and the list removal against the plain steps, one at a time, on an
// irregular tree (wide fans, chains and random parents; skin weights to the parent and to
// other bodies): the written models must be the same text.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "scene/body_edit_batch.h"
#include "scene/flat_table.h"
#include "scene/model.h"
#include "toolkit/message_list.h"

namespace {

// A small deterministic generator, so that every run builds the same tree.
struct BatchTestRandom {
    std::uint32_t state;
    int below(int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
    }
};

std::string irregularTree(int bodies, std::uint32_t seed) {
    BatchTestRandom random{seed};
    std::vector<int> parent(static_cast<size_t>(bodies) + 1, 0);
    std::string text = "Zan Graphic Model File\nv2.00\nMATERIAL {\n  NAME: skin\n}\n";
    auto name = [](int k) { return "n" + std::to_string(k); };
    for (int k = 1; k <= bodies; ++k) {
        int p = 0;
        if (k > 1) {
            const int kind = random.below(10);
            p = kind < 5 ? 1 : kind < 8 ? k - 1 : 1 + random.below(k - 1);
        }
        parent[static_cast<size_t>(k)] = p;
        text += "BODY {\n  NAME: " + name(k) + "\n  ID: " + std::to_string(k) +
                "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0." + std::to_string(k % 7) + " 0.25 0\n    ROTATION: 0.0" +
                std::to_string(k % 5) + " 0.002 0 Z Y X\n  }\n  PARENT_NAME: " + (p ? name(p) : "GLOBAL") + "\n}\n";
    }
    for (int k = 1; k <= bodies; ++k) {
        text += "VERTICES {\n  NAME: " + name(k) + "_v\n  COORDINATES {\n    -0.5 0 0\n    0.5 0 0\n    0 1 0\n  }\n";
        const int p = parent[static_cast<size_t>(k)];
        if (p > 0) {
            text += "  EFFECTS {\n    FLEX {\n      BODY: " + name(p) +
                    "\n      WEIGHTS {\n        0.25 3\n      }\n    }\n";
            for (int extra = 0; extra < 2; ++extra) {
                const int o = 1 + random.below(bodies);
                if (o == k || o == p) continue;
                text += "    FLEX {\n      BODY: " + name(o) + "\n      WEIGHTS {\n        0.125 " +
                        std::to_string(1 + extra) + "\n      }\n    }\n";
            }
            text += "  }\n";
        }
        text += "}\nGEOMETRY {\n  BODY: " + name(k) + "\n  VERTICES: " + name(k) +
                "_v\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n      1 3 2\n    }\n  }\n}\n";
    }
    return text;
}

bool loadText(BagModel& model, const std::string& text) {
    std::istringstream in(text);
    model.editingOnly = true;
    return model.read(in, BtStr("."));
}

std::string written(BagModel& model) {
    std::ostringstream out;
    EXPECT_TRUE(model.write(out));
    return out.str();
}

// The ids a run takes, in a shuffled order, each body with one chance in `every`.
std::vector<int> someIds(int bodies, int every, std::uint32_t seed) {
    BatchTestRandom random{seed};
    std::vector<int> ids;
    for (int k = 1; k <= bodies; ++k)
        if (random.below(every) == 0) ids.push_back(k);
    for (size_t i = ids.size(); i > 1; --i)
        std::swap(ids[i - 1], ids[static_cast<size_t>(random.below(static_cast<int>(i)))]);
    return ids;
}

// The flat table behind the batch and the save's numbering: keys that differ only in their
// upper half (texture pairs keep one coordinate there) stay apart, and every key is found
// again after the table grew, with or without room reserved.
TEST(BagFlatTableTest, WideKeysStayApartAndSurviveGrowth) {
    for (std::size_t reserved : {std::size_t{0}, std::size_t{5000}}) {
        BagFlatTable<std::uint64_t, int> table;
        table.reserve(reserved);
        int n = 0;
        for (std::uint64_t high = 0; high < 64; ++high)
            for (std::uint64_t low = 0; low < 64; ++low, ++n) EXPECT_EQ(table.insert((high << 32) | low, n), n);
        EXPECT_EQ(table.size(), 64u * 64u);
        n = 0;
        for (std::uint64_t high = 0; high < 64; ++high)
            for (std::uint64_t low = 0; low < 64; ++low) {
                const int* found = table.find((high << 32) | low);
                ASSERT_NE(found, nullptr);
                EXPECT_EQ(*found, n);
                ++n;
                EXPECT_EQ(table.insert((high << 32) | low, -1), *found);  // a key given again keeps its value
            }
        EXPECT_EQ(table.find(std::uint64_t{1} << 40 | 99), nullptr);
    }
}

class BodyEditBatchTest : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

TEST_F(BodyEditBatchTest, MovesAndRemovalsEqualTheStepsOneAtATime) {
    constexpr int kBodies = 600;
    for (std::uint32_t seed : {1u, 7u, 12345u}) {
        const std::string text = irregularTree(kBodies, seed);
        BagModel steps, batched;
        ASSERT_TRUE(loadText(steps, text));
        ASSERT_TRUE(loadText(batched, text));
        BatchTestRandom random{seed * 31u + 5u};
        {
            BagBodyEditBatch batch(batched);
            for (int id : someIds(kBodies, 2, seed)) {
                BagBody* b = batched.body(id);
                if (!b) continue;
                // Mostly into the parent before the removal, as the tool's removals do; at
                // times into another body that stays (now and then the body itself), or no
                // move at all.
                const int kind = random.below(8);
                BagBody* target = b->parentBody;
                if (kind == 0) target = random.below(3) == 0 ? b : batched.body(1 + random.below(kBodies));
                const bool move = kind != 7 && target && target->id() != 0;
                const bool remove = kind != 0;
                if (move) {
                    steps.moveGeometry(id, target->id(), b->base, true);
                    batch.moveGeometry(b, target, b->base);
                }
                if (remove) {
                    EXPECT_EQ(steps.removeBody(id), batch.removeBody(b)) << id;
                }
            }
        }
        EXPECT_EQ(written(steps), written(batched)) << "seed " << seed;
    }
}

// One body takes the geometry of many, then most bodies its vertices weigh towards go, and
// it takes geometry again: its lists of vertices by weighed body are mostly emptied at once.
TEST_F(BodyEditBatchTest, ATargetOutlivesMostOfTheBodiesItWeighsTowards) {
    constexpr int kBodies = 400;
    const std::string text = irregularTree(kBodies, 4242u);
    BagModel steps, batched;
    ASSERT_TRUE(loadText(steps, text));
    ASSERT_TRUE(loadText(batched, text));
    {
        BagBodyEditBatch batch(batched);
        auto move = [&](int from, int to) {
            BagBody* b = batched.body(from);
            steps.moveGeometry(from, to, b->base, true);
            batch.moveGeometry(b, batched.body(to), b->base);
        };
        for (int id = 2; id <= kBodies; id += 2) move(id, 1);
        for (int id = 3; id <= kBodies; id += 2) {
            if (id % 10 != 9) {
                EXPECT_EQ(steps.removeBody(id), batch.removeBody(batched.body(id))) << id;
            }
        }
        for (int id = 9; id <= kBodies; id += 10) move(id, 1);
    }
    EXPECT_EQ(written(steps), written(batched));
}

TEST_F(BodyEditBatchTest, ListRemovalEqualsRemovingOneByOne) {
    constexpr int kBodies = 600;
    for (std::uint32_t seed : {3u, 99u}) {
        const std::string text = irregularTree(kBodies, seed);
        BagModel one, all;
        ASSERT_TRUE(loadText(one, text));
        ASSERT_TRUE(loadText(all, text));
        const std::vector<int> ids = someIds(kBodies, 3, seed);
        BtDArray<int> list;
        for (int id : ids) {
            one.removeBody(id);
            list.append(id);
        }
        EXPECT_EQ(all.removeBodies(list, false), static_cast<int>(ids.size()));
        EXPECT_EQ(written(one), written(all)) << "seed " << seed;
    }
}

}  // namespace
