// What varnel does when its outputs cannot be written: the two-output operations change
// neither file and refuse one file named for both outputs, a reader leaving a FIFO is a
// "Broken pipe" error instead of SIGPIPE, and a huge junk line in the input is quoted
// briefly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tool/tests/operation_run_util.h"

namespace {

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct TwoOutputCase {
    const char* label;
    std::vector<std::string> args;  // "@name" a scratch file, "data/name" a fixture
};

const TwoOutputCase kTwoOutputs[] = {
    {"extractchain",
     {"extractchain", "spine", "data/chain_model.mdl", "@out.mdl", "data/chain.map", "@SECOND/out.map"}},
    {"autogs", {"autogs", "data/gs_model.mdl", "data/gs.map", "data/gs_pose.txt", "@out.mdl", "@SECOND/out.map"}},
};

// The second output in a missing directory and in a read-only one: the run fails with the
// reason and the old first output stays byte for byte, with nothing left beside it.
TEST(TwoOutputOperations, UnwritableSecondTargetChangesNeither) {
    for (const TwoOutputCase& c : kTwoOutputs) {
        for (const std::string second : {"missing", "readonly"}) {
            SCOPED_TRACE(std::string(c.label) + " " + second);
            if (second == "readonly" && geteuid() == 0) continue;  // the superuser writes anyway
            optest::ScratchDir dir;
            optest::WriteFile(dir.file("out.mdl"), "old model\n");
            if (second == "readonly") {
                mkdir(dir.file("readonly").c_str(), 0755);
                optest::WriteFile(dir.file("readonly/out.map"), "old mapping\n");
                chmod(dir.file("readonly").c_str(), 0555);
            }
            std::vector<std::string> args;
            for (std::string a : c.args) {
                if (a.rfind("data/", 0) == 0) a = optest::Data(a.substr(5));
                if (a[0] == '@') a = dir.file(a.substr(1));
                const std::size_t at = a.find("SECOND");
                if (at != std::string::npos) a.replace(at, 6, second);
                args.push_back(a);
            }
            VarnelRun run = RunVarnel(args);
            EXPECT_EQ(run.status, 1);
            const std::string reason = second == "missing" ? "Parent directory \"" + dir.file("missing") + "\" does not exist."
                                                           : "Insufficient access to create file in \"" +
                                                                 dir.file("readonly") + "\".  Check permissions.";
            EXPECT_EQ(run.err, ExpectedErrorBlock({"File \"" + args.back() + "\" is unwritable.", reason}));
            EXPECT_EQ(optest::ReadFile(dir.file("out.mdl")), "old model\n");
            const std::vector<std::string> left = second == "missing" ? std::vector<std::string>{"out.mdl"}
                                                                       : std::vector<std::string>{"out.mdl", "readonly"};
            EXPECT_EQ(Entries(dir.path()), left);
            if (second == "readonly") {
                chmod(dir.file("readonly").c_str(), 0755);
                EXPECT_EQ(optest::ReadFile(dir.file("readonly/out.map")), "old mapping\n");
                EXPECT_EQ(Entries(dir.file("readonly")), std::vector<std::string>{"out.map"});
            }
        }
    }
}

// Both outputs written: each replaces its old file.
TEST(TwoOutputOperations, BothWrittenReplaceBoth) {
    optest::ScratchDir dir;
    optest::WriteFile(dir.file("out.mdl"), "old model\n");
    optest::WriteFile(dir.file("out.map"), "old mapping\n");
    VarnelRun run = RunVarnel({"extractchain", "spine", optest::Data("chain_model.mdl"), dir.file("out.mdl"),
                               optest::Data("chain.map"), dir.file("out.map")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(optest::ReadFile(dir.file("out.mdl")), optest::ReadFile(optest::Data("chain_spine_out.mdl")));
    EXPECT_EQ(optest::ReadFile(dir.file("out.map")), optest::ReadFile(optest::Data("chain_spine_out.map")));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"out.map", "out.mdl"}));
}

