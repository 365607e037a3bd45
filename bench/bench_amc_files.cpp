// AMC motion files against plain I/O: loads and saves the real capture take given as the
// first argument and generated takes in the public database's style (29 roots and bones,
// 62 values per sample, CR LF), and times in one run, on the same files:
//   load   vs reading the file into memory and converting every number (from_chars) into
//          one array, skipping names and line ends
//   save   vs writing the same names and numbers (to_chars) to a file, synced as the
//          file replacement does
// and the peak memory of a load in a fresh process.
// Usage: bench_amc_files path/to/01_01.amc [samples...]   (default 100000 200000; scratch
// files go to $TMPDIR, default /tmp)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "asfamc/amc_file.h"
#include "toolkit/message_list.h"

extern char** environ;

namespace {

struct Group {
    const char* name;
    int values;
};

// The roots and bones of the database's skeletons, with their value counts.
const Group kGroups[] = {
    {"root", 6},      {"lowerback", 3}, {"upperback", 3}, {"thorax", 3},   {"lowerneck", 3}, {"upperneck", 3},
    {"head", 3},      {"rclavicle", 2}, {"rhumerus", 3},  {"rradius", 1},  {"rwrist", 1},    {"rhand", 2},
    {"rfingers", 1},  {"rthumb", 2},    {"lclavicle", 2}, {"lhumerus", 3}, {"lradius", 1},   {"lwrist", 1},
    {"lhand", 2},     {"lfingers", 1},  {"lthumb", 2},    {"rfemur", 3},   {"rtibia", 1},    {"rfoot", 2},
    {"rtoes", 1},     {"lfemur", 3},    {"ltibia", 1},    {"lfoot", 2},    {"ltoes", 1},
};

// Six significant digits, as the capture program writes them.
void generate(const std::string& path, int samples) {
    std::string out = "#!OML:ASF generated\r\n:FULLY-SPECIFIED\r\n:DEGREES\r\n";
    unsigned seed = 12345;
    char buf[64];
    for (int s = 1; s <= samples; ++s) {
        out += std::to_string(s);
        out += "\r\n";
        for (const Group& g : kGroups) {
            out += g.name;
            for (int v = 0; v < g.values; ++v) {
                seed = seed * 1664525u + 1013904223u;
                double value = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 360.0;
                std::snprintf(buf, sizeof buf, " %g", value);
                out += buf;
            }
            out += "\r\n";
        }
    }
    std::ofstream(path, std::ios::binary) << out;
}

double seconds(const std::function<void()>& work, int repeats = 3) {
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        work();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
    }
    return best;
}

std::string slurp(const std::string& path) {
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return bytes;
    bytes.resize(static_cast<size_t>(std::filesystem::file_size(path)));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return bytes;
}

void spill(const std::string& path, const char* data, size_t size) {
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

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The plain load: the file into memory, every token that is a number into one array.
size_t plainLoad(const std::string& path, std::vector<double>& numbers) {
    std::string text = slurp(path);
    numbers.clear();
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        while (p < end && isSpace(*p)) ++p;
        if (p < end && *p == ':') {  // header keywords
            while (p < end && *p != '\n') ++p;
            continue;
        }
        const char* q = p;
        while (q < end && !isSpace(*q)) ++q;
        double v = 0.0;
        if (std::from_chars(p, q, v).ec == std::errc()) numbers.push_back(v);
        p = q;
    }
    return numbers.size();
}

// The plain save: the same names and numbers formatted and written.
void plainSave(const BaAMCMotion& m, const std::string& path) {
    std::string out;
    char buf[48];
    for (int i = 0; i < m.samples.count; ++i) {
        const BaAMCSample& s = m.samples.data[i];
        auto r = std::to_chars(buf, buf + sizeof buf, s.number);
        out.append(buf, r.ptr);
        out.push_back('\n');
        for (int g = 0; g < s.groups.count; ++g) {
            const BaAMCDOFGroup& group = s.groups.data[g];
            out.append(group.name->c_str());
            for (int v = 0; v < group.values.count; ++v) {
                out.push_back(' ');
                auto n = std::to_chars(buf, buf + sizeof buf, group.values.data[v].value);
                out.append(buf, n.ptr);
            }
            out.push_back('\n');
        }
    }
    spill(path, out.data(), out.size());
}

