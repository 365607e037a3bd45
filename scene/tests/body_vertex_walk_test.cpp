// The vertex walk over a body tree when the visitor edits the tree: a body it removes, the
// one being walked or one still waiting, is left and never read (valgrind shows the freed
// reads the walk used to make), and the walk ends.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "scene/model.h"
#include "toolkit/message_list.h"

namespace scene_vertex_walk {

std::string bodyWithTriangle(const char* name, int id, const char* parent) {
    const std::string n(name);
    return "BODY {\n  NAME: " + n + "\n  ID: " + std::to_string(id) +
           "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: " +
           parent + "\n}\n" + "VERTICES {\n  NAME: " + n + "_v\n  COORDINATES {\n    0 0 " + std::to_string(id) +
           "\n    1 0 0\n    1 1 0\n  }\n}\n" + "GEOMETRY {\n  BODY: " + n + "\n  VERTICES: " + n +
           "_v\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
}

// torso (1) with arm (2) and leg (3) below it, in that order; three vertices each.
bool load(BagModel& model) {
    std::istringstream in(std::string("Zan Graphic Model File\nv2.00\nMATERIAL {\n  NAME: skin\n}\n") +
                          bodyWithTriangle("torso", 1, "GLOBAL") + bodyWithTriangle("arm", 2, "torso") +
                          bodyWithTriangle("leg", 3, "torso"));
    return model.read(in, BtStr("."));
}

struct EditingVisitor {
    std::function<void(int)> edit;  // called with the number of vertices visited so far
    int visited = 0;
    void vertex(BagVertex* v) {
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->tag, BagVertex::kLiveTag);
        ++visited;
        edit(visited);
    }
};

TEST(SceneVertexWalk, AVisitorMayRemoveBodiesOfTheTreeItWalks) {
    const struct {
        const char* name;
        std::function<void(BagModel&, int)> edit;
        int visited;
    } rows[] = {
        // Walk order: torso 1-3, arm 4-6, leg 7-9.
        {"nothing", [](BagModel&, int) {}, 9},
        {"the body being walked", [](BagModel& m, int n) { if (n == 4) { EXPECT_TRUE(m.removeBody(2)); } }, 7},
        {"a body still waiting", [](BagModel& m, int n) { if (n == 4) { EXPECT_TRUE(m.removeBody(3)); } }, 6},
        {"its own geometry", [](BagModel& m, int n) { if (n == 4) m.body(2)->removeAllElements(); }, 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BtGlobalMessages.clear();
        BagModel model;
        ASSERT_TRUE(load(model));
        EditingVisitor visitor;
        visitor.edit = [&](int n) { row.edit(model, n); };
        model.visitVertices(visitor);
        EXPECT_EQ(visitor.visited, row.visited);
        EXPECT_FALSE(BtHasError(BtGlobalMessages));
    }
}

}  // namespace scene_vertex_walk
