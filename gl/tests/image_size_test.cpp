// Large images: an 8K texture reads with the image library's stock policy (its pixel cache in
// a private folder that no exit leaves behind, a signal's included), and an image over the
// limits is named with its size, from the header of every format, before it is decoded.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <magick/MagickCore.h>

#include "gl/image_file.h"
#include "gl/tests/image_maker_support.h"
#include "gl/tests/stored_image_support.h"
#include "toolkit/message_list.h"

namespace {

namespace fs = std::filesystem;

// The limits the reader states on this machine: 16384 a side and 8192 x 8192 in area, or the
// image library's installed policy's lower ones (its stock policy: 16000 a side).
struct StatedLimits {
    unsigned long long side, areaSide;
};
StatedLimits statedLimits() {
    int w, h, c;
    BgImageFile::release(BgImageFile::readBytes(reinterpret_cast<const unsigned char*>("P5 1 1 255 x"), 12, "start",
                                                &w, &h, &c, false, false, false, 0, 0));
    BtGlobalMessages.clear();
    const unsigned long long side = std::min<unsigned long long>(
        16384, std::min(GetMagickResourceLimit(WidthResource), GetMagickResourceLimit(HeightResource)));
    const unsigned long long area = std::min<unsigned long long>(8192ull * 8192, GetMagickResourceLimit(AreaResource));
    return {side, (unsigned long long)std::sqrt(double(area) + 0.5)};
}

// Sets TMPDIR for the test's life, where the reader makes its pixel cache folders.
class TempDirFor {
public:
    explicit TempDirFor(const std::string& path) {
        const char* old = getenv("TMPDIR");
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~TempDirFor() {
        if (m_had)
            setenv("TMPDIR", m_old.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    bool m_had = false;
    std::string m_old;
};

// The files under a folder, and the reader's pixel cache folders, however deep.
std::vector<std::string> leftIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (!e.is_directory() || e.path().filename().string().rfind("varnel-pixels-", 0) == 0)
            names.push_back(e.path().string());
    return names;
}

class ImageSizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        temp = dir.file("tmp");
        fs::create_directory(temp);
    }
    void TearDown() override { BtGlobalMessages.clear(); }
    static std::string headText() { return BtGlobalMessages.head() ? BtGlobalMessages.head()->text().c_str() : ""; }
    testimg::ScratchDir dir;
    std::string temp;
};

// An 8192 x 8192 RGBA picture and an 8192 x 4096 sky read whole (their pixel caches are larger
// than the image library's memory limit), one at a time, with nothing left in TMPDIR.
TEST_F(ImageSizeTest, EightKTexturesRead) {
    const StatedLimits limits = statedLimits();
    if (limits.side < 8192 || limits.areaSide < 8192)
        GTEST_SKIP() << "the image library's policy here reads up to " << limits.side << " a side";
    TempDirFor tmp(temp);
    for (const auto& [w, h] : {std::pair<int, int>{8192, 8192}, std::pair<int, int>{8192, 4096}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const std::string path = dir.file("large.png");
        ASSERT_TRUE(stored::writeLargePatternPng(path, w, h));
        BtGlobalMessages.clear();
        int width = 0, height = 0, components = 0;
        unsigned char* px = BgImageFile::readPlain(path.c_str(), &width, &height, &components, false);
        ASSERT_NE(px, nullptr) << headText();
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        ASSERT_EQ(components, 4);
        const std::size_t row = BgImageFile::rowBytes(w, 4);
        for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {4097, 3001},
                                   {123, h / 2 + 7}}) {
            unsigned char want[4];
            stored::patternRgba(x, y, want);
            // Bottom row first.
            EXPECT_EQ(0, std::memcmp(px + std::size_t(h - 1 - y) * row + std::size_t(x) * 4, want, 4)) << x << "," << y;
        }
        BgImageFile::release(px);
        EXPECT_FALSE(BtGlobalMessages.hasMessages());
        EXPECT_EQ(leftIn(temp), std::vector<std::string>());
        fs::remove(path);
    }
}

