// The GL state wrappers: each forwards to GL through the layer's index tables and colour override.
#include "gl/gl_state.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <limits>

#include "toolkit/message_list.h"

namespace {

// Every colour BgSetColor sends goes through these: bits set in the mask are cleared and the
// value's bits are ORed in, so (0, 0) leaves a colour unchanged.
std::uint32_t g_overrideMask = 0;
std::uint32_t g_overrideValue = 0;
// Only the begin and end helpers below change this; a glBegin issued directly, as in BgDrawCircle,
// leaves it false.
bool g_insideBeginEnd = false;
// What BgGetRasterPos answers, kept here instead of querying GL; a 2-D position stores z as 0.
float g_rasterPos[3] = {0.0f, 0.0f, 0.0f};
// Every pointer starts null, so until BgSetHooks stores a set the text hook draws nothing and each
// numbered hook answers 0.
BgHooks g_hooks;
// The user settings start at 0 and 1.0; the layer only stores and returns them.
int g_userInt = 0;
float g_userFloat = 1.0f;

// Index order 0 point, 1 line, 2 fill is the same mapping BgGetPolygonMode reverses.
const GLenum kPolygonModes[3] = {GL_POINT, GL_LINE, GL_FILL};
// Index 0 is GL_ZERO and 1 is GL_ONE; BgSetBlendFunc treats the pair (1, 0) as blending off.
const GLenum kBlendFactors[12] = {GL_ZERO,
                                  GL_ONE,
                                  GL_DST_COLOR,
                                  GL_SRC_COLOR,
                                  GL_ONE_MINUS_DST_COLOR,
                                  GL_ONE_MINUS_SRC_COLOR,
                                  GL_SRC_ALPHA,
                                  GL_ONE_MINUS_SRC_ALPHA,
                                  GL_DST_ALPHA,
                                  GL_ONE_MINUS_DST_ALPHA,
                                  GL_SRC_ALPHA_SATURATE,
                                  GL_CONSTANT_COLOR};
const GLenum kDepthFuncs[8] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};

// An index outside a table becomes an enumeration GL refuses, so the error check reports it
// instead of the table being read out of bounds.
template <std::size_t N>
GLenum tableEntry(const GLenum (&table)[N], int index) {
    return index >= 0 && index < static_cast<int>(N) ? table[index] : GLenum(0xffff);
}

// Lights 0 to 7 map to GL_LIGHT0 + index, so 3 gives GL_LIGHT3; 8 or -1 give the same refused
// enumeration as tableEntry.
GLenum lightEnum(int index) {
    return index >= 0 && index < 8 ? GLenum(GL_LIGHT0 + index) : GLenum(0xffff);
}

// The size of the inclusive range a..b, formed wide: a range no int can measure (bounds near
// the int limits) gives -1, which GL refuses with GL_INVALID_VALUE, instead of a wrapped
// size that GL would take (an empty or a wrong viewport, a read into the wrong count).
GLsizei inclusiveSpan(int a, int b) {
    // Worked in 64 bits: 0..639 gives 640, 10..9 gives 0 (empty), and INT_MIN..INT_MAX gives 2^32,
    // above GLsizei's maximum, so -1.
    const long long span = static_cast<long long>(b) - a + 1;
    return span <= std::numeric_limits<GLsizei>::max() ? static_cast<GLsizei>(span) : -1;
}

void begin(GLenum mode) {
    // Set whether or not GL accepts the glBegin, so the flag follows the layer's calls rather than
    // GL's state.
    g_insideBeginEnd = true;
    glBegin(mode);
}

void end() {
    g_insideBeginEnd = false;
    glEnd();
}

}  // namespace

// ---- Colours and buffers ----

void BgSetColorOverride(std::uint32_t mask, std::uint32_t value) {
    // Stored as given; only colours set afterwards are affected, not those already sent to GL.
    g_overrideMask = mask;
    g_overrideValue = value;
}

void BgGetColorOverride(std::uint32_t* mask, std::uint32_t* value) {
    *mask = g_overrideMask;
    *value = g_overrideValue;
}

std::uint32_t BgApplyColorOverride(std::uint32_t color) {
    // Example: mask 0xff000000 with value 0x80000000 forces alpha to 0x80, so 0xff0000ff becomes
    // 0x800000ff.
    return (color & ~g_overrideMask) | g_overrideValue;
}

