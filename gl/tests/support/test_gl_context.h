// The GL context of the GL and scene tests: one mapped 640 × 480 window on the display
// named by DISPLAY, RGBA8 with depth 24 and stencil 8, a legacy context, and a drawing area
// over it. Opened once per test process.
#pragma once

#include <string>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "gl/drawing_area.h"

class BgTestGLContext : public BgDrawingArea {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    // The process's one test context, opened on first use; null when there is no display or
    // no context, with the reason in *error.
    static BgTestGLContext* get(std::string* error = nullptr);

    void makeContextCurrent() override;
    // No context is current afterwards (for tests of context-free behaviour).
    void releaseContext();

private:
    BgTestGLContext() = default;
    bool open(std::string* error);

    struct Handles;
    Handles* m_handles = nullptr;
};

// Base of GL tests: the test context is current, viewport and matrices are at their
// defaults, and the layer's process-wide state is back at its defaults after each test.
class BgGLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    BgTestGLContext* gl = nullptr;
};

// Light 0 made a white directional light from the eye (along +z of the modelview current at
// the call) and enabled, with no ambient light anywhere: a lit face of a white diffuse
// material shades as 255 times its unit normal's z.
void BgLightFromEye();

// The buffer-object entry points, for tests that leave a pixel buffer bound as a caller
// may; each null when the GL does not offer it.
struct BgTestBufferCalls {
    void (*gen)(GLsizei, GLuint*) = nullptr;
    void (*bind)(GLenum, GLuint) = nullptr;
    void (*data)(GLenum, GLsizeiptr, const void*, GLenum) = nullptr;
    void (*erase)(GLsizei, const GLuint*) = nullptr;

    BgTestBufferCalls();
    bool complete() const { return gen && bind && data && erase; }
};
