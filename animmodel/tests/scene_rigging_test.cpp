// Rigging a scene model: bones towards child bodies, scaled bodies and subtrees, a frame
// baked into the rest state, and body scale lists.
#include "animmodel/scene_rigging.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"
#include "asfamc/asf_skeleton.h"
#include "asfamc/asf_to_model.h"
#include "mapping/body_map_view.h"
#include "mapping/pose_math.h"
#include "modeldata/material.h"
#include "modeldata/polygon.h"
#include "modeldata/vertex_effect.h"
#include "scene/vertex_effect.h"
#include "toolkit/linked_list.h"
#include "toolkit/list.h"
#include "toolkit/message_list.h"

using namespace animtest;

namespace {

BtPoint origin(const BtCoordSystem& cs) {
    BtPoint o;
    cs.getOrigin(&o);
    return o;
}

BtPoint global(const BagBody* body, const BtPoint& local) {
    BtPoint g;
    BtTransformPoint(&g, local, body->restGlobal);
    return g;
}

BtPoint at(const BagVertex* v) {
    return BtPoint(v->x, v->y, v->z);
}

BagBody* addBody(BagModel& m, int parent, int id, const char* name, const BtPoint& offset, float angle = 0.0f) {
    BagBody* b = m.createBody(m.body(parent), id);
    b->bodyName = name;
    b->base.setDiagonal(1.0f);
    b->base.rotateLocalZ(angle);
    b->base.setOrigin(offset);
    b->drawMatrix = b->base;
    return b;
}

BagVertex* addVertex(BagBody* body, const BtPoint& p, Bag_VertexEffect* effect = nullptr) {
    auto* v = new BagVertex();
    v->set(p.x, p.y, p.z);
    if (effect) v->effects.append(effect);
    body->vertices.append(v);
    return v;
}

int addMaterial(BagModel& m, const char* name, int id) {
    BaMaterial material;
    material.setDefaults(id);
    material.name = name;
    return m.addMaterial(material);
}

std::unique_ptr<BagModel> emptyModel() {
    auto m = std::make_unique<BagModel>();
    m->reset();
    return m;
}

struct BoneEnds {
    BtPoint start, end;
};

void expectBones(const BagBody* body, const std::vector<BoneEnds>& want, const BagMaterial* material) {
    ASSERT_EQ(body->bones.count, static_cast<int>(want.size())) << body->bodyName.c_str();
    for (size_t i = 0; i < want.size(); ++i) {
        const BagBone& b = body->bones.data[i];
        EXPECT_TRUE(near(b.start, want[i].start)) << body->bodyName.c_str() << " bone " << i;
        EXPECT_TRUE(near(b.end, want[i].end)) << body->bodyName.c_str() << " bone " << i;
        EXPECT_EQ(b.material, material);
        EXPECT_GT(b.polygons.count, 0);  // the geometry was built
    }
}

}  // namespace

// ---- bones

TEST(SceneRigging, BonesTowardsChildren) {
    const BtPoint o(0, 0, 0);
    struct Case {
        const char* what;
        std::vector<BtPoint> children;
        int bonesBefore;
        bool always;
        std::vector<BoneEnds> bones;  // empty: as many zero-length bones as bonesBefore
    } cases[] = {
        {"three children",
         {BtPoint(1, 0, 0), BtPoint(-1, 0, 0), BtPoint(0, 2, 0)},
         0,
         false,
         {{o, BtPoint(0, 2.0f / 3, 0)},
          {BtPoint(0, 2.0f / 3, 0), BtPoint(1, 0, 0)},
          {BtPoint(0, 2.0f / 3, 0), BtPoint(-1, 0, 0)},
          {BtPoint(0, 2.0f / 3, 0), BtPoint(0, 2, 0)}}},
        {"one child", {BtPoint(0, 0, 3)}, 2, false, {{o, BtPoint(0, 0, 3)}}},
        {"children at their mean", {BtPoint(1, 1, 0), BtPoint(1, 1, 0)}, 0, false, {{o, BtPoint(1, 1, 0)}}},
        {"one child at the mean",
         {BtPoint(2, 0, 0), BtPoint(0, 0, 0), BtPoint(-2, 0, 0)},
         0,
         false,
         {{o, o}, {o, BtPoint(2, 0, 0)}, {o, BtPoint(-2, 0, 0)}}},
        {"leaf, always, no bone", {}, 0, true, {{o, o}}},
        {"leaf, always, two bones", {}, 2, true, {{o, o}}},
        {"leaf, always, one bone kept", {}, 1, true, {}},
        {"leaf, not always", {}, 2, false, {}},
    };
    for (const Case& c : cases) {
        auto m = emptyModel();
        const int id = addMaterial(*m, "bones", 1);
        BagBody* body = addBody(*m, 0, 1, "body", BtPoint(5, 5, 5));
        for (int i = 0; i < c.bonesBefore; ++i) body->addBone(BagBone(BtPoint(0, 0, 0), BtPoint(0, 0, 0)));
        int next = 2;
        for (const BtPoint& p : c.children) addBody(*m, 1, next++, "child", p, 0.4f);
        BuildBonesToChildren(body, m->material(id), c.always);
        if (c.bones.empty()) {
            EXPECT_EQ(body->bones.count, c.bonesBefore) << c.what;
            for (int i = 0; i < body->bones.count; ++i) EXPECT_EQ(body->bones.data[i].material, nullptr) << c.what;
        } else {
            SCOPED_TRACE(c.what);
            expectBones(body, c.bones, m->material(id));
        }
    }

    // No material, or the reference body: nothing.
    auto m = emptyModel();
    addMaterial(*m, "bones", 1);
    BagBody* body = addBody(*m, 0, 1, "body", BtPoint(0, 0, 0));
    addBody(*m, 1, 2, "child", BtPoint(1, 0, 0));
    BuildBonesToChildren(body, nullptr, true);
    EXPECT_EQ(body->bones.count, 0);
    BuildBonesToChildren(m->body(0), m->material(1), true);
    EXPECT_EQ(m->body(0)->bones.count, 0);
}

