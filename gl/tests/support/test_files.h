// Scratch directories and child test processes for the GL and scene tests: a private
// directory under $TMPDIR that is removed with its files, and a run of this test program
// without a display, for behaviour that must not depend on a GL context.
#pragma once

#include <string>
#include <vector>

// A fresh directory under $TMPDIR (or /tmp), removed with its files by the destructor.
class BgTestScratchDir {
public:
    BgTestScratchDir();
    ~BgTestScratchDir();
    BgTestScratchDir(const BgTestScratchDir&) = delete;
    BgTestScratchDir& operator=(const BgTestScratchDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs this test program again in a process of its own, for the tests that the gtest filter
// names (disabled ones included): its environment this one's without the variables named in
// `unset`, with the extra "NAME=value" entries added; its standard output thrown away when
// `quiet`. Its exit status; -1 when it did not start or not exit.
int BgRunTestsInChild(const std::string& filter, const std::vector<std::string>& unset,
                      const std::vector<std::string>& extraEnv, bool quiet);
// The same with DISPLAY removed from the environment, its output shown.
int BgRunTestsWithoutDisplay(const std::string& filter, const std::vector<std::string>& extraEnv = {});
