// Draw colour and selection picking under GL.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cfloat>

#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "gl/tests/support/test_gl_context.h"
#include "modeldata/body.h"
#include "scene/draw_color.h"
#include "scene/material.h"
#include "scene/picker.h"

namespace {

using SceneDrawColor = BgGLTest;

// Each picking test draws in the orthographic box set up here. TearDown puts back the process-wide
// buffer size that some tests change.
class ScenePicker : public BgGLTest {
protected:
    void SetUp() override {
        BgGLTest::SetUp();
        // x and y from -1 to 1 across the 640 × 480 window; window depth = (1 - z) / 2.
        BgSetMatrixMode(1);
        BgOrtho(-1, 1, -1, 1, -1, 1);
        // Mode 0 is selected again once the ortho box is loaded, and the empty-pass test expects
        // end to leave it that way.
        BgSetMatrixMode(0);
    }
    void TearDown() override {
        // bufferSize is static and shared by every picker, so a value left by one test would carry
        // into the next.
        BagPicker::bufferSize = 50000;
        BgGLTest::TearDown();
    }

    // The rectangle spans x0 to x1 and y from -0.5 to 0.5 at depth z. With the setup's mapping, z
    // = 0.5 gives window depth 0.25, z = 0 gives 0.5, and z = -0.5 gives 0.75.
    static void quad(float x0, float x1, float z) {
        BgBeginPolygon();
        BgVertex3f(x0, -0.5f, z);
        BgVertex3f(x1, -0.5f, z);
        BgVertex3f(x1, 0.5f, z);
        BgVertex3f(x0, 0.5f, z);
        BgEndPolygon();
    }

    // The projection is read straight from GL, so the tests can check that begin and end leave it
    // unchanged.
    static std::array<float, 16> projection() {
        std::array<float, 16> m{};
        glGetFloatv(GL_PROJECTION_MATRIX, m.data());
        return m;
    }

    // Hits are checked against the addresses of these two bodies.
    BaBodyObj left, right;
};

}  // namespace

TEST_F(SceneDrawColor, FloatsPackAndReleaseTheMaterial) {
    BagMaterial material;
    material.compileDisplayList();
    material.apply();
    ASSERT_EQ(BagMaterial::current, &material);
    glEnable(GL_LIGHTING);

    // Float components are packed before use, so 0.5 comes back as 128/255 rather than 0.5. The
    // call also clears the current material and turns lighting off.
    BagSetDrawColor(1.0f, 0.5f, 0.0f, 1.0f);
    EXPECT_EQ(BagMaterial::current, nullptr);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    float c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 128.0f / 255.0f);  // 0x000080FF
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 1.0f);

    // The packed form; bits above the colour do not leak into alpha.
    BagSetDrawColor(static_cast<int>(0xFF336699), 64);
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_FLOAT_EQ(c[0], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(c[3], 64 / 255.0f);
}

TEST_F(ScenePicker, HitsTheBodyUnderThePointWithItsDepth) {
    BagPicker picker;
    const auto before = projection();
    // The point (160, 240) lies over the left quad only.
    picker.begin(160.0f, 240.0f);
    ASSERT_TRUE(picker.isActive());
    // The value registerBody returns is loaded as the GL name before the body's geometry is drawn.
    BgLoadName(static_cast<unsigned>(picker.registerBody(&left)));
    quad(-0.9f, -0.1f, 0.5f);
    BgLoadName(static_cast<unsigned>(picker.registerBody(&right)));
    quad(0.1f, 0.9f, 0.5f);
    picker.end();
    EXPECT_FALSE(picker.isActive());
    EXPECT_EQ(projection(), before);

    EXPECT_EQ(picker.hitCount, 1);
    // There is one flag per registered name: 1 for the left quad, which was hit, and 0 for the
    // right.
    ASSERT_EQ(picker.hitFlags.count, 2);
    EXPECT_EQ(picker.hitFlags.data[0], 1);
    EXPECT_EQ(picker.hitFlags.data[1], 0);
    BtArray<BagPickAnimBody> hits = picker.hits();
    ASSERT_EQ(hits.count, 1);
    EXPECT_EQ(hits.data[0].body, &left);
    EXPECT_EQ(hits.data[0].anim, nullptr);
    // The depth of 0.25 follows from z = 0.5, since (1 - 0.5) / 2 = 0.25.
    EXPECT_NEAR(hits.data[0].depth, 0.25f, 1e-3f);
    // A record that got no hit keeps FLT_MAX as its depth.
    EXPECT_EQ(picker.records.data[1].depth, FLT_MAX);
}

TEST_F(ScenePicker, EmptyPassRestoresTheProjection) {
    BagPicker picker;
    const auto before = projection();
    // Pixel x = 600 maps to x = 0.875, so the point is not over the quad, and the quad is drawn
    // under no registered name anyway.
    picker.begin(600.0f, 20.0f);
    quad(-0.9f, -0.1f, 0.0f);  // drawn under no registered name
    picker.end();
    EXPECT_EQ(picker.hitCount, 0);
    EXPECT_EQ(picker.hits().count, 0);
    EXPECT_EQ(projection(), before);
    EXPECT_EQ(BgGetMatrixMode(), 0);
    GLint mode = 0;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    // end must leave GL back in normal render mode.
    EXPECT_EQ(mode, GL_RENDER);
}

