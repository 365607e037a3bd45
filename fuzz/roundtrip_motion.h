// The round trip of a motion file shared by the text and the binary target: a motion built
// from the fuzz bytes (frames with values, master timecodes, tags and timecode-stream tags,
// in or out of id order; properties) is written with BaMotionWrite in the given kind, to a
// stream with any of the number flags that value lines heed, and read back with
// BaMotion::read. Either the writer refuses (false, an error on its list and a failed
// stream) or the motion read back equals the one written, after the format's own
// rules: the text form keeps a value to eight significant digits and a master timecode
// without its rate, the binary form keeps both exactly; the readers sort the frames by id
// and estimate the sub-frame fractions of every timecode stream again.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/fuzz_bytes.h"
#include "mapping/motion.h"
#include "mapping/motion_file.h"
#include "toolkit/message_list.h"
#include "toolkit/timecode.h"

namespace roundtrip_motion {

inline BtStr Str(const std::string& s) {
    return BtStr(s.c_str(), static_cast<int>(s.size()));
}

inline bool AnyError(const BtMessageList& list) {
    for (const BtMessage* m = list.head(); m; m = m->older())
        if (m->isError()) return true;
    return false;
}

// A valid timecode most of the time, any packed value now and then.
inline BtPackedTimecode Timecode(FuzzBytes& in) {
    if (in.below(8) == 0) return in.i32();
    static const int rates[] = {0, 24, 25, 30, 60};
    BtTimecodeParts parts(static_cast<int>(in.below(24)), static_cast<int>(in.below(60)),
                          static_cast<int>(in.below(60)), static_cast<int>(in.below(24)),
                          in.flag() ? rates[in.below(5)] : static_cast<int>(in.below(158)));
    BtPackedTimecode tc = 0;
    parts.pack(&tc);
    return tc;
}

inline void DecodeFrame(FuzzBytes& in, BaMotion& motion) {
    const int id = in.below(8) == 0 ? in.i32() : static_cast<int>(in.below(6));
    int values = motion.numSysVars >= 0 && motion.numSysVars <= 8 ? motion.numSysVars : 2;
    if (in.below(16) == 0) values = static_cast<int>(in.below(5));
    BaFrame* frame = new BaFrame(id, values);
    for (int i = 0; i < values; ++i) frame->data[i].value = in.realf();
    if (in.flag()) {
        frame->masterTimecode.set(Timecode(in));
        frame->masterFraction = in.realf();
    }
    const size_t tags = in.below(4);
    for (size_t k = 0; k < tags; ++k) {
        switch (in.below(3)) {
            case 0:
                frame->setTimecode(Str(in.name(6)), Timecode(in), in.flag() ? -1.0f : in.realf());
                break;
            case 1:
                frame->tags.setTag(Str(in.name()), Str(in.text()));
                break;
            default:
                frame->tags.setTag(Str(in.text()), Str(in.text()));
                break;
        }
    }
    // A frame adopted at the end may stand out of id order; the readers sort.
    if (in.flag())
        motion.adoptFrame(frame);
    else {
        motion.appendFrame(*frame);
        delete frame;
    }
}

inline void Decode(FuzzBytes& in, BaMotion& motion, int fileKind) {
    motion.fileKind = in.below(32) == 0 ? static_cast<int>(in.below(4)) : fileKind;
    motion.numSysVars = in.below(16) == 0 ? in.i32() : static_cast<int>(in.below(5));
    const size_t frames = in.below(5);
    for (size_t i = 0; i < frames; ++i) DecodeFrame(in, motion);
    const size_t properties = in.below(3);
    for (size_t i = 0; i < properties; ++i) {
        const std::string key = in.flag() ? in.name() : in.text();
        motion.properties[Str(key)] = Str(in.flag() ? in.name() : in.text());
    }
}

// A value as a text value line gives it back: eight significant digits, read as a double
// and narrowed to the nearest float.
inline float EightDigits(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf - 1, static_cast<double>(v), std::chars_format::general, 8);
    *r.ptr = '\0';
    const double d = std::strtod(buf, nullptr);
    return std::fabs(d) > 3.4028234663852886e38 ? std::copysign(3.4028234663852886e38f, static_cast<float>(d))
                                                 : static_cast<float>(d);
}

// The motion as its file gives it back.
inline void ApplyFormatRules(BaMotion& m) {
    m.sortFrames();
    if (m.fileKind == BaMotion::kTextFile) {
        for (int i = 0; i < m.frames.count; ++i) {
            BaFrame& f = *m.frames.data[i];
            for (int k = 0; k < f.count; ++k) f.data[k].value = EightDigits(f.data[k].value);
            if (f.masterTimecode.isSet()) {
                BtPackedTimecode tc = f.masterTimecode.get();
                BtSetTimecodeRate(&tc, 0);
                f.masterTimecode.set(tc);
            }
        }
    }
    m.estimateAllTimecodeFractions();
}

// Writes in the kind the motion gives (mostly fileKind), reads back and compares.
inline void RoundTrip(const uint8_t* data, size_t size, int fileKind) {
    BtGlobalMessages.clear();
    FuzzBytes in(data, size);
    BaMotion motion;
    Decode(in, motion, fileKind);

    BtMessageList list;
    std::ostringstream out;
    // The caller's number flags, which the value lines heed (a sign, capital E, a point).
    const size_t numberFlags = in.below(8);
    if (numberFlags & 1) out.setf(std::ios_base::showpos);
    if (numberFlags & 2) out.setf(std::ios_base::uppercase);
    if (numberFlags & 4) out.setf(std::ios_base::showpoint);
    const bool written = BaMotionWrite(motion, out, list);
    if (AnyError(BtGlobalMessages)) __builtin_trap();  // the writer reports on its own list
    if (!written) {
        if (!AnyError(list) || !out.fail()) __builtin_trap();
        list.clear();
        return;
    }
    if (list.hasMessages() || out.fail()) __builtin_trap();

    BaMotion back;
    {
        std::istringstream again(out.str());
        if (!back.read(again)) __builtin_trap();
    }
    if (AnyError(BtGlobalMessages)) __builtin_trap();
    BtGlobalMessages.clear();

    BaMotion expected(motion);
    ApplyFormatRules(expected);
    if (!(back == expected)) __builtin_trap();
    if (back.properties != expected.properties) __builtin_trap();
    if (back.fileKind != motion.fileKind) __builtin_trap();
}

}  // namespace roundtrip_motion
