// Overlay drawers and their lists: a drawer keeps its own list of drawables, so one built
// over a list that is gone still draws them; an overlay without a drawing area draws nothing.
#include <GL/gl.h>

#include <string>
#include <vector>

#include "gl/drawable.h"
#include "gl/gl_matrix.h"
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
