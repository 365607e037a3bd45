// The pose benchmarks' model built twice from the same bodies: as model data (for the pose
// math) and as a scene model (for animated models), with its mapping, the mapping as posing
// code receives it, and the motion.
#pragma once

#include <memory>
#include <string>

#include "bench/pose_bench_model.h"
#include "mapping/anim_mapping.h"
#include "modeldata/model_data.h"
#include "scene/model.h"

struct PoseBenchScene {
    BaModelData data;
    BagModel model;
    BaMapping mapping;
    std::unique_ptr<BaAnimMapping> animMapping;
    BaMotion motion;
    int numFrames;

    explicit PoseBenchScene(int frames) : numFrames(frames) {
        data.addRootBody();
        model.reset();
        BuildPoseBenchModel(frames, mapping, motion,
                            [this](int id, int parent, const std::string& name, const BtCoordSystem& base) {
                                data.addBody(id, parent, name.c_str(), base);
                                BagBody* b = model.createBody(model.body(parent), id);
                                b->bodyName = name.c_str();
                                b->base = base;
                            });
        mapping.numSysVars = motion.numSysVars;
        animMapping = std::make_unique<BaAnimMapping>(mapping);
    }
};
