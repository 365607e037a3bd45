// The DOF kinds: applying, values, comparison, cloning, ids, names and the held-variable
// view.
#include "mapping/unlocked_transform.h"

#include <ostream>
#include <typeinfo>

#include "mapping/held_sys_vars.h"
#include "toolkit/matrix.h"
#include "toolkit/plane_clipper.h"

// ---------------------------------------------------------------------------------------
// BaUnlockedTransform

bool BaUnlockedTransform::equals(const BaUnlockedTransform& other) const {
    // Subclasses add their variable checks on top of this kind-and-axis test.
    return type == other.type && axis == other.axis;
}

BaUnlockedTransform* BaUnlockedTransform::clone() const {
    // An object whose code is out of range gets no clone, whatever its class.
    if (type < BaTranslationType || type > BaCombRotationType) return nullptr;
    // Copied as the class the object is: `type` is a public field, and an object copied as a
    // class it is not would be read past its end.
    if (const auto* t = dynamic_cast<const BaTranslation*>(this)) return new BaTranslation(*t);
    if (const auto* r = dynamic_cast<const BaRotation*>(this)) return new BaRotation(*r);
    if (const auto* t = dynamic_cast<const BaCombTranslation*>(this)) return new BaCombTranslation(*t);
    if (const auto* r = dynamic_cast<const BaCombRotation*>(this)) return new BaCombRotation(*r);
    // A subclass of one of the four kinds is copied as that kind. Any other class gives null.
    return nullptr;
}

// The class test runs for every DOF of every interpolated frame: the system's own classes are
// recognised by their type alone, and only another subclass takes the full cast.
const BaSimpleTransform* BaUnlockedTransform::simplePart() const {
    // When the code says simple but the object's class is not a BaSimpleTransform, dynamic_cast
    // yields null here rather than a wrong pointer.
    if (!isSimple()) return nullptr;
    const std::type_info& cls = typeid(*this);
    if (cls == typeid(BaTranslation) || cls == typeid(BaRotation)) return static_cast<const BaSimpleTransform*>(this);
    return dynamic_cast<const BaSimpleTransform*>(this);
}

BaSimpleTransform* BaUnlockedTransform::simplePart() {
    // The const_cast is sound because this object itself is not const.
    return const_cast<BaSimpleTransform*>(static_cast<const BaUnlockedTransform*>(this)->simplePart());
}

bool BaUnlockedTransform::isUnlocked() const {
    if (isCombination()) return true;
    const BaSimpleTransform* simple = simplePart();
    // A negative id counts as unlocked. A simple code on an object of another class gives false.
    return simple && simple->sysVarId != 0;
}

int BaUnlockedTransform::dofIndex() const {
    // Any axis other than 1 or 2 is treated as X. For example, a rotation about axis 2 gives 4 + 2
    // = 6 (rz), and a translation on axis 7 gives 1 (tx).
    int a = (axis == 1 || axis == 2) ? axis : 0;
    return isRotation() ? 4 + a : 1 + a;
}

int BaUnlockedTransform::orderCode() const {
    // Rotations take codes 0 to 2 and translations 3 to 5: a translation on Y gives 3 + 1 = 4. An
    // invalid axis gives 3 (tx) for either kind.
    if (axis < 0 || axis > 2) return 3;
    return isRotation() ? axis : 3 + axis;
}

BtDArray<int> BaUnlockedTransform::sysVarIds() const {
    BtDArray<int> ids;
    if (const BaSimpleTransform* simple = simplePart()) {
        if (simple->sysVarId > 0) ids.append(simple->sysVarId);
    } else if (const BaSysVarComb* comb = sysVarComb()) {
        // Walks termCount() terms and keeps repeats, so an id can appear more than once.
        for (int i = 0; i < comb->termCount(); ++i) ids.append(comb->sysVarIds.data[i]);
    }
    return ids;
}

bool BaUnlockedTransform::usesSysVar(int id) const {
    if (const BaSimpleTransform* simple = simplePart()) {
        // Only an id above 0 is a variable: a DOF on 0 or a negative id has no ids.
        return simple->sysVarId > 0 && simple->sysVarId == id;
    }
    // Unlike the simple case, a term on 0 or a negative id still matches here.
    if (const BaSysVarComb* comb = sysVarComb()) {
        for (int i = 0; i < comb->termCount(); ++i)
            if (comb->sysVarIds.data[i] == id) return true;
    }
    return false;
}

void BaUnlockedTransform::setSysVarId(int id) {
    // Nothing happens when the DOF has no simple part.
    if (BaSimpleTransform* simple = simplePart()) simple->sysVarId = id;
}

int BaUnlockedTransform::simpleSysVarId() const {
    const BaSimpleTransform* simple = simplePart();
    return simple ? simple->sysVarId : 0;
}

