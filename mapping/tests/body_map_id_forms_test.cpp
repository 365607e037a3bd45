// The body id of a body map written in the forms a caller writes with an int field
// (increments, compound assignments, stream extraction), and a mapping following a held
// map moved through each of them.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <vector>

#include "mapping/mapping.h"
#include "mapping/tests/mapping_test_util.h"

namespace body_map_id_forms {

TEST(BodyMapIdForms, IntFormsMoveAHeldMapAndItsMappingFollows) {
    struct Case {
        const char* what;
        std::function<int(BaBodyMapId&)> edit;  // returns what the expression gives
        int result, id;                         // the expression's value, the id after
    };
    const std::vector<Case> cases = {
        {"prefix ++", [](BaBodyMapId& id) { return int(++id); }, 7, 7},
        {"postfix ++", [](BaBodyMapId& id) { return id++; }, 6, 7},
        {"prefix --", [](BaBodyMapId& id) { return int(--id); }, 5, 5},
        {"postfix --", [](BaBodyMapId& id) { return id--; }, 6, 5},
        {"*=", [](BaBodyMapId& id) { return int(id *= 3); }, 18, 18},
        {"/=", [](BaBodyMapId& id) { return int(id /= 4); }, 1, 1},
        {"%=", [](BaBodyMapId& id) { return int(id %= 4); }, 2, 2},
        {"+= and -=", [](BaBodyMapId& id) { return int((id += 10) -= 3); }, 13, 13},
        {">>", [](BaBodyMapId& id) {
             std::istringstream in("40 x");
             in >> id;
             return int(in.good());
         }, 1, 40},
        {">> failing", [](BaBodyMapId& id) {
             std::istringstream in("x");
             in >> id;
             return int(in.fail());
         }, 1, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaMapping m;
        auto* map = new BaUnlockedBodyMap();
        map->bodyId = 6;
        maptest::AppendDofs(*map, "tx:1 ty:0 tz:0 rz:0 ry:0 rx:0");
        m.adoptBodyMap(map);
        ASSERT_EQ(m.bodyMap(6), map);  // the index is in step before the edit
        EXPECT_EQ(c.edit(map->bodyId), c.result);
        EXPECT_EQ(int(map->bodyId), c.id);
        EXPECT_EQ(m.bodyMap(c.id), map);
        if (c.id != 6) {
            EXPECT_EQ(m.bodyMap(6), nullptr);
        }
    }
}

}  // namespace body_map_id_forms
