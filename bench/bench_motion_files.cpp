// Motion files against plain I/O: generates long motions (200 system variables, master
// timecodes, a few tags; text and binary), then times in one run, on the same files,
// the loads and saves against plain loops doing the least the same work needs:
//   text load    vs reading the file into memory and converting every number (from_chars)
//   binary load  vs reading the file into memory
//   text save    vs formatting the values (to_chars, 8 significant digits) and writing them
//   binary save  vs writing the same bytes
// at 50 000 and 100 000 frames, and the peak memory of a binary load in a fresh process.
// Usage: bench_motion_files [frames...]   (scratch files go to $TMPDIR, default /tmp)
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
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "mapping/motion_file.h"
#include "toolkit/message_list.h"

namespace {

constexpr int kVars = 200;

BaMotion generate(int frames) {
    BaMotion m;
    unsigned seed = 12345;
    BaFrame f(0, kVars);
    for (int id = 1; id <= frames; ++id) {
        f.frameId = id;
        for (int v = 0; v < kVars; ++v) {
            seed = seed * 1664525u + 1013904223u;
            f.data[v].value = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 360.0f;
        }
        // 120 frames per second against 30 timecode frames per second.
        int t = (id - 1) / 4;
        BtPackedTimecode tc = 0;
        BtTimecodeParts(1 + t / 108000, (t / 1800) % 60, (t / 30) % 60, t % 30, 30).pack(&tc);
        f.masterTimecode.set(tc);
        f.tags.reset();
        if (id % 1000 == 1) f.tags.setTag(BtStr("scene"), BtStr("take 2"));
        m.appendFrame(f);
    }
    m.setFrameRate(120.0f);
    m.setTimecodeRate(30.0f);
    return m;
}

// Every number of the text converted: each white-space separated token that parses.
double convertAll(const std::string& text) {
    double sum = 0.0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\n')) ++p;
        const char* q = p;
        while (q < end && *q != ' ' && *q != '\n') ++q;
        double v = 0.0;
        if (std::from_chars(p, q, v).ec == std::errc()) sum += v;
        p = q;
    }
    return sum;
}

std::string formatAll(const BaMotion& m) {
    std::string out;
    char buf[48];
    for (int i = 0; i < m.frames.count; ++i) {
        const BaFrame& f = *m.frames.data[i];
        for (int v = 0; v < f.count; ++v) {
            auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(f.data[v].value),
                                   std::chars_format::general, 8);
            out.append("    ");
            out.append(buf, r.ptr);
            out.append(" \n");
        }
    }
    return out;
}

void report(const char* what, double ours, double plain) {
    std::printf("  %-12s %8.3f s   plain %8.3f s   speed ratio %.2f\n", what, ours, plain, plain / ours);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--peak") {
        // The high-water mark of this process's own memory (getrusage would carry the
        // parent's peak over the exec), less what it held before the load.
        long before = statusKb("VmRSS:");
        BaMotion m;
        if (!BaMotionLoad(m, argv[2])) return 1;
        std::printf("%ld\n", statusKb("VmHWM:") - before);
        return 0;
    }
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {50000, 100000};
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_motion.XXXXXX";
    if (!mkdtemp(dir.data())) return 1;

    for (int frames : sizes) {
        BaMotion motion = generate(frames);
        std::string text = dir + "/m.txt";
        std::string bin = dir + "/m.bin";
        BtMessageList list;
        motion.fileKind = BaMotion::kTextFile;
        if (!BaMotionSave(motion, text.c_str(), list)) return 1;
        motion.fileKind = BaMotion::kBinaryFile;
        if (!BaMotionSave(motion, bin.c_str(), list)) return 1;
        auto textBytes = std::filesystem::file_size(text);
        auto binBytes = std::filesystem::file_size(bin);
        std::printf("%d frames x %d variables: text %.1f MB, binary %.1f MB\n", frames, kVars, textBytes / 1048576.0,
                    binBytes / 1048576.0);

        volatile double sink = 0.0;
        double textLoad = seconds([&] {
            BaMotion m;
            BaMotionLoad(m, text.c_str());
        });
        double textPlain = seconds([&] { sink = sink + convertAll(slurp(text)); });
        report("text load", textLoad, textPlain);

        double binLoad = seconds([&] {
            BaMotion m;
            BaMotionLoad(m, bin.c_str());
        });
        double binPlain = seconds([&] { sink = sink + static_cast<double>(slurp(bin).size()); });
        report("binary load", binLoad, binPlain);

        std::string out = dir + "/out";
        motion.fileKind = BaMotion::kTextFile;
        double textSave = seconds([&] { BaMotionSave(motion, (out + ".txt").c_str(), list); });
        double textSavePlain = seconds([&] {
            std::string s = formatAll(motion);
            spill(out + ".plain", s.data(), s.size());
        });
        report("text save", textSave, textSavePlain);

        motion.fileKind = BaMotion::kBinaryFile;
        std::string binContent = slurp(bin);
        double binSave = seconds([&] { BaMotionSave(motion, (out + ".bin").c_str(), list); });
        double binSavePlain = seconds([&] { spill(out + ".plain", binContent.data(), binContent.size()); });
        report("binary save", binSave, binSavePlain);

        long peak = childPeakKb(argv[0], bin);
        std::printf("  binary load peak memory %.1f MB (%.2f x the file)\n", peak / 1024.0,
                    peak * 1024.0 / static_cast<double>(binBytes));
        std::filesystem::remove(out + ".txt");
        std::filesystem::remove(out + ".bin");
        std::filesystem::remove(out + ".plain");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
