// Global coordinate systems of every body at every frame of a long motion: the whole-model
// table (refilled per frame), the body-by-body walk up the parents, and the floor of the
// work, one plain 4x4 product per body and frame over precomputed matrices.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "mapping/body_global_table.h"
#include "mapping/mapping.h"
#include "mapping/motion.h"
#include "mapping/pose_math.h"
#include "modeldata/model_data.h"

namespace {

constexpr int kBodies = 60;

// A 60-body model about eight deep (bodies 1..8 a chain, the rest hang off bodies 1..7),
// every body a complete chain tx ty tz rz ry rx; the root child and every tenth body have
// unlocked translations, every fifth body turns about x through a combination of two
// variables. The motion holds random values.
struct Scene {
    BaModelData model;
    BaMapping mapping;
    BaMotion motion;
    int numFrames;

    explicit Scene(int frames) : numFrames(frames) {
        model.addRootBody();
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> offset(-2.0f, 2.0f);
        int nextVar = 1;
        for (int id = 1; id <= kBodies; ++id) {
            int parent = id <= 8 ? id - 1 : 1 + id % 7;
            BtCoordSystem base;
            base.setDiagonal(1.0f);
            base.setOrigin(BtPoint(offset(rng), offset(rng), offset(rng)));
            model.addBody(id, parent, ("body" + std::to_string(id)).c_str(), base);

            auto* map = new BaUnlockedBodyMap();
            map->bodyId = id;
            bool moves = id == 1 || id % 10 == 0;
            for (int dof = 1; dof <= 3; ++dof) map->appendTransform(dof, moves ? nextVar++ : 0);
            map->appendTransform(6, nextVar++);
            map->appendTransform(5, nextVar++);
            if (id % 5 == 0) {
                BtDArray<int> ids;
                ids.append(nextVar++);
                ids.append(nextVar++);
                BtDArray<float> coefficients;
                coefficients.append(0.5f);
                coefficients.append(0.25f);
                map->appendCombTransform(4, ids, coefficients, 0.1f);
            } else {
                map->appendTransform(4, nextVar++);
            }
            mapping.adoptBodyMap(map);
        }
        int numVars = nextVar - 1;
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (int f = 1; f <= frames; ++f) {
            auto* frame = new BaFrame(f, numVars);
            for (int v = 0; v < numVars; ++v) frame->data[v].value = value(rng);
            motion.adoptFrame(frame);
        }
        motion.numSysVars = numVars;
    }
};

// One scene at a time: a 200 000-frame motion takes a few hundred megabytes.
Scene& sceneOf(int frames) {
    static std::unique_ptr<Scene> scene;
    if (!scene || scene->numFrames != frames) {
        scene.reset();
        scene = std::make_unique<Scene>(frames);
    }
    return *scene;
}

void report(benchmark::State& state, const Scene& s) {
    state.SetItemsProcessed(state.iterations() * int64_t(s.numFrames) * kBodies);
    state.counters["body_frames_per_s"] =
        benchmark::Counter(double(state.iterations()) * s.numFrames * kBodies, benchmark::Counter::kIsRate);
}

void BM_TablePosedTree(benchmark::State& state) {
    Scene& s = sceneOf(int(state.range(0)));
    BaBodyGlobalTable table;
    const BaBody* root = s.model.bodies.data[0];
    for (auto _ : state) {
        for (int f = 0; f < s.numFrames; ++f) {
            table.reset(kBodies + 1);
            table.addPosedTree(root, s.mapping.bodyMapIndex, *s.motion.frame(f));
            benchmark::DoNotOptimize(table.coordSystems.data);
        }
    }
    report(state, s);
}

void BM_BodyByBodyGlobal(benchmark::State& state) {
    Scene& s = sceneOf(int(state.range(0)));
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
    Scene& s = sceneOf(int(state.range(0)));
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
