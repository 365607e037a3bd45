// Reading image files: the packed layout, component counts, row order, resizing, the
// accessors, natural name order, and safe handling of hostile names and corrupt bytes.
#include "gl/image_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <magick/MagickCore.h>

#include "gl/tests/image_maker_support.h"
#include "toolkit/message_list.h"

namespace {

// Holds one read's results: the size fields start at -7 so a failed read can be checked to have
// left them untouched, and the destructor releases whatever pointer was stored, including null
// after a failure.
struct Read {
    unsigned char* pixels = nullptr;
    int width = -7, height = -7, components = -7;
    ~Read() { BgImageFile::release(pixels); }
    // Stores the reader's pointer in pixels and also returns it, so a test can compare the call's
    // result directly.
    unsigned char* plain(const std::string& path, bool topDown) {
        return pixels = BgImageFile::readPlain(path.c_str(), &width, &height, &components, topDown);
    }
};

// Each test starts and ends with an empty global message list, so head() only ever holds a message
// produced by that test's own reads.
class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }

    // Returns an empty string when no message is queued, so comparisons against an expected
    // message fail plainly instead of dereferencing null.
    std::string headText() const { return BtGlobalMessages.head() ? BtGlobalMessages.head()->text().c_str() : ""; }
    testimg::ScratchDir dir;
};

// 3 RGB pixels make 9 bytes a row, rounded up to the next multiple of 4 for 12; with topDown false
// the file's first row lands at offset 12, with true at offset 0.
TEST_F(ImageFileTest, RgbRowsArePaddedToWordsAndStoredBottomFirst) {
    // 3 x 2 RGB: rows of 9 pixel bytes and 3 zero bytes.
    std::vector<unsigned char> px = {10, 20, 30, 40, 50, 60, 70, 80, 90, 11, 21, 31, 41, 51, 61, 71, 81, 91};
    std::string path = dir.file("rgb.png");
    ASSERT_TRUE(testimg::writeImage(path, 3, 2, "RGB", px, "PNG"));
    for (bool topDown : {false, true}) {
        Read r;
        r.plain(path, topDown);
        ASSERT_NE(r.pixels, nullptr) << headText();
        EXPECT_EQ(r.width, 3);
        EXPECT_EQ(r.height, 2);
        EXPECT_EQ(r.components, 3);
        // rowBytes(width 3, components 3) gives 9 rounded up to 12, the stride used for the
        // offsets below.
        EXPECT_EQ(BgImageFile::rowBytes(3, 3), 12u);
        // The file's top row is the second stored row unless topDown was asked for.
        const unsigned char* top = r.pixels + (topDown ? 0 : 12);
        const unsigned char* bottom = r.pixels + (topDown ? 12 : 0);
        EXPECT_EQ(0, std::memcmp(top, px.data(), 9));
        EXPECT_EQ(0, std::memcmp(bottom, px.data() + 9, 9));
        // Bytes 9 to 11 of each row are padding and must read as zero.
        for (int i = 9; i < 12; ++i) {
            EXPECT_EQ(top[i], 0);
            EXPECT_EQ(bottom[i], 0);
        }
    }
    // A successful read must queue no message at all.
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// Five one-byte pixels pad to an 8-byte row; the test checks that the fifth byte, at x 4, is still
// the file's 250 and not lost to the padding.
TEST_F(ImageFileTest, GreyRowOfFiveKeepsTheFifthPixel) {
    std::vector<unsigned char> px = {1, 2, 3, 4, 250};
    std::string path = dir.file("grey.png");
    ASSERT_TRUE(testimg::writeImage(path, 5, 1, "I", px, "PNG"));
    Read r;
    r.plain(path, false);
    ASSERT_NE(r.pixels, nullptr);
    EXPECT_EQ(r.components, 1);
    EXPECT_EQ(BgImageFile::rowBytes(5, 1), 8u);
    EXPECT_EQ(0, std::memcmp(r.pixels, px.data(), 5));
    // The accessor arguments are pixels, width, height, components, x, y.
    EXPECT_EQ(BgImageFile::grayAt(r.pixels, 5, 1, 1, 4, 0), 250);
}

// Expected component counts: grey with alpha stays 2 with or without the grey flag, the JPEG gives
// 3, 4 when alpha is forced, and 1 when read as grey; an RGB file whose channels are all equal
// gives 1.
TEST_F(ImageFileTest, ComponentCounts) {
    std::string greyAlpha = dir.file("ga.png"), jpeg = dir.file("c.jpg"), allGrey = dir.file("g.png");
    ASSERT_TRUE(testimg::writeImage(greyAlpha, 4, 4, "IA", testimg::pattern(4, 4, 2), "PNG"));
    ASSERT_TRUE(testimg::writeImage(jpeg, 8, 8, "RGB", testimg::pattern(8, 8, 3), "JPEG"));
    std::vector<unsigned char> grey(4 * 4 * 3);
    // i / 3 is the pixel index, so all three bytes of a pixel are equal: 0, 9, 18 up to 135 for
    // the sixteenth.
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
        r.pixels =
            BgImageFile::read(c.path.c_str(), &r.width, &r.height, &r.components, false, c.forceAlpha, c.grey, 0, 0);
        ASSERT_NE(r.pixels, nullptr) << c.path;
        EXPECT_EQ(r.components, c.components) << c.path << " " << c.forceAlpha << c.grey;
        // A forced alpha channel is filled opaque: no transparency anywhere and 255 at (7, 7), the
        // last pixel of the 8 x 8 JPEG.
        if (c.forceAlpha) {
            EXPECT_FALSE(BgImageFile::hasTransparency(r.pixels, r.width, r.height, r.components));
            EXPECT_EQ(BgImageFile::alphaAt(r.pixels, r.width, r.height, 4, 7, 7), 255);
        }
    }
}

