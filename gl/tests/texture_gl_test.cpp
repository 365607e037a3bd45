// Textures under a real GL: upload sizes and parameters read back, enabling and disabling,
// binding through the registry, a textured quad; and loading without any GL context.
#include <GL/gl.h>
#include <GL/glext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gl/gl_extensions.h"
#include "gl/tests/image_maker_support.h"
#include "gl/tests/support/test_files.h"
#include "gl/tests/support/test_gl_context.h"
#include "gl/tests/texture_table_support.h"
#include "gl/texture_2d.h"
#include "gl/texture_cube.h"
#include "gl/texture_registry.h"
#include "gl/texture_sphere.h"
#include "toolkit/message_list.h"

namespace {

class TextureGLTest : public textable::RegistryGLTest {
protected:
    // Writes a generated test image under the scratch directory and returns its path; the channel
    // count is the length of map, so "RGB" gives 3 and "I" gives 1. A failed write is reported
    // with EXPECT, so the test carries on with the path anyway.
    std::string image(const std::string& name, int w, int h, const char* map = "RGB") {
        std::string path = dir.file(name);
        int channels = int(std::string(map).size());
        EXPECT_TRUE(testimg::writeImage(path, w, h, map, testimg::pattern(w, h, channels), "PNG"));
        return path;
    }
    // Kind 0 is a plane texture, 1 a sphere map and 2 a cube map, as the tests below use them. A
    // null result is reported with the path but still returned, so callers check it again.
    BgTexture* load(const std::string& path, int kind) {
        BgTexture* t = BgTextureRegistry::getTexture(BgTextureKey(path.c_str()), kind);
        EXPECT_NE(t, nullptr) << path;
        return t;
    }
    static GLint levelParameter(GLenum target, GLenum what) {
        // Starts at -1 so that a query which writes nothing shows up as -1 rather than as a
        // plausible zero.
        GLint v = -1;
        glGetTexLevelParameteriv(target, 0, what, &v);
        return v;
    }
    static GLint parameter(GLenum target, GLenum what) {
        GLint v = -1;
        glGetTexParameteriv(target, what, &v);
        return v;
    }
    // Scratch directory that every image of a test is written into; dir.file(name) gives a path
    // inside it.
    testimg::ScratchDir dir;
};

TEST_F(TextureGLTest, PlaneTexturesKeepTheirSizeAndOneRowIsOneDimensional) {
    // A 300 × 200 plane is expected to keep both sizes as they are, with no rounding to a power of
    // two; a 7 × 1 image is expected to become a 1D texture instead.
    BgTexture* wide = load(image("wide.png", 300, 200), 0);
    BgTexture* row = load(image("row.png", 7, 1), 0);
    ASSERT_TRUE(wide && row);
    BgTextureRegistry::createGLTexture(wide);
    BgTextureRegistry::createGLTexture(row);
    ASSERT_GT(wide->glName, 0);
    EXPECT_TRUE(wide->hasGLTexture());

    glBindTexture(GL_TEXTURE_2D, GLuint(wide->glName));
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 300);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 200);
    // Planes are expected to be mipmapped and repeating, unlike the 1D row and the sphere map
    // below.
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);

    glBindTexture(GL_TEXTURE_1D, GLuint(row->glName));
    EXPECT_EQ(levelParameter(GL_TEXTURE_1D, GL_TEXTURE_WIDTH), 7);
    EXPECT_EQ(parameter(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(parameter(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(parameter(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S), GL_CLAMP);
    glBindTexture(GL_TEXTURE_1D, 0);

    // Enabling the row must switch on only the 1D target, so a 2D state left on would show here.
    row->enable();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_1D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    row->disable();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_1D));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureGLTest, AWidthAboveTheMaximumIsRescaled) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    BgTexture2d plane;
    // The width is 100 above the limit while the height of 2 is legal, so only the width is
    // expected to shrink, to exactly maxSize.
    ASSERT_TRUE(plane.allocatePixels(maxSize + 100, 2, 3));
    plane.clearPixels();
    BgTextureRegistry::createGLTexture(&plane);
    glBindTexture(GL_TEXTURE_2D, GLuint(plane.glName));
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), maxSize);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 2);
    glBindTexture(GL_TEXTURE_2D, 0);

    BgTextureSphere sphere;
    // The sphere's height of 3 is expected to come back as 2, the same rounding down that turns
    // 300 into 256 in the next test.
    ASSERT_TRUE(sphere.allocatePixels(maxSize + 100, 3, 4));
    BgTextureRegistry::createGLTexture(&sphere);
    glBindTexture(GL_TEXTURE_2D, GLuint(sphere.glName));
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), maxSize);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 2);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureGLTest, SphereMapsArePowersOfTwoAndGenerateCoordinates) {
    // 300 × 300 is not a power of two; the checks below expect 256 × 256 with plain linear
    // filtering and no mipmaps.
    BgTexture* sphere = load(image("sphere.png", 300, 300), 1);
    ASSERT_NE(sphere, nullptr);
    // An unrelated error pending before the upload is neither swallowed nor mistaken.
    glBindTexture(GL_TEXTURE_2D, 0);
    glEnable(GLenum(0x7fff));  // GL_INVALID_ENUM
    BgTextureRegistry::createGLTexture(sphere);
    // The first glGetError must still return the error raised before the upload, and the second
    // must be clean, so the upload neither consumed it nor added one of its own.
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glBindTexture(GL_TEXTURE_2D, GLuint(sphere->glName));
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, GL_TEXTURE_WIDTH), 256);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, GL_TEXTURE_HEIGHT), 256);
    EXPECT_EQ(parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);

    // Enabling a sphere map is expected to switch on S and T generation in sphere-map mode as well
    // as the 2D target, and disabling it to undo all three.
    sphere->enable();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
    GLint mode = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_SPHERE_MAP);
    sphere->disable();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
}

