// The degrees of freedom of a body: BaUnlockedTransform with its simple kinds
// (BaTranslation, BaRotation) and combination kinds (BaCombTranslation, BaCombRotation),
// the factories, the DOF numbering and names, and the per-DOF view under held variables.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "mapping/sys_var_comb.h"
#include "toolkit/array.h"
#include "toolkit/str.h"

class BaFrame;
class BtCoordSystem;
class BaSimpleTransform;
struct BaHeldSysVars;

// Kind codes (`type`).
enum {
    BaTranslationType = 0,
    BaCombTranslationType = 1,
    BaRotationType = 2,
    BaCombRotationType = 3,
};

// DOF indices 1 tx, 2 ty, 3 tz, 4 rx, 5 ry, 6 rz; axes 0 X, 1 Y, 2 Z; order codes 0 rx,
// 1 ry, 2 rz, 3 tx, 4 ty, 5 tz. System-variable id 0 means no variable (locked).
class BaUnlockedTransform {
public:
    int type;
    int axis;

    BaUnlockedTransform(int type, int axis) : type(type), axis(axis) {}
    BaUnlockedTransform(const BaUnlockedTransform&) = default;
    virtual ~BaUnlockedTransform() = default;

    // Multiplies the DOF's elementary matrix at the frame onto the front of cs.
    virtual void applyTo(const BaFrame& frame, BtCoordSystem& cs) const = 0;
    virtual float getValue(const BaFrame& frame) const = 0;
    // Changes the frame's values so that the DOF takes the value.
    virtual void setValue(BaFrame& frame, float value) = 0;
    virtual void print(std::ostream& os) const = 0;
    // The base compares kind code and axis.
    virtual bool equals(const BaUnlockedTransform& other) const;

    // A new copy of the same kind; null for a kind code outside 0 to 3.
    BaUnlockedTransform* clone() const;

    bool isSimple() const { return type == BaTranslationType || type == BaRotationType; }
    bool isCombination() const { return type == BaCombTranslationType || type == BaCombRotationType; }
    bool isTranslation() const { return type == BaTranslationType || type == BaCombTranslationType; }
    bool isRotation() const { return type == BaRotationType || type == BaCombRotationType; }
    // A combination, or a simple DOF whose id is not 0 (a negative id counts as unlocked).
    bool isUnlocked() const;

    int dofIndex() const;
    int orderCode() const;
    // The variable ids: one for a simple DOF with an id above 0, none for a locked one,
    // the term ids of a combination (repeats kept).
    BtDArray<int> sysVarIds() const;
    // Whether id is among sysVarIds(): never for a simple DOF on 0 or a negative id.
    bool usesSysVar(int id) const;
    // Sets the id of a simple DOF; a combination stays unchanged.
    void setSysVarId(int id);
    // The id of a simple DOF; 0 for a combination.
    int simpleSysVarId() const;

    BtStr typeName(bool abbreviated) const;
    BtStr axisName(bool abbreviated) const;

    // The combination part of a combination DOF; null for the simple kinds.
    BaSysVarComb* sysVarComb();
    const BaSysVarComb* sysVarComb() const;
    // The simple DOF; null for the combination kinds. Both parts are found by the object's
    // class as well as its code: `type` is a public field, and a code edited by hand must not
    // make a walk read fields the object does not have.
    BaSimpleTransform* simplePart();
    const BaSimpleTransform* simplePart() const;

    // Replaces every variable id v by map(v) (ids the map leaves alone it returns as given).
    template <class Map>
    void mapSysVarIds(Map&& map);
};

// A simple DOF: driven by one variable, or locked when `sysVarId` is 0.
class BaSimpleTransform : public BaUnlockedTransform {
public:
    int sysVarId;

    BaSimpleTransform(int type, int axis, int sysVarId) : BaUnlockedTransform(type, axis), sysVarId(sysVarId) {}
    // The variable's value; 0 when the id lies outside the frame's values.
    float getValue(const BaFrame& frame) const override;
    // Stores the value; nothing when the id lies outside the frame's values.
    void setValue(BaFrame& frame, float value) override;
    bool equals(const BaUnlockedTransform& other) const override;
};

class BaTranslation : public BaSimpleTransform {
public:
    explicit BaTranslation(int axis) : BaSimpleTransform(BaTranslationType, axis, 0) {}
    BaTranslation(int axis, int sysVarId) : BaSimpleTransform(BaTranslationType, axis, sysVarId) {}
    BaTranslation(const BaTranslation&) = default;
    void applyTo(const BaFrame& frame, BtCoordSystem& cs) const override;
    void print(std::ostream& os) const override;
};

class BaRotation : public BaSimpleTransform {
public:
    BaRotation(int axis, int sysVarId) : BaSimpleTransform(BaRotationType, axis, sysVarId) {}
    BaRotation(const BaRotation&) = default;
    void applyTo(const BaFrame& frame, BtCoordSystem& cs) const override;
    void print(std::ostream& os) const override;
};

