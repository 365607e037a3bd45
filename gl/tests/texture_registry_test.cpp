// The texture registry without GL: keys, loading once per key, changed files, frame
// sequences, failures that leave nothing dangling, remove and clear; plane-texture loading
// (alpha snapping and overrides) and cube-face names.
#include "gl/texture_registry.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl/image_file.h"
#include "gl/tests/image_maker_support.h"
#include "gl/texture_2d.h"
#include "gl/texture_cube.h"
#include "gl/texture_sphere.h"

namespace {

class TextureRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        BgTextureRegistry::clear();
    }
    void TearDown() override {
        BgTextureRegistry::clear();
        BtGlobalMessages.clear();
    }

    std::string png(const std::string& name, int w = 4, int h = 3, const char* map = "RGB") {
        std::string path = dir.file(name);
        int channels = int(std::string(map).size());
        EXPECT_TRUE(testimg::writeImage(path, w, h, map, testimg::pattern(w, h, channels), "PNG"));
        return path;
    }
    // Moves the file's modification time to another second.
    static void setTime(const std::string& path, time_t when) {
        struct utimbuf times = {when, when};
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }
    static std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
            out.insert(out.begin(), std::string(m->isError() ? "E:" : "W:") + m->text().c_str());
        return out;
    }

    testimg::ScratchDir dir;
};

TEST_F(TextureRegistryTest, KeysOrderByFileTimeThenAlpha) {
    std::string a = png("a.png"), b = png("b.png");
    setTime(a, 1000000);
    BgTextureKey plainA(a.c_str()), alphaA(a.c_str(), b.c_str()), plainB(b.c_str());
    EXPECT_TRUE(plainA < plainB);
    EXPECT_FALSE(plainB < plainA);
    EXPECT_TRUE(plainA < alphaA);
    EXPECT_FALSE(alphaA < plainA);
    EXPECT_FALSE(plainA < BgTextureKey(a.c_str()));
    setTime(a, 2000000);
    BgTextureKey later(a.c_str());
    EXPECT_TRUE(plainA < later);
    EXPECT_FALSE(later < plainA);

    setenv("GL_TEST_TEXDIR", dir.path().c_str(), 1);
    BgTextureKey expanded("$GL_TEST_TEXDIR/a.png");
    EXPECT_STREQ(expanded.file.name.c_str(), a.c_str());
    EXPECT_EQ(expanded.file.mtime, 2000000);
    EXPECT_FALSE(expanded.hasAlpha());
    unsetenv("GL_TEST_TEXDIR");
}

