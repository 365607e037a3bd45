#include "toolkit/system.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/str.h"
#include "toolkit/tests/test_child.h"

namespace {

TEST(SystemTest, Constants) {
    EXPECT_STREQ(BtTempDir(), "/var/tmp");
    {
        // $TMPDIR when set and not empty; /var/tmp otherwise.
        const char* saved = getenv("TMPDIR");
        std::string keep = saved ? saved : "";
        setenv("TMPDIR", "/some/where", 1);
        EXPECT_STREQ(BtScratchDir(), "/some/where");
        setenv("TMPDIR", "", 1);
        EXPECT_STREQ(BtScratchDir(), "/var/tmp");
        unsetenv("TMPDIR");
        EXPECT_STREQ(BtScratchDir(), "/var/tmp");
        if (saved) setenv("TMPDIR", keep.c_str(), 1);
    }
    EXPECT_EQ(BtHostNameMax(), 64);
    // The clock-tick rate, the unit of times() (not the group limit).
    EXPECT_EQ(BtTickRate(), sysconf(_SC_CLK_TCK));
    EXPECT_GT(BtProcessorCount(), 0);
}

TEST(SystemTest, UserNameNeedsRoomForItsTerminator) {
    struct passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    std::string name = entry->pw_name;
    std::vector<char> buffer(name.size() + 1, 'x');
    EXPECT_FALSE(BtGetUserName(buffer.data(), static_cast<int>(name.size())));
    ASSERT_TRUE(BtGetUserName(buffer.data(), static_cast<int>(name.size() + 1)));
    EXPECT_EQ(std::string(buffer.data()), name);

    BtStr login, full;
    ASSERT_TRUE(BtGetUserInfo(&login, &full));
    EXPECT_STREQ(login.c_str(), getpwuid(geteuid())->pw_name);
    EXPECT_STREQ(full.c_str(), getpwuid(geteuid())->pw_gecos);
    EXPECT_TRUE(BtGetUserInfo(nullptr, nullptr));
}

TEST(SystemTest, HostName) {
    char expected[256] = {};
    gethostname(expected, sizeof expected - 1);
    EXPECT_STREQ(BtHostName().c_str(), expected);
}

TEST(SystemTest, ProcessExists) {
    EXPECT_TRUE(BtProcessExists(getpid()));
    // A child that has ended and been reaped no longer exists.
    pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    int status;
    waitpid(child, &status, 0);
    EXPECT_FALSE(BtProcessExists(child));
}

TEST(SystemTest, BootIdReadsAtMostSizeMinusTwo) {
    std::string id = TestReadFile("/proc/sys/kernel/random/boot_id");
    ASSERT_EQ(id.size(), 37u);  // 36 characters and a line end
    char buffer[64];
    EXPECT_EQ(BtReadBootId(buffer, 39), 37);
    EXPECT_EQ(std::string(buffer), id);
    EXPECT_EQ(BtReadBootId(buffer, 38), 36);
    EXPECT_EQ(std::string(buffer), id.substr(0, 36));
    EXPECT_EQ(BtReadBootId(buffer, 2), 0);
}

TEST(SystemTest, StrErrorIsAnAllocatedCopy) {
    char* text = BtStrError(ENOENT);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, strerror(ENOENT));
    free(text);
}

TEST(SystemTest, TicksAndSleep) {
    long before = BtElapsedTicks();
    BtSleepTicks(0);
    BtSleepTicks(-3);
    BtSleepTicks(1);
    EXPECT_GE(BtElapsedTicks(), before);
}

// Runs in a child process with a prepared LANG.
TEST(SystemChild, DISABLED_Locale) {
    std::string c = TestChildCase();
    if (c == "lang") {
        BtCheckLocale();
        const char* lang = getenv("LANG");
        TestChildWrite("lang", lang ? lang : "(unset)");
        TestChildWrite("collate", std::to_string(BtStr("B").collate("a") < 0));
        setenv("LANG", "fr_FR.UTF-8", 1);
        BtCheckLocale();  // once per process: nothing happens
        TestChildWrite("again", getenv("LANG"));
    } else if (c == "unset" || c == "empty") {
        BtCheckLocale();
        BtCheckLocale();
        const char* lang = getenv("LANG");
        TestChildWrite("lang", lang ? lang : "(unset)");
    }
}

