// Round trip of the animation file: a composition built from the fuzz bytes (numbers from
// raw bits, paths, names and texts from raw bytes, inline and file sub-animations, timecode
// streams, skins and tags) is written and read back. The writer either refuses it (an error
// posted and a failed stream) or the reader gives back the same composition, after the
// format's own rules: paths have their environment references expanded and, for MODEL,
// MOTION, AMC and SKIN, a compression suffix dropped; an empty path is no path; notes may
// gain or lose their last line ends (a block adds one, the value form strips them); what a kind does not hold (and the
// audio settings without an audio file) is not written; the stream "master" is always there;
// the tag tree follows the tag format's rules (see sameTags).
// Tags are built through the tree's own operations with any bytes in keys and values, null
// and empty values, indexed and repeated keys, empty blocks and nodes with a value and
// children.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "animation/anim_data.h"
#include "fuzz/fuzz_bytes.h"
#include "fuzz/roundtrip_support.h"
#include "toolkit/app_dirs.h"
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

// A tag path component: any bytes now and then; otherwise from a small set, so that keys
// repeat, carry indexes (K1, K2), meet the file's own keywords or the placement tags, and
// a value node gets children (a, then a.b).
std::string tagComponent(FuzzBytes& fb) {
    static const char* const pool[] = {"a",     "b",        "K",           "K1",    "K2",        "K3",
                                       "k0",    "12",       "x1001",       "NAME",  "MODEL",     "AUDIO",
                                       "SCALE", "ROTATION", "TRANSLATION", "NAME2", "ANIMATION", "WAVEFRONT_OBJ"};
    if (fb.below(4) == 0) return fb.text(10);
    return pool[fb.below(sizeof pool / sizeof pool[0])];
}

BtStr tagPath(FuzzBytes& fb) {
    if (fb.below(32) == 0) return BtStr();
    std::string path = tagComponent(fb);
    for (size_t i = 0, n = fb.below(3); i < n; ++i) path += "." + tagComponent(fb);
    return FuzzStr(path);
}

// A tag value: any bytes, a placement's three numbers, the null or the empty string.
BtStr tagValue(FuzzBytes& fb) {
    switch (fb.below(8)) {
        case 0:
            return BtStr();
        case 1:
            return BtStr("");
        case 2:
            return FuzzStr(std::to_string(fb.below(9)) + " " + std::to_string(fb.below(9)) + " 1");
        default:
            return FuzzStr(fb.text(20));
    }
}

float number(FuzzBytes& fb) {
    return fb.below(4) ? static_cast<float>(fb.below(240)) / 8.0f : fb.realf();
}

void decode(FuzzBytes& fb, BaAnimData& a, int depth) {
    // Now and then a code outside every range: the writer refuses what no entry stands for.
    auto code = [&](int below) { return fb.below(8) ? static_cast<int>(fb.below(below)) : fb.i32(); };
    a.kind = code(4);
    if (fb.below(4) == 0) a.parentBodyName = FuzzStr(fb.text(16));
    if (fb.flag()) a.frameRateValue = number(fb);
    auto units = [&](BtOptional<int>& u) {
        if (fb.flag()) u = code(3);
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
                skin.units.code = code(8);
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
            a.linearUnits = code(3);
            a.skinFile.name = pathText(fb);
            units(a.skinUnits);
            break;
    }
    if (fb.below(4) == 0) {
        a.audio.file.name = pathText(fb);
        a.audio.enabled = fb.flag();
        a.audio.timecodeRate = code(12);
    }
    const size_t streams = fb.below(3);
    for (size_t i = 0; i < streams; ++i) {
        BtTimecodeStream s;
        s.name = fb.below(4) ? FuzzStr(fb.name(10)) : BtStr("master");
        const size_t bodies = fb.below(3);
        for (size_t b = 0; b < bodies; ++b) s.bodies.append(FuzzStr(fb.name(10)));
        s.framesPerSecond = fb.flag() ? 0.0f : number(fb);
        s.dropFrame = fb.below(8) ? static_cast<int32_t>(fb.below(3)) - 1 : fb.i32();
        a.timecodeStreams.append(s);
    }
    const size_t tags = fb.below(6);
    for (size_t i = 0; i < tags; ++i) {
        const BtStr path = tagPath(fb);
        switch (fb.below(4)) {
            case 0:
                a.tags.addChild(path);
                break;
            case 1:
                a.tags.findOrCreate(path.isNull() ? BtStr("a") : path);
                break;
            default:
                a.tags.setValue(path, tagValue(fb));
                break;
        }
    }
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

// A path as the reader stores it: the writer refuses a name that its expansion of "$NAME"
// references would not give back.
BtStr readPath(const BtStr& written, bool stripSuffix) {
    if (written.isNull()) return BtStr();
    BtStr text = written;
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

bool sameBytes(const BtStr& a, const BtStr& b) {
    return a.length() == b.length() &&
           std::string_view(a.c_str(), size_t(a.length())) == std::string_view(b.c_str(), size_t(b.length()));
}

// Whether the tree reader gives a node inside a block back: a value that is not empty nor
// line ends only, or a block with such a node below it.
bool tagReadsBack(const BtTagNode& node) {
    if (!node.value().isNull())
        return std::string_view(node.value().c_str(), size_t(node.value().length())).find_first_not_of('\n') !=
               std::string_view::npos;
    for (const BtTagNode& child : node.children())
        if (tagReadsBack(child)) return true;
    return false;
}

// The tag tree against the one read back, after the format's rules (a node with both a
// value and children is refused by the writer, so none reaches here): inside a block, what the tree reader
// drops (empty values, blocks with nothing below) is not read back; at the top, the
// WAVEFRONT_OBJ tag is stored with its environment references expanded and the data
// directory written as its variable.
bool sameTags(const BtTagNode& in, const BtTagNode& back, bool top) {
    size_t r = 0;
    const auto& got = back.children();
    bool objSeen = false;
    for (const BtTagNode& child : in.children()) {
        if (!top && !tagReadsBack(child)) continue;
        if (r == got.size()) return false;
        const BtTagNode& other = got[r++];
        if (!sameBytes(child.key(), other.key())) return false;
        if (child.value().isNull() != other.value().isNull()) return false;
        // Only the first node of the key is written under the keyword itself.
        const bool obj = top && child.key() == "WAVEFRONT_OBJ" && !objSeen;
        if (top && child.key() == "WAVEFRONT_OBJ") objSeen = true;
        if (child.value().isNull()) {
            if (!sameTags(child, other, false)) return false;
            continue;
        }
        if (child.childCount() != 0 || other.childCount() != 0) return false;
        BtStr want = child.value();
        if (obj) {
            want = BtExpandEnv(want);
            want.substituteEnv(BtDataDirVariable());
        }
        if (!sameBytes(want, other.value())) return false;
    }
    return r == got.size();
}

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
    if (!sameTags(in.tags, back.tags, true)) return false;
    if (in.subAnimations.size() != back.subAnimations.size()) return false;
    for (size_t i = 0; i < in.subAnimations.size(); ++i) {
        const BaAnimData& s = *in.subAnimations[i];
        const BaAnimData& t = *back.subAnimations[i];
        if (s.ownPath.isNull() != t.ownPath.isNull()) return false;
        if (!s.ownPath.isNull()) {
            if (t.ownPath != s.ownPath) return false;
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
