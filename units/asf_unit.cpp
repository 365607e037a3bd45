#include "units/asf_unit.h"

#include <charconv>
#include <cmath>
#include <ostream>

namespace {

const char* const kMassNames[] = {"mg", "g", "kg"};
const char* const kLengthNames[] = {"mm", "cm", "m", "in", "ft", "yd"};
const char* const kAngleNames[] = {"deg", "rad"};

template <int N>
const char* nameOf(const char* const (&names)[N], int code) {
    return code >= 1 && code <= N ? names[code - 1] : nullptr;
}

}  // namespace

const char* BaASFMassUnitName(int code) {
    return nameOf(kMassNames, code);
}
const char* BaASFLengthUnitName(int code) {
    return nameOf(kLengthNames, code);
}
const char* BaASFAngleUnitName(int code) {
    return nameOf(kAngleNames, code);
}

float BaASFUnit::scale() const {
    return multiply ? factor : 1.0f / factor;
}

// The operations follow the stored files' own arithmetic step by step (the millimetre
// cases go through centimetres), so converted values match to the last bit.
float BaASFUnit::toInches(float value) const {
    float w = value * scale();
    switch (code) {
        case 1:
            return w / 10.0f / 2.54f;
        case 2:
            return w / 2.54f;
        case 3:
            return w / 0.0254f;
        case 4:
            return w;
        case 5:
            return w * 12.0f;
        case 6:
            return w * 36.0f;
        default:
            return 0.0f;
    }
}

float BaASFUnit::fromInches(float value) const {
    float w = value / scale();
    switch (code) {
        case 1:
            return w * 2.54f * 10.0f;
        case 2:
            return w * 2.54f;
        case 3:
            return w * 0.0254f;
        case 4:
            return w;
        case 5:
            return w / 12.0f;
        case 6:
            return w / 36.0f;
        default:
            return 0.0f;
    }
}

float BaASFUnit::toKilograms(float value) const {
    float w = value * scale();
    switch (code) {
        case 1:
            return w / 1000000.0f;
        case 2:
            return w / 1000.0f;
        case 3:
            return w;
        default:
            return 0.0f;
    }
}

float BaASFUnit::fromKilograms(float value) const {
    float w = value / scale();
    switch (code) {
        case 1:
            return w * 1000000.0f;
        case 2:
            return w * 1000.0f;
        case 3:
            return w;
        default:
            return 0.0f;
    }
}

void BaASFWriteFactorText(std::ostream& out, float factor) {
    // Six significant digits as a rule; more, up to the nine that always suffice for a
    // float, when six would not read back as the same value.
    char buf[64];
    for (int p = 6; p <= 9; ++p) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(factor), std::chars_format::general, p);
        float back = 0;
        auto q = std::from_chars(buf, r.ptr, back, std::chars_format::general);
        if ((q.ec == std::errc() && q.ptr == r.ptr && back == factor) || p == 9) {
            out.write(buf, r.ptr - buf);
            return;
        }
    }
}

void BaASFUnit::writeFactor(std::ostream& out) const {
    // A plain unit has no factor; "/1" is written, since without it the unit would read
    // back as multiplying.
    if (factor == 1.0f && multiply) return;
    // The reader takes only a finite factor above 0 (not -0, not NaN): anything else fails
    // the stream before a character is written.
    if (!std::isfinite(factor) || !(factor > 0)) {
        out.setstate(std::ios_base::failbit);
        return;
    }
    out << (multiply ? '*' : '/');
    BaASFWriteFactorText(out, factor);
}

namespace {

void writeUnitLine(std::ostream& out, const BaASFUnit& unit, const char* label, const char* name) {
    const bool factorReadsBack = (unit.factor == 1.0f && unit.multiply) ||
                                 (std::isfinite(unit.factor) && unit.factor > 0);
    if (!factorReadsBack) {
        out.setstate(std::ios_base::failbit);
        return;
    }
    out << label << ' ';
    if (name) out << name;
    unit.writeFactor(out);
}

}  // namespace

void BaASFUnit::writeMass(std::ostream& out) const {
    writeUnitLine(out, *this, "mass", BaASFMassUnitName(code));
}

void BaASFUnit::writeAngle(std::ostream& out) const {
    writeUnitLine(out, *this, "angle", BaASFAngleUnitName(code));
}

void BaASFUnit::writeLength(std::ostream& out, const char* label) const {
    writeUnitLine(out, *this, label ? label : "length", BaASFLengthUnitName(code));
}

BaAMCEffectiveUnits::BaAMCEffectiveUnits(const BaASFUnits& skeleton, const BaASFUnits& header)
    : length(header.length.code != 0 ? header.length : skeleton.length),
      angle(header.angle.code != 0 ? header.angle : skeleton.angle),
      mass(header.mass.code != 0 ? header.mass : skeleton.mass) {}

BtStr BaASFFormatLengthUnit(const BaASFUnit& unit) {
    return BtStr(BaASFLengthUnitName(unit.code));
}

int BaASFParseLengthUnit(const BtStr& text) {
    if (text.isNull()) return 0;
    for (int i = 0; i < 6; ++i)
        if (text == kLengthNames[i]) return i + 1;
    return 0;
}
