// Lit drawing of scene bodies whose modelview carries a scale: the body's own, a scaled
// parent's, the caller's (as an animation's placement puts it there), uniform or not. A lit
// surface shades by the unit normal of the surface as drawn: a uniform scale changes no shade
// and an uneven one gives the sheared surface's shade. Every way the body draws its elements
// is checked in pixels against this file's own arithmetic (the normal of the drawn corners);
// bones, axes and sphere and cube maps against the same picture drawn unscaled. The caller's
// normalising switches are left as the caller had them.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gl/texture_registry.h"
#include "gl/tests/support/test_files.h"
#include "scene/body.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/tests/gl_drawing_support.h"
#include "scene/tests/scene_images_support.h"
#include "toolkit/matrix.h"
#include "toolkit/tests/support/test_frames.h"

namespace litscale {

using scenetest::Pixel;

// The quad's turn about x, 1.27232 in its ROTATION below: 255 · cos(turn) is 75 for an unscaled
// quad under a light from the eye.

// holder (1) at the origin; quad (2) below it, turned about x, a unit square about its origin
// facing +z in its own frame. Materials: matte (diffuse only), shiny (specular only), glass
// (matte at alpha 0.5).
const char* const kQuadModel =
    "Zan Graphic Model File\nv2.00\nUNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n"
    "MATERIAL {\n  NAME: matte\n  AMBIENT: 0 0 0\n  DIFFUSE: 1 1 1\n}\n"
    "MATERIAL {\n  NAME: shiny\n  AMBIENT: 0 0 0\n  DIFFUSE: 0 0 0\n  SPECULAR: 1 1 1\n  SHININESS: 2\n}\n"
    "MATERIAL {\n  NAME: glass\n  AMBIENT: 0 0 0\n  DIFFUSE: 1 1 1\n  ALPHA: 0.5\n}\n"
    "BODY {\n  NAME: holder\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n"
    "  }\n  PARENT_NAME: GLOBAL\n}\n"
    "BODY {\n  NAME: quad\n  ID: 2\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
    "    ROTATION: 1.27232 0 0 Z Y X\n  }\n  PARENT_NAME: holder\n}\n"
    "VERTICES {\n  NAME: quad_v\n  COORDINATES {\n    -0.5 -0.5 0\n    0.5 -0.5 0\n    0.5 0.5 0\n    -0.5 0.5 0\n"
    "  }\n}\n"
    "GEOMETRY {\n  BODY: quad\n  VERTICES: quad_v\n  MATERIAL_GROUP {\n    MATERIAL: MAT\n    POLYGONS {\n"
    "      1 2 3 4\n    }\n  }\n}\n";

std::string quadModel(const std::string& material) {
    std::string text = kQuadModel;
    text.replace(text.find("MATERIAL: MAT"), 13, "MATERIAL: " + material);
    return text;
}

BtCoordSystem diag(const BtPoint& k) {
    BtCoordSystem m;
    m.setDiagonal(1.0f);
    m.scaleLocal(k.x, k.y, k.z);
    return m;
}

using testframes::through;

// A view of -2..2 by -1.5..1.5, looking down -z, scaled by `zoom` in the projection (which
// lighting never sees); a white directional light from the eye, nothing ambient.
void setUpView(float zoom = 1.0f) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -1.5, 1.5, -60, 60);
    glScalef(zoom, zoom, zoom);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    BgLightFromEye();
    const GLfloat white[4] = {1, 1, 1, 1};
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_NORMALIZE);
    glDisable(GL_RESCALE_NORMAL);
}

// How the quad's frame is scaled: its own scale, its parent's, and the caller's modelview
// (an uneven scale, then a turn about z, as an animation's placement is composed).
struct Scales {
    const char* name;
    float own;
    float parent;
    BtPoint caller;
    float callerTurn;
};

void PrintTo(const Scales& s, std::ostream* out) {
    *out << s.name;
}

BtCoordSystem callerModelview(const Scales& s) {
    BtCoordSystem m = diag(s.caller);
    m.rotateGlobalZ(s.callerTurn);
    return m;
}

