// Appending ints one at a time to a BtArray<int>: growth must stay linear in the count.
#include <benchmark/benchmark.h>

#include "toolkit/array.h"

// Each step raises the count by one with setCount and then writes the new last slot, starting from
// an empty array on every iteration.
static void BM_ArrayAppendSetCount(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        BtArray<int> a;
        for (int i = 0; i < n; ++i) {
            a.setCount(a.count + 1);
            a.data[a.count - 1] = i;
        }
        // These keep the stores from being dropped as dead, since the array is destroyed at the
        // end of the iteration.
        benchmark::DoNotOptimize(a.data);
        benchmark::ClobberMemory();
    }
    // n items per iteration, so the rate reads as appends per second.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayAppendSetCount)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same counts through append, to set beside the setCount loop.
static void BM_ArrayAppend(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        BtArray<int> a;
        for (int i = 0; i < n; ++i) a.append(i);
        benchmark::DoNotOptimize(a.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayAppend)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
