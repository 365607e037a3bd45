// Byte buffers: growth with the caller's write position, whole-file save and load, and
// the failures of both.
#include "toolkit/byte_buffer.h"

#include "toolkit/file_replace.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <string>
#include "toolkit/tests/test_temp_dir.h"

#include "toolkit/message_list.h"

namespace {

class ByteBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        dir = TestMakeScratchDir("byte_buffer_test.");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        BtGlobalMessages.clear();
        for (const std::string& name : entries()) unlink((dir + "/" + name).c_str());
        rmdir(dir.c_str());
    }

    std::set<std::string> entries() const {
        std::set<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
            closedir(d);
        }
        return names;
    }

    static std::string newestMessage() {
        return BtGlobalMessages.head() ? BtGlobalMessages.head()->text().c_str() : "";
    }

    // Appends text at *pos the way a record writer does: room first, then the bytes.
    static void put(BtByteBuffer& b, char** pos, const char* text) {
        size_t n = strlen(text);
        b.reserve(pos, static_cast<unsigned>(n));
        memcpy(*pos, text, n);
        *pos += n;
    }

    std::string dir;
};

TEST_F(ByteBufferTest, ReserveOnEmptyBufferGivesExactSizeAtStart) {
    BtByteBuffer b;
    char* pos = nullptr;
    b.reserve(&pos, 100);
    ASSERT_NE(b.begin, nullptr);
    EXPECT_EQ(b.end - b.begin, 100);
    EXPECT_EQ(pos, b.begin);
}

TEST_F(ByteBufferTest, ReserveKeepsWrittenBytesAndZeroShrinksToThem) {
    BtByteBuffer b;
    char* pos = nullptr;
    put(b, &pos, "abc");
    put(b, &pos, "defgh");
    EXPECT_EQ(b.end - b.begin, 8);
    EXPECT_EQ(std::string(b.begin, 8), "abcdefgh");
    b.reserve(&pos, 50);
    EXPECT_EQ(b.end - b.begin, 58);
    EXPECT_EQ(pos, b.begin + 8);
    b.reserve(&pos, 0);
    EXPECT_EQ(b.end - b.begin, 8);
    EXPECT_EQ(std::string(b.begin, 8), "abcdefgh");
    // A position moved back drops what lies after it.
    pos = b.begin + 2;
    b.reserve(&pos, 1);
    EXPECT_EQ(b.end - b.begin, 3);
    EXPECT_EQ(std::string(b.begin, 2), "ab");
}

TEST_F(ByteBufferTest, RecordByRecordGrowthMovesTheBlockRarely) {
    BtByteBuffer b;
    char* pos = nullptr;
    std::set<const char*> blocks;
    for (int i = 0; i < 20000; ++i) {
        b.reserve(&pos, 4);
        blocks.insert(b.begin);
        memcpy(pos, &i, 4);
        pos += 4;
    }
    EXPECT_EQ(b.end - b.begin, 80000);
    // Doubling: a few dozen blocks at most, not one per record.
    EXPECT_LT(blocks.size(), 30u);
    int last = 0;
    memcpy(&last, b.begin + 4 * 19999, 4);
    EXPECT_EQ(last, 19999);
}

// begin and end are the buffer's state: a block a caller puts there (the buffer owns it from
// then on) has only the room it shows, whatever room the buffer's own last block had.
TEST_F(ByteBufferTest, BlockSetThroughTheFieldsHasTheRoomItShows) {
    BtByteBuffer b;
    char* pos = nullptr;
    b.reserve(&pos, 1000);  // a large block of the buffer's own
    b.reserve(&pos, 0);
    struct Case {
        const char* name;
        int size;  // of the caller's block; 0 leaves the buffer empty
    };
    for (const Case& c : {Case{"small block", 4}, Case{"empty buffer", 0}}) {
        SCOPED_TRACE(c.name);
        delete[] b.begin;
        b.begin = c.size ? new char[size_t(c.size)]() : nullptr;
        b.end = b.begin ? b.begin + c.size : nullptr;
        pos = b.begin ? b.end : nullptr;
        b.reserve(&pos, 16);
        ASSERT_NE(b.begin, nullptr);
        EXPECT_EQ(b.end - b.begin, c.size + 16);
        EXPECT_EQ(pos, b.begin + c.size);
        memset(pos, 'x', 16);  // the whole room is the buffer's: asan shows an overflow
        EXPECT_EQ(std::string(b.begin + c.size, 16), std::string(16, 'x'));
    }
}

