// One picture, however its file stores it (grey, RGB, RGBA, a palette, 8 or 16 bits, PNG,
// PGM/PPM, CMYK; rows bottom first or turned by an orientation tag, as TGA, TIFF and
// photographs' JPEG keep them), reads the same values through every read: plain, grey, with
// alpha, resized, as a plane texture's alpha override, a sphere map, cube faces and frames.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <magick/MagickCore.h>

#include "gl/gl_extensions.h"
#include "gl/image_file.h"
#include "gl/tests/image_maker_support.h"
#include "gl/tests/stored_image_support.h"
#include "gl/tests/support/test_gl_context.h"
#include "gl/tests/texture_table_support.h"
#include "gl/texture_2d.h"
#include "gl/texture_registry.h"
#include "toolkit/message_list.h"

namespace {

// A picture of 8-bit colour pixels (red, green, blue each), top row first.
struct StoredPicture {
    int width, height;
    std::vector<unsigned char> rgb;
    bool allGrey() const {
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            if (rgb[i] != rgb[i + 1] || rgb[i] != rgb[i + 2]) return false;
        return true;
    }
};

// The ways a file may store a picture. The grey ones are only made of grey pictures.
enum class Storage {
    Pgm8,
    Pgm16,
    Ppm8,
    Ppm16,
    PngGrey8,
    PngGrey16,
    PngRgb8,
    PngRgb16,
    PngRgba8,
    PngRgba16,
    PngPalette,
    TiffCmyk,
    // Written byte by byte: the image library's encoder never stores these forms, and its
    // own files would round-trip through its reader whatever the reader did with them.
    TgaBottomLeft,
    TgaBottomRight,
    TgaTopRightRunLength,
    TiffMirrored,
    TiffHalfTurn,
    TiffBottomUp,
    TiffTransposed,
    TiffQuarterTurnBigEndian,
    TiffTransverse,
    TiffThreeQuarterTurn,
    JpegExifHalfTurn,
    JpegExifQuarterTurnProgressive,
    JpegExifThreeQuarterTurn,
    JpegGreyExifTransposed
};

struct StorageInfo {
    Storage storage;
    const char* name;
    bool greyOnly;
    bool alpha;          // the file carries an alpha channel (all opaque here)
    bool sixteen;        // 16-bit samples
    const char* magick;  // the image library's writer; null for a file written here
    int pngColourType;   // PNG header's colour type (-1 when not PNG)
    int orientation;     // the orientation the file records (1 top-left, as shown)
    // How far a sample may read from the picture's: a JPEG at quality 100 rounds its
    // coefficients, and keeps every sample within a level.
    int tolerance() const { return std::string(name).rfind("jpeg", 0) == 0 ? 1 : 0; }
    // The file name ending the reader needs to know the format (a TGA has no signature).
    std::string extension() const { return std::string(name).find(".tga") != std::string::npos ? ".tga" : ""; }
};

const StorageInfo kStorages[] = {
    {Storage::Pgm8, "pgm8", true, false, false, nullptr, -1, 1},
    {Storage::Pgm16, "pgm16", true, false, true, nullptr, -1, 1},
    {Storage::Ppm8, "ppm8", false, false, false, nullptr, -1, 1},
    {Storage::Ppm16, "ppm16", false, false, true, nullptr, -1, 1},
    {Storage::PngGrey8, "grey8", true, false, false, "PNG", 0, 1},
    {Storage::PngGrey16, "grey16", true, false, true, "PNG", 0, 1},
    {Storage::PngRgb8, "rgb8", false, false, false, "PNG24", 2, 1},
    {Storage::PngRgb16, "rgb16", false, false, true, "PNG48", 2, 1},
    {Storage::PngRgba8, "rgba8", false, true, false, "PNG32", 6, 1},
    {Storage::PngRgba16, "rgba16", false, true, true, "PNG64", 6, 1},
    {Storage::PngPalette, "palette", false, false, false, "PNG8", 3, 1},
    {Storage::TiffCmyk, "cmyk", false, false, false, "TIFF", -1, 1},
    // The TGA's default origin, bottom-left (image descriptor 0), and its mirrored ones.
    {Storage::TgaBottomLeft, "tga_bottom_left.tga", false, false, false, nullptr, -1, 4},
    {Storage::TgaBottomRight, "tga_bottom_right.tga", false, false, false, nullptr, -1, 3},
    {Storage::TgaTopRightRunLength, "tga_top_right_rle.tga", false, true, false, nullptr, -1, 2},
    // Every orientation a TIFF's tag records; 5 to 8 turn by a quarter (width and height swap).
    {Storage::TiffMirrored, "tiff_o2", false, false, false, nullptr, -1, 2},
    {Storage::TiffHalfTurn, "tiff_o3", false, true, false, nullptr, -1, 3},
    {Storage::TiffBottomUp, "tiff_o4", false, false, false, nullptr, -1, 4},
    {Storage::TiffTransposed, "tiff_o5", false, false, false, nullptr, -1, 5},
    {Storage::TiffQuarterTurnBigEndian, "tiff_o6_big_endian", false, false, false, nullptr, -1, 6},
    {Storage::TiffTransverse, "tiff_o7", false, false, false, nullptr, -1, 7},
    {Storage::TiffThreeQuarterTurn, "tiff_o8", true, false, false, nullptr, -1, 8},
    // Photographs: the camera's Exif orientation segment.
    {Storage::JpegExifHalfTurn, "jpeg_exif3", false, false, false, nullptr, -1, 3},
    {Storage::JpegExifQuarterTurnProgressive, "jpeg_exif6_progressive", false, false, false, nullptr, -1, 6},
    {Storage::JpegExifThreeQuarterTurn, "jpeg_exif8", false, false, false, nullptr, -1, 8},
    {Storage::JpegGreyExifTransposed, "jpeg_grey_exif5", true, false, false, nullptr, -1, 5},
};

std::string pnm(const StoredPicture& p, bool grey, bool sixteen) {
    std::string out = std::string(grey ? "P5\n" : "P6\n") + std::to_string(p.width) + " " + std::to_string(p.height) +
                      "\n" + (sixteen ? "65535\n" : "255\n");
    for (std::size_t i = 0; i < p.rgb.size(); i += grey ? 3 : 1) {
        const unsigned char v = p.rgb[i];
        out.push_back(char(v));
        if (sixteen) out.push_back(char(v));  // v * 257, big-endian
    }
    return out;
}

// Made by the image library: 16-bit samples v * 257, written at the asked depth with the
// asked PNG flavour (or as CMYK TIFF).
std::string libraryStored(const StoredPicture& p, const StorageInfo& s) {
    (void)testimg::encode(1, 1, "RGB", {1, 2, 3}, "PNG");  // starts the library
    const bool grey = s.storage == Storage::PngGrey8 || s.storage == Storage::PngGrey16;
    std::vector<std::uint16_t> samples;
    for (std::size_t i = 0; i < p.rgb.size(); ++i) {
        if (grey && i % 3 != 0) continue;
        samples.push_back(std::uint16_t(p.rgb[i] * 257));
        if (s.alpha && i % 3 == 2) samples.push_back(65535);
    }
    ExceptionInfo* ex = AcquireExceptionInfo();
    Image* image = ConstituteImage(size_t(p.width), size_t(p.height),
                                   grey      ? "I"
                                   : s.alpha ? "RGBA"
                                             : "RGB",
                                   ShortPixel, samples.data(), ex);
    std::string out;
    if (image) {
        if (s.storage == Storage::TiffCmyk) TransformImageColorspace(image, CMYKColorspace);
        image->depth = s.sixteen ? 16 : 8;
        std::vector<std::pair<std::string, std::string>> options;
        if (grey) options.emplace_back("png:color-type", "0");
        if (s.sixteen) options.emplace_back("png:bit-depth", "16");
        out = testimg::imageToBytes(image, s.magick, options);
        DestroyImage(image);
    }
    DestroyExceptionInfo(ex);
    return out;
}

// The picture in the form the byte writers take: grey for the grey-only storages, with an
// opaque alpha channel for those that carry one.
stored::Picture asPicture(const StoredPicture& p, const StorageInfo& s) {
    stored::Picture out;
    out.width = p.width;
    out.height = p.height;
    out.channels = s.greyOnly ? 1 : s.alpha ? 4 : 3;
    for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
        for (int c = 0; c < (s.greyOnly ? 1 : 3); ++c) out.px.push_back(p.rgb[i + std::size_t(c)]);
        if (s.alpha) out.px.push_back(255);
    }
    return out;
}