class LitScaleDrawing : public scenetest::GLDrawingTest, public ::testing::WithParamInterface<Scales> {
protected:
    void load(const std::string& material) {
        setUpView();
        std::istringstream in(quadModel(material));
        ASSERT_TRUE(model.read(in, BtStr("."))) << "load";
        model.prepareDrawing();
        quad = model.body(2);
        ASSERT_NE(quad, nullptr);
        const Scales& s = GetParam();
        quad->bodyScale = s.own;
        model.body(1)->bodyScale = s.parent;
    }
    void TearDown() override {
        model.deleteDisplayLists();
        scenetest::GLDrawingTest::TearDown();
    }
    // The eye-space unit normal of the drawn quad, from its drawn corners; alone, the quad
    // is drawn in its draw matrix only, with neither its scale nor its parent's.
    BtPoint drawnNormal(bool alone = false) const {
        const Scales& s = GetParam();
        BtCoordSystem chain = diag(BtPoint(s.own, s.own, s.own));
        if (alone) chain.setDiagonal(1.0f);
        chain.setProduct(chain, quad->drawMatrix);
        if (!alone) {
            chain.setProduct(chain, diag(BtPoint(s.parent, s.parent, s.parent)));
            chain.setProduct(chain, model.body(1)->drawMatrix);
        }
        chain.setProduct(chain, callerModelview(s));
        const BtPoint a = through(BtPoint(-0.5f, -0.5f, 0), chain), b = through(BtPoint(0.5f, -0.5f, 0), chain),
                      c = through(BtPoint(-0.5f, 0.5f, 0), chain);
        BtPoint n(b - a, c - a);
        return n * (1.0f / n.length());
    }
    // Draws the model under the caller's modelview and reads the quad's centre.
    Pixel drawnCentre(bool transparentPass, const std::function<void()>& settings) {
        clear();
        const BtCoordSystem m = callerModelview(GetParam());
        glLoadMatrixf(&m.m[0][0]);
        settings();
        BagDrawParams params;
        params.transparentPass = transparentPass;
        model.draw(params);
        glFinish();
        return at(0, 0);
    }
    BagModel model;
    BagBody* quad = nullptr;
};

// Diffuse and specular shades of every element path: 255·n·L with the drawn normal n, the
// specular one 255·(n·h)² (h the half-way vector between the light and the eye, both +z).
TEST_P(LitScaleDrawing, ShadeIsThatOfTheSurfaceAsDrawn) {
    load("matte");
    const float nz = std::max(0.0f, drawnNormal().z);
    const int diffuse = static_cast<int>(std::lround(255.0f * nz));
    const int specular = static_cast<int>(std::lround(255.0f * nz * nz));
    // The unscaled quad is the arithmetic's anchor: 75.
    if (std::string(GetParam().name) == "unscaled") {
        EXPECT_EQ(diffuse, 75);
    }
    BagMaterial* matte = model.material(1);
    BagMaterial* shiny = model.material(2);
    struct Path {
        const char* name;
        std::function<void()> settings;
        int want;
    };
    const std::vector<Path> paths = {
        {"smooth batches", [&] { quad->drawElements = true; }, diffuse},
        {"flat batches", [&] { quad->drawElements = quad->flatShading = true; }, diffuse},
        {"flat elements under an override",
         [&] {
             quad->setMaterialOverride(matte, false, false);
             quad->drawElements = quad->flatShading = true;
         },
         diffuse},
        {"bounds box", [&] { quad->drawElements = quad->drawAsBox = true; }, diffuse},
        {"smooth specular",
         [&] {
             quad->setMaterialOverride(shiny, false, false);
             quad->drawElements = true;
         },
         specular},
        {"flat specular",
         [&] {
             quad->setMaterialOverride(shiny, false, false);
             quad->drawElements = quad->flatShading = true;
         },
         specular},
    };
    for (const Path& path : paths) {
        const Pixel p = drawnCentre(false, path.settings);
        quad->clearMaterialOverride(false);
        EXPECT_NEAR(p[0], path.want, 2) << path.name;
        EXPECT_EQ(p[0], p[1]) << path.name;
    }
}

// The transparent pass draws its elements one by one, sorted: the same shade at alpha 0.5
// over black.
TEST_P(LitScaleDrawing, TransparentElementsShadeAsDrawn) {
    load("glass");
    const float nz = std::max(0.0f, drawnNormal().z);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const Pixel p = drawnCentre(true, [&] { quad->drawElements = true; });
    EXPECT_NEAR(p[0], 0.5f * 255.0f * nz, 2.0f);
}

