// Helpers of the tests that turn model data into a model description: a fixture that
// puts the global list and the weld setting back, and materials added by id and name.
#pragma once

#include <gtest/gtest.h>

#include "modeldata/md_vertex_sets.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"

namespace mdconv {

// Every test starts and ends with an empty global list and welding on.
class WeldingTest : public ::testing::Test {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        BaMDWeldVertices = 1;
    }
    void TearDown() override {
        BtGlobalMessages.clear();
        BaMDWeldVertices = 1;
    }
};

// A material with only its id and name set.
inline void AddMaterial(BaModelData& md, int id, const char* name) {
    BaMaterial m;
    m.id = id;
    m.name = name;
    md.addMaterial(m);
}

}  // namespace mdconv
