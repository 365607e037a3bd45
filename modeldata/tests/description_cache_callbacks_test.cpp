// The model description cache with a subclass whose answers change the cache, and with
// entries that a client put in by hand.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "modeldata/md_cache.h"
#include "modeldata/md_model.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/file.h"

namespace md_cache_callbacks {

// Reports a fixed time for every path and runs the test's edit of the cache from inside
// its answers.
class EditingCache : public BaModelDataCache {
public:
    std::function<void(EditingCache&)> onTime, onIdentity;

    BtOptional<time_t> fileTime(const char*) override {
        if (onTime) onTime(*this);
        BtOptional<time_t> t;
        t.set(100);
        return t;
    }
    FileIdentity fileIdentity(const char*) override {
        if (onIdentity) onIdentity(*this);
        return FileIdentity();
    }
    void stored(const char*) override {}
};

BaMDModel Described(const char* units) {
    BaMDModel m;
    m.lengthUnits = units;
    return m;
}

TEST(CacheCallbacks, AnswersThatEditTheEntriesLeaveFindAndStoreSound) {
    struct Case {
        const char* what;
        std::function<void(EditingCache&)> onTime, onIdentity;
        bool foundAfter;  // what find answers for "a" when the answers ran
    };
    auto clearAll = [](EditingCache& c) { c.entries.clear(); };
    auto addOther = [](EditingCache& c) { c.entries[BtStr("b")].model = Described("INCHES"); };
    const std::vector<Case> cases = {
        {"time clears", clearAll, nullptr, false},
        {"identity clears", nullptr, clearAll, false},
        {"time adds", addOther, nullptr, true},
        {"identity adds", nullptr, addOther, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EditingCache cache;
        cache.store("a", Described("METERS"));
        cache.onTime = k.onTime;
        cache.onIdentity = k.onIdentity;
        const BaMDModel* hit = cache.find("a");
        ASSERT_EQ(hit != nullptr, k.foundAfter);
        if (hit) {
            EXPECT_STREQ(hit->lengthUnits.c_str(), "METERS");
        }
        // A store whose answers clear or add entries still leaves its own entry.
        cache.store("a", Described("METERS"));
        cache.onTime = nullptr;
        cache.onIdentity = nullptr;
        hit = cache.find("a");
        ASSERT_NE(hit, nullptr);
        EXPECT_STREQ(hit->lengthUnits.c_str(), "METERS");
    }
}

TEST(CacheCallbacks, EntryFilledByHandIsFoundWhileItsTimeHolds) {
    mdio::ScratchDir dir;
    const std::string path = dir.file("hand.mdl");
    { std::ofstream(path) << "x"; }
    BaDefaultModelDataCache cache;
    BaModelDataCache::Entry entry;
    entry.model = Described("METERS");
    entry.modificationTime = BtFileModTime(path.c_str(), false);
    ASSERT_NE(entry.modificationTime, 0);
    cache.entries[BtStr(path.c_str())] = entry;
    const BaMDModel* hit = cache.find(path.c_str());
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->lengthUnits.c_str(), "METERS");
    // Another time is stale, as for any entry.
    cache.entries[BtStr(path.c_str())].modificationTime -= 10;
    EXPECT_EQ(cache.find(path.c_str()), nullptr);
    EXPECT_TRUE(cache.entries.empty());
}

}  // namespace md_cache_callbacks