// Read as grey, every image gives one grey component, two with an alpha channel. A grey
// pixel keeps its level whatever the file stores (128 reads 128 from a colour file as from a
// grey one); a colour pixel gives the Rec. 709 luma of its stored values: (200, 100, 50)
// gives 118.
TEST_F(ImageFileTest, ReadAsGreyGivesGreyComponents) {
    // 2 x 1: a grey pixel (128) and a colour pixel (200, 100, 50), alpha 255 and 60.
    struct Case {
        // map is the channel layout handed to writeImage, px the bytes in that layout, and first
        // and second the grey levels expected at x 0 and x 1.
        const char* map;
        std::vector<unsigned char> px;
        int components;
        int first, second;
    } cases[] = {
        {"RGB", {128, 128, 128, 200, 100, 50}, 1, 128, 118},
        {"RGBA", {128, 128, 128, 255, 200, 100, 50, 60}, 2, 128, 118},
        {"I", {128, 90}, 1, 128, 90},
        {"IA", {128, 255, 90, 60}, 2, 128, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        std::string path = dir.file(std::string("g_") + c.map + ".png");
        ASSERT_TRUE(testimg::writeImage(path, 2, 1, c.map, c.px, "PNG"));
        Read r;
        // readGray's trailing arguments are topDown and the asked width and height, 0 meaning the
        // file's own size.
        r.pixels = BgImageFile::readGray(path.c_str(), &r.width, &r.height, &r.components, false, 0, 0);
        ASSERT_NE(r.pixels, nullptr) << headText();
        EXPECT_EQ(r.components, c.components);
        EXPECT_EQ(BgImageFile::grayAt(r.pixels, 2, 1, r.components, 0, 0), c.first);
        EXPECT_EQ(BgImageFile::grayAt(r.pixels, 2, 1, r.components, 1, 0), c.second);
        if (c.components == 2) {
            EXPECT_EQ(BgImageFile::alphaAt(r.pixels, 2, 1, 2, 0, 0), 255);
            EXPECT_EQ(BgImageFile::alphaAt(r.pixels, 2, 1, 2, 1, 0), 60);
        }
        EXPECT_FALSE(BtGlobalMessages.hasMessages());
    }
}

// A side of 0 or below keeps the file's side, and the other side is not scaled to match: 64 x 0
// gives 64 x 32, -3 x 16 gives 128 x 16, and 10 x 10 squashes 128 x 32 to 10 x 10.
TEST_F(ImageFileTest, ResizeToTheAskedSize) {
    std::string path = dir.file("wide.png");
    ASSERT_TRUE(testimg::writeImage(path, 128, 32, "RGB", testimg::pattern(128, 32, 3), "PNG"));
    struct Case {
        int wantW, wantH, w, h;
    } cases[] = {{64, 0, 64, 32}, {0, 0, 128, 32}, {0, 8, 128, 8}, {-3, 16, 128, 16}, {10, 10, 10, 10}};
    for (const Case& c : cases) {
        Read r;
        r.pixels = BgImageFile::readGray(path.c_str(), &r.width, &r.height, &r.components, false, c.wantW, c.wantH);
        ASSERT_NE(r.pixels, nullptr);
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
        EXPECT_EQ(r.components, 1);  // colour in the file, grey once read as grey
    }
}

// Grey with alpha puts pixel x's alpha at byte 2x+1, so pixel (2, 0) has its alpha at px[5], the
// byte checked after setAlpha.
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

    // rgbaAt gives the four stored bytes as one word; the expected word is built by memcpy from
    // the same bytes, so the check holds on either byte order.
    unsigned char* rgba = BgImageFile::allocate(1, 1, 4);
    std::memcpy(rgba, "\x01\x02\x03\x04", 4);
    std::uint32_t word;
    std::memcpy(&word, rgba, 4);
    EXPECT_EQ(BgImageFile::rgbaAt(rgba, 1, 1, 4, 0, 0), word);
    BgImageFile::release(rgba);
    // release accepts null, which Read's destructor needs after a failed read.
    BgImageFile::release(nullptr);
}

