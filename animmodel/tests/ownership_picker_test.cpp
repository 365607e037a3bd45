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

// The records name the animated model that drew each body and the body itself, borrowed:
// a model that ends during the pass (a drawable of its own deletes it) or a body that ends
// after it is named by no record from then on, so that the hits hand out no freed pointer.
TEST_F(PickerOwnership, RecordsNameNoModelOrBodyThatEnded) {
    animtest::QuadScene s = animtest::makeQuadScene(true);
    struct PickedKiller : animtest::Killer {
        bool isPickable() const override { return true; }
    } killer;
    BagAnim* anim = s.anim.release();
    killer.victim = anim;
    anim->addDrawable(&killer);
    BagPicker& picker = BagPicker::instance();
    // Over the red quad of body 1 at frame 1.
    picker.begin(winX(-0.5f), winY(0.4f));
    anim->drawOpaquePass(false);  // the drawable deletes the model's animation
    EXPECT_EQ(picker.animStack.count, 0);
    picker.end();
    EXPECT_EQ(killer.draws, 1);
    BtArray<BagPickAnimBody> hits = picker.hits();
    ASSERT_EQ(hits.count, 1);
    EXPECT_EQ(hits.data[0].anim, nullptr);
    EXPECT_EQ(hits.data[0].body, s.model->body(1));

    // The scene model ends before the hits are read again.
    s.model.reset();
    hits = picker.hits();
    ASSERT_EQ(hits.count, 1);
    EXPECT_EQ(hits.data[0].body, nullptr);
    for (int i = 0; i < picker.records.count; ++i) {
        EXPECT_EQ(picker.records.data[i].anim, nullptr);
        EXPECT_EQ(picker.records.data[i].body, nullptr);
    }
}

// The picker finds an ending object's records through the names it handed out; records the
// caller changed by hand since are checked before they are cleared, and cost nothing more.
TEST_F(PickerOwnership, RecordsEditedByHandAfterRegistration) {
    BagPicker& picker = BagPicker::instance();
    picker.begin(winX(0.0f), winY(0.0f));
    auto ending = std::make_unique<BaBodyObj>();
    const int a = picker.registerBody(ending.get());
    const int b = picker.registerBody(ending.get());
    const int c = picker.registerBody(&left);
    picker.end();
    picker.records.data[b].body = &right;       // renamed by hand: not the ending body's now
    picker.records.data[c].body = ending.get();  // never handed out for it: left as it is
    BagPicker::forgetObject(ending.get());
    EXPECT_EQ(picker.records.data[a].body, nullptr);
    EXPECT_EQ(picker.records.data[b].body, &right);
    EXPECT_EQ(picker.records.data[c].body, ending.get());
    // Records cut short by hand: the names beyond them are passed over.
    picker.records.setCount(0);
    BagPicker::forgetObject(&left);
    EXPECT_EQ(picker.records.count, 0);
}

}  // namespace
