// Shadow data of the bench model's mesh (gen_large_model.py: 64 bodies, each a torus of 125
// vertices around the tube, two triangles per grid cell) built body by body: the faces of
// the bodies' triangles, edge pairing and grouping, at full size (125 rings per torus, two
// million triangles) and at half size (62 rings), in one run, with a quarter size (31 rings)
// beside them to show how the cost per face moves with the size. Target: doubling the mesh at
// most doubles the time. Best of several runs (the same count for every size, the sizes
// taking turns), with freed memory kept for the next run so that the kernel's first touch
// of fresh pages is not what is measured; building the elements is not timed. Beside the
// ratio of the best runs, the median of the rounds' own ratios (each round times every size
// once, back to back), which a burst of load on a shared machine moves less.
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "scene/polygon.h"
#include "scene/shadow_data.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBodies = 64;
constexpr int kRing = 125;
constexpr int kRuns = 15;  // per size

// One body's torus: its vertices and its triangles as scene polygons.
struct Torus {
    std::vector<std::unique_ptr<BagVertex>> vertices;
    std::vector<std::unique_ptr<BagPolygon>> polygons;
    std::vector<Bag_BodyElement*> elements;

    Torus(int index, int rows) {
        const float big = 1.0f, small = 0.3f;
        const float ox = static_cast<float>(index % 8) * 2.5f - 8.75f;
        const float oz = static_cast<float>(index / 8) * 2.5f - 8.75f;
        for (int i = 0; i < rows; ++i) {
            float u = 6.2831853f * static_cast<float>(i) / static_cast<float>(rows);
            for (int j = 0; j < kRing; ++j) {
                float v = 6.2831853f * static_cast<float>(j) / static_cast<float>(kRing);
                float r = big + small * std::cos(v);
                vertices.push_back(std::make_unique<BagVertex>());
                vertices.back()->set(ox + r * std::cos(u), small * std::sin(v), oz + r * std::sin(u));
            }
        }
        auto at = [&](int i, int j) { return vertices[static_cast<std::size_t>(i * kRing + j)].get(); };
        for (int i = 0; i < rows; ++i) {
            int i2 = (i + 1) % rows;
            for (int j = 0; j < kRing; ++j) {
                int j2 = (j + 1) % kRing;
                BagVertex* first[3] = {at(i, j), at(i, j2), at(i2, j2)};
                BagVertex* second[3] = {at(i, j), at(i2, j2), at(i2, j)};
                for (BagVertex** corners : {first, second}) {
                    polygons.push_back(std::make_unique<BagPolygon>());
                    polygons.back()->setVertices(corners, 3);
                    elements.push_back(polygons.back().get());
                }
            }
        }
    }
};

struct Result {
    double seconds = 1e30;
    double cpuSeconds = 1e30;      // the thread's CPU time, best run
    double phases[3] = {0, 0, 0};  // faces, pairing, groups of the best run
    long long faces = 0;
    long long paired = 0;
    long long groups = 0;
};

using Model = std::vector<std::unique_ptr<Torus>>;

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

Model buildModel(int rows) {
    Model bodies;
    for (int b = 0; b < kBodies; ++b) bodies.push_back(std::make_unique<Torus>(b, rows));
    return bodies;
}

// The times of one run: total, then faces, pairing and groups.
struct Round {
    double times[4] = {0, 0, 0, 0};
};

