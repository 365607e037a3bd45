// Counts the allocations of a benchmark program: every operator new adds one to
// g_allocations, so that a timed loop can show how many blocks it asked for. Include it in
// one source of the program only (it replaces the global operator new and delete).
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long long> g_allocations{0};

// Out of line, so that the compiler does not pair the free below with a new it sees inlined.
__attribute__((noinline)) void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