// Grey pictures of 4K, whose pixel caches the image library makes twice while it reads them
// (once as colour, once with their grey levels), read as the colour ones do.
TEST_F(ImageSizeTest, GreyFourKTexturesRead) {
    TempDirFor tmp(temp);
    const std::string path = dir.file("height.pgm");
    {
        std::string pgm = "P5\n4096 4096\n255\n";
        pgm.reserve(pgm.size() + 4096u * 4096u);
        for (int y = 0; y < 4096; ++y)
            for (int x = 0; x < 4096; ++x) pgm.push_back(static_cast<char>((x ^ y) & 0xff));
        ASSERT_TRUE(testimg::writeFile(path, pgm));
    }
    int w = 0, h = 0, c = 0;
    unsigned char* px = BgImageFile::readPlain(path.c_str(), &w, &h, &c, true);
    ASSERT_NE(px, nullptr) << headText();
    EXPECT_EQ(w, 4096);
    EXPECT_EQ(h, 4096);
    ASSERT_EQ(c, 1);
    for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {4095, 17}, {1234, 4095}})
        EXPECT_EQ(px[std::size_t(y) * 4096 + std::size_t(x)], (x ^ y) & 0xff) << x << "," << y;
    BgImageFile::release(px);
    EXPECT_EQ(leftIn(temp), std::vector<std::string>());
}

// A header that claims more than the reader reads is named with its size, in every format.
TEST_F(ImageSizeTest, EveryFormatOverTheLimitsIsNamedWithItsSize) {
    const StatedLimits limits = statedLimits();
    const stored::Picture tiny = stored::patternPicture(8, 8, 3);
    auto le16 = [](std::string& s, std::size_t at, unsigned v) {
        s[at] = char(v & 0xff);
        s[at + 1] = char(v >> 8);
    };
    auto le32 = [&](std::string& s, std::size_t at, std::uint32_t v) {
        le16(s, at, v & 0xffff);
        le16(s, at + 2, v >> 16);
    };
    auto be16 = [](std::string& s, std::size_t at, unsigned v) {
        s[at] = char(v >> 8);
        s[at + 1] = char(v & 0xff);
    };
    auto be32 = [&](std::string& s, std::size_t at, std::uint32_t v) {
        be16(s, at, v >> 16);
        be16(s, at + 2, v & 0xffff);
    };
    struct Case {
        const char* name;
        std::string bytes;
        unsigned width, height;
    };
    std::vector<Case> cases;
    cases.push_back({"wide.png", stored::pngHeaderOnly(20000, 10), 20000, 10});
    {
        std::string s = stored::jpeg(tiny);
        const std::size_t sof = s.find("\xff\xc0");
        be16(s, sof + 5, 40);
        be16(s, sof + 7, 20000);
        cases.push_back({"wide.jpg", s, 20000, 40});
    }
    {
        std::string s = stored::tiff(tiny, 1);
        le32(s, 8 + 2 + 8, 20000);  // the first entry, ImageWidth
        cases.push_back({"wide.tif", s, 20000, 8});
    }
    {
        std::string s = stored::encodedByImageLibrary(tiny, "GIF");
        le16(s, 6, 20000);
        cases.push_back({"wide.gif", s, 20000, 8});
    }
    {
        std::string s = stored::encodedByImageLibrary(tiny, "BMP");
        le32(s, 18, 20000);
        cases.push_back({"wide.bmp", s, 20000, 8});
    }
    {
        std::string s = stored::sgi(tiny, false);
        be16(s, 6, 20000);
        cases.push_back({"wide.sgi", s, 20000, 8});
    }
    cases.push_back({"wide.ppm", "P6\n# painted\n20000 10\n255\n" + std::string(30, 'x'), 20000, 10});
    {
        std::string s = stored::tga(tiny, 0);
        le16(s, 12, 20000);
        cases.push_back({"wide.tga", s, 20000, 8});
    }
    {
        std::string s = stored::psd(tiny, true);
        be32(s, 18, 20000);
        cases.push_back({"wide.psd", s, 20000, 8});
    }
    {
        std::string s = stored::dds(tiny, false);
        le32(s, 16, 20000);
        cases.push_back({"wide.dds", s, 20000, 8});
    }
    {
        std::string s = stored::pcx(tiny);
        le16(s, 8, 19999);
        cases.push_back({"wide.pcx", s, 20000, 8});
    }
    {
        // An icon whose large entry is a PNG, as icons of 256 and more pixels are kept.
        const std::string png = stored::pngHeaderOnly(20000, 300);
        std::string s("\0\0\1\0\1\0", 6);
        s += std::string("\0\0\0\0\1\0\x20\0", 8);
        std::string sizes(8, '\0');
        le32(sizes, 0, std::uint32_t(png.size()));
        le32(sizes, 4, 22);
        cases.push_back({"wide.ico", s + sizes + png, 20000, 300});
    }
    cases.push_back({"wide.xpm", "/* XPM */\nstatic char *x[] = {\n\"20000 10 1 1\",\n\"a c #FF0000\",\n", 20000, 10});
    {
        std::string s = stored::encodedByImageLibrary(tiny, "JP2");
        const std::size_t ihdr = s.find("ihdr");
        ASSERT_NE(ihdr, std::string::npos);
        be32(s, ihdr + 8, 20000);
        cases.push_back({"wide.jp2", s, 20000, 8});
    }
    {
        std::string s = stored::encodedByImageLibrary(tiny, "J2K");
        be32(s, 8, 20000);
        cases.push_back({"wide.j2k", s, 20000, 8});
    }
    {
        // A lossless WEBP holds at most 16384 a side: over the area limit.
        std::string s = stored::encodedByImageLibrary(tiny, "WEBP", {{"webp:lossless", "true"}});
        ASSERT_EQ(s.substr(12, 4), "VP8L");
        const std::uint32_t bits = std::uint32_t(16383) | (std::uint32_t(16383) << 14) | (std::uint32_t(s[24] & 0xf0) << 24);
        le32(s, 21, bits);
        cases.push_back({"wide.webp", s, 16384, 16384});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(testimg::writeFile(path, c.bytes));
        BtGlobalMessages.clear();
        int w = -7, h = -7, comps = -7;
        EXPECT_EQ(BgImageFile::readPlain(path.c_str(), &w, &h, &comps, false), nullptr);
        const bool bySide = c.width > limits.side || c.height > limits.side;
        const unsigned long long limit = bySide ? limits.side : limits.areaSide;
        EXPECT_EQ(headText(), "Image \"" + path + "\" is " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                  " pixels; textures are read up to " + std::to_string(limit) + " x " +
                                  std::to_string(limit) + ".");
        EXPECT_EQ(w, -7);
    }
}

