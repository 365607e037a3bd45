// The alpha with which a flat-coloured material draws, for alpha overrides a caller may set,
// and that of the float form of the draw colour: the low 8 bits of the integer part of
// 255 × alpha + 0.5, whatever the size of the value.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <limits>

#include "gl/tests/support/test_gl_context.h"
#include "scene/draw_color.h"
#include "scene/material.h"

namespace flat_colour_alpha {

class FlatColourAlpha : public BgGLTest {
protected:
    void TearDown() override {
        if (gl) BagMaterial::releaseCurrent();
        BgGLTest::TearDown();
    }
};

TEST_F(FlatColourAlpha, AlphaGivesTheLowBitsOfItsIntegerPart) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float alpha;
        int byte;
    } cases[] = {
        {0.5f, 128},
        {1.0f, 255},
        {0.0f, 0},
        {2.0f, 254},         // 510
        {-1.0f, 2},          // -254 in two's complement
        {16843009.0f, 0},    // 255 × 2^24 + 255 + 0.5 rounds to a multiple of 256
        {1e9f, 0},           // beyond an int: a multiple of 256
        {-1e9f, 0},
        {1e30f, 0},
        {std::numeric_limits<float>::max(), 255},  // 255 × max overflows to infinity
        {inf, 255},
        {-inf, 255},
    };
    for (const Case& c : cases) {
        BagMaterial m;
        m.flatColor.set(0x00336699);
        m.alphaOverride.set(c.alpha);
        m.compileDisplayList();
        m.apply();
        float colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(static_cast<int>(std::lround(colour[3] * 255.0f)), c.byte) << "override " << c.alpha;

        BagSetDrawColor(1.0f, 1.0f, 1.0f, c.alpha);
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(static_cast<int>(std::lround(colour[3] * 255.0f)), c.byte) << "draw colour " << c.alpha;
        EXPECT_EQ(BagAlphaByte(c.alpha), c.byte) << c.alpha;
    }
}

}  // namespace flat_colour_alpha