std::string stored(const StoredPicture& p, const StorageInfo& s) {
    if (s.magick) return libraryStored(p, s);
    const stored::Picture picture = asPicture(p, s);
    switch (s.storage) {
        case Storage::TgaBottomLeft: return stored::tga(picture, 0x00);
        case Storage::TgaBottomRight: return stored::tga(picture, 0x10);
        case Storage::TgaTopRightRunLength: return stored::tga(picture, 0x30, true);
        case Storage::TiffMirrored:
        case Storage::TiffHalfTurn:
        case Storage::TiffBottomUp:
        case Storage::TiffTransposed:
        case Storage::TiffTransverse:
        case Storage::TiffThreeQuarterTurn: return stored::tiff(picture, s.orientation);
        case Storage::TiffQuarterTurnBigEndian: return stored::tiff(picture, s.orientation, true);
        case Storage::JpegExifHalfTurn:
        case Storage::JpegExifThreeQuarterTurn:
        case Storage::JpegGreyExifTransposed: return stored::jpeg(picture, s.orientation);
        case Storage::JpegExifQuarterTurnProgressive: return stored::jpeg(picture, s.orientation, true);
        default: return pnm(p, s.greyOnly, s.sixteen);
    }
}

// Writes the picture in that storage and checks the file is what it claims to be.
std::string writeStored(const testimg::ScratchDir& dir, const std::string& name, const StoredPicture& p,
                        const StorageInfo& s) {
    const std::string bytes = stored(p, s);
    EXPECT_FALSE(bytes.empty()) << s.name;
    if (s.pngColourType >= 0) {
        EXPECT_GT(bytes.size(), 26u);
        if (bytes.size() > 26) {
            EXPECT_EQ(int(static_cast<unsigned char>(bytes[24])), s.sixteen ? 16 : 8) << s.name;
            EXPECT_EQ(int(static_cast<unsigned char>(bytes[25])), s.pngColourType) << s.name;
        }
    }
    const std::string path = dir.file(name);
    EXPECT_TRUE(testimg::writeFile(path, bytes));
    return path;
}