// A sky of six RGB faces whose ground is plain grey (read back with one component) loads
// through the registry and sends every face in colour.
TEST_F(TextureGLTest, SkyWithAPlainGreyGroundFace) {
    ASSERT_TRUE(BgGLExtensions::isSupported(BgGLExtensions::CubeMapping));
    // The five coloured faces; the down face is written separately below, with every byte 128.
    for (const char* s : {"_r", "_l", "_u", "_f", "_b"}) image(std::string("sky") + s + ".png", 64, 64);
    ASSERT_TRUE(
        testimg::writeImage(dir.file("sky_d.png"), 64, 64, "RGB", std::vector<unsigned char>(64 * 64 * 3, 128), "PNG"));
    // Loading sky.png is expected to gather the sky_*.png faces that sit beside it.
    BgTexture* cube = load(dir.file("sky.png"), 2);
    ASSERT_NE(cube, nullptr);
    // Three components, even though one face was read as grey, so the cube is sent in colour.
    EXPECT_EQ(cube->components, 3);
    BgTextureRegistry::createGLTexture(cube);
    glBindTexture(GL_TEXTURE_CUBE_MAP, GLuint(cube->glName));
    std::vector<unsigned char> ground(64 * 64 * 4, 0), right(64 * 64 * 4, 0);
    // Packs rows tightly so the readback fills exactly 64 × 64 × 4 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, GL_RGBA, GL_UNSIGNED_BYTE, ground.data());
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGBA, GL_UNSIGNED_BYTE, right.data());
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    // The first and last texels of the ground face, read back as RGBA: grey 128 in all three
    // colours with full alpha.
    EXPECT_EQ(std::vector<unsigned char>(ground.begin(), ground.begin() + 4),
              (std::vector<unsigned char>{128, 128, 128, 255}));
    EXPECT_EQ(std::vector<unsigned char>(ground.end() - 4, ground.end()),
              (std::vector<unsigned char>{128, 128, 128, 255}));
    // The right face is sent as read: its top row first.
    const std::vector<unsigned char> own = testimg::pattern(64, 64, 3);
    // Only the first texel is compared: the first 3 of the RGBA readback's 4 bytes against the
    // first 3 bytes of the RGB pattern.
    EXPECT_EQ(std::vector<unsigned char>(right.begin(), right.begin() + 3),
              std::vector<unsigned char>(own.begin(), own.begin() + 3));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Pixel-store settings and a pixel buffer a caller left bound neither move an upload off its
