// Drawing areas: nesting of the current area, background images and their order.
#include "gl/drawing_area.h"

#include <GL/gl.h>

#include <cfloat>
#include <memory>
#include <tuple>
#include <vector>

#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "gl/tests/support/test_gl_context.h"

namespace {

// An area over the test context that counts what the layer asks of it.
class CountingArea : public BgDrawingArea {
public:
    void makeContextCurrent() override {
        ++made;
        BgTestGLContext::get()->makeContextCurrent();
    }
    void finish() override { ++finished; }
    int made = 0;
    int finished = 0;
};

class DrawingAreaTest : public BgGLTest {};

TEST_F(DrawingAreaTest, NestedDrawingReturnsToTheOuterArea) {
    CountingArea a, b;
    a.beginDrawing();
    EXPECT_EQ(BgDrawingArea::current(), &a);
    b.beginDrawing();
    EXPECT_EQ(BgDrawingArea::current(), &b);
    EXPECT_EQ(BgDrawingArea::nestingDepth(), 2);
    b.endDrawing();
    EXPECT_EQ(BgDrawingArea::current(), &a);
    a.endDrawing();
    EXPECT_EQ(BgDrawingArea::current(), nullptr);
    EXPECT_EQ(a.made, 2);
    EXPECT_EQ(b.made, 1);
    EXPECT_EQ(b.finished, 1);
    EXPECT_EQ(a.finished, 0);
    EXPECT_EQ(BgDrawingArea::nestingDepth(), 0);
}

TEST_F(DrawingAreaTest, NestingIntoTheSameAreaMakesItCurrentOnce) {
    CountingArea a;
    a.beginDrawing();
    a.beginDrawing();
    a.endDrawing();
    EXPECT_EQ(BgDrawingArea::current(), &a);
    a.endDrawing();
    EXPECT_EQ(a.made, 1);
    EXPECT_EQ(a.finished, 0);
    EXPECT_EQ(BgDrawingArea::current(), nullptr);
    // An end without a begin changes nothing, and a later begin/end pair still balances.
    a.endDrawing();
    EXPECT_EQ(BgDrawingArea::nestingDepth(), 0);
    a.beginDrawing();
    EXPECT_EQ(BgDrawingArea::nestingDepth(), 1);
    a.endDrawing();
    EXPECT_EQ(BgDrawingArea::current(), nullptr);
}

// A begin on an area whose drawing is already open, inside another area's: each end
// returns to the area current at its own begin, whatever the nesting below it.
TEST_F(DrawingAreaTest, AnAreaBegunAgainWhileOpenReturnsEachLevelToItsOwnStart) {
    struct Step {
        char area;     // 'a', 'b' or 'c'
        bool begin;    // else an end
        char current;  // the current area afterwards, '-' for none
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int finishedA, finishedB;  // finish calls at the end
    };
    const Case cases[] = {
        {"b twice inside a",
         {{'a', true, 'a'}, {'b', true, 'b'}, {'b', true, 'b'}, {'b', false, 'b'}, {'b', false, 'a'}, {'a', false, '-'}},
         0, 1},
        {"a inside b inside a",
         {{'a', true, 'a'}, {'b', true, 'b'}, {'a', true, 'a'}, {'a', false, 'b'}, {'b', false, 'a'}, {'a', false, '-'}},
         1, 1},
        {"b, c, b inside a",
         {{'a', true, 'a'},
          {'b', true, 'b'},
          {'c', true, 'c'},
          {'b', true, 'b'},
          {'b', false, 'c'},
          {'c', false, 'b'},
          {'b', false, 'a'},
          {'a', false, '-'}},
         0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingArea a, b, cc;
        auto area = [&](char n) -> CountingArea* { return n == 'a' ? &a : n == 'b' ? &b : n == 'c' ? &cc : nullptr; };
        int at = 0;
        for (const Step& s : c.steps) {
            if (s.begin)
                area(s.area)->beginDrawing();
            else
                area(s.area)->endDrawing();
            EXPECT_EQ(BgDrawingArea::current(), area(s.current)) << "after step " << at;
            ++at;
        }
        EXPECT_EQ(BgDrawingArea::nestingDepth(), 0);
        EXPECT_EQ(a.finished, c.finishedA);
        EXPECT_EQ(b.finished, c.finishedB);
    }
}

// An area destroyed while another is open inside it twice: neither of the inner ends
// returns to it.
TEST_F(DrawingAreaTest, AnOuterAreaDestroyedUnderAnAreaBegunTwiceIsNotReturnedTo) {
    auto a = std::make_unique<CountingArea>();
    CountingArea b, c;
    c.beginDrawing();
    a->beginDrawing();
    b.beginDrawing();
    b.beginDrawing();
    a.reset();
    b.endDrawing();
    EXPECT_EQ(BgDrawingArea::current(), &b);
    b.endDrawing();
    EXPECT_EQ(BgDrawingArea::current(), &c) << "back to where the destroyed area began";
    c.endDrawing();
    EXPECT_EQ(BgDrawingArea::current(), nullptr);
    EXPECT_EQ(BgDrawingArea::nestingDepth(), 0);
}

TEST_F(DrawingAreaTest, DestroyingTheCurrentAreaLeavesNoneCurrent) {
    auto a = std::make_unique<CountingArea>();
    a->makeCurrent();
    EXPECT_EQ(BgDrawingArea::current(), a.get());
    a.reset();
    EXPECT_EQ(BgDrawingArea::current(), nullptr);
    CountingArea other;
    other.makeCurrent();
    { CountingArea notCurrent; }
    EXPECT_EQ(BgDrawingArea::current(), &other);
}

// An area destroyed while areas nested in it still draw: none of them returns to it, and
// its own level is gone from the depth.
TEST_F(DrawingAreaTest, AnAreaDestroyedWhileNestedIsNotReturnedTo) {
    {
        auto a = std::make_unique<CountingArea>();
        CountingArea b;
        a->beginDrawing();
        b.beginDrawing();
        a.reset();
        EXPECT_EQ(b.previous, nullptr);
        EXPECT_EQ(BgDrawingArea::nestingDepth(), 1);
        b.endDrawing();  // now the outermost area: no finish, nothing current
        EXPECT_EQ(b.finished, 0);
        EXPECT_EQ(BgDrawingArea::current(), nullptr);
        EXPECT_EQ(BgDrawingArea::nestingDepth(), 0);
    }
    {
        // Destroyed in the middle of three: the innermost returns to the outermost.
        CountingArea a, c;
        auto b = std::make_unique<CountingArea>();
        a.beginDrawing();
        b->beginDrawing();
        c.beginDrawing();
        b.reset();
        EXPECT_EQ(c.previous, &a);
        EXPECT_EQ(BgDrawingArea::nestingDepth(), 2);
        c.endDrawing();
        EXPECT_EQ(BgDrawingArea::current(), &a);
        EXPECT_EQ(a.made, 2);
        EXPECT_EQ(c.finished, 1);
        a.endDrawing();
        EXPECT_EQ(BgDrawingArea::nestingDepth(), 0);
        EXPECT_EQ(BgDrawingArea::current(), nullptr);
        EXPECT_EQ(a.finished, 0);
    }
}

// However an area is destroyed in the middle of its drawing, the next outermost area
// behaves as in a fresh process: depth back to 0, no finish, nothing current at its end.
TEST_F(DrawingAreaTest, AnAreaDestroyedWhileDrawingLeavesAFreshDepth) {
    struct Case {
        const char* what;
        int levels;         // beginDrawing calls on the doomed area
        int ended;          // of which ended before it goes
        bool innerDrawing;  // another area nested in it, ended after it goes
    } cases[] = {
        {"one level", 1, 0, false},
        {"two levels", 2, 0, false},
        {"two levels, one ended", 2, 1, false},
        {"with an inner area still drawing", 1, 0, true},
        {"all ended", 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            CountingArea inner;
            auto doomed = std::make_unique<CountingArea>();
            for (int i = 0; i < c.levels; ++i) doomed->beginDrawing();
            if (c.innerDrawing) inner.beginDrawing();
            for (int i = 0; i < c.ended; ++i) doomed->endDrawing();
            doomed.reset();
            if (c.innerDrawing) inner.endDrawing();
            EXPECT_EQ(BgDrawingArea::nestingDepth(), 0);
        }
        CountingArea later;
        later.beginDrawing();
        EXPECT_EQ(BgDrawingArea::nestingDepth(), 1);
        later.endDrawing();
        EXPECT_EQ(later.finished, 0);
        EXPECT_EQ(BgDrawingArea::current(), nullptr);
        EXPECT_EQ(BgDrawingArea::nestingDepth(), 0);
    }
}

TEST_F(DrawingAreaTest, Defaults) {
    CountingArea a;
    EXPECT_TRUE(a.name.isNull());
    EXPECT_EQ(a.width, -1);
    EXPECT_EQ(a.depthBits, -1);
    EXPECT_TRUE(a.drawDepthImages);
    EXPECT_FALSE(a.rgba);
    EXPECT_EQ(a.backgroundImages.count, 0);
    BgDrawingArea::BackgroundImage image;
    EXPECT_EQ(image.depth, FLT_MAX);
    EXPECT_FALSE(image.hasDepth());
    EXPECT_FLOAT_EQ(image.zoom, 1.0f);
}

void projectionOfTheCaller(BgDrawingArea* area, void* data) {
    *static_cast<BgDrawingArea**>(data) = area;
    BgSetOrtho2D(0, 1, 0, 1);
}

TEST_F(DrawingAreaTest, ProjectionIsPixelsUnlessTheAreaHasItsOwn) {
    BgSetLineWidth(2);
    gl->setUpProjection();
    EXPECT_EQ(gl->lineWidth, 2);
    float p[16];
    BgGetProjectionMatrix(p);
    EXPECT_FLOAT_EQ(p[0], 2.0f / 640);
    EXPECT_FLOAT_EQ(p[12], -1.0f + 2.0f * 0.5f / 640);  // integers at pixel centres

    BgDrawingArea* seen = nullptr;
    CountingArea own;
    own.projectionFunc = projectionOfTheCaller;
    own.projectionData = &seen;
    own.setUpProjection();
    EXPECT_EQ(seen, &own);
    BgGetProjectionMatrix(p);
    EXPECT_FLOAT_EQ(p[0], 2.0f);
}

TEST_F(DrawingAreaTest, SettingAnImageKeepsTheFirstImagesPlacement) {
    CountingArea a;
    std::uint32_t pixel = 0;
    a.setBackgroundImage(&pixel, 1, 1, true, 5.0f);
    EXPECT_EQ(a.backgroundImages.count, 1);
    EXPECT_EQ(a.backgroundImages.data[0].xOffset, 0);
    a.backgroundImages.data[0].xOffset = 10;
    a.backgroundImages.data[0].zoom = 3.0f;
    a.backgroundImages.append(a.backgroundImages.data[0]);
    std::uint32_t other[4] = {};
    a.setBackgroundImage(other, 2, 2, false, BgNoDepth);
    ASSERT_EQ(a.backgroundImages.count, 1);
    const BgDrawingArea::BackgroundImage& image = a.backgroundImages.data[0];
    EXPECT_EQ(image.xOffset, 10);
    EXPECT_FLOAT_EQ(image.zoom, 3.0f);
    EXPECT_EQ(image.pixels, other);
    EXPECT_EQ(image.width, 2);
    EXPECT_FALSE(image.opaque);
    EXPECT_FALSE(image.hasDepth());

    int x = -1, y = -1;
    a.getBackgroundOffset(&x, &y, 0);
    EXPECT_EQ(x, 10);
    a.getBackgroundOffset(&x, &y, 1);  // no such image
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    a.setBackgroundImage(a.backgroundImages.data[0]);  // from its own array
    EXPECT_EQ(a.backgroundImages.data[0].xOffset, 10);
}

// The window positions of the pixel blocks GL was asked to draw, in order.
struct Blit {
    float x, y;
};
std::vector<Blit> feedbackBlits(BgDrawingArea& area) {
    static GLfloat buffer[4096];
    glFeedbackBuffer(4096, GL_3D, buffer);
    glRenderMode(GL_FEEDBACK);
    area.clear();
    int n = glRenderMode(GL_RENDER);
    std::vector<Blit> blits;
    for (int i = 0; i < n;) {
        GLfloat token = buffer[i];
        if (token == GL_DRAW_PIXEL_TOKEN) blits.push_back({buffer[i + 1], buffer[i + 2]});
        // Pixel and bitmap tokens each carry one 3-D vertex; nothing else is drawn here.
        EXPECT_TRUE(token == GL_DRAW_PIXEL_TOKEN || token == GL_BITMAP_TOKEN) << token;
        i += 4;
    }
    return blits;
}

BgDrawingArea::BackgroundImage image(const std::uint32_t* pixels, int xOffset, bool opaque, float depth) {
    BgDrawingArea::BackgroundImage im;
    im.pixels = pixels;
    im.width = 2;
    im.height = 2;
    im.xOffset = xOffset;
    im.opaque = opaque;
    im.depth = depth;
    return im;
}

TEST_F(DrawingAreaTest, ZoomedImageIsCentredInTheArea) {
    std::vector<std::uint32_t> pixels(100 * 50, 0xff0000ffu);  // bytes ff 00 00 ff: red, opaque
    BgDrawingArea::BackgroundImage im;
    im.pixels = pixels.data();
    im.width = 100;
    im.height = 50;
    im.zoom = 2.0f;
    im.opaque = true;
    gl->setBackgroundImage(im);
    gl->clearColor = 0x00000000;
    std::vector<Blit> blits = feedbackBlits(*gl);
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_FLOAT_EQ(blits[0].x, 220);
    EXPECT_FLOAT_EQ(blits[0].y, 190);

    gl->clear();
    unsigned char rgba[4];
    for (auto [x, y, red] : {std::tuple{220, 190, 255}, {419, 289, 255}, {219, 190, 0}, {420, 290, 0}}) {
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        EXPECT_EQ(rgba[0], red) << x << "," << y;
    }
    float zoom[2];
    glGetFloatv(GL_ZOOM_X, zoom);
    glGetFloatv(GL_ZOOM_Y, zoom + 1);
    EXPECT_FLOAT_EQ(zoom[0], 1.0f);
    EXPECT_FLOAT_EQ(zoom[1], 1.0f);
    gl->backgroundImages.clear();
}

TEST_F(DrawingAreaTest, OffsetsAndScalesMoveTheImage) {
    std::uint32_t pixels[4] = {};
    BgDrawingArea::BackgroundImage im = image(pixels, 7, true, BgNoDepth);
    im.yOffset = -3;
    im.scaleX = 3.0f;  // 6 pixels wide: (640 − 6) / 2 = 317
    gl->setBackgroundImage(im);
    std::vector<Blit> blits = feedbackBlits(*gl);
    ASSERT_EQ(blits.size(), 1u);
    EXPECT_FLOAT_EQ(blits[0].x, 317 + 7);
    EXPECT_FLOAT_EQ(blits[0].y, 239 - 3);
    gl->backgroundImages.clear();
}

TEST_F(DrawingAreaTest, OpaqueImagesWithoutDepthAreDrawnOnceWithoutBlending) {
    // Fully transparent pixels show only when they are drawn without blending.
    std::vector<std::uint32_t> pixels(4, 0x00ff0000u);  // bytes 00 00 ff 00: green, alpha 0
    gl->backgroundImages.clear();
    gl->backgroundImages.append(image(pixels.data(), -100, true, BgNoDepth));
    gl->backgroundImages.append(image(pixels.data(), 100, true, BgNoDepth));
    std::vector<Blit> blits = feedbackBlits(*gl);
    ASSERT_EQ(blits.size(), 2u);
    EXPECT_FLOAT_EQ(blits[0].x, 319 - 100);
    EXPECT_FLOAT_EQ(blits[1].x, 319 + 100);
    gl->clear();
    unsigned char rgba[4];
    glReadPixels(219, 239, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[1], 255);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    gl->backgroundImages.clear();
}

TEST_F(DrawingAreaTest, ImagesAreDrawnInTheirPassesByDepth) {
    std::uint32_t pixels[4] = {};
    // Offsets name the images in the feedback.
    gl->backgroundImages.clear();
    gl->backgroundImages.append(image(pixels, 1, true, BgNoDepth));   // A
    gl->backgroundImages.append(image(pixels, 2, false, 5.0f));       // B
    gl->backgroundImages.append(image(pixels, 3, false, BgNoDepth));  // C
    gl->backgroundImages.append(image(pixels, 4, true, 3.0f));        // D
    gl->backgroundImages.append(image(pixels, 5, false, 8.0f));       // E
    auto names = [&] {
        std::vector<int> order;
        for (const Blit& b : feedbackBlits(*gl)) order.push_back(static_cast<int>(b.x) - 319);
        return order;
    };
    // Opaque A and D, see-through C blended, D again for its depth; then the depth pass,
    // deeper first: E, B.
    EXPECT_EQ(names(), (std::vector<int>{1, 4, 3, 4, 5, 2}));
    gl->drawDepthImages = false;
    EXPECT_EQ(names(), (std::vector<int>{1, 4, 3, 4}));
    gl->drawDepthImages = true;
    gl->backgroundsOff = true;
    EXPECT_TRUE(names().empty());
    gl->backgroundsOff = false;

    // Equal depths come out in the sort's fixed order.
    gl->backgroundImages.clear();
    for (int i = 1; i <= 3; ++i) gl->backgroundImages.append(image(pixels, i, true, BgNoDepth));
    EXPECT_EQ(names(), (std::vector<int>{2, 1, 3}));
    gl->backgroundImages.clear();
    EXPECT_TRUE(names().empty());
}

// Every clear ends its colour pass with blending off and depth writes on, also for an area
// without images: a frame that turned depth writes off would otherwise keep the next
// frame's clear from clearing depth. Only backgroundsOff leaves the state as it was.
TEST_F(DrawingAreaTest, ClearWithoutImagesLeavesBlendingOffAndDepthWritesOn) {
    auto depthAt = [] {
        float depth = 0;
        BgReadDepthPixels(&depth, 5, 5, 5, 5);
        return depth;
    };
    auto depthWrites = [] {
        GLboolean mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        return mask == GL_TRUE;
    };
    ASSERT_EQ(gl->backgroundImages.count, 0);
    ASSERT_TRUE(gl->depthBuffer);
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);

    // A frame that ends with blending on and depth writes off.
    BgSetBlendFunc(6, 7);
    BgSetDepthMask(false);
    gl->clear();  // GL clears no depth while writes are off; the clear turns them back on
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(depthWrites());
    EXPECT_FLOAT_EQ(depthAt(), 0.25f);
    gl->clear();  // the next frame's clear reaches the depth buffer
    EXPECT_FLOAT_EQ(depthAt(), 1.0f);

    // Without the depth pass the colour pass still runs.
    gl->drawDepthImages = false;
    BgSetBlendFunc(6, 7);
    BgSetDepthMask(false);
    gl->clear();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(depthWrites());
    gl->drawDepthImages = true;

    gl->backgroundsOff = true;
    BgSetBlendFunc(6, 7);
    BgSetDepthMask(false);
    gl->clear();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(depthWrites());
    gl->backgroundsOff = false;
    BgSetDepthMask(true);
    EXPECT_FALSE(BgCheckGLErrors("clear"));
}

TEST_F(DrawingAreaTest, ClearUsesTheAreasColourAndDepthBuffer) {
    glClearDepth(0.25);
    gl->clearColor = 0x00112233;
    gl->clear();
    unsigned char rgba[4];
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0], 0x33);
    EXPECT_EQ(rgba[1], 0x22);
    EXPECT_EQ(rgba[2], 0x11);
    EXPECT_EQ(rgba[3], 0);
    float depth = 0;
    BgReadDepthPixels(&depth, 5, 5, 5, 5);
    EXPECT_FLOAT_EQ(depth, 0.25f);
    gl->depthBuffer = false;
    glClearDepth(1.0);
    gl->clear();
    BgReadDepthPixels(&depth, 5, 5, 5, 5);
    EXPECT_FLOAT_EQ(depth, 0.25f);
    gl->depthBuffer = true;
    gl->clearColor = 0;
    EXPECT_FALSE(BgCheckGLErrors("clear"));
}

}  // namespace
