// Helpers of the toolkit tests that touch files, programs and variables: a private
// scratch directory per test, small files, message texts and variables held in memory.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "toolkit/env.h"
#include "toolkit/message_list.h"
#include "toolkit/str.h"
#include "toolkit/tests/test_temp_dir.h"

namespace tktest {

// The texts of a list, newest first.
inline std::vector<std::string> messages(const BtMessageList& list) {
    std::vector<std::string> texts;
    for (BtMessage* m = list.head(); m; m = m->older()) texts.push_back(m->text().c_str());
    return texts;
}

inline void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

inline std::string str(const BtStr& s) {
    return s.isNull() ? "(null)" : s.c_str();
}

// Variables of a test, in memory only, so that nothing of the process is touched.
class MapEnv : public BtAbstractEnv {
public:
    std::map<std::string, std::string> vars;
    int lookups = 0;

    char* getenv(const char* name) override {
        ++lookups;
        auto it = vars.find(name);
        return it == vars.end() ? nullptr : strdup(it->second.c_str());
    }
    int setenv(const char* name, const char* value) override {
        vars[name] = value;
        return 0;
    }
};

// Gives each test a fresh directory $TMPDIR/<prefix>.XXXXXX, removed with its contents
// afterwards, and puts PATH back as it was.
class ScratchDirTest : public ::testing::Test {
protected:
    explicit ScratchDirTest(const char* prefix) : m_prefix(prefix) {}

    void SetUp() override {
        dir = TestMakeScratchDir(m_prefix + ".");
        ASSERT_FALSE(dir.empty());
        const char* path = getenv("PATH");
        savedPath = path ? path : "";
    }
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        std::error_code error;
        std::filesystem::remove_all(dir, error);
        EXPECT_FALSE(error);
    }

    std::string at(const std::string& name) const { return dir + "/" + name; }
    // Names in the scratch directory, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d))
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir;
    std::string savedPath;

private:
    std::string m_prefix;
};

}  // namespace tktest
