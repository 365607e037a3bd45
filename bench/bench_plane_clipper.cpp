// Cap-loop chaining of a mesh cut: a closed prism of n side faces cut across its axis gives
// n cut edges in one loop. The faces are clipped in shuffled order so that the loop's edges
// do not arrive in chain order.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "toolkit/plane_clipper.h"

namespace {

BtPlaneClipper clippedPrism(int n) {
    std::vector<std::vector<BtPoint>> faces;
    faces.reserve(n);
    for (int i = 0; i < n; i++) {
        double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * ((i + 1) % n) / n;
        BtPoint p0(float(std::cos(a0)), float(std::sin(a0)), 0), p1(float(std::cos(a1)), float(std::sin(a1)), 0);
        BtPoint q0 = p0, q1 = p1;
        q0.z = q1.z = 1;
        faces.push_back({p0, p1, q1, q0});
    }
    std::mt19937 rng(5);
    std::shuffle(faces.begin(), faces.end(), rng);
    BtPlaneClipper c(BtPoint(0, 0, 0.5f), BtPoint(0, 0, 1));
    for (const auto& f : faces) c.clipPointVector(f, nullptr);
    return c;
}

void BM_BuildCapLoop(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BtPlaneClipper c = clippedPrism(n);
    for (auto _ : state) {
        std::vector<int> loop;
        c.buildCapLoop(&loop);
        if (static_cast<int>(loop.size()) != n) state.SkipWithError("no loop");
        benchmark::DoNotOptimize(loop.data());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_BuildCapLoop)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity(benchmark::oNLogN);

// Clipping and chaining together. The vertex and crossing maps are ordered maps, so this
// grows as n log n; with shuffled faces the map look-ups also miss the cache more as n grows.
void BM_ClipMeshAndCap(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        BtPlaneClipper c = clippedPrism(n);
        std::vector<int> loop;
        c.buildCapLoop(&loop);
        benchmark::DoNotOptimize(loop.data());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ClipMeshAndCap)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
