// Model data edits on growing models: renumbering every body at once, extracting a chain,
// triangulating and copying must grow linearly (or n log n) with the model.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "modeldata/model_data.h"
#include "modeldata/model_data_edit.h"
#include "toolkit/message_list.h"

namespace {

// A chain of n bodies, each with four quads whose first vertex flexes to the parent.
std::unique_ptr<BaModelData> makeModel(int n) {
    // Builds the model as a chain: the root is added first so that body 1 has a parent, and the
    // single material matches the quad's materialId of 1.
    auto md = std::make_unique<BaModelData>();
    md->addRootBody();
    BaMaterial m;
    m.setDefaults(1);
    md->addMaterial(m);
    BaPolygon quad;
    quad.materialId = 1;
    BtDArray<BaVertex> v;
    v.append(BaVertex(0, 0, 0));
    v.append(BaVertex(1, 0, 0));
    v.append(BaVertex(1, 1, 0));
    v.append(BaVertex(0, 1, 0));
    quad.setVertices(v);
    // Body i hangs off body i - 1, so the chain is n bodies deep and holds 4n polygons (n = 256
    // gives 1024).
    for (int i = 1; i <= n; ++i) {
        md->addBody(i, i - 1, ("b" + std::to_string(i)).c_str(), BtCoordSystem::identity);
        quad.bodyId = i;
        for (int k = 0; k < 4; ++k) {
            BaPolygon* p = md->addPolygon(i, quad);
            // Only the first vertex of each added polygon gets the flex effect, pointing at the
            // parent body; for body 1 that is the root, 0.
            p->vertices.data[0].addEffect(new BaVertexFlex2Effect(0.5f, i - 1));
        }
    }
    return md;
}

void BM_RenumberAllBodies(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto md = makeModel(n);
    // The new ids never overlap the old ones (n = 256 maps 1..256 to 257..512), and back undoes
    // forward, so each iteration starts from the same model.
    std::map<int, int> forward, back;
    for (int i = 1; i <= n; ++i) {
        forward[i] = i + n;
        back[i + n] = i;
    }
    for (auto _ : state) {
        BaChangeBodyIds(*md, forward);
        BaChangeBodyIds(*md, back);
    }
    state.SetComplexityN(n);
}
// Runs n = 256, 1024, 4096 and 16384, and fits a growth curve to the n given to SetComplexityN.
BENCHMARK(BM_RenumberAllBodies)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity();

void BM_ExtractChain(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Each iteration builds a fresh model outside the timing, so each timed extraction starts
        // from the same input.
        state.PauseTiming();
        auto md = makeModel(n);
        BaModelData target;
        state.ResumeTiming();
        md->extractChain(target, n / 2, true);
        state.PauseTiming();
        // Clearing the messages and freeing the model stay untimed.
        BtGlobalMessages.clear();
        md.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ExtractChain)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity();

void BM_Triangulate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto md = makeModel(n);
        state.ResumeTiming();
        md->triangulate();
        state.PauseTiming();
        md.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_Triangulate)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity();

void BM_Copy(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto md = makeModel(n);
    for (auto _ : state) {
        // Only the copy constructor is timed; DoNotOptimize on its polygons keeps the copy from
        // being dropped.
        BaModelData copy(*md);
        benchmark::DoNotOptimize(copy.polygons.data());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_Copy)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity();

}  // namespace

BENCHMARK_MAIN();