// Two blocks of samples agree, each within `tolerance` levels.
::testing::AssertionResult samplesNear(const std::vector<unsigned char>& got, const std::vector<unsigned char>& want,
                                       int tolerance) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " samples, not " << want.size();
    for (std::size_t i = 0; i < got.size(); ++i)
        if (std::abs(int(got[i]) - int(want[i])) > tolerance)
            return ::testing::AssertionFailure() << "sample " << i << " is " << int(got[i]) << ", not " << int(want[i]);
    return ::testing::AssertionSuccess();
}

// The grey level of a colour pixel: Rec. 709 luma of the stored values.
int luma(int r, int g, int b) {
    return int((2126 * r + 7152 * g + 722 * b + 5000) / 10000);
}

struct ReadBack {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0, components = 0;
    ReadBack() = default;
    ReadBack(const ReadBack&) = delete;
    ~ReadBack() { BgImageFile::release(pixels); }
    // Component c of pixel (x, y), y counted from the top.
    int at(int x, int y, int c) const {
        return pixels[BgImageFile::rowBytes(width, components) * std::size_t(height - 1 - y) +
                      std::size_t(x * components + c)];
    }
};

class ImageStorageTest : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
    testimg::ScratchDir dir;
};

// The mask a painter saves: three grey levels and one red pixel.
const StoredPicture kMask = {4, 1, {128, 128, 128, 64, 64, 64, 200, 200, 200, 255, 0, 0}};
const StoredPicture kGreyMask = {4, 1, {128, 128, 128, 64, 64, 64, 200, 200, 200, 54, 54, 54}};

