// Helpers of the benchmarks: best-of timing, whole-file reads and synced writes, and the
// peak memory of a load measured in a fresh process.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Declared here so that `childPeakKb` can hand this process's environment to the spawned child
// through `posix_spawn`.
extern char** environ;

// Seconds from `start` to now.
inline double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of `repeats` runs, in seconds.
inline double seconds(const std::function<void()>& work, int repeats = 3) {
    // Starting at 1e30 lets the first run always replace it; with `repeats` of zero or less the
    // work never runs and 1e30 comes back.
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        work();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
    }
    return best;
}

inline std::string slurp(const std::string& path) {
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return bytes;
    // The string is sized from the file's length up front. `std::filesystem::file_size` throws if
    // the size cannot be read. If the reads stop early, the tail keeps the zero bytes that
    // `resize` put there.
    bytes.resize(static_cast<size_t>(std::filesystem::file_size(path)));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // A return of zero means end of file and a negative one means an error; either ends the
        // loop with what was read so far.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return bytes;
}

// Written and synced, as the file replacement does.
inline void spill(const std::string& path, const char* data, size_t size) {
    // Creates the file with mode 0644 or truncates an existing one.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
}

// Runs `self --peak path` and reads the kilobytes it prints.
inline long childPeakKb(const char* self, const std::string& path) {
    pid_t pid = 0;
    // The list ends in `nullptr` as `posix_spawn` requires, and the casts are there because it
    // takes non-const `char*` arguments.
    std::vector<char*> argv{const_cast<char*>(self), const_cast<char*>("--peak"), const_cast<char*>(path.c_str()),
                            nullptr};
    int pipefd[2];
    if (pipe(pipefd) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, and the child drops its copy of
    // the read end.
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    if (posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that the child's exit ends the pipe and `read` cannot
    // wait on it forever.
    close(pipefd[1]);
    char buf[64] = {};
    // A single read of at most 63 bytes into a zeroed buffer keeps the text terminated. `atol`
    // parses the leading number, and no output at all gives -1.
    ssize_t n = read(pipefd[0], buf, sizeof buf - 1);
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return n > 0 ? std::atol(buf) : -1;
}

inline long statusKb(const char* key) {
    // The number after the key, such as "VmRSS:" or "VmHWM:", is in kB; `atol` skips the blanks
    // before it. A key that is never found gives -1.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, std::strlen(key), key) == 0) return std::atol(line.c_str() + std::strlen(key));
    }
    return -1;
}