TEST_F(TextureRegistryTest, OneTexturePerKeyAndANewOneForAChangedFile) {
    std::string a = png("a.png"), mask = png("mask.png", 4, 3, "I");
    setTime(a, 1000000);
    BgTexture* first = BgTextureRegistry::getTexture(BgTextureKey(a.c_str()), 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(BgTextureRegistry::getTexture(BgTextureKey(a.c_str()), 0), first);
    BgTexture* withAlpha = BgTextureRegistry::getTexture(BgTextureKey(a.c_str(), mask.c_str()), 0);
    ASSERT_NE(withAlpha, nullptr);
    EXPECT_NE(withAlpha, first);
    EXPECT_EQ(withAlpha->components, 4);
    EXPECT_EQ(BgTextureRegistry::count(), 2);

    auto* plane = static_cast<BgTexture2d*>(first);
    EXPECT_FALSE(plane->sourceChanged());
    setTime(a, 1000005);
    EXPECT_TRUE(plane->sourceChanged());
    BgTexture* changed = BgTextureRegistry::getTexture(BgTextureKey(a.c_str()), 0);
    ASSERT_NE(changed, nullptr);
    EXPECT_NE(changed, first);
    EXPECT_EQ(BgTextureRegistry::count(), 3);  // the old one stays registered
    plane->refreshFileTime();
    EXPECT_FALSE(plane->sourceChanged());
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// One image asked in two kinds (a decal and a sphere map of one picture) gives a texture of
// each kind, each found again in its own kind; a kind the registry cannot make is refused
// for a registered image too; remove and clear delete every kind's texture of the image, and
// a sequence of one name in two kinds has frames of each kind.
TEST_F(TextureRegistryTest, OneImageInTwoKindsGivesATextureOfEachKind) {
    const std::string env = png("env.png");
    BgTexture* sphere = BgTextureRegistry::getTexture(BgTextureKey(env.c_str()), BgTextureRegistry::Sphere);
    ASSERT_NE(sphere, nullptr);
    BgTexture* decal = BgTextureRegistry::getTexture(BgTextureKey(env.c_str()), BgTextureRegistry::Plane);
    ASSERT_NE(decal, nullptr);
    EXPECT_NE(decal, sphere);
    EXPECT_EQ(sphere->kind(), 1);
    EXPECT_EQ(decal->kind(), 0);
    EXPECT_NE(dynamic_cast<BgTexture2d*>(decal), nullptr);
    EXPECT_EQ(decal->width, 4);
    EXPECT_EQ(BgTextureRegistry::getTexture(BgTextureKey(env.c_str()), 1), sphere);
    EXPECT_EQ(BgTextureRegistry::getTexture(BgTextureKey(env.c_str()), 0), decal);
    EXPECT_EQ(BgTextureRegistry::count(), 2);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());

    // A kind it cannot make is refused for the registered image; a cube of it is a texture of
    // its own, which fails here for want of face files (or of cube-map support).
    for (int kind : {5, -1}) {
        BtGlobalMessages.clear();
        EXPECT_EQ(BgTextureRegistry::getTexture(BgTextureKey(env.c_str()), kind), nullptr) << kind;
        EXPECT_EQ(texts(), std::vector<std::string>{"E:Not a valid texture type: " + std::to_string(kind)});
    }
    BtGlobalMessages.clear();
    EXPECT_EQ(BgTextureRegistry::getTexture(BgTextureKey(env.c_str()), 2), nullptr);
    EXPECT_TRUE(BtHasError(BtGlobalMessages));
    BtGlobalMessages.clear();
    EXPECT_EQ(BgTextureRegistry::count(), 2);

    // remove deletes both kinds of the image, and only that image's.
    const std::string other = png("other.png");
    ASSERT_NE(BgTextureRegistry::getTexture(BgTextureKey(other.c_str()), 1), nullptr);
    BgTextureRegistry::remove(BgTextureKey(env.c_str()));
    EXPECT_EQ(BgTextureRegistry::count(), 1);
    BgTexture* again = BgTextureRegistry::getTexture(BgTextureKey(env.c_str()), 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->kind(), 1);
    EXPECT_EQ(BgTextureRegistry::count(), 2);

    // A sequence in two kinds: each kind's frames are of that kind.
    ASSERT_EQ(mkdir(dir.file("k").c_str(), 0700), 0);
    png("k/f1.png");
    png("k/f2.png");
    const std::string name = dir.file("k/f%N.png");
    BgTexture* planeSeq = BgTextureRegistry::getTexture(BgTextureKey(name.c_str()), 0);
    BgTexture* sphereSeq = BgTextureRegistry::getTexture(BgTextureKey(name.c_str()), 1);
    ASSERT_TRUE(planeSeq && sphereSeq);
    EXPECT_NE(planeSeq, sphereSeq);
    ASSERT_EQ(planeSeq->frames.count, 2);
    ASSERT_EQ(sphereSeq->frames.count, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(planeSeq->frames.data[i]->kind(), 0) << i;
        EXPECT_EQ(sphereSeq->frames.data[i]->kind(), 1) << i;
    }
    EXPECT_EQ(BgTextureRegistry::count(), 8);
    // A frame removed in both kinds leaves both sequences.
    BgTextureRegistry::remove(BgTextureKey(dir.file("k/f2.png").c_str()));
    EXPECT_EQ(planeSeq->frames.count, 1);
    EXPECT_EQ(sphereSeq->frames.count, 1);
    EXPECT_EQ(BgTextureRegistry::count(), 6);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    BgTextureRegistry::clear();
    EXPECT_EQ(BgTextureRegistry::count(), 0);
}

TEST_F(TextureRegistryTest, FailuresPostTheirMessagesAndRegisterNothing) {
    struct Case {
        std::string file;
        int kind;
        std::vector<std::string> messages;
    };
    std::string notImage = dir.file("text.png");
    ASSERT_TRUE(testimg::writeFile(notImage, "not a picture"));
    std::string missing = dir.file("missing.png");
    const Case cases[] = {
        {png("ok.png"), 5, {"E:Not a valid texture type: 5"}},
        {png("ok.png"), -1, {"E:Not a valid texture type: -1"}},
        {missing, 0, {"E:File does not exist.", "E:Unable to open \"" + missing + "\"."}},
        {notImage, 1, {"E:Unable to open \"" + notImage + "\".", "E:Unable to read texture '" + notImage + "'."}},
    };
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        EXPECT_EQ(BgTextureRegistry::getTexture(BgTextureKey(c.file.c_str()), c.kind), nullptr);
        EXPECT_EQ(texts(), c.messages) << c.file << " kind " << c.kind;
        EXPECT_EQ(BgTextureRegistry::count(), 0);
    }
}

