// Round trip of the animation file: a composition built from the fuzz bytes (numbers from
// raw bits, paths, names and texts from raw bytes, inline and file sub-animations, timecode
// streams, skins and tags) is written and read back. The writer either refuses it (an error
// posted and a failed stream) or the reader gives back the same composition, after the
// format's own rules: paths have their environment references expanded and, for MODEL,
// MOTION, AMC and SKIN, a compression suffix dropped; an empty path is no path; notes may
// gain or lose their last line ends (a block adds one, the value form strips them); what a kind does not hold (and the
// audio settings without an audio file) is not written; the stream "master" is always there.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "animation/anim_data.h"
#include "fuzz/fuzz_bytes.h"
#include "fuzz/roundtrip_support.h"
#include "toolkit/env.h"
#include "toolkit/file.h"
#include "toolkit/message_list.h"
#include "toolkit/point.h"

namespace {

// A path: usually a plain name, sometimes raw bytes, now and then not set.
BtStr pathText(FuzzBytes& fb) {
    if (fb.below(8) == 0) return BtStr();
    std::string s = fb.name(20);
    if (fb.below(8) == 0) s += fb.flag() ? ".gz" : ".Z";
    return FuzzStr(s);
}

// Tag keys of capitals and "_" alone: digits would make indexes of a dotted key, and a key
// of the file's own table (MODEL, AUDIO, ...) is not a tag.
BtStr tagKey(FuzzBytes& fb) {
    std::string s = "T_";
    const size_t n = 1 + fb.below(6);
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('A' + fb.below(26)));
    return FuzzStr(s);
}

float number(FuzzBytes& fb) {
    return fb.below(4) ? static_cast<float>(fb.below(240)) / 8.0f : fb.realf();
}

void decode(FuzzBytes& fb, BaAnimData& a, int depth) {
    a.kind = static_cast<int>(fb.below(4));
    if (fb.below(4) == 0) a.parentBodyName = FuzzStr(fb.text(16));
    if (fb.flag()) a.frameRateValue = number(fb);
    auto units = [&](BtOptional<int>& u) {
        if (fb.flag()) u = static_cast<int>(fb.below(3));
    };
    switch (a.kind) {
        case BaAnimData::KindNative:
            a.modelFile.name = pathText(fb);
            a.mappingFile.name = pathText(fb);
            a.motionFile.name = pathText(fb);
            a.scalingFile.name = pathText(fb);
            if (fb.flag()) a.emgMapFile.name = pathText(fb);
            if (fb.flag()) a.emgDataFile.name = pathText(fb);
            if (fb.flag()) a.notes = FuzzStr(fb.text(40));
            break;
        case BaAnimData::KindAsf: {
            a.asfFile.name = pathText(fb);
            a.amcFile.name = pathText(fb);
            units(a.skinUnits);
            const size_t skins = fb.below(3);
            for (size_t i = 0; i < skins; ++i) {
                BaASFSkin skin;
                skin.path.name = pathText(fb);
                skin.name = FuzzStr(fb.name(12));
                skin.link = FuzzStr(fb.name(12));
                skin.units.factor = fb.flag() ? number(fb) : fb.realf();
                skin.units.multiply = fb.flag();
                skin.units.code = static_cast<int>(fb.below(8));
                BtStr* texts[] = {&skin.replacePrefix, &skin.withPrefix, &skin.replaceSuffix, &skin.withSuffix};
                for (BtStr* t : texts)
                    if (fb.below(4) == 0) *t = FuzzStr(fb.text(10));
                a.additionalSkins.push_back(skin);
            }
            if (fb.flag()) {
                a.enabledSkinsGiven = true;
                const size_t n = fb.below(4);
                for (size_t i = 0; i < n; ++i) a.enabledSkins.push_back(fb.below(8) ? int(fb.below(10)) : fb.i32());
            }
            a.replaceTransformsWithAmcValues = fb.flag();
            a.replaceFrameOffsetWithAmcValue = fb.flag();
            break;
        }
        case BaAnimData::KindHtr:
            a.htrFile.name = pathText(fb);
            a.skinFile.name = pathText(fb);
            units(a.skinUnits);
            break;
        case BaAnimData::KindBvh:
            a.bvhFile.name = pathText(fb);
            a.linearUnits = static_cast<int>(fb.below(3));
            a.skinFile.name = pathText(fb);
            units(a.skinUnits);
            break;
    }
    if (fb.below(4) == 0) {
        a.audio.file.name = pathText(fb);
        a.audio.enabled = fb.flag();
        a.audio.timecodeRate = static_cast<int>(fb.below(10));
    }
    const size_t streams = fb.below(3);
    for (size_t i = 0; i < streams; ++i) {
        BtTimecodeStream s;
        s.name = fb.below(4) ? FuzzStr(fb.name(10)) : BtStr("master");
        const size_t bodies = fb.below(3);
        for (size_t b = 0; b < bodies; ++b) s.bodies.append(FuzzStr(fb.name(10)));
        s.framesPerSecond = fb.flag() ? 0.0f : number(fb);
        s.dropFrame = static_cast<int32_t>(fb.below(3)) - 1;
        a.timecodeStreams.append(s);
    }
    const size_t tags = fb.below(3);
    for (size_t i = 0; i < tags; ++i) a.tags.setValue(tagKey(fb), FuzzStr(fb.text(20)));
    if (fb.below(4) == 0) a.setTranslation(BtPoint(fb.realf(), fb.realf(), fb.realf()));
    if (fb.below(4) == 0) a.setRotation(BtPoint(fb.realf(), fb.realf(), fb.realf()));
    if (fb.below(4) == 0) a.setScale(BtPoint(fb.realf(), fb.realf(), fb.realf()));
    if (fb.below(4) == 0) a.setFrameOffset(fb.i32());
    if (fb.below(4) == 0) a.setName(FuzzStr(fb.text(12)));
    if (depth < 2) {
        const size_t subs = fb.below(3);
        for (size_t i = 0; i < subs; ++i) {
            BaAnimData* sub = a.addSubAnimation();
            if (fb.flag())
                sub->ownPath = FuzzStr(fb.name(16));
            else
                decode(fb, *sub, depth + 1);
        }
    }
}

