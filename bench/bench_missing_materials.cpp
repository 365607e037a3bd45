// An OBJ import whose faces each name a material the library lacks: every name is noted
// once on the missing-material list, which must stay linear in the number of names. Times
// the whole import of generated OBJ files (one face per missing material) and the noting
// of names alone, at each size and per doubling.
//
// usage: bench_missing_materials [N...]   (20000 and 40000 by default)
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"
#include "toolkit/system.h"
#include "wavefront/wf_groups_to_bodies.h"
#include "wavefront/wf_import_material.h"
#include "wavefront/wf_obj_file.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    long names = 0;
    double import = 1e30;  // the faces poured into bodies, materials looked up
    double note = 1e30;    // the names looked up alone
    long noted = 0;
};

// An OBJ file of n triangles, each after a "usemtl" of its own name, beside a library
// holding one other material.
std::string writeFiles(const std::string& dir, long n) {
    std::ofstream(dir + "/lib.mtl") << "newmtl present\nKd 1 0 0\n";
    const std::string obj = dir + "/missing_" + std::to_string(n) + ".obj";
    std::ofstream out(obj);
    out << "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng skin\n";
    for (long i = 0; i < n; ++i) out << "usemtl absent_" << i << "\nf 1 2 3\n";
    return obj;
}

Figures measure(const std::string& dir, long n, int repeats) {
    Figures f;
    f.names = n;
    const std::string obj = writeFiles(dir, n);
    BaWFObjFile file;
    BtMessageList list;
    if (!file.read(obj.c_str(), list)) {
        BtPrintMessages(list);
        return f;
    }
    for (int r = 0; r < repeats; ++r) {
        BaModelData model;
        BaWFResetMissingMaterials();
        auto start = Clock::now();
        BaWFImportGroupsAsBodies(model, file, BtStr(), BtStr(), BtStr(), 1.0f, BtStr(), BtStr(), false, false, false,
                                 true);
        f.import = std::min(f.import, since(start));
        BtGlobalMessages.clear();
    }
    std::vector<BtStr> names;
    names.reserve(std::size_t(n));
    for (long i = 0; i < n; ++i) names.push_back(BtStr(("absent_" + std::to_string(i)).c_str()));
    for (int r = 0; r < repeats; ++r) {
        BaModelData model;
        BaWFImportTarget target;
        target.model = &model;
        BaWFResetMissingMaterials();
        auto start = Clock::now();
        for (const BtStr& name : names) target.materialId(file.library, name);
        for (const BtStr& name : names) target.materialId(file.library, name);  // each noted already
        f.note = std::min(f.note, since(start));
        f.noted = BaWFMissingMaterialNames.count;
    }
    BaWFResetMissingMaterials();
    std::filesystem::remove(obj);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::max(1L, std::atol(argv[i])));
    if (sizes.empty()) sizes = {20000, 40000};
    // The heap as varnel's entry sets it up: freed memory stays in the process, so that the
    // figures show the work, not the system faulting fresh pages in again and again.
    BtKeepLargeBlocksInHeap();
    char tmpl[] = "/tmp/bench_missing_materials.XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) {
        std::perror("mkdtemp");
        return 1;
    }
    std::vector<Figures> all;
    for (long n : sizes) {
        const Figures f = measure(dir, n, 11);
        all.push_back(f);
        std::printf("names %7ld   import %8.4f s (%6.3f us per name)   noting alone %8.4f s (%6.3f us per name)%s\n",
                    f.names, f.import, 1e6 * f.import / double(f.names), f.note, 1e6 * f.note / double(f.names),
                    f.noted == f.names ? "" : "   (names noted DIFFER)");
    }
    for (std::size_t i = 1; i < all.size(); ++i) {
        const double scale = double(all[i].names) / double(all[i - 1].names);
        std::printf("%ld -> %ld names (x%.2f): import x%.2f, noting alone x%.2f\n", all[i - 1].names, all[i].names,
                    scale, all[i].import / all[i - 1].import, all[i].note / all[i - 1].note);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
