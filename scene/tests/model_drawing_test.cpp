// The scene model's materials, lights and drawing: the material table by id, the alpha
// override, lights on the GL light units, and a loaded model drawn into the test context.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "gl/tests/support/test_gl_context.h"
#include "modeldata/material.h"
#include "scene/model.h"
#include "scene/polygon.h"
#include "toolkit/message_list.h"

namespace {

// Walks the global messages from the newest through older() and counts the warnings whose text
// matches exactly; the light test uses it to check that the too-many-lights warning is posted once
// and not once per extra light.
int countWarnings(const char* text) {
    int n = 0;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
        if (m->isWarning() && m->text() == text) ++n;
    return n;
}

// Builds a material with only a name and one diffuse attribute, so two calls with the same name
// and red value give materials that findEqualMaterial matches, as the check on "d" with 0.4 does.
BaMaterial namedMaterial(const char* name, float red) {
    BaMaterial m;
    m.name = name;
    m.attributes.append(new BaMatDiffuseAttr(red, 0, 0));
    return m;
}

// Material ids start at 1: after reset the highest id is 0 and a search finds 0. Once id 2 is
// removed, the next add fills that empty slot instead of taking id 4, so the table count stays 3.
TEST(SceneModelMaterials, TableByIdReusesEmptySlots) {
    BagModel m;
    m.reset();
    EXPECT_EQ(m.maxMaterialId(), 0);
    EXPECT_EQ(m.findEqualMaterial(namedMaterial("x", 1), false), 0);
    EXPECT_EQ(m.addMaterial(namedMaterial("a", 0.1f)), 1);
    EXPECT_EQ(m.addMaterial(namedMaterial("b", 0.2f)), 2);
    EXPECT_EQ(m.addMaterial(namedMaterial("c", 0.3f)), 3);
    m.removeMaterial(2);
    EXPECT_EQ(m.material(2), nullptr);
    EXPECT_EQ(m.numMaterials(), 2);
    EXPECT_EQ(m.addMaterial(namedMaterial("d", 0.4f)), 2);
    EXPECT_EQ(m.materials.count, 3);
    EXPECT_EQ(m.maxMaterialId(), 3);
    EXPECT_EQ(m.findEqualMaterial(namedMaterial("d", 0.4f), false), 2);
    BtList<BagMaterial*> found;
    m.findMaterials("c", found);
    EXPECT_EQ(found.count, 1);

    // A material used only by a bone stays, and so does one used only by an element.
    BagBody* b = m.createBody(m.body(0), 1);
    BagBone bone;
    bone.material = m.material(3);
    b->addBone(bone);
    BagBody* other = m.createBody(m.body(0), 2);
    auto* polygon = new BagPolygon();
    polygon->material = m.material(1);
    other->addElement(polygon);
    // Material 3 is reached only through the bone on body 1 and material 1 only through the
    // polygon on body 2. Ids 0 and 4 hold no material, so they count as unused.
    EXPECT_TRUE(m.materialIsUsed(3));
    EXPECT_TRUE(m.bodyUsesMaterial(3, 1));
    EXPECT_TRUE(m.materialIsUsed(1));
    EXPECT_FALSE(m.materialIsUsed(0));
    EXPECT_FALSE(m.materialIsUsed(4));
    // Only material 2, the re-added "d", has no user, so it alone goes and ids 1 and 3 remain.
    m.removeUnusedMaterials();
    EXPECT_EQ(m.numMaterials(), 2);
    EXPECT_NE(m.material(1), nullptr);
    EXPECT_EQ(m.material(2), nullptr);
    EXPECT_NE(m.material(3), nullptr);

    // Both calls report whether anything changed: setting 0.5 a second time returns false, and so
    // does clearing an override that is already cleared.
    EXPECT_FALSE(m.hasAlphaOverride());
    EXPECT_TRUE(m.setAlphaOverride(0.5f));
    EXPECT_FALSE(m.setAlphaOverride(0.5f));
    EXPECT_TRUE(m.hasAlphaOverride());
    EXPECT_TRUE(m.clearAlphaOverride());
    EXPECT_FALSE(m.clearAlphaOverride());
}

// Elements and bones point at their materials: a material in use is not removed, and the
// removal of unused ones goes by those pointers, whatever ids the materials carry.
TEST(SceneModelMaterials, MaterialsInUseStay) {
    const std::string text =
        "Zan Graphic Model File\nv2.00\n"
        "BODY {\n  NAME: torso\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
        "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n"
        "MATERIAL {\n  NAME: skin\n  DIFFUSE: 1 0.8 0.6\n}\n"
        "MATERIAL {\n  NAME: spare\n  DIFFUSE: 0 0 1\n}\n"
        "VERTICES {\n  NAME: v\n  COORDINATES {\n    0 0 0\n    1 0 0\n    1 1 0\n  }\n}\n"
        "GEOMETRY {\n  BODY: torso\n  VERTICES: v\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
        "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
    // Two runs on the same text. One asks to remove the used material directly. The other gives it
    // an id that no longer matches its slot before the unused ones are removed. Either way skin
    // must stay at 1 and spare must go.
    enum Step { RemoveUsed, RenumberThenRemoveUnused };
    for (Step step : {RemoveUsed, RenumberThenRemoveUnused}) {
        SCOPED_TRACE(step);
        BtGlobalMessages.clear();
        BagModel m;
        std::istringstream in(text);
        ASSERT_TRUE(m.read(in, BtStr(".")));
        BagMaterial* skin = m.material(1);
        ASSERT_NE(skin, nullptr);
        if (step == RemoveUsed) {
            // The refused removal posts the error whose text is checked next. The messages are
            // cleared before going on, so the final check sees only errors from the later steps.
            EXPECT_FALSE(m.removeMaterial(1));
            EXPECT_TRUE(BtHasGlobalError());
            EXPECT_EQ(BtGlobalMessages.head()->text(), "Material 1 is still in use and cannot be removed.");
            BtGlobalMessages.clear();
            m.removeUnusedMaterials();  // read the freed material before
        } else {
            skin->id = 7;  // set through the field: the element still uses it
            m.removeUnusedMaterials();
            // The id goes back to 1 before the checks below that look skin up by 1 and write the
            // file.
            skin->id = 1;
        }
        EXPECT_EQ(m.material(1), skin);
        EXPECT_EQ(m.material(2), nullptr);  // the spare one goes
        EXPECT_EQ(m.body(1)->elements.data[0]->material, skin);
        // Writing the model back must still name skin in the material group and keep the polygons,
        // so the element's material pointer survived either step.
        std::ostringstream out;
        EXPECT_TRUE(m.write(out));
        EXPECT_NE(out.str().find("MATERIAL: skin"), std::string::npos);
        EXPECT_NE(out.str().find("POLYGONS"), std::string::npos);
        EXPECT_FALSE(BtHasGlobalError());
    }
    // An unused material is removed, and the bodies that still point at it otherwise (as
    // their override, their bones' override or a dominant material from before an edit) let
    // it go; a missing id removes nothing.
    for (bool all : {false, true}) {
        // Body b points at material a as its override, its bone's override and its dominant
        // material, but no element uses a. Removing a, by id or as unused, must clear all three
        // pointers. Id 2 was never added, so its removal reports false.
        BagModel m;
        m.reset();
        EXPECT_EQ(m.addMaterial(namedMaterial("a", 0.1f)), 1);
        BagMaterial* a = m.material(1);
        BagBody* b = m.createBody(m.body(0), 1);
        BagBone bone;
        b->addBone(bone);
        b->setMaterialOverride(a, true, true);
        b->dominantMaterial = a;
        EXPECT_FALSE(m.removeMaterial(2));
        if (all)
            m.removeUnusedMaterials();
        else
            EXPECT_TRUE(m.removeMaterial(1));
        EXPECT_EQ(m.material(1), nullptr);
        EXPECT_EQ(b->overrideMaterial, nullptr);
        EXPECT_EQ(b->bones.data[0].overrideMaterial, nullptr);
        EXPECT_EQ(b->dominantMaterial, nullptr);
    }
    BtGlobalMessages.clear();
}

// SetUp saves every server and client GL attribute, and TearDown restores them after releasing the
// current material. Light units 0 to 7 are then disabled, so lighting state from one test cannot
// reach the next.
class SceneModelDrawing : public BgGLTest {
protected:
    void SetUp() override {
        BgGLTest::SetUp();
        BtGlobalMessages.clear();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    }
    void TearDown() override {
        BagMaterial::releaseCurrent();
        glPopClientAttrib();
        glPopAttrib();
        for (int i = 0; i < 8; ++i) glDisable(GL_LIGHT0 + i);
        BtGlobalMessages.clear();
        BgGLTest::TearDown();
    }
};

// Nine lights, with the fourth off, give eight that are on. enableLights hands GL units only to
// the first seven and warns once, so list positions 3 (off) and 8 (the eighth light on) keep
// glLight at -1.
TEST_F(SceneModelDrawing, SevenLightsAtMost) {
    BagModel m;
    m.reset();
    for (int i = 0; i < 9; ++i) {
        auto* light = new BagLight();
        light->id = i + 1;
        light->on = i != 3;  // eight of nine on
        m.lights.append(light);
    }
    EXPECT_EQ(m.enabledLightCount(), 8);
    m.enableLights();
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + i)) << i;
    EXPECT_FALSE(glIsEnabled(GL_LIGHT7));
    EXPECT_EQ(countWarnings("Too many lights are on.  Ignoring extra lights."), 1);
    int n = 0;
    for (BtListIterator<BagLight*> it(m.lights); it; ++it, ++n) {
        if (n == 3 || n == 8) {
            EXPECT_EQ((*it)->glLight, -1) << n;  // off, and the eighth light on
        }
    }

    // A model whose only light is default-constructed: enableLights posts no message and gives
    // that light no GL unit.
    BagModel dark;
    dark.reset();
    auto* off = new BagLight();
    dark.lights.append(off);
    BtGlobalMessages.clear();
    dark.enableLights();
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_EQ(off->glLight, -1);
}