TEST(SceneRigging, BonesBelowEveryBodyOfTheTable) {
    auto m = emptyModel();
    const int id = addMaterial(*m, "bones", 1);
    addBody(*m, 0, 1, "a", BtPoint(0, 1, 0));
    addBody(*m, 1, 2, "b", BtPoint(0, 2, 0));
    addBody(*m, 2, 3, "c", BtPoint(0, 0, 4));
    addBody(*m, 0, 5, "d", BtPoint(1, 0, 0));
    addBody(*m, 5, 4, "e", BtPoint(3, 0, 0));  // a child with a lower id than its parent
    addBody(*m, 0, 9, "last", BtPoint(1, 1, 1));
    addBody(*m, 0, 10, "gone", BtPoint(1, 1, 1));
    m->removeBody(10);
    // The table's last slots are empty, as after a reset: the walk must not stop at them.
    m->bodies.setCount(m->bodies.count + 3, nullptr);

    // Below body 1 only: its subtree, not the body itself.
    m->buildBonesBelow(1, m->material(id), false);
    EXPECT_EQ(m->body(1)->bones.count, 0);
    expectBones(m->body(2), {{BtPoint(0, 0, 0), BtPoint(0, 0, 4)}}, m->material(id));
    EXPECT_EQ(m->body(3)->bones.count, 0);
    EXPECT_EQ(m->body(5)->bones.count, 0);

    m->buildBonesBelow(0, m->material(id), true);
    expectBones(m->body(1), {{BtPoint(0, 0, 0), BtPoint(0, 2, 0)}}, m->material(id));
    expectBones(m->body(3), {{BtPoint(0, 0, 0), BtPoint(0, 0, 0)}}, m->material(id));
    expectBones(m->body(5), {{BtPoint(0, 0, 0), BtPoint(3, 0, 0)}}, m->material(id));
    expectBones(m->body(4), {{BtPoint(0, 0, 0), BtPoint(0, 0, 0)}}, m->material(id));
    expectBones(m->body(9), {{BtPoint(0, 0, 0), BtPoint(0, 0, 0)}}, m->material(id));

    // No material: nothing.
    auto other = emptyModel();
    addBody(*other, 0, 1, "a", BtPoint(0, 1, 0));
    other->buildBonesBelow(0, nullptr, true);
    EXPECT_EQ(other->body(1)->bones.count, 0);
}

TEST(SceneRigging, BonesAlongALongChain) {
    // Far deeper than a call stack would take one frame per body.
    constexpr int kBodies = 50000;
    auto m = emptyModel();
    const int id = addMaterial(*m, "bones", 1);
    for (int i = 1; i <= kBodies; ++i) addBody(*m, i - 1, i, "link", BtPoint(0, 1, 0));
    m->buildBonesBelow(0, m->material(id), true);
    expectBones(m->body(1), {{BtPoint(0, 0, 0), BtPoint(0, 1, 0)}}, m->material(id));
    expectBones(m->body(kBodies - 1), {{BtPoint(0, 0, 0), BtPoint(0, 1, 0)}}, m->material(id));
    expectBones(m->body(kBodies), {{BtPoint(0, 0, 0), BtPoint(0, 0, 0)}}, m->material(id));
}

