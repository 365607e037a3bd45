// Field readers and writers of the v1 model file's records: white-space separated
// numbers (CR counts as white space), parsed and printed locale-free.
#pragma once

#include <iosfwd>

class BtPoint;

// Each reader skips white space, reads one number and leaves the character after it.
// On failure the stream's fail bit is set (and eof at the end of input) and false is
// returned; the value is stored only on success. Out-of-range numbers fail.
bool BaRecordReadInt(std::istream& in, int* value);
bool BaRecordReadDouble(std::istream& in, double* value);
// A real stored in single precision: beyond the float range it fails like the
// stream's own float extraction, so nothing is kept that could not be written back.
bool BaRecordReadFloat(std::istream& in, float* value);
// n reals in a row, each as BaRecordReadFloat; stops at the first failure.
bool BaRecordReadFloats(std::istream& in, float* values, int n);
// x, y and z, each as BaRecordReadFloat; stops at the first failure.
bool BaRecordReadPoint(std::istream& in, BtPoint* point);
// The body id and material id that open every element record, each with its own
// message ("Unable to read body id.", "Unable to read material id.") on failure.
bool BaRecordReadBodyAndMaterial(std::istream& in, int* bodyId, int* materialId);
// The largest vertex count that a v1 element record may give; larger counts are read
// errors. Storage still grows with the vertices actually read, never from the count alone.
constexpr int BaMaxRecordVertexCount = 1 << 24;
// A record's vertex count, 0 to BaMaxRecordVertexCount. False when no number can be read
// or it is out of that range (the stream then stays good); the caller posts its message.
bool BaRecordReadVertexCount(std::istream& in, int* count);
// The size to give the storage of a record's `total` vertices when the `held` entries are
// used up: 1024 at first, then doubling, never above `total`.
inline int BaRecordVertexStorage(int held, int total) {
    const int want = held == 0 ? 1024 : (held > total / 2 ? total : held * 2);
    return want < total ? want : total;
}
// The digit 0 or 1 (any integer text of that value); other values fail.
bool BaRecordReadBool(std::istream& in, bool* value);

// Switches the stream to fixed notation with six decimals; it stays so.
void BaRecordSetFixed(std::ostream& out);
// value with six decimals in fixed notation (as the stream would print it after
// BaRecordSetFixed), whatever the stream's flags.
void BaRecordWriteFixed(std::ostream& out, double value);