// image nor stay changed: each kind sends its own texels and the caller's settings are back.
TEST_F(TextureGLTest, UploadsReadTheirImageWhateverThePixelStoreHolds) {
    // Buffer entry points obtained apart from the GL headers; complete() must hold before any of
    // them is called.
    const BgTestBufferCalls calls;
    ASSERT_TRUE(calls.complete());
    const auto gen = calls.gen;
    const auto bind = calls.bind;
    const auto data = calls.data;
    const auto erase = calls.erase;
    ASSERT_TRUE(BgGLExtensions::isSupported(BgGLExtensions::CubeMapping));
    for (const char* s : {"_r", "_l", "_u", "_d", "_f", "_b"}) image(std::string("box") + s + ".png", 4, 4);
    const struct {
        const char* name;
        std::string file;
        int kind;
        GLenum target, face;
        bool topDown;  // cube faces are kept top row first
    } rows[] = {
        {"plane", image("plane.png", 4, 4), 0, GL_TEXTURE_2D, GL_TEXTURE_2D, false},
        {"sphere", image("sphere.png", 4, 4), 1, GL_TEXTURE_2D, GL_TEXTURE_2D, false},
        {"cube", dir.file("box.png"), 2, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X, true},
    };
    // Each of these unpack settings, if an upload honoured it, would shift or corrupt the texels
    // it reads; 300 is far wider than any 4-pixel row.
    const GLenum names[] = {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SWAP_BYTES};
    const GLint values[] = {300, 5, 7, 1};
    GLuint buffer = 0;
    gen(1, &buffer);
    bind(GL_PIXEL_UNPACK_BUFFER, buffer);
    // Reserves 1 MiB with no contents. While it is bound, an upload that passed a client pointer
    // would have that pointer read as an offset into this buffer.
    data(GL_PIXEL_UNPACK_BUFFER, 1 << 20, nullptr, GL_STREAM_DRAW);
    bind(GL_PIXEL_UNPACK_BUFFER, 0);
    const std::vector<unsigned char> own = testimg::pattern(4, 4, 3);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BgTexture* t = load(row.file, row.kind);
        ASSERT_NE(t, nullptr);
        // Set again on every row, because the loop resets them to 0 after checking them.
        for (int i = 0; i < 4; ++i) glPixelStorei(names[i], values[i]);
        // Bound just before the upload so the upload finds it bound; it is unbound again at the
        // next check.
        bind(GL_PIXEL_UNPACK_BUFFER, buffer);
        BgTextureRegistry::createGLTexture(t);
        GLint bound = 0;
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
        // The caller's buffer binding must still be in place after the upload.
        EXPECT_EQ(bound, static_cast<GLint>(buffer));
        bind(GL_PIXEL_UNPACK_BUFFER, 0);
        for (int i = 0; i < 4; ++i) {
            GLint v = -1;
            glGetIntegerv(names[i], &v);
            EXPECT_EQ(v, values[i]) << names[i];
            // 0 is the default for all four settings, so the readback and the next load run with
            // the defaults.
            glPixelStorei(names[i], 0);
        }
        std::vector<unsigned char> texels(4 * 4 * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glBindTexture(row.target, GLuint(t->glName));
        glGetTexImage(row.face, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(row.target, 0);
        // The image's top row: the last row sent for plane textures (bottom row first), the
        // first for cube faces.
        const std::size_t first = row.topDown ? 0 : 3 * 4 * 4;
        // Texel x sits at 4x + c in the RGBA readback and at 3x + c in the RGB pattern.
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(texels[first + static_cast<std::size_t>(4 * x + c)], own[static_cast<std::size_t>(3 * x + c)])
                    << x << " " << c;
    }
    erase(1, &buffer);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureGLTest, CubeMapsSendSixFacesAndLeaveNormalizeOn) {
    ASSERT_TRUE(BgGLExtensions::isSupported(BgGLExtensions::CubeMapping));
    // 40 × 40 faces are expected to be rounded down to 32 on every face.
    for (const char* s : {"_r", "_l", "_u", "_d", "_f", "_b"}) image(std::string("sky") + s + ".png", 40, 40);
    BgTexture* cube = load(dir.file("sky.png"), 2);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->kind(), 2);
    BgTextureRegistry::createGLTexture(cube);
    glBindTexture(GL_TEXTURE_CUBE_MAP, GLuint(cube->glName));
    // The six face targets are consecutive GL enums from POSITIVE_X to NEGATIVE_Z, so incrementing
    // walks them all.
    for (GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X; face <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z; ++face) {
        EXPECT_EQ(levelParameter(face, GL_TEXTURE_WIDTH), 32) << face;
        EXPECT_EQ(levelParameter(face, GL_TEXTURE_HEIGHT), 32) << face;
    }
    EXPECT_EQ(parameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

    // Turned off first so that the enable below visibly switches it on.
    glDisable(GL_NORMALIZE);
    cube->enable();
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    // Cube maps are expected to generate R in reflection-map mode and to need normalized normals.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_R));
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    GLint mode = 0;
    glGetTexGeniv(GL_R, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_REFLECTION_MAP);
    cube->disable();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_R));
    // Disable is expected to leave normalization on, while the cube target and coordinate
    // generation go off.
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // A directory of cubes as a sequence: one frame per complete set of faces.
    ASSERT_EQ(mkdir(dir.file("env").c_str(), 0700), 0);
    for (const char* s : {"_r", "_l", "_u", "_d", "_f", "_b"}) {
        image(std::string("env/e1") + s + ".png", 8, 8);
        image(std::string("env/e2") + s + ".png", 8, 8);
    }
    // %N in the name is expected to match e1 and e2, giving one frame per complete set of six
    // faces, in numeric order.
    BgTexture* seq = load(dir.file("env/e%N.png"), 2);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->frames.count, 2);
    // The second frame's first face name is its _r file, the same face order as the suffix lists.
    EXPECT_EQ(static_cast<BgTextureCube*>(seq->frames.data[1])->faceFiles.data[0].name,
              BtStr(dir.file("env/e2_r.png").c_str()));
}

