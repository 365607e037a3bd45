// The 60-body character of the pose-math benchmarks, shared by every benchmark that poses
// it: bodies 1..8 a chain, the rest hanging off bodies 1..7, each placed at a random offset
// from its parent, every body a complete chain tx ty tz rz ry rx; the root child and every
// tenth body have unlocked translations, every fifth body turns about x through a
// combination of two variables.
#pragma once

#include <random>

#include "mapping/motion.h"
#include "mapping/unlocked_body_map.h"
#include "toolkit/array.h"
#include "toolkit/point.h"

constexpr int kPoseRigBodies = 60;

// Calls add(id, parent id, offset from the parent, body map) for bodies 1..60 in order and
// returns the number of system variables the maps use. The maps are new; add owns them.
// The offsets are drawn from rng (seeded 11 by the benchmarks).
template <class Add>
int BuildPoseRig(std::mt19937& rng, Add add) {
    std::uniform_real_distribution<float> offset(-2.0f, 2.0f);
    int nextVar = 1;
    for (int id = 1; id <= kPoseRigBodies; ++id) {
        int parent = id <= 8 ? id - 1 : 1 + id % 7;
        BtPoint origin(offset(rng), offset(rng), offset(rng));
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
        add(id, parent, origin, map);
    }
    return nextVar - 1;
}

// Appends frames 1..frames of numVars values drawn evenly from -1..1.
inline void FillPoseRigMotion(BaMotion& motion, int frames, int numVars, std::mt19937& rng) {
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int f = 1; f <= frames; ++f) {
        auto* frame = new BaFrame(f, numVars);
        for (int v = 0; v < numVars; ++v) frame->data[v].value = value(rng);
        motion.adoptFrame(frame);
    }
    motion.numSysVars = numVars;
}