// A body drawn by itself, in the caller's scaled modelview and its own draw matrix.
TEST_P(LitScaleDrawing, BodyDrawnAloneShadesAsDrawn) {
    load("matte");
    const float nz = std::max(0.0f, drawnNormal(true).z);
    clear();
    const BtCoordSystem m = callerModelview(GetParam());
    glLoadMatrixf(&m.m[0][0]);
    quad->drawElements = true;
    quad->drawSingle();
    glFinish();
    EXPECT_NEAR(at(0, 0)[0], 255.0f * nz, 2.0f);
}

// Linear fog from the eye to 40 units, the quad 20 units away: half the shade, whatever scales
// the quad (fog follows the drawn depth, which every scale keeps at the quad's centre).
TEST_P(LitScaleDrawing, FogFollowsTheDrawnDepth) {
    load("matte");
    const float nz = std::max(0.0f, drawnNormal().z);
    const GLfloat black[4] = {0, 0, 0, 1};
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0);
    glFogf(GL_FOG_END, 40);
    glFogfv(GL_FOG_COLOR, black);
    clear();
    const BtCoordSystem m = callerModelview(GetParam());
    glLoadIdentity();
    glTranslatef(0, 0, -20);
    glMultMatrixf(&m.m[0][0]);
    quad->drawElements = true;
    model.draw();
    glFinish();
    glDisable(GL_FOG);
    EXPECT_NEAR(at(0, 0)[0], 0.5f * 255.0f * nz, 2.0f);
}

const Scales kScales[] = {
    {"unscaled", 1, 1, {1, 1, 1}, 0},
    {"ownScale", 1.25f, 1, {1, 1, 1}, 0},
    {"scaledParent", 1, 1.5f, {1, 1, 1}, 0},
    {"ownScaleUnderScaledParent", 1.25f, 1.5f, {1, 1, 1}, 0},
    {"callerUniform", 1, 1, {1.875f, 1.875f, 1.875f}, 0.4f},
    {"callerUneven", 1, 1, {1, 2, 0.5f}, 0.6981317f},
    {"ownScaleUnderCallerUneven", 1.25f, 1, {1, 2, 0.5f}, 0.6981317f},
    {"scaledParentUnderCallerUnevenTurned", 1, 1.5f, {0.5f, 1, 2}, -0.5f},
};

