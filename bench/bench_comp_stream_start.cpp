// Reading a small compressed file from a process that holds 16 MB and from one that holds
// 1 GB: the helper that decompresses is started without copying the process's memory, so
// the cost per read must stay the same at both sizes.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "toolkit/comp_stream.h"
#include "toolkit/message_list.h"

namespace {

// A scratch folder with one small compressed file, made once.
const std::string& compressedFile() {
    static const std::string path = [] {
        const char* tmp = getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_comp_stream.XXXXXX";
        if (!mkdtemp(templ.data())) return std::string();
        std::string file = templ + "/take.mot.gz";
        BtCompOFStream out;
        out.open(file.c_str(), BtGlobalMessages);
        out << "Zan System Variable File\n1.0\n";
        return out.close() ? file : std::string();
    }();
    return path;
}

}  // namespace

static void BM_CompressedReadStart(benchmark::State& state) {
    // The process's own memory, written so that every page is really held.
    std::vector<char> held(static_cast<std::size_t>(state.range(0)) << 20);
    std::memset(held.data(), 1, held.size());
    const std::string& path = compressedFile();
    if (path.empty()) {
        state.SkipWithError("no compressed file");
        return;
    }
    for (auto _ : state) {
        BtCompIFStream in;
        in.open(path.c_str(), BtGlobalMessages);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.close() || text.empty()) {
            state.SkipWithError("the read failed");
            break;
        }
        benchmark::DoNotOptimize(text.data());
    }
    benchmark::DoNotOptimize(held.data());
}
BENCHMARK(BM_CompressedReadStart)->Arg(16)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
