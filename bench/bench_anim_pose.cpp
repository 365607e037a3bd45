// Posing a scene model through an animated model at every frame of a long motion
// (setFrame + applyFrame), beside the pose math's whole-model table on the same model data,
// mapping and frames: the 60-body model of the pose-math benchmark at 100 000 and 200 000
// frames. Allocations made inside the timed loops are counted, to show that posing a frame
// allocates nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "animmodel/anim.h"
#include "bench/pose_bench_model.h"
#include "mapping/anim_mapping.h"
#include "mapping/body_global_table.h"
#include "mapping/mapping.h"
#include "mapping/motion.h"
#include "modeldata/model_data.h"
#include "scene/model.h"

namespace {
std::atomic<long long> g_allocations{0};
}  // namespace

// Out of line, so that no call site sees malloc and free paired with new and delete.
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

namespace {

constexpr int kBodies = kPoseBenchBodies;

// The same bodies as model data (for the table) and as a scene model (for the animation).
struct Scene {
    BaModelData data;
    BagModel model;
    BaMapping mapping;
    std::unique_ptr<BaAnimMapping> animMapping;
    BaMotion motion;
    int numFrames;

    explicit Scene(int frames) : numFrames(frames) {
        data.addRootBody();
        model.reset();
        BuildPoseBenchModel(frames, mapping, motion,
                            [this](int id, int parent, const std::string& name, const BtCoordSystem& base) {
                                data.addBody(id, parent, name.c_str(), base);
                                BagBody* b = model.createBody(model.body(parent), id);
                                b->bodyName = name.c_str();
                                b->base = base;
                            });
        animMapping = std::make_unique<BaAnimMapping>(mapping);
    }
};

Scene& sceneOf(int frames) {
    static std::unique_ptr<Scene> scene;
    if (!scene || scene->numFrames != frames) {
        scene.reset();
        scene = std::make_unique<Scene>(frames);
    }
    return *scene;
}

void report(benchmark::State& state, const Scene& s, long long allocations) {
    const double bodyFrames = double(state.iterations()) * s.numFrames * kBodies;
    state.counters["body_frames_per_s"] = benchmark::Counter(bodyFrames, benchmark::Counter::kIsRate);
    state.counters["s_per_frame"] =
        benchmark::Counter(s.numFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = double(allocations) / (double(state.iterations()) * s.numFrames);
}

void BM_TablePosedTree(benchmark::State& state) {
    Scene& s = sceneOf(int(state.range(0)));
    BaBodyGlobalTable table;
    table.reset(kBodies + 1);
    table.addPosedTree(s.data.bodies.data[0], s.mapping.bodyMapIndex, *s.motion.frame(0));
    const BaBody* root = s.data.bodies.data[0];
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = g_allocations;
        for (int f = 0; f < s.numFrames; ++f) {
            table.reset(kBodies + 1);
            table.addPosedTree(root, s.mapping.bodyMapIndex, *s.motion.frame(f));
            benchmark::DoNotOptimize(table.coordSystems.data);
        }
        allocations += g_allocations - before;
    }
    report(state, s, allocations);
}

void BM_AnimSetFrameApplyFrame(benchmark::State& state) {
    Scene& s = sceneOf(int(state.range(0)));
    BagAnim anim;
    anim.setModel(&s.model);
    anim.setMapping(s.animMapping.get());
    anim.setMotion(&s.motion);
    anim.setFrame(1);
    anim.applyFrame(anim.currentMotionFrame(false));  // sizes the reused scratch once
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = g_allocations;
        for (int f = 1; f <= s.numFrames; ++f) {
            anim.setFrame(f);
            anim.applyFrame(anim.currentMotionFrame(false));
            benchmark::DoNotOptimize(s.model.bodies.data[kBodies]->poseGlobal);
        }
        allocations += g_allocations - before;
    }
    report(state, s, allocations);
}

}  // namespace

#define ANIM_POSE_BENCHMARKS(frames)                                                         \
    BENCHMARK(BM_TablePosedTree)->Arg(frames)->Unit(benchmark::kMillisecond)->Iterations(3); \
    BENCHMARK(BM_AnimSetFrameApplyFrame)->Arg(frames)->Unit(benchmark::kMillisecond)->Iterations(3)
ANIM_POSE_BENCHMARKS(100000);
ANIM_POSE_BENCHMARKS(200000);

BENCHMARK_MAIN();