// Runs varnel in `dir`, so that relative names are taken there; "data/name" is a fixture.
VarnelRun RunIn(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> full = {"-C", dir, VARNEL_BINARY};
    for (const std::string& a : args) full.push_back(a.rfind("data/", 0) == 0 ? optest::Data(a.substr(5)) : a);
    return RunProgram("/usr/bin/env", full);
}

// The two-output operations with both outputs left open: "FIRST" and "SECOND".
const TwoOutputCase kBothOutputs[] = {
    {"extractchain", {"extractchain", "spine", "data/chain_model.mdl", "FIRST", "data/chain.map", "SECOND"}},
    {"autogs", {"autogs", "data/gs_model.mdl", "data/gs.map", "data/gs_pose.txt", "FIRST", "SECOND"}},
};

std::vector<std::string> WithOutputs(const TwoOutputCase& c, const std::string& first, const std::string& second) {
    std::vector<std::string> args = c.args;
    std::replace(args.begin(), args.end(), std::string("FIRST"), first);
    std::replace(args.begin(), args.end(), std::string("SECOND"), second);
    return args;
}

// Every entry below `root` (links not followed) with its content or link target, so that
// a refused run can be shown to have changed nothing.
std::map<std::string, std::string> TreeOf(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string rel = std::filesystem::relative(e.path(), root).string();
        if (e.is_symlink())
            tree[rel] = "-> " + std::filesystem::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            tree[rel] = optest::ReadFile(e.path().string());
        else
            tree[rel] = "folder";
    }
    return tree;
}

// One file named for both outputs, however it is named: refused before anything is
// written, so that the second output cannot replace the first; the file (there or not
// yet) and its links stay as they were. The scratch folder holds "sub", "real" (the
// working folder of the runs in "link"), "elsewhere/inner" and the links soft.mdl ->
// same.mdl, link -> real, dl -> sub, d -> . and sublink -> elsewhere/inner; "ABS/" stands
// for the scratch folder's absolute path.
TEST(TwoOutputOperations, OneFileForBothOutputsIsRefused) {
    const struct {
        const char* label;
        const char* cwd;       // the runs' working folder below the scratch folder
        const char* first;
        const char* second;
        const char* existing;  // the file both name, made beforehand; null: absent
        bool same;             // false: two files, both written
    } kForms[] = {
        {"SameName", "", "same.mdl", "same.mdl", "same.mdl", true},
        {"DotSlash", "", "same.mdl", "./same.mdl", "same.mdl", true},
        {"OtherWayRound", "", "same.mdl", "sub/../same.mdl", "same.mdl", true},
        {"SymbolicLink", "", "same.mdl", "soft.mdl", "same.mdl", true},
        {"HardLink", "", "same.mdl", "hard.mdl", "same.mdl", true},
        {"LinkedWorkingFolder", "link", "out.mdl", "ABS/link/out.mdl", nullptr, true},
        {"LinkedWorkingFolderExisting", "link", "out.mdl", "ABS/link/out.mdl", "real/out.mdl", true},
        {"LinkToFolder", "", "dl/o", "sub/o", nullptr, true},
        {"LinkToFolderExisting", "", "dl/o", "sub/o", "sub/o", true},
        {"LinkToDot", "", "x.mdl", "d/x.mdl", nullptr, true},
        {"LinkToDotExisting", "", "x.mdl", "d/x.mdl", "x.mdl", true},
        // ".." after a link to a folder elsewhere climbs out of that folder.
        {"DotDotAfterLink", "", "y.mdl", "sublink/../y.mdl", nullptr, false},
    };
    const std::map<std::string, std::pair<std::string, std::string>> kGoldens = {
        {"extractchain", {"chain_spine_out.mdl", "chain_spine_out.map"}},
        {"autogs", {"gs_model_out.mdl", "gs_out.map"}},
    };
    for (const TwoOutputCase& c : kBothOutputs) {
        for (const auto& form : kForms) {
            SCOPED_TRACE(std::string(c.label) + " " + form.label);
            optest::ScratchDir dir;
            optest::WriteFile(dir.file("same.mdl"), "old model\n");
            for (const char* folder : {"sub", "real", "elsewhere", "elsewhere/inner"})
                ASSERT_EQ(mkdir(dir.file(folder).c_str(), 0755), 0);
            ASSERT_EQ(symlink("same.mdl", dir.file("soft.mdl").c_str()), 0);
            ASSERT_EQ(link(dir.file("same.mdl").c_str(), dir.file("hard.mdl").c_str()), 0);
            for (const auto& [name, target] : std::vector<std::pair<const char*, const char*>>{
                     {"link", "real"}, {"dl", "sub"}, {"d", "."}, {"sublink", "elsewhere/inner"}})
                ASSERT_EQ(symlink(target, dir.file(name).c_str()), 0);
            if (form.existing && std::string(form.existing) != "same.mdl")
                optest::WriteFile(dir.file(form.existing), "old model\n");
            std::string second = form.second;
            if (second.rfind("ABS/", 0) == 0) second = dir.path() + second.substr(3);
            const std::map<std::string, std::string> before = TreeOf(dir.path());
            VarnelRun run = RunIn(dir.file(form.cwd), WithOutputs(c, form.first, second));
            EXPECT_EQ(run.out, "");
            if (!form.same) {
                EXPECT_EQ(run.status, 0) << run.err;
                const auto& golden = kGoldens.at(c.label);
                EXPECT_EQ(optest::ReadFile(dir.file(form.first)), optest::ReadFile(optest::Data(golden.first)));
                EXPECT_EQ(optest::ReadFile(dir.file("elsewhere/y.mdl")), optest::ReadFile(optest::Data(golden.second)));
                continue;
            }
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, ExpectedErrorBlock({std::string("The outputs omdl \"") + form.first + "\" and odof \"" +
                                                   second +
                                                   "\" are the same file; each output needs a file of its own."}));
            EXPECT_EQ(TreeOf(dir.path()), before);
        }
    }
    // Two outputs that do not exist yet, one of them through a dangling link that would
    // create the other.
    for (const TwoOutputCase& c : kBothOutputs) {
        SCOPED_TRACE(std::string(c.label) + " DanglingLink");
        optest::ScratchDir dir;
        ASSERT_EQ(symlink("made.map", dir.file("dangling.mdl").c_str()), 0);
        VarnelRun run = RunIn(dir.path(), WithOutputs(c, "dangling.mdl", "made.map"));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"dangling.mdl"});
    }
}