// Digit runs compare by value: a2 sorts before a10, img007 equals img7, and in a01x against a1y
// the equal numbers pass the decision to x and y. The cases cross 2^32 and go past 64 bits (twenty
// nines against a 1 and twenty zeros), so the expected order has to hold beyond any machine
// integer.
TEST(ImageFileNames, NaturalOrder) {
    struct Case {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"a2", "a10", -1},
        {"a10", "b1", -1},
        {"frame9.png", "frame10.png", -1},
        {"img007", "img7", 0},
        {"a01x", "a1y", -1},
        {"4294967296", "4294967295", 1},
        {"x99999999999999999999", "x100000000000000000000", -1},
        {"abc", "abc", 0},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"", "", 0},
        {"tex.png", "tex1.png", -1},
    };
    for (const Case& c : cases) {
        int r = BgImageFile::compareNamesNatural(c.a, c.b);
        // Only the sign of the result is specified, so it is reduced to -1, 0 or 1.
        int s = (r > 0) - (r < 0);
        EXPECT_EQ(s, c.sign) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, and two equal names must give 0 both ways.
        int back = BgImageFile::compareNamesNatural(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

}  // namespace

namespace {

// CRC-32 as PNG chunks use it: start at all ones, the reflected polynomial 0xedb88320 and a final
// inversion. 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the
// polynomial is XORed in only for odd values without a branch.
std::uint32_t crc32(const unsigned char* p, std::size_t n) {
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Writes v most significant byte first at offset at, the byte order of PNG header fields.
void putBig32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

// A PNG whose header claims the given size (with a valid checksum) over tiny image data.
std::string pngClaiming(const std::string& png, std::uint32_t w, std::uint32_t h) {
    // In a PNG the 8-byte signature is followed by the IHDR length at 8, its type at 12 and width
    // and height at 16 and 20.
    std::string s = png;
    putBig32(s, 16, w);
    putBig32(s, 20, h);
    // The checksum covers the 4 type bytes and 13 data bytes, 17 from offset 12, and sits right
    // after them at 29; without it the file would fail as corrupt and not as too large.
    putBig32(s, 29, crc32(reinterpret_cast<const unsigned char*>(s.data()) + 12, 17));
    return s;
}

// The limits the reader states: 16384 a side and 8192 x 8192 in area, or the lower ones of
// the image library's installed policy (the library is started by a first read).
unsigned long long readSideLimit() {
    // A 1 x 1 binary PGM, 12 bytes with one pixel byte, is read from memory under the name "start"
    // only to start the image library, so its resource limits are set before they are queried; the
    // read's result and messages are discarded.
    int w, h, c;
    BgImageFile::release(BgImageFile::readBytes(reinterpret_cast<const unsigned char*>("P5 1 1 255 x"), 12, "start",
                                                &w, &h, &c, false, false, false, 0, 0));
    BtGlobalMessages.clear();
    // The side limit is the smaller of 16384 and the library's width and height limits.
    return std::min<unsigned long long>(
        16384, std::min(GetMagickResourceLimit(WidthResource), GetMagickResourceLimit(HeightResource)));
}
// Called first only to start the library; the area limit is the smaller of 8192 x 8192 and the
// library's area limit, stated as the side of a square of that area.
unsigned long long readAreaSideLimit() {
    readSideLimit();
    const unsigned long long area = std::min<unsigned long long>(8192ull * 8192, GetMagickResourceLimit(AreaResource));
    // The +0.5 keeps a square root that lands just below a whole number from being truncated one
    // lower: 67108864 gives 8192.
    return (unsigned long long)std::sqrt(double(area) + 0.5);
}

// A directory that cannot be read sets ec and counts as not empty.
bool dirIsEmpty(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_empty(path, ec) && !ec;
}

// Reads the bytes as a file with all flag combinations; each read must either succeed with a
// sane image or fail with the reader's own messages.
void expectLoadsOrFails(const std::string& path, const std::string& what) {
    // The three low bits of flags give all eight combinations of topDown, forceAlpha and grey, in
    // read's argument order.
    for (int flags = 0; flags < 8; ++flags) {
        BtGlobalMessages.clear();
        Read r;
        r.pixels =
            BgImageFile::read(path.c_str(), &r.width, &r.height, &r.components, flags & 1, flags & 2, flags & 4, 0, 0);
        if (r.pixels) {
            EXPECT_GT(r.width, 0) << what;
            EXPECT_GT(r.height, 0) << what;
            EXPECT_TRUE(r.components >= 1 && r.components <= 4) << what;
            // A read that returns pixels must not also leave a global error behind.
            EXPECT_FALSE(BtHasGlobalError()) << what;
        } else {
            // A failed read must queue a message and leave the width at its preset -7.
            ASSERT_TRUE(BtGlobalMessages.head() != nullptr) << what;
            std::string text = BtGlobalMessages.head()->text().c_str();
            // A damaged header may claim a size past the limits, and is then named with it.
            const bool tooLarge = text.rfind("Image \"" + path + "\" is ", 0) == 0 &&
                                  text.find(" pixels; textures are read up to ") != std::string::npos;
            EXPECT_TRUE(text == "Unable to open \"" + path + "\"." || text == "Unable to read values from image file." ||
                        tooLarge)
                << what << ": " << text;
            EXPECT_EQ(r.width, -7) << what;
        }
    }
}

}  // namespace

// For each of five formats, a 9 x 7 encoding is cut to about 40 prefixes (the empty one included)
// plus one missing only its last byte, given a byte XORed with 0x5a at about 25 places, and given
// its first 32 bytes zeroed; each result must load sanely or fail with the reader's messages.
TEST_F(ImageFileTest, CorruptImagesLoadOrFailWithTheReadersMessages) {
    struct Source {
        const char* format;
        const char* map;
    } sources[] = {{"PNG", "RGBA"}, {"JPEG", "RGB"}, {"TIFF", "RGB"}, {"GIF", "RGB"}, {"BMP", "RGB"}};
    std::string path = dir.file("corrupt.img");
    for (const Source& s : sources) {
        int channels = int(std::strlen(s.map));
        std::string good = testimg::encode(9, 7, s.map, testimg::pattern(9, 7, channels), s.format);
        ASSERT_FALSE(good.empty()) << s.format;
        std::vector<std::size_t> cuts;
        // The step is 1 + size / 40, so an encoding shorter than 40 bytes still advances one byte
        // at a time.
        for (std::size_t n = 0; n < good.size(); n += 1 + good.size() / 40) cuts.push_back(n);
        cuts.push_back(good.size() - 1);
        for (std::size_t n : cuts) {
            ASSERT_TRUE(testimg::writeFile(path, good.substr(0, n)));
            expectLoadsOrFails(path, std::string(s.format) + " prefix " + std::to_string(n));
        }
        for (std::size_t at = 0; at < good.size(); at += 1 + good.size() / 25) {
            std::string flipped = good;
            flipped[at] = static_cast<char>(flipped[at] ^ 0x5a);
            ASSERT_TRUE(testimg::writeFile(path, flipped));
            expectLoadsOrFails(path, std::string(s.format) + " flipped " + std::to_string(at));
        }
        std::string zeroed = good;
        std::fill(zeroed.begin(), zeroed.begin() + std::min<std::size_t>(32, zeroed.size()), '\0');
        ASSERT_TRUE(testimg::writeFile(path, zeroed));
        expectLoadsOrFails(path, std::string(s.format) + " zeroed header");
    }
    // A truncated PNG is a failure, not a partial image.
    std::string png = testimg::encode(64, 64, "RGB", testimg::pattern(64, 64, 3), "PNG");
    ASSERT_TRUE(testimg::writeFile(path, png.substr(0, png.size() / 2)));
    Read r;
    r.plain(path, false);
    EXPECT_EQ(r.pixels, nullptr);
    EXPECT_EQ(headText(), "Unable to open \"" + path + "\".");
    // The library's temporary directory must be left empty: no pixel cache file stays behind after
    // the failures.
    EXPECT_TRUE(dirIsEmpty(testimg::imageLibraryTempDir()));
}

// A header that claims more than the reader reads is named with its size and the limit, at
// once (no pixel memory is taken, no cache file written).
TEST_F(ImageFileTest, HugeClaimedSizesFailAtOnce) {
    std::string png = testimg::encode(4, 4, "RGB", testimg::pattern(4, 4, 3), "PNG");
    std::string path = dir.file("huge.png");
    // Each case names the limit the reader reports. 16384 x 16384 is within a 16384 side limit but
    // over the area limit, so the area's side is named unless the installed side limit is lower;
    // 8193 x 8192 passes the side test and fails on area; 20 x (side + 1) fails on one side alone.
    const unsigned long long side = readSideLimit();
    struct Case {
        std::uint32_t width, height;
        unsigned long long limit;
    } cases[] = {{std::uint32_t(side + 1), std::uint32_t(side + 1), side},
                 {100000u, 100000u, side},
                 {16384u, 16384u, side < 16384 ? side : readAreaSideLimit()},
                 {8193u, 8192u, readAreaSideLimit()},
                 {20u, std::uint32_t(side + 1), side}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ASSERT_TRUE(testimg::writeFile(path, pngClaiming(png, c.width, c.height)));
        BtGlobalMessages.clear();
        Read r;
        r.plain(path, false);
        EXPECT_EQ(r.pixels, nullptr);
        // The limit is always stated as a square, N x N.
        EXPECT_EQ(headText(), "Image \"" + path + "\" is " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                  " pixels; textures are read up to " + std::to_string(c.limit) + " x " +
                                  std::to_string(c.limit) + ".");
        EXPECT_EQ(r.width, -7);
    }
    EXPECT_TRUE(dirIsEmpty(testimg::imageLibraryTempDir()));
}

// An empty file, a directory, a FIFO, text and a missing name must all fail with the same open
// message. The FIFO has no writer, so the test also needs the reader not to block opening it.
TEST_F(ImageFileTest, OnlyRegularFilesAreRead) {
    std::string empty = dir.file("empty.png"), sub = dir.file("sub.png"), fifo = dir.file("fifo.png"),
                text = dir.file("notes.png");
    ASSERT_TRUE(testimg::writeFile(empty, ""));
    ASSERT_TRUE(testimg::writeFile(text, "just some words, not a picture\n"));
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& p : {empty, sub, fifo, text, dir.file("missing.png")}) {
        BtGlobalMessages.clear();
        Read r;
        r.plain(p, false);
        EXPECT_EQ(r.pixels, nullptr) << p;
        EXPECT_EQ(headText(), "Unable to open \"" + p + "\".");
        EXPECT_EQ(r.width, -7);
    }
}

// Each name carries syntax the image library could read as a coder prefix, a frame or size suffix,
// a pattern, a pipe or an indirection; while only x.png exists, every one must fail, so none of
// them reaches x.png.
TEST_F(ImageFileTest, NamesAreOnlyNames) {
    // Names that mean something to the image library are read as plain files of that name.
    std::string png = testimg::encode(2, 3, "RGB", testimg::pattern(2, 3, 3), "PNG");
    ASSERT_TRUE(testimg::writeFile(dir.file("x.png"), png));
    char oldDir[4096];
    ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
    // Working from the scratch directory lets the bare names resolve there; the old directory is
    // restored at the end.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const char* names[] = {"msl:x.png", "ephemeral:x.png", "|touch pwned", "x.png[1x1]",
                           "%d.png",    "png:x.png",       "@x.png"};
    for (const char* name : names) {
        BtGlobalMessages.clear();
        Read r;
        r.plain(name, false);
        EXPECT_EQ(r.pixels, nullptr) << name;
        EXPECT_EQ(headText(), std::string("Unable to open \"") + name + "\".");
    }
    // The same names, existing, load as exactly those files.
    for (const char* name : {"msl:x.png", "x.png[1x1]", "%d.png", "a b;touch pwned $(id)|x[0].png"}) {
        // The files made under these names are 5 x 1, unlike x.png's 2 x 3, so a read of the right
        // file is told apart by its size.
        std::string other = testimg::encode(5, 1, "RGB", testimg::pattern(5, 1, 3), "PNG");
        ASSERT_TRUE(testimg::writeFile(dir.file(name), other));
        BtGlobalMessages.clear();
        Read r;
        r.plain(name, false);
        ASSERT_NE(r.pixels, nullptr) << name;
        EXPECT_EQ(r.width, 5);
        EXPECT_EQ(r.height, 1);
    }
    // No command in the names ran, and x.png is present with its bytes unchanged.
    EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("x.png")));
    EXPECT_EQ(testimg::readFile(dir.file("x.png")), png);
    EXPECT_TRUE(dirIsEmpty(testimg::imageLibraryTempDir()));

    // Content that other coders would run is never handed to them, whatever its name.
    const char* scripts[] = {
        "<?xml version=\"1.0\"?><image><read filename=\"x.png\"/><write filename=\"written.png\"/></image>",
        "<svg xmlns=\"http://www.w3.org/2000/svg\"><image href=\"x.png\"/></svg>",
        "push graphic-context\nviewbox 0 0 1 1\nimage over 0,0 1,1 'x.png'\npop graphic-context\n",
    };
    // Each script, under each extension, must fail to read, and the MSL one must not have produced
    // written.png.
    for (const char* script : scripts)
        for (const char* name : {"evil.tga", "evil.msl", "evil.svg", "evil.mvg"}) {
            ASSERT_TRUE(testimg::writeFile(dir.file(name), script));
            BtGlobalMessages.clear();
            Read r;
            EXPECT_EQ(r.plain(dir.file(name), false), nullptr) << name;
        }
    EXPECT_FALSE(std::filesystem::exists(dir.file("written.png")));
    ASSERT_EQ(chdir(oldDir), 0);
}

