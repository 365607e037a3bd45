// Helpers of the ASF tests: the messages a call posted, reading skeletons from text, a
// scratch directory and the fixture paths.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "asfamc/amc_file.h"
#include "asfamc/amc_motion.h"
#include "asfamc/asf_skeleton.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/test_temp_dir.h"

namespace asftest {

// Element i of a list (the AMC header keeps its entries in lists).
template <class T>
T& at(std::list<T>& list, size_t i) {
    return *std::next(list.begin(), static_cast<std::ptrdiff_t>(i));
}
template <class T>
const T& at(const std::list<T>& list, size_t i) {
    return *std::next(list.begin(), static_cast<std::ptrdiff_t>(i));
}

// Texts of the messages posted since `mark` (the head when the watch started), oldest first.
class Posted {
public:
    Posted() : m_mark(BtGlobalMessages.head()) {}
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (BtMessage* m = BtGlobalMessages.head(); m && m != m_mark; m = m->older())
            t.insert(t.begin(), m->text().c_str());
        return t;
    }
    bool anyError() const {
        for (BtMessage* m = BtGlobalMessages.head(); m && m != m_mark; m = m->older())
            if (m->isError()) return true;
        return false;
    }

private:
    BtMessage* m_mark;
};

// Reads a skeleton from text; the messages it posted.
inline std::vector<std::string> readText(BaASFSkeleton& s, const std::string& text,
                                         const BtStr& baseDir = BtStr("/base")) {
    Posted p;
    std::istringstream in(text);
    s.read(in, baseDir);
    return p.texts();
}

inline std::string writeText(const BaASFSkeleton& s) {
    std::ostringstream out;
    s.write(out);
    return out.str();
}

inline std::string dataPath(const char* name) {
    return std::string(VARNEL_TEST_DATA_DIR) + "/" + name;
}

inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A private directory under $TMPDIR, removed at the end of the test.
class Scratch {
public:
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/asfamc_test_XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back(0);
        char* d = mkdtemp(buf.data());
        if (!d) TestScratchDirFailed(pattern);
        m_dir = d;
    }
    ~Scratch() {
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }
    std::string path(const std::string& name) const { return m_dir + "/" + name; }
    const std::string& dir() const { return m_dir; }

private:
    std::string m_dir;
};

// Every test starts with an empty global list.
class AsfTest : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// A motion's text as its writer gives it (no error expected).
inline std::string WrittenMotion(const BaAMCMotion& m) {
    BtMessageList messages;
    std::ostringstream out;
    m.write(out, messages);
    EXPECT_FALSE(BtHasError(messages));
    return out.str();
}

// The motion saved to `path` with an unrelated error already on the list the save is given
// (it stays the newest there), then loaded back from `path` with no message of its own.
inline BaAMCMotion SavedUnderAnEarlierErrorAndLoaded(const BaAMCMotion& m, const std::string& path) {
    BtMessageList messages;
    messages.addError("earlier");
    BaAMCSave(m, path.c_str(), messages);
    EXPECT_STREQ(messages.head()->text().c_str(), "earlier");
    BaAMCMotion back;
    BtGlobalMessages.clear();
    BaAMCLoad(back, path.c_str());
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    return back;
}

}  // namespace asftest
