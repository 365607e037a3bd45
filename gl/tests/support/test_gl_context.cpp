// Opens the test GL context through GLX and resets the layer between tests.
#include "gl/tests/support/test_gl_context.h"

#include "gl/gl_extensions.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdlib>

#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "toolkit/message_list.h"

// The system's GL, X11 and LLVM libraries keep allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGL.so\nleak:libGLX\nleak:libGLX_mesa\nleak:libX11\nleak:libLLVM\nleak:swrast_dri\n"
           "leak:libgallium\nleak:libglapi\nleak:libdrm\nleak:libxcb\n";
}

struct BgTestGLContext::Handles {
    Display* display = nullptr;
    GLXContext context = nullptr;
    GLXDrawable drawable = 0;
};

BgTestGLContext* BgTestGLContext::get(std::string* error) {
    // Built once and kept for the process: Mesa's libraries must stay loaded until exit.
    static BgTestGLContext* instance = nullptr;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto* area = new BgTestGLContext();
        if (area->open(&failure))
            instance = area;
        else
            delete area;
    }
    if (!instance && error) *error = failure;
    return instance;
}

bool BgTestGLContext::open(std::string* error) {
    const char* displayName = std::getenv("DISPLAY");
    if (!displayName || !*displayName) {
        *error = "no display: DISPLAY is not set (the test command starts Xvfb when it is unset)";
        return false;
    }
    // The software rasteriser's worker threads are still winding down when the leak check
    // stops the process at exit, and the check then crashes now and then: draw on the
    // test's own thread (a caller's setting stands).
    setenv("LP_NUM_THREADS", "0", 0);
    // Test processes started side by side can fill the server's connection backlog, and a
    // full backlog refuses at once: try again for a few seconds before giving up.
    Display* display = XOpenDisplay(displayName);
    for (int attempt = 0; !display && attempt < 50; ++attempt) {
        usleep(100000);
        display = XOpenDisplay(displayName);
    }
    if (!display) {
        *error = std::string("cannot open display ") + displayName;
        return false;
    }
    const int attributes[] = {GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_DRAWABLE_TYPE,
                              GLX_WINDOW_BIT,
                              GLX_DOUBLEBUFFER,
                              True,
                              GLX_RED_SIZE,
                              8,
                              GLX_GREEN_SIZE,
                              8,
                              GLX_BLUE_SIZE,
                              8,
                              GLX_ALPHA_SIZE,
                              8,
                              GLX_DEPTH_SIZE,
                              24,
                              GLX_STENCIL_SIZE,
                              8,
                              None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (!configs || count == 0) {
        *error = std::string("no GLX configuration with RGBA8, depth 24 and stencil 8 on ") + displayName;
        if (configs) XFree(configs);
        return false;
    }
    GLXFBConfig config = configs[0];
    XFree(configs);
    GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    if (!context) {
        *error = std::string("no legacy GL context on ") + displayName;
        return false;
    }
    // A mapped window rather than a pbuffer: Mesa's software rasteriser on Xvfb cannot
    // flush into a pbuffer. Drawing and reading go to the private back buffer, so windows of
    // test processes running side by side cannot cover each other's pixels.
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
    if (!visual) {
        *error = std::string("no X visual for the GLX configuration on ") + displayName;
        return false;
    }
    Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes windowAttributes{};
    windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    windowAttributes.border_pixel = 0;
    Window window = XCreateWindow(display, root, 0, 0, kWidth, kHeight, 0, visual->depth, InputOutput, visual->visual,
                                  CWColormap | CWBorderPixel, &windowAttributes);
    XFree(visual);
    XMapWindow(display, window);
    XSync(display, False);
    GLXDrawable drawable = glXCreateWindow(display, config, window, nullptr);
    if (!drawable || !glXMakeContextCurrent(display, drawable, drawable, context)) {
        *error = std::string("cannot make a 640 x 480 GL window current on ") + displayName;
        return false;
    }
    m_handles = new Handles{display, context, drawable};
    GLint depth = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    width = kWidth;
    height = kHeight;
    rgba = true;
    depthBuffer = true;
    depthBits = depth;
    name = "test window";
    return true;
}

void BgTestGLContext::makeContextCurrent() {
    glXMakeContextCurrent(m_handles->display, m_handles->drawable, m_handles->drawable, m_handles->context);
}

void BgTestGLContext::releaseContext() {
    glXMakeContextCurrent(m_handles->display, None, None, nullptr);
}

namespace {

// GL state the tests change, back at GL's defaults.
void resetGLState() {
    while (glGetError() != GL_NO_ERROR) {
    }
    glViewport(0, 0, BgTestGLContext::kWidth, BgTestGLContext::kHeight);
    for (GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
    BgSetMatrixMode(0);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelZoom(1.0f, 1.0f);
    glLineWidth(1.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glRenderMode(GL_RENDER);
}

}  // namespace

void BgGLTest::SetUp() {
    std::string error;
    gl = BgTestGLContext::get(&error);
    ASSERT_NE(gl, nullptr) << "GL tests need a GL context: " << error;
    gl->makeContextCurrent();
    resetGLState();
    BtGlobalMessages.clear();
}

void BgGLTest::TearDown() {
    if (!gl) return;
    gl->makeContextCurrent();
    // Pops left by a failed test would shift every later test's depths.
    for (int mode = 2; mode >= 0; --mode) {
        BgSetMatrixMode(mode);
        while (BgGetPushDepth(mode) > 0) BgPopMatrix();
    }
    BgSetColorOverride(0, 0);
    BgSetHooks(BgHooks());
    BgSetUserInt(0);
    BgSetUserFloat(1.0f);
    BgSetRasterPos3f(0.0f, 0.0f, 0.0f);
    while (BgDrawingArea::nestingDepth() > 0 && BgDrawingArea::current()) BgDrawingArea::current()->endDrawing();
    resetGLState();
    BtGlobalMessages.clear();
}

void BgLightFromEye() {
    const GLfloat towardsEye[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, towardsEye);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glEnable(GL_LIGHT0);
}

BgTestBufferCalls::BgTestBufferCalls()
    : gen(reinterpret_cast<decltype(gen)>(BgGLExtensions::getProcAddress("glGenBuffers"))),
      bind(reinterpret_cast<decltype(bind)>(BgGLExtensions::getProcAddress("glBindBuffer"))),
      data(reinterpret_cast<decltype(data)>(BgGLExtensions::getProcAddress("glBufferData"))),
      erase(reinterpret_cast<decltype(erase)>(BgGLExtensions::getProcAddress("glDeleteBuffers"))) {}

