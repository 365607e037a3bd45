// Combinations whose public arrays a caller edited, and long combinations: every operation
// pairs ids with coefficients only as far as both reach, and spreading a value over many
// terms gives what it gives over few.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "mapping/frame.h"
#include "mapping/held_sys_vars.h"
#include "mapping/sys_var_comb.h"
#include "mapping/unlocked_transform.h"

namespace comb_terms {

BaSysVarComb makeComb(int terms, float constant) {
    BtArray<float> coefficients;
    BtArray<int> ids;
    for (int i = 0; i < terms; ++i) {
        coefficients.append(static_cast<float>(i + 1));
        ids.append(i + 1);
    }
    return BaSysVarComb(coefficients, ids, constant);
}

// The arrays edited by hand to different counts: the terms are the pairs both arrays hold.
TEST(CombinationTerms, ArraysOfDifferentCountsPairOnlyWhatBothHold) {
    struct Row {
        const char* name;
        int ids;           // the count the ids array is cut to
        int coefficients;  // the count the coefficients array is cut to
        int terms;
    } rows[] = {
        {"coefficients emptied", 4, 0, 0},
        {"ids emptied", 0, 4, 0},
        {"coefficients cut short", 4, 2, 2},
        {"ids cut short", 1, 4, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BaFrame frame(1, 8);
        for (int id = 1; id <= 8; ++id) BaFrameSetSysVarValue(frame, id, 1.0f);
        BaSysVarComb comb = makeComb(4, 0.5f);
        comb.sysVarIds.setCount(row.ids);
        comb.coefficients.setCount(row.coefficients);
        if (row.coefficients == 0) comb.coefficients.clear();  // no block left at all
        if (row.ids == 0) comb.sysVarIds.clear();
        EXPECT_EQ(comb.termCount(), row.terms);

        // Terms i carry coefficient i + 1 on variable i + 1, all at 1.
        float expected = 0.5f;
        for (int i = 0; i < row.terms; ++i) expected += static_cast<float>(i + 1);
        EXPECT_FLOAT_EQ(comb.getValue(frame), expected);

        comb.setValue(frame, expected + 10.0f);
        EXPECT_NEAR(comb.getValue(frame), row.terms ? expected + 10.0f : expected, 1e-4f);
        for (int id = row.terms + 1; id <= 8; ++id) EXPECT_EQ(BaFrameSysVarValue(frame, id), 1.0f) << id;

        BaHeldSysVars held;
        held.sysVarIds.insert(1);
        BaCombTranslation dof(0, BtArray<float>(), BtArray<int>(), 0.0f);
        BaReadOnlyTransformWrapper view(&dof, &held);
        BaSysVarComb reduced(view, comb, frame);
        EXPECT_EQ(reduced.termCount(), row.terms > 1 ? row.terms - 1 : 0);
        EXPECT_NEAR(reduced.getValue(frame), comb.getValue(frame), 1e-4f);

        // A term added afterwards pairs its own id with its own coefficient.
        BaSysVarComb grown(comb);
        grown.addTerm(7, 3.0f);
        ASSERT_EQ(grown.termCount(), row.terms + 1);
        EXPECT_EQ(grown.sysVarIds.data[row.terms], 7);
        EXPECT_EQ(grown.coefficients.data[row.terms], 3.0f);
        EXPECT_EQ(grown.sysVarIds.count, grown.coefficients.count);

        BaSysVarComb cut(comb);
        cut.removeTerm(0);
        EXPECT_EQ(cut.termCount(), row.terms ? row.terms - 1 : 0);
        EXPECT_EQ(cut.sysVarIds.count, cut.coefficients.count);
    }
}

// A DOF whose combination was edited so: its ids are its terms' ids.
TEST(CombinationTerms, DofIdsFollowTheTerms) {
    BtArray<float> coefficients;
    coefficients.append(1.0f);
    BtArray<int> ids;
    ids.append(3);
    BaCombRotation dof(2, coefficients, ids, 0.0f);
    dof.sysVarComb()->sysVarIds.append(9);  // an id without a coefficient
    EXPECT_EQ(dof.BaUnlockedTransform::sysVarIds().count, 1);
    EXPECT_FALSE(dof.usesSysVar(9));
    BaReadOnlyTransformWrapper view(&dof, nullptr);
    EXPECT_EQ(view.getUnheldSysVarIds().count, 1);
}

// Spreading a wanted value over a long combination, repeated ids included, lands on the value,
// and a variable in several terms moves once, by its summed coefficient, as in a short one.
TEST(CombinationTerms, LongCombinationsSpreadAsShortOnesDo) {
    for (int terms : {3, 16, 17, 40, 3000}) {
        SCOPED_TRACE(std::to_string(terms) + " terms");
        BaFrame frame(1, terms + 1);
        BtArray<float> coefficients;
        BtArray<int> ids;
        for (int i = 0; i < terms; ++i) {
            coefficients.append(i % 3 == 0 ? 1.0f : 0.5f);
            ids.append(i % 2 == 0 ? 1 : i + 1);  // every even term on variable 1
        }
        ids.data[terms - 1] = terms + 5;  // beyond the frame: skipped
        BaSysVarComb comb(coefficients, ids, 2.0f);
        comb.setValue(frame, 9.0f);
        EXPECT_NEAR(comb.getValue(frame), 9.0f, 1e-3f);

        // Variable 1's share is its summed coefficient over the sum of squares.
        float c1 = 0.0f;
        float squares = 0.0f;
        for (int i = 0; i < terms - 1; ++i)
            if (ids.data[i] == 1) c1 += coefficients.data[i];
        squares += c1 * c1;
        for (int i = 0; i < terms - 1; ++i)
            if (ids.data[i] != 1) squares += coefficients.data[i] * coefficients.data[i];
        EXPECT_NEAR(BaFrameSysVarValue(frame, 1), 7.0f * c1 / squares, 1e-4f);
    }
}

}  // namespace comb_terms
