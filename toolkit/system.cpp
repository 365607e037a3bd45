// System helpers over POSIX and Linux facilities.
#include "toolkit/system.h"

#include <locale.h>
#include <malloc.h>
#include <pwd.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <sys/times.h>
#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "toolkit/env.h"

// The sanitizers bring their own allocator: the heap settings below mean nothing to it.
#if defined(__SANITIZE_ADDRESS__)
#define VARNEL_SANITIZED_HEAP
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARNEL_SANITIZED_HEAP
#endif
#endif

const char* BtTempDir() {
    return "/var/tmp";
}

const char* BtScratchDir() {
    // The user's choice of temporary directory wins; the system's only when none was made.
    const char* dir = getenv("TMPDIR");
    if (dir != nullptr && dir[0] != '\0') return dir;
    return BtTempDir();
}

int BtHostNameMax() {
    return 64;
}

long BtTickRate() {
    return sysconf(_SC_CLK_TCK);
}

bool BtGetUserName(char* buffer, int size) {
    long workSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (workSize < 0) return false;
    if (workSize == 0) workSize = 1024;
    std::vector<char> work(static_cast<size_t>(workSize));
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, work.data(), work.size(), &found) != 0 || found == nullptr) return false;
    size_t length = strlen(entry.pw_name);
    if (size <= 0 || length >= static_cast<size_t>(size)) return false;
    memcpy(buffer, entry.pw_name, length + 1);
    return true;
}

bool BtGetUserInfo(BtStr* loginName, BtStr* fullName) {
    struct passwd* entry = getpwuid(geteuid());
    if (entry == nullptr) return false;
    if (loginName) *loginName = entry->pw_name;
    if (fullName) *fullName = entry->pw_gecos;
    return true;
}

BtStr BtHostName() {
    char buffer[80] = {};
    gethostname(buffer, sizeof buffer - 1);
    return BtStr(buffer);
}

bool BtProcessExists(int pid) {
    return kill(pid, 0) == 0;
}

int BtReadBootId(char* buffer, int size) {
    if (size < 3) return 0;  // room for at least one character and the NUL
    FILE* f = fopen("/proc/sys/kernel/random/boot_id", "re");
    if (f == nullptr) return 0;
    if (fgets(buffer, size - 1, f) == nullptr) {
        fclose(f);
        return 0;
    }
    fclose(f);
    return static_cast<int>(strlen(buffer));
}

char* BtStrError(int errorNumber) {
    // The C library's own English text, whatever locale the program runs in.
    const char* text = strerrordesc_np(errorNumber);
    if (text) return strdup(text);
    char buffer[64];
    snprintf(buffer, sizeof buffer, "Unknown error %d", errorNumber);
    return strdup(buffer);
}

BtStr BtErrorText(int errorNumber) {
    const char* text = strerrordesc_np(errorNumber);
    return text ? BtStr(text) : BtStr("Unknown error ").appendFormat("%d", errorNumber);
}

BtStr BtSignalText(int signalNumber) {
    const char* text = sigdescr_np(signalNumber);
    return text ? BtStr(text) : BtStr("Unknown signal ").appendFormat("%d", signalNumber);
}

int BtProcessorCount() {
    return get_nprocs_conf();
}

void BtSleepTicks(int ticks) {
    long rate = BtTickRate();
    if (ticks <= 0 || rate <= 0) return;
    struct timespec span;
    span.tv_sec = ticks / rate;
    span.tv_nsec = (ticks % rate) * (1000000000L / rate);
    nanosleep(&span, nullptr);
}

long BtElapsedTicks() {
    struct tms unused;
    return static_cast<long>(times(&unused));
}

void BtCheckLocale() {
    static bool done = false;
    if (done) return;
    done = true;

    char* lang = BtGetEnv("LANG");
    if (lang == nullptr) {
        fprintf(stderr, "LANG environment variable is not defined!\n");
        return;
    }
    char language[32];
    strncpy(language, lang, 31);
    language[31] = '\0';
    free(lang);
    if (char* dot = strchr(language, '.')) *dot = '\0';
    if (language[0] == '\0') return;

    if (const char* name = setlocale(LC_ALL, "POSIX")) BtSetEnv("LANG", name);
}

int BtStr::collate(const char* text) const {
    BtCheckLocale();
    return strcoll(c_str(), text);
}

bool BtKeepLargeBlocksInHeap() {
#ifdef M_MMAP_THRESHOLD
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
#endif
#if defined(M_TOP_PAD) && defined(MADV_HUGEPAGE) && !defined(VARNEL_SANITIZED_HEAP)
    // The heap's top is raised well above what is in use, once: the room costs address
    // space only, and growing into it needs no further calls. Where the system will not
    // give that much (strict accounting), the room shrinks, down to the usual small pad.
    static const bool advised = [] {
        char* const before = static_cast<char*>(sbrk(0));
        if (before == reinterpret_cast<char*>(-1)) return false;
        for (const std::size_t room : {std::size_t(1) << 30, std::size_t(256) << 20}) {
            if (mallopt(M_TOP_PAD, static_cast<int>(room)) != 1) return false;
            // An allocation larger than the free space at the heap's top makes it grow by
            // the pad, which stays when the probe goes back.
            // (Through a volatile, or the compiler drops the unused pair.)
            void* volatile probe = malloc(mallinfo2().keepcost + (std::size_t(512) << 10));
            free(probe);
            char* const end = static_cast<char*>(sbrk(0));
            if (end != reinterpret_cast<char*>(-1) && end - before >= static_cast<std::ptrdiff_t>(room)) {
                const long page = sysconf(_SC_PAGESIZE);
                char* const from = reinterpret_cast<char*>(
                    (reinterpret_cast<std::uintptr_t>(before) + std::uintptr_t(page) - 1) & ~std::uintptr_t(page - 1));
                return madvise(from, static_cast<std::size_t>(end - from), MADV_HUGEPAGE) == 0;
            }
        }
        mallopt(M_TOP_PAD, 128 << 10);
        return false;
    }();
    return advised;
#else
    return false;
#endif
}
