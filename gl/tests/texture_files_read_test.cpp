// A texture is known by the files it was read from (its image, alpha-override image, cube
// faces, every frame of a sequence), each by device, inode, size and modification time to
// the nanosecond: a file re-saved within one second, another file reached by the same name
// from another working folder or through a repointed link, a frame added or removed, all
// give a new texture and make the old one report a change; refreshFileTime takes the files
// as they are for every kind. Names the registry is given as they are keep their "$". A
// request tells the files it found.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl/image_file.h"
#include "gl/tests/image_maker_support.h"
#include "gl/tests/texture_table_support.h"
#include "gl/texture_2d.h"
#include "gl/texture_cube.h"
#include "gl/texture_registry.h"
#include "gl/texture_sphere.h"
#include "toolkit/message_list.h"

namespace {

// A whole second in the past, so that the times the tests set are never "now".
constexpr time_t kSecond = 1500000000;

// A width x height P6 image of one colour, written byte by byte in place (the file keeps
// its inode) or beside it and renamed over it (another file under the name). Images of one
// size have one file size.
void WritePpm(const std::string& path, int w, int h, unsigned rgb, bool inPlace = true) {
    std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int i = 0; i < w * h; ++i) {
        bytes += char((rgb >> 16) & 0xff);
        bytes += char((rgb >> 8) & 0xff);
        bytes += char(rgb & 0xff);
    }
    const std::string target = inPlace ? path : path + ".new";
    ASSERT_TRUE(testimg::writeFile(target, bytes)) << target;
    if (!inPlace) {
        ASSERT_EQ(std::rename(target.c_str(), path.c_str()), 0);
    }
}