// Bytes read without a name: undecodable ones fail with the message for an empty name,
// decodable ones give their image.
TEST_F(ImageFileTest, BytesWithoutANameReadAsWithAnEmptyOne) {
    // With a null name a failure reports the name as empty. The 20-byte prefix keeps the PNG
    // signature but breaks off inside the header chunk.
    const std::string png = testimg::encode(3, 2, "RGB", testimg::pattern(3, 2, 3), "PNG");
    ASSERT_FALSE(png.empty());
    struct Case {
        const char* label;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"no known signature", "not an image at all", false},
        {"no bytes", "", false},
        {"a signature over broken bytes", png.substr(0, 20), false},
        {"a whole image", png, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BtGlobalMessages.clear();
        Read r;
        r.pixels = BgImageFile::readBytes(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(),
                                          nullptr, &r.width, &r.height, &r.components, false, false, false, 0, 0);
        if (c.decodes) {
            ASSERT_NE(r.pixels, nullptr) << headText();
            EXPECT_EQ(r.width, 3);
            EXPECT_EQ(r.height, 2);
            EXPECT_EQ(r.components, 3);
            EXPECT_FALSE(BtGlobalMessages.hasMessages());
        } else {
            EXPECT_EQ(r.pixels, nullptr);
            EXPECT_EQ(headText(), "Unable to open \"\".");
            EXPECT_EQ(r.width, -7);
        }
    }
}

