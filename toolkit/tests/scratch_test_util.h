// Helpers of the toolkit tests that touch files, programs and variables: a private
// scratch directory per test (with its own TMPDIR where children make pipe folders), small
// files, message texts and variables held in memory.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/env.h"
#include "toolkit/message_list.h"
#include "toolkit/str.h"
#include "toolkit/tests/env_var_test_util.h"
#include "toolkit/tests/test_temp_dir.h"

namespace tktest {

// Runs `work` in a child process, its standard error to `errPath` when given; returns its
// wait status, or -1 after `seconds` (the child is then killed).
inline int inChild(const std::function<int()>& work, int seconds = 20, const std::string& errPath = "") {
    pid_t pid = fork();
    if (pid == 0) {
        if (!errPath.empty()) {
            int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) dup2(fd, 2);
        }
        _exit(work());
    }
    for (int waited = 0; waited < seconds * 100; ++waited) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// The entries of a folder that look like a replacement's temporary file or a compressed
// stream's private pipe folder: of this process, or with `anyProcess` of any (a folder
// that only this test's children use).
inline std::vector<std::string> tempLeftovers(const std::string& folder, bool anyProcess = false) {
    std::vector<std::string> found;
    const std::string pipes = anyProcess ? "compstream" : "compstream" + std::to_string(getpid()) + ".";
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name.rfind(".vn", 0) == 0 || name.rfind(pipes, 0) == 0) found.push_back(name);
        }
        closedir(d);
    }
    return found;
}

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

// A scratch directory test whose TMPDIR, while it runs, is its own folder `pipes`: the pipe
// folders of the children it starts go there, so that its checks see none of the tests
// running beside it.
class PipeFolderTest : public ScratchDirTest {
protected:
    using ScratchDirTest::ScratchDirTest;

    void SetUp() override {
        ScratchDirTest::SetUp();
        pipes = at("pipes");
        mkdir(pipes.c_str(), 0700);
        m_tmpdir.emplace("TMPDIR", pipes.c_str());
    }
    void TearDown() override {
        m_tmpdir.reset();  // TMPDIR as it was
        ScratchDirTest::TearDown();
    }

    std::string pipes;

private:
    std::optional<EnvVar> m_tmpdir;
};

}  // namespace tktest