// The file's modification (and access) time: that second and those nanoseconds.
void SetTime(const std::string& path, time_t second, long nanoseconds) {
    const struct timespec times[2] = {{second, nanoseconds}, {second, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The colour (0xRRGGBB) of a texture's first stored pixel.
unsigned FirstColour(const BgTexture* t) {
    if (!t || !t->pixels || t->components < 3) return 0xffffffffu;
    return unsigned(t->pixels[0]) << 16 | unsigned(t->pixels[1]) << 8 | unsigned(t->pixels[2]);
}

class TextureFilesReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        BgTextureRegistry::clear();
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        cwd = here;
    }
    void TearDown() override {
        EXPECT_EQ(chdir(cwd.c_str()), 0);
        BgTextureRegistry::clear();
        BtGlobalMessages.clear();
    }
    static BgTexture* Get(const std::string& name, int kind = 0, const char* alpha = nullptr) {
        return BgTextureRegistry::getTexture(BgTextureKey::asGiven(name.c_str(), alpha), kind);
    }
    void MakeDir(const std::string& name) { ASSERT_EQ(mkdir(dir.file(name).c_str(), 0700), 0) << name; }

    testimg::ScratchDir dir;
    std::string cwd;
};

// The picture is re-saved within one clock second: in place (the same inode and size, the
// time 0.1 s and 0.7 s past the second), or by another file renamed over it with the very
// same time and size (only the inode tells it).
TEST_F(TextureFilesReadTest, AFileReSavedWithinOneSecondIsANewTexture) {
    struct Case {
        const char* label;
        bool inPlace;
        long secondNanoseconds;
    } cases[] = {
        {"re-saved in place 0.6 s later", true, 700000000},
        {"replaced by another file of the same size and time", false, 100000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BgTextureRegistry::clear();
        const std::string tint = dir.file("tint.ppm");
        WritePpm(tint, 2, 2, 0xff0000);
        SetTime(tint, kSecond, 100000000);
        BgTexture* first = Get(tint);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(Get(tint), first);  // nothing changed: the same texture
        EXPECT_FALSE(first->sourceChanged());

        WritePpm(tint, 2, 2, 0x00ff00, c.inPlace);
        SetTime(tint, kSecond, c.secondNanoseconds);
        EXPECT_TRUE(first->sourceChanged());
        BgTexture* second = Get(tint);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        EXPECT_EQ(FirstColour(second), 0x00ff00u);
        EXPECT_EQ(FirstColour(first), 0xff0000u);  // the old texture keeps what it read

        first->refreshFileTime();
        EXPECT_FALSE(first->sourceChanged());
        EXPECT_EQ(static_cast<BgTexture2d*>(first)->file.mtime, kSecond);
        EXPECT_EQ(Get(tint), second);
    }
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// Folders A and B each hold sub/skin.ppm, other pictures of other sizes stamped to one
// second (as a copy keeping times leaves them): one relative name read from each folder
// gives each folder's picture, and a texture keeps watching the file it read. A link
// repointed between two reads is the same. Two names of one file give one texture.
TEST_F(TextureFilesReadTest, ANameReadFromAnotherFolderOrThroughARepointedLinkIsAnotherFile) {
    for (const char* d : {"A", "A/sub", "B", "B/sub"}) MakeDir(d);
    WritePpm(dir.file("A/sub/skin.ppm"), 2, 2, 0xff0000);
    WritePpm(dir.file("B/sub/skin.ppm"), 3, 1, 0x0000ff);
    SetTime(dir.file("A/sub/skin.ppm"), kSecond, 0);
    SetTime(dir.file("B/sub/skin.ppm"), kSecond, 0);

    ASSERT_EQ(chdir(dir.file("A").c_str()), 0);
    BgTexture* a = Get("sub/skin.ppm");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(chdir(dir.file("B").c_str()), 0);
    BgTexture* b = Get("sub/skin.ppm");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->width, 3);
    EXPECT_EQ(FirstColour(b), 0x0000ffu);
    // A's texture watches A's file, whatever folder the name would reach from now.
    EXPECT_FALSE(a->sourceChanged());
    EXPECT_EQ(Get("./sub/skin.ppm"), b);
    EXPECT_EQ(Get(dir.file("A/sub/../sub/skin.ppm")), a);

    // Through a link repointed between two reads.
    BgTextureRegistry::clear();
    ASSERT_EQ(symlink("A", dir.file("current").c_str()), 0);
    const std::string viaLink = dir.file("current/sub/skin.ppm");
    BgTexture* linked = Get(viaLink);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->width, 2);
    ASSERT_EQ(unlink(dir.file("current").c_str()), 0);
    ASSERT_EQ(symlink("B", dir.file("current").c_str()), 0);
    EXPECT_TRUE(linked->sourceChanged());
    BgTexture* relinked = Get(viaLink);
    ASSERT_NE(relinked, nullptr);
    EXPECT_NE(relinked, linked);
    EXPECT_EQ(relinked->width, 3);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// walk%N.ppm (walk1, walk2, walk10): a frame re-saved within the second, a frame added and a
// frame removed each give a sequence of the frames now there, and the old sequence says so.
TEST_F(TextureFilesReadTest, ASequenceIsKnownByEveryFrame) {
    MakeDir("frames");
    auto frame = [&](const char* name) { return dir.file(std::string("frames/") + name); };
    const unsigned colours[] = {0x100000, 0x200000, 0x300000};
    const char* names[] = {"walk1.ppm", "walk2.ppm", "walk10.ppm"};
    for (int i = 0; i < 3; ++i) {
        WritePpm(frame(names[i]), 2, 2, colours[i]);
        SetTime(frame(names[i]), kSecond, 100000000);
    }
    const std::string sequence = frame("walk%N.ppm");
    BgTexture* seq = Get(sequence);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->frames.count, 3);
    EXPECT_EQ(Get(sequence), seq);
    EXPECT_FALSE(seq->sourceChanged());

    struct Step {
        const char* label;
        void (*change)(const std::string& folder);
        std::vector<unsigned> frameColours;
    } steps[] = {
        {"walk2 re-saved within the second",
         [](const std::string& f) {
             WritePpm(f + "/walk2.ppm", 2, 2, 0x220000);
             SetTime(f + "/walk2.ppm", kSecond, 700000000);
         },
         {0x100000, 0x220000, 0x300000}},
        {"walk11 added",
         [](const std::string& f) {
             WritePpm(f + "/walk11.ppm", 2, 2, 0x400000);
             SetTime(f + "/walk11.ppm", kSecond, 100000000);
         },
         {0x100000, 0x220000, 0x300000, 0x400000}},
        {"walk1 removed", [](const std::string& f) { ASSERT_EQ(unlink((f + "/walk1.ppm").c_str()), 0); },
         {0x220000, 0x300000, 0x400000}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        step.change(dir.file("frames"));
        EXPECT_TRUE(seq->sourceChanged());
        BgTexture* now = Get(sequence);
        ASSERT_NE(now, nullptr);
        EXPECT_NE(now, seq);
        std::vector<unsigned> got;
        for (int i = 0; i < now->frames.count; ++i) got.push_back(FirstColour(now->frames.data[i]));
        EXPECT_EQ(got, step.frameColours);
        EXPECT_FALSE(now->sourceChanged());
        seq = now;
    }
    // Taken as they are: no change until the next one, for the frames too.
    WritePpm(frame("walk10.ppm"), 2, 2, 0x330000);
    EXPECT_TRUE(seq->sourceChanged());
    EXPECT_TRUE(seq->frames.data[1]->sourceChanged());
    seq->refreshFileTime();
    EXPECT_FALSE(seq->sourceChanged());
    EXPECT_FALSE(seq->frames.data[1]->sourceChanged());
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// The alpha-override image is watched as the image is, and a new one is a new texture.
TEST_F(TextureFilesReadTest, TheAlphaOverrideImageIsWatched) {
    const std::string image = dir.file("skin.ppm"), mask = dir.file("mask.ppm");
    WritePpm(image, 2, 2, 0x804020);
    WritePpm(mask, 2, 2, 0x202020);
    for (const std::string& f : {image, mask}) SetTime(f, kSecond, 100000000);
    BgTexture* t = Get(image, 0, mask.c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->components, 4);
    EXPECT_EQ(BgImageFile::alphaAt(t->pixels, 2, 2, 4, 0, 0), 0x20);

    WritePpm(mask, 2, 2, 0x606060);
    SetTime(mask, kSecond, 700000000);
    EXPECT_TRUE(t->sourceChanged());
    BgTexture* again = Get(image, 0, mask.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, t);
    EXPECT_EQ(BgImageFile::alphaAt(again->pixels, 2, 2, 4, 0, 0), 0x60);
    t->refreshFileTime();
    EXPECT_FALSE(t->sourceChanged());
    EXPECT_EQ(static_cast<BgTexture2d*>(t)->alphaFile.mtime, kSecond);

    // An override that was missing at the read and is there now is a change too.
    const std::string later = dir.file("later.ppm");
    BgTexture* unmasked = Get(image, 0, later.c_str());
    ASSERT_NE(unmasked, nullptr);
    EXPECT_EQ(BgImageFile::alphaAt(unmasked->pixels, 2, 2, 4, 0, 0), 255);
    EXPECT_FALSE(unmasked->sourceChanged());
    WritePpm(later, 2, 2, 0x101010);
    EXPECT_TRUE(unmasked->sourceChanged());
    BgTexture* masked = Get(image, 0, later.c_str());
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(BgImageFile::alphaAt(masked->pixels, 2, 2, 4, 0, 0), 0x10);
}

// A request tells the files it found, as they were before any read: those of the texture it
// gives (the files its image was read from, whatever refreshFileTime took since), those a
// load that failed looked at (a file cut short, one not there), and none for a kind it cannot
// make.
TEST_F(TextureFilesReadTest, ARequestTellsTheFilesItFound) {
    const std::string image = dir.file("skin.ppm"), cut = dir.file("cut.ppm"), gone = dir.file("gone.ppm");
    WritePpm(image, 2, 2, 0x804020);
    WritePpm(cut, 4, 4, 0x804020);
    ASSERT_EQ(truncate(cut.c_str(), 20), 0);
    BgTextureSources found;
    BgTexture* t = BgTextureRegistry::getTexture(BgTextureKey::asGiven(image.c_str()), 0, &found);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(found == t->sourcesLoaded());
    ASSERT_EQ(found.files.size(), 1u);
    EXPECT_TRUE(found.files[0].present);
    // Found again after the file was re-saved and the texture took it: the new file.
    WritePpm(image, 2, 2, 0x102030, false);
    t->refreshFileTime();
    BgTexture* again = BgTextureRegistry::getTexture(BgTextureKey::asGiven(image.c_str()), 0, &found);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, t);
    EXPECT_TRUE(found == again->sourcesLoaded());
    EXPECT_TRUE(t->sourcesLoaded() != again->sourcesLoaded());

    for (const std::string& failed : {cut, gone}) {
        SCOPED_TRACE(failed);
        EXPECT_EQ(BgTextureRegistry::getTexture(BgTextureKey::asGiven(failed.c_str()), 0, &found), nullptr);
        EXPECT_TRUE(found == BgTextureSources::of(failed.c_str(), nullptr, 0, 0));
        ASSERT_EQ(found.files.size(), 1u);
        EXPECT_EQ(found.files[0].present, failed == cut);
    }
    EXPECT_EQ(BgTextureRegistry::getTexture(BgTextureKey::asGiven(image.c_str()), 7, &found), nullptr);
    EXPECT_TRUE(found.files.empty());
}

// refreshFileTime takes the files as they are for every kind read without GL: a plane
// texture, a sphere map and a sequence of each.
TEST_F(TextureFilesReadTest, RefreshFileTimeTakesEveryKindsFiles) {
    MakeDir("seq");
    for (const char* f : {"one.ppm", "seq/s1.ppm", "seq/s2.ppm"}) {
        WritePpm(dir.file(f), 2, 2, 0x123456);
        SetTime(dir.file(f), kSecond, 0);
    }
    struct Case {
        const char* name;
        int kind;
        const char* touched;
    } cases[] = {
        {"one.ppm", 0, "one.ppm"},
        {"one.ppm", 1, "one.ppm"},
        {"seq/s%N.ppm", 0, "seq/s2.ppm"},
        {"seq/s%N.ppm", 1, "seq/s1.ppm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(c.kind));
        BgTexture* t = Get(dir.file(c.name), c.kind);
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->sourceChanged());
        SetTime(dir.file(c.touched), kSecond + 5, 500);
        EXPECT_TRUE(t->sourceChanged());
        t->refreshFileTime();
        EXPECT_FALSE(t->sourceChanged());
        if (auto* sphere = dynamic_cast<BgTextureSphere*>(t); sphere && t->frames.count == 0) {
            EXPECT_EQ(sphere->file.mtime, kSecond + 5);
        }
        if (auto* plane = dynamic_cast<BgTexture2d*>(t); plane && t->frames.count == 0) {
            EXPECT_EQ(plane->file.mtime, kSecond + 5);
        }
        SetTime(dir.file(c.touched), kSecond, 0);
    }
}

// A name given as it is keeps its "$": a folder named with one is read as it is named, for
// a plain texture, its override and a sequence's frames. A key built from a name still
// expands it.
TEST_F(TextureFilesReadTest, ANameGivenAsItIsKeepsItsDollar) {
    const char* oldShot = std::getenv("SHOT");
    const std::string savedShot = oldShot ? oldShot : "";
    setenv("SHOT", "12", 1);
    for (const char* folder : {"shots$SHOT", "shots12", "my$SHOT"}) MakeDir(folder);
    WritePpm(dir.file("shots$SHOT/skin.ppm"), 2, 2, 0xff0000);
    WritePpm(dir.file("shots$SHOT/mask.ppm"), 2, 2, 0x404040);
    WritePpm(dir.file("shots12/skin.ppm"), 3, 1, 0x0000ff);
    WritePpm(dir.file("my$SHOT/w1.ppm"), 2, 2, 0x010101);
    WritePpm(dir.file("my$SHOT/w2.ppm"), 2, 2, 0x020202);

    BgTexture* asNamed = Get(dir.file("shots$SHOT/skin.ppm"), 0, dir.file("shots$SHOT/mask.ppm").c_str());
    ASSERT_NE(asNamed, nullptr);
    EXPECT_EQ(asNamed->width, 2);
    EXPECT_EQ(BgImageFile::alphaAt(asNamed->pixels, 2, 2, 4, 0, 0), 0x40);
    BgTexture* frames = Get(dir.file("my$SHOT/w%N.ppm"));
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->frames.count, 2);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());

    const BgTextureKey expanded(dir.file("shots$SHOT/skin.ppm").c_str());
    EXPECT_EQ(std::string(expanded.file.name.c_str()), dir.file("shots12/skin.ppm"));
    BgTexture* viaVariable = BgTextureRegistry::getTexture(expanded, 0);
    ASSERT_NE(viaVariable, nullptr);
    EXPECT_EQ(viaVariable->width, 3);
    EXPECT_EQ(std::string(BgTextureKey::asGiven("a$SHOT.ppm").file.name.c_str()), "a$SHOT.ppm");

    if (oldShot) {
        setenv("SHOT", savedShot.c_str(), 1);
    } else {
        unsetenv("SHOT");
    }
}