TEST_F(ScenePicker, RepeatedAndForeignNames) {
    BagPicker picker;
    picker.begin(160.0f, 240.0f);
    const unsigned name = static_cast<unsigned>(picker.registerBody(&left));
    BgLoadName(name);
    quad(-0.9f, -0.1f, 0.0f);  // depth 0.5
    // Both records are for the same registered name. The second one's depth, 0.75 from z = -0.5,
    // replaces the first one's 0.5.
    BgLoadName(name);          // a second hit record for the same name
    quad(-0.9f, -0.1f, -0.5f);
    BgLoadName(77);  // never handed out: ignored
    quad(-0.9f, -0.1f, 0.5f);
    picker.end();
    EXPECT_EQ(picker.hitCount, 1);
    BtArray<BagPickAnimBody> hits = picker.hits();
    ASSERT_EQ(hits.count, 1);
    EXPECT_EQ(hits.data[0].body, &left);
    EXPECT_NEAR(hits.data[0].depth, 0.75f, 1e-3f);  // the last record's depth stays
}

TEST_F(ScenePicker, OverflowRecordsNoHit) {
    BagPicker picker;
    // Three named quads all hit. A buffer this small cannot hold their records, and the pass then
    // reports no hit at all.
    BagPicker::bufferSize = 4;
    picker.begin(160.0f, 240.0f);
    for (int i = 0; i < 3; ++i) {
        BgLoadName(static_cast<unsigned>(picker.registerBody(&left)));
        quad(-0.9f, -0.1f, 0.0f);
    }
    picker.end();
    EXPECT_EQ(picker.hitCount, 0);
    EXPECT_EQ(picker.hits().count, 0);
}

TEST_F(ScenePicker, BufferSizeChangedDuringAPassLosesNoHit) {
    // end reads the buffer begin allocated: lowering (or raising) the process-wide size
    // while the pass runs changes neither what is read nor how far.
    for (int during : {6, 1, 0, 1000000}) {
        SCOPED_TRACE(during);
        BagPicker picker;
        BaBodyObj bodies[5];
        picker.begin(160.0f, 240.0f);
        // The values range from smaller than needed, through zero, to far larger than needed.
        BagPicker::bufferSize = during;
        for (BaBodyObj& body : bodies) {
            BgLoadName(static_cast<unsigned>(picker.registerBody(&body)));
            quad(-0.9f, -0.1f, 0.0f);
        }
        picker.end();
        BagPicker::bufferSize = 50000;
        EXPECT_EQ(picker.hitCount, 5);
        BtArray<BagPickAnimBody> hits = picker.hits();
        ASSERT_EQ(hits.count, 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(hits.data[i].body, &bodies[i]) << i;
    }
}

TEST_F(ScenePicker, RecordsCarryTheAnimatedModelOnTheStack) {
    BagPicker picker;
    int fake = 0;
    // The pointer is only stored and compared in this test.
    auto* anim = reinterpret_cast<BagAnim*>(&fake);
    picker.begin(160.0f, 240.0f);
    // Each registered body is recorded with the anim at the top of the stack. Records 0 and 1 get
    // anim, record 2 gets the null that was pushed, and record 3 is registered after both entries
    // are removed.
    picker.animStack.prepend(anim);
    EXPECT_EQ(picker.registerBody(&left), 0);
    EXPECT_EQ(picker.registerBody(&right), 1);
    picker.animStack.prepend(nullptr);  // attached drawables
    EXPECT_EQ(picker.registerBody(&right), 2);
    picker.animStack.remove(picker.animStack.firstNode());
    picker.animStack.remove(picker.animStack.firstNode());
    EXPECT_EQ(picker.registerBody(&left), 3);
    picker.end();
    ASSERT_EQ(picker.records.count, 4);
    EXPECT_EQ(picker.records.data[0].anim, anim);
    EXPECT_EQ(picker.records.data[1].anim, anim);
    EXPECT_EQ(picker.records.data[1].body, &right);
    EXPECT_EQ(picker.records.data[2].anim, nullptr);
    EXPECT_EQ(picker.records.data[3].anim, nullptr);
}

TEST_F(ScenePicker, NamesCountPerPass) {
    BagPicker picker;
    // A new picker already has room for 250 records.
    EXPECT_EQ(picker.records.count, 250);
    EXPECT_EQ(picker.regionWidth, 4.0f);
    for (int pass = 0; pass < 2; ++pass) {
        picker.begin(10.0f, 10.0f);
        for (int i = 0; i < 250; ++i) picker.registerBody(&left);
        EXPECT_EQ(picker.records.count, 250);
        // Registering past the 250 free entries grows the records to 275. end then cuts them back
        // to the 251 names used, and the next pass numbers names from 0 again.
        EXPECT_EQ(picker.registerBody(&right), 250);  // the 251st
        EXPECT_EQ(picker.records.count, 275);
        picker.end();
        EXPECT_EQ(picker.nameCount, 251);
        EXPECT_EQ(picker.records.count, 251);
    }
    picker.setRegion(8.0f, 2.0f);
    EXPECT_EQ(picker.regionHeight, 2.0f);
    // instance hands back the same object on every call.
    EXPECT_EQ(&BagPicker::instance(), &BagPicker::instance());
}
