// Editing the scene model in place: reparenting with the global place kept (scaled bodies
// included), moving geometry, moving elements to their dominant body, removing a list of
// bodies in one pass, and the body masses.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "mapping/mapping.h"
#include "mapping/tests/mapping_test_util.h"
#include "scene/body_hierarchy.h"
#include "scene/model.h"
#include "scene/model_edit.h"
#include "scene/polygon.h"
#include "scene/vertex_effect.h"
#include "toolkit/message_list.h"

namespace {

const char kHeader[] = "Zan Graphic Model File\nv2.00\nMATERIAL {\n  NAME: skin\n}\n";

std::string body(const std::string& name, int id, const std::string& parent, const std::string& t,
                 const std::string& r = "0 0 0") {
    return "BODY {\n  NAME: " + name + "\n  ID: " + std::to_string(id) +
           "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " + t + "\n    ROTATION: " + r +
           " Z Y X\n  }\n  PARENT_NAME: " + parent + "\n}\n";
}

// A triangle on the body, its vertices weighted `weight` towards the parent (none for 0).
std::string triangle(const std::string& name, float weight) {
    std::string text = "VERTICES {\n  NAME: " + name + "_v\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n";
    if (weight > 0.0f) {
        std::ostringstream w;
        w << weight;
        text += "  EFFECTS {\n    FLEX {\n      BODY: PARENT\n      WEIGHTS {\n";
        for (int i = 1; i <= 3; ++i) text += "        " + w.str() + " " + std::to_string(i) + "\n";
        text += "      }\n    }\n  }\n";
    }
    text += "}\nGEOMETRY {\n  BODY: " + name + "\n  VERTICES: " + name +
            "_v\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
    return text;
}

bool load(BagModel& model, std::string text, const std::string& parentName = "") {
    if (!parentName.empty())
        for (size_t at; (at = text.find("BODY: PARENT")) != std::string::npos;)
            text.replace(at, 12, "BODY: " + parentName);
    std::istringstream in(text);
    return model.read(in, BtStr("."));
}

void expectNear(const BtCoordSystem& a, const BtCoordSystem& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-4) << i << "," << j;
}

BtCoordSystem globalOf(const BagBody* b) {
    BtCoordSystem g;
    BagBodyGlobalCoordSystem(b, g);
    return g;
}

class SceneModelEdit : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// torso (turned, scaled by 2) - arm - hand; leg under the reference body.
std::string treeModel() {
    return kHeader + body("torso", 1, "GLOBAL", "0 10 0", "0 0 0.5") + body("arm", 2, "torso", "2 1 0", "0.25 0 0") +
           body("hand", 3, "arm", "4 0 0") + body("leg", 4, "GLOBAL", "0 -1 0", "0 0.3 0") + triangle("hand", 0.0f);
}

TEST_F(SceneModelEdit, ReparentKeepsGlobalSystemsUnderScaledBodies) {
    BagModel model;
    ASSERT_TRUE(load(model, treeModel()));
    model.body(1)->bodyScale = 2.0f;
    model.body(4)->bodyScale = 0.5f;
    model.body(1)->updateGlobal();
    model.body(4)->updateGlobal();
    const BtCoordSystem arm = globalOf(model.body(2)), hand = globalOf(model.body(3));
    ASSERT_TRUE(model.reparentBody(2, 4, true));
    EXPECT_EQ(model.body(2)->parentBody, model.body(4));
    EXPECT_EQ(model.body(4)->children.data[model.body(4)->children.count - 1], model.body(2));
    EXPECT_EQ(model.body(1)->children.count, 0);
    expectNear(globalOf(model.body(2)), arm);
    expectNear(globalOf(model.body(3)), hand);
    expectNear(model.body(3)->restGlobal, hand);
    // The ratio of the parents' scales is the arm's own scale now; its base stays rigid.
    EXPECT_NEAR(model.body(2)->bodyScale, 4.0f, 1e-6f);
    for (int r = 0; r < 3; ++r) {
        const float* row = model.body(2)->base.m[r];
        EXPECT_NEAR(row[0] * row[0] + row[1] * row[1] + row[2] * row[2], 1.0f, 1e-5f) << r;
    }
}