void BgSetColor(std::uint32_t rgb, int alpha) {
    // With lighting on, GL would shade from the material instead of this colour.
    glDisable(GL_LIGHTING);
    // Alpha goes into the top byte before the override: rgb 0x0000ff with alpha 128 packs to
    // 0x800000ff, sent as red 255, green 0, blue 0, alpha 128.
    std::uint32_t c = BgApplyColorOverride(rgb | (static_cast<std::uint32_t>(alpha) << 24));
    glColor4ub(static_cast<GLubyte>(c), static_cast<GLubyte>(c >> 8), static_cast<GLubyte>(c >> 16),
               static_cast<GLubyte>(c >> 24));
}

void BgSetOpaqueColor(std::uint32_t rgb) {
    // Alpha 255 makes the colour fully opaque unless the override replaces the alpha bits.
    BgSetColor(rgb, 255);
}

void BgSetColorIndex(int index) {
    glIndexi(index);
}

void BgSetClearColor(std::uint32_t color) {
    // Bytes are read low to high as red, green, blue and alpha and scaled to 0..1, with no
    // override applied.
    glClearColor((color & 0xff) / 255.0f, ((color >> 8) & 0xff) / 255.0f, ((color >> 16) & 0xff) / 255.0f,
                 ((color >> 24) & 0xff) / 255.0f);
}

void BgSetClearIndex(int index) {
    glClearIndex(static_cast<GLfloat>(index));
}
void BgClearColorBuffer() {
    glClear(GL_COLOR_BUFFER_BIT);
}
void BgClearDepthBuffer() {
    glClear(GL_DEPTH_BUFFER_BIT);
}

void BgSetColorMask(bool red, bool blue, bool green, bool alpha) {
    glColorMask(red, green, blue, alpha);
}

void BgSetDepthMask(bool flag) {
    glDepthMask(flag ? GL_TRUE : GL_FALSE);
}

void BgReadDepthPixels(float* buffer, int x0, int x1, int y0, int y1) {
    // glReadPixels wants an origin and a size, so the inclusive bounds become counts: x 0..99
    // reads 100 columns.
    glReadPixels(x0, y0, inclusiveSpan(x0, x1), inclusiveSpan(y0, y1), GL_DEPTH_COMPONENT, GL_FLOAT, buffer);
}

int BgGetStencilBits() {
    GLint bits = 0;
    // Stays 0 when GL does not write the query.
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    return bits;
}

// ---- Primitives ----

void BgBeginPoints() {
    begin(GL_POINTS);
}
void BgBeginLineLoop() {
    begin(GL_LINE_LOOP);
}
void BgBeginLineStrip() {
    begin(GL_LINE_STRIP);
}
void BgBeginPolygon() {
    begin(GL_POLYGON);
}
void BgEndPoints() {
    end();
}
void BgEndLineLoop() {
    end();
}
void BgEndLineStrip() {
    end();
}
void BgEndPolygon() {
    end();
}
// Reflects only the layer's begin and end calls.
bool BgIsInsideBeginEnd() {
    return g_insideBeginEnd;
}
void BgVertex2f(float x, float y) {
    glVertex2f(x, y);
}
void BgVertex3f(float x, float y, float z) {
    glVertex3f(x, y, z);
}
void BgVertex2fv(const float* v) {
    glVertex2fv(v);
}
void BgVertex3fv(const float* v) {
    glVertex3fv(v);
}
void BgVertex2iv(const int* v) {
    glVertex2iv(v);
}
void BgTexCoord2f(float s, float t) {
    glTexCoord2f(s, t);
}
void BgTexCoord2fv(const float* v) {
    glTexCoord2fv(v);
}
void BgNormal3f(float x, float y, float z) {
    glNormal3f(x, y, z);
}
void BgNormal3fv(const float* v) {
    glNormal3fv(v);
}

void BgDrawCircle(float cx, float cy, float r) {
    // Drawn with glBegin directly, so BgIsInsideBeginEnd stays false meanwhile.
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 32; ++i) {
        // Steps of π/16 make 32 vertices one full turn; vertex 8 (a = π/2) lands at (cx, cy + r).
        double a = i * M_PI / 16.0;
        glVertex3f(static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a)), 0.0f);
    }
    glEnd();
}

// ---- State switches ----

void BgSetPolygonMode(int index) {
    glPolygonMode(GL_FRONT_AND_BACK, tableEntry(kPolygonModes, index));
}

int BgGetPolygonMode() {
    // Starts as fill so a query that writes nothing reads as 2; only the back-face entry is
    // mapped, and any mode other than point or line answers 2.
    GLint modes[2] = {GL_FILL, GL_FILL};  // front, back
    glGetIntegerv(GL_POLYGON_MODE, modes);
    switch (modes[1]) {
        case GL_POINT:
            return 0;
        case GL_LINE:
            return 1;
        default:
            return 2;
    }
}

