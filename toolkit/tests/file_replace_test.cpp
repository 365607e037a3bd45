#include "toolkit/file_replace.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/comp_stream.h"
#include "toolkit/system.h"
#include "toolkit/tests/scratch_test_util.h"
#include "toolkit/tests/test_child.h"

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FileReplacer : public tktest::ScratchDirTest {
protected:
    FileReplacer() : ScratchDirTest("file_replace") {}
};

}  // namespace

TEST_F(FileReplacer, CommitReplacesAndDiscardKeepsTheTarget) {
    std::string target = at("out.txt");
    tktest::writeFile(target, "old\n");
    BtMessageList list;
    {
        BtFileReplacer out;
        ASSERT_TRUE(out.open(target.c_str(), list));
        out.stream() << "half";
        out.discard();
    }
    EXPECT_EQ(readAll(target), "old\n");
    {
        BtFileReplacer out;
        ASSERT_TRUE(out.open(target.c_str(), list));
        out.stream() << "abandoned";
    }
    EXPECT_EQ(readAll(target), "old\n");
    BtFileReplacer out;
    ASSERT_TRUE(out.open(target.c_str(), list));
    out.stream() << "new\n";
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(readAll(target), "new\n");
    EXPECT_EQ(entries().size(), 1u);
    EXPECT_FALSE(BtHasError(list));
}

TEST_F(FileReplacer, CompressedNamesReadBack) {
    std::string target = at("out.txt.gz");
    BtMessageList list;
    BtFileReplacer out;
    ASSERT_TRUE(out.open(target.c_str(), list));
    out.stream() << "packed\n";
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(entries().size(), 1u);
    BtFileReplacer dropped;
    ASSERT_TRUE(dropped.open(target.c_str(), list));
    dropped.stream() << "dropped\n";
    dropped.discard();
    EXPECT_EQ(entries().size(), 1u);
    EXPECT_FALSE(BtHasError(list));
}

TEST_F(FileReplacer, MissingDirectoryFailsNamingTheTarget) {
    std::string target = at("none/out.txt");
    BtMessageList list;
    BtFileReplacer out;
    EXPECT_FALSE(out.open(target.c_str(), list));
    ASSERT_TRUE(BtHasError(list));
    EXPECT_NE(std::string(list.head()->text().c_str()).find(target), std::string::npos);
    EXPECT_FALSE(out.commit());
}

namespace {

using tktest::tempLeftovers;

bool save(const std::string& target, const std::string& text, BtMessageList& list) {
    BtFileReplacer out;
    if (!out.open(target.c_str(), list)) return false;
    out.stream() << text;
    return out.commit();
}

std::string newest(const BtMessageList& list) {
    return list.head() ? list.head()->text().c_str() : "";
}

using tktest::inChild;

}  // namespace

