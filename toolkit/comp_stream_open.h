// Opening the compressed file streams for a reader or writer that is judged by its own
// messages only.
#pragma once

#include "toolkit/comp_stream.h"
#include "toolkit/message_list.h"

// Opens the stream as its open() does, except that an error already the newest message on
// `list` is the caller's and does not stop the open: a compressed name then opens as a
// plain one does (the streams' own open() stops there for a compressed name). What the
// open posts follows the caller's messages on `list`, in its order.
void BtOpenOwn(BtCompIFStream& in, const char* path, BtMessageList& list);
void BtOpenOwn(BtCompOFStream& out, const char* path, BtMessageList& list);
