// The body-map index after callers edit the public list of body maps through the list's
// own operations: maps removed (and deleted) or added behind the mapping's back are seen by
// every reader of the index, which never reads an entry left from before the change.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mapping/mapping.h"
#include "mapping/tests/mapping_test_util.h"

namespace body_map_index_test {

using Cell = BaUnlockedBodyMap*;

BaUnlockedBodyMap* NewMap(int bodyId, const char* dofs) {
    auto* map = new BaUnlockedBodyMap;
    map->bodyId = bodyId;
    maptest::AppendDofs(*map, dofs);
    map->completeDofs();
    return map;
}

// Maps of ids 1 to 4, each with its own variable.
void Fill(BaMapping& m) {
    const char* dofs[] = {"tx:1", "ty:2", "tz:3", "rx:4"};
    for (int id = 1; id <= 4; ++id) m.adoptBodyMap(NewMap(id, dofs[id - 1]));
}

BtDLListNode* NodeOf(BaMapping& m, int bodyId) {
    for (BtDLListNode* n = m.bodyMaps.firstNode(); n; n = n->next)
        if (!n->deleted && (*static_cast<Cell*>(n->data))->bodyId == bodyId) return n;
    return nullptr;
}

// What a look-up must give: the later live map of each id, read off the list itself.
std::map<int, const BaUnlockedBodyMap*> Expected(const BaMapping& m) {
    std::map<int, const BaUnlockedBodyMap*> byId;
    for (BtListIterator<Cell> it(m.bodyMaps); it; ++it) byId[(*it)->bodyId] = *it;
    return byId;
}

// An edit of the list a caller makes. It returns whatever must outlive the checks (a
// cursor that still stands on a removed node); the maps it takes out it deletes itself.
struct Edit {
    std::string name;
    std::function<std::shared_ptr<void>(BaMapping&)> run;
};

std::vector<Edit> Edits() {
    return {
        {"remove(node)",
         [](BaMapping& m) -> std::shared_ptr<void> {
             auto* cell = static_cast<Cell*>(m.bodyMaps.remove(NodeOf(m, 2)));
             delete *cell;
             delete cell;
             return nullptr;
         }},
        {"removeAt",
         [](BaMapping& m) -> std::shared_ptr<void> {
             auto* cell = static_cast<Cell*>(m.bodyMaps.removeAt(1));
             delete *cell;
             delete cell;
             return nullptr;
         }},
        {"cursor remove, cursor gone",
         [](BaMapping& m) -> std::shared_ptr<void> {
             BtDLListCursor c(&m.bodyMaps);
             c.goTo(1);
             auto* cell = static_cast<Cell*>(c.remove());
             delete *cell;
             delete cell;
             return nullptr;
         }},
        {"cursor remove, cursor kept on the node",
         [](BaMapping& m) -> std::shared_ptr<void> {
             auto c = std::make_shared<BtDLListCursor>(&m.bodyMaps);
             c->goTo(1);
             auto* cell = static_cast<Cell*>(c->remove());
             delete *cell;
             delete cell;
             return c;
         }},
        {"cursor moves on from a removed node",
         [](BaMapping& m) -> std::shared_ptr<void> {
             BtDLListCursor c(&m.bodyMaps);
             c.goTo(1);
             auto* cell = static_cast<Cell*>(c.remove());
             c.next();
             delete *cell;
             delete cell;
             return nullptr;
         }},
        {"removeLast",
         [](BaMapping& m) -> std::shared_ptr<void> {
             BaUnlockedBodyMap* last = *static_cast<Cell*>(m.bodyMaps.lastNode()->data);
             m.bodyMaps.removeLast();
             delete last;
             return nullptr;
         }},
        {"clear",
         [](BaMapping& m) -> std::shared_ptr<void> {
             std::vector<BaUnlockedBodyMap*> maps;
             for (BtListIterator<Cell> it(m.bodyMaps); it; ++it) maps.push_back(*it);
             m.bodyMaps.clear();
             for (BaUnlockedBodyMap* map : maps) delete map;
             return nullptr;
         }},
        {"deleteAll", [](BaMapping& m) -> std::shared_ptr<void> {
             m.bodyMaps.deleteAll();
             return nullptr;
         }},
        {"cursor setData, old map deleted",
         [](BaMapping& m) -> std::shared_ptr<void> {
             BtDLListCursor c(&m.bodyMaps);
             c.goTo(1);
             auto* old = static_cast<Cell*>(c.data());
             c.setData(new Cell(NewMap(2, "tx:5")));
             delete *old;
             delete old;
             return nullptr;
         }},
        {"remove, then adoptBodyMap",
         [](BaMapping& m) -> std::shared_ptr<void> {
             auto* cell = static_cast<Cell*>(m.bodyMaps.removeAt(1));
             delete *cell;
             delete cell;
             m.adoptBodyMap(NewMap(6, "tx:6"));
             return nullptr;
         }},
        {"append", [](BaMapping& m) -> std::shared_ptr<void> {
             m.bodyMaps.append(NewMap(7, "tx:7"));
             return nullptr;
         }},
        {"append of a mapped id",
         [](BaMapping& m) -> std::shared_ptr<void> {
             m.bodyMaps.append(NewMap(2, "tx:7"));
             return nullptr;
         }},
        {"prepend", [](BaMapping& m) -> std::shared_ptr<void> {
             m.bodyMaps.prepend(NewMap(8, "tx:8"));
             return nullptr;
         }},
        {"cursor insertAfter and insertBefore",
         [](BaMapping& m) -> std::shared_ptr<void> {
             BtDLListCursor c(&m.bodyMaps);
             c.goTo(1);
             c.insertAfter(new Cell(NewMap(9, "tx:9")));
             c.insertBefore(new Cell(NewMap(10, "tx:10")));
             return nullptr;
         }},
    };
}

// The reader that first meets the edited list; each one must bring the index in step.
struct Reader {
    std::string name;
    std::function<void(BaMapping&)> run;
};

std::vector<Reader> FirstReaders() {
    return {
        {"bodyMap of the edited id", [](BaMapping& m) { (void)m.bodyMap(2); }},
        {"bodyMap of another id", [](BaMapping& m) { (void)m.bodyMap(1); }},
        {"bodyMap of the last id", [](BaMapping& m) { (void)m.bodyMap(4); }},
        {"followedBodyMapIndex", [](BaMapping& m) { (void)m.followedBodyMapIndex(); }},
        {"BaBodyMapLookup", [](BaMapping& m) { (void)BaBodyMapLookup(m)(2); }},
        {"addBodyMap", [](BaMapping& m) { m.addBodyMap(*std::unique_ptr<BaUnlockedBodyMap>(NewMap(20, "tx:20"))); }},
        {"removeBodyMap of another id", [](BaMapping& m) { m.removeBodyMap(20); }},
        {"changeBodyId", [](BaMapping& m) { (void)m.changeBodyId(30, 31); }},
        {"changeBodyIds", [](BaMapping& m) { (void)m.changeBodyIds(std::map<int, int>{{30, 31}}); }},
    };
}

TEST(BodyMapIndex, FollowsEditsThroughTheListsOwnOperations) {
    for (const Edit& edit : Edits()) {
        for (const Reader& reader : FirstReaders()) {
            SCOPED_TRACE(edit.name + " / " + reader.name);
            BaMapping m;
            Fill(m);
            // Every slot read once, so that the index holds each map before the edit.
            for (int id = 0; id <= 4; ++id) ASSERT_NE(m.bodyMap(id) != nullptr, id == 0);
            std::shared_ptr<void> keep = edit.run(m);
            reader.run(m);
            const std::map<int, const BaUnlockedBodyMap*> expected = Expected(m);
            const BaBodyMapLookup lookup(m);
            const BtDArray<BaUnlockedBodyMap*>& index = m.followedBodyMapIndex();
            for (int id = 0; id <= 32; ++id) {
                auto e = expected.find(id);
                const BaUnlockedBodyMap* want = e == expected.end() ? nullptr : e->second;
                EXPECT_EQ(m.bodyMap(id), want) << id;
                EXPECT_EQ(lookup(id), want) << id;
                EXPECT_EQ(id < index.count ? index.data[id] : nullptr, want) << id;
            }
        }
    }
}

// A map given another id through its field, after look-ups (a miss among them) had left
// the index in step: whichever look-up comes first, a miss included, finds the map at its
// new id and not at its old one, and of two maps of one id the later in the list.
struct Move {
    std::string name;
    std::function<void(BaMapping&)> run;
};

std::vector<Move> FieldMoves() {
    return {
        {"to an unmapped id", [](BaMapping& m) { m.bodyMap(3)->bodyId = 12; }},
        {"past the index's end", [](BaMapping& m) { m.bodyMap(3)->bodyId = 100; }},
        {"by +=", [](BaMapping& m) { m.bodyMap(3)->bodyId += 9; }},
        {"by assigning a whole map",
         [](BaMapping& m) { *m.bodyMap(3) = *std::unique_ptr<BaUnlockedBodyMap>(NewMap(14, "rz:9")); }},
        {"onto a later map's id", [](BaMapping& m) { m.bodyMap(2)->bodyId = 4; }},
        {"onto an earlier map's id", [](BaMapping& m) { m.bodyMap(4)->bodyId = 2; }},
        {"two maps trading ids",
         [](BaMapping& m) {
             BaUnlockedBodyMap* a = m.bodyMap(1);
             BaUnlockedBodyMap* b = m.bodyMap(2);
             a->bodyId = 2;
             b->bodyId = 1;
         }},
        {"away and back", [](BaMapping& m) {
             BaUnlockedBodyMap* a = m.bodyMap(3);
             a->bodyId = 12;
             (void)m.bodyMap(12);
             a->bodyId = 3;
         }},
        {"to an id just looked up and missed",
         [](BaMapping& m) {
             ASSERT_EQ(m.bodyMap(13), nullptr);
             m.bodyMap(3)->bodyId = 13;
         }},
        {"then a map removed through the list",
         [](BaMapping& m) {
             m.bodyMap(3)->bodyId = 12;
             auto* cell = static_cast<Cell*>(m.bodyMaps.remove(NodeOf(m, 1)));
             delete *cell;
             delete cell;
         }},
        {"of a copy's map: the original is untouched",
         [](BaMapping& m) {
             BaMapping copy(m);
             copy.bodyMap(3)->bodyId = 12;
             ASSERT_NE(copy.bodyMap(12), nullptr);
         }},
    };
}

std::vector<Reader> ReadersAfterAMove() {
    return {
        {"miss of an id no map has", [](BaMapping& m) { EXPECT_EQ(m.bodyMap(7), nullptr); }},
        {"bodyMap of a new id", [](BaMapping& m) { (void)m.bodyMap(12); }},
        {"bodyMap of a moved map's old id", [](BaMapping& m) { (void)m.bodyMap(3); }},
        {"bodyMap of a shared id", [](BaMapping& m) { (void)m.bodyMap(2); }},
        {"followedBodyMapIndex", [](BaMapping& m) { (void)m.followedBodyMapIndex(); }},
        {"BaBodyMapLookup", [](BaMapping& m) { (void)BaBodyMapLookup(m)(12); }},
        {"removeBodyMap of an unmapped id", [](BaMapping& m) { m.removeBodyMap(30); }},
        {"changeBodyId of an unmapped id", [](BaMapping& m) { EXPECT_FALSE(m.changeBodyId(30, 31)); }},
    };
}

TEST(BodyMapIndex, FollowsIdsSetThroughTheMapsFieldsOnMissesToo) {
    for (const Move& move : FieldMoves()) {
        for (const Reader& reader : ReadersAfterAMove()) {
            SCOPED_TRACE(move.name + " / " + reader.name);
            BaMapping m;
            Fill(m);
            // Hits and misses first, so that the index is in step before the move.
            for (int id = 0; id <= 16; ++id) ASSERT_EQ(m.bodyMap(id) != nullptr, id >= 1 && id <= 4);
            move.run(m);
            reader.run(m);
            const std::map<int, const BaUnlockedBodyMap*> expected = Expected(m);
            const BaBodyMapLookup lookup(m);
            const BtDArray<BaUnlockedBodyMap*>& index = m.followedBodyMapIndex();
            for (int id = 0; id <= 101; ++id) {
                auto e = expected.find(id);
                const BaUnlockedBodyMap* want = e == expected.end() ? nullptr : e->second;
                EXPECT_EQ(m.bodyMap(id), want) << id;
                EXPECT_EQ(lookup(id), want) << id;
                EXPECT_EQ(id < index.count ? index.data[id] : nullptr, want) << id;
            }
        }
    }
}

// The mapping's own moves keep the index as they go; a map it moved can be moved again
// through its field and is still followed.
TEST(BodyMapIndex, OwnMovesThenFieldMoves) {
    BaMapping m;
    Fill(m);
    ASSERT_TRUE(m.changeBodyId(3, 20));
    EXPECT_EQ(m.bodyMap(3), nullptr);
    BaUnlockedBodyMap* moved = m.bodyMap(20);
    ASSERT_NE(moved, nullptr);
    ASSERT_TRUE(m.changeBodyIds(std::map<int, int>{{1, 2}, {2, 1}}));
    EXPECT_EQ(m.bodyMap(1)->bodyId, 1);
    EXPECT_EQ(m.bodyMap(2)->bodyId, 2);
    moved->bodyId = 21;
    EXPECT_EQ(m.bodyMap(20), nullptr);
    EXPECT_EQ(m.bodyMap(21), moved);
    m.removeBodyMap(21);
    EXPECT_EQ(m.bodyMap(21), nullptr);
    EXPECT_EQ(m.numBodyMaps(), 3);
}

// A map added through the list is found by its id, and the mapping, owning it, deletes it.
TEST(BodyMapIndex, MapAppendedThroughTheListIsFoundAndOwned) {
    BaMapping m;
    Fill(m);
    BaUnlockedBodyMap* added = NewMap(7, "tx:7");
    m.bodyMaps.append(added);
    EXPECT_EQ(m.bodyMap(7), added);
    EXPECT_EQ(BaBodyMapLookup(m)(7), added);
    ASSERT_GT(m.followedBodyMapIndex().count, 7);
    EXPECT_EQ(m.followedBodyMapIndex().data[7], added);
    // A copy indexes its own maps.
    BaMapping copy(m);
    ASSERT_NE(copy.bodyMap(7), nullptr);
    EXPECT_NE(copy.bodyMap(7), added);
    EXPECT_EQ(*copy.bodyMap(7), *added);
}

// Removals through the mapping and through the list, mixed, with ids moved through their
// field in between: the index never hands out a removed map.
TEST(BodyMapIndex, MixedEditsAndFieldMoves) {
    BaMapping m;
    Fill(m);
    m.bodyMap(3)->bodyId = 12;  // moved through its field
    auto* cell = static_cast<Cell*>(m.bodyMaps.remove(NodeOf(m, 1)));
    delete *cell;
    delete cell;
    EXPECT_EQ(m.bodyMap(1), nullptr);
    ASSERT_NE(m.bodyMap(12), nullptr);
    EXPECT_EQ(m.bodyMap(3), nullptr);
    m.removeBodyMap(12);
    EXPECT_EQ(m.bodyMap(12), nullptr);
    cell = static_cast<Cell*>(m.bodyMaps.removeAt(0));  // the map of id 2
    delete *cell;
    delete cell;
    EXPECT_EQ(m.bodyMap(2), nullptr);
    ASSERT_NE(m.bodyMap(4), nullptr);
    EXPECT_EQ(m.bodyMap(4)->bodyId, 4);
    EXPECT_EQ(m.numBodyMaps(), 1);
}

// A map the mapping already holds, handed to it again, stays held once (and is deleted
// once, with the mapping).
TEST(BodyMapIndex, AdoptingAMapItHoldsKeepsItOnce) {
    BaMapping m;
    Fill(m);
    BaUnlockedBodyMap* held = m.bodyMap(2);
    ASSERT_NE(held, nullptr);
    m.adoptBodyMap(held);
    EXPECT_EQ(m.bodyMaps.count, 4);
    EXPECT_EQ(m.bodyMap(2), held);
    held->bodyId = 7;  // moved through its field, then handed back
    m.adoptBodyMap(held);
    EXPECT_EQ(m.bodyMaps.count, 4);
    EXPECT_EQ(m.bodyMap(7), held);
    EXPECT_EQ(m.bodyMap(2), nullptr);
}

}  // namespace body_map_index_test