long childPeakKb(const char* self, const std::string& path) {
    pid_t pid = 0;
    std::vector<char*> argv{const_cast<char*>(self), const_cast<char*>("--peak"), const_cast<char*>(path.c_str()),
                            nullptr};
    int pipefd[2];
    if (pipe(pipefd) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipefd[0]);
    if (posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipefd[1]);
    char buf[64] = {};
    ssize_t n = read(pipefd[0], buf, sizeof buf - 1);
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return n > 0 ? std::atol(buf) : -1;
}

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, std::strlen(key), key) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

struct Figures {
    double load = 0, plainLoad = 0, save = 0, plainSave = 0;
};

Figures measure(const char* label, const std::string& path, const std::string& dir) {
    Figures f;
    BaAMCMotion m;
    // Each load fills a motion of its own, released after the timing (as the plain loop's
    // array is kept too).
    std::vector<std::unique_ptr<BaAMCMotion>> loaded;
    f.load = seconds([&] {
        loaded.push_back(std::make_unique<BaAMCMotion>());
        BaAMCLoad(*loaded.back(), path.c_str());
    });
    loaded.clear();
    BaAMCLoad(m, path.c_str());
    if (BtPrintGlobalMessages()) std::exit(1);
    std::vector<double> numbers;
    size_t count = 0;
    f.plainLoad = seconds([&] { count = plainLoad(path, numbers); });
    std::string out = dir + "/saved.amc";
    f.save = seconds([&] {
        BtMessageList messages;
        BaAMCSave(m, out.c_str(), messages);
        if (BtPrintMessages(messages)) std::exit(1);
    });
    f.plainSave = seconds([&] { plainSave(m, dir + "/plain.amc"); });
    std::printf("%s: %d samples, %zu numbers, %.1f MB\n", label, m.samples.count, count,
                static_cast<double>(std::filesystem::file_size(path)) / 1e6);
    std::printf("  load   %8.3f s   plain %8.3f s   speed ratio %.2f\n", f.load, f.plainLoad, f.plainLoad / f.load);
    std::printf("  save   %8.3f s   plain %8.3f s   speed ratio %.2f\n", f.save, f.plainSave, f.plainSave / f.save);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--peak") {
        long before = statusKb("VmRSS:");
        BaAMCMotion m;
        BaAMCLoad(m, argv[2]);
        if (BtHasGlobalError()) return 1;
        std::printf("%ld\n", statusKb("VmHWM:") - before);
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_amc_files path/to/01_01.amc [samples...]\n");
        return 2;
    }
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {100000, 200000};
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_amc.XXXXXX";
    if (!mkdtemp(dir.data())) return 1;

    measure("real take", argv[1], dir);
    std::vector<Figures> figures;
    for (int samples : sizes) {
        std::string path = dir + "/gen" + std::to_string(samples) + ".amc";
        generate(path, samples);
        figures.push_back(measure(("generated " + std::to_string(samples)).c_str(), path, dir));
        long peak = childPeakKb(argv[0], path);
        std::printf("  peak memory of the load in a fresh process: %.1f MB\n", static_cast<double>(peak) / 1024.0);
        std::filesystem::remove(path);
    }
    for (size_t i = 1; i < figures.size(); ++i) {
        double scale = static_cast<double>(sizes[i]) / sizes[0];
        std::printf("growth %d -> %d samples (x%.1f): load x%.2f, save x%.2f\n", sizes[0], sizes[i], scale,
                    figures[i].load / figures[0].load, figures[i].save / figures[0].save);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
