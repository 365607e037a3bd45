// Posing a scene model through an animated model at every frame of a long motion
// (setFrame + applyFrame), beside the pose math's whole-model table on the same model data,
// mapping and frames: the 60-body model of the pose-math benchmark at 100 000 and 200 000
// frames. Allocations made inside the timed loops are counted, to show that posing a frame
// allocates nothing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "animmodel/anim.h"
#include "bench/bench_alloc_counter.h"
#include "bench/pose_bench_scene.h"
#include "mapping/anim_mapping.h"
#include "mapping/body_global_table.h"
#include "mapping/mapping.h"
#include "mapping/motion.h"
#include "modeldata/model_data.h"
#include "scene/model.h"

namespace {

constexpr int kBodies = kPoseBenchBodies;
using Scene = PoseBenchScene;

void report(benchmark::State& state, const Scene& s, long long allocations) {
    const double bodyFrames = double(state.iterations()) * s.numFrames * kBodies;
    state.counters["body_frames_per_s"] = benchmark::Counter(bodyFrames, benchmark::Counter::kIsRate);
    state.counters["s_per_frame"] =
        benchmark::Counter(s.numFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = double(allocations) / (double(state.iterations()) * s.numFrames);
}

void BM_TablePosedTree(benchmark::State& state) {
    Scene& s = PoseBenchSceneOf<Scene>(int(state.range(0)));
    BaBodyGlobalTable table;
    table.reset(kBodies + 1);
    table.addPosedTree(s.data.bodies.data[0], s.mapping.bodyMapIndex, *s.motion.frame(0));
    const BaBody* root = s.data.bodies.data[0];
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = g_allocations;
        PoseBenchTableAllFrames(table, root, s.mapping, s.motion, s.numFrames);
        allocations += g_allocations - before;
    }
    report(state, s, allocations);
}

void BM_AnimSetFrameApplyFrame(benchmark::State& state) {
    Scene& s = PoseBenchSceneOf<Scene>(int(state.range(0)));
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
