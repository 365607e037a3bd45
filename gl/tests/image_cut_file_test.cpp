// A file cut short (a copy broken off, a download or a save still under way) is refused and
// named, in every format textures are read from, as the other unreadable files are: never
// drawn with a band of what the decoder makes up for the missing part.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl/image_file.h"
#include "gl/tests/image_maker_support.h"
#include "gl/tests/stored_image_support.h"
#include "toolkit/message_list.h"

namespace {

class ImageCutFileTest : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
    static std::string headText() { return BtGlobalMessages.head() ? BtGlobalMessages.head()->text().c_str() : ""; }

    // Reads the file every way (plain, with alpha, grey, resized as an alpha override is):
    // the number of reads that gave an image.
    int readsThatGiveAnImage(const std::string& path) {
        int images = 0;
        for (int way = 0; way < 4; ++way) {
            BtGlobalMessages.clear();
            int w = -7, h = -7, c = -7;
            unsigned char* px = way == 0   ? BgImageFile::readPlain(path.c_str(), &w, &h, &c, false)
                                : way == 1 ? BgImageFile::readWithAlpha(path.c_str(), &w, &h, &c, true)
                                : way == 2 ? BgImageFile::readGray(path.c_str(), &w, &h, &c, false, 0, 0)
                                           : BgImageFile::readGray(path.c_str(), &w, &h, &c, false, 32, 16);
            if (px) ++images;
            else {
                EXPECT_EQ(headText(), "Unable to open \"" + path + "\".") << "read " << way;
                EXPECT_EQ(w, -7);
            }
            BgImageFile::release(px);
        }
        return images;
    }
    testimg::ScratchDir dir;
};

// What a painter meets: a 128 x 128 picture whose file holds 60 % of its bytes, and
// cuts further on, up to the last byte of its pixels (a trailer that holds nothing of the
// picture, a GIF's end mark, may go).
TEST_F(ImageCutFileTest, EveryFormatCutShortIsRefusedAndNamed) {
    const stored::Picture picture = stored::patternPicture(128, 128, 3);
    for (const stored::FormatFile& f : stored::everyReadFormat(picture)) {
        SCOPED_TRACE(f.label);
        ASSERT_GT(f.bytes.size(), 40u);
        const std::string path = dir.file(f.fileName);
        ASSERT_TRUE(testimg::writeFile(path, f.bytes));
        EXPECT_EQ(readsThatGiveAnImage(path), 4) << headText();
        std::vector<std::size_t> cuts = {f.bytes.size() * 3 / 10, f.bytes.size() * 6 / 10, f.bytes.size() * 9 / 10};
        if (f.spareTail >= 0) cuts.push_back(f.bytes.size() - std::size_t(f.spareTail) - 1);
        for (std::size_t cut : cuts) {
            SCOPED_TRACE(std::to_string(cut) + " of " + std::to_string(f.bytes.size()) + " bytes");
            ASSERT_TRUE(testimg::writeFile(path, f.bytes.substr(0, cut)));
            EXPECT_EQ(readsThatGiveAnImage(path), 0);
        }
        if (f.spareTail > 0) {
            ASSERT_TRUE(testimg::writeFile(path, f.bytes.substr(0, f.bytes.size() - std::size_t(f.spareTail))));
            EXPECT_EQ(readsThatGiveAnImage(path), 4) << "cut only in its trailer";
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(testimg::imageLibraryTempDir()));
}

// A JPEG whose data stops before its pictures does is filled with grey by the decoder (the
// band of rows 100 to 127 of the painter's file); a progressive one, cut between its scans,
// reads whole with colours off by up to 25 levels. Both are refused, while a JPEG with bytes
// after its end (a camera's trailer) and one with stray bytes between its segments read.
TEST_F(ImageCutFileTest, AJpegIsWholeOnlyUpToItsEndMark) {
    const stored::Picture picture = stored::patternPicture(128, 128, 3);
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const std::string whole = stored::jpeg(picture, 0, progressive);
        const std::string path = dir.file("photo.jpg");
        ASSERT_EQ(whole.substr(whole.size() - 2), "\xff\xd9");
        const std::string trailer = whole + std::string(1000, '\0') + "camera notes";
        std::string stray = whole;
        stray.insert(whole.find("\xff\xdb"), "\x00\x00\x00", 3);  // before the quantisation table
        for (const std::string& bytes : {trailer, stray}) {
            ASSERT_TRUE(testimg::writeFile(path, bytes));
            EXPECT_EQ(readsThatGiveAnImage(path), 4) << headText();
        }
        for (std::size_t cut : {whole.size() * 6 / 10, whole.size() - 2, whole.size() - 1}) {
            ASSERT_TRUE(testimg::writeFile(path, whole.substr(0, cut)));
            EXPECT_EQ(readsThatGiveAnImage(path), 0) << cut;
        }
    }
}

}  // namespace
