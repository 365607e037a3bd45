// Writing a BaWFObj as Wavefront OBJ text: header, material library, vertices with group
// lines, texture vertices, normals, counts and the faces and lines.
#pragma once

#include <ostream>

#include "toolkit/message_list.h"
#include "toolkit/str.h"
#include "wavefront/wf_obj.h"

// Writes the document; coordinates with six decimals. Parameter vertices, curves,
// surfaces and elements of kind 0 are not written. A name or value that the reader would
// take back otherwise (as BaWFWriteObjFile refuses them) fails the stream before anything
// is written, with the error on the global message list; a write posts nothing else
// (but "Memory allocation error." when memory runs out, which fails the stream too), and
// the caller checks the stream. A large document is formatted on a few threads; the text
// is the same.
void BaWFWriteObj(const BaWFObj& doc, std::ostream& out);

// Replaces the file at `path` (compressed by its suffix) with the document's text. False,
// with "Unable to open '<path>'." or "Unable to write '<path>'." after the reason on the
// list, when that failed ("Memory allocation error." when memory ran out); the old file is
// then untouched. A group, material or material library name that the reader would take
// back otherwise (empty, white space, a "#" in a group name) is refused with an error
// naming it, before anything is written; so is a value the reader refuses, and a document
// that writes no vertex, texture vertex, normal, face or line (the reader refuses a file
// that stores nothing).
bool BaWFWriteObjFile(const BaWFObj& doc, const BtStr& path, BtMessageList& list);
