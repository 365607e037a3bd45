// The mapping and motion operations as a caller holding the library's own types writes
// them: one call of each operation of the mapping object on a small mapping, and the body-map
// index as callers see it after they edit a map's body id through its field.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "mapping/anim_mapping.h"
#include "mapping/body_global_table.h"
#include "mapping/mapping.h"
#include "mapping/mapping_file.h"
#include "mapping/motion.h"
#include "mapping/motion_file.h"
#include "mapping/tests/mapping_test_util.h"
#include "modeldata/model_data.h"

namespace interfaces_test {

using maptest::AppendDofs;
using maptest::TakeMessages;

std::vector<int> Vec(const BtArray<int>& a) {
    return std::vector<int>(a.data, a.data + a.count);
}

BaUnlockedBodyMap Map(int bodyId, const char* dofs) {
    BaUnlockedBodyMap map;
    map.bodyId = bodyId;
    AppendDofs(map, dofs);
    map.completeDofs();
    return map;
}

// One call of each operation of the mapping object, as a caller writes it.
TEST(Interfaces, MappingObject) {
    BtList<BaUnlockedBodyMap*> list;
    BaUnlockedBodyMap a = Map(1, "tx:2 rz:9"), b = Map(2, "ty:9");
    list.append(&a);
    list.append(&b);
    BaMapping m(list);
    EXPECT_EQ(m.numBodyMaps(), 2);
    BaMapping copy(m);
    BaMapping assigned;
    assigned = copy;
    EXPECT_TRUE(assigned == m);
    assigned.clear();
    EXPECT_EQ(assigned.numBodyMaps(), 0);

    m.adoptBodyMap(new BaUnlockedBodyMap(Map(3, "")));
    m.appendBodyMapCopy(Map(4, "rx:11"));
    m.addBodyMap(Map(5, "tz:12"));
    EXPECT_EQ(m.numSysVars, 12);
    m.removeBodyMap(5);
    m.removeLockedBodyMaps();
    m.changeBodyId(4, 6);
    BtDArray<int> ids;
    m.getBodyIds(ids);
    EXPECT_EQ(Vec(ids), (std::vector<int>{1, 2, 6}));

    m.countSysVars();
    m.usedSysVarIds(ids);
    EXPECT_EQ(Vec(ids), (std::vector<int>{2, 9, 11}));
    BtDArray<int> table;
    for (int i = 1; i <= m.numSysVars; ++i) table.append(i);
    m.renumberSysVars(table);
    m.bodiesDrivenBy(ids, 9);
    EXPECT_EQ(Vec(ids), (std::vector<int>{1, 2}));
    BtList<const BaUnlockedTransform*> users;
    m.transformsUsingSysVar(users, 9);
    EXPECT_EQ(users.count, 2);
    const BaUnlockedTransform* rz = m.bodyMap(1)->findTransform(6);
    m.bodiesSharingSysVars(ids, *rz);
    EXPECT_EQ(Vec(ids), (std::vector<int>{2}));
    EXPECT_TRUE(m.isSysVarShared(*rz));
    EXPECT_EQ(Vec(m.compactSysVars()), (std::vector<int>{2, 9, 11}));

    BaMapping other;
    other.addBodyMap(Map(1, "tx:1"));
    BaMapping combined;
    combined.combine(m, other, 10, -1);
    EXPECT_EQ(combined.numBodyMaps(), 4);
    combined.combine(other, 20, -1);
    EXPECT_EQ(combined.numSysVars, 5);
    EXPECT_TRUE(combined.checkTransformsMatch(m, nullptr));

    m.blendEffectMaps.push_back({BtStr("face"), {{BtStr("smile"), 2}}});
    ASSERT_NE(m.findBlendEffectMap(BtStr("face")), nullptr);
    EXPECT_EQ(m.sliderSysVarId(BtStr("smile"), "face"), 2);
    m.removeBlendEffectMaps(BtStr("face"));
    EXPECT_TRUE(m.blendEffectMaps.empty());
    m.addInclude(BtStr("arms.map"), 10, -1);
    m.clearIncludes();
    m.processIncludes();
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});

    BaAnimMapping anim(m);
    anim.held.sysVarIds.insert(2);
    EXPECT_EQ(Vec(anim.heldDofIndices(1)), (std::vector<int>{6}));
    EXPECT_EQ(Vec(anim.heldSysVars(1)), (std::vector<int>{2}));
    anim.bodiesDrivenBy(ids, 2);
    EXPECT_EQ(ids.count, 0);
}

