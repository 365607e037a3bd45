// RunOperation: reads the arguments of one operation word in its fixed grammar and runs
// the operation; the result is the process's exit status. The Read...Args functions are
// the grammar of each operation on its own.
#pragma once

#include "tool/arg_cursor.h"
#include "tool/axis_alignment.h"
#include "tool/chain_extraction.h"
#include "tool/description_operations.h"
#include "tool/geometry_operations.h"
#include "tool/hierarchy_operations.h"

// 0 on success; 1 when reparent or removebodies fail. An unknown word and every other
// failure end the process with status 1 before returning.
int RunOperation(const char* word, ArgCursor& cursor);

// Each reader takes the operation's arguments in order and, where the grammar says so,
// refuses left-over arguments; a missing or bad value ends the process with status 1
// (reparent's reader returns false instead). A flag is tested once, at its fixed place;
// a flag out of place is taken as the next value.
SetBaseTxArgs ReadSetBaseTxArgs(ArgCursor& cursor);
SetBaseRotArgs ReadSetBaseRotArgs(ArgCursor& cursor);
ModelFiles ReadModelFiles(ArgCursor& cursor);  // stripgeo, unflex, untexture (fixpolys adds the done test)
AutoGsArgs ReadAutoGsArgs(ArgCursor& cursor);
ScaleArgs ReadScaleArgs(ArgCursor& cursor);
RenumberArgs ReadRenumberArgs(ArgCursor& cursor);
AddPrefixArgs ReadAddPrefixArgs(ArgCursor& cursor);
ExtractChainArgs ReadExtractChainArgs(ArgCursor& cursor);
RemoveChainArgs ReadRemoveChainArgs(ArgCursor& cursor);
// The leading options of removebodies, in any order and number, and the body name pattern
// that follows them.
RemoveBodiesOptions ReadRemoveBodiesOptions(ArgCursor& cursor);
bool ReadReparentArgs(ArgCursor& cursor, ReparentArgs& args);
TrimGeoArgs ReadTrimGeoArgs(ArgCursor& cursor);
// trimgeo ignores the arguments left after its file names, but one of its own options
// there would be ignored as well and the model written untrimmed: the error "The option
// <option> comes after the file names; trimgeo takes its options before them." ends the
// run with status 1, before anything is read or written.
void RefuseTrailingTrimGeoOptions(const ArgCursor& cursor);