TEST_F(ByteBufferTest, WriteThenReadGivesTheSameBytes) {
    BtByteBuffer out;
    char* pos = nullptr;
    out.reserve(&pos, 256);
    for (int i = 0; i < 256; ++i) *pos++ = static_cast<char>(i);  // NULs and high bytes too
    std::string path = dir + "/motion.bin";
    ASSERT_TRUE(out.writeFile(path.c_str()));
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_EQ(entries(), std::set<std::string>{"motion.bin"});  // no temporary left behind

    BtByteBuffer in;
    char* other = nullptr;
    put(in, &other, "old content");
    ASSERT_TRUE(in.readFile(path.c_str()));
    ASSERT_EQ(in.end - in.begin, 256);
    EXPECT_EQ(memcmp(in.begin, out.begin, 256), 0);

    // Writing again replaces the file and keeps its permissions.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    out.reserve(&pos, 0);
    pos = out.begin + 3;
    out.reserve(&pos, 0);
    ASSERT_TRUE(out.writeFile(path.c_str()));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 3);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The block is written as it is under any name: a name that the file streams would
// compress (or encode) still gives readFile the very bytes written, and a write that fails
// half-way leaves the old file.
TEST_F(ByteBufferTest, CompressionSuffixesAreWrittenUnformatted) {
    BtByteBuffer out;
    char* pos = nullptr;
    out.reserve(&pos, 16000);
    for (int i = 0; i < 16000; ++i) *pos++ = static_cast<char>(i % 7);  // compresses well
    for (const char* name : {"take.gz", "take.Z", "frame.jpeg", "frame.jpg"}) {
        SCOPED_TRACE(name);
        BtGlobalMessages.clear();
        std::string path = dir + "/" + name;
        ASSERT_TRUE(out.writeFile(path.c_str()));
        EXPECT_FALSE(BtGlobalMessages.hasMessages());
        BtByteBuffer in;
        ASSERT_TRUE(in.readFile(path.c_str()));
        ASSERT_EQ(in.end - in.begin, 16000);
        EXPECT_EQ(memcmp(in.begin, out.begin, 16000), 0);

        BtInjectReplaceFault(1, ENOSPC);
        BtByteBuffer other;
        char* p = nullptr;
        put(other, &p, "new");
        EXPECT_FALSE(other.writeFile(path.c_str()));
        BtInjectReplaceFault(0, 0);
        EXPECT_EQ(newestMessage(), "Unable to write file.");
        ASSERT_TRUE(in.readFile(path.c_str()));
        EXPECT_EQ(in.end - in.begin, 16000);
    }
}

TEST_F(ByteBufferTest, EmptyBufferAndEmptyFile) {
    BtByteBuffer empty;
    std::string path = dir + "/empty";
    ASSERT_TRUE(empty.writeFile(path.c_str()));
    BtByteBuffer in;
    ASSERT_TRUE(in.readFile(path.c_str()));
    EXPECT_EQ(in.begin, in.end);
}

TEST_F(ByteBufferTest, ReadFailuresLeaveTheBufferUnchanged) {
    std::string missing = dir + "/missing";
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {dir, " is a directory."},
        {missing, "Unable to open \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        BtGlobalMessages.clear();
        BtByteBuffer b;
        char* pos = nullptr;
        put(b, &pos, "kept");
        const char* before = b.begin;
        EXPECT_FALSE(b.readFile(c.path.c_str()));
        EXPECT_TRUE(BtHasGlobalError());
        std::string all;
        for (BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) all += m->text().c_str();
        EXPECT_NE(all.find(c.reason), std::string::npos) << all;
        EXPECT_EQ(b.begin, before);
        EXPECT_EQ(std::string(b.begin, b.end), "kept");
    }
}

TEST_F(ByteBufferTest, WriteUnderMissingDirectoryFails) {
    BtByteBuffer b;
    char* pos = nullptr;
    put(b, &pos, "data");
    std::string path = dir + "/no/such/dir/out.bin";
    EXPECT_FALSE(b.writeFile(path.c_str()));
    EXPECT_TRUE(BtHasGlobalError());
    EXPECT_EQ(newestMessage(), "File \"" + path + "\" is unwritable.");
    EXPECT_TRUE(entries().empty());
}

TEST_F(ByteBufferTest, FailedWriteIsReported) {
    // The device takes the open but refuses every byte (no space left).
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not writable here";
    BtByteBuffer b;
    char* pos = nullptr;
    put(b, &pos, "data that cannot be stored");
    EXPECT_FALSE(b.writeFile("/dev/full"));
    EXPECT_TRUE(BtHasGlobalError());
    EXPECT_EQ(newestMessage(), "Unable to write file.");
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));  // written in place, never replaced
}

TEST_F(ByteBufferTest, MoveHandsTheBlockOver) {
    BtByteBuffer a;
    char* pos = nullptr;
    put(a, &pos, "xyz");
    char* block = a.begin;
    BtByteBuffer b(std::move(a));
    EXPECT_EQ(a.begin, nullptr);
    EXPECT_EQ(b.begin, block);
    BtByteBuffer c;
    c = std::move(b);
    EXPECT_EQ(c.begin, block);
    EXPECT_EQ(std::string(c.begin, c.end), "xyz");
}

}  // namespace
