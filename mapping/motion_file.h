// Motion files: the text ("Zan System Variable File"), binary ("Zan System Variable File
// Binary") and single-frame prediction ("Zan System Variable Prediction File") formats,
// their header check, load and save, and helpers that inspect a motion file by path.
#pragma once

#include <iosfwd>

#include "mapping/motion.h"
#include "toolkit/array.h"
#include "toolkit/message_list.h"

extern const char* const BaMotionTextFileId;
extern const char* const BaMotionBinaryFileId;
extern const char* const BaMotionPredictionFileId;
// The version written and accepted (any 1.x is read).
constexpr float BaMotionFileVersion = 1.0f;

// Loads a text or binary motion file (compressed names transparently); the header sets
// fileKind. Errors on the global list; false on failure.
bool BaMotionLoad(BaMotion& motion, const char* path);
// Checks the two header lines; the version and kind (1 text, 2 binary) on success.
// Either pointer may be null.
bool BaMotionReadHeader(std::istream& in, float* version, int* fileKind);
// Writes the motion in its fileKind through a replacement of the file: on any failure
// the target stays as it was.
bool BaMotionSave(const BaMotion& motion, const char* path, BtMessageList& list);
// Header and body. A motion a reader would refuse (a kind other than 1 or 2, value counts
// differing from numSysVars, bad or repeated frame ids, tags or properties the format
// cannot carry) is an error and nothing is written.
bool BaMotionWrite(const BaMotion& motion, std::ostream& out, BtMessageList& list);
bool BaMotionWriteHeader(std::ostream& out, int fileKind, BtMessageList& list);

// A prediction file as a one-frame motion.
bool BaMotionLoadPrediction(BaMotion& motion, const char* path);
// The same from an open stream.
bool BaMotionReadPrediction(BaMotion& motion, std::istream& in);
// Whether the file carries a prediction header. A readable file of another kind is a
// plain no, with nothing posted; a file that cannot be opened or read, or a prediction
// header that is refused (its version), is reported.
bool BaMotionIsPredictionFile(const char* path);

bool BaMotionReadFileHeader(const char* path, float* version, int* fileKind);
bool BaMotionReadFileCounts(const char* path, int* numFrames, int* numSysVars);
// The frame ids in file order (ids read before an error stay).
bool BaMotionReadFrameIds(const char* path, BtArray<int>& frameIds);
// Whether a motion file holds that frame id. A readable file of another kind holds none
// and is a plain no, with nothing posted; failures to open or read are reported.
bool BaMotionFileHasFrame(const char* path, int frameId);

// Every frame's text record followed by an empty line; errors on the global list.
std::ostream& operator<<(std::ostream& out, const BaMotion& motion);
