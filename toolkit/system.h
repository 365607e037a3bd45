// Thin wrappers over POSIX and Linux facilities: temporary directory, user and host
// names, process tests, boot id, error texts, processor count, clock ticks, locale check,
// the heap policy of a run over large files.
#pragma once

#include "toolkit/str.h"

// The temporary directory, "/var/tmp" (no trailing "/").
const char* BtTempDir();
// Where private pipes and directories go: $TMPDIR when set and not empty, else BtTempDir().
const char* BtScratchDir();
// The largest host name the system's own buffers are made for: 64.
int BtHostNameMax();
// Clock ticks per second (the unit of BtElapsedTicks and BtSleepTicks): the clock tick of
// times(), so that a tick slept and a tick counted are one unit. (sysconf's configuration
// name 3 is the largest number of supplementary groups on Linux, not a rate.)
long BtTickRate();

// Login name of the real user into buffer; false when there is no entry or it does not
// fit (with its NUL) into `size` bytes.
bool BtGetUserName(char* buffer, int size);
// Login name and full name (gecos) of the effective user; each output may be null.
// False, outputs unchanged, when the user has no entry.
bool BtGetUserInfo(BtStr* loginName, BtStr* fullName);
BtStr BtHostName();
// kill(pid, 0) succeeds: false also for a process of another user.
bool BtProcessExists(int pid);
// One line (at most size - 2 characters, the line end included when read) of the
// kernel's boot id into buffer; the length read, 0 on failure.
int BtReadBootId(char* buffer, int size);
// The system's error text as a malloc'd copy; the caller frees it. Locale-free: the
// English wording ("No space left on device") whatever the program's locale.
char* BtStrError(int errorNumber);
// The same text as a string, and a signal's English description ("Broken pipe").
BtStr BtErrorText(int errorNumber);
BtStr BtSignalText(int signalNumber);
int BtProcessorCount();
// Sleeps `ticks` clock ticks; an interrupted sleep is not resumed.
void BtSleepTicks(int ticks);
// Elapsed real time in clock ticks since an arbitrary point.
long BtElapsedTicks();
// Once per process: when LANG names a language, switches every locale category to
// POSIX and sets LANG to that locale's name; warns on standard error when LANG is unset.
void BtCheckLocale();
// For a process that reads a large file, builds from it and writes: blocks below 256 MiB
// stay in the heap instead of being mapped apart, so that the file's text and the records
// parsed from it, freed before the larger structures built from them, serve those
// structures instead of going back to the system and being faulted in anew. The heap also
// grows into large pages: room is kept above its top and advised for them, so that its
// first touch costs a fault per 2 MiB instead of one per 4 KiB page. Call once, before any
// large allocation; a C library or system without these settings ignores them. True when
// the heap's room above its top is set for large pages.
bool BtKeepLargeBlocksInHeap();
