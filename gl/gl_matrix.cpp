// The matrix wrappers with the per-mode push depths and the software modelview stack.
#include "gl/gl_matrix.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <cmath>
#include <vector>

#include "gl/drawing_area.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"
#include "toolkit/plane_clipper.h"
#include "toolkit/point.h"

namespace {

const GLenum kMatrixModes[3] = {GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE};
// GL guarantees 32 modelview entries: the identity plus 31 pushes.
constexpr int kGLModelviewPushes = 31;

int g_matrixMode = 0;
std::uint16_t g_pushDepth[3] = {0, 0, 0};
// Matrices pushed beyond GL's own modelview stack, the top last. A vector keeps its
// storage, so deep push/pop cycles do not allocate per push.
std::vector<std::array<float, 16>> g_softwareStack;

constexpr float kRadiansToDegrees = 57.295776f;

}  // namespace

// An index outside the three modes is refused with "Invalid mode." on the message list: the
// table is not read past, and a library call never ends its caller's process (the same for
// BgGetStackDepth, which answers -1).
void BgSetMatrixMode(int index) {
    if (index < 0 || index > 2) {
        BtError("Invalid mode.");
        return;
    }
    glMatrixMode(kMatrixModes[index]);
    g_matrixMode = index;
}

int BgGetMatrixMode() {
    return g_matrixMode;
}
void BgLoadIdentity() {
    glLoadIdentity();
}
void BgLoadMatrix(const float m[16]) {
    glLoadMatrixf(m);
}
void BgMultMatrix(const float m[16]) {
    glMultMatrixf(m);
}

void BgGetMatrix(float out[16]) {
    glGetFloatv(g_matrixMode == 0 ? GL_MODELVIEW_MATRIX : GL_PROJECTION_MATRIX, out);
}

void BgScale(float x, float y, float z) {
    glScalef(x, y, z);
}
void BgTranslate(float x, float y, float z) {
    glTranslatef(x, y, z);
}
void BgRotateX(float radians) {
    glRotatef(radians * kRadiansToDegrees, 1.0f, 0.0f, 0.0f);
}
void BgRotateY(float radians) {
    glRotatef(radians * kRadiansToDegrees, 0.0f, 1.0f, 0.0f);
}
void BgRotateZ(float radians) {
    glRotatef(radians * kRadiansToDegrees, 0.0f, 0.0f, 1.0f);
}

namespace {

// The up vector of a view along f: +y, except for a view along the y axis, where +y has no
// side to it (the side vector would be zero and the matrix all NaN). There it is the up of
// a camera tilted from looking along -z: +z looking up, -z looking down, so that the side
// stays +x as it is for views just off the axis on the -z side.
BtPoint viewUp(const BtPoint& f) {
    // Relative to f's length, so that neither its size nor an underflowing square decides.
    if (std::hypot(f.x, f.z) > 1e-6f * std::fabs(f.y)) return BtPoint(0.0f, 1.0f, 0.0f);
    return BtPoint(0.0f, 0.0f, f.y > 0.0f ? 1.0f : -1.0f);
}

}  // namespace

void BgLookAt(float ex, float ey, float ez, float cx, float cy, float cz, float roll) {
    glRotatef(-roll, 0.0f, 0.0f, 1.0f);
    const BtPoint up = viewUp(BtPoint(cx - ex, cy - ey, cz - ez));
    gluLookAt(ex, ey, ez, cx, cy, cz, up.x, up.y, up.z);
}

void BgLookAtMatrix(float out[16], float ex, float ey, float ez, float cx, float cy, float cz, float roll) {
    BtPoint e(ex, ey, ez);
    BtPoint f(cx - ex, cy - ey, cz - ez);
    const BtPoint up = viewUp(f);
    f /= f.length();
    BtPoint s(f, up);
    s /= s.length();
    BtPoint u(s, f);
    const float look[16] = {s.x, u.x, -f.x, 0.0f, s.y,       u.y,       -f.y,     0.0f,
                            s.z, u.z, -f.z, 0.0f, -s.dot(e), -u.dot(e), f.dot(e), 1.0f};
    float rotation[16];
    BtMatrix4RotationZ(rotation, -roll * static_cast<float>(M_PI) / 180.0f);
    BtMatrix4Multiply(out, look, rotation);
}

void BgOrtho(double left, double right, double bottom, double top, double nearZ, double farZ) {
    glOrtho(left, right, bottom, top, nearZ, farZ);
}

void BgFrustum(double left, double right, double bottom, double top, double nearZ, double farZ) {
    glFrustum(left, right, bottom, top, nearZ, farZ);
}

void BgSetOrtho2D(double left, double right, double bottom, double top) {
    BgSetMatrixMode(1);
    glLoadIdentity();
    gluOrtho2D(left, right, bottom, top);
    BgSetMatrixMode(0);
}

int BgPushMatrix() {
    std::uint16_t& depth = g_pushDepth[g_matrixMode];
    if (depth == 0xffff) {
        // A wrapped counter would pair later pops with the wrong stack.
        BtError("Matrix stack overflow.");
        return depth;
    }
    ++depth;
    if (g_matrixMode != 0 || depth <= kGLModelviewPushes) {
        glPushMatrix();
    } else {
        std::array<float, 16> top;
        BgGetMatrix(top.data());
        g_softwareStack.push_back(top);
    }
    return depth;
}

void BgPopMatrix() {
    std::uint16_t& depth = g_pushDepth[g_matrixMode];
    if (g_matrixMode != 0 || depth <= kGLModelviewPushes) {
        glPopMatrix();
    } else if (!g_softwareStack.empty()) {
        glLoadMatrixf(g_softwareStack.back().data());
        g_softwareStack.pop_back();
    }
    if (depth > 0) --depth;
}

int BgGetStackDepth(int index) {
    static const GLenum kDepths[3] = {GL_MODELVIEW_STACK_DEPTH, GL_PROJECTION_STACK_DEPTH, GL_TEXTURE_STACK_DEPTH};
    if (index < 0 || index > 2) {
        BtError("Invalid mode.");
        return -1;
    }
    GLint depth = 0;
    glGetIntegerv(kDepths[index], &depth);
    return depth;
}

int BgGetPushDepth(int index) {
    return index >= 0 && index <= 2 ? g_pushDepth[index] : -1;
}

void BgGetModelviewMatrix(float out[16]) {
    glGetFloatv(GL_MODELVIEW_MATRIX, out);
}
void BgGetProjectionMatrix(float out[16]) {
    glGetFloatv(GL_PROJECTION_MATRIX, out);
}

BtCoordSystem& BgGetModelviewProjection(BtCoordSystem& out) {
    float projection[16], modelview[16];
    BgGetProjectionMatrix(projection);
    BgGetModelviewMatrix(modelview);
    // The product is formed on the modelview stack; the caller's mode comes back afterwards.
    int mode = g_matrixMode;
    BgSetMatrixMode(0);
    BgPushMatrix();
    glLoadMatrixf(projection);
    glMultMatrixf(modelview);
    glGetFloatv(GL_MODELVIEW_MATRIX, &out.m[0][0]);
    BgPopMatrix();
    BgSetMatrixMode(mode);
    return out;
}

void BgApplyDepthOffset(BtCoordSystem& m, int steps) {
    const BgDrawingArea* area = BgDrawingArea::current();
    int bits = area && area->depthBits > 0 ? area->depthBits : 16;
    if (bits > 16) bits = 16;
    BtCoordSystem t = BtCoordSystem::identity;
    t.m[3][2] = static_cast<float>(steps * 32.0 * -2.0 / std::ldexp(1.0, bits));
    m.setProduct(m, t);
}
