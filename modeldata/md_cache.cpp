// The model description cache.
#include "modeldata/md_cache.h"

#include <iostream>

#include "toolkit/file.h"

namespace {
BaModelDataCache* installedCache = nullptr;
}

BaModelDataCache* BaModelDataCache::global() { return installedCache; }

void BaModelDataCache::setGlobal(BaModelDataCache* cache) { installedCache = cache; }

const BaMDModel* BaModelDataCache::find(const char* path) {
    if (!path) return nullptr;
    auto it = entries.find(BtStr(path));
    if (it == entries.end()) return nullptr;
    BtOptional<time_t> now = fileTime(path);
    if (now.isSet() && now.get() == it->second.modificationTime) return &it->second.model;
    // The file is gone or has changed.
    entries.erase(it);
    return nullptr;
}

void BaModelDataCache::store(const char* path, const BaMDModel& model) {
    if (!path) return;
    BtOptional<time_t> now = fileTime(path);
    if (now.isUnset()) {
        std::cerr << "Model " << path << " is not on disk" << std::endl;
        return;
    }
    Entry& entry = entries[BtStr(path)];
    if (&entry.model != &model) entry.model = model;
    entry.modificationTime = now.get();
    stored(path);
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
