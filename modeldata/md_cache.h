// The model description cache: parsed descriptions kept by file path and handed out while
// the file's modification time is unchanged, and the one process-wide installed cache.
#pragma once

#include <ctime>
#include <map>

#include "modeldata/md_model.h"
#include "toolkit/optional.h"
#include "toolkit/str.h"

// A cache of descriptions as parsed (with their INCLUDE records, before includes are
// merged). Nothing installs one by itself: clients that read the same files repeatedly
// install theirs with setGlobal and keep it alive while it is installed.
class BaModelDataCache {
public:
    // What tells one version of a file from another beyond its time in seconds: a file
    // rewritten within the same second, or replaced by another of the same time, differs
    // in one of these.
    struct FileIdentity {
        long long modificationNanoseconds = 0;
        long long size = -1;
        unsigned long long device = 0;
        unsigned long long inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    struct Entry {
        BaMDModel model;
        time_t modificationTime = 0;
        FileIdentity identity;
    };

    BaModelDataCache() = default;
    BaModelDataCache(const BaModelDataCache&) = delete;
    BaModelDataCache& operator=(const BaModelDataCache&) = delete;

    // The file's current modification time; unset when the file is not on disk.
    virtual BtOptional<time_t> fileTime(const char* path) = 0;
    // Called after a description was stored for the path.
    virtual void stored(const char* path) = 0;
    // The file's identity (from stat; the empty identity when the file is not on disk).
    virtual FileIdentity fileIdentity(const char* path);
    // Virtual although the cache is never deleted through the installed pointer: a client
    // that owns its cache through this base class must still run its own destructor.
    virtual ~BaModelDataCache() = default;

    // The cached description of the path while the file's time and identity (time in
    // nanoseconds, size, device, inode) equal the stored ones (the time alone for an entry
    // without identity, as one filled in by hand); otherwise a stale entry is removed and
    // null returned.
    const BaMDModel* find(const char* path);
    // Stores a copy with the file's current time ("Model <path> is not on disk" on
    // standard error, and nothing stored, when the file has none).
    void store(const char* path, const BaMDModel& model);

    // Entries by path, in byte order of the path.
    std::map<BtStr, Entry> entries;

    // The installed cache, null unless a client installed one. The cache stays its
    // installer's; it is never deleted through this pointer.
    static BaModelDataCache* global();
    static void setGlobal(BaModelDataCache* cache);
};

// The cache that asks the file system for the modification time and does nothing after
// storing.
class BaDefaultModelDataCache : public BaModelDataCache {
public:
    BtOptional<time_t> fileTime(const char* path) override;
    void stored(const char*) override {}
};

// True when the description is one the installed cache holds. Such a description is never
// read into: a lookup drops a stale entry, and with it the description being filled.
bool BaMDHeldByModelDataCache(const BaMDModel& model);

// store on the installed cache; nothing when none is installed.
void BaMDCacheStore(const BtStr& path, const BaMDModel& model);
inline void BaMDStoreInModelDataCache(const BtStr& path, const BaMDModel& model) {
    BaMDCacheStore(path, model);
}
