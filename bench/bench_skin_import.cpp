// Importing a large OBJ skin into a model of many bodies (BaWFImportSkin, the read
// included): the file split into many groups against the same file in one group and against
// the read alone; a small skin into a model already holding the large one; and how the
// import grows with the file.
//
// usage: bench_skin_import GROUPED.obj ONEGROUP.obj [HALF.obj] [REPEATS]
//   GROUPED.obj   gen_large_model.py OUT.mdl GROUPED.obj 1 --groups 1000
//   ONEGROUP.obj  gen_large_model.py OUT.mdl ONEGROUP.obj 1 --groups 1
//   HALF.obj      optionally gen_large_model.py OUT.mdl HALF.obj 0.5 --groups 1000
// The model has 1000 bodies named part0000 ... part0999 below the root (in a chain of ten
// levels, so that frames are not all the identity). A 100-face skin is written beside
// GROUPED.obj's directory in $TMPDIR.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "toolkit/file_replace.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_groups_to_bodies.h"
#include "wavefront/wf_obj_file.h"
#include "wavefront/wf_skin_import.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBodies = 1000;

void buildModel(BaModelData& model) {
    model.addRootBody();
    for (int i = 0; i < kBodies; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "part%04d", i);
        BtCoordSystem frame = BtCoordSystem::identity;
        frame.setOrigin(BtPoint(0.01f * float(i % 7), 0.02f, 0.0f));
        // Every hundredth body starts a new level; the others hang below the level's head.
        const int parent = i < 100 ? 0 : (i / 100 - 1) * 100 + 1;
        model.addBody(i + 1, parent, name, frame);
    }
}

BaSkinFileParams params(const char* path) {
    BaSkinFileParams p;
    p.path = path;
    return p;
}

double timeRead(const char* path, int repeats) {
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        BaWFObjFile file;
        BtMessageList list;
        const auto start = Clock::now();
        if (file.read(path, list)) {  // true reports an error
            BtPrintMessages(list);
            std::exit(1);
        }
        best = std::min(best, since(start));
    }
    return best;
}

struct Import {
    double seconds = 1e30;
    std::size_t polygons = 0;
};

Import timeImport(const char* path, int repeats) {
    Import result;
    for (int r = 0; r < repeats; ++r) {
        BaModelData model;
        buildModel(model);
        const auto start = Clock::now();
        BaWFImportSkin(model, params(path), nullptr, true, false, false);
        result.seconds = std::min(result.seconds, since(start));
        result.polygons = model.polygons.size();
        if (BtGlobalMessages.hasMessages()) BtPrintMessages(BtGlobalMessages);
        model.clear();
        // The last model's millions of small blocks are merged here, not inside the next
        // timed import.
        malloc_trim(0);
    }
    return result;
}

// The same import in its steps, through the public pieces: read, groups into a scratch
// description, the description's new geometry into the model, localization.
void phases(const char* path) {
    BaModelData model;
    buildModel(model);
    BaWFObjFile file;
    BtMessageList list;
    auto start = Clock::now();
    file.read(path, list);
    const double read = since(start);
    BaMDModel description;
    start = Clock::now();
    BaWFImportGroupsAsBodies(model, description, file, BtStr(), BtStr(""), BtStr(""), 1.0f, BtStr(""), BtStr(""), false,
                             true, false, false);
    const double groups = since(start);
    start = Clock::now();
    description.convertGeometryTo(model, true);
    const double convert = since(start);
    start = Clock::now();
    model.localizeGeometry();
    const double localize = since(start);
    std::printf("  steps: read %.3f s, groups into the description %.3f s, into model data %.3f s, localize %.3f s\n",
                read, groups, convert, localize);
    BtGlobalMessages.clear();
}

std::string writeSmallSkin() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_skin_import_small.obj";
    BtFileReplacer out;
    if (!out.open(path.c_str())) std::exit(1);
    for (int i = 0; i <= 101; ++i) out.stream() << "v " << i << " " << (i % 2) << " 0\n";
    out.stream() << "g part0000\n";
    for (int i = 1; i <= 100; ++i) out.stream() << "f " << i << " " << i + 1 << " " << i + 2 << "\n";
    if (!out.commit()) std::exit(1);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s GROUPED.obj ONEGROUP.obj [HALF.obj] [REPEATS]\n", argv[0]);
        return 2;
    }
    const char* grouped = argv[1];
    const char* single = argv[2];
    const char* half = argc > 3 ? argv[3] : nullptr;
    const int repeats = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;

    const double read = timeRead(grouped, repeats);
    const Import many = timeImport(grouped, repeats);
    const Import one = timeImport(single, repeats);
    std::printf("read %s alone                 %8.3f s\n", grouped, read);
    std::printf("import, %d groups into %d bodies %8.3f s  (%zu polygons)\n", kBodies, kBodies, many.seconds,
                many.polygons);
    std::printf("import, one group                    %8.3f s  (%zu polygons)\n", one.seconds, one.polygons);
    std::printf("  many groups / one group  %.2f   (target at most 1.25)\n", many.seconds / one.seconds);
    std::printf("  many groups / read alone %.2f   (target at most 3)\n", many.seconds / read);
    phases(grouped);

    // A small skin into the model that holds the large one already.
    {
        const std::string small = writeSmallSkin();
        double best = 1e30;
        for (int r = 0; r < repeats; ++r) {
            BaModelData model;
            buildModel(model);
            BaWFImportSkin(model, params(grouped), nullptr, true, false, false);
            const auto start = Clock::now();
            BaWFImportSkin(model, params(small.c_str()), nullptr, true, false, false);
            best = std::min(best, since(start));
            BtGlobalMessages.clear();
            model.clear();
            malloc_trim(0);
        }
        std::printf(
            "100-face skin into the dressed model %8.3f s  = %.2f %% of the large import (target at most 5 %%)\n", best,
            100.0 * best / many.seconds);
        std::remove(small.c_str());
    }

    if (half) {
        const Import h = timeImport(half, repeats);
        std::printf("import of the half file              %8.3f s  (%zu polygons)\n", h.seconds, h.polygons);
        std::printf("  full / half %.2f   (target at most 2)\n", many.seconds / h.seconds);
    }
    return 0;
}
