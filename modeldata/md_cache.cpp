// The model description cache.
#include "modeldata/md_cache.h"

#include <sys/stat.h>

#include <iostream>
#include <string>

#include "toolkit/file.h"

namespace {
BaModelDataCache* installedCache = nullptr;
}

BaModelDataCache* BaModelDataCache::global() {
    return installedCache;
}

void BaModelDataCache::setGlobal(BaModelDataCache* cache) {
    installedCache = cache;
}

const BaMDModel* BaModelDataCache::find(const char* path) {
    if (!path) return nullptr;
    const BtStr key(path);
    if (entries.find(key) == entries.end()) return nullptr;
    // The two questions are a subclass's code, which may add or drop entries: the entry is
    // looked up again once they are answered.
    const BtOptional<time_t> now = fileTime(key.c_str());
    const FileIdentity identity = fileIdentity(key.c_str());
    auto it = entries.find(key);
    if (it == entries.end()) return nullptr;
    // An entry put in by hand, with a time but no identity, is judged by its time alone.
    const Entry& entry = it->second;
    if (now.isSet() && now.get() == entry.modificationTime &&
        (entry.identity == FileIdentity() || identity == entry.identity))
        return &entry.model;
    // The file is gone or has changed.
    entries.erase(it);
    return nullptr;
}

void BaModelDataCache::store(const char* pathArg, const BaMDModel& model) {
    if (!pathArg) return;
    // The path may be text of the model this store replaces.
    const std::string pathCopy(pathArg);
    const char* path = pathCopy.c_str();
    BtOptional<time_t> now = fileTime(path);
    if (now.isUnset()) {
        std::cerr << "Model " << path << " is not on disk" << std::endl;
        return;
    }
    // Asked before the entry is taken: a subclass's answer may add or drop entries.
    const FileIdentity identity = fileIdentity(path);
    Entry& entry = entries[BtStr(path)];
    if (&entry.model != &model) entry.model = model;
    entry.modificationTime = now.get();
    entry.identity = identity;
    stored(path);
}

BaModelDataCache::FileIdentity BaModelDataCache::fileIdentity(const char* path) {
    FileIdentity identity;
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0) return identity;
    identity.modificationNanoseconds = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    identity.size = static_cast<long long>(st.st_size);
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    return identity;
}

BtOptional<time_t> BaDefaultModelDataCache::fileTime(const char* path) {
    BtOptional<time_t> result;
    time_t t = BtFileModTime(path, false);
    if (t != 0) result.set(t);
    return result;
}

void BaMDCacheStore(const BtStr& path, const BaMDModel& model) {
    BaModelDataCache* cache = BaModelDataCache::global();
    if (cache && !path.isNull()) cache->store(path.c_str(), model);
}

bool BaMDHeldByModelDataCache(const BaMDModel& model) {
    const BaModelDataCache* cache = BaModelDataCache::global();
    if (!cache) return false;
    for (const auto& [path, entry] : cache->entries)
        if (&entry.model == &model) return true;
    return false;
}