TEST_F(TextureGLTest, BindSkipsWhatIsBoundAndUnbindAllClearsTheTable) {
    BgTexture* a = load(image("a.png", 4, 4), 0);
    BgTexture* b = load(image("b.png", 4, 4), 0);
    ASSERT_TRUE(a && b);
    BgTextureRegistry::createGLTexture(a);
    BgTextureRegistry::createGLTexture(b);
    // The registry records a per unit; the checks that follow depend on that record rather than on
    // GL state.
    BgTextureRegistry::bind(a);
    EXPECT_EQ(BgTextureRegistry::boundTexture(0), a);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    // Already recorded for its unit: no GL call, so a change behind its back stays.
    glDisable(GL_TEXTURE_2D);
    // Because the record is still a, this bind must make no GL call, so the state disabled behind
    // the registry's back stays off.
    BgTextureRegistry::bind(a);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    const bool multi = BgGLExtensions::isSupported(BgGLExtensions::Multitexturing);
    b->unit = 1;
    BgTextureRegistry::bind(b);
    // Unit 1 is recorded only with multitexturing and more than one unit; otherwise the bind is
    // expected to record nothing.
    EXPECT_EQ(BgTextureRegistry::boundTexture(1), multi && BgGLExtensions::maxTextureUnits() > 1 ? b : nullptr);
    b->unit = 5;  // outside the units: ignored
    BgTextureRegistry::bind(b);
    b->unit = -1;
    BgTextureRegistry::bind(b);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // After binds to units 1, 5 and -1, the active unit must be back at unit 0.
    EXPECT_EQ(active, GL_TEXTURE0);

    BgTextureRegistry::unbindAll();
    // Units 0 to 4 are all checked, which covers the out-of-range unit 5 tried above as well.
    for (int unit = 0; unit < 5; ++unit) EXPECT_EQ(BgTextureRegistry::boundTexture(unit), nullptr);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);

    // Bind descends to the current frame of a sequence.
    ASSERT_EQ(mkdir(dir.file("f").c_str(), 0700), 0);
    image("f/x1.png", 2, 2);
    image("f/x2.png", 2, 2);
    BgTexture* seq = load(dir.file("f/x%N.png"), 0);
    ASSERT_NE(seq, nullptr);
    // Creating the sequence is expected to create a GL texture for each of its frames.
    BgTextureRegistry::createGLTexture(seq);
    EXPECT_TRUE(seq->frames.data[0]->hasGLTexture());
    EXPECT_TRUE(seq->frames.data[1]->hasGLTexture());
    seq->setCurrentFrame(1);
    // Binding the sequence records its current frame, not the sequence object itself.
    BgTextureRegistry::bind(seq);
    EXPECT_EQ(BgTextureRegistry::boundTexture(0), seq->frames.data[1]);

    // Deleting a bound texture leaves no entry pointing to it.
    BgTextureRegistry::remove(BgTextureKey(dir.file("f/x2.png").c_str()));
    EXPECT_EQ(BgTextureRegistry::boundTexture(0), nullptr);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// What a destructor releases, asked for on its own: the GL texture (unbound first), every