// Two bodies at x -0.5 and 0.5, each with a square 0.6 wide. Red is emissive with no alpha given.
// Blue has alpha 0.5, which makes the model transparent and puts the glass body in the transparent
// pass.
const char* kTwoQuads = R"(Zan Graphic Model File
v2.00
BODY {
  NAME: solid
  ID: 1
  COORDINATE_SYSTEM {
    TRANSLATION: -0.5 0 0
    ROTATION: 0 0 0 X Y Z
  }
  PARENT_NAME: GLOBAL
}
BODY {
  NAME: glass
  ID: 2
  COORDINATE_SYSTEM {
    TRANSLATION: 0.5 0 0
    ROTATION: 0 0 0 X Y Z
  }
  PARENT_NAME: GLOBAL
}
MATERIAL {
  NAME: red
  EMISSION: 1 0 0
  DIFFUSE: 0 0 0
}
MATERIAL {
  NAME: blue
  EMISSION: 0 0 1
  DIFFUSE: 0 0 0
  ALPHA: 0.5
}
VERTICES {
  NAME: quad
  COORDINATES {
    -0.3 -0.3 0
    0.3 -0.3 0
    0.3 0.3 0
    -0.3 0.3 0
  }
}
GEOMETRY {
  BODY: solid
  VERTICES: quad
  MATERIAL_GROUP {
    MATERIAL: red
    POLYGONS {
      1 2 3 4
    }
  }
}
GEOMETRY {
  BODY: glass
  VERTICES: quad
  MATERIAL_GROUP {
    MATERIAL: blue
    POLYGONS {
      1 2 3 4
    }
  }
}
)";

