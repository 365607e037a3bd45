// The GL state wrappers, read back from real GL.
#include "gl/gl_state.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "gl/tests/support/test_gl_context.h"
#include "toolkit/message_list.h"

namespace {

class GLStateTest : public BgGLTest {};

// Reads one pixel as four bytes. GL's window coordinates start at the bottom left.
void readPixel(int x, int y, unsigned char rgba[4]) {
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

TEST_F(GLStateTest, ClearColourIsReadBackFromTheFrameBuffer) {
    // Per the expected readback, the bytes from the top are alpha, then blue, green and red.
    BgSetClearColor(0xff204080);  // red 0x80, green 0x40, blue 0x20
    BgClearColorBuffer();
    unsigned char rgba[4] = {0, 0, 0, 0};
    readPixel(320, 240, rgba);
    EXPECT_EQ(rgba[0], 0x80);
    EXPECT_EQ(rgba[1], 0x40);
    EXPECT_EQ(rgba[2], 0x20);
    EXPECT_EQ(rgba[3], 0xff);
    EXPECT_FALSE(BgCheckGLErrors("clear"));
}

TEST_F(GLStateTest, ClearColourIgnoresTheOverride) {
    // The override mask covers the alpha byte. The clear colour's alpha 0x80 still reaches GL as
    // 128/255, not the override's 63/255.
    BgSetColorOverride(0xff000000, 0x3f000000);
    BgSetClearColor(0x80000000);
    float c[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
    EXPECT_FLOAT_EQ(c[3], 128 / 255.0f);
}

TEST_F(GLStateTest, ColourOverrideReplacesTheMaskedBits) {
    struct Case {
        std::uint32_t mask, value;
        float alpha;
    };
    // With the alpha mask, the drawn alpha becomes 63/255. With mask 0, nothing is replaced and
    // the alpha passed in (255) gives 1.0.
    for (Case c : {Case{0xff000000, 0x3f000000, 63 / 255.0f}, Case{0, 0, 1.0f}}) {
        BgSetColorOverride(c.mask, c.value);
        // Preset to 1 so the getter must write both outputs.
        std::uint32_t mask = 1, value = 1;
        BgGetColorOverride(&mask, &value);
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(value, c.value);
        // Lighting is switched on to show that BgSetColor turns it off.
        glEnable(GL_LIGHTING);
        // 0x0000ff comes out as red 1.0, so red is the low byte; the second argument is the alpha.
        BgSetColor(0x0000ff, 255);
        float color[4];
        glGetFloatv(GL_CURRENT_COLOR, color);
        EXPECT_FLOAT_EQ(color[0], 1.0f);
        EXPECT_FLOAT_EQ(color[1], 0.0f);
        EXPECT_FLOAT_EQ(color[2], 0.0f);
        EXPECT_FLOAT_EQ(color[3], c.alpha) << std::hex << c.mask;
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    }
    BgSetColorOverride(0x00ff0000, 0x00120000);
    // The mask 0x00ff0000 swaps the blue byte 0x34 for 0x12 and keeps the rest: 0xff345678 becomes
    // 0xff125678.
    EXPECT_EQ(BgApplyColorOverride(0xff345678), 0xff125678u);
}

TEST_F(GLStateTest, OpaqueColourIsDrawnIntoTheFrameBuffer) {
    BgSetClearColor(0);
    BgClearColorBuffer();
    // An orthographic projection over 640×480 makes window coordinates equal object coordinates,
    // so pixel (15, 15) lies inside the 10..20 square.
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    BgSetOpaqueColor(0x00ff00);
    BgBeginPolygon();
    EXPECT_TRUE(BgIsInsideBeginEnd());
    BgVertex2f(10, 10);
    BgVertex2f(20, 10);
    BgVertex2f(20, 20);
    BgVertex2f(10, 20);
    BgEndPolygon();
    EXPECT_FALSE(BgIsInsideBeginEnd());
    unsigned char rgba[4];
    readPixel(15, 15, rgba);
    EXPECT_EQ(rgba[0], 0);
    EXPECT_EQ(rgba[1], 255);
    EXPECT_EQ(rgba[2], 0);
}

TEST_F(GLStateTest, BlendFunctionSwitchesBlendingOffOnlyForOneZero) {
    struct Case {
        int src, dst;
        bool enabled;
        GLint glSrc, glDst;
    };
    // Only the pair src 1, dst 0 turns blending off. Every other pair enables it, including 0, 1.
    // The factors reach GL in every case.
    for (Case c : {Case{1, 0, false, GL_ONE, GL_ZERO}, Case{6, 7, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
                   Case{0, 1, true, GL_ZERO, GL_ONE}, Case{2, 9, true, GL_DST_COLOR, GL_ONE_MINUS_DST_ALPHA}}) {
        BgSetBlendFunc(c.src, c.dst);
        GLint src = -1, dst = -1;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.enabled) << c.src << "," << c.dst;
        EXPECT_EQ(src, c.glSrc);
        EXPECT_EQ(dst, c.glDst);
    }
    EXPECT_FALSE(BgCheckGLErrors("blend"));
}

TEST_F(GLStateTest, ColourMaskTakesBlueSecondAndGreenThird) {
    // The arguments run red, blue, green, alpha. So the second false turns blue off and the third
    // true keeps green on.
    BgSetColorMask(true, false, true, false);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(mask[0], GL_TRUE);
    EXPECT_EQ(mask[1], GL_TRUE);   // green
    EXPECT_EQ(mask[2], GL_FALSE);  // blue
    EXPECT_EQ(mask[3], GL_FALSE);
}

TEST_F(GLStateTest, ViewportHasInclusiveBounds) {
    // The bounds are inclusive: width = x1 - x0 + 1, so 0..639 gives 640. The getter returns the
    // same inclusive bounds.
    BgSetViewport(0, 639, 0, 479);
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[2], 640);
    EXPECT_EQ(v[3], 480);
    int x0, x1, y0, y1;
    BgGetViewport(&x0, &x1, &y0, &y1);
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(x1, 639);
    EXPECT_EQ(y0, 0);
    EXPECT_EQ(y1, 479);
    // 10..109 gives a width of 100, and 20..69 gives a height of 50.
    BgSetViewport(10, 109, 20, 69);
    int w, h;
    BgGetViewportSize(&w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
}

TEST_F(GLStateTest, SwitchesReachGL) {
    BgSetPolygonMode(1);
    EXPECT_EQ(BgGetPolygonMode(), 1);
    BgSetPolygonMode(0);
    EXPECT_EQ(BgGetPolygonMode(), 0);
    BgSetPolygonMode(2);
    EXPECT_EQ(BgGetPolygonMode(), 2);

    BgSetDepthTest(true);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    BgSetDepthTest(false);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    // Depth function index 3 maps to GL_LEQUAL.
    BgSetDepthFunc(3);
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LEQUAL);
    BgSetDepthFunc(1);

    BgEnableLight(7);
    EXPECT_TRUE(BgIsLightEnabled(7));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT7));
    BgDisableLight(7);
    EXPECT_FALSE(BgIsLightEnabled(7));

