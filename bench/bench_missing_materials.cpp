// An OBJ import whose faces each name a material the library lacks: every name is noted
// once on the missing-material list, which must stay linear in the number of names. Times
// the whole import of generated OBJ files (one face per missing material) and the noting
// of names alone, at each size and per doubling. Beside it, the import of a file whose
// library holds as many distinct materials, each used by a face run of its own: every name
// is looked up in the library and the model, which must stay linear too.
//
// usage: bench_missing_materials [N...]   (20000 and 40000 by default)
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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
    double present = 1e30;  // the import whose library holds every name
    long created = 0;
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

// An OBJ file of n triangles, each after a "usemtl" of its own name, beside a library that
// holds every one of them.
std::string writePresentFiles(const std::string& dir, long n) {
    const std::string stem = "present_" + std::to_string(n);
    {
        std::ofstream lib(dir + "/" + stem + ".mtl");
        for (long i = 0; i < n; ++i) lib << "newmtl mat_" << i << "\nKd " << double(i % 10) / 10.0 << " 0.5 0.5\n";
    }
    const std::string obj = dir + "/" + stem + ".obj";
    std::ofstream out(obj);
    out << "mtllib " << stem << ".mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng skin\n";
    for (long i = 0; i < n; ++i) out << "usemtl mat_" << i << "\nf 1 2 3\n";
    return obj;
}

// One size's files and names, and the best times so far.
struct Size {
    Figures figures;
    std::string obj;
    BaWFObjFile file;
    std::vector<BtStr> names;
    std::string presentObj;
    BaWFObjFile presentFile;
};

bool prepare(Size& size, const std::string& dir, long n) {
    size.figures.names = n;
    size.obj = writeFiles(dir, n);
    BtMessageList list;
    if (size.file.read(size.obj.c_str(), list)) {  // true reports an error
        BtPrintMessages(list);
        return false;
    }
    size.presentObj = writePresentFiles(dir, n);
    if (size.presentFile.read(size.presentObj.c_str(), list) || size.presentFile.library.count() != n) {
        BtPrintMessages(list);
        return false;
    }
    size.names.reserve(std::size_t(n));
    for (long i = 0; i < n; ++i) size.names.push_back(BtStr(("absent_" + std::to_string(i)).c_str()));
    return true;
}

// One timing of each kind; the best of all rounds counts.
void measureOnce(Size& size) {
    Figures& f = size.figures;
    {
        BaModelData model;
        BaWFResetMissingMaterials();
        auto start = Clock::now();
        BaWFImportGroupsAsBodies(model, size.file, BtStr(), BtStr(), BtStr(), 1.0f, BtStr(), BtStr(), false, false,
                                 false, true);
        f.import = std::min(f.import, since(start));
        BtGlobalMessages.clear();
    }
    {
        BaModelData model;
        BaWFImportTarget target;
        target.model = &model;
        BaWFResetMissingMaterials();
        auto start = Clock::now();
        for (const BtStr& name : size.names) target.materialId(size.file.library, name);
        for (const BtStr& name : size.names) target.materialId(size.file.library, name);  // each noted already
        f.note = std::min(f.note, since(start));
        f.noted = BaWFMissingMaterialNames.count;
    }
    {
        BaModelData model;
        BaWFResetMissingMaterials();
        auto start = Clock::now();
        BaWFImportGroupsAsBodies(model, size.presentFile, BtStr(), BtStr(), BtStr(), 1.0f, BtStr(), BtStr(), false,
                                 false, false, true);
        f.present = std::min(f.present, since(start));
        f.created = model.materials.count;
        BtGlobalMessages.clear();
    }
    BaWFResetMissingMaterials();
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
    // The sizes take turns round after round, so that a busy spell of the machine does not
    // fall on one size alone.
    std::vector<std::unique_ptr<Size>> sizesRun;
    for (long n : sizes) {
        sizesRun.push_back(std::make_unique<Size>());
        if (!prepare(*sizesRun.back(), dir, n)) return 1;
    }
    for (int round = 0; round < 11; ++round)
        for (auto& size : sizesRun) measureOnce(*size);
    std::vector<Figures> all;
    for (auto& size : sizesRun) {
        const Figures& f = size->figures;
        all.push_back(f);
        std::printf("names %7ld   import %8.4f s (%6.3f us per name)   noting alone %8.4f s (%6.3f us per name)%s\n",
                    f.names, f.import, 1e6 * f.import / double(f.names), f.note, 1e6 * f.note / double(f.names),
                    f.noted == f.names ? "" : "   (names noted DIFFER)");
        std::printf("names %7ld   import with every name in the library %8.4f s (%6.3f us per name)%s\n", f.names,
                    f.present, 1e6 * f.present / double(f.names),
                    f.created == f.names ? "" : "   (materials created DIFFER)");
        std::filesystem::remove(size->obj);
        std::filesystem::remove(size->presentObj);
    }
    for (std::size_t i = 1; i < all.size(); ++i) {
        const double scale = double(all[i].names) / double(all[i - 1].names);
        std::printf("%ld -> %ld names (x%.2f): import x%.2f, noting alone x%.2f, import with every name x%.2f\n",
                    all[i - 1].names, all[i].names, scale, all[i].import / all[i - 1].import,
                    all[i].note / all[i - 1].note, all[i].present / all[i - 1].present);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
