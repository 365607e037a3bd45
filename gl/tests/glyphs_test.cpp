// The triangle and arrow glyphs, checked through GL's feedback of what they draw.
#include "gl/glyphs.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "gl/tests/support/test_gl_context.h"

namespace {

struct Primitive {
    GLenum kind;  // GL_POLYGON_TOKEN or GL_LINE_TOKEN
    std::vector<BtPoint> vertices;
};

// Draws in feedback mode under a projection where window x, y equal object x, y.
template <class DrawFunc>
std::vector<Primitive> feedback(DrawFunc draw) {
    static GLfloat buffer[8192];
    BgSetMatrixMode(1);
    BgLoadIdentity();
    BgOrtho(0, 640, 0, 480, -100, 100);
    BgSetMatrixMode(0);
    glFeedbackBuffer(8192, GL_3D, buffer);
    glRenderMode(GL_FEEDBACK);
    draw();
    int n = glRenderMode(GL_RENDER);
    std::vector<Primitive> primitives;
    for (int i = 0; i < n;) {
        GLfloat token = buffer[i++];
        Primitive p;
        int count = 0;
        if (token == GL_POLYGON_TOKEN) {
            p.kind = GL_POLYGON_TOKEN;
            count = static_cast<int>(buffer[i++]);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            p.kind = GL_LINE_TOKEN;
            count = 2;
        } else {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        for (int v = 0; v < count; ++v, i += 3) p.vertices.emplace_back(buffer[i], buffer[i + 1], buffer[i + 2]);
        primitives.push_back(p);
    }
    return primitives;
}

class GlyphsTest : public BgGLTest {};

TEST_F(GlyphsTest, ArrowShaftEndsAtEightTenthsAndTheApexAtTheTip) {
    BgArrow arrow;
    arrow.origin.set(100, 100, 0);
    arrow.direction.set(10, 0, 0);
    arrow.halfWidth = 0.5f;
    arrow.hasHead = 1;
    std::vector<Primitive> drawn = feedback([&] { arrow.draw(); });
    // GL may split the four-sided faces into triangles, so the corners are checked, not faces.
    // Each corner's distance from the axis: 0.5 on the shaft, 2 on the head's base (four
    // times as wide; for this direction the cross-section vectors have unit length).
    bool tail = false, shaftEnd = false, headBase = false, apex = false;
    for (const Primitive& p : drawn) {
        EXPECT_EQ(p.kind, static_cast<GLenum>(GL_POLYGON_TOKEN));
        for (const BtPoint& v : p.vertices) {
            float radius = std::hypot(v.y - 100, (v.z - 0.5f) * 200);  // window z of object z 0 is 0.5
            if (std::abs(v.x - 100) < 1e-3f && std::abs(radius - 0.5f) < 1e-3f)
                tail = true;
            else if (std::abs(v.x - 108) < 1e-3f && std::abs(radius - 0.5f) < 1e-3f)
                shaftEnd = true;
            else if (std::abs(v.x - 108) < 1e-3f && std::abs(radius - 2.0f) < 1e-3f)
                headBase = true;
            else if (std::abs(v.x - 110) < 1e-3f && radius < 1e-3f)
                apex = true;
            else
                ADD_FAILURE() << "corner " << v.x << ", " << v.y << ", " << v.z;
        }
    }
    EXPECT_TRUE(tail);
    EXPECT_TRUE(shaftEnd);
    EXPECT_TRUE(headBase);
    EXPECT_TRUE(apex);
    float normal[3];
    glGetFloatv(GL_CURRENT_NORMAL, normal);  // the base's, −0.2 · direction
    EXPECT_FLOAT_EQ(normal[0], -2.0f);
}

TEST_F(GlyphsTest, ArrowWithoutHeadAsALine) {
    BgArrow arrow;
    arrow.origin.set(100, 100, 0);
    arrow.direction.set(0, 20, 0);
    arrow.lineWidth = 3;
    std::vector<Primitive> drawn = feedback([&] { arrow.draw(); });
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].kind, static_cast<GLenum>(GL_LINE_TOKEN));
    EXPECT_NEAR(drawn[0].vertices[0].y, 100, 1e-3);
    EXPECT_NEAR(drawn[0].vertices[1].y, 120, 1e-3);
    EXPECT_EQ(BgGetLineWidth(), 3);
}

std::string g_label;
void recordLabel(const char* text) {
    g_label = text;
}

