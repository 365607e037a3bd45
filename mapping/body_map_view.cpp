// BaReadOnlyBodyMapWrapper and BaApplyBodyMap.
#include "mapping/body_map_view.h"

#include "mapping/held_sys_vars.h"
#include "mapping/unlocked_body_map.h"

namespace {

bool isEmptySet(const BaHeldSysVars* held) {
    return !held || held->sysVarIds.empty();
}

// Selects which DOFs appendUnheld looks at: every one, translations only, or rotations only.
enum Family { AnyFamily, TranslationFamily, RotationFamily };

void appendUnheld(const BaReadOnlyBodyMapWrapper& view, Family family, BtDArray<int>& out) {
    if (!view.map) return;
    // Gathered apart: the output may be the ids of a combination of the chain.
    BtDArray<int> ids;
    for (int i = 0; i < view.map->count; ++i) {
        const BaUnlockedTransform* t = view.map->data[i];
        if (family == TranslationFamily && !t->isTranslation()) continue;
        if (family == RotationFamily && !t->isRotation()) continue;
        // Each DOF adds the ids its wrapper reports as unheld under the view's held set, so a
        // combination contributes its unheld term ids.
        BaReadOnlyTransformWrapper(t, view.held).appendUnheldSysVarIds(ids);
    }
    // The gathered ids are appended only after the loop, behind whatever out already held.
    for (int i = 0; i < ids.count; ++i) out.append(ids.data[i]);
}

}  // namespace

bool BaReadOnlyBodyMapWrapper::sameHeldSysVars(const BaReadOnlyBodyMapWrapper& other) const {
    bool empty = isEmptySet(held), otherEmpty = isEmptySet(other.held);
    if (empty || otherEmpty) return empty == otherEmpty;
    return held->active == other.held->active && held->sysVarIds == other.held->sysVarIds;
}

void BaReadOnlyBodyMapWrapper::getUnheldSysVarIds(BtDArray<int>& out) const {
    appendUnheld(*this, AnyFamily, out);
}

void BaReadOnlyBodyMapWrapper::getUnheldTranslationSysVarIds(BtDArray<int>& out) const {
    appendUnheld(*this, TranslationFamily, out);
}

void BaReadOnlyBodyMapWrapper::getUnheldRotationSysVarIds(BtDArray<int>& out) const {
    appendUnheld(*this, RotationFamily, out);
}

void BaApplyBodyMap(BtCoordSystem& cs, const BaFrame& frame, const BaReadOnlyBodyMapWrapper& view) {
    if (!view.map) return;
    // Each DOF works on cs as the previous ones left it, so the chain order is the order of
    // application.
    for (int i = 0; i < view.map->count; ++i) view.map->data[i]->applyTo(frame, cs);
}
