// Walks that hand bodies or maps to a callback, against callbacks that remove what they were
// handed, remove others or add more: the walk reads nothing freed, ends, and leaves out what
// was removed. Also the mapping's body-map index across calls that change its maps.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mapping/body_walk.h"
#include "mapping/globalize_geometry.h"
#include "mapping/mapping.h"
#include "modeldata/model_data.h"
#include "modeldata/vertex.h"
#include "toolkit/message_list.h"

namespace kept_state_test {

// 0 <- 1 <- 2 <- 3, and 1 <- 4: body 1 has children 2 and 4, body 2 has child 3.
std::unique_ptr<BaModelData> MakeTree() {
    // Body 0 is the root from addRootBody. The others are added parent first, so each parent
    // exists when its child is added.
    auto m = std::make_unique<BaModelData>();
    m->addRootBody();
    const BtCoordSystem& id = BtCoordSystem::identity;
    m->addBody(1, 0, "one", id);
    m->addBody(2, 1, "two", id);
    m->addBody(3, 2, "three", id);
    m->addBody(4, 1, "four", id);
    return m;
}

// Bodies are found by using the id as an index; an id outside the array gives null.
BaBody* At(const BaModelData& m, int id) {
    return id >= 0 && id < m.bodies.count ? m.bodies.data[id] : nullptr;
}

void Remove(BaModelData& m, int id) {
    // Does nothing for an id At cannot find, so a callback that runs on every body handed can
    // remove the same ids again without harm.
    if (BaBody* b = At(m, id)) m.removeBody(b);
}

// Each id is followed by a space, which is why every expected list ends in one.
std::string Ids(const std::vector<int>& ids) {
    std::string s;
    for (int id : ids) s += std::to_string(id) + " ";
    return s;
}

// What the callback does with the model when it is handed body `id`.
struct WalkRow {
    const char* what;
    std::function<void(BaModelData&, int id)> act;
    // Null means the order is not checked, only the bound on how many bodies are handed.
    const char* visited;  // the ids handed, in order
};

TEST(KeptStateWalks, ForEachBodyInTreeWithACallbackThatEditsTheTree) {
    const WalkRow rows[] = {
        {"nothing changed", [](BaModelData&, int) {}, "1 2 3 4 "},
        {"the body handed removed", [](BaModelData& m, int id) {
             // Body 3, child of the removed body 2, is never handed; the walk goes on to 4.
             if (id == 2) Remove(m, 2);
         }, "1 2 4 "},
        {"the first body removed", [](BaModelData& m, int id) {
             // Removing the first body while it is handed ends the walk there.
             if (id == 1) Remove(m, 1);
         }, "1 "},
        {"a child of the body handed removed", [](BaModelData& m, int id) {
             if (id == 2) Remove(m, 3);
         }, "1 2 4 "},
        {"a body waiting in the walk removed", [](BaModelData& m, int id) {
             // Body 4 comes after 3 in this walk's order, so it is removed before it is reached.
             if (id == 3) Remove(m, 4);
         }, "1 2 3 "},
        {"every body removed",
         [](BaModelData& m, int) {
             for (int b : {3, 4, 2, 1}) Remove(m, b);
         },
         "1 "},
        {"a child added to the body handed",
         [](BaModelData& m, int id) {
             // The new body 5 is handed right after its parent 3 and before 3's uncle 4.
             if (id == 3) m.addBody(5, 3, "five", BtCoordSystem::identity);
         },
         "1 2 3 5 4 "},
        {"the body handed removed and a body added in its place",
         [](BaModelData& m, int id) {
             if (id != 2) return;
             Remove(m, 2);
             // The new body reuses id 2 under body 4 and is handed after 4, so one id appears
             // twice in the expected list.
             m.addBody(2, 4, "two again", BtCoordSystem::identity);
         },
         "1 2 4 2 "},
        {"a child added to every body handed, ids up to 30",
         [](BaModelData& m, int id) {
             // Bodies 1 to 4 each gain a child numbered 16 to 19. Those children are 15 or above
             // and add none, so the walk ends.
             if (id < 15) m.addBody(id + 15, id, "more", BtCoordSystem::identity);
         },
         nullptr},
    };
    for (const WalkRow& row : rows) {
        SCOPED_TRACE(row.what);
        auto m = MakeTree();
        std::vector<int> seen;
        BaForEachBodyInTree(*At(*m, 1), true, [&](const BaGenericBody& b) {
            const int id = b.id();
            seen.push_back(id);
            row.act(*m, id);
        });
        if (row.visited) {
            EXPECT_EQ(Ids(seen), row.visited);
        }
        // Caps the handed count at 40, which catches a walk that hands bodies over and over.
        EXPECT_LE(seen.size(), 40u);
        // Clears whatever the row's edits posted, so the next row starts with no messages.
        BtGlobalMessages.clear();
    }
}

TEST(KeptStateWalks, ForEachBodyUpToRootWithACallbackThatEditsTheTree) {
    const WalkRow rows[] = {
        {"nothing changed", [](BaModelData&, int) {}, "3 2 1 "},
        {"the body handed removed", [](BaModelData& m, int id) {
             // With body 3 removed while it is handed, the walk still reaches 2 and then 1.
             if (id == 3) Remove(m, 3);
         }, "3 2 1 "},
        {"the body handed and its parent removed",
         [](BaModelData& m, int id) {
             if (id != 3) return;
             Remove(m, 3);
             Remove(m, 2);
         },
         "3 "},
        {"the parent of the body handed removed", [](BaModelData& m, int id) {
             // The removed parent 2 is skipped, and the walk goes on to 1.
             if (id == 3) Remove(m, 2);
         }, "3 1 "},
        {"every body removed",
         [](BaModelData& m, int) {
             for (int b : {3, 4, 2, 1}) Remove(m, b);
         },
         "3 "},
        {"a body added above the body handed",
         [](BaModelData& m, int id) {
             if (id != 2) return;
             // Body 3 moves under a new body 6; the walk, past 3 already, goes on from 2.
             m.addBody(6, 2, "six", BtCoordSystem::identity);
         },
         "3 2 1 "},
    };
    for (const WalkRow& row : rows) {
        SCOPED_TRACE(row.what);
        auto m = MakeTree();
        std::vector<int> seen;
        // Starts from body 3 and goes up. Body 0, the root, never appears in any expected list.
        BaForEachBodyUpToRoot(At(*m, 3), [&](const BaGenericBody& b) {
            const int id = b.id();
            seen.push_back(id);
            row.act(*m, id);
        });
        EXPECT_EQ(Ids(seen), row.visited);
        BtGlobalMessages.clear();
    }
}

// The pair walk, with the callback removing bodies of either model.
TEST(KeptStateWalks, ForEachBodyPairWithACallbackThatEditsEitherTree) {
    struct Row {
        const char* what;
        std::function<void(BaModelData& a, BaModelData& b, int id)> act;
        const char* visited;
    };
    const Row rows[] = {
        {"nothing changed", [](BaModelData&, BaModelData&, int) {}, "1 2 3 4 "},
        {"the first body of the pair removed", [](BaModelData& a, BaModelData&, int id) {
             if (id == 2) Remove(a, 2);
         },
         "1 2 4 "},
        {"the second body of the pair removed", [](BaModelData&, BaModelData& b, int id) {
             // Removing body 2 from the second model drops the pair just as removing it from the
             // first does, and body 3 below it is not paired.
             if (id == 2) Remove(b, 2);
         },
         "1 2 4 "},
        {"a pair waiting in the walk removed", [](BaModelData& a, BaModelData&, int id) {
             // The pair for body 4 is removed from the first model only, and it is still left out.
             if (id == 2) Remove(a, 4);
         },
         "1 2 3 "},
        {"both trees emptied",
         [](BaModelData& a, BaModelData& b, int) {
             for (int id : {3, 4, 2, 1}) {
                 Remove(a, id);
                 Remove(b, id);
             }
         },
         "1 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto a = MakeTree();
        auto b = MakeTree();
        std::vector<int> seen;
        // Both trees come from MakeTree, so each pair holds the same id in both models, which the
        // next line checks.
        BaForEachBodyPair(*At(*a, 1), *At(*b, 1), true, [&](const BaGenericBody& x, const BaGenericBody& y) {
            EXPECT_EQ(x.id(), y.id());
            seen.push_back(x.id());
            row.act(*a, *b, x.id());
        });
        EXPECT_EQ(Ids(seen), row.visited);
        BtGlobalMessages.clear();
    }
}

// removeBodyMapsIf asks its predicate about each map; a predicate that removes or adds maps
// of the same mapping leaves a mapping whose maps and index agree.
TEST(KeptStateWalks, RemoveBodyMapsIfWithAPredicateThatEditsTheMapping) {
    struct Row {
        const char* what;
        std::function<bool(BaMapping&, int id)> gone;
        const char* left;  // the body ids of the maps left, in order
    };
    const Row rows[] = {
        {"nothing edited", [](BaMapping&, int id) { return id == 2; }, "1 3 4 "},
        {"the next map removed by the predicate",
         [](BaMapping& m, int id) {
             // Map 2 is removed before the predicate is asked about it, and the predicate keeps
             // every map it is asked about.
             if (id == 1) m.removeBodyMap(2);
             return false;
         },
         "1 3 4 "},
        {"the map asked about removed by the predicate",
         [](BaMapping& m, int id) {
             // The predicate removes the map itself and also answers true for it; map 2 is gone
             // once, and the others stay.
             if (id == 2) m.removeBodyMap(2);
             return id == 2;
         },
         "1 3 4 "},
        {"every map removed by the predicate",
         [](BaMapping& m, int) {
             for (int b : {1, 2, 3, 4}) m.removeBodyMap(b);
             return true;
         },
         ""},
        {"a map added by the predicate",
         [](BaMapping& m, int id) {
             // Map 5 is added while the walk is at map 4. It is kept, and it comes last in the
             // list.
             if (id == 4) {
                 BaUnlockedBodyMap map;
                 map.bodyId = 5;
                 m.addBodyMap(map);
             }
             return id == 3;
         },
         "1 2 4 5 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BaMapping m;
        for (int id : {1, 2, 3, 4}) {
            BaUnlockedBodyMap map;
            map.bodyId = id;
            m.addBodyMap(map);
        }
        m.removeBodyMapsIf([&](int id) { return row.gone(m, id); });
        std::vector<int> left;
        for (BtListIterator<BaUnlockedBodyMap*> it(m.bodyMaps); it; ++it) {
            left.push_back((*it)->bodyId);
            // Each map left in the list must be found under its own id, so the list and the index
            // agree.
            EXPECT_EQ(m.bodyMap((*it)->bodyId), *it);
        }
        EXPECT_EQ(Ids(left), row.left);
        // Ids 0 to 7 cover every id used plus ids that never had a map, and any map found must
        // carry the id it was found under.
        for (int id = 0; id < 8; ++id) {
            if (const BaUnlockedBodyMap* map = m.bodyMap(id)) {
                EXPECT_EQ(map->bodyId, id);
            }
        }
        BtGlobalMessages.clear();
    }
}

// A posed MoveVisitor keeps the inverse of its motion frame from one visit to the next. Each
// row changes the frame between two visits; the second visit moves its vertex as a visitor
// that never saw the first frame does.
TEST(KeptStateMoveVisitor, InverseOfTheMotionFrameFollowsChangesBetweenVisits) {
    struct Row {
        const char* what;
        std::function<void(MoveVisitor&, BtCoordSystem& frame, BtCoordSystem& other)> change;
    };
    // An identity system moved by (x, y, z), so each row's frames differ only in their origin.
    auto translation = [](float x, float y, float z) {
        BtCoordSystem c = BtCoordSystem::identity;
        c.setOrigin(BtPoint(x, y, z));
        return c;
    };
    const Row rows[] = {
        {"nothing changed", [](MoveVisitor&, BtCoordSystem&, BtCoordSystem&) {}},
        {"the frame changed in place", [&](MoveVisitor&, BtCoordSystem& f, BtCoordSystem&) { f = translation(3, 0, 0); }},
        {"the frame changed in place and back",
         [&](MoveVisitor&, BtCoordSystem& f, BtCoordSystem&) {
             f = translation(3, 0, 0);
             // The frame ends at the value it held for the first visit, although it was assigned
             // twice in between.
             f = translation(1, 0, 0);
         }},
        {"one element of the frame changed", [](MoveVisitor&, BtCoordSystem& f, BtCoordSystem&) { f.m[3][1] = 7.0f; }},
        {"pointed at another frame", [](MoveVisitor& v, BtCoordSystem&, BtCoordSystem& o) { v.motionFrame = &o; }},
        {"pointed at no frame", [](MoveVisitor& v, BtCoordSystem&, BtCoordSystem&) { v.motionFrame = nullptr; }},
    };
    // The vertex starts at (1, 2, 3) with one flex effect of 0.5. std::to_string prints six
    // decimals, so positions that differ by less than the last printed digit compare equal.
    auto moved = [](MoveVisitor& v) {
        BaVertex vertex(1, 2, 3);
        vertex.addEffect(new BaVertexFlexEffect(0.5f));
        v.visit(vertex);
        return std::to_string(vertex.x) + " " + std::to_string(vertex.y) + " " + std::to_string(vertex.z);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BtCoordSystem frame = translation(1, 0, 0);
        BtCoordSystem other = translation(0, 4, 0);
        MoveVisitor kept;
        kept.posed = true;
        kept.motionFrame = &frame;
        // The first visit is what lets the kept visitor hold an inverse of the first frame.
        moved(kept);
        row.change(kept, frame, other);
        MoveVisitor fresh;
        fresh.posed = true;
        // Copied after the change, so the rows that repoint the visitor to another frame or to
        // null compare against a fresh visitor with that same pointer.
        fresh.motionFrame = kept.motionFrame;
        EXPECT_EQ(moved(kept), moved(fresh));
    }
}

}  // namespace kept_state_test
