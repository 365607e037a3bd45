// The model description cache: nothing is cached unless a client installs a cache; an
// installed one hands out a description while its file's time is unchanged, is filled
// by reads and saves, and drops entries whose files changed or went.
#include "modeldata/md_cache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/tests/env_var_test_util.h"
#include "toolkit/message_list.h"

using mdio::Doc;
using mdio::ScratchDir;
using mdio::TakeMessages;
using mdio::WriteFile;
using mdio::WriteText;
using Messages = std::vector<std::string>;

namespace {

std::string Body(const std::string& name) {
    return "BODY {\n  NAME: " + name +
           "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: "
           "GLOBAL\n}\n";
}

// Writes the file and gives it the modification time t.
void WriteFileAt(const std::string& path, const std::string& text, time_t t) {
    WriteFile(path, text);
    struct utimbuf times = {t, t};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

std::vector<std::string> BodyNames(const BaMDModel& model) {
    std::vector<std::string> names;
    for (int i = 0; i < model.bodies.count; ++i) names.push_back(model.bodies.data[i]->name.c_str());
    return names;
}

// Installs a cache for the life of the object.
class Installed {
public:
    explicit Installed(BaModelDataCache* cache) { BaModelDataCache::setGlobal(cache); }
    ~Installed() { BaModelDataCache::setGlobal(nullptr); }
};

// A cache whose file times are set by the test, recording its notifications.
class TestCache : public BaModelDataCache {
public:
    std::map<std::string, time_t> times;
    std::vector<std::string> notified;

    BtOptional<time_t> fileTime(const char* path) override {
        BtOptional<time_t> t;
        auto it = times.find(path);
        if (it != times.end()) t.set(it->second);
        return t;
    }
    void stored(const char* path) override { notified.push_back(path); }
};

}  // namespace

TEST(MdCache, NothingIsCachedWithoutAnInstalledCache) {
    ASSERT_EQ(BaModelDataCache::global(), nullptr);
    ScratchDir dir;
    const std::string path = dir.file("m.mdl");
    WriteFileAt(path, Doc(Body("a")), 1000000);
    BaMDModel first;
    ASSERT_TRUE(first.load(path.c_str(), true));
    // Same time, new content: without a cache the file is parsed again.
    WriteFileAt(path, Doc(Body("b")), 1000000);
    BaMDModel second;
    ASSERT_TRUE(second.load(path.c_str(), true));
    EXPECT_EQ(BodyNames(second), std::vector<std::string>{"b"});
    EXPECT_TRUE(second.save(path.c_str()));
    EXPECT_EQ(TakeMessages(), Messages{});
}

TEST(MdCache, DefaultCacheFollowsTheFilesModificationTime) {
    ScratchDir dir;
    BaDefaultModelDataCache cache;
    Installed installed(&cache);
    const std::string path = dir.file("m.mdl");
    WriteFileAt(path, Doc(Body("a")), 1000000);

    BaMDModel first;
    ASSERT_TRUE(first.load(path.c_str(), true));
    ASSERT_EQ(cache.entries.size(), 1u);
    EXPECT_EQ(cache.entries.begin()->second.modificationTime, 1000000);

    // Unchanged time: the cached description, although the text differs.
    WriteFileAt(path, Doc(Body("b")), 1000000);
    BaMDModel second;
    ASSERT_TRUE(second.load(path.c_str(), true));
    EXPECT_EQ(BodyNames(second), std::vector<std::string>{"a"});

    // A new time: parsed again, and the entry replaced.
    WriteFileAt(path, Doc(Body("c")), 1000100);
    BaMDModel third;
    ASSERT_TRUE(third.load(path.c_str(), true));
    EXPECT_EQ(BodyNames(third), std::vector<std::string>{"c"});
    EXPECT_EQ(cache.entries.begin()->second.modificationTime, 1000100);
    EXPECT_EQ(BodyNames(cache.entries.begin()->second.model), std::vector<std::string>{"c"});

    // A deleted file fails to open; the stale entry goes at the next look-up.
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_FALSE(BaMDModel().load(path.c_str(), true));
    TakeMessages();
    EXPECT_EQ(cache.find(path.c_str()), nullptr);
    EXPECT_TRUE(cache.entries.empty());

    // A failed parse stores nothing.
    WriteFileAt(path, Doc(Body("a") + Body("a")), 1000200);
    EXPECT_FALSE(BaMDModel().load(path.c_str(), true));
    TakeMessages();
    EXPECT_TRUE(cache.entries.empty());
}

TEST(MdCache, SavingStoresAndALaterLoadIsAHit) {
    ScratchDir dir;
    BaDefaultModelDataCache cache;
    Installed installed(&cache);
    BaMDModel model;
    ASSERT_TRUE(mdio::ReadText(model, Doc(Body("saved"))));
    const std::string path = dir.file("s.mdl");
    ASSERT_TRUE(model.save(path.c_str()));
    ASSERT_EQ(cache.entries.size(), 1u);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(cache.entries.begin()->second.modificationTime, st.st_mtime);

    // An unchanged file is a hit.
    BaMDModel same;
    ASSERT_TRUE(same.load(path.c_str(), true));
    EXPECT_EQ(BodyNames(same), std::vector<std::string>{"saved"});
}

// A file changed within the same second is read again: the second alone cannot tell,
// the nanoseconds, size, device and inode can.
TEST(MdCache, AChangeWithinTheSameSecondIsAMiss) {
    ScratchDir dir;
    BaDefaultModelDataCache cache;
    Installed installed(&cache);
    const std::string path = dir.file("s.mdl");
    const std::string other = dir.file("other.mdl");
    struct Case {
        const char* label;
        std::string text;     // the new text, written at the stored second
        long nanoseconds;     // of the new modification time
        bool replaceTheFile;  // a new inode instead of the same one rewritten
    };
    const Case cases[] = {
        {"other nanoseconds", Doc(Body("newer")), 5, false},
        {"other size", Doc(Body("longer_name")), 0, false},
        {"other inode, same size and time", Doc(Body("saved2")), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        cache.entries.clear();
        WriteFile(path, Doc(Body("saved1")));
        struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        BaMDModel first;
        ASSERT_TRUE(first.load(path.c_str(), true));
        ASSERT_EQ(cache.entries.size(), 1u);
        if (c.replaceTheFile) {
            WriteFile(other, c.text);
            ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
        } else {
            WriteFile(path, c.text);
        }
        times[0].tv_nsec = times[1].tv_nsec = c.nanoseconds;
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        BaMDModel back;
        ASSERT_TRUE(back.load(path.c_str(), true));
        EXPECT_NE(BodyNames(back), std::vector<std::string>{"saved1"});
    }
}

TEST(MdCache, EntriesHoldDescriptionsBeforeTheirIncludesAreMerged) {
    ScratchDir dir;
    BaDefaultModelDataCache cache;
    Installed installed(&cache);
    const std::string part = dir.file("part.mdl");
    const std::string main = dir.file("main.mdl");
    WriteFileAt(part, Doc(Body("arm")), 1000000);
    WriteFileAt(main, Doc(Body("torso") + "INCLUDE {\n  FILE_NAME: " + part + "\n  BODY_NAME_SUFFIX: _L\n}\n"),
                1000000);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        BaMDModel model;
        ASSERT_TRUE(model.load(main.c_str(), true)) << testing::PrintToString(TakeMessages());
        EXPECT_EQ(BodyNames(model), (std::vector<std::string>{"torso", "arm_L"}));
        EXPECT_EQ(model.includes.count, 0);
    }
    ASSERT_EQ(cache.entries.size(), 2u);
    const BaMDModel& cached = cache.entries.at(BtStr(main.c_str())).model;
    EXPECT_EQ(BodyNames(cached), std::vector<std::string>{"torso"});
    EXPECT_EQ(cached.includes.count, 1);
}

TEST(MdCache, StoreFindAndKeys) {
    TestCache cache;
    Installed installed(&cache);
    BaMDModel model;
    ASSERT_TRUE(mdio::ReadText(model, Doc(Body("a"))));

    // A path not on disk: a line on standard error, nothing stored, no notification.
    testing::internal::CaptureStderr();
    cache.store("/nowhere/m.mdl", model);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Model /nowhere/m.mdl is not on disk\n");
    EXPECT_TRUE(cache.entries.empty());
    EXPECT_TRUE(cache.notified.empty());

    cache.times["k"] = 5;
    BaMDCacheStore(BtStr("k"), model);
    EXPECT_EQ(cache.notified, std::vector<std::string>{"k"});
    const BaMDModel* hit = cache.find("k");
    ASSERT_NE(hit, nullptr);
    EXPECT_NE(hit, &model);  // a copy
    EXPECT_EQ(WriteText(*hit), WriteText(model));
    // Keys are the paths as written: another spelling is another entry.
    EXPECT_EQ(cache.find("./k"), nullptr);

    // read with a key consults the cache and does not read the stream.
    std::istringstream other("BODY {\n");
    BaMDModel fromCache;
    EXPECT_TRUE(fromCache.read(other, BtStr("."), true, BtStr("k")));
    EXPECT_EQ(BodyNames(fromCache), std::vector<std::string>{"a"});
    // A null key neither consults nor fills it.
    std::istringstream text(Doc(Body("b")).substr(std::string(mdio::kHeader).size()));
    BaMDModel parsed;
    EXPECT_TRUE(parsed.read(text, BtStr("."), true));
    EXPECT_EQ(BodyNames(parsed), std::vector<std::string>{"b"});
    EXPECT_EQ(cache.entries.size(), 1u);

    // A changed time drops the entry.
    cache.times["k"] = 6;
    EXPECT_EQ(cache.find("k"), nullptr);
    EXPECT_TRUE(cache.entries.empty());
    EXPECT_EQ(TakeMessages(), Messages{});
}

// A load that the cache serves gives what reading the file gives: after a save into another
// folder (whose relative texture names were written for that folder), and after a variable
// in an INCLUDE's file name changed.
TEST(MdCache, ALoadThroughTheCacheGivesWhatReadingTheFileGives) {
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.file("m").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
    for (const char* part : {"a", "b"}) ASSERT_EQ(mkdir(dir.file(part).c_str(), 0755), 0);
    auto textures = [](const BaMDModel& m) {
        std::vector<std::string> names;
        for (int i = 0; i < m.materials.count; ++i)
            for (int k = 0; k < m.materials.data[i]->textures.count; ++k)
                names.push_back(m.materials.data[i]->textures.data[k].name.c_str());
        return names;
    };
    // What a read of the file gives, with no cache installed.
    auto readFresh = [](const std::string& path) {
        BaModelDataCache* installed = BaModelDataCache::global();
        BaModelDataCache::setGlobal(nullptr);
        BaMDModel fresh;
        EXPECT_TRUE(fresh.load(path.c_str(), true)) << testing::PrintToString(TakeMessages());
        BaModelDataCache::setGlobal(installed);
        return fresh;
    };

    BaDefaultModelDataCache cache;
    Installed installed(&cache);
    {
        SCOPED_TRACE("saved into another folder");
        const std::string source = dir.file("m/model.mdl");
        WriteFile(source, Doc(Body("torso") + "MATERIAL {\n  NAME: skin\n  TEXTURE {\n    NAME: tex/b.rgb\n  }\n}\n"));
        BaMDModel model;
        ASSERT_TRUE(model.load(source.c_str(), true)) << testing::PrintToString(TakeMessages());
        const std::string saved = dir.file("out/model.mdl");
        ASSERT_TRUE(model.save(saved.c_str())) << testing::PrintToString(TakeMessages());
        BaMDModel hit;
        ASSERT_TRUE(hit.load(saved.c_str(), true)) << testing::PrintToString(TakeMessages());
        EXPECT_EQ(textures(hit), textures(readFresh(saved)));
        EXPECT_EQ(mdio::WriteText(hit), mdio::WriteText(readFresh(saved)));
    }
    {
        SCOPED_TRACE("a variable in an INCLUDE's file name");
        WriteFile(dir.file("a/part.mdl"), Doc(Body("arm")));
        WriteFile(dir.file("b/part.mdl"), Doc(Body("leg")));
        const std::string main = dir.file("main.mdl");
        WriteFile(main, Doc(Body("torso") + "INCLUDE {\n  FILE_NAME: $VARNEL_TEST_PART/part.mdl\n  BODY_NAME_SUFFIX: _L\n}\n"));
        for (const char* part : {"a", "b", "a"}) {
            SCOPED_TRACE(part);
            EnvVar variable("VARNEL_TEST_PART", dir.file(part).c_str());
            BaMDModel model;
            ASSERT_TRUE(model.load(main.c_str(), true)) << testing::PrintToString(TakeMessages());
            EXPECT_EQ(BodyNames(model), BodyNames(readFresh(main)));
            EXPECT_EQ(BodyNames(model)[1], std::string(part) == "a" ? "arm_L" : "leg_L");
        }
        EXPECT_EQ(cache.entries.count(BtStr(main.c_str())), 1u);
    }
}

