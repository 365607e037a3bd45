#include "modeldata/vertex_effect.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <istream>
#include <new>
#include <ostream>
#include <system_error>

#include "modeldata/object_pools.h"
#include "modeldata/v1_record_fields.h"
#include "modeldata/v1_write_check.h"
#include "toolkit/message_list.h"

// ---------------------------------------------------------------------------------------
// Number input and output of the v1 records.

namespace {

// A pending width pads the number with the stream's fill, as `out << value` would, when that
// fill is white space (the reader skips it); another fill would run into the digits, so the
// width is dropped then. Padding goes after the number when adjusted left, else before it (a
// sign kept apart from its digits would not be read back). The width is used up either way.
void writePadded(std::ostream& out, const char* text, std::ptrdiff_t length) {
    const std::streamsize width = out.width(0);
    const char fill = out.fill();
    const bool pad = width > length && std::isspace(static_cast<unsigned char>(fill));
    const bool left = (out.flags() & std::ios_base::adjustfield) == std::ios_base::left;
    if (pad && !left)
        for (std::streamsize i = length; i < width; ++i) out.put(fill);
    out.write(text, length);
    if (pad && left)
        for (std::streamsize i = length; i < width; ++i) out.put(fill);
}

}  // namespace

void BaWriteStreamInt(std::ostream& out, int value) {
    // Always decimal: the v1 reader reads decimal digits, so a stream left in hexadecimal or
    // octal would give a number it reads as another one or not at all.
    char text[16];
    auto r = std::to_chars(text, text + sizeof text, value);
    writePadded(out, text, r.ptr - text);
}

