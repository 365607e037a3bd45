// The DOF kinds and combinations: applying to frames, values, spreading a wanted value,
// the held-variable reduction and view, numbering, names and text forms.
#include "mapping/unlocked_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "mapping/body_map_values.h"
#include "mapping/body_map_view.h"
#include "mapping/frame.h"
#include "mapping/held_sys_vars.h"
#include "mapping/pose_math.h"
#include "mapping/sys_var_comb.h"
#include "mapping/tests/mapping_test_util.h"
#include "mapping/unlocked_body_map.h"
#include "mapping/unlocked_transform_list.h"
#include "toolkit/matrix.h"
#include "toolkit/point.h"

using maptest::Frame;

namespace {

// A float quarter turn, so a rotation by it lands the axis entries on 0 or ±1 within the 1e-6
// tolerance ExpectRow uses.
const float kHalfPi = static_cast<float>(M_PI / 2);

BtDArray<int> Ints(std::initializer_list<int> v) {
    BtDArray<int> a;
    for (int x : v) a.append(x);
    return a;
}

// Copies exactly count elements, so arrays can be compared as vectors.
std::vector<int> Vec(const BtArray<int>& a) {
    return std::vector<int>(a.data, a.data + a.count);
}

BtDArray<float> Floats(std::initializer_list<float> v) {
    BtDArray<float> a;
    for (float x : v) a.append(x);
    return a;
}

// Checks the first three entries of one matrix row; the tests read rows 0 to 2 as the turned axes
// and row 3 as the origin.
void ExpectRow(const BtCoordSystem& cs, int row, float x, float y, float z) {
    EXPECT_NEAR(cs.m[row][0], x, 1e-6) << "row " << row;
    EXPECT_NEAR(cs.m[row][1], y, 1e-6) << "row " << row;
    EXPECT_NEAR(cs.m[row][2], z, 1e-6) << "row " << row;
}

TEST(UnlockedTransform, RotationAboutZByHalfPiTurnsTheAxes) {
    BaFrame frame = Frame({kHalfPi});
    BtCoordSystem cs = BtCoordSystem::identity;
    // Axis 2 driven by variable 1 at a quarter turn sends the x row to (0,1,0) and the y row to
    // (-1,0,0), and the origin stays at zero.
    BaRotation(2, 1).applyTo(frame, cs);
    ExpectRow(cs, 0, 0, 1, 0);
    ExpectRow(cs, 1, -1, 0, 0);
    ExpectRow(cs, 3, 0, 0, 0);
}

TEST(UnlockedTransform, ChainOrderDecidesWhereTheOriginEnds) {
    // Variable 1 is 1 and variable 2 a quarter turn: translating first leaves the origin at (1,0),
    // while rotating first moves it along the turned x axis to (0,1).
    BaFrame frame = Frame({1.0f, kHalfPi});
    struct Case {
        const char* chain;
        float x, y;
    } cases[] = {{"tx:1 rz:2", 1, 0}, {"rz:2 tx:1", 0, 1}};
    for (const Case& c : cases) {
        maptest::OwnedChain chain;
        maptest::AppendDofs(chain, c.chain);
        BtCoordSystem cs = BtCoordSystem::identity;
        for (int i = 0; i < chain.count; ++i) chain.data[i]->applyTo(frame, cs);
        ExpectRow(cs, 3, c.x, c.y, 0);
    }
}

TEST(UnlockedTransform, LockedDofsAndIdsBeyondTheFrameLeaveTheFrameAlone) {
    BaFrame frame = Frame({5.0f});
    // Id 0 locks the DOF, 2 lies beyond the one-variable frame and -1 names nothing; in each case
    // applyTo leaves the identity, getValue gives 0 and setValue writes nothing.
    for (int id : {0, 2, -1}) {
        BtCoordSystem cs = BtCoordSystem::identity;
        BaTranslation(0, id).applyTo(frame, cs);
        BaRotation(1, id).applyTo(frame, cs);
        EXPECT_EQ(cs, BtCoordSystem::identity) << id;
        BaTranslation t(0, id);
        EXPECT_EQ(t.getValue(frame), 0.0f) << id;
        t.setValue(frame, 9.0f);
        EXPECT_EQ(frame.data[0].value, 5.0f) << id;
    }
}

TEST(UnlockedTransform, ADofWithoutVariableHasNoIdsAndUsesNone) {
    // Id 0 locks a DOF; a negative id counts as unlocked for the chain queries but names no
    // variable either.
    BaTranslation locked(2);
    BaTranslation negative(0, -1);
    BaRotation lockedRotation(1, 0);
    BaRotation negativeRotation(2, -3);
    // No such DOF reports ids, and none claims any id, not even its own negative one.
    for (const BaUnlockedTransform* dof : std::initializer_list<const BaUnlockedTransform*>{
             &locked, &negative, &lockedRotation, &negativeRotation}) {
        EXPECT_EQ(dof->sysVarIds().count, 0) << dof->typeName(false).c_str();
        for (int id : {-3, -1, 0, 1}) EXPECT_FALSE(dof->usesSysVar(id)) << id;
    }
    EXPECT_TRUE(BaTranslation(0, 4).usesSysVar(4));

    maptest::OwnedChain chain;
    // A chain of DOFs with negative or zero ids neither uses those ids nor lists any DOF for them.
    maptest::AppendDofs(chain, "tx:-1 ty:0 tz:0 rz:-3 ry:0 rx:0");
    EXPECT_FALSE(chain.usesSysVar(-1));
    EXPECT_FALSE(chain.usesSysVar(-3));
    BtList<const BaUnlockedTransform*> users;
    chain.getTransformsUsingSysVar(users, -1);
    EXPECT_EQ(users.count, 0);
}

// A translation written against the DOF interface: it moves by twice its variable's value
// and has a text and an equality of its own.
class DoubledTranslation : public BaTranslation {
public:
    using BaTranslation::BaTranslation;
    void applyTo(const BaFrame& frame, BtCoordSystem& cs) const override {
        // getValue is virtual here, so the translation moves by the doubled value.
        BaTranslateAlongAxis(cs, axis, getValue(frame));
    }
    float getValue(const BaFrame& frame) const override { return 2.0f * BaTranslation::getValue(frame); }
    // Halving on write keeps getValue after setValue equal to the value asked for.
    void setValue(BaFrame& frame, float value) override { BaTranslation::setValue(frame, value / 2.0f); }
    void print(std::ostream& os) const override { os << "Doubled " << sysVarId; }
    bool equals(const BaUnlockedTransform& other) const override {
        // The type check makes a plain BaTranslation on the same axis and id compare unequal.
        return dynamic_cast<const DoubledTranslation*>(&other) && BaTranslation::equals(other);
    }
};

TEST(UnlockedTransform, OverridesRunWhereBodyMapsUseTheirDofs) {
    // Variable 1 is 1.5, so every body-map path must give 3 along x; this shows each path calls
    // the overridden getValue.
    BaFrame frame = Frame({1.5f});
    BaUnlockedBodyMap map;
    map.bodyId = 3;
    map.append(new DoubledTranslation(0, 1));  // the map owns and deletes it
    BaReadOnlyBodyMapWrapper view(&map, nullptr);

    BtCoordSystem cs;
    BaBodyMapCoordSystem(cs, frame, view);
    ExpectRow(cs, 3, 3.0f, 0, 0);
    cs = BtCoordSystem::identity;
    BaApplyBodyMap(cs, frame, view);
    ExpectRow(cs, 3, 3.0f, 0, 0);
    BtPoint values;
    BaBodyTranslationValues(frame, view, values);
    EXPECT_EQ(values.x, 3.0f);

    std::ostringstream text;
    map.print(text);
    // The map prints its body id, two spaces, then the DOF's own print.
    EXPECT_EQ(text.str(), "3  Doubled 1");
    BaUnlockedBodyMap plain;
    maptest::AppendDofs(plain, "tx:1");
    EXPECT_FALSE(map.equalsIgnoringBodyId(plain));
}

TEST(UnlockedTransform, CombinationWithoutTermsAppliesItsConstant) {
    BaFrame frame;
    // With empty arrays the combination is just its constant, so even an empty frame moves y by
    // 2.5.
    BaCombTranslation t(1, BtDArray<float>(), BtDArray<int>(), 2.5f);
    BtCoordSystem cs = BtCoordSystem::identity;
    t.applyTo(frame, cs);
    ExpectRow(cs, 3, 0, 2.5f, 0);
}

TEST(SysVarComb, SetValueSpreadsTheChangeOverTheVariables) {
    struct Case {
        const char* name;
        std::vector<int> ids;
        std::vector<float> coefficients;
        float constant;
        std::vector<float> values;
        float desired;
        std::vector<float> expected;
    } cases[] = {
        {"one term", {5}, {2}, 1, {0, 0, 0, 0, 1}, 7, {0, 0, 0, 0, 3}},
        {"repeated id counts once", {3, 3}, {1, 1}, 0, {0, 0, 1}, 4, {0, 0, 2}},
        {"two variables", {1, 2}, {1, 1}, 0, {0, 0}, 2, {1, 1}},
        {"zero coefficients", {1, 2}, {0, 0}, 3, {4, 5}, 10, {4, 5}},
        {"ids beyond the frame", {7, 9}, {1, 2}, 3, {4, 5}, 10, {4, 5}},
    };
    for (const Case& c : cases) {
        BtDArray<int> ids;
        BtDArray<float> co;
        for (int i : c.ids) ids.append(i);
        for (float f : c.coefficients) co.append(f);
        BaSysVarComb comb(co, ids, c.constant);
        BaFrame frame = Frame(c.values);
        comb.setValue(frame, c.desired);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(frame.data[i].value, c.expected[i], 1e-5) << c.name << " value " << i;
        // getValue is checked only when some value moved, since the zero-coefficient and
        // out-of-frame cases keep the constant instead of reaching the desired value.
        bool moved = false;
        for (size_t i = 0; i < c.values.size(); ++i) moved = moved || frame.data[i].value != c.values[i];
        if (moved) {
            EXPECT_NEAR(comb.getValue(frame), c.desired, 1e-5) << c.name;
        }
    }
}

TEST(SysVarComb, ValueSkipsTermsBeyondTheFrame) {
    BaSysVarComb comb(Floats({2, 10}), Ints({1, 4}), 0.5f);
    // 2*3+0.5 gives 6.5; the id-4 term is skipped on a one-variable frame, and an empty frame
    // leaves only the constant.
    EXPECT_FLOAT_EQ(comb.getValue(Frame({3})), 6.5f);
    EXPECT_FLOAT_EQ(comb.getValue(Frame({})), 0.5f);
}

TEST(SysVarComb, TermsAreAddedAndRemovedByPosition) {
    BaSysVarComb comb(Floats({1, 2, 3}), Ints({4, 5, 6}), 0);
    // Removal is by position: position 1 drops id 5 with its coefficient 2, and the out-of-range
    // position 7 changes nothing.
    comb.removeTerm(1);
    EXPECT_EQ(Vec(comb.sysVarIds), std::vector<int>({4, 6}));
    comb.removeTerm(7);
    comb.addTerm(9, 0.5f);
    EXPECT_EQ(Vec(comb.sysVarIds), std::vector<int>({4, 6, 9}));
    EXPECT_EQ(comb.coefficients.count, 3);
    EXPECT_EQ(comb.coefficients.data[2], 0.5f);
    // Positions 0 and 2 of {4,6,9} go, leaving id 6 with its coefficient 3.
    comb.removeTerms(Ints({0, 2}));
    EXPECT_EQ(Vec(comb.sysVarIds), std::vector<int>({6}));
    EXPECT_EQ(comb.coefficients.data[0], 3.0f);
}

TEST(SysVarComb, EqualityIsExactAndNanEqualsNothing) {
    BaSysVarComb a(Floats({1}), Ints({2}), 0.5f);
    EXPECT_EQ(a, BaSysVarComb(Floats({1}), Ints({2}), 0.5f));
    EXPECT_NE(a, BaSysVarComb(Floats({1}), Ints({3}), 0.5f));
    EXPECT_NE(a, BaSysVarComb(Floats({1}), Ints({2}), 0.25f));
    BaSysVarComb n(Floats({NAN}), Ints({2}), 0.5f);
    // A NaN coefficient makes a combination unequal even to itself.
    EXPECT_NE(n, n);
}

TEST(SysVarComb, HeldReductionFoldsHeldTermsIntoTheConstant) {
    BaHeldSysVars held;
    held.sysVarIds = {1, 3};
    BaCombRotation dof(0, Floats({2, 1, 4}), Ints({1, 2, 3}), 0.5f);
    BaReadOnlyTransformWrapper view(&dof, &held);
    BaFrame frame = Frame({1, 10, 100});
    BaSysVarComb reduced(view, dof, frame);
    EXPECT_EQ(Vec(reduced.sysVarIds), std::vector<int>({2}));
    // Held variables 1 and 3 fold in at their current values: 0.5 + 2*1 + 4*100 = 402.5, leaving
    // only the term on id 2.
    EXPECT_FLOAT_EQ(reduced.constant, 402.5f);
    EXPECT_FLOAT_EQ(reduced.getValue(frame), dof.getValue(frame));
    // Only variable 2 is unheld, and with coefficient 1 it takes the whole change of 5.
    reduced.setValue(frame, dof.getValue(frame) + 5);
    EXPECT_FLOAT_EQ(frame.data[0].value, 1);
    EXPECT_FLOAT_EQ(frame.data[1].value, 15);
    EXPECT_FLOAT_EQ(frame.data[2].value, 100);

    // The view keeps a pointer to held, so this later edit is seen when the next reduction is
    // built: with every variable held, no terms are left and setValue leaves the frame unchanged.
    held.sysVarIds = {1, 2, 3};
    BaSysVarComb allHeld(view, dof, frame);
    EXPECT_EQ(allHeld.termCount(), 0);
    BaFrame before = frame;
    allHeld.setValue(frame, 0);
    EXPECT_EQ(frame, before);
}

TEST(UnlockedTransform, ViewOfASimpleDofOnAHeldVariable) {
    BaHeldSysVars held;
    held.sysVarIds = {4};
    BaTranslation t(0, 4);
    BaRotation r(1, 4);
    int id = -7;
    for (const BaUnlockedTransform* dof :
         {static_cast<const BaUnlockedTransform*>(&t), static_cast<const BaUnlockedTransform*>(&r)}) {
        BaReadOnlyTransformWrapper view(dof, &held);
        // A simple DOF on a held variable is seen as type + 1, and it reports no simple id,
        // leaving id untouched at -7.
        EXPECT_EQ(view.effectiveType(), dof->type + 1);
        EXPECT_FALSE(view.getSimpleSysVarId(id));
        EXPECT_EQ(id, -7);
        EXPECT_EQ(view.getUnheldSysVarIds().count, 0);
        EXPECT_FALSE(view.usesUnheldSysVar(4));
    }
    // Once held is inactive, the same DOF is seen as a plain translation with its own id.
    held.active = false;
    BaReadOnlyTransformWrapper view(&t, &held);
    EXPECT_EQ(view.effectiveType(), BaTranslationType);
    EXPECT_TRUE(view.getSimpleSysVarId(id));
    EXPECT_EQ(id, 4);
    EXPECT_EQ(view.typeName(true), "T");
    BaReadOnlyTransformWrapper noHeld(&t, nullptr);
    // With no held set at all, the DOF's variable counts as unheld.
    EXPECT_TRUE(noHeld.usesUnheldSysVar(4));
}

TEST(UnlockedTransform, IndicesCodesAndEquality) {
    BaCombRotation ry(1, BtDArray<float>(), BtDArray<int>(), 0);
    // A rotation about y has DOF index 5, and a z translation has index 3.
    EXPECT_EQ(ry.dofIndex(), 5);
    EXPECT_EQ(ry.orderCode(), 1);
    BaTranslation tz(2, 3);
    EXPECT_EQ(tz.dofIndex(), 3);
    EXPECT_EQ(tz.orderCode(), 5);
    BaCombTranslation ctz(2, BtDArray<float>(), BtDArray<int>(), 0);
    // Equality needs the same kind, axis and id; a combination never equals a simple DOF on the
    // same axis.
    EXPECT_FALSE(tz.equals(ctz));
    EXPECT_FALSE(ctz.equals(tz));
    EXPECT_TRUE(tz.equals(BaTranslation(2, 3)));
    EXPECT_FALSE(tz.equals(BaTranslation(2, 4)));
    EXPECT_FALSE(tz.equals(BaRotation(2, 3)));
}

TEST(UnlockedTransform, FactoriesSplitTheDofIndex) {
    for (int index = 1; index <= 6; ++index) {
        std::unique_ptr<BaUnlockedTransform> t(BaMakeTransform(index, 7));
        ASSERT_TRUE(t) << index;
        EXPECT_EQ(t->dofIndex(), index);
        EXPECT_EQ(t->simpleSysVarId(), 7);
        // The combination factory takes ids before coefficients, the reverse of the constructors'
        // order.
        std::unique_ptr<BaUnlockedTransform> c(BaMakeCombTransform(index, Ints({2, 3}), Floats({1, 2}), 0.5f));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->dofIndex(), index);
        EXPECT_TRUE(c->isCombination());
        EXPECT_EQ(Vec(c->sysVarIds()), std::vector<int>({2, 3}));
        std::unique_ptr<BaUnlockedTransform> copy(c->clone());
        EXPECT_TRUE(copy->equals(*c));
    }
    // Indices outside 1 to 6 give null from both factories, and the split writes neither output.
    for (int bad : {0, 7, -1}) {
        EXPECT_EQ(BaMakeTransform(bad, 1), nullptr);
        EXPECT_EQ(BaMakeCombTransform(bad, Ints({}), Floats({}), 0), nullptr);
        int axis = 9, kind = 9;
        BaSplitDofIndex(bad, axis, kind);
        EXPECT_EQ(axis, 9);
        EXPECT_EQ(kind, 9);
    }
}

