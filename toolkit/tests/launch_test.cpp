/*
 * Tests the launch helpers: finding executables on PATH, starting a terminal whose command runs
 * through sh, locating applications and Tcl scripts, and the fatal-signal reporter. Cases that
 * depend on the process's own directories run in a child started by RunTestChild. The child
 * re-runs the disabled LaunchChild test with VARNEL_CHILD_CASE choosing the case and writes
 * key=value lines that the parent compares. Scripts in the scratch directory record their
 * arguments to the file named by ARGS_OUT; since terminals start detached, waitForFile polls for
 * it. Signal cases fork first so an abort ends only the child.
 */
#include "toolkit/launch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/file.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/scratch_test_util.h"
#include "toolkit/tests/test_child.h"

// Passed to posix_spawnp so the spawned sh gets this process's environment.
extern char** environ;

namespace {

using tktest::MapEnv;
using tktest::str;
using tktest::writeFile;

// Keeps the array's order so gtest can compare it with a literal list and print both on failure.
std::vector<std::string> strings(const BtDArray<BtStr>& array) {
    std::vector<std::string> v;
    for (int i = 0; i < array.count; ++i) v.push_back(str(array.data[i]));
    return v;
}

// Waits (a generous while) for a detached program to leave its file.
std::string waitForFile(const std::string& path) {
    // Up to 1000 tries 10 ms apart, about ten seconds. kRecordArgs writes a .tmp file and renames
    // it, so a whole file appears at once. The END check still guards against reading one being
    // written some other way. On timeout, whatever is there, possibly nothing, is returned for the
    // EXPECT to show.
    for (int i = 0; i < 1000; ++i) {
        std::string text = TestReadFile(path);
        if (!text.empty() && text.back() == '\n' && text.find("END\n") != std::string::npos) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return TestReadFile(path);
}

// Writes each argument on a line of its own, then END.
const char* kRecordArgs =
    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ARGS_OUT.tmp\"\n"
    "echo END >> \"$ARGS_OUT.tmp\"\nmv \"$ARGS_OUT.tmp\" \"$ARGS_OUT\"\n";

class LaunchTest : public tktest::ScratchDirTest {
protected:
    LaunchTest() : ScratchDirTest("varnel-launch") {}
    // Messages left by earlier tests would make the head() checks below fail.
    void SetUp() override {
        ScratchDirTest::SetUp();
        BtGlobalMessages.clear();
    }
    void TearDown() override {
        // ARGS_OUT is cleared here, but PATH is not; the tests that change PATH set it again
        // themselves.
        unsetenv("ARGS_OUT");
        BtGlobalMessages.clear();
        ScratchDirTest::TearDown();
    }
};

TEST_F(LaunchTest, FindExecutableInPathSkipsEmptyEntriesAndNonExecutables) {
    // Empty entries at the start and in the middle must be skipped, not read as the working
    // directory. This relies on the system having /usr/bin/ls.
    setenv("PATH", ":/usr/bin::/bin", 1);
    BtStr path;
    ASSERT_TRUE(BtFindExecutableInPath("ls", &path));
    EXPECT_EQ(str(path), "/usr/bin/ls");
    EXPECT_TRUE(BtFindExecutableInPath("ls"));

    mkdir(at("a").c_str(), 0755);
    mkdir(at("b").c_str(), 0755);
    // a/tool is not executable, so the search must pass it and take b/tool. The b entry ends in a
    // slash, yet the result has a single one.
    writeFile(at("a/tool"), "x", 0644);
    writeFile(at("b/tool"), "x", 0755);
    setenv("PATH", (at("a") + "::" + at("b") + "/").c_str(), 1);
    ASSERT_TRUE(BtFindExecutableInPath("tool", &path));
    EXPECT_EQ(str(path), at("b/tool"));
    EXPECT_FALSE(BtFindExecutableInPath("nothing", &path));
    // A failed search leaves the output path as the previous success set it.
    EXPECT_EQ(str(path), at("b/tool"));  // untouched

    // Relative entries count from the working directory.
    char* cwd = getcwd(nullptr, 0);
    // With the scratch directory as working directory, the relative entry "b" finds the tool, and
    // the result stays relative.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    setenv("PATH", "b", 1);
    EXPECT_TRUE(BtFindExecutableInPath("tool", &path));
    EXPECT_EQ(str(path), "b/tool");
    // Restores the working directory so later tests resolve at() paths as before.
    EXPECT_EQ(chdir(cwd), 0);
    free(cwd);

    unsetenv("PATH");
    EXPECT_FALSE(BtFindExecutableInPath("ls"));
}

// A directory of the program's name earlier on PATH does not hide the program, a link to the
// program counts as the program, and no name (null or empty) is ever found.
TEST_F(LaunchTest, FindExecutableInPathTakesOnlyRegularFiles) {
    mkdir(at("early").c_str(), 0755);
    // early/tool is a directory with the program's name, and it comes first on PATH.
    mkdir(at("early/tool").c_str(), 0755);
    mkdir(at("late").c_str(), 0755);
    writeFile(at("late/tool"), "#!/bin/sh\n", 0755);
    mkdir(at("linked").c_str(), 0755);
    // The result is the link's own path, not the file it points to.
    ASSERT_EQ(symlink(at("late/tool").c_str(), at("linked/other").c_str()), 0);
    setenv("PATH", (at("early") + ":" + at("late") + ":" + at("linked")).c_str(), 1);
    BtStr path;
    ASSERT_TRUE(BtFindExecutableInPath("tool", &path));
    EXPECT_EQ(str(path), at("late/tool"));
    ASSERT_TRUE(BtFindExecutableInPath("other", &path));
    EXPECT_EQ(str(path), at("linked/other"));
    // Preset so the two failing calls can be seen to leave it alone.
    path = "kept";
    EXPECT_FALSE(BtFindExecutableInPath("", &path));
    EXPECT_FALSE(BtFindExecutableInPath(nullptr, &path));
    EXPECT_EQ(str(path), "kept");
    unsetenv("PATH");
}

// Each argument becomes one argument of the terminal; the command runs through sh.
TEST_F(LaunchTest, RunInTerminalPassesTitleNameAndCommandAsArguments) {
    mkdir(at("bin").c_str(), 0755);
    writeFile(at("bin/konsole"), kRecordArgs, 0755);
    writeFile(at("bin/rxvt"), kRecordArgs, 0755);
    // The scratch bin comes first, so the recording scripts are chosen over any installed
    // terminal.
    setenv("PATH", (at("bin") + ":/usr/bin:/bin").c_str(), 1);
    setenv("ARGS_OUT", at("args").c_str(), 1);
    // Quotes, a semicolon and command substitution in the title, and quoting and arithmetic in the
    // command. All must reach the terminal as literal single arguments.
    const char* title = "My \"title\"; touch pwned $(id)";
    const char* command = "echo 'it''s'; echo $((1+1))";
    BtRunInTerminal(command, title, "-win");
    EXPECT_EQ(BtGlobalMessages.head(), nullptr);
    // The program the terminal's sh -c runs: it evaluates its first positional parameter, the
    // command passed after "sh" (which becomes $0), then waits for a line.
    std::string script = "eval \"$1\"\necho \"Command COMPLETE\"\nread dummy_read_var";
    EXPECT_EQ(waitForFile(at("args")), std::string("--title\n") + title + "\n--name\n-win\n-e\nsh\n-c\n" + script +
                                           "\nsh\n" + command + "\nEND\n");
    // No file named pwned appeared in the working directory, so the title was never evaluated by a
    // shell.
    EXPECT_FALSE(std::ifstream("pwned").good());

    // What the window runs.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null so the script's final read returns at end of input instead of
    // waiting.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string sh = "sh", c = "-c", zero = "sh", cmd = command;
    char* argv[] = {sh.data(), c.data(), script.data(), zero.data(), cmd.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawnp(&pid, "sh", &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed so read() sees end of input once sh exits.
    close(out[1]);
    std::string shown;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    // 'it''s' joins to its, and $((1+1)) prints 2, so the command went through eval unchanged.
    EXPECT_EQ(shown, "its\n2\nCommand COMPLETE\n");

    // rxvt when konsole is missing, with its own option names; no title, no name.
    unlink(at("bin/konsole").c_str());
    // Removed so waitForFile cannot return the previous call's record.
    unlink(at("args").c_str());
    BtRunInTerminal("true", "T", nullptr);
    EXPECT_EQ(waitForFile(at("args")), "-title\nT\n-e\nsh\n-c\n" + script + "\nsh\ntrue\nEND\n");
    unlink(at("args").c_str());
    BtRunInTerminal("true", nullptr, "N");
    EXPECT_EQ(waitForFile(at("args")), "-n\nN\n-e\nsh\n-c\n" + script + "\nsh\ntrue\nEND\n");
}

TEST_F(LaunchTest, RunInTerminalWithoutTerminal) {
    // Only the scratch directory, which holds no terminal, is on PATH.
    setenv("PATH", dir.c_str(), 1);
    BtRunInTerminal("true", nullptr, nullptr);
    ASSERT_NE(BtGlobalMessages.head(), nullptr);
    EXPECT_EQ(str(BtGlobalMessages.head()->text()),
              "Unable to execute terminal program.  Supported terminals are konsole and rxvt.");
    // Exactly one message is left.
    EXPECT_FALSE(BtGlobalMessages.head()->hasOlder());

    // A terminal that cannot be executed.
    writeFile(at("konsole"), "#!/no/such/interpreter\n", 0755);
    BtGlobalMessages.clear();
    BtRunInTerminal("true", nullptr, nullptr);
    ASSERT_NE(BtGlobalMessages.head(), nullptr);
    EXPECT_EQ(str(BtGlobalMessages.head()->text()), "Unable to execute command \"true\".");
}

// Scenarios that depend on the application directories of the process.
TEST(LaunchChild, DISABLED_Run) {
    // DISABLED_ keeps gtest from running this in a normal run; it only runs in a child started
    // with its name, which selects the case.
    std::string c = TestChildCase();
    if (c == "find") {
        TestChildWrite("app", str(BtFindApplication(BtStr("app"))));
        TestChildWrite("path", str(BtFindApplicationPath(BtStr("app"))));
        TestChildWrite("inpath", str(BtFindApplication(BtStr("ls"))));
        TestChildWrite("none", str(BtFindApplicationPath(BtStr("none"))));
        BtDArray<BtStr> dirs = BtAppSearchDirs();
        TestChildWrite("searchCount", std::to_string(dirs.count));
        TestChildWrite("search0", str(dirs.data[0]));
    } else if (c == "run") {
        BtRunApplication(BtStr(getenv("COMMAND_LINE")));
        TestChildWrite("returned", "yes");
    } else if (c == "nopath") {
        BtFindApplication(BtStr("none"));
        TestChildWrite("reached", "yes");
    } else if (c == "scripts") {
        TestChildWrite("script", str(BtFindTclScript(BtStr("main.tcl"), BtStr("ui"), true)));
        TestChildWrite("scriptDir", str(BtScriptDir()));
    }
}

TEST_F(LaunchTest, FindApplication) {
    mkdir(at("base").c_str(), 0755);
    mkdir(at("base/bin").c_str(), 0755);
    // The file is not executable, yet it must still be found.
    writeFile(at("base/bin/app"), "not executable", 0644);  // existence is enough
    TestChild child = RunTestChild("LaunchChild.DISABLED_Run",
                                   {"VARNEL_CHILD_CASE=find", "HALVO_DIR=" + at("base"), "PATH=/nonexistent:/usr/bin"});
    ASSERT_TRUE(WIFEXITED(child.status)) << child.err;
    BtStr exe = BtExecutablePath();
    std::string exeDir = str(BtFileDirName(exe.c_str()));
    // app yields its directory with a trailing slash and path the full file. ls falls back to
    // PATH, and an unknown name yields null. The first of the two search directories is base/bin/.
    EXPECT_EQ(child.out, "app=" + at("base/bin/") + "\npath=" + at("base/bin/app") +
                             "\ninpath=/usr/bin\nnone=(null)\nsearchCount=2\nsearch0=" + at("base/bin/") + "\n");
    // The failure report lists each place searched, in order: base/bin/, the executable's
    // directory, then each PATH entry.
    EXPECT_EQ(child.err, "Couldn't find application none\n  looked in " + at("base/bin/") + "\n  looked in " + exeDir +
                             "\n  looked in /nonexistent\n  looked in /usr/bin\n");

    // Without PATH the child ends with status 1 after the message; no output is checked.
    child = RunTestChild("LaunchChild.DISABLED_Run", {"VARNEL_CHILD_CASE=nopath", "HALVO_DIR=" + at("base")});
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 1);
    EXPECT_EQ(child.err, "Environment variable 'PATH' not defined.\n");
}

TEST_F(LaunchTest, RunApplicationStartsItWithoutShell) {
    mkdir(at("base").c_str(), 0755);
    mkdir(at("base/bin").c_str(), 0755);
    writeFile(at("base/bin/recorder"), kRecordArgs, 0755);
    // Quotes, $(...), backquotes, an escaped quote and an escaped blank.
    std::string line = "recorder 'a b' \"c;d\" $(touch pwned) -x `id` \"q\\\"\" back\\ slash";
    TestChild child = RunTestChild("LaunchChild.DISABLED_Run",
                                   {"VARNEL_CHILD_CASE=run", "HALVO_DIR=" + at("base"), "PATH=/usr/bin:/bin",
                                    "ARGS_OUT=" + at("args"), "COMMAND_LINE=" + line},
                                   dir.c_str());
    ASSERT_TRUE(WIFEXITED(child.status)) << child.err;
    EXPECT_EQ(child.out, "returned=yes\n");
    EXPECT_EQ(child.err, "");
    // Quotes group words and are removed and backslashes escape the next character. $(...) and
    // backquotes stay literal text split at blanks, so no shell ran the line.
    EXPECT_EQ(waitForFile(at("args")), "a b\nc;d\n$(touch\npwned)\n-x\n`id`\nq\"\nback slash\nEND\n");
    EXPECT_NE(access(at("pwned").c_str(), F_OK), 0);

    // One that cannot be executed, and one that is not there.
    writeFile(at("base/bin/broken"), "#!/no/such/interpreter\n", 0755);
    child =
        RunTestChild("LaunchChild.DISABLED_Run",
                     {"VARNEL_CHILD_CASE=run", "HALVO_DIR=" + at("base"), "PATH=/nonexistent", "COMMAND_LINE=broken x"},
                     dir.c_str());
    // A program that is found but cannot be executed gives this message.
    EXPECT_EQ(child.err, "Couldn't execute broken x\n");
    child = RunTestChild(
        "LaunchChild.DISABLED_Run",
        {"VARNEL_CHILD_CASE=run", "HALVO_DIR=" + at("base"), "PATH=/nonexistent", "COMMAND_LINE=missing x"},
        dir.c_str());
    // For a program that is not found, only the start of the report is fixed. BtRunApplication
    // still returns here, unlike BtFindApplication without PATH.
    EXPECT_EQ(child.err.rfind("Couldn't find application missing\n", 0), 0u) << child.err;
    EXPECT_EQ(child.out, "returned=yes\n");
}

class FixedExecutable : public BtTclScriptFinder::ExecutableFinder {
public:
    // With /opt/app/bin/prog, the default script directory derives as /opt/app/lib/tcl.
    BtStr executablePath() override { return BtStr("/opt/app/bin/prog"); }
};

// Records every path asked, in order, and answers yes only for one, so tests can see where the
// search stopped.
class AcceptOne : public BtTclScriptFinder::ExistenceChecker {
public:
    explicit AcceptOne(std::string path) : accepted(std::move(path)) {}
    bool exists(const BtStr& path) override {
        asked.push_back(path.c_str());
        return accepted == path.c_str();
    }
    std::string accepted;
    std::vector<std::string> asked;
};

// dirs holds the addresses of the members above it, so an instance must stay alive as long as any
// finder built from it. Only halvoData "/d/" and base "/b/" are set; the others stay empty.
struct FinderSetup {
    MapEnv env;
    BtStr halvoData = "/d/", zanData, defaultData, base = "/b/", defaultBase;
    unsigned char sibling = 0;
    BtAppDirs dirs{&halvoData, &zanData, &defaultData, &base, &env, &sibling, &defaultBase};
    FixedExecutable exe;
};

TEST(ScriptFinderTest, DefaultSearchPath) {
    FinderSetup s;
    BtTclScriptFinder finder(BtStr("ui"), &s.dirs, &s.exe);
    finder.alsoUpperCase = true;
    // Three bases in order (data, base, executable), each tried with the lower-case subdirectory,
    // the upper-case one, then the base itself.
    const std::vector<std::string> expected = {
        "/d/tcl/ui/main.tcl",           "/d/tcl/UI/main.tcl",           "/d/tcl/main.tcl",
        "/b/lib/tcl/ui/main.tcl",       "/b/lib/tcl/UI/main.tcl",       "/b/lib/tcl/main.tcl",
        "/opt/app/lib/tcl/ui/main.tcl", "/opt/app/lib/tcl/UI/main.tcl", "/opt/app/lib/tcl/main.tcl",
    };
    EXPECT_EQ(strings(finder.candidateFiles(BtStr("main.tcl"))), expected);
    EXPECT_EQ(strings(finder.searchPath()), (std::vector<std::string>{"/d/tcl", "/b/lib/tcl", "/opt/app/lib/tcl"}));

    AcceptOne checker("/b/lib/tcl/main.tcl");
    EXPECT_EQ(str(finder.find(BtStr("main.tcl"), checker)), "/b/lib/tcl/main.tcl");
    // The search stops at the first match, the sixth candidate, so only the first six were asked.
    EXPECT_EQ(checker.asked, std::vector<std::string>(expected.begin(), expected.begin() + 6));
    AcceptOne none("/elsewhere");
    EXPECT_TRUE(finder.find(BtStr("main.tcl"), none).isNull());

    finder.alsoUpperCase = false;
    // Without the upper-case variant, each of the three bases gives two directories.
    EXPECT_EQ(strings(finder.candidateDirs()).size(), 6u);
}

TEST(ScriptFinderTest, SearchPathFromVariable) {
    FinderSetup s;
    // The empty entry is dropped and $HALVO_DIR is replaced by base "/b/", giving /b/x with one
    // slash. $OTHER gives /o/y, and an unset variable stays as written.
    s.env.vars["HALVO_TCL"] = "/s1::$HALVO_DIR/x:$OTHER/y:$UNSET/z";
    s.env.vars["OTHER"] = "/o/";
    BtTclScriptFinder finder(BtStr("ui"), &s.dirs, &s.exe);
    EXPECT_EQ(strings(finder.searchPath()), (std::vector<std::string>{"/s1", "/b/x", "/o/y", "$UNSET/z"}));
    // Changed after the finder was built; candidateFiles reflects the new value, so the variable
    // is read at call time. The absence of UI entries shows the upper-case variant is off by
    // default.
    s.env.vars["HALVO_TCL"] = "/s1::/s2";
    EXPECT_EQ(strings(finder.candidateFiles(BtStr("f"))),
              (std::vector<std::string>{"/s1/ui/f", "/s1/f", "/s2/ui/f", "/s2/f"}));
}

TEST(ScriptFinderTest, DefaultScriptDir) {
    // The directory above the executable's directory, plus lib/tcl.
    EXPECT_EQ(str(BtDefaultScriptDir(BtStr("/opt/app/bin/prog"))), "/opt/app/lib/tcl");
    EXPECT_EQ(str(BtDefaultScriptDir(BtStr("/prog"))), "/lib/tcl");
    testing::internal::CaptureStderr();
    // A null path reports on stderr and falls back to ./lib/tcl.
    BtStr dir = BtDefaultScriptDir(BtStr());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not get path of executable\n");
    EXPECT_EQ(str(dir), "./lib/tcl");
}

// A caller builds the finder from the real helpers: the file system answers, and the
// program's own directory ends the default search path.
TEST_F(LaunchTest, FinderWithTheRealHelpers) {
    mkdir(at("data").c_str(), 0755);
    mkdir(at("data/tcl").c_str(), 0755);
    writeFile(at("data/tcl/main.tcl"), "");
    FinderSetup s;
    // The trailing slash matches how halvoData is given in FinderSetup.
    s.halvoData = BtStr((at("data") + "/").c_str());
    RealExecutableFinder exe;
    RealExistenceChecker checker;
    BtTclScriptFinder finder(BtStr("ui"), &s.dirs, &exe);
    EXPECT_EQ(str(finder.find(BtStr("main.tcl"), checker)), at("data/tcl/main.tcl"));
    EXPECT_TRUE(finder.find(BtStr("absent.tcl"), checker).isNull());
    // The last search entry comes from the real executable's path.
    EXPECT_EQ(strings(finder.searchPath()).back(), str(BtDefaultScriptDir(BtExecutablePath())));
}

TEST_F(LaunchTest, FindTclScriptInTheProcess) {
    mkdir(at("data").c_str(), 0755);
    mkdir(at("data/tcl").c_str(), 0755);
    mkdir(at("data/tcl/UI").c_str(), 0755);
    writeFile(at("data/tcl/UI/main.tcl"), "");
    // The script is found only in the upper-case UI directory, and scriptDir falls back to the
    // executable's default with a trailing slash.
    TestChild child = RunTestChild("LaunchChild.DISABLED_Run",
                                   {"VARNEL_CHILD_CASE=scripts", "HALVO_DATA_DIR=" + at("data"), "HALVO_DIR=" + dir});
    ASSERT_TRUE(WIFEXITED(child.status)) << child.err;
    BtStr exe = BtExecutablePath();
    std::string fallback = str(BtDefaultScriptDir(exe)) + "/";
    EXPECT_EQ(child.out, "script=" + at("data/tcl/UI/main.tcl") + "\nscriptDir=" + fallback + "\n");

    mkdir(at("lib").c_str(), 0755);
    mkdir(at("lib/tcl").c_str(), 0755);
    // HALVO_TCL points nowhere, so no script is found, while scriptDir now comes from lib/tcl
    // under HALVO_DIR.
    child =
        RunTestChild("LaunchChild.DISABLED_Run", {"VARNEL_CHILD_CASE=scripts", "HALVO_DIR=" + dir, "HALVO_TCL=/none"});
    EXPECT_EQ(child.out, "script=(null)\nscriptDir=" + at("lib/tcl/") + "\n");
}

// The reporter in a forked child with its standard error on a pipe: what it wrote and how the child ended.
std::string reportIn(const std::function<void()>& body, int* status) {
    int err[2];
    // If the pipe fails, "" is returned and status is left as the caller set it.
    if (pipe(err) != 0) return "";
    pid_t pid = fork();
    // The child sends standard error into the pipe. It ends with _exit so gtest's exit handlers do
    // not run there, and a body that returns gives status 0.
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        body();
        _exit(0);
    }
    // Closing the parent's write end lets read() reach end of input once the child's copy closes.
    close(err[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(err[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(err[0]);
    waitpid(pid, status, 0);
    return text;
}

TEST(SignalReporterTest, NamesTheSignalAndAborts) {
    struct Case {
        int signal;
        const char* text;
    };
    // SIGBUS gives only the first line; the others add a second line.
    const Case cases[] = {
        {SIGBUS, "signal caught: \n"},
        {SIGSEGV, "signal caught: \nSegmentation Fault\n"},
        {SIGINT, "signal caught: \ninterrupt (rubout)\n"},
        {SIGTTOU, "signal caught: \nStopped\n"},
        {SIGABRT, "signal caught: \nAbort\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        int status = 0;
        EXPECT_EQ(reportIn([&] { BtSignalReporter(c.signal); }, &status), c.text);
        // Whatever the signal, the reporter ends the process with SIGABRT.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
    }
}

TEST(SignalReporterTest, ChildEndsAndClosedPipesDoNotAbort) {
    int status = 0;
    std::string text = reportIn(
        [] {
            // With handlers for all signals, a child ending, a write to a pipe with no reader and
            // SIGCONT must each pass silently and leave exit status 0.
            BtInstallSignalHandlers(false);
            // A child that ends.
            pid_t child = fork();
            if (child == 0) _exit(0);
            waitpid(child, nullptr, 0);
            // A pipe whose reader has gone.
            int p[2];
            if (pipe(p) != 0) _exit(2);
            close(p[0]);
            // The write must fail with EPIPE rather than end the process.
            if (write(p[1], "x", 1) != -1 || errno != EPIPE) _exit(3);
            raise(SIGCONT);
            _exit(0);
        },
        &status);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // Installed for the fatal signals only, a terminating signal keeps its default.
    text = reportIn(
        [] {
            BtInstallSignalHandlers(true);
            // Installed with true, SIGTERM keeps its default: no text, and the process ends by
            // SIGTERM itself.
            raise(SIGTERM);
        },
        &status);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);

    text = reportIn(
        [] {
            BtInstallSignalHandlers(true);
            // SIGFPE is still reported and ends in SIGABRT.
            raise(SIGFPE);
        },
        &status);
    EXPECT_EQ(text, "signal caught: \nArithmetic Exception\n");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
}

}  // namespace
