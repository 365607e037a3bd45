// The formats textures are read from: each gives the picture it shows (a layered PSD its
// merged picture, a multi-size icon its largest); a format the image library knows but
// textures are not read from is named as such; bytes of no known format cannot be opened.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl/image_file.h"
#include "gl/tests/image_maker_support.h"
#include "gl/tests/stored_image_support.h"
#include "toolkit/message_list.h"

namespace {

class ImageFormatsTest : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
    static std::string headText() { return BtGlobalMessages.head() ? BtGlobalMessages.head()->text().c_str() : ""; }

    // Reads the file top row first, with alpha, and checks it is `p` (within `tolerance`).
    void expectPicture(const std::string& path, const stored::Picture& p, int tolerance = 0) {
        BtGlobalMessages.clear();
        int w = 0, h = 0, c = 0;
        unsigned char* px = BgImageFile::readWithAlpha(path.c_str(), &w, &h, &c, true);
        ASSERT_NE(px, nullptr) << headText();
        EXPECT_EQ(w, p.width);
        EXPECT_EQ(h, p.height);
        ASSERT_EQ(c, 4);
        for (int y = 0; y < std::min(h, p.height); ++y)
            for (int x = 0; x < std::min(w, p.width); ++x)
                for (int k = 0; k < 4; ++k) {
                    const int want = k < 3 ? p.at(x, y)[p.channels == 1 ? 0 : k] : p.channels == 4 ? p.at(x, y)[3] : 255;
                    EXPECT_NEAR(px[BgImageFile::rowBytes(w, 4) * std::size_t(y) + std::size_t(x * 4 + k)], want, tolerance)
                        << x << "," << y << " channel " << k;
                }
        EXPECT_FALSE(BtGlobalMessages.hasMessages());
        BgImageFile::release(px);
    }
    testimg::ScratchDir dir;
};

// A picture of distinct colours in every format and every way of storing it that the
// fixtures know; with an alpha channel where the format keeps one.
TEST_F(ImageFormatsTest, EveryFormatGivesThePictureItShows) {
    for (int channels : {3, 4}) {
        const stored::Picture picture = stored::patternPicture(13, 7, channels);
        for (const stored::FormatFile& f : stored::everyReadFormat(picture)) {
            // A flat PSD's fourth channel is a saved selection, not transparency.
            const bool keepsAlpha = f.label != "psd" && f.label.rfind("jpeg", 0) != 0 && f.label.rfind("pcx", 0) != 0 &&
                                    f.label.rfind("xpm", 0) != 0 && f.label.rfind("ppm", 0) != 0 &&
                                    f.label.rfind("gif", 0) != 0 && f.label.rfind("bmp", 0) != 0;
            if (channels == 4 && !keepsAlpha) continue;
            SCOPED_TRACE(f.label + (channels == 4 ? " with alpha" : ""));
            ASSERT_TRUE(testimg::writeFile(dir.file(f.fileName), f.bytes));
            const bool blended = channels == 4 && f.label.rfind("psd", 0) == 0;
            expectPicture(dir.file(f.fileName), picture, f.label.rfind("jpeg", 0) == 0 || blended ? 1 : 0);
        }
    }
}

// A layered PSD is read as its merged picture, whatever its layers hold; one saved without a
// merged picture (its version resource says so, the merged data left blank) cannot be shown
// as its painter sees it, and is refused by name rather than read blank or re-composed.
TEST_F(ImageFormatsTest, ALayeredPsdGivesItsMergedPicture) {
    const stored::Picture merged = stored::patternPicture(6, 5, 3);
    stored::Picture layer = merged;
    for (unsigned char& v : layer.px) v = static_cast<unsigned char>(255 - v);
    const std::string path = dir.file("paint.psd");
    for (bool runLength : {false, true}) {
        SCOPED_TRACE(runLength ? "run-length" : "raw");
        ASSERT_TRUE(testimg::writeFile(path, stored::psd(merged, runLength, &layer)));
        expectPicture(path, merged);
        ASSERT_TRUE(testimg::writeFile(path, stored::psd(merged, runLength, &layer, false)));
        BtGlobalMessages.clear();
        int w = -7, h = -7, c = -7;
        EXPECT_EQ(BgImageFile::readPlain(path.c_str(), &w, &h, &c, false), nullptr);
        EXPECT_EQ(headText(), "Unable to open \"" + path + "\".");
        EXPECT_EQ(w, -7);
    }
}

// An icon holds one picture per size; the largest is read, wherever it stands in the file.
TEST_F(ImageFormatsTest, AMultiSizeIconGivesItsLargestPicture) {
    const stored::Picture small = stored::patternPicture(16, 16, 4), large = stored::patternPicture(48, 32, 4),
                          middle = stored::patternPicture(32, 32, 4);
    const std::vector<std::vector<stored::Picture>> orders = {
        {small, middle, large}, {large, small, middle}, {middle, large, small}};
    for (const auto& order : orders) {
        ASSERT_TRUE(testimg::writeFile(dir.file("app.ico"), stored::ico(order)));
        expectPicture(dir.file("app.ico"), large);
    }
}

