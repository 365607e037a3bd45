// Shadow volume passes on real GL: a cube hung over a ground quad, lit by a point light or a
// directional one; stencil counts read back after a z-pass set-up, primitives counted through
// GL feedback, and the update pass's flags.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "animmodel/shadow_pass.h"
#include "animmodel/tests/anim_draw_support.h"
#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "scene/body.h"
#include "scene/light.h"
#include "scene/model.h"
#include "scene/shadow_data.h"

namespace {

BagLight makeLight(float x, float y, float z, float w) {
    BagLight light;
    light.on = true;
    light.addAttribute(BaLightPosAttr(x, y, z, w));
    return light;
}

using animtest::loadInfiniteView;

int stencilAt(float x, float y) {
    GLubyte s = 0;
    glReadPixels(static_cast<int>((x + 1) * 0.5f * BgTestGLContext::kWidth),
                 static_cast<int>((y + 1) * 0.5f * BgTestGLContext::kHeight), 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE,
                 &s);
    return s;
}

struct FeedbackCount {
    int polygons = 0;
    int lines = 0;
};

class ShadowPass : public animtest::AnimGLTest {
protected:
    void SetUp() override {
        AnimGLTest::SetUp();
        // The ground (body 1) is a 1.8-wide quad at z = -1; the cube (body 2, a child of the
        // ground) spans -0.2..0.2 in x and y and -0.4..0 in z.
        model = std::make_unique<BagModel>();
        ASSERT_TRUE(model->read(VARNEL_TEST_DATA_DIR "/cube_over_ground.mdl"));
        model->body(2)->buildShadows();
        anim = std::make_unique<BagAnim>();
        anim->setModel(model.get());
        anim->createGLResources(false);
        loadInfiniteView();
        pass.animation = anim.get();
        // The near rectangle of the view, in eye coordinates.
        pass.nearLeft = pass.nearBottom = -0.1f;
        pass.nearRight = pass.nearTop = 0.1f;
        pass.nearDistance = 1.0f;
        pass.drawSides = true;
        pass.uncappedGroups = true;
    }
    void TearDown() override {
        anim->deleteGLResources(false);
        anim.reset();
        model.reset();
        AnimGLTest::TearDown();
    }

    BagBodyShadow& cube() { return *model->body(2)->shadows; }

    // The primitives one drawing pass sends, through GL feedback. The view is wide enough
    // that nothing is clipped; GL hands every polygon back as triangles, so a quad counts 2
    // and a triangle 1.
    FeedbackCount feedback() {
        loadInfiniteView(1.0f);
        std::vector<GLfloat> buffer(1 << 16);
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        pass.drawVolumes();
        const int n = glRenderMode(GL_RENDER);
        FeedbackCount count;
        for (int i = 0; i < n;) {
            const int token = static_cast<int>(buffer[static_cast<std::size_t>(i++)]);
            if (token == GL_POLYGON_TOKEN) {
                ++count.polygons;
                i += 1 + 3 * static_cast<int>(buffer[static_cast<std::size_t>(i)]);
            } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                ++count.lines;
                i += 6;
            } else if (token == GL_POINT_TOKEN) {
                i += 3;
            } else {
                i += token == GL_PASS_THROUGH_TOKEN ? 1 : 0;
            }
        }
        return count;
    }

    void onlyDraw(bool sides, bool nearCaps, bool farCaps) {
        pass.drawSides = sides;
        pass.drawNearCaps = nearCaps;
        pass.drawFarCaps = farCaps;
    }

    std::unique_ptr<BagModel> model;
    std::unique_ptr<BagAnim> anim;
    BagShadowPass pass;
};

TEST_F(ShadowPass, ZPassStencilMarksTheShadowOnTheGround) {
    BagLight light = makeLight(0.0f, 0.0f, 1.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    anim->drawOpaquePass(true);  // fills the depth buffer
    pass.prepare(light);
    EXPECT_FALSE(cube().groups.at(0).nearClipHit) << "the viewer stands outside the volume";
    const animtest::MatrixState before = animtest::matrixState();

    animtest::drawZPassVolumes(pass);
    EXPECT_EQ(animtest::matrixState(), before);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);

    // The cube's silhouette reaches 0.4 of the half-view, its shadow on the ground 0.667.
    for (auto [x, y] : {std::pair{0.55f, 0.0f}, {0.0f, -0.55f}, {-0.55f, 0.55f}, {0.5f, -0.6f}})
        EXPECT_NE(stencilAt(x, y), 0) << x << " " << y;
    for (auto [x, y] : {std::pair{0.8f, 0.0f}, {0.0f, 0.85f}, {-0.9f, -0.9f}, {0.0f, 0.0f}})
        EXPECT_EQ(stencilAt(x, y), 0) << x << " " << y;
}

