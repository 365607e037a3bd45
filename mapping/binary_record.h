// Helpers shared by the binary frame record and the binary motion file: big-endian words,
// the byte sizes of a frame's record, and reading a block whose size came from a file.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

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
