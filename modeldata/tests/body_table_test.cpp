// Tests of the body table (filling, linking and its two errors) and of the removal of
// single polygons through an element indexer.
#include "modeldata/body_table.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/element_indexer.h"
#include "modeldata/model_data.h"
#include "modeldata/tests/model_data_edit_test_util.h"
#include "toolkit/message_list.h"

namespace {

using mdedit::TakeMessages;

// Base folder of the test data files, fixed at build time by the macro; only the file tests near
// the end use it.
const std::string kDataDir = VARNEL_TEST_DATA_DIR;

// Fixture that owns the source nodes it builds: the table takes copies of them, so the nodes stay
// the test's to free.
class BodyTableTest : public ::testing::Test {
protected:
    // Clears the global message list so that TakeMessages in a test returns only what that test
    // produced.
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override {
        for (int i = 0; i < nodes.count; ++i) delete nodes.data[i];
        BtGlobalMessages.clear();
    }

    // Source nodes by id; (id, parent id) pairs, -1 parent for the root.
    void setNodes(int count, std::initializer_list<std::pair<int, int>> ids) {
        // Every slot starts null and only the ids named get a node; each id must be below count,
        // since it indexes the array unchecked.
        nodes.setCount(count, nullptr);
        for (auto [id, parent] : ids) {
            auto* n = new BaBodyObj;
            n->setId(id);
            n->setParentId(parent);
            n->setName(BtStr(("n" + std::to_string(id)).c_str()));
            nodes.data[id] = n;
        }
    }

    BtDArray<BaBodyObj*> nodes;
};

// Six slots and four nodes: 0 is the root, 2 hangs under 0, and 3 and 5 hang under 2. Node 5 is
// made before 3, yet 2 lists 3 first, so children follow id order rather than the order they were
// created in.
TEST_F(BodyTableTest, AssignCopiesAndLinksNodesByParentId) {
    setNodes(6, {{0, -1}, {5, 2}, {2, 0}, {3, 2}});
    nodes.data[5]->setScale(2.5f);
    BaBodyObjTable table(nodes);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    // count keeps the slot count of the source (6), while numBodies counts only the filled slots
    // (4).
    ASSERT_EQ(table.count, 6);
    EXPECT_EQ(table.numBodies, 4);
    EXPECT_EQ(table.data[1], nullptr);
    EXPECT_NE(table.data[5], nodes.data[5]);  // copies, not the caller's nodes
    EXPECT_EQ(table.data[5]->name(), "n5");
    EXPECT_EQ(table.data[5]->scale(), 2.5f);
    EXPECT_EQ(table.data[5]->parent(), table.data[2]);
    ASSERT_EQ(table.data[2]->childCount(), 2);
    EXPECT_EQ(table.data[2]->child(0), table.data[3]);  // children in id order
    EXPECT_EQ(table.data[2]->child(1), table.data[5]);
    EXPECT_EQ(table.data[0]->parent(), nullptr);

    // Assigning again starts afresh: nobody is listed twice.
    ASSERT_TRUE(table.assign(nodes));
    EXPECT_EQ(table.data[2]->childCount(), 2);
    EXPECT_EQ(table.data[0]->childCount(), 1);

    // Given an array of its own nodes, it takes copies of them as a separate array would give.
    BtDArray<BaBodyObj*> own;
    for (int i = 0; i < table.count; ++i) own.append(table.data[i]);
    ASSERT_TRUE(table.assign(own));
    EXPECT_EQ(table.numBodies, 4);
    EXPECT_EQ(table.data[5]->name(), "n5");
    EXPECT_EQ(table.data[5]->parent(), table.data[2]);
    EXPECT_EQ(table.data[2]->childCount(), 2);
}

// Each bad linking is refused and leaves the table empty. A parent id past the count, or one
// naming an empty slot, gives the "Could not find" message. A negative parent on a body other than
// the root, a cycle (2 to 4 to 3 to 2) or a body that is its own parent gives the "invalid parent
// id" message.
TEST_F(BodyTableTest, LinkFailuresLeaveAnEmptyTable) {
    struct Case {
        const char* what;
        int count;
        std::vector<std::pair<int, int>> ids;
        std::string message;
    };
    const Case cases[] = {
        {"parent beyond the count", 5, {{0, -1}, {1, 0}, {3, 7}}, "Could not find parent body 7 for child body 3."},
        {"parent slot empty", 5, {{0, -1}, {3, 2}}, "Could not find parent body 2 for child body 3."},
        {"no root", 3, {{2, 0}}, "Could not find parent body 0 for child body 2."},
        {"negative parent", 4, {{0, -1}, {2, -1}}, "Body 2 has an invalid parent id."},
        {"cycle", 5, {{0, -1}, {1, 0}, {2, 4}, {4, 3}, {3, 2}}, "Body 2 has an invalid parent id."},
        {"own parent", 3, {{0, -1}, {2, 2}}, "Body 2 has an invalid parent id."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Frees the previous case's nodes and empties the array, so that TearDown does not free
        // them again.
        for (int i = 0; i < nodes.count; ++i) delete nodes.data[i];
        nodes.clear();
        std::initializer_list<std::pair<int, int>> none{};
        // Only sizes the array with null slots; the nodes are then made here without names, and
        // parent ids past the count are allowed.
        setNodes(c.count, none);
        for (auto [id, parent] : c.ids) {
            auto* n = new BaBodyObj;
            n->setId(id);
            n->setParentId(parent);
            nodes.data[id] = n;
        }
        BaBodyObjTable table;
        EXPECT_FALSE(table.assign(nodes));
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.message});
        EXPECT_EQ(table.count, 0);
        EXPECT_EQ(table.numBodies, 0);
    }
}

