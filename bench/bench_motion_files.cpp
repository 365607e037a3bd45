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

#include "mapping/motion_file.h"
#include "toolkit/message_list.h"

extern char** environ;

namespace {

constexpr int kVars = 200;

BaMotion generate(int frames)
{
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

double seconds(const std::function<void()>& work, int repeats = 3)
{
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        work();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
    }
    return best;
}

std::string slurp(const std::string& path)
{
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

// Written and synced, as the motion writer's file replacement does.
void spill(const std::string& path, const char* data, size_t size)
{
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

// Every number of the text converted: each white-space separated token that parses.
double convertAll(const std::string& text)
{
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

std::string formatAll(const BaMotion& m)
{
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

long childPeakKb(const char* self, const std::string& path)
{
    pid_t pid = 0;
    std::vector<char*> argv{const_cast<char*>(self), const_cast<char*>("--peak"),
                            const_cast<char*>(path.c_str()), nullptr};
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

long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, std::strlen(key), key) == 0) return std::atol(line.c_str() + std::strlen(key));
    }
    return -1;
}

void report(const char* what, double ours, double plain)
{
    std::printf("  %-12s %8.3f s   plain %8.3f s   speed ratio %.2f\n", what, ours, plain, plain / ours);
}

}  // namespace

int main(int argc, char** argv)
{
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
        std::printf("%d frames x %d variables: text %.1f MB, binary %.1f MB\n", frames, kVars,
                    textBytes / 1048576.0, binBytes / 1048576.0);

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
