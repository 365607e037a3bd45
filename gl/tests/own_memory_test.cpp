// Calls of the drawing layer handed memory that their own object (or another argument)
// holds: a texture's own file names, a drawing area's own image, a rectangle as its own
// key source, a point as its own output. Each row runs the call so and again on a separate
// copy of the argument, and the two outcomes must agree (run it under the asan build).
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl/drawing_area.h"
#include "gl/gl_extensions.h"
#include "gl/gl_matrix.h"
#include "gl/glyphs.h"
#include "gl/image_file.h"
#include "gl/pixel_rect.h"
#include "gl/tests/texture_table_support.h"
#include "gl/texture_2d.h"
#include "gl/texture_cube.h"
#include "gl/texture_key.h"
#include "gl/texture_registry.h"
#include "gl/texture_sphere.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"

namespace own_memory_test {

// One case of the comparison: both callables make a fresh object, run the same call and return a
// text description, and the test passes only when the two texts are equal.
struct Row {
    const char* name;
    std::function<std::string()> own;   // the call given memory the object holds
    std::function<std::string()> copy;  // the same call given a separate copy
};

using textable::Area;

// Returns a std::string, so the description never points into the BtStr the call under test may
// have changed.
std::string str(const BtStr& s) { return textable::Text(s); }
std::string messages() { return textable::TakeMessages(); }

// What a texture holds after a load, with the messages the load posted.
std::string describe(const BgTexture& t) {
    std::ostringstream out;
    out << "kind " << t.kind() << " size " << t.width << "x" << t.height << "x" << t.components << " frames "
        << t.frames.count << " name " << str(t.name);
    // Pixels are summed only when the texture holds any, so a failed or empty load still gets a
    // description.
    if (t.pixels) out << " pixels " << textable::PixelSum(t);
    // Only the matching cast adds its file names. A texture of none of these kinds shows just the
    // common fields.
    if (auto* plane = dynamic_cast<const BgTexture2d*>(&t))
        out << " file " << str(plane->file.name) << " alpha " << str(plane->alphaFile.name);
    if (auto* sphere = dynamic_cast<const BgTextureSphere*>(&t)) out << " file " << str(sphere->file.name);
    if (auto* cube = dynamic_cast<const BgTextureCube*>(&t)) {
        out << " faces";
        for (int i = 0; i < cube->faceFiles.count; ++i) out << " " << str(cube->faceFiles.data[i].name);
    }
    out << "\n" << messages();
    return out.str();
}

std::string describe(const BgLRect& r) {
    std::ostringstream out;
    out << r.x0() << "," << r.y0() << "," << r.x1() << "," << r.y1();
    // An empty rectangle prints only its corners, so getPixel is never reached for it.
    if (!r.isEmpty())
        for (int row = 0; row < r.height(); ++row)
            for (int column = 0; column < r.width(); ++column) out << " " << r.getPixel(column, row);
    return out.str();
}

std::string describe(const BgDrawingArea& area) {
    std::ostringstream out;
    for (int i = 0; i < area.backgroundImages.count; ++i) {
        const BgDrawingArea::BackgroundImage& im = area.backgroundImages.data[i];
        // The pixel pointer is printed as an address. Both rows agree only if their images point
        // into the same storage, which is why the test's image array is static.
        out << "[" << im.pixels << " " << im.width << "x" << im.height << " " << im.opaque << " " << im.xOffset << ","
            << im.yOffset << " " << im.zoom << " " << im.depth << "]";
    }
    return out.str();
}

std::string describe(const BtPoint& p) {
    std::ostringstream out;
    out << p.x << " " << p.y << " " << p.z;
    return out.str();
}

std::string describe(const BtCoordSystem& m) {
    std::ostringstream out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out << m.m[r][c] << " ";
    return out.str();
}

// Gives each row the image files the loads need, and clears the messages that making those files
// posted.
class OwnMemoryTest : public textable::TextureFilesTest {
protected:
    void SetUp() override {
        // The base setup runs first so that dir and png can be used for the extra files below.
        TextureFilesTest::SetUp();
        // A cube whose base name is a face's name: sky_r_r.png and so on.
        for (const char* s : {"_r", "_l", "_u", "_d", "_f", "_b"}) png(std::string("sky_r") + s + ".png", 2, 2, "RGB");
        // Two frames for the seq/f%N.png pattern that the sequence rows load.
        png("seq/f1.png", 2, 2, "RGB");
        png("seq/f2.png", 2, 2, "RGB");
        BtGlobalMessages.clear();
    }
    // Messages are cleared before each callable, so what the first one posted cannot show up in
    // the second one's description.
    static void run(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            BtGlobalMessages.clear();
            const std::string own = row.own();
            BtGlobalMessages.clear();
            const std::string copy = row.copy();
            EXPECT_EQ(own, copy) << row.name;
        }
    }

};

