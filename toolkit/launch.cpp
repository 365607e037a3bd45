// Executables on the search path, background applications, terminal windows, script
// search and the signal reporter.
#include "toolkit/launch.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/env.h"
#include "toolkit/file.h"
#include "toolkit/message_list.h"
#include "toolkit/signal_cleanup.h"
#include "toolkit/str_util.h"

// Only a regular file (links followed) that the user may execute counts: a directory of the
// program's name earlier on PATH would otherwise hide the program itself, and the empty name
// would find the first entry's folder.
bool BtFindExecutableInPath(const char* name, BtStr* path) {
    if (!name || !*name) return false;
    BtStr rest = BtGetEnvStr("PATH");
    if (rest.isNull()) return false;
    const char* p = rest.c_str();
    while (*p) {
        if (*p == ':') {
            ++p;
            continue;
        }
        const char* end = strchr(p, ':');
        size_t n = end ? static_cast<size_t>(end - p) : strlen(p);
        std::string candidate(p, n);
        if (candidate.back() != '/') candidate += '/';
        candidate += name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && BtCanExecute(candidate.c_str())) {
            if (path) *path = candidate.c_str();
            return true;
        }
        p += n;
    }
    return false;
}

// The running program's directory, or null when its path cannot be read.
static BtStr programDir() {
    BtStr exe = BtExecutablePath();
    return exe.isNull() ? BtStr() : BtFileDirName(exe.c_str());
}

BtStr BtFindApplication(const BtStr& name) {
    BtDArray<BtStr> tried;
    auto has = [&](const BtStr& dir) {
        tried.append(dir);
        return BtFileExists(BtJoinPath(dir, name).c_str());
    };
    BtStr bin = BtAppBinDir();
    if (has(bin)) return bin;
    BtStr own = programDir();
    if (!own.isNull() && has(own)) return own;
    BtDArray<BtStr> entries = BtSplitSearchPath(BtGetEnvStrOrExit("PATH"));
    for (int i = 0; i < entries.count; ++i)
        if (has(entries.data[i])) return entries.data[i];

    std::string report = std::string("Couldn't find application ") + name.c_str() + "\n";
    for (int i = 0; i < tried.count; ++i) report += std::string("  looked in ") + tried.data[i].c_str() + "\n";
    fputs(report.c_str(), stderr);
    return BtStr();
}

BtStr BtFindApplicationPath(const BtStr& name) {
    BtStr dir = BtFindApplication(name);
    return dir.isNull() ? BtStr() : BtJoinPath(dir, name);
}

BtDArray<BtStr> BtAppSearchDirs() {
    BtDArray<BtStr> dirs;
    dirs.append(BtAppBinDir());
    BtStr own = programDir();
    if (!own.isNull()) dirs.append(own);
    return dirs;
}

// Splits a command line into words: blanks, tabs and line ends separate; single quotes
// keep everything literally, double quotes keep everything except that a backslash
// escapes " \ $ and `; outside quotes a backslash escapes the next character. Nothing is
// expanded or run.
static std::vector<std::string> splitWords(const char* line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (const char* p = line; *p; ++p) {
        char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\'') {
            while (*++p && *p != '\'') word += *p;
            if (!*p) break;
        } else if (c == '"') {
            while (*++p && *p != '"') {
                if (*p == '\\' && p[1] && strchr("\"\\$`", p[1])) ++p;
                word += *p;
            }
            if (!*p) break;
        } else if (c == '\\' && p[1]) {
            word += *++p;
        } else {
            word += c;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

void BtExecInChild(const char* path, char* const* argv, int in, int out, int errorReport) {
    // Only async-signal-safe calls from here to exec.
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, nullptr);
    sigaction(SIGCHLD, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if ((in < 0 || dup2(in, 0) >= 0) && (out < 0 || dup2(out, 1) >= 0)) {
        if (errorReport > 3) close_range(3, static_cast<unsigned>(errorReport) - 1, 0);
        close_range(static_cast<unsigned>(errorReport) + 1, ~0U, 0);
        execv(path, argv);
    }
    int error = errno;
    (void)!write(errorReport, &error, sizeof error);
    _exit(127);
}

// Starts the program in the background without a shell. The program is started by a
// short-lived intermediate child, so nothing is left to wait for; an exec failure comes
// back through a close-on-exec pipe. False (errno set) when it could not be started.
static bool spawnDetached(const char* path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child < 0) {
        int error = errno;
        close(report[0]);
        close(report[1]);
        errno = error;
        return false;
    }
    if (child == 0) {
        pid_t grandchild = fork();
        if (grandchild != 0) {
            if (grandchild < 0) {
                int error = errno;
                (void)!write(report[1], &error, sizeof error);
            }
            _exit(0);
        }
        BtExecInChild(path, argv.data(), -1, -1, report[1]);
    }
    close(report[1]);
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t n;
    while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        errno = error;
        return false;
    }
    return true;
}