// A chain 200000 bodies deep, each the child of the id below it, with body 0 the root (parent -1).
// A walk that recursed once per level could run out of stack at this depth.
TEST_F(BodyTableTest, DeepChainLinksWithoutRecursion) {
    const int n = 200000;
    nodes.setCount(n, nullptr);
    for (int i = 0; i < n; ++i) {
        auto* node = new BaBodyObj;
        node->setId(i);
        node->setParentId(i - 1);
        nodes.data[i] = node;
    }
    BaBodyObjTable table(nodes);
    EXPECT_EQ(table.numBodies, n);
    EXPECT_EQ(table.data[n - 1]->parent(), table.data[n - 2]);
}

// Bodies 0, 4 and 6 give a table of 7 slots, one past the largest id, with 3 of them filled.
TEST_F(BodyTableTest, FillFromModelAndLoadFromFile) {
    BaModelData md;
    md.addRootBody();
    mdedit::AddBody(md, 4, 0, "arm");
    mdedit::AddBody(md, 6, 4, "hand");
    BaBodyObjTable table;
    md.fillBodyObjTable(table);
    ASSERT_EQ(table.count, 7);
    EXPECT_EQ(table.numBodies, 3);
    EXPECT_EQ(table.data[6]->name(), "hand");
    EXPECT_EQ(table.data[6]->parent(), table.data[4]);

    BaBodyObjTable loaded;
    ASSERT_TRUE(loaded.load((kDataDir + "/v1_multibody.mdl").c_str()));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    EXPECT_GT(loaded.numBodies, 1);
    std::ostringstream dump;
    dump << loaded;
    // The streamed dump of the loaded table names its bodies, so the file's body "pelvis" shows in
    // it.
    EXPECT_NE(dump.str().find("pelvis"), std::string::npos);

    // A file that cannot be read leaves the table as it was.
    EXPECT_FALSE(loaded.load((kDataDir + "/no_such_model.mdl").c_str()));
    EXPECT_FALSE(TakeMessages().empty());
    EXPECT_GT(loaded.numBodies, 1);
}

// The map indexer, recording what it is told.
class MapIndexer : public BaElementMapIndexer<BaPolygon> {
public:
    explicit MapIndexer(std::vector<BaPolygon*>* v) : BaElementMapIndexer<BaPolygon>(v) {}
    void setIndex(const BaPolygon* p, int i) override {
        BaElementMapIndexer<BaPolygon>::setIndex(p, i);
        calls.emplace_back(p, i);
    }
    std::vector<std::pair<const BaPolygon*, int>> calls;
};

// Body 2's polygon is last in md.polygons (index 1), so removing it leaves nothing to move into
// its slot. The indexer sees no setIndex, and it no longer knows the removed polygon (-1).
TEST_F(BodyTableTest, RemovingTheOnlyPolygonThatIsLastMovesNothing) {
    BaModelData md;
    md.addRootBody();
    mdedit::AddMaterial(md, 1, "m");
    mdedit::AddBody(md, 1, 0);
    mdedit::AddBody(md, 2, 0);
    mdedit::AddTriangle(md, 1, 1);
    BaPolygon* last = mdedit::AddTriangle(md, 2, 1);
    MapIndexer indexer(&md.polygons);
    md.removePolygonAt(2, 0, indexer);
    EXPECT_EQ(md.polygons.size(), 1u);
    EXPECT_EQ(md.bodies.data[2]->numPolygons(), 0u);
    EXPECT_TRUE(indexer.calls.empty());
    EXPECT_EQ(indexer.indexOf(last), -1);
    mdedit::ExpectSound(md);
}

