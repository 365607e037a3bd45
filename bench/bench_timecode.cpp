// Best timecode start over a motion's (timecode, frame) pairs: the search in the toolkit
// against the plain one that runs every candidate's clock over every pair.
#include <benchmark/benchmark.h>

#include <climits>
#include <random>

#include "toolkit/timecode.h"

namespace {

// 29.97 timecode on a 59.94 motion. `noise` of the pairs carry a wrong timecode: a frame
// off, or anywhere in the day (each of those makes a candidate of its own).
BtArray<BtTimecodeFrame> makePairs(int n, double noise) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    BtTimecodeParts startParts(23, 50, 0, 0, 30);  // runs past midnight
    BtFractionalTimecode start;
    startParts.pack(&start.timecode);
    BtTimecodeClock clock(29.97f, 59.94f, start, 1);
    BtArray<BtTimecodeFrame> pairs;
    pairs.setCount(n);
    for (int i = 0; i < n; ++i) {
        BtPackedTimecode tc = clock.timecodeAt(i + 1).timecode;
        if (unit(rng) < noise) {
            if (rng() % 2) {
                tc = BtAddFrames(&tc, rng() % 2 ? 1 : -1);
            } else {
                BtTimecodeParts p;
                p.setFrameCount(int(rng() % (30 * 86400)), 30, false);
                p.pack(&tc);
            }
        }
        pairs.data[i] = BtTimecodeFrame(tc, i + 1);
    }
    return pairs;
}

BtFractionalTimecode plainBestStart(const BtArray<BtTimecodeFrame>& pairs, float timecodeRate, float sampleRate) {
    BtDArray<BtFractionalTimecode> candidates = BtTimecodeStartCandidates(pairs, timecodeRate, sampleRate);
    int best = 0, fewest = INT_MAX;
    for (int i = 0; i < candidates.count; ++i) {
        int mismatches = BtTimecodeClock(timecodeRate, sampleRate, candidates.data[i], 1).countMismatches(pairs);
        if (mismatches <= fewest) {
            fewest = mismatches;
            best = i;
        }
    }
    return candidates.data[best];
}

void BM_BestStart(benchmark::State& state) {
    BtArray<BtTimecodeFrame> pairs = makePairs(int(state.range(0)), double(state.range(1)) / 100.0);
    for (auto _ : state) benchmark::DoNotOptimize(BtBestTimecodeStart(pairs, 29.97f, 59.94f));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BestStart)->ArgsProduct({{1000, 10000, 100000, 1000000}, {1, 50}})->Unit(benchmark::kMillisecond);

void BM_BestStartPlain(benchmark::State& state) {
    BtArray<BtTimecodeFrame> pairs = makePairs(int(state.range(0)), double(state.range(1)) / 100.0);
    for (auto _ : state) benchmark::DoNotOptimize(plainBestStart(pairs, 29.97f, 59.94f));
}
BENCHMARK(BM_BestStartPlain)->ArgsProduct({{1000, 4000}, {1, 50}})->Unit(benchmark::kMillisecond);

void BM_FormatAndParse(benchmark::State& state) {
    BtTimecodeParts p(10, 20, 30, 5, 30);
    for (auto _ : state) {
        BtStr s = BtFormatTimecode(p, true, true, 0.5f);
        BtTimecodeParts q;
        float fraction;
        bool dropFrame;
        benchmark::DoNotOptimize(BtParseTimecode(s.c_str(), &q, &fraction, &dropFrame, false));
    }
}
BENCHMARK(BM_FormatAndParse);

}  // namespace

BENCHMARK_MAIN();