TEST(UnlockedTransform, DofNames) {
    struct Case {
        const char* name;
        int index;
    } cases[] = {{"tx", 1}, {"TY", 2},   {"tZ", 3}, {"rx", 4},   {"Ry", 5},
                 {"RZ", 6}, {"r z", -1}, {"", -1},  {"rzz", -1}, {"x", -1}};
    for (const Case& c : cases) EXPECT_EQ(BaDofIndexFromName(BtStr(c.name)), c.index) << c.name;
    EXPECT_EQ(BaDofIndexFromName(BtStr()), -1);
    EXPECT_EQ(BaDofName(6), "rz");
    // Index 0 and type 4 have no names, and those lookups give null strings.
    EXPECT_TRUE(BaDofName(0).isNull());
    EXPECT_EQ(BaUnlockedTransformTypeName(1, false), "Combination Translation");
    EXPECT_EQ(BaUnlockedTransformTypeName(3, true), "CR");
    EXPECT_TRUE(BaUnlockedTransformTypeName(4, false).isNull());
    EXPECT_EQ(BaRotation(1, 2).axisName(false), "YAxis");
    EXPECT_EQ(BaRotation(2, 2).axisName(true), "Z");
}

TEST(UnlockedTransform, TextForms) {
    std::ostringstream simple;
    BaTranslation(1, 12).print(simple);
    EXPECT_EQ(simple.str(), "Translation  YAxis  12");
    std::ostringstream comb;
    BaCombRotation(2, Floats({0.5f, 2}), Ints({3, 4}), 9).print(comb);
    // A combination prints its kind and axis, then each id and each coefficient on its own
    // indented line.
    EXPECT_EQ(comb.str(), "CombRotation  ZAxis  \n  System Variables:\n  3\n  4\n  Coefficients:\n  0.5\n  2");
}

}  // namespace