// Element drawing is a per-draw setting that every draw resets.
void showElements(BagModel& m) {
    // Empty body slots are skipped.
    for (int i = 0; i < m.bodies.count; ++i)
        if (m.bodies.data[i]) m.bodies.data[i]->drawElements = true;
}

// Maps normalized device coordinates to a window pixel as (x + 1) / 2 of the width: -1 is the left
// edge, 0 the middle, 0.5 three quarters across. Only the RGB bytes are returned.
std::array<int, 3> pixelAt(float x, float y) {
    unsigned char p[4] = {0, 0, 0, 0};
    glReadPixels(static_cast<int>((x + 1) * 0.5f * BgTestGLContext::kWidth),
                 static_cast<int>((y + 1) * 0.5f * BgTestGLContext::kHeight), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

TEST_F(SceneModelDrawing, LoadedModelDrawsOpaqueThenTransparent) {
    BagModel m;
    std::istringstream in(kTwoQuads);
    ASSERT_TRUE(m.read(in, BtStr("."))) << "load";
    EXPECT_TRUE(m.hasTransparency());
    // Display lists come only from prepareDrawing, so the material's list is 0 after reading and
    // nonzero after preparing; deleteDisplayLists sets it back to 0.
    EXPECT_EQ(m.material(1)->displayList, 0) << "no GL object before drawing";
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    m.prepareDrawing();
    EXPECT_GT(m.material(1)->displayList, 0);
    showElements(m);
    // Squares of half width 0.3 around -0.5 and 0.5 span -0.8 to -0.2 and 0.2 to 0.8. So x 0 lies
    // between them and must stay the black clear colour after both passes.
    m.draw();
    std::array<int, 3> solid = pixelAt(-0.5f, 0.0f);
    EXPECT_GT(solid[0], 200);
    EXPECT_LT(solid[2], 50);
    EXPECT_EQ(pixelAt(0.5f, 0.0f)[2], 0) << "the transparent body waits for its pass";
    BagDrawParams transparent;
    transparent.transparentPass = true;
    showElements(m);
    m.draw(transparent);
    std::array<int, 3> glass = pixelAt(0.5f, 0.0f);
    // The threshold of 60 sits well below full blue because the blue material has alpha 0.5.
    EXPECT_GT(glass[2], 60);
    EXPECT_EQ(pixelAt(0.0f, 0.0f), (std::array<int, 3>{0, 0, 0}));
    m.deleteDisplayLists();
    EXPECT_EQ(m.material(1)->displayList, 0);
}

// The bundled example model draws lit: its polygons run counter-clockwise seen from
// outside, so their normals face a light at the eye.
TEST_F(SceneModelDrawing, ExampleModelDrawsLitUnderAHeadlight) {
    BagModel m;
    ASSERT_TRUE(m.read(VARNEL_SOURCE_DIR "/examples/arm.mdl")) << "load";
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The arm stands from y 36 to 54 and reaches out along x to about 33; the eye looks
    // down -z from the front.
    glOrtho(-10, 40, 15, 65, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const GLfloat headlight[4] = {0, 0, 1, 0};  // towards the eye
    const GLfloat white[4] = {1, 1, 1, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, headlight);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    // With one-sided lighting, polygons facing away from the light stay dark, so a high lit share
    // shows that the winding faces the eye.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m.prepareDrawing();
    showElements(m);
    m.draw();
    glFinish();

    // The clear colour has alpha 0, so any pixel with nonzero alpha is covered by the model. The
    // checks ask for over 2% of the window covered and over 90% of those pixels brighter than 60
    // in some channel.
    const int w = BgTestGLContext::kWidth, h = BgTestGLContext::kHeight;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    int covered = 0, lit = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        if (pixels[i + 3] == 0) continue;  // the cleared background
        ++covered;
        if (std::max({pixels[i], pixels[i + 1], pixels[i + 2]}) > 60) ++lit;
    }
    // The matrix stacks are popped before the ASSERT below, because a failing ASSERT returns at
    // once and would leave both matrices pushed.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    m.deleteDisplayLists();
    ASSERT_GT(covered, w * h / 50) << "the model fills part of the window";
    EXPECT_GT(lit, covered * 9 / 10) << lit << " of " << covered << " covered pixels lit";
}

}  // namespace
