// The one way the system replaces a file: everything is written to a temporary file in
// the target's own directory, which takes the target's place only once all was written.
#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "toolkit/message_list.h"
#include "toolkit/str.h"

// What a replacement starts from: nothing (the target is written anew), or the target's
// present content, with the new data after it (appending) or over it from its start.
enum class BtReplaceStart { Empty, AfterOld, OverOld };

// The descriptor level of a replacement. A symbolic link (dangling or not) is followed
// and kept: the file it names is replaced. A target that is a device, FIFO or socket is
// written in place. Otherwise the data goes to a temporary file in the real target's
// directory (".vn" + six characters + ".tmp", whatever the target's name) made with the
// target's mode, or `newMode` (0666 unless given) less the umask for a new file; commit() syncs it, renames it
// over the target and syncs the directory. Until then a signal that ends the process
// removes the temporary file. Messages name the target as the caller gave it.
// A regular file with more than one hard link is replaced like any other: the name written
// gets the new file and its other names keep the old content, since only a replacement
// whole keeps the old file when a write fails half-way.
class BtReplacedFile {
public:
    BtReplacedFile() = default;
    ~BtReplacedFile();
    BtReplacedFile(const BtReplacedFile&) = delete;
    BtReplacedFile& operator=(const BtReplacedFile&) = delete;

    // False, with the reason and "Unable to write \"<target>\"." posted, when the target
    // cannot be written (a directory, a missing directory, no permission, ...). With a
    // `start` other than Empty the temporary file begins as a copy of the target (when
    // there is one), so that keeping the old content still replaces the file whole.
    bool open(const char* target, BtMessageList& list, unsigned newMode = 0666,
              BtReplaceStart start = BtReplaceStart::Empty);
    // The descriptor to write (close-on-exec, above 2); -1 when not open.
    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    bool inPlace() const { return m_inPlace; }
    // Puts the written file in place. False, with the reason posted, when the data could
    // not be synced or renamed; the target is then untouched.
    bool commit(BtMessageList& list);
    // Removes the temporary file; the target stays as it was.
    void discard();
    const BtStr& target() const { return m_target; }

private:
    void closeFd();

    BtStr m_target;  // as given
    BtStr m_real;    // the file actually replaced
    BtStr m_temp;
    int m_fd = -1;
    int m_cleanup = -1;
    bool m_inPlace = false;
};

// Holds back the renames of the replacements committed while it lives, so that the files
// one run writes together take their places together: each is written and synced to its
// temporary file first, and commit() then renames them one straight after the other, in
// the order they were committed. discard(), or the end of the holder without commit(),
// removes them and leaves every target as it was. Targets written in place (devices,
// FIFOs) cannot wait and are written at once. Holders do not nest.
class BtJointCommit {
public:
    BtJointCommit();
    ~BtJointCommit();
    BtJointCommit(const BtJointCommit&) = delete;
    BtJointCommit& operator=(const BtJointCommit&) = delete;

    // Renames every held file into place and syncs their directories. False, with the
    // reason posted, when a rename fails: the files renamed before it stay new, the rest
    // are removed and their targets untouched.
    bool commit(BtMessageList& list = BtGlobalMessages);
    void discard();

private:
    friend class BtReplacedFile;
    struct Pending {
        BtStr target, real, temp;
        int cleanup;
    };
    std::vector<Pending> m_pending;
};

// True when replacing `a` and replacing `b` would replace one and the same regular file,
// so that the second would take the first one's place: for two existing files, the same
// device and inode (also through symbolic or hard links); otherwise the same folder (by
// device and inode, reached through every link on the way) and the same last name once
// the links of the last component are followed. Devices, FIFOs and sockets are written in
// place, not replaced, and never count as the same.
bool BtSameReplacedFile(const char* a, const char* b);

// Test seam: from now on the `nthWrite`-th write of any replacement (1 the next; 0 none)
// fails with `error`, and with `failSync` every sync of a replaced file fails with it,
// as a full disk, a quota or a failing device would. BtInjectReplaceFault(0, 0) clears it.
void BtInjectReplaceFault(int nthWrite, int error, bool failSync = false);

// Writes a new version of a file. Names ending in ".gz", ".Z" or ".jpeg" are compressed
// on the way (the compressor writes the one temporary file). Until commit() succeeds the
// target is untouched; a replacer destroyed or discarded before then removes what it
// wrote. Messages name the target, never the temporary file.
//
//     BtFileReplacer out;
//     if (!out.open(path, list)) return false;
//     out.stream() << ...;
//     return out.commit();
class BtFileReplacer {
public:
    BtFileReplacer();
    ~BtFileReplacer();
    BtFileReplacer(const BtFileReplacer&) = delete;
    BtFileReplacer& operator=(const BtFileReplacer&) = delete;

    // Starts the replacement of `target`. False, with the reason posted on `list`, when it
    // cannot be written; an error already pending on `list` is the caller's and stops no
    // name, compressed or not. The list is not kept: later failures (a write, the compressor,
    // the rename) are posted on the global list.
    bool open(const char* target, BtMessageList& list = BtGlobalMessages);
    // The stream to write the new contents to (a failed stream until open succeeded).
    std::ostream& stream();
    // Flushes, waits for a compressor, syncs and puts the file in place. False, with an
    // error on the global list and the target untouched, when anything failed (a stream
    // in the fail state included).
    bool commit();
    // Gives up: removes the temporary file; the target stays as it was.
    void discard();
    bool isOpen() const;
    const BtStr& target() const { return m_target; }

    struct Impl;

private:
    BtStr m_target;
    std::unique_ptr<Impl> m_impl;
};