BtStr BaUnlockedTransform::typeName(bool abbreviated) const {
    // The name follows the kind code, not the object's class.
    return BaUnlockedTransformTypeName(type, abbreviated);
}

BtStr BaUnlockedTransform::axisName(bool abbreviated) const {
    // An axis outside 0 to 2 gives an empty letter, so the full name is "Axis" alone. For axis 1
    // the full name is "YAxis".
    const char* letter = axis == 0 ? "X" : axis == 1 ? "Y" : axis == 2 ? "Z" : "";
    BtStr name(letter);
    if (!abbreviated) name.append("Axis");
    return name;
}

BaSysVarComb* BaUnlockedTransform::sysVarComb() {
    return const_cast<BaSysVarComb*>(static_cast<const BaUnlockedTransform*>(this)->sysVarComb());
}

const BaSysVarComb* BaUnlockedTransform::sysVarComb() const {
    if (!isCombination()) return nullptr;
    const std::type_info& cls = typeid(*this);
    if (cls == typeid(BaCombTranslation) || cls == typeid(BaCombRotation))
        return static_cast<const BaCombTransform*>(this);
    return dynamic_cast<const BaCombTransform*>(this);
}

// ---------------------------------------------------------------------------------------
// The kinds

float BaSimpleTransform::getValue(const BaFrame& frame) const {
    return BaFrameSysVarValue(frame, sysVarId);
}

void BaSimpleTransform::setValue(BaFrame& frame, float value) {
    BaFrameSetSysVarValue(frame, sysVarId, value);
}

bool BaSimpleTransform::equals(const BaUnlockedTransform& other) const {
    // The other DOF must have a simple part; the base test already compares kind and axis.
    const BaSimpleTransform* simple = other.simplePart();
    return BaUnlockedTransform::equals(other) && simple && simple->sysVarId == sysVarId;
}

bool BaCombTransform::equals(const BaUnlockedTransform& other) const {
    const BaSysVarComb* comb = other.sysVarComb();
    // The cast of *this selects BaSysVarComb's operator== for comparing the two combination parts.
    return BaUnlockedTransform::equals(other) && comb && static_cast<const BaSysVarComb&>(*this) == *comb;
}

void BaTranslation::applyTo(const BaFrame& frame, BtCoordSystem& cs) const {
    // A locked DOF leaves cs unchanged and reads no value. A negative id is still applied.
    if (sysVarId == 0) return;
    BaTranslateAlongAxis(cs, axis, getValue(frame));
}

void BaRotation::applyTo(const BaFrame& frame, BtCoordSystem& cs) const {
    if (sysVarId == 0) return;
    BaRotateAboutAxis(cs, axis, getValue(frame));
}

void BaCombTranslation::applyTo(const BaFrame& frame, BtCoordSystem& cs) const {
    // A combination always applies; with no terms it moves by its constant.
    BaTranslateAlongAxis(cs, axis, getValue(frame));
}

void BaCombRotation::applyTo(const BaFrame& frame, BtCoordSystem& cs) const {
    BaRotateAboutAxis(cs, axis, getValue(frame));
}

void BaTranslation::print(std::ostream& os) const {
    // Prints the kind word, the axis through the BtAxis stream operator, then the id, separated by
    // two blanks.
    os << "Translation  " << static_cast<BtAxis>(axis) << "  " << sysVarId;
}

void BaRotation::print(std::ostream& os) const {
    os << "Rotation  " << static_cast<BtAxis>(axis) << "  " << sysVarId;
}

void BaCombTranslation::print(std::ostream& os) const {
    // A header line, then the combination's own text on the lines after it.
    os << "CombTranslation  " << static_cast<BtAxis>(axis) << "  " << '\n' << std::flush;
    BaSysVarComb::print(os);
}

void BaCombRotation::print(std::ostream& os) const {
    os << "CombRotation  " << static_cast<BtAxis>(axis) << "  " << '\n' << std::flush;
    BaSysVarComb::print(os);
}

// ---------------------------------------------------------------------------------------
// Factories, helpers and names

void BaSplitDofIndex(int dofIndex, int& axis, int& kind) {
    // Callers must preset axis and kind, because an invalid index writes neither.
    if (dofIndex < 1 || dofIndex > 6) return;
    // For example, index 5 gives axis (5 - 1) % 3 = 1 and kind 2, that is ry.
    axis = (dofIndex - 1) % 3;
    kind = dofIndex <= 3 ? 1 : 2;
}

BaUnlockedTransform* BaMakeTransform(int dofIndex, int sysVarId) {
    // kind starts at 0, so an invalid index matches neither branch and yields null.
    int axis = 0, kind = 0;
    BaSplitDofIndex(dofIndex, axis, kind);
    if (kind == 1) return new BaTranslation(axis, sysVarId);
    if (kind == 2) return new BaRotation(axis, sysVarId);
    return nullptr;
}

