// What a save or a compressed read leaves behind while it runs (temporary files, private
// pipe directories, helper processes, the image library's pixel cache folder), undone when SIGINT, SIGTERM, SIGHUP or SIGXFSZ ends
// the process; and the guarantee that descriptors 0 to 2 are open.
#pragma once

#include <sys/types.h>

enum class BtCleanupKind { File, Directory, Child, PrivateDirectory };

// Records something to undo should one of those signals arrive: a file to remove, an
// empty directory to remove, a child process to kill, or a private directory to empty of
// the files a library wrote into it under names of its own, then remove. Returns the record's handle
// for BtForgetOnSignal; -1 only when memory runs out (nothing is recorded then). The
// table grows here as needed, never in the handler.
// While anything is recorded the signals are taken over (a signal the process ignores
// stays ignored); once nothing is, the program's own handlers are put back. The handler
// undoes every record, then hands the signal on to what the program had installed: its
// handler, which may let the process go on (the saves whose files were removed then
// fail), or the default, which ends the process by the same signal.
int BtCleanupOnSignal(BtCleanupKind kind, const char* path, pid_t child = -1);
// Drops a record once its file is renamed, removed or its child reaped. -1 is ignored.
void BtForgetOnSignal(int handle);
// Undoes every record now, for a signal handler of the program's own that ends the
// process in another way (the signal reporter aborts). Only async-signal-safe calls.
void BtUndoRecordedOnSignal();
// Undoes every record, then abort(): the way every abort of the library ends, so that
// no temporary file, pipe or helper outlives it.
[[noreturn]] void BtUndoRecordedAndAbort();

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no file or
// pipe the program opens later can take their place (and reach a child as its standard
// error, for one).
void BtEnsureStandardDescriptors();

// Makes a write to a pipe or FIFO whose reader is gone fail with EPIPE instead of ending
// the process by SIGPIPE, for good, unless the program chose a disposition of its own.
// For a program that owns its process (the tool's text output): the library's own
// writes to pipes leave the disposition as they found it. The helpers the system starts
// get the default disposition back.
void BtIgnoreBrokenPipes();
