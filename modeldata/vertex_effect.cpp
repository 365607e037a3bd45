#include "modeldata/vertex_effect.h"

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

void BaWriteStreamInt(std::ostream& out, int value) {
    const std::ios_base::fmtflags f = out.flags();
    if (out.width() != 0 || (f & (std::ios_base::basefield | std::ios_base::showpos)) != std::ios_base::dec) {
        out << value;
        return;
    }
    char text[16];
    auto r = std::to_chars(text, text + sizeof text, value);
    out.write(text, r.ptr - text);
}

void BaWriteStreamFloat(std::ostream& out, float value) {
    const std::ios_base::fmtflags f = out.flags();
    const std::streamsize precision = out.precision();
    const std::ios_base::fmtflags field = f & std::ios_base::floatfield;
    // Uncommon layouts (width, signs, hexfloat, huge precision) keep the stream's own path.
    if (out.width() != 0 || (f & (std::ios_base::showpos | std::ios_base::showpoint | std::ios_base::uppercase)) ||
        field == (std::ios_base::fixed | std::ios_base::scientific) || precision < 0 || precision > 60) {
        out << value;
        return;
    }
    std::chars_format format = std::chars_format::general;
    if (field == std::ios_base::fixed)
        format = std::chars_format::fixed;
    else if (field == std::ios_base::scientific)
        format = std::chars_format::scientific;
    // The widest float in fixed notation has 39 digits before the point.
    char text[128];
    auto r = std::to_chars(text, text + sizeof text, static_cast<double>(value), format, static_cast<int>(precision));
    if (r.ec != std::errc()) {
        out << value;
        return;
    }
    out.write(text, r.ptr - text);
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
