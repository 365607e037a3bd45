// A fitted character, as a studio makes and uses one: a model fitted by an AMC header's scale
// list, an arm re-parented onto a prop keeping where it stands, posed by a take numbered
// from its timecode, drawn, queried and saved every way out.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/scene_rigging.h"
#include "animmodel/tests/anim_draw_support.h"
#include "animmodel/tests/anim_support.h"
#include "asfamc/asf_from_model.h"
#include "mapping/mapping_file.h"
#include "modeldata/model_data.h"
#include "scene/body.h"
#include "scene/model.h"
#include "scene/picker.h"
#include "scene/vertex.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/support/test_frames.h"
#include "toolkit/tests/test_temp_dir.h"
#include "wavefront/wf_export_model.h"

namespace fitted {

const char* const kCharacter =
    "Zan Graphic Model File\nv2.00\n"
    "MATERIAL {\n  NAME: red\n  AMBIENT: 0 0 0\n  DIFFUSE: 1 0 0\n}\n"
    "MATERIAL {\n  NAME: green\n  AMBIENT: 0 0 0\n  DIFFUSE: 0 1 0\n}\n"
    "MATERIAL {\n  NAME: blue\n  AMBIENT: 0 0 0\n  DIFFUSE: 0 0 1\n}\n"
    "BODY {\n  NAME: pelvis\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0.1 -0.2 0\n"
    "    ROTATION: 0 0 0.2 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
    "BODY {\n  NAME: spine\n  ID: 2\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0.3 0\n"
    "    ROTATION: 0 0 -0.1 Z Y X\n  }\n  PARENT_NAME: pelvis\n}\n"
    "BODY {\n  NAME: arm\n  ID: 3\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0.25 0.1 0\n"
    "    ROTATION: 0 0 -0.4 Z Y X\n  }\n  PARENT_NAME: spine\n}\n"
    "BODY {\n  NAME: prop\n  ID: 4\n  COORDINATE_SYSTEM {\n    TRANSLATION: -0.5 0.3 0\n"
    "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
    "VERTICES {\n  NAME: spine_vertices\n  COORDINATES {\n"
    "    -0.1 0 0\n    0.1 0 0\n    0.1 0.2 0\n    -0.1 0.2 0\n  }\n}\n"
    "VERTICES {\n  NAME: arm_vertices\n  COORDINATES {\n"
    "    0 -0.04 0\n    0.2 -0.04 0\n    0.2 0.04 0\n    0 0.04 0\n  }\n"
    "  EFFECTS {\n    FLEX {\n      BODY: spine\n      WEIGHTS {\n        0.5 1\n        0.5 4\n      }\n"
    "    }\n  }\n}\n"
    "VERTICES {\n  NAME: prop_vertices\n  COORDINATES {\n"
    "    -0.08 -0.08 0\n    0.08 -0.08 0\n    0.08 0.08 0\n    -0.08 0.08 0\n  }\n}\n"
    "GEOMETRY {\n  BODY: spine\n  VERTICES: spine_vertices\n  MATERIAL_GROUP {\n    MATERIAL: red\n"
    "    POLYGONS {\n      1 2 3 4\n    }\n  }\n}\n"
    "GEOMETRY {\n  BODY: arm\n  VERTICES: arm_vertices\n  MATERIAL_GROUP {\n    MATERIAL: green\n"
    "    POLYGONS {\n      1 2 3 4\n    }\n  }\n}\n"
    "GEOMETRY {\n  BODY: prop\n  VERTICES: prop_vertices\n  MATERIAL_GROUP {\n    MATERIAL: blue\n"
    "    POLYGONS {\n      1 2 3 4\n    }\n  }\n}\n";

// pelvis tx ty tz rz ry rx on 1-6, spine rz on 7, arm rz on 8, prop rz on 9.
const char* const kMapping =
    "Zan Graphic Mapping File\nv1.0\n9\n4\n"
    "1\n1 2 3 6 5 4\n1\n2\n3\n6\n5\n4\n"
    "2\n6 5 4 1 2 3\n0\n0\n0\n0\n0\n7\n"
    "3\n6 5 4 1 2 3\n0\n0\n0\n0\n0\n8\n"
    "4\n6 5 4 1 2 3\n0\n0\n0\n0\n0\n9\n";

constexpr int kFirst = 86400;

using testframes::product;
using testframes::through;

struct Character {
    BagModel model;
    explicit Character(const std::string& path) : Character(false) {
        EXPECT_TRUE(model.read(path.c_str()));
        anim.setModel(&model);
    }
    BaAnimMapping* mapping = nullptr;
    BaMotion motion;
    BagAnim anim;

