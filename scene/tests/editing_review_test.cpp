// Body table edits, body scalings and moves of geometry as a caller chains them: the table,
// the tree, the skin weights and the bones stay consistent and in place.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "animation/body_scaling.h"
#include "scene/body_hierarchy.h"
#include "scene/model.h"
#include "scene/model_edit.h"
#include "scene/vertex_effect.h"
#include "toolkit/message_list.h"

namespace editing_review {

const char kHeader[] = "Zan Graphic Model File\nv2.00\nMATERIAL {\n  NAME: skin\n}\n";

std::string bodyText(const std::string& name, int id, const std::string& parent, const std::string& t) {
    return "BODY {\n  NAME: " + name + "\n  ID: " + std::to_string(id) +
           "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " + t + "\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: " +
           parent + "\n}\n";
}

std::string triangleText(const std::string& name, const std::string& flexBody, float weight) {
    std::string text = "VERTICES {\n  NAME: " + name + "_v\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n";
    if (weight > 0.0f) {
        std::ostringstream w;
        w << weight;
        text += "  EFFECTS {\n    FLEX {\n      BODY: " + flexBody + "\n      WEIGHTS {\n";
        for (int i = 1; i <= 3; ++i) text += "        " + w.str() + " " + std::to_string(i) + "\n";
        text += "      }\n    }\n  }\n";
    }
    text += "}\nGEOMETRY {\n  BODY: " + name + "\n  VERTICES: " + name +
            "_v\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
    return text;
}

bool load(BagModel& model, const std::string& text) {
    std::istringstream in(text);
    return model.read(in, BtStr("."));
}

BtCoordSystem globalOf(const BagBody* b) {
    BtCoordSystem g;
    BagBodyGlobalCoordSystem(b, g);
    return g;
}

void expectNear(const BtCoordSystem& a, const BtCoordSystem& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-4) << i << "," << j;
}

class SceneEditingReview : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// a(1) - b(2) - c(3), d(4) under the reference body; a triangle on c.
std::string chainModel() {
    return kHeader + bodyText("a", 1, "GLOBAL", "0 1 0") + bodyText("b", 2, "a", "2 0 0") +
           bodyText("c", 3, "b", "0 3 0") + bodyText("d", 4, "GLOBAL", "5 0 0") + triangleText("c", "b", 0.0f);
}

// b stretched along x and moved to (4 0 0), c stretched along y and moved to (0 5 0).
BaBodyScalingSet chainScalings() {
    BaBodyScalingSet set;
    BaBodyScaling s;
    s.bodyId = 2;
    s.scaling = BtPoint(2, 1, 1);
    s.otoCorrection = BtPoint(4, 0, 0);
    set.add(s);
    s.bodyId = 3;
    s.scaling = BtPoint(1, 2, 1);
    s.otoCorrection = BtPoint(0, 5, 0);
    set.add(s);
    return set;
}

struct Place {
    const char* body;
    BtPoint global;  // the origin of its global system
};

struct EditRow {
    const char* what;
    void (*edit)(BagModel&);
    std::vector<Place> places;  // after the edit and taking the scalings back
    bool verticesBack;          // c's triangle is back where it was before the scaling
};

// Taking applied scalings back after the body table or tree changed restores each body that
// was scaled, where its edit put it, and moves no other: the held inverse records follow
// renumbered bodies, go with removed ones and count in the frame of a new parent.
TEST_F(SceneEditingReview, TakingScalingsBackAfterTableAndTreeEdits) {
    const EditRow rows[] = {
        {"renumbered", [](BagModel& m) { m.changeBodyId(2, 7); },
         {{"a", {0, 1, 0}}, {"b", {2, 1, 0}}, {"c", {2, 4, 0}}, {"d", {5, 0, 0}}}, true},
        {"removed, and a child takes its id",
         [](BagModel& m) {
             m.removeBody(2);
             m.changeBodyId(3, 2);
         },
         {{"a", {0, 1, 0}}, {"c", {0, 4, 0}}, {"d", {5, 0, 0}}}, false},
        {"removed, and a new body takes its id",
         [](BagModel& m) {
             m.removeBody(2);
             m.createBody(m.body(1), 2)->bodyName = "new";
         },
         {{"a", {0, 1, 0}}, {"new", {0, 1, 0}}, {"c", {0, 4, 0}}}, false},
        {"reparented keeping its place", [](BagModel& m) { m.reparentBody(2, 4, true); },
         {{"a", {0, 1, 0}}, {"b", {2, 1, 0}}, {"c", {2, 4, 0}}, {"d", {5, 0, 0}}}, true},
        {"reparented under a turned, scaled body keeping its place",
         [](BagModel& m) {
             BagBody* d = m.body(4);
             d->base.m[0][0] = 0, d->base.m[0][1] = 1, d->base.m[1][0] = -1, d->base.m[1][1] = 0;
             d->drawMatrix = d->base;
             d->bodyScale = 3.0f;
             d->updateGlobal();
             m.reparentBody(2, 4, true);
         },
         {{"a", {0, 1, 0}}, {"b", {2, 1, 0}}, {"c", {2, 4, 0}}}, true},
        {"reparented moving with the parent", [](BagModel& m) { m.reparentBody(2, 4, false); },
         {{"b", {7, 0, 0}}, {"c", {7, 3, 0}}}, true},
        {"given a new parent", [](BagModel& m) { m.insertParentBody(m.body(2), 9)->bodyName = "new"; },
         {{"new", {0, 1, 0}}, {"b", {2, 1, 0}}, {"c", {2, 4, 0}}}, true},
        {"replaced by a reset",
         [](BagModel& m) {
             m.reset();
             m.createBody(m.body(0), 2)->bodyName = "new";
         },
         {{"new", {0, 0, 0}}}, false},
        {"removed in a list", [](BagModel& m) { m.removeBodies(BtArray<int>(1, 2), false); },
         {{"a", {0, 1, 0}}, {"c", {0, 4, 0}}}, false},
        // The child keeps its place below the removed, scaled body, less its own scaling.
        {"removed in a list, children kept in place", [](BagModel& m) { m.removeBodies(BtArray<int>(1, 2), true); },
         {{"a", {0, 1, 0}}, {"c", {4, 4, 0}}}, false},
    };
    for (const EditRow& row : rows) {
        SCOPED_TRACE(row.what);
        BagModel model;
        ASSERT_TRUE(load(model, chainModel()));
        model.setBodyScalings(chainScalings());
        row.edit(model);
        model.removeBodyScalings();
        for (const Place& p : row.places) {
            SCOPED_TRACE(p.body);
            const BagBody* b = model.findBody(p.body);
            ASSERT_NE(b, nullptr);
            const BtCoordSystem g = globalOf(b);
            EXPECT_NEAR(g.m[3][0], p.global.x, 1e-4);
            EXPECT_NEAR(g.m[3][1], p.global.y, 1e-4);
            EXPECT_NEAR(g.m[3][2], p.global.z, 1e-4);
        }
        if (row.verticesBack) {
            const BagBody* c = model.findBody("c");
            ASSERT_EQ(c->vertices.count, 3);
            const BtPoint expected[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(c->vertices.data[i]->x, expected[i].x, 1e-4) << i;
                EXPECT_NEAR(c->vertices.data[i]->y, expected[i].y, 1e-4) << i;
                EXPECT_NEAR(c->vertices.data[i]->z, expected[i].z, 1e-4) << i;
            }
        }
    }
}

}  // namespace editing_review