TEST_F(TextureRegistryTest, AnErrorPendingBeforeTheCallDoesNotFailAGoodLoad) {
    std::string a = png("a.png");
    BtError("an earlier failure");
    BgTexture* t = BgTextureRegistry::getTexture(BgTextureKey(a.c_str()), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 4);
    EXPECT_EQ(texts(), std::vector<std::string>{"E:an earlier failure"});

    ASSERT_EQ(mkdir(dir.file("seq").c_str(), 0700), 0);
    png("seq/f1.png");
    png("seq/f2.png");
    BgTexture* seq = BgTextureRegistry::getTexture(BgTextureKey(dir.file("seq/f%N.png").c_str()), 1);
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->frames.count, 2);
}

TEST_F(TextureRegistryTest, FrameSequencesInNaturalOrderWithWholeNameMatches) {
    ASSERT_EQ(mkdir(dir.file("frames").c_str(), 0700), 0);
    std::vector<std::string> made;
    for (const char* n : {"walk10.png", "walk2.png", "walk1.png", "walk.png", "oldwalk3.png.bak", "walk3.png.bak",
                          "walkx1.png", "Walk4.png"}) {
        made.push_back(png(std::string("frames/") + n));
    }
    BgTexture* seq = BgTextureRegistry::getTexture(BgTextureKey(dir.file("frames/walk%N.png").c_str()), 0);
    ASSERT_NE(seq, nullptr) << testing::PrintToString(texts());
    ASSERT_EQ(seq->frames.count, 4);
    const char* order[] = {"walk.png", "walk1.png", "walk2.png", "walk10.png"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(seq->frames.data[i], nullptr);
        EXPECT_EQ(seq->frames.data[i],
                  BgTextureRegistry::getTexture(BgTextureKey((dir.file("frames/") + order[i]).c_str()), 0))
            << order[i];
    }
    EXPECT_EQ(seq->pixels, nullptr);
    EXPECT_EQ(BgTextureRegistry::count(), 5);  // four frames and the sequence
    seq->setCurrentFrame(3);
    EXPECT_EQ(seq->currentFrame, 3);
    seq->setCurrentFrame(4);  // outside: ignored
    EXPECT_EQ(seq->currentFrame, 3);
}

TEST_F(TextureRegistryTest, NamesThatAreNoSequence) {
    ASSERT_EQ(mkdir(dir.file("empty").c_str(), 0700), 0);
    std::string a = png("a%Xb"), b = png("a%");
    for (const std::string& plain : {a, b}) {
        BgTexture* t = BgTextureRegistry::getTexture(BgTextureKey(plain.c_str()), 0);
        ASSERT_NE(t, nullptr) << plain;
        EXPECT_EQ(t->frames.count, 0);
        EXPECT_EQ(t->width, 4);
    }
    // No entry matches: the name is loaded as a plain file, and is missing.
    std::string none = dir.file("empty/walk%N.png");
    EXPECT_EQ(BgTextureRegistry::getTexture(BgTextureKey(none.c_str()), 0), nullptr);
    EXPECT_EQ(texts(), (std::vector<std::string>{"E:File does not exist.", "E:Unable to open \"" + none + "\"."}));
}

