// Loading a large model into the scene model, against reading its description alone.
// Prints the best time in seconds of one of two steps on a model file:
//   scene: BagModel::read (description, materials, bodies, geometry, combined normals,
//          render batches), the load of every editing operation;
//   md:    BaMDModel::read alone.
// Run each step in its own process (bench/run_scene_model_vs_obj.sh does), so that the
// peak memory of the process is that of the step. The step's own memory is printed too:
// the process's peak resident size minus its resident size just before the first load
// (linked libraries and the allocator's start-up take the rest of the process peak).
//
// usage: bench_scene_model_load scene|md FILE.mdl [REPEATS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "modeldata/md_model.h"
#include "scene/model.h"
#include "toolkit/comp_stream.h"
#include "toolkit/file.h"
#include "toolkit/message_list.h"
#include "toolkit/system.h"

namespace {

// A "VmRSS:"-style line of /proc/self/status in KiB; -1 where there is none.
long long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0) return std::atoll(line.c_str() + n);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "scene") != 0 && std::strcmp(argv[1], "md") != 0)) {
        std::fprintf(stderr, "usage: %s scene|md FILE.mdl [REPEATS]\n", argv[0]);
        return 2;
    }
    // The heap as varnel's operations have it, since this is their load.
    BtKeepLargeBlocksInHeap();
    const bool scene = std::strcmp(argv[1], "scene") == 0;
    const char* path = argv[2];
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    double best = 0.0;
    int bodies = 0;
    long long vertices = 0;  // the scene bodies' vertices; the description's coordinates for md
    const long long before = statusKiB("VmRSS:");
    for (int r = 0; r < repeats; ++r) {
        auto start = std::chrono::steady_clock::now();
        bool ok;
        if (scene) {
            // Released outside the timing, as the operations keep the model until they exit.
            auto model = std::make_unique<BagModel>();
            ok = model->read(path);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (r == 0 || s < best) best = s;
            bodies = model->bodyCount;
            vertices = 0;
            for (int i = 0; i < model->bodies.count; ++i)
                if (model->bodies.data[i]) vertices += model->bodies.data[i]->vertices.count;
            if (r + 1 < repeats)
                model.reset();
            else
                model.release();  // the process ends right after: its exit frees it
        } else {
            auto description = std::make_unique<BaMDModel>();
            BtCompIFStream in;
            in.open(path, BtGlobalMessages);
            ok = in && description->readWithHeader(in, BtFileDirName(path), true);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (r == 0 || s < best) best = s;
            bodies = description->bodies.count;
            vertices = 0;
            for (int i = 0; i < description->vertexSets.count; ++i)
                if (description->vertexSets.data[i]) vertices += description->vertexSets.data[i]->coordinates.count;
            if (r + 1 < repeats)
                description.reset();
            else
                description.release();
        }
        if (!ok) {
            BtPrintGlobalMessages();
            return 1;
        }
    }
    const long long peak = statusKiB("VmHWM:");
    std::printf("%s_seconds %.3f bodies %d load_kb %lld vertices %lld\n", argv[1], best, bodies,
                before >= 0 && peak >= 0 ? peak - before : -1LL, vertices);
    return 0;
}
