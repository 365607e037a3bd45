// A mapping handed the body maps it already holds, and a removal predicate that changes the
// mapping while it is asked.
#include <gtest/gtest.h>

#include <vector>

#include "mapping/mapping.h"
#include "mapping/tests/mapping_test_util.h"

namespace mapping_held_maps {

BaUnlockedBodyMap* NewMap(int bodyId, int firstVar) {
    auto* map = new BaUnlockedBodyMap();
    map->bodyId = bodyId;
    maptest::AppendDofs(*map, "tx:" + std::to_string(firstVar) + " ty:0 tz:0 rz:0 ry:0 rx:0");
    return map;
}

std::vector<int> BodyIds(const BaMapping& m) {
    BtDArray<int> ids;
    m.getBodyIds(ids);
    return std::vector<int>(ids.data, ids.data + ids.count);
}

// Adopting a map the mapping holds leaves it held once, whatever its index slot says; each
// case is run under valgrind or the sanitizer build to show no map is freed twice or early.
TEST(MappingHeldMaps, AdoptingAHeldMapKeepsItOnce) {
    struct Case {
        const char* what;
        void (*prepare)(BaMapping& m, BaUnlockedBodyMap* held);
        std::vector<int> ids;  // body ids after the second adoption
    };
    const Case cases[] = {
        {"indexed", [](BaMapping&, BaUnlockedBodyMap*) {}, {3}},
        {"its slot taken by a later map of its id",
         [](BaMapping& m, BaUnlockedBodyMap*) { m.adoptBodyMap(NewMap(3, 9)); }, {3, 3}},
        {"its id set to -1 through its field", [](BaMapping&, BaUnlockedBodyMap* held) { held->bodyId = -1; },
         {-1}},
        {"its id set beyond every slot", [](BaMapping&, BaUnlockedBodyMap* held) { held->bodyId = 2000000000; },
         {2000000000}},
        {"moved to another id through its field",
         [](BaMapping&, BaUnlockedBodyMap* held) { held->bodyId = 8; }, {8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaMapping m;
        BaUnlockedBodyMap* held = NewMap(3, 1);
        m.adoptBodyMap(held);
        c.prepare(m, held);
        m.adoptBodyMap(held);
        EXPECT_EQ(BodyIds(m), c.ids);
        EXPECT_EQ(held->txSysVarId(), 1);  // still alive and unchanged
        m.countSysVars();                  // reads every map held
        EXPECT_GE(m.numSysVars, 1);
    }
}

// A map a caller appended to the list by hand is held too: adopting it keeps it once.
TEST(MappingHeldMaps, AdoptingAMapAppendedByHandKeepsItOnce) {
    for (bool looked : {false, true}) {
        SCOPED_TRACE(looked ? "after a look-up" : "straight after the append");
        BaMapping m;
        m.adoptBodyMap(NewMap(1, 5));
        BaUnlockedBodyMap* byHand = NewMap(3, 1);
        m.bodyMaps.append(byHand);
        if (looked) {
            EXPECT_EQ(m.bodyMap(3), byHand);
        }
        m.adoptBodyMap(byHand);
        EXPECT_EQ(BodyIds(m), (std::vector<int>{1, 3}));
        EXPECT_EQ(m.bodyMap(3), byHand);
    }
}

// A map once held by another mapping and taken out of its list is adopted as any other.
TEST(MappingHeldMaps, AdoptingAMapTakenOutOfAnotherMappingStoresIt) {
    BaMapping first;
    first.adoptBodyMap(NewMap(4, 1));
    BaUnlockedBodyMap* moved = first.bodyMap(4);
    delete static_cast<BaUnlockedBodyMap**>(first.bodyMaps.remove(first.bodyMaps.firstNode()));
    BaMapping second;
    second.adoptBodyMap(moved);
    EXPECT_EQ(second.bodyMap(4), moved);
    EXPECT_EQ(first.bodyMap(4), nullptr);
}

// The predicate may remove or add maps while it is asked: it is asked about the ids the call
// found, and the walk frees nothing it still reads and ends.
TEST(MappingHeldMaps, RemovalPredicateMayChangeTheMapping) {
    struct Case {
        const char* what;
        bool (*gone)(BaMapping& m, int id);
        std::vector<int> ids;
        std::vector<int> asked;
    };
    const Case cases[] = {
        {"removes a later map", [](BaMapping& m, int id) { if (id == 1) m.removeBodyMap(2); return id == 3; },
         {0, 1, 4}, {0, 1, 2, 3, 4}},
        {"removes the map it is asked about",
         [](BaMapping& m, int id) { m.removeBodyMap(id); return false; }, {}, {0, 1, 2, 3, 4}},
        {"adds a map each time", [](BaMapping& m, int id) { m.adoptBodyMap(NewMap(100 + id, 1)); return id == 1; },
         {0, 2, 3, 4, 100, 101, 102, 103, 104}, {0, 1, 2, 3, 4}},
        {"adds a map of a picked id", [](BaMapping& m, int id) { if (id == 0) m.adoptBodyMap(NewMap(4, 7)); return id == 4; },
         {0, 1, 2, 3}, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaMapping m;
        for (int id = 0; id < 5; ++id) m.adoptBodyMap(NewMap(id, id + 1));
        std::vector<int> asked;
        m.removeBodyMapsIf([&](int id) {
            asked.push_back(id);
            return c.gone(m, id);
        });
        EXPECT_EQ(BodyIds(m), c.ids);
        EXPECT_EQ(asked, c.asked);
        for (int id : c.ids) EXPECT_NE(m.bodyMap(id), nullptr) << id;
    }
}

}  // namespace mapping_held_maps
