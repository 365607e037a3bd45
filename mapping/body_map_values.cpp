// Values of a body by axis through its body map, scales, and the effective combinations.
#include "mapping/body_map_values.h"

#include "mapping/body_map_view.h"
#include "mapping/frame.h"
#include "mapping/held_sys_vars.h"
#include "mapping/unlocked_body_map.h"
#include "toolkit/point.h"

namespace {

// Starts from zero on every axis and overwrites an axis for each unlocked DOF of the wanted
// family. A chain with translation DOFs only on x and z, valued 3 and 5, gives (3, 0, 5). A null
// map leaves all zeros.
void readByAxis(const BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, bool rotations, BtPoint& out) {
    out.set(0.0f, 0.0f, 0.0f);
    if (!w.map) return;
    for (int i = 0; i < w.map->count; ++i) {
        const BaUnlockedTransform* t = w.map->data[i];
        // Axes outside 0..2 have no slot in the point and are passed over.
        if (t->isRotation() != rotations || !t->isUnlocked() || t->axis < 0 || t->axis > 2) continue;
        out[t->axis] = t->getValue(frame);
    }
}

// This loop does not test isUnlocked. BaWriteDofValue decides per DOF what a write does, and each
// DOF is handed the wrapper's held set.
void writeByAxis(BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, bool rotations, const BtPoint& values) {
    if (!w.map) return;
    for (int i = 0; i < w.map->count; ++i) {
        const BaUnlockedTransform* t = w.map->data[i];
        if (t->isRotation() != rotations || t->axis < 0 || t->axis > 2) continue;
        BaWriteDofValue(frame, BaReadOnlyTransformWrapper(t, w.held), values[t->axis]);
    }
}

// An inactive or empty held set counts as holding nothing, so combinations under it are written
// directly.
bool hasHeldTerm(const BaSysVarComb& comb, const BaHeldSysVars* held) {
    if (!held || !held->active || held->sysVarIds.empty()) return false;
    for (int i = 0; i < comb.sysVarIds.count; ++i)
        if (held->holds(comb.sysVarIds.data[i])) return true;
    return false;
}

// Axis 0 picks the X scale id, 1 the Y one, and any other value the Z one.
int scaleId(const BaUnlockedBodyMap* map, int axis) {
    return axis == 0 ? map->scaleXSysVarId : (axis == 1 ? map->scaleYSysVarId : map->scaleZSysVarId);
}

}  // namespace

void BaWriteDofValue(BaFrame& frame, const BaReadOnlyTransformWrapper& dof, float value) {
    const BaUnlockedTransform* t = dof.transform;
    if (t->isSimple()) {
        int id = t->simpleSysVarId();
        // Id 0 stands for a DOF with no variable; that DOF, like one with a held variable, is left
        // unchanged.
        if (id == 0 || dof.isHeld(id)) return;
        BaFrameSetSysVarValue(frame, id, value);
        return;
    }
    const BaSysVarComb* comb = t->sysVarComb();
    if (!comb) return;
    if (!hasHeldTerm(*comb, dof.held)) {
        // Setting a combination only moves the frame's values; the combination itself is
        // left as it is, so the mapping's own one serves without a copy.
        const_cast<BaSysVarComb*>(comb)->setValue(frame, value);
        return;
    }
    // With held terms, a reduced combination is built from this frame with those terms folded into
    // its constant. setValue then spreads the value over the unheld terms only, and the held
    // variables keep their frame values.
    BaSysVarComb reduced(dof, *comb, frame);
    reduced.setValue(frame, value);
}

void BaBodyTranslationValues(const BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, BtPoint& out) {
    readByAxis(frame, w, false, out);
}

void BaBodyRotationAngles(BtPoint& out, const BaFrame& frame, const BaReadOnlyBodyMapWrapper& w) {
    readByAxis(frame, w, true, out);
}

void BaSetBodyTranslationValues(BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BtPoint& values) {
    writeByAxis(frame, w, false, values);
}

void BaSetBodyRotationAngles(BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BtPoint& angles) {
    writeByAxis(frame, w, true, angles);
}

void BaSetBodyRotationAngles(BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BtArray<float>& angles) {
    if (angles.count < 3) return;
    writeByAxis(frame, w, true, BtPoint(angles.data[0], angles.data[1], angles.data[2]));
}

void BaBodyScale(const BaFrame& frame, int sysVarId, float& out) {
    // The stored value is the scale minus 1, so a stored 0.5 reads as a scale of 1.5; a variable
    // the frame lacks reads 1.
    out = BaFrameHasSysVar(frame, sysVarId) ? BaFrameSysVarValue(frame, sysVarId) + 1.0f : 1.0f;
}

void BaSetBodyScale(BaFrame& frame, int sysVarId, float scale) {
    // The inverse of BaBodyScale: a scale of 2 stores 1. There is no held check here;
    // BaSetBodyScales makes it per axis.
    BaFrameSetSysVarValue(frame, sysVarId, scale - 1.0f);
}

void BaBodyScales(const BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, BtPoint& out) {
    // Set before the null check, so a body without a map still reads unit scales.
    out.set(1.0f, 1.0f, 1.0f);
    if (!w.map) return;
    for (int a = 0; a < 3; ++a) BaBodyScale(frame, scaleId(w.map, a), out[a]);
}

void BaSetBodyScales(BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BtPoint& scales) {
    if (!w.map) return;
    for (int a = 0; a < 3; ++a) {
        int id = scaleId(w.map, a);
        if (!BaIsHeld(w.held, id)) BaSetBodyScale(frame, id, scales[a]);
    }
}

namespace {

template <class Comb>
void effectiveComb(std::unique_ptr<Comb>& out, const BaReadOnlyTransformWrapper& dof, const BaFrame& frame) {
    const BaUnlockedTransform* t = dof.transform;
    BtDArray<float> noCoefficients;
    BtDArray<int> noIds;
    if (const BaSysVarComb* comb = t->sysVarComb()) {
        // The reduction reads the frame, so held terms contribute their current values to the
        // constant.
        BaSysVarComb reduced(dof, *comb, frame);
        out = std::make_unique<Comb>(t->axis, reduced.coefficients, reduced.sysVarIds, reduced.constant);
    } else {
        // A simple DOF becomes a term-less combination on the same axis whose constant is the
        // DOF's current value.
        out = std::make_unique<Comb>(t->axis, noCoefficients, noIds, t->getValue(frame));
    }
}

}  // namespace

void BaEffectiveCombTranslation(std::unique_ptr<BaCombTranslation>& out, const BaReadOnlyTransformWrapper& dof,
                                const BaFrame& frame) {
    effectiveComb(out, dof, frame);
}

void BaEffectiveCombRotation(std::unique_ptr<BaCombRotation>& out, const BaReadOnlyTransformWrapper& dof,
                             const BaFrame& frame) {
    effectiveComb(out, dof, frame);
}

void BaEffectiveCombTranslation(BaCombTranslation*& out, const BaReadOnlyTransformWrapper& dof, const BaFrame& frame) {
    std::unique_ptr<BaCombTranslation> made;
    effectiveComb(made, dof, frame);
    // release hands the object over to out, and the caller must delete it from then on.
    out = made.release();
}

void BaEffectiveCombRotation(BaCombRotation*& out, const BaReadOnlyTransformWrapper& dof, const BaFrame& frame) {
    std::unique_ptr<BaCombRotation> made;
    effectiveComb(made, dof, frame);
    out = made.release();
}
