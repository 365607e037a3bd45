// The render-rebuild context across the deletion of a body that waits in it: the body leaves
// every live context, the other waiting bodies are still rebuilt once deferral ends.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "scene/model.h"
#include "toolkit/message_list.h"

namespace scene_rebuild_context {

// Two top bodies with a polygon each.
const char kModel[] =
    "Zan Graphic Model File\nv2.00\n"
    "BODY {\n  NAME: left\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
    "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n"
    "BODY {\n  NAME: right\n  ID: 2\n  COORDINATE_SYSTEM {\n    TRANSLATION: 1 0 0\n"
    "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n"
    "MATERIAL {\n  NAME: skin\n  DIFFUSE: 1 0 0\n}\n"
    "VERTICES {\n  NAME: v\n  COORDINATES {\n    0 0 0\n    1 0 0\n    1 1 0\n  }\n}\n"
    "GEOMETRY {\n  BODY: left\n  VERTICES: v\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
    "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n"
    "GEOMETRY {\n  BODY: right\n  VERTICES: v\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
    "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";

// Reads the two-body text into the model with "." as the base path and returns what the read
// returns; the reload row calls it again on a model that already holds both bodies.
bool load(BagModel& model) {
    std::istringstream in(kModel);
    return model.read(in, BtStr("."));
}

TEST(SceneRebuildContext, ABodyDeletedWhileWaitingLeavesEveryContext) {
    // Each row takes body 1 ("left") away by another route; survivors counts what outer still
    // holds, 1 when only body 1 goes and 0 when clear or reload frees both bodies.
    const struct {
        const char* name;
        std::function<void(BagModel&)> remove;
        int survivors;  // waiting bodies still alive afterwards
    } rows[] = {
        {"removeBody", [](BagModel& m) { EXPECT_TRUE(m.removeBody(1)); }, 1},
        {"clear", [](BagModel& m) { m.clear(); }, 0},
        {"reload", [](BagModel& m) { EXPECT_TRUE(load(m)); }, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared per row so that the closing error check sees only this row's messages.
        BtGlobalMessages.clear();
        BagModel model;
        ASSERT_TRUE(load(model));
        BagBody* right = model.body(2);
        BagRenderRebuildContext outer;
        outer.setDeferred(true);
        {
            BagRenderRebuildContext inner;
            inner.setDeferred(true);
            // Body 1 waits in both contexts and body 2 only in outer, hence the counts 2 and 1
            // checked below.
            model.body(1)->refreshGeometry(outer);
            right->refreshGeometry(outer);
            model.body(1)->refreshGeometry(inner);
            ASSERT_EQ(outer.waitingCount(), 2);
            ASSERT_EQ(inner.waitingCount(), 1);
            row.remove(model);
            EXPECT_EQ(inner.waitingCount(), 0);
            EXPECT_EQ(outer.waitingCount(), row.survivors);
            // Inner ends its deferral before it leaves scope, with nothing left waiting in it.
            inner.setDeferred(false);
        }
        // Under valgrind: no freed body is rebuilt.
        outer.setDeferred(false);
        EXPECT_EQ(outer.waitingCount(), 0);
        // Runs only for the removeBody row, the one where body 2 is still in the model.
        if (row.survivors) {
            EXPECT_GT(model.body(2)->renderElementCount, 0);
        }
        EXPECT_FALSE(BtHasError(BtGlobalMessages));
    }
}

}  // namespace scene_rebuild_context