// image buffer of the kind (a cube's six faces too) and the frames, which the registry keeps.
TEST_F(TextureGLTest, ReleasingResourcesDropsTheGLTextureAndTheImages) {
    BgTexture* plane = load(image("p.png", 4, 4), 0);
    ASSERT_NE(plane, nullptr);
    BgTextureRegistry::createGLTexture(plane);
    // Bound first so the release also has to clear the registry's record for unit 0.
    BgTextureRegistry::bind(plane);
    const GLuint name = GLuint(plane->glName);
    ASSERT_TRUE(glIsTexture(name));
    ASSERT_NE(plane->pixels, nullptr);
    // The texture is expected to lose its GL name and pixels and to be unbound, without being
    // destroyed.
    plane->releaseResources();
    EXPECT_EQ(plane->glName, 0);
    EXPECT_FALSE(plane->hasGLTexture());
    EXPECT_EQ(plane->pixels, nullptr);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(BgTextureRegistry::boundTexture(0), nullptr);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    ASSERT_TRUE(BgGLExtensions::isSupported(BgGLExtensions::CubeMapping));
    for (const char* s : {"_r", "_l", "_u", "_d", "_f", "_b"}) image(std::string("box") + s + ".png", 8, 8);
    auto* cube = static_cast<BgTextureCube*>(load(dir.file("box.png"), 2));
    ASSERT_NE(cube, nullptr);
    BgTextureRegistry::createGLTexture(cube);
    // Each of the six face buffers must be filled before the release, so the null checks after it
    // prove they were freed.
    for (unsigned char* face : cube->faces) EXPECT_NE(face, nullptr);
    cube->releaseResources();
    EXPECT_EQ(cube->glName, 0);
    for (unsigned char* face : cube->faces) EXPECT_EQ(face, nullptr);

    ASSERT_EQ(mkdir(dir.file("s").c_str(), 0700), 0);
    image("s/y1.png", 2, 2);
    image("s/y2.png", 2, 2);
    BgTexture* seq = load(dir.file("s/y%N.png"), 0);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->frames.count, 2);
    BgTexture* frame = seq->frames.data[0];
    // Releasing a sequence empties its frame list, yet the first frame is still found in the
    // registry by its own file key, so the registry keeps the frames.
    seq->releaseResources();
    EXPECT_EQ(seq->frames.count, 0);
    EXPECT_EQ(BgTextureRegistry::getTexture(BgTextureKey(dir.file("s/y1.png").c_str()), 0), frame);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A load into a texture that was loaded before gives what a new texture's load gives:
