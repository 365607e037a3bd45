// Mass, length and angle units of skeleton and motion files: the unit record, its
// conversions to inches and kilograms, the writers of unit lines and the length-unit names.
#pragma once

#include <iosfwd>

#include "toolkit/str.h"

class BaASFSkeleton;
class BaAMCHeader;

// One unit with its scale factor. A file value times scale() is a value in the named unit.
struct BaASFUnit {
    float factor = 1.0f;
    bool multiply = true;  // true: values are multiplied by factor ("*"); false: divided ("/")
    int code = 0;          // the named unit, 1 upwards in its kind's column; 0: none given

    // factor when multiply is set, 1 / factor otherwise.
    float scale() const;

    // Conversions in single precision. A code outside the kind's column gives 0.0, so a
    // caller's slip shows as a zero length rather than ending the process.
    float toInches(float value) const;
    float fromInches(float value) const;
    float toKilograms(float value) const;
    float fromKilograms(float value) const;

    // Writers of unit line texts, without indent or line end. A code outside the column
    // writes no unit name.
    void writeFactor(std::ostream& out) const;  // nothing for a plain unit (multiplying by 1)
    void writeMass(std::ostream& out) const;
    void writeAngle(std::ostream& out) const;
    // label followed by a blank ("length " when label is null), the name, the factor.
    void writeLength(std::ostream& out, const char* label = nullptr) const;

    bool operator==(const BaASFUnit& other) const = default;
};

// The units a skeleton or a motion header carries.
struct BaASFUnits {
    BaASFUnit mass;
    BaASFUnit length;
    BaASFUnit angle;

    bool operator==(const BaASFUnits& other) const = default;
};

// The units in which a motion's values are read: per kind the motion header's own unit
// when it names one, else the reference skeleton's. Note the field order.
struct BaAMCEffectiveUnits {
    BaASFUnit length;
    BaASFUnit angle;
    BaASFUnit mass;

    BaAMCEffectiveUnits() = default;
    // Each unit is taken whole from the header when its code is not 0, else from the
    // skeleton.
    BaAMCEffectiveUnits(const BaASFUnits& skeleton, const BaASFUnits& header);
    // The same from a skeleton and a motion header; defined with the header in the
    // asfamc library, so that this library needs neither.
    BaAMCEffectiveUnits(const BaASFSkeleton& skeleton, const BaAMCHeader& header);

    bool operator==(const BaAMCEffectiveUnits& other) const = default;
};

// "mm", "cm", "m", "in", "ft", "yd" for codes 1 to 6; the null string for any other code.
BtStr BaASFFormatLengthUnit(const BaASFUnit& unit);
// The length code of one of those names, compared exactly; 0 for any other text.
int BaASFParseLengthUnit(const BtStr& text);
// A unit factor: six significant digits, or the fewest more that read back as the same float.
void BaASFWriteFactorText(std::ostream& out, float factor);
// The same names for the mass ("mg", "g", "kg") and angle ("deg", "rad") columns; null
// pointers outside them. The :units readers match these without regard to case.
const char* BaASFMassUnitName(int code);
const char* BaASFLengthUnitName(int code);
const char* BaASFAngleUnitName(int code);
