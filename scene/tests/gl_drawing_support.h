// The common ground of the scene's drawing tests: GL state saved and restored around each
// test, a cleared black window, and the pixel at a point of the identity view.
#pragma once

#include <GL/gl.h>

#include <array>

#include "gl/tests/support/test_gl_context.h"
#include "scene/material.h"

namespace scenetest {

using Pixel = std::array<int, 4>;

class GLDrawingTest : public BgGLTest {
protected:
    void SetUp() override {
        BgGLTest::SetUp();
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        clear();
    }
    void TearDown() override {
        BagMaterial::releaseCurrent();
        glPopClientAttrib();
        glPopAttrib();
        BgGLTest::TearDown();
    }
    static void clear() {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The pixel at a point of the identity view (-1 to 1 across the window).
    static Pixel at(float x, float y) {
        unsigned char p[4] = {0, 0, 0, 0};
        int px = static_cast<int>((x + 1.0f) * 0.5f * BgTestGLContext::kWidth);
        int py = static_cast<int>((y + 1.0f) * 0.5f * BgTestGLContext::kHeight);
        glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }
};

}  // namespace scenetest