void BgSetPolygonOffset(float factor, float units) {
    glPolygonOffset(factor, units);
}
void BgEnablePolygonOffsetLine() {
    glEnable(GL_POLYGON_OFFSET_LINE);
}
void BgDisablePolygonOffsetLine() {
    glDisable(GL_POLYGON_OFFSET_LINE);
}
void BgEnablePolygonOffsetFill() {
    glEnable(GL_POLYGON_OFFSET_FILL);
}
void BgDisablePolygonOffsetFill() {
    glDisable(GL_POLYGON_OFFSET_FILL);
}
void BgEnableLineStipple() {
    glEnable(GL_LINE_STIPPLE);
}
void BgDisableLineStipple() {
    glDisable(GL_LINE_STIPPLE);
}
void BgSetLineStipple(int factor, unsigned short pattern) {
    glLineStipple(factor, pattern);
}
void BgEnableDepthTest() {
    glEnable(GL_DEPTH_TEST);
}
void BgDisableDepthTest() {
    glDisable(GL_DEPTH_TEST);
}
void BgSetDepthTest(bool flag) {
    flag ? BgEnableDepthTest() : BgDisableDepthTest();
}
void BgSetDepthFunc(int index) {
    glDepthFunc(tableEntry(kDepthFuncs, index));
}
void BgEnableLight(int index) {
    glEnable(lightEnum(index));
}
void BgDisableLight(int index) {
    glDisable(lightEnum(index));
}
bool BgIsLightEnabled(int index) {
    return glIsEnabled(lightEnum(index)) == GL_TRUE;
}

void BgSetBlendFunc(int src, int dst) {
    // ONE, ZERO just replaces the destination, the same as no blending; the factors are still
    // passed to GL below.
    if (src == 1 && dst == 0)
        glDisable(GL_BLEND);
    else
        glEnable(GL_BLEND);
    glBlendFunc(tableEntry(kBlendFactors, src), tableEntry(kBlendFactors, dst));
}