// The passes work on the modelview whatever matrix mode the caller left selected (a
// projection just loaded, a texture matrix), and give that mode back: the same stencil as
// with the modelview selected, the same matrices afterwards.
TEST_F(ShadowPass, TheCallersMatrixModeNeitherMovesTheVolumesNorIsLost) {
    BagLight light = makeLight(0.0f, 0.0f, 1.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    anim->drawOpaquePass(true);
    std::vector<int> wanted;
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        // Every row starts from the same stored light, so that each update is the same.
        cube().lightPosition.set(std::array<float, 4>{0, 0, 0, 0}.data());
        glClear(GL_STENCIL_BUFFER_BIT);
        const animtest::MatrixState before = animtest::matrixState();
        BgSetMatrixMode(mode);
        pass.prepare(light);
        EXPECT_EQ(BgGetMatrixMode(), mode);
        animtest::drawZPassVolumes(pass);
        EXPECT_EQ(BgGetMatrixMode(), mode);
        BgSetMatrixMode(0);
        EXPECT_EQ(animtest::matrixState(), before);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
        glDisable(GL_STENCIL_TEST);
        std::vector<int> stencil;
        for (auto [x, y] : {std::pair{0.55f, 0.0f}, {0.0f, -0.55f}, {0.8f, 0.0f}, {0.0f, 0.0f}})
            stencil.push_back(stencilAt(x, y));
        if (mode == 0) {
            wanted = stencil;
            EXPECT_NE(wanted[0], 0);
        }
        EXPECT_EQ(stencil, wanted);
    }
}

TEST_F(ShadowPass, PointLightCapsAndSides) {
    BagLight light = makeLight(0.0f, 0.0f, 1.0f, 1.0f);
    pass.prepare(light);
    const BagShadowGroup& group = cube().groups.at(0);
    int lit = 0;
    for (const BagShadowFace* f : group.faces) lit += f->lit;
    EXPECT_EQ(lit, 1) << "only the top faces the light";
    onlyDraw(false, false, true);
    EXPECT_EQ(feedback().polygons, 2 * 6);
    onlyDraw(false, true, false);
    EXPECT_EQ(feedback().polygons, 2 * 6);
    onlyDraw(true, false, false);
    EXPECT_EQ(feedback().polygons, 2 * 8) << "four silhouette edges, a quad from each of their faces";
    // The other group pass draws nothing of a closed group the viewer is outside of.
    pass.uncappedGroups = false;
    onlyDraw(true, true, true);
    EXPECT_EQ(feedback().polygons, 0);
}

TEST_F(ShadowPass, DirectionalLightHasNoFarCapsAndTriangleSides) {
    BagLight light = makeLight(0.1f, 0.2f, 1.0f, 0.0f);
    pass.prepare(light);
    onlyDraw(false, false, true);
    EXPECT_EQ(feedback().polygons, 0) << "no far caps";
    onlyDraw(true, false, false);
    // Six edges part the three lit faces from the three unlit ones; each face extrudes its own
    // as one triangle.
    EXPECT_EQ(feedback().polygons, 12);
    onlyDraw(false, true, false);
    EXPECT_EQ(feedback().polygons, 2 * 6);
}

TEST_F(ShadowPass, SkipLitFacesKeepsOnlyUnlitCapsAndSides) {
    anim->setBackFaceCulling(true, false);  // the render flag that skips lit faces
    BagLight light = makeLight(0.1f, 0.2f, 1.0f, 0.0f);
    pass.prepare(light);
    EXPECT_TRUE(pass.skipLitFaces);
    onlyDraw(false, true, false);
    EXPECT_EQ(feedback().polygons, 2 * 3);
    onlyDraw(true, false, false);
    EXPECT_EQ(feedback().polygons, 6);
}

