// Whole-motion operations over long motions, each beside the pose math's whole-model table
// over the same frames: the transfer onto the same model, the conversion to a renumbered
// copy of the mapping, one pass of smoothing every body of an animated model, and filling a
// motion keyed every tenth frame. The 60-body model of the pose-math benchmark at 50 000 and
// 100 000 frames. Allocations inside the timed work are counted per frame: the output frames
// (two blocks each: the frame and its values) and nothing else should show.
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
#include "mapping/motion_transfer.h"
#include "modeldata/model_data.h"
#include "scene/model.h"

namespace {

// The pose benchmarks' scene with a copy of the mapping whose variables are numbered
// backwards, and the motion keyed every tenth frame.
struct Scene : PoseBenchScene {
    std::unique_ptr<BaAnimMapping> renumbered;
    BaMotion keyed;

    explicit Scene(int frames) : PoseBenchScene(frames) {
        BaMapping backwards(mapping);
        BtDArray<int> table;
        for (int v = 1; v <= mapping.numSysVars; ++v) table.append(mapping.numSysVars + 1 - v);
        backwards.renumberSysVars(table);
        backwards.numSysVars = mapping.numSysVars;
        renumbered = std::make_unique<BaAnimMapping>(backwards);
        for (int f = 0; f < frames; f += 10) keyed.appendFrame(*motion.frame(f));
    }
};

Scene& sceneOf(int frames) {
    return PoseBenchSceneOf<Scene>(frames);
}

void report(benchmark::State& state, const Scene& s, long long allocations) {
    state.counters["frames"] = s.numFrames;
    state.counters["us_per_frame"] = benchmark::Counter(
        double(s.numFrames) / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = double(allocations) / (double(state.iterations()) * s.numFrames);
}

// Runs the work once per iteration, counting its allocations; reset (untimed) clears the
// output between iterations.
template <class Work, class Reset>
void measure(benchmark::State& state, const Scene& s, Work&& work, Reset&& reset) {
    long long allocations = 0;
    for (auto _ : state) {
        const long long before = g_allocations;
        work();
        allocations += g_allocations - before;
        state.PauseTiming();
        reset();
        state.ResumeTiming();
    }
    report(state, s, allocations);
}

void BM_TablePosedTree(benchmark::State& state) {
    Scene& s = sceneOf(int(state.range(0)));
    BaBodyGlobalTable table;
    table.reset(kPoseBenchBodies + 1);
    table.addPosedTree(s.data.bodies.data[0], s.mapping.bodyMapIndex, *s.motion.frame(0));
    const BaBody* root = s.data.bodies.data[0];
    measure(
        state, s, [&] { PoseBenchTableAllFrames(table, root, s.mapping, s.motion, s.numFrames); }, [] {});
}

void BM_TransferMotion(benchmark::State& state) {
    Scene& s = sceneOf(int(state.range(0)));
    BaMotion out;
    measure(
        state, s,
        [&] {
            BaTransferMotion(1.0f, out, s.data, *s.animMapping, s.motion, s.data, *s.animMapping, false, false,
                             BaDefaultSolveOptions, BaDefaultTranslationTolerance, false);
        },
        [&] {
            if (out.numFrames() != s.numFrames) state.SkipWithError("transfer incomplete");
            out.clear();
        });
}

void BM_ConvertMotion(benchmark::State& state) {
    Scene& s = sceneOf(int(state.range(0)));
    BaMotion out;
    measure(
        state, s, [&] { BaConvertMotion(out, s.motion, *s.animMapping, *s.renumbered); },
        [&] {
            if (out.numFrames() != s.numFrames) state.SkipWithError("conversion incomplete");
            out.clear();
        });
}

void BM_SmoothMotionAll(benchmark::State& state) {
    Scene& s = sceneOf(int(state.range(0)));
    BagAnim anim;
    anim.setModel(&s.model);
    anim.setMapping(s.animMapping.get());
    anim.setMotion(&s.motion);
    BaMotion target;
    measure(
        state, s, [&] { anim.smoothMotionAll(&target, 1, s.numFrames, 1, nullptr, nullptr); }, [&] { target.clear(); });
}

void BM_FillKeyFrames(benchmark::State& state) {
    Scene& s = sceneOf(int(state.range(0)));
    BagAnim anim;
    anim.setModel(&s.model);
    anim.setMapping(s.animMapping.get());
    anim.setMotion(&s.keyed);
    const int last = s.keyed.frame(s.keyed.numFrames() - 1)->frameId;
    BaMotion out;
    measure(
        state, s, [&] { anim.fillKeyFramesLinear(1, last, &out, nullptr, nullptr); },
        [&] {
            if (out.numFrames() != last) state.SkipWithError("fill incomplete");
            out.clear();
        });
}

}  // namespace

// Grouped by motion length, so that each motion is generated once. Each operation takes
// seconds at these lengths: one timed run each.
#define MOTION_EDIT_BENCHMARKS(frames)                                                        \
    BENCHMARK(BM_TablePosedTree)->Arg(frames)->Unit(benchmark::kMillisecond)->Iterations(3);  \
    BENCHMARK(BM_TransferMotion)->Arg(frames)->Unit(benchmark::kMillisecond)->Iterations(1);  \
    BENCHMARK(BM_ConvertMotion)->Arg(frames)->Unit(benchmark::kMillisecond)->Iterations(1);   \
    BENCHMARK(BM_SmoothMotionAll)->Arg(frames)->Unit(benchmark::kMillisecond)->Iterations(1); \
    BENCHMARK(BM_FillKeyFrames)->Arg(frames)->Unit(benchmark::kMillisecond)->Iterations(1)
MOTION_EDIT_BENCHMARKS(50000);
MOTION_EDIT_BENCHMARKS(100000);

BENCHMARK_MAIN();