// nothing of the first load (faces, face names, override image, frames) is kept, even when
// the new load stops early or names a file the texture holds.
TEST_F(TextureGLTest, ASecondLoadStartsFromAnEmptyTexture) {
    ASSERT_TRUE(BgGLExtensions::isSupported(BgGLExtensions::CubeMapping));
    for (const char* s : {"_r", "_l", "_u", "_d", "_f", "_b"}) {
        image(std::string("small") + s + ".png", 8, 8);
        image(std::string("other") + s + ".png", 16, 16);
    }
    // Larger faces whose _u face is missing: the load stops after two faces.
    image("big_r.png", 64, 64);
    image("big_l.png", 64, 64);

    BgTextureCube cube;
    BtGlobalMessages.clear();
    // The second argument is the override image; passing null means none.
    cube.load(dir.file("small.png").c_str(), nullptr);
    ASSERT_FALSE(BtGlobalMessages.hasMessages());
    // Loading a different set of faces must replace all six names and the width (8 becomes 16).
    cube.load(dir.file("other.png").c_str(), nullptr);
    EXPECT_EQ(cube.faceFiles.count, 6);
    EXPECT_EQ(cube.faceFiles.data[0].name, BtStr(dir.file("other_r.png").c_str()));
    EXPECT_EQ(cube.width, 16);
    // Reloading by a face name the cube holds reads the same six faces again.
    cube.load(cube.faceFiles.data[0].name.c_str(), nullptr);
    BtGlobalMessages.clear();
    cube.load(dir.file("other.png").c_str(), nullptr);
    // A clean load of the same set confirms the cube came out of the self-reload usable.
    ASSERT_FALSE(BtGlobalMessages.hasMessages());

    // big_u.png does not exist, so the load is expected to post one message and keep only the two
    // faces it read.
    cube.load(dir.file("big.png").c_str(), nullptr);
    EXPECT_TRUE(BtGlobalMessages.hasMessages());  // the missing face
    BtGlobalMessages.clear();
    EXPECT_EQ(cube.faceFiles.count, 2);
    EXPECT_EQ(cube.width, 64);
    // Faces 0 and 1 hold the new 64 × 64 data; faces 2 to 5 must be null, not the old 16 × 16
    // blocks.
    for (int f = 0; f < BgTextureCube::kFaces; ++f) EXPECT_EQ(cube.faces[f] != nullptr, f < 2) << f;
    // The faces read are sent at their size and the others not at all (the old 16 × 16
    // blocks would be read past their end as 64 × 64 ones).
    cube.glName = BgGenTexture();
    cube.upload();
    glBindTexture(GL_TEXTURE_CUBE_MAP, GLuint(cube.glName));  // the upload leaves the binding it found
    // The second face read lands on NEGATIVE_X at 64; POSITIVE_Y, where the missing _u face would
    // go, must have no image, so its width reads 0.
    EXPECT_EQ(levelParameter(GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_WIDTH), 64);
    EXPECT_EQ(levelParameter(GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_WIDTH), 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Plane: an override image, then a load without one; a sequence, then a plain file.
    const std::string plain = image("plain.png", 4, 4);
    const std::string grey = image("grey.png", 4, 4, "I");
    ASSERT_EQ(mkdir(dir.file("seq").c_str(), 0700), 0);
    image("seq/f1.png", 2, 2);
    image("seq/f2.png", 2, 2);
    BgTexture2d plane;
    // The grey image is recorded as the alpha file; the next load without one must clear that
    // name.
    plane.load(plain.c_str(), grey.c_str());
    EXPECT_EQ(plane.alphaFile.name, BtStr(grey.c_str()));
    plane.load(plain.c_str(), nullptr);
    EXPECT_TRUE(plane.alphaFile.name.isNull());
    // A sequence keeps its images in frames, so the texture's own pixels are expected to stay
    // null.
    plane.load(dir.file("seq/f%N.png").c_str(), nullptr);
    EXPECT_EQ(plane.frames.count, 2);
    EXPECT_EQ(plane.pixels, nullptr);
    // A plain file after a sequence must drop the frames and take the file's own width and name.
    plane.load(plain.c_str(), nullptr);
    EXPECT_EQ(plane.frames.count, 0);
    EXPECT_EQ(plane.width, 4);
    EXPECT_EQ(plane.file.name, BtStr(plain.c_str()));
    // The names the texture holds, given back to it.
    plane.load(plain.c_str(), grey.c_str());
    // Both names are the plane's own strings, which this load replaces.
    plane.load(plane.file.name.c_str(), plane.alphaFile.name.c_str());
    EXPECT_EQ(plane.file.name, BtStr(plain.c_str()));
    EXPECT_EQ(plane.alphaFile.name, BtStr(grey.c_str()));
    // The RGB image together with the one-channel alpha file is expected to give 4 components.
    EXPECT_EQ(plane.components, 4);

    BgTextureSphere sphere;
    sphere.load(plain.c_str(), nullptr);
    // The same self-reload case for a sphere map, with its own file name.
    sphere.load(sphere.file.name.c_str(), nullptr);
    EXPECT_EQ(sphere.file.name, BtStr(plain.c_str()));
    EXPECT_EQ(sphere.width, 4);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    // Empties the registry of any entries these direct loads may have added.
    BgTextureRegistry::clear();
}

TEST_F(TextureGLTest, ATexturedQuadShowsTheImage) {
    // 2 x 2 image, top row red, green; bottom row blue, white.
    std::vector<unsigned char> px = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    std::string path = dir.file("quad.png");
    ASSERT_TRUE(testimg::writeImage(path, 2, 2, "RGB", px, "PNG"));
    BgTexture* t = load(path, 0);
    ASSERT_NE(t, nullptr);
    BgTextureRegistry::createGLTexture(t);
    BgTextureRegistry::bind(t);
    // Replace mode shows the texel colours without the current colour or lighting mixing in.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    // Texture t = 0 is at the bottom of the quad; since planes are sent bottom row first, the
    // image's top row appears at the top.
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    BgTextureRegistry::unbindAll();
    // Modulate is the GL default, so later tests find the environment as they expect.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    struct Probe {
        int x, y;
        unsigned char r, g, b;
    } probes[] = {{160, 360, 255, 0, 0}, {480, 360, 0, 255, 0}, {160, 120, 0, 0, 255}, {480, 120, 255, 255, 255}};
    for (const Probe& p : probes) {
        unsigned char rgba[4] = {};
        glReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        // A tolerance of 2 allows for rounding in the framebuffer.
        EXPECT_NEAR(rgba[0], p.r, 2) << p.x << "," << p.y;
        EXPECT_NEAR(rgba[1], p.g, 2) << p.x << "," << p.y;
        EXPECT_NEAR(rgba[2], p.b, 2) << p.x << "," << p.y;
    }
}