// Loads of every texture kind given the names the texture itself holds (its file names,
// its label, a face name, a frame pattern), and the registry's calls given what a
// registered texture or a key holds.
TEST_F(OwnMemoryTest, TexturesGivenTheirOwnNames) {
    // The cube rows load sky.png as a base name, and the second cube load then resolves
    // sky_r_r.png and its siblings made in SetUp.
    const std::string sky = dir.file("sky.png");
    const std::string skyR = dir.file("sky_r.png");
    const std::string seq = dir.file("seq/f%N.png");
    // In each own callable the argument is a pointer into the texture, key or registry entry that
    // the call itself may reassign while reading it.
    std::vector<Row> rows = {
        {"BgTexture2d::load(file = own file)",
         [&] {
             BgTexture2d t;
             t.load(plain.c_str(), nullptr);
             // The name passed is the texture's own file member, which this load overwrites.
             t.load(t.file.name.c_str(), nullptr);
             return describe(t);
         },
         [&] {
             BgTexture2d t;
             t.load(plain.c_str(), nullptr);
             const std::string name = str(t.file.name);
             t.load(name.c_str(), nullptr);
             return describe(t);
         }},
        {"BgTexture2d::load(alphaFile = own alpha file)",
         [&] {
             BgTexture2d t;
             t.load(plain.c_str(), grey.c_str());
             // The alpha name comes from the member this load replaces, while the colour file
             // changes to other.
             t.load(other.c_str(), t.alphaFile.name.c_str());
             return describe(t);
         },
         [&] {
             BgTexture2d t;
             t.load(plain.c_str(), grey.c_str());
             const std::string alpha = str(t.alphaFile.name);
             t.load(other.c_str(), alpha.c_str());
             return describe(t);
         }},
        {"BgTexture2d::load(file and alphaFile = own names, swapped)",
         [&] {
             BgTexture2d t;
             t.load(grey.c_str(), plain.c_str());
             // Each argument names the member that the other argument's slot will receive, so a
             // load that stores the file name before it has read the alpha name would see the
             // wrong string.
             t.load(t.alphaFile.name.c_str(), t.file.name.c_str());
             return describe(t);
         },
         [&] {
             BgTexture2d t;
             t.load(grey.c_str(), plain.c_str());
             const std::string file = str(t.alphaFile.name), alpha = str(t.file.name);
             t.load(file.c_str(), alpha.c_str());
             return describe(t);
         }},
        {"BgTexture2d::load(file = own label, a frame pattern)",
         [&] {
             BgTexture2d t;
             // The label is set to a frame pattern, so loading by t.name hands the texture a
             // sequence pattern that it holds itself.
             t.name = seq.c_str();
             t.load(plain.c_str(), nullptr);
             t.load(t.name.c_str(), nullptr);
             return describe(t);
         },
         [&] {
             BgTexture2d t;
             t.name = seq.c_str();
             t.load(plain.c_str(), nullptr);
             t.load(seq.c_str(), nullptr);
             return describe(t);
         }},
        {"BgTextureSphere::load(file = own file)",
         [&] {
             BgTextureSphere t;
             t.load(other.c_str(), nullptr);
             // One member string is passed as both the file and the alpha file of the sphere.
             t.load(t.file.name.c_str(), t.file.name.c_str());
             return describe(t);
         },
         [&] {
             BgTextureSphere t;
             t.load(other.c_str(), nullptr);
             const std::string name = str(t.file.name);
             t.load(name.c_str(), name.c_str());
             return describe(t);
         }},
        {"BgTextureCube::load(file = own face file)",
         [&] {
             BgTextureCube t;
             t.load(sky.c_str(), nullptr);
             // The copy row loads sky_r.png here, so the rows agree when the first face file of
             // sky.png has that name.
             t.load(t.faceFiles.data[0].name.c_str(), nullptr);
             return describe(t);
         },
         [&] {
             BgTextureCube t;
             t.load(sky.c_str(), nullptr);
             t.load(skyR.c_str(), nullptr);
             return describe(t);
         }},
        {"BgTextureCube::faceFileName(own face file)",
         [&] {
             BgTextureCube t;
             t.load(sky.c_str(), nullptr);
             std::string out;
             // Each face name is fed back into faceFileName for the same face. The copy row gets
             // the same input by applying faceFileName twice to the sky.png base.
             for (int f = 0; f < BgTextureCube::kFaces; ++f)
                 out += str(BgTextureCube::faceFileName(t.faceFiles.data[f].name.c_str(), f)) + " ";
             return out + messages();
         },
         [&] {
             std::string out;
             for (int f = 0; f < BgTextureCube::kFaces; ++f)
                 out += str(BgTextureCube::faceFileName(str(BgTextureCube::faceFileName(sky.c_str(), f)).c_str(), f)) +
                        " ";
             return out + messages();
         }},
        {"BgTextureRegistry::loadFrameSequence(texture, own label)",
         [&] {
             BgTexture2d t;
             t.name = seq.c_str();
             // The bool result is put in front of the description, so both the outcome and the
             // texture state must match.
             const bool sequence = BgTextureRegistry::loadFrameSequence(&t, t.name.c_str());
             return std::to_string(sequence) + describe(t);
         },
         [&] {
             BgTexture2d t;
             t.name = seq.c_str();
             const bool sequence = BgTextureRegistry::loadFrameSequence(&t, seq.c_str());
             return std::to_string(sequence) + describe(t);
         }},
        {"BgTextureRegistry::loadFrameSequence(texture, own label, own alpha file)",
         [&] {
             BgTexture2d t;
             t.load(plain.c_str(), grey.c_str());
             t.name = seq.c_str();
             // Both the pattern and the alpha file are the texture's own members here.
             const bool sequence = BgTextureRegistry::loadFrameSequence(&t, t.name.c_str(), t.alphaFile.name.c_str());
             return std::to_string(sequence) + describe(t);
         },
         [&] {
             BgTexture2d t;
             t.load(plain.c_str(), grey.c_str());
             t.name = seq.c_str();
             const std::string alpha = str(t.alphaFile.name);
             const bool sequence = BgTextureRegistry::loadFrameSequence(&t, seq.c_str(), alpha.c_str());
             return std::to_string(sequence) + describe(t);
         }},
        {"BgTextureRegistry::getTexture(key of a registered texture's own file name)",
         [&] {
             // The second lookup builds its key from the name held by the texture that the first
             // lookup returned. first == again records whether the registry handed back the same
             // object.
             BgTexture* first = BgTextureRegistry::getTexture(BgTextureKey(plain.c_str()), 0);
             BgTexture* again = BgTextureRegistry::getTexture(
                 BgTextureKey(static_cast<BgTexture2d*>(first)->file.name.c_str()), 0);
             return std::to_string(first == again) + describe(*again);
         },
         [&] {
             BgTexture* first = BgTextureRegistry::getTexture(BgTextureKey(plain.c_str()), 0);
             BgTexture* again = BgTextureRegistry::getTexture(BgTextureKey(plain.c_str()), 0);
             return std::to_string(first == again) + describe(*again);
         }},
        {"BgTexture2d::load(a sequence holding the texture's own file)",
         [&] {
             // The texture is registered under seq/f1.png and then loaded from a pattern whose
             // first frame is that same file. The copy row registers the same file but loads a
             // separate, unregistered texture.
             BgTexture* t = BgTextureRegistry::getTexture(BgTextureKey(dir.file("seq/f1.png").c_str()), 0);
             t->load(seq.c_str(), nullptr);
             std::string out = std::to_string(t->frames.count) + std::to_string(t->hasTransparency());
             // Clearing the registry before returning keeps registered textures from carrying over
             // into the next row or test.
             BgTextureRegistry::clear();
             return out + messages();
         },
         [&] {
             BgTexture2d t;
             BgTextureRegistry::getTexture(BgTextureKey(dir.file("seq/f1.png").c_str()), 0);
             t.load(seq.c_str(), nullptr);
             std::string out = std::to_string(t.frames.count) + std::to_string(t.hasTransparency());
             BgTextureRegistry::clear();
             return out + messages();
         }},
        {"BgTextureKey(file, alphaFile = one string for both)",
         [&] {
             BgTextureKey key(plain.c_str(), plain.c_str());
             // The new key gets one pointer, into the first key's storage, for both names.
             // Comparing in both directions checks that the ordering treats the two keys alike.
             BgTextureKey fromOwn(key.file.name.c_str(), key.file.name.c_str());
             return str(fromOwn.file.name) + str(fromOwn.alphaFile.name) + std::to_string(key < fromOwn) +
                    std::to_string(fromOwn < key);
         },
         [&] {
             BgTextureKey fromCopy(plain.c_str(), plain.c_str());
             BgTextureKey key(plain.c_str(), plain.c_str());
             return str(fromCopy.file.name) + str(fromCopy.alphaFile.name) + std::to_string(key < fromCopy) +
                    std::to_string(fromCopy < key);
         }},
        {"BgTextureKey::operator<(itself)",
         [&] {
             BgTextureKey key(plain.c_str(), grey.c_str());
             // A key is compared with itself through one object. The copy row compares it with a
             // separately made copy.
             return std::to_string(key < key);
         },
         [&] {
             BgTextureKey key(plain.c_str(), grey.c_str()), copy(key);
             return std::to_string(key < copy);
         }},
        {"BgTextureCube::cubeBaseNames(names holding its own result)",
         [&] {
             BtDArray<BtStr> names(6);
             int i = 0;
             // Six names, one per face suffix, all sharing the base a.
             for (const char* s : {"_b", "_d", "_f", "_l", "_r", "_u"}) names.data[i++] = BtStr("a") + s + ".png";
             // The result is assigned back into the array it was computed from.
             names = BgTextureCube::cubeBaseNames(names);
             return std::to_string(names.count) + (names.count ? str(names.data[0]) : "");
         },
         [&] {
             BtDArray<BtStr> names(6);
             int i = 0;
             for (const char* s : {"_b", "_d", "_f", "_l", "_r", "_u"}) names.data[i++] = BtStr("a") + s + ".png";
             BtDArray<BtStr> result = BgTextureCube::cubeBaseNames(names);
             return std::to_string(result.count) + (result.count ? str(result.data[0]) : "");
         }},
    };
    run(rows);
}

