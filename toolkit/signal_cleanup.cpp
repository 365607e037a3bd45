// The table of things to undo on a fatal signal. The handler only reads the table and
// makes async-signal-safe calls (open, getdents64, unlink, unlinkat, rmdir, close, kill,
// sigaction, rt_tgsigqueueinfo).
#include "toolkit/signal_cleanup.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr int kFirstSize = 64;
// A record the handler has undone stays in its slot until its owner forgets it.
constexpr int kUndone = 100;

struct Slot {
    // 0: free; otherwise 1 + the kind. Set last, cleared first, so that the handler
    // never sees a half-filled slot.
    std::atomic<int> state{0};
    char* path = nullptr;
    pid_t child = -1;
};

struct Table {
    int size = 0;
    Slot* slots = nullptr;
};

// The table a handler reads. A fuller one is built aside and published whole; the ones
// it replaced are kept (with their own copies of the paths), since a handler running on
// another thread may still be reading one.
std::atomic<Table*> g_table{nullptr};
std::vector<Table*>* g_retired = nullptr;
std::vector<int>* g_free = nullptr;  // free slots of the current table
int g_live = 0;                      // slots in use
std::mutex g_lock;                   // the recording calls among threads

// What the program had installed for each signal before the cleanup took it over.
struct Taken {
    std::atomic<bool> ours{false};
    struct sigaction previous;
};
Taken g_taken[kSignalCount];
// Set by the handler once it has given a signal back to the program.
std::atomic<bool> g_handedOn{false};

int indexOf(int sig) {
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == sig) return i;
    return -1;
}

// The directory entries as the kernel hands them out (getdents64), which the handler reads
// without the C library's directory streams (they allocate).
struct KernelDirEntry {
    unsigned long long ino;
    long long off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};
static_assert(offsetof(KernelDirEntry, name) == 19, "the kernel's directory entry layout");

// Removes every entry of a private directory (files only: nothing else writes there), then
// the directory. Two passes, since removing entries while reading them may hide some.
void emptyAndRemove(const char* path) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char buf[4096];
        for (int pass = 0; pass < 2; ++pass) {
            lseek(fd, 0, SEEK_SET);
            for (;;) {
                long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
                if (n <= 0) break;
                for (long at = 0; at < n;) {
                    const KernelDirEntry* e = reinterpret_cast<const KernelDirEntry*>(buf + at);
                    const char* name = e->name;
                    if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))))
                        unlinkat(fd, name, 0);
                    at += e->reclen;
                }
            }
        }
        close(fd);
    }
    rmdir(path);
}

void undoAll() {
    Table* table = g_table.load();
    if (!table) return;
    // Children first, so that nothing writes into a file while it is removed.
    for (int i = 0; i < table->size; ++i) {
        Slot& s = table->slots[i];
        if (s.state.load() == 1 + int(BtCleanupKind::Child) && s.child > 0) kill(s.child, SIGKILL);
    }
    for (int i = 0; i < table->size; ++i) {
        Slot& s = table->slots[i];
        if (s.state.load() == 1 + int(BtCleanupKind::File) && s.path) unlink(s.path);
    }
    for (int i = 0; i < table->size; ++i) {
        Slot& s = table->slots[i];
        if (s.state.load() == 1 + int(BtCleanupKind::Directory) && s.path) rmdir(s.path);
        if (s.state.load() == 1 + int(BtCleanupKind::PrivateDirectory) && s.path) emptyAndRemove(s.path);
    }
    // Once is enough: a second signal must not kill a process id reused meanwhile.
    for (int i = 0; i < table->size; ++i) {
        Slot& s = table->slots[i];
        int state = s.state.load();
        if (state != 0 && state != kUndone) s.state.compare_exchange_strong(state, kUndone);
    }
}

void onFatalSignal(int sig, siginfo_t* info, void*) {
    int saved = errno;
    undoAll();
    // The signal goes on to what the program had installed (its own handler, a reporter,
    // or the default, which ends the process by it). It is sent again with its own details
    // and arrives once this handler has returned.
    int i = indexOf(sig);
    if (i >= 0) {
        struct sigaction previous = g_taken[i].previous;
        g_taken[i].ours.store(false);
        sigaction(sig, &previous, nullptr);
        g_handedOn.store(true);
    }
    if (!info || syscall(SYS_rt_tgsigqueueinfo, getpid(), syscall(SYS_gettid), sig, info) != 0) raise(sig);
    errno = saved;
}

bool isOurs(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == onFatalSignal;
}

