// Loading model descriptions from files: the included sub-model, the merge of a sub-model
// into the description that includes it, and the chain of files being read, which turns
// an include cycle into an error.
#pragma once

#include <memory>

#include "modeldata/md_model.h"
#include "toolkit/include_chain.h"
#include "toolkit/str.h"

// A description loaded for an INCLUDE, alive only while the including description is read.
class BaMDSubModel : public BaMDModel {
public:
    int bodyIdOffset = 0;
    BtStr bodyNameSuffix;
    BtStr fileName;  // FILE_NAME as written, after environment expansion
};

// Merges `sub` into `model`: materials (an equal material of the same name is reused,
// others get unique names), then bodies with names suffixed and ids offset, geometries,
// vertex sets and slider groups. A clash of body ids or names posts its error on the
// global message list and stops after the materials. The suffix may be null.
void BaIncludeSubModel(BaMDModel& model, const BaMDModel& sub, int bodyIdOffset, const char* bodyNameSuffix);

// "Duplicate body id <id>." for the first body of `sub` whose id a body of `model` has.
void BaCheckDuplicateBodyIds(const BaMDModel& model, const BaMDModel& sub);
// "Duplicate body name <name>." for the first body of `sub` whose name `model` has.
void BaCheckDuplicateBodyNames(const BaMDModel& model, const BaMDModel& sub);

// The files whose descriptions are being read, innermost last. Reading a file that is
// already in the chain (a description that includes itself, directly or through others)
// or nesting includes deeper than kMaxDepth is refused with an error.
class BaMDIncludeChain {
public:
    static constexpr int kMaxDepth = 64;
    // Sub-models one top-level read may load in all: includes that fan out (each file
    // including the next several times, no cycle) grow exponentially without it.
    static constexpr int kMaxLoaded = 10000;

    // Holds one file in the chain for its lifetime.
    class Entry {
    public:
        Entry();
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        // Puts the file in the chain; false, with the error posted, when it is there
        // already, the chain is too deep, or the read has loaded too many sub-models.
        bool enter(const char* path);

    private:
        std::unique_ptr<BtIncludeChain::Entry> m_entry;
    };

    // Number of files being read.
    static int depth();
};
