// A texture's public sizes edited by hand over the image it holds, as a caller may: the
// operations that read the image take it only where the block holds the sizes. Run it under
// valgrind or the address sanitizer to see the reads.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include "gl/tests/support/test_gl_context.h"
#include "gl/texture_2d.h"
#include "gl/texture_registry.h"
#include "gl/texture_sphere.h"
#include "toolkit/message_list.h"

namespace public_field_edits_test {

// Allocates its image as a load would, without a file.
class SizedSphere : public BgTextureSphere {
public:
    bool allocate(int w, int h, int comps) { return allocatePixelBuffer(w, h, comps); }
};

TEST(PublicFieldEdits, TextureSizesOverTheirImage) {
    struct Case {
        const char* name;
        void (*edit)(BgTexture& t);
        bool read;  // the image is read at its sizes
    };
    const Case cases[] = {
        {"nothing", [](BgTexture&) {}, true},
        {"width raised", [](BgTexture& t) { t.width = 64; }, false},
        {"height raised", [](BgTexture& t) { t.height = 64; }, false},
        {"components raised", [](BgTexture& t) { t.components = 4; }, false},
        {"width lowered", [](BgTexture& t) { t.width = 1; }, true},
        {"height made negative", [](BgTexture& t) { t.height = -3; }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BgTexture2d plane;
        ASSERT_TRUE(plane.allocatePixels(4, 4, 2));
        for (int i = 0; i < 4; i++) plane.pixels[2 * i + 1] = 255;  // the first row opaque
        k.edit(plane);
        plane.computeTransparency();
        EXPECT_EQ(plane.hasTransparency(), k.read);
        plane.clearPixels();
        EXPECT_EQ(plane.pixels[1], k.read ? 0 : 255);

        SizedSphere sphere;
        ASSERT_TRUE(sphere.allocate(4, 4, 2));
        k.edit(sphere);
        sphere.computeTransparency();
        EXPECT_EQ(sphere.hasTransparency(), k.read);  // a zeroed image is see-through
    }
    BtGlobalMessages.clear();
}

// The same edits before the image goes to the GL: the texture sent is the image at its
// sizes, or an empty one where the sizes no longer fit the block.
class PublicFieldEditsGL : public BgGLTest {
protected:
    void TearDown() override {
        BgTextureRegistry::unbindAll();
        BgGLTest::TearDown();
    }
};

TEST_F(PublicFieldEditsGL, TextureSizesOverTheirImageUploaded) {
    struct Case {
        const char* name;
        void (*edit)(BgTexture& t);
        int sentWidth;
    };
    const Case cases[] = {
        {"nothing", [](BgTexture&) {}, 4},
        {"width raised", [](BgTexture& t) { t.width = 512; }, 0},
        {"height raised", [](BgTexture& t) { t.height = 512; }, 0},
        {"width lowered", [](BgTexture& t) { t.width = 2; }, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BgTexture2d plane;
        ASSERT_TRUE(plane.allocatePixels(4, 4, 3));
        k.edit(plane);
        BgTextureRegistry::createGLTexture(&plane);
        ASSERT_GT(plane.glName, 0);
        glBindTexture(GL_TEXTURE_2D, GLuint(plane.glName));
        GLint w = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        EXPECT_EQ(w, k.sentWidth);
        glBindTexture(GL_TEXTURE_2D, 0);

        SizedSphere sphere;
        ASSERT_TRUE(sphere.allocate(4, 4, 3));
        k.edit(sphere);
        BgTextureRegistry::createGLTexture(&sphere);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    BtGlobalMessages.clear();
}

}  // namespace public_field_edits_test
