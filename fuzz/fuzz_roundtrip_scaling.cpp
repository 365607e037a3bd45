// Round trip of the body scaling file: a set built from the fuzz bytes (numbers from raw
// bits, ids and include names from raw bytes, fields edited as a caller may) is written and
// read back. The writer either refuses it (false, a failed stream and an error) or the
// reader gives back the same scalings and INCLUDE entries, numbers to the six decimals
// written, after the reader's own rules: a rotation row is normalised when its length is
// not 1, and a scaling-vector component of magnitude below 0.001 reads as 0.001.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "animation/scaling_file.h"
#include "fuzz/fuzz_bytes.h"
#include "toolkit/message_list.h"

namespace {

// The value as written (six decimals) and read again.
float written(float v) {
    char buf[96];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 6);
    double d = 0.0;
    std::from_chars(buf, r.ptr, d);
    return static_cast<float>(d);
}

bool near(float a, float b) {
    const float scale = std::fmax(1.0f, std::fmax(std::fabs(a), std::fabs(b)));
    return std::fabs(a - b) <= 4e-6f * scale;
}

// What the reader makes of a row of the rotation as written.
void expectedRow(const float in[3], float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = written(in[i]);
    const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (std::fabs(length - 1.0f) >= 0.0001f)
        for (int i = 0; i < 3; ++i) out[i] /= length;
}

float expectedFactor(float v) {
    const float w = written(v);
    return std::fabs(w) < 0.001f ? 0.001f : w;
}

bool sameScaling(const BaBodyScaling& in, const BaBodyScaling& back) {
    if (in.bodyId != back.bodyId || in.weightedBodyId != back.weightedBodyId) return false;
    if (in.childBodyIds.count != back.childBodyIds.count) return false;
    for (int i = 0; i < in.childBodyIds.count; ++i)
        if (in.childBodyIds.data[i] != back.childBodyIds.data[i]) return false;
    for (int r = 0; r < 3; ++r) {
        float row[3];
        expectedRow(in.rotation.m[r], row);
        for (int c = 0; c < 3; ++c)
            if (!near(row[c], back.rotation.m[r][c])) return false;
    }
    const float* s = &in.scaling.x;
    const float* sb = &back.scaling.x;
    const float* o = &in.otoCorrection.x;
    const float* ob = &back.otoCorrection.x;
    for (int i = 0; i < 3; ++i)
        if (!near(expectedFactor(s[i]), sb[i]) || !near(written(o[i]), ob[i])) return false;
    return true;
}

int smallId(FuzzBytes& fb) {
    // Mostly ids a model has; now and then any integer.
    return fb.below(8) ? static_cast<int>(fb.below(24)) : fb.i32();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    FuzzBytes fb(data, size);
    BaBodyScalingSet set;
    set.recordCount = fb.i32();
    const size_t scalings = fb.below(6);
    for (size_t k = 0; k < scalings; ++k) {
        BaBodyScaling s;
        s.bodyId = smallId(fb);
        s.weightedBodyId = fb.below(4) ? static_cast<int>(fb.below(24)) : fb.i32();
        const size_t children = fb.below(4);
        for (size_t c = 0; c < children; ++c) s.childBodyIds.append(smallId(fb));
        // An exact rotation, or one from raw bits.
        if (fb.flag())
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) s.rotation.m[r][c] = fb.realf();
        s.scaling = BtPoint(fb.realf(), fb.realf(), fb.realf());
        s.otoCorrection = BtPoint(fb.realf(), fb.realf(), fb.realf());
        if (!set.add(s)) continue;
        // A caller may renumber a stored scaling through its public field.
        if (fb.below(16) == 0) set.scaling(s.bodyId)->bodyId = smallId(fb);
    }
    const size_t includes = fb.below(3);
    for (size_t k = 0; k < includes; ++k) {
        std::string name = fb.name(24);
        set.addInclude(BtStr(name.c_str(), static_cast<int>(name.size())), fb.below(4) ? int(fb.below(100)) : fb.i32());
    }
    BtGlobalMessages.clear();

    std::ostringstream out;
    const bool wrote = set.write(out);
    const bool errorPosted = BtHasGlobalError();
    if (!wrote || !out || errorPosted) {
        // A refusal says so three ways, and writes nothing.
        if (wrote || out || !errorPosted || !out.str().empty()) __builtin_trap();
        BtGlobalMessages.clear();
        return 0;
    }

    BaBodyScalingSet back;
    std::istringstream in(out.str());
    if (!back.read(in, false) || BtHasGlobalError()) __builtin_trap();  // written, then refused by its reader
    BtGlobalMessages.clear();

    int count = 0;
    for (int id = 0; id < set.bodyScalings.count; ++id) {
        const BaBodyScaling* s = set.bodyScalings.data[id];
        if (!s) continue;
        ++count;
        if (!back.hasScaling(s->bodyId) || !sameScaling(*s, *back.scaling(s->bodyId))) __builtin_trap();
    }
    int backCount = 0;
    for (int id = 0; id < back.bodyScalings.count; ++id) backCount += back.bodyScalings.data[id] != nullptr;
    if (backCount != count || back.recordCount != count) __builtin_trap();
    if (back.includes != set.includes) __builtin_trap();
    return 0;
}
