// The rigging utilities on the large generated model with seams, at two sizes: seam skin
// weights, their spreading, local and posed global geometry, dominant bodies and merging.
// Each must grow no faster than n log n: the time per vertex of the larger model should
// stay within 1.25 times that of the smaller.
//
// usage: bench_rigging SMALL.mdl LARGE.mdl [REPEATS]
//   both written by `bench/gen_large_model.py --seams` (scales 0.5 and 1); see
//   bench/run_rigging.sh.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "mapping/frame.h"
#include "mapping/globalize_geometry.h"
#include "mapping/mapping.h"
#include "modeldata/flex_coincident.h"
#include "modeldata/model_data.h"
#include "toolkit/linked_list.h"
#include "toolkit/message_list.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figure {
    const char* name;
    double seconds[2];
};

// The fastest of `repeats` runs of `run`, each on a state `prepare` made untimed.
double best(int repeats, const std::function<void()>& prepare, const std::function<void()>& run) {
    double bestSeconds = 1e30;
    for (int r = 0; r < repeats; ++r) {
        prepare();
        const auto start = Clock::now();
        run();
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        if (s < bestSeconds) bestSeconds = s;
        BtGlobalMessages.clear();
    }
    return bestSeconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_rigging SMALL.mdl LARGE.mdl [REPEATS]\n");
        return 1;
    }
    const int repeats = argc > 3 ? std::atoi(argv[3]) : 3;
    std::vector<Figure> figures = {{"BaFlexCoincidentVertices", {}},
                                   {"spreadFlexWeights", {}},
                                   {"localizeGeometry + BaGlobalizeGeometry posed", {}},
                                   {"assignPolygonsToDominantBodies", {}},
                                   {"includeModel", {}}};
    int vertices[2] = {0, 0};
    for (int m = 0; m < 2; ++m) {
        BaModelData base;
        if (!base.load(argv[1 + m])) {
            std::fprintf(stderr, "cannot load %s\n", argv[1 + m]);
            return 1;
        }
        BtGlobalMessages.clear();
        vertices[m] = base.numVertices();

        // Every body turned about three axes at one frame.
        BaMapping mapping;
        int vars = 0;
        for (int id = 1; id < base.bodies.count; ++id) {
            if (!base.bodies.data[id]) continue;
            auto* map = new BaUnlockedBodyMap();
            map->bodyId = id;
            for (int dof = 4; dof <= 6; ++dof) map->appendTransform(dof, ++vars);
            mapping.adoptBodyMap(map);
        }
        mapping.countSysVars();
        BaFrame frame(1, vars);
        for (int i = 0; i < vars; ++i) frame.data[i].value = 0.01f * static_cast<float>(i % 17);

        BtDoubleLinkedList all;
        BaModelData work;
        BaModelData flexed(base);
        BaFlexCoincidentVertices(flexed, *flexed.bodies.data[0], all, 0.001f);
        BtGlobalMessages.clear();

        figures[0].seconds[m] = best(
            repeats, [&] { work = base; }, [&] { BaFlexCoincidentVertices(work, *work.bodies.data[0], all, 0.001f); });
        figures[1].seconds[m] = best(
            repeats, [&] { work = flexed; }, [&] { work.spreadFlexWeights(all, 0.001f); });
        figures[2].seconds[m] = best(
            repeats, [&] { work = flexed; },
            [&] {
                work.localizeGeometry();
                BaGlobalizeGeometry(work, &mapping, &frame);
            });
        figures[3].seconds[m] = best(
            repeats, [&] { work = flexed; }, [&] { work.assignPolygonsToDominantBodies(); });
        figures[4].seconds[m] = best(
            repeats, [&] { work = base; }, [&] { work.includeModel(base, 100, "_b"); });
    }
    std::printf("%-46s %12s %12s %12s %12s %7s\n", "operation", "small ms", "large ms", "small ns/v", "large ns/v",
                "ratio");
    // Element vertices: each triangle holds its own three (a million mesh vertices at scale 1
    // are six million here).
    std::printf("%-46s %12d %12d\n", "element vertices", vertices[0], vertices[1]);
    for (const Figure& f : figures) {
        const double a = f.seconds[0] * 1e9 / vertices[0];
        const double b = f.seconds[1] * 1e9 / vertices[1];
        std::printf("%-46s %12.1f %12.1f %12.1f %12.1f %7.2f\n", f.name, f.seconds[0] * 1e3, f.seconds[1] * 1e3, a, b,
                    b / a);
    }
    return 0;
}