TEST_F(ImageStorageTest, AGreyReadGivesTheGreyLevelsWhateverTheFileStores) {
    // The red pixel's grey by the stated rule is what the picture's grey file holds.
    EXPECT_EQ(luma(255, 0, 0), 54);
    for (const StorageInfo& s : kStorages) {
        SCOPED_TRACE(s.name);
        const StoredPicture& picture = s.greyOnly ? kGreyMask : kMask;
        const std::string path = writeStored(dir, std::string("mask_") + s.name, picture, s);
        ReadBack r;
        r.pixels = BgImageFile::readGray(path.c_str(), &r.width, &r.height, &r.components, false, 0, 0);
        ASSERT_NE(r.pixels, nullptr);
        EXPECT_EQ(r.components, s.alpha ? 2 : 1);
        const int expected[] = {128, 64, 200, 54};
        for (int x = 0; x < 4; ++x) EXPECT_NEAR(r.at(x, 0, 0), expected[x], s.tolerance()) << x;
        if (s.alpha) {
            EXPECT_EQ(r.at(3, 0, 1), 255);
        }
        EXPECT_FALSE(BtGlobalMessages.hasMessages());
    }
}

// Plain reads, reads with alpha and resized grey reads of a grey picture give the same
// values from every storage; a colour picture's plain read keeps its samples.
TEST_F(ImageStorageTest, EveryReadOfOnePictureGivesTheSameValuesFromEveryStorage) {
    const StoredPicture ramp = {5, 2, {}};
    StoredPicture grey = ramp;
    for (int i = 0; i < 10; ++i)
        for (int c = 0; c < 3; ++c) grey.rgb.push_back(static_cast<unsigned char>(i * 27 + 3));
    StoredPicture colour = ramp;
    for (int i = 0; i < 10; ++i)
        for (int c = 0; c < 3; ++c) colour.rgb.push_back(static_cast<unsigned char>((i * 53 + c * 91) & 0xff));

    for (const StoredPicture* picture : {&grey, &colour}) {
        const bool isGrey = picture == &grey;
        std::vector<unsigned char> firstResized;
        for (const StorageInfo& s : kStorages) {
            if (s.greyOnly && !isGrey) continue;
            // The CMYK round trip of a colour is not exact in 8 bits.
            if (s.storage == Storage::TiffCmyk && !isGrey) continue;
            // A palette holds at most 256 colours; ten are kept as they are.
            SCOPED_TRACE(std::string(s.name) + (isGrey ? " grey" : " colour"));
            const std::string path = writeStored(dir, std::string(isGrey ? "g_" : "c_") + s.name, *picture, s);
            ReadBack plain, withAlpha, asGrey, resized;
            plain.pixels = BgImageFile::readPlain(path.c_str(), &plain.width, &plain.height, &plain.components, false);
            withAlpha.pixels = BgImageFile::readWithAlpha(path.c_str(), &withAlpha.width, &withAlpha.height,
                                                          &withAlpha.components, false);
            asGrey.pixels =
                BgImageFile::readGray(path.c_str(), &asGrey.width, &asGrey.height, &asGrey.components, false, 0, 0);
            resized.pixels =
                BgImageFile::readGray(path.c_str(), &resized.width, &resized.height, &resized.components, false, 8, 3);
            ASSERT_TRUE(plain.pixels && withAlpha.pixels && asGrey.pixels && resized.pixels);
            const int colourComps = isGrey ? 1 : 3;
            EXPECT_EQ(plain.components, colourComps + (s.alpha ? 1 : 0));
            EXPECT_EQ(withAlpha.components, colourComps + 1);
            EXPECT_EQ(asGrey.components, s.alpha ? 2 : 1);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 5; ++x) {
                    const unsigned char* px = &picture->rgb[std::size_t((y * 5 + x) * 3)];
                    for (int c = 0; c < colourComps; ++c) {
                        EXPECT_NEAR(plain.at(x, y, c), px[c], s.tolerance()) << x << "," << y;
                        EXPECT_NEAR(withAlpha.at(x, y, c), px[c], s.tolerance()) << x << "," << y;
                    }
                    EXPECT_EQ(withAlpha.at(x, y, colourComps), 255);
                    EXPECT_NEAR(asGrey.at(x, y, 0), luma(px[0], px[1], px[2]), s.tolerance()) << x << "," << y;
                }
            // Resizing works on the grey levels, so every storage resizes to the same.
            std::vector<unsigned char> levels;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 8; ++x) levels.push_back(static_cast<unsigned char>(resized.at(x, y, 0)));
            if (firstResized.empty())
                firstResized = levels;
            else
                EXPECT_TRUE(samplesNear(levels, firstResized, s.tolerance()));
            EXPECT_FALSE(BtGlobalMessages.hasMessages());
        }
    }
}

