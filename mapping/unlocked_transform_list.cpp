// BaUnlockedTransformList: building, canonical order, completion, renumbering, queries.
#include "mapping/unlocked_transform_list.h"

#include "mapping/frame.h"
#include "toolkit/matrix.h"
#include "toolkit/rotation.h"

// Clones every DOF of other in order through appendClones, so the new chain's owner must delete
// the clones.
BaUnlockedTransformList::BaUnlockedTransformList(const BaUnlockedTransformList& other)
    : BtDArray<BaUnlockedTransform*>() {
    appendClones(other);
}

BaUnlockedTransformList& BaUnlockedTransformList::operator=(const BaUnlockedTransformList& other) {
    // Without this check, setCount(0) would first empty other, which is this list, and nothing
    // would be left to clone.
    if (this == &other) return *this;
    setCount(0);  // the list borrows its DOFs: whoever owns them deletes them
    appendClones(other);
    return *this;
}

BaUnlockedTransformList::~BaUnlockedTransformList() = default;

// DOFs go from last to first; the chain is empty afterwards, so a second call deletes nothing.
void BaUnlockedTransformList::deleteTransforms() {
    for (int i = count - 1; i >= 0; --i) delete data[i];
    setCount(0);
}

// A null DOF adds nothing. A position below zero or at or past count appends. Otherwise the array
// grows by one slot and the tail shifts right, so inserting D at 1 into [A, B, C] gives [A, D, B,
// C].
void BaUnlockedTransformList::insertAt(int position, BaUnlockedTransform* dof) {
    if (!dof) return;
    if (position < 0 || position >= count) {
        append(dof);
        return;
    }
    append(nullptr);
    for (int i = count - 1; i > position; --i) data[i] = data[i - 1];
    data[position] = dof;
}

void BaUnlockedTransformList::appendTransform(int dofIndex, int sysVarId) {
    // When the factory returns null, as for a DOF index outside 1 to 6, insertAt adds nothing.
    insertAt(-1, BaMakeTransform(dofIndex, sysVarId));
}

void BaUnlockedTransformList::appendCombTransform(int dofIndex, const BtArray<int>& ids,
                                                  const BtArray<float>& coefficients, float constant) {
    insertAt(-1, BaMakeCombTransform(dofIndex, ids, coefficients, constant));
}

void BaUnlockedTransformList::insertTransform(int position, int dofIndex, int sysVarId) {
    insertAt(position, BaMakeTransform(dofIndex, sysVarId));
}

void BaUnlockedTransformList::insertCombTransform(int position, int dofIndex, const BtArray<int>& ids,
                                                  const BtArray<float>& coefficients, float constant) {
    insertAt(position, BaMakeCombTransform(dofIndex, ids, coefficients, constant));
}

void BaUnlockedTransformList::appendClone(const BaUnlockedTransform& dof) {
    insertAt(-1, dof.clone());
}

void BaUnlockedTransformList::appendClones(const BaUnlockedTransformList& other) {
    // Appending a chain to itself doubles it: [A, B] becomes [A, B, A', B'].
    int n = other.count;  // fixed, so that a chain appended to itself ends
    for (int i = 0; i < n; ++i) appendClone(*other.data[i]);
}

// The clone is made before the old DOF is deleted, so dof may be the DOF at that very position. A
// null clone leaves the chain unchanged.
void BaUnlockedTransformList::replaceTransform(int position, const BaUnlockedTransform& dof) {
    if (position < 0 || position >= count) return;
    BaUnlockedTransform* copy = dof.clone();
    if (!copy) return;
    delete data[position];
    data[position] = copy;
}

// Only the first DOF with the code is matched. When no DOF has it, dof is neither inserted nor
// cloned, and the caller still owns it.
bool BaUnlockedTransformList::insertAfterOrderCode(int code, BaUnlockedTransform* dof) {
    for (int i = 0; i < count; ++i) {
        if (data[i]->orderCode() == code) {
            // A DOF the chain already holds goes in as a clone: one pointer held twice
            // would be deleted twice.
            for (int k = 0; k < count && dof; ++k)
                if (data[k] == dof) dof = dof->clone();
            insertAt(i + 1, dof);
            return true;
        }
    }
    return false;
}