void BtRunApplication(const BtStr& commandLine) {
    std::vector<std::string> words = splitWords(commandLine.c_str());
    if (words.empty()) return;
    BtStr dir = BtFindApplication(words[0].c_str());
    if (dir.isNull()) return;
    BtStr path = BtJoinPath(dir, words[0].c_str());
    if (!spawnDetached(path.c_str(), words)) fprintf(stderr, "Couldn't execute %s\n", commandLine.c_str());
}

void BtRunInTerminal(const char* command, const char* title, const char* windowName) {
    // No command is nothing to run: refused like a command that cannot be started.
    if (command == nullptr) {
        BtError("Unable to execute command \"%s\".", "");
        return;
    }
    BtStr konsole, rxvt;
    bool haveKonsole = BtFindExecutableInPath("konsole", &konsole);
    bool haveRxvt = !haveKonsole && BtFindExecutableInPath("rxvt", &rxvt);
    if (!haveKonsole && !haveRxvt) {
        BtError("Unable to execute terminal program.  Supported terminals are konsole and rxvt.");
        return;
    }
    // Title, name and command each travel as one argument; the command is run by sh
    // through "$1", so quotes inside it need no care.
    std::vector<std::string> args;
    args.push_back(haveKonsole ? "konsole" : "rxvt");
    if (title) {
        args.push_back(haveKonsole ? "--title" : "-title");
        args.push_back(title);
    }
    if (windowName) {
        args.push_back(haveKonsole ? "--name" : "-n");
        args.push_back(windowName);
    }
    args.insert(args.end(),
                {"-e", "sh", "-c", "eval \"$1\"\necho \"Command COMPLETE\"\nread dummy_read_var", "sh", command});
    const BtStr& program = haveKonsole ? konsole : rxvt;
    if (!spawnDetached(program.c_str(), args)) BtError("Unable to execute command \"%s\".", command);
}

// --- script search ---

BtStr RealExecutableFinder::executablePath() {
    return BtExecutablePath();
}

bool RealExistenceChecker::exists(const BtStr& path) {
    return BtFileExists(path.c_str());
}

BtDArray<BtStr> BtTclScriptFinder::searchPath() {
    BtStr list = BtGetEnvStr("HALVO_TCL", *dirs->env);
    bool useDefault = list.isNull();
    if (useDefault) list = "$HALVO_DATA_DIR/tcl:$HALVO_DIR/lib/tcl";
    BtDArray<BtStr> entries = BtSplitSearchPath(list);
    BtAppDirs::VirtualEnv virtualEnv(dirs);
    BtDArray<BtStr> result;
    for (int i = 0; i < entries.count; ++i) result.append(BtExpandEnv(entries.data[i], virtualEnv));
    if (useDefault) result.append(BtDefaultScriptDir(executableFinder->executablePath()));
    return result;
}

BtDArray<BtStr> BtTclScriptFinder::candidateDirs() {
    BtDArray<BtStr> search = searchPath();
    BtStr upper = subDir;
    upper.toUpper();
    BtDArray<BtStr> result;
    for (int i = 0; i < search.count; ++i) {
        result.append(BtJoinPath(search.data[i], subDir));
        if (alsoUpperCase) result.append(BtJoinPath(search.data[i], upper));
        result.append(search.data[i]);
    }
    return result;
}

BtDArray<BtStr> BtTclScriptFinder::candidateFiles(const BtStr& fileName) {
    BtDArray<BtStr> dirsToTry = candidateDirs();
    BtDArray<BtStr> result;
    for (int i = 0; i < dirsToTry.count; ++i) result.append(BtJoinPath(dirsToTry.data[i], fileName));
    return result;
}

