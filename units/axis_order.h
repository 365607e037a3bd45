// Axis orders of skeleton and motion files: a three-letter text ("xyz", "zxy", ...) read
// into three axis numbers (1 = x, 2 = y, 3 = z) and written back.
#pragma once

#include <iosfwd>

#include "toolkit/array.h"

// The axis numbers in the order of the letters (either case). A null text, one not three
// letters long, a repeated axis or another letter posts an error on the global list and
// gives the empty array; `what` names the value in the messages. No line prefix is added.
BtArray<int> BaASFParseAxisOrder(const char* text, const char* what);

// Writes "x", "y" or "z" for each of the first three entries, without separators; other
// numbers, and entries the array does not hold, write nothing.
void BaASFWriteAxisOrder(std::ostream& out, const BtArray<int>& order);