// A combination DOF: never locked; with no terms its value is its constant.
class BaCombTransform : public BaUnlockedTransform, public BaSysVarComb {
public:
    BaCombTransform(int type, int axis, const BtArray<float>& coefficients, const BtArray<int>& sysVarIds,
                    float constant)
        : BaUnlockedTransform(type, axis), BaSysVarComb(coefficients, sysVarIds, constant) {}
    float getValue(const BaFrame& frame) const override { return BaSysVarComb::getValue(frame); }
    void setValue(BaFrame& frame, float value) override { BaSysVarComb::setValue(frame, value); }
    bool equals(const BaUnlockedTransform& other) const override;
};

class BaCombTranslation : public BaCombTransform {
public:
    BaCombTranslation(int axis, const BtArray<float>& coefficients, const BtArray<int>& sysVarIds, float constant)
        : BaCombTransform(BaCombTranslationType, axis, coefficients, sysVarIds, constant) {}
    BaCombTranslation(const BaCombTranslation&) = default;
    void applyTo(const BaFrame& frame, BtCoordSystem& cs) const override;
    void print(std::ostream& os) const override;
};

class BaCombRotation : public BaCombTransform {
public:
    BaCombRotation(int axis, const BtArray<float>& coefficients, const BtArray<int>& sysVarIds, float constant)
        : BaCombTransform(BaCombRotationType, axis, coefficients, sysVarIds, constant) {}
    BaCombRotation(const BaCombRotation&) = default;
    void applyTo(const BaFrame& frame, BtCoordSystem& cs) const override;
    void print(std::ostream& os) const override;
};

template <class Map>
void BaUnlockedTransform::mapSysVarIds(Map&& map) {
    if (BaSimpleTransform* s = simplePart()) {
        s->sysVarId = map(s->sysVarId);
    } else if (BaSysVarComb* comb = sysVarComb()) {
        for (int i = 0; i < comb->sysVarIds.count; ++i) comb->sysVarIds.data[i] = map(comb->sysVarIds.data[i]);
    }
}

// DOF index 1 to 6 into axis (0 to 2) and kind (1 translation, 2 rotation); other indices
// leave both untouched.
void BaSplitDofIndex(int dofIndex, int& axis, int& kind);
// A new simple DOF of the index on the variable; null for an index outside 1 to 6.
BaUnlockedTransform* BaMakeTransform(int dofIndex, int sysVarId);
// A new combination DOF of the index; null for an index outside 1 to 6. The ids come
// before the coefficients here, unlike in the constructors.
BaUnlockedTransform* BaMakeCombTransform(int dofIndex, const BtArray<int>& sysVarIds,
                                         const BtArray<float>& coefficients, float constant);

// The X, Y or Z operation of BtCoordSystem by axis 0, 1, 2; nothing for another axis.
void BaTranslateAlongAxis(BtCoordSystem& cs, int axis, float distance);
void BaRotateAboutAxis(BtCoordSystem& cs, int axis, float angle);

// "Translation", "Combination Translation", "Rotation", "Combination Rotation" (or "T",
// "CT", "R", "CR"); the null string for another code.
BtStr BaUnlockedTransformTypeName(int type, bool abbreviated);
// "tx" ... "rz" for 1 to 6; the null string otherwise.
BtStr BaDofName(int dofIndex);
// 1 to 6 for "tx" ... "rz" in any case; -1 for anything else.
int BaDofIndexFromName(const BtStr& name);

// One DOF seen through the held variables of an animation mapping; built on the stack.
class BaReadOnlyTransformWrapper {
public:
    static constexpr uint64_t kLiveTag = 0xFDCA9;

    uint64_t tag = kLiveTag;
    const BaUnlockedTransform* transform;
    const BaHeldSysVars* held;  // may be null

    BaReadOnlyTransformWrapper(const BaUnlockedTransform* transform, const BaHeldSysVars* held)
        : transform(transform), held(held) {}
    BaReadOnlyTransformWrapper(const BaReadOnlyTransformWrapper&) = default;
    BaReadOnlyTransformWrapper& operator=(const BaReadOnlyTransformWrapper&) = default;
    ~BaReadOnlyTransformWrapper() { tag = 0; }

    bool isHeld(int id) const;
    // A simple DOF on a held variable counts as the combination kind of its family.
    int effectiveType() const;
    // True with the id for a simple DOF on an unheld variable above 0.
    bool getSimpleSysVarId(int& id) const;
    BtStr typeName(bool abbreviated) const;
    BtDArray<int> getUnheldSysVarIds() const;
    // Appends the unheld ids to out (for callers that gather over a chain).
    void appendUnheldSysVarIds(BtDArray<int>& out) const;
    bool usesUnheldSysVar(int id) const;
};