// Colours stored as CIE L*a*b* (a TIFF's photometric interpretation 8, as colour-managed
// programs save them) read as the colours they are, not their L, a and b numbers.
TEST_F(ImageFormatsTest, ATiffInLabGivesTheColoursItShows) {
    struct Colour {
        unsigned char L, a, b;  // L * 255 / 100, a and b as signed bytes
        int red, green, blue;
    } colours[] = {{255, 0, 0, 255, 255, 255}, {0, 0, 0, 0, 0, 0},        {137, 0, 0, 128, 128, 128},
                   {127, 47, 36, 200, 80, 60},  {150, 211, 28, 60, 160, 90}, {108, 28, 196, 70, 90, 200}};
    stored::Picture lab;
    lab.width = 6;
    lab.height = 1;
    lab.channels = 3;
    for (const Colour& c : colours) lab.px.insert(lab.px.end(), {c.L, c.a, c.b});
    const std::string path = dir.file("managed.tif");
    ASSERT_TRUE(testimg::writeFile(path, stored::tiff(lab, 1, false, 8)));
    int w = 0, h = 0, comps = 0;
    unsigned char* px = BgImageFile::readPlain(path.c_str(), &w, &h, &comps, true);
    ASSERT_NE(px, nullptr) << headText();
    ASSERT_EQ(w, 6);
    ASSERT_EQ(comps, 3);
    for (int x = 0; x < 6; ++x) {
        SCOPED_TRACE(x);
        // Within the rounding of 8-bit L*a*b*.
        EXPECT_NEAR(px[x * 3], colours[x].red, 6);
        EXPECT_NEAR(px[x * 3 + 1], colours[x].green, 6);
        EXPECT_NEAR(px[x * 3 + 2], colours[x].blue, 6);
    }
    BgImageFile::release(px);
}

// An Exif orientation outside 1 to 8 (a damaged or careless writer's) records no turn: the
// photograph reads as stored. (The TIFF decoder refuses such a tag, and the file with it.)
TEST_F(ImageFormatsTest, AnOrientationOutsideTheEightTurnsNothing) {
    const stored::Picture picture = stored::patternPicture(9, 5, 3);
    for (int orientation : {9, 107, 65535}) {
        SCOPED_TRACE(orientation);
        ASSERT_TRUE(testimg::writeFile(dir.file("odd.jpg"), stored::jpeg(picture, orientation)));
        expectPicture(dir.file("odd.jpg"), picture, 1);
    }
}

// A GIF whose first frame covers part of its logical screen shows the screen: the frame in
// its place, transparent around it.
TEST_F(ImageFormatsTest, AGifFrameSmallerThanItsScreenShowsInItsPlace) {
    const stored::Picture frame = stored::patternPicture(10, 6, 3);
    const std::string bytes = stored::encodedByImageLibrary(frame, "GIF", {{"page", "20x12+5+3"}});
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(bytes.substr(6, 4), std::string("\x14\0\x0c\0", 4));  // the screen, 20 x 12
    const std::string path = dir.file("offset.gif");
    ASSERT_TRUE(testimg::writeFile(path, bytes));
    int w = 0, h = 0, comps = 0;
    unsigned char* px = BgImageFile::readWithAlpha(path.c_str(), &w, &h, &comps, true);
    ASSERT_NE(px, nullptr) << headText();
    ASSERT_EQ(w, 20);
    ASSERT_EQ(h, 12);
    ASSERT_EQ(comps, 4);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            const unsigned char* q = px + BgImageFile::rowBytes(20, 4) * std::size_t(y) + std::size_t(x) * 4;
            const bool inFrame = x >= 5 && x < 15 && y >= 3 && y < 9;
            EXPECT_EQ(q[3], inFrame ? 255 : 0) << x << "," << y;
            if (inFrame) {
                for (int k = 0; k < 3; ++k) EXPECT_EQ(q[k], frame.at(x - 5, y - 3)[k]) << x << "," << y;
            }
        }
    BgImageFile::release(px);
}

// Formats the image library reads but textures are not read from: linear-light pictures
// (which would read darker than they show), a painter's layered work format without a
// merged picture, drawings and documents whose coders run programs or read other files, the
// library's own format. Each is named with its format; bytes of no known format, or a
// format's signature over nothing decodable, keep "Unable to open".
TEST_F(ImageFormatsTest, FormatsTexturesAreNotReadFromAreNamed) {
    const stored::Picture picture = stored::patternPicture(4, 3, 3);
    struct Case {
        const char* name;
        std::string bytes;
        const char* format;  // null: "Unable to open"
    } cases[] = {
        {"sky.hdr", stored::encodedByImageLibrary(picture, "HDR"), "HDR"},
        {"sky.exr", stored::encodedByImageLibrary(picture, "EXR"), "EXR"},
        {"paint.xcf", std::string("gimp xcf v011\0\0\0\0\4\0\0\0\3\0\0\0\0", 26), "XCF"},
        {"logo.svg", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"3\"/>\n",
         "SVG"},
        {"sheet.ps", "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 4 3\nshowpage\n", "PS"},
        {"sheet.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", "PDF"},
        {"own.miff", stored::encodedByImageLibrary(picture, "MIFF"), "MIFF"},
        {"notes.png", "not a picture at all\n", nullptr},
        {"half.png", std::string("\x89PNG\r\n\x1a\n", 8), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(testimg::writeFile(path, c.bytes));
        BtGlobalMessages.clear();
        int w = -7, h = -7, comps = -7;
        EXPECT_EQ(BgImageFile::readPlain(path.c_str(), &w, &h, &comps, false), nullptr);
        EXPECT_EQ(headText(), c.format ? "\"" + path + "\" is a " + c.format +
                                             " file, not an image format textures are read from."
                                       : "Unable to open \"" + path + "\".");
        EXPECT_EQ(BtGlobalMessages.head() ? BtGlobalMessages.head()->older() : nullptr, nullptr);
        EXPECT_EQ(w, -7);
    }
}

}  // namespace
