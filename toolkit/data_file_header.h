// The two-line header of the system's own text files: the identifier line naming the kind
// of file, then "v" and the version with two decimals.
#pragma once

#include <iosfwd>

#include "toolkit/str.h"

class BtMessageList;

// The identifier, "\n", "v", the version in fixed notation with two decimals and "\n".
// The stream's format flags and precision are as before afterwards. A null identifier
// sets the stream's bad state. A header the reader would refuse (an empty identifier,
// one with a line end or longer than 79 characters, a version that is not a finite
// number or whose two decimals round into another major version) is not written: an
// error goes to the global list and the stream fails.
void BtWriteDataFileHeader(std::ostream& out, const char* id, float version);

// Reads and checks the header, leaving the stream at the line after the version line.
// The identifier line must start with `id` (and, when `id` is one of the system's format
// identifiers, must not be another, longer one that starts with it; an empty `id` accepts
// every line); the major versions (integer parts) of
// the file and of the application must agree. A refusal is posted on the list: callers
// test BtHasError afterwards.
void BtReadDataFileHeader(std::istream& in, const BtStr& id, BtMessageList& list, float applicationVersion);