TEST_F(SceneModelEdit, ReparentWithoutKeepingMovesWithTheNewParent) {
    BagModel model;
    ASSERT_TRUE(load(model, treeModel()));
    const BtCoordSystem base = model.body(3)->base;
    ASSERT_TRUE(model.reparentBody(3, 4, false));
    EXPECT_EQ(model.body(3)->base, base);
    EXPECT_EQ(model.body(3)->parentId(), 4);
}

TEST_F(SceneModelEdit, ReparentRefusesCycles) {
    BagModel model;
    ASSERT_TRUE(load(model, treeModel()));
    EXPECT_FALSE(model.reparentBody(2, 2, true));
    EXPECT_FALSE(model.reparentBody(1, 3, true));
    EXPECT_FALSE(model.reparentBody(0, 1, true));
    EXPECT_EQ(model.body(2)->parentId(), 1);
    EXPECT_EQ(model.body(1)->parentId(), 0);
}

TEST_F(SceneModelEdit, MoveGeometryKeepsPlaceAndTurnsBlendOffsets) {
    BagModel model;
    ASSERT_TRUE(load(model, treeModel()));
    BagBody* hand = model.body(3);
    BagBody* arm = model.body(2);
    hand->vertices.data[0]->addEffect(new BagVertexFlex2Effect(0.5f, 4));
    // A blend offset along y; the move turns it with the hand's base (no turn here) and
    // a turn about z by a quarter.
    BtCoordSystem m = hand->base;
    m.rotateLocalZ(1.5707963f);
    BtPoint before = *hand->vertices.data[1];
    BtPoint expected;
    BtTransformPoint(&expected, before, m);
    model.moveGeometry(3, 2, m, true);
    EXPECT_EQ(hand->usedElementCount, 0);
    EXPECT_EQ(hand->vertices.count, 0);
    ASSERT_EQ(arm->usedElementCount, 1);
    bool found = false;
    for (int i = 0; i < arm->vertices.count; ++i) {
        const BagVertex* v = arm->vertices.data[i];
        if (std::abs(v->x - expected.x) < 1e-5 && std::abs(v->y - expected.y) < 1e-5 &&
            std::abs(v->z - expected.z) < 1e-5)
            found = true;
    }
    EXPECT_TRUE(found);

    // From a body without elements nothing moves, and both bodies stay usable.
    model.moveGeometry(3, 2, m, true);
    EXPECT_EQ(arm->usedElementCount, 1);
}

// A move of a body's geometry into the same body applies m to its vertices, as a move into
// another body does, and keeps its elements.
TEST_F(SceneModelEdit, MoveGeometryIntoTheSameBodyMovesItsVertices) {
    for (bool useTargetId : {true, false}) {
        BagModel model;
        ASSERT_TRUE(load(model, treeModel()));
        BagBody* hand = model.body(3);
        BtCoordSystem m = BtCoordSystem::identity;
        m.rotateLocalZ(1.5707963f);
        m.m[3][0] = 2.0f;
        std::vector<BtPoint> expected;
        for (int i = 0; i < hand->vertices.count; ++i) {
            BtPoint p;
            BtTransformPoint(&p, *hand->vertices.data[i], m);
            expected.push_back(p);
        }
        Bag_BodyElement* element = hand->elements.data[0];
        model.moveGeometry(3, 3, m, useTargetId);
        ASSERT_EQ(hand->usedElementCount, 1);
        EXPECT_EQ(hand->elements.data[0], element);
        ASSERT_EQ(hand->vertices.count, static_cast<int>(expected.size()));
        for (int i = 0; i < hand->vertices.count; ++i) {
            const BagVertex* v = hand->vertices.data[i];
            EXPECT_NEAR(v->x, expected[i].x, 1e-5) << i;
            EXPECT_NEAR(v->y, expected[i].y, 1e-5) << i;
            EXPECT_NEAR(v->z, expected[i].z, 1e-5) << i;
        }
        // The triangle in the xy plane keeps its normal along z.
        EXPECT_NEAR(std::abs(hand->vertices.data[0]->normal.z), 1.0f, 1e-5);
    }
}