// Works on a temporary list of the same pointers and writes them back over data in the new order.
// The count never changes, because every DOF is placed exactly once: by the unlocked pass, by the
// sequence, or by the leftover pass.
void BaUnlockedTransformList::normalizeOrder() {
    int n = count;
    BaUnlockedTransformList ordered;
    // The DOFs not yet placed; a chain is at most a few DOFs, so flags on the stack would
    // do, but chains built through the interface may be longer.
    BtDArray<char> placed(n, 0);
    for (int i = 0; i < n; ++i) {
        if (data[i]->isUnlocked()) {
            ordered.append(data[i]);
            placed.data[i] = 1;
        }
    }
    // Hands out each unplaced DOF with the code at most once. A second DOF with the same code
    // stays unplaced and ends up in the leftover pass.
    auto takeLocked = [&](int code) -> BaUnlockedTransform* {
        for (int i = 0; i < n; ++i) {
            if (!placed.data[i] && data[i]->orderCode() == code) {
                placed.data[i] = 1;
                return data[i];
            }
        }
        return nullptr;
    };
    // tx first when it is locked, then each locked DOF after its predecessor.
    if (BaUnlockedTransform* tx = takeLocked(3)) ordered.insertAt(0, tx);
    // Each pair is {order code of a locked DOF, order code it follows}. The pairs are taken in
    // order, so a predecessor placed by an earlier pair is already in ordered when its follower
    // looks for it.
    static const int kSequence[5][2] = {{4, 3}, {5, 4}, {2, 5}, {1, 2}, {0, 1}};
    for (const auto& step : kSequence) {
        BaUnlockedTransform* dof = takeLocked(step[0]);
        // A DOF whose predecessor is absent from ordered goes to the end for now. Later pairs can
        // still place their DOFs after it.
        if (dof && !ordered.insertAfterOrderCode(step[1], dof)) ordered.append(dof);
    }
    // Whatever an incomplete or odd chain still holds keeps its relative order at the end.
    for (int i = 0; i < n; ++i)
        if (!placed.data[i]) ordered.append(data[i]);
    for (int i = 0; i < n; ++i) data[i] = ordered.data[i];
    // Emptying ordered keeps its pointers from being treated as its own once it goes out of scope;
    // they are already back in data.
    ordered.setCount(0);  // the DOFs belong to this chain
}

// present is indexed by dofIndex, so every DOF must have an index from 0 to 6. Missing indices get
// a DOF with system variable id 0. For example, a chain holding only 2 and 5 gains 1, 3, 4 and 6
// and is then reordered.
void BaUnlockedTransformList::completeDofs() {
    bool present[7] = {};
    for (int i = 0; i < count; ++i) present[data[i]->dofIndex()] = true;
    for (int index = 1; index <= 6; ++index)
        if (!present[index]) appendTransform(index, 0);
    normalizeOrder();
}

bool BaUnlockedTransformList::isComplete() const {
    // With exactly six DOFs and no index seen twice, each index 1 to 6 appears once, provided
    // every index lies in 0 to 6.
    if (count != 6) return false;
    bool present[7] = {};
    for (int i = 0; i < count; ++i) {
        int index = data[i]->dofIndex();
        if (present[index]) return false;
        present[index] = true;
    }
    return true;
}

void BaUnlockedTransformList::renumberSysVars(const BtArray<int>& table) {
    // The table may be the ids of a combination of this chain, which the mapping rewrites.
    const BtDArray<int> t(table);
    // For example, with table {7, 9}, id 1 becomes 7, id 2 becomes 9, and ids 0 and 3 stay as they
    // are.
    mapSysVarIds([&t](int id) { return id >= 1 && id <= t.count ? t.data[id - 1] : id; });
}

BaUnlockedTransform* BaUnlockedTransformList::findTransform(int dofIndex) const {
    int axis = -1, kind = 0;
    // The index is split into an axis and a kind. Kind 0 finds nothing, kind 1 selects
    // translations, and any other kind selects rotations.
    BaSplitDofIndex(dofIndex, axis, kind);
    if (kind == 0) return nullptr;
    for (int i = 0; i < count; ++i) {
        const BaUnlockedTransform* t = data[i];
        if (t->axis == axis && (kind == 1 ? t->isTranslation() : t->isRotation())) return data[i];
    }
    return nullptr;
}

BaUnlockedTransform* BaUnlockedTransformList::findTransformOfType(int type, int axis) const {
    for (int i = 0; i < count; ++i)
        if (data[i]->type == type && data[i]->axis == axis) return data[i];
    return nullptr;
}

BaUnlockedTransform* BaUnlockedTransformList::findTransformByOrderCode(int code) const {
    for (int i = 0; i < count; ++i)
        if (data[i]->orderCode() == code) return data[i];
    return nullptr;
}

BaSimpleTransform* BaUnlockedTransformList::simpleTransform(int type, int axis) const {
    BaUnlockedTransform* t = findTransformOfType(type, axis);
    // Null when no DOF of that type and axis exists, and otherwise whatever simplePart returns for
    // the first match.
    return t ? t->simplePart() : nullptr;
}

int BaUnlockedTransformList::dofIndexAt(int position) const {
    if (position < 0 || position >= count) return -1;
    return data[position]->dofIndex();
}