// Removing polygon 0 of three moves the last one into slot 0: the vector becomes {third, second},
// with one setIndex(third, 0).
TEST_F(BodyTableTest, RemovingTheFirstPolygonMovesTheLastIntoItsSlot) {
    BaModelData md;
    md.addRootBody();
    mdedit::AddMaterial(md, 1, "m");
    mdedit::AddBody(md, 1, 0);
    mdedit::AddTriangle(md, 1, 1, 0);
    BaPolygon* second = mdedit::AddTriangle(md, 1, 1, 1);
    BaPolygon* third = mdedit::AddTriangle(md, 1, 1, 2);
    MapIndexer indexer(&md.polygons);
    md.removePolygonAt(1, 0, indexer);
    EXPECT_EQ(md.polygons, (std::vector<BaPolygon*>{third, second}));
    ASSERT_EQ(indexer.calls.size(), 1u);
    EXPECT_EQ(indexer.calls[0], std::make_pair(static_cast<const BaPolygon*>(third), 0));
    EXPECT_EQ(md.bodies.data[1]->numPolygons(), 2u);
    mdedit::ExpectSound(md);

    // The search form, on textured polygons; an index out of range changes nothing.
    BaTexturedPolygon tp;
    tp.bodyId = 1;
    tp.materialId = 1;
    tp.setVertices(mdedit::Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    tp.textureCoords.setCount(3);
    md.addTexturedPolygon(1, tp);
    md.addTexturedPolygon(1, tp);
    md.removeTexturedPolygonAt(1, 5);
    EXPECT_EQ(md.texturedPolygons.size(), 2u);
    md.removeTexturedPolygonAt(1, 0);
    EXPECT_EQ(md.texturedPolygons.size(), 1u);
    EXPECT_EQ(md.bodies.data[1]->numTexturedPolygons(), 1u);
    EXPECT_EQ(md.bodies.data[1]->texturedPolygonList.slots[0], md.texturedPolygons[0]);
    mdedit::ExpectSound(md);
}

// An indexer that has fallen out of step still leaves no pointer to the deleted polygon.
TEST_F(BodyTableTest, StaleIndexerDoesNotLeaveADanglingPointer) {
    class Stale : public BaElementIndexer<BaPolygon> {
    public:
        int indexOf(const BaPolygon*) override { return 0; }
        void remove(const BaPolygon*) override {}
        void setIndex(const BaPolygon*, int) override {}
    } stale;
    BaModelData md;
    md.addRootBody();
    mdedit::AddMaterial(md, 1, "m");
    mdedit::AddBody(md, 1, 0);
    BaPolygon* first = mdedit::AddTriangle(md, 1, 1, 0);
    mdedit::AddTriangle(md, 1, 1, 1);
    mdedit::AddTriangle(md, 1, 1, 2);
    md.removePolygonAt(1, 1, stale);
    ASSERT_EQ(md.polygons.size(), 2u);
    EXPECT_EQ(md.polygons[0], first);
    mdedit::ExpectSound(md);
}

// Removing many polygons through one map indexer keeps the model, the bodies and the
// indexer in step, whatever order the removals take.
TEST_F(BodyTableTest, ManyRemovalsThroughOneMapIndexerStayInStep) {
    BaModelData md;
    md.addRootBody();
    mdedit::AddMaterial(md, 1, "m");
    mdedit::AddBody(md, 1, 0);
    mdedit::AddBody(md, 2, 0);
    // 3000 triangles alternating between bodies 1 and 2, 1500 each.
    for (int i = 0; i < 3000; ++i) mdedit::AddTriangle(md, 1 + i % 2, 1, static_cast<float>(i));
    MapIndexer indexer(&md.polygons);
    // Body 1 loses its polygons from the last, body 2 from the first, interleaved.
    for (int i = 0; i < 1400; ++i) {
        md.removePolygonAt(1, static_cast<int>(md.bodies.data[1]->numPolygons()) - 1, indexer);
        md.removePolygonAt(2, 0, indexer);
    }
    EXPECT_EQ(md.polygons.size(), 200u);
    EXPECT_EQ(md.bodies.data[1]->numPolygons() + md.bodies.data[2]->numPolygons(), 200u);
    // Every polygon left must sit at the index the indexer records for it, after all the moves
    // into emptied slots.
    for (size_t i = 0; i < md.polygons.size(); ++i) EXPECT_EQ(indexer.indexOf(md.polygons[i]), static_cast<int>(i));
    mdedit::ExpectSound(md);
}

}  // namespace
