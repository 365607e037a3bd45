// Helpers shared by the binary frame record and the binary motion file: big-endian words,
// the byte sizes of a frame's record, reading a block whose size came from a file, and the
// checks both the frame writers and the motion writer make before writing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "mapping/tag_list.h"
#include "toolkit/str.h"
#include "toolkit/timecode.h"

class BaFrame;

inline uint32_t BaReadU32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void BaWriteU32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Sum over the frame's pairs of tag length + 1 + value length + 1 (0 without tags).
int64_t BaFrameTagBlockBytes(const BaFrame& frame);
// The bytes the frame's record needs before padding.
int64_t BaFrameBinaryBytes(const BaFrame& frame, bool withTimecode);
// Reads exactly size bytes into buf, growing it as the bytes arrive; false (the stream
// failed, buf holding what came) on a short read.
bool BaReadRecordBytes(std::istream& in, std::vector<unsigned char>& buf, uint64_t size);

// A packed master timecode whose parts each stand in their field (hours of one day,
// minutes, seconds, frames and rate within their slots): the binary record stores each
// part in a byte and the text form writes the parts, so another value would come back
// changed or not at all.
inline bool BaTimecodeReadsBack(BtPackedTimecode tc) {
    if (tc < 0) return false;
    BtTimecodeParts parts;
    BtUnpackTimecode(&tc, &parts);
    BtPackedTimecode again = 0;
    parts.pack(&again);
    return again == tc;
}

// A NUL ends each tag and value of the binary record, and the text reader's strings stop
// at one as well.
inline bool BaHoldsNul(const BtStr& text) {
    return std::memchr(text.c_str(), 0, static_cast<size_t>(text.length())) != nullptr;
}

// The first tag of the list that stands in it twice, or null: both readers keep one value
// per tag (the last one read), so a repeated tag would lose the others.
inline const BaTagPair* BaRepeatedTag(const BaTagList& tags) {
    std::vector<const BaTagPair*> pairs;
    for (const BaTagPair& pair : tags) pairs.push_back(&pair);
    if (pairs.size() < 2) return nullptr;
    auto text = [](const BaTagPair* p) { return std::string_view(p->tag.c_str(), static_cast<size_t>(p->tag.length())); };
    std::stable_sort(pairs.begin(), pairs.end(), [&](auto* a, auto* b) { return text(a) < text(b); });
    for (size_t i = 1; i < pairs.size(); ++i)
        if (text(pairs[i]) == text(pairs[i - 1])) return pairs[i];
    return nullptr;
}