TEST_F(TextureRegistryTest, ASequenceWithoutDirectoryListsTheWorkingDirectory) {
    png("t1.png");
    png("t2.png");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    BgTexture* seq = BgTextureRegistry::getTexture(BgTextureKey("t%N.png"), 0);
    ASSERT_EQ(chdir(old), 0);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->frames.count, 2);
    EXPECT_STREQ(static_cast<BgTexture2d*>(seq->frames.data[0])->file.name.c_str(), "t1.png");
}

TEST_F(TextureRegistryTest, AFailedSequenceAndRemoveAndClearLeaveNothingDangling) {
    ASSERT_EQ(mkdir(dir.file("s").c_str(), 0700), 0);
    png("s/f1.png");
    png("s/f2.png");
    ASSERT_TRUE(testimg::writeFile(dir.file("s/f3.png"), "broken"));
    png("s/f4.png");
    std::string name = dir.file("s/f%N.png");
    EXPECT_EQ(BgTextureRegistry::getTexture(BgTextureKey(name.c_str()), 0), nullptr);
    EXPECT_EQ(texts().back(), "E:Unable to read texture '" + dir.file("s/f3.png") + "'.");
    // The frames read before the failure stay registered and alive; f4 was never read.
    EXPECT_EQ(BgTextureRegistry::count(), 2);
    BgTexture* f1 = BgTextureRegistry::getTexture(BgTextureKey(dir.file("s/f1.png").c_str()), 0);
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1->width, 4);
    EXPECT_EQ(BgTextureRegistry::count(), 2);

    // A good sequence loses a removed frame from its frames.
    ASSERT_TRUE(testimg::writeImage(dir.file("s/f3.png"), 4, 3, "RGB", testimg::pattern(4, 3, 3), "PNG"));
    BtGlobalMessages.clear();
    BgTexture* seq = BgTextureRegistry::getTexture(BgTextureKey(name.c_str()), 0);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->frames.count, 4);
    seq->setCurrentFrame(3);
    BgTextureRegistry::remove(BgTextureKey(dir.file("s/f4.png").c_str(), dir.file("s/f1.png").c_str()));
    EXPECT_EQ(seq->frames.count, 3);
    EXPECT_EQ(seq->currentFrame, 0);
    for (int i = 0; i < seq->frames.count; ++i) EXPECT_NE(seq->frames.data[i], nullptr);
    EXPECT_EQ(BgTextureRegistry::count(), 4);
    BgTextureRegistry::remove(BgTextureKey(dir.file("s/none.png").c_str()));
    EXPECT_EQ(BgTextureRegistry::count(), 4);
    BgTextureRegistry::remove(BgTextureKey(name.c_str()));  // the sequence; its frames stay
    EXPECT_EQ(BgTextureRegistry::count(), 3);
    EXPECT_EQ(f1->width, 4);
    BgTextureRegistry::clear();
    EXPECT_EQ(BgTextureRegistry::count(), 0);
}

TEST_F(TextureRegistryTest, AlphaIsSnappedToOpaqueFrom250) {
    struct Case {
        unsigned char alpha;
        bool transparent;
    } cases[] = {{250, false}, {254, false}, {255, false}, {249, true}, {0, true}};
    int i = 0;
    for (const Case& c : cases) {
        std::vector<unsigned char> px = testimg::pattern(3, 2, 4);
        for (std::size_t k = 3; k < px.size(); k += 4) px[k] = 255;
        px[3] = 252;  // keeps the alpha channel in the file; snapped to opaque
        px[7] = c.alpha;
        std::string path = dir.file("alpha" + std::to_string(i++) + ".png");
        ASSERT_TRUE(testimg::writeImage(path, 3, 2, "RGBA", px, "PNG"));
        BgTexture* t = BgTextureRegistry::getTexture(BgTextureKey(path.c_str()), 0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->components, 4);
        EXPECT_EQ(t->hasTransparency(), c.transparent) << int(c.alpha);
        // Pixel 1 of the top row, stored last (bottom row first).
        EXPECT_EQ(BgImageFile::alphaAt(t->pixels, 3, 2, 4, 1, 1), c.alpha >= 250 ? 255 : c.alpha);
    }
}