// Run in a process of its own: reads the large image named by VARNEL_TEST_LARGE_IMAGE and
// ends itself by SIGTERM once the image library has put a pixel cache file in the read's
// folder under TMPDIR, leaving a mark beside the image that it did.
TEST(ImageSizeChild, DISABLED_ReadEndedBySignal) {
    const char* image = getenv("VARNEL_TEST_LARGE_IMAGE");
    const char* tmp = getenv("TMPDIR");
    ASSERT_TRUE(image && tmp);
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done) {
            std::error_code ec;
            for (const auto& folder : fs::directory_iterator(tmp, ec))
                if (folder.path().filename().string().rfind("varnel-pixels-", 0) == 0 &&
                    !fs::is_empty(folder.path(), ec)) {
                    testimg::writeFile(std::string(image) + ".cache-seen", "");
                    kill(getpid(), SIGTERM);
                    return;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int w, h, c;
    BgImageFile::release(BgImageFile::readPlain(image, &w, &h, &c, false));
    done = true;
    watcher.join();
}

// A signal that ends the program in the middle of a large read leaves no pixel cache file
// and no folder behind.
TEST_F(ImageSizeTest, NoPixelCacheIsLeftWhenASignalEndsARead) {
    const StatedLimits limits = statedLimits();
    if (limits.side < 8192 || limits.areaSide < 8192)
        GTEST_SKIP() << "the image library's policy here reads up to " << limits.side << " a side";
    const std::string path = dir.file("large.png");
    ASSERT_TRUE(stored::writeLargePatternPng(path, 8192, 8192));
    int status;
    {
        TempDirFor tmp(temp);
        status = BgRunTestsWithoutDisplay("ImageSizeChild.DISABLED_ReadEndedBySignal",
                                          {"VARNEL_TEST_LARGE_IMAGE=" + path});
    }
    EXPECT_EQ(status, -1) << "the child was not ended by the signal";
    EXPECT_TRUE(fs::exists(path + ".cache-seen"));
    EXPECT_EQ(leftIn(temp), std::vector<std::string>());
}

}  // namespace
