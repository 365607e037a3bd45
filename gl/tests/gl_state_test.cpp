// The GL state wrappers, read back from real GL.
#include "gl/gl_state.h"

#include <GL/gl.h>

#include "gl/tests/support/test_gl_context.h"
#include "toolkit/message_list.h"

namespace {

class GLStateTest : public BgGLTest {};

TEST_F(GLStateTest, ClearColourIsReadBackFromTheFrameBuffer) {
    BgSetClearColor(0xff204080);  // red 0x80, green 0x40, blue 0x20
    BgClearColorBuffer();
    unsigned char rgba[4] = {0, 0, 0, 0};
    glReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0], 0x80);
    EXPECT_EQ(rgba[1], 0x40);
    EXPECT_EQ(rgba[2], 0x20);
    EXPECT_EQ(rgba[3], 0xff);
    EXPECT_FALSE(BgCheckGLErrors("clear"));
}

}  // namespace
