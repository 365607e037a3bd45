// Files and paths: existence and access tests, the read/write checks that post their
// reasons, compressed names, path texts, directories, copying, and BtPath.
#pragma once

#include <cstdio>
#include <ctime>

#include "toolkit/message_list.h"
#include "toolkit/str.h"

// access() tests (false for a null name, as for every test below).
bool BtFileExists(const char* path);
bool BtCanRead(const char* path);
bool BtCanWrite(const char* path);
bool BtCanExecute(const char* path);
FILE* BtFOpen(const char* path, const char* mode);
// Sets the modification time to now (access time kept); utime's result (0 or -1).
int BtTouchFile(const char* path);

// File types (stat follows symbolic links).
bool BtIsDirectory(const char* path);
bool BtIsFifo(const char* path);
bool BtIsSocketFile(const char* path);
// st_mode, 0 when stat fails.
unsigned BtFileMode(const char* path);
// A regular file whose owner-execute bit is set.
bool BtIsExecutableFile(const char* path);

// The tests on the name or, with tryCompressed, on BtFindCompressedVariant of it.
bool BtFileExists(const BtStr& path, bool tryCompressed);
bool BtFileIsReadable(const BtStr& path, bool tryCompressed);
bool BtFileIsWritable(const BtStr& path, bool tryCompressed);
// Starts with "/" (false for the null string).
bool BtIsAbsolutePath(const BtStr& path);

// May the file be read? Otherwise posts the reason and "Unable to read/open ..." on the list.
bool BtCheckReadable(const char* path, BtMessageList& list);
bool BtCheckReadable(const char* path);
// May the file be written or created? Otherwise posts the reason and "File ... is unwritable.".
bool BtCheckWritable(const char* path, BtMessageList& list);
bool BtCheckWritable(const char* path);

// True when the name ends in ".Z", ".gz" or ".jpeg" (case-sensitive); the type ("Z",
// "gz", "jpeg") goes to *type when type is not null.
bool BtCompressionType(const char* name, BtStr* type);
// The name without a trailing ".gz" or ".Z"; the suffix removed (or null) in *suffix.
BtStr BtStripCompressionSuffix(const char* name, BtStr* suffix);
// The name, name + ".gz" or name + ".Z", whichever exists first; else the name.
BtStr BtFindCompressedVariant(const char* name);

// Path texts ("/" separates; a backslash too where there is no "/").
BtStr BtFileBaseName(const char* path);
BtStr BtFileDirName(const char* path);
// Directory, base name without extension, extension; each output optional, nulled first.
void BtSplitPath(const char* path, BtStr* dir, BtStr* base, BtStr* ext);
// Textual normalisation against baseDir (the working directory when null); climbing
// above the root gives the null string.
BtStr BtAbsolutePath(const char* path, const char* baseDir);
// The same, but a ".." that climbs out of a symbolic link (in the base or in the path)
// climbs from the link's target, as the system does; without links, BtAbsolutePath's text.
BtStr BtReachedPath(const char* path, const char* baseDir);

// Creates the directory and its missing parents; on failure the reason in *reason.
bool BtMakeDirectory(const BtStr& path, BtStr* reason);
bool BtRemoveFile(const char* path);
bool BtRemoveDir(const BtStr& path);
bool BtChangeDir(const BtStr& path);
// The working directory; ends the process (status 1) when it cannot be had.
BtStr BtGetCurrentDir();
// Copies source to target through a temporary file beside the target, so that a failed
// copy leaves the target as it was.
bool BtCopyFile(const char* source, const char* target, BtMessageList& list);
// The running program's path (/proc/self/exe); null, with a note on standard error, when unreadable.
BtStr BtExecutablePath();
// The first PATH entry holding an executable regular file of that name; null when none.
BtStr BtFindInPath(const BtStr& name);

// Modification time in seconds; 0 when the file cannot be opened for reading or examined.
time_t BtFileModTime(const char* path, bool tryCompressed);

// A file name that remembers the modification time it last saw.
class BtPath {
public:
    BtPath() = default;
    BtPath(const BtPath&) = default;
    BtPath& operator=(const BtPath&) = default;
    ~BtPath() {
        name.setNull();
        mtime = 0;
    }

    // mtime := BtFileModTime(name); returns it.
    time_t update(bool tryCompressed);
    // False for a null name; otherwise whether the file's time differs from mtime.
    bool hasChanged(bool tryCompressed) const;

    BtStr name;
    time_t mtime = 0;
};
