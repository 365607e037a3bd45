// BaUnlockedTransformList: a body's chain of DOFs in the order they apply, with the
// building, canonical ordering, renumbering and query operations, and BaBodyMapRotation.
#pragma once

#include "mapping/unlocked_transform.h"
#include "toolkit/array.h"
#include "toolkit/list.h"

class BaFrame;
struct BtQuaternion;

// The chain never deletes the DOFs it points to: the body map that owns it does, and so
// does whoever fills a list of its own (deleteTransforms). Copies clone every DOF, so the
// copy's owner deletes the clones. A complete chain holds each DOF index 1 to 6 exactly once.
class BaUnlockedTransformList : public BtDArray<BaUnlockedTransform*> {
public:
    BaUnlockedTransformList() = default;
    // Clones of every DOF in order.
    BaUnlockedTransformList(const BaUnlockedTransformList& other);
    // Unless other is this list: the chain emptied without deleting, then clones of other's.
    BaUnlockedTransformList& operator=(const BaUnlockedTransformList& other);
    // Deletes nothing.
    ~BaUnlockedTransformList() override;

    // Deletes the DOFs from the last to the first and empties the chain: what the owner of
    // the DOFs calls.
    void deleteTransforms();

    // Building. A DOF index outside 1 to 6 adds nothing.
    void appendTransform(int dofIndex, int sysVarId);
    void appendCombTransform(int dofIndex, const BtArray<int>& ids, const BtArray<float>& coefficients, float constant);
    // Before the 0-based position; a position outside the chain appends.
    void insertTransform(int position, int dofIndex, int sysVarId);
    void insertCombTransform(int position, int dofIndex, const BtArray<int>& ids, const BtArray<float>& coefficients,
                             float constant);
    void appendClone(const BaUnlockedTransform& dof);
    void appendClones(const BaUnlockedTransformList& other);
    // A clone at the position in place of the DOF there, which is deleted; a position
    // outside the chain changes nothing.
    void replaceTransform(int position, const BaUnlockedTransform& dof);
    // Inserts dof (taking it) right after the first DOF with the order code; false, with
    // dof untaken, when no DOF has it.
    bool insertAfterOrderCode(int code, BaUnlockedTransform* dof);

    // Canonical order: unlocked DOFs keep their order, each locked one follows its fixed
    // predecessor in tx, ty, tz, rz, ry, rx. No DOF is created or deleted; a DOF whose
    // predecessor is missing (an incomplete chain) goes to the end.
    void normalizeOrder();
    // Appends a locked DOF for each missing index, then normalizeOrder.
    void completeDofs();
    // Whether each DOF index 1 to 6 stands exactly once.
    bool isComplete() const;
    // Ids v with 1 <= v <= table count become table[v - 1]; others stay.
    void renumberSysVars(const BtArray<int>& table);
    template <class Map>
    void mapSysVarIds(Map&& map) {
        for (int i = 0; i < count; ++i) data[i]->mapSysVarIds(map);
    }

    // Queries.
    BaUnlockedTransform* findTransform(int dofIndex) const;
    BaUnlockedTransform* findTransformOfType(int type, int axis) const;
    BaUnlockedTransform* findTransformByOrderCode(int code) const;
    // The first simple DOF on the axis, or null (also when that DOF is of another class
    // derived from BaSimpleTransform).
    BaTranslation* txTransform() const { return translation(0); }
    BaTranslation* tyTransform() const { return translation(1); }
    BaTranslation* tzTransform() const { return translation(2); }
    BaRotation* rxTransform() const { return rotation(0); }
    BaRotation* ryTransform() const { return rotation(1); }
    BaRotation* rzTransform() const { return rotation(2); }
    // The id of that simple DOF; 0 when the chain has none.
    int txSysVarId() const { return simpleId(simpleTransform(BaTranslationType, 0)); }
    int tySysVarId() const { return simpleId(simpleTransform(BaTranslationType, 1)); }
    int tzSysVarId() const { return simpleId(simpleTransform(BaTranslationType, 2)); }
    int rxSysVarId() const { return simpleId(simpleTransform(BaRotationType, 0)); }
    int rySysVarId() const { return simpleId(simpleTransform(BaRotationType, 1)); }
    int rzSysVarId() const { return simpleId(simpleTransform(BaRotationType, 2)); }

    // DOF index at the position, -1 outside the chain.
    int dofIndexAt(int position) const;
    // The list emptied, then dofIndexAt of positions 0 to 5.
    void getDofOrder(BtList<int>& out) const;
    // Axis numbers (1 X, 2 Y, 3 Z) of the rotation DOFs among the first six positions, in
    // order; out holds exactly what was written. The count is set rather than left: writing
    // from element 0 into an array's storage whatever its count would write past an array
    // holding fewer than three elements, and leave entries beyond the axes of a chain with
    // fewer rotations that a caller could not tell from axes.
    void getRotationAxes(BtArray<int>& out) const;
    // The same for every rotation DOF of the chain, whatever its position (the count set
    // likewise).
    void getChainRotationAxes(BtArray<int>& out) const;
    // The same into consecutive elements of axes from element 0, which must have room for
    // every rotation DOF of the chain.
    void getChainRotationAxes(int* axes) const;
    // out emptied; of the first three chain rotation axes those whose rotation is unlocked.
    void getUnlockedRotationAxes(BtArray<int>& out) const;

    bool isTxUnlocked() const { return isUnlocked(false, 0); }
    bool isTyUnlocked() const { return isUnlocked(false, 1); }
    bool isTzUnlocked() const { return isUnlocked(false, 2); }
    bool isRxUnlocked() const { return isUnlocked(true, 0); }
    bool isRyUnlocked() const { return isUnlocked(true, 1); }
    bool isRzUnlocked() const { return isUnlocked(true, 2); }
    bool hasUnlockedTranslation() const;
    bool hasUnlockedRotation() const;

    // Append the ids, DOF by DOF in chain order; out is not emptied, repeats stay.
    void getSysVarIds(BtDArray<int>& out) const;
    void getTranslationSysVarIds(BtDArray<int>& out) const;
    void getRotationSysVarIds(BtDArray<int>& out) const;
    void getTransformsUsingSysVar(BtList<const BaUnlockedTransform*>& out, int id) const;
    bool usesSysVar(int id) const;

private:
    BaSimpleTransform* simpleTransform(int type, int axis) const;
    BaTranslation* translation(int axis) const {
        return dynamic_cast<BaTranslation*>(simpleTransform(BaTranslationType, axis));
    }
    BaRotation* rotation(int axis) const { return dynamic_cast<BaRotation*>(simpleTransform(BaRotationType, axis)); }
    static int simpleId(const BaSimpleTransform* t) { return t ? t->sysVarId : 0; }
    bool isUnlocked(bool rotation, int axis) const;
    void insertAt(int position, BaUnlockedTransform* dof);
};

// The chain applied to the identity at the frame; the rotation part as a quaternion.
void BaBodyMapRotation(const BaUnlockedTransformList& chain, BtQuaternion& out, const BaFrame& frame);