void BaUnlockedTransformList::getDofOrder(BtList<int>& out) const {
    out.clear();
    // Always writes six entries; a chain of four ends with -1, -1.
    for (int i = 0; i < 6; ++i) out.append(dofIndexAt(i));
}

void BaUnlockedTransformList::getRotationAxes(BtArray<int>& out) const {
    out.setCount(0);
    for (int i = 0; i < count && i < 6; ++i)
        if (data[i]->isRotation()) out.append(data[i]->axis + 1);
}

void BaUnlockedTransformList::getChainRotationAxes(BtArray<int>& out) const {
    out.setCount(0);
    for (int i = 0; i < count; ++i)
        if (data[i]->isRotation()) out.append(data[i]->axis + 1);
}

// Writes nothing past the last rotation and no terminator, so the caller must know how many
// rotation DOFs the chain holds.
void BaUnlockedTransformList::getChainRotationAxes(int* axes) const {
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (data[i]->isRotation()) axes[n++] = data[i]->axis + 1;
}

void BaUnlockedTransformList::getUnlockedRotationAxes(BtArray<int>& out) const {
    BtDArray<int> axes;
    // Axes come back numbered 1 to 3, so the 1 is taken off again for isUnlocked.
    getChainRotationAxes(axes);
    out.setCount(0);
    for (int i = 0; i < axes.count && i < 3; ++i)
        if (isUnlocked(true, axes.data[i] - 1)) out.append(axes.data[i]);
}

// True when any DOF of the kind on the axis is unlocked, not only the first one.
bool BaUnlockedTransformList::isUnlocked(bool rotation, int axis) const {
    for (int i = 0; i < count; ++i) {
        const BaUnlockedTransform* t = data[i];
        if (t->axis == axis && t->isRotation() == rotation && t->isUnlocked()) return true;
    }
    return false;
}

bool BaUnlockedTransformList::hasUnlockedTranslation() const {
    for (int i = 0; i < count; ++i)
        if (data[i]->isTranslation() && data[i]->isUnlocked()) return true;
    return false;
}

bool BaUnlockedTransformList::hasUnlockedRotation() const {
    for (int i = 0; i < count; ++i)
        if (data[i]->isRotation() && data[i]->isUnlocked()) return true;
    return false;
}

namespace {

void appendIds(const BaUnlockedTransform& t, BtDArray<int>& out) {
    if (t.isSimple()) {
        // A simple DOF contributes only an id above 0. A combination contributes every id it
        // holds, zeros and repeats included.
        if (t.simpleSysVarId() > 0) out.append(t.simpleSysVarId());
    } else if (const BaSysVarComb* comb = t.sysVarComb()) {
        for (int i = 0; i < comb->sysVarIds.count; ++i) out.append(comb->sysVarIds.data[i]);
    }
}

}  // namespace

// The ids are gathered apart and appended at the end: the output may be the id array of a
// combination of this chain.
void BaUnlockedTransformList::getSysVarIds(BtDArray<int>& out) const {
    BtDArray<int> ids;
    for (int i = 0; i < count; ++i) appendIds(*data[i], ids);
    for (int i = 0; i < ids.count; ++i) out.append(ids.data[i]);
}

void BaUnlockedTransformList::getTranslationSysVarIds(BtDArray<int>& out) const {
    BtDArray<int> ids;
    for (int i = 0; i < count; ++i)
        if (data[i]->isTranslation()) appendIds(*data[i], ids);
    for (int i = 0; i < ids.count; ++i) out.append(ids.data[i]);
}

void BaUnlockedTransformList::getRotationSysVarIds(BtDArray<int>& out) const {
    BtDArray<int> ids;
    for (int i = 0; i < count; ++i)
        if (data[i]->isRotation()) appendIds(*data[i], ids);
    for (int i = 0; i < ids.count; ++i) out.append(ids.data[i]);
}

void BaUnlockedTransformList::getTransformsUsingSysVar(BtList<const BaUnlockedTransform*>& out, int id) const {
    for (int i = 0; i < count; ++i)
        if (data[i]->usesSysVar(id)) out.append(data[i]);
}

bool BaUnlockedTransformList::usesSysVar(int id) const {
    for (int i = 0; i < count; ++i)
        if (data[i]->usesSysVar(id)) return true;
    return false;
}

void BaBodyMapRotation(const BaUnlockedTransformList& chain, BtQuaternion& out, const BaFrame& frame) {
    BtCoordSystem cs = BtCoordSystem::identity;
    // Each DOF is applied in chain order to a frame that starts at the identity, and only the
    // rotation of the result is kept.
    for (int i = 0; i < chain.count; ++i) chain.data[i]->applyTo(frame, cs);
    BtMatrix3x3 r;
    cs.getRotation(&r);
    BtMatrix3x3ToQuaternion(r, &out);
}
