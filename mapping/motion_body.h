// The bodies of the text and binary motion files (after the two header lines), shared by
// the loaders, the writers and the path helpers.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "mapping/motion.h"
#include "toolkit/message_list.h"

class BaTextScan;

// Reads a chunk (a 32-bit big-endian length and that many bytes). Missing length: false
// without a message; fewer bytes than the length: false with "Error reading %d bytes.".
enum class BaChunkRead { Ok, NoLength, Short };
BaChunkRead BaReadChunk(std::istream& in, std::vector<unsigned char>& chunk);

// The two counts of a text body; false with its message.
bool BaReadTextCounts(BaTextScan& scan, int* numFrames, int* numSysVars);
// The statistics chunk of a binary body; false with its messages.
bool BaReadBinaryCounts(std::istream& in, int* numFrames, int* numSysVars);

// True when a message was posted on the list since `before` was its newest one and the
// newest message is an error.
inline bool BaPostedError(const BtMessageList& list, const BtMessage* before) {
    return list.head() != before && BtHasError(list);
}

// Checks that the motion can be written as the given kind and read back; errors naming
// the frame or property on list.
bool BaMotionCheckWritable(const BaMotion& motion, int fileKind, BtMessageList& list);
bool BaMotionWriteTextBody(const BaMotion& motion, std::ostream& out, BtMessageList& list);
bool BaMotionWriteBinaryBody(const BaMotion& motion, std::ostream& out, BtMessageList& list);
// The binary record size the writer uses for the motion.
int BaMotionBinaryRecordSize(const BaMotion& motion, bool withTimecode);
