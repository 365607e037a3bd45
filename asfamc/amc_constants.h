// Typed values of AMC motions: the header's named constants (BaAMCConstant and its string
// and number kinds) and the channel values of samples (BaAMCChannelValue).
#pragma once

#include <iosfwd>
#include <set>

#include "toolkit/str.h"

// A named constant of a :const or :const-override section. A null `bone` makes it a
// constant of the whole motion. Holders own constants and copy them with clone().
class BaAMCConstant {
public:
    virtual ~BaAMCConstant() = default;
    virtual bool isFloat() const { return false; }
    virtual bool isString() const { return false; }
    // A new copy of the same kind, owned by the caller.
    virtual BaAMCConstant* clone() const = 0;

    BtStr name;
    BtStr bone;

protected:
    BaAMCConstant() = default;
    BaAMCConstant(const BaAMCConstant&) = default;
    BaAMCConstant& operator=(const BaAMCConstant&) = default;
};

class BaAMCStrConstant : public BaAMCConstant {
public:
    BaAMCStrConstant() = default;
    BaAMCStrConstant(const BtStr& n, const BtStr& b, const BtStr& v) : value(v) {
        name = n;
        bone = b;
    }
    bool isString() const override { return true; }
    BaAMCConstant* clone() const override { return new BaAMCStrConstant(*this); }

    BtStr value;
};

class BaAMCFloatConstant : public BaAMCConstant {
public:
    BaAMCFloatConstant() = default;
    BaAMCFloatConstant(const BtStr& n, const BtStr& b, float v) : value(v) {
        name = n;
        bone = b;
    }
    bool isFloat() const override { return true; }
    BaAMCConstant* clone() const override { return new BaAMCFloatConstant(*this); }

    float value = 0;
};

// One channel value of a DOF group. Every number is held as a double; `type` says how it
// is meant and written. An unknown value is written "unknown" whatever its type.
class BaAMCChannelValue {
public:
    enum Type : int32_t { Float = 0, Double = 1, Int = 2, Bool = 3, String = 4, Word = 5 };

    // Not virtual: nothing derives from a value, and a motion holds millions of them.
    ~BaAMCChannelValue() = default;

    // The value's text for messages. A non-finite Float or Double posts an error on the
    // global list and writes nothing. Strings are written between quotes as they are.
    void write(std::ostream& out) const;
    // A Double or Float that is infinite or NaN (a Float as the float it is written as).
    bool isNonFinite() const;

    bool operator==(const BaAMCChannelValue& o) const {
        return name == o.name && type == o.type && unknown == o.unknown && text == o.text &&
               (value == o.value || (value != value && o.value != o.value));
    }

    BtStr name;  // the channel's name; set only in by-channel data
    Type type = Double;
    bool unknown = false;
    BtStr text;  // String and Word
    double value = 0.0;
};

// An Int value's whole number: rounded half up from the double. The fraction is taken from
// floor(value) rather than added to the value, whose sum would round away the last digit of
// a large whole number (and carry 0.49999999999999994 up to 1).
double BaAMCRoundInt(double value);

// One warning naming every root and bone of `names` (in the set's order) that lacks
// expected values of the type `typeName`.
void BaAMCWarnMissingValues(const std::set<BtStr>& names, const char* typeName);