TEST_F(SceneModelEdit, MoveGeometryTurnsBlendOffsetsAsDirections) {
    BagModel model;
    ASSERT_TRUE(load(model, treeModel() + "SLIDER_GROUP {\n  NAME: g\n  SLIDERS {\n    s\n  }\n}\n"));
    BagBody* hand = model.body(3);
    BtDArray<BagSliderGroup*> groups;
    groups.append(model.sliderGroups.data[0]);
    BaVertexBlendEffect pattern(BtPoint(0, 1, 0), BtStr("g"), BtStr("s"));
    auto* blend = new BagVertexBlendEffect(pattern, groups);
    blend->offset = BtPoint(0, 1, 0);
    hand->vertices.data[0]->addEffect(blend);
    BtCoordSystem m = BtCoordSystem::identity;
    m.rotateLocalZ(1.5707963f);
    m.m[3][0] = 100.0f;  // a translation does not move a direction
    model.moveGeometry(3, 2, m, true);
    BagBody* arm = model.body(2);
    int blends = 0;
    for (int i = 0; i < arm->vertices.count; ++i)
        for (int k = 0; k < arm->vertices.data[i]->effects.count; ++k) {
            const Bag_VertexEffect* e = arm->vertices.data[i]->effects.data[k];
            if (e->kind != Ba_VertexEffect::Blend) continue;
            ++blends;
            const BtPoint& o = static_cast<const BagVertexBlendEffect*>(e)->offset;
            EXPECT_NEAR(std::abs(o.x), 1.0f, 1e-5);
            EXPECT_NEAR(o.y, 0.0f, 1e-5);
        }
    EXPECT_EQ(blends, 1);
}

// A polygon whose vertices weigh w towards the parent: 0.7 moves it to the parent, 0.3
// leaves it, and so does the tie at 0.5 (its own body keeps it). A second call changes
// nothing, to the last bit: no element goes back and forth, no vertex drifts.
TEST_F(SceneModelEdit, ElementsMoveToTheirDominantBody) {
    auto positionsOf = [](const BagModel& model) {
        std::vector<float> out;
        for (int id : {2, 3}) {
            const BagBody* b = model.body(id);
            out.push_back(static_cast<float>(b->usedElementCount));
            for (int i = 0; i < b->vertices.count; ++i)
                for (float c : {b->vertices.data[i]->x, b->vertices.data[i]->y, b->vertices.data[i]->z})
                    out.push_back(c);
        }
        return out;
    };
    for (float w : {0.7f, 0.5f, 0.3f}) {
        BagModel model;
        ASSERT_TRUE(load(model, treeModel().substr(0, treeModel().find("VERTICES")) + triangle("hand", w), "arm")) << w;
        const BtCoordSystem hand = globalOf(model.body(3));
        BtPoint corner;
        BtTransformPoint(&corner, *model.body(3)->vertices.data[0], hand);
        model.moveElementsToDominantBody();
        const bool moves = w > 0.5f;
        EXPECT_EQ(model.body(3)->usedElementCount, moves ? 0 : 1) << w;
        EXPECT_EQ(model.body(2)->usedElementCount, moves ? 1 : 0) << w;
        const std::vector<float> once = positionsOf(model);
        model.moveElementsToDominantBody();
        EXPECT_EQ(positionsOf(model), once) << w;
        if (!moves) continue;
        // Still in its place in space.
        const BtCoordSystem arm = globalOf(model.body(2));
        bool found = false;
        for (int i = 0; i < model.body(2)->vertices.count; ++i) {
            BtPoint p;
            BtTransformPoint(&p, *model.body(2)->vertices.data[i], arm);
            if (std::abs(p.x - corner.x) < 1e-4 && std::abs(p.y - corner.y) < 1e-4 && std::abs(p.z - corner.z) < 1e-4)
                found = true;
        }
        EXPECT_TRUE(found) << w;
    }
}