void BaWriteStreamFloat(std::ostream& out, float value) {
    const std::ios_base::fmtflags f = out.flags();
    const std::ios_base::fmtflags field = f & std::ios_base::floatfield;
    // The stream's notation and precision, in the forms the v1 reader reads back: always
    // with a decimal point whatever the locale, and hexadecimal floats (fixed and scientific
    // together) written as the shortest decimal that gives the same float. A precision above
    // 60 adds only digits that cannot matter (60 decimals hold every float to its last bit)
    // and would make texts longer than the reader takes. showpoint's trailing zeros are left
    // out; the value is the same.
    std::streamsize precision = out.precision();
    if (precision < 0) precision = 6;
    if (precision > 60) precision = 60;
    // The widest float in fixed notation has 39 digits before the point.
    char text[128];
    char* begin = text;
    if ((f & std::ios_base::showpos) && !std::signbit(value)) *begin++ = '+';
    std::to_chars_result r;
    if (field == (std::ios_base::fixed | std::ios_base::scientific)) {
        r = std::to_chars(begin, text + sizeof text, value);
    } else {
        std::chars_format format = std::chars_format::general;
        if (field == std::ios_base::fixed)
            format = std::chars_format::fixed;
        else if (field == std::ios_base::scientific)
            format = std::chars_format::scientific;
        r = std::to_chars(begin, text + sizeof text, static_cast<double>(value), format,
                          static_cast<int>(precision));
    }
    if (r.ec != std::errc()) {
        out.setstate(std::ios_base::failbit);
        return;
    }
    if (f & std::ios_base::uppercase)
        for (char* c = begin; c != r.ptr; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    writePadded(out, text, r.ptr - text);
}

int BaVertexEffectV1Code(int kind) {
    switch (kind) {
        case Ba_VertexEffect::Morph:
            return 1;
        case Ba_VertexEffect::Bulge:
            return 0;
        case Ba_VertexEffect::Flex:
            return 2;
        case Ba_VertexEffect::Flex2:
            return 3;
        default:
            return -1;
    }
}

namespace {

const char kSep[] = "   ";

void writeSepFloat(std::ostream& out, float v) {
    out.write(kSep, 3);
    BaWriteStreamFloat(out, v);
}

}  // namespace

// ---------------------------------------------------------------------------------------

Ba_VertexEffect::~Ba_VertexEffect() {
    tag = 0;
}

// The small effects take slots of their own size from the model data's shared pools
// (modeldata/object_pools.h: blocks of slots, reuse through a free list); under
// AddressSanitizer every effect comes from the global allocator, so that a leaked effect is
// reported on its own.
void* Ba_VertexEffect::operator new(std::size_t size) {
#if BA_OBJECT_POOLS
    if (size <= kPooledSize) return BaObjectPools().allocate(size);
#endif
    return ::operator new(size);
}

void Ba_VertexEffect::operator delete(void* p, [[maybe_unused]] std::size_t size) noexcept {
    if (!p) return;
#if BA_OBJECT_POOLS
    if (size <= kPooledSize) {
        BaObjectPools().release(p, size);
        return;
    }
#endif
    ::operator delete(p);
}

// Morph.

BaVertexMorphL1V2Effect::BaVertexMorphL1V2Effect() : Ba_VertexEffect(Morph) {
    tag = kLiveTag;
}

BaVertexMorphL1V2Effect::BaVertexMorphL1V2Effect(const BaVertexMorphL1V2Effect& other)
    : Ba_VertexEffect(other), op(other.op), vn(other.vn), lv(other.lv), uv(other.uv) {
    tag = kLiveTag;
}

BaVertexMorphL1V2Effect::~BaVertexMorphL1V2Effect() {
    tag = 0;
}

bool BaVertexMorphL1V2Effect::read(std::istream& in) {
    if (!BaRecordReadPoint(in, &op)) {
        BtError("Unable to read op x,y,z coords for morph effect.");
        return false;
    }
    if (!(BaRecordReadInt(in, &vn) && BaRecordReadFloat(in, &lv) && BaRecordReadFloat(in, &uv))) {
        BtError("Unable to read vn, lv and uv for morph effect.");
        return false;
    }
    return true;
}

bool BaVertexMorphL1V2Effect::write(std::ostream& out) const {
    if (!BaV1Finite(*this)) return BaV1RefuseNotFinite(out, "The vertex effect");
    BaWriteStreamFloat(out, op.x);
    writeSepFloat(out, op.y);
    writeSepFloat(out, op.z);
    out.write(kSep, 3);
    BaWriteStreamInt(out, vn);
    writeSepFloat(out, lv);
    writeSepFloat(out, uv);
    out.put('\n');
    if (!out) {
        BtError("Unable to write morph effect data.");
        return false;
    }
    return true;
}

Ba_VertexEffect* BaVertexMorphL1V2Effect::clone() const {
    return new BaVertexMorphL1V2Effect(*this);
}

// Bulge.

BaVertexBulgeEffect::BaVertexBulgeEffect() : Ba_VertexEffect(Bulge) {
    tag = kLiveTag;
}

BaVertexBulgeEffect::BaVertexBulgeEffect(const BaVertexBulgeEffect& other)
    : Ba_VertexEffect(other), bo(other.bo), bc(other.bc), br(other.br), vn(other.vn), fv(other.fv) {
    tag = kLiveTag;
}

BaVertexBulgeEffect::~BaVertexBulgeEffect() {
    tag = 0;
}

bool BaVertexBulgeEffect::read(std::istream& in) {
    if (!BaRecordReadPoint(in, &bo)) {
        BtError("Unable to read bo x,y,z coords for bulge effect.");
        return false;
    }
    if (!BaRecordReadPoint(in, &bc)) {
        BtError("Unable to read bc x,y,z coords for bulge effect.");
        return false;
    }
    if (!(BaRecordReadFloat(in, &br) && BaRecordReadInt(in, &vn) && BaRecordReadFloat(in, &fv))) {
        BtError("Unable to read br, vn and fv for bulge effect.");
        return false;
    }
    return true;
}

bool BaVertexBulgeEffect::write(std::ostream& out) const {
    if (!BaV1Finite(*this)) return BaV1RefuseNotFinite(out, "The vertex effect");
    BaWriteStreamFloat(out, bo.x);
    writeSepFloat(out, bo.y);
    writeSepFloat(out, bo.z);
    writeSepFloat(out, bc.x);
    writeSepFloat(out, bc.y);
    writeSepFloat(out, bc.z);
    writeSepFloat(out, br);
    out.write(kSep, 3);
    BaWriteStreamInt(out, vn);
    writeSepFloat(out, fv);
    out.put('\n');
    if (!out) {
        BtError("Unable to write effect data.");
        return false;
    }
    return true;
}

Ba_VertexEffect* BaVertexBulgeEffect::clone() const {
    return new BaVertexBulgeEffect(*this);
}

// Flex.

BaVertexFlexEffect::BaVertexFlexEffect(float w) : Ba_VertexEffect(Flex), weight(w) {
    tag = kLiveTag;
}

BaVertexFlexEffect::BaVertexFlexEffect(const BaVertexFlexEffect& other) : Ba_VertexEffect(other), weight(other.weight) {
    tag = kLiveTag;
}

BaVertexFlexEffect::~BaVertexFlexEffect() {
    tag = 0;
}

bool BaVertexFlexEffect::read(std::istream& in) {
    if (!BaRecordReadFloat(in, &weight)) {
        BtError("Unable to read weight for flex effect.");
        return false;
    }
    return true;
}

bool BaVertexFlexEffect::write(std::ostream& out) const {
    if (!BaV1Finite(*this)) return BaV1RefuseNotFinite(out, "The vertex effect");
    BaWriteStreamFloat(out, weight);
    // Tested like the other kinds, so that a failed stream is never reported as success.
    if (!out) {
        BtError("Unable to write effect data.");
        return false;
    }
    return true;
}

Ba_VertexEffect* BaVertexFlexEffect::clone() const {
    return new BaVertexFlexEffect(*this);
}

// Flex2.

BaVertexFlex2Effect::BaVertexFlex2Effect(float w, int body) : Ba_VertexEffect(Flex2), weight(w), bodyId(body) {
    tag = kLiveTag;
}

BaVertexFlex2Effect::BaVertexFlex2Effect(const BaVertexFlex2Effect& other)
    : Ba_VertexEffect(other), weight(other.weight), bodyId(other.bodyId) {
    tag = kLiveTag;
}

BaVertexFlex2Effect::~BaVertexFlex2Effect() {
    tag = 0;
}

bool BaVertexFlex2Effect::read(std::istream& in) {
    if (!BaRecordReadFloat(in, &weight)) {
        BtError("Unable to read weight for flex2 effect.");
        return false;
    }
    if (!BaRecordReadInt(in, &bodyId)) {
        BtError("Unable to read body ID for flex2 effect.");
        return false;
    }
    return true;
}

bool BaVertexFlex2Effect::write(std::ostream& out) const {
    if (!BaV1Finite(*this)) return BaV1RefuseNotFinite(out, "The vertex effect");
    BaWriteStreamFloat(out, weight);
    out.put(' ');
    BaWriteStreamInt(out, bodyId);
    if (!out) {
        BtError("Unable to write effect data.");
        return false;
    }
    return true;
}

Ba_VertexEffect* BaVertexFlex2Effect::clone() const {
    return new BaVertexFlex2Effect(*this);
}

// Blend.

BaVertexBlendEffect::BaVertexBlendEffect() : Ba_VertexEffect(Blend) {
    tag = kLiveTag;
}

BaVertexBlendEffect::BaVertexBlendEffect(const BtPoint& off, const BtStr& group, const BtStr& name)
    : Ba_VertexEffect(Blend), offset(off), sliderGroup(group), sliderName(name) {
    tag = kLiveTag;
}

BaVertexBlendEffect::BaVertexBlendEffect(const BaVertexBlendEffect& other)
    : Ba_VertexEffect(other), offset(other.offset), sliderGroup(other.sliderGroup), sliderName(other.sliderName) {
    tag = kLiveTag;
}

BaVertexBlendEffect::~BaVertexBlendEffect() {
    tag = 0;
}

bool BaVertexBlendEffect::read(std::istream&) {
    return true;
}

bool BaVertexBlendEffect::write(std::ostream&) const {
    return true;
}

Ba_VertexEffect* BaVertexBlendEffect::clone() const {
    return new BaVertexBlendEffect(*this);
}
