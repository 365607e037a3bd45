// Reading an ASF bone with many named constants or attributes (BaASFSkeleton::read): all on
// one const line, one const line each, or all on one attr line. Each name is looked up once
// as it is read, so the time grows linearly with the count.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "asfamc/asf_skeleton.h"
#include "toolkit/message_list.h"

namespace {

enum Shape { OneConstLine, ConstLines, OneAttrLine };

std::string skeletonText(Shape shape, int n) {
    std::string t = ":version 2.2\n:name s\n:root\n  axis xyz\n  order tx\n:bonedata\n  begin\n    name b\n";
    if (shape == OneConstLine) {
        t += "    const";
        for (int i = 0; i < n; ++i) t += " k" + std::to_string(i) + " 1";
        t += "\n";
    } else if (shape == ConstLines) {
        for (int i = 0; i < n; ++i) t += "    const k" + std::to_string(i) + " 1\n";
    } else {
        t += "    attr";
        for (int i = 0; i < n; ++i) t += " a" + std::to_string(i);
        t += "\n";
    }
    return t + "    direction 0 1 0\n    length 1\n    axis 0 0 0 xyz\n  end\n:hierarchy\n  begin\n    root b\n  end\n";
}

void BM_ReadNamedBone(benchmark::State& state) {
    const std::string text = skeletonText(Shape(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        BtGlobalMessages.clear();
        std::istringstream in(text);
        BaASFSkeleton s;
        s.read(in, BtStr());
        if (s.bones.size() != 1) state.SkipWithError("the skeleton did not read");
        benchmark::DoNotOptimize(s);
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

}  // namespace

BENCHMARK(BM_ReadNamedBone)
    ->ArgsProduct({{OneConstLine, ConstLines, OneAttrLine}, {10000, 20000, 40000}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