// Removing several bodies at once leaves the same tree and skin weights as removing them
// one by one.
TEST_F(SceneModelEdit, RemovingAListEqualsRemovingOneByOne) {
    const std::string text = kHeader + body("a", 1, "GLOBAL", "0 0 0") + body("b", 2, "a", "1 0 0") +
                             body("c", 3, "b", "0 1 0") + body("d", 4, "c", "0 0 1") + body("e", 5, "a", "1 1 0") +
                             triangle("d", 0.25f) + triangle("e", 0.5f);
    BagModel one, all;
    ASSERT_TRUE(load(one, text, "c"));
    ASSERT_TRUE(load(all, text, "c"));
    for (BagModel* m : {&one, &all}) {
        // d also weighs towards b and e, e towards d and b.
        m->body(4)->vertices.data[0]->addEffect(new BagVertexFlex2Effect(0.125f, 2));
        m->body(4)->vertices.data[0]->addEffect(new BagVertexFlex2Effect(0.0625f, 5));
        m->body(5)->vertices.data[1]->addEffect(new BagVertexFlex2Effect(0.125f, 4));
        m->body(5)->vertices.data[1]->addEffect(new BagVertexFlex2Effect(0.25f, 2));
    }
    one.removeBody(3);
    one.removeBody(2);
    BtDArray<int> ids;
    ids.append(3);
    ids.append(2);
    EXPECT_EQ(all.removeBodies(ids, false), 2);
    std::ostringstream a, b;
    ASSERT_TRUE(one.write(a));
    ASSERT_TRUE(all.write(b));
    EXPECT_EQ(a.str(), b.str());
    EXPECT_EQ(all.body(4)->parentId(), 1);
}

TEST_F(SceneModelEdit, SubtreeMassesAndMassPerVariable) {
    BagModel model;
    // torso has a 1 x 1 triangle (no depth: volume 0), arm nothing (1), hand a triangle.
    ASSERT_TRUE(load(model, kHeader + body("torso", 1, "GLOBAL", "0 0 0") + body("arm", 2, "torso", "1 0 0") +
                                body("hand", 3, "arm", "1 0 0") +
                                "VERTICES {\n  NAME: t\n  COORDINATES {\n    0 0 0\n    2 0 0\n    0 3 4\n  }\n}\n"
                                "GEOMETRY {\n  BODY: torso\n  VERTICES: t\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
                                "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n"));
    BtDArray<BaBodyMass> masses;
    masses.append(BaBodyMass{1, 24.0f});
    masses.append(BaBodyMass{2, 1.0f});
    masses.append(BaBodyMass{3, 2.0f});
    EXPECT_FLOAT_EQ(AccumulateSubtreeMass(masses, model.body(0)), 27.0f);
    EXPECT_FLOAT_EQ(masses.data[0].mass, 27.0f);
    EXPECT_FLOAT_EQ(masses.data[1].mass, 3.0f);

    BaMapping mapping;
    BaUnlockedBodyMap torso, arm;
    torso.bodyId = 1;
    maptest::AppendDofs(torso, "tx:1");
    arm.bodyId = 2;
    maptest::AppendDofs(arm, "rz:2");
    mapping.addBodyMap(torso);
    mapping.addBodyMap(arm);
    BtArray<float> out;
    BagSumMassPerSysVar(out, model, mapping);
    ASSERT_EQ(out.count, 2);
    EXPECT_FLOAT_EQ(out.data[0], 24.0f + 1.0f + 1.0f);  // the torso's box, arm and hand weigh 1
    EXPECT_FLOAT_EQ(out.data[1], 2.0f);
}

}  // namespace
