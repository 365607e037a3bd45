// Filling a model description's stores one element at a time: polygons into a material
// group's index list, coordinates into a vertex set (appended and read from a COORDINATES
// list), and the duplicate check of a flex effect. Cost must stay linear (n log n for the
// check) from 10^5 to 10^6 elements.
#include <benchmark/benchmark.h>

#include <string>

#include "modeldata/md_geometry.h"
#include "modeldata/md_vertices.h"
#include "toolkit/message_list.h"
#include "toolkit/string_stream.h"

// Each iteration starts from an empty material group, so the time covers the whole growth of its
// index list from nothing to 3n values. Triangle i holds indices i+1, i+2 and i+3, so i = 0 gives
// 1 2 3.
static void BM_MDAppendPolygons(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        BaMDMaterialGroup group;
        int poly[3];
        for (int i = 0; i < n; ++i) {
            poly[0] = i + 1;
            poly[1] = i + 2;
            poly[2] = i + 3;
            group.polygons.append(poly, 3);
        }
        // Using the data pointer and clobbering memory keeps the compiler from dropping the
        // appends as unused work.
        benchmark::DoNotOptimize(group.polygons.values.data);
        benchmark::ClobberMemory();
    }
    // Items are polygons, so linear appending shows as an unchanged rate across the three sizes.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MDAppendPolygons)->Arg(100000)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond);

static void BM_MDAppendTexturedPolygons(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        BaMDMaterialGroup group;
        BaMDTVertexIndex poly[4];
        for (int i = 0; i < n; ++i) {
            // Corner k of polygon i is BaMDTVertexIndex(i+k+1, k+1), so for i = 0 the corners are
            // (1,1), (2,2), (3,3) and (4,4).
            for (int k = 0; k < 4; ++k) poly[k] = BaMDTVertexIndex(i + k + 1, k + 1);
            group.texturedPolygons.append(poly, 4);
        }
        benchmark::DoNotOptimize(group.texturedPolygons.values.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MDAppendTexturedPolygons)->Arg(100000)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond);

static void BM_MDAppendCoordinates(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        BaMDVertices vertices;
        for (int i = 0; i < n; ++i) vertices.coordinates.append(BtPoint(float(i), 0.5f, -1.0f));
        benchmark::DoNotOptimize(vertices.coordinates.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MDAppendCoordinates)->Arg(100000)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond);

static void BM_MDReadCoordinates(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // The text is built once, outside the timed loop, with about 32 bytes reserved per line. Each
    // line holds three numbers: i = 100 gives "100.25 -1.5 3e-2".
    std::string text;
    text.reserve(static_cast<size_t>(n) * 32);
    for (int i = 0; i < n; ++i) text += std::to_string(i) + ".25 -1.5 " + std::to_string(i % 97) + "e-2\n";
    for (auto _ : state) {
        BaMDVertices vertices;
        BtISStream in(text.c_str());
        vertices.readCoordinates(in);
        // A count other than n means readCoordinates stopped early, so the run is marked as failed
        // rather than timed as a shorter read.
        if (vertices.coordinates.count != n) state.SkipWithError("short read");
        benchmark::DoNotOptimize(vertices.coordinates.data);
    }
    // Messages posted during the reads are cleared after the timing, not inside it.
    BtGlobalMessages.clear();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MDReadCoordinates)->Arg(100000)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond);

static void BM_MDFlexUniqueVertices(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    BaMDFlexVEffects flex;
    // The weights are filled once, outside the loop, so each iteration times only
    // hasUniqueVertices over the same n entries.
    for (int i = 0; i < n; ++i) flex.weights.append({0.5f, (i * 7919) % n + 1});
    for (auto _ : state) benchmark::DoNotOptimize(flex.hasUniqueVertices());
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MDFlexUniqueVertices)->Arg(100000)->Arg(1000000)->Arg(2000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
