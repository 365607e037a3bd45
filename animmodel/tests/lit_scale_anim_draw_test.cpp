// Lit drawing and skin weights of animated models whose frames carry a scale: a body scaled by
// a scale list, a body with its own scale below posed parents, a placement scaled (evenly or
// not) and turned. Shades are read in pixels and checked against this file's own arithmetic:
// the normal of the drawn corners, carried through the posed globals and the placement.
// Skinned vertices are checked where they are drawn. Over the shared rig table.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/scene_rigging.h"
#include "animmodel/shadow_pass.h"
#include "animmodel/tests/anim_draw_support.h"
#include "animmodel/tests/anim_support.h"
#include "animmodel/tests/rig_support.h"
#include "gl/gl_matrix.h"
#include "modeldata/material.h"
#include "scene/body.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/picker.h"
#include "scene/polygon.h"
#include "scene/shadow_data.h"
#include "scene/vertex.h"
#include "scene/vertex_effect.h"
#include "toolkit/tests/support/test_frames.h"

namespace litanim {

using animtest::Pixel;
using rigtest::RigScene;

using testframes::product;
using testframes::through;

BtCoordSystem inverse(const BtCoordSystem& m) {
    BtCoordSystem out;
    out.setInverse(m);
    return out;
}

// The unit normal of the triangle (a, b, c), counter-clockwise.
BtPoint normalOf(const BtPoint& a, const BtPoint& b, const BtPoint& c) {
    BtPoint n(b - a, c - a);
    return n * (1.0f / n.length());
}

int shadeFor(const BtPoint& unitNormal) {
    return static_cast<int>(std::lround(255.0f * std::max(0.0f, unitNormal.z)));
}

// An orthographic view 4 wide and 3 high about the eye point c; a white directional light from
// the eye, nothing ambient; the modelview the identity.
void viewAround(const BtPoint& c) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(c.x - 2, c.x + 2, c.y - 1.5, c.y + 1.5, -c.z - 50, -c.z + 50);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    BgLightFromEye();
    glDisable(GL_NORMALIZE);
    glDisable(GL_RESCALE_NORMAL);
    glDisable(GL_BLEND);
}

// A material lit by diffuse light alone.
BagMaterial* addMatte(BagModel& model) {
    BaMaterial md;
    BaMatDiffuseAttr* d = md.addDiffuseAttr();
    d->red = d->green = d->blue = 1.0f;
    md.addAmbientAttr();
    return model.material(model.addMaterial(md));
}

// A square of side 0.3 about the body's origin whose drawn normal, through `drawn` (the body's
// frame to the eye), is `facing`; counter-clockwise seen from that side. With a weight, each
// corner weighs that much towards the body `towards` (its parent: a flex effect).
void giveSquare(BagBody* body, BagMaterial* material, const BtCoordSystem& drawn, const BtPoint& facing,
                float weight = 0.0f, int towards = -1) {
    BtPoint d = facing * (1.0f / facing.length());
    BtPoint t1(d, BtPoint(0, 0, 1));
    if (t1.length() < 1e-3f) t1 = BtPoint(d, BtPoint(0, 1, 0));
    t1 *= 0.15f / t1.length();
    BtPoint t2(d, t1);
    // Eye-space directions back into the body's frame (the 3x3 part of the drawing inverted).
    BtMatrix3x3 block, back;
    drawn.getRotation(&block);
    back.setInverse(block);
    BtPoint a, b;
    BtTransformVector(&a, t1, back);
    BtTransformVector(&b, t2, back);
    // t1 × t2 points along d: the corners run counter-clockwise about d.
    const BtPoint corners[4] = {a * -1.0f - b, a - b, a + b, b - a};
    BagVertex* ring[4];
    for (int i = 0; i < 4; ++i) {
        auto* v = new BagVertex();
        v->set(corners[i].x, corners[i].y, corners[i].z);
        if (weight > 0.0f) {
            if (towards == body->parentId())
                v->addEffect(new BagVertexFlexEffect(weight));
            else
                v->addEffect(new BagVertexFlex2Effect(weight, towards));
        }
        body->vertices.append(v);
        ring[i] = v;
    }
    auto* square = new BagPolygon();
    square->vertices.assign(ring, 4);
    square->material = material;
    body->addElement(square);
    body->recomputeNormals();
    body->rebuildEffectVertices();
    body->refreshGeometry();
}

