// Chains and body maps: building, canonical order, completion, rotation axes, renumbering,
// copying and comparing, attributes at frames, and the view under held variables.
#include "mapping/unlocked_body_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "mapping/body_map_view.h"
#include "mapping/frame.h"
#include "mapping/held_sys_vars.h"
#include "mapping/tests/mapping_test_util.h"
#include "toolkit/matrix.h"
#include "toolkit/rotation.h"

using maptest::AppendDofs;
using maptest::Describe;
using maptest::Frame;

namespace {

// Copies only the first count elements into a std::vector, so gtest can compare and print whole
// arrays; slots past count in a larger container never reach the comparison.
std::vector<int> Vec(const BtArray<int>& a) {
    return std::vector<int>(a.data, a.data + a.count);
}

// Each case is normalized and then normalized again. The expected strings include a chain that
// comes out unchanged and one where only the translations move to the front.
TEST(UnlockedTransformList, NormalizeOrder) {
    struct Case {
        const char* chain;
        const char* expected;
    } cases[] = {
        {"rx:1 ry:2 rz:3 tx:0 ty:0 tz:0", "tx:0 ty:0 tz:0 rx:1 ry:2 rz:3"},
        {"rx:1 rz:3 ry:0 tx:4 ty:5 tz:6", "rx:1 rz:3 ry:0 tx:4 ty:5 tz:6"},
        {"ty:5 tz:6 rz:3 ry:2 rx:1 tx:0", "tx:0 ty:5 tz:6 rz:3 ry:2 rx:1"},
        {"rx:0 ry:0 rz:0 tx:0 ty:0 tz:0", "tx:0 ty:0 tz:0 rz:0 ry:0 rx:0"},
        {"rz:0 ry:0 tx:-1 rx:0 ty:0 tz:0", "tx:-1 ty:0 tz:0 rz:0 ry:0 rx:0"},
        // Incomplete chains keep every DOF.
        {"rx:0 tz:2", "tz:2 rx:0"},
    };
    // The second normalizeOrder must reproduce the first result, so applying it to a chain already
    // in canonical order has no effect.
    for (const Case& c : cases) {
        maptest::OwnedChain chain;
        AppendDofs(chain, c.chain);
        chain.normalizeOrder();
        EXPECT_EQ(Describe(chain), c.expected) << c.chain;
        chain.normalizeOrder();  // a chain in canonical order stays as it is
        EXPECT_EQ(Describe(chain), c.expected) << c.chain << " again";
    }
}

// The cases show that DOFs already in the chain keep their relative order and that missing ones
// are added with variable 0. For "ry:1 rx:2 tz:3", tx and ty go in front and rz goes at the end.
TEST(UnlockedTransformList, CompleteDofs) {
    struct Case {
        const char* chain;
        const char* expected;
    } cases[] = {
        {"rz:4", "tx:0 ty:0 tz:0 rz:4 ry:0 rx:0"},
        {"", "tx:0 ty:0 tz:0 rz:0 ry:0 rx:0"},
        {"ry:1 rx:2 tz:3", "tx:0 ty:0 ry:1 rx:2 tz:3 rz:0"},
    };
    for (const Case& c : cases) {
        maptest::OwnedChain chain;
        AppendDofs(chain, c.chain);
        chain.completeDofs();
        EXPECT_EQ(Describe(chain), c.expected) << c.chain;
        EXPECT_TRUE(chain.isComplete());
        chain.completeDofs();
        EXPECT_EQ(Describe(chain), c.expected) << c.chain << " again";
    }
}

// Rotation axes come back 1-based (x 1, y 2, z 3) in chain order. The unlocked form leaves out
// rotations whose variable is 0, so ry:0 drops out of {3, 2, 1} to give {3, 1}.
TEST(UnlockedTransformList, RotationAxes) {
    struct Case {
        const char* chain;
        std::vector<int> rotation, unlocked;
    } cases[] = {
        {"tx:0 ty:0 tz:0 rz:1 ry:2 rx:3", {3, 2, 1}, {3, 2, 1}},
        {"tx:0 ty:0 tz:0 rz:1 ry:0 rx:3", {3, 2, 1}, {3, 1}},
        {"rx:1 ry:2 rz:3 tx:0 ty:0 tz:0", {1, 2, 3}, {1, 2, 3}},
        {"tx:0 ty:0 tz:0", {}, {}},
    };
    for (const Case& c : cases) {
        maptest::OwnedChain chain;
        AppendDofs(chain, c.chain);
        // The preset 99s never appear in the results, so both getters replace the container's
        // contents rather than appending to it.
        BtDArray<int> axes(3, 99);  // a container sized for another use
        chain.getRotationAxes(axes);
        EXPECT_EQ(Vec(axes), c.rotation) << c.chain;
        BtDArray<int> unlocked(5, 99);
        chain.getUnlockedRotationAxes(unlocked);
        EXPECT_EQ(Vec(unlocked), c.unlocked) << c.chain;
    }
}

TEST(UnlockedTransformList, ChainRotationAxesReachBeyondTheFirstSixPositions) {
    // Seven DOFs: the last rotation stands at position 6, which the six-position form
    // leaves out and both chain forms report.
    maptest::OwnedChain chain;
    // tx appears twice here, which pushes rz to position 6.
    AppendDofs(chain, "tx:0 ty:0 tz:0 ry:1 rx:2 tx:3 rz:4");
    BtDArray<int> firstSix(3, 99);
    chain.getRotationAxes(firstSix);
    EXPECT_EQ(Vec(firstSix), (std::vector<int>{2, 1}));
    BtDArray<int> wholeChain;
    chain.getChainRotationAxes(wholeChain);
    EXPECT_EQ(Vec(wholeChain), (std::vector<int>{2, 1, 3}));

    // The pointer form writes consecutive elements from element 0 and nothing more.
    int axes[5] = {99, 99, 99, 99, 99};
    chain.getChainRotationAxes(axes);
    EXPECT_EQ(std::vector<int>(axes, axes + 5), (std::vector<int>{2, 1, 3, 99, 99}));
    // A chain holding only translations writes no element at all through the pointer form.
    int untouched[2] = {99, 99};
    maptest::OwnedChain translations;
    AppendDofs(translations, "tx:1 ty:2 tz:3");
    translations.getChainRotationAxes(untouched);
    EXPECT_EQ(std::vector<int>(untouched, untouched + 2), (std::vector<int>{99, 99}));
}

// AppendDofs numbers the variables from the text. The axis field is 0-based, unlike the 1-based
// axes above. Rotations read rz:4 ry:5 rx:6, so the variable for axis a is 6 - a; for x (axis 0)
// that gives 6.
TEST(UnlockedTransformList, SimpleDofGettersGiveTheirOwnKinds) {
    maptest::OwnedChain chain;
    AppendDofs(chain, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    BaTranslation* translations[3] = {chain.txTransform(), chain.tyTransform(), chain.tzTransform()};
    BaRotation* rotations[3] = {chain.rxTransform(), chain.ryTransform(), chain.rzTransform()};
    for (int axis = 0; axis < 3; ++axis) {
        ASSERT_NE(translations[axis], nullptr);
        ASSERT_NE(rotations[axis], nullptr);
        EXPECT_EQ(translations[axis]->axis, axis);
        EXPECT_EQ(translations[axis]->type, BaTranslationType);
        EXPECT_EQ(translations[axis]->sysVarId, axis + 1);
        EXPECT_EQ(rotations[axis]->axis, axis);
        EXPECT_EQ(rotations[axis]->type, BaRotationType);
        EXPECT_EQ(rotations[axis]->sysVarId, 6 - axis);
    }
    EXPECT_EQ(chain.rzSysVarId(), 4);
}

TEST(UnlockedTransformList, QueriesAndUnlockedTests) {
    maptest::OwnedChain chain;
    AppendDofs(chain, "tx:-1 ty:0 tz:0 rz:0 ry:0 rx:0");
    // A variable of -1 still counts as unlocked. Variable 0 is what makes a DOF locked, so no
    // rotation here is unlocked.
    EXPECT_TRUE(chain.isTxUnlocked());
    EXPECT_TRUE(chain.hasUnlockedTranslation());
    EXPECT_FALSE(chain.hasUnlockedRotation());
    // findTransform takes an order code (tx 1, ty 2, tz 3, rx 4, ry 5, rz 6). 7 and 0 match
    // nothing, and 5 is ry, stored at data[4].
    EXPECT_EQ(chain.findTransform(7), nullptr);
    EXPECT_EQ(chain.findTransform(0), nullptr);
    EXPECT_EQ(chain.findTransform(5), chain.data[4]);
    // dofIndexAt takes a position and gives the order code there. Position 3 holds rz, which gives
    // 6; position 6 lies past the six DOFs, which gives -1.
    EXPECT_EQ(chain.dofIndexAt(6), -1);
    EXPECT_EQ(chain.dofIndexAt(3), 6);
    EXPECT_EQ(chain.txSysVarId(), -1);
    EXPECT_EQ(chain.rySysVarId(), 0);

    BtDArray<float> co;
    co.append(1);
    BtDArray<int> ids;
    ids.append(8);
    // A combined translation on axis 0 over variable 8 keeps tx unlocked, but it is no longer a
    // simple DOF. txTransform therefore finds nothing and txSysVarId reports 0, while usesSysVar
    // still sees variable 8.
    chain.replaceTransform(0, BaCombTranslation(0, co, ids, 0));
    EXPECT_TRUE(chain.isTxUnlocked());
    EXPECT_EQ(chain.txTransform(), nullptr);
    EXPECT_EQ(chain.txSysVarId(), 0);  // without its simple DOF
    EXPECT_TRUE(chain.usesSysVar(8));

    BtList<int> order;
    order.append(42);
    maptest::OwnedChain shorter;
    AppendDofs(shorter, "rz:2 tx:1");
    // The 42 already in the list is replaced. Order codes follow the chain, and the list is padded
    // to six entries with -1.
    shorter.getDofOrder(order);
    std::vector<int> got;
    for (BtListIterator<int> it(order); it; ++it) got.push_back(*it);
    EXPECT_EQ(got, (std::vector<int>{6, 1, -1, -1, -1, -1}));
}

TEST(UnlockedTransformList, InsertPositions) {
    maptest::OwnedChain chain;
    AppendDofs(chain, "tx:1 ty:2");
    // The arguments are position, order code and variable. Position 0 puts rz at the front,
    // position 3 equals the count and appends, and the negative -5 also lands at the end.
    chain.insertTransform(0, 6, 3);
    chain.insertTransform(3, 4, 4);
    chain.insertTransform(-5, 5, 5);
    EXPECT_EQ(Describe(chain), "rz:3 tx:1 ty:2 rx:4 ry:5");

    // A DOF the chain holds goes in as a clone, never as the same pointer twice.
    EXPECT_TRUE(chain.insertAfterOrderCode(chain.data[0]->orderCode(), chain.data[0]));
    EXPECT_NE(chain.data[0], chain.data[1]);
    EXPECT_EQ(Describe(chain), "rz:3 rz:3 tx:1 ty:2 rx:4 ry:5");
}

TEST(UnlockedTransformList, SysVarIdsAndRenumbering) {
    maptest::OwnedChain chain;
    AppendDofs(chain, "tx:3 ty:0 tz:3 rz:7");
    BtDArray<int> ids;
    ids.append(99);
    // Unlike the axis getters, getSysVarIds appends after the existing 99. It keeps chain order,
    // including variable 0 and repeated ids.
    chain.getSysVarIds(ids);
    EXPECT_EQ(Vec(ids), (std::vector<int>{99, 3, 3, 7}));
    BtDArray<int> table;
    for (int v : {10, 20, 30}) table.append(v);
    // The table is read at id minus one: id 3 takes entry 2, which is 30. Id 0 is left as is, and
    // id 7 lies past the three entries and is kept.
    chain.renumberSysVars(table);
    EXPECT_EQ(Describe(chain), "tx:30 ty:0 tz:30 rz:7");
}

TEST(UnlockedTransformList, CopiesCloneAndTheListDeletesNothing) {
    // Stand-alone lists: whoever fills or copies one deletes its DOFs (deleteTransforms).
    BaUnlockedTransformList a;
    AppendDofs(a, "tx:1 rz:2");
    BaUnlockedTransformList b(a);
    BaUnlockedTransformList c;
    AppendDofs(c, "ry:5");
    BaUnlockedTransform* replaced = c.data[0];
    c = a;
    // Assignment empties the chain without deleting: the DOF it held is still whole.
    EXPECT_EQ(replaced->simpleSysVarId(), 5);
    delete replaced;
    // Changing a's DOF after b and c were made leaves both unchanged, which shows that copying
    // cloned the DOFs.
    a.data[0]->setSysVarId(9);
    EXPECT_EQ(Describe(b), "tx:1 rz:2");
    EXPECT_EQ(Describe(c), "tx:1 rz:2");
    EXPECT_NE(b.data[0], a.data[0]);
    EXPECT_NE(c.data[0], a.data[0]);
    EXPECT_NE(c.data[0], b.data[0]);
    // Self-assignment must leave the chain whole, not empty it before copying.
    c = c;
    EXPECT_EQ(Describe(c), "tx:1 rz:2");
    a.deleteTransforms();
    b.deleteTransforms();
    c.deleteTransforms();
    EXPECT_EQ(c.count, 0);
}

TEST(UnlockedTransformList, ABorrowingListLeavesTheBodyMapsDofsWhole) {
    BaExtBodyMap map;
    map.bodyId = 4;
    AppendDofs(map, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    {
        BaUnlockedTransformList borrowed;
        // The borrowed list holds the body map's own DOF pointers. Neither emptying it nor letting
        // it go out of scope may delete them.
        for (int i = 0; i < map.count; ++i) borrowed.append(map.data[i]);
        BaUnlockedTransformList other;
        borrowed = other;  // emptied without deleting
        EXPECT_EQ(borrowed.count, 0);
        for (int i = 0; i < map.count; ++i) borrowed.append(map.data[i]);
    }
    EXPECT_EQ(Describe(map), "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    // The DOFs outlive the borrowing list, and a change made through data[3] shows up through
    // rzSysVarId.
    map.data[3]->setSysVarId(8);
    EXPECT_EQ(map.rzSysVarId(), 8);

    // Copies of a body map own clones; assigning one deletes the DOFs it held.
    BaUnlockedBodyMap copy(map);
    BaUnlockedBodyMap assigned;
    AppendDofs(assigned, "rx:9");
    assigned = map;
    // The copy and the assigned map were taken after rz became 8, and clearing the source leaves
    // their clones untouched.
    map.clear();
    EXPECT_EQ(Describe(copy), "tx:1 ty:2 tz:3 rz:8 ry:5 rx:6");
    EXPECT_EQ(Describe(assigned), "tx:1 ty:2 tz:3 rz:8 ry:5 rx:6");
}

TEST(UnlockedBodyMap, AssignmentCopiesTheScaleVariablesLikeTheCopyConstructor) {
    BaUnlockedBodyMap a;
    AppendDofs(a, "tx:1 rz:2");
    a.scaleXSysVarId = 7;
    a.scaleYSysVarId = 8;
    a.scaleZSysVarId = 9;
    BaUnlockedBodyMap b;
    b = a;
    EXPECT_EQ(Describe(b), "tx:1 rz:2");
    EXPECT_EQ(b.scaleXSysVarId, 7);
    EXPECT_EQ(b.scaleYSysVarId, 8);
    EXPECT_EQ(b.scaleZSysVarId, 9);
}

// operator== compares the body id and the attributes but not the scale variables.
// equalsIgnoringBodyId skips the id.
TEST(UnlockedBodyMap, EqualityIgnoresScaleVariablesAndMaybeTheBodyId) {
    BaUnlockedBodyMap a;
    AppendDofs(a, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    a.bodyId = 3;
    BaUnlockedBodyMap b(a);
    b.bodyId = 4;
    EXPECT_TRUE(a.equalsIgnoringBodyId(b));
    EXPECT_NE(a, b);
    b.bodyId = 3;
    b.scaleXSysVarId = 9;
    EXPECT_EQ(a, b);
    b.attributes.append(BaBodyMapAttribute(BtStr("focus"), 0, 1));
    EXPECT_NE(a, b);
    a.attributes.append(BaBodyMapAttribute(BtStr("FOCUS"), 0, 1));
    EXPECT_NE(a, b);  // attribute names compare case-sensitively
    // findAttribute ignores case, unlike equality: "FOCUS" finds b's attribute named "focus".
    EXPECT_NE(b.findAttribute(BtStr("FOCUS")), nullptr);
    int index = 5;
    // A miss overwrites the out-parameter with -1, replacing the 5 set beforehand.
    EXPECT_EQ(b.findAttribute(BtStr("other"), &index), nullptr);
    EXPECT_EQ(index, -1);
    // Attributes appended keep their order of definition and are found by name.
    BaBodyMapAttribute other(BtStr("other"), 7, 3);
    b.appendAttribute(other);
    // appendAttribute stored a copy, so this change does not reach data[1].
    other.sysVarId = 8;  // a copy went in
    ASSERT_EQ(b.attributes.count, 2);
    EXPECT_EQ(b.attributes.data[1], BaBodyMapAttribute(BtStr("other"), 7, 3));
    EXPECT_EQ(b.findAttribute(BtStr("OTHER"), &index), &b.attributes.data[1]);
    EXPECT_EQ(index, 1);
}

TEST(UnlockedBodyMap, AssignmentCopiesEverything) {
    BaUnlockedBodyMap a;
    AppendDofs(a, "tx:1");
    a.bodyId = 2;
    a.scaleYSysVarId = 7;
    a.attributes.append(BaBodyMapAttribute(BtStr("focus"), 3, 4));
    BaUnlockedBodyMap b;
    AppendDofs(b, "ry:1 rz:2");
    b = a;
    EXPECT_EQ(Describe(b), "tx:1");
    EXPECT_EQ(b.bodyId, 2);
    EXPECT_EQ(b.scaleYSysVarId, 7);
    EXPECT_EQ(b.attributes.count, 1);
    // The attribute copied along with everything else makes hasTypedAttributes true on b.
    EXPECT_TRUE(b.hasTypedAttributes());
}

TEST(UnlockedBodyMap, BuiltFromOrderAndIds) {
    BtList<int> order, ids;
    for (int v : {1, 2, 3, 6, 5, 4}) order.append(v);
    for (int v : {11, 12, 13, 14, 15, 16}) ids.append(v);
    // The ids are read by order code, not by position. rz (code 6) takes the sixth id, 16, and rx
    // (code 4) takes 14, even though rz comes first in the order.
    BaUnlockedBodyMap map(4, order, ids);
    EXPECT_EQ(Describe(map), "tx:11 ty:12 tz:13 rz:16 ry:15 rx:14");
    std::ostringstream text;
    text << map;
    // The streamed text opens with the body id, followed by the first DOF's kind and axis.
    EXPECT_EQ(text.str().substr(0, 21), "4  Translation  XAxis");
}

TEST(BodyMapAttribute, StoringIntoAVariable) {
    struct Case {
        int type;
        double value;
        float stored;
    } cases[] = {
        {BaBodyMapAttribute::BooleanType, 0.7, 1},
        {BaBodyMapAttribute::BooleanType, 1.6, 1},
        {BaBodyMapAttribute::BooleanType, -3, 0},
        {BaBodyMapAttribute::BooleanType, NAN, 0},
        {BaBodyMapAttribute::IntegerType, 2.5, 3},
        {BaBodyMapAttribute::IntegerType, -2.5, -2},
        {BaBodyMapAttribute::IntegerType, NAN, 0},
        {BaBodyMapAttribute::IntegerType, 1e30, 2147483520.0f},
        {BaBodyMapAttribute::IntegerType, -INFINITY, -2147483648.0f},
        {BaBodyMapAttribute::FloatType, 2.25, 2.25f},
    };
    for (const Case& c : cases) {
        BaFrame frame = Frame({0, 0});
        BaBodyMapAttribute attr(BtStr("a"), 2, c.type);
        // The attribute's variable 2 lands in frame.data[1]. The second argument is the body id;
        // in the tag test it shows up in the tag name.
        attr.setValue(frame, 1, c.value);
        EXPECT_EQ(frame.data[1].value, c.stored) << c.type << " " << c.value;
        double back = -1;
        EXPECT_TRUE(attr.getValue(back, 1, frame));
        EXPECT_EQ(back, c.stored);
        // When the variable exists in the frame, the value goes there and no tag is created.
        EXPECT_TRUE(frame.tags.isNull());
    }
}

TEST(BodyMapAttribute, WithoutVariableTheValueLivesInATag) {
    // Variable 0, and variable 5 in a frame of two values, both fall back to a tag named
    // "body<id>.<name>".
    for (int sysVarId : {0, 5}) {  // none, and one beyond the frame's values
        BaFrame frame = Frame({1, 2});
        BaBodyMapAttribute attr(BtStr("focus"), sysVarId, BaBodyMapAttribute::IntegerType);
        EXPECT_EQ(attr.tagName(12), "body12.focus");
        double v = 0;
        // No tag has been written yet, so reading fails.
        EXPECT_FALSE(attr.getValue(v, 12, frame));
        attr.setValue(frame, 12, 2.5);
        ASSERT_FALSE(frame.tags.isNull());
        EXPECT_EQ(frame.tags.getTag(BtStr("body12.focus")), "2.5");
        EXPECT_TRUE(attr.getValue(v, 12, frame));
        EXPECT_EQ(v, 2.5);
        frame.tags.setTag(BtStr("body12.focus"), BtStr("far"));
        // A tag whose text is not a number makes getValue return false.
        EXPECT_FALSE(attr.getValue(v, 12, frame));
    }
}

// Two views are the same when their held sets match. A null set equals an inactive empty one, the
// active flag counts, and each pair is checked both ways.
TEST(BodyMapView, SameHeldSysVars) {
    BaHeldSysVars empty, three, threeInactive, threeFour;
    three.sysVarIds = {3};
    threeInactive.sysVarIds = {3};
    threeInactive.active = false;
    threeFour.sysVarIds = {3, 4};
    empty.active = false;
    struct Case {
        const BaHeldSysVars* a;
        const BaHeldSysVars* b;
        bool same;
    } cases[] = {
        {nullptr, &empty, true}, {&three, &empty, false},         {&three, nullptr, false},
        {&three, &three, true},  {&three, &threeInactive, false}, {&three, &threeFour, false},
    };
    for (const Case& c : cases) {
        // Both wrappers are built around a null map, so only the held sets take part in the
        // comparison.
        BaReadOnlyBodyMapWrapper a(nullptr, c.a), b(nullptr, c.b);
        EXPECT_EQ(a.sameHeldSysVars(b), c.same);
        EXPECT_EQ(b.sameHeldSysVars(a), c.same);
    }
}

TEST(BodyMapView, UnheldIdsAndPosingIgnoreHeldVariables) {
    BaUnlockedBodyMap map;
    AppendDofs(map, "tx:1 ty:2 tz:0 rz:3 ry:0 rx:4");
    BaHeldSysVars held;
    // The ids read 1, 2, 0, 3, 0, 4. Holding 2 and 3 and dropping the zeros leaves {1, 4}, split
    // by kind into {1} and {4}.
    held.sysVarIds = {2, 3};
    BaReadOnlyBodyMapWrapper view(&map, &held);
    BtDArray<int> all, translations, rotations;
    view.getUnheldSysVarIds(all);
    view.getUnheldTranslationSysVarIds(translations);
    view.getUnheldRotationSysVarIds(rotations);
    EXPECT_EQ(Vec(all), (std::vector<int>{1, 4}));
    EXPECT_EQ(Vec(translations), (std::vector<int>{1}));
    EXPECT_EQ(Vec(rotations), (std::vector<int>{4}));

    BaFrame frame = Frame({0.5f, 1.5f, 0.3f, -0.7f});
    BtCoordSystem withHeld = BtCoordSystem::identity, without = BtCoordSystem::identity;
    // Posing reads every variable whether it is held or not, so the two results match exactly.
    BaApplyBodyMap(withHeld, frame, view);
    BaApplyBodyMap(without, frame, BaReadOnlyBodyMapWrapper(&map, nullptr));
    EXPECT_EQ(withHeld, without);
    // Variable 1 is 0.5, and tx puts it at m[3][0].
    EXPECT_NEAR(without.m[3][0], 0.5f, 1e-6);

    BtQuaternion q;
    // Variable 3 (rz) is pi and the others are zero, a half turn about z. fabs accepts either sign
    // of the quaternion, since q and -q give the same rotation.
    BaBodyMapRotation(map, q, Frame({0, 0, static_cast<float>(M_PI), 0}));
    EXPECT_NEAR(std::fabs(q.z), 1.0f, 1e-6);
}

}  // namespace
