// The 60-body model of the pose benchmarks: bodies 1..8 a chain, the rest hanging off bodies
// 1..7, every body a complete chain tx ty tz rz ry rx; the root child and every tenth body have
// unlocked translations, every fifth body turns about x through a combination of two
// variables. The motion holds random values. Each body is handed to addBody (id, parent id,
// name, base), so that the same bodies can be built as model data or as a scene model.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "mapping/body_global_table.h"
#include "mapping/mapping.h"
#include "mapping/motion.h"
#include "toolkit/matrix.h"

constexpr int kPoseBenchBodies = 60;

template <class AddBody>
void BuildPoseBenchModel(int frames, BaMapping& mapping, BaMotion& motion, AddBody addBody) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> offset(-2.0f, 2.0f);
    int nextVar = 1;
    for (int id = 1; id <= kPoseBenchBodies; ++id) {
        int parent = id <= 8 ? id - 1 : 1 + id % 7;
        BtCoordSystem base;
        base.setDiagonal(1.0f);
        base.setOrigin(BtPoint(offset(rng), offset(rng), offset(rng)));
        addBody(id, parent, "body" + std::to_string(id), base);

        auto* map = new BaUnlockedBodyMap();
        map->bodyId = id;
        bool moves = id == 1 || id % 10 == 0;
        for (int dof = 1; dof <= 3; ++dof) map->appendTransform(dof, moves ? nextVar++ : 0);
        map->appendTransform(6, nextVar++);
        map->appendTransform(5, nextVar++);
        if (id % 5 == 0) {
            BtDArray<int> ids;
            ids.append(nextVar++);
            ids.append(nextVar++);
            BtDArray<float> coefficients;
            coefficients.append(0.5f);
            coefficients.append(0.25f);
            map->appendCombTransform(4, ids, coefficients, 0.1f);
        } else {
            map->appendTransform(4, nextVar++);
        }
        mapping.adoptBodyMap(map);
    }
    int numVars = nextVar - 1;
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int f = 1; f <= frames; ++f) {
        auto* frame = new BaFrame(f, numVars);
        for (int v = 0; v < numVars; ++v) frame->data[v].value = value(rng);
        motion.adoptFrame(frame);
    }
    motion.numSysVars = numVars;
}

// One scene at a time, made for a motion of that many frames: a long motion takes a few
// hundred megabytes, so the previous scene goes first.
template <class Scene>
Scene& PoseBenchSceneOf(int frames) {
    static std::unique_ptr<Scene> scene;
    if (!scene || scene->numFrames != frames) {
        scene.reset();
        scene = std::make_unique<Scene>(frames);
    }
    return *scene;
}

// The measured loop of the table benchmarks: the whole tree below root posed through the
// table at every frame of the motion.
inline void PoseBenchTableAllFrames(BaBodyGlobalTable& table, const BaBody* root, const BaMapping& mapping,
                                    const BaMotion& motion, int numFrames) {
    for (int f = 0; f < numFrames; ++f) {
        table.reset(kPoseBenchBodies + 1);
        table.addPosedTree(root, mapping.bodyMapIndex, *motion.frame(f));
        benchmark::DoNotOptimize(table.coordSystems.data);
    }
}
