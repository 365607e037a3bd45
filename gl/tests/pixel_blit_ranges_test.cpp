// Pixel blits, background images, viewports and depth reads at the edges of their number
// ranges: depths that are not finite, zooms and scales that are not finite, offsets and
// inclusive bounds near the int limits. Each blit is seen through GL's feedback mode (its
// window position and depth).
#include <GL/gl.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gl/drawing_area.h"
#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "gl/pixel_rect.h"
#include "gl/tests/support/test_gl_context.h"

namespace pixel_blit_ranges {

struct Blit {
    float x, y, z;
};

// The blits that `draw` makes, as GL's feedback gives them.
template <class Draw>
std::vector<Blit> blitsOf(Draw draw) {
    static GLfloat buffer[4096];
    glFeedbackBuffer(4096, GL_3D, buffer);
    glRenderMode(GL_FEEDBACK);
    draw();
    const int n = glRenderMode(GL_RENDER);
    std::vector<Blit> blits;
    for (int i = 0; i + 3 < n; i += 4)
        if (buffer[i] == GL_DRAW_PIXEL_TOKEN) blits.push_back({buffer[i + 1], buffer[i + 2], buffer[i + 3]});
    return blits;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class PixelBlitRangesTest : public BgGLTest {};

// A depth that gives no number (NaN itself, or a point at infinity, whose homogeneous
// division is 0 · inf) still draws the block, where a block without depth lies; finite
// depths keep their own place.
TEST_F(PixelBlitRangesTest, DepthThatIsNotANumberDrawsAsNoDepth) {
    const std::uint32_t pixels[4] = {0xff0000ffu, 0xff0000ffu, 0xff0000ffu, 0xff0000ffu};
    struct Projection {
        const char* label;
        void (*set)();
    };
    const Projection projections[] = {
        {"ortho", [] { glOrtho(-1, 1, -1, 1, 1, 100); }},
        {"frustum", [] { glFrustum(-1, 1, -1, 1, 1, 100); }},
    };
    for (const Projection& projection : projections) {
        BgSetMatrixMode(1);
        glLoadIdentity();
        projection.set();
        BgSetMatrixMode(0);
        const std::vector<Blit> none = blitsOf([&] { BgDrawPixelsAt(pixels, 100, 50, 2, 2, BgNoDepth, 1.0f); });
        ASSERT_EQ(none.size(), 1u) << projection.label;
        for (float depth : {kNaN, kInf, -kInf}) {
            const std::vector<Blit> blits = blitsOf([&] { BgDrawPixelsAt(pixels, 100, 50, 2, 2, depth, 1.0f); });
            ASSERT_EQ(blits.size(), 1u) << projection.label << " " << depth;
            EXPECT_FLOAT_EQ(blits[0].x, 100) << projection.label << " " << depth;
            EXPECT_FLOAT_EQ(blits[0].y, 50) << projection.label << " " << depth;
            EXPECT_FLOAT_EQ(blits[0].z, none[0].z) << projection.label << " " << depth;
        }
        const std::vector<Blit> finite = blitsOf([&] { BgDrawPixelsAt(pixels, 100, 50, 2, 2, 5.0f, 1.0f); });
        ASSERT_EQ(finite.size(), 1u) << projection.label;
        EXPECT_LT(finite[0].z, none[0].z) << projection.label;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A background image whose place no int holds (a zoom or scale that is not finite, an offset
// at the int limits) is not drawn, and GL's pixel zoom is left at 1; the ordinary images
// beside it are drawn as before.
TEST_F(PixelBlitRangesTest, BackgroundImageWithoutAPlaceIsNotDrawn) {
    std::vector<std::uint32_t> pixels(100 * 50, 0xff0000ffu);
    const int kMax = std::numeric_limits<int>::max();
    const int kMin = std::numeric_limits<int>::min();
    struct Row {
        const char* label;
        float zoom, scaleX, scaleY;
        int xOffset, yOffset;
        int blits;  // 0 or 1
        float x, y;
    };
    const Row rows[] = {
        {"ordinary zoom 2", 2.0f, 1.0f, 1.0f, 0, 0, 1, 220, 190},
        {"zoom NaN", kNaN, 1.0f, 1.0f, 0, 0, 0, 0, 0},
        {"zoom inf", kInf, 1.0f, 1.0f, 0, 0, 0, 0, 0},
        {"zoom -inf", -kInf, 1.0f, 1.0f, 0, 0, 0, 0, 0},
        {"scale x NaN", 1.0f, kNaN, 1.0f, 0, 0, 0, 0, 0},
        {"scale y inf", 1.0f, 1.0f, kInf, 0, 0, 0, 0, 0},
        {"zoom 1e30", 1e30f, 1.0f, 1.0f, 0, 0, 0, 0, 0},
        {"x offset at the int maximum", 1.0f, 1.0f, 1.0f, kMax, 0, 0, 0, 0},
        // Still an int (the float nearest to kMin + 215): drawn, far below the viewport.
        {"y offset at the int minimum", 1.0f, 1.0f, 1.0f, 0, kMin, 1, 270, -2147483392.0f},
    };
    for (const Row& row : rows) {
        BgDrawingArea::BackgroundImage im;
        im.pixels = pixels.data();
        im.width = 100;
        im.height = 50;
        im.zoom = row.zoom;
        im.scaleX = row.scaleX;
        im.scaleY = row.scaleY;
        im.xOffset = row.xOffset;
        im.yOffset = row.yOffset;
        im.opaque = true;
        const std::vector<Blit> blits = blitsOf([&] { im.draw(0, 639, 0, 479); });
        ASSERT_EQ(static_cast<int>(blits.size()), row.blits) << row.label;
        if (row.blits == 1) {
            EXPECT_FLOAT_EQ(blits[0].x, row.x) << row.label;
            EXPECT_FLOAT_EQ(blits[0].y, row.y) << row.label;
        }
        float zoom[2];
        glGetFloatv(GL_ZOOM_X, zoom);
        glGetFloatv(GL_ZOOM_Y, zoom + 1);
        EXPECT_FLOAT_EQ(zoom[0], 1.0f) << row.label;
        EXPECT_FLOAT_EQ(zoom[1], 1.0f) << row.label;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << row.label;
    }
    // Bounds at the int limits: their sums are formed wide, the image is centred in them.
    BgDrawingArea::BackgroundImage im;
    im.pixels = pixels.data();
    im.width = 2;
    im.height = 2;
    const std::vector<Blit> blits = blitsOf([&] { im.draw(kMin, kMin + 639, 0, 479); });
    ASSERT_EQ(blits.size(), 1u);  // far left of the viewport, where the bounds are
    EXPECT_LT(blits[0].x, -2.0e9f);
    const std::vector<Blit> wide = blitsOf([&] { im.draw(-1000, 1639, -1000, 1479); });
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_FLOAT_EQ(wide[0].x, 319);
    EXPECT_FLOAT_EQ(wide[0].y, 239);
}

// Inclusive bounds whose size no int holds are refused by GL (GL_INVALID_VALUE) and change
// nothing, rather than wrapping to a size GL takes (an empty viewport, a read of nothing).
TEST_F(PixelBlitRangesTest, BoundsWhoseSizeNoIntHoldsAreRefused) {
    const int kMax = std::numeric_limits<int>::max();
    const int kMin = std::numeric_limits<int>::min();
    struct Row {
        int x0, x1, y0, y1;
    };
    const Row rows[] = {{kMin, kMax, 0, 479}, {0, 639, kMin, kMax}, {-10, kMax, 0, 479}, {kMin, kMax, kMin, kMax}};
    for (const Row& row : rows) {
        BgSetViewport(0, 639, 0, 479);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        BgSetViewport(row.x0, row.x1, row.y0, row.y1);
        EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE)) << row.x0 << " " << row.x1 << " " << row.y0 << " " << row.y1;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        BgGetViewport(&x0, &x1, &y0, &y1);
        EXPECT_EQ(x1 - x0 + 1, 640);
        EXPECT_EQ(y1 - y0 + 1, 480);

        float depth[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
        BgReadDepthPixels(depth, row.x0, row.x1, row.y0, row.y1);
        EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE));
        EXPECT_EQ(depth[0], -7.0f);
    }
    // Ordinary bounds are as before: 640 × 480, and a 2 × 1 depth read.
    BgSetViewport(0, 639, 0, 479);
    float depth[2] = {-7.0f, -7.0f};
    BgReadDepthPixels(depth, 10, 11, 20, 20);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_GE(depth[1], 0.0f);
}

}  // namespace pixel_blit_ranges
