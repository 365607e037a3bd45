// Matrix wrappers: push depths beyond GL's stack, rotations, look-at, helpers.
#include "gl/gl_matrix.h"

#include <GL/gl.h>

#include <cmath>

#include "gl/gl_state.h"
#include "gl/tests/support/test_gl_context.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"

namespace {

class GLMatrixTest : public BgGLTest {};

// Compares all 16 elements in array order, so a transposed matrix fails even when its diagonal
// matches. The label and index in the message show which entry is off.
void expectMatrixNear(const float* actual, const float* expected, float tolerance, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " element " << i;
}

TEST_F(GLMatrixTest, FortyPushesGoBeyondGLsStackAndPopInReverse) {
    BgSetMatrixMode(0);
    float saved[41][16];
    // Each level gets a different matrix. The translation grows by 1 in x, and the rotation angle
    // is 0.01·(level+1) radians. A pop that restored the wrong level would therefore not match.
    for (int level = 0; level < 40; ++level) {
        BgTranslate(1.0f, 0.0f, 0.0f);
        BgRotateY(0.01f * (level + 1));
        // Saved before the push, so saved[level] is the matrix that the pop bringing the depth
        // back to level must restore.
        BgGetMatrix(saved[level]);
        // BgPushMatrix returns the push depth after pushing: 1 after the first push, 40 after the
        // last.
        EXPECT_EQ(BgPushMatrix(), level + 1);
    }
    EXPECT_EQ(BgGetPushDepth(0), 40);
    // GL's own stack stays full; the rest lives in the layer.
    EXPECT_EQ(BgGetStackDepth(0), 32);
    // The current matrix is overwritten first, so the first pop has to really restore saved[39]
    // and cannot pass just by leaving the matrix alone.
    BgLoadIdentity();
    // Pops in reverse order. After each pop the depth equals level and the matrix equals
    // saved[level]. For example, the first pop leaves depth 39 and the matrix saved just before
    // the 40th push.
    for (int level = 39; level >= 0; --level) {
        BgPopMatrix();
        float now[16];
        BgGetMatrix(now);
        expectMatrixNear(now, saved[level], 1e-5f, "after pop");
        EXPECT_EQ(BgGetPushDepth(0), level);
    }
    EXPECT_EQ(BgGetStackDepth(0), 1);
    // No GL error is expected across all 40 pushes and pops, though they go past GL's own stack.
    EXPECT_FALSE(BgCheckGLErrors("stack"));
}

TEST_F(GLMatrixTest, PopAtDepthZeroLeavesTheCounterAtZero) {
    BgSetMatrixMode(0);
    // Nothing has been pushed, so GL underflows, while the layer's counter stays at 0 rather than
    // going negative.
    BgPopMatrix();
    EXPECT_EQ(BgGetPushDepth(0), 0);
    // GL reports its own underflow.
    EXPECT_TRUE(BgCheckGLErrors("pop"));
    // BgCheckGLErrors posts the message as "<label>: (<code>) <text>", with the label it was
    // given.
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "pop: (1284) stack underflow");
    // The counter is still usable after the underflow: the next push reports 1.
    EXPECT_EQ(BgPushMatrix(), 1);
    BgPopMatrix();
    EXPECT_EQ(BgGetPushDepth(0), 0);
}

// Mode 0 is the modelview and mode 1 the projection, as the Ortho2D test reads them back; each
// keeps its own push count.
TEST_F(GLMatrixTest, DepthsAreCountedPerMode) {
    BgSetMatrixMode(1);
    EXPECT_EQ(BgPushMatrix(), 1);
    BgSetMatrixMode(2);
    EXPECT_EQ(BgPushMatrix(), 1);
    EXPECT_EQ(BgPushMatrix(), 2);
    // Stack depth is the push depth plus GL's base entry: mode 2 has 2 pushes, giving 3, and mode
    // 1 has 1, giving 2.
    EXPECT_EQ(BgGetStackDepth(2), 3);
    EXPECT_EQ(BgGetStackDepth(1), 2);
    // Each mode's pushes are popped while that mode is selected, so both counters return to 0.
    BgPopMatrix();
    BgPopMatrix();
    BgSetMatrixMode(1);
    BgPopMatrix();
    EXPECT_EQ(BgGetPushDepth(1), 0);
    EXPECT_EQ(BgGetPushDepth(2), 0);
    BgSetMatrixMode(0);
}

TEST_F(GLMatrixTest, StackDepthOfAnUnknownModeIsAnError) {
    // The valid indices are 0 to 2; -1 and 3 lie just outside on either side.
    for (int index : {-1, 3}) {
        // Cleared for each index so that head() is this call's message, not the previous one.
        BtGlobalMessages.clear();
        // An unknown mode returns -1 and posts an error instead of reaching GL.
        EXPECT_EQ(BgGetStackDepth(index), -1);
        ASSERT_TRUE(BtHasError(BtGlobalMessages));
        EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "Invalid mode.");
    }
}