// An input named again as an output is replaced only once it was read: the operations
// write their usual results over their own inputs.
TEST(TwoOutputOperations, InputsGivenAsOutputsAreReplaced) {
    struct Case {
        const char* label;
        std::vector<std::string> args;                             // run in a scratch copy of the inputs
        std::vector<std::pair<std::string, std::string>> written;  // file, golden fixture
    };
    const Case cases[] = {
        {"extractchain",
         {"extractchain", "spine", "chain_model.mdl", "chain_model.mdl", "chain.map", "chain.map"},
         {{"chain_model.mdl", "chain_spine_out.mdl"}, {"chain.map", "chain_spine_out.map"}}},
        {"autogs",
         {"autogs", "gs_model.mdl", "gs.map", "data/gs_pose.txt", "gs_model.mdl", "gs.map"},
         {{"gs_model.mdl", "gs_model_out.mdl"}, {"gs.map", "gs_out.map"}}},
        // The input model as the output mapping and the input mapping as the output model.
        {"autogsCrossed",
         {"autogs", "gs_model.mdl", "gs.map", "data/gs_pose.txt", "gs.map", "gs_model.mdl"},
         {{"gs.map", "gs_model_out.mdl"}, {"gs_model.mdl", "gs_out.map"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        optest::ScratchDir dir;
        for (const char* input : {"chain_model.mdl", "chain.map", "gs_model.mdl", "gs.map"})
            optest::WriteFile(dir.file(input), optest::ReadFile(optest::Data(input)));
        VarnelRun run = RunIn(dir.path(), c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        for (const auto& [file, golden] : c.written)
            EXPECT_EQ(optest::ReadFile(dir.file(file)), optest::ReadFile(optest::Data(golden))) << file;
    }
}

// A model description of many bodies with random names: far more than a pipe holds, even
// compressed.
std::string LargeModel() {
    std::string text = "Zan Graphic Model File\nv2.00\n";
    unsigned seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        text += "BODY {\n  NAME: b";
        for (int k = 0; k < 24; ++k) {
            seed = seed * 1103515245u + 12345u;
            text += static_cast<char>('a' + (seed >> 16) % 26);
        }
        text += "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n"
                "  PARENT_NAME: GLOBAL\n}\n";
    }
    return text;
}

// Reads 10 bytes from the FIFO (or up to its end), then closes it.
void ReadTenBytes(const std::string& fifo, std::atomic<bool>* done) {
    int fd = open(fifo.c_str(), O_RDONLY);
    if (fd < 0) {
        *done = true;
        return;
    }
    std::size_t got = 0;
    char bytes[10];
    while (got < sizeof bytes) {
        ssize_t n = read(fd, bytes, sizeof bytes - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    *done = true;
}

// A reader still waiting for a writer that never came is let go.
void ReleaseReader(const std::string& fifo, const std::atomic<bool>& done) {
    while (!done) {
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// An output FIFO whose reader leaves after 10 bytes: status 1 (not death by SIGPIPE) and
// the "Broken pipe" reason, plain and through the compressor.
TEST(BrokenPipe, ReaderLeavingAnOutputFifoFailsTheRun) {
    optest::ScratchDir dir;
    optest::WriteFile(dir.file("large.mdl"), LargeModel());
    for (const std::string name : {"out.mdl", "out.mdl.gz"}) {
        SCOPED_TRACE(name);
        const std::string fifo = dir.file(name);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::atomic<bool> done{false};
        std::thread reader(ReadTenBytes, fifo, &done);
        VarnelRun run = RunVarnel({"unflex", dir.file("large.mdl"), fifo});
        ReleaseReader(fifo, done);
        reader.join();
        EXPECT_EQ(run.status, 1);
        // A long scratch path is wrapped onto a line of its own: join the lines again.
        const std::string err = JoinWrappedLines(run.err);
        EXPECT_EQ(err.rfind("\n\nERROR: Unable to write '" + fifo + "'.", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("Broken pipe"), std::string::npos) << run.err;
    }
}

// The texts that go to standard output alone, on a pipe whose reader has closed: the failed
// write is ignored, the status is 0 and nothing is said. The child starts with SIGPIPE at
// its default whatever this test runner does with it.
TEST(BrokenPipe, TextOnAClosedPipeEndsWithStatusZero) {
    optest::ScratchDir dir;
    const std::vector<std::vector<std::string>> runs = {{}, {"-v"}, {"-changes"}};
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args.empty() ? "(no arguments)" : args[0]);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        close(fds[0]);
        const std::string errPath = dir.file("err.txt");
        std::vector<std::string> argv{VARNEL_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGPIPE, SIG_DFL);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err < 0 || dup2(fds[1], 1) < 0 || dup2(err, 2) < 0) _exit(126);
            execv(cargv[0], cargv.data());
            _exit(127);
        }
        close(fds[1]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(optest::ReadFile(errPath), "");
    }
}

// A 50 MB line of junk in a model description: the message quotes 80 characters of it.
TEST(BriefQuotes, JunkLineGivesAShortMessage) {
    optest::ScratchDir dir;
    optest::WriteFile(dir.file("junk.mdl"), "Zan Graphic Model File\nv2.00\n" + std::string(50 << 20, 'j') + "\n");
    VarnelRun run = RunVarnel({"unflex", dir.file("junk.mdl"), dir.file("out.mdl")});
    EXPECT_EQ(run.status, 1);
    EXPECT_LT(run.err.size(), 1024u);
    EXPECT_NE(run.err.find("following tag"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::string(80, 'j') + "...'."), std::string::npos) << run.err;
    EXPECT_NE(access(dir.file("out.mdl").c_str(), F_OK), 0);
}

}  // namespace
