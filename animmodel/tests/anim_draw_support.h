// Fixtures of the animated-model drawing tests: a model of two quads (an opaque red one on
// body 1 above the middle, a half-transparent blue one on body 2 below it) moved sideways by a
// two-frame motion, and a GL test base with a -1..1 orthographic view and pixel reads.
#pragma once

#include <GL/gl.h>

#include <array>
#include <memory>

#include "animmodel/anim.h"
#include "animmodel/drawable.h"
#include "gl/tests/support/test_gl_context.h"
#include "mapping/anim_mapping.h"
#include "mapping/motion.h"
#include "scene/model.h"

class BagShadowPass;

namespace animtest {

// Frame 1 puts the red quad left (x -0.5) and the blue one right (x 0.5); frame 2 swaps them.
// Each quad is 0.4 wide; red at y 0.4, blue at y -0.4.
struct QuadScene {
    std::unique_ptr<BagModel> model;
    std::unique_ptr<BaAnimMapping> mapping;
    std::unique_ptr<BaMotion> motion;
    std::unique_ptr<BagAnim> anim;  // at frame 1, GL resources made when a context is current
};

// From tests/data/two_quads.mdl.
std::unique_ptr<BagModel> makeQuadModel();
// withGL: the animation's display lists are built (a context must be current).
QuadScene makeQuadScene(bool withGL);

using Pixel = std::array<int, 4>;

// The matrix state every pass must leave as it found it.
struct MatrixState {
    int modelviewPush = 0, projectionPush = 0, modelviewGL = 0, projectionGL = 0;
    std::array<float, 16> projection{};
    std::array<float, 16> modelview{};
    bool operator==(const MatrixState& o) const = default;
};
MatrixState matrixState();

// A perspective view from (0, 0, 5) down -z whose far plane lies at infinity, so that the
// vertices shadow volumes push to infinity stay inside it; r is the half-width at distance 1.
void loadInfiniteView(float r = 0.1f);
// The two drawing passes of a z-pass stencil count (front faces add, back faces take away),
// with colour and depth writes off and the stencil test on; the caller restores the state.
void drawZPassVolumes(BagShadowPass& pass);

class AnimGLTest : public BgGLTest {
protected:
    void SetUp() override;
    void TearDown() override;
    static void clear();
    // The pixel at a point of the view (-1 to 1 across the window).
    static Pixel at(float x, float y);
    static bool isRed(const Pixel& p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }
    static bool isBlack(const Pixel& p) { return p[0] < 20 && p[1] < 20 && p[2] < 20; }
};

// Counts its draws; when armed, its first draw deletes the animation it was given.
struct Killer : BagDrawable {
    int draws = 0;
    BagAnim* victim = nullptr;
    void draw(bool) override {
        ++draws;
        if (BagAnim* v = victim) {
            victim = nullptr;
            delete v;
        }
    }
};

}  // namespace animtest
