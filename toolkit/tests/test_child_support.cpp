/*
 * Runs the test program itself again through /proc/self/exe, filtered to one disabled test, with
 * the given environment plus VARNEL_CHILD_OUT naming an out file in a fresh scratch directory. The
 * child's standard output is discarded and its standard error goes to a file. After the wait, both
 * files are read into the result and removed along with the directory. Inside the child,
 * TestChildWrite appends lines to the file that VARNEL_CHILD_OUT names.
 */
#include "toolkit/tests/test_child.h"
#include "toolkit/tests/test_temp_dir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string TestReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TestChild RunTestChild(const std::string& testName, const std::vector<std::string>& env, const char* cwd) {
    TestChild result;
    std::string scratch = TestMakeScratchDir("varnel-child.");
    // Without a scratch directory nothing is spawned, and the result keeps status -1 with empty
    // out and err.
    if (scratch.empty()) return result;
    const char* dir = scratch.c_str();
    std::string outPath = std::string(dir) + "/out";
    std::string errPath = std::string(dir) + "/err";

    std::vector<std::string> envText = env;
    envText.push_back("VARNEL_CHILD_OUT=" + outPath);
    std::vector<char*> envp;
    // envp points into envText's strings, so envText must stay alive until posix_spawn returns.
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + testName;
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd);
    pid_t pid;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()) == 0) {
        // Waiting again after EINTR makes sure the status is the child's real exit. If the spawn
        // failed, status stays -1.
        while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = TestReadFile(outPath);
    result.err = TestReadFile(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    // rmdir succeeds only when the directory is empty, as it is once out and err are gone.
    rmdir(dir);
    return result;
}

void TestChildWrite(const std::string& key, const std::string& value) {
    const char* path = getenv("VARNEL_CHILD_OUT");
    if (path == nullptr) return;
    // Opening in append mode on each call keeps the lines of earlier calls.
    std::ofstream(path, std::ios::app) << key << "=" << value << "\n";
}

std::string TestChildCase() {
    const char* c = getenv("VARNEL_CHILD_CASE");
    return c ? c : "";
}
