// BaSysVarComb: value, spreading a wanted value over the variables, terms and text form.
#include "mapping/sys_var_comb.h"

#include <ostream>
#include <unordered_map>
#include <vector>

#include "mapping/held_sys_vars.h"
#include "mapping/unlocked_transform.h"

BaSysVarComb::BaSysVarComb(const BtArray<float>& coefficientsIn, const BtArray<int>& idsIn, float constantIn)
    : constant(constantIn), coefficients(coefficientsIn), sysVarIds(idsIn) {
    // Both arrays describe the same terms: extra entries of the longer one have no partner.
    int n = coefficients.count < sysVarIds.count ? coefficients.count : sysVarIds.count;
    coefficients.setCount(n);
    sysVarIds.setCount(n);
}

BaSysVarComb::BaSysVarComb(const BaReadOnlyTransformWrapper& view, const BaSysVarComb& comb, const BaFrame& frame) {
    float held = 0.0f;
    for (int i = 0; i < comb.termCount(); ++i) {
        int id = comb.sysVarIds.data[i];
        if (BaIsHeld(view.held, id))
            held += comb.coefficients.data[i] * BaFrameSysVarValue(frame, id);
        else
            addTerm(id, comb.coefficients.data[i]);
    }
    constant = held + comb.constant;
}

float BaSysVarComb::getValue(const BaFrame& frame) const {
    float v = constant;
    for (int i = 0, n = termCount(); i < n; ++i) {
        int id = sysVarIds.data[i];
        if (BaFrameHasSysVar(frame, id)) v += coefficients.data[i] * BaFrameSysVarValue(frame, id);
    }
    return v;
}

namespace {

// Up to this many terms the repeats of an id are found by scanning the terms before it, which
// allocates nothing and stays within a fixed bound per term; longer combinations (a mapping file
// may give any number) gather the summed coefficients in a table instead.
constexpr int kScannedTerms = 16;

// The summed coefficient of every term on the id.
float summedCoefficient(const BaSysVarComb& comb, int n, int id) {
    float c = 0.0f;
    for (int j = 0; j < n; ++j)
        if (comb.sysVarIds.data[j] == id) c += comb.coefficients.data[j];
    return c;
}

bool seenBefore(const BaSysVarComb& comb, int position) {
    for (int j = 0; j < position; ++j)
        if (comb.sysVarIds.data[j] == comb.sysVarIds.data[position]) return true;
    return false;
}

}  // namespace

void BaSysVarComb::setValue(BaFrame& frame, float desired) {
    const int n = termCount();
    float wanted = desired - constant;
    float current = getValue(frame) - constant;
    // Each variable once, with the sum of its coefficients: a variable that stands in two
    // terms would otherwise receive both shares and overshoot. Variables are taken in the
    // order of their first term, so both ways below give the same sums.
    if (n <= kScannedTerms) {
        float s = 0.0f;
        for (int i = 0; i < n; ++i) {
            int id = sysVarIds.data[i];
            if (!BaFrameHasSysVar(frame, id) || seenBefore(*this, i)) continue;
            float c = summedCoefficient(*this, n, id);
            s += c * c;
        }
        if (!(s > 0.0f)) return;
        float change = wanted - current;
        for (int i = 0; i < n; ++i) {
            int id = sysVarIds.data[i];
            if (!BaFrameHasSysVar(frame, id) || seenBefore(*this, i)) continue;
            float c = summedCoefficient(*this, n, id);
            BaFrameSetSysVarValue(frame, id, BaFrameSysVarValue(frame, id) + change * c / s);
        }
        return;
    }
    struct Variable {
        float coefficient = 0.0f;
        int firstTerm = -1;
    };
    std::unordered_map<int, Variable> variables;
    variables.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        int id = sysVarIds.data[i];
        if (!BaFrameHasSysVar(frame, id)) continue;
        Variable& v = variables[id];
        if (v.firstTerm < 0) v.firstTerm = i;
        v.coefficient += coefficients.data[i];
    }
    float s = 0.0f;
    for (int i = 0; i < n; ++i) {
        auto it = variables.find(sysVarIds.data[i]);
        if (it == variables.end() || it->second.firstTerm != i) continue;
        s += it->second.coefficient * it->second.coefficient;
    }
    if (!(s > 0.0f)) return;
    float change = wanted - current;
    for (int i = 0; i < n; ++i) {
        int id = sysVarIds.data[i];
        auto it = variables.find(id);
        if (it == variables.end() || it->second.firstTerm != i) continue;
        BaFrameSetSysVarValue(frame, id, BaFrameSysVarValue(frame, id) + change * it->second.coefficient / s);
    }
}

bool BaSysVarComb::operator==(const BaSysVarComb& other) const {
    if (!(constant == other.constant)) return false;
    if (coefficients.count != other.coefficients.count || sysVarIds.count != other.sysVarIds.count) return false;
    for (int i = 0; i < coefficients.count; ++i)
        if (!(coefficients.data[i] == other.coefficients.data[i])) return false;
    for (int i = 0; i < sysVarIds.count; ++i)
        if (sysVarIds.data[i] != other.sysVarIds.data[i]) return false;
    return true;
}

void BaSysVarComb::addTerm(int sysVarId, float coefficient) {
    const int n = termCount();
    sysVarIds.setCount(n);
    coefficients.setCount(n);
    sysVarIds.append(sysVarId);
    coefficients.append(coefficient);
}

void BaSysVarComb::removeTerm(int position) {
    BtDArray<int> one;
    one.append(position);
    removeTerms(one);
}

void BaSysVarComb::removeTerms(const BtArray<int>& positions) {
    int n = termCount();
    std::vector<char> drop(static_cast<size_t>(n), 0);
    for (int i = 0; i < positions.count; ++i) {
        int p = positions.data[i];
        if (p >= 0 && p < n) drop[static_cast<size_t>(p)] = 1;
    }
    int out = 0;
    for (int i = 0; i < n; ++i) {
        if (drop[static_cast<size_t>(i)]) continue;
        sysVarIds.data[out] = sysVarIds.data[i];
        coefficients.data[out] = coefficients.data[i];
        ++out;
    }
    sysVarIds.setCount(out);
    coefficients.setCount(out);
}

void BaSysVarComb::print(std::ostream& os) const {
    os << "  System Variables:" << '\n' << std::flush;
    for (int i = 0; i < sysVarIds.count; ++i) os << "  " << sysVarIds.data[i] << '\n' << std::flush;
    os << "  Coefficients:" << '\n' << std::flush;
    for (int i = 0; i < coefficients.count; ++i) {
        os << "  " << coefficients.data[i];
        if (i + 1 < coefficients.count) os << '\n' << std::flush;
    }
}
