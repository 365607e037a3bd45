// The replaced global operator new of the wavefront test program (see wf_alloc_failure.h).
// Every form is replaced, so that a block is always freed by the allocator that made it.
#include "wavefront/tests/wf_alloc_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "wavefront/wf_obj.h"

namespace {

// The target of the count: 0 leaves allocations uncounted, and n > 0 makes the n-th counted
// allocation fail.
std::atomic<long> g_wfFailAt{0};
std::atomic<long> g_wfCounted{0};
std::atomic<bool> g_wfFailed{false};
std::atomic<bool> g_wfReserveHeldAfter{false};

// Counts and fails only while a target is set. The count is raised before the comparison, so with
// target 1 the very next allocation throws, and every later one is counted but still served by
// malloc.
void* wfTake(std::size_t n) {
    if (g_wfFailAt.load(std::memory_order_relaxed) > 0) {
        // This is checked before the allocation is counted, so the failing allocation itself never
        // sets the flag; only allocations after it can.
        if (g_wfFailed.load() && BaWFMemoryReserve) g_wfReserveHeldAfter = true;
        if (++g_wfCounted == g_wfFailAt.load()) {
            g_wfFailed = true;
            throw std::bad_alloc();
        }
    }
    // A zero-byte request asks malloc for one byte, so it cannot come back null and be reported as
    // running out.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

void* wfTakeNothrow(std::size_t n) noexcept {
    try {
        return wfTake(n);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void WfFailAllocation(long n) {
    // The target goes to 0 first, so allocations on other threads stop counting while the counters
    // are cleared; counting restarts only once n is stored.
    g_wfFailAt = 0;
    g_wfCounted = 0;
    g_wfFailed = false;
    g_wfReserveHeldAfter = false;
    g_wfFailAt = n;
}

long WfAllocationsCounted() {
    return g_wfCounted;
}

bool WfAllocationFailed() {
    return g_wfFailed;
}

bool WfReserveHeldAfterFailure() {
    return g_wfReserveHeldAfter;
}

void* operator new(std::size_t n) {
    return wfTake(n);
}
void* operator new[](std::size_t n) {
    return wfTake(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return wfTakeNothrow(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return wfTakeNothrow(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
