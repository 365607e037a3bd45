// A description that the installed cache holds is never read into: a lookup drops a stale
// entry, and the description being filled with it. Descriptions the caller owns read as
// before with the cache installed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "modeldata/md_cache.h"
#include "modeldata/md_model.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/message_list.h"

namespace md_cache_entry_read {

const char* const kRefused = "A description held by the model data cache cannot be read into.";

std::string Body(const std::string& name) {
    return "BODY {\n  NAME: " + name +
           "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: "
           "GLOBAL\n}\n";
}

// File times set by the test: a changed time makes an entry stale.
class TimedCache : public BaModelDataCache {
public:
    std::map<std::string, time_t> times;
    BtOptional<time_t> fileTime(const char* path) override {
        BtOptional<time_t> t;
        auto it = times.find(path);
        if (it != times.end()) t.set(it->second);
        return t;
    }
    FileIdentity fileIdentity(const char*) override { return FileIdentity(); }
    void stored(const char*) override {}
};

class Installed {
public:
    explicit Installed(BaModelDataCache* cache) { BaModelDataCache::setGlobal(cache); }
    ~Installed() { BaModelDataCache::setGlobal(nullptr); }
};

TEST(DescriptionCacheEntryRead, ADescriptionTheCacheHoldsIsNotReadInto) {
    enum class Call { LoadStale, LoadCurrent, LoadIncludingTheStaleHeldFile };
    for (Call call : {Call::LoadStale, Call::LoadCurrent, Call::LoadIncludingTheStaleHeldFile}) {
        SCOPED_TRACE(static_cast<int>(call));
        mdio::ScratchDir dir;
        const std::string a = dir.file("a.mdl"), b = dir.file("b.mdl");
        mdio::WriteFile(a, mdio::Doc(Body("alpha")));
        mdio::WriteFile(b, mdio::Doc(Body("beta") + "INCLUDE {\n  FILE_NAME: " + a + "\n}\n"));
        TimedCache cache;
        cache.times[a] = 100;
        cache.times[b] = 100;
        Installed installed(&cache);
        BtGlobalMessages.clear();
        BaMDModel first;
        ASSERT_TRUE(first.load(a.c_str(), false));
        BaMDModel withIncludes;
        ASSERT_TRUE(withIncludes.load(b.c_str(), false));  // the entry keeps its INCLUDE
        ASSERT_EQ(cache.entries.size(), 2u);

        BaMDModel& held = cache.entries.find(BtStr(a.c_str()))->second.model;
        bool ok = true;
        switch (call) {
            case Call::LoadStale:
                cache.times[a] = 200;
                ok = held.load(a.c_str(), false);
                break;
            case Call::LoadCurrent:
                ok = held.load(a.c_str(), false);
                break;
            case Call::LoadIncludingTheStaleHeldFile:
                // The include's own load looks up a.mdl, whose entry holds the description.
                cache.times[a] = 200;
                ok = held.load(b.c_str(), true);
                break;
        }
        EXPECT_FALSE(ok);
        std::vector<std::string> messages = mdio::TakeMessages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front(), kRefused);
        // The held description is left as it was.
        ASSERT_EQ(held.bodies.count, 1);
        EXPECT_STREQ(held.bodies.data[0]->name.c_str(), "alpha");
    }
}

TEST(DescriptionCacheEntryRead, DescriptionsTheCallerOwnsStillReadWithTheCacheInstalled) {
    mdio::ScratchDir dir;
    const std::string a = dir.file("a.mdl"), b = dir.file("b.mdl");
    mdio::WriteFile(a, mdio::Doc(Body("alpha")));
    mdio::WriteFile(b, mdio::Doc(Body("beta") + "INCLUDE {\n  FILE_NAME: " + a + "\n}\n"));
    TimedCache cache;
    cache.times[a] = 100;
    cache.times[b] = 100;
    Installed installed(&cache);
    BtGlobalMessages.clear();
    for (int pass = 0; pass < 2; ++pass) {  // a parse, then a cache hit
        BaMDModel model;
        EXPECT_TRUE(model.load(b.c_str(), true));
        EXPECT_TRUE(mdio::TakeMessages().empty());
        ASSERT_EQ(model.bodies.count, 2);
        EXPECT_EQ(model.includes.count, 0);
    }
    // A copy of an entry is the caller's own.
    BaMDModel copy = cache.entries.begin()->second.model;
    EXPECT_TRUE(copy.load(a.c_str(), false));
}

}  // namespace md_cache_entry_read