// A picture painted at 16 bits reads as its 8-bit version does: each sample rounded to the
// nearest 8-bit level, as a tool that stores it in 8 bits writes it.
TEST_F(ImageStorageTest, SixteenBitSamplesReadAsTheirNearestEightBitLevel) {
    // 200 * 257 + 60 lies nearer 200 than 201; 100 * 257 - 100 nearer 100 than 99.
    const std::uint16_t samples[] = {51460, 25600, 65535, 0};
    const int nearest[] = {200, 100, 255, 0};
    std::string pgm = "P5\n4 1\n65535\n";
    for (std::uint16_t v : samples) {
        pgm.push_back(char(v >> 8));
        pgm.push_back(char(v & 0xff));
    }
    const std::string path = dir.file("deep.pgm");
    ASSERT_TRUE(testimg::writeFile(path, pgm));
    for (bool grey : {false, true}) {
        ReadBack r;
        r.pixels = BgImageFile::read(path.c_str(), &r.width, &r.height, &r.components, false, false, grey, 0, 0);
        ASSERT_NE(r.pixels, nullptr);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(r.at(x, 0, 0), nearest[x]) << x << " grey " << grey;
    }
}

// The textures read through the same readers: a mask saved as colour gives the alpha its
// grey file gives; a sphere map, cube faces and sequence frames stored in any way hold the
// same texels, read back from GL.
class TextureStorageTest : public textable::RegistryGLTest {
protected:
    // The level-0 texels of a 2-D or cube-face target, as RGBA bytes.
    static std::vector<unsigned char> texels(GLenum bindTarget, GLenum target, GLuint name, int w, int h) {
        std::vector<unsigned char> out(std::size_t(w) * h * 4, 0);
        glBindTexture(bindTarget, name);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(bindTarget, 0);
        return out;
    }
    testimg::ScratchDir dir;
};