    BgSetBackFaceCulling(true);
    GLint face = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &face);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(face, GL_BACK);
    BgSetBackFaceCulling(false);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

    BgSetFlatShading(true);
    GLint shade = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(shade, GL_FLAT);
    BgSetFlatShading(false);

    BgSetLineWidth(3);
    EXPECT_EQ(BgGetLineWidth(), 3);
    BgSetLineWidth(1);

    BgSetDepthMask(false);
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, GL_FALSE);

    // The test context is expected to have 8 stencil bits.
    EXPECT_EQ(BgGetStencilBits(), 8);
    EXPECT_FALSE(BgCheckGLErrors("switches"));
}

TEST_F(GLStateTest, RasterPositionIsRemembered) {
    BgSetRasterPos3f(0.1f, 0.2f, 0.3f);
    float x, y, z;
    BgGetRasterPos(&x, &y, &z);
    EXPECT_FLOAT_EQ(x, 0.1f);
    EXPECT_FLOAT_EQ(z, 0.3f);
    // The two-argument form sets z to 0, rather than keeping the earlier 0.3.
    BgSetRasterPos2f(0.5f, 0.25f);
    BgGetRasterPos(&x, &y, &z);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.25f);
    EXPECT_FLOAT_EQ(z, 0.0f);
}

TEST_F(GLStateTest, DisplayListsAreMadeAndDeleted) {
    unsigned int list = BgGenDisplayList();
    ASSERT_NE(list, 0u);
    glNewList(list, GL_COMPILE);
    glEndList();
    EXPECT_TRUE(glIsList(list));
    BgDeleteDisplayList(list);
    EXPECT_FALSE(glIsList(list));
}

