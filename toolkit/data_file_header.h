// The two-line header of the system's own text files: the identifier line naming the kind
// of file, then "v" and the version with two decimals.
#pragma once

#include <iosfwd>
#include <string_view>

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

// The identifier line as the file shows it. Editors on other systems save a text with a
// UTF-8 byte-order mark in front and a carriage return before each line end; neither is part
// of the identifier, so the line without them is what a reader compares.
std::string_view BtDataFileIdLineShown(std::string_view line);

// A first line that shows the file stored in a form the readers do not take: UTF-16 or
// UTF-32 text (a byte-order mark of those, or ASCII characters with NUL bytes between them),
// or lines that end in a carriage return alone. The text that names it; null for any other
// line.
const char* BtDataFileStorageProblem(std::string_view line);
// Posts that text as an error on the list and returns true; posts nothing and returns false
// for any other line. Readers call it before refusing a header, so that the refusal says why.
bool BtPostDataFileStorage(std::string_view line, BtMessageList& list);
