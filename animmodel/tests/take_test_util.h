// Helpers of the take-editing tests: small scene models built from (id, parent) pairs,
// mappings of body maps with chosen unlocked transforms, motions from a value function,
// and an animation that owns its model, mapping and motion for the test's duration.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "animmodel/anim.h"
#include "mapping/anim_mapping.h"
#include "mapping/motion.h"
#include "mapping/unlocked_body_map.h"
#include "scene/body.h"
#include "scene/model.h"
#include "toolkit/message_list.h"

namespace taketest {

// DOF indexes: 1 tx, 2 ty, 3 tz, 4 rx, 5 ry, 6 rz.
struct MapSpec {
    int bodyId;
    std::vector<std::pair<int, int>> dofs;  // (dof index, system variable id)
};

// The chain of a freely moving body on variables first .. first + 5: tx ty tz rz ry rx.
inline MapSpec FreeBody(int bodyId, int first) {
    return {bodyId, {{1, first}, {2, first + 1}, {3, first + 2}, {6, first + 3}, {5, first + 4}, {4, first + 5}}};
}

inline std::unique_ptr<BagModel> MakeModel(const std::vector<std::pair<int, int>>& bodies) {
    auto model = std::make_unique<BagModel>();
    model->reset();
    for (auto [id, parent] : bodies) {
        BagBody* b = model->createBody(model->body(parent), id);
        b->bodyName = ("body" + std::to_string(id)).c_str();
    }
    return model;
}

inline std::unique_ptr<BaAnimMapping> MakeMapping(const std::vector<MapSpec>& maps) {
    auto mapping = std::make_unique<BaAnimMapping>(BaMapping());
    for (const MapSpec& spec : maps) {
        auto* map = new BaUnlockedBodyMap();
        map->bodyId = spec.bodyId;
        for (auto [dof, var] : spec.dofs) map->appendTransform(dof, var);
        mapping->adoptBodyMap(map);
    }
    return mapping;
}

// Frames with the given ids and numVars values; value(id, var) gives each (var from 1).
inline std::unique_ptr<BaMotion> MakeMotion(const std::vector<int>& ids, int numVars,
                                            const std::function<float(int, int)>& value) {
    auto motion = std::make_unique<BaMotion>();
    for (int id : ids) {
        BaFrame f(id, numVars);
        for (int v = 1; v <= numVars; ++v) f.data[v - 1].value = value(id, v);
        motion->appendFrame(f);
    }
    motion->numSysVars = numVars;
    return motion;
}

inline std::vector<int> Ids(int first, int last, int step = 1) {
    std::vector<int> ids;
    for (int id = first; id <= last; id += step) ids.push_back(id);
    return ids;
}

inline std::vector<int> IdsOf(const BaMotion& m) {
    std::vector<int> ids;
    for (int i = 0; i < m.numFrames(); ++i) ids.push_back(m.frame(i)->frameId);
    return ids;
}

// One animation with what it plays; the parts outlive the animation.
struct Take {
    std::unique_ptr<BagModel> model;
    std::unique_ptr<BaAnimMapping> mapping;
    std::unique_ptr<BaMotion> motion;
    std::unique_ptr<BagAnim> anim;

    Take(std::unique_ptr<BagModel> m, std::unique_ptr<BaAnimMapping> map, std::unique_ptr<BaMotion> mo)
        : model(std::move(m)), mapping(std::move(map)), motion(std::move(mo)) {
        anim = std::make_unique<BagAnim>();
        if (model) anim->setModel(model.get());
        if (mapping) anim->setMapping(mapping.get());
        if (motion) anim->setMotion(motion.get());
    }
    ~Take() { anim.reset(); }
    BagAnim* operator->() const { return anim.get(); }
    BagBody* body(int id) const { return model->body(id); }
};

// A fresh global message list for every test.
class TakeTest : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

}  // namespace taketest