// A path as the reader stores it.
BtStr readPath(const BtStr& written, bool stripSuffix) {
    if (written.isNull()) return BtStr();
    BtStr text = BtExpandEnv(written);
    if (stripSuffix) text = BtStripCompressionSuffix(text.c_str(), nullptr);
    return text;
}

bool samePath(const BtPath& in, const BtPath& back, bool stripSuffix, bool emptyIgnored) {
    const BtStr want = readPath(in.name, stripSuffix);
    if (emptyIgnored && (in.name.isNull() || in.name.length() == 0)) return back.name.isNull();
    if (want.isNull()) return back.name.isNull();
    return !back.name.isNull() && back.name == want;
}

bool sameText(const BtStr& a, const BtStr& b) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    return a == b;
}

bool same(const BaAnimData& in, const BaAnimData& back);

std::string withoutLastLineEnds(const BtStr& text) {
    std::string s(text.c_str(), static_cast<size_t>(text.length()));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

bool sameSkin(const BaASFSkin& in, const BaASFSkin& back) {
    if (!samePath(in.path, back.path, false, false)) return false;
    if (in.name != back.name || in.link != back.link) return false;
    const int code = in.units.code >= 1 && in.units.code <= 6 ? in.units.code : 0;
    if (back.units.code != code || back.units.multiply != in.units.multiply || back.units.factor != in.units.factor)
        return false;
    return sameText(in.replacePrefix, back.replacePrefix) && sameText(in.withPrefix, back.withPrefix) &&
           sameText(in.replaceSuffix, back.replaceSuffix) && sameText(in.withSuffix, back.withSuffix);
}

bool sameStreams(const BaAnimData& in, const BaAnimData& back) {
    if (in.timecodeStreams.count != back.timecodeStreams.count) return false;
    for (int i = 0; i < in.timecodeStreams.count; ++i) {
        const BtTimecodeStream& s = in.timecodeStreams.data[i];
        const BtTimecodeStream& t = back.timecodeStreams.data[i];
        if (s.name != t.name || s.framesPerSecond != t.framesPerSecond || s.dropFrame != t.dropFrame) return false;
        if (s.bodies.count != t.bodies.count) return false;
        for (int b = 0; b < s.bodies.count; ++b)
            if (s.bodies.data[b] != t.bodies.data[b]) return false;
    }
    return true;
}

bool same(const BaAnimData& in, const BaAnimData& back) {
    if (!sameText(in.parentBodyName, back.parentBodyName) || in.kind != back.kind) return false;
    if (in.frameRateValue.isSet() != back.frameRateValue.isSet()) return false;
    if (in.frameRateValue.isSet() && in.frameRateValue.get() != back.frameRateValue.get()) return false;
    switch (in.kind) {
        case BaAnimData::KindNative:
            if (!samePath(in.modelFile, back.modelFile, true, true) ||
                !samePath(in.mappingFile, back.mappingFile, false, true) ||
                !samePath(in.motionFile, back.motionFile, true, true) ||
                !samePath(in.scalingFile, back.scalingFile, false, true) ||
                !samePath(in.emgMapFile, back.emgMapFile, false, false) ||
                !samePath(in.emgDataFile, back.emgDataFile, false, false))
                return false;
            if (in.notes.isNull() != back.notes.isNull()) return false;
            if (!in.notes.isNull() && withoutLastLineEnds(back.notes) != withoutLastLineEnds(in.notes)) return false;
            break;
        case BaAnimData::KindAsf:
            if (!samePath(in.asfFile, back.asfFile, false, true) || !samePath(in.amcFile, back.amcFile, true, true))
                return false;
            if (in.additionalSkins.size() != back.additionalSkins.size()) return false;
            for (size_t i = 0; i < in.additionalSkins.size(); ++i)
                if (!sameSkin(in.additionalSkins[i], back.additionalSkins[i])) return false;
            if (in.enabledSkinsGiven != back.enabledSkinsGiven || in.enabledSkins != back.enabledSkins) return false;
            if (in.replaceTransformsWithAmcValues != back.replaceTransformsWithAmcValues ||
                in.replaceFrameOffsetWithAmcValue != back.replaceFrameOffsetWithAmcValue)
                return false;
            break;
        case BaAnimData::KindHtr:
            if (!samePath(in.htrFile, back.htrFile, false, true) || !samePath(in.skinFile, back.skinFile, true, true))
                return false;
            break;
        case BaAnimData::KindBvh:
            if (!samePath(in.bvhFile, back.bvhFile, false, true) || !samePath(in.skinFile, back.skinFile, true, true))
                return false;
            if (!in.bvhFile.name.isNull() && in.bvhFile.name.length() > 0 && in.linearUnits != back.linearUnits)
                return false;
            break;
    }
    if (in.kind != BaAnimData::KindNative && (in.skinUnits.isSet() != back.skinUnits.isSet() ||
                                              (in.skinUnits.isSet() && in.skinUnits.get() != back.skinUnits.get())))
        return false;
    if (!in.audio.file.name.isNull()) {
        if (!samePath(in.audio.file, back.audio.file, false, false)) return false;
        if (in.audio.enabled != back.audio.enabled || in.audio.timecodeRate != back.audio.timecodeRate) return false;
    } else if (!back.audio.file.name.isNull()) {
        return false;
    }
    if (!sameStreams(in, back)) return false;
    if (!(in.tags == back.tags)) return false;
    if (in.subAnimations.size() != back.subAnimations.size()) return false;
    for (size_t i = 0; i < in.subAnimations.size(); ++i) {
        const BaAnimData& s = *in.subAnimations[i];
        const BaAnimData& t = *back.subAnimations[i];
        if (s.ownPath.isNull() != t.ownPath.isNull()) return false;
        if (!s.ownPath.isNull()) {
            if (t.ownPath != BtExpandEnv(s.ownPath)) return false;
        } else if (!same(s, t)) {
            return false;
        }
    }
    return true;
}

// Whether the kind is decided by a source the file holds; without one the file reads back
// as a native composition, and the kind's own entries are not held to the round trip.
bool kindWritten(const BaAnimData& a) {
    auto given = [](const BtPath& p) { return !p.name.isNull() && p.name.length() > 0; };
    switch (a.kind) {
        case BaAnimData::KindAsf:
            return given(a.asfFile) || given(a.amcFile);
        case BaAnimData::KindHtr:
            return given(a.htrFile);
        case BaAnimData::KindBvh:
            return given(a.bvhFile);
        default:
            return true;
    }
}

bool allKindsWritten(const BaAnimData& a) {
    if (!kindWritten(a)) return false;
    for (const auto& sub : a.subAnimations)
        if (sub->ownPath.isNull() && !allKindsWritten(*sub)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    FuzzBytes fb(data, size);
    BaAnimData anim;
    decode(fb, anim, 0);
    BtGlobalMessages.clear();

    std::ostringstream out;
    anim.write(out);
    const bool errorPosted = BtHasGlobalError();
    if (errorPosted || !out) {
        // A refusal posts an error, fails the stream and writes nothing.
        if (!errorPosted || out || !out.str().empty()) __builtin_trap();
        BtGlobalMessages.clear();
        return 0;
    }
    BtGlobalMessages.clear();

    BaAnimData back;
    std::istringstream in(out.str());
    back.read(in);
    if (BtHasGlobalError()) __builtin_trap();  // written, then refused by its own reader
    BtGlobalMessages.clear();
    if (allKindsWritten(anim) && !same(anim, back)) __builtin_trap();
    return 0;
}
