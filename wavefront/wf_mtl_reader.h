// Reading MTL material libraries: the file and stream readers and the colour statement.
#pragma once

#include <istream>
#include <string_view>

#include "toolkit/message_list.h"
#include "wavefront/wf_mtl.h"

// The statement keywords the reader knows, letter case not looked at; lines of any other
// keyword are skipped.
inline constexpr const char* BaWFMtlKeywords[] = {"newmtl", "Ka",     "Kd",   "Ks", "illum", "Ns",   "d",
                                                  "map_Kd", "refl", "Tf", "Ni",    "map_d", "Tr"};

// Reads the library file at `path` into `lib` (decompressed by its suffix, as the writer
// compresses it: names ending in ".gz" or ".Z"). The reader's
// messages, then "Unable to read "<path>"." on error; lib.file names the path afterwards
// (also after a read error). False when the file could not be read or held an error.
bool BaWFReadMtl(BaWFMaterialLib& lib, const char* path, BtMessageList& list);

// Reads statements until the end of the input or the first error, which is posted on
// `list`. The library's materials are replaced by those read (up to the error).
// Statements are line-based (a line ends at a line feed, a carriage return or both): a
// keyword is the first word after leading blanks, values come from the keyword's own line
// and a "#" after them starts a comment; lines of other keywords are skipped whatever
// their length. A material name is the rest of its "newmtl" line, each blank in it read
// as "_" (BaWFMaterialNameOf); a "newmtl" without one is warned of and its statements are
// passed over. A colour may give its red value alone
// (a gray); one given in the "spectral" or "xyz" form is warned of and not kept. "Tr"
// (transparency) sets the dissolve to its complement unless the material has a "d".
// False on error.
bool BaWFReadMtlStream(BaWFMaterialLib& lib, std::istream& in, BtMessageList& list);

// The values of a "Ka", "Kd" or "Ks" statement (section "ambient", "diffuse" or
// "specular") from the rest of the stream's current line. False with an error posted for
// bad values; false without a message for a "spectral" or "xyz" colour, which is not kept.
bool BaWFReadMtlColor(const char* section, std::istream& in, float& r, float& g, float& b, BtMessageList& list);
// The same on the text after the keyword.
bool BaWFParseMtlColor(const char* section, std::string_view text, float& r, float& g, float& b, BtMessageList& list);

// Whether a map name ("map_Kd", "map_d", "refl") written after its keyword and options
// reads back as itself: not empty, no blank at either end, no line end, and no first
// word that the reader takes for an option.
bool BaWFMapNameReadsBack(std::string_view name);
