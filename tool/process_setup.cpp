// The tool's process settings and its end on an exception nothing catches.
#include "tool/process_setup.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <new>

#include "toolkit/signal_cleanup.h"

namespace {

std::terminate_handler g_runtimeTerminate = nullptr;

void onTerminate() {
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            EndOnAllocationFailure();
        } catch (...) {
        }
    }
    // Anything else keeps the runtime's report, once the files in flight are undone.
    BtUndoRecordedOnSignal();
    if (g_runtimeTerminate) g_runtimeTerminate();
    BtUndoRecordedAndAbort();
}

}  // namespace

void EndOnAllocationFailure() {
    // Undone first: writing the report must not be what leaves a file behind.
    BtUndoRecordedOnSignal();
    // The size asked for is not known here, unlike the arrays' own report.
    static const char kReport[] = "\nUnable to allocate memory!\n\n";
    for (const char* p = kReport; *p;) {
        ssize_t put = write(STDERR_FILENO, p, std::strlen(p));
        if (put <= 0) break;
        p += put;
    }
    BtUndoRecordedAndAbort();
}

void SetUpToolProcess() {
    // Ignored only when at its default: a caller that chose otherwise keeps its choice.
    struct sigaction current;
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL)
        signal(SIGXFSZ, SIG_IGN);
    g_runtimeTerminate = std::set_terminate(onTerminate);
}
