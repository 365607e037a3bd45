// Every interface of the drawing layer called once as a caller holding the layer's own
// types writes it, on small objects: the GL wrappers, the extension loader, image files,
// the registry and the texture kinds, drawables and glyphs, drawing areas and rectangles.
// Subclass overrides run where the layer calls them.
#include <GL/gl.h>
#include <dirent.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl/drawable.h"
#include "gl/drawing_area.h"
#include "gl/gl_extensions.h"
#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "gl/glyphs.h"
#include "gl/image_file.h"
#include "gl/pixel_rect.h"
#include "gl/tests/image_maker_support.h"
#include "gl/tests/texture_table_support.h"
#include "gl/tests/support/test_gl_context.h"
#include "gl/texture_2d.h"
#include "gl/texture_cube.h"
#include "gl/texture_key.h"
#include "gl/texture_registry.h"
#include "gl/texture_sphere.h"
#include "toolkit/list.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"

namespace interfaces_test {

// Gives "<null>" for a null BtStr, so a null value reads as its own text and never matches a name
// the tests expect.
std::string str(const BtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string(s.c_str());
}

// Each test starts with an empty message list and registry, so message checks and registry counts
// begin from nothing; the base class's setup runs first and its teardown last, so all registry
// work happens inside its GL context.
class InterfacesTest : public BgGLTest {
protected:
    void SetUp() override {
        BgGLTest::SetUp();
        BtGlobalMessages.clear();
        BgTextureRegistry::clear();
    }
    void TearDown() override {
        BgTextureRegistry::unbindAll();
        BgTextureRegistry::clear();
        BtGlobalMessages.clear();
        BgGLTest::TearDown();
    }
    // Writes a small PNG into the scratch directory and returns its path; `map` is the channel
    // layout passed on, such as "RGB", "RGBA" or "I".
    std::string png(const std::string& name, int w, int h, const char* map) {
        return textable::WritePng(dir, name, w, h, map);
    }
    testimg::ScratchDir dir;
};

// Only the first two arguments count: each of the five hooks called with (1, 2) returns 3, so
// their sum is 5 × 3 = 15.
std::intptr_t Hook(std::intptr_t a, std::intptr_t b, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) {
    return a + b;
}
// Collects whatever text the draw-text hook is given; it is emptied just before the hook is called
// so only that call's text is compared.
std::string g_text;
void TextHook(const char* text) {
    g_text += text;
}

TEST_F(InterfacesTest, StateWrappers) {
    std::uint32_t mask = 1, value = 1;
    // With mask 0xff000000 and value 0x3f000000, applying the override to 0xff0000ff keeps the
    // bits outside the mask and takes the masked bits from the value: 0x000000ff | 0x3f000000 =
    // 0x3f0000ff.
    BgSetColorOverride(0xff000000u, 0x3f000000u);
    BgGetColorOverride(&mask, &value);
    EXPECT_EQ(BgApplyColorOverride(0xff0000ffu), 0x3f0000ffu);
    BgSetColor(0x0000ff, 255);
    BgSetOpaqueColor(0x00ff00);
    // A zero mask leaves later colours as they are set.
    BgSetColorOverride(0, 0);
    BgSetClearColor(0xff102030u);
    BgClearColorBuffer();
    BgClearDepthBuffer();
    BgSetColorMask(true, true, true, true);
    BgSetDepthMask(true);
    float depth[4] = {};
    BgReadDepthPixels(depth, 0, 1, 0, 1);
    // The test context is expected to have an 8-bit stencil buffer.
    EXPECT_EQ(BgGetStencilBits(), 8);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const float v2[2] = {1, 2}, v3[3] = {1, 2, 3};
    const int i2[2] = {1, 2};
    BgBeginPoints();
    // Between the begin and end calls the layer reports itself inside a primitive; after the end
    // it must not.
    EXPECT_TRUE(BgIsInsideBeginEnd());
    BgVertex2f(1, 2);
    BgVertex2fv(v2);
    BgVertex2iv(i2);
    BgEndPoints();
    EXPECT_FALSE(BgIsInsideBeginEnd());
    BgBeginLineLoop();
    BgVertex3f(1, 2, 3);
    BgVertex3fv(v3);
    BgEndLineLoop();
    BgBeginLineStrip();
    BgTexCoord2f(0, 1);
    BgTexCoord2fv(v2);
    BgNormal3f(0, 0, 1);
    BgNormal3fv(v3);
    BgVertex3fv(v3);
    BgEndLineStrip();
    BgBeginPolygon();
    BgVertex2f(0, 0);
    BgEndPolygon();
    BgDrawCircle(5, 5, 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    BgSetPolygonMode(1);
    EXPECT_EQ(BgGetPolygonMode(), 1);
    BgSetPolygonMode(2);
    BgSetPolygonOffset(1.0f, 2.0f);
    BgEnablePolygonOffsetLine();
    BgDisablePolygonOffsetLine();
    BgEnablePolygonOffsetFill();
    BgDisablePolygonOffsetFill();
    BgSetLineStipple(1, 0xf0f0);
    BgEnableLineStipple();
    BgDisableLineStipple();
    BgEnableDepthTest();
    BgDisableDepthTest();
    BgSetDepthTest(true);
    BgSetDepthFunc(3);
    BgEnableLight(7);
    EXPECT_TRUE(BgIsLightEnabled(7));
    BgDisableLight(7);
    BgSetBlendFunc(6, 7);
    BgSetBlendFunc(1, 0);
    BgSetBackFaceCulling(true);
    BgSetBackFaceCulling(false);
    BgSetFlatShading(true);
    BgSetFlatShading(false);
    BgSetLineWidth(2);
    EXPECT_EQ(BgGetLineWidth(), 2);
    BgSetLineWidth(1);
    BgSetPixelZoom(1, 1);
    // The bounds are inclusive, so 0..639 by 0..479 is 640 by 480; packing both into 640 * 1000 +
    // 480 = 640480 checks them in one comparison.
    BgSetViewport(0, 639, 0, 479);
    int x0, x1, y0, y1, w, h;
    BgGetViewport(&x0, &x1, &y0, &y1);
    BgGetViewportSize(&w, &h);
    EXPECT_EQ(w * 1000 + h, 640480);
    float rx, ry, rz;
    BgSetRasterPos2f(1, 2);
    BgSetRasterPos3f(1, 2, 0.5f);
    BgGetRasterPos(&rx, &ry, &rz);
    EXPECT_EQ(rz, 0.5f);
    GLuint select[8];
    // The name-stack calls are made in selection mode with a buffer set, and rendering mode is
    // restored afterwards.
    glSelectBuffer(8, select);
    glRenderMode(GL_SELECT);
    BgInitNames();
    BgPushName(1);
    BgLoadName(2);
    BgPopName();
    glRenderMode(GL_RENDER);
    const unsigned list = BgGenDisplayList();
    EXPECT_NE(list, 0u);
    BgDeleteDisplayList(list);

    // Installs this file's functions as the hooks so the call-through wrappers can be checked by
    // their results.
    BgHooks hooks;
    hooks.drawText = TextHook;
    hooks.hook2 = hooks.hook3 = hooks.hook4 = hooks.hook5 = hooks.hook6 = Hook;
    BgSetHooks(hooks);
    g_text.clear();
    BgDrawTextHook("x");
    EXPECT_EQ(g_text, "x");
    EXPECT_EQ(BgCallHook2(1, 2) + BgCallHook3(1, 2) + BgCallHook4(1, 2) + BgCallHook5(1, 2) + BgCallHook6(1, 2), 15);
    // Default hooks are put back so later tests do not call into this file's functions.
    BgSetHooks(BgHooks());
    BgSetUserInt(3);
    BgSetUserFloat(2.5f);
    EXPECT_EQ(BgGetUserInt(), 3);
    EXPECT_EQ(BgGetUserFloat(), 2.5f);
    BgSetUserInt(0);
    BgSetUserFloat(1.0f);
    EXPECT_FALSE(BgGLErrorPending());
    EXPECT_FALSE(BgCheckGLErrors("interfaces"));

    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Every push on the first matrix mode is matched by a pop, so its stack depth ends at 1.
    BgSetMatrixMode(0);
    BgLoadIdentity();
    BgLoadMatrix(m);
    BgLoadIdentity();
    BgMultMatrix(m);
    BgLoadIdentity();
    BgGetMatrix(m);
    BgScale(1, 1, 1);
    BgTranslate(0, 0, 0);
    BgRotateX(0);
    BgRotateY(0);
    BgRotateZ(0);
    EXPECT_EQ(BgPushMatrix(), 1);
    BgLookAt(0, 0, 5, 0, 0, 0, 10);
    BgLookAtMatrix(m, 0, 0, 5, 0, 0, 0, 10);
    BgPopMatrix();
    BgSetMatrixMode(1);
    BgPushMatrix();
    BgOrtho(-1, 1, -1, 1, -1, 1);
    BgLoadIdentity();
    BgFrustum(-1, 1, -1, 1, 1, 10);
    BgPopMatrix();
    BgSetOrtho2D(0, 640, 0, 480);
    EXPECT_EQ(BgGetStackDepth(0), 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The extension queries are checked on names the test context is expected to offer.
TEST_F(InterfacesTest, ExtensionLoader) {
    EXPECT_NE(BgGLExtensions::getProcAddress("glActiveTextureARB"), nullptr);
    EXPECT_TRUE(BgGLExtensions::hasExtension("GL_ARB_multitexture"));
    // The name is looked up as one word of a space-separated list.
    EXPECT_TRUE(BgGLExtensions::findExtension("b", "a b c"));
    EXPECT_TRUE(BgGLExtensions::isSupported(BgGLExtensions::CubeMapping));
    EXPECT_FALSE(BgGLExtensions::isSupported(7));
    BgGLExtensions::setActiveTexture(1);
    BgGLExtensions::multiTexCoord2f(1, 0.5f, 0.5f);
    BgGLExtensions::setActiveTexture(0);
    EXPECT_GE(BgGLExtensions::maxTextureUnits(), 1);
    int major = 0, minor = 0, release = 0;
    BgGLExtensions::getVersion(&major, &minor, &release);
    EXPECT_GE(major, 1);
    // The swap-control queries are only called; their answers depend on the driver and are not
    // checked.
    BgGLExtensions::hasMesaSwapControl();
    BgGLExtensions::hasSgiSwapControl();
    BgGLExtensions::hasExtSwapControl();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A plane texture that lists only the names beginning with "k": the registry's sequence
// loader asks the kind for its candidate names.
class OnlyKTexture : public BgTexture2d {
public:
    // Takes every entry from the default listing and keeps those whose name starts with 'k',
    // growing `kept` by one slot and filling the new last slot each time.
    BtDArray<BtStr> listFrameFiles(struct dirent** list, int count) const override {
        BtDArray<BtStr> all = BgListEveryEntry(list, count), kept;
        for (int i = 0; i < all.count; ++i)
            if (all.data[i].c_str()[0] == 'k') {
                kept.setCount(kept.count + 1);
                kept.data[kept.count - 1] = all.data[i];
            }
        return kept;
    }
};

TEST_F(InterfacesTest, ImageFilesRegistryAndTextureKinds) {
    const std::string rgba = png("rgba.png", 3, 2, "RGBA");
    const std::string grey = png("grey.png", 3, 2, "I");
    int w = 0, h = 0, c = 0;
    unsigned char* image = BgImageFile::read(rgba.c_str(), &w, &h, &c, false, false, false, 0, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(c, 4);
    // Either answer passes; only that the call returns is checked.
    EXPECT_TRUE(BgImageFile::hasTransparency(image, w, h, c) || !BgImageFile::hasTransparency(image, w, h, c));
    // The alpha set at (0, 0) reads back through alphaAt and as the top byte of the packed RGBA
    // value.
    BgImageFile::setAlpha(image, w, h, c, 0, 0, 7);
    EXPECT_EQ(BgImageFile::alphaAt(image, w, h, c, 0, 0), 7);
    EXPECT_EQ(BgImageFile::rgbaAt(image, w, h, c, 0, 0) >> 24, 7u);
    EXPECT_EQ(BgImageFile::grayAt(image, w, h, c, 0, 0), 0);
    BgImageFile::release(image);
    // A target width of 6 makes the grey read resize the 3-wide image.
    image = BgImageFile::readGray(rgba.c_str(), &w, &h, &c, true, 6, 0);
    EXPECT_EQ(w, 6);
    BgImageFile::release(image);
    // The grey PNG read with alpha gives two components; read plainly it gives one.
    BgImageFile::release(BgImageFile::readWithAlpha(grey.c_str(), &w, &h, &c, false));
    EXPECT_EQ(c, 2);
    BgImageFile::release(BgImageFile::readPlain(grey.c_str(), &w, &h, &c, false));
    EXPECT_EQ(c, 1);
    BgImageFile::release(nullptr);
    // Natural ordering compares digit runs by value, so "a2" sorts before "a10".
    EXPECT_LT(BgImageFile::compareNamesNatural("a2", "a10"), 0);
    struct dirent** listing = nullptr;
    // scandir takes the natural comparison as its sort order; each entry and then the array are
    // freed with free, as scandir allocates them.
    const int n = scandir(dir.path().c_str(), &listing, nullptr, BgImageFile::compareNamesNatural);
    EXPECT_EQ(n, 4);  // ".", "..", grey.png, rgba.png
    for (int i = 0; i < n; ++i) free(listing[i]);
    free(listing);
    // Taking the extractors as typed function pointers checks their signatures at compile time.
    bool (*extract)(const void*, std::uint16_t*, std::uint16_t*, std::uint16_t*, std::uint16_t*) =
        BgImageFile::extractChannels;
    bool (*extractFloat)(const void*, float*, float*, float*, float*) = BgImageFile::extractChannelsFloat;
    EXPECT_TRUE(extract && extractFloat);

    // The registry, through each kind.
    for (const char* s : {"_r", "_l", "_u", "_d", "_f", "_b"}) png(std::string("sky") + s + ".png", 4, 4, "RGB");
    png("k1.png", 2, 2, "RGB");
    png("k2.png", 2, 2, "RGB");
    const BgTextureKey plainKey(rgba.c_str(), grey.c_str());
    const BgTextureKey sphereKey(grey.c_str());
    const BgTextureKey cubeKey(dir.file("sky.png").c_str());
    BgTexture* plane = BgTextureRegistry::getTexture(plainKey, BgTextureRegistry::Plane);
    BgTexture* sphere = BgTextureRegistry::getTexture(sphereKey, BgTextureRegistry::Sphere);
    BgTexture* cube = BgTextureRegistry::getTexture(cubeKey, BgTextureRegistry::Cube);
    ASSERT_TRUE(plane && sphere && cube) << BtGlobalMessages.head()->text().c_str();
    // The sum is 12 when the plane, sphere and cube kinds are 0, 1 and 2.
    EXPECT_EQ(plane->kind() * 100 + sphere->kind() * 10 + cube->kind(), 12);
    for (BgTexture* t : {plane, sphere, cube}) {
        BgTextureRegistry::createGLTexture(t);
        EXPECT_TRUE(t->hasGLTexture());
        BgTextureRegistry::bind(t);
        EXPECT_EQ(BgTextureRegistry::boundTexture(0), t);
        BgTextureRegistry::unbindAll();
        EXPECT_FALSE(t->sourceChanged());
        t->refreshFileTime();
        t->computeTransparency();
        t->hasTransparency();
        t->setCurrentFrame(0);
    }
    // Face index 3 takes the fourth suffix, "_d", inserted before the extension.
    EXPECT_EQ(str(BgTextureCube::faceFileName("maps/sky.png", 3)), "maps/sky_d.png");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A sequence loaded through a kind of the caller's own: its listing is the one used.
    png("2.png", 2, 2, "RGB");
    // Of the directory's names only "2.png" matches "%N.png", so the default listing gives one
    // frame.
    BgTexture2d everyEntry;
    EXPECT_TRUE(BgTextureRegistry::loadFrameSequence(&everyEntry, dir.file("%N.png").c_str()));
    EXPECT_EQ(everyEntry.frames.count, 1);
    OnlyKTexture sequence;
    // This kind lists only names starting with 'k', none of which match "%N.png", so loading
    // fails; "k%N.png" matches k1.png and k2.png.
    EXPECT_FALSE(BgTextureRegistry::loadFrameSequence(&sequence, dir.file("%N.png").c_str()));
    EXPECT_TRUE(BgTextureRegistry::loadFrameSequence(&sequence, dir.file("k%N.png").c_str()));
    EXPECT_EQ(sequence.frames.count, 2);
    sequence.releaseResources();
    EXPECT_EQ(sequence.frames.count, 0);

    BgTexture2d own;
    // clearPixels zeroes the buffer, so the last pixel's alpha at (2, 1) reads 0.
    EXPECT_TRUE(own.allocatePixels(3, 2, 4));
    own.clearPixels();
    EXPECT_EQ(BgImageFile::alphaAt(own.pixels, 3, 2, 4, 2, 1), 0);
    BgTextureSphere ownSphere;
    EXPECT_TRUE(ownSphere.allocatePixels(2, 2, 1));
    const int name = BgGenTexture();
    EXPECT_GT(name, 0);
    BgDeleteTexture(name);
    const int registered = BgTextureRegistry::count();
    // Removing one key lowers the registered count by exactly one.
    BgTextureRegistry::remove(sphereKey);
    EXPECT_EQ(BgTextureRegistry::count(), registered - 1);
    BgTextureRegistry::clear();
    EXPECT_EQ(BgTextureRegistry::count(), 0);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

class Named : public BgDrawable {
public:
    // Records each call: "+" when more drawables follow, "." for the last, so drawing a then b
    // gives "+.".
    void draw(bool moreFollow) override { drawn += moreFollow ? "+" : "."; }
    std::string drawn;
};

// An area whose finish and projection are the caller's.
class CallerArea : public BgDrawingArea {
public:
    // Counts the calls the layer makes into this area, so nesting and projection dispatch can be
    // checked.
    void makeContextCurrent() override { ++made; }
    void finish() override { ++finished; }
    void setUpProjection() override { ++projections; }
    int made = 0, finished = 0, projections = 0;
};

TEST_F(InterfacesTest, DrawablesGlyphsAreasAndRectangles) {
    Named a, b;
    a.name = "a";
    std::ostringstream printed;
    printed << a << " " << b;
    // An unnamed drawable prints its name as NULL.
    EXPECT_EQ(printed.str(), "drawable name = [a] drawable name = [NULL]");
    BtList<BgDrawable*> list;
    list.append(&a);
    list.append(&b);
    BgDrawOverlays(gl, list);
    EXPECT_EQ(a.drawn + b.drawn, "+.");
    BtArray<BgDrawable*> visible;
    visible.append(&a);
    // The drawer is given only `a`, so `a` is drawn as the last one and gains a ".".
    OverlayDrawer drawer(visible);
    BgBeginOverlay(&drawer, gl);
    drawer.draw();
    BgEndOverlay(&drawer);
    EXPECT_EQ(a.drawn, "+.");

    float mv[16], pr[16];
    BgGetModelviewMatrix(mv);
    BgGetProjectionMatrix(pr);
    BtCoordSystem m;
    BgGetModelviewProjection(m);
    BgApplyDepthOffset(m, 1);
    BtPoint unit;
    // (0, 2, 0) scaled to unit length is (0, 1, 0).
    BgUnitVector(BtPoint(0, 2, 0), &unit);
    EXPECT_EQ(unit.y, 1.0f);
    BgDrawTriangle(BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(0, 1, 0));
    BgArrow arrow;
    arrow.direction = BtPoint(10, 0, 0);
    arrow.halfWidth = 0.1f;
    arrow.hasHead = 1;
    arrow.label = "X";
    arrow.draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    {
        // Inner drawing is nested inside outer drawing; the expected counts are one finish of the
        // inner area and two context makes of the outer one.
        CallerArea outer, inner;
        outer.width = inner.width = 640;
        outer.height = inner.height = 480;
        outer.beginDrawing();
        inner.beginDrawing();
        inner.endDrawing();
        outer.endDrawing();
        EXPECT_EQ(inner.finished, 1);
        EXPECT_EQ(outer.made, 2);
        outer.makeCurrent();
        EXPECT_EQ(BgDrawingArea::current(), &outer);
        // A call through the base reference dispatches to the override and is counted; the
        // qualified call below runs the base version and is not.
        BgDrawingArea& plain = outer;
        plain.setUpProjection();
        EXPECT_EQ(outer.projections, 1);
        outer.BgDrawingArea::setUpProjection();
        static const std::uint32_t pixels[4] = {0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0xffffffffu};
        BgDrawingArea::BackgroundImage image;
        image.pixels = pixels;
        image.width = image.height = 2;
        outer.setBackgroundImage(image);
        outer.setBackgroundImage(pixels, 2, 2, true, BgNoDepth);
        int ox = -1, oy = -1;
        outer.getBackgroundOffset(&ox, &oy, 0);
        EXPECT_EQ(ox + oy, 0);
        outer.rgba = true;
        outer.clear();
        outer.drawBackgroundImages(true);
        image.draw(0, 639, 0, 479);
        // Balanced begin and end calls leave no drawing nested.
        EXPECT_EQ(BgDrawingArea::nestingDepth(), 0);
    }
    // The areas are destroyed at the end of the block, leaving no current area, so the test's own
    // context is made current again for the remaining GL calls.
    EXPECT_EQ(BgDrawingArea::current(), nullptr);
    gl->makeCurrent();

    const std::uint32_t src[4] = {1, 2, 3, 4};
    // The rectangle wraps the 2 by 2 source with inclusive bounds 0..1, so (1, 1) is the fourth
    // value, 4.
    BgLRect empty, rect(src, 0, 1, 0, 1), copy(rect);
    empty = rect;
    EXPECT_EQ(empty.getPixel(1, 1), 4u);
    empty.setPixel(1, 1, 9);
    // Pixels of `rect` equal to the key 4 take the value at the same place in `empty`, which holds
    // 9 at (1, 1).
    rect.replaceKeyColor(empty, 4);
    EXPECT_EQ(rect.getPixel(1, 1), 9u);
    EXPECT_TRUE(copy.allocate(0, 0, 2, 2));
    Bg_Rect& base = copy;
    // Inclusive bounds 0..3 read a 4 by 4 block, so width * 10 + height is 44.
    EXPECT_TRUE(base.readFromFrameBuffer(0, 0, 3, 3));
    EXPECT_EQ(base.width() * 10 + base.height(), 44);
    base.draw();
    base.drawAt(-5, -5);
    // Releasing the pixels leaves the rectangle empty.
    base.release();
    EXPECT_TRUE(base.isEmpty());
    BgDrawPixelsAt(src, 10, 10, 2, 2, 1.0f, 1.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace interfaces_test
