// Helpers of the mapping tests: message texts of the global list, a private scratch
// directory per test and whole-file reads and writes.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mapping/motion.h"
#include "toolkit/message_list.h"

namespace matest {

// The texts of a list, newest first.
inline std::vector<std::string> messages(const BtMessageList& list = BtGlobalMessages) {
    std::vector<std::string> texts;
    for (BtMessage* m = list.head(); m; m = m->older()) texts.push_back(m->text().c_str());
    return texts;
}

// One field of every frame, in table order.
template <class Field>
auto perFrame(const BaMotion& m, Field field) {
    std::vector<decltype(field(*m.frames.data[0]))> out;
    for (int i = 0; i < m.frames.count; ++i) out.push_back(field(*m.frames.data[i]));
    return out;
}

inline std::vector<int> idsOf(const BaMotion& m) {
    return perFrame(m, [](const BaFrame& f) { return f.frameId; });
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh directory under $TMPDIR (default /tmp) per test, removed afterwards; the global
// message list starts and ends empty.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/varnel_mapping.XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        dir = buf.data();
    }
    void TearDown() override {
        BtGlobalMessages.clear();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
};

}  // namespace matest
