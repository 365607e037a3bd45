// Plane textures changed between calls: a texture reloaded, resized or given another image
// while bound is still disabled on the target it was enabled on, and a frame list filled by
// hand (the texture itself, one frame many times) is walked once per texture.
#include <GL/gl.h>

#include <string>
#include <vector>

#include "gl/gl_extensions.h"
#include "gl/image_file.h"
#include "gl/tests/image_maker_support.h"
#include "gl/tests/support/test_gl_context.h"
#include "gl/tests/texture_table_support.h"
#include "gl/texture_2d.h"
#include "gl/texture_cube.h"
#include "gl/texture_registry.h"
#include "toolkit/message_list.h"

namespace tex_changes_between_calls {

class PlaneTextureChangeTest : public textable::RegistryGLTest {
protected:
    std::string image(const std::string& name, int w, int h) {
        std::string path = dir.file(name);
        EXPECT_TRUE(testimg::writeImage(path, w, h, "RGB", testimg::pattern(w, h, 3), "PNG"));
        return path;
    }
    testimg::ScratchDir dir;
};

// The texture is bound, then one of these changes its row count, then everything is unbound:
// no texture target may stay enabled on unit 0.
TEST_F(PlaneTextureChangeTest, UnbindDisablesTheTargetThatWasEnabled) {
    const std::string plane = image("plane.png", 4, 3), row = image("row.png", 5, 1);
    struct Case {
        const char* what;
        std::string first;
        void (*change)(BgTexture2d* t, const std::string& other);
        std::string other;
    } cases[] = {
        {"reloaded as one row", plane, [](BgTexture2d* t, const std::string& o) { t->load(o.c_str(), nullptr); },
         row},
        {"one row reloaded as a plane", row,
         [](BgTexture2d* t, const std::string& o) { t->load(o.c_str(), nullptr); }, plane},
        {"height set by hand", plane, [](BgTexture2d* t, const std::string&) { t->height = 1; }, ""},
        {"pixels allocated one row high", plane,
         [](BgTexture2d* t, const std::string&) { ASSERT_TRUE(t->allocatePixels(8, 1, 3)); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BgTextureRegistry::clear();
        auto* t = static_cast<BgTexture2d*>(BgTextureRegistry::getTexture(BgTextureKey(c.first.c_str()), 0));
        ASSERT_NE(t, nullptr);
        BgTextureRegistry::createGLTexture(t);
        BgTextureRegistry::bind(t);
        const GLenum enabled = t->height == 1 ? GL_TEXTURE_1D : GL_TEXTURE_2D;
        ASSERT_TRUE(glIsEnabled(enabled));
        c.change(t, c.other);
        BgTextureRegistry::unbindAll();
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        GLint bound1 = -1, bound2 = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_1D, &bound1);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound2);
        EXPECT_EQ(bound1, 0);
        EXPECT_EQ(bound2, 0);
        EXPECT_EQ(BgTextureRegistry::boundTexture(0), nullptr);
        glDisable(GL_TEXTURE_1D);
        glDisable(GL_TEXTURE_2D);
    }
}

// Counts its own transparency computations.
class CountingTexture : public BgTexture2d {
public:
    void computeTransparency() override {
        ++computed;
        BgTexture2d::computeTransparency();
    }
    int computed = 0;
};

TEST(PlaneTextureFrames, HandFilledFramesAreComputedOncePerWalk) {
    // A transparent leaf (one pixel of alpha 10) and an opaque one.
    CountingTexture clear, opaque;
    ASSERT_TRUE(clear.allocatePixels(1, 1, 4));
    ASSERT_TRUE(opaque.allocatePixels(1, 1, 3));
    BgImageFile::setAlpha(clear.pixels, 1, 1, 4, 0, 0, 10);

    struct Case {
        const char* what;
        int selfCopies;  // the walked texture listed as its own frame this many times
        int leafCopies;  // the leaf listed this many times
        bool leafClear;
    } cases[] = {
        {"itself many times and a clear leaf", 6, 1, true},
        {"itself many times and an opaque leaf", 6, 1, false},
        {"a leaf many times", 0, 12, true},
        {"itself once, the leaf many times", 1, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingTexture& leaf = c.leafClear ? clear : opaque;
        leaf.computed = 0;
        // A middle texture that holds the leaf and the top: the walk leads back up.
        BgTexture2d top, middle;
        for (int i = 0; i < c.selfCopies; ++i) top.frames.append(&top);
        top.frames.append(&middle);
        for (int i = 0; i < c.selfCopies; ++i) middle.frames.append(&top);
        for (int i = 0; i < c.leafCopies; ++i) middle.frames.append(&leaf);
        top.computeTransparency();
        EXPECT_EQ(leaf.computed, 1);
        EXPECT_EQ(top.hasTransparency(), c.leafClear);
        EXPECT_EQ(middle.hasTransparency(), c.leafClear);
        // Again: the same answer, once more per texture.
        top.computeTransparency();
        EXPECT_EQ(leaf.computed, 2);
        EXPECT_EQ(top.hasTransparency(), c.leafClear);
        top.frames.setCount(0);
        middle.frames.setCount(0);
    }
}

}  // namespace tex_changes_between_calls

namespace tex_changes_between_calls {

// A texture whose image changed between one row and a plane after its GL texture was made:
// enabling it before the new upload uses the GL texture as it was, and uploading again gives
// the image its own GL texture of the new kind; no GL error, nothing sent to GL's default
// texture.
TEST_F(PlaneTextureChangeTest, ImageReloadedAcrossOneRowAndPlaneIsUploadedAgain) {
    const std::string plane = image("plane.png", 4, 3), row = image("row.png", 5, 1);
    struct Case {
        std::string first, second;
        GLenum firstTarget, secondTarget, secondBinding;
        int secondWidth;
    } cases[] = {
        {plane, row, GL_TEXTURE_2D, GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D, 5},
        {row, plane, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        BgTextureRegistry::clear();
        auto* t = static_cast<BgTexture2d*>(BgTextureRegistry::getTexture(BgTextureKey(c.first.c_str()), 0));
        ASSERT_NE(t, nullptr);
        BgTextureRegistry::createGLTexture(t);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        t->load(c.second.c_str(), nullptr);

        // Not uploaded yet: enabled as the GL texture was made.
        BgTextureRegistry::bind(t);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_TRUE(glIsEnabled(c.firstTarget));
        BgTextureRegistry::unbindAll();
        EXPECT_FALSE(glIsEnabled(c.firstTarget));

        BgTextureRegistry::createGLTexture(t);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        ASSERT_GT(t->glName, 0);
        // GL's default texture of that kind received nothing.
        glBindTexture(c.secondTarget, 0);
        GLint width = -1;
        glGetTexLevelParameteriv(c.secondTarget, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 0);

        BgTextureRegistry::bind(t);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_TRUE(glIsEnabled(c.secondTarget));
        GLint binding = -1;
        glGetIntegerv(c.secondBinding, &binding);
        EXPECT_EQ(binding, t->glName);
        glGetTexLevelParameteriv(c.secondTarget, 0, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, c.secondWidth);
        BgTextureRegistry::unbindAll();
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

}  // namespace tex_changes_between_calls

namespace tex_changes_between_calls {

// Cube faces are read at the size of their load: sizes raised by hand afterwards make the
// transparency test and the upload skip the faces (an empty face is sent) instead of reading
// past them; set back, the faces count again.
TEST_F(PlaneTextureChangeTest, CubeSizesRaisedByHandOverTheFaces) {
    ASSERT_TRUE(BgGLExtensions::isSupported(BgGLExtensions::CubeMapping));
    std::vector<unsigned char> face(4 * 4 * 4, 255);
    face[3] = 7;  // one clear texel
    for (const char* suffix : {"_r", "_l", "_u", "_d", "_f", "_b"})
        ASSERT_TRUE(testimg::writeImage(dir.file(std::string("sky") + suffix + ".png"), 4, 4, "RGBA", face, "PNG"));
    auto* cube = static_cast<BgTextureCube*>(
        BgTextureRegistry::getTexture(BgTextureKey(dir.file("sky.png").c_str()), BgTextureRegistry::Cube));
    ASSERT_NE(cube, nullptr);
    ASSERT_TRUE(cube->hasTransparency());

    const int components = cube->components;  // grey and alpha: every colour is grey
    struct Case {
        int width, height, components;
        bool used;
    } cases[] = {{64, 64, components, false}, {4, 64, components, false}, {4, 4, 4, false},
                 {4, 4, components, true},    {2, 2, components, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        cube->width = c.width;
        cube->height = c.height;
        cube->components = c.components;
        cube->computeTransparency();
        EXPECT_EQ(cube->hasTransparency(), c.used);  // the clear texel is the first
        BgTextureRegistry::createGLTexture(cube);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glBindTexture(GL_TEXTURE_CUBE_MAP, GLuint(cube->glName));
        GLint width = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_TEXTURE_WIDTH, &width);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        EXPECT_EQ(width, c.used ? c.width : 0);
    }
}

}  // namespace tex_changes_between_calls