TEST_F(TextureStorageTest, AMaskSavedAsColourGivesTheAlphaOfItsGreyFile) {
    // A 4 x 2 image of one colour; its override is the mask on both rows.
    StoredPicture mask2 = {4, 2, {}}, greyMask2 = {4, 2, {}};
    for (int row = 0; row < 2; ++row) {
        mask2.rgb.insert(mask2.rgb.end(), kMask.rgb.begin(), kMask.rgb.end());
        greyMask2.rgb.insert(greyMask2.rgb.end(), kGreyMask.rgb.begin(), kGreyMask.rgb.end());
    }
    const std::string image = dir.file("colour.ppm");
    ASSERT_TRUE(testimg::writeFile(image, pnm({4, 2, {255, 200, 100, 255, 200, 100, 255, 200, 100, 255, 200, 100,
                                                      255, 200, 100, 255, 200, 100, 255, 200, 100, 255, 200, 100}},
                                              false, false)));
    for (const StorageInfo& s : kStorages) {
        SCOPED_TRACE(s.name);
        const std::string over = writeStored(dir, std::string("over_") + s.name, s.greyOnly ? greyMask2 : mask2, s);
        BgTexture* t = BgTextureRegistry::getTexture(BgTextureKey(image.c_str(), over.c_str()), 0);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->components, 4);
        BgTextureRegistry::createGLTexture(t);
        const std::vector<unsigned char> got = texels(GL_TEXTURE_2D, GL_TEXTURE_2D, GLuint(t->glName), 4, 2);
        const int alpha[] = {128, 64, 200, 54};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                EXPECT_NEAR(got[std::size_t((y * 4 + x) * 4 + 3)], alpha[x], s.tolerance()) << x << "," << y;
                EXPECT_EQ(got[std::size_t((y * 4 + x) * 4)], 255);
            }
        EXPECT_FALSE(BtGlobalMessages.hasMessages());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// An alpha-override image whose file records an orientation is turned before it is resized
// to its texture: saved turned a quarter (a TIFF's tag, a photograph's Exif segment) or bottom
// row first, it masks the texture as the same mask saved plainly does.
TEST_F(TextureStorageTest, AnOverrideIsTurnedBeforeItIsResized) {
    const std::string image = dir.file("colour.ppm");
    std::string ppm = "P6\n7 5\n255\n";
    for (int i = 0; i < 35; ++i) ppm += "\xff\x80\x40";
    ASSERT_TRUE(testimg::writeFile(image, ppm));
    // A 3 x 2 mask, every level distinct, stored in other sizes than the texture's.
    stored::Picture mask;
    mask.width = 3;
    mask.height = 2;
    mask.channels = 1;
    mask.px = {0, 60, 120, 180, 240, 255};
    ASSERT_TRUE(testimg::writeFile(dir.file("plain.pgm"), "P5\n3 2\n255\n" + std::string(mask.px.begin(), mask.px.end())));
    auto alphaOf = [&](const std::string& override) {
        BgTexture* t = BgTextureRegistry::getTexture(BgTextureKey(image.c_str(), override.c_str()), 0);
        std::vector<unsigned char> alpha;
        EXPECT_NE(t, nullptr);
        if (!t) return alpha;
        EXPECT_EQ(t->width, 7);
        EXPECT_EQ(t->height, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) alpha.push_back(static_cast<unsigned char>(BgImageFile::alphaAt(t->pixels, 7, 5, 4, x, y)));
        return alpha;
    };
    const std::vector<unsigned char> plain = alphaOf(dir.file("plain.pgm"));
    ASSERT_EQ(plain.size(), 35u);
    EXPECT_GT(plain[0], 120);  // the bottom-left texel: the mask's bottom-left level, 180
    EXPECT_LT(plain[28], 60);  // the top-left texel: the mask's top-left level, 0
    const std::pair<const char*, std::string> turned[] = {
        {"o6.tif", stored::tiff(mask, 6)},
        {"o8.tif", stored::tiff(mask, 8, true)},
        {"o4.tif", stored::tiff(mask, 4)},
        {"bottom_left.tga", stored::tga(mask, 0)},
        {"exif5.jpg", stored::jpeg(mask, 5)},
    };
    for (const auto& [name, bytes] : turned) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(testimg::writeFile(dir.file(name), bytes));
        EXPECT_TRUE(samplesNear(alphaOf(dir.file(name)), plain, std::string(name).find(".jpg") != std::string::npos ? 2 : 0));
    }
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

