// Global coordinate systems of every body at every frame of a long motion: the whole-model
// table (refilled per frame), the body-by-body walk up the parents, and the floor of the
// work, one plain 4x4 product per body and frame over precomputed matrices.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "bench/pose_bench_model.h"
#include "mapping/body_global_table.h"
#include "mapping/mapping.h"
#include "mapping/motion.h"
#include "mapping/pose_math.h"
#include "modeldata/model_data.h"

namespace {

constexpr int kBodies = kPoseBenchBodies;

struct Scene {
    BaModelData model;
    BaMapping mapping;
    BaMotion motion;
    int numFrames;

    explicit Scene(int frames) : numFrames(frames) {
        model.addRootBody();
        BuildPoseBenchModel(frames, mapping, motion,
                            [this](int id, int parent, const std::string& name, const BtCoordSystem& base) {
                                model.addBody(id, parent, name.c_str(), base);
                            });
    }
};

void report(benchmark::State& state, const Scene& s) {
    state.SetItemsProcessed(state.iterations() * int64_t(s.numFrames) * kBodies);
    state.counters["body_frames_per_s"] =
        benchmark::Counter(double(state.iterations()) * s.numFrames * kBodies, benchmark::Counter::kIsRate);
}

void BM_TablePosedTree(benchmark::State& state) {
    Scene& s = PoseBenchSceneOf<Scene>(int(state.range(0)));
    BaBodyGlobalTable table;
    const BaBody* root = s.model.bodies.data[0];
    for (auto _ : state) {
        PoseBenchTableAllFrames(table, root, s.mapping, s.motion, s.numFrames);
    }
    report(state, s);
}

void BM_BodyByBodyGlobal(benchmark::State& state) {
    Scene& s = PoseBenchSceneOf<Scene>(int(state.range(0)));
    BtCoordSystem out;
    for (auto _ : state) {
        for (int f = 0; f < s.numFrames; ++f) {
            const BaFrame& frame = *s.motion.frame(f);
            for (int id = 1; id <= kBodies; ++id) {
                BaBodyGlobalCoordSystem(out, *s.model.bodies.data[id], s.mapping, frame);
                benchmark::DoNotOptimize(out);
            }
        }
    }
    report(state, s);
}

// The floor: global[b] = local[b]·global[parent[b]], one 4x4 product per body and frame,
// with the local matrices computed beforehand.
void BM_PlainProductFloor(benchmark::State& state) {
    Scene& s = PoseBenchSceneOf<Scene>(int(state.range(0)));
    BtCoordSystem local[kBodies + 1], global[kBodies + 1];
    int parent[kBodies + 1];
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> angle(-1.0f, 1.0f);
    global[0].setDiagonal(1.0f);
    for (int id = 1; id <= kBodies; ++id) {
        parent[id] = s.model.bodies.data[id]->parentId();
        local[id] = s.model.bodies.data[id]->baseFrame();
        local[id].rotateLocalZ(angle(rng));
        local[id].rotateLocalX(angle(rng));
    }
    for (auto _ : state) {
        for (int f = 0; f < s.numFrames; ++f) {
            for (int id = 1; id <= kBodies; ++id) global[id].setProduct(local[id], global[parent[id]]);
            benchmark::DoNotOptimize(global);
            benchmark::ClobberMemory();
        }
    }
    report(state, s);
}

}  // namespace

// Grouped by motion length, so that each motion is generated once.
#define POSE_BENCHMARKS(frames)                                                                 \
    BENCHMARK(BM_TablePosedTree)->Arg(frames)->Unit(benchmark::kMillisecond)->Iterations(3);    \
    BENCHMARK(BM_PlainProductFloor)->Arg(frames)->Unit(benchmark::kMillisecond)->Iterations(3); \
    BENCHMARK(BM_BodyByBodyGlobal)->Arg(frames)->Unit(benchmark::kMillisecond)->Iterations(3)
POSE_BENCHMARKS(100000);
POSE_BENCHMARKS(200000);

BENCHMARK_MAIN();
