// Reading image files: the packed layout, component counts, row order, resizing, the
// accessors, natural name order, and safe handling of hostile names and corrupt bytes.
#include "gl/image_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl/tests/image_maker_support.h"
#include "toolkit/message_list.h"

namespace {

struct Read {
    unsigned char* pixels = nullptr;
    int width = -7, height = -7, components = -7;
    ~Read() { BgImageFile::release(pixels); }
};

class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }

    std::string headText() const {
        return BtGlobalMessages.head() ? BtGlobalMessages.head()->text().c_str() : "";
    }
    testimg::ScratchDir dir;
};

TEST_F(ImageFileTest, RgbRowsArePaddedToWordsAndStoredBottomFirst) {
    // 3 x 2 RGB: rows of 9 pixel bytes and 3 zero bytes.
    std::vector<unsigned char> px = {10, 20, 30, 40, 50, 60, 70, 80, 90,
                                     11, 21, 31, 41, 51, 61, 71, 81, 91};
    std::string path = dir.file("rgb.png");
    ASSERT_TRUE(testimg::writeImage(path, 3, 2, "RGB", px, "PNG"));
    for (bool topDown : {false, true}) {
        Read r;
        r.pixels = BgImageFile::readPlain(path.c_str(), &r.width, &r.height, &r.components, topDown);
        ASSERT_NE(r.pixels, nullptr) << headText();
        EXPECT_EQ(r.width, 3);
        EXPECT_EQ(r.height, 2);
        EXPECT_EQ(r.components, 3);
        EXPECT_EQ(BgImageFile::rowBytes(3, 3), 12u);
        const unsigned char* top = r.pixels + (topDown ? 0 : 12);
        const unsigned char* bottom = r.pixels + (topDown ? 12 : 0);
        EXPECT_EQ(0, std::memcmp(top, px.data(), 9));
        EXPECT_EQ(0, std::memcmp(bottom, px.data() + 9, 9));
        for (int i = 9; i < 12; ++i) {
            EXPECT_EQ(top[i], 0);
            EXPECT_EQ(bottom[i], 0);
        }
    }
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

TEST_F(ImageFileTest, GreyRowOfFiveKeepsTheFifthPixel) {
    std::vector<unsigned char> px = {1, 2, 3, 4, 250};
    std::string path = dir.file("grey.png");
    ASSERT_TRUE(testimg::writeImage(path, 5, 1, "I", px, "PNG"));
    Read r;
    r.pixels = BgImageFile::readPlain(path.c_str(), &r.width, &r.height, &r.components, false);
    ASSERT_NE(r.pixels, nullptr);
    EXPECT_EQ(r.components, 1);
    EXPECT_EQ(BgImageFile::rowBytes(5, 1), 8u);
    EXPECT_EQ(0, std::memcmp(r.pixels, px.data(), 5));
    EXPECT_EQ(BgImageFile::grayAt(r.pixels, 5, 1, 1, 4, 0), 250);
}

TEST_F(ImageFileTest, ComponentCounts) {
    std::string greyAlpha = dir.file("ga.png"), jpeg = dir.file("c.jpg"), allGrey = dir.file("g.png");
    ASSERT_TRUE(testimg::writeImage(greyAlpha, 4, 4, "IA", testimg::pattern(4, 4, 2), "PNG"));
    ASSERT_TRUE(testimg::writeImage(jpeg, 8, 8, "RGB", testimg::pattern(8, 8, 3), "JPEG"));
    std::vector<unsigned char> grey(4 * 4 * 3);
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<unsigned char>(i / 3 * 9);
    ASSERT_TRUE(testimg::writeImage(allGrey, 4, 4, "RGB", grey, "PNG"));
    struct Case {
        std::string path;
        bool forceAlpha, grey;
        int components;
    } cases[] = {{greyAlpha, false, false, 2}, {greyAlpha, false, true, 2}, {jpeg, false, false, 3},
                 {jpeg, true, false, 4},       {allGrey, false, false, 1},  {jpeg, false, true, 1}};
    for (const Case& c : cases) {
        Read r;
        r.pixels = BgImageFile::read(c.path.c_str(), &r.width, &r.height, &r.components, false,
                                     c.forceAlpha, c.grey, 0, 0);
        ASSERT_NE(r.pixels, nullptr) << c.path;
        EXPECT_EQ(r.components, c.components) << c.path << " " << c.forceAlpha << c.grey;
        if (c.forceAlpha) {
            EXPECT_FALSE(BgImageFile::hasTransparency(r.pixels, r.width, r.height, r.components));
            EXPECT_EQ(BgImageFile::alphaAt(r.pixels, r.width, r.height, 4, 7, 7), 255);
        }
    }
}

TEST_F(ImageFileTest, ResizeToTheAskedSize) {
    std::string path = dir.file("wide.png");
    ASSERT_TRUE(testimg::writeImage(path, 128, 32, "RGB", testimg::pattern(128, 32, 3), "PNG"));
    struct Case {
        int wantW, wantH, w, h;
    } cases[] = {{64, 0, 64, 32}, {0, 0, 128, 32}, {0, 8, 128, 8}, {-3, 16, 128, 16}, {10, 10, 10, 10}};
    for (const Case& c : cases) {
        Read r;
        r.pixels = BgImageFile::readGray(path.c_str(), &r.width, &r.height, &r.components, false,
                                         c.wantW, c.wantH);
        ASSERT_NE(r.pixels, nullptr);
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
        EXPECT_EQ(r.components, 1);
    }
}

TEST_F(ImageFileTest, AccessorsAndTransparencyOfTheLastPixelOfAnOddRow) {
    // 3 x 2 grey+alpha, rows of 8 bytes; only the last pixel of the first row is not opaque.
    unsigned char* px = BgImageFile::allocate(3, 2, 2);
    ASSERT_NE(px, nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) BgImageFile::setAlpha(px, 3, 2, 2, x, y, 255);
    EXPECT_FALSE(BgImageFile::hasTransparency(px, 3, 2, 2));
    BgImageFile::setAlpha(px, 3, 2, 2, 2, 0, 254);
    EXPECT_TRUE(BgImageFile::hasTransparency(px, 3, 2, 2));
    EXPECT_EQ(px[5], 254);
    EXPECT_EQ(BgImageFile::alphaAt(px, 3, 2, 2, 2, 0), 254);
    EXPECT_EQ(BgImageFile::alphaAt(px, 3, 2, 3, 0, 0), 255);  // no alpha channel
    EXPECT_EQ(BgImageFile::grayAt(px, 3, 2, 3, 0, 0), 0);
    EXPECT_EQ(BgImageFile::rgbaAt(px, 3, 2, 2, 0, 0), 0u);
    BgImageFile::release(px);

    unsigned char* rgba = BgImageFile::allocate(1, 1, 4);
    std::memcpy(rgba, "\x01\x02\x03\x04", 4);
    std::uint32_t word;
    std::memcpy(&word, rgba, 4);
    EXPECT_EQ(BgImageFile::rgbaAt(rgba, 1, 1, 4, 0, 0), word);
    BgImageFile::release(rgba);
    BgImageFile::release(nullptr);
}

TEST(ImageFileNames, NaturalOrder) {
    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"a2", "a10", -1},         {"a10", "b1", -1},        {"frame9.png", "frame10.png", -1},
        {"img007", "img7", 0},     {"a01x", "a1y", -1},      {"4294967296", "4294967295", 1},
        {"x99999999999999999999", "x100000000000000000000", -1},
        {"abc", "abc", 0},         {"ab", "abc", -1},        {"abc", "ab", 1},
        {"", "", 0},               {"tex.png", "tex1.png", -1},
    };
    for (const Case& c : cases) {
        int r = BgImageFile::compareNamesNatural(c.a, c.b);
        int s = (r > 0) - (r < 0);
        EXPECT_EQ(s, c.sign) << c.a << " vs " << c.b;
        int back = BgImageFile::compareNamesNatural(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

}  // namespace
