// Scratch directories and child test processes.
#include "gl/tests/support/test_files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include "toolkit/tests/test_temp_dir.h"

// The process's environment, copied and filtered below to build the child's.
extern char** environ;

BgTestScratchDir::BgTestScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; mkdtemp replaces the trailing XXXXXX in place, so the
    // string's buffer must be writable.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/gl_test_XXXXXX";
    if (!mkdtemp(pattern.data())) TestScratchDirFailed(pattern);
    m_path = pattern;
}

BgTestScratchDir::~BgTestScratchDir() {
    // The error_code form of remove_all keeps a failed removal from throwing out of the
    // destructor.
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

int BgRunTestsInChild(const std::string& filter, const std::vector<std::string>& unset,
                      const std::vector<std::string>& extraEnv, bool quiet) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool kept = true;
        // The match is the name plus "=" at the start, so unsetting DISPLAY drops "DISPLAY=:99"
        // but keeps "DISPLAYX=1".
        for (const std::string& name : unset) kept = kept && entry.rfind(name + "=", 0) != 0;
        if (kept) env.push_back(entry);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    // envp points into env's strings, so env must stay unchanged and alive until posix_spawn
    // returns.
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filterArg = "--gtest_filter=" + filter;
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filterArg.data(), alsoDisabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the child's descriptor 1 is reopened on /dev/null; this process keeps its output.
    if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // A child ended by a signal is not WIFEXITED, so it reports -1 like one that never started.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int BgRunTestsWithoutDisplay(const std::string& filter, const std::vector<std::string>& extraEnv) {
    return BgRunTestsInChild(filter, {"DISPLAY"}, extraEnv, false);
}