// Rectangles, drawing areas and the small helpers given their own memory.
TEST_F(OwnMemoryTest, RectanglesAreasAndHelpersGivenTheirOwnMemory) {
    // The key colour 7 occurs twice in the source pixels.
    const std::uint32_t src[6] = {1, 7, 3, 7, 5, 6};
    // It is static so that the captureless lambda below can use it, and so that every row stores
    // the same addresses, which describe prints.
    static std::uint32_t image[4] = {1, 2, 3, 4};
    // The areas hold two records: the first has x offset 3, and the second points one pixel
    // further in with width 9 and depth 2. Other fields keep their defaults.
    auto twoImages = [](Area& area) {
        area.backgroundImages.setCount(2);
        area.backgroundImages.data[0].xOffset = 3;
        area.backgroundImages.data[0].pixels = image;
        area.backgroundImages.data[1].pixels = image + 1;
        area.backgroundImages.data[1].width = 9;
        area.backgroundImages.data[1].depth = 2.0f;
    };
    std::vector<Row> rows = {
        {"BgLRect::replaceKeyColor(itself)",
         [&] {
             BgLRect r(src, 0, 2, 0, 1);
             // The rectangle serves as both the target and the key source, so its pixels may
             // change while they are being read.
             r.replaceKeyColor(r, 7);
             return describe(r);
         },
         [&] {
             BgLRect r(src, 0, 2, 0, 1), copy(r);
             r.replaceKeyColor(copy, 7);
             return describe(r);
         }},
        {"BgLRect::BgLRect(own pixels of another rectangle)",
         [&] {
             BgLRect r(src, 0, 2, 0, 1);
             // The new rectangle is built over the pixel storage of the rectangle it is then
             // assigned to.
             r = BgLRect(r.pixels(), 0, 1, 0, 1);
             return describe(r);
         },
         [&] {
             BgLRect r(src, 0, 2, 0, 1);
             // The copy holds six pixels, the size of src.
             std::vector<std::uint32_t> copy(r.pixels(), r.pixels() + 6);
             r = BgLRect(copy.data(), 0, 1, 0, 1);
             return describe(r);
         }},
        {"BgLRect::operator=(a copy made from it)",
         [&] {
             BgLRect r(src, 0, 2, 0, 1);
             const BgLRect& same = r;
             // Self-assignment through a reference.
             r = same;
             return describe(r);
         },
         [&] {
             BgLRect r(src, 0, 2, 0, 1), copy(r);
             r = copy;
             return describe(r);
         }},
        {"BgDrawingArea::setBackgroundImage(own image record)",
         [&] {
             Area area;
             twoImages(area);
             // The record passed is an element of the array that the call updates.
             area.setBackgroundImage(area.backgroundImages.data[1]);
             return describe(area);
         },
         [&] {
             Area area;
             twoImages(area);
             const BgDrawingArea::BackgroundImage copy = area.backgroundImages.data[1];
             area.setBackgroundImage(copy);
             return describe(area);
         }},
        {"BgDrawingArea::setBackgroundImage(own pixels, width, height, opaque, depth)",
         [&] {
             Area area;
             twoImages(area);
             // A reference into the array, so the arguments are read from a record that the call
             // may change.
             const BgDrawingArea::BackgroundImage& second = area.backgroundImages.data[1];
             area.setBackgroundImage(second.pixels, second.width, second.height, second.opaque, second.depth);
             return describe(area);
         },
         [&] {
             Area area;
             twoImages(area);
             const BgDrawingArea::BackgroundImage second = area.backgroundImages.data[1];
             area.setBackgroundImage(second.pixels, second.width, second.height, second.opaque, second.depth);
             return describe(area);
         }},
        {"BgDrawingArea::getBackgroundOffset(x and y into one cell)",
         [&] {
             Area area;
             twoImages(area);
             // Both outputs go to one cell. The copy row reports only y, so the rows agree when y
             // is stored after x.
             int both = -1;
             area.getBackgroundOffset(&both, &both, 0);
             return std::to_string(both);
         },
         [&] {
             Area area;
             twoImages(area);
             int x = -1, y = -1;
             area.getBackgroundOffset(&x, &y, 0);
             return std::to_string(y);
         }},
        {"BgUnitVector(p, &p)",
         [&] {
             // The length is 5, so the unit vector is expected to be 0.6 0 0.8 whether the output
             // aliases the input or not.
             BtPoint p(3.0f, 0.0f, 4.0f);
             BgUnitVector(p, &p);
             return describe(p);
         },
         [&] {
             BtPoint p(3.0f, 0.0f, 4.0f), out;
             BgUnitVector(p, &out);
             return describe(out);
         }},
        {"BgApplyDepthOffset(m)",
         [&] {
             BtCoordSystem m = BtCoordSystem::identity;
             // The matrix starts from identity with [3][2] = 2 and [2][3] = 0.5.
             m.m[3][2] = 2.0f;
             m.m[2][3] = 0.5f;
             BgApplyDepthOffset(m, 3);
             return describe(m);
         },
         [&] {
             BtCoordSystem m = BtCoordSystem::identity;
             m.m[3][2] = 2.0f;
             m.m[2][3] = 0.5f;
             BtCoordSystem t = BtCoordSystem::identity;
             // With 3 as the offset this entry is 3 × 32 × −2 / 65536 = −192/65536 ≈ −0.00293. The
             // result must equal m multiplied by this translation.
             t.m[3][2] = float(3 * 32.0 * -2.0 / 65536.0);
             BtCoordSystem out;
             out.setProduct(m, t);
             return describe(out);
         }},
        {"BgGLExtensions::findExtension(name inside the list)",
         [&] {
             // The name at list + 11 starts at GL_ARB_multitexture and runs to the end, so the
             // name is a pointer into the very list being searched. The second call passes the
             // whole list as the name.
             const char* list = "GL_EXT_foo GL_ARB_multitexture GL_ARB_multitexture_x";
             return std::to_string(BgGLExtensions::findExtension(list + 11, list)) +
                    std::to_string(BgGLExtensions::findExtension(list, list));
         },
         [&] {
             const char* list = "GL_EXT_foo GL_ARB_multitexture GL_ARB_multitexture_x";
             const std::string a(list + 11), b(list);
             return std::to_string(BgGLExtensions::findExtension(a.c_str(), list)) +
                    std::to_string(BgGLExtensions::findExtension(b.c_str(), list));
         }},
        {"BgGLExtensions::parseVersion(outs into one cell)",
         [&] {
             // All three outputs share one cell. The copy returns only the release number, so for
             // "2.1.7" the rows agree when the release, 7, is written last.
             int all = -1;
             BgGLExtensions::parseVersion("2.1.7 Mesa", &all, &all, &all);
             return std::to_string(all);
         },
         [&] {
             int major = -1, minor = -1, release = -1;
             BgGLExtensions::parseVersion("2.1.7 Mesa", &major, &minor, &release);
             return std::to_string(release);
         }},
        {"BgImageFile::compareNamesNatural(a name with itself)",
         [&] {
             // The same pointer is passed twice. The copy row compares it with equal text at
             // another address.
             const char* name = "frame007b";
             return std::to_string(BgImageFile::compareNamesNatural(name, name));
         },
         [&] {
             const char* name = "frame007b";
             const std::string copy(name);
             return std::to_string(BgImageFile::compareNamesNatural(name, copy.c_str()));
         }},
    };
    run(rows);
}

}  // namespace own_memory_test
