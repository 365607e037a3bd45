// Whole-take edits over a tree of three animated models, each the pose-math benchmark's
// 60-body model with its own motion: motion snapshots (save and restore), the shifted
// splice with a 1 000-frame cross-fade, and resampling 10 000 frames to 20 000. Motions of
// 100 000 and then 200 000 frames. Each operation runs in a forked copy of the prepared
// process, so that its peak memory above the starting point is its own.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animmodel/anim.h"
#include "bench/bench_support.h"
#include "bench/pose_bench_model.h"
#include "mapping/anim_mapping.h"
#include "mapping/motion.h"
#include "mapping/motion_group.h"
#include "mapping/unlocked_body_map.h"
#include "scene/body.h"
#include "scene/model.h"

namespace {

// The pose benchmarks' 60-body character as a scene model with its mapping and a motion of
// random values.
struct Character {
    BagModel model;
    std::unique_ptr<BaAnimMapping> mapping;
    BaMotion motion;
    BagAnim anim;
    int numVars = 0;

    explicit Character(int frames) {
        model.reset();
        BaMapping plain;
        BuildPoseBenchModel(frames, plain, motion,
                            [this](int id, int parent, const std::string& name, const BtCoordSystem& base) {
                                BagBody* b = model.createBody(model.body(parent), id);
                                b->bodyName = name.c_str();
                                b->base = base;
                            });
        mapping = std::make_unique<BaAnimMapping>(plain);
        numVars = motion.numSysVars;
        anim.setModel(&model);
        anim.setMapping(mapping.get());
        anim.setMotion(&motion);
    }
};

struct Tree {
    std::vector<std::unique_ptr<Character>> characters;
    explicit Tree(int frames) {
        for (int i = 0; i < 3; ++i) characters.push_back(std::make_unique<Character>(frames));
        root().appendChild(&characters[1]->anim);
        root().appendChild(&characters[2]->anim);
    }
    ~Tree() {
        root().removeChild(&characters[2]->anim);
        root().removeChild(&characters[1]->anim);
    }
    BagAnim& root() { return characters[0]->anim; }
};

struct Figure {
    double seconds = -1;
    double cpu = -1;
    long extraKb = -1;
};

// The process's CPU time in seconds: steadier than the wall clock on a shared machine.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs the operation in a forked copy, three times: the best wall time and CPU time, and the
// peak resident memory above the resident memory at the start.
Figure measure(const std::function<void()>& op) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        malloc_trim(0);
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        long before = statusKb("VmRSS:");
        Figure f;
        f.seconds = seconds(op, 3);
        f.cpu = 1e30;
        for (int i = 0; i < 3; ++i) {
            double t0 = cpuSeconds();
            op();
            f.cpu = std::min(f.cpu, cpuSeconds() - t0);
        }
        f.extraKb = statusKb("VmHWM:") - before;
        ssize_t ignored = write(fds[1], &f, sizeof f);
        (void)ignored;
        _exit(0);
    }
    close(fds[1]);
    Figure f;
    ssize_t got = read(fds[0], &f, sizeof f);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got == sizeof f ? f : Figure{};
}

void run(int frames) {
    Tree tree(frames);
    BagAnim& root = tree.root();
    BaMotionGroup saved;
    root.saveMotions(saved);  // for the restore, so that it has a snapshot to load

    Figure save = measure([&] {
        BaMotionGroup group;
        root.saveMotions(group);
    });
    Figure restore = measure([&] { root.restoreMotions(saved); });
    const int from = frames / 2, to = from + 1000, at = frames / 4;
    bool spliced = false;
    Figure splice = measure([&] {
        BaMotionGroup out;
        spliced = root.spliceMotionWithShift(out, from, to, at, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr);
        if (!spliced) _exit(3);
    });
    Figure resample = measure([&] {
        BaMotion out;
        if (!root.resampleRange(1001, 11000, 20000, out, nullptr, nullptr, nullptr)) _exit(3);
    });
    long treeKb = save.extraKb;  // one snapshot is one copy of the tree's motions
    std::printf("frames %d, %d values per frame, tree's motions about %ld kB (one snapshot)\n", frames,
                tree.characters[0]->numVars, treeKb);
    std::printf("  saveMotions             %7.3f s (cpu %7.3f s)  peak +%ld kB\n", save.seconds, save.cpu,
                save.extraKb);
    std::printf("  restoreMotions          %7.3f s (cpu %7.3f s)  peak +%ld kB\n", restore.seconds, restore.cpu,
                restore.extraKb);
    std::printf("  spliceMotionWithShift   %7.3f s (cpu %7.3f s)  peak +%ld kB (%.2f x the tree's motions)\n",
                splice.seconds, splice.cpu, splice.extraKb, treeKb > 0 ? double(splice.extraKb) / double(treeKb) : 0.0);
    std::printf("  resampleRange 10k->20k  %7.3f s (cpu %7.3f s)  peak +%ld kB\n", resample.seconds, resample.cpu,
                resample.extraKb);
    std::fflush(stdout);
}

}  // namespace

int main() {
    run(100000);
    run(200000);
    return 0;
}
