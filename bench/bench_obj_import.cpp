// Pouring every face of a large OBJ file into one body through the body geometry builder
// (the read itself excluded), against the time the read takes; with a second file of half
// the size, how the pouring grows.
//
// usage: bench_obj_import LARGE.obj [HALF.obj] [REPEATS]
//   LARGE.obj  the generator's OBJ at scale 1 (bench/gen_large_model.py)
//   HALF.obj   optionally the same at scale 0.5
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/bench_support.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_body_geometry.h"
#include "wavefront/wf_import_material.h"
#include "wavefront/wf_obj_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// Holds the best read and pour times over the repeats; both start at 1e30 so that the first
// repeat's time wins the minimum. The counts come from the last repeat.
struct Times {
    double read = 1e30;
    double pour = 1e30;
    long faces = 0;
    long vertices = 0;
    long polygons = 0;
    bool ok = false;
};

Times measure(const char* path, int repeats) {
    Times t;
    for (int r = 0; r < repeats; ++r) {
        BaWFObjFile file;
        BtMessageList list;
        auto start = Clock::now();
        // A failed read returns at once with pour still at 1e30 and ok false.
        t.ok = !file.read(path, list);  // true reports an error
        t.read = std::min(t.read, since(start));
        if (!t.ok) {
            BtPrintMessages(list);
            return t;
        }
        BaModelData model;
        BaMDModel description;
        // Resets the missing-material list so that every repeat notes the names anew rather than
        // finding them already noted.
        BaWFResetMissingMaterials();
        start = Clock::now();
        {
            BaWFBodyGeometryBuilder builder(BtStr("skin"), description);
            const BaWFElementContext context{&builder, false, 1.0f, nullptr};
            const int n = file.elementCount();
            for (int i = 0; i < n; ++i) {
                const BaWFElementView face = file.elementView(i);
                // Only elements of kind 2 are poured; all other kinds are skipped, but they still
                // count in faces below.
                if (face.kind == 2) BaWFImportFace(model, context, file, face, true, false);
            }
            builder.flush();
        }
        t.pour = std::min(t.pour, since(start));
        // Polygons are summed over every material group of every geometry; vertices are those of
        // the "skin_vertices" set, or 0 if the builder made none.
        t.faces = file.elementCount();
        const BaMDVertices* set = description.findVertices(BtStr("skin_vertices"));
        t.vertices = set ? set->coordinates.count : 0;
        t.polygons = 0;
        for (int g = 0; g < description.geometries.count; ++g)
            for (int k = 0; k < description.geometries.data[g]->numMaterialGroups(); ++k)
                t.polygons += description.geometries.data[g]->materialGroup(k)->polygons.numElements();
        // Clears the global messages so that they do not pile up from one repeat to the next.
        BtGlobalMessages.clear();
    }
    return t;
}

void print(const char* label, const char* path, const Times& t) {
    std::printf("%s: %s\n", label, path);
    std::printf("  read %8.3f s   pour into one body %8.3f s   ratio pour / read %.2f\n", t.read, t.pour,
                t.pour / t.read);
    std::printf("  faces %ld -> polygons %ld, body vertices %ld%s\n", t.faces, t.polygons, t.vertices,
                t.ok ? "" : "  (read FAILED)");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LARGE.obj [HALF.obj] [REPEATS]\n", argv[0]);
        return 2;
    }
    const char* half = argc > 2 ? argv[2] : nullptr;
    // Repeats default to 3 and are never fewer than 1.
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const Times full = measure(argv[1], repeats);
    print("full", argv[1], full);
    if (half) {
        const Times h = measure(half, repeats);
        print("half", half, h);
        // With linear pouring, the pour ratio tracks the face ratio, near 2 for a half-size file;
        // max(1L, ...) keeps a file with no faces from dividing by zero.
        std::printf("  pour time full / half %.2f (faces %.2f x)\n", full.pour / h.pour,
                    double(full.faces) / double(std::max(1L, h.faces)));
    }
    // The exit status depends only on the large file's read.
    return full.ok ? 0 : 1;
}
