// Overlay drawers and their lists: a drawer keeps its own list of drawables, so one built
// over a list that is gone still draws them; an overlay without a drawing area draws nothing.
#include <GL/gl.h>

#include <string>
#include <vector>

#include "gl/drawable.h"
#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "gl/tests/support/test_gl_context.h"
#include "toolkit/array.h"
#include "toolkit/list.h"

namespace overlay_lists {

class Named : public BgDrawable {
public:
    Named(const char* n, std::vector<std::string>* calls) : m_calls(calls) { name = n; }
    void draw(bool moreFollow) override { m_calls->push_back(std::string(name.c_str()) + (moreFollow ? "+" : ".")); }

private:
    std::vector<std::string>* m_calls;
};

BtArray<BgDrawable*> listOf(BgDrawable* a, BgDrawable* b) {
    BtArray<BgDrawable*> list;
    list.append(a);
    list.append(b);
    return list;
}

TEST(OverlayDrawerList, DrawerBuiltOverATemporaryListDrawsIt) {
    std::vector<std::string> calls;
    Named a("a", &calls), b("b", &calls);
    OverlayDrawer drawer(listOf(&a, &b));
    drawer.draw();
    EXPECT_EQ(calls, (std::vector<std::string>{"a+", "b."}));

    // Changes to the list after the drawer was built do not reach it.
    BtArray<BgDrawable*> list = listOf(&b, &a);
    OverlayDrawer second(list);
    list.setCount(0);
    calls.clear();
    second.draw();
    EXPECT_EQ(calls, (std::vector<std::string>{"b+", "a."}));
}

class OverlayAreaTest : public BgGLTest {};

TEST_F(OverlayAreaTest, WithoutAnAreaNothingIsDrawnAndNoStateChanges) {
    std::vector<std::string> calls;
    Named a("a", &calls);
    BtList<BgDrawable*> list;
    list.append(&a);
    glEnable(GL_DEPTH_TEST);
    const int projection = BgGetStackDepth(1), modelview = BgGetStackDepth(0);
    BgDrawOverlays(nullptr, list);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(BgGetStackDepth(1), projection);
    EXPECT_EQ(BgGetStackDepth(0), modelview);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // With the area the same list is drawn.
    BgDrawOverlays(gl, list);
    EXPECT_EQ(calls, std::vector<std::string>{"a."});
}

}  // namespace overlay_lists

namespace overlay_state {

// Records the depth test and the matrix depths it meets, optionally opens an overlay of its
// own (as a drawable that draws a legend over its part does) or leaves a modelview push.
class Probe : public BgDrawable {
public:
    enum class Does { Nothing, NestedOverlay, LeavesPush };
    explicit Probe(Does d) : m_does(d) {}
    void draw(bool) override {
        if (m_does == Does::NestedOverlay) {
            Probe inner(Does::Nothing);
            BtList<BgDrawable*> list;
            list.append(&inner);
            BgDrawOverlays(BgTestGLContext::get(), list);
        } else if (m_does == Does::LeavesPush) {
            BgSetMatrixMode(0);
            BgPushMatrix();
            BgTranslate(5, 0, 0);
        }
        depthTestOn.push_back(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE);
    }
    std::vector<bool> depthTestOn;

private:
    Does m_does;
};

class OverlayStateTest : public BgGLTest {};

// The overlay gives back the caller's state: depth testing as it was (an overlay inside
// another's drawing leaves the outer one's drawables untested), the matrices at their
// depths and the matrix mode selected.
TEST_F(OverlayStateTest, TheEndGivesBackTheCallersState) {
    struct Case {
        const char* name;
        bool depthTestBefore;
        int modeBefore;
        Probe::Does first;
    };
    const Case cases[] = {
        {"scene drawn with depth testing", true, 0, Probe::Does::Nothing},
        {"scene drawn without depth testing", false, 0, Probe::Does::Nothing},
        {"projection selected", true, 1, Probe::Does::Nothing},
        {"an overlay opened inside the overlay", true, 0, Probe::Does::NestedOverlay},
        {"a drawable leaving a push", true, 0, Probe::Does::LeavesPush},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe first(c.first), second(Probe::Does::Nothing);
        BtList<BgDrawable*> list;
        list.append(&first);
        list.append(&second);
        BgSetDepthTest(c.depthTestBefore);
        BgSetMatrixMode(0);
        BgLoadIdentity();
        BgTranslate(1, 2, 3);
        float modelview[16], projection[16];
        BgGetModelviewMatrix(modelview);
        BgGetProjectionMatrix(projection);
        const int depths[2] = {BgGetPushDepth(0), BgGetPushDepth(1)};
        BgSetMatrixMode(c.modeBefore);

        BgDrawOverlays(BgTestGLContext::get(), list);

        // Inside, every drawable is drawn without depth testing.
        EXPECT_EQ(second.depthTestOn, std::vector<bool>{false});
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.depthTestBefore);
        EXPECT_EQ(BgGetMatrixMode(), c.modeBefore);
        EXPECT_EQ(BgGetPushDepth(0), depths[0]);
        EXPECT_EQ(BgGetPushDepth(1), depths[1]);
        float after[16];
        BgGetModelviewMatrix(after);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], modelview[i]) << "modelview " << i;
        BgGetProjectionMatrix(after);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], projection[i]) << "projection " << i;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    BgSetMatrixMode(0);
    BgSetDepthTest(true);
}

}  // namespace overlay_state