TEST_F(GLStateTest, CircleIsALoopOf32VerticesAroundTheCentre) {
    GLfloat buffer[512];
    // Feedback mode records primitives in the buffer instead of drawing them.
    glFeedbackBuffer(512, GL_3D, buffer);
    glRenderMode(GL_FEEDBACK);
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, 640, 0, 480, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    BgDrawCircle(100, 200, 50);
    int n = glRenderMode(GL_RENDER);
    // A line loop of 32 vertices gives 32 line tokens of two 3-D vertices each.
    ASSERT_EQ(n, 32 * 7);
    // The first segment of a loop may arrive as a reset token.
    EXPECT_TRUE(buffer[0] == GL_LINE_TOKEN || buffer[0] == GL_LINE_RESET_TOKEN);
    // The first vertex is at angle 0: (100 + 50, 200).
    EXPECT_NEAR(buffer[1], 150, 1e-3);
    EXPECT_NEAR(buffer[2], 200, 1e-3);
    // buffer[4] is the x of the second vertex, one step of 2π/32 = π/16 around.
    EXPECT_NEAR(buffer[4], 100 + 50 * std::cos(M_PI / 16), 1e-3);
}

std::string g_drawnText;
std::intptr_t g_hookArgs[6];
void textHook(const char* text) {
    g_drawnText = text;
}
// Keeps all six arguments for inspection and returns their sum.
std::intptr_t sumHook(std::intptr_t a, std::intptr_t b, std::intptr_t c, std::intptr_t d, std::intptr_t e,
                      std::intptr_t f) {
    std::intptr_t args[6] = {a, b, c, d, e, f};
    for (int i = 0; i < 6; ++i) g_hookArgs[i] = args[i];
    return a + b + c + d + e + f;
}

TEST_F(GLStateTest, HooksAreCalledOnlyWhenSet) {
    g_drawnText.clear();
    // With no hooks set, the text hook records nothing and BgCallHook2 returns 0.
    BgDrawTextHook("nothing");
    EXPECT_EQ(g_drawnText, "");
    EXPECT_EQ(BgCallHook2(1, 2), 0);

    BgHooks hooks;
    hooks.drawText = textHook;
    hooks.hook4 = sumHook;
    BgSetHooks(hooks);
    BgDrawTextHook("X");
    EXPECT_EQ(g_drawnText, "X");
    // Arguments left out reach the hook as 0, so g_hookArgs[3] is 0 and the sum is 1+2+3 = 6.
    EXPECT_EQ(BgCallHook4(1, 2, 3), 6);
    EXPECT_EQ(g_hookArgs[3], 0);
    EXPECT_EQ(BgCallHook4(1, 2, 3, 4, 5, 6), 21);
    EXPECT_EQ(BgCallHook3(1), 0);  // unset

    BgSetUserInt(7);
    BgSetUserFloat(2.5f);
    EXPECT_EQ(BgGetUserInt(), 7);
    EXPECT_FLOAT_EQ(BgGetUserFloat(), 2.5f);
}

TEST_F(GLStateTest, ErrorCheckPostsEachErrorOnce) {
    // No GL error may be pending at the start, or the counts below would be off.
    EXPECT_FALSE(BgGLErrorPending());
    glEnable(0xffff);  // GL_INVALID_ENUM
    EXPECT_TRUE(BgCheckGLErrors("draw"));
    ASSERT_TRUE(BtGlobalMessages.hasMessages());
    EXPECT_TRUE(BtGlobalMessages.head()->isError());
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "draw: (1280) invalid enumerant");
    // Exactly one message is posted for the one error.
    EXPECT_FALSE(BtGlobalMessages.head()->hasOlder());
    // The first check has consumed the error, so a second check finds nothing.
    EXPECT_FALSE(BgCheckGLErrors("draw"));

    glEnable(0xffff);
    // BgGLErrorPending also consumes the error: it is true once, then false.
    EXPECT_TRUE(BgGLErrorPending());
    EXPECT_FALSE(BgGLErrorPending());
}

TEST_F(GLStateTest, IndicesOutsideTheTablesAreRefusedByGL) {
    // Each call gets an index outside its range (blend 12/-1, polygon mode 3, depth function 8,
    // light 8). The test expects GL to record an error, which one check at the end collects.
    BgSetBlendFunc(12, -1);
    BgSetPolygonMode(3);
    BgSetDepthFunc(8);
    BgEnableLight(8);
    EXPECT_TRUE(BgCheckGLErrors("tables"));
}

}  // namespace