TEST_F(TextureStorageTest, SphereCubeAndFramesHoldTheSameTexelsFromEveryStorage) {
    ASSERT_TRUE(BgGLExtensions::isSupported(BgGLExtensions::CubeMapping));
    // A 4 x 4 grey picture (so that every storage holds it), rows distinct.
    StoredPicture picture = {4, 4, {}};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) picture.rgb.push_back(static_cast<unsigned char>(i * 15 + 7));
    std::vector<unsigned char> bottomUp, topDown;  // RGBA texels as GL should hold them
    for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const unsigned char v = picture.rgb[std::size_t(((pass ? y : 3 - y) * 4 + x) * 3)];
                auto& out = pass ? topDown : bottomUp;
                out.insert(out.end(), {v, v, v, 255});
            }

    // Cube faces of six different storages, and of six turned ones; frames of every storage.
    const char* const faceSuffixes[] = {"_r.png", "_l.png", "_u.png", "_d.png", "_f.png", "_b.png"};
    const struct Cube {
        const char* base;
        Storage faces[6];
    } cubes[] = {{"sky", {Storage::PngRgb16, Storage::Pgm16, Storage::PngPalette, Storage::Ppm8, Storage::PngRgba8,
                          Storage::PngGrey8}},
                 {"rock", {Storage::TiffBottomUp, Storage::TiffTransposed, Storage::TiffQuarterTurnBigEndian,
                           Storage::JpegExifHalfTurn, Storage::JpegExifQuarterTurnProgressive,
                           Storage::TiffThreeQuarterTurn}}};
    for (const Cube& c : cubes) {
        SCOPED_TRACE(c.base);
        int tolerance[6] = {};
        for (int f = 0; f < 6; ++f)
            for (const StorageInfo& s : kStorages)
                if (s.storage == c.faces[f]) {
                    writeStored(dir, c.base + std::string(faceSuffixes[f]), picture, s);
                    tolerance[f] = s.tolerance();
                }
        // Every face is named .png, whatever it holds: the reader goes by the content.
        BgTexture* cube = BgTextureRegistry::getTexture(BgTextureKey(dir.file(c.base + std::string(".png")).c_str()), 2);
        ASSERT_NE(cube, nullptr) << (BtGlobalMessages.head() ? BtGlobalMessages.head()->text().c_str() : "");
        BgTextureRegistry::createGLTexture(cube);
        for (int f = 0; f < 6; ++f)
            EXPECT_TRUE(samplesNear(
                texels(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(f), GLuint(cube->glName), 4, 4),
                topDown, tolerance[f]))
                << faceSuffixes[f];
    }

    // Frames of one sequence share its name's ending: the TGA ones make a sequence of their own.
    std::map<std::string, std::vector<const StorageInfo*>> frames;
    for (const StorageInfo& s : kStorages) {
        SCOPED_TRACE(s.name);
        const std::string sphereFile = writeStored(dir, std::string("sphere_") + s.name, picture, s);
        BgTexture* sphere = BgTextureRegistry::getTexture(BgTextureKey(sphereFile.c_str()), 1);
        ASSERT_NE(sphere, nullptr);
        BgTextureRegistry::createGLTexture(sphere);
        EXPECT_TRUE(samplesNear(texels(GL_TEXTURE_2D, GL_TEXTURE_2D, GLuint(sphere->glName), 4, 4), bottomUp,
                                s.tolerance()));
        std::vector<const StorageInfo*>& sequence = frames[s.extension()];
        sequence.push_back(&s);
        writeStored(dir, "walk" + std::to_string(sequence.size()) + s.extension(), picture, s);
    }
    for (const auto& [extension, storages] : frames) {
        BgTexture* walk = BgTextureRegistry::getTexture(BgTextureKey(dir.file("walk%N" + extension).c_str()), 0);
        ASSERT_NE(walk, nullptr) << (BtGlobalMessages.head() ? BtGlobalMessages.head()->text().c_str() : "");
        ASSERT_EQ(std::size_t(walk->frames.count), storages.size());
        BgTextureRegistry::createGLTexture(walk);
        for (int i = 0; i < walk->frames.count; ++i)
            EXPECT_TRUE(samplesNear(texels(GL_TEXTURE_2D, GL_TEXTURE_2D, GLuint(walk->frames.data[i]->glName), 4, 4),
                                    bottomUp, storages[std::size_t(i)]->tolerance()))
                << storages[std::size_t(i)]->name;
    }
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
