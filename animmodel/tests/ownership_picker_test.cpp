// Who owns what around the picker: its selection buffer and pass, the animated models on its
// stack and the bodies its records name, when any of them ends in the middle of a pass or
// between a pass and the reading of its hits.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <memory>

#include "animmodel/tests/anim_draw_support.h"
#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "modeldata/body.h"
#include "scene/picker.h"

namespace {

class PickerOwnership : public animtest::AnimGLTest {
protected:
    // A quad from x0 to x1 across the middle of the -1..1 view.
    static void pickerQuad(float x0, float x1) {
        BgBeginPolygon();
        BgVertex3f(x0, -0.5f, 0.0f);
        BgVertex3f(x1, -0.5f, 0.0f);
        BgVertex3f(x1, 0.5f, 0.0f);
        BgVertex3f(x0, 0.5f, 0.0f);
        BgEndPolygon();
    }
    static std::array<float, 16> pickerProjection() {
        std::array<float, 16> m{};
        glGetFloatv(GL_PROJECTION_MATRIX, m.data());
        return m;
    }
    static GLint renderMode() {
        GLint mode = 0;
        glGetIntegerv(GL_RENDER_MODE, &mode);
        return mode;
    }
    // Window position of a point of the view.
    static float winX(float x) { return (x + 1) * 0.5f * BgTestGLContext::kWidth; }
    static float winY(float y) { return (y + 1) * 0.5f * BgTestGLContext::kHeight; }

    BaBodyObj left, right;
};

TEST_F(PickerOwnership, DestroyedDuringItsPassEndsThePass) {
    const auto before = pickerProjection();
    while (glGetError() != GL_NO_ERROR) {
    }
    {
        BagPicker first;
        first.begin(winX(-0.5f), winY(0.0f));
        BgLoadName(static_cast<unsigned>(first.registerBody(&left)));
        pickerQuad(-0.9f, -0.1f);
    }  // ends with its pass open
    // GL is back in render mode with the projection it had, drawing into the model view.
    EXPECT_EQ(renderMode(), GL_RENDER);
    EXPECT_EQ(pickerProjection(), before);
    EXPECT_EQ(BgGetMatrixMode(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A later pass selects into its own buffer and finds what lies under its point.
    BagPicker second;
    second.begin(winX(0.5f), winY(0.0f));
    BgLoadName(static_cast<unsigned>(second.registerBody(&left)));
    pickerQuad(-0.9f, -0.1f);
    BgLoadName(static_cast<unsigned>(second.registerBody(&right)));
    pickerQuad(0.1f, 0.9f);
    second.end();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    BtArray<BagPickAnimBody> hits = second.hits();
    ASSERT_EQ(hits.count, 1);
    EXPECT_EQ(hits.data[0].body, &right);
    EXPECT_EQ(pickerProjection(), before);
}

}  // namespace