// Every target kind, plain and compressed: where the data ends, what the target is
// afterwards, and that nothing temporary stays beside it.
TEST_F(FileReplacer, LinksAreFollowedAndKept) {
    for (std::string suffix : {"", ".gz"}) {
        SCOPED_TRACE(suffix);
        std::string real = at("real" + suffix), link = at("link" + suffix);
        tktest::writeFile(real, "old");
        ASSERT_EQ(symlink(("real" + suffix).c_str(), link.c_str()), 0);
        BtMessageList list;
        ASSERT_TRUE(save(link, "through the link\n", list)) << newest(list);
        struct stat st;
        ASSERT_EQ(lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        if (suffix.empty())
            EXPECT_EQ(readAll(real), "through the link\n");
        else
            EXPECT_NE(readAll(real), "old");

        // A dangling link creates the file it names, in the link's directory.
        std::string dangling = at("dangling" + suffix);
        ASSERT_EQ(symlink(("made" + suffix).c_str(), dangling.c_str()), 0);
        ASSERT_TRUE(save(dangling, "made\n", list)) << newest(list);
        ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_TRUE(std::filesystem::is_regular_file(at("made" + suffix)));
        EXPECT_EQ(tempLeftovers(dir), std::vector<std::string>());
        EXPECT_EQ(tempLeftovers(BtScratchDir()), std::vector<std::string>());
    }
}

TEST_F(FileReplacer, ModeIsKeptOrTakenFromTheUmask) {
    std::string kept = at("kept");
    tktest::writeFile(kept, "old", 0640);
    BtMessageList list;
    ASSERT_TRUE(save(kept, "new", list));
    EXPECT_EQ(std::filesystem::status(kept).permissions(), std::filesystem::perms(0640));
    mode_t saved = umask(027);
    ASSERT_TRUE(save(at("fresh"), "new", list));
    ASSERT_TRUE(save(at("fresh.gz"), "new", list));
    umask(saved);
    EXPECT_EQ(std::filesystem::status(at("fresh")).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(std::filesystem::status(at("fresh.gz")).permissions(), std::filesystem::perms(0640));
}

TEST_F(FileReplacer, DevicesAndPipesAreWrittenInPlace) {
    // A null device node of our own (needs the right to make one).
    std::string null = at("null");
    bool haveNode = mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (haveNode) {
        BtMessageList list;
        EXPECT_TRUE(save(null, "gone\n", list)) << newest(list);
        EXPECT_TRUE(save(null + "", "gone\n", list));
        struct stat st;
        ASSERT_EQ(stat(null.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }

    // A FIFO that another process reads.
    std::string fifo = at("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = readAll(fifo); });
    BtMessageList list;
    EXPECT_TRUE(save(fifo, "into the pipe\n", list)) << newest(list);
    reader.join();
    EXPECT_EQ(got, "into the pipe\n");
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A link to our standard output while that is a pipe.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    fflush(stdout);
    int savedOut = dup(1);
    dup2(pipeFds[1], 1);
    ASSERT_EQ(symlink("/proc/self/fd/1", at("stdout").c_str()), 0);
    bool ok = save(at("stdout"), "to standard output\n", list);
    dup2(savedOut, 1);
    close(savedOut);
    close(pipeFds[1]);
    EXPECT_TRUE(ok) << newest(list);
    char buffer[100] = {};
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer - 1);
    close(pipeFds[0]);
    EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "to standard output\n");
    EXPECT_EQ(tempLeftovers(dir), std::vector<std::string>());
}

TEST_F(FileReplacer, UnwritableTargetsFailNamingThemAndKeepTheOld) {
    mkdir(at("adir").c_str(), 0755);
    const std::string cases[] = {at("adir"), at("missing/out"), at("adir.gz/../adir"), at("none/out.gz")};
    for (const std::string& target : cases) {
        SCOPED_TRACE(target);
        BtMessageList list;
        EXPECT_FALSE(save(target, "x", list));
        EXPECT_NE(newest(list).find("\"" + target + "\""), std::string::npos) << newest(list);
    }
    EXPECT_TRUE(std::filesystem::is_directory(at("adir")));
    if (geteuid() != 0) {
        // A read-only directory (its owner's permissions do not hold back the superuser).
        mkdir(at("ro").c_str(), 0755);
        tktest::writeFile(at("ro/kept"), "old");
        chmod(at("ro").c_str(), 0555);
        BtMessageList list;
        EXPECT_FALSE(save(at("ro/kept"), "new", list));
        EXPECT_EQ(newest(list), "File \"" + at("ro/kept") + "\" is unwritable.");  // the file, not a temporary one
        chmod(at("ro").c_str(), 0755);
        EXPECT_EQ(readAll(at("ro/kept")), "old");
    }
    EXPECT_EQ(tempLeftovers(dir), std::vector<std::string>());
}

TEST_F(FileReplacer, AnyValidNameCanBeWritten) {
    for (std::string name : {std::string(250, 'n'), std::string(252, 'z') + ".gz"}) {
        BtMessageList list;
        ASSERT_TRUE(save(at(name), "long name\n", list)) << newest(list);
        EXPECT_TRUE(std::filesystem::exists(at(name)));
    }
    EXPECT_EQ(tempLeftovers(dir), std::vector<std::string>());
}

// With standard error closed the compressor must not inherit the pipe's write end in
// its place (it would wait for its own input for ever).
TEST_F(FileReplacer, ClosedStandardErrorDoesNotHangACompressedSave) {
    std::string target = at("out.gz");
    int status = inChild([&] {
        close(2);
        BtMessageList list;
        return save(target, "text\n", list) ? 0 : 1;
    });
    ASSERT_NE(status, -1) << "the save hung";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(std::filesystem::exists(target));
}

// A compressor that is killed or stopped fails the save at once; the old file stays.
TEST_F(FileReplacer, KilledOrStoppedCompressorFailsTheSave) {
    std::string bin = at("bin");
    mkdir(bin.c_str(), 0755);
    std::string target = at("out.gz");
    tktest::writeFile(target, "old");
    for (std::string script : {"kill -KILL $$", "kill -STOP $$; cat >/dev/null"}) {
        SCOPED_TRACE(script);
        tktest::writeFile(bin + "/gzip", "#!/bin/sh\n" + script + "\n", 0755);
        setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
        int status = inChild([&] {
            BtMessageList list;
            BtFileReplacer out;
            if (!out.open(target.c_str(), list)) return 2;
            for (int i = 0; i < 2000; ++i) out.stream() << "a line of text that fills the pipe " << i << "\n";
            bool ok = out.commit();
            // Under the stream's own text, how the compressor ended; both on the global
            // list, as found after the open.
            const BtMessageList& late = BtGlobalMessages;
            const BtMessage* reason = late.head() ? late.head()->older() : nullptr;
            std::string why = reason ? reason->text().c_str() : "";
            bool named = why == "The compressor gzip was killed by signal 9 (Killed)." ||
                         why == "The compressor gzip was stopped by signal 19 (Stopped (signal)) and ended.";
            return !ok && named && newest(late) == "Unable to write compressed file \"" + target + "\"." &&
                           !list.hasMessages()
                       ? 0
                       : 1;
        });
        ASSERT_NE(status, -1) << "the save waited for ever";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(readAll(target), "old");
    }
    EXPECT_EQ(tempLeftovers(dir), std::vector<std::string>());
}

// A fatal signal in the middle of a save removes the temporary file and the pipe,
// ends the compressor, and ends the process by that signal; the old target is intact.
TEST_F(FileReplacer, FatalSignalsCleanUpAndEndTheProcess) {
    // A signal the test program inherited as ignored (started as a background job) stays
    // ignored during a save: the child would never end, and its plain file would grow until
    // the disk is full.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGXFSZ}) {
        struct sigaction current;
        if (sigaction(sig, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
            GTEST_SKIP() << "signal " << sig << " is ignored in this process";
    }
    std::string bin = at("bin");
    mkdir(bin.c_str(), 0755);
    std::string pidFile = at("compressor.pid");
    // A compressor that hangs without reading.
    tktest::writeFile(bin + "/gzip", "#!/bin/sh\necho $$ > '" + pidFile + "'\nexec sleep 1000\n", 0755);
    setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    // The children's pipe directories go to a directory of this test's own, so that the
    // check at the end does not see those of tests running beside it.
    const char* oldTmp = getenv("TMPDIR");
    std::string savedTmp = oldTmp ? oldTmp : "";
    std::string pipes = at("pipes");
    mkdir(pipes.c_str(), 0700);
    setenv("TMPDIR", pipes.c_str(), 1);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGXFSZ}) {
        for (std::string name : {"out.mdl", "out.mdl.gz"}) {
            SCOPED_TRACE(name + " signal " + std::to_string(sig));
            std::string target = at(name);
            tktest::writeFile(target, "old");
            unlink(pidFile.c_str());
            pid_t child = fork();
            if (child == 0) {
                BtMessageList list;
                BtFileReplacer out;
                if (!out.open(target.c_str(), list)) _exit(2);
                std::string chunk(4096, 'x');
                if (name.find(".gz") == std::string::npos) {
                    out.stream() << chunk << std::flush;
                    raise(sig);
                }
                // Blocks once the pipe is full. Bounded all the same: a compressor that
                // does not hang must not let the child fill the disk.
                for (int i = 0; i < 16384; ++i) out.stream() << chunk;
                _exit(3);
            }
            if (name.find(".gz") != std::string::npos) {
                for (int i = 0; i < 500 && TestReadFile(pidFile).empty(); ++i) usleep(10000);
                usleep(100000);
                kill(child, sig);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
            EXPECT_EQ(readAll(target), "old");
            EXPECT_EQ(tempLeftovers(dir), std::vector<std::string>());
            std::string helper = TestReadFile(pidFile);
            if (!helper.empty()) {
                // Killed: gone, or a zombie waiting for its new parent.
                std::string state = TestReadFile("/proc/" + std::to_string(std::stoi(helper)) + "/stat");
                for (int i = 0; i < 100 && !state.empty() && state.find(") Z") == std::string::npos; ++i) {
                    usleep(10000);
                    state = TestReadFile("/proc/" + std::to_string(std::stoi(helper)) + "/stat");
                }
                EXPECT_TRUE(state.empty() || state.find(") Z") != std::string::npos) << state;
            }
        }
    }
    // The private pipe directories of the children are gone too.
    if (DIR* d = opendir(pipes.c_str())) {
        while (dirent* e = readdir(d)) EXPECT_NE(std::string(e->d_name).find("compstream"), 0u) << e->d_name;
        closedir(d);
    }
    if (oldTmp)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// Every descriptor a save or a read holds open is close-on-exec.
TEST_F(FileReplacer, DescriptorsAreCloseOnExec) {
    auto openOn = [](const std::string& path) {
        std::vector<int> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            auto target = std::filesystem::read_symlink(entry.path(), error);
            if (!error && target.string().find(path) == 0) found.push_back(std::stoi(entry.path().filename().string()));
        }
        return found;
    };
    tktest::writeFile(at("in.txt"), "text\n");
    BtMessageList list;
    BtCompIFStream in;
    in.open(at("in.txt").c_str(), list);
    BtFileReplacer out;
    ASSERT_TRUE(out.open(at("out.txt").c_str(), list));
    std::vector<int> fds = openOn(dir);
    EXPECT_GE(fds.size(), 2u);
    for (int fd : fds) EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
    out.discard();
}

namespace {
// The texts of a list, oldest first.
std::vector<std::string> texts(const BtMessageList& list) {
    std::vector<std::string> all;
    for (const BtMessage* m = list.head(); m; m = m->older()) all.insert(all.begin(), m->text().c_str());
    return all;
}
}  // namespace

// A full disk, a quota, a size limit or a failing device, met at a write or at the sync:
// the save fails with the system's reason under the target's name, and the old file stays.
TEST_F(FileReplacer, FaultsNameTheirCauseAndKeepTheOld) {
    const struct {
        int error;
        const char* reason;
    } kFaults[] = {{ENOSPC, "No space left on device"},
                   {EDQUOT, "Disk quota exceeded"},
                   {EFBIG, "File too large"},
                   {EIO, "Input/output error"}};
    const std::string target = at("out.txt");
    tktest::writeFile(target, "old");
    for (const auto& fault : kFaults) {
        for (int at : {1, 2, 0}) {  // the first write, a later one, the sync
            SCOPED_TRACE(std::string(fault.reason) + " at " + std::to_string(at));
            BtInjectReplaceFault(at, fault.error, at == 0);
            BtGlobalMessages.clear();
            BtMessageList list;
            {
                // Written in pieces, so that the buffer goes out in several writes.
                BtFileReplacer out;
                ASSERT_TRUE(out.open(target.c_str(), list));
                for (int i = 0; i < 200; ++i) out.stream() << std::string(1000, 'x');
                EXPECT_FALSE(out.commit());
            }
            BtInjectReplaceFault(0, 0);
            // Found after the open: on the global list.
            EXPECT_EQ(texts(BtGlobalMessages),
                      (std::vector<std::string>{fault.reason, "Unable to write \"" + target + "\"."}));
            EXPECT_FALSE(list.hasMessages());
            BtGlobalMessages.clear();
            EXPECT_EQ(readAll(target), "old");
        }
    }
    EXPECT_EQ(tempLeftovers(dir), std::vector<std::string>());
}

// Two names that one replacement after the other would write to the same file, and
// names that only look alike.
TEST_F(FileReplacer, SameReplacedFileThroughNamesAndLinks) {
    tktest::writeFile(at("a"), "a");
    tktest::writeFile(at("b"), "b");
    mkdir(at("sub").c_str(), 0755);
    tktest::writeFile(at("sub/x"), "x");
    ASSERT_EQ(link(at("a").c_str(), at("hard").c_str()), 0);
    ASSERT_EQ(symlink("a", at("soft").c_str()), 0);
    ASSERT_EQ(symlink("sub", at("subLink").c_str()), 0);
    ASSERT_EQ(symlink("made", at("dangling").c_str()), 0);
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
    mkdir(at("sub/deep").c_str(), 0755);
    ASSERT_EQ(symlink(".", at("dotLink").c_str()), 0);
    ASSERT_EQ(symlink("sub/deep", at("deepLink").c_str()), 0);
    struct Case {
        std::string first, second;
        bool same;
    };
    const Case cases[] = {
        {at("a"), at("a"), true},
        {at("a"), dir + "/./a", true},
        {at("a"), dir + "//sub/../a", true},
        {at("a"), at("hard"), true},
        {at("soft"), at("a"), true},
        {at("subLink/x"), at("sub/x"), true},
        {at("new"), dir + "/./new", true},   // neither exists yet
        {at("dangling"), at("made"), true},  // the link creates the other
        // Names that do not exist yet, through links to folders.
        {at("subLink/new"), at("sub/new"), true},
        {at("dotLink/new"), at("new"), true},
        {at("dotLink/dotLink/a"), at("a"), true},
        {at("deepLink/../new"), at("sub/new"), true},  // ".." climbs out of sub/deep
        {at("deepLink/../new"), at("new"), false},
        {at("subLink/../new"), at("new"), true},
        {at("a"), at("b"), false},
        {at("a"), at("a.gz"), false},
        {at("a"), at("new"), false},
        {at("fifo"), at("fifo"), false},  // written in place, twice
        {at("sub"), at("sub"), false},    // no file to replace
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + " " + c.second);
        EXPECT_EQ(BtSameReplacedFile(c.first.c_str(), c.second.c_str()), c.same);
        EXPECT_EQ(BtSameReplacedFile(c.second.c_str(), c.first.c_str()), c.same);
    }
}

// Files held for a joint commit take their places together, or not at all.
TEST_F(FileReplacer, JointCommitRenamesAllOrNone) {
    const std::string first = at("a.txt"), second = at("b.gz"), third = at("c.txt");
    for (const std::string& p : {first, second, third}) tktest::writeFile(p, "old");
    BtMessageList list;
    {
        BtJointCommit both;
        ASSERT_TRUE(save(first, "new a", list));
        ASSERT_TRUE(save(second, "new b", list));
        EXPECT_EQ(readAll(first), "old");  // held back
        EXPECT_EQ(readAll(second), "old");
        EXPECT_FALSE(save(at("none/c.txt"), "c", list));
    }  // gone without commit: nothing replaced
    EXPECT_EQ(readAll(first), "old");
    EXPECT_EQ(readAll(second), "old");
    EXPECT_EQ(tempLeftovers(dir), std::vector<std::string>());
    {
        BtJointCommit both;
        ASSERT_TRUE(save(first, "new a", list));
        ASSERT_TRUE(save(third, "new c", list));
        EXPECT_TRUE(both.commit(list));
    }
    EXPECT_EQ(readAll(first), "new a");
    EXPECT_EQ(readAll(third), "new c");
    // Saves after the holder are committed at once again.
    ASSERT_TRUE(save(third, "newer c", list));
    EXPECT_EQ(readAll(third), "newer c");
    EXPECT_EQ(tempLeftovers(dir), std::vector<std::string>());
}

// A FIFO whose reader goes away fails the save with "Broken pipe" instead of ending the
// process by SIGPIPE, plain and through the compressor.
TEST_F(FileReplacer, ReaderLeavingAFifoIsABrokenPipe) {
    for (const std::string name : {"fifo", "fifo.gz"}) {
        SCOPED_TRACE(name);
        const std::string fifo = at(name);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        int status = inChild([&] {
            signal(SIGPIPE, SIG_DFL);
            std::thread reader([&] {
                int fd = open(fifo.c_str(), O_RDONLY);
                char bytes[10];
                if (fd >= 0) {
                    if (read(fd, bytes, sizeof bytes) < 0) { /* closed at once */
                    }
                    close(fd);
                }
            });
            BtMessageList list;
            BtFileReplacer out;
            bool opened = out.open(fifo.c_str(), list);
            // Random text, so that even compressed it is far more than a pipe holds.
            std::string chunk(4096, ' ');
            for (int i = 0; opened && i < 1000 && out.stream(); ++i) {
                for (char& c : chunk) c = static_cast<char>('a' + std::rand() % 26);
                out.stream() << chunk;
            }
            bool ok = opened && out.commit();
            reader.join();
            std::string all;
            for (const std::string& t : texts(BtGlobalMessages)) all += t + "\n";
            return !ok && all.find("Broken pipe") != std::string::npos ? 0 : 1;
        });
        ASSERT_NE(status, -1) << "the save hung";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}
