/*
 * Builds the shared two-quad scene and the GL helpers the drawing tests call. makeQuadScene loads
 * the model, adopts two body maps into a mapping, fills a two-frame motion and joins model,
 * mapping and motion in an animation set to frame 1. matrixState takes a snapshot of both matrix
 * stacks, and AnimGLTest wraps each test in an attribute push and pop and reads pixels in view
 * coordinates.
 */
#include "animmodel/tests/anim_draw_support.h"

#include "animmodel/shadow_pass.h"
#include "animmodel/tests/anim_support.h"
#include "gl/gl_matrix.h"
#include "scene/material.h"

namespace animtest {

std::unique_ptr<BagModel> makeQuadModel() {
    auto m = std::make_unique<BagModel>();
    m->read(VARNEL_TEST_DATA_DIR "/two_quads.mdl");
    return m;
}

QuadScene makeQuadScene(bool withGL) {
    QuadScene s;
    s.model = makeQuadModel();
    BaMapping m;
    m.adoptBodyMap(makeBodyMap(1, {1}, {1}));
    m.adoptBodyMap(makeBodyMap(2, {1}, {2}));
    m.countSysVars();
    s.mapping = std::make_unique<BaAnimMapping>(m);
    s.motion = std::make_unique<BaMotion>();
    // There are two system variables, one for each value a frame holds. Frame 1 stores -0.5 and
    // 0.5 and frame 2 stores the same pair swapped, which is how the quads change sides between
    // the frames.
    s.motion->numSysVars = 2;
    const float values[2][2] = {{-0.5f, 0.5f}, {0.5f, -0.5f}};
    for (int id = 1; id <= 2; ++id) {
        auto* f = new BaFrame(id, 2);
        f->data[0] = values[id - 1][0];
        f->data[1] = values[id - 1][1];
        s.motion->adoptFrame(f);
    }
    s.anim = std::make_unique<BagAnim>();
    s.anim->setModel(s.model.get());
    s.anim->setMapping(s.mapping.get());
    s.anim->setMotion(s.motion.get());
    s.anim->setFrame(1);
    if (withGL) s.anim->createGLResources(false);
    return s;
}

void loadInfiniteView(float r) {
    BgSetMatrixMode(1);
    const float n = 1.0f, e = 1e-5f;
    // The matrix is column-major with n 1, so for r 0.1 the x and y scales are 10. e keeps points
    // at infinity just inside the depth range rather than on its far edge.
    const float p[16] = {n / r, 0, 0, 0, 0, n / r, 0, 0, 0, 0, -(1 - e), -1, 0, 0, -(2 - e) * n, 0};
    BgLoadMatrix(p);
    BgSetMatrixMode(0);
    BgLoadIdentity();
    BgTranslate(0.0f, 0.0f, -5.0f);
}

void drawZPassVolumes(BagShadowPass& pass) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xff);
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Front faces are drawn first and increment the count, then back faces decrement it. The
    // wrapping operations let the count go below zero and come back.
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR_WRAP);
    pass.drawVolumes();
    glCullFace(GL_FRONT);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    pass.drawVolumes();
}

MatrixState matrixState() {
    MatrixState s;
    s.modelviewPush = BgGetPushDepth(0);
    s.projectionPush = BgGetPushDepth(1);
    s.modelviewGL = BgGetStackDepth(0);
    s.projectionGL = BgGetStackDepth(1);
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview.data());
    return s;
}

void AnimGLTest::SetUp() {
    BgGLTest::SetUp();
    // Every attribute is pushed here and popped in TearDown, so state that one test changes does
    // not carry into the next.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    BgSetMatrixMode(1);
    BgOrtho(-1, 1, -1, 1, -10, 10);
    BgSetMatrixMode(0);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    clear();
}

void AnimGLTest::TearDown() {
    BagMaterial::releaseCurrent();
    glPopClientAttrib();
    glPopAttrib();
    BgGLTest::TearDown();
}

void AnimGLTest::clear() {
    glClearColor(0, 0, 0, 0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // A pass drawn without a push leaves its placement on the matrix, as in a frame of a
    // drawing area: every picture starts from the identity.
    BgSetMatrixMode(0);
    BgLoadIdentity();
}

Pixel AnimGLTest::at(float x, float y) {
    unsigned char p[4] = {0, 0, 0, 0};
    // The view's -1 to 1 becomes 0 to the window size, so x 0.5 lands at three quarters of kWidth.
    // GL counts rows from the bottom, so y grows upwards as it does in the view.
    const int px = static_cast<int>((x + 1.0f) * 0.5f * BgTestGLContext::kWidth);
    const int py = static_cast<int>((y + 1.0f) * 0.5f * BgTestGLContext::kHeight);
    glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

}  // namespace animtest
