// Reading Wavefront OBJ text into a BaWFObj: the statement reader and its helpers.
// (BaWFObj::readFile, the file form, is declared with the document.)
#pragma once

#include <istream>
#include <string_view>

#include "toolkit/message_list.h"
#include "wavefront/wf_obj.h"

// Reads statements into `doc` (which is not cleared first) until the end of the input or
// the first error, which is posted on `list`; what was stored before it stays. With
// skipNormals, "vn" statements and the normal parts of references are read over.
// False on error.
bool BaWFReadObj(BaWFObj& doc, std::istream& in, BtMessageList& list, bool skipNormals = false);

// The statement keywords the reader knows, case mattering.
inline constexpr const char* BaWFObjKeywords[] = {"v",      "vn",  "vt",  "vp",   "g",     "f",     "fo",   "#",
                                                  "usemtl", "mtllib", "l", "cstype", "deg", "surf", "parm", "end",
                                                  "stech",  "ctech", "curv", "curv2", "sp",   "trim"};

// Reads one keyword from a stream into the buffer: at most 6 characters, up to the end of
// the input or a white-space character, which is put back. White space before it is not
// skipped, so an indented or empty line gives the empty keyword, and a longer word leaves
// its rest in the stream.
void BaWFReadKeyword(std::istream& in, char buffer[7]);

// Up to three coordinates from the rest of a statement line. x is required; a missing y
// or z is 0 and text after z is ignored. False, with "Unable to read vertex coordinates."
// on the list, when x is missing or a value is infinite, NaN or beyond float.
bool BaWFParseCoordinates(float& x, float& y, float& z, std::string_view line, BtMessageList& list);

// Reads the rest of a "vp" statement: u is required, v and w optional; `count` says how
// many were given. False, with "Unable to read vertex coordinates." on the list, when u is
// missing or a value is not a finite float.
bool BaWFReadParamVertex(BaWFParamVertex& vertex, std::string_view line, BtMessageList& list);
// The same from a stream: the rest of its current line, whatever its length, is read (line
// end included) and parsed as above.
bool BaWFReadParamVertex(BaWFParamVertex& vertex, std::istream& in, BtMessageList& list);
