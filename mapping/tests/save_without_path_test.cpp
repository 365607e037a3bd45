// Saving mappings and motions given no path or a compressed name: no path is refused with an
// error and writes nothing; a compressed name is written so that the loader reads it back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "mapping/mapping_file.h"
#include "mapping/motion.h"
#include "mapping/motion_file.h"
#include "mapping/tests/mapping_test_util.h"

namespace save_without_path {

using Messages = std::vector<std::string>;

BaMapping SmallMapping() {
    BaMapping m;
    auto* map = new BaUnlockedBodyMap();
    map->bodyId = 1;
    maptest::AppendDofs(*map, "tx:1 ty:0 tz:0 rz:2 ry:0 rx:0");
    m.adoptBodyMap(map);
    m.countSysVars();
    return m;
}

// Standard error sent to a file for a scope: the decompressor, a child process, complains
// there about plain text.
class StderrToFile {
public:
    explicit StderrToFile(const std::string& path)
        : m_saved(dup(2)), m_file(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)) {
        if (m_saved >= 0 && m_file >= 0) dup2(m_file, 2);
    }
    ~StderrToFile() {
        if (m_saved >= 0 && m_file >= 0) dup2(m_saved, 2);
        if (m_file >= 0) close(m_file);
        if (m_saved >= 0) close(m_saved);
    }

private:
    int m_saved, m_file;
};

TEST(SaveWithoutPath, MappingAndMotionRefuseANullPath) {
    BtGlobalMessages.clear();
    BaMappingSave(SmallMapping(), nullptr);
    EXPECT_EQ(maptest::TakeMessages(), Messages{"Unable to open ''."});

    BaMotion motion(2, 3);
    BtMessageList list;
    EXPECT_FALSE(BaMotionSave(motion, nullptr, list));
    ASSERT_NE(list.head(), nullptr);
    EXPECT_TRUE(list.head()->isError());
    EXPECT_EQ(std::string(list.head()->text().c_str()), "Unable to save file \"\".");
    EXPECT_EQ(maptest::TakeMessages(), Messages{});
}

// The reason a mapping saved under a compressed name is compressed: plain text under such a
// name does not load, since the loader reads those names through the decompressor.
TEST(SaveWithoutPath, CompressedNameIsWrittenSoThatItLoadsBack) {
    maptest::ScratchDir dir;
    BaMapping m = SmallMapping();
    std::ostringstream text;
    BaMappingWrite(m, text);

    std::string plain = dir.file("plain.map.gz");
    maptest::WriteFile(plain, text.str());
    BtGlobalMessages.clear();
    BaMapping fromPlain;
    {
        StderrToFile quiet(dir.file("stderr.txt"));
        EXPECT_FALSE(BaMappingLoad(fromPlain, BtStr(plain.c_str()), false));
    }
    BtGlobalMessages.clear();

    std::string saved = dir.file("saved.map.gz");
    BaMappingSave(m, saved.c_str());
    EXPECT_EQ(maptest::TakeMessages(), Messages{});
    EXPECT_NE(maptest::ReadFile(saved), text.str());
    BaMapping back;
    EXPECT_TRUE(BaMappingLoad(back, BtStr(saved.c_str()), false));
    EXPECT_EQ(back, m);
    EXPECT_EQ(maptest::TakeMessages(), Messages{});
}

}  // namespace save_without_path