void BgSetBackFaceCulling(bool flag) {
    if (flag) {
        glEnable(GL_CULL_FACE);
        // Only back faces are culled; disabling leaves the cull-face setting as it was.
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
}

void BgSetFlatShading(bool flag) {
    glShadeModel(flag ? GL_FLAT : GL_SMOOTH);
}

int BgUseUnitNormals() {
    // Both enabled packs to 3; GL_RESCALE_NORMAL is left as the caller had it.
    const int saved = (glIsEnabled(GL_NORMALIZE) == GL_TRUE ? 1 : 0) | (glIsEnabled(GL_RESCALE_NORMAL) == GL_TRUE ? 2 : 0);
    // Normalising after the inverse transpose gives the sheared surface's normal too, which
    // rescaling (right for a uniform scale only) does not.
    if (!(saved & 1)) glEnable(GL_NORMALIZE);
    return saved;
}

void BgRestoreNormalScaling(int saved) {
    // Both switches are set back exactly as saved, undoing whatever BgUseUnitNormals enabled.
    if (saved & 1)
        glEnable(GL_NORMALIZE);
    else
        glDisable(GL_NORMALIZE);
    if (saved & 2)
        glEnable(GL_RESCALE_NORMAL);
    else
        glDisable(GL_RESCALE_NORMAL);
}
void BgSetLineWidth(int width) {
    glLineWidth(static_cast<GLfloat>(width));
}

int BgGetLineWidth() {
    GLfloat width = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    // Truncated toward zero, so a width of 1.5 set elsewhere reads 1.
    return static_cast<int>(width);
}

void BgSetPixelZoom(float x, float y) {
    glPixelZoom(x, y);
}

void BgGetViewport(int* x0, int* x1, int* y0, int* y1) {
    GLint v[4] = {0, 0, 0, 0};
    // GL_VIEWPORT is x, y, width, height; x 0 with width 640 becomes x0 0, x1 639.
    glGetIntegerv(GL_VIEWPORT, v);
    *x0 = v[0];
    *x1 = v[0] + v[2] - 1;
    *y0 = v[1];
    *y1 = v[1] + v[3] - 1;
}

void BgGetViewportSize(int* width, int* height) {
    int x0, x1, y0, y1;
    // Derived back from the inclusive bounds, so it equals GL's width and height.
    BgGetViewport(&x0, &x1, &y0, &y1);
    *width = x1 - x0 + 1;
    *height = y1 - y0 + 1;
}

void BgSetViewport(int x0, int x1, int y0, int y1) {
    // The inverse of BgGetViewport: bounds 0..639 give width 640.
    glViewport(x0, y0, inclusiveSpan(x0, x1), inclusiveSpan(y0, y1));
}

void BgSetRasterPos2f(float x, float y) {
    glRasterPos2f(x, y);
    // Recorded even when GL marks the position invalid, e.g. clipped.
    g_rasterPos[0] = x;
    g_rasterPos[1] = y;
    g_rasterPos[2] = 0.0f;
}

void BgSetRasterPos3f(float x, float y, float z) {
    glRasterPos3f(x, y, z);
    g_rasterPos[0] = x;
    g_rasterPos[1] = y;
    g_rasterPos[2] = z;
}

void BgGetRasterPos(float* x, float* y, float* z) {
    *x = g_rasterPos[0];
    *y = g_rasterPos[1];
    *z = g_rasterPos[2];
}

void BgInitNames() {
    glInitNames();
}
void BgLoadName(unsigned int name) {
    glLoadName(name);
}
void BgPushName(unsigned int name) {
    glPushName(name);
}
void BgPopName() {
    glPopName();
}
unsigned int BgGenDisplayList() {
    // One list name per call; GL answers 0 when it cannot allocate one.
    return glGenLists(1);
}
void BgDeleteDisplayList(unsigned int list) {
    glDeleteLists(list, 1);
}

// ---- Hooks and settings ----

void BgSetHooks(const BgHooks& hooks) {
    // Copied by value, so later changes to the caller's struct have no effect until the next call.
    g_hooks = hooks;
}

void BgDrawTextHook(const char* text) {
    // A null text is passed on to the hook as it is.
    if (g_hooks.drawText) g_hooks.drawText(text);
}

namespace {
std::intptr_t callHook(BgHookFunc hook, std::intptr_t a, std::intptr_t b, std::intptr_t c, std::intptr_t d,
                       std::intptr_t e, std::intptr_t f) {
    // An unset hook answers 0 and its arguments are ignored.
    return hook ? hook(a, b, c, d, e, f) : 0;
}
}  // namespace

std::intptr_t BgCallHook2(std::intptr_t a, std::intptr_t b, std::intptr_t c, std::intptr_t d, std::intptr_t e,
                          std::intptr_t f) {
    // Hooks 2 to 6 each receive all six arguments unchanged.
    return callHook(g_hooks.hook2, a, b, c, d, e, f);
}
std::intptr_t BgCallHook3(std::intptr_t a, std::intptr_t b, std::intptr_t c, std::intptr_t d, std::intptr_t e,
                          std::intptr_t f) {
    return callHook(g_hooks.hook3, a, b, c, d, e, f);
}
std::intptr_t BgCallHook4(std::intptr_t a, std::intptr_t b, std::intptr_t c, std::intptr_t d, std::intptr_t e,
                          std::intptr_t f) {
    return callHook(g_hooks.hook4, a, b, c, d, e, f);
}
std::intptr_t BgCallHook5(std::intptr_t a, std::intptr_t b, std::intptr_t c, std::intptr_t d, std::intptr_t e,
                          std::intptr_t f) {
    return callHook(g_hooks.hook5, a, b, c, d, e, f);
}
std::intptr_t BgCallHook6(std::intptr_t a, std::intptr_t b, std::intptr_t c, std::intptr_t d, std::intptr_t e,
                          std::intptr_t f) {
    return callHook(g_hooks.hook6, a, b, c, d, e, f);
}

void BgSetUserInt(int value) {
    g_userInt = value;
}
int BgGetUserInt() {
    return g_userInt;
}
void BgSetUserFloat(float value) {
    g_userFloat = value;
}
float BgGetUserFloat() {
    return g_userFloat;
}

// ---- Errors ----

bool BgGLErrorPending() {
    // Other error flags may stay pending; BgCheckGLErrors drains them all.
    return glGetError() != GL_NO_ERROR;
}

// Each error goes on the global message list rather than straight to standard error: failures
// are reported there throughout the system, so a caller prints them with its other messages
// (and a test can read them); the text is the same "label: (code) text".
bool BgCheckGLErrors(const char* label) {
    bool posted = false;
    // GL keeps at most one flag per error kind, so this ends; the bound guards a GL that
    // keeps answering without a context.
    for (int i = 0; i < 64; ++i) {
        GLenum code = glGetError();
        // Stops at the first GL_NO_ERROR, so nothing is posted when no error is pending.
        if (code == GL_NO_ERROR) break;
        const GLubyte* text = gluErrorString(code);
        // A null label prints as empty text before the colon; a code GLU has no text for prints as
        // "unknown error".
        BtError("%s: (%d) %s", label ? label : "", static_cast<int>(code),
                text ? reinterpret_cast<const char*>(text) : "unknown error");
        posted = true;
    }
    return posted;
}
