// A scene body built from a model description of a grid of triangles, at about a million
// and half a million vertices in one run: the build with its index checks and shared
// vertices, the commit and effect list, normals, classification with batches, grouping by
// material and the weld. Target: every phase linear, so doubling the grid at most doubles
// its time. Best of several runs per phase.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "modeldata/md_geometry.h"
#include "modeldata/md_vertices.h"
#include "scene/body.h"
#include "scene/material.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 3;

struct Grid {
    BaMDVertices set;
    BtDoubleLinkedList groups;
    std::vector<std::unique_ptr<BaMDMaterialGroup>> owned;
    BtDArray<BaTextureCoords> coords;

    // side × side vertices with flex weights on every tenth; two triangles per cell, the
    // cells alternating between four materials row by row.
    explicit Grid(int side) {
        set.coordinates.setCount(side * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                set.coordinates.data[y * side + x] = BtPoint(static_cast<float>(x), static_cast<float>(y), 0);
        BaMDFlexVEffects flex;
        flex.body = "parent";
        for (int i = 0; i < side * side; i += 10) flex.weights.append(BaMDFlexVEffects::Weight{0.5f, i + 1});
        set.effects.addFlex(flex);
        static const char* const names[4] = {"a", "b", "c", "d"};
        for (const char* name : names) {
            owned.push_back(std::make_unique<BaMDMaterialGroup>());
            owned.back()->material = name;
            groups.append(owned.back().get());
        }
        for (int y = 0; y + 1 < side; ++y) {
            BaMDMaterialGroup& g = *owned[static_cast<std::size_t>(y % 4)];
            for (int x = 0; x + 1 < side; ++x) {
                const int a = y * side + x + 1, b = a + 1, c = a + side, d = c + 1;
                const int t1[3] = {a, b, d}, t2[3] = {a, d, c};
                g.polygons.append(t1, 3);
                g.polygons.append(t2, 3);
            }
        }
    }
};

struct Figures {
    double build = 1e30, commit = 1e30, normals = 1e30, classify = 1e30, group = 1e30, weld = 1e30;
};

Figures measure(int side) {
    Grid grid(side);
    BagMaterial materials[4];
    BtArray<BagMaterial*> list;
    const char* names[4] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i) {
        materials[i].name = names[i];
        list.append(&materials[i]);
    }
    Figures f;
    for (int run = 0; run < kRuns; ++run) {
        BagBody parent, body;
        parent.bodyName = "parent";
        body.parentBody = &parent;
        auto t = Clock::now();
        body.buildFromDescription(grid.groups, &grid.set, grid.coords, {}, list, {});
        f.build = std::min(f.build, since(t));
        t = Clock::now();
        body.commitVertexSet();
        f.commit = std::min(f.commit, since(t));
        t = Clock::now();
        body.recomputeNormals();
        f.normals = std::min(f.normals, since(t));
        t = Clock::now();
        body.classifyElements();
        f.classify = std::min(f.classify, since(t));
        t = Clock::now();
        BagRenderRebuildContext context;
        body.groupElementsByMaterial(context);
        f.group = std::min(f.group, since(t));
        t = Clock::now();
        body.weldCoincidentVertices();
        f.weld = std::min(f.weld, since(t));
    }
    return f;
}

}  // namespace

int main() {
    const int sides[2] = {707, 1000};
    Figures f[2];
    for (int i = 0; i < 2; ++i) f[i] = measure(sides[i]);
    std::printf("%-10s %14s %14s %8s\n", "phase", "0.5M vertices", "1M vertices", "ratio");
    auto row = [&](const char* name, double Figures::*field) {
        std::printf("%-10s %12.3f s %12.3f s %8.2f\n", name, f[0].*field, f[1].*field, f[1].*field / f[0].*field);
    };
    row("build", &Figures::build);
    row("commit", &Figures::commit);
    row("normals", &Figures::normals);
    row("classify", &Figures::classify);
    row("group", &Figures::group);
    row("weld", &Figures::weld);
    return 0;
}