// All nine formats are read top-down at 6 x 4.
TEST_F(ImageFileTest, FormatsOfTheAllowList) {
    struct Case {
        const char* format;
        const char* name;
    } cases[] = {{"PNG", "a.png"}, {"JPEG", "a.jpg"}, {"TIFF", "a.tif"}, {"GIF", "a.gif"}, {"BMP", "a.bmp"},
                 {"SGI", "a.sgi"}, {"PPM", "a.ppm"},  {"PGM", "a.pgm"},  {"TGA", "a.tga"}};
    for (const Case& c : cases) {
        std::string bytes = testimg::encode(6, 4, "RGB", testimg::pattern(6, 4, 3), c.format);
        ASSERT_FALSE(bytes.empty()) << c.format;
        ASSERT_TRUE(testimg::writeFile(dir.file(c.name), bytes));
        BtGlobalMessages.clear();
        Read r;
        r.plain(dir.file(c.name), true);
        ASSERT_NE(r.pixels, nullptr) << c.format << " " << headText();
        EXPECT_EQ(r.width, 6);
        EXPECT_EQ(r.height, 4);
    }
    // A TGA is known only by its extension: its bytes under another name are of no known
    // format. The image library's own format is known, but not one textures are read from.
    ASSERT_TRUE(testimg::writeFile(dir.file("tga.bin"), testimg::readFile(dir.file("a.tga"))));
    // MIFF is encoded by the library itself, so it is recognised, and then refused with its own
    // message.
    std::string bytes = testimg::encode(2, 2, "RGB", testimg::pattern(2, 2, 3), "MIFF");
    ASSERT_TRUE(testimg::writeFile(dir.file("a.miff"), bytes));
    const std::pair<std::string, std::string> refused[] = {
        {dir.file("tga.bin"), "Unable to open \"" + dir.file("tga.bin") + "\"."},
        {dir.file("a.miff"),
         "\"" + dir.file("a.miff") + "\" is a MIFF file, not an image format textures are read from."}};
    for (const auto& [p, message] : refused) {
        BtGlobalMessages.clear();
        Read r;
        r.plain(p, true);
        EXPECT_EQ(r.pixels, nullptr) << p;
        EXPECT_EQ(headText(), message);
    }
}

