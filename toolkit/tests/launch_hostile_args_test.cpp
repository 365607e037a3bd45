// The terminal launcher given no command, and the signal reporter ending a process that has
// a save under way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "toolkit/file_replace.h"
#include "toolkit/launch.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/scratch_test_util.h"

namespace launch_hostile_args {

class LaunchHostileArgsTest : public tktest::ScratchDirTest {
protected:
    LaunchHostileArgsTest() : ScratchDirTest("launch_hostile_args") {}
};

// No command is refused on the message list: nothing is thrown and no terminal starts.
TEST_F(LaunchHostileArgsTest, NullCommandIsRefused) {
    // A stand-in terminal that leaves a mark when it runs.
    tktest::writeFile(at("konsole"), "#!/bin/sh\n: > \"$0.ran\"\n", 0755);
    setenv("PATH", dir.c_str(), 1);
    BtGlobalMessages.clear();
    BtRunInTerminal(nullptr, "title", nullptr);
    EXPECT_EQ(tktest::messages(BtGlobalMessages), std::vector<std::string>{"Unable to execute command \"\"."});
    BtGlobalMessages.clear();
    usleep(200000);
    EXPECT_EQ(entries(), std::vector<std::string>{"konsole"});
}

// The reporter takes the place of the handlers that remove a save's temporary file on
// SIGTERM and the like; it removes that file itself before it aborts.
TEST_F(LaunchHostileArgsTest, ReporterRemovesTemporaryFilesOfSavesUnderWay) {
    for (int sig : {SIGTERM, SIGINT, SIGSEGV}) {
        SCOPED_TRACE(sig);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            BtMessageList list;
            {
                BtReplacedFile first;  // the first save sets up the removal on signals
                first.open(at("first").c_str(), list);
                first.discard();
            }
            BtInstallSignalHandlers(false);
            BtReplacedFile open;
            if (!open.open(at("target").c_str(), list) || write(open.fd(), "x", 1) != 1) _exit(3);
            raise(sig);
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), SIGABRT);
        EXPECT_EQ(entries(), std::vector<std::string>{});
    }
}

}  // namespace launch_hostile_args
