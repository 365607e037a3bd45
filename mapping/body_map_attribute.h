// BaBodyMapAttribute: a named value of a body map, kept in a system variable or, without
// one, in the frame's tag "body<id>.<name>".
#pragma once

#include "toolkit/str.h"

class BaFrame;

class BaBodyMapAttribute {
public:
    // Codes 1 to 4 are the numeric kinds; integer and boolean change how a value is stored
    // in a system variable.
    enum Type_t { NoType = 0, FloatType = 1, DoubleType = 2, IntegerType = 3, BooleanType = 4 };

    BtStr name;
    int sysVarId = 0;  // 1 or more: the value lives in that variable
    int type = NoType;

    BaBodyMapAttribute() = default;
    BaBodyMapAttribute(const BtStr& name, int sysVarId, int type) : name(name), sysVarId(sysVarId), type(type) {}

    // Names compare case-sensitively (two null names are equal).
    bool operator==(const BaBodyMapAttribute& other) const {
        return name == other.name && sysVarId == other.sysVarId && type == other.type;
    }
    bool operator!=(const BaBodyMapAttribute& other) const { return !(*this == other); }

    bool isNumeric() const { return type >= 1 && type <= 4; }
    // "body%d.%s"
    BtStr tagName(int bodyId) const;
    // From the variable when it lies within the frame's values, else from the tag (false
    // without tag or when its text is not a finite number).
    bool getValue(double& out, int bodyId, const BaFrame& frame) const;
    // Into the variable (integers rounded, booleans 0 or 1, both clamped, NaN as 0) when it
    // lies within the frame's values, else as text into the tag.
    void setValue(BaFrame& frame, int bodyId, double value) const;
};