// An alpha-override image masks every frame of a sequence: each frame is read with it (a
// texture of its own, not the plain frame), and the sequence is transparent as they are.
TEST_F(TextureFilesReadTest, AMaskOnASequenceMasksEveryFrame) {
    MakeDir("walk");
    for (const char* f : {"walk/walk1.ppm", "walk/walk2.ppm"}) WritePpm(dir.file(f), 2, 2, 0xc08040);
    // Half black: the left column 0, the right one 255.
    ASSERT_TRUE(testimg::writeFile(dir.file("mask.pgm"), std::string("P5\n2 1\n255\n") + char(0) + char(255)));
    BgTexture* seq = Get(dir.file("walk/walk%N.ppm"), 0, dir.file("mask.pgm").c_str());
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->frames.count, 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const BgTexture* f = seq->frames.data[i];
        ASSERT_EQ(f->components, 4);
        for (int y = 0; y < 2; ++y) {
            EXPECT_EQ(BgImageFile::alphaAt(f->pixels, 2, 2, 4, 0, y), 0);
            EXPECT_EQ(BgImageFile::alphaAt(f->pixels, 2, 2, 4, 1, y), 255);
        }
        EXPECT_TRUE(f->hasTransparency());
        BgTexture* plainFrame = Get(dir.file(i == 0 ? "walk/walk1.ppm" : "walk/walk2.ppm"));
        ASSERT_NE(plainFrame, nullptr);
        EXPECT_NE(plainFrame, f);
        EXPECT_FALSE(plainFrame->hasTransparency());
    }
    EXPECT_TRUE(seq->hasTransparency());
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// Cube maps need the GL's cube-map support.
class CubeFilesReadTest : public textable::RegistryGLTest {
protected:
    void Faces(const std::string& base, unsigned rgb, const char* ext = ".ppm") {
        for (const char* s : {"_r", "_l", "_u", "_d", "_f", "_b"}) WritePpm(dir.file(base + s + ext), 2, 2, rgb);
    }
    testimg::ScratchDir dir;
};