TEST_F(ShadowPass, SilhouetteLinesAndOffsetCapsKeepTheState) {
    BagLight light = makeLight(0.0f, 0.0f, 1.0f, 1.0f);
    pass.prepare(light);
    pass.showSilhouettes = true;
    pass.offsetNearCaps = true;
    onlyDraw(true, true, false);
    loadInfiniteView(1.0f);  // the view feedback draws in
    const animtest::MatrixState before = animtest::matrixState();
    glEnable(GL_STENCIL_TEST);
    const FeedbackCount c = feedback();
    EXPECT_EQ(c.lines, 8) << "one line per extruded silhouette edge";
    EXPECT_EQ(c.polygons, 2 * (6 + 8));
    EXPECT_EQ(animtest::matrixState(), before);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(ShadowPass, SmallLightMovesKeepTheFlags) {
    BagLight light = makeLight(0.0f, 0.0f, 1.0f, 1.0f);
    pass.prepare(light);
    BagShadowGroup& group = cube().groups.at(0);
    BagShadowFace* top = nullptr;
    for (BagShadowFace* f : group.faces)
        if (f->lit) top = f;
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(group.isStatic);
    top->lit = false;  // a stale flag shows whether the face was tested again
    BagLight nudged = makeLight(0.0005f, 0.0f, 1.0f, 1.0f);
    pass.prepare(nudged);
    EXPECT_FALSE(top->lit) << "moved by less than the tolerance: not tested again";
    EXPECT_FLOAT_EQ(cube().lightPosition.x, 0.0f) << "the stored light stays";
    BagLight moved = makeLight(0.01f, 0.0f, 1.0f, 1.0f);
    pass.prepare(moved);
    EXPECT_TRUE(top->lit);
    EXPECT_NEAR(cube().lightPosition.x, 0.01f, 1e-6);
}

TEST_F(ShadowPass, OpenGroupsAlwaysNeedCaps) {
    model->body(1)->buildShadows();  // the ground: one open face
    BagLight light = makeLight(0.0f, 0.0f, 1.0f, 1.0f);
    pass.prepare(light);
    const BagShadowGroup& ground = model->body(1)->shadows->groups.at(0);
    EXPECT_FALSE(ground.closed);
    EXPECT_TRUE(ground.nearClipHit);
    EXPECT_TRUE(BagShadowGroupNearClipIntersects(ground, pass));
    onlyDraw(false, true, false);
    pass.uncappedGroups = true;
    EXPECT_EQ(feedback().polygons, 2 * 6) << "the cube only";
    pass.uncappedGroups = false;
    EXPECT_EQ(feedback().polygons, 2) << "the ground";
}

TEST_F(ShadowPass, NonCastingAndBarePassTheWalkOn) {
    // The ground has no shadow data and, besides, casts none: the cube below it is reached.
    BagAnimRenderSettings noShadow;
    noShadow.overrideFlags = true;
    noShadow.castShadow = false;
    anim->setBodyRenderSettings(1, noShadow, false);
    ASSERT_FALSE(anim->bodyCastsShadow(1));
    BagLight light = makeLight(0.0f, 0.0f, 1.0f, 1.0f);
    pass.prepare(light);
    EXPECT_NEAR(cube().lightPosition.z, 6.0f - 5.0f, 1e-5) << "the light in the cube's frame";
    // A cube that casts nothing is left alone.
    anim->setBodyRenderSettings(2, noShadow, false);
    cube().lightPosition.set(0, 0, 0, -1);
    pass.prepare(light);
    EXPECT_EQ(cube().lightPosition.w, -1.0f);
    // A hidden animation casts nothing either.
    anim->setBodyRenderSettings(2, BagAnimRenderSettings(), false);
    anim->hidden = true;
    pass.prepare(light);
    EXPECT_EQ(cube().lightPosition.w, -1.0f);
}

TEST_F(ShadowPass, LightsWithoutPositionOrColour) {
    BagLight dark;
    dark.on = true;
    pass.prepare(dark);
    EXPECT_EQ(cube().lightPosition.w, -1.0f) << "no position: nothing changes";
    EXPECT_EQ(pass.lightPosition, nullptr);

    // showVolumes without a diffuse colour draws white, translucent, and gives back the
    // colour override it found.
    BagLight light = makeLight(0.0f, 0.0f, 1.0f, 1.0f);
    light.translucentShadows = true;
    pass.prepare(light);
    EXPECT_TRUE(pass.showVolumes);
    EXPECT_TRUE(pass.lightColour.isUnset());
    BgSetColorOverride(0x0000ff00u, 0x00001100u);
    onlyDraw(true, true, true);
    pass.drawVolumes();
    std::uint32_t mask = 0, value = 0;
    BgGetColorOverride(&mask, &value);
    EXPECT_EQ(mask, 0x0000ff00u);
    EXPECT_EQ(value, 0x00001100u);
    const animtest::Pixel p = at(0.55f, 0.0f);  // over the side of the volume
    EXPECT_GT(p[0], 30);
    EXPECT_LT(p[0], 200) << "translucent";
    EXPECT_NEAR(p[0], p[2], 2) << "white";
    BgSetColorOverride(0, 0);

    // With a diffuse colour the volumes take it.
    clear();
    loadInfiniteView();
    light.addAttribute(BaLightDiffuseAttr(Ba_LightAttr::Diffuse, 0.0f, 1.0f, 0.0f));
    pass.prepare(light);
    pass.drawVolumes();
    const animtest::Pixel g = at(0.55f, 0.0f);
    EXPECT_GT(g[1], 30);
    EXPECT_LT(g[0], 5);

    // The pass keeps the colour itself: a light gone before the volumes are drawn leaves
    // nothing behind to read.
    clear();
    loadInfiniteView();
    auto blue = std::make_unique<BagLight>(makeLight(0.0f, 0.0f, 1.0f, 1.0f));
    blue->translucentShadows = true;
    blue->addAttribute(BaLightDiffuseAttr(Ba_LightAttr::Diffuse, 0.0f, 0.0f, 1.0f));
    pass.prepare(*blue);
    blue.reset();
    pass.drawVolumes();
    const animtest::Pixel b = at(0.55f, 0.0f);
    EXPECT_GT(b[2], 30);
    EXPECT_LT(b[1], 5);
}

// A child hung on a turned, moved body of its parent: a pass for the child alone, under its
// parent's frame and with the light given in the child's own coordinates, leaves every body
// of the child with the light, lit faces and silhouettes that the pass over the whole tree
// from its root leaves. The light goes through the same matrices as the bodies.
TEST_F(ShadowPass, AChildHungOnABodyAskedDirectlyAsThroughItsRoot) {
    BtCoordSystem groundBase;
    groundBase.setDiagonal(1.0f);
    groundBase.rotateGlobalX(0.6f);
    groundBase.setOrigin(BtPoint(0.7f, -0.4f, 1.2f));
    BagBody* ground = model->body(1);
    ground->base = groundBase;
    ground->drawMatrix = groundBase;
    model->body(0)->updateGlobal();
    BtCoordSystem parentPlacement;
    parentPlacement.setDiagonal(1.0f);
    parentPlacement.rotateGlobalZ(0.3f);
    parentPlacement.setOrigin(BtPoint(0.2f, 0.1f, -0.3f));
    anim->setTransform(parentPlacement);

    auto childModel = std::make_unique<BagModel>();
    ASSERT_TRUE(childModel->read(VARNEL_TEST_DATA_DIR "/cube_over_ground.mdl"));
    for (int id : {1, 2}) childModel->body(id)->buildShadows();
    BagAnim child;
    child.setModel(childModel.get());
    BtCoordSystem childPlacement;
    childPlacement.setDiagonal(1.0f);
    childPlacement.rotateGlobalY(0.5f);
    childPlacement.setOrigin(BtPoint(2.0f, 0.0f, 0.0f));
    child.setTransform(childPlacement);
    ASSERT_TRUE(anim->addChild(&child, -1, 1));

    struct Seen {
        BaLightPosAttr light{0, 0, 0, 0};
        std::vector<bool> lit, silhouettes;
    };
    auto seen = [&] {
        std::vector<Seen> out;
        for (int id : {1, 2}) {
            BagBodyShadow& s = *childModel->body(id)->shadows;
            Seen v;
            v.light = s.lightPosition;
            for (const BagShadowFace& f : s.faces) {
                v.lit.push_back(f.lit);
                for (int i = 0; i < f.cornerCount(); ++i) v.silhouettes.push_back(f.edges[i].silhouette);
            }
            out.push_back(v);
            s.lightPosition.set(0.0f, 0.0f, 0.0f, -1.0f);  // as built: the next pass stores afresh
        }
        return out;
    };
    const float p[4] = {0.5f, 0.2f, 4.0f, 1.0f};
    for (const float w : {1.0f, 0.0f}) {
        SCOPED_TRACE(w == 1.0f ? "point light" : "directional light");
        const float given[4] = {p[0], p[1], p[2], w};
        // Through the root's walk: the light in the root's coordinates, the view's modelview.
        loadInfiniteView();
        BagShadowPass root(anim.get());
        const BagLight light = makeLight(given[0], given[1], given[2], given[3]);
        root.prepare(light);
        const std::vector<Seen> throughRoot = seen();

        // Directly: the modelview of the parent's frame, the light in the child's coordinates.
        BtCoordSystem world, toChild;
        child.worldTransform(world, false);
        toChild.setInverse(world);
        float local[4];
        BtTransformVector4(local, given, toChild);
        loadInfiniteView();
        BgMultMatrix(&parentPlacement.m[0][0]);
        BagShadowPass direct(&child);
        direct.prepare(makeLight(local[0], local[1], local[2], local[3]));
        const std::vector<Seen> directly = seen();

        for (std::size_t b = 0; b < throughRoot.size(); ++b) {
            SCOPED_TRACE(b == 0 ? "ground" : "cube");
            const BaLightPosAttr& r = throughRoot[b].light;
            const BaLightPosAttr& d = directly[b].light;
            EXPECT_NEAR(d.x, r.x, 1e-4f);
            EXPECT_NEAR(d.y, r.y, 1e-4f);
            EXPECT_NEAR(d.z, r.z, 1e-4f);
            EXPECT_NEAR(d.w, r.w, 1e-5f);
            EXPECT_EQ(directly[b].lit, throughRoot[b].lit);
            EXPECT_EQ(directly[b].silhouettes, throughRoot[b].silhouettes);
        }
    }
    anim->removeChild(&child);
}

TEST_F(ShadowPass, LightsAndLitFlagsUnderAPlacementScaledUnevenly) {
    // Ground turned 20 degrees about x, the cube 30 degrees about y on it, and the animation
    // placed by diag(k)·Rz(40 degrees)·T(2, 0, 1): an uneven k shears each body's modelview.
    BagBody* ground = model->body(1);
    BagBody* cubeBody = model->body(2);
    ground->base.setDiagonal(1.0f);
    ground->base.rotateGlobalX(0.34906585f);
    cubeBody->base.setDiagonal(1.0f);
    cubeBody->base.rotateGlobalY(0.52359878f);
    for (BagBody* b : {ground, cubeBody}) b->drawMatrix = b->base;
    model->body(0)->updateGlobal();
    ground->buildShadows();
    const BtPoint scales[] = {BtPoint(1, 1, 1), BtPoint(2, 2, 2), BtPoint(1, 2, 1), BtPoint(1, 0.5f, 3)};
    for (const BtPoint& k : scales) {
        BtCoordSystem placement;
        placement.setDiagonal(1.0f);
        placement.scaleLocal(k.x, k.y, k.z);
        BtCoordSystem turn;
        turn.setDiagonal(1.0f);
        turn.rotateGlobalZ(0.6981317f);
        placement.setProduct(placement, turn);
        placement.setOrigin(BtPoint(2, 0, 1));
        anim->setTransform(placement);
        for (float x = -6; x <= 6; x += 3)
            for (float z = -6; z <= 6; z += 4)
                for (float w : {1.0f, 0.0f}) {
                    SCOPED_TRACE(::testing::Message() << "scale " << k.x << " " << k.y << " " << k.z << " light "
                                                      << x << " 1.5 " << z << " " << w);
                    loadInfiniteView();
                    BtCoordSystem view;
                    BgGetMatrix(&view.m[0][0]);
                    BagLight light = makeLight(x, 1.5f, z, w);
                    light.positionInEyeCoords = true;
                    pass.prepare(light);
                    const float eye[4] = {x, 1.5f, z, w};
                    for (BagBody* b : {ground, cubeBody}) {
                        BtCoordSystem modelview, inverse;
                        modelview.setProduct(b->restGlobal, placement);
                        modelview.setProduct(modelview, view);
                        inverse.setInverse(modelview);
                        float local[4];
                        BtTransformVector4(local, eye, inverse);
                        const BaLightPosAttr& stored = b->shadows->lightPosition;
                        const float got[4] = {stored.x, stored.y, stored.z, stored.w};
                        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], local[i], 2e-3f) << "body " << b->id();
                        // Lit in the eye's space: the face's corners carried there, their
                        // plane's normal by the same winding, and the light on its side.
                        for (const BagShadowFace& f : b->shadows->faces) {
                            std::vector<BtPoint> c;
                            for (int i = 0; i < f.cornerCount(); ++i) {
                                BtPoint q;
                                BtTransformPoint(&q, *f.faceVertices[i], modelview);
                                c.push_back(q);
                            }
                            const BtPoint n(c[1] - c[0], c[2] - c[0]);
                            const BtPoint toLight = BtPoint(x, 1.5f, z) - c[0] * w;
                            const float side = toLight.dot(n);
                            if (std::fabs(side) > 1e-3f * n.length() * toLight.length()) {
                                EXPECT_EQ(f.lit, side > 0) << "body " << b->id();
                            }
                        }
                    }
                }
    }
}