BtStr BtTclScriptFinder::find(const BtStr& fileName, ExistenceChecker& checker) {
    BtDArray<BtStr> files = candidateFiles(fileName);
    for (int i = 0; i < files.count; ++i)
        if (checker.exists(files.data[i])) return files.data[i];
    return BtStr();
}

BtStr BtFindTclScript(const BtStr& fileName, const BtStr& subDir, bool alsoUpperCase) {
    BtAppDirs dirs = BtProcessAppDirs();
    RealExecutableFinder executableFinder;
    RealExistenceChecker checker;
    BtTclScriptFinder finder(subDir, &dirs, &executableFinder);
    finder.alsoUpperCase = alsoUpperCase;
    return finder.find(fileName, checker);
}

BtStr BtDefaultScriptDir(const BtStr& executablePath) {
    BtStr path = executablePath;
    if (path.isNull()) {
        fputs("Could not get path of executable\n", stderr);
        path = ".";
    }
    // A path without a directory part counts as standing in the working directory; the
    // root is its own parent.
    BtStr dir = BtFileDirName(path.c_str());
    if (dir.isNull()) dir = ".";
    BtStr parent = dir == "/" ? dir : BtFileDirName(dir.c_str());
    if (parent.isNull()) parent = ".";
    return BtJoinPath(BtJoinPath(parent, "lib"), "tcl");
}

BtStr BtScriptDir() {
    BtStr dir = BtJoinPath(BtJoinPath(BtAppBaseDir(), "lib"), "tcl");
    if (!BtIsDirectory(dir.c_str())) dir = BtDefaultScriptDir(BtExecutablePath());
    return BtWithTrailingSlash(dir);
}

// --- signals ---

void BtInstallSignalHandlers(bool fatalOnly) {
    static const int fatal[] = {SIGQUIT, SIGILL, SIGABRT, SIGFPE, SIGBUS, SIGSEGV, SIGKILL};
    static const int others[] = {SIGHUP,  SIGINT,  SIGSEGV, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1,
                                 SIGUSR2, SIGCHLD, SIGCONT, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU};
    for (int s : fatal) signal(s, BtSignalReporter);
    if (fatalOnly) return;
    for (int s : others) signal(s, BtSignalReporter);
}

static const char* signalDescription(int s) {
    switch (s) {
        case SIGHUP:
            return "hangup\n";
        case SIGINT:
            return "interrupt (rubout)\n";
        case SIGQUIT:
            return "quit (ASCII FS)\n";
        case SIGILL:
            return "illegal instruction\n";
        case SIGABRT:
            return "Abort\n";
        case SIGFPE:
            return "Arithmetic Exception\n";
        case SIGKILL:
            return "Killed\n";
        case SIGUSR1:
            return "User Signal 1\n";
        case SIGSEGV:
            return "Segmentation Fault\n";
        case SIGUSR2:
            return "User Signal 2\n";
        case SIGPIPE:
            return "Broken Pipe\n";
        case SIGALRM:
            return "Alarm Clock\n";
        case SIGTERM:
            return "Terminated\n";
        case SIGCHLD:
            return "Child Status Changed\n";
        case SIGCONT:
            return "Continued\n";
        case SIGSTOP:
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
            return "Stopped\n";
        default:
            return nullptr;
    }
}

static void writeAll(const char* text) {
    size_t n = strlen(text);
    while (n > 0) {
        ssize_t put = write(STDERR_FILENO, text, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        text += put;
        n -= static_cast<size_t>(put);
    }
}

void BtSignalReporter(int s) {
    // A finished child, a reader that went away or a resumed stop are part of normal
    // running (the compressed streams meet the first two), never a reason to abort.
    if (s == SIGCHLD || s == SIGPIPE || s == SIGCONT) return;
    int savedErrno = errno;
    writeAll("signal caught: \n");
    if (const char* text = signalDescription(s)) writeAll(text);
    // The handlers that would undo what saves under way left (their temporary files) were
    // replaced by this one: undo it here, before the process ends.
    BtUndoRecordedOnSignal();
    errno = savedErrno;
    // One report per signal: abort's own SIGABRT must not come back here.
    signal(SIGABRT, SIG_DFL);
    abort();
}
