// The body edit batch and the list removal against the plain steps, one at a time, on an
// irregular tree (wide fans, chains and random parents; skin weights to the parent and to
// other bodies): the written models must be the same text, and the skin weights each
// removal drops are those the step drops.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "scene/body_edit_batch.h"
#include "scene/flat_table.h"
#include "scene/model.h"
#include "scene/vertex_effect.h"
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

using Dropped = std::vector<std::pair<BtStr, int>>;

// What removing the listed bodies (in list order) drops of the weights of the bodies that
// stay, worked out on the model before: a flex2 effect naming a removed body goes, and so
// does a flex effect whose body's parent is removed (a body's parent changes only when
// its parent goes, so that is the parent it has now). In removal order, by name.
Dropped weightsDroppedFrom(const BagModel& model, const std::vector<int>& ids) {
    std::vector<int> order(static_cast<size_t>(model.bodies.count), -1);
    for (size_t n = 0; n < ids.size(); ++n) order[static_cast<size_t>(ids[n])] = static_cast<int>(n);
    std::vector<int> counts(ids.size(), 0);
    auto removedAs = [&](int id) { return id >= 0 && id < model.bodies.count ? order[static_cast<size_t>(id)] : -1; };
    for (int i = 0; i < model.bodies.count; ++i) {
        const BagBody* x = model.bodies.data[i];
        if (!x || removedAs(i) >= 0) continue;
        for (int k = 0; k < x->vertices.count; ++k) {
            const BagVertex* v = x->vertices.data[k];
            if (!v) continue;
            for (int e = 0; e < v->effects.count; ++e) {
                const Bag_VertexEffect* effect = v->effects.data[e];
                int at = -1;
                if (effect->kind == Ba_VertexEffect::Flex2)
                    at = removedAs(static_cast<const BagVertexFlex2Effect*>(effect)->body);
                else if (effect->kind == Ba_VertexEffect::Flex)
                    at = removedAs(x->storedParentId);
                if (at >= 0) ++counts[static_cast<size_t>(at)];
            }
        }
    }
    Dropped out;
    for (size_t n = 0; n < ids.size(); ++n)
        if (counts[n] > 0) out.emplace_back(model.body(ids[n])->bodyName, counts[n]);
    return out;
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
        const Dropped expected = weightsDroppedFrom(all, ids);
        BtDArray<int> list;
        for (int id : ids) {
            one.removeBody(id);
            list.append(id);
        }
        Dropped dropped = {{BtStr("left from an earlier call"), 1}};
        EXPECT_EQ(all.removeBodies(list, false, dropped), static_cast<int>(ids.size()));
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(dropped, expected) << "seed " << seed;
        EXPECT_EQ(written(one), written(all)) << "seed " << seed;
    }
}

// The batch counts the weights that the vertices the model keeps lose: those of a body
// removed later with its vertices are not counted, those of vertices moved into a body that
// stays are.
TEST_F(BodyEditBatchTest, DroppedWeightsAreThoseOfTheVerticesKept) {
    auto bodyRecord = [](const char* name, int id, const char* parent) {
        return std::string("BODY {\n  NAME: ") + name + "\n  ID: " + std::to_string(id) +
               "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: " +
               parent + "\n}\n";
    };
    // A triangle of the body whose first vertex weighs towards the bodies named.
    auto triangle = [](const char* name, std::vector<std::pair<const char*, const char*>> flex) {
        std::string text = std::string("VERTICES {\n  NAME: ") + name +
                           "_v\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n";
        if (!flex.empty()) {
            text += "  EFFECTS {\n";
            for (const auto& [body, weight] : flex)
                text += std::string("    FLEX {\n      BODY: ") + body + "\n      WEIGHTS {\n        " + weight +
                        " 1\n      }\n    }\n";
            text += "  }\n";
        }
        return text + "}\nGEOMETRY {\n  BODY: " + name + "\n  VERTICES: " + name +
               "_v\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
    };
    // p > x and q > y > z, and w: x and y weigh towards their parents, w towards p and q.
    const std::string text = std::string("Zan Graphic Model File\nv2.00\nMATERIAL {\n  NAME: skin\n}\n") +
                             bodyRecord("p", 1, "GLOBAL") + bodyRecord("x", 2, "p") + bodyRecord("q", 3, "GLOBAL") +
                             bodyRecord("y", 4, "q") + bodyRecord("w", 5, "GLOBAL") + triangle("p", {}) +
                             triangle("x", {{"p", "0.5"}}) + triangle("q", {}) + triangle("y", {{"q", "0.5"}}) +
                             triangle("w", {{"p", "0.25"}, {"q", "0.25"}});
    BagModel model;
    ASSERT_TRUE(loadText(model, text));
    BagBodyEditBatch batch(model);
    // p goes: x loses its weight and then goes too, with its vertices; w's weight counts.
    batch.removeBody(model.body(1));
    batch.removeBody(model.body(2));
    // q goes: y loses its weight, and its vertices move into w before y goes: both count.
    batch.removeBody(model.body(3));
    BagBody* y = model.body(4);
    batch.moveGeometry(y, model.body(5), y->base);
    batch.removeBody(y);
    batch.finish();
    EXPECT_EQ(batch.droppedWeights(), (Dropped{{BtStr("p"), 1}, {BtStr("q"), 2}}));
}

}  // namespace
