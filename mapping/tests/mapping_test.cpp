// The mapping object: copying, comparing, counting and compacting variables, combining,
// moving and removing body maps, matching transformations, and held variables.
#include "mapping/mapping.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <set>

#include "mapping/anim_mapping.h"
#include "mapping/tests/mapping_test_util.h"
#include "modeldata/model_data.h"

using maptest::AppendDofs;
using maptest::Describe;
using maptest::TakeMessages;
using Messages = std::vector<std::string>;

namespace {

// Copies the first count elements into a std::vector, so gtest can compare and print the result.
std::vector<int> Vec(const BtArray<int>& a) {
    return std::vector<int>(a.data, a.data + a.count);
}

// The map is built by value and completed; the expected descriptions below list all six dofs in
// the order tx ty tz rz ry rx, with 0 for any dof not given.
BaUnlockedBodyMap Map(int bodyId, const char* dofs) {
    BaUnlockedBodyMap map;
    map.bodyId = bodyId;
    AppendDofs(map, dofs);
    map.completeDofs();
    return map;
}

// The ids come in list order, not sorted, so duplicates and moved maps show where they sit in the
// list.
std::vector<int> BodyIds(const BaMapping& m) {
    BtDArray<int> ids;
    m.getBodyIds(ids);
    return Vec(ids);
}

// The same two maps are added in opposite orders, so equality must not depend on the order of the
// list.
TEST(Mapping, EqualityAllowsAnotherBodyMapOrderOnly) {
    BaMapping a, b;
    a.addBodyMap(Map(1, "tx:1"));
    a.addBodyMap(Map(2, "rz:2"));
    b.addBodyMap(Map(2, "rz:2"));
    b.addBodyMap(Map(1, "tx:1"));
    // numSysVars differs from a's, yet the two must still compare equal, so the count takes no
    // part in equality.
    b.numSysVars = 40;
    EXPECT_EQ(a, b);

    // Changing the copy must leave a unequal to it, so the copy holds its own maps; data[3] is the
    // rz dof, the fourth of the six.
    BaMapping c(a);
    c.bodyMap(2)->data[3]->setSysVarId(3);
    EXPECT_NE(a, c);

    // Each case changes one of the include's three fields (body offset, variable offset, name);
    // only the case that repeats all three of x's values is equal.
    struct Case {
        int bodyOffset, varOffset;
        const char* name;
        bool equal;
    } includes[] = {{0, -1, "a.map", true}, {1, -1, "a.map", false}, {0, 0, "a.map", false}, {0, -1, "b.map", false}};
    for (const auto& inc : includes) {
        BaMapping x(a), y(a);
        x.addInclude(BtStr("a.map"), 0, -1);
        y.addInclude(BtStr(inc.name), inc.bodyOffset, inc.varOffset);
        EXPECT_EQ(x == y, inc.equal) << inc.name << " " << inc.bodyOffset << " " << inc.varOffset;
    }
}

// The count is the highest id, not the number of variables: tx:2, scaleZ 5 and the attribute's 6
// give 6.
TEST(Mapping, CountSysVarsTakesEveryKindOfVariableButTextureMaps) {
    BaMapping m;
    BaUnlockedBodyMap map = Map(1, "tx:2");
    map.scaleZSysVarId = 5;
    map.attributes.append(BaBodyMapAttribute(BtStr("focus"), 6, 1));
    m.addBodyMap(map);
    // addBodyMap updates the count itself, but pushing a blend map below does not, hence the
    // explicit countSysVars.
    EXPECT_EQ(m.numSysVars, 6);
    m.blendEffectMaps.push_back(BaBlendEffectMap{BtStr("face"), {{BtStr("smile"), 8}}});
    m.materialTextureIndexMaps.append(BaMaterialTextureIndexMap{1, 20});
    m.countSysVars();
    // The slider's 8 raises the count, while the texture index map's 20 does not, so the result is
    // 8 and not 20.
    EXPECT_EQ(m.numSysVars, 8);
}

// The ids in use are 3, 7, 12 and 15, shared by transforms, scale, attribute, sliders and the
// texture map; each is renumbered to its sorted position plus one, so 3→1, 7→2, 12→3 and 15→4.
TEST(Mapping, CompactSysVarsRenumbersEveryVariableThroughOneTable) {
    BaMapping m;
    m.addBodyMap(Map(1, "tx:3 rz:12"));
    BaUnlockedBodyMap two = Map(2, "ry:7");
    two.scaleXSysVarId = 12;
    two.attributes.append(BaBodyMapAttribute(BtStr("focus"), 7, 1));
    m.addBodyMap(two);
    m.blendEffectMaps.push_back(BaBlendEffectMap{BtStr("face"), {{BtStr("smile"), 7}, {BtStr("frown"), 15}}});
    m.materialTextureIndexMaps.append(BaMaterialTextureIndexMap{4, 12});

    // The returned table holds the old id at each new id minus one.
    BtDArray<int> old = m.compactSysVars();
    EXPECT_EQ(Vec(old), (std::vector<int>{3, 7, 12, 15}));
    EXPECT_EQ(Describe(*m.bodyMap(1)), "tx:1 ty:0 tz:0 rz:3 ry:0 rx:0");
    EXPECT_EQ(Describe(*m.bodyMap(2)), "tx:0 ty:0 tz:0 rz:0 ry:2 rx:0");
    EXPECT_EQ(m.bodyMap(2)->scaleXSysVarId, 3);
    EXPECT_EQ(m.bodyMap(2)->attributes.data[0].sysVarId, 2);
    EXPECT_EQ(m.blendEffectMaps[0].sliders[0].sysVarId, 2);
    // Slider 15 is used by no transform, yet it still gets an id, 4, at the end of the table.
    EXPECT_EQ(m.blendEffectMaps[0].sliders[1].sysVarId, 4);  // a slider no transform uses
    EXPECT_EQ(BtListIterator<BaMaterialTextureIndexMap>(m.materialTextureIndexMaps)->sysVarId, 3);
    EXPECT_EQ(m.numSysVars, 4);

    // Compact already: a second compaction changes nothing.
    const BaMapping once(m);
    // The ids are already 1 to 4, so the table is the identity and the mapping stays equal to its
    // copy.
    EXPECT_EQ(Vec(m.compactSysVars()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(m, once);
    EXPECT_EQ(m.bodyMap(2)->scaleXSysVarId, 3);
    EXPECT_EQ(m.numSysVars, 4);
}

// The slider's 7 is also a transform's id, so it adds no entry; the table is {3, 7, 12}, and smile
// follows 7 to 2.
TEST(Mapping, CompactSysVarsOfTheTransformsAlone) {
    BaMapping m;
    m.addBodyMap(Map(1, "tx:3 rz:12"));
    m.addBodyMap(Map(2, "ry:7"));
    m.blendEffectMaps.push_back(BaBlendEffectMap{BtStr("face"), {{BtStr("smile"), 7}}});
    EXPECT_EQ(Vec(m.compactSysVars()), (std::vector<int>{3, 7, 12}));
    EXPECT_EQ(m.numSysVars, 3);
    EXPECT_EQ(m.sliderSysVarId(BtStr("smile"), "face"), 2);
}

// Renumbered by sorted position all the same: 3→1, 500000→2, 700000→3 and 999999→4.
TEST(Mapping, CompactSysVarsOfFewFarApartIds) {
    // Too sparse for a table by old id: the sorted ids are searched instead.
    BaMapping m;
    m.addBodyMap(Map(1, "tx:999999 rz:3"));
    m.addBodyMap(Map(2, "ry:500000"));
    m.blendEffectMaps.push_back(BaBlendEffectMap{BtStr("face"), {{BtStr("smile"), 700000}}});
    EXPECT_EQ(Vec(m.compactSysVars()), (std::vector<int>{3, 500000, 700000, 999999}));
    EXPECT_EQ(Describe(*m.bodyMap(1)), "tx:4 ty:0 tz:0 rz:1 ry:0 rx:0");
    EXPECT_EQ(Describe(*m.bodyMap(2)), "tx:0 ty:0 tz:0 rz:0 ry:2 rx:0");
    EXPECT_EQ(m.blendEffectMaps[0].sliders[0].sysVarId, 3);
    EXPECT_EQ(m.numSysVars, 4);
}

// Built from a list of two maps, the count is the highest id, 9, not the number of ids, 2.
TEST(Mapping, BuiltFromAListCountsTheHighestId) {
    BaUnlockedBodyMap a = Map(1, "tx:2"), b = Map(2, "rz:9");
    BtList<BaUnlockedBodyMap*> maps;
    maps.append(&a);
    maps.append(&b);
    BaMapping m(maps);
    EXPECT_EQ(m.numSysVars, 9);
    EXPECT_EQ(Vec(m.compactSysVars()), (std::vector<int>{2, 9}));
}

// Offset -1 shifts other's variables past base's 10, so tx 1→11, rz 2→12, scaleX 3→13 and the
// attribute 2→12, while body 4 moves by 5 to 9.
TEST(Mapping, CombineShiftsBodiesAndVariables) {
    BaMapping base;
    base.addBodyMap(Map(1, "tx:10"));
    ASSERT_EQ(base.numSysVars, 10);
    BaMapping other;
    BaUnlockedBodyMap map = Map(4, "tx:1 rz:2");
    map.scaleXSysVarId = 3;
    map.attributes.append(BaBodyMapAttribute(BtStr("focus"), 2, 1));
    other.addBodyMap(map);
    ASSERT_EQ(other.numSysVars, 3);

    BaMapping m(base);
    m.combine(other, 5, -1);
    EXPECT_TRUE(TakeMessages().empty());
    ASSERT_NE(m.bodyMap(9), nullptr);
    EXPECT_EQ(Describe(*m.bodyMap(9)), "tx:11 ty:0 tz:0 rz:12 ry:0 rx:0");
    EXPECT_EQ(m.bodyMap(9)->scaleXSysVarId, 13);
    EXPECT_EQ(m.bodyMap(9)->attributes.data[0].sysVarId, 12);
    EXPECT_EQ(m.numSysVars, 13);

    BaMapping first;
    first.addInclude(BtStr("x.map"), 0, -1);
    first.addBodyMap(Map(1, "tx:1"));
    BaMapping joined;
    // The two-mapping form drops first's include, keeps body ids at offset 0, and shifts other's
    // highest id 3 by 20 to 23.
    joined.combine(first, other, 0, 20);
    EXPECT_EQ(BodyIds(joined), (std::vector<int>{1, 4}));
    EXPECT_EQ(joined.includes.count, 0);
    EXPECT_EQ(joined.numSysVars, 23);

    // Combined into itself as second: first and the mapping as it was, as for a copy.
    BaMapping second(other);
    // The mapping passed as the second source is the one being written, yet the result must match
    // joined.
    second.combine(first, second, 0, 20);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_TRUE(second == joined);
    EXPECT_EQ(second.numSysVars, 23);
}

// Every case must fail, report exactly one message and leave the mapping equal to base, count
// included.
TEST(Mapping, FailedCombineChangesNothing) {
    BaMapping base;
    base.addBodyMap(Map(1, "tx:10"));
    base.addBodyMap(Map(6, "ty:2"));
    BaMapping other;
    other.addBodyMap(Map(2, "tx:1"));
    other.addBodyMap(Map(3, "tx:2"));
    BaMapping empty;
    empty.addBodyMap(Map(8, "tx:0"));
    ASSERT_EQ(empty.numSysVars, 0);
    struct Case {
        const BaMapping* other;
        int bodyOffset, varOffset;
        Messages messages;
    } cases[] = {
        {&other, 10, 5, {"The resulting mapping would have overlapping system variable ids."}},
        {&other, -2, 10, {"The resulting body id 0 would be invalid."}},
        {&other, 3, 10, {"The resulting mapping would contain two mappings for body id 6."}},
        {&other, 1000000, 10, {"The resulting body id 1000002 would be invalid."}},
        {&other, 10, 999999, {"The resulting system variable id 1000001 would be invalid."}},
    };
    for (const Case& c : cases) {
        BaMapping m(base);
        m.combine(*c.other, c.bodyOffset, c.varOffset);
        EXPECT_EQ(TakeMessages(), c.messages);
        EXPECT_EQ(m, base);
        EXPECT_EQ(m.numSysVars, 10);
    }
    // Body 3 with offset -3 lands on 0, which counts as an invalid body id.
    BaMapping three;
    three.addBodyMap(Map(3, "tx:1"));
    BaMapping m(base);
    m.combine(three, -3, 10);
    EXPECT_EQ(TakeMessages(), Messages{"The resulting body id 0 would be invalid."});
    // Combining with itself shifts copies of bodies 1 and 6 to 11 and 16, and ty:2 by the count 10
    // to 12.
    m.combine(m, 10, -1);  // with itself
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(BodyIds(m), (std::vector<int>{1, 6, 11, 16}));
    EXPECT_EQ(m.bodyMap(16)->tySysVarId(), 12);

    m = base;
    // A map whose only dof has variable 0 gives a count of 0, so offset 5 causes no overlap and
    // body 8 is added.
    m.combine(empty, 0, 5);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(BodyIds(m), (std::vector<int>{1, 6, 8}));
}

// Ids 1, 4 and 2 give an index of 5 slots, one past the highest id; moving 4 to 20 grows it to 21.
TEST(Mapping, ChangeBodyId) {
    BaMapping m;
    for (int id : {1, 4, 2}) m.addBodyMap(Map(id, "tx:1"));
    ASSERT_EQ(m.bodyMapIndex.count, 5);
    EXPECT_TRUE(m.changeBodyId(4, 20));
    EXPECT_EQ(m.bodyMapIndex.count, 21);
    // The vacated slot 4 and the new slots up to 19 must all be empty.
    for (int i = 4; i < 20; ++i) EXPECT_EQ(m.bodyMapIndex.data[i], nullptr) << i;
    EXPECT_EQ(m.bodyMap(20)->bodyId, 20);
    EXPECT_EQ(BodyIds(m), (std::vector<int>{1, 20, 2}));

    // Each failing call must leave the list and the index as they were.
    EXPECT_FALSE(m.changeBodyId(3, 7));  // unmapped
    EXPECT_FALSE(m.changeBodyId(1, 2));  // occupied
    EXPECT_FALSE(m.changeBodyId(1, -1));
    EXPECT_FALSE(m.changeBodyId(-1, 5));
    EXPECT_EQ(BodyIds(m), (std::vector<int>{1, 20, 2}));
    EXPECT_NE(m.bodyMap(2), nullptr);
}

// The map of body 2 names no variable, and it is the one removeLockedBodyMaps drops.
TEST(Mapping, RemovingBodyMaps) {
    BaMapping m;
    m.addBodyMap(Map(1, "ty:3"));
    m.addBodyMap(Map(2, ""));
    m.addBodyMap(Map(3, "rx:4"));
    // adoptBodyMap keeps a second map of id 3 beside the first, where -2, having no slot, is
    // dropped.
    m.adoptBodyMap(new BaUnlockedBodyMap(Map(3, "rx:5")));
    m.adoptBodyMap(new BaUnlockedBodyMap(Map(-2, "rx:5")));  // no slot: dropped
    EXPECT_EQ(BodyIds(m), (std::vector<int>{1, 2, 3, 3}));
    m.removeLockedBodyMaps();
    EXPECT_EQ(BodyIds(m), (std::vector<int>{1, 3, 3}));
    EXPECT_EQ(m.bodyMap(2), nullptr);
    // One call removes both maps of id 3, and an unmapped negative id is ignored.
    m.removeBodyMap(3);
    m.removeBodyMap(-1);
    EXPECT_EQ(BodyIds(m), (std::vector<int>{1}));
    EXPECT_EQ(m.bodyMap(3), nullptr);
}

namespace {

// Every slot of the index that holds a map holds one of the mapping's own maps (of that
// body id, once an operation has looked at the ids); no slot keeps a map the mapping no
// longer has.
void ExpectIndexHoldsOwnMaps(const BaMapping& m, bool followsIds = true) {
    // The set of the list's pointers is taken first, so each non-empty slot can be checked against
    // it; the ASSERT ends only this helper.
    std::set<const BaUnlockedBodyMap*> own;
    for (BtListIterator<BaUnlockedBodyMap*> it(m.bodyMaps); it; ++it) own.insert(*it);
    for (int i = 0; i < m.bodyMapIndex.count; ++i) {
        const BaUnlockedBodyMap* held = m.bodyMapIndex.data[i];
        if (!held) continue;
        ASSERT_TRUE(own.count(held)) << "slot " << i;
        if (followsIds) {
            EXPECT_EQ(held->bodyId, i);
        }
    }
}

}  // namespace

// A body id set through the map's own field: every operation of the mapping goes by the
// new id, and removing the map leaves no slot of the index on it.
TEST(Mapping, BodyIdChangedThroughTheField) {
    // ids is checked against the list and mapped against bodyMap for ids 0 to 9.
    struct Case {
        const char* what;
        std::function<void(BaMapping&)> op;
        std::vector<int> ids;  // the body ids afterwards, list order
        std::vector<int> mapped;
    } cases[] = {
        // Only a look-up: the index itself is brought up to date by the next change.
        {"nothing", [](BaMapping&) {}, {1, 5, 3}, {1, 5, 3}},
        {"removeBodyMap(new id)", [](BaMapping& m) { m.removeBodyMap(5); }, {1, 3}, {1, 3}},
        {"removeBodyMap(old id)", [](BaMapping& m) { m.removeBodyMap(2); }, {1, 5, 3}, {1, 5, 3}},
        {"removeBodyMapsIf", [](BaMapping& m) { m.removeBodyMapsIf([](int id) { return id == 5; }); }, {1, 3}, {1, 3}},
        {"removeLockedBodyMaps", [](BaMapping& m) { m.removeLockedBodyMaps(); }, {1, 5}, {1, 5}},
        {"changeBodyId", [](BaMapping& m) { EXPECT_TRUE(m.changeBodyId(5, 7)); }, {1, 7, 3}, {1, 7, 3}},
        {"changeBodyId onto the old id", [](BaMapping& m) { EXPECT_TRUE(m.changeBodyId(1, 2)); }, {2, 5, 3}, {2, 5, 3}},
        {"changeBodyIds", [](BaMapping& m) { EXPECT_TRUE(m.changeBodyIds(std::map<int, int>{{5, 2}, {1, 5}})); },
         {5, 2, 3}, {5, 2, 3}},
        {"copy", [](BaMapping& m) { m = BaMapping(m); }, {1, 5, 3}, {1, 5, 3}},
        {"adopt another map of the new id",
         [](BaMapping& m) {
             m.adoptBodyMap(new BaUnlockedBodyMap(Map(5, "rz:9")));
             m.removeBodyMap(5);
         },
         {1, 3}, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaMapping m;
        m.addBodyMap(Map(1, "tx:1"));
        m.addBodyMap(Map(2, "ty:2"));
        m.addBodyMap(Map(3, ""));
        // Map 2 is moved to 5 through its field alone, so the index still has it in slot 2 until
        // an operation looks at the ids.
        BaUnlockedBodyMap* moved = m.bodyMap(2);
        moved->bodyId = 5;
        c.op(m);
        EXPECT_EQ(BodyIds(m), c.ids);
        // After "nothing", slot 2 still holds the map now of id 5, so only membership is checked,
        // not the id.
        ExpectIndexHoldsOwnMaps(m, std::string(c.what) != "nothing");
        for (int id = 0; id < 10; ++id) {
            // bodyMap must find exactly the ids in mapped, each with a map of that same id; old id
            // 2 finds nothing.
            bool isMapped = std::find(c.mapped.begin(), c.mapped.end(), id) != c.mapped.end();
            const BaUnlockedBodyMap* found = m.bodyMap(id);
            EXPECT_EQ(found != nullptr, isMapped) << id;
            if (found) {
                EXPECT_EQ(found->bodyId, id);
            }
        }
        // Messages are taken so that none carries over into the next case.
        TakeMessages();
    }
}

// Two maps of one body id: the later is found; removing it by its content leaves the
// earlier one found, through the index as through bodyMap.
TEST(Mapping, RemovingTheIndexedOneOfTwoMapsOfABody) {
    // The earlier map holds tx:1 while the later one names no variable, so removeLockedBodyMaps
    // drops the later map, the one the index slot held.
    BaMapping m;
    m.adoptBodyMap(new BaUnlockedBodyMap(Map(4, "tx:1")));
    m.adoptBodyMap(new BaUnlockedBodyMap(Map(4, "")));
    m.removeLockedBodyMaps();
    ASSERT_EQ(BodyIds(m), (std::vector<int>{4}));
    ASSERT_NE(m.bodyMapIndex.data[4], nullptr);
    // Slot 4 must move to the surviving earlier map and not be left empty or pointing at the freed
    // one.
    EXPECT_EQ(m.bodyMapIndex.data[4], m.bodyMap(4));
    EXPECT_EQ(m.bodyMap(4)->txSysVarId(), 1);
}

// Ids with no slot (below 0, or beyond any model's bodies) never size or index the table.
TEST(Mapping, BodyIdsWithoutASlot) {
    // BaMaxBodyId + 1 and INT_MAX are dropped, so only id 1 sizes the index, to 2 slots.
    BaMapping m;
    m.addBodyMap(Map(1, "tx:1"));
    m.addBodyMap(Map(BaMaxBodyId + 1, "tx:2"));
    m.adoptBodyMap(new BaUnlockedBodyMap(Map(INT_MAX, "tx:3")));
    EXPECT_EQ(BodyIds(m), (std::vector<int>{1}));
    EXPECT_EQ(m.bodyMapIndex.count, 2);
    EXPECT_FALSE(m.changeBodyId(1, INT_MAX));
    EXPECT_FALSE(m.changeBodyIds(std::map<int, int>{{1, BaMaxBodyId + 1}}));
    // A map moved below 0 through its field, then moved back through the id table.
    m.bodyMap(1)->bodyId = -3;
    EXPECT_EQ(m.bodyMap(1), nullptr);
    // The table's key is the map's current field value -3, not its old id 1, and the map moves to
    // 6.
    EXPECT_TRUE(m.changeBodyIds(std::map<int, int>{{-3, 6}}));
    EXPECT_EQ(BodyIds(m), (std::vector<int>{6}));
    ExpectIndexHoldsOwnMaps(m);
    ASSERT_NE(m.bodyMap(6), nullptr);
    // After the field is set to INT_MAX, removeBodyMap(6) finds no map of id 6, but slot 6 must
    // still be cleared of it.
    m.bodyMap(6)->bodyId = INT_MAX;
    m.removeBodyMap(6);
    EXPECT_EQ(BodyIds(m), (std::vector<int>{INT_MAX}));
    ExpectIndexHoldsOwnMaps(m);
}

TEST(Mapping, VariableQueries) {
    BaMapping m;
    m.addBodyMap(Map(1, "tx:3 rz:4"));
    m.addBodyMap(Map(2, "ry:3"));
    m.addBodyMap(Map(5, "rx:9"));
    BtDArray<int> out;
    // tx:3 on body 1 and ry:3 on body 2 drive variable 3; variable 0 drives nothing.
    m.bodiesDrivenBy(out, 3);
    EXPECT_EQ(Vec(out), (std::vector<int>{1, 2}));
    m.bodiesDrivenBy(out, 0);
    EXPECT_TRUE(Vec(out).empty());
    const BaUnlockedTransform* tx = m.bodyMap(1)->findTransform(1);
    // The body the transform belongs to is left out, so only body 2 is reported.
    m.bodiesSharingSysVars(out, *tx);
    EXPECT_EQ(Vec(out), (std::vector<int>{2}));
    EXPECT_TRUE(m.isSysVarShared(*tx));
    EXPECT_FALSE(m.isSysVarShared(*m.bodyMap(5)->findTransform(4)));
    BtList<const BaUnlockedTransform*> using3;
    m.transformsUsingSysVar(using3, 3);
    EXPECT_EQ(using3.count, 2);
    // The used ids come sorted and without duplicates: 3 appears twice but is reported once.
    m.usedSysVarIds(out);
    EXPECT_EQ(Vec(out), (std::vector<int>{3, 4, 9}));
}

// Body 7 is in mine but neither in source nor in the model, and still passes: only source's extra
// bodies or differing transforms fail.
TEST(Mapping, CheckTransformsMatch) {
    BaModelData model;
    model.addRootBody();
    model.addBody(2, 0, "arm", BtCoordSystem::identity);
    BaMapping mine, source;
    mine.addBodyMap(Map(2, "tx:1"));
    mine.addBodyMap(Map(7, "tx:2"));
    source.addBodyMap(Map(2, "tx:1"));
    EXPECT_TRUE(mine.checkTransformsMatch(source, &model));

    BaMapping differs;
    differs.addBodyMap(Map(2, "tx:3"));
    BaMapping extra(source);
    extra.addBodyMap(Map(9, "tx:3"));
    BaMapping extraNamed;
    extraNamed.addBodyMap(Map(2, "tx:1"));
    BaMapping mineWithout;
    mineWithout.addBodyMap(Map(7, "tx:2"));
    struct Case {
        const BaMapping* mine;
        const BaMapping* source;
        const BaModelData* model;
        Messages messages;
    } cases[] = {
        {&mine, &differs, &model, {"The transformations do not match for body \"arm\"."}},
        {&mine, &differs, nullptr, {"The transformations do not match for body with id of 2."}},
        {&mine, &extra, &model, {"The source model has extra transformations for body with id of 9."}},
        {&mineWithout, &extraNamed, &model, {"The source model has extra transformations for body \"arm\"."}},
        {&mineWithout, &extraNamed, nullptr, {"The source model has extra transformations for body with id of 2."}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.mine->checkTransformsMatch(*c.source, c.model));
        EXPECT_EQ(TakeMessages(), c.messages);
    }
    // Body 7 is not in the model, so it is named by id even with a model given.
    BaMapping unknown;
    unknown.addBodyMap(Map(7, "tx:5"));
    EXPECT_FALSE(mine.checkTransformsMatch(unknown, &model));
    EXPECT_EQ(TakeMessages(), (Messages{"The transformations do not match for body with id of 7."}));
}

TEST(Mapping, BlendEffectMaps) {
    BaMapping m;
    m.blendEffectMaps.push_back(BaBlendEffectMap{BtStr("face"), {{BtStr("smile"), 3}}});
    m.blendEffectMaps.push_back(BaBlendEffectMap{BtStr("hand"), {{BtStr("fist"), 4}}});
    m.blendEffectMaps.push_back(BaBlendEffectMap{BtStr("face"), {{BtStr("frown"), 5}}});
    // The search covers every map of group "face", so frown is found in the third entry; fist is
    // only under "hand", giving 0.
    EXPECT_EQ(m.sliderSysVarId(BtStr("frown"), "face"), 5);
    EXPECT_EQ(m.sliderSysVarId(BtStr("fist"), "face"), 0);
    EXPECT_EQ(m.findBlendEffectMap(BtStr("hand")), &m.blendEffectMaps[1]);
    // Group names are matched case-sensitively.
    EXPECT_EQ(m.findBlendEffectMap(BtStr("Hand")), nullptr);
    BaMapping same(m);
    // Both maps of group "face" are removed, leaving only "hand".
    m.removeBlendEffectMaps(BtStr("face"));
    ASSERT_EQ(m.blendEffectMaps.size(), 1u);
    EXPECT_EQ(m.blendEffectMaps[0].sliderGroup, "hand");

    // The group named by one of the maps' own names: removing moves that name over.
    same.removeBlendEffectMaps(same.blendEffectMaps[0].sliderGroup);
    ASSERT_EQ(same.blendEffectMaps.size(), 1u);
    EXPECT_EQ(same.blendEffectMaps[0].sliderGroup, "hand");
}

TEST(AnimMapping, HeldVariables) {
    BaMapping m;
    BaUnlockedBodyMap map = Map(3, "tx:1 ty:2 rz:4");
    BtDArray<int> ids;
    BtDArray<float> co;
    ids.append(2);
    ids.append(5);
    co.append(1);
    co.append(1);
    // Replacing transform 4 adds variable 5, which only this rotation uses.
    map.replaceTransform(4, BaCombRotation(1, co, ids, 0));  // ry on 2 and 5
    m.addBodyMap(map);
    BaAnimMapping anim(m);
    // Holding is active from the start, but with no held ids no dof index is returned.
    EXPECT_TRUE(anim.held.active);
    EXPECT_TRUE(anim.heldDofIndices(3).count == 0);
    anim.held.sysVarIds = {2, 4};
    EXPECT_EQ(Vec(anim.heldDofIndices(3)), (std::vector<int>{2, 6}));
    EXPECT_EQ(Vec(anim.heldSysVars(3)), (std::vector<int>{2, 4, 2}));
    anim.held.sysVarIds.insert(5);
    // Holding variable 5 appends index 5 after 6, so the indices come unsorted.
    EXPECT_EQ(Vec(anim.heldDofIndices(3)), (std::vector<int>{2, 6, 5}));
    EXPECT_TRUE(anim.heldDofIndices(99).count == 0);
    BtDArray<int> out;
    // While holding is active, held variable 2 drives no body, while unheld variable 1 still
    // drives body 3.
    anim.bodiesDrivenBy(out, 2);
    EXPECT_TRUE(Vec(out).empty());
    anim.bodiesDrivenBy(out, 1);
    EXPECT_EQ(Vec(out), (std::vector<int>{3}));
    anim.held.active = false;
    EXPECT_TRUE(anim.heldDofIndices(3).count == 0);
    // With holding off, variable 2 drives body 3 again.
    anim.bodiesDrivenBy(out, 2);
    EXPECT_EQ(Vec(out), (std::vector<int>{3}));
}

}  // namespace