TEST_F(ShadowPass, NearRectangleTest) {
    // The test in body coordinates directly: identity frame, light above the cube.
    BtCoordSystem identity = BtCoordSystem::identity;
    BaLightPosAttr light(0.0f, 0.0f, 1.0f, 1.0f);
    BagShadowPass p;
    p.inverseModelview = &identity;
    p.localLight = &light;
    const BagShadowGroup& group = cube().groups.at(0);
    auto rectAt = [&](float x, float y, float z, float half) {
        p.nearLeft = x - half, p.nearRight = x + half, p.nearBottom = y - half, p.nearTop = y + half;
        p.nearDistance = -z;
        return BagShadowGroupNearClipIntersects(group, p);
    };
    EXPECT_TRUE(rectAt(0.0f, 0.0f, -2.0f, 0.05f)) << "under the cube, in its shadow";
    EXPECT_FALSE(rectAt(3.0f, 0.0f, -2.0f, 0.05f)) << "beside the shadow";
    EXPECT_FALSE(rectAt(0.0f, 0.0f, 0.5f, 0.05f)) << "between the light and the cube";
    // The light on the line of a vertical box edge: that edge gives no plane and clips
    // nothing; the answer stays the one of the other planes.
    light.set(0.2f, 0.2f, 1.0f, 1.0f);
    EXPECT_TRUE(rectAt(-0.1f, -0.1f, -2.0f, 0.02f));
    EXPECT_FALSE(rectAt(-3.0f, -3.0f, -2.0f, 0.02f));
}

}  // namespace

