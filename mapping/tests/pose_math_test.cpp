// Body-map coordinate systems, global coordinate systems, values by axis and scales.
#include "mapping/pose_math.h"

#include <gtest/gtest.h>

#include "mapping/body_map_values.h"
#include "mapping/body_map_view.h"
#include "mapping/tests/pose_test_util.h"

using namespace posetest;

namespace {

// Builds a body map's coordinate system for a frame through a read-only view with no held set, so
// every variable of the chain is read.
BtCoordSystem MapFrame(const BaUnlockedBodyMap* map, const BaFrame& frame) {
    BtCoordSystem cs;
    BaBodyMapCoordSystem(cs, frame, BaReadOnlyBodyMapWrapper(map, nullptr));
    return cs;
}

BtCoordSystem Base(const BaBody* b) {
    return b->baseFrame();
}

}  // namespace

TEST(BodyMapCoordSystem, TranslationsFirstThenRotationsInChainOrder) {
    BaUnlockedBodyMap map;
    // Each token names an axis and the variable that drives it; variable n is read from frame
    // value n-1, so here tx reads 1, ty 2 and tz 3.
    maptest::AppendDofs(map, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    const float a = 0.4f, b = -0.7f, c = 1.1f;
    BaFrame frame = maptest::Frame({1, 2, 3, a, b, c});
    BtCoordSystem cs = MapFrame(&map, frame);
    BtPoint origin;
    cs.getOrigin(&origin);
    ExpectNear(origin, BtPoint(1, 2, 3));
    BtMatrix3x3 r;
    cs.getRotation(&r);
    // The three angles combine in the reverse of their chain order: the last DOF's angle c leads
    // the product and the first rotation's angle a ends it.
    ExpectNear(r, Product(Product(Rot(0, c), Rot(1, b)), Rot(2, a)));

    // The rotation alone and the split form agree with the whole.
    BtMatrix3x3 rotationOnly, split;
    BtPoint splitOrigin;
    // Both calls take the same held-less view as MapFrame, so any difference from cs comes from
    // the calculation alone.
    BaBodyRotationMatrix(rotationOnly, frame, BaReadOnlyBodyMapWrapper(&map, nullptr));
    BaBodyMapRotationAndOrigin(split, splitOrigin, frame, BaReadOnlyBodyMapWrapper(&map, nullptr));
    ExpectNear(rotationOnly, r);
    ExpectNear(split, r);
    ExpectNear(splitOrigin, origin);
}

TEST(BodyMapCoordSystem, TranslationAfterRotationMovesAlongTurnedAxes) {
    BaUnlockedBodyMap map;
    maptest::AppendDofs(map, "rz:1 tx:2");
    // Variable 1 is the quarter turn about z and variable 2 the move of 2.
    BtCoordSystem cs = MapFrame(&map, maptest::Frame({static_cast<float>(M_PI / 2), 2}));
    BtPoint origin;
    cs.getOrigin(&origin);
    // The move of 2 along x, made after the quarter turn about z, ends on the y axis at (0, 2, 0).
    ExpectNear(origin, BtPoint(0, 2, 0));
}

TEST(BodyGlobalCoordSystem, EqualsProductOfMapAndBaseFramesUpTheTree) {
    Tree tree;
    BaMapping mapping;
    const BaUnlockedBodyMap* hipsMap = AddMap(mapping, 1, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    const BaUnlockedBodyMap* spineMap = AddMap(mapping, 2, "tx:0 ty:0 tz:0 rz:7 ry:8 rx:9");
    const BaUnlockedBodyMap* headMap = AddMap(mapping, 3, "tx:0 ty:0 tz:0 rz:10 ry:0 rx:11");
    // The eleven values feed variables 1 to 11; the head's ry is locked with variable 0, so it
    // takes none of them.
    BaFrame frame = maptest::Frame({0.5f, -1, 2, 0.2f, 0.3f, -0.4f, 0.6f, -0.1f, 0.25f, 0.9f, -0.35f});

    // The product is built child first: head, then spine, then hips. Each step is a body's map
    // frame times its base frame.
    BtCoordSystem expected = Product(MapFrame(headMap, frame), Base(tree.head));
    expected = Product(expected, Product(MapFrame(spineMap, frame), Base(tree.spine)));
    expected = Product(expected, Product(MapFrame(hipsMap, frame), Base(tree.hips)));
    BtCoordSystem global;
    BaBodyGlobalCoordSystem(global, *tree.head, mapping, frame);
    ExpectNear(global, expected);
    // The last column must stay that of an affine transform: 0 above and 1 in the corner.
    EXPECT_EQ(global.m[0][3], 0.0f);
    EXPECT_EQ(global.m[3][3], 1.0f);

    // The model's first body ends the walk up the tree, so asking for its own global gives exactly
    // the identity.
    BaBodyGlobalCoordSystem(global, *tree.model.bodies.data[0], mapping, frame);
    EXPECT_EQ(global, BtCoordSystem::identity);
}

TEST(BodyGlobalCoordSystem, UnmappedAndLockedBodiesGiveTheProductOfBaseFrames) {
    Tree tree;
    BtCoordSystem bases = Product(Product(Base(tree.head), Base(tree.spine)), Base(tree.hips));
    BaFrame frame = maptest::Frame({5, 5, 5});
    BtCoordSystem global, rest;
    BaBodyBaseGlobalCoordSystem(rest, *tree.head);
    ExpectNear(rest, bases);
    BtPoint origin;
    BaBodyBaseGlobalOrigin(origin, *tree.head);
    // The rest origin is the translation row, row 3, of the rest global.
    ExpectNear(origin, BtPoint(bases.m[3][0], bases.m[3][1], bases.m[3][2]));

    struct Case {
        const char* name;
        int mappedBody;  // -1: none
        const char* chain;
    } cases[] = {
        {"no body maps", -1, ""},
        {"body id beyond the index", 40, "tx:1"},
        {"every DOF locked", 3, "tx:0 ty:0 tz:0 rz:0 ry:0 rx:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaMapping mapping;
        if (c.mappedBody >= 0) AddMap(mapping, c.mappedBody, c.chain);
        // For the locked case, the spine and hips also get maps whose every DOF is locked, so no
        // body on the way up reads a frame value.
        if (c.mappedBody == 3) {
            AddMap(mapping, 2, "tx:0 ty:0");
            AddMap(mapping, 1, "rz:0");
        }
        BaBodyGlobalCoordSystem(global, *tree.head, mapping, frame);
        ExpectNear(global, bases);
    }
}

TEST(BodyGlobalCoordSystem, ScalesAndHeldVariablesTakeNoPart) {
    Tree tree;
    // A mapping that also carries a held set of variables.
    BaAnimMapping mapping{BaMapping()};
    BaUnlockedBodyMap* map = AddMap(mapping, 2, "tx:1 rz:2");
    map->scaleXSysVarId = 3;
    map->scaleYSysVarId = 3;
    map->scaleZSysVarId = 3;
    // Variable 1, the spine's tx, is held, yet the expected result below still moves by its value
    // of 1.5. Holding affects writes, not reads.
    mapping.held.sysVarIds.insert(1);
    tree.spine->setScale(4.0f);
    BtCoordSystem one, two;
    BaBodyGlobalCoordSystem(one, *tree.head, mapping, maptest::Frame({1.5f, 0.3f, 0.0f}));
    // The two frames differ only in variable 3, the scale variable, so equal results show the
    // scale is not read.
    BaBodyGlobalCoordSystem(two, *tree.head, mapping, maptest::Frame({1.5f, 0.3f, 1.0f}));
    EXPECT_EQ(one, two);
    // The head has no map, so it contributes only its base frame. The spine's scale of 4 appears
    // nowhere in the expected product.
    BtCoordSystem expected = Product(Base(tree.head), Product(MapFrame(map, maptest::Frame({1.5f, 0.3f})),
                                                              Product(Base(tree.spine), Base(tree.hips))));
    ExpectNear(one, expected);
}

TEST(BodyGlobalCoordSystem, ParentLoopEnds) {
    // Two bodies that name each other as parent never reach body 0.
    BaBody a, b;
    a.setId(5);
    b.setId(6);
    a.setParent(&b);
    b.setParent(&a);
    // With identity bases and no maps, any number of steps around the loop still gives the
    // identity. The call must stop without reaching body 0.
    a.setBaseCoordSystem(BtCoordSystem::identity);
    b.setBaseCoordSystem(BtCoordSystem::identity);
    BtCoordSystem out;
    BaBodyGlobalCoordSystem(out, a, BaMapping(), maptest::Frame({}));
    EXPECT_EQ(out, BtCoordSystem::identity);
}

TEST(BodyValues, ReadByAxisLaterDofWins) {
    BaUnlockedBodyMap map;
    maptest::AppendDofs(map, "tx:1 tz:0 rz:2 rx:3 rz:4");
    // The values give tx 7, rz 0.1, rx 0.2 and the second rz 0.3.
    BaFrame frame = maptest::Frame({7, 0.1f, 0.2f, 0.3f});
    BaReadOnlyBodyMapWrapper view(&map, nullptr);
    BtPoint t, r;
    BaBodyTranslationValues(frame, view, t);
    BaBodyRotationAngles(r, frame, view);
    EXPECT_EQ(t, BtPoint(7, 0, 0));
    // The locked tz reads 0. The later rz:4 with 0.3 replaces the earlier rz's 0.1, and rx gives
    // 0.2.
    EXPECT_EQ(r, BtPoint(0.2f, 0, 0.3f));
}

TEST(BodyValues, WritesSkipHeldAndLockedAndSpreadCombinationsOverUnheldVariables) {
    BaUnlockedBodyMap map;
    maptest::AppendDofs(map, "tx:1 ty:2 tz:0");
    BtDArray<int> ids;
    ids.append(3);
    ids.append(4);
    BtDArray<float> coefficients;
    coefficients.append(1.0f);
    coefficients.append(1.0f);
    map.appendCombTransform(6, ids, coefficients, 0.0f);  // rz = v3 + v4
    BaHeldSysVars held;
    held.sysVarIds = {2, 3};
    BaReadOnlyBodyMapWrapper view(&map, &held);
    BaFrame frame = maptest::Frame({0, 0, 1, 1});
    // tx takes 5. ty's variable 2 is held, so it keeps 0. tz is locked, so the 7 has nowhere to
    // go.
    BaSetBodyTranslationValues(frame, view, BtPoint(5, 6, 7));
    // rz is currently 1 + 1 = 2 and must become 4. With variable 3 held, variable 4 alone moves,
    // from 1 to 3.
    BaSetBodyRotationAngles(frame, view, BtPoint(0, 0, 4));
    EXPECT_EQ(frame.valueAt(0), 5.0f);
    EXPECT_EQ(frame.valueAt(1), 0.0f);  // held
    EXPECT_EQ(frame.valueAt(2), 1.0f);  // held term of the combination
    EXPECT_EQ(frame.valueAt(3), 3.0f);  // takes the whole change

    // Without a held set the change is spread over both terms.
    BaFrame open = maptest::Frame({0, 0, 1, 1});
    BaSetBodyRotationAngles(open, BaReadOnlyBodyMapWrapper(&map, nullptr), BtPoint(0, 0, 4));
    // With no held set, the change of 2 is split evenly over the two terms, so each goes from 1 to
    // 2.
    EXPECT_EQ(open.valueAt(2), 2.0f);
    EXPECT_EQ(open.valueAt(3), 2.0f);
}

TEST(BodyValues, Scales) {
    BaUnlockedBodyMap map;
    BaReadOnlyBodyMapWrapper view(&map, nullptr);
    BaFrame frame = maptest::Frame({0.5f, 0.5f, 0.5f});
    BtPoint s;
    BaBodyScales(frame, view, s);
    // With no scale variables, every axis reads a scale of 1.
    EXPECT_EQ(s, BtPoint(1, 1, 1));

    map.scaleXSysVarId = 1;
    map.scaleYSysVarId = 2;
    map.scaleZSysVarId = 3;
    BaSetBodyScales(frame, view, BtPoint(2, 1, 1));
    // The stored value is the scale minus 1: a scale of 2 is stored as 1, and a scale of 1 as 0.
    EXPECT_EQ(frame.valueAt(0), 1.0f);
    EXPECT_EQ(frame.valueAt(1), 0.0f);
    EXPECT_EQ(frame.valueAt(2), 0.0f);
    BaBodyScales(frame, view, s);
    EXPECT_EQ(s, BtPoint(2, 1, 1));

    // A variable beyond the frame reads as 1 and is not written; a held one is kept.
    map.scaleZSysVarId = 9;
    BaHeldSysVars held;
    held.sysVarIds = {2};
    BaSetBodyScales(frame, BaReadOnlyBodyMapWrapper(&map, &held), BtPoint(3, 3, 3));
    EXPECT_EQ(frame.count, 3);
    // Variable 1 takes 3 - 1 = 2. Held variable 2 keeps 0, and the frame does not grow to reach
    // variable 9.
    EXPECT_EQ(frame.valueAt(0), 2.0f);
    EXPECT_EQ(frame.valueAt(1), 0.0f);
    BaBodyScales(frame, view, s);
    EXPECT_EQ(s.z, 1.0f);
    float one = 0;
    // Variable id 0 names no frame value and reads as a scale of 1.
    BaBodyScale(frame, 0, one);
    EXPECT_EQ(one, 1.0f);
}

TEST(BodyValues, EffectiveCombinations) {
    BaUnlockedBodyMap map;
    maptest::AppendDofs(map, "tx:2");
    BtDArray<int> ids;
    ids.append(1);
    ids.append(2);
    BtDArray<float> coefficients;
    coefficients.append(2.0f);
    coefficients.append(3.0f);
    map.appendCombTransform(4, ids, coefficients, 0.5f);
    BaHeldSysVars held;
    held.sysVarIds = {2};
    // Variable 1 is 1 and the held variable 2 is 4.
    BaFrame frame = maptest::Frame({1, 4});

    std::unique_ptr<BaCombTranslation> t;
    BaEffectiveCombTranslation(t, BaReadOnlyTransformWrapper(map.data[0], &held), frame);
    // tx's only variable is held, so its value of 4 becomes the constant and no term is left.
    EXPECT_EQ(t->constant, 4.0f);
    EXPECT_EQ(t->termCount(), 0);
    EXPECT_EQ(t->axis, 0);

    std::unique_ptr<BaCombRotation> r;
    BaEffectiveCombRotation(r, BaReadOnlyTransformWrapper(map.data[1], &held), frame);
    // The held term folds into the constant, 0.5 + 3·4 = 12.5. Only 2·v1 stays a term, so the
    // value is still 0.5 + 2 + 12 = 14.5.
    EXPECT_EQ(r->constant, 12.5f);
    ASSERT_EQ(r->termCount(), 1);
    EXPECT_EQ(r->BaSysVarComb::sysVarIds.data[0], 1);
    EXPECT_EQ(r->getValue(frame), map.data[1]->getValue(frame));

    // The forms that hand the caller a heap object to delete give the same combinations.
    BaCombTranslation* rawT = nullptr;
    BaEffectiveCombTranslation(rawT, BaReadOnlyTransformWrapper(map.data[0], &held), frame);
    // The unique_ptr takes ownership at once, so the object is deleted even if the following
    // ASSERT fails.
    std::unique_ptr<BaCombTranslation> ownT(rawT);
    ASSERT_NE(rawT, nullptr);
    EXPECT_TRUE(rawT->equals(*t));
    EXPECT_EQ(rawT->constant, 4.0f);
    BaCombRotation* rawR = nullptr;
    BaEffectiveCombRotation(rawR, BaReadOnlyTransformWrapper(map.data[1], &held), frame);
    std::unique_ptr<BaCombRotation> ownR(rawR);
    ASSERT_NE(rawR, nullptr);
    EXPECT_TRUE(rawR->equals(*r));
    EXPECT_EQ(rawR->getValue(frame), map.data[1]->getValue(frame));
}
