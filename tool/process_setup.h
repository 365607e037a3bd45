// What the tool's own process is set to before an operation runs, and how it ends when
// memory runs out.
#pragma once

// Sets the process up for an operation: a file-size limit (SIGXFSZ) fails the write that
// meets it, so that the operation reports "File too large" and keeps the old output, as
// a compressor's output already does; and an exception nothing catches (std::bad_alloc
// above all) ends the run by EndOnAllocationFailure or, for another one, by the runtime's
// own report, in both cases after the files in flight are undone.
void SetUpToolProcess();
// Undoes the files, pipes and helpers in flight, writes the allocation-failure report
// ("Unable to allocate memory!") to standard error and aborts.
[[noreturn]] void EndOnAllocationFailure();