// Run by NoContext below in a process of its own without DISPLAY.
TEST(TextureNoContextChild, DISABLED_PlaneAndSphereLoadAndCubesAreRefused) {
    // Guards against running with a display, which would not test the no-context path.
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
    testimg::ScratchDir dir;
    std::string path = dir.file("t.png");
    ASSERT_TRUE(testimg::writeImage(path, 5, 3, "RGB", testimg::pattern(5, 3, 3), "PNG"));
    BtGlobalMessages.clear();
    // Without a context the plane still loads its pixels, but no GL texture exists.
    BgTexture* plane = BgTextureRegistry::getTexture(BgTextureKey(path.c_str()), 0);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->width, 5);
    EXPECT_FALSE(plane->hasGLTexture());
    // Cleared between kinds so each getTexture starts from an empty registry for the same path.
    BgTextureRegistry::clear();
    BgTexture* sphere = BgTextureRegistry::getTexture(BgTextureKey(path.c_str()), 1);
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->kind(), 1);
    BgTextureRegistry::clear();
    // A cube map needs the cube-mapping extension, which cannot be confirmed without a context, so
    // the load returns null.
    EXPECT_EQ(BgTextureRegistry::getTexture(BgTextureKey(path.c_str()), 2), nullptr);
    ASSERT_NE(BtGlobalMessages.head(), nullptr);
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "System does not support cube mapping");
    // older() being false means the refusal produced exactly one message.
    EXPECT_FALSE(BtGlobalMessages.head()->older());
    BtGlobalMessages.clear();
}

