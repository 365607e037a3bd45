// Body scalings on scene bodies (the inverse record, origin moves, geometry scaling with the
// listed children following, flex rescaling) and on the scene model (applying, replacing
// and taking back a set of scalings).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "animation/body_scaling.h"
#include "scene/model.h"
#include "scene/vertex_effect.h"
#include "toolkit/message_list.h"

namespace {

const char kHeader[] = "Zan Graphic Model File\nv2.00\nMATERIAL {\n  NAME: skin\n}\n";

std::string body(const std::string& name, int id, const std::string& parent, const std::string& t) {
    return "BODY {\n  NAME: " + name + "\n  ID: " + std::to_string(id) +
           "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " + t +
           "\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: " + parent + "\n}\n";
}

// torso (a triangle and a bone) - arm (a triangle: vertex 1 plain, vertex 2 weighted 0.5
// towards the torso, vertex 3 weighted 0.5 towards the leg) ; leg.
std::string model() {
    return kHeader + body("torso", 1, "GLOBAL", "0 0 0") + body("arm", 2, "torso", "1 2 3") +
           body("leg", 3, "GLOBAL", "0 -1 0") +
           "VERTICES {\n  NAME: t\n  COORDINATES {\n    1 0 0\n    0 1 0\n    0 0 1\n  }\n}\n"
           "VERTICES {\n  NAME: a\n  COORDINATES {\n    1 1 1\n    2 0 0\n    0 2 0\n  }\n"
           "  EFFECTS {\n    FLEX {\n      BODY: torso\n      WEIGHTS {\n        0.5 2\n      }\n    }\n"
           "    FLEX {\n      BODY: leg\n      WEIGHTS {\n        0.5 3\n      }\n    }\n  }\n}\n"
           "GEOMETRY {\n  BODY: torso\n  VERTICES: t\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
           "    BONES {\n      0 0 0 0 2 0\n    }\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n"
           "GEOMETRY {\n  BODY: arm\n  VERTICES: a\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
           "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
}

bool load(BagModel& m) {
    std::istringstream in(model());
    return m.read(in, BtStr("."));
}

BaBodyScaling scaling(int id, float sx, float sy, float sz, const BtPoint& origin) {
    BaBodyScaling s;
    s.bodyId = id;
    s.scaling = BtPoint(sx, sy, sz);
    s.otoCorrection = origin;
    return s;
}

// The torso stretched unevenly and turned about z, the arm scaled evenly.
BaBodyScalingSet torsoAndArmScalings() {
    BaBodyScalingSet set;
    BaBodyScaling torso = scaling(1, 2.0f, 3.0f, 0.5f, BtPoint(0, 1, 0));
    torso.rotation.setDiagonal(1.0f);
    torso.rotation.rotateLocalZ(0.4f);
    set.add(torso);
    set.add(scaling(2, 1.5f, 1.5f, 1.5f, BtPoint(2, 2, 2)));
    return set;
}

BtPoint origin(const BtCoordSystem& m) {
    return BtPoint(m.m[3][0], m.m[3][1], m.m[3][2]);
}

void expectNear(const BtPoint& a, const BtPoint& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

// Every vertex position of a body, by the vertex with the given rest position.
BtPoint vertexAt(const BagBody* b, int i) {
    return *b->vertices.data[i];
}

class SceneBodyScaling : public ::testing::Test {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        ASSERT_TRUE(load(m));
    }
    void TearDown() override { BtGlobalMessages.clear(); }
    BagModel m;
};

TEST_F(SceneBodyScaling, InverseRecordTakesReciprocalsAndTheDrawingOrigin) {
    BaBodyScaling given = scaling(2, 2.0f, 0.0f, 0.5f, BtPoint(9, 9, 9));
    given.childBodyIds.append(7);
    given.weightedBodyId = 4;
    BaBodyScaling inverse;
    inverse.childBodyIds.append(1);
    m.body(2)->makeInverseScaling(given, inverse);
    EXPECT_EQ(inverse.scaling.x, 0.5f);
    EXPECT_EQ(inverse.scaling.y, 1.0f);
    EXPECT_EQ(inverse.scaling.z, 2.0f);
    EXPECT_EQ(inverse.bodyId, 2);
    EXPECT_EQ(inverse.weightedBodyId, 4);
    ASSERT_EQ(inverse.childBodyIds.count, 1);
    EXPECT_EQ(inverse.childBodyIds.data[0], 7);
    expectNear(inverse.otoCorrection, BtPoint(1, 2, 3), "origin");
}

TEST_F(SceneBodyScaling, ScaleGeometryDoublesVerticesAndListedChildOrigins) {
    BaBodyScaling s = scaling(1, 2.0f, 2.0f, 2.0f, BtPoint());
    s.childBodyIds.append(2);
    BagBody* torso = m.body(1);
    BagBody* arm = m.body(2);
    // The arm's vertices in the torso's frame before.
    std::vector<BtPoint> before;
    for (int i = 0; i < arm->vertices.count; ++i) {
        BtPoint p;
        BtTransformPoint(&p, *arm->vertices.data[i], arm->base);
        before.push_back(p);
    }
    torso->scaleGeometry(s, m.bodies);
    expectNear(vertexAt(torso, 0), BtPoint(2, 0, 0), "vertex");
    expectNear(origin(arm->base), BtPoint(2, 4, 6), "child origin");
    expectNear(origin(arm->drawMatrix), BtPoint(2, 4, 6), "child drawing origin");
    // The child's vertices stay with the scaled parent geometry.
    for (int i = 0; i < arm->vertices.count; ++i) {
        BtPoint p;
        BtTransformPoint(&p, *arm->vertices.data[i], arm->base);
        expectNear(p, BtPoint(before[i].x * 2, before[i].y * 2, before[i].z * 2), "child vertex");
    }
    // Taking it back restores origins and vertices.
    torso->unscaleGeometry(s, m.bodies);
    expectNear(vertexAt(torso, 0), BtPoint(1, 0, 0), "vertex back");
    expectNear(origin(arm->base), BtPoint(1, 2, 3), "child origin back");
    for (int i = 0; i < arm->vertices.count; ++i) {
        BtPoint p;
        BtTransformPoint(&p, *arm->vertices.data[i], arm->base);
        expectNear(p, before[i], "child vertex back");
    }
}

// A child list that names the scaled body itself: the body is not its own child, so the
// scaling acts as it does without that entry, and its removal gives everything back.
TEST_F(SceneBodyScaling, AChildListNamingTheBodyItselfUndoesItself) {
    struct Case {
        const char* name;
        std::vector<int> children;
        bool composite;  // apply and remove rather than the geometry steps alone
    };
    const Case cases[] = {
        {"itself", {1}, false},
        {"itself and the arm", {1, 2}, false},
        {"the arm and itself, composite", {2, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BagModel model, plain;
        ASSERT_TRUE(load(model));
        ASSERT_TRUE(load(plain));
        BaBodyScaling s = scaling(1, 2.0f, 3.0f, 0.5f, BtPoint(0.5f, -1, 0.7f));
        s.rotation.setDiagonal(1.0f);
        s.rotation.rotateLocalY(0.6f);
        BaBodyScaling withoutSelf = s;
        for (int id : c.children) {
            s.childBodyIds.append(id);
            if (id != 1) withoutSelf.childBodyIds.append(id);
        }
        std::vector<std::vector<BtPoint>> before;
        std::vector<BtCoordSystem> bases;
        for (int id = 1; id <= 3; ++id) {
            before.emplace_back();
            for (int i = 0; i < model.body(id)->vertices.count; ++i) before.back().push_back(vertexAt(model.body(id), i));
            bases.push_back(model.body(id)->base);
        }
        if (c.composite) {
            model.body(1)->applyBodyScaling(s, model.bodies);
            plain.body(1)->applyBodyScaling(withoutSelf, plain.bodies);
        } else {
            model.body(1)->scaleGeometry(s, model.bodies);
            plain.body(1)->scaleGeometry(withoutSelf, plain.bodies);
        }
        for (int id = 1; id <= 3; ++id) {
            expectNear(origin(model.body(id)->base), origin(plain.body(id)->base), "origin as without the entry");
            for (int i = 0; i < model.body(id)->vertices.count; ++i)
                expectNear(vertexAt(model.body(id), i), vertexAt(plain.body(id), i), "vertex as without the entry");
        }
        if (c.composite)
            model.body(1)->removeBodyScaling(s, model.bodies);
        else
            model.body(1)->unscaleGeometry(s, model.bodies);
        for (int id = 1; id <= 3; ++id) {
            expectNear(origin(model.body(id)->base), origin(bases[static_cast<size_t>(id - 1)]), "origin back");
            for (int i = 0; i < model.body(id)->vertices.count; ++i)
                expectNear(vertexAt(model.body(id), i), before[static_cast<size_t>(id - 1)][static_cast<size_t>(i)],
                           "vertex back");
        }
    }
}

// A listed child that is posed when its parent is scaled keeps its rest shape: once reset,
// it is where the same scaling puts an unposed child.
TEST_F(SceneBodyScaling, APosedListedChildKeepsItsRestShape) {
    struct Case {
        const char* name;
        void (*scale)(BagBody* torso, const BaBodyScaling& s, const BtArray<BagBody*>& bodies);
    };
    const Case cases[] = {
        {"apply", [](BagBody* t, const BaBodyScaling& s, const BtArray<BagBody*>& b) { t->applyBodyScaling(s, b); }},
        {"remove", [](BagBody* t, const BaBodyScaling& s, const BtArray<BagBody*>& b) { t->removeBodyScaling(s, b); }},
        {"scale geometry",
         [](BagBody* t, const BaBodyScaling& s, const BtArray<BagBody*>& b) { t->scaleGeometry(s, b); }},
        {"unscale geometry",
         [](BagBody* t, const BaBodyScaling& s, const BtArray<BagBody*>& b) { t->unscaleGeometry(s, b); }},
    };
    BtCoordSystem moved;
    moved.setDiagonal(1.0f);
    moved.setOrigin(BtPoint(2, 0, 0));
    for (const float k : {1.0f, 2.0f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " by " + std::to_string(k));
            BaBodyScaling s = scaling(1, k, k, k, BtPoint());
            s.rotation.setDiagonal(1.0f);
            s.childBodyIds.append(2);
            std::vector<BtPoint> rest[2];
            for (int posed = 0; posed < 2; ++posed) {
                BagModel model;
                ASSERT_TRUE(load(model));
                BagBody* arm = model.body(2);
                if (posed) {
                    std::vector<BtPoint> before;
                    for (int i = 0; i < arm->vertices.count; ++i) before.push_back(vertexAt(arm, i));
                    arm->applyVertexEffects(&moved);
                    bool anyMoved = false;
                    for (int i = 0; i < arm->vertices.count; ++i)
                        anyMoved = anyMoved || std::fabs(vertexAt(arm, i).x - before[i].x) > 0.5f;
                    ASSERT_TRUE(anyMoved);  // the skin weights took the pose
                }
                c.scale(model.body(1), s, model.bodies);
                arm->resetEffectVertices();
                for (int i = 0; i < arm->vertices.count; ++i) rest[posed].push_back(vertexAt(arm, i));
            }
            ASSERT_EQ(rest[0].size(), rest[1].size());
            for (std::size_t i = 0; i < rest[0].size(); ++i) expectNear(rest[1][i], rest[0][i], "reset arm vertex");
        }
    }
}

// Rescaling handed a vertex of the body itself as its factors or origin (a vertex is a
// point) gives what copies of those points give.
TEST_F(SceneBodyScaling, RescalingHandedItsOwnVertexActsOnACopy) {
    BtMatrix3x3 r;
    r.setDiagonal(1.0f);
    for (int position = 0; position < 3; ++position) {
        SCOPED_TRACE(position);
        std::vector<BtPoint> results[2];
        for (int aliased = 0; aliased < 2; ++aliased) {
            BagModel model;
            ASSERT_TRUE(load(model));
            BagBody* arm = model.body(2);
            ASSERT_GE(arm->effectVertices.count, 2);
            BagVertex* own = arm->effectVertices.data[0].vertex;
            const BtPoint copy = *own;
            const BtPoint& given = aliased ? static_cast<const BtPoint&>(*own) : copy;
            const BtPoint two(2, 2, 2), none(0, 0, 0);
            arm->rescaleFlexEffects(position == 0 ? given : two, r, position == 1 ? given : none,
                                    position == 2 ? given : two, r);
            for (int i = 0; i < arm->vertices.count; ++i) results[aliased].push_back(vertexAt(arm, i));
        }
        for (std::size_t i = 0; i < results[0].size(); ++i) expectNear(results[1][i], results[0][i], "vertex");
    }
}

// What a body draws: its vertex arrays (one entry per vertex here, every vertex being in a
// plain polygon) and its bounds must be those of its vertices.
void expectDrawnAsVertices(const BagBody* b, const char* what) {
    ASSERT_NE(b->vertexPositions, nullptr) << what;
    std::vector<BtPoint> drawn;
    for (int i = 0; i < b->vertices.count; ++i) {
        const float* p = b->vertexPositions + 3 * i;
        drawn.emplace_back(p[0], p[1], p[2]);
    }
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < b->vertices.count; ++i) {
        const BtPoint v = vertexAt(b, i);
        bool found = false;
        for (const BtPoint& d : drawn)
            found = found || (std::fabs(d.x - v.x) < 1e-4 && std::fabs(d.y - v.y) < 1e-4 && std::fabs(d.z - v.z) < 1e-4);
        EXPECT_TRUE(found) << what << ": vertex " << i << " is not drawn where it is";
        const float c[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
    }
    ASSERT_TRUE(b->boundsValid) << what;
    EXPECT_NEAR(b->minX, lo[0], 1e-4) << what;
    EXPECT_NEAR(b->maxX, hi[0], 1e-4) << what;
    EXPECT_NEAR(b->minY, lo[1], 1e-4) << what;
    EXPECT_NEAR(b->maxY, hi[1], 1e-4) << what;
    EXPECT_NEAR(b->minZ, lo[2], 1e-4) << what;
    EXPECT_NEAR(b->maxZ, hi[2], 1e-4) << what;
}

// A listed child re-expressed under its scaled parent is drawn from its new vertices, and
// again from its old ones when the scaling is taken back.
TEST(SceneBodyScalingDrawn, ListedChildIsDrawnFromItsMovedVertices) {
    BtGlobalMessages.clear();
    const std::string text = kHeader + body("parent", 1, "GLOBAL", "0 0 0") + body("child", 2, "parent", "1 0 0") +
                             "VERTICES {\n  NAME: c\n  COORDINATES {\n    1 0 0\n    1 1 0\n    0 1 0\n  }\n}\n"
                             "GEOMETRY {\n  BODY: child\n  VERTICES: c\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
                             "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
    BagModel model;
    std::istringstream in(text);
    ASSERT_TRUE(model.read(in, BtStr(".")));
    BaBodyScaling s = scaling(1, 2.0f, 2.0f, 2.0f, BtPoint());
    s.childBodyIds.append(2);
    BagBody* child = model.body(2);
    expectDrawnAsVertices(child, "loaded");
    model.body(1)->applyBodyScaling(s, model.bodies);
    expectNear(vertexAt(child, 1), BtPoint(2, 2, 0), "moved vertex");
    expectDrawnAsVertices(child, "scaled");
    model.body(1)->removeBodyScaling(s, model.bodies);
    expectNear(vertexAt(child, 1), BtPoint(1, 1, 0), "vertex back");
    expectDrawnAsVertices(child, "scaling removed");
    BtGlobalMessages.clear();
}

TEST_F(SceneBodyScaling, BaseTranslationComesBack) {
    BagBody* arm = m.body(2);
    arm->setBaseTranslation(scaling(2, 1, 1, 1, BtPoint(5, 6, 7)));
    expectNear(origin(arm->base), BtPoint(5, 6, 7), "moved");
    expectNear(origin(arm->drawMatrix), BtPoint(5, 6, 7), "moved drawing");
    expectNear(origin(arm->restGlobal), BtPoint(5, 6, 7), "global");
    arm->restoreBaseTranslation();
    expectNear(origin(arm->base), BtPoint(1, 2, 3), "back");
    expectNear(origin(arm->drawMatrix), BtPoint(1, 2, 3), "drawing back");
    expectNear(origin(arm->restGlobal), BtPoint(1, 2, 3), "global back");

    // The torso's subtree (the arm) follows the torso's origin away and back.
    BagBody* torso = m.body(1);
    torso->setBaseTranslation(scaling(1, 1, 1, 1, BtPoint(5, -2, 1)));
    expectNear(origin(arm->restGlobal), BtPoint(6, 0, 4), "subtree moved");
    torso->restoreBaseTranslation();
    expectNear(origin(torso->restGlobal), BtPoint(0, 0, 0), "torso global back");
    expectNear(origin(arm->restGlobal), BtPoint(1, 2, 3), "subtree back");
}

TEST_F(SceneBodyScaling, Flex2EffectsWarnOncePerEffect) {
    BagBody* arm = m.body(2);
    arm->vertices.data[0]->addEffect(new BagVertexFlex2Effect(0.25f, 3));
    arm->rebuildEffectVertices();
    arm->storeEffectVertexRest();
    BtMatrix3x3 r;
    r.setDiagonal(1.0f);
    arm->rescaleFlexEffects(BtPoint(1, 1, 1), r, origin(arm->base), BtPoint(1, 1, 1), r);
    int flex2 = 0;
    for (int i = 0; i < arm->vertices.count; ++i)
        for (int k = 0; k < arm->vertices.data[i]->effects.count; ++k)
            if (arm->vertices.data[i]->effects.data[k]->kind == Ba_VertexEffect::Flex2) ++flex2;
    std::ostringstream out;
    BtPrintMessages(BtGlobalMessages, out);
    std::string text = out.str();
    int count = 0;
    for (size_t at = 0; (at = text.find("Flex2 scaling not implemented!", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, flex2);
    EXPECT_EQ(flex2, 2);
}

TEST_F(SceneBodyScaling, SetAndRemoveBringTheModelBack) {
    const BtPoint armOrigin = origin(m.body(2)->base);
    const BtPoint bone = m.body(1)->bones.data[0].end;
    const BtPoint plain = vertexAt(m.body(2), 0);
    const BtPoint torsoVertex = vertexAt(m.body(1), 1);
    const BaBodyScalingSet set = torsoAndArmScalings();
    m.setBodyScalings(set);
    ASSERT_NE(m.bodyScalings, nullptr);
    expectNear(origin(m.body(2)->base), BtPoint(2, 2, 2), "new origin");
    m.removeBodyScalings();
    EXPECT_EQ(m.bodyScalings, nullptr);
    expectNear(origin(m.body(2)->base), armOrigin, "origin");
    expectNear(m.body(1)->bones.data[0].end, bone, "bone end");
    expectNear(vertexAt(m.body(2), 0), plain, "plain vertex");
    expectNear(vertexAt(m.body(1), 1), torsoVertex, "torso vertex");
    // Without held scalings removing does nothing.
    m.removeBodyScalings();
    expectNear(origin(m.body(2)->base), armOrigin, "still");
}

TEST_F(SceneBodyScaling, ScalingAlongXAndFlexHalfway) {
    BaBodyScalingSet set;
    set.add(scaling(1, 2.0f, 1.0f, 1.0f, BtPoint(0, 0, 0)));
    m.setBodyScalings(set);
    // The torso's vertices double in x only.
    expectNear(vertexAt(m.body(1), 0), BtPoint(2, 0, 0), "x doubled");
    expectNear(vertexAt(m.body(1), 1), BtPoint(0, 1, 0), "y kept");
    // The arm has no scaling: its base stays, its plain vertex stays.
    expectNear(origin(m.body(2)->base), BtPoint(1, 2, 3), "unscaled body");
    expectNear(vertexAt(m.body(2), 0), BtPoint(1, 1, 1), "plain vertex");
    // Vertex (2, 0, 0) of the arm weighs 0.5 towards the torso: in the torso's frame it is
    // (3, 2, 3), which the torso's scaling takes to (6, 2, 3), i.e. (5, 0, 0) in the arm's
    // frame; halfway between that and its own (2, 0, 0).
    BtPoint weighted;
    for (int i = 0; i < m.body(2)->vertices.count; ++i)
        if (m.body(2)->vertices.data[i]->effects.count > 0 && vertexAt(m.body(2), i).y < 0.5f)
            weighted = vertexAt(m.body(2), i);
    expectNear(weighted, BtPoint(3.5f, 0, 0), "halfway");
}

// A base whose axes carry a scale (uniform, or uneven as a model file may store it): the
// flex weights go to the parent and back through the base, so a scaling that changes nothing
// (factors 1, the origin kept) leaves a weighted vertex where it is.
TEST(SceneBodyScalingFrames, FlexWeightsThroughABaseWithScaledAxes) {
    for (const BtPoint k : {BtPoint(1, 1, 1), BtPoint(1.25f, 1.25f, 1.25f), BtPoint(2, 2, 2), BtPoint(1, 2, 0.5f)}) {
        BagBody body;
        body.base.setDiagonal(1.0f);
        body.base.rotateGlobalZ(0.5f);
        body.base.rotateGlobalX(-0.3f);
        body.base.scaleLocal(k);
        body.base.setOrigin(BtPoint(1, 2, 3));
        auto* v = new BagVertex();
        v->set(0.5f, 1, -0.25f);
        v->addEffect(new BagVertexFlexEffect(1.0f));
        body.vertices.append(v);
        body.rebuildEffectVertices();
        BtMatrix3x3 r;
        r.setDiagonal(1.0f);
        body.rescaleFlexEffects(BtPoint(1, 1, 1), r, origin(body.base), BtPoint(1, 1, 1), r);
        expectNear(*v, BtPoint(0.5f, 1, -0.25f), "weighted vertex");
    }
}

TEST_F(SceneBodyScaling, EveryBodyOfALongChainScaled) {
    // Each body of a deep chain gets a new origin: the rest systems must follow in one walk,
    // not in a walk below every scaled body.
    constexpr int kBodies = 100000;
    BagModel chain;
    chain.reset();
    BagBody* parent = chain.body(0);
    BaBodyScalingSet set;
    for (int id = 1; id < kBodies; ++id) {
        parent = chain.createBody(parent, id);
        ASSERT_NE(parent, nullptr);
        set.add(scaling(id, 1.0f, 1.0f, 1.0f, BtPoint(0, 1, 0)));
    }
    chain.setBodyScalings(set);
    EXPECT_FLOAT_EQ(parent->restGlobal.m[3][1], static_cast<float>(kBodies - 1));
    chain.removeBodyScalings();
    EXPECT_FLOAT_EQ(parent->restGlobal.m[3][1], 0.0f);
}

TEST_F(SceneBodyScaling, TheHeldSetGivenBackActsAsACopyOfIt) {
    // The model's own inverse set handed back to it: the removal that starts the call
    // deletes that set, so it must act as a separate copy of it would.
    const BaBodyScalingSet set = torsoAndArmScalings();
    BagModel twin;
    ASSERT_TRUE(load(twin));
    m.setBodyScalings(set);
    twin.setBodyScalings(set);
    ASSERT_NE(m.bodyScalings, nullptr);
    m.setBodyScalings(*m.bodyScalings);
    const BaBodyScalingSet copy(*twin.bodyScalings);
    twin.setBodyScalings(copy);
    ASSERT_NE(m.bodyScalings, nullptr);
    ASSERT_NE(twin.bodyScalings, nullptr);
    EXPECT_TRUE(*m.bodyScalings == *twin.bodyScalings);
    for (int id = 1; id <= 3; ++id) {
        expectNear(origin(m.body(id)->base), origin(twin.body(id)->base), "origin");
        for (int i = 0; i < m.body(id)->vertices.count; ++i)
            expectNear(vertexAt(m.body(id), i), vertexAt(twin.body(id), i), "vertex");
    }

    // An inverse made into the set it is made from acts as one made from a copy.
    BaBodyScalingSet own(set), separate(set);
    m.makeInverseScalings(own, own);
    m.makeInverseScalings(BaBodyScalingSet(set), separate);
    EXPECT_TRUE(own == separate);
    BtGlobalMessages.clear();
}

TEST_F(SceneBodyScaling, ASecondSetReplacesTheFirst) {
    BaBodyScalingSet first, second;
    first.add(scaling(1, 3.0f, 3.0f, 3.0f, BtPoint(0, 0, 0)));
    second.add(scaling(1, 2.0f, 1.0f, 1.0f, BtPoint(0, 0, 0)));
    m.setBodyScalings(first);
    m.setBodyScalings(second);
    expectNear(vertexAt(m.body(1), 0), BtPoint(2, 0, 0), "second only");
    expectNear(vertexAt(m.body(1), 2), BtPoint(0, 0, 1), "z kept");
}

}  // namespace