TEST_F(GLMatrixTest, RotateZTakesRadians) {
    BgRotateZ(static_cast<float>(M_PI / 2));
    float m[16];
    BgGetMatrix(m);
    // x goes to y: the first column of GL's matrix is (0, 1, 0, 0).
    const float expected[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectMatrixNear(m, expected, 1e-6f, "rotate z");
    // Rotating by π about x sends y to -y, so element 5 (cos π) becomes -1.
    BgLoadIdentity();
    BgRotateX(static_cast<float>(M_PI));
    BgGetMatrix(m);
    EXPECT_NEAR(m[5], -1.0f, 1e-6f);
}

TEST_F(GLMatrixTest, TextureModeReadsTheProjectionMatrix) {
    BgSetMatrixMode(1);
    // The projection gets scale 2, 3, 4, and the texture mode gets 5. Reading in mode 2 still
    // gives 2 and 3, and mode 0 stays at identity (m[0] = 1).
    BgScale(2.0f, 3.0f, 4.0f);
    BgSetMatrixMode(2);
    BgScale(5.0f, 5.0f, 5.0f);
    float m[16];
    BgGetMatrix(m);
    EXPECT_FLOAT_EQ(m[0], 2.0f);
    EXPECT_FLOAT_EQ(m[5], 3.0f);
    BgSetMatrixMode(0);
    BgGetMatrix(m);
    EXPECT_FLOAT_EQ(m[0], 1.0f);
}

TEST_F(GLMatrixTest, LookAtMatrixEqualsWhatGLLeaves) {
    struct Case {
        // roll is in degrees; the later case marks 90 as a quarter turn.
        float eye[3], centre[3], roll;
    };
    const Case cases[] = {
        {{0, 0, 5}, {0, 0, 0}, 0},     {{3, 4, 5}, {0, 1, 0}, 30},        {{-2, 1, -7}, {1, 1, 1}, -45},
        {{10, -3, 2}, {0, 0, 0}, 180}, {{0.5f, 2, 1}, {0.5f, 0, -1}, 90},
    };
    for (const Case& c : cases) {
        // Identity is loaded first so the GL matrix read back is the look-at alone, the same thing
        // BgLookAtMatrix computes from nothing.
        BgLoadIdentity();
        BgLookAt(c.eye[0], c.eye[1], c.eye[2], c.centre[0], c.centre[1], c.centre[2], c.roll);
        float fromGL[16], computed[16];
        BgGetMatrix(fromGL);
        BgLookAtMatrix(computed, c.eye[0], c.eye[1], c.eye[2], c.centre[0], c.centre[1], c.centre[2], c.roll);
        expectMatrixNear(computed, fromGL, 1e-4f, "look-at");
    }
}

// Looking straight down or up, +y has no side to it: the view keeps +x as its side, as a
// camera tilted from looking along -z has it, and GL's matrix is the same.
TEST_F(GLMatrixTest, LookingStraightUpOrDown) {
    struct Case {
        float eye[3], centre[3], roll;
        float upInView[3];  // the world direction that comes out as the view's +y
    };
    const Case cases[] = {
        {{0, 5, 0}, {0, 0, 0}, 0, {0, 0, -1}},  // down
        {{1, -2, 3}, {1, 7, 3}, 0, {0, 0, 1}},  // up
        {{0, 1e6f, 0}, {0, -1e6f, 0}, 0, {0, 0, -1}},
        {{2, 3, 4}, {2, 3.5f, 4}, 90, {-1, 0, 0}},  // up, rolled by a quarter turn
    };
    for (const Case& c : cases) {
        float computed[16], fromGL[16];
        BgLookAtMatrix(computed, c.eye[0], c.eye[1], c.eye[2], c.centre[0], c.centre[1], c.centre[2], c.roll);
        // Forward is parallel to +y in each case. Every element must be finite before the
        // comparison with GL, and ASSERT stops the test at the first NaN or infinity.
        for (float v : computed) ASSERT_TRUE(std::isfinite(v));
        BgLoadIdentity();
        BgLookAt(c.eye[0], c.eye[1], c.eye[2], c.centre[0], c.centre[1], c.centre[2], c.roll);
        BgGetMatrix(fromGL);
        expectMatrixNear(computed, fromGL, 1e-4f, "look-at along y");
        // GL's layout: a point p goes to M·p with M column-major.
        auto toView = [&](const float p[3], float out[3]) {
            // Row r of M·p takes the elements at r, 4+r and 8+r times x, y and z, plus the
            // translation at 12+r.
            for (int r = 0; r < 3; ++r)
                out[r] = computed[r] * p[0] + computed[4 + r] * p[1] + computed[8 + r] * p[2] + computed[12 + r];
        };
        float centre[3], up[3];
        toView(c.centre, centre);
        // Eye and centre differ only in y, so the distance is that difference: 5, 9, 2e6 and 0.5
        // in the four cases.
        const float distance = std::fabs(c.centre[1] - c.eye[1]);
        // The centre must land on the view's -z axis at that distance. The tolerance scales with
        // distance, allowing 2000 in the 2e6 case.
        EXPECT_NEAR(centre[0], 0, 1e-3f * distance);
        EXPECT_NEAR(centre[1], 0, 1e-3f * distance);
        EXPECT_NEAR(centre[2], -distance, 1e-3f * distance);
        // A point one unit from the centre along upInView must appear one unit straight above the
        // centre's image in view space.
        const float above[3] = {c.centre[0] + c.upInView[0], c.centre[1] + c.upInView[1], c.centre[2] + c.upInView[2]};
        toView(above, up);
        EXPECT_NEAR(up[0] - centre[0], 0, 1e-3f);
        EXPECT_NEAR(up[1] - centre[1], 1, 1e-3f);
    }
}

TEST_F(GLMatrixTest, Ortho2DSetsTheProjectionAndSelectsTheModelview) {
    BgSetMatrixMode(1);
    // The projection comes from the bounds: p[0] = 2/(640-0), and p[12] = -(640+0)/640 = -1.
    BgSetOrtho2D(0, 640, 0, 480);
    // Mode 1 was selected before the call, yet the call leaves mode 0, and GL agrees it is in
    // modelview.
    EXPECT_EQ(BgGetMatrixMode(), 0);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    float p[16];
    BgGetProjectionMatrix(p);
    EXPECT_FLOAT_EQ(p[0], 2.0f / 640);
    EXPECT_FLOAT_EQ(p[12], -1.0f);
}

TEST_F(GLMatrixTest, ModelviewProjectionIsProjectionTimesModelview) {
    BgSetMatrixMode(1);
    BgFrustum(-1, 1, -1, 1, 1, 10);
    BgSetMatrixMode(0);
    BgTranslate(1, 2, -5);
    BgScale(2, 2, 2);
    BtCoordSystem mvp;
    BgGetModelviewProjection(mvp);
    float p[16], mv[16];
    BgGetProjectionMatrix(p);
    BgGetModelviewMatrix(mv);
    // Row-vector reading of GL's column-major arrays: modelview first, then projection.
    float expected[16];
    // Reading both arrays row-major gives mv·p, which is P·MV read back in GL's column-major
    // layout.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            expected[r * 4 + c] = 0;
            for (int k = 0; k < 4; ++k) expected[r * 4 + c] += mv[r * 4 + k] * p[k * 4 + c];
        }
    expectMatrixNear(&mvp.m[0][0], expected, 1e-5f, "mvp");
    // Getting the product leaves no push behind: depth 0 and one GL stack entry.
    EXPECT_EQ(BgGetPushDepth(0), 0);
    EXPECT_EQ(BgGetStackDepth(0), 1);
}