TEST(SystemTest, CheckLocaleSwitchesToPosixOnce) {
    TestChild child = RunTestChild("SystemChild.DISABLED_Locale", {"VARNEL_CHILD_CASE=lang", "LANG=de_DE.UTF-8"});
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.err;
    EXPECT_EQ(child.out, "lang=C\ncollate=1\nagain=fr_FR.UTF-8\n");
    EXPECT_EQ(child.err, "");
}

TEST(SystemTest, CheckLocaleWarnsOnceWithoutLang) {
    TestChild child = RunTestChild("SystemChild.DISABLED_Locale", {"VARNEL_CHILD_CASE=unset"});
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.err;
    EXPECT_EQ(child.out, "lang=(unset)\n");
    EXPECT_EQ(child.err, "LANG environment variable is not defined!\n");

    // A LANG without a language part leaves the locale and LANG alone.
    child = RunTestChild("SystemChild.DISABLED_Locale", {"VARNEL_CHILD_CASE=empty", "LANG=.UTF-8"});
    EXPECT_EQ(child.out, "lang=.UTF-8\n");
    EXPECT_EQ(child.err, "");
}

// The flags of the mapping that holds `address`, from /proc/self/smaps ("" if not found).
std::string mappingFlags(const void* address) {
    std::ifstream in("/proc/self/smaps");
    std::string line;
    bool inside = false;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    while (std::getline(in, line)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
            inside = at >= from && at < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return "";
}

// Takes 1 MiB blocks from the heap, fills them and gives them back; the last block's address.
std::uintptr_t useTheHeap(std::vector<char*>* kept = nullptr) {
    std::vector<char*> blocks;
    for (int i = 0; i < 64; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(std::size_t(1) << 20)));
        if (blocks.back() == nullptr) return 0;
        std::memset(blocks.back(), i, std::size_t(1) << 20);
    }
    const auto last = reinterpret_cast<std::uintptr_t>(blocks.back());
    if (kept) kept->push_back(blocks.back()), blocks.pop_back();
    for (char* b : blocks) std::free(b);
    return last;
}

// The answer is stable, the heap keeps working, and when the room was advised a block
// taken from it after the call lies in memory set for large pages. Whether the system
// gives the room (it may not, under memory pressure) is its own affair.
TEST(SystemTest, HeapGrowsIntoLargePages) {
    const bool advised = BtKeepLargeBlocksInHeap();
    EXPECT_EQ(BtKeepLargeBlocksInHeap(), advised);  // once per process
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_FALSE(advised);  // the sanitizer's allocator has no such heap
#endif
    std::vector<char*> kept;
    ASSERT_NE(useTheHeap(&kept), 0u);
    if (advised) {
        EXPECT_NE(mappingFlags(kept.back()).find(" hg"), std::string::npos) << mappingFlags(kept.back());
    }
    for (char* b : kept) std::free(b);
}

// Runs in a child whose data segment may not grow by the heap's room, so that the call
// falls back to the usual small pad.
TEST(SystemChild, DISABLED_HeapRoomRefused) {
    if (TestChildCase() != "refused") return;
#if !defined(__SANITIZE_ADDRESS__)
    struct rlimit limit = {std::size_t(160) << 20, std::size_t(160) << 20};
    setrlimit(RLIMIT_DATA, &limit);
#endif
    const bool advised = BtKeepLargeBlocksInHeap();
    TestChildWrite("advised", std::to_string(advised));
    TestChildWrite("again", std::to_string(BtKeepLargeBlocksInHeap() == advised));
    TestChildWrite("heap", useTheHeap() != 0 ? "works" : "failed");
}

TEST(SystemTest, HeapFallsBackWhenTheRoomIsRefused) {
    TestChild child = RunTestChild("SystemChild.DISABLED_HeapRoomRefused", {"VARNEL_CHILD_CASE=refused"});
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.err;
    EXPECT_EQ(child.out, "advised=0\nagain=1\nheap=works\n");
}

}  // namespace