// The first frame is dark (10) and the other two light (240), so a first byte under 40 shows the
// first frame was the one read.
TEST_F(ImageFileTest, OnlyTheFirstImageOfAFileIsRead) {
    std::vector<unsigned char> dark(4 * 3 * 3, 10), light(4 * 3 * 3, 240);
    for (const char* format : {"GIF", "TIFF"}) {
        std::string bytes = testimg::encodeFrames({dark, light, light}, 4, 3, "RGB", format);
        ASSERT_FALSE(bytes.empty()) << format;
        ASSERT_TRUE(testimg::writeFile(dir.file("frames"), bytes));
        Read r;
        r.plain(dir.file("frames"), false);
        ASSERT_NE(r.pixels, nullptr) << format;
        EXPECT_EQ(r.width, 4);
        EXPECT_LT(r.pixels[0], 40) << format;
    }
}

// 4096 x 4096 x 4 is 64 MiB of pixels. With 4 components a row is 16384 bytes and needs no
// padding, so with topDown the stored offsets equal the source buffer's; i % 4093 repeats on a
// period that does not divide the row, so rows differ.
TEST_F(ImageFileTest, A4096SquareImageIsWithinTheLimits) {
    // Colour with alpha, the texture case; the pixel cache stays in memory.
    std::vector<unsigned char> rgba(std::size_t(4096) * 4096 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<unsigned char>(i % 4093);
    std::string path = dir.file("big.png");
    ASSERT_TRUE(testimg::writeImage(path, 4096, 4096, "RGBA", rgba, "PNG"));
    Read r;
    r.plain(path, true);
    ASSERT_NE(r.pixels, nullptr) << headText();
    EXPECT_EQ(r.width, 4096);
    EXPECT_EQ(r.height, 4096);
    EXPECT_EQ(r.components, 4);
    // Index size - 2 is the third byte of the last pixel, the far end of the buffer.
    EXPECT_EQ(r.pixels[std::size_t(4096) * 4096 * 4 - 2], rgba[rgba.size() - 2]);
    EXPECT_TRUE(dirIsEmpty(testimg::imageLibraryTempDir()));
}

#include <magick/MagickCore.h>

TEST_F(ImageFileTest, ChannelExtractionTakesTheHighByteAndInvertsOpacity) {
    // Made directly in the image library: 2 x 1, one opaque and one half-transparent pixel.
    std::vector<unsigned char> px = {255, 128, 0, 255, 10, 20, 30, 128};
    // Encoding a throwaway image starts the library before ConstituteImage is called.
    ASSERT_FALSE(testimg::encode(1, 1, "RGB", {1, 2, 3}, "PNG").empty());  // starts the library
    ExceptionInfo* ex = AcquireExceptionInfo();
    Image* image = ConstituteImage(2, 1, "RGBA", CharPixel, px.data(), ex);
    ASSERT_NE(image, nullptr);
    std::uint16_t red[2], green[2], blue[2], alpha[2];
    // Values come back at 0 to 255 although the arrays are 16-bit, and alpha comes back as stored
    // (255 and 128), not as the library's opacity.
    ASSERT_TRUE(BgImageFile::extractChannels(image, red, green, blue, alpha));
    EXPECT_EQ(red[0], 255);
    EXPECT_EQ(green[0], 128);
    EXPECT_EQ(blue[1], 30);
    EXPECT_EQ(alpha[0], 255);
    EXPECT_EQ(alpha[1], 128);
    std::uint16_t onlyRed[2];
    // A null channel pointer is skipped and the other channels are still filled.
    ASSERT_TRUE(BgImageFile::extractChannels(image, onlyRed, nullptr, nullptr, nullptr));
    EXPECT_EQ(onlyRed[1], 10);
    float fr[2], fa[2];
    // The float variant scales to 0 to 1: 255 gives 1.0 and 128 gives 128 / 255.
    ASSERT_TRUE(BgImageFile::extractChannelsFloat(image, fr, nullptr, nullptr, fa));
    EXPECT_FLOAT_EQ(fr[0], 1.0f);
    EXPECT_NEAR(fa[1], 128.0f / 255.0f, 1e-4);
    // A null image is refused with false.
    EXPECT_FALSE(BgImageFile::extractChannels(nullptr, onlyRed, nullptr, nullptr, nullptr));
    DestroyImage(image);
    DestroyExceptionInfo(ex);
}

// Directories of 200 characters are nested until the path reaches 3800 characters, within the
// common 4096-byte path limit.
TEST_F(ImageFileTest, LongPathsAreReadOrRefusedCleanly) {
    // Near the system's path limit the file is still read; past it the open fails.
    std::string path = dir.path();
    while (path.size() < 3800) {
        path += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    }
    std::string image = path + "/long.png";
    ASSERT_TRUE(testimg::writeImage(image, 3, 3, "RGB", testimg::pattern(3, 3, 3), "PNG"));
    Read r;
    ASSERT_NE(r.plain(image, false), nullptr) << headText();
    EXPECT_EQ(r.width, 3);
    Read tooLong;
    // A 400-character name adds over 400 characters beyond 3800, and alone it exceeds the usual
    // 255-byte limit for one name, so the open fails with the usual message.
    EXPECT_EQ(tooLong.plain(path + "/" + std::string(400, 'x') + ".png", false), nullptr);
    EXPECT_EQ(headText().rfind("Unable to open \"", 0), 0u);
}