// The square's corners (its first four vertices, as posed now) in the eye.
std::vector<BtPoint> drawnCorners(const BagBody* body, const BtCoordSystem& toEye) {
    std::vector<BtPoint> out;
    for (int i = 0; i < 4; ++i) out.push_back(through(*body->vertices.data[i], toEye));
    return out;
}

Pixel centrePixel() {
    unsigned char p[4] = {0, 0, 0, 0};
    glReadPixels(BgTestGLContext::kWidth / 2, BgTestGLContext::kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

// ---------------------------------------------------------------- the fitted character

// A square turned about x so that 255·cos(turn) is 75, on a top-level body at the origin.
const char* const kTurnedSquare =
    "Zan Graphic Model File\nv2.00\nUNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n"
    "MATERIAL {\n  NAME: matte\n  AMBIENT: 0 0 0\n  DIFFUSE: 1 1 1\n}\n"
    "BODY {\n  NAME: pelvis\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
    "    ROTATION: 1.27232 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
    "VERTICES {\n  NAME: v\n  COORDINATES {\n    -0.5 -0.5 0\n    0.5 -0.5 0\n    0.5 0.5 0\n    -0.5 0.5 0\n  }\n}\n"
    "GEOMETRY {\n  BODY: pelvis\n  VERTICES: v\n  MATERIAL_GROUP {\n    MATERIAL: matte\n    POLYGONS {\n"
    "      1 2 3 4\n    }\n  }\n}\n";

class LitAnimScale : public animtest::AnimGLTest {};

// A character fitted by a scale list (×1.25), then placed at 1.5 its size: drawn flat and
// smooth, its square shades 75 in each, as unscaled.
TEST_F(LitAnimScale, ScaleListAndPlacementChangeNoShade) {
    BagModel model;
    std::istringstream in(kTurnedSquare);
    ASSERT_TRUE(model.read(in, BtStr(".")));
    BagAnim anim;
    anim.setModel(&model);
    anim.createGLResources(false);
    anim.renderSettings.backFaceCulling = false;
    BaAMCASFScaleSet fit;
    fit.factor = 1.25f;
    struct Step {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Step> steps = {
        {"unscaled", [] {}},
        {"fitted by a scale list", [&] { ASSERT_TRUE(ApplyBodyScaleList(model, {fit})); }},
        {"fitted and placed at 1.5", [&] { anim.setTransform(BtPoint(), BtPoint(), BtPoint(1.5f, 1.5f, 1.5f)); }},
    };
    for (const Step& step : steps) {
        step.apply();
        for (int mode : {1, 0}) {
            anim.renderSettings.drawMode = mode;
            viewAround(BtPoint());
            clear();
            anim.drawOpaquePass(true);
            glFinish();
            EXPECT_NEAR(centrePixel()[0], 75, 2) << step.name << (mode ? ", flat" : ", smooth");
        }
    }
    EXPECT_FLOAT_EQ(model.body(1)->scale(), 1.25f);
    anim.deleteGLResources(false);
}

// A limb of two bones, turned, on a top-level body at the origin.
const char* const kBoneLimb =
    "Zan Graphic Model File\nv2.00\nUNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n"
    "MATERIAL {\n  NAME: matte\n  AMBIENT: 0 0 0\n  DIFFUSE: 0.9 0.7 0.5\n}\n"
    "BODY {\n  NAME: limb\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
    "    ROTATION: 0.5 0.4 0.2 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
    "GEOMETRY {\n  BODY: limb\n  MATERIAL_GROUP {\n    MATERIAL: matte\n    BONES {\n"
    "      0 -0.6 0 0 0.2 0\n      0 0.2 0 0.5 0.6 0\n    }\n  }\n}\n";

// The window's pixels.
std::vector<unsigned char> windowPixels() {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(BgTestGLContext::kWidth) * BgTestGLContext::kHeight * 4);
    glReadPixels(0, 0, BgTestGLContext::kWidth, BgTestGLContext::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Bones drawn after the model (with the attached drawables), the animation placed at 1.6 its
// size and the view scaled by 1 / 1.6: the picture drawn unplaced, lit the same.
TEST_F(LitAnimScale, BonesDrawnLaterShadeAsUnscaled) {
    BagModel model;
    std::istringstream in(kBoneLimb);
    ASSERT_TRUE(model.read(in, BtStr(".")));
    BagAnim anim;
    anim.setModel(&model);
    anim.createGLResources(false);
    anim.drawBones = true;
    anim.renderSettings.bonesLater = true;
    anim.renderSettings.backFaceCulling = false;
    std::vector<unsigned char> pictures[2];
    for (int k = 0; k < 2; ++k) {
        const float s = k ? 1.6f : 1.0f;
        anim.setTransform(BtPoint(), BtPoint(), BtPoint(s, s, s));
        viewAround(BtPoint());
        glMatrixMode(GL_PROJECTION);
        glScalef(1 / s, 1 / s, 1 / s);
        glMatrixMode(GL_MODELVIEW);
        clear();
        anim.drawAttachedDrawables(true);
        glFinish();
        pictures[k] = windowPixels();
    }
    int covered = 0, differing = 0;
    for (std::size_t i = 0; i < pictures[0].size(); i += 4) {
        if (pictures[0][i] + pictures[0][i + 1] + pictures[0][i + 2] + pictures[1][i] + pictures[1][i + 1] + pictures[1][i + 2] == 0)
            continue;
        ++covered;
        for (int c = 0; c < 3; ++c)
            if (std::abs(pictures[0][i + c] - pictures[1][i + c]) > 8) {
                ++differing;
                break;
            }
    }
    ASSERT_GT(covered, 200) << "the bones are drawn";
    EXPECT_LE(differing, covered / 50) << differing << " of " << covered << " pixels differ";
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
    anim.deleteGLResources(false);
}

// A cube with its own scale over a ground, lit by a point light above it: the z-pass stencil
// marks the scaled cube's shadow (reaching 0.833 of the half-view, where the unscaled one
// reaches 0.667) and nothing past it.
TEST_F(LitAnimScale, ShadowOfABodyWithItsOwnScale) {
    BagModel model;
    ASSERT_TRUE(model.read(VARNEL_TEST_DATA_DIR "/cube_over_ground.mdl"));
    model.body(2)->bodyScale = 1.25f;
    model.body(2)->buildShadows();
    BagAnim anim;
    anim.setModel(&model);
    anim.createGLResources(false);
    animtest::loadInfiniteView();
    BagShadowPass pass;
    pass.animation = &anim;
    pass.nearLeft = pass.nearBottom = -0.1f;
    pass.nearRight = pass.nearTop = 0.1f;
    pass.nearDistance = 1.0f;
    pass.drawSides = true;
    pass.uncappedGroups = true;
    BagLight light;
    light.on = true;
    light.addAttribute(BaLightPosAttr(0.0f, 0.0f, 1.0f, 1.0f));
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    anim.drawOpaquePass(true);
    pass.prepare(light);
    animtest::drawZPassVolumes(pass);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    auto stencilAt = [](float x, float y) {
        GLubyte v = 0;
        glReadPixels(static_cast<int>((x + 1) * 0.5f * BgTestGLContext::kWidth),
                     static_cast<int>((y + 1) * 0.5f * BgTestGLContext::kHeight), 1, 1, GL_STENCIL_INDEX,
                     GL_UNSIGNED_BYTE, &v);
        return static_cast<int>(v);
    };
    for (auto [x, y] : {std::pair{0.75f, 0.0f}, {0.0f, -0.75f}, {-0.7f, 0.7f}})
        EXPECT_NE(stencilAt(x, y), 0) << x << " " << y;
    for (auto [x, y] : {std::pair{0.9f, 0.0f}, {0.0f, 0.92f}, {0.0f, 0.0f}})
        EXPECT_EQ(stencilAt(x, y), 0) << x << " " << y;
    anim.deleteGLResources(false);
}

// ---------------------------------------------------------------- the rig table

class LitRig : public animtest::AnimGLTest, public ::testing::WithParamInterface<testrigs::Rig> {
protected:
    void SetUp() override {
        AnimGLTest::SetUp();
        build();
    }
    // The row's scene afresh, with a matte material and no culling.
    void build() {
        if (scene) scene->root()->deleteGLResources(true);
        scene = std::make_unique<RigScene>(GetParam(), 8);
        // The rig's bodies are made by hand: each is drawn in its base, as a loaded body is, and
        // its rest global is made.
        for (int i = 0; i < scene->model()->bodies.count; ++i)
            if (BagBody* b = scene->model()->bodies.data[i]) b->drawMatrix = b->base;
        scene->model()->body(0)->updateGlobal();
        matte = addMatte(*scene->model());
        scene->root()->renderSettings.backFaceCulling = false;
    }
    void TearDown() override {
        if (scene) scene->root()->deleteGLResources(true);
        scene.reset();
        AnimGLTest::TearDown();
    }
    void pose(int f) {
        BagAnim* a = scene->root();
        a->setFrame(f);
        a->applyFrame(a->motionFrame(f));
    }
    // The body's frame into the eye at the current pose: its posed global, then the placement.
    BtCoordSystem toEye(const BagBody* b) const { return product(b->poseGlobal, scene->root()->placement); }
    // Draws the root animation's opaque pass around the eye point c and reads the centre.
    Pixel drawnAt(const BtPoint& c, const std::function<void()>& draw) {
        viewAround(c);
        clear();
        draw();
        glFinish();
        return centrePixel();
    }
    std::unique_ptr<RigScene> scene;
    BagMaterial* matte = nullptr;
};

// The pelvis (its own scale on the scaled rows) and the hand below it, each given a square
// facing the eye at an angle, shade as their drawn surfaces at every checked frame, flat and
// smooth, through the opaque pass and the overlay pass.
TEST_P(LitRig, PosedBodiesShadeAsTheirDrawnSurfaces) {
    const int first = scene->firstFrame();
    const BtPoint facing(0.45f, -0.3f, 0.84f);
    for (int id : {rigtest::kRigPelvis, rigtest::kRigHand}) {
        // One square at a time, in a scene of its own.
        if (id == rigtest::kRigHand) build();
        BagBody* body = scene->body(id);
        pose(first);
        giveSquare(body, matte, toEye(body), facing);
        scene->model()->updateTransparency();
        scene->root()->createGLResources(true);
        for (int f = first; f <= scene->lastFrame(); f += 3) {
            pose(f);
            const std::vector<BtPoint> c = drawnCorners(body, toEye(body));
            const BtPoint centre = (c[0] + c[2]) * 0.5f;
            const int want = shadeFor(normalOf(c[0], c[1], c[2]));
            ASSERT_GT(want, 60) << "the square faces the light";
            for (int mode : {0, 1}) {
                scene->root()->renderSettings.drawMode = mode;
                const std::string what = std::string(body->name().c_str()) + " frame " + std::to_string(f) +
                                         (mode ? " flat" : " smooth");
                EXPECT_NEAR(drawnAt(centre, [&] { scene->root()->drawOpaquePass(true); })[0], want, 2) << what;
                scene->root()->overlay = true;
                EXPECT_NEAR(drawnAt(centre, [&] { scene->root()->drawOverlayTree(true); })[0], want, 2)
                    << what << " as an overlay";
                scene->root()->overlay = false;
            }
        }
    }
}

// The hand's square weighs wholly towards the prop, another top-level body: posed, it is
// carried by the prop's motion from where it is drawn at rest, and shades as that surface.
TEST_P(LitRig, SkinnedSquareShadesAsTheCarriedSurface) {
    BagBody* hand = scene->hand();
    const int first = scene->firstFrame();
    pose(first);
    // Facing the light where the prop carries it at the first frame.
    const BtCoordSystem carryFirst =
        product(product(hand->restGlobal, inverse(scene->prop()->restGlobal)),
                product(scene->prop()->poseGlobal, scene->root()->placement));
    giveSquare(hand, matte, carryFirst, BtPoint(-0.3f, 0.4f, 0.87f), 1.0f, rigtest::kRigProp);
    scene->model()->updateTransparency();
    scene->root()->createGLResources(true);
    for (int f = first; f <= scene->lastFrame(); f += 3) {
        pose(f);
        const BagBody* prop = scene->prop();
        // Rest corners into the model's space, carried by the prop from its rest to its pose.
        const BtCoordSystem carry = product(product(hand->restGlobal, inverse(prop->restGlobal)),
                                            product(prop->poseGlobal, scene->root()->placement));
        std::vector<BtPoint> c;
        for (int i = 0; i < 4; ++i) {
            const BagBody_EffectVertex& rec = hand->effectVertices.data[i];
            c.push_back(through(BtPoint(rec.restPosition[0], rec.restPosition[1], rec.restPosition[2]), carry));
            EXPECT_TRUE(animtest::near(through(*rec.vertex, toEye(hand)), c.back(), 2e-3f)) << "corner " << i;
        }
        const int want = shadeFor(normalOf(c[0], c[1], c[2]));
        ASSERT_GT(want, 60) << "the square faces the light";
        scene->root()->renderSettings.drawMode = 0;
        EXPECT_NEAR(drawnAt((c[0] + c[2]) * 0.5f, [&] { scene->root()->drawOpaquePass(true); })[0], want, 2)
            << "frame " << f;
    }
}

// A pick at the square's drawn centre hits its body, under every scale the rows carry.
TEST_P(LitRig, PickAtTheDrawnSquareHitsItsBody) {
    const int f = scene->firstFrame() + 3;
    pose(f);
    giveSquare(scene->pelvis(), matte, toEye(scene->pelvis()), BtPoint(0.2f, 0.1f, 1.0f));
    scene->model()->updateTransparency();
    scene->root()->createGLResources(true);
    pose(f);
    const std::vector<BtPoint> c = drawnCorners(scene->pelvis(), toEye(scene->pelvis()));
    viewAround((c[0] + c[2]) * 0.5f);
    BagPicker& picker = BagPicker::instance();
    picker.begin(BgTestGLContext::kWidth / 2.0f, BgTestGLContext::kHeight / 2.0f);
    scene->root()->drawOpaquePass(true);
    picker.end();
    const BtArray<BagPickAnimBody> hits = picker.hits();
    ASSERT_EQ(hits.count, 1);
    EXPECT_EQ(hits.data[0].body, scene->pelvis());
}

// A vertex weighted wholly to its body's parent stays with the parent as the body moves, drawn
// where the parent holds it at rest; the pelvis has its own scale on the scaled rows, and its
// motion translates and turns it.
TEST_P(LitRig, VertexWeightedToTheParentStaysWithIt) {
    BagBody* pelvis = scene->pelvis();
    const int first = scene->firstFrame();
    pose(first);
    giveSquare(pelvis, matte, toEye(pelvis), BtPoint(0, 0, 1), 1.0f, pelvis->parentId());
    BagBody* parent = scene->model()->body(pelvis->parentId());
    for (int f = first; f <= scene->lastFrame(); f += 2) {
        pose(f);
        // The parent's rest-to-pose carry, for the point where the pelvis is drawn at rest.
        const BtCoordSystem held = product(product(pelvis->restGlobal, inverse(parent->restGlobal)), parent->poseGlobal);
        for (int i = 0; i < pelvis->effectVertices.count; ++i) {
            const BagBody_EffectVertex& rec = pelvis->effectVertices.data[i];
            const BtPoint rest(rec.restPosition[0], rec.restPosition[1], rec.restPosition[2]);
            EXPECT_TRUE(animtest::near(through(*rec.vertex, pelvis->poseGlobal), through(rest, held), 2e-3f))
                << "frame " << f << " vertex " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RigTable, LitRig, ::testing::ValuesIn(testrigs::allRigs()), testrigs::RigName());

}  // namespace litanim
