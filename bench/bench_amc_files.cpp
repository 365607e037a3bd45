// AMC motion files against plain I/O: loads and saves the real capture take given as the
// first argument and generated takes in the public database's style (29 roots and bones,
// 62 values per sample, CR LF), and times in one run, on the same files:
//   load   vs reading the file into memory and converting every number (from_chars) into
//          one array, skipping names and line ends
//   save   vs writing the same names and numbers (to_chars) to a file, synced as the
//          file replacement does
// each the best of several runs (more runs for small files),
// and the peak memory of a load in a fresh process.
// Usage: bench_amc_files path/to/01_01.amc [samples...]   (default 100000 200000; scratch
// files go to $TMPDIR, default /tmp)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "bench/bench_support.h"
#include "toolkit/message_list.h"

namespace {

struct Group {
    const char* name;
    int values;
};

// The roots and bones of the database's skeletons, with their value counts.
const Group kGroups[] = {
    {"root", 6},     {"lowerback", 3}, {"upperback", 3}, {"thorax", 3},   {"lowerneck", 3}, {"upperneck", 3},
    {"head", 3},     {"rclavicle", 2}, {"rhumerus", 3},  {"rradius", 1},  {"rwrist", 1},    {"rhand", 2},
    {"rfingers", 1}, {"rthumb", 2},    {"lclavicle", 2}, {"lhumerus", 3}, {"lradius", 1},   {"lwrist", 1},
    {"lhand", 2},    {"lfingers", 1},  {"lthumb", 2},    {"rfemur", 3},   {"rtibia", 1},    {"rfoot", 2},
    {"rtoes", 1},    {"lfemur", 3},    {"ltibia", 1},    {"lfoot", 2},    {"ltoes", 1},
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

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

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

struct Figures {
    double load = 0, plainLoad = 0, save = 0, plainSave = 0;
};

Figures measure(const char* label, const std::string& path, const std::string& dir) {
    Figures f;
    BaAMCMotion m;
    // A few milliseconds are timed over more runs than three, so that the best run of each
    // side is not decided by the machine's other work; both sides get the same count.
    const double bytes = static_cast<double>(std::filesystem::file_size(path));
    const int repeats = std::clamp(static_cast<int>(40e6 / std::max(bytes, 1.0)), 3, 25);
    // Each load fills a motion of its own, released after its timing, as the plain loop
    // releases its array.
    f.load = 1e30;
    for (int run = 0; run < repeats; ++run) {
        auto fresh = std::make_unique<BaAMCMotion>();
        f.load = std::min(f.load, seconds([&] { BaAMCLoad(*fresh, path.c_str()); }, 1));
    }
    BaAMCLoad(m, path.c_str());
    if (BtPrintGlobalMessages()) std::exit(1);
    std::vector<double> numbers;
    size_t count = 0;
    f.plainLoad = seconds([&] { count = plainLoad(path, numbers); }, repeats);
    std::string out = dir + "/saved.amc";
    f.save = seconds(
        [&] {
            BtMessageList messages;
            BaAMCSave(m, out.c_str(), messages);
            if (BtPrintMessages(messages)) std::exit(1);
        },
        repeats);
    f.plainSave = seconds([&] { plainSave(m, dir + "/plain.amc"); }, repeats);
    std::printf("%s: %d samples, %zu numbers, %.1f MB, best of %d runs\n", label, m.samples.count, count, bytes / 1e6,
                repeats);
    std::printf("  load   %8.4f s   plain %8.4f s   speed ratio %.2f\n", f.load, f.plainLoad, f.plainLoad / f.load);
    std::printf("  save   %8.4f s   plain %8.4f s   speed ratio %.2f\n", f.save, f.plainSave, f.plainSave / f.save);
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
