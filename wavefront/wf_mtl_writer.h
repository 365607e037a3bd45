// Writing MTL material libraries.
#pragma once

#include <ostream>

#include "toolkit/message_list.h"
#include "wavefront/wf_mtl.h"

// Every material in order, an empty line between two: "newmtl", then the set values of
// "Ka", "Kd", "Ks", "Ns" and "d", then the map names ("map_Kd", "map_d", "refl -type
// sphere"). Numbers in six significant digits, nine where six would not read back to the
// same float. A name or value that the reader would take back otherwise (as BaWFWriteMtl
// refuses them) fails the stream before anything is written, with the error on the global
// message list; a write posts nothing else (but "Memory allocation error." when memory
// runs out, which fails the stream too), and the caller checks the stream.
void BaWFWriteMtlStream(const BaWFMaterialLib& lib, std::ostream& out);

// Replaces the file at `path` with the library's text. False when that failed, the old
// file untouched: a path that fails the writability check gets that check's messages
// alone; otherwise the reason and then "Unable to open '<path>'." or "Unable to write
// '<path>'." are posted ("Memory allocation error." when memory ran out). A
// material or map name that the reader would take back otherwise is refused with an error
// naming it, before anything is written.
bool BaWFWriteMtl(const BaWFMaterialLib& lib, const char* path, BtMessageList& list);
