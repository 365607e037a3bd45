// What a save or a compressed read leaves behind while it runs (temporary files, private
// pipe directories, helper processes), undone when SIGINT, SIGTERM, SIGHUP or SIGXFSZ ends
// the process; and the guarantee that descriptors 0 to 2 are open.
#pragma once

#include <sys/types.h>

enum class BtCleanupKind { File, Directory, Child };

// Records something to undo should one of those signals arrive: a file to remove, an
// empty directory to remove, or a child process to kill. Returns the record's handle
// for BtForgetOnSignal, or -1 when the table is full (nothing is recorded then).
// The first record installs the signal handlers; a signal the process ignores stays
// ignored. After undoing every record the handler ends the process by the same signal.
int BtCleanupOnSignal(BtCleanupKind kind, const char* path, pid_t child = -1);
// Drops a record once its file is renamed, removed or its child reaped. -1 is ignored.
void BtForgetOnSignal(int handle);
// Undoes every record now, for a signal handler of the program's own that ends the
// process in another way (the signal reporter aborts). Only async-signal-safe calls.
void BtUndoRecordedOnSignal();

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no file or
// pipe the program opens later can take their place (and reach a child as its standard
// error, for one).
void BtEnsureStandardDescriptors();

// Makes a write to a pipe or FIFO whose reader is gone fail with EPIPE instead of ending
// the process by SIGPIPE, unless the program chose a disposition of its own. The helpers
// the system starts get the default disposition back.
void BtIgnoreBrokenPipes();
