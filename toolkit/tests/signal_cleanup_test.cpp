// The cleanup of saves and compressed reads on a fatal signal, in a program that keeps
// signal handlers, a SIGCHLD disposition and a SIGPIPE disposition of its own; many files
// in flight; and the library's aborts. Each case runs in a child process, since it changes
// process-wide state.
#include "toolkit/signal_cleanup.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/array.h"
#include "toolkit/comp_stream.h"
#include "toolkit/file_replace.h"
#include "toolkit/launch.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/scratch_test_util.h"
#include "toolkit/tests/test_child.h"

namespace {

volatile sig_atomic_t g_caught = 0;
void hostHandler(int sig) {
    g_caught = sig;
}

// A case in a child, its standard error to `errPath` when given.
int inChild(const std::function<int()>& work, const std::string& errPath = "") {
    return tktest::inChild(work, 30, errPath);
}

bool diedBy(int status, int sig) {
    return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

bool exitedWith(int status, int code) {
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

bool handlerIs(int sig, void (*handler)(int)) {
    struct sigaction current;
    return sigaction(sig, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == handler;
}

bool newestIs(const std::string& text) {
    const BtMessage* m = BtGlobalMessages.head();
    return m && text == m->text().c_str();
}

bool holds(const std::string& text) {
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
        if (text == m->text().c_str()) return true;
    return false;
}

class SignalCleanup : public tktest::PipeFolderTest {
protected:
    SignalCleanup() : PipeFolderTest("signal_cleanup") {}

    void SetUp() override {
        PipeFolderTest::SetUp();
        mkdir(at("bin").c_str(), 0755);
    }

    // A program of this name found first on PATH.
    void putOnPath(const std::string& name, const std::string& script) {
        tktest::writeFile(at("bin/" + name), "#!/bin/sh\n" + script + "\n", 0755);
        setenv("PATH", (at("bin") + ":" + savedPath).c_str(), 1);
    }

    // Temporary files and pipe directories left in the scratch folder or the pipe folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found = tktest::tempLeftovers(dir, true), more = tktest::tempLeftovers(pipes, true);
        found.insert(found.end(), more.begin(), more.end());
        return found;
    }
};

bool save(const std::string& target, const std::string& text) {
    BtMessageList list;
    BtFileReplacer out;
    if (!out.open(target.c_str(), list)) return false;
    out.stream() << text;
    return out.commit();
}

const int kHostSignals[] = {SIGHUP, SIGINT, SIGTERM};

}  // namespace

// A program's own handlers of SIGHUP, SIGINT and SIGTERM are in place again once a save or a
// compressed read is over, and run when the signal comes.
TEST_F(SignalCleanup, HostHandlersStayOnceNothingIsInFlight) {
    const std::string plain = at("out.mot"), packed = at("out.mot.gz");
    for (int sig : kHostSignals) {
        SCOPED_TRACE(sig);
        int status = inChild([&] {
            signal(sig, hostHandler);
            if (!save(plain, "plain\n") || !save(packed, "packed\n")) return 2;
            BtCompIFStream in;
            in.open(packed.c_str(), BtGlobalMessages);
            std::string line;
            std::getline(in, line);
            if (line != "packed" || !in.close()) return 3;
            if (!handlerIs(sig, hostHandler)) return 4;
            kill(getpid(), sig);
            return g_caught == sig ? 0 : 5;
        });
        EXPECT_TRUE(exitedWith(status, 0)) << status;
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>());
}

// A signal during a save removes its temporary files and then reaches the program's own
// handler; when that lets the program go on, the save fails with its message and the old
// file stays whole.
TEST_F(SignalCleanup, SignalDuringASaveGoesOnToTheHostHandler) {
    for (const std::string name : {"take.mot", "take.mot.gz"}) {
        for (int sig : kHostSignals) {
            SCOPED_TRACE(name + " " + std::to_string(sig));
            const std::string target = at(name);
            tktest::writeFile(target, "old");
            int status = inChild([&] {
                signal(sig, hostHandler);
                BtMessageList list;
                BtFileReplacer out;
                if (!out.open(target.c_str(), list)) return 2;
                out.stream() << std::string(100000, 'x') << std::flush;
                raise(sig);
                if (g_caught != sig) return 3;
                out.stream() << "more";
                if (out.commit()) return 4;
                // The target named last, the reason under it.
                std::string failed = name.find(".gz") != std::string::npos ? "Unable to write compressed file \""
                                                                            : "Unable to write \"";
                if (!newestIs(failed + target + "\".")) return 5;
                return handlerIs(sig, hostHandler) ? 0 : 6;
            });
            EXPECT_TRUE(exitedWith(status, 0)) << status;
            EXPECT_EQ(TestReadFile(target), "old");
            EXPECT_EQ(leftovers(), std::vector<std::string>());
        }
    }
}

// The signal reporter a program installed stays its handler after a save, and during a save
// it still ends the run after the temporary file is removed.
TEST_F(SignalCleanup, SignalReporterIsKeptAndReached) {
    const std::string target = at("out.mdl"), errors = at("errors");
    for (bool during : {false, true}) {
        SCOPED_TRACE(during);
        tktest::writeFile(target, "old");
        int status = inChild(
            [&] {
                BtInstallSignalHandlers(false);
                if (!during) {
                    if (!save(target, "new")) return 2;
                    kill(getpid(), SIGTERM);
                    return 3;
                }
                BtMessageList list;
                BtFileReplacer out;
                if (!out.open(target.c_str(), list)) return 2;
                out.stream() << "half" << std::flush;
                kill(getpid(), SIGTERM);
                return 3;
            },
            errors);
        EXPECT_TRUE(diedBy(status, SIGABRT)) << status;
        EXPECT_EQ(TestReadFile(errors), "signal caught: \nTerminated\n");
        EXPECT_EQ(TestReadFile(target), during ? "old" : "new");
        EXPECT_EQ(leftovers(), std::vector<std::string>());
    }
}

// Far more files, pipes and helpers in flight than the first table holds are all undone by
// a fatal signal; no save is refused for their number.
TEST_F(SignalCleanup, EveryFileInFlightIsUndoneHoweverMany) {
    for (int i = 0; i < 100; ++i) tktest::writeFile(at("take" + std::to_string(i) + ".mot"), "old");
    int status = inChild([&] {
        BtJointCommit joint;
        for (int i = 0; i < 100; ++i)
            if (!save(at("take" + std::to_string(i) + ".mot"), "new")) return 2;
        // Compressed saves under way: a temporary file, a pipe, its folder and a helper each.
        std::vector<std::unique_ptr<BtFileReplacer>> open;
        for (int i = 0; i < 30; ++i) {
            open.push_back(std::make_unique<BtFileReplacer>());
            BtMessageList list;
            if (!open.back()->open(at("part" + std::to_string(i) + ".mot.gz").c_str(), list)) return 3;
        }
        raise(SIGTERM);
        return 4;
    });
    EXPECT_TRUE(diedBy(status, SIGTERM)) << status;
    EXPECT_EQ(leftovers(), std::vector<std::string>());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(TestReadFile(at("take" + std::to_string(i) + ".mot")), "old") << i;
}

// A private directory that a library fills with files of its own naming (the image library's
// pixel cache) is emptied and removed by a fatal signal, however many files it holds; a link
// in it is removed, not followed.
TEST_F(SignalCleanup, APrivateDirectoryIsEmptiedAndRemoved) {
    const std::string folder = at("pixels"), outside = at("outside.txt");
    tktest::writeFile(outside, "kept");
    int status = inChild([&] {
        if (mkdir(folder.c_str(), 0700) != 0) return 2;
        for (int i = 0; i < 300; ++i)
            tktest::writeFile(folder + "/cache-" + std::string(40, char('a' + i % 26)) + std::to_string(i), "cache");
        if (symlink(outside.c_str(), (folder + "/link").c_str()) != 0) return 3;
        if (BtCleanupOnSignal(BtCleanupKind::PrivateDirectory, folder.c_str()) < 0) return 4;
        raise(SIGTERM);
        return 5;
    });
    EXPECT_TRUE(diedBy(status, SIGTERM)) << status;
    EXPECT_NE(access(folder.c_str(), F_OK), 0);
    EXPECT_EQ(TestReadFile(outside), "kept");
    EXPECT_EQ(leftovers(), std::vector<std::string>());
}

// Records forgotten and made again across the growth of the table keep their handles: the
// program's handler is back once all are forgotten, and a save after that is undone again.
TEST_F(SignalCleanup, HandlesOutliveTheTableGrowing) {
    int status = inChild([&] {
        signal(SIGHUP, hostHandler);
        std::vector<int> handles;
        for (int i = 0; i < 300; ++i) {
            handles.push_back(BtCleanupOnSignal(BtCleanupKind::File, at("none" + std::to_string(i)).c_str()));
            if (handles.back() < 0) return 2;
            if (i % 3 == 0) {
                BtForgetOnSignal(handles.front());
                handles.erase(handles.begin());
            }
        }
        for (int handle : handles) BtForgetOnSignal(handle);
        if (!handlerIs(SIGHUP, hostHandler)) return 3;
        const std::string kept = at("kept");
        int fd = open(kept.c_str(), O_WRONLY | O_CREAT, 0600);
        close(fd);
        BtCleanupOnSignal(BtCleanupKind::File, kept.c_str());
        raise(SIGHUP);
        return g_caught == SIGHUP && access(kept.c_str(), F_OK) != 0 ? 0 : 4;
    });
    EXPECT_TRUE(exitedWith(status, 0)) << status;
}

// With SIGCHLD ignored (by SIG_IGN or SA_NOCLDWAIT) the status of a compressor or
// decompressor is still had: a failing one fails the save or the read, a sound one
// succeeds, and the program's disposition is as it was.
TEST_F(SignalCleanup, HelperStatusIsHadWhateverTheSigchldDisposition) {
    const std::string target = at("full.mot.gz"), source = at("cut.mot.gz");
    tktest::writeFile(target, "old");
    tktest::writeFile(source, "anything");
    for (bool ignored : {true, false}) {
        SCOPED_TRACE(ignored ? "SIG_IGN" : "SA_NOCLDWAIT");
        int status = inChild([&] {
            struct sigaction noWait;
            memset(&noWait, 0, sizeof noWait);
            noWait.sa_handler = ignored ? SIG_IGN : SIG_DFL;
            noWait.sa_flags = ignored ? 0 : SA_NOCLDWAIT;
            sigaction(SIGCHLD, &noWait, nullptr);
            // A sound round trip first.
            const std::string sound = at(ignored ? "sound1.gz" : "sound2.gz");
            if (!save(sound, "sound\n")) {
                BtPrintGlobalMessages();
                return 2;
            }
            {
                BtCompIFStream in;
                in.open(sound.c_str(), BtGlobalMessages);
                std::string line;
                std::getline(in, line);
                if (line != "sound" || !in.close()) return 3;
            }
            // A compressor that meets a full disk.
            putOnPath("gzip", "cat >/dev/null\necho 'gzip: stdout: No space left on device' >&2\nexit 1");
            if (save(target, std::string(200000, 'x'))) return 4;
            if (!holds("The compressor gzip ended with status 1.")) return 5;
            // A decompressor that stops half way.
            putOnPath("gunzip", "echo 'Zan System'\necho 'gunzip: unexpected end of file' >&2\nexit 1");
            BtGlobalMessages.clear();
            BtCompIFStream in;
            in.open(source.c_str(), BtGlobalMessages);
            std::string line;
            while (std::getline(in, line)) {
            }
            in.close();
            if (!newestIs("Unable to decompress file.")) return 6;
            struct sigaction now;
            sigaction(SIGCHLD, nullptr, &now);
            return now.sa_handler == noWait.sa_handler && (now.sa_flags & SA_NOCLDWAIT) == noWait.sa_flags ? 0 : 7;
        }, at("stderr"));
        EXPECT_TRUE(exitedWith(status, 0)) << status << " " << TestReadFile(at("stderr"));
        EXPECT_EQ(TestReadFile(target), "old");
        EXPECT_EQ(leftovers(), std::vector<std::string>());
    }
}

// A save through a compressor or to a FIFO whose reader went away leaves the program's
// SIGPIPE disposition as it found it: the default stays the default, and the write fails
// with "Broken pipe" rather than ending the process.
TEST_F(SignalCleanup, BrokenPipesLeaveTheDispositionAsFound) {
    const std::string fifo = at("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int status = inChild([&] {
        signal(SIGPIPE, SIG_DFL);
        if (!save(at("out.gz"), "text\n")) return 2;
        if (!handlerIs(SIGPIPE, SIG_DFL)) return 3;
        std::thread reader([&] {
            int fd = open(fifo.c_str(), O_RDONLY);
            if (fd >= 0) close(fd);
        });
        BtMessageList list;
        BtFileReplacer out;
        bool opened = out.open(fifo.c_str(), list);
        for (int i = 0; opened && i < 100 && out.stream(); ++i) out.stream() << std::string(65536, 'p') << std::flush;
        bool ok = opened && out.commit();
        reader.join();
        if (ok || !holds("Broken pipe")) return 4;
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE)) return 5;
        return handlerIs(SIGPIPE, SIG_DFL) ? 0 : 6;
    });
    EXPECT_TRUE(exitedWith(status, 0)) << status;
}

