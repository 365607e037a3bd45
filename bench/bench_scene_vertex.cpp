// Scene vertices against a plain copy of the model data they come from: BagVertex
// construction from vertices with a flex and a flex2 effect each, and BagVertexLookup's
// vertexFor over as many coordinates, each timed beside copying the same BtArray<BaVertex>,
// at 10^5 and 10^6 vertices. Target: at most 2 times the copy, and the time per vertex at
// 10^6 within 1.3 times that at 10^5. Best of several runs, destruction not timed.
// The allocator keeps freed memory for the next run, so that the best run shows the cost of
// the work rather than the kernel's first touch of fresh pages (printed separately: the
// first run of each size).
#include <malloc.h>

#include <chrono>
#include <cstdio>

#include "modeldata/md_vertices.h"
#include "modeldata/vertex.h"
#include "scene/slider_group.h"
#include "scene/vertex.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr int kRuns = 9;

// Best and first of kRuns.
struct Timing {
    double best = 1e30;
    double first = 0.0;
    void add(int run, double t) {
        if (run == 0) first = t;
        if (t < best) best = t;
    }
};

double timeCopy(const BtArray<BaVertex>& source) {
    auto start = Clock::now();
    auto* copy = new BtArray<BaVertex>(source);
    double t = secondsSince(start);
    delete copy;
    return t;
}

double timeConstruction(const BtArray<BaVertex>& source, BtArray<BagVertex*>& built) {
    BtArray<BagSliderGroup*> groups;
    const int n = source.count;
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) built.data[i] = new BagVertex(source.data[i], groups);
    double t = secondsSince(start);
    for (int i = 0; i < n; ++i) delete built.data[i];
    return t;
}

double timeLookup(const BaMDVertices& set) {
    const int n = set.coordinates.count;
    BtArray<int> slots(n, -1);
    BtDArray<BagVertex*> table;
    int used = 0;
    BagVertexLookup lookup{slots, table, set, used};
    auto start = Clock::now();
    for (int i = 0; i < n; ++i) lookup.vertexFor(i);
    double t = secondsSince(start);
    for (int i = 0; i < used; ++i) delete table.data[i];
    return t;
}

struct Row {
    int n;
    Timing copy, construct, lookup;
};

Row measure(int n) {
    BtDArray<BaVertex> source(n);
    BaMDVertices set;
    set.coordinates.setCount(n);
    for (int i = 0; i < n; ++i) {
        BaVertex& v = source.data[i];
        v.set(static_cast<float>(i), 0.5f, -1.0f);
        v.addEffect(new BaVertexFlexEffect(0.25f));
        v.addEffect(new BaVertexFlex2Effect(0.5f, i % 7));
        set.coordinates.data[i] = v;
    }
    // The three side by side in each run, so that a busy machine weighs on all alike.
    Row row{n, {}, {}, {}};
    BtArray<BagVertex*> built(n);
    for (int run = 0; run < kRuns; ++run) {
        row.copy.add(run, timeCopy(source));
        row.construct.add(run, timeConstruction(source, built));
        row.lookup.add(run, timeLookup(set));
    }
    return row;
}

void print(const char* title, const Row (&rows)[2], double Timing::*which) {
    std::printf("%s\n%-10s %12s %14s %10s %14s %10s\n", title, "vertices", "copy ms", "construct ms", "ratio",
                "vertexFor ms", "ratio");
    for (const Row& r : rows) {
        double copy = r.copy.*which, construct = r.construct.*which, lookup = r.lookup.*which;
        std::printf("%-10d %12.2f %14.2f %10.2f %14.2f %10.2f\n", r.n, copy * 1e3, construct * 1e3, construct / copy,
                    lookup * 1e3, lookup / copy);
    }
    auto growth = [&](Timing Row::*field) {
        return ((rows[1].*field).*which / rows[1].n) / ((rows[0].*field).*which / rows[0].n);
    };
    std::printf("time per vertex, 10^6 over 10^5: copy %.2f, construct %.2f, vertexFor %.2f\n\n", growth(&Row::copy),
                growth(&Row::construct), growth(&Row::lookup));
}

}  // namespace

int main() {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    Row rows[] = {measure(100000), measure(1000000)};
    print("best of 9 runs (memory reused)", rows, &Timing::best);
    print("first run (fresh pages)", rows, &Timing::first);
    return 0;
}