TEST(SceneRigging, BuildBonesMakesItsMaterialWhenAsked) {
    auto m = emptyModel();
    for (int i = 1; i <= 4; ++i) addMaterial(*m, "paint", i);
    addBody(*m, 0, 1, "a", BtPoint(0, 1, 0));
    addBody(*m, 1, 2, "b", BtPoint(0, 2, 0));
    bool created = false;
    m->buildBones(-1, false, &created);
    EXPECT_TRUE(created);
    ASSERT_NE(m->material(5), nullptr);
    EXPECT_EQ(m->material(5)->name, "bone_material");
    EXPECT_EQ(FindMaterialIdByName(BtStr("bone_material"), *m), 5);
    expectBones(m->body(1), {{BtPoint(0, 0, 0), BtPoint(0, 2, 0)}}, m->material(5));
    EXPECT_EQ(m->body(2)->bones.count, 0);  // a leaf without `always`

    // An existing material: none is made and the flag goes back to false.
    m->buildBones(2, true, &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(m->numMaterials(), 5);
    expectBones(m->body(2), {{BtPoint(0, 0, 0), BtPoint(0, 0, 0)}}, m->material(2));
    m->buildBones(3, true, nullptr);  // the flag is optional
    EXPECT_EQ(m->body(1)->bones.data[0].material, m->material(3));
}

// Building bones again without a material id takes the bone material already there
// (either spelling) and the model still saves.
TEST(SceneRigging, BuildingBonesAgainReusesTheBoneMaterial) {
    for (const char* existing : {"", "bone_material", "Bone_material"}) {
        SCOPED_TRACE(existing);
        auto m = emptyModel();
        addMaterial(*m, "paint", 1);
        int there = -1;
        if (*existing) there = addMaterial(*m, existing, 2);
        addBody(*m, 0, 1, "a", BtPoint(0, 1, 0));
        addBody(*m, 1, 2, "b", BtPoint(0, 2, 0));
        bool created = false;
        m->buildBones(-1, true, &created);
        EXPECT_EQ(created, there < 0);
        const int id = there < 0 ? 2 : there;
        const int count = m->numMaterials();
        addBody(*m, 2, 3, "c", BtPoint(1, 0, 0));  // the tree edited, then built again
        m->buildBones(-1, true, &created);
        EXPECT_FALSE(created);
        EXPECT_EQ(m->numMaterials(), count);
        expectBones(m->body(2), {{BtPoint(0, 0, 0), BtPoint(1, 0, 0)}}, m->material(id));
        BtGlobalMessages.clear();
        std::ostringstream out, messages;
        EXPECT_TRUE(m->write(out));
        BtPrintMessages(BtGlobalMessages, messages);
        EXPECT_EQ(messages.str(), "");
        BtGlobalMessages.clear();
    }
}

TEST(SceneRigging, MaterialIdsByName) {
    auto m = emptyModel();
    addMaterial(*m, "skin", 1);
    addMaterial(*m, "cloth", 2);
    addMaterial(*m, "skin", 3);
    EXPECT_EQ(FindMaterialIdByName(BtStr("skin"), *m), 1);
    EXPECT_EQ(FindMaterialIdByName(BtStr("cloth"), *m), 2);
    EXPECT_EQ(FindMaterialIdByName(BtStr("Skin"), *m), -1);
    EXPECT_EQ(FindMaterialIdByName(BtStr("red"), *m), -1);  // axis materials are not the model's
    m->removeMaterial(1);
    EXPECT_EQ(FindMaterialIdByName(BtStr("skin"), *m), 3);
}

// ---- scaling

TEST(SceneRigging, ScaledBonesAlongALongChain) {
    // Every body of a deep chain moves its child: the rest systems must follow in one walk,
    // not in a walk below each scaled body.
    constexpr int kBodies = 50000;
    auto m = emptyModel();
    for (int i = 1; i <= kBodies; ++i) addBody(*m, i - 1, i, "link", BtPoint(0, 1, 0));
    m->body(0)->updateGlobal();
    ScaleDescendantBones(*m, m->body(1), 2, 2, 2);
    // Body 2 hangs from body 1, which is not scaled; every later origin doubles.
    EXPECT_TRUE(near(origin(m->body(2)->base), BtPoint(0, 1, 0)));
    EXPECT_TRUE(near(origin(m->body(3)->base), BtPoint(0, 2, 0)));
    EXPECT_FLOAT_EQ(m->body(kBodies)->restGlobal.m[3][1], static_cast<float>(2 * kBodies - 2));
}

TEST(SceneRigging, ScaleBodyBonesMovesChildrenAndRebuildsBones) {
    auto m = emptyModel();
    const int boneId = addMaterial(*m, "Bone_material", 1);  // the second choice of name
    BagBody* body = addBody(*m, 0, 1, "a", BtPoint(1, 0, 0));
    BagBody* child = addBody(*m, 1, 2, "b", BtPoint(1, 2, 3), 0.5f);
    BagBody* leaf = addBody(*m, 0, 3, "leaf", BtPoint(0, 0, 0));
    body->addBone(BagBone(BtPoint(0, 0, 0), BtPoint(1, 1, 1)));
    leaf->addBone(BagBone(BtPoint(1, 2, 3), BtPoint(-1, 0, 1)));
    m->body(0)->updateGlobal();
    const BtCoordSystem turned = child->base;

    ScaleBodyBones(*m, body, 2, 3, -1);
    EXPECT_TRUE(near(origin(child->base), BtPoint(2, 6, -3)));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(child->base.m[r][c], turned.m[r][c]);  // rotation kept
    EXPECT_TRUE(near(child->drawMatrix, child->base));
    EXPECT_TRUE(near(origin(child->restGlobal), BtPoint(3, 6, -3)));
    // The old bone is replaced by one towards the moved child, in the bone material.
    expectBones(body, {{BtPoint(0, 0, 0), BtPoint(2, 6, -3)}}, m->material(boneId));

    // A leaf with bones keeps them, scaled.
    ScaleBodyBones(*m, leaf, 2, 3, -1);
    expectBones(leaf, {{BtPoint(2, 6, -3), BtPoint(-2, 0, -1)}}, nullptr);
    // A leaf without bones gets a zero bone; "bone_material" comes before the second choice.
    const int preferred = addMaterial(*m, "bone_material", 2);
    ScaleBodyBones(*m, child, 1, 1, 1);
    expectBones(child, {{BtPoint(0, 0, 0), BtPoint(0, 0, 0)}}, m->material(preferred));
    ScaleBodyBones(*m, nullptr, 2, 2, 2);  // nothing
}

TEST(SceneRigging, ScaleBodySubtreeAboutTheBodyOrigin) {
    auto m = emptyModel();
    addMaterial(*m, "bone_material", 1);
    BagBody* top = addBody(*m, 0, 1, "top", BtPoint(3, 0, 0), 0.3f);
    BagBody* mid = addBody(*m, 1, 2, "mid", BtPoint(0, 2, 0), -0.7f);
    BagBody* low = addBody(*m, 2, 3, "low", BtPoint(1, 1, 0), 1.1f);
    BagBody* bodies[] = {top, mid, low};
    for (BagBody* b : bodies) {
        addVertex(b, BtPoint(0.5f, -1, 2));
        addVertex(b, BtPoint(1, 2, -0.25f), new BagVertexFlexEffect(0.5f));
        b->rebuildEffectVertices();
    }
    m->buildBones(1, true, nullptr);
    m->body(0)->updateGlobal();
    const BtPoint centre = origin(top->restGlobal);
    std::vector<BtPoint> before;
    for (BagBody* b : bodies)
        for (int i = 0; i < b->vertices.count; ++i) before.push_back(global(b, at(b->vertices.data[i])));

    EXPECT_EQ(ScaleBodySubtree(*m, top, false, 1.0f), 1.0f);
    size_t k = 0;
    for (BagBody* b : bodies)
        for (int i = 0; i < b->vertices.count; ++i) EXPECT_TRUE(near(global(b, at(b->vertices.data[i])), before[k++]));

    ScaleBodySubtree(*m, top, false, 2.0f);
    k = 0;
    for (BagBody* b : bodies) {
        for (int i = 0; i < b->vertices.count; ++i) {
            const BtPoint want = centre + (before[k++] - centre) * 2.0f;
            EXPECT_TRUE(near(global(b, at(b->vertices.data[i])), want, 1e-3f)) << b->bodyName.c_str() << " " << i;
        }
        // The effects rest where the vertices now are.
        ASSERT_EQ(b->effectVertices.count, 1);
        EXPECT_EQ(b->effectVertices.data[0].restPosition[0], b->vertices.data[1]->x);
    }
    expectBones(top, {{BtPoint(0, 0, 0), BtPoint(0, 4, 0)}}, m->material(1));
    expectBones(mid, {{BtPoint(0, 0, 0), BtPoint(2, 2, 0)}}, m->material(1));

    // Keeping the bones: the vertices scale, bones and child origins stay.
    ScaleBodySubtree(*m, top, true, 0.5f);
    expectBones(top, {{BtPoint(0, 0, 0), BtPoint(0, 4, 0)}}, m->material(1));
    EXPECT_TRUE(near(origin(mid->base), BtPoint(0, 4, 0)));
    EXPECT_TRUE(near(at(low->vertices.data[0]), BtPoint(0.5f, -1, 2)));
}

TEST(SceneRigging, ScaleBodyGeometryOnlyTheBody) {
    auto m = emptyModel();
    BagBody* top = addBody(*m, 0, 1, "top", BtPoint(3, 0, 0));
    BagBody* child = addBody(*m, 1, 2, "child", BtPoint(0, 2, 0));
    addVertex(top, BtPoint(1, 2, 3));
    addVertex(child, BtPoint(1, 2, 3));
    ScaleBodyGeometry(*m, top, true, 1.0f);
    EXPECT_TRUE(near(at(top->vertices.data[0]), BtPoint(1, 2, 3)));
    ScaleBodyGeometry(*m, top, true, 3.0f);
    EXPECT_TRUE(near(at(top->vertices.data[0]), BtPoint(3, 6, 9)));
    EXPECT_TRUE(near(at(child->vertices.data[0]), BtPoint(1, 2, 3)));
    EXPECT_TRUE(near(origin(child->base), BtPoint(0, 2, 0)));

    // Any transform, with the homogeneous divide; descendants follow.
    BtCoordSystem m2;
    m2.setDiagonal(1.0f);
    m2.setOrigin(BtPoint(1, 0, 0));
    TransformDescendantVertices(top, m2);
    EXPECT_TRUE(near(at(child->vertices.data[0]), BtPoint(2, 2, 3)));
    EXPECT_TRUE(near(at(top->vertices.data[0]), BtPoint(3, 6, 9)));
}

// A torso (a triangle whose first vertex carries a "smile" offset (0, 0.5, 0)) and a leg
// below it (a triangle in the xy plane with the same offset on its first vertex).
std::unique_ptr<BagModel> shapedModel() {
    const std::string vertices = "COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n"
                                 "  EFFECTS {\n    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: smile\n"
                                 "      VECTORS {\n        0 0.5 0 1\n      }\n    }\n  }\n}\n";
    const std::string text =
        "Zan Graphic Model File\nv2.00\nMATERIAL {\n  NAME: skin\n}\n"
        "BODY {\n  NAME: torso\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 1 2 3\n"
        "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
        "BODY {\n  NAME: leg\n  ID: 2\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 -1 0\n"
        "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: torso\n}\n"
        "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n  }\n}\n"
        "VERTICES {\n  NAME: t\n  " + vertices + "VERTICES {\n  NAME: l\n  " + vertices +
        "GEOMETRY {\n  BODY: torso\n  VERTICES: t\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
        "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n"
        "GEOMETRY {\n  BODY: leg\n  VERTICES: l\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
        "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
    auto m = std::make_unique<BagModel>();
    std::istringstream in(text);
    if (!m->read(in, BtStr("."))) return nullptr;
    return m;
}

// The vertex of the body at rest position (0, 0, 0) before the transform: the one with the
// blend offset.
const BagVertex* shapedVertex(const BagBody* b) {
    for (int i = 0; i < b->vertices.count; ++i)
        if (b->vertices.data[i]->effects.count > 0) return b->vertices.data[i];
    return nullptr;
}

// Transforming a body's geometry carries its blend shapes (by the linear part) and its
// normals with it; a pose held at the time is not baked into the rest state.
TEST(SceneRigging, TransformedGeometryCarriesShapesAndNormals) {
    BtCoordSystem turnX;
    turnX.setDiagonal(1.0f);
    turnX.rotateLocalX(1.5707963f);
    turnX.setOrigin(BtPoint(4, 0, 0));
    BtCoordSystem doubled;
    doubled.setDiagonal(2.0f);
    doubled.m[3][3] = 1.0f;
    struct Case {
        const char* name;
        bool posed;                 // the smile applied when the transform runs
        const BtCoordSystem* legM;  // what the leg's geometry goes through
        void (*run)(BagModel& m, const BtCoordSystem& turn);
    };
    const Case cases[] = {
        {"subtree scaled by 2", false, &doubled,
         [](BagModel& m, const BtCoordSystem&) { ScaleBodySubtree(m, m.body(1), false, 2.0f); }},
        {"posed subtree scaled by 2", true, &doubled,
         [](BagModel& m, const BtCoordSystem&) { ScaleBodySubtree(m, m.body(1), true, 2.0f); }},
        {"body geometry turned", false, &turnX,
         [](BagModel& m, const BtCoordSystem& t) { TransformBodyGeometry(m, m.body(2), t, true, 1.0f); }},
        {"posed descendants turned", true, &turnX,
         [](BagModel& m, const BtCoordSystem& t) { TransformDescendantVertices(m.body(1), t); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = shapedModel();
        ASSERT_NE(m, nullptr);
        BagSlider& smile = m->sliderGroups.data[0]->sliders.data[0];
        BagBody* leg = m->body(2);
        const BtPoint restVertex = at(shapedVertex(leg));
        if (c.posed) {
            smile.value = 1.0f;
            for (int id = 1; id <= 2; ++id) m->body(id)->applyVertexEffects(nullptr);
        }
        c.run(*m, turnX);
        smile.value = 1.0f;
        leg->applyVertexEffects(nullptr);
        // The posed leg vertex: its transformed rest place plus its offset transformed by
        // the linear part.
        BtPoint want;
        BtTransformPoint(&want, restVertex, *c.legM);
        BtMatrix3x3 linear;
        c.legM->getRotation(&linear);
        BtPoint offset(0, 0.5f, 0);
        offset *= linear;
        EXPECT_TRUE(near(at(shapedVertex(leg)), want + offset)) << "posed leg vertex";
        smile.value = 0.0f;
        leg->applyVertexEffects(nullptr);
        EXPECT_TRUE(near(at(shapedVertex(leg)), want)) << "leg vertex at rest";
        // The normals are those of the moved faces, at rest as when recomputed.
        std::vector<BtPoint> normals;
        for (int i = 0; i < leg->vertices.count; ++i) normals.push_back(leg->vertices.data[i]->normal);
        leg->recomputeNormals();
        for (int i = 0; i < leg->vertices.count; ++i)
            EXPECT_TRUE(near(normals[static_cast<size_t>(i)], leg->vertices.data[i]->normal)) << "normal " << i;
        for (int i = 0; i < leg->effectVertices.count; ++i) {
            const float* n = leg->effectVertices.data[i].restNormal;
            EXPECT_TRUE(near(BtPoint(n[0], n[1], n[2]), shapedVertex(leg)->normal)) << "rest normal";
        }
    }
    // The repro: a torso vertex at (0, 0, 0) with the smile (0, 0.5, 0), the subtree scaled
    // by 2, the smile at 1: (0, 1, 0).
    auto m = shapedModel();
    ASSERT_NE(m, nullptr);
    ScaleBodySubtree(*m, m->body(1), false, 2.0f);
    m->sliderGroups.data[0]->sliders.data[0].value = 1.0f;
    m->body(1)->applyVertexEffects(nullptr);
    EXPECT_TRUE(near(at(shapedVertex(m->body(1))), BtPoint(0, 1, 0)));
    // The turned leg faces along -y.
    auto t = shapedModel();
    ASSERT_NE(t, nullptr);
    TransformBodyGeometry(*t, t->body(2), turnX, true, 1.0f);
    const BtPoint n = shapedVertex(t->body(2))->normal;
    EXPECT_NEAR(std::fabs(n.y), 1.0f, 1e-5);
    EXPECT_NEAR(n.z, 0.0f, 1e-5);
}

// Two bodies meeting at a seam whose normals a load combines: a subtree scaled, or a body's
// geometry turned with its child's following, leaves the normals that a save and a read of
// the result give, the seam's combined ones included.
TEST(SceneRigging, MovedGeometryNormalsAreThoseOfASaveAndRead) {
    auto ring = [](float y, float h) {
        const std::string a = std::to_string(h), b = std::to_string(-h), c = std::to_string(y);
        return "    " + b + " " + c + " " + b + "\n    " + a + " " + c + " " + b + "\n    " + a + " " + c + " " + a +
               "\n    " + b + " " + c + " " + a + "\n";
    };
    auto body = [](const char* name, int id, const char* parent, const char* origin, const char* turn) {
        return std::string("BODY {\n  NAME: ") + name + "\n  ID: " + std::to_string(id) +
               "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " + origin + "\n    ROTATION: " + turn +
               " Z Y X\n  }\n  PARENT_NAME: " + parent + "\n}\n";
    };
    auto geometry = [](const char* name, const std::string& points) {
        return std::string("VERTICES {\n  NAME: ") + name + "_v\n  COORDINATES {\n" + points + "  }\n}\n" +
               "GEOMETRY {\n  BODY: " + name + "\n  VERTICES: " + name +
               "_v\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n      1 5 6 2\n      2 6 7 3\n"
               "      3 7 8 4\n      4 8 5 1\n    }\n  }\n}\n";
    };
    // The spine's bottom ring lies on the pelvis's top ring (the spine hangs one unit up,
    // unturned in the turned pelvis's frame); the spine narrows upwards, so that its faces
    // lean in and the combined seam normals lean up.
    const std::string text = std::string("Zan Graphic Model File\nv2.00\nMATERIAL {\n  NAME: skin\n}\n") +
                             body("pelvis", 1, "GLOBAL", "1 2 3", "0.3 0.5 0.2") +
                             body("spine", 2, "pelvis", "0 1 0", "0 0 0") +
                             geometry("pelvis", ring(0, 0.5f) + ring(1, 0.5f)) +
                             geometry("spine", ring(0, 0.5f) + ring(1.5f, 0.3f));
    BtCoordSystem stretch;
    stretch.setDiagonal(1.0f);
    stretch.m[1][1] = 1.6f;
    struct Case {
        const char* name;
        void (*run)(BagModel& m, const BtCoordSystem& stretch);
    };
    const Case cases[] = {
        {"subtree scaled", [](BagModel& m, const BtCoordSystem&) { ScaleBodySubtree(m, m.body(1), false, 1.5f); }},
        {"pelvis stretched", [](BagModel& m, const BtCoordSystem& t) { TransformBodyGeometry(m, m.body(1), t, true, 1.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BagModel m;
        std::istringstream in(text);
        ASSERT_TRUE(m.read(in, BtStr(".")));
        ASSERT_TRUE(m.combineVertexNormals);
        // The load combined the seam: a pelvis corner's normal leans up towards the spine's.
        for (int i = 0; i < m.body(1)->vertices.count; ++i) {
            const BagVertex* v = m.body(1)->vertices.data[i];
            if (v->y > 0.5f) {
                EXPECT_GT(v->normal.y, 0.05f) << i;
            }
        }
        c.run(m, stretch);
        std::ostringstream out;
        ASSERT_TRUE(m.write(out));
        BagModel read;
        std::istringstream back(out.str());
        ASSERT_TRUE(read.read(back, BtStr(".")));
        for (int id = 1; id <= 2; ++id) {
            const BagBody* a = m.body(id);
            const BagBody* b = read.body(id);
            ASSERT_EQ(a->vertices.count, b->vertices.count);
            for (int i = 0; i < a->vertices.count; ++i) {
                EXPECT_TRUE(near(at(a->vertices.data[i]), at(b->vertices.data[i]))) << id << " vertex " << i;
                EXPECT_TRUE(near(a->vertices.data[i]->normal, b->vertices.data[i]->normal)) << id << " normal " << i;
            }
        }
    }
}

// A subtree scaled by s and then by 1/s is as it was: bases, rest systems, vertices, blend
// offsets, normals and bones; a body outside the subtree is never touched. On a chain that
// is off the origin, turned, and scaled below the scaled body.
TEST(SceneRigging, SubtreeScaledAndScaledBackIsAsItWas) {
    auto m = shapedModel();
    ASSERT_NE(m, nullptr);
    addMaterial(*m, "bone_material", 7);
    BagBody* torso = m->body(1);
    BagBody* leg = m->body(2);
    BagBody* foot = addBody(*m, 2, 3, "foot", BtPoint(0.5f, -2, 0.25f), 0.7f);
    BagBody* aside = addBody(*m, 0, 4, "aside", BtPoint(-3, 0, 1), -0.4f);
    torso->base.rotateLocalY(0.3f);
    torso->drawMatrix = torso->base;
    leg->bodyScale = 1.5f;
    for (BagBody* b : {foot, aside}) {
        addVertex(b, BtPoint(0.5f, -1, 2));
        addVertex(b, BtPoint(1, 2, -0.25f));
        b->rebuildEffectVertices();
    }
    m->buildBones(-1, true, nullptr);
    m->body(0)->updateGlobal();
    struct State {
        std::vector<BtCoordSystem> bases, globals;
        std::vector<BtPoint> points;  // vertices, normals, blend offsets and bone ends
    };
    auto state = [&](const BagBody* b) {
        State st;
        st.bases.push_back(b->base);
        st.globals.push_back(b->restGlobal);
        for (int i = 0; i < b->vertices.count; ++i) {
            const BagVertex* v = b->vertices.data[i];
            st.points.push_back(at(v));
            st.points.push_back(v->normal);
            for (int k = 0; k < v->effects.count; ++k)
                if (v->effects.data[k]->kind == Ba_VertexEffect::Blend)
                    st.points.push_back(static_cast<const BagVertexBlendEffect*>(v->effects.data[k])->offset);
        }
        for (int i = 0; i < b->bones.count; ++i) {
            st.points.push_back(b->bones.data[i].start);
            st.points.push_back(b->bones.data[i].end);
        }
        return st;
    };
    auto same = [](const State& a, const State& b, const char* what) {
        ASSERT_EQ(a.points.size(), b.points.size()) << what;
        for (size_t i = 0; i < a.bases.size(); ++i) {
            EXPECT_TRUE(near(a.bases[i], b.bases[i], 1e-4f)) << what << " base";
            EXPECT_TRUE(near(a.globals[i], b.globals[i], 1e-4f)) << what << " rest system";
        }
        for (size_t i = 0; i < a.points.size(); ++i) EXPECT_TRUE(near(a.points[i], b.points[i], 1e-4f)) << what << " " << i;
    };
    for (const bool keepBones : {false, true}) {
        SCOPED_TRACE(keepBones ? "bones kept" : "bones scaled");
        std::vector<State> before;
        for (int id = 1; id <= 4; ++id) before.push_back(state(m->body(id)));
        ScaleBodySubtree(*m, torso, keepBones, 2.0f);
        same(state(aside), before[3], "aside, scaled");
        ScaleBodySubtree(*m, torso, keepBones, 0.5f);
        for (int id = 1; id <= 4; ++id) same(state(m->body(id)), before[static_cast<size_t>(id - 1)], m->body(id)->bodyName.c_str());
    }
}

// Scaling a body's bones moves its children's joints and leaves their rest shapes: a child
// posed at the time keeps its rest shape, not the pose.
TEST(SceneRigging, ScaledBonesLeaveAPosedChildsRestShape) {
    auto m = shapedModel();
    ASSERT_NE(m, nullptr);
    BagBody* leg = m->body(2);
    const BtPoint rest = at(shapedVertex(leg));
    BagSlider& smile = m->sliderGroups.data[0]->sliders.data[0];
    smile.value = 1.0f;
    leg->applyVertexEffects(nullptr);
    ASSERT_TRUE(near(at(shapedVertex(leg)), rest + BtPoint(0, 0.5f, 0)));
    ScaleBodyBones(*m, m->body(1), 2, 2, 2);
    EXPECT_TRUE(near(origin(leg->base), BtPoint(0, -2, 0)));
    smile.value = 0.0f;
    leg->applyVertexEffects(nullptr);
    EXPECT_TRUE(near(at(shapedVertex(leg)), rest));
}

// ---- baking a frame

namespace {

// The fixture model with vertices that skin weights and a blend-free flex deform.
struct Baked : ::testing::Test {
    std::unique_ptr<BagModel> model = makeModel();
    std::unique_ptr<BaAnimMapping> mapping = makeMapping();
    std::unique_ptr<BaMotion> motion = makeMotion(10);

    void SetUp() override {
        addVertex(model->body(kPelvis), BtPoint(1, 0, 0.5f));
        addVertex(model->body(kSpine), BtPoint(0.2f, 1, 0), new BagVertexFlexEffect(0.3f));
        addVertex(model->body(kHead), BtPoint(0.5f, 2, -1), new BagVertexFlex2Effect(0.5f, kSpine));
        addVertex(model->body(kScaled), BtPoint(1, 1, 1), new BagVertexFlexEffect(0.8f));
        addVertex(model->body(kProp), BtPoint(0, 1, 0));
        for (int id = 1; id <= kProp; ++id) model->body(id)->rebuildEffectVertices();
        model->body(0)->updateGlobal();
    }

    // Global systems and global vertex positions of every body as an animated model shows
    // them at the frame.
    void shown(const BaFrame* frame, std::vector<BtCoordSystem>& systems, std::vector<BtPoint>& points) {
        BagAnim anim;
        anim.setModel(model.get());
        anim.setMapping(mapping.get());
        anim.setMotion(motion.get());
        anim.applyFrame(frame);
        for (int id = 1; id <= kProp; ++id) {
            const BagBody* b = model->body(id);
            systems.push_back(b->poseGlobal);
            for (int i = 0; i < b->vertices.count; ++i) {
                BtPoint p;
                BtTransformPoint(&p, at(b->vertices.data[i]), b->poseGlobal);
                points.push_back(p);
            }
        }
    }
};

}  // namespace

TEST_F(Baked, TheRestStateShowsTheFrame) {
    for (int f : {3, 7}) {
        std::vector<BtCoordSystem> systems;
        std::vector<BtPoint> points;
        const BaFrame* frame = motion->frames.data[f - 1];
        ASSERT_EQ(frame->frameId, f);
        shown(frame, systems, points);
        const BtCoordSystem staticBase = model->body(kStatic)->base;

        BagBakeFrame(*model, *mapping, *frame);
        size_t k = 0;
        for (int id = 1; id <= kProp; ++id) {
            BagBody* b = model->body(id);
            EXPECT_TRUE(near(b->restGlobal, systems[static_cast<size_t>(id - 1)], 1e-3f))
                << "frame " << f << " body " << id;
            if (mapping->bodyMap(id)) {
                EXPECT_TRUE(near(b->drawMatrix, b->base));
            }
            // The rest copies are the deformed vertices: putting the effects back to rest
            // moves nothing.
            b->resetEffectVertices();
            for (int i = 0; i < b->vertices.count; ++i)
                EXPECT_TRUE(near(global(b, at(b->vertices.data[i])), points[k++], 1e-3f))
                    << "frame " << f << " body " << id;
        }
        // A body without body map keeps its base.
        EXPECT_TRUE(near(model->body(kStatic)->base, staticBase));
    }
}

TEST_F(Baked, IntoVerticesOnlyKeepsTheBases) {
    const BaFrame* frame = motion->frames.data[4];
    std::vector<BtCoordSystem> bases;
    for (int id = 1; id <= kProp; ++id) bases.push_back(model->body(id)->base);
    const BtPoint restBefore = at(model->body(kSpine)->vertices.data[0]);
    BagBakeFrameIntoVertices(*model, *mapping, *frame);
    for (int id = 1; id <= kProp; ++id) EXPECT_TRUE(near(model->body(id)->base, bases[static_cast<size_t>(id - 1)]));
    BagBody* spine = model->body(kSpine);
    const BtPoint deformed = at(spine->vertices.data[0]);
    EXPECT_FALSE(near(deformed, restBefore));  // the flex moved it
    spine->resetEffectVertices();
    EXPECT_TRUE(near(at(spine->vertices.data[0]), deformed));
}

TEST_F(Baked, PoseBaseSystemsFromASubtree) {
    const BaFrame* frame = motion->frames.data[1];
    const BtCoordSystem pelvis = model->body(kPelvis)->base;
    const BtCoordSystem spine = model->body(kSpine)->base;
    PoseBaseSystems(model->body(kSpine), *mapping, *frame);
    EXPECT_TRUE(near(model->body(kPelvis)->base, pelvis));
    BtCoordSystem motionCs, want;
    BaBodyMapCoordSystem(motionCs, *frame, BaReadOnlyBodyMapWrapper(mapping->bodyMap(kSpine), nullptr));
    want.setProduct(motionCs, spine);
    EXPECT_TRUE(near(model->body(kSpine)->base, want));
    // The subtree's rest systems follow the new bases.
    BtCoordSystem headGlobal;
    headGlobal.setProduct(model->body(kHead)->base, model->body(kSpine)->restGlobal);
    EXPECT_TRUE(near(model->body(kHead)->restGlobal, headGlobal));
    PoseBaseSystems(nullptr, *mapping, *frame);  // nothing
}

// ---- scale lists

namespace {

std::unique_ptr<BagModel> topLevel(std::initializer_list<std::pair<const char*, float>> bodies) {
    auto m = emptyModel();
    int id = 1;
    for (const auto& [name, scale] : bodies) {
        BagBody* b = addBody(*m, 0, id, name, BtPoint(static_cast<float>(id), 0, 0));
        b->bodyScale = scale;
        addBody(*m, id, id + 100, "under", BtPoint(0, 1, 0));
        ++id;
    }
    m->body(0)->updateGlobal();
    return m;
}

BaAMCASFScaleSet record(const char* name, float factor) {
    BaAMCASFScaleSet r;
    r.factor = factor;
    r.name = BtStr(name);
    return r;
}

std::vector<float> scales(const BagModel& m) {
    std::vector<float> out;
    const BagBody* root = m.body(0);
    for (int i = 0; i < root->children.count; ++i) out.push_back(root->children.data[i]->bodyScale);
    return out;
}

}  // namespace

TEST(SceneRigging, CollectBodyScaleList) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, float>> bodies;
        std::vector<BaAMCASFScaleSet> want;
        bool collapses;  // the whole list becomes the one unnamed record
    } cases[] = {
        {"all at 1", {{"a", 1}, {"b", 1}}, {record(nullptr, 1)}, true},
        {"all at 2", {{"a", 2}, {"stray_element_body", 5}, {"b", 2}}, {record(nullptr, 2)}, true},
        {"different", {{"a", 2}, {"stray_element_body", 5}, {"b", 0.5f}}, {record("a", 2), record("b", 0.5f)}, false},
        {"only the stray body", {{"stray_element_body", 5}}, {}, false},
    };
    for (const Case& c : cases) {
        auto m = emptyModel();
        int id = 1;
        for (const auto& [name, scale] : c.bodies) addBody(*m, 0, id++, name, BtPoint(0, 0, 0))->bodyScale = scale;
        std::vector<BaAMCASFScaleSet> out;
        CollectBodyScaleList(out, *m);
        EXPECT_EQ(out, c.want) << c.what;

        // Records the caller had go when the scales are all equal, and stay before the new
        // ones otherwise.
        const std::vector<BaAMCASFScaleSet> earlier{record("x", 3), record(nullptr, 3)};
        std::vector<BaAMCASFScaleSet> want;
        if (!c.collapses) want = earlier;
        want.insert(want.end(), c.want.begin(), c.want.end());
        std::vector<BaAMCASFScaleSet> kept = earlier;
        CollectBodyScaleList(kept, *m);
        EXPECT_EQ(kept, want) << c.what;

        // The same over a list of record pointers, which owns its records: the dropped ones
        // are deleted (a leak or a double delete shows under the sanitizers).
        BtDoubleLinkedList list;
        for (const BaAMCASFScaleSet& r : earlier) list.append(new BaAMCASFScaleSet(r));
        CollectBodyScaleList(list, *m);
        std::vector<BaAMCASFScaleSet> held;
        while (list.count != 0) {
            auto* r = static_cast<BaAMCASFScaleSet*>(list.removeAt(0));
            held.push_back(*r);
            delete r;
        }
        EXPECT_EQ(held, want) << c.what;
    }
}

TEST(SceneRigging, ApplyBodyScaleList) {
    struct Case {
        const char* what;
        std::vector<BaAMCASFScaleSet> list;
        std::vector<float> want;  // a, b, stray, c
        bool changed;
    } cases[] = {
        {"empty list resets", {}, {1, 1, 1, 1}, true},
        {"named and unnamed",
         {record("b", 2), record(nullptr, 3), record(nullptr, 5), record("c", 0), record("a", -1)},
         {3, 2, 1, 3},
         true},
        {"later named record wins", {record("a", 2), record("a", 4)}, {4, 1, 1, 1}, true},
        {"unknown name", {record("zz", 2)}, {1, 1, 1, 1}, true},
        {"the same scales", {record("a", 1.5f), record(nullptr, 1)}, {1.5f, 1, 1, 1}, false},
        {"the stray body is never scaled", {record("stray_element_body", 2), record(nullptr, 7)}, {7, 7, 1, 7}, true},
    };
    for (const Case& c : cases) {
        auto m = topLevel({{"a", 1.5f}, {"b", 1}, {"stray_element_body", 1}, {"c", 1}});
        EXPECT_EQ(ApplyBodyScaleList(*m, c.list), c.changed) << c.what;
        EXPECT_EQ(scales(*m), c.want) << c.what;
        // The list of record pointers gives the same (null data skipped), and stays as it was.
        auto viaList = topLevel({{"a", 1.5f}, {"b", 1}, {"stray_element_body", 1}, {"c", 1}});
        BtList<BaAMCASFScaleSet> pointers;
        pointers.BtDoubleLinkedList::append(nullptr);
        for (const BaAMCASFScaleSet& r : c.list) pointers.append(r);
        EXPECT_EQ(ApplyBodyScaleList(*viaList, static_cast<const BtDoubleLinkedList&>(pointers)), c.changed) << c.what;
        EXPECT_EQ(scales(*viaList), c.want) << c.what;
        EXPECT_EQ(pointers.count, static_cast<int>(c.list.size()) + 1) << c.what;
        // The global systems follow the new scales.
        for (int id = 1; id <= 4; ++id) {
            const BagBody* b = m->body(id);
            EXPECT_NEAR(b->restGlobal.m[0][0], b->bodyScale, 1e-6f) << c.what;
            EXPECT_TRUE(near(origin(m->body(id + 100)->restGlobal), BtPoint(static_cast<float>(id), b->bodyScale, 0)));
        }
    }

    // Changes below the tolerance do not count.
    auto m = topLevel({{"a", 1.00005f}, {"b", 1}});
    EXPECT_FALSE(ApplyBodyScaleList(*m, std::vector<BaAMCASFScaleSet>{}));
    EXPECT_EQ(scales(*m), (std::vector<float>{1, 1}));
    m = topLevel({{"a", 1}, {"b", 1}});
    EXPECT_FALSE(ApplyBodyScaleList(*m, {record(nullptr, 1.00005f)}));

    // What one model collects, another takes.
    auto from = topLevel({{"a", 2}, {"b", 0.5f}, {"c", 3}});
    auto to = topLevel({{"c", 1}, {"a", 1}, {"b", 1}});
    std::vector<BaAMCASFScaleSet> list;
    CollectBodyScaleList(list, *from);
    EXPECT_TRUE(ApplyBodyScaleList(*to, list));
    EXPECT_EQ(scales(*to), (std::vector<float>{3, 2, 0.5f}));
}

// A character fitted by a scale list (pelvis ×1.25) and saved: the file holds the model as it
// was (the scale list, applied again, fits it again), and the save names the scale it leaves
// out as one the scale list keeps; the stray-element body, which no list names, has its
// scale kept nowhere.
TEST(SceneRigging, AFittedModelSavedNamesTheScalesTheFileLeavesOut) {
    BtGlobalMessages.clear();
    auto m = emptyModel();
    addBody(*m, 0, 1, "pelvis", BtPoint(0, 1, 0));
    addBody(*m, 1, 2, "spine", BtPoint(0, 1, 0));
    addBody(*m, 0, 3, "stray_element_body", BtPoint(0, 0, 0));
    std::ostringstream before;
    ASSERT_TRUE(m->write(before));
    EXPECT_TRUE(BtGlobalMessages.head() == nullptr);

    ASSERT_TRUE(ApplyBodyScaleList(*m, {record("pelvis", 1.25f)}));
    const BtCoordSystem fitted = m->body(2)->restGlobal;
    m->body(3)->bodyScale = 2.0f;
    std::ostringstream saved;
    ASSERT_TRUE(m->write(saved));
    ASSERT_TRUE(BtGlobalMessages.head() && BtGlobalMessages.head()->isWarning());
    EXPECT_EQ(std::string(BtGlobalMessages.head()->text().c_str()),
              "The output holds no body scales: 2 bodies are written at scale 1: \"pelvis\" 1.25 (a body scale list "
              "keeps it), \"stray_element_body\" 2 (kept nowhere).");
    EXPECT_FALSE(BtGlobalMessages.head()->hasOlder());
    BtGlobalMessages.clear();
    EXPECT_EQ(saved.str(), before.str());

    // Read back, the list the fitted model gives fits it again.
    std::vector<BaAMCASFScaleSet> list;
    CollectBodyScaleList(list, *m);
    BagModel back;
    std::istringstream in(saved.str());
    ASSERT_TRUE(back.read(in, BtStr(".")));
    ApplyBodyScaleList(back, list);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(back.body(2)->restGlobal.m[r][c], fitted.m[r][c], 1e-6f);
    BtGlobalMessages.clear();
}

TEST(SceneRigging, ScalesChangedTolerance) {
    BagBody a, b;
    a.bodyScale = 1.0f;
    b.bodyScale = 2.0f;
    EXPECT_FALSE(ScalesChanged({}));
    EXPECT_FALSE(ScalesChanged({{&a, 1.00009f}, {&b, 2.0f}}));
    EXPECT_TRUE(ScalesChanged({{&a, 1.0f}, {&b, 2.0002f}}));
}

// A model made from a skeleton of two bones: upper (length 2 along y) and lower (length 1
// along lowerDirection).
static void LoadTwoBoneModel(const char* lowerDirection, BaASFSkeleton& skeleton, BagModel& model) {
    const std::string asf =
        std::string(":version 1.10\n:name s\n:units\n  mass 1.0\n  length 1.0\n  angle deg\n"
                    ":root\n  order TX TY TZ RX RY RZ\n  axis XYZ\n  position 0 0 0\n  orientation 0 0 0\n"
                    ":bonedata\n"
                    "  begin\n    id 1\n    name upper\n    direction 0 1 0\n    length 2\n    axis 0 0 0 XYZ\n  end\n"
                    "  begin\n    id 2\n    name lower\n    direction ") +
        lowerDirection +
        "\n    length 1\n    axis 0 0 0 XYZ\n  end\n"
        ":hierarchy\n  begin\n    root upper\n    upper lower\n  end\n";
    std::istringstream in(asf);
    skeleton.read(in, BtStr("/base"));
    BaModelData data;
    ASSERT_TRUE(BaASFSkeletonToModel(data, skeleton));
    ASSERT_TRUE(model.loadModelData(data));
}

TEST(SceneRigging, ApplyAsfScaleList) {
    BaASFSkeleton skeleton;
    BagModel model;
    ASSERT_NO_FATAL_FAILURE(LoadTwoBoneModel("0 1 0", skeleton, model));
    const BagBody* lower = model.findBody("lower");
    ASSERT_NE(lower, nullptr);
    const BtPoint rest = origin(lower->restGlobal);
    ASSERT_TRUE(near(rest, BtPoint(0, 2, 0)));

    BaAMCASFScale doubled;
    doubled.name = "root";
    doubled.operations.push_back(new BaAMCASFScale::UniformFactor(2));
    BaAMCASFScaleSet section;
    section.scales.push_back(doubled);
    const std::vector<BaAMCASFScaleSet> list{section};

    // A set is applied: the body at the end of the first bone moves out with the scale.
    EXPECT_TRUE(ApplyAsfScaleList(model, list, skeleton));
    ASSERT_NE(model.bodyScalings, nullptr);
    EXPECT_TRUE(near(origin(lower->restGlobal), BtPoint(0, 4, 0)));
    // No sections: the applied set is removed and the model stands as before.
    EXPECT_TRUE(ApplyAsfScaleList(model, std::vector<BaAMCASFScaleSet>{}, skeleton));
    EXPECT_EQ(model.bodyScalings, nullptr);
    EXPECT_TRUE(near(origin(lower->restGlobal), rest));
    // Nothing applied, nothing given: nothing changes.
    EXPECT_FALSE(ApplyAsfScaleList(model, std::vector<BaAMCASFScaleSet>{}, skeleton));

    // A list of record pointers does the same and keeps its records.
    BtDoubleLinkedList sections;
    sections.append(new BaAMCASFScaleSet(section));
    EXPECT_TRUE(ApplyAsfScaleList(model, sections, skeleton));
    EXPECT_TRUE(near(origin(lower->restGlobal), BtPoint(0, 4, 0)));
    EXPECT_EQ(sections.count, 1);
    EXPECT_TRUE(*static_cast<BaAMCASFScaleSet*>(sections[0]) == section);
    delete static_cast<BaAMCASFScaleSet*>(sections.removeAt(0));
    const BtDoubleLinkedList none;
    EXPECT_TRUE(ApplyAsfScaleList(model, none, skeleton));
    EXPECT_EQ(model.bodyScalings, nullptr);
    EXPECT_TRUE(near(origin(lower->restGlobal), rest));
}

// A skin weighted partly towards the scaled parent: a list fitted, another fitted, and the
// list emptied give back every vertex of the unscaled model.
TEST(SceneRigging, ApplyAsfScaleListGivesBackWeightedVertices) {
    BaASFSkeleton skeleton;
    BagModel model;
    ASSERT_NO_FATAL_FAILURE(LoadTwoBoneModel("1 1 0", skeleton, model));
    BagBody* lower = model.findBody("lower");
    ASSERT_NE(lower, nullptr);
    // A triangle of the lower body; its first two corners weigh towards the upper body.
    const BtPoint corners[] = {{0.1f, 0.3f, 0.0f}, {0.6f, 0.2f, 0.4f}, {0.2f, 0.9f, -0.3f}};
    BaPolygon triangle;
    triangle.bodyId = lower->id();
    for (int i = 0; i < 3; ++i) {
        BaVertex v(corners[i]);
        if (i < 2) v.addEffect(new BaVertexFlexEffect(i == 0 ? 0.5f : 0.25f));
        triangle.vertices.append(v);
    }
    triangle.numVertices = 3;
    ASSERT_NE(lower->createPolygon(triangle, nullptr, BtArray<BagSliderGroup*>()), nullptr);
    lower->commitVertexSet();
    lower->rebuildEffectVertices();
    lower->storeEffectVertexRest();
    ASSERT_EQ(lower->vertices.count, 3);

    auto list = [](float factor) {
        BaAMCASFScale s;
        s.name = "upper";
        s.operations.push_back(new BaAMCASFScale::UniformFactor(factor));
        BaAMCASFScale t;
        t.name = "lower";
        t.operations.push_back(new BaAMCASFScale::UniformFactor(1.0f / factor));
        BaAMCASFScaleSet section;
        section.scales.push_back(s);
        section.scales.push_back(t);
        return std::vector<BaAMCASFScaleSet>{section};
    };
    EXPECT_TRUE(ApplyAsfScaleList(model, list(2.0f), skeleton));
    EXPECT_FALSE(near(*lower->vertices.data[0], corners[0]));
    EXPECT_TRUE(ApplyAsfScaleList(model, list(1.5f), skeleton));
    EXPECT_TRUE(ApplyAsfScaleList(model, std::vector<BaAMCASFScaleSet>{}, skeleton));
    for (int i = 0; i < 3; ++i) {
        const BagVertex* v = lower->vertices.data[i];
        bool found = false;
        for (const BtPoint& c : corners) found = found || near(*v, c);
        EXPECT_TRUE(found) << i << ": " << v->x << " " << v->y << " " << v->z;
    }
}
