// BaSysVarComb: a constant plus a linear combination of system variables, the value of a
// combination DOF.
#pragma once

#include <iosfwd>

#include "toolkit/array.h"

class BaFrame;
class BaReadOnlyTransformWrapper;

class BaSysVarComb {
public:
    float constant = 0.0f;
    BtDArray<float> coefficients;  // term i is coefficients[i] times variable sysVarIds[i]
    BtDArray<int> sysVarIds;       // ids of 1 or more; one id may stand in several terms

    BaSysVarComb() = default;
    BaSysVarComb(const BtArray<float>& coefficients, const BtArray<int>& sysVarIds, float constant);
    BaSysVarComb(const BaSysVarComb& other) = default;
    BaSysVarComb& operator=(const BaSysVarComb& other) = default;
    // The combination seen through the view's held variables at the frame: held terms
    // fold into the constant (a held id beyond the frame's values counts 0), the others
    // stay as terms in order. Same value at the frame; setValue then moves unheld
    // variables only.
    BaSysVarComb(const BaReadOnlyTransformWrapper& view, const BaSysVarComb& comb, const BaFrame& frame);
    ~BaSysVarComb() = default;

    // The terms: the arrays are public fields, and entries of the longer one that have no
    // partner in the other are not terms.
    int termCount() const { return sysVarIds.count < coefficients.count ? sysVarIds.count : coefficients.count; }

    // constant + the terms whose id lies within the frame's values, summed in term order.
    float getValue(const BaFrame& frame) const;
    // Moves the variables within the frame, each in proportion to its coefficient, so that
    // the combination takes the desired value. Terms on one id count as one variable with
    // the summed coefficient. Nothing changes when no variable within the frame has a
    // coefficient other than 0. Linear in the term count; allocates only for combinations of
    // more than a few terms.
    void setValue(BaFrame& frame, float desired);

    // Exact comparison of constant, coefficients and ids (a NaN equals nothing).
    bool operator==(const BaSysVarComb& other) const;
    bool operator!=(const BaSysVarComb& other) const { return !(*this == other); }

    // Appends one term (entries without partner are dropped first, so that the two pair up).
    void addTerm(int sysVarId, float coefficient);
    // Removes the term at a 0-based position; positions outside the terms are ignored.
    void removeTerm(int position);
    // Removes the terms at the listed positions; the others keep their order.
    void removeTerms(const BtArray<int>& positions);

    // "  System Variables:", the ids, "  Coefficients:", the coefficients; no constant.
    void print(std::ostream& os) const;
};
