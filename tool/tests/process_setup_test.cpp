// The tool's own process: a file-size limit fails the write with "File too large" and
// keeps the old output; a compressor's status is had with SIGCHLD ignored; running out of
// memory anywhere ends the run with the allocation report and no file left half done.
#include "tool/process_setup.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <string>
#include <thread>
#include <vector>

#include "tool/tests/operation_run_util.h"
#include "toolkit/file_replace.h"
#include "toolkit/tests/scratch_test_util.h"

namespace {

const std::string kArmModel = optest::Data("../../../examples/arm.mdl");

using tktest::tempLeftovers;

// varnel run by a shell that first applies `setup` (a limit, a trap), with PATH and TMPDIR
// as given.
VarnelRun RunAfterSetup(const std::string& setup, const std::string& path, const std::string& tmp,
                   const std::vector<std::string>& args) {
    std::vector<std::string> full = {"PATH=" + path, "TMPDIR=" + tmp, "/bin/sh", "-c",
                                     setup + "; exec \"$0\" \"$@\"", VARNEL_BINARY};
    full.insert(full.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/env", full);
}

}  // namespace

// Under a file-size limit a plain output fails with "File too large" and status 1, as a
// compressed one does, and the old output stays whole.
TEST(ToolProcess, FileSizeLimitFailsTheRunAndKeepsTheOldOutput) {
    for (const std::string name : {"out.mdl", "out.mdl.gz"}) {
        SCOPED_TRACE(name);
        optest::ScratchDir dir;
        const std::string target = dir.file(name);
        optest::WriteFile(target, "old\n");
        const char* path = getenv("PATH");
        VarnelRun run = RunAfterSetup("ulimit -f 1", path ? path : "/usr/bin:/bin", dir.path(),
                                 {"scale", "2", kArmModel, target});
        EXPECT_EQ(run.status, 1) << run.err;
        const std::string reason =
            name == "out.mdl" ? "File too large" : "The compressor gzip ended with status 1.";
        EXPECT_NE(JoinWrappedLines(run.err).find(reason), std::string::npos) << run.err;
        EXPECT_EQ(optest::ReadFile(target), "old\n");
        EXPECT_EQ(tempLeftovers(dir.path(), true), std::vector<std::string>());
    }
}

// Started with SIGCHLD ignored (a parent may hand that on through exec), a compressor that
// meets a full disk fails the run and the old file stays; a sound one succeeds.
TEST(ToolProcess, CompressorStatusIsHadWithSigchldIgnored) {
    optest::ScratchDir dir;
    mkdir(dir.file("bin").c_str(), 0755);
    optest::WriteFile(dir.file("bin/gzip"),
                      "#!/bin/sh\ncat >/dev/null\necho 'gzip: stdout: No space left on device' >&2\nexit 1\n");
    chmod(dir.file("bin/gzip").c_str(), 0755);
    const char* path = getenv("PATH");
    const std::string system = path ? path : "/usr/bin:/bin";
    const std::string target = dir.file("o.mdl.gz");
    optest::WriteFile(target, "old\n");
    VarnelRun failed = RunAfterSetup("trap '' CHLD", dir.file("bin") + ":" + system, dir.path(), {"scale", "2", kArmModel, target});
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_NE(JoinWrappedLines(failed.err).find("The compressor gzip ended with status 1."), std::string::npos)
        << failed.err;
    EXPECT_EQ(optest::ReadFile(target), "old\n");
    VarnelRun sound = RunAfterSetup("trap '' CHLD", system, dir.path(), {"scale", "2", kArmModel, target});
    EXPECT_EQ(sound.status, 0) << sound.err;
    EXPECT_NE(optest::ReadFile(target), "old\n");
    EXPECT_EQ(tempLeftovers(dir.path(), true), std::vector<std::string>());
}

// A std::bad_alloc that nothing catches ends the run with the allocation report and an
// abort, never the runtime's "terminate called ..."; the temporary file of a save under
// way is gone and the old file whole.
TEST(ToolProcess, AllocationFailureAnywhereEndsWithTheReport) {
    optest::ScratchDir dir;
    const std::string target = dir.file("out.mdl"), errors = dir.file("errors");
    optest::WriteFile(target, "old\n");
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) dup2(fd, 2);
        SetUpToolProcess();
        BtMessageList list;
        BtReplacedFile out;
        if (!out.open(target.c_str(), list)) _exit(2);
        if (write(out.fd(), "half", 4) != 4) _exit(3);
        // Thrown where nothing may catch it: in another thread.
        std::thread([] { throw std::bad_alloc(); }).join();
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    EXPECT_EQ(optest::ReadFile(errors), "\nUnable to allocate memory!\n\n");
    EXPECT_EQ(optest::ReadFile(target), "old\n");
    EXPECT_EQ(tempLeftovers(dir.path(), true), std::vector<std::string>());
}
