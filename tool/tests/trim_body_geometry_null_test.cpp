// TrimBodyGeometry handed no body: nothing is trimmed and nothing is read through it.
#include <gtest/gtest.h>

#include <vector>

#include "scene/model.h"
#include "tool/geometry_operations.h"
#include "tool/tests/operation_run_util.h"
#include "toolkit/message_list.h"

namespace trim_body_geometry_null {

std::vector<int> ElementCounts(const BagModel& model) {
    std::vector<int> counts;
    for (int b = 0; b < model.bodies.count; ++b)
        counts.push_back(model.bodies.data[b] ? model.bodies.data[b]->usedElementCount : -1);
    return counts;
}

TEST(TrimBodyGeometryNullTest, NoBodyTrimsNothing) {
    BtGlobalMessages.clear();
    BagModel model;
    model.editingOnly = true;
    ASSERT_TRUE(model.read(optest::Data("scene_model.mdl").c_str()));
    BtGlobalMessages.clear();
    const std::vector<int> before = ElementCounts(model);
    for (bool recursive : {false, true}) {
        // A box that every vertex lies outside: any body walked would lose its polygons.
        TrimBodyGeometry(model, nullptr, recursive, 1e30f, 2e30f, 1e30f, 2e30f, 1e30f, 2e30f);
        EXPECT_EQ(ElementCounts(model), before) << recursive;
    }
    // The same box from the reference body does trim: the rows above would have seen it.
    TrimBodyGeometry(model, model.body(0), true, 1e30f, 2e30f, 1e30f, 2e30f, 1e30f, 2e30f);
    EXPECT_NE(ElementCounts(model), before);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

}  // namespace trim_body_geometry_null