TEST_F(GLMatrixTest, DepthOffsetCountsAtMostSixteenBits) {
    // The context has 24 depth bits; the field is changed per case and restored at the end.
    ASSERT_EQ(gl->depthBits, 24);
    const int savedBits = gl->depthBits;
    struct Case {
        bool current;
        int bits, steps;
        float offset;
    };
    // The cases fit offset = -64·steps/2^b. b is the depth bits capped at 16 while drawing with a
    // positive count, and 16 otherwise. So 24 bits gives 65536, 8 bits gives 256, -1 and 0 bits
    // give 65536, and 8 bits outside drawing gives 65536.
    const Case cases[] = {
        {true, 24, 1, -64.0f / 65536}, {true, 8, 2, -128.0f / 256},   {true, -1, 1, -64.0f / 65536},
        {true, 0, -1, 64.0f / 65536},  {false, 8, 1, -64.0f / 65536},
    };
    for (const Case& c : cases) {
        gl->depthBits = c.bits;
        if (c.current) gl->beginDrawing();
        BtCoordSystem m = BtCoordSystem::identity;
        // An x translation of 5 is set so the test can check that only m[3][2] changes.
        m.m[3][0] = 5.0f;
        BgApplyDepthOffset(m, c.steps);
        EXPECT_FLOAT_EQ(m.m[3][2], c.offset) << c.bits;
        EXPECT_FLOAT_EQ(m.m[3][0], 5.0f);
        if (c.current) gl->endDrawing();
    }
    // Restored so later tests see the context's real bit count.
    gl->depthBits = savedBits;
}

}  // namespace
