// Drawables and overlays: visible drawables only, in pixel coordinates, state restored.
#include "gl/drawable.h"

#include <GL/gl.h>

#include <sstream>
#include <vector>

#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "gl/tests/support/test_gl_context.h"

namespace {

// Records each draw call with the GL state it found.
struct Call {
    int id;
    bool moreFollow;
    bool depthTest;
    float projection[16];
    float modelview[16];
};

// Each draw appends the drawable's id, the moreFollow flag, whether depth testing is on and both
// matrices to the shared vector. A test can then check the order of the calls and the state each
// drawable was handed.
class RecordingDrawable : public BgDrawable {
public:
    RecordingDrawable(int id, std::vector<Call>* calls) : m_id(id), m_calls(calls) {}
    void draw(bool moreFollow) override {
        // The matrices start zeroed and are filled by the two getters below.
        Call call{m_id, moreFollow, glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, {}, {}};
        BgGetProjectionMatrix(call.projection);
        BgGetModelviewMatrix(call.modelview);
        m_calls->push_back(call);
    }

private:
    int m_id;
    std::vector<Call>* m_calls;
};

// A new drawable is alive and shown, and with no name set it prints as [NULL].
TEST(Drawable, PrintsItsName) {
    std::vector<Call> calls;
    RecordingDrawable drawable(1, &calls);
    EXPECT_TRUE(drawable.isAlive());
    EXPECT_FALSE(drawable.hidden);
    std::ostringstream out;
    out << drawable;
    EXPECT_EQ(out.str(), "drawable name = [NULL]");
    drawable.name = "axes";
    // Emptying the stream makes the second check see only the renamed output.
    out.str("");
    out << drawable;
    EXPECT_EQ(out.str(), "drawable name = [axes]");
}

class OverlayTest : public BgGLTest {};

TEST_F(OverlayTest, HiddenDrawablesAreSkippedAndTheLastIsToldSo) {
    std::vector<Call> calls;
    RecordingDrawable a(1, &calls), b(2, &calls), c(3, &calls);
    // With b hidden only a and c are drawn. c, the last visible one, gets moreFollow false.
    b.hidden = true;
    BtList<BgDrawable*> list;
    list.append(&a);
    list.append(&b);
    list.append(&c);

    // A frustum projection, a translated modelview and depth testing on make both the overlay's
    // own settings and their restoration visible.
    BgSetMatrixMode(1);
    BgFrustum(-1, 1, -1, 1, 1, 10);
    BgSetMatrixMode(0);
    BgTranslate(1, 2, 3);
    BgEnableDepthTest();
    float projectionBefore[16], modelviewBefore[16];
    BgGetProjectionMatrix(projectionBefore);
    BgGetModelviewMatrix(modelviewBefore);

    BgDrawOverlays(gl, list);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, 1);
    EXPECT_TRUE(calls[0].moreFollow);
    EXPECT_EQ(calls[1].id, 3);
    EXPECT_FALSE(calls[1].moreFollow);
    // Hidden drawables stay in the list; drawing removes nothing.
    EXPECT_EQ(list.count, 3);

    // Inside: pixel coordinates with integers at pixel centres, identity modelview, no depth test.
    EXPECT_FALSE(calls[0].depthTest);
    // For the 640×480 test context, a scale of 2/640 makes one unit one pixel. An offset of −1 +
    // 1/640 puts x = 0 at the centre of the leftmost pixel, half a pixel's width (1/640) inside
    // the edge.
    EXPECT_FLOAT_EQ(calls[0].projection[0], 2.0f / 640);
    EXPECT_FLOAT_EQ(calls[0].projection[5], 2.0f / 480);
    EXPECT_FLOAT_EQ(calls[0].projection[12], -1.0f + 1.0f / 640);
    EXPECT_FLOAT_EQ(calls[0].modelview[12], 0.0f);
    EXPECT_FLOAT_EQ(calls[0].modelview[0], 1.0f);

    // Afterwards: matrices, depths and depth testing as before.
    float projectionAfter[16], modelviewAfter[16];
    BgGetProjectionMatrix(projectionAfter);
    BgGetModelviewMatrix(modelviewAfter);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(projectionAfter[i], projectionBefore[i]);
        EXPECT_FLOAT_EQ(modelviewAfter[i], modelviewBefore[i]);
    }
    // Push depth 0 and stack depth 1 in both modes show that the overlay popped everything it
    // pushed.
    EXPECT_EQ(BgGetPushDepth(0), 0);
    EXPECT_EQ(BgGetPushDepth(1), 0);
    EXPECT_EQ(BgGetStackDepth(0), 1);
    EXPECT_EQ(BgGetStackDepth(1), 1);
    EXPECT_EQ(BgGetMatrixMode(), 0);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(BgCheckGLErrors("overlay"));
}

TEST_F(OverlayTest, AllHiddenDrawsNothingAndTouchesNoState) {
    std::vector<Call> calls;
    RecordingDrawable a(1, &calls);
    a.hidden = true;
    BtList<BgDrawable*> list;
    list.append(&a);
    BgDisableDepthTest();  // an overlay would leave it on
    BgDrawOverlays(gl, list);
    BtList<BgDrawable*> empty;
    // An empty list behaves like a list whose drawables are all hidden.
    BgDrawOverlays(gl, empty);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(OverlayTest, BeginRemembersThePushDepths) {
    BtArray<BgDrawable*> list;
    OverlayDrawer drawer(list);
    BgSetMatrixMode(1);
    // One push on the projection stack before the overlay starts. The recorded depths count the
    // base level, giving 2 for projection and 1 for modelview.
    BgPushMatrix();
    BgSetMatrixMode(0);
    BgBeginOverlay(&drawer, gl);
    EXPECT_EQ(drawer.projectionDepth, 2);
    EXPECT_EQ(drawer.modelviewDepth, 1);
    drawer.draw();  // an empty list draws nothing
    BgEndOverlay(&drawer);
    // After the end only the test's own push remains. It is popped below so that later tests start
    // at the base level.
    EXPECT_EQ(BgGetPushDepth(1), 1);
    EXPECT_EQ(BgGetPushDepth(0), 0);
    BgSetMatrixMode(1);
    BgPopMatrix();
    BgSetMatrixMode(0);
}

}  // namespace
