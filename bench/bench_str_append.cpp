// Appending many short strings to one BtStr: the cost per append must stay flat as the
// string grows.
#include <benchmark/benchmark.h>

#include "toolkit/str.h"

static void BM_StrAppendShort(benchmark::State& state) {
    const int count = int(state.range(0));
    const char* pieces[] = {"ab", "cde", "f", "ghij"};
    for (auto _ : state) {
        BtStr s("");
        for (int i = 0; i < count; ++i) s.append(pieces[i & 3]);
        benchmark::DoNotOptimize(s.c_str());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StrAppendShort)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same through appendFormat, the other common way of building a long text.
static void BM_StrAppendFormat(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        BtStr s("");
        for (int i = 0; i < count; ++i) s.appendFormat("%d ", i & 1023);
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_StrAppendFormat)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Reading one long line token by token from the front: each cut erases the token and its
// delimiter, so the cost per token must stay flat as the line grows (the two sizes show it).
static void BM_StrCutTokenLongLine(benchmark::State& state) {
    const int length = int(state.range(0));
    BtStr line;
    line.appendChars(length, 'a');
    for (int i = 1; i < length; i += 2) line.setChar(i, ' ');
    for (auto _ : state) {
        BtStr rest(line);
        rest.makeUnique();
        long tokens = 0;
        while (rest.length() > 0) {
            BtStr token = rest.cutToken(" ");
            tokens += token.length();
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetItemsProcessed(state.iterations() * (length / 2));
}
BENCHMARK(BM_StrCutTokenLongLine)->Arg(1600000)->Arg(3200000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