// A cube is known by its six faces: all re-saved within the second, the name (whose own
// file does not exist) gives the new cube, and refreshFileTime takes them.
TEST_F(CubeFilesReadTest, ACubeIsKnownByItsFaces) {
    Faces("sky", 0x0000ff);
    const char* suffixes[] = {"_r", "_l", "_u", "_d", "_f", "_b"};
    for (const char* s : suffixes) SetTime(dir.file(std::string("sky") + s + ".ppm"), kSecond, 100000000);
    const std::string sky = dir.file("sky.ppm");
    BgTexture* cube = BgTextureRegistry::getTexture(BgTextureKey::asGiven(sky.c_str()), 2);
    ASSERT_NE(cube, nullptr) << textable::TakeMessages();
    EXPECT_FALSE(cube->sourceChanged());

    Faces("sky", 0x00ff00);
    for (const char* s : suffixes) SetTime(dir.file(std::string("sky") + s + ".ppm"), kSecond, 700000000);
    EXPECT_TRUE(cube->sourceChanged());
    BgTexture* again = BgTextureRegistry::getTexture(BgTextureKey::asGiven(sky.c_str()), 2);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, cube);
    const auto* faces = static_cast<BgTextureCube*>(again);
    EXPECT_EQ(unsigned(faces->faces[0][1]), 0xffu);
    cube->refreshFileTime();
    EXPECT_FALSE(cube->sourceChanged());
    EXPECT_EQ(static_cast<BgTextureCube*>(cube)->faceFiles.data[5].mtime, kSecond);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// A cube-map sequence whose folder holds other files between the faces (a painter's
