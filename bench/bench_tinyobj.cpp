// The yardstick of the description round trip: reading a Wavefront OBJ file with a common
// header-only OBJ parser (the system's library header). Prints the time of the read alone,
// in seconds, and what was read.
//
// usage: bench_tinyobj FILE.obj [REPEATS]
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.obj [REPEATS]\n", argv[0]);
        return 2;
    }
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    double best = 0.0;
    std::size_t vertices = 0, triangles = 0;
    for (int r = 0; r < repeats; ++r) {
        tinyobj::ObjReaderConfig config;
        config.triangulate = false;  // the file holds triangles already
        config.vertex_color = false;
        tinyobj::ObjReader reader;
        auto start = std::chrono::steady_clock::now();
        bool ok = reader.ParseFromFile(argv[1], config);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            std::fprintf(stderr, "%s\n", reader.Error().c_str());
            return 1;
        }
        vertices = reader.GetAttrib().vertices.size() / 3;
        triangles = 0;
        for (const tinyobj::shape_t& shape : reader.GetShapes()) triangles += shape.mesh.num_face_vertices.size();
        if (r == 0 || seconds < best) best = seconds;
    }
    std::printf("obj_read_seconds %.3f vertices %zu faces %zu\n", best, vertices, triangles);
    return 0;
}
