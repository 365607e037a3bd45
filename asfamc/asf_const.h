// Named constants (BaASFConst and its kinds) and attribute names (BaASFAttr) of ASF roots
// and bones.
#pragma once

#include <cfloat>
#include <memory>
#include <vector>

#include "toolkit/list.h"
#include "toolkit/str.h"

// A named constant; the kinds below hold its value.
class BaASFConst {
public:
    virtual ~BaASFConst() = default;
    // A new copy of the same kind, owned by the caller.
    virtual BaASFConst* clone() const = 0;
    // The kind tests. The isReservedKind tests ask for kinds that no constant is yet:
    // every kind of the family answers false to them.
    virtual bool isBoolean() const { return false; }
    virtual bool isReservedKind1() const { return false; }
    virtual bool isFloat() const { return false; }
    virtual bool isReservedKind2() const { return false; }
    virtual bool isString() const { return false; }
    virtual bool isReservedKind3() const { return false; }
    virtual bool isReservedKind4() const { return false; }

    BtStr name;
    bool mark = false;  // copied by clone; nothing else gives it a meaning
};

class BaASFBooleanConst : public BaASFConst {
public:
    BaASFConst* clone() const override;
    bool isBoolean() const override { return true; }
    bool value = false;
};

// The text between the quotes, backslashes and all, as read.
class BaASFStrConst : public BaASFConst {
public:
    BaASFConst* clone() const override;
    bool isString() const override { return true; }
    BtStr value;
};

// The base of the number kinds. Its four integers are copied by clone; nothing else gives
// them a meaning.
class BaASFRealConst : public BaASFConst {
public:
    int reserved1 = 2;
    int reserved2 = -1;
    int reserved3 = 0;
    int reserved4 = 0;
};

class BaASFFloatConst : public BaASFRealConst {
public:
    BaASFConst* clone() const override;
    bool isFloat() const override { return true; }
    float value = 0;
    // Copied by clone; nothing else gives them a meaning.
    float low = -FLT_MAX;
    float high = FLT_MAX;
};

// An attribute name.
class BaASFAttr {
public:
    virtual ~BaASFAttr() = default;
    BtStr name;
};

using BaASFConstList = std::vector<std::unique_ptr<BaASFConst>>;
using BaASFAttrList = std::vector<std::unique_ptr<BaASFAttr>>;

// `to` becomes a list of clones of `from`'s constants.
void BaASFCopyConstList(BaASFConstList& to, const BaASFConstList& from);
// The same for lists of pointers that own what they point to: `to`'s constants are
// deleted (last first), then clones of `from`'s appended (a null entry stays null).
void BaASFCopyConstList(BtList<BaASFConst*>& to, const BtList<BaASFConst*>& from);
// Appends to `to` a copy of each attribute of `from` (a null entry stays null).
void BaASFCopyAttrList(BaASFAttrList& to, const BaASFAttrList& from);
// The same for a list of pointers that owns what they point to; `to` is not emptied.
void BaASFCopyAttrList(BtList<BaASFAttr*>& to, const BtList<BaASFAttr*>& from);