INSTANTIATE_TEST_SUITE_P(Scales, LitScaleDrawing, ::testing::ValuesIn(kScales),
                         [](const ::testing::TestParamInfo<Scales>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- same picture, scaled

// A 64 × 64 image whose red rises with x and green with y, so that the texel a generated
// coordinate picks shows in the pixel.
bool writeGradient(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n64 64\n255\n";
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            out.put(static_cast<char>(x * 4));
            out.put(static_cast<char>(y * 4));
            out.put(static_cast<char>(128));
        }
    return static_cast<bool>(out);
}

// stage (1) at the origin holds four bodies apart: bones (2, a bone and lit axes), chrome (3,
// a quad with a sphere map), mirror (4, a quad with a cube map) and marker (5, axes alone);
// each turned so that its surfaces face the light at an angle.
std::string stageModel() {
    auto body = [](const char* name, int id, const char* parent, const char* origin, const char* turn) {
        return std::string("BODY {\n  NAME: ") + name + "\n  ID: " + std::to_string(id) +
               "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " + origin + "\n    ROTATION: " + turn +
               " Z Y X\n  }\n  PARENT_NAME: " + parent + "\n}\n";
    };
    auto quadGeometry = [](const char* bodyName, const char* material) {
        return std::string("GEOMETRY {\n  BODY: ") + bodyName +
               "\n  VERTICES: square\n  MATERIAL_GROUP {\n    MATERIAL: " + material +
               "\n    POLYGONS {\n      1 2 3 4\n    }\n  }\n}\n";
    };
    return std::string("Zan Graphic Model File\nv2.00\nUNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n") +
           "MATERIAL {\n  NAME: matte\n  AMBIENT: 0 0 0\n  DIFFUSE: 0.9 0.7 0.5\n}\n"
           "MATERIAL {\n  NAME: chrome\n  EMISSION: 1 1 1\n  DIFFUSE: 0 0 0\n  TEXTURE {\n    NAME: grad.ppm\n"
           "    TYPE: 2D_ENV\n  }\n}\n"
           "MATERIAL {\n  NAME: mirror\n  EMISSION: 1 1 1\n  DIFFUSE: 0 0 0\n  TEXTURE {\n    NAME: sky.ppm\n"
           "    TYPE: CUBE_ENV\n  }\n}\n" +
           body("stage", 1, "GLOBAL", "0 0 0", "0 0 0") + body("bones", 2, "stage", "-1.2 0.5 0", "0.5 0.4 0.2") +
           body("chrome", 3, "stage", "0 0.5 0", "0.6 -0.5 0") + body("mirror", 4, "stage", "1.2 0.5 0", "-0.4 0.7 0") +
           body("marker", 5, "stage", "0 -0.8 0", "0.3 0.6 0.2") +
           "VERTICES {\n  NAME: square\n  COORDINATES {\n    -0.4 -0.4 0\n    0.4 -0.4 0\n    0.4 0.4 0\n"
           "    -0.4 0.4 0\n  }\n}\n"
           "GEOMETRY {\n  BODY: bones\n  MATERIAL_GROUP {\n    MATERIAL: matte\n    BONES {\n"
           "      0 -0.5 0 0 0.5 0\n    }\n  }\n}\n" +
           quadGeometry("chrome", "chrome") + quadGeometry("mirror", "mirror");
}

enum class Stage { ScaledParent, OwnScales };

// The stage model loaded with its images, in a scratch folder of its own.
class StageFixture : public scenetest::GLDrawingTest {
protected:
    void SetUp() override {
        scenetest::GLDrawingTest::SetUp();
        ASSERT_TRUE(writeGradient(dir.file("grad.ppm")));
        const char* faces[6] = {"r", "l", "u", "d", "f", "b"};
        const unsigned colours[6] = {0xff4020, 0x20ff40, 0x4020ff, 0xffff20, 0x20ffff, 0xff20ff};
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(scenetest::writeImage(dir.file(std::string("sky_") + faces[i] + ".ppm"), 8, 8, colours[i]));
        std::istringstream in(stageModel());
        ASSERT_TRUE(model.read(in, BtStr(dir.path().c_str()))) << "load";
        model.prepareDrawing();
        model.body(5)->axisLength = 8;
        model.body(2)->axisLength = 6;
    }
    void TearDown() override {
        model.deleteDisplayLists();
        BgTextureRegistry::clear();
        scenetest::GLDrawingTest::TearDown();
    }
    BgTestScratchDir dir;
    BagModel model;
};

class LitScalePicture : public StageFixture, public ::testing::WithParamInterface<Stage> {
protected:
    // The window's pixels with the bodies drawn as `settings` asks, the stage scaled by s (its
    // own scale, or each body's own with its origin moved out by s) and the view by 1 / s, so
    // that every drawn point lands where it lands unscaled.
    std::vector<unsigned char> picture(float s, const std::function<void()>& settings) {
        setUpView(1.0f / s);
        clear();
        BagBody* stage = model.body(1);
        stage->bodyScale = GetParam() == Stage::ScaledParent ? s : 1.0f;
        for (int id = 2; id <= 5; ++id) {
            BagBody* b = model.body(id);
            if (GetParam() == Stage::OwnScales) {
                b->bodyScale = s;
                for (int c = 0; c < 3; ++c) b->drawMatrix.m[3][c] = b->base.m[3][c] * s;
            } else {
                b->bodyScale = 1.0f;
                b->drawMatrix = b->base;
            }
        }
        settings();
        model.draw();
        glFinish();
        std::vector<unsigned char> pixels(static_cast<std::size_t>(BgTestGLContext::kWidth) * BgTestGLContext::kHeight * 4);
        glReadPixels(0, 0, BgTestGLContext::kWidth, BgTestGLContext::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

// Drawn with the stage scaled 1.6 and the view by 1 / 1.6, each kind of lit or mapped drawing
// gives the picture drawn unscaled: the normals the light, the sphere map and the cube map
// see are of unit length.
TEST_P(LitScalePicture, ScaledStageDrawsTheUnscaledPicture) {
    struct Part {
        const char* name;
        std::function<void()> settings;
    };
    const std::vector<Part> parts = {
        {"bones", [&] { model.body(2)->drawBones = true; }},
        {"axes", [&] { model.body(2)->axesMode = model.body(5)->axesMode = 1; }},
        {"sphere map", [&] { model.body(3)->drawElements = true; }},
        {"cube map", [&] { model.body(4)->drawElements = true; }},
    };
    for (const Part& part : parts) {
        const std::vector<unsigned char> plain = picture(1.0f, part.settings);
        const std::vector<unsigned char> scaled = picture(1.6f, part.settings);
        int covered = 0, differing = 0;
        long sum[2] = {0, 0};
        for (std::size_t i = 0; i < plain.size(); i += 4) {
            const int a = plain[i] + plain[i + 1] + plain[i + 2], b = scaled[i] + scaled[i + 1] + scaled[i + 2];
            if (a == 0 && b == 0) continue;
            ++covered;
            sum[0] += a, sum[1] += b;
            for (int c = 0; c < 3; ++c)
                if (std::abs(plain[i + c] - scaled[i + c]) > 8) {
                    ++differing;
                    break;
                }
        }
        ASSERT_GT(covered, 200) << part.name << " draws something";
        EXPECT_LE(differing, covered / 50) << part.name << ": " << differing << " of " << covered
                                           << " pixels differ; brightness " << sum[1] << " against " << sum[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, LitScalePicture, ::testing::Values(Stage::ScaledParent, Stage::OwnScales),
                         [](const ::testing::TestParamInfo<Stage>& info) {
                             return std::string(info.param == Stage::ScaledParent ? "ScaledParent" : "OwnScales");
                         });

// ---------------------------------------------------------------- the caller's switches

class LitScaleSwitches : public StageFixture {};

// Whatever the caller had (normalising on or off, rescaling on or off), a draw leaves it so,
// also after a cube-mapped material (which turns normalising on when it is applied); and the
// caller's own lit drawing after it shades as it did before it.
TEST_F(LitScaleSwitches, DrawLeavesNormalisingAsTheCallerHadIt) {
    auto ownQuad = [] {
        // The caller's own quad, half size under a modelview scaled by 0.5, which it lights
        // with its own normal of length 1 and normalising off: drawn at twice the plain shade
        // (clamped), as GL does.
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(0, -1, 0);
        glScalef(0.5f, 0.5f, 0.5f);
        glEnable(GL_LIGHTING);
        const GLfloat grey[4] = {0.3f, 0.3f, 0.3f, 1}, none[4] = {0, 0, 0, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, grey);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        glVertex3f(-0.5f, -0.5f, 0);
        glVertex3f(0.5f, -0.5f, 0);
        glVertex3f(0.5f, 0.5f, 0);
        glVertex3f(-0.5f, 0.5f, 0);
        glEnd();
        glDisable(GL_LIGHTING);
        glPopMatrix();
        glFinish();
        return at(0, -1.0f / 1.5f);
    };
    for (int caller = 0; caller < 4; ++caller) {
        const bool normalize = caller & 1, rescale = caller & 2;
        SCOPED_TRACE(::testing::Message() << "normalize " << normalize << ", rescale " << rescale);
        setUpView();
        clear();
        if (normalize) glEnable(GL_NORMALIZE);
        if (rescale) glEnable(GL_RESCALE_NORMAL);
        const Pixel before = ownQuad();
        model.body(1)->bodyScale = 1.5f;
        model.body(4)->drawElements = true;  // the cube map
        model.body(2)->drawBones = true;
        model.draw();
        BagMaterial::releaseCurrent();
        EXPECT_EQ(glIsEnabled(GL_NORMALIZE) == GL_TRUE, normalize);
        EXPECT_EQ(glIsEnabled(GL_RESCALE_NORMAL) == GL_TRUE, rescale);
        clear();
        EXPECT_EQ(ownQuad(), before);
        glDisable(GL_NORMALIZE);
        glDisable(GL_RESCALE_NORMAL);
    }
}

}  // namespace litscale
