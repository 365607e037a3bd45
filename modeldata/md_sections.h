// The v2.00 model description's header check, the probe of a file's version, and the
// reading of one point of a COORDINATES list. The section readers themselves are members
// of the records they fill (md_records.h, md_vertices.h, md_model.h).
#pragma once

#include <iosfwd>

#include "toolkit/message_list.h"
#include "toolkit/point.h"

// The identifier line of a model file.
extern const char* const BaMDFileIdentifier;  // "Zan Graphic Model File"

// Checks the two header lines; true for version 2.0, whose value goes to *version when
// given. Messages go to `list`.
bool BaMDReadFileHeader(std::istream& in, float* version, BtMessageList& list);

// Opens the file and checks only its header (a compressed file is drained so that its
// decompressor ends).
bool BaMDReadFileVersion(const char* path, float* version, BtMessageList& list);

// Reads one x y z triple of a COORDINATES list. False without a message when the input
// has ended before x; false with "Error reading X/Y/Z coordinate." on a bad number.
bool BaMDReadPoint(std::istream& in, BtPoint& point);
