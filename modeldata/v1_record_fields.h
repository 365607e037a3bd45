// Field readers and writers of the v1 model file's records: white-space separated
// numbers (CR counts as white space), parsed and printed locale-free.
#pragma once

#include <iosfwd>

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
// The body id and material id that open every element record, each with its own
// message ("Unable to read body id.", "Unable to read material id.") on failure.
bool BaRecordReadBodyAndMaterial(std::istream& in, int* bodyId, int* materialId);
// The digit 0 or 1 (any integer text of that value); other values fail.
bool BaRecordReadBool(std::istream& in, bool* value);

// Switches the stream to fixed notation with six decimals; it stays so.
void BaRecordSetFixed(std::ostream& out);
// value with six decimals in fixed notation (as the stream would print it after
// BaRecordSetFixed), whatever the stream's flags.
void BaRecordWriteFixed(std::ostream& out, double value);