TEST_F(TextureRegistryTest, AlphaOverrides) {
    std::string jpeg = dir.file("c.jpg");
    ASSERT_TRUE(testimg::writeImage(jpeg, 8, 4, "RGB", testimg::pattern(8, 4, 3), "JPEG"));
    // A grey override of another size is resized to the image and becomes its alpha.
    std::vector<unsigned char> grey(4 * 2, 100);
    ASSERT_TRUE(testimg::writeImage(dir.file("mask.png"), 4, 2, "I", grey, "PNG"));
    BgTexture* t = BgTextureRegistry::getTexture(BgTextureKey(jpeg.c_str(), dir.file("mask.png").c_str()), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->components, 4);
    EXPECT_EQ(BgImageFile::alphaAt(t->pixels, 8, 4, 4, 7, 3), 100);
    EXPECT_TRUE(t->hasTransparency());
    EXPECT_STREQ(static_cast<BgTexture2d*>(t)->alphaFile.name.c_str(), dir.file("mask.png").c_str());
    EXPECT_FALSE(BtGlobalMessages.hasMessages());

    // An override in any format is read as grey and its grey values become the alpha; an
    // override's own alpha plays no part. A colour override's grey pixels give their own
    // level, as a grey override does, and (200, 100, 50) gives its luma, 118.
    struct Case {
        const char* map;
        int channels;
    } cases[] = {{"RGB", 3}, {"RGBA", 4}, {"I", 1}, {"IA", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        BtGlobalMessages.clear();
        // 8 x 4 like the image: every pixel grey 10 * (x + 1), alpha 30, but for pixel (7, 3)
        // of the top row, (200, 100, 50) in the colour kinds.
        std::vector<unsigned char> px;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool colour = c.channels >= 3 && y == 0 && x == 7;
                const unsigned char v = static_cast<unsigned char>(10 * (x + 1));
                if (c.channels >= 3) {
                    px.push_back(colour ? 200 : v);
                    px.push_back(colour ? 100 : v);
                    px.push_back(colour ? 50 : v);
                } else {
                    px.push_back(v);
                }
                if (c.channels % 2 == 0) px.push_back(30);
            }
        const std::string over = dir.file(std::string("over_") + c.map + ".png");
        ASSERT_TRUE(testimg::writeImage(over, 8, 4, c.map, px, "PNG"));
        int gw = 0, gh = 0, gc = 0;
        unsigned char* grey = BgImageFile::readGray(over.c_str(), &gw, &gh, &gc, false, 0, 0);
        ASSERT_NE(grey, nullptr);
        BgTexture* t = BgTextureRegistry::getTexture(BgTextureKey(jpeg.c_str(), over.c_str()), 0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->components, 4);
        EXPECT_TRUE(t->hasTransparency());
        EXPECT_TRUE(texts().empty()) << texts().front();
        EXPECT_STREQ(static_cast<BgTexture2d*>(t)->alphaFile.name.c_str(), over.c_str());
        for (int x = 0; x < 7; ++x) {
            const int alpha = BgImageFile::alphaAt(t->pixels, 8, 4, 4, x, 3);
            EXPECT_EQ(alpha, BgImageFile::grayAt(grey, gw, gh, gc, x, 3)) << x;
            EXPECT_EQ(alpha, 10 * (x + 1)) << x;
        }
        BgImageFile::release(grey);
        EXPECT_EQ(BgImageFile::alphaAt(t->pixels, 8, 4, 4, 7, 3), c.channels >= 3 ? 118 : 80);
    }

    // An unreadable override becomes a warning; the texture keeps its own (opaque) alpha.
    BtGlobalMessages.clear();
    std::string missing = dir.file("nomask.png");
    BgTexture* m = BgTextureRegistry::getTexture(BgTextureKey(jpeg.c_str(), missing.c_str()), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->components, 4);
    EXPECT_FALSE(m->hasTransparency());
    EXPECT_TRUE(static_cast<BgTexture2d*>(m)->alphaFile.name.isNull());
    EXPECT_EQ(texts(), std::vector<std::string>{"W:Unable to open \"" + missing + "\"."});

    // A sphere ignores the key's override.
    std::string jpeg2 = dir.file("c2.jpg");
    ASSERT_TRUE(testimg::writeFile(jpeg2, testimg::readFile(jpeg)));
    BgTexture* s = BgTextureRegistry::getTexture(BgTextureKey(jpeg2.c_str(), dir.file("mask.png").c_str()), 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->components, 3);
}

