// Reading Wavefront OBJ files with the document reader against a common header-only OBJ
// parser (triangulation off): time of each, their ratio and the peak memory each adds,
// measured in a child process per read.
//
// usage: bench_obj_read OGRE.obj LARGE.obj [HALF.obj] [REPEATS]
//   OGRE.obj   the ogre test mesh (62 194 vertices, 124 008 faces are checked)
//   LARGE.obj  the generator's OBJ at scale 1 (bench/gen_large_model.py)
//   HALF.obj   optionally the same at scale 0.5, to show how time grows with size
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/message_list.h"
#include "wavefront/wf_obj.h"

namespace {

struct Outcome {
    double seconds = 0.0;
    long vertices = 0;
    long faces = 0;
    bool ok = false;
};

Outcome readOurs(const char* path) {
    Outcome o;
    BaWFObj doc;
    BtMessageList list;
    const auto start = std::chrono::steady_clock::now();
    o.ok = doc.readFile(path, list);
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.vertices = doc.vertexCount();
    o.faces = doc.elementCount();
    if (!o.ok) BtPrintMessages(list);
    return o;
}

Outcome readTiny(const char* path) {
    Outcome o;
    tinyobj::ObjReaderConfig config;
    config.triangulate = false;
    config.vertex_color = false;
    tinyobj::ObjReader reader;
    const auto start = std::chrono::steady_clock::now();
    o.ok = reader.ParseFromFile(path, config);
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.vertices = long(reader.GetAttrib().vertices.size() / 3);
    for (const tinyobj::shape_t& shape : reader.GetShapes()) o.faces += long(shape.mesh.num_face_vertices.size());
    return o;
}

// Runs one read in a child; its peak resident size (kB) comes back through wait4.
Outcome inChild(Outcome (*read)(const char*), const char* path, long* peakKb) {
    int fds[2];
    Outcome o;
    if (pipe(fds) != 0) return o;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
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

double fileMb(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 ? double(st.st_size) / (1024.0 * 1024.0) : 0.0;
}

struct Row {
    double ours, tiny;
};

Row measure(const char* label, const char* path, int repeats, long baseKb) {
    double best[2] = {1e30, 1e30};
    long peak[2] = {0, 0};
    Outcome last[2];
    for (int r = 0; r < repeats; ++r) {
        for (int k = 0; k < 2; ++k) {
            long kb = 0;
            last[k] = inChild(k == 0 ? readOurs : readTiny, path, &kb);
            best[k] = std::min(best[k], last[k].seconds);
            peak[k] = std::max(peak[k], kb);
        }
    }
    const double mb = fileMb(path);
    std::printf("%s: %s (%.1f MB)\n", label, path, mb);
    for (int k = 0; k < 2; ++k) {
        const double added = double(peak[k] - baseKb) / 1024.0;
        std::printf("  %-10s %s %8.3f s  vertices %ld faces %ld  memory added %.1f MB (%.2f x file)\n",
                    k == 0 ? "varnel" : "tinyobj", last[k].ok ? "ok    " : "FAILED", best[k], last[k].vertices,
                    last[k].faces, added, mb > 0 ? added / mb : 0.0);
    }
    std::printf("  time ratio varnel / tinyobj %.2f\n", best[0] / best[1]);
    return Row{best[0], best[1]};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OGRE.obj LARGE.obj [HALF.obj] [REPEATS]\n", argv[0]);
        return 2;
    }
    const char* half = argc > 3 ? argv[3] : nullptr;
    const int repeats = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    long baseKb = 0;
    inChild(nullptr, nullptr, &baseKb);

    Outcome ogre;
    {
        long kb;
        ogre = inChild(readOurs, argv[1], &kb);
    }
    const bool ogreOk = ogre.ok && ogre.vertices == 62194 && ogre.faces == 124008;
    std::printf("ogre check: %ld vertices, %ld faces: %s\n", ogre.vertices, ogre.faces, ogreOk ? "ok" : "MISMATCH");
    measure("ogre", argv[1], repeats, baseKb);
    const Row large = measure("large", argv[2], repeats, baseKb);
    if (half) {
        const Row h = measure("half", half, repeats, baseKb);
        std::printf("growth: size x%.2f, varnel time x%.2f, tinyobj time x%.2f\n", fileMb(argv[2]) / fileMb(half),
                    large.ours / h.ours, large.tiny / h.tiny);
    }
    return ogreOk ? 0 : 1;
}