// A caller moves a map to another body id through its public field. Every find goes by
// the new id, the public index is brought in line by the first find that misses, and a
// lookup made for a loop sees the new ids from its start.
TEST(Interfaces, BodyIdsSetThroughTheField) {
    struct Case {
        const char* what;
        std::function<void(BaMapping&)> edit;
        std::vector<int> mapped;  // ids with a map afterwards
    } cases[] = {
        {"moved to a free id", [](BaMapping& m) { m.bodyMap(2)->bodyId = 5; }, {1, 3, 5}},
        {"moved beyond the index", [](BaMapping& m) { m.bodyMap(2)->bodyId = 40; }, {1, 3, 40}},
        {"two maps trade ids",
         [](BaMapping& m) {
             BaUnlockedBodyMap* one = m.bodyMap(1);
             m.bodyMap(3)->bodyId = 1;
             one->bodyId = 3;
         },
         {1, 2, 3}},
        {"moved onto a mapped id", [](BaMapping& m) { m.bodyMap(1)->bodyId = 3; }, {2, 3}},
        {"moved to an id without a slot", [](BaMapping& m) { m.bodyMap(3)->bodyId = -4; }, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int via = 0; via < 3; ++via) {
            SCOPED_TRACE(via == 0 ? "bodyMap" : via == 1 ? "lookup" : "followed index");
            BaMapping m;
            m.addBodyMap(Map(1, "tx:1"));
            m.addBodyMap(Map(2, "ty:2"));
            m.addBodyMap(Map(3, "tz:3"));
            c.edit(m);
            std::set<int> mapped(c.mapped.begin(), c.mapped.end());
            const BaBodyMapLookup lookup(m);
            for (int id = -5; id <= 45; ++id) {
                const BaUnlockedBodyMap* found = nullptr;
                if (via == 0) found = m.bodyMap(id);
                if (via == 1) found = lookup(id);
                if (via == 2) {
                    const BtDArray<BaUnlockedBodyMap*>& index = m.followedBodyMapIndex();
                    found = id >= 0 && id < index.count ? index.data[id] : nullptr;
                }
                EXPECT_EQ(found != nullptr, mapped.count(id) == 1) << id;
                if (found) {
                    EXPECT_EQ(found->bodyId, id);
                }
            }
            // The public index itself now follows the ids: no slot holds a map of another
            // id, and each mapped id's slot holds its map.
            for (int i = 0; i < m.bodyMapIndex.count; ++i) {
                const BaUnlockedBodyMap* held = m.bodyMapIndex.data[i];
                EXPECT_TRUE(held ? held->bodyId == i && mapped.count(i) : !mapped.count(i)) << i;
            }
        }
    }
}

// A tree posed through the followed index, as callers of the global table pass it, after
// a map was moved through its field: the moved map drives the body of its new id.
TEST(Interfaces, PosedTreeThroughTheFollowedIndex) {
    BaModelData model;
    model.addRootBody();
    model.addBody(1, 0, "a", BtCoordSystem::identity);
    model.addBody(2, 1, "b", BtCoordSystem::identity);
    BaMapping m;
    m.addBodyMap(Map(1, "tx:1"));
    m.bodyMap(1)->bodyId = 2;
    BaFrame frame(1, 1);
    frame.data[0].value = 5.0f;
    BaBodyGlobalTable table;
    table.reset(model.bodies.count);
    table.addPosedTree(model.bodies.data[0], m.followedBodyMapIndex(), frame);
    BtPoint origin;
    ASSERT_NE(table.find(1), nullptr);
    table.find(1)->getOrigin(&origin);
    EXPECT_EQ(origin, BtPoint(0, 0, 0));
    ASSERT_NE(table.find(2), nullptr);
    table.find(2)->getOrigin(&origin);
    EXPECT_EQ(origin, BtPoint(5, 0, 0));
}

// Many ids, most without a map, found through one lookup: each find is one slot read (a
// search over the maps per miss would make this quadratic).
TEST(Interfaces, ManyMissesThroughOneLookup) {
    BaMapping m;
    const int n = 50000;
    for (int id = 1; id <= n; id += 2) m.adoptBodyMap(new BaUnlockedBodyMap(Map(id, "")));
    // One map moved through its field, which the lookup must see.
    m.bodyMap(1)->bodyId = 2 * n;
    const BaBodyMapLookup lookup(m);
    int found = 0;
    for (int round = 0; round < 5; ++round)
        for (int id = 0; id <= 2 * n; ++id)
            if (lookup(id)) ++found;
    EXPECT_EQ(found, 5 * (n / 2));
    EXPECT_NE(lookup(2 * n), nullptr);
    EXPECT_EQ(lookup(1), nullptr);
}

// A save whose target cannot be written reports it and leaves nothing behind; a motion
// save answers false.
TEST(Interfaces, SavesToUnwritableTargets) {
    maptest::ScratchDir dir;
    const std::string target = dir.file("missing/dir/out");
    BaMapping m;
    m.addBodyMap(Map(1, "tx:1"));
    TakeMessages();
    BaMappingSave(m, target.c_str());
    EXPECT_FALSE(TakeMessages().empty());
    BaMotion motion(1, 2);
    BtMessageList list;
    EXPECT_FALSE(BaMotionSave(motion, target.c_str(), list));
    EXPECT_NE(list.head(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

}  // namespace interfaces_test