// sky1_l.psd, an editor's sky1_r.ppm.bak) has every complete cube as a frame, in order; a
// group named as a frame that lacks faces is left out with a warning naming them.
TEST_F(CubeFilesReadTest, EveryCompleteCubeOfASequenceIsAFrame) {
    ASSERT_EQ(mkdir(dir.file("env").c_str(), 0700), 0);
    Faces("env/sky1", 0x110000);
    Faces("env/sky2", 0x220000);
    ASSERT_TRUE(testimg::writeFile(dir.file("env/sky1_l.psd"), "8BPS"));
    ASSERT_TRUE(testimg::writeFile(dir.file("env/sky1_r.ppm.bak"), "old"));
    BgTexture* seq = BgTextureRegistry::getTexture(BgTextureKey::asGiven(dir.file("env/sky%N.ppm").c_str()), 2);
    ASSERT_NE(seq, nullptr) << textable::TakeMessages();
    ASSERT_EQ(seq->frames.count, 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(std::string(static_cast<BgTextureCube*>(seq->frames.data[i])->faceFiles.data[0].name.c_str()),
                  dir.file("env/sky" + std::to_string(i + 1) + "_r.ppm"));
    EXPECT_EQ(textable::TakeMessages(), "");

    // sky3 has two faces: left out, and said so; the sequence keeps its complete cubes.
    WritePpm(dir.file("env/sky3_r.ppm"), 2, 2, 0x330000);
    WritePpm(dir.file("env/sky3_u.ppm"), 2, 2, 0x330000);
    EXPECT_FALSE(seq->sourceChanged());  // no cube came or went
    BgTextureRegistry::clear();
    seq = BgTextureRegistry::getTexture(BgTextureKey::asGiven(dir.file("env/sky%N.ppm").c_str()), 2);
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->frames.count, 2);
    EXPECT_EQ(textable::TakeMessages(), "W:Cube map '" + dir.file("env/sky3.ppm") +
                                            "' is left out of the sequence: it lacks the faces _l, _d, _f, _b.\n");

    // With no complete cube the name is no sequence: it is read as a plain cube, which is
    // missing, after the same warning.
    ASSERT_EQ(mkdir(dir.file("lone").c_str(), 0700), 0);
    WritePpm(dir.file("lone/sky1_r.ppm"), 2, 2, 0x110000);
    EXPECT_EQ(BgTextureRegistry::getTexture(BgTextureKey::asGiven(dir.file("lone/sky%N.ppm").c_str()), 2), nullptr);
    const std::string messages = textable::TakeMessages();
    EXPECT_EQ(messages.rfind("W:Cube map '" + dir.file("lone/sky1.ppm") +
                                 "' is left out of the sequence: it lacks the faces _l, _u, _d, _f, _b.\nE:",
                             0),
              0u)
        << messages;
}

}  // namespace
