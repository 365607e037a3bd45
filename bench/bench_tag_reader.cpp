// Reading a generated tag/value document of large blocks: the time must grow linearly
// with the document's size (compare the 5 MB and 50 MB figures).
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "toolkit/message_list.h"
#include "toolkit/string_stream.h"
#include "toolkit/tag_node.h"
#include "toolkit/tag_reader.h"

namespace {

// Five top-level blocks of a fifth of the size each, so the blocks grow with the document.
// Each holds a leaf, a nested block of vertex leaves, a value continued over lines and a
// comment line now and then.
const std::string& document(int megabytes) {
    static std::map<int, std::string> cache;
    std::string& doc = cache[megabytes];
    if (!doc.empty()) return doc;
    const size_t total = size_t(megabytes) << 20;
    doc.reserve(total + 4096);
    for (int b = 0; b < 5; ++b) {
        const size_t end = total * size_t(b + 1) / 5;
        doc += "SECTION_" + std::to_string(b) + " {\n  NAME: block " + std::to_string(b) + "\n  DATA {\n";
        for (long i = 0; doc.size() + 200 < end; ++i) {
            doc += "    V: " + std::to_string(i % 997) + ".125 -" + std::to_string(i % 89) + ".5 0.0625\n";
            if (i % 64 == 0) doc += "    # group " + std::to_string(i / 64) + "\n";
            if (i % 128 == 0) doc += "    INDICES: 1 2 3 \\\n      4 5 6\n";
        }
        doc += "  }\n}\n";
    }
    return doc;
}

// The top-level entries, and each block's entries read again from its text (as a format
// reader does with the blocks it knows).
void BM_ReadTagEntries(benchmark::State& state) {
    const std::string& doc = document(int(state.range(0)));
    long entries = 0;
    for (auto _ : state) {
        BtISStream in(doc.c_str());
        for (;;) {
            BtStr tag, value;
            bool leaf = false;
            if (!BtReadTag(in, tag, value, &leaf) || in.eof()) break;
            ++entries;
            if (leaf) continue;
            BtISStream inner(value.c_str());
            for (;;) {
                BtStr t, v;
                if (!BtReadTag(inner, t, v, nullptr) || inner.eof()) break;
                ++entries;
                benchmark::DoNotOptimize(v.c_str());
            }
        }
    }
    BtGlobalMessages.clear();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
    state.counters["entries"] = benchmark::Counter(double(entries) / double(state.iterations()));
}
BENCHMARK(BM_ReadTagEntries)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

// The whole document as a tree: every block level read again from its text.
void BM_TagNodeRead(benchmark::State& state) {
    const std::string& doc = document(int(state.range(0)));
    for (auto _ : state) {
        BtISStream in(doc.c_str());
        BtTagNode root;
        root.read(in);
        benchmark::DoNotOptimize(root.childCount());
    }
    BtGlobalMessages.clear();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_TagNodeRead)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
