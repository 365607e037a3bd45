// The one way the system replaces a file: everything is written to a temporary file in
// the target's own directory, which takes the target's place only once all was written.
#pragma once

#include <memory>
#include <ostream>

#include "toolkit/message_list.h"
#include "toolkit/str.h"

// Writes a new version of a file. Names ending in ".gz", ".Z" or ".jpeg" are compressed
// on the way. Until commit() succeeds the target is untouched; a replacer destroyed or
// discarded before then removes what it wrote. Messages name the target, never the
// temporary file.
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
    // cannot be written. Later failures are posted on the same list, which must outlive
    // the replacer.
    bool open(const char* target, BtMessageList& list = BtGlobalMessages);
    // The stream to write the new contents to (a failed stream until open succeeded).
    std::ostream& stream();
    // Flushes, waits for a compressor, syncs and puts the file in place. False, with an
    // error on the list and the target untouched, when anything failed (a stream in the
    // fail state included).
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
