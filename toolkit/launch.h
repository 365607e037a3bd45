// Reaching outside the process: executables on the search path, starting companion
// applications and terminal windows, finding script files, and naming fatal signals.
#pragma once

#include "toolkit/app_dirs.h"
#include "toolkit/array.h"
#include "toolkit/str.h"

// Searches PATH for a file the real user may execute; true and its path in *path.
bool BtFindExecutableInPath(const char* name, BtStr* path = nullptr);
// The directory (application bin directory, the program's own, then PATH) holding the
// name, or null after a report on standard error. Ends the process when PATH is unset
// and needed.
BtStr BtFindApplication(const BtStr& name);
BtStr BtFindApplicationPath(const BtStr& name);
// The application bin directory and the running program's directory.
BtDArray<BtStr> BtAppSearchDirs();
// In a child between fork and exec (async-signal-safe): gives SIGPIPE and SIGCHLD their
// default dispositions and empties the signal mask (the parent may hold them otherwise),
// puts `in` and `out` on descriptors 0 and 1 (-1: kept), closes every descriptor from 3 on
// but `errorReport` (close-on-exec), and runs `path`. When that fails, its errno goes to
// `errorReport` and the child ends with status 127.
[[noreturn]] void BtExecInChild(const char* path, char* const* argv, int in, int out, int errorReport);
// Starts the application named by the first word of the command line in the background.
// The line is split into words (quotes group, a backslash escapes); nothing else of a
// shell applies.
void BtRunApplication(const BtStr& commandLine);
// Runs a shell command in a new konsole or rxvt window that stays open until Enter.
// Failures are posted on the global message list.
void BtRunInTerminal(const char* command, const char* title, const char* windowName);

// Finds script files in the script search path (HALVO_TCL or its default).
class BtTclScriptFinder {
public:
    class ExecutableFinder {
    public:
        virtual BtStr executablePath() = 0;

    protected:
        ~ExecutableFinder() = default;
    };
    class ExistenceChecker {
    public:
        virtual bool exists(const BtStr& path) = 0;

    protected:
        ~ExistenceChecker() = default;
    };

    BtTclScriptFinder(const BtStr& subDir, BtAppDirs* dirs, ExecutableFinder* executableFinder)
        : subDir(subDir), dirs(dirs), executableFinder(executableFinder) {}

    // The first candidate file the checker accepts; null when none.
    BtStr find(const BtStr& fileName, ExistenceChecker& checker);
    BtDArray<BtStr> searchPath();
    BtDArray<BtStr> candidateDirs();
    BtDArray<BtStr> candidateFiles(const BtStr& fileName);

    BtStr subDir;
    BtAppDirs* dirs;
    ExecutableFinder* executableFinder;
    bool alsoUpperCase = false;
};

// The finder's real helpers: the running program's own path, and the file system.
class RealExecutableFinder final : public BtTclScriptFinder::ExecutableFinder {
public:
    BtStr executablePath() override;
};

class RealExistenceChecker final : public BtTclScriptFinder::ExistenceChecker {
public:
    bool exists(const BtStr& path) override;
};

BtStr BtFindTclScript(const BtStr& fileName, const BtStr& subDir, bool alsoUpperCase);
// <dir of dir of executablePath>/lib/tcl.
BtStr BtDefaultScriptDir(const BtStr& executablePath);
// base/lib/tcl/ when it is a directory, else the default script directory.
BtStr BtScriptDir();

// Installs BtSignalReporter for the fatal signals, and unless fatalOnly for the others.
void BtInstallSignalHandlers(bool fatalOnly);
// Names the signal on standard error, removes the temporary files of saves under way (the
// handlers that would have were replaced) and aborts; a child's end (SIGCHLD), a closed
// pipe (SIGPIPE) and a continue (SIGCONT) only return.
void BtSignalReporter(int signal);