// Takes the signals over while something is recorded; with the lock held.
void install() {
    for (int i = 0; i < kSignalCount; ++i) {
        int sig = kSignals[i];
        struct sigaction current;
        if (sigaction(sig, nullptr, &current) != 0 || isOurs(current)) continue;
        // An ignored signal (nohup, a caller's choice) must not start ending the process.
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
        g_taken[i].previous = current;
        g_taken[i].ours.store(true);
        struct sigaction ours;
        memset(&ours, 0, sizeof ours);
        ours.sa_sigaction = onFatalSignal;
        // The program's SA_RESTART is kept: a call that its own handler would have let go on
        // after the signal (the signal reaches that handler next) goes on after this one too.
        ours.sa_flags = SA_SIGINFO | (current.sa_flags & SA_RESTART);
        sigemptyset(&ours.sa_mask);
        // Block the other fatal signals while undoing, so that the undoing is not cut short.
        for (int other : kSignals) sigaddset(&ours.sa_mask, other);
        sigaction(sig, &ours, nullptr);
    }
}

// Gives the program its handlers back once nothing is recorded; with the lock held. A
// handler the program set meanwhile stays.
void uninstall() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (!g_taken[i].ours.load()) continue;
        struct sigaction current;
        if (sigaction(kSignals[i], nullptr, &current) == 0 && isOurs(current))
            sigaction(kSignals[i], &g_taken[i].previous, nullptr);
        g_taken[i].ours.store(false);
    }
}

// The fatal signals are held back in this thread while the table or the handlers change.
class HoldSignals {
public:
    HoldSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kSignals) sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &m_old);
    }
    ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }

private:
    sigset_t m_old;
};

// A table twice the size holding copies of every record; null when out of memory.
Table* grown(const Table* old) {
    int size = old ? old->size * 2 : kFirstSize;
    Table* fresh = new (std::nothrow) Table;
    if (!fresh) return nullptr;
    fresh->slots = new (std::nothrow) Slot[size];
    if (!fresh->slots) {
        delete fresh;
        return nullptr;
    }
    fresh->size = size;
    for (int i = 0; old && i < old->size; ++i) {
        const Slot& from = old->slots[i];
        Slot& to = fresh->slots[i];
        to.child = from.child;
        to.path = from.path ? strdup(from.path) : nullptr;
        if (from.path && !to.path) {
            for (int j = 0; j < i; ++j) free(fresh->slots[j].path);
            delete[] fresh->slots;
            delete fresh;
            return nullptr;
        }
        to.state.store(from.state.load());
    }
    return fresh;
}

}  // namespace

int BtCleanupOnSignal(BtCleanupKind kind, const char* path, pid_t child) {
    std::lock_guard<std::mutex> lock(g_lock);
    HoldSignals held;
    try {
        if (!g_free) g_free = new std::vector<int>;
        if (!g_retired) g_retired = new std::vector<Table*>;
        Table* table = g_table.load();
        if (g_free->empty()) {
            // Grown here, never in the handler; reserved first so that keeping the old
            // table cannot fail once the new one is out.
            g_retired->reserve(g_retired->size() + 1);
            Table* fresh = grown(table);
            if (!fresh) return -1;
            g_free->reserve(static_cast<std::size_t>(fresh->size));
            for (int i = fresh->size - 1; i >= (table ? table->size : 0); --i) g_free->push_back(i);
            g_table.store(fresh);
            if (table) g_retired->push_back(table);
            table = fresh;
        }
        char* copy = path ? strdup(path) : nullptr;
        if (path && !copy) return -1;
        int i = g_free->back();
        g_free->pop_back();
        Slot& s = table->slots[i];
        s.path = copy;
        s.child = child;
        s.state.store(1 + int(kind));
        // Taken over again after a signal went on to a handler that let the program go on.
        if (g_live++ == 0 || g_handedOn.exchange(false)) install();
        return i;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

void BtForgetOnSignal(int handle) {
    if (handle < 0) return;
    std::lock_guard<std::mutex> lock(g_lock);
    HoldSignals held;
    Table* table = g_table.load();
    if (!table || handle >= table->size) return;
    Slot& s = table->slots[handle];
    if (s.state.load() == 0) return;
    s.state.store(0);
    free(s.path);
    s.path = nullptr;
    s.child = -1;
    // Room for it was reserved when the table grew.
    g_free->push_back(handle);
    if (--g_live == 0) uninstall();
}

void BtUndoRecordedOnSignal() {
    undoAll();
}

void BtUndoRecordedAndAbort() {
    undoAll();
    abort();
}

void BtEnsureStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is the one just found closed.
        int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

void BtIgnoreBrokenPipes() {
    struct sigaction current;
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL && !(current.sa_flags & SA_SIGINFO))
        signal(SIGPIPE, SIG_IGN);
}
