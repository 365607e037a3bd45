// The table of things to undo on a fatal signal. The handler only reads the table and
// makes async-signal-safe calls (unlink, rmdir, kill, sigaction, raise).
#include "toolkit/signal_cleanup.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

constexpr int kSlots = 64;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

struct Slot {
    // 0: free; otherwise 1 + the kind. Set last, cleared first, so that the handler
    // never sees a half-filled slot.
    std::atomic<int> state{0};
    char* path = nullptr;
    pid_t child = -1;
};

Slot g_slots[kSlots];
bool g_installed = false;

void undoAll() {
    // Children first, so that nothing writes into a file while it is removed.
    for (Slot& s : g_slots)
        if (s.state.load() == 1 + int(BtCleanupKind::Child) && s.child > 0) kill(s.child, SIGKILL);
    for (Slot& s : g_slots)
        if (s.state.load() == 1 + int(BtCleanupKind::File) && s.path) unlink(s.path);
    for (Slot& s : g_slots)
        if (s.state.load() == 1 + int(BtCleanupKind::Directory) && s.path) rmdir(s.path);
}

void onFatalSignal(int sig) {
    int saved = errno;
    undoAll();
    // Dies by the same signal once the handler returns and the signal is unblocked.
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
    errno = saved;
}

void install() {
    if (g_installed) return;
    g_installed = true;
    for (int sig : kSignals) {
        struct sigaction current;
        if (sigaction(sig, nullptr, &current) != 0) continue;
        // An ignored signal (nohup, a caller's choice) must not start ending the process.
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
        struct sigaction ours;
        memset(&ours, 0, sizeof ours);
        ours.sa_handler = onFatalSignal;
        sigemptyset(&ours.sa_mask);
        // Block the other fatal signals while undoing, so that the undoing is not cut short.
        for (int other : kSignals) sigaddset(&ours.sa_mask, other);
        sigaction(sig, &ours, nullptr);
    }
}

}  // namespace

int BtCleanupOnSignal(BtCleanupKind kind, const char* path, pid_t child) {
    install();
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = g_slots[i];
        if (s.state.load() != 0) continue;
        s.path = path ? strdup(path) : nullptr;
        s.child = child;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        s.state.store(1 + int(kind));
        return i;
    }
    return -1;
}

void BtForgetOnSignal(int handle) {
    if (handle < 0 || handle >= kSlots) return;
    Slot& s = g_slots[handle];
    s.state.store(0);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    free(s.path);
    s.path = nullptr;
    s.child = -1;
}

void BtUndoRecordedOnSignal() {
    undoAll();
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