// The library's aborts undo the files in flight first: an error pushed under BtAbortOnError
// (a full disk in the middle of a save, plain and compressed) and the arrays' allocation
// failure.
TEST_F(SignalCleanup, AbortsUndoTheFilesInFlight) {
    for (const std::string name : {"out.mdl", "out.mdl.gz", "array"}) {
        SCOPED_TRACE(name);
        const std::string target = at(name == "array" ? "out.txt" : name);
        tktest::writeFile(target, "old");
        int status = inChild(
            [&] {
                BtMessageList list;
                BtFileReplacer out;
                if (!out.open(target.c_str(), list)) return 2;
                if (name == "array") BtArrayAllocationFailed(1000, 4);
                BtAbortOnError = true;
                BtInjectReplaceFault(1, ENOSPC);
                for (int i = 0; i < 100; ++i) out.stream() << std::string(65536, 'a');
                out.commit();
                return 3;
            },
            at("stderr"));
        EXPECT_TRUE(diedBy(status, SIGABRT)) << status;
        EXPECT_EQ(TestReadFile(target), "old");
        EXPECT_EQ(leftovers(), std::vector<std::string>());
    }
    EXPECT_EQ(TestReadFile(at("stderr")),
              "\nUnable to allocate memory!\nAttempted to allocate 1000 elements, total size: 4000.\n\n");
}