BaUnlockedTransform* BaMakeCombTransform(int dofIndex, const BtArray<int>& sysVarIds,
                                         const BtArray<float>& coefficients, float constant) {
    int axis = 0, kind = 0;
    BaSplitDofIndex(dofIndex, axis, kind);
    // The arguments are passed in the constructor's order, coefficients before ids.
    if (kind == 1) return new BaCombTranslation(axis, coefficients, sysVarIds, constant);
    if (kind == 2) return new BaCombRotation(axis, coefficients, sysVarIds, constant);
    return nullptr;
}

void BaTranslateAlongAxis(BtCoordSystem& cs, int axis, float distance) {
    switch (axis) {
        case 0:
            cs.translateLocalX(distance);
            break;
        case 1:
            cs.translateLocalY(distance);
            break;
        case 2:
            cs.translateLocalZ(distance);
            break;
        default:
            break;
    }
}

void BaRotateAboutAxis(BtCoordSystem& cs, int axis, float angle) {
    switch (axis) {
        case 0:
            cs.rotateLocalX(angle);
            break;
        case 1:
            cs.rotateLocalY(angle);
            break;
        case 2:
            cs.rotateLocalZ(angle);
            break;
        default:
            break;
    }
}

BtStr BaUnlockedTransformTypeName(int type, bool abbreviated) {
    // Both tables are indexed by kind code: 0 T, 1 CT, 2 R, 3 CR.
    static const char* const kNames[4] = {"Translation", "Combination Translation", "Rotation", "Combination Rotation"};
    static const char* const kShort[4] = {"T", "CT", "R", "CR"};
    if (type < 0 || type > 3) return BtStr();
    return BtStr(abbreviated ? kShort[type] : kNames[type]);
}

namespace {
// Indexed by DOF index minus 1.
const char* const kDofNames[6] = {"tx", "ty", "tz", "rx", "ry", "rz"};
}

BtStr BaDofName(int dofIndex) {
    if (dofIndex < 1 || dofIndex > 6) return BtStr();
    return BtStr(kDofNames[dofIndex - 1]);
}

int BaDofIndexFromName(const BtStr& name) {
    // Matching ignores case, and the first match wins.
    for (int i = 0; i < 6; ++i)
        if (name.compareNoCase(kDofNames[i]) == 0) return i + 1;
    return -1;
}

// ---------------------------------------------------------------------------------------
// BaReadOnlyTransformWrapper

bool BaReadOnlyTransformWrapper::isHeld(int id) const {
    return BaIsHeld(held, id);
}

int BaReadOnlyTransformWrapper::effectiveType() const {
    int t = transform->type;
    if (transform->isSimple()) {
        int id = transform->simpleSysVarId();
        // Adding 1 turns a translation (0) into a combination translation (1) and a rotation (2)
        // into a combination rotation (3). Ids of 0 or below never count as held.
        if (id > 0 && isHeld(id)) return t + 1;
    }
    return t;
}

bool BaReadOnlyTransformWrapper::getSimpleSysVarId(int& id) const {
    if (!transform->isSimple()) return false;
    int own = transform->simpleSysVarId();
    // False for a combination, for a locked or negative id, and for a held id.
    if (own <= 0 || isHeld(own)) return false;
    id = own;
    return true;
}

BtStr BaReadOnlyTransformWrapper::typeName(bool abbreviated) const {
    return BaUnlockedTransformTypeName(effectiveType(), abbreviated);
}

void BaReadOnlyTransformWrapper::appendUnheldSysVarIds(BtDArray<int>& out) const {
    if (transform->isSimple()) {
        int id = transform->simpleSysVarId();
        // A simple DOF on a held id adds nothing. A combination instead filters its terms one by
        // one and keeps repeats.
        if (id > 0 && !isHeld(id)) out.append(id);
    } else if (const BaSysVarComb* comb = transform->sysVarComb()) {
        // Gathered apart: the output may be the very ids being read.
        BtDArray<int> ids;
        for (int i = 0; i < comb->termCount(); ++i)
            if (!isHeld(comb->sysVarIds.data[i])) ids.append(comb->sysVarIds.data[i]);
        for (int i = 0; i < ids.count; ++i) out.append(ids.data[i]);
    }
}

BtDArray<int> BaReadOnlyTransformWrapper::getUnheldSysVarIds() const {
    BtDArray<int> ids;
    appendUnheldSysVarIds(ids);
    return ids;
}

bool BaReadOnlyTransformWrapper::usesUnheldSysVar(int id) const {
    // The id > 0 test keeps a locked simple DOF from matching id 0.
    if (transform->isSimple()) return id > 0 && transform->simpleSysVarId() == id && !isHeld(id);
    // For a combination, any term id can match, including 0 or a negative one, as long as it is
    // not held.
    return transform->usesSysVar(id) && !isHeld(id);
}