TEST(TextureNoContext, PlaneAndSphereLoadWithoutAContextAndCubesAreRefused) {
    // Runs the disabled child test in a separate process without DISPLAY; 0 means every test there
    // passed.
    EXPECT_EQ(BgRunTestsWithoutDisplay("TextureNoContextChild.DISABLED_*"), 0);
}

}  // namespace

// Making another texture's GL object while one is bound through the registry (a second
// model's materials compiled in the middle of a frame) leaves the bound one in GL: the
// registry still records it and skips its next bind.
TEST_F(TextureGLTest, MakingAnotherTextureKeepsTheBoundOneInGL) {
    ASSERT_TRUE(BgGLExtensions::isSupported(BgGLExtensions::CubeMapping));
    for (const char* s : {"_r", "_l", "_u", "_d", "_f", "_b"}) {
        // Cube faces are written once here, which is why the cube case's width and height below
        // are 0.
        image(std::string("sky") + s + ".png", 8, 8);
        image(std::string("sea") + s + ".png", 8, 8);
    }
    struct Case {
        const char* held;
        const char* made;
        int kind;
        int w, h;
        GLenum binding;
    };
    const Case cases[] = {
        {"plane_a.png", "plane_b.png", 0, 4, 4, GL_TEXTURE_BINDING_2D},
        {"row_a.png", "row_b.png", 0, 5, 1, GL_TEXTURE_BINDING_1D},
        {"sphere_a.png", "sphere_b.png", 1, 4, 4, GL_TEXTURE_BINDING_2D},
        {"sky.png", "sea.png", 2, 0, 0, GL_TEXTURE_BINDING_CUBE_MAP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        // For cubes the path names only the base file; its six faces are already on disk.
        std::string held = c.kind == 2 ? dir.file(c.held) : image(c.held, c.w, c.h);
        std::string made = c.kind == 2 ? dir.file(c.made) : image(c.made, c.w, c.h);
        BgTexture* a = load(held, c.kind);
        BgTexture* b = load(made, c.kind);
        ASSERT_TRUE(a && b);
        BgTextureRegistry::createGLTexture(a);
        BgTextureRegistry::bind(a);
        ASSERT_EQ(BgTextureRegistry::boundTexture(0), a);
        // b's GL object is created while a is bound on the same target, which could disturb that
        // binding.
        BgTextureRegistry::createGLTexture(b);
        GLint name = -1;
        glGetIntegerv(c.binding, &name);
        // The binding for the case's own target must still hold a's name, so the registry's record
        // stays true.
        EXPECT_EQ(name, a->glName);
        BgTextureRegistry::bind(a);  // recorded: no GL call
        glGetIntegerv(c.binding, &name);
        EXPECT_EQ(name, a->glName);
        // Clearing every unit is expected to leave the target unbound, ready for the next case.
        BgTextureRegistry::unbindAll();
        glGetIntegerv(c.binding, &name);
        EXPECT_EQ(name, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}
