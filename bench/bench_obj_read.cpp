// Reading Wavefront OBJ files with the document reader against the peer parsers in one run
// (fast_obj, rapidobj on one core and on four, tinyobjloader with triangulation off), and
// the model description of the same mesh beside them. Every read runs in a child process
// of its own, pinned to its cores, so that its peak memory is its own; the readers take
// turns round by round and the medians of the rounds are printed with their spread.
//
// usage: bench_obj_read [--rounds N] [--core C] [--cores4 A-B] LARGE.obj HALF.obj [LARGE.mdl HALF.mdl]
//   LARGE.obj/.mdl  the generator's files at scale 1 (bench/gen_large_model.py)
//   HALF.obj/.mdl   the same at scale 0.5, to show how time grows with size
// The peers' headers come from the folder given to CMake as VARNEL_PEERS_DIR; without them
// only varnel's readers and tinyobjloader are timed.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

#ifdef VARNEL_HAVE_PEERS
#define FAST_OBJ_IMPLEMENTATION
#include "fast_obj/fast_obj.h"
#include "rapidobj/rapidobj.hpp"
#endif

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "toolkit/comp_stream.h"
#include "toolkit/file.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_obj.h"

namespace {

struct Outcome {
    double seconds = 0.0;
    long vertices = 0;
    long faces = 0;
    bool ok = false;
};

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Outcome readVarnel(const char* path) {
    Outcome o;
    BaWFObj doc;
    BtMessageList list;
    const auto start = Clock::now();
    o.ok = doc.readFile(path, list);
    o.seconds = since(start);
    o.vertices = doc.vertexCount();
    o.faces = doc.elementCount();
    if (!o.ok) BtPrintMessages(list);
    return o;
}

Outcome readDescription(const char* path) {
    Outcome o;
    auto* description = new BaMDModel();  // left to the child's exit
    const auto start = Clock::now();
    BtCompIFStream in;
    in.open(path, BtGlobalMessages);
    o.ok = in && description->readWithHeader(in, BtFileDirName(path), true);
    o.seconds = since(start);
    for (int i = 0; i < description->vertexSets.count; ++i)
        if (description->vertexSets.data[i]) o.vertices += description->vertexSets.data[i]->coordinates.count;
    for (int i = 0; i < description->geometries.count; ++i) {
        const BaMDGeometry* g = description->geometries.data[i];
        for (int k = 0; g && k < g->numMaterialGroups(); ++k) o.faces += g->materialGroup(k)->polygons.numElements();
    }
    if (!o.ok) BtPrintGlobalMessages();
    return o;
}

Outcome readTiny(const char* path) {
    Outcome o;
    tinyobj::ObjReaderConfig config;
    config.triangulate = false;
    config.vertex_color = false;
    tinyobj::ObjReader reader;
    const auto start = Clock::now();
    o.ok = reader.ParseFromFile(path, config);
    o.seconds = since(start);
    o.vertices = long(reader.GetAttrib().vertices.size() / 3);
    for (const tinyobj::shape_t& shape : reader.GetShapes()) o.faces += long(shape.mesh.num_face_vertices.size());
    return o;
}

#ifdef VARNEL_HAVE_PEERS
Outcome readFastObj(const char* path) {
    Outcome o;
    const auto start = Clock::now();
    fastObjMesh* mesh = fast_obj_read(path);
    o.seconds = since(start);
    o.ok = mesh != nullptr;
    if (mesh) {
        o.vertices = long(mesh->position_count) - 1;  // entry 0 is its dummy
        o.faces = long(mesh->face_count);
    }
    return o;  // freed by the child's exit
}

Outcome readRapid(const char* path) {
    Outcome o;
    const auto start = Clock::now();
    auto* result = new rapidobj::Result(rapidobj::ParseFile(path, rapidobj::MaterialLibrary::Ignore()));
    o.seconds = since(start);
    o.ok = !result->error;
    o.vertices = long(result->attributes.positions.size() / 3);
    for (const auto& shape : result->shapes) o.faces += long(shape.mesh.num_face_vertices.size());
    return o;
}
#endif

struct Reader {
    const char* name;
    Outcome (*read)(const char*);
    bool description;  // reads the .mdl file
    bool fourCores;
};

const Reader kReaders[] = {
    {"varnel", readVarnel, false, false},
#ifdef VARNEL_HAVE_PEERS
    {"fast_obj", readFastObj, false, false},
    {"rapidobj-1", readRapid, false, false},
    {"rapidobj-4", readRapid, false, true},
#endif
    {"tinyobj", readTiny, false, false},
    {"varnel-mdl", readDescription, true, false},
};
constexpr int kReaderCount = int(sizeof kReaders / sizeof kReaders[0]);

void pinTo(int first, int last) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = first; c <= last; ++c) CPU_SET(c, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// One read in a child pinned to [first, last]; its peak resident size (kB) comes back
// through wait4.
Outcome inChild(Outcome (*read)(const char*), const char* path, int first, int last, long* peakKb) {
    int fds[2];
    Outcome o;
    if (pipe(fds) != 0) return o;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        pinTo(first, last);
        Outcome r = read ? read(path) : Outcome{0, 0, 0, true};
        if (write(fds[1], &r, sizeof r) != ssize_t(sizeof r)) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    if (::read(fds[0], &o, sizeof o) != ssize_t(sizeof o)) o.ok = false;
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    *peakKb = usage.ru_maxrss;
    return o;
}

double fileBytes(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 ? double(st.st_size) : 0.0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

struct Figures {
    std::vector<double> seconds;
    long peakKb = 0;
    Outcome last;
};

struct Options {
    int rounds = 7;
    int core = 5;
    int first4 = 4, last4 = 7;
};

// Every reader on its file, round after round, the order turned by one each round.
void measure(const char* label, const char* obj, const char* mdl, const Options& opt, long baseKb,
             std::vector<Figures>& out) {
    out.assign(kReaderCount, Figures{});
    for (int r = 0; r < opt.rounds; ++r) {
        for (int i = 0; i < kReaderCount; ++i) {
            const int k = (i + r) % kReaderCount;
            const Reader& reader = kReaders[k];
            const char* path = reader.description ? mdl : obj;
            if (!path) continue;
            long kb = 0;
            const int first = reader.fourCores ? opt.first4 : opt.core;
            const int last = reader.fourCores ? opt.last4 : opt.core;
            out[k].last = inChild(reader.read, path, first, last, &kb);
            out[k].seconds.push_back(out[k].last.seconds);
            out[k].peakKb = std::max(out[k].peakKb, kb - baseKb);
        }
    }
    std::printf("%s: %s (%.1f MB)%s%s\n", label, obj, fileBytes(obj) / 1e6, mdl ? ", " : "", mdl ? mdl : "");
    std::printf("  %-11s %-6s %9s %9s %9s %7s %9s %9s %8s\n", "reader", "", "median s", "min s", "max s", "GB/s",
                "vertices", "faces", "mem/file");
    for (int k = 0; k < kReaderCount; ++k) {
        const Figures& f = out[k];
        if (f.seconds.empty()) continue;
        const double bytes = fileBytes(kReaders[k].description ? mdl : obj);
        const double m = median(f.seconds);
        std::printf("  %-11s %-6s %9.4f %9.4f %9.4f %7.3f %9ld %9ld %8.2f\n", kReaders[k].name,
                    f.last.ok ? "ok" : "FAILED", m, *std::min_element(f.seconds.begin(), f.seconds.end()),
                    *std::max_element(f.seconds.begin(), f.seconds.end()), bytes / m / 1e9, f.last.vertices,
                    f.last.faces, double(f.peakKb) * 1024.0 / bytes);
    }
    // The ratios of each round (the pair read next to each other) and their median.
    for (int k = 1; k < kReaderCount; ++k) {
        if (out[k].seconds.size() != out[0].seconds.size() || out[k].seconds.empty()) continue;
        std::vector<double> ratios;
        for (std::size_t r = 0; r < out[0].seconds.size(); ++r) ratios.push_back(out[0].seconds[r] / out[k].seconds[r]);
        std::printf("  varnel / %-11s median of round ratios %.3f (min %.3f max %.3f)\n", kReaders[k].name,
                    median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            opt.rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--core") && i + 1 < argc)
            opt.core = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--cores4") && i + 1 < argc && std::sscanf(argv[i + 1], "%d-%d", &opt.first4, &opt.last4) == 2)
            ++i;
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 2 && files.size() != 4) {
        std::fprintf(stderr, "usage: %s [--rounds N] [--core C] [--cores4 A-B] LARGE.obj HALF.obj [LARGE.mdl HALF.mdl]\n",
                     argv[0]);
        return 2;
    }
    const bool withMdl = files.size() == 4;
    long baseKb = 0;
    inChild(nullptr, nullptr, opt.core, opt.core, &baseKb);
    std::printf("rounds %d, one-core reads on core %d, four-core reads on %d-%d\n", opt.rounds, opt.core, opt.first4,
                opt.last4);

    std::vector<Figures> large, half;
    measure("large", files[0], withMdl ? files[2] : nullptr, opt, baseKb, large);
    measure("half", files[1], withMdl ? files[3] : nullptr, opt, baseKb, half);
    std::printf("growth (large / half, medians): size x%.2f\n", fileBytes(files[0]) / fileBytes(files[1]));
    for (int k = 0; k < kReaderCount; ++k) {
        if (large[k].seconds.empty() || half[k].seconds.empty()) continue;
        std::printf("  %-11s time x%.2f\n", kReaders[k].name, median(large[k].seconds) / median(half[k].seconds));
    }
    if (withMdl && !large[0].seconds.empty() && !large[kReaderCount - 1].seconds.empty()) {
        const double objRate = fileBytes(files[0]) / median(large[0].seconds);
        const double mdlRate = fileBytes(files[2]) / median(large[kReaderCount - 1].seconds);
        std::printf("description bytes/s over OBJ bytes/s: %.2f\n", mdlRate / objRate);
    }
    for (int k = 0; k < kReaderCount; ++k)
        if (!large[k].seconds.empty() && !large[k].last.ok) return 1;
    return 0;
}