TEST_F(GlyphsTest, LabelGoesThroughTheTextHookInWhite) {
    BgArrow arrow;
    arrow.direction.set(1, 0, 0);
    arrow.lineWidth = 1;
    arrow.label = "X";
    arrow.labelPosition.set(0.25f, 0.5f, 0.75f);
    BgDrawTextHook("ignored");  // without a hook nothing happens
    BgHooks hooks;
    hooks.drawText = recordLabel;
    BgSetHooks(hooks);
    g_label.clear();
    glEnable(GL_LIGHTING);
    arrow.draw();
    EXPECT_EQ(g_label, "X");
    float x, y, z;
    BgGetRasterPos(&x, &y, &z);
    EXPECT_FLOAT_EQ(z, 0.75f);
    float color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_FLOAT_EQ(color[1], 1.0f);
    EXPECT_FLOAT_EQ(color[3], 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(GlyphsTest, TriangleIsFlatWithItsUnitNormal) {
    std::vector<Primitive> drawn =
        feedback([] { BgDrawTriangle(BtPoint(10, 10, 0), BtPoint(30, 10, 0), BtPoint(10, 40, 0)); });
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].vertices.size(), 3u);
    float normal[3];
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    EXPECT_FLOAT_EQ(normal[0], 0.0f);
    EXPECT_FLOAT_EQ(normal[2], 1.0f);
}

TEST(GlyphsMath, UnitVector) {
    BtPoint out;
    BgUnitVector(BtPoint(3, 0, 4), &out);
    EXPECT_FLOAT_EQ(out.x, 0.6f);
    EXPECT_FLOAT_EQ(out.z, 0.8f);
    BgUnitVector(BtPoint(0, 0, 0), &out);  // no direction: no NaN either
    EXPECT_EQ(out, BtPoint(0, 0, 0));
    // A unit vector of a unit vector is the same vector, to the bit; the output may be the
    // input.
    for (const BtPoint& p : {BtPoint(1, 2, 3), BtPoint(-7.3f, 0.01f, 2.2f), BtPoint(0.1f, 0.7f, -0.3f)}) {
        BtPoint once, twice;
        BgUnitVector(p, &once);
        BgUnitVector(once, &twice);
        EXPECT_EQ(twice, once);
        BtPoint same = p;
        BgUnitVector(same, &same);
        EXPECT_EQ(same, once);
    }
}

TEST_F(GlyphsTest, TriangleWithFarCornersStillGetsItsUnitNormal) {
    // Corners 1e10 apart: the cross product is 1e20 long, whose square overflows a float.
    std::vector<Primitive> drawn =
        feedback([] { BgDrawTriangle(BtPoint(1e10f, 0, 0), BtPoint(0, 0, 0), BtPoint(0, 1e10f, 0)); });
    ASSERT_FALSE(drawn.empty());  // clipped to the view, in one or more pieces
    float normal[3];
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    EXPECT_FLOAT_EQ(normal[0], 0.0f);
    EXPECT_FLOAT_EQ(normal[1], 0.0f);
    EXPECT_FLOAT_EQ(std::fabs(normal[2]), 1.0f);
}

TEST(GlyphsMath, UnitVectorOfAnyFiniteSize) {
    const float inf = std::numeric_limits<float>::infinity();
    const float r = std::sqrt(0.5f);
    struct Case {
        BtPoint p;
        BtPoint expected;
    } cases[] = {
        {BtPoint(2e19f, 0, 0), BtPoint(1, 0, 0)},       // square overflows
        {BtPoint(1e38f, 1e38f, 0), BtPoint(r, r, 0)},   // so does the sum
        {BtPoint(0, -3.4e38f, 0), BtPoint(0, -1, 0)},   // the largest float
        {BtPoint(1e-40f, 0, 0), BtPoint(1, 0, 0)},      // a denormal: square is 0
        {BtPoint(1e-22f, 0, 0), BtPoint(1, 0, 0)},      // square is a denormal
        {BtPoint(0, 3e-23f, 4e-23f), BtPoint(0, 0.6f, 0.8f)},
        {BtPoint(inf, 5, 0), BtPoint(1, 0, 0)},         // the infinite part gives the direction
        {BtPoint(std::nanf(""), 1, 0), BtPoint(0, 0, 0)},
    };
    for (const Case& c : cases) {
        BtPoint out;
        BgUnitVector(c.p, &out);
        EXPECT_NEAR(out.x, c.expected.x, 1e-6f) << c.p;
        EXPECT_NEAR(out.y, c.expected.y, 1e-6f) << c.p;
        EXPECT_NEAR(out.z, c.expected.z, 1e-6f) << c.p;
    }
}

}  // namespace
