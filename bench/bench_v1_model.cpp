// Reading a v1 model file into model data and saving it as a v2.0 description, side by
// side with a common OBJ parser (the system's tinyobjloader header) reading the same mesh
// as OBJ. Generates its inputs: 64 bodies in a binary tree, each a torus of 125 columns
// by 125 * SCALE rows stored as one triangle strip per row (at scale 1: one million
// distinct vertices, two million triangles), a quarter of the vertices of every body
// below the first skin-weighted towards its parent. Each measurement runs in a child
// process, so that its peak memory is its own; the best of REPEATS runs is shown.
//
// usage: bench_v1_model [OUTDIR] [REPEATS] [SCALE...]   (default: bench/out 3 0.1 1)
#define TINYOBJLOADER_IMPLEMENTATION
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiny_obj_loader.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"

namespace {

constexpr int kBodies = 64;
constexpr int kRing = 125;

struct Point {
    double x, y, z;
};

Point torusPoint(int body, int rows, int i, int j) {
    const double big = 1.0, small = 0.3;
    const double ox = (body % 8) * 2.5 - 8.75, oz = (body / 8) * 2.5 - 8.75;
    const double u = 2.0 * M_PI * i / rows, v = 2.0 * M_PI * j / kRing;
    const double r = big + small * std::cos(v);
    // Three decimals, as both files write them, so that both hold the same positions.
    auto round3 = [](double d) { return std::round(d * 1000.0) / 1000.0 + 0.0; };
    return {round3(ox + r * std::cos(u)), round3(small * std::sin(v)), round3(oz + r * std::sin(u))};
}

// Appends numbers with to_chars into one buffer that is flushed in large blocks.
class Writer {
public:
    explicit Writer(const std::string& path) : out(path, std::ios::binary) { buf.reserve(1 << 20); }
    ~Writer() { flush(); }
    Writer& operator<<(const char* s) {
        buf += s;
        return *this;
    }
    Writer& operator<<(int n) {
        char tmp[16];
        buf.append(tmp, std::to_chars(tmp, tmp + sizeof tmp, n).ptr);
        return *this;
    }
    Writer& operator<<(double d) {
        char tmp[32];
        buf.append(tmp, std::to_chars(tmp, tmp + sizeof tmp, d, std::chars_format::fixed, 3).ptr);
        if (buf.size() > (1 << 20) - 256) flush();
        return *this;
    }
    void flush() {
        out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
        buf.clear();
    }
    bool ok() {
        flush();
        out.flush();
        return bool(out);
    }

private:
    std::ofstream out;
    std::string buf;
};

int parentOf(int body) {
    return body / 2;
}  // bodies 1..64; body 1 under the root

bool generate(const std::string& mdl, const std::string& obj, int rows) {
    Writer v1(mdl);
    v1 << "Zan Graphic Model File\nv1.30\n";
    for (int b = 1; b <= kBodies; ++b) {
        v1 << "   X\n body_" << b << "\n " << b << "\n ";
        if (b == 1)
            v1 << "ReferenceSystemZero";
        else
            v1 << "body_" << parentOf(b);
        v1 << "\n " << parentOf(b) << "\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n";
    }
    v1 << "M 1 skin\n2 0.7 0.7 0.7\n3 0.8 0.6 0.5\n0\n";
    for (int b = 1; b <= kBodies; ++b) {
        for (int i = 0; i < rows; ++i) {
            const int i2 = (i + 1) % rows;
            v1 << "T " << b << " 1 " << 2 * (kRing + 1) << "\n";
            for (int j = 0; j <= kRing; ++j) {
                for (int row : {i, i2}) {
                    const Point p = torusPoint(b - 1, rows, row, j % kRing);
                    v1 << "0 " << p.x << " " << p.y << " " << p.z;
                    if (b > 1 && (j % kRing) % 4 == 0) v1 << " 3 0.5 " << parentOf(b);
                    v1 << " -1\n";
                }
            }
        }
    }
    if (!v1.ok()) return false;

    Writer o(obj);
    int base = 0;
    for (int b = 1; b <= kBodies; ++b) {
        o << "g body_" << b << "\n";
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < kRing; ++j) {
                const Point p = torusPoint(b - 1, rows, i, j);
                o << "v " << p.x << " " << p.y << " " << p.z << "\n";
            }
        for (int i = 0; i < rows; ++i) {
            const int i2 = (i + 1) % rows;
            for (int j = 0; j < kRing; ++j) {
                const int j2 = (j + 1) % kRing;
                const int a = base + i * kRing + j + 1, c = base + i2 * kRing + j2 + 1;
                o << "f " << a << " " << base + i * kRing + j2 + 1 << " " << c << "\n";
                o << "f " << a << " " << c << " " << base + i2 * kRing + j + 1 << "\n";
            }
        }
        base += rows * kRing;
    }
    return o.ok();
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What a child reports back through its pipe.
struct Result {
    double seconds[2] = {0, 0};  // v1: read, save; OBJ: read, unused
    long vertices = 0, triangles = 0;
    bool ok = false;
};

// Reads the v1 file; then, unless `out` is empty, converts and saves it as v2.0.
Result runV1(const std::string& mdl, const std::string& out) {
    Result r;
    double t0 = now();
    BaModelData md;
    if (!md.load(mdl.c_str())) return r;
    double t1 = now();
    if (!out.empty()) {
        BaMDModel description;
        description.setFromModelData(md, true);
        if (BtHasGlobalError() || !description.save(out.c_str())) return r;
    }
    double t2 = now();
    r.seconds[0] = t1 - t0;
    r.seconds[1] = t2 - t1;
    r.vertices = md.numVertices();
    for (const BaTMesh* m : md.tMeshes) r.triangles += m->vertices.count - 2;
    r.ok = true;
    return r;
}

Result runObj(const std::string& obj) {
    Result r;
    double t0 = now();
    tinyobj::ObjReaderConfig config;
    config.triangulate = false;
    config.vertex_color = false;
    tinyobj::ObjReader reader;
    if (!reader.ParseFromFile(obj, config)) return r;
    r.seconds[0] = now() - t0;
    r.vertices = static_cast<long>(reader.GetAttrib().vertices.size() / 3);
    for (const tinyobj::shape_t& s : reader.GetShapes())
        r.triangles += static_cast<long>(s.mesh.num_face_vertices.size());
    r.ok = true;
    return r;
}

// Runs `fn` in a child; its result and peak resident memory (kB).
template <class Fn>
bool inChild(Fn fn, Result* result, long* peakKb) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        close(fds[0]);
        Result r = fn();
        ssize_t n = write(fds[1], &r, sizeof r);
        _exit(n == sizeof r ? 0 : 1);
    }
    close(fds[1]);
    ssize_t n = read(fds[0], result, sizeof *result);
    close(fds[0]);
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    *peakKb = usage.ru_maxrss;
    return n == sizeof *result && WIFEXITED(status) && WEXITSTATUS(status) == 0 && result->ok;
}

long fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "bench/out";
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<double> scales;
    for (int a = 3; a < argc; ++a) scales.push_back(std::atof(argv[a]));
    if (scales.empty()) scales = {0.1, 1.0};
    // The whole path, so that it runs from any folder (its own build folder too).
    std::error_code madeDir;
    std::filesystem::create_directories(dir, madeDir);

    double firstTotal = 0, firstVertices = 0;
    for (double scale : scales) {
        const int rows = std::max(3, static_cast<int>(std::lround(125 * scale)));
        const std::string stem = dir + "/v1_rows" + std::to_string(rows);
        const std::string mdl = stem + ".mdl", obj = stem + ".obj", out = stem + "_v2.mdl";
        if (!generate(mdl, obj, rows)) {
            std::fprintf(stderr, "cannot write %s\n", mdl.c_str());
            return 1;
        }
        Result v1best, objbest;
        long v1kb = 0, objkb = 0, readKb = 0;
        for (int r = 0; r < repeats; ++r) {
            Result res;
            long kb = 0;
            if (!inChild([&] { return runV1(mdl, out); }, &res, &kb)) {
                std::fprintf(stderr, "v1 read or v2.0 save failed\n");
                return 1;
            }
            if (r == 0 || res.seconds[0] + res.seconds[1] < v1best.seconds[0] + v1best.seconds[1]) v1best = res;
            v1kb = std::max(v1kb, kb);
            if (!inChild([&] { return runObj(obj); }, &res, &kb)) {
                std::fprintf(stderr, "OBJ read failed\n");
                return 1;
            }
            if (r == 0 || res.seconds[0] < objbest.seconds[0]) objbest = res;
            objkb = std::max(objkb, kb);
        }
        // The peak of the read alone, without the conversion to the description.
        {
            Result res;
            if (!inChild([&] { return runV1(mdl, std::string()); }, &res, &readKb)) {
                std::fprintf(stderr, "v1 read failed\n");
                return 1;
            }
        }
        const double total = v1best.seconds[0] + v1best.seconds[1];
        const long distinct = static_cast<long>(rows) * kRing * kBodies;
        std::printf("scale %g: %ld distinct vertices (%ld strip vertices), %ld triangles\n", scale, distinct,
                    v1best.vertices, v1best.triangles);
        std::printf("  v1 file                 %8.1f MB\n", fileSize(mdl) / 1e6);
        std::printf("  OBJ file                %8.1f MB (%ld vertices, %ld triangles)\n", fileSize(obj) / 1e6,
                    objbest.vertices, objbest.triangles);
        std::printf("  v2.0 file written       %8.1f MB\n", fileSize(out) / 1e6);
        std::printf("  OBJ parser, read        %8.3f s   peak %7.1f MB\n", objbest.seconds[0], objkb / 1024.0);
        std::printf("  v1 read                 %8.3f s   (%.2f x the OBJ parser)\n", v1best.seconds[0],
                    v1best.seconds[0] / objbest.seconds[0]);
        std::printf("  v2.0 conversion + save  %8.3f s\n", v1best.seconds[1]);
        std::printf("  v1 read + v2.0 save     %8.3f s   (%.2f x the OBJ parser)\n", total, total / objbest.seconds[0]);
        std::printf("  peak memory, read       %8.1f MB  (%.2f x the v1 file)\n", readKb / 1024.0,
                    readKb * 1024.0 / fileSize(mdl));
        std::printf("  peak memory, read+save  %8.1f MB  (%.2f x the v1 file)\n", v1kb / 1024.0,
                    v1kb * 1024.0 / fileSize(mdl));
        if (firstTotal == 0) {
            firstTotal = total;
            firstVertices = static_cast<double>(distinct);
        } else {
            std::printf("  time per vertex against scale %g: %.2f\n", scales.front(),
                        (total / distinct) / (firstTotal / firstVertices));
        }
        std::fflush(stdout);
    }
    return 0;
}