// One timed build of every body's shadow data; the result keeps the faster of this run and
// the runs before it.
Round measureOnce(const Model& bodies, Result& result) {
    std::vector<std::unique_ptr<BagBodyShadow>> shadows;
    double phases[3] = {0, 0, 0};
    const double cpuStart = threadCpuSeconds();
    auto start = Clock::now();
    for (const auto& body : bodies) {
        auto shadow = std::make_unique<BagBodyShadow>();
        auto t0 = Clock::now();
        shadow->addElements(body->elements.data(), static_cast<int>(body->elements.size()));
        auto t1 = Clock::now();
        shadow->pairEdges();
        auto t2 = Clock::now();
        shadow->buildGroups();
        auto t3 = Clock::now();
        phases[0] += std::chrono::duration<double>(t1 - t0).count();
        phases[1] += std::chrono::duration<double>(t2 - t1).count();
        phases[2] += std::chrono::duration<double>(t3 - t2).count();
        shadows.push_back(std::move(shadow));
    }
    double t = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpuSeconds = std::min(result.cpuSeconds, threadCpuSeconds() - cpuStart);
    if (t < result.seconds)
        for (int i = 0; i < 3; ++i) result.phases[i] = phases[i];
    result.seconds = std::min(result.seconds, t);
    result.faces = result.paired = result.groups = 0;
    for (const auto& s : shadows) {
        result.faces += static_cast<long long>(s->faces.size());
        result.groups += static_cast<long long>(s->groups.size());
        for (const BagShadowEdge& e : s->edges()) result.paired += e.neighbour ? 1 : 0;
    }
    return {{t, phases[0], phases[1], phases[2]}};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

}  // namespace

int main() {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    // All three models exist before any run, and the sizes take turns run by run, so that
    // a change in the machine's load falls on every size alike; each size keeps its best.
    const Model models[3] = {buildModel(kRing), buildModel(kRing / 2), buildModel(kRing / 4)};
    Result results[3];
    std::vector<Round> rounds[3];
    for (int run = 0; run < kRuns; ++run)
        for (int size = 0; size < 3; ++size) rounds[size].push_back(measureOnce(models[size], results[size]));
    const Result& full = results[0];
    const Result& half = results[1];
    const Result& quarter = results[2];
    auto print = [](const char* name, const Result& r) {
        std::printf(
            "%-7s %9lld faces %9lld paired edges %4lld groups  %8.4f s (cpu %.4f s)  %6.1f ns/face"
            "  (faces %.4f, pairing %.4f, groups %.4f s)\n",
            name, r.faces, r.paired, r.groups, r.seconds, r.cpuSeconds, 1e9 * r.seconds / static_cast<double>(r.faces),
            r.phases[0], r.phases[1], r.phases[2]);
    };
    print("quarter", quarter);
    print("half", half);
    print("full", full);
    auto ratio = [](const char* what, const Result& big, const Result& small) {
        std::printf(
            "time ratio %s %.3f (cpu %.3f) for a face ratio of %.3f (target: at most the face ratio);"
            " faces %.2f, pairing %.2f, groups %.2f\n",
            what, big.seconds / small.seconds, big.cpuSeconds / small.cpuSeconds,
            static_cast<double>(big.faces) / static_cast<double>(small.faces), big.phases[0] / small.phases[0],
            big.phases[1] / small.phases[1], big.phases[2] / small.phases[2]);
    };
    ratio("full/half", full, half);
    ratio("half/quarter", half, quarter);
    auto roundRatios = [&rounds](const char* what, int big, int small) {
        double m[4];
        for (int i = 0; i < 4; ++i) {
            std::vector<double> r;
            for (int run = 0; run < kRuns; ++run)
                r.push_back(rounds[big][static_cast<std::size_t>(run)].times[i] /
                            rounds[small][static_cast<std::size_t>(run)].times[i]);
            m[i] = median(r);
        }
        std::printf("median of %d rounds' ratios %s %.3f; faces %.2f, pairing %.2f, groups %.2f\n", kRuns, what, m[0],
                    m[1], m[2], m[3]);
    };
    roundRatios("full/half", 0, 1);
    roundRatios("half/quarter", 1, 2);
    std::printf("element sizes: BagPolygon %zu, BagTexturedPolygon %zu, BagTMesh %zu bytes\n", sizeof(BagPolygon),
                sizeof(BagTexturedPolygon), sizeof(BagTMesh));
    return 0;
}