namespace {

TEST_F(ShadowPass, LongBodyChainIsWalkedWithoutRecursion) {
    // 100 000 bodies, each under the one before, the last with the cube's shadow data.
    BagModel chain;
    chain.reset();
    BagBody* parent = chain.body(0);
    constexpr int kCount = 100000;
    for (int id = 1; id <= kCount; ++id) {
        parent = chain.createBody(parent, id);
        ASSERT_NE(parent, nullptr);
        parent->base.setDiagonal(1.0f);
    }
    std::swap(parent->shadows, model->body(2)->shadows);
    BagAnim anim2;
    anim2.setModel(&chain);
    pass.animation = &anim2;
    BagLight light = makeLight(0.0f, 0.0f, 1.0f, 1.0f);
    const animtest::MatrixState before = animtest::matrixState();
    pass.prepare(light);
    EXPECT_EQ(animtest::matrixState(), before);
    EXPECT_EQ(parent->shadows->lightPosition.w, 1.0f) << "the last body was reached";
    std::swap(parent->shadows, model->body(2)->shadows);
}

}  // namespace

namespace shadow_face_edits {

// A body's shadow faces are a public vector the groups point into: emptied or replaced by a
// caller, the body casts no volume and nothing freed is read (run under valgrind or the
// address sanitizer to see the reads); a shadow built again casts its volume again.
TEST_F(ShadowPass, FacesEmptiedOrReplacedByHandCastNothing) {
    struct Row {
        const char* what;
        void (*edit)(BagBodyShadow&);
    };
    const Row rows[] = {
        {"emptied", [](BagBodyShadow& s) { s.faces.clear(); }},
        {"emptied and shrunk", [](BagBodyShadow& s) {
             s.faces.clear();
             s.faces.shrink_to_fit();
         }},
        {"replaced by a copy", [](BagBodyShadow& s) { s.faces = std::vector<BagShadowFace>(s.faces); }},
        {"cut to one face", [](BagBodyShadow& s) { s.faces.resize(1); }},
    };
    BagLight light = makeLight(0.0f, 0.0f, 1.0f, 1.0f);
    onlyDraw(true, true, true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        model->body(2)->buildShadows();
        pass.prepare(light);
        ASSERT_GT(feedback().polygons, 0);
        row.edit(cube());
        pass.prepare(light);
        EXPECT_EQ(feedback().polygons, 0);
    }
    model->body(2)->buildShadows();
    pass.prepare(light);
    EXPECT_GT(feedback().polygons, 0);
}

}  // namespace shadow_face_edits
