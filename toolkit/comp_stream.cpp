// Compressed file streams: a named pipe in a private temporary directory between the
// stream and an external (de)compressor started without a shell.
#include "toolkit/comp_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <locale>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/file.h"
#include "toolkit/launch.h"
#include "toolkit/signal_cleanup.h"
#include "toolkit/str_util.h"
#include "toolkit/system.h"

int BtCompOFStream::nextPipeNumber = 0;
int BtCompIFStream::nextPipeNumber = 0;

namespace {

// The external program of a compression type: an argument vector, run with the pipe and
// the file as its standard input and output (never through a shell).
struct Command {
    const char* name = nullptr;
    std::vector<const char*> args;
    int okStatus = 0;  // an exit status other than 0 that still means success
};

bool commandFor(const BtStr& type, bool output, Command* command) {
    if (type == "gz") {
        *command = output ? Command{"gzip", {"gzip", "-9"}, 0} : Command{"gunzip", {"gunzip", "-c"}, 0};
    } else if (type == "Z") {
        // compress exits with 2 when the data did not shrink; its output is complete.
        *command = output ? Command{"compress", {"compress"}, 2} : Command{"uncompress", {"uncompress", "-c"}, 0};
    } else if (type == "jpeg") {
        // Grey-scale images both ways: a PGM image in, a PGM image back out.
        *command = output ? Command{"cjpeg", {"cjpeg", "-grayscale"}, 0} : Command{"djpeg", {"djpeg", "-grayscale"}, 0};
    } else {
        return false;
    }
    return true;
}

void postErrno(BtMessageList& list, int error) {
    char* text = BtStrError(error);
    list.addError("%s", text);
    free(text);
}

// A descriptor above the standard three, close-on-exec, so that it cannot be mistaken
// for the child's standard input or output.
int aboveStandard(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

// Every helper is watched by a waiter, a child of ours that signals nothing when it ends:
// the waiter starts the helper as its own child, waits for it and writes its wait status
// into a pipe. So the status is had whatever the program does with SIGCHLD: the kernel
// reaps no such child unseen when SIGCHLD is ignored, a handler of the program's that
// reaps every child (waitpid(-1, ..., WNOHANG)) sees neither the waiter, which is no
// SIGCHLD child, nor the helper, which is not the program's child, and the program's
// disposition is never touched. (A helper started directly with no end signal would not
// do: an exec gives a process the SIGCHLD end signal back.)
//
// The waiter shares the program's memory instead of copying it, so that starting a helper
// costs the same in a program holding gigabytes as in a small one, and starts the helper
// as a shared-memory child that the waiter waits for until it has exec'd. Neither touches
// memory but its own stack and what the starting thread hands it while that thread waits
// for the start report; both hold every signal until the helper, its handlers reset,
// execs; both run uninstrumented code of their own and system calls only. By helper pid.
struct Watch {
    pid_t waiter = -1;
    int report = -1;       // read end of the waiter's reports
    void* stacks = nullptr;  // the waiter's and the helper's stacks, freed once the waiter is reaped
};
std::mutex g_watchLock;
std::map<pid_t, Watch> g_watches;

// What a waiter writes: the helper started (a: its pid), its exec failed (a: errno), or
// it ended (a: wait status, b: the signal that stopped it before it was killed, or 0).
struct Report {
    int kind;
    int a;
    int b;
};
enum { kStarted = 1, kExecFailed = 2, kEnded = 3 };

bool readReport(int fd, Report* report) {
    char* p = reinterpret_cast<char*>(report);
    std::size_t got = 0;
    while (got < sizeof *report) {
        ssize_t n = ::read(fd, p + got, sizeof *report - got);
        // A blocking read of a pipe fails only when interrupted; errno is not looked at,
        // as a starting waiter or helper may set this thread's (they share its memory).
        if (n < 0) continue;
        if (n == 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// What the starting thread hands the waiter and the helper; read only while it waits for
// the start report, but `execError`, which the helper sets before it gives up.
struct HelperStart {
    const char* path;
    char* const* argv;
    int in;
    int out;
    int report;
    char* helperStackTop;
    int firstRealtimeSignal;  // the C library keeps the ones below it for itself
    int execError;
};

constexpr std::size_t kHelperStackSize = 256 * 1024;

#define VARNEL_HELPER_CODE __attribute__((no_sanitize("address", "undefined"), noinline))

VARNEL_HELPER_CODE void helperReport(int fd, int kind, int a, int b) {
    Report report = {kind, a, b};
    syscall(SYS_write, fd, &report, sizeof report);
}

// The helper, until it execs: the program's handlers give way to the defaults (a signal
// must not run the program's code in its memory), SIGPIPE and SIGCHLD included; then the
// empty signal mask, the pipe and file as its standard input and output, nothing else open.
VARNEL_HELPER_CODE int helperMain(void* arg) {
    HelperStart* start = static_cast<HelperStart*>(arg);
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP || (sig > SIGSYS && sig < start->firstRealtimeSignal)) continue;
        struct sigaction current;
        if (sigaction(sig, nullptr, &current) != 0) continue;
        const bool ignored = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN;
        if (sig == SIGPIPE || sig == SIGCHLD || (!ignored && current.sa_handler != SIG_DFL))
            sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    if (dup2(start->in, 0) >= 0 && dup2(start->out, 1) >= 0) {
        close_range(3, ~0U, 0);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(start->path, start->argv);
    }
    start->execError = errno;
    syscall(SYS_exit, 127);
    return 127;
}

// The waiter: starts the helper and waits for it (a plain child, which it reaps itself with
// SIGCHLD at its default), reports its start or its failed exec, kills it when it stops
// (it would never go on), and reports how it ended.
VARNEL_HELPER_CODE int waiterMain(void* arg) {
    HelperStart* start = static_cast<HelperStart*>(arg);
    const int report = start->report;
    // Nothing of the program's stays open here but the helper's ends and the report (a
    // pipe's writing end kept would keep its reader waiting for ever).
    int keep[3] = {start->in, start->out, report};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (keep[j] < keep[i]) {
                int t = keep[i];
                keep[i] = keep[j];
                keep[j] = t;
            }
    unsigned from = 3;
    for (int fd : keep) {
        if (fd < 3) continue;
        if (static_cast<unsigned>(fd) > from) close_range(from, static_cast<unsigned>(fd) - 1, 0);
        from = static_cast<unsigned>(fd) + 1;
    }
    close_range(from, ~0U, 0);
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &dfl, nullptr);
    start->execError = 0;
    long helper = clone(helperMain, start->helperStackTop, CLONE_VM | CLONE_VFORK | SIGCHLD, start);
    if (helper < 0) {
        helperReport(report, kExecFailed, errno, 0);
        syscall(SYS_exit, 0);
    }
    int status = 0;
    if (start->execError) {
        const int error = start->execError;
        while (syscall(SYS_wait4, helper, &status, __WALL, nullptr) < 0 && errno == EINTR) {
        }
        helperReport(report, kExecFailed, error, 0);
        syscall(SYS_exit, 0);
    }
    // From here on nothing of what the starting thread handed over is read.
    helperReport(report, kStarted, static_cast<int>(helper), 0);
    int stoppedBy = 0;
    for (;;) {
        if (syscall(SYS_wait4, helper, &status, WUNTRACED, nullptr) < 0) {
            if (errno == EINTR) continue;
            syscall(SYS_exit, 1);  // no report: the status is unknown
        }
        if (!WIFSTOPPED(status)) break;
        stoppedBy = WSTOPSIG(status);
        syscall(SYS_kill, helper, SIGKILL);
    }
    helperReport(report, kEnded, status, stoppedBy);
    syscall(SYS_exit, 0);
    return 0;
}

// Starts the program with the two descriptors as its standard input and output and no
// other descriptor of ours, under a waiter. Returns 0 or an error number.
int spawnHelper(const char* path, const std::vector<const char*>& args, int in, int out, pid_t* pid) {
    std::vector<char*> argv;
    for (const char* a : args) argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return errno;
    report[0] = aboveStandard(report[0]);
    report[1] = aboveStandard(report[1]);
    // Two stacks, each above a guard page.
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t stackSpan = kHelperStackSize + static_cast<std::size_t>(page);
    void* stacks = report[0] < 0 || report[1] < 0 ? MAP_FAILED
                                                  : mmap(nullptr, 2 * stackSpan, PROT_READ | PROT_WRITE,
                                                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stacks == MAP_FAILED) {
        int error = errno;
        for (int fd : report)
            if (fd >= 0) ::close(fd);
        return error;
    }
    char* base = static_cast<char*>(stacks);
    mprotect(base, static_cast<std::size_t>(page), PROT_NONE);
    mprotect(base + stackSpan, static_cast<std::size_t>(page), PROT_NONE);
    HelperStart start = {path, argv.data(), in, out, report[1], base + 2 * stackSpan, SIGRTMIN, 0};
    // Every signal held while the waiter starts, so that it starts with them held.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    // No end signal (the low byte of the flags): the waiter stays to be waited for.
    int waiter = clone(waiterMain, base + stackSpan, CLONE_VM, &start);
    int error = waiter < 0 ? errno : 0;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(report[1]);
    Report started = {0, 0, 0};
    if (waiter > 0 && (!readReport(report[0], &started) || started.kind != kStarted)) {
        error = started.kind == kExecFailed ? started.a : ECHILD;
        while (waitpid(waiter, nullptr, __WALL) < 0 && errno == EINTR) {
        }
    }
    if (error) {
        ::close(report[0]);
        munmap(stacks, 2 * stackSpan);
        return error;
    }
    *pid = started.a;
    std::lock_guard<std::mutex> lock(g_watchLock);
    g_watches[*pid] = Watch{waiter, report[0], stacks};
    return 0;
}

// The waiter of a helper, taken out of the table; false when it has none.
bool takeWatch(pid_t pid, Watch* watch) {
    std::lock_guard<std::mutex> lock(g_watchLock);
    auto found = g_watches.find(pid);
    if (found == g_watches.end()) return false;
    *watch = found->second;
    g_watches.erase(found);
    return true;
}

// The end a waiter reports for its helper (blocking): its wait status, or -1 when the
// waiter ended without one.
int waitForWatched(const Watch& watch, int* stoppedBy, int* waitError) {
    Report ended = {0, 0, 0};
    bool had = readReport(watch.report, &ended) && ended.kind == kEnded;
    ::close(watch.report);
    while (waitpid(watch.waiter, nullptr, __WALL) < 0 && errno == EINTR) {
    }
    // The waiter is gone: its stack, and the helper's, are free.
    if (watch.stacks) munmap(watch.stacks, 2 * (kHelperStackSize + static_cast<std::size_t>(sysconf(_SC_PAGESIZE))));
    if (!had) {
        if (waitError) *waitError = ECHILD;
        return -1;
    }
    if (stoppedBy && ended.b) *stoppedBy = ended.b;
    return ended.a;
}

// True while a watched helper runs; false when it has no waiter or has ended (its end is
// then kept for waitForHelper).
bool watchedStillRunning(pid_t pid) {
    std::lock_guard<std::mutex> lock(g_watchLock);
    auto found = g_watches.find(pid);
    if (found == g_watches.end()) return false;
    struct pollfd p = {found->second.report, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

// Makes a private directory under the temporary directory and the named pipe in it.
// `dir` is set when the directory exists; `path` always names the pipe.
bool makePipe(const char* kind, int number, BtStr* dir, BtStr* path, BtMessageList& list) {
    std::string templ = std::string(BtScratchDir()) + "/compstream" + std::to_string(getpid()) + ".XXXXXX";
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    bool haveDir = mkdtemp(buffer.data()) != nullptr;
    int error = errno;
    std::string pipe =
        std::string(buffer.data()) + "/" + kind + std::to_string(number) + "." + std::to_string(getpid());
    *path = pipe.c_str();
    if (haveDir) {
        *dir = buffer.data();
        if (mkfifo(pipe.c_str(), 0600) == 0) return true;
        error = errno;
    }
    postErrno(list, error);
    BtAddError(list, "Unable to create named pipe \"%s\".", pipe.c_str());
    return false;
}

void removePrivatePipe(BtStr& dir, const BtStr& path) {
    if (dir.isNull()) return;
    unlink(path.c_str());
    rmdir(dir.c_str());
    dir.setNull();
}

// Waits for a helper through its waiter, which kills a stopped one rather than wait on
// it for ever (the stop signal then goes to `stoppedBy`). Returns its wait status, -1 when
// it cannot be had (the waiter ended without a report), with the reason in `waitError`.
int waitForHelper(pid_t pid, int* stoppedBy = nullptr, int* waitError = nullptr) {
    Watch watch;
    if (takeWatch(pid, &watch)) return waitForWatched(watch, stoppedBy, waitError);
    if (waitError) *waitError = ECHILD;
    return -1;
}

// The standard file buffer opens without O_CLOEXEC, and marking its descriptor afterwards
// leaves a moment in which a child that another thread of the program starts inherits it.
// For reading, the file is opened close-on-exec here and handed to the buffer as
// libstdc++'s own stdio_filebuf hands it a descriptor. Its protected parts are reached
// through pointers to members named in this derived class, which reach them in any filebuf.
struct FilebufAccess : std::filebuf {
    static bool open(std::filebuf& buffer, const char* name, std::ios_base::openmode mode) {
        using std::ios_base;
        if (buffer.is_open()) return false;
        if (mode & (ios_base::out | ios_base::app | ios_base::trunc)) {
            // Only reading is opened so; anything else as the buffer opens it, then marked.
            if (!buffer.open(name, mode)) return false;
            int fd = (buffer.*&FilebufAccess::_M_file).fd();
            if (fd >= 0) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
            return true;
        }
        // Above the standard three, as the buffer treats descriptor 0 as a terminal's. A
        // FIFO's open waits for its writer; a signal of the program's own only interrupts it.
        int fd;
        do {
            fd = ::open(name, O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        fd = aboveStandard(fd);
        if (fd < 0) return false;
        (buffer.*&FilebufAccess::_M_file).sys_open(fd, mode);
        if (!buffer.is_open()) {
            ::close(fd);
            return false;
        }
        // What filebuf::open does once its file is open.
        buffer.*&FilebufAccess::_M_mode = mode;
        (buffer.*&FilebufAccess::_M_allocate_internal_buffer)();
        buffer.*&FilebufAccess::_M_reading = false;
        buffer.*&FilebufAccess::_M_writing = false;
        (buffer.*&FilebufAccess::_M_set_buffer)(-1);
        buffer.*&FilebufAccess::_M_state_last = buffer.*&FilebufAccess::_M_state_cur =
            buffer.*&FilebufAccess::_M_state_beg;
        if ((mode & ios_base::ate) && buffer.pubseekoff(0, ios_base::end, mode) == std::streampos(std::streamoff(-1))) {
            buffer.close();
            return false;
        }
        return true;
    }
};

// The standard base's own file buffer is never read or written: the stream works through
// a buffer of its own, which the base's close() cannot reach. The base's buffer stands
// open on the null device (read-only, so that nothing written to it is lost unseen)
// while the stream's file is open, so that closing through the base succeeds, as a close
// of an open file does, and leaves a mark the stream can see. False when the null
// device cannot be opened; a close through the base then only fails.
bool openStandIn(std::filebuf& buffer) {
    return FilebufAccess::open(buffer, "/dev/null", std::ios_base::in);
}

// A helper whose wait status could not be had: why, for the line that says so.
BtStr statusUnknown(const char* role, const BtStr& name, int waitError) {
    char* reason = BtStrError(waitError ? waitError : ECHILD);
    BtStr text = BtStr("The exit status of the ") + role + " " + name + " could not be had: " + reason;
    free(reason);
    return text;
}

// How a compressor that failed the save ended, for the line that says why.
BtStr helperEnd(const BtStr& name, int status, int stoppedBy, int waitError) {
    if (status == -1 && waitError) return statusUnknown("compressor", name, waitError);
    BtStr text = BtStr("The compressor ") + name;
    if (stoppedBy)
        return text.appendFormat(" was stopped by signal %d (", stoppedBy) + BtSignalText(stoppedBy) + ") and ended.";
    if (status != -1 && WIFSIGNALED(status))
        return text.appendFormat(" was killed by signal %d (", WTERMSIG(status)) + BtSignalText(WTERMSIG(status)) +
               ").";
    if (status != -1 && WIFEXITED(status)) return text.appendFormat(" ended with status %d.", WEXITSTATUS(status));
    return text + " ended before taking all the data.";
}

}  // namespace

// ---------------------------------------------------------------- output

namespace {

// The counter's value, then the counter advanced; past the largest int it wraps instead of
// overflowing (the counters are public and may be set to any value).
int drawPipeNumber(int& counter) {
    const int number = counter;
    counter = static_cast<int>(static_cast<unsigned>(counter) + 1u);
    return number;
}

}  // namespace

BtCompOFStream::BtCompOFStream() : m_pipeNumber(drawPipeNumber(nextPipeNumber)) {
    m_buffer.owner = this;
    std::basic_ios<char>::rdbuf(&m_buffer);
    // Files are read and written in the classic locale, whatever global locale the program set.
    imbue(std::locale::classic());
}

BtCompOFStream::~BtCompOFStream() {
    finish(true);
    m_pipePath.setNull();
}

namespace {

// Where the mode puts the new text: as the standard file buffer's modes do, std::ios::app
// appends and std::ios::in without trunc writes over the old content from its start (at
// its end with ate). False for app with trunc, which no file buffer opens.
bool replaceStartOf(std::ios_base::openmode mode, BtReplaceStart* start) {
    using std::ios_base;
    if ((mode & ios_base::app) && (mode & ios_base::trunc)) return false;
    if (mode & ios_base::app)
        *start = BtReplaceStart::AfterOld;
    else if ((mode & ios_base::in) && !(mode & ios_base::trunc))
        *start = (mode & ios_base::ate) ? BtReplaceStart::AfterOld : BtReplaceStart::OverOld;
    else
        *start = BtReplaceStart::Empty;
    return true;
}

// A regular file (through links) with something in it.
bool hasContent(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// False, with the reason posted, when a compressed file of `type` cannot keep its content
// as `start` asks: a gzip file is a series of members, so one more may follow; no other
// compressed format can be added to, and none can be written into.
bool compressedCanStart(const BtStr& type, const char* path, BtReplaceStart start, BtMessageList& list) {
    if (start == BtReplaceStart::Empty || !hasContent(path)) return true;
    if (start == BtReplaceStart::AfterOld) {
        if (type == "gz") return true;
        BtAddError(list, "Unable to append to \"%s\": a \"%s\" file can only be written anew.", path, type.c_str());
    } else {
        BtAddError(list, "Unable to write into \"%s\": a compressed file can only be written anew.", path);
    }
    return false;
}

}  // namespace

void BtCompOFStream::open(const char* pathArg, BtMessageList& list, int mode) {
    // Copied before the last file is finished: the name may be one this stream holds.
    const BtStr kept(pathArg);
    const char* path = kept.c_str();
    finish(true);
    m_reasonPosted = false;
    BtEnsureStandardDescriptors();
    BtStr type;
    bool compressed = BtCompressionType(path, &type);
    BtReplaceStart start = BtReplaceStart::Empty;
    // A compressed open waits for every earlier problem on the list to be dealt with.
    bool ok = !(compressed && BtHasError(list)) && BtCheckWritable(path, list);
    if (ok && !replaceStartOf(static_cast<std::ios_base::openmode>(mode) | std::ios_base::out, &start)) {
        BtAddError(list, "Invalid open mode for \"%s\".", path);
        ok = false;
    }
    if (ok && start == BtReplaceStart::OverOld && !BtFileExists(path)) {
        // Writing into a file needs the file, as for the standard file buffer.
        list.addError("File does not exist.");
        BtAddError(list, "Unable to open \"%s\".", path);
        ok = false;
    }
    if (ok && compressed) {
        ok = compressedCanStart(type, path, start, list) && startCompressor(type, path, start, list);
        // Both ends are open now (or the open failed): the pipe's name is no longer needed.
        removePipe();
    } else if (ok) {
        ok = m_file.open(path, list, 0666, start);
        if (ok) m_buffer.attach(m_file.fd(), {}, [this](int error) { reportWriteFailure(error); });
    }
    if (ok) {
        clear();
        m_standIn = openStandIn(*std::ofstream::rdbuf());
    } else {
        m_file.discard();
        m_buffer.attach(-1);
        setstate(std::ios_base::failbit);
    }
}

bool BtCompOFStream::is_open() const {
    // A close through the base counts, though the stream finishes it later.
    return m_file.isOpen() && !(m_standIn && !std::ofstream::is_open());
}

bool BtCompOFStream::startCompressor(const BtStr& type, const char* path, BtReplaceStart start, BtMessageList& list) {
    Command command;
    if (!commandFor(type, true, &command)) {
        BtAddError(list, "Unknown compression extension '%s'.", type.c_str());
        return false;
    }
    BtStr program;
    if (!BtFindExecutableInPath(command.name, &program)) {
        BtAddError(list, "Cannot find command '%s' to compress\n'%s'.\nThis command needs to be in your path.",
                   command.name, path);
        return false;
    }
    // The compressor's output is the replacement's temporary file (after the old members,
    // when appending).
    if (!m_file.open(path, list, 0666, start)) return false;
    if (!makePipe("compofstream", m_pipeNumber, &m_pipeDir, &m_pipePath, list)) return false;
    m_dirCleanup = BtCleanupOnSignal(BtCleanupKind::Directory, m_pipeDir.c_str());
    m_pipeCleanup = BtCleanupOnSignal(BtCleanupKind::File, m_pipePath.c_str());

    // A reader on the pipe first, so that opening it for writing cannot block; the
    // writer stays non-blocking, so that a compressor that stops reading cannot hang us.
    int in = aboveStandard(::open(m_pipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    int error = errno;
    if (in >= 0) {
        m_pipeFd = aboveStandard(::open(m_pipePath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        error = errno;
    }
    bool ok = in >= 0 && m_pipeFd >= 0;
    if (ok) {
        fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
        error = spawnHelper(program.c_str(), command.args, in, m_file.fd(), &m_helper);
        ok = error == 0;
        if (!ok) m_helper = -1;
    }
    if (in >= 0) ::close(in);
    if (!ok) {
        if (m_pipeFd >= 0) ::close(m_pipeFd);
        m_pipeFd = -1;
        postErrno(list, error);
        // Beyond the system's text: this also reports a pipe end that would not open, and the
        // text alone would not say which file's save failed.
        BtAddError(list, "Unable to write \"%s\".", path);
        return false;
    }
    m_helperCleanup = BtCleanupOnSignal(BtCleanupKind::Child, nullptr, m_helper);
    m_helperGone = false;
    m_helperOkStatus = command.okStatus;
    m_helperName = command.name;
    m_helperStoppedBy = 0;
    m_helperWaitError = 0;
    m_buffer.attach(
        m_pipeFd, [this] { return helperStillWorking(); }, [this](int error) { reportWriteFailure(error); });
    return true;
}

// Asked while the compressor takes no data: a stopped or finished one never will.
bool BtCompOFStream::helperStillWorking() {
    if (m_helper <= 0 || m_helperGone) return false;
    // The waiter kills a stopped helper itself.
    if (watchedStillRunning(m_helper)) return true;
    m_helperStatus = waitForHelper(m_helper, &m_helperStoppedBy, &m_helperWaitError);
    m_helperGone = true;
    BtForgetOnSignal(m_helperCleanup);
    m_helperCleanup = -1;
    return false;
}

// Said at once, so that the reason lies under the messages the writer posts next; on the
// global list, as the list given to open() may be gone.
void BtCompOFStream::reportWriteFailure(int error) {
    if (m_reasonPosted) return;
    m_reasonPosted = true;
    if (m_helper > 0 && (error == 0 || error == EPIPE)) {
        // The compressor stopped taking data: how it ended is the reason.
        if (!m_helperGone) {
            m_helperStatus = waitForHelper(m_helper, &m_helperStoppedBy, &m_helperWaitError);
            m_helperGone = true;
            BtForgetOnSignal(m_helperCleanup);
            m_helperCleanup = -1;
        }
        BtGlobalMessages.addError(helperEnd(m_helperName, m_helperStatus, m_helperStoppedBy, m_helperWaitError));
    } else if (error) {
        postErrno(BtGlobalMessages, error);
    } else {
        m_reasonPosted = false;
    }
}

bool BtCompOFStream::close() {
    return finish(true);
}

void BtCompOFStream::abandon() {
    finish(false);
}

// Before the buffer writes: after a close through the base the stream closes itself
// (what was written is kept), and the write fails as on a closed file.
BtCompOFStream::Buffer::int_type BtCompOFStream::Buffer::overflow(int_type c) {
    if (owner && owner->closedThroughBase()) return traits_type::eof();
    return BtFdOutBuffer::overflow(c);
}

std::streamsize BtCompOFStream::Buffer::xsputn(const char* data, std::streamsize size) {
    // Only a piece that reaches the descriptor is looked at; the rest is as cheap as before.
    if (size > epptr() - pptr() && owner && owner->closedThroughBase()) return 0;
    return BtFdOutBuffer::xsputn(data, size);
}

int BtCompOFStream::Buffer::sync() {
    // Nothing is left to flush once closed, as for a closed file buffer.
    if (owner && owner->closedThroughBase()) return 0;
    return BtFdOutBuffer::sync();
}

bool BtCompOFStream::closedThroughBase() {
    if (!m_standIn || std::ofstream::is_open()) return false;
    finish(true);
    return true;
}

bool BtCompOFStream::finish(bool commit) {
    if (m_standIn) {
        // Closed through the base: that was a close, which keeps the text.
        if (!std::ofstream::is_open())
            commit = true;
        else
            std::ofstream::rdbuf()->close();
        m_standIn = false;
    }
    if (!m_file.isOpen()) {
        removePipe();
        return !commit || !fail();
    }
    // A stream in the fail state lost some of its text, whatever the descriptor took.
    bool ok = commit && !fail() && m_buffer.flushAll();
    int writeError = m_buffer.error();
    m_buffer.attach(-1);
    bool compressed = m_helper > 0;
    // Killed only while its waiter has not reported its end: once reaped, its number may
    // be another process's.
    if (compressed && !commit && !m_helperGone && watchedStillRunning(m_helper)) kill(m_helper, SIGKILL);
    if (m_pipeFd >= 0) ::close(m_pipeFd);
    m_pipeFd = -1;
    if (compressed) {
        int status =
            m_helperGone ? m_helperStatus : waitForHelper(m_helper, &m_helperStoppedBy, &m_helperWaitError);
        BtForgetOnSignal(m_helperCleanup);
        m_helperCleanup = -1;
        m_helper = -1;
        m_helperGone = false;
        // A status that cannot be had is no success: the file may be cut short.
        if (status == -1 && !m_helperWaitError) m_helperWaitError = ECHILD;
        bool helperOk = status != -1 && !m_helperStoppedBy && WIFEXITED(status) &&
                        (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == m_helperOkStatus);
        if (commit && !helperOk && !m_reasonPosted) {
            BtGlobalMessages.addError(helperEnd(m_helperName, status, m_helperStoppedBy, m_helperWaitError));
            m_reasonPosted = true;
        }
        ok = ok && helperOk;
    }
    removePipe();
    if (!commit) {
        m_file.discard();
        return false;
    }
    if (ok)
        ok = m_file.commit(BtGlobalMessages);
    else {
        BtStr target = m_file.target();
        m_file.discard();
        if (!compressed && writeError && !m_reasonPosted) postErrno(BtGlobalMessages, writeError);
        if (compressed)
            BtError("Unable to write compressed file \"%s\".", target.c_str());
        else
            BtError("Unable to write \"%s\".", target.c_str());
    }
    if (!ok) setstate(std::ios_base::badbit);
    return ok;
}

void BtCompOFStream::removePipe() {
    BtForgetOnSignal(m_pipeCleanup);
    BtForgetOnSignal(m_dirCleanup);
    m_pipeCleanup = m_dirCleanup = -1;
    removePrivatePipe(m_pipeDir, m_pipePath);
}

// ---------------------------------------------------------------- input

BtCompIFStream::BtCompIFStream() : m_pipeNumber(drawPipeNumber(nextPipeNumber)) {
    m_buffer.owner = this;
    std::basic_ios<char>::rdbuf(&m_buffer);
    // Files are read and written in the classic locale, whatever global locale the program set.
    imbue(std::locale::classic());
}

BtCompIFStream::~BtCompIFStream() {
    close();
    m_pipePath.setNull();
}

BtCompIFStream::Buffer* BtCompIFStream::Buffer::openCloseOnExec(const char* name, std::ios_base::openmode mode) {
    return FilebufAccess::open(*this, name, mode) ? this : nullptr;
}

BtCompIFStream::Buffer::int_type BtCompIFStream::Buffer::underflow() {
    // After a close through the base the stream closes itself; the read fails as on a
    // closed file.
    if (owner && owner->closedThroughBase()) return traits_type::eof();
    int_type c = std::filebuf::underflow();
    // The decompressor has closed its end: its status tells whether the text is whole.
    if (traits_type::eq_int_type(c, traits_type::eof()) && owner && owner->m_helper > 0) owner->finish(false);
    return c;
}

std::streamsize BtCompIFStream::Buffer::xsgetn(char_type* data, std::streamsize size) {
    if (owner && owner->closedThroughBase()) return 0;
    // The file buffer takes a read larger than its buffer straight from the descriptor,
    // past underflow. From a decompressor every read goes through underflow, so that a
    // stopped one cannot hold it for ever and the end of the data is seen.
    if (owner && owner->m_helper > 0) return std::streambuf::xsgetn(data, size);
    return std::filebuf::xsgetn(data, size);
}

void BtCompIFStream::open(const char* pathArg, BtMessageList& list, int mode) {
    // Copied before the last file is closed: the name may be one this stream holds.
    const BtStr kept(pathArg);
    const char* path = kept.c_str();
    // A decompressor of an earlier open is waited for, not left behind.
    if (m_buffer.is_open() || m_helper > 0) close();
    m_failed = false;
    std::ios_base::openmode openMode = static_cast<std::ios_base::openmode>(mode) | std::ios_base::in;
    BtStr name(path);
    BtStr type;
    if (!BtCompressionType(name.c_str(), nullptr)) name = BtFindCompressedVariant(path);
    m_isCompressed = BtCompressionType(name.c_str(), &type);
    bool ok;
    if (m_isCompressed && BtFileExists(name.c_str())) {
        ok = openCompressed(name, type, list, openMode);
    } else {
        ok = BtCheckReadable(path, list);
        if (ok && m_buffer.openCloseOnExec(name.c_str(), openMode) == nullptr) {
            // The checks passed, yet the system refused the open (no descriptor left, for
            // one): said, as every failed open is.
            const int error = errno ? errno : EIO;
            postErrno(list, error);
            BtAddError(list, "Unable to open \"%s\".", path);
            ok = false;
        }
    }
    if (ok) {
        clear();
        m_standIn = openStandIn(*std::ifstream::rdbuf());
    } else {
        setstate(std::ios_base::failbit);
    }
}

bool BtCompIFStream::openCompressed(const BtStr& name, const BtStr& type, BtMessageList& list,
                                    std::ios_base::openmode mode) {
    if (!BtCheckReadable(name.c_str(), list)) return false;
    createPipe(list);
    bool ok = !BtHasError(list) && startDecompressor(type, name, list, mode);
    removePipe();
    return ok;
}

bool BtCompIFStream::createPipe(BtMessageList& list) {
    bool ok = makePipe("compifstream", m_pipeNumber, &m_pipeDir, &m_pipePath, list);
    if (ok) {
        m_dirCleanup = BtCleanupOnSignal(BtCleanupKind::Directory, m_pipeDir.c_str());
        m_pipeCleanup = BtCleanupOnSignal(BtCleanupKind::File, m_pipePath.c_str());
    }
    return ok;
}

bool BtCompIFStream::startDecompressor(const BtStr& type, const BtStr& name, BtMessageList& list,
                                       std::ios_base::openmode mode) {
    Command command;
    if (!commandFor(type, false, &command)) {
        BtAddError(list, "Unknown compression extension '%s'.", type.c_str());
        return false;
    }
    BtStr program;
    if (!BtFindExecutableInPath(command.name, &program)) {
        BtAddError(list, "Cannot find command '%s' to uncompress\n'%s'.\nThis command needs to be in your path.",
                   command.name, name.c_str());
        return false;
    }
    // The compressed file is the helper's standard input: its name never reaches a command line.
    int source = aboveStandard(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    int error = errno;
    int reader = -1, writer = -1;
    if (source >= 0) {
        // Both ends held here while the helper starts, so no open of the pipe can block,
        // even when the helper dies at once.
        reader = aboveStandard(::open(m_pipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        writer = reader < 0 ? -1 : aboveStandard(::open(m_pipePath.c_str(), O_WRONLY | O_CLOEXEC));
        error = errno;
    }
    bool ok = writer >= 0;
    if (ok) {
        error = spawnHelper(program.c_str(), command.args, source, writer, &m_helper);
        ok = error == 0;
        if (!ok) m_helper = -1;
    }
    if (ok) ok = m_buffer.openCloseOnExec(m_pipePath.c_str(), mode) != nullptr;
    error = ok ? 0 : (error ? error : errno);
    for (int fd : {source, reader, writer})
        if (fd >= 0) ::close(fd);
    if (!ok) {
        if (m_helper > 0) {
            kill(m_helper, SIGKILL);
            waitForHelper(m_helper);
            m_helper = -1;
        }
        postErrno(list, error);
        list.addError("Unable to decompress file.");
        return false;
    }
    m_helperCleanup = BtCleanupOnSignal(BtCleanupKind::Child, nullptr, m_helper);
    m_source = name;
    m_command = command.name;
    return true;
}

bool BtCompIFStream::is_open() const {
    // A close through the base counts, though the stream finishes it later.
    return m_buffer.is_open() && !(m_standIn && !std::ifstream::is_open());
}

bool BtCompIFStream::closedThroughBase() {
    if (!m_standIn || std::ifstream::is_open()) return false;
    close();
    return true;
}

bool BtCompIFStream::close() {
    if (m_standIn) {
        if (std::ifstream::is_open()) std::ifstream::rdbuf()->close();
        m_standIn = false;
    }
    // A helper still running here means the reader stopped before the end of the data.
    bool early = m_helper > 0;
    if (m_buffer.is_open()) m_buffer.close();
    bool ok = m_helper > 0 ? finish(early) : !m_failed;
    removePipe();
    if (!ok) setstate(std::ios_base::failbit);
    return ok;
}

bool BtCompIFStream::finish(bool readerStoppedEarly) {
    int waitError = 0;
    int status = waitForHelper(m_helper, nullptr, &waitError);
    m_helper = -1;
    BtForgetOnSignal(m_helperCleanup);
    m_helperCleanup = -1;
    // A status that cannot be had is no success: the text may be cut short.
    bool ok = status != -1 && ((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                               // Closing early cuts the helper off; what was read is sound.
                               (readerStoppedEarly && WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE));
    if (!ok) {
        // On the global list: the list given to open() may be gone by now.
        m_failed = true;
        setstate(std::ios_base::failbit);
        if (status == -1) BtError(statusUnknown("decompressor", m_command, waitError));
        BtError("Unable to read \"%s\".", m_source.c_str());
        BtError("Unable to decompress file.");
    }
    return ok;
}

void BtCompIFStream::removePipe() {
    BtForgetOnSignal(m_pipeCleanup);
    BtForgetOnSignal(m_dirCleanup);
    m_pipeCleanup = m_dirCleanup = -1;
    removePrivatePipe(m_pipeDir, m_pipePath);
}

bool BtCheckReadableVariant(const char* path, BtMessageList& list) {
    return BtCheckReadable(BtFindCompressedVariant(path).c_str(), list);
}