TEST_F(TextureRegistryTest, CubeFaceNamesAndBaseNamesOfAListing) {
    EXPECT_STREQ(BgTextureCube::faceFileName("maps/sky.png", 3).c_str(), "maps/sky_d.png");
    EXPECT_STREQ(BgTextureCube::faceFileName("sky.png", 0).c_str(), "sky_r.png");
    EXPECT_STREQ(BgTextureCube::faceFileName("maps/sky", 5).c_str(), "maps/sky_b");
    struct Case {
        std::vector<const char*> names;
        std::vector<std::string> bases;
    } cases[] = {
        {{"a_b.png", "a_d.png", "a_f.png", "a_l.png", "a_r.png", "a_u.png", "b_r.png", "readme.txt"}, {"a.png"}},
        {{"ab", "x_b", "x_d", "x_f", "x_l", "x_r", "x_u", "y_b.png"}, {"x"}},
        // Faces among other names, wherever they stand: each cube with all six is one name,
        // in the order of its first face; a group lacking a face is none.
        {{"a_b.png", "a_d.png", "a_f.png", "a_l.png", "a_r.png", "a_b.png", "a_u.png"}, {"a.png"}},
        {{"s1_b.png", "s1_d.png", "s1_f.png", "s1_l.png", "s1_l.psd", "s1_r.png", "s1_r.png.bak", "s1_u.png",
          "s2_b.png", "s2_d.png", "s2_f.png", "s2_l.png", "s2_r.png", "s2_u.png", "s3_r.png"},
         {"s1.png", "s2.png"}},
        {{"a_b.png", "a_d.png", "a_f.png", "a_l.png", "a_r.png", "a_u.png", "c_b.jpg", "c_d.jpg", "c_f.jpg", "c_l.jpg",
          "c_r.jpg", "c_u.jpg"},
         {"a.png", "c.jpg"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        BtDArray<BtStr> names(int(c.names.size()));
        for (std::size_t i = 0; i < c.names.size(); ++i) names.data[i] = c.names[i];
        BtDArray<BtStr> bases = BgTextureCube::cubeBaseNames(names);
        std::vector<std::string> got;
        for (int i = 0; i < bases.count; ++i) got.push_back(bases.data[i].c_str());
        EXPECT_EQ(got, c.bases);
    }
}

TEST_F(TextureRegistryTest, CubeFacesLoadInOrderAndStopAtTheFirstBadFace) {
    for (const char* s : {"_r", "_l", "_d", "_f", "_b"}) png(std::string("sky") + s + ".png", 4, 4);
    std::string sky = dir.file("sky.png");
    {
        BgTextureCube cube;
        cube.load(sky.c_str(), nullptr);
        ASSERT_EQ(cube.faceFiles.count, 2);  // _u is missing
        EXPECT_STREQ(cube.faceFiles.data[0].name.c_str(), dir.file("sky_r.png").c_str());
        EXPECT_STREQ(cube.faceFiles.data[1].name.c_str(), dir.file("sky_l.png").c_str());
        EXPECT_EQ(texts().back(), "E:Unable to open \"" + dir.file("sky_u.png") + "\".");
    }
    png("sky_u.png", 4, 4);
    png("sky_d.png", 8, 4);
    BtGlobalMessages.clear();
    {
        BgTextureCube cube;
        cube.load(sky.c_str(), nullptr);
        EXPECT_EQ(cube.faceFiles.count, 3);
        EXPECT_EQ(texts(), std::vector<std::string>{"E:Cube face '" + dir.file("sky_d.png") +
                                                    "' differs in size from the first face."});
    }
    png("sky_d.png", 4, 4);
    BtGlobalMessages.clear();
    BgTextureCube cube;
    cube.load(sky.c_str(), nullptr);
    EXPECT_EQ(cube.faceFiles.count, 6);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_FALSE(cube.sourceChanged());
    setTime(dir.file("sky_b.png"), 1000000);
    EXPECT_TRUE(cube.sourceChanged());
    // Faces are stored top row first.
    std::vector<unsigned char> top = testimg::pattern(4, 4, 3);
    EXPECT_EQ(cube.faces[0][0], top[0]);
    EXPECT_EQ(cube.faces[0][1], top[1]);
}

// The reader hands back as few components as a file's pixels need: faces whose counts differ
// are brought to the count that holds them all (grey spread over the colours, alpha 255
// added), whichever face comes first.
TEST_F(TextureRegistryTest, CubeFacesOfDifferentComponentCountsShareTheCountThatHoldsThem) {
    struct Case {
        const char* name;
        const char* maps[6];  // faces r, l, u, d, f, b
        int components;
    } cases[] = {
        {"grey ground", {"RGB", "RGB", "RGB", "I", "RGB", "RGB"}, 3},
        {"grey first face", {"I", "RGB", "RGB", "RGB", "RGB", "RGB"}, 3},
        {"grey with alpha among colour", {"RGB", "RGB", "RGB", "IA", "RGB", "RGB"}, 4},
        {"one colour face with alpha among grey", {"I", "I", "I", "I", "RGBA", "I"}, 4},
        {"grey with alpha among grey", {"I", "IA", "I", "I", "I", "I"}, 2},
    };
    const char* suffixes[6] = {"_r", "_l", "_u", "_d", "_f", "_b"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        std::vector<std::vector<unsigned char>> own(6);
        for (int f = 0; f < 6; ++f) {
            const int channels = int(std::string(c.maps[f]).size());
            own[f] = testimg::pattern(4, 4, channels);
            ASSERT_TRUE(testimg::writeImage(dir.file(std::string("sky") + suffixes[f] + ".png"), 4, 4, c.maps[f],
                                            own[f], "PNG"));
        }
        // An earlier, unrelated error on the list is not the load's own.
        BtError("earlier");
        BgTextureCube cube;
        cube.load(dir.file("sky.png").c_str(), nullptr);
        EXPECT_EQ(texts(), std::vector<std::string>{"E:earlier"});
        ASSERT_EQ(cube.faceFiles.count, 6);
        ASSERT_EQ(cube.components, c.components);
        // Every face holds its own values in the shared count, top row first.
        const int to = c.components;
        const std::size_t row = BgImageFile::rowBytes(4, to);
        for (int f = 0; f < 6; ++f) {
            const int from = int(std::string(c.maps[f]).size());
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const unsigned char* in = own[f].data() + (y * 4 + x) * from;
                    const bool grey = from < 3;
                    const int rgba[4] = {in[0], grey ? in[0] : in[1], grey ? in[0] : in[2],
                                         from == 2   ? in[1]
                                         : from == 4 ? in[3]
                                                     : 255};
                    std::vector<int> want(rgba, rgba + (to >= 3 ? 3 : 1));
                    if (to == 2 || to == 4) want.push_back(rgba[3]);
                    const unsigned char* got = cube.faces[f] + row * std::size_t(y) + std::size_t(x * to);
                    EXPECT_EQ(std::vector<int>(got, got + to), want) << "face " << f << " at " << x << "," << y;
                }
        }
    }
}

TEST_F(TextureRegistryTest, HostileNamesAreOnlyNames) {
    ASSERT_EQ(mkdir(dir.file("h").c_str(), 0700), 0);
    std::string odd = png("h/a b;touch pwned $(id)|x[0].png");
    BgTexture* t = BgTextureRegistry::getTexture(BgTextureKey(odd.c_str()), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 4);
    for (const char* name : {"msl:x.png", "ephemeral:x.png", "|touch pwned", "x.png[1x1]", "%d.png"}) {
        BtGlobalMessages.clear();
        std::string path = dir.file(std::string("h/") + name);
        EXPECT_EQ(BgTextureRegistry::getTexture(BgTextureKey(path.c_str()), 0), nullptr) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("h/pwned")));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    // A FIFO is refused without blocking.
    ASSERT_EQ(mkfifo(dir.file("h/fifo.png").c_str(), 0600), 0);
    BtGlobalMessages.clear();
    EXPECT_EQ(BgTextureRegistry::getTexture(BgTextureKey(dir.file("h/fifo.png").c_str()), 0), nullptr);
    EXPECT_EQ(texts(), std::vector<std::string>{"E:Unable to open \"" + dir.file("h/fifo.png") + "\"."});
}

}  // namespace