    explicit Character(bool fromText = true) {
        if (fromText) {
            std::istringstream in(kCharacter);
            EXPECT_TRUE(model.read(in, BtStr(".")));
        }
        BaMapping m;
        std::istringstream mi(kMapping);
        BaMappingRead(m, mi, false);
        mapping = new BaAnimMapping(m);
        for (int f = 0; f < 4; ++f) {
            BaFrame frame(kFirst + f, 9);
            const float k = static_cast<float>(f);
            const float values[9] = {0.05f * k, -0.02f * k, 0, 0.1f * k, 0, 0, -0.15f * k, 0.3f * k, 0.2f * k};
            for (int v = 0; v < 9; ++v) frame.data[v].value = values[v];
            motion.appendFrame(frame);
        }
        anim.setModel(&model);
        anim.setMapping(mapping);
        anim.setMotion(&motion);
    }
    ~Character() {
        anim.deleteGLResources(false);
        anim.setMotion(nullptr);
        anim.setMapping(nullptr);
        delete mapping;
    }
    void pose(int f) {
        anim.setFrame(f);
        anim.applyFrame(anim.motionFrame(f));
    }
};

std::string takeMessages() {
    std::string out;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
        out = std::string(m->isWarning() ? "W: " : "E: ") + m->text().c_str() + "\n" + out;
    BtGlobalMessages.clear();
    return out;
}

// The character fitted as the job fits it: the pelvis ×1.25 by the take's :asf-scale list,
// the arm moved onto the prop where it stands (its own scale becomes 1.25), placed in the
// scene at 1.2 its size, turned.
void fit(Character& c) {
    BaAMCASFScaleSet pelvisFit;
    pelvisFit.name = "pelvis";
    pelvisFit.factor = 1.25f;
    ASSERT_TRUE(ApplyBodyScaleList(c.model, {pelvisFit}));
    ASSERT_TRUE(c.model.reparentBody(3, 4, true));
    ASSERT_FLOAT_EQ(c.model.body(3)->scale(), 1.25f);
    c.anim.setTransform(BtPoint(0.05f, 0, 0), BtPoint(0, 0, 0.3f), BtPoint(1.2f, 1.2f, 1.2f));
}

// Where each vertex of the model is drawn in the scene at the pose: by body id.
std::vector<std::vector<BtPoint>> drawnVertices(const Character& c) {
    std::vector<std::vector<BtPoint>> out(5);
    for (int id = 1; id <= 4; ++id) {
        const BagBody* b = c.model.body(id);
        for (int i = 0; i < b->vertices.count; ++i)
            out[id].push_back(through(through(*b->vertices.data[i], b->poseGlobal), c.anim.placement));
    }
    return out;
}

class FittedCharacterJob : public animtest::AnimGLTest {
protected:
    void SetUp() override {
        AnimGLTest::SetUp();
        BtGlobalMessages.clear();
    }
    void TearDown() override {
        BtGlobalMessages.clear();
        AnimGLTest::TearDown();
    }
    // The scene drawn lit from the eye, flat or smooth.
    void draw(Character& c, int mode) {
        clear();
        BgLightFromEye();
        c.anim.renderSettings.drawMode = mode;
        c.anim.renderSettings.backFaceCulling = false;
        c.anim.drawOpaquePass(true);
        glFinish();
        clear();
        c.anim.drawOpaquePass(true);
        glFinish();
    }
};


// Fitted, re-parented, placed and posed by a take numbered from its timecode: every query of
// where a body and its points are answers where the body is drawn (its scale, its parent's
// and the placement's included), and each body's colour is drawn, lit at full strength, at
// the point the queries give for its centre, where a pick hits it.
TEST_F(FittedCharacterJob, QueriesAnswerWhereTheBodiesAreDrawn) {
    Character c;
    fit(c);
    c.anim.createGLResources(false);
    const unsigned colours[5] = {0, 0, 0xff0000, 0x00ff00, 0x0000ff};
    for (int f = kFirst; f < kFirst + 4; ++f) {
        SCOPED_TRACE(f);
        c.pose(f);
        const auto drawn = drawnVertices(c);
        BtDArray<BagAnimBody_t> bodies;
        for (int id = 1; id <= 4; ++id) bodies.append(BagAnimBody_t{&c.anim, c.model.body(id)});
        BtDArray<BtPoint> box;
        ASSERT_TRUE(c.anim.boundingBoxAtFrame(box, bodies, &c.anim, f));
        for (int id = 1; id <= 4; ++id) {
            SCOPED_TRACE(c.model.body(id)->name().c_str());
            BagBody* b = c.model.body(id);
            BtCoordSystem g;
            c.anim.bodyGlobalTransformAtFrameNumber(g, b, f);
            BtPoint origin, centre;
            c.anim.bodyOriginAtFrameNumber(origin, b, f);
            c.anim.bodyCentreAtFrameNumber(centre, b, f);
            EXPECT_TRUE(animtest::near(through(origin, c.anim.placement), through(through(BtPoint(), g), c.anim.placement)));
            for (int i = 0; i < b->vertices.count; ++i) {
                BtPoint q;
                c.anim.bodyPointToGlobalAtFrameNumber(q, b, *b->vertices.data[i], f);
                EXPECT_TRUE(animtest::near(through(q, c.anim.placement), drawn[id][i], 1e-4f)) << "vertex " << i;
                BtPoint back;
                c.anim.bodyPointToLocalAtFrameNumber(back, b, q, f);
                EXPECT_TRUE(animtest::near(back, *b->vertices.data[i], 1e-4f));
                // Inside the box of the bodies, which the query gives in the animation's space.
                const BtPoint p = through(*b->vertices.data[i], b->poseGlobal);
                EXPECT_TRUE(p.x >= box.data[0].x - 1e-4f && p.x <= box.data[7].x + 1e-4f && p.y >= box.data[0].y - 1e-4f &&
                            p.y <= box.data[7].y + 1e-4f);
            }
            if (b->vertices.count == 0) continue;
            // The centre is that of the body's box about its vertices as they are posed (the arm's
            // skin weights bend its quad).
            BtPoint lo = *b->vertices.data[0], hi = lo;
            for (int i = 1; i < b->vertices.count; ++i) {
                const BtPoint& v = *b->vertices.data[i];
                lo = BtPoint(std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z));
                hi = BtPoint(std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z));
            }
            const BtPoint middle = through(centre, c.anim.placement);
            EXPECT_TRUE(animtest::near(middle, through(through((lo + hi) * 0.5f, b->poseGlobal), c.anim.placement), 1e-4f));
            // The point of the surface nearest the queried centre is the centre itself.
            BtPoint weights;
            BagVertex* corners[3] = {nullptr, nullptr, nullptr};
            BtPoint localCentre;
            c.anim.bodyPointToLocalAtFrameNumber(localCentre, b, centre, f);
            c.anim.nearestSurfacePointAtFrame(weights, nullptr, corners, localCentre, b, c.anim.motionFrame(f));
            BtPoint onSurface;
            c.anim.surfacePointAtFrame(onSurface, b, c.anim.motionFrame(f), corners, weights);
            EXPECT_TRUE(animtest::near(onSurface, localCentre, 1e-4f));
            // A pick there hits the body.
            {
                BagPicker& picker = BagPicker::instance();
                picker.begin((middle.x + 1) * 0.5f * BgTestGLContext::kWidth, (middle.y + 1) * 0.5f * BgTestGLContext::kHeight);
                clear();
                c.anim.drawOpaquePass(true);
                picker.end();
                const BtArray<BagPickAnimBody> hits = picker.hits();
                ASSERT_EQ(hits.count, 1);
                EXPECT_EQ(hits.data[0].body, b);
            }
            for (int mode : {0, 1}) {
                draw(c, mode);
                const animtest::Pixel p = at(middle.x, middle.y);
                const unsigned rgb = colours[id];
                EXPECT_NEAR(p[0], int(rgb >> 16 & 255), 3) << (mode ? "flat" : "smooth");
                EXPECT_NEAR(p[1], int(rgb >> 8 & 255), 3) << (mode ? "flat" : "smooth");
                EXPECT_NEAR(p[2], int(rgb & 255), 3) << (mode ? "flat" : "smooth");
            }
        }
    }
}

// The fitted character saved every way out: each save names, once, the body scales its file
// has no place for (the pelvis's, which the take's scale list keeps, and the arm's, kept
// nowhere); the model files read back and fitted again by the list the model gives draw the
// pelvis's chain and the prop as before, the arm at its unscaled size as named. The model data
// the conversions start from says the same, and the OBJ export and the skeleton made from it
// hold that unscaled shape.
TEST_F(FittedCharacterJob, SavedEveryWayOutHoldsWhatWasDrawnOrNamesTheScale) {
    const std::string dir = TestMakeScratchDir("fitted_character_");
    const char* const kScalesNamed =
        "W: The output holds no body scales: 2 bodies are written at scale 1: \"pelvis\" 1.25 (a body scale list keeps "
        "it), \"arm\" 1.25 (kept nowhere).\n";
    Character c;
    fit(c);
    c.pose(kFirst);
    const auto atRest = drawnVertices(c);
    c.pose(kFirst + 2);
    const auto before = drawnVertices(c);
    std::vector<BaAMCASFScaleSet> list;
    CollectBodyScaleList(list, c.model);

    ASSERT_TRUE(c.model.save((dir + "/fit.mdl").c_str()));
    EXPECT_EQ(takeMessages(), kScalesNamed);
    BaModelData data;
    c.model.writeModelData(data);
    EXPECT_EQ(takeMessages(), kScalesNamed);
    ASSERT_TRUE(data.saveV1((dir + "/fit_v1.mdl").c_str()));
    EXPECT_EQ(takeMessages(), "");

    for (const char* name : {"fit.mdl", "fit_v1.mdl"}) {
        SCOPED_TRACE(name);
        Character back(dir + "/" + name);
        EXPECT_EQ(takeMessages(), "");
        ASSERT_TRUE(ApplyBodyScaleList(back.model, list));
        back.anim.setTransform(c.anim.placement);
        back.pose(kFirst + 2);
        const auto after = drawnVertices(back);
        for (int id : {2, 4})
            for (size_t i = 0; i < before[id].size(); ++i)
                EXPECT_TRUE(animtest::near(after[id][i], before[id][i], 1e-4f)) << "body " << id << " vertex " << i;
        // The arm lost its own scale, as named: at rest, about its origin, each vertex 1 / 1.25 as
        // far as it was drawn.
        back.pose(kFirst);
        const auto restAfter = drawnVertices(back);
        const BtPoint o = through(through(BtPoint(), back.model.body(3)->poseGlobal), back.anim.placement);
        c.pose(kFirst);
        const BtPoint was = through(through(BtPoint(), c.model.body(3)->poseGlobal), c.anim.placement);
        EXPECT_TRUE(animtest::near(o, was, 1e-4f));
        for (size_t i = 0; i < atRest[3].size(); ++i)
            EXPECT_TRUE(animtest::near((restAfter[3][i] - o) * 1.25f, atRest[3][i] - was, 1e-4f)) << "vertex " << i;
    }

    // The OBJ export and the skeleton start from the model data, which holds the unscaled
    // shape the warning above named; neither says more about it.
    BaWFObjFile obj;
    BaWFExportModel(obj, data, 0, 1.0f);
    EXPECT_EQ(takeMessages(), "W: The output holds no skin weights: 2 skin weights of the input are left out.\n");
    BtDArray<BaASFSkeleton> skeletons;
    BaASFFromModel(data, *c.mapping, BtStr("fit"), BtStr(), 2, skeletons, nullptr);
    EXPECT_EQ(skeletons.count, 1);
    BtGlobalMessages.clear();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace fitted
