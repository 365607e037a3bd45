// Operations of the drawing layer applied to their own result change nothing and post
// nothing new, and loads into a texture that already holds an image give what they give
// into a new texture.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gl/drawing_area.h"
#include "gl/glyphs.h"
#include "gl/image_file.h"
#include "gl/pixel_rect.h"
#include "gl/tests/texture_table_support.h"
#include "gl/texture_2d.h"
#include "gl/texture_cube.h"
#include "gl/texture_key.h"
#include "gl/texture_registry.h"
#include "gl/texture_sphere.h"
#include "toolkit/message_list.h"

namespace idempotence_test {

// Pairs two calls whose returned text, plus the messages each posts, must come out equal.
struct Row {
    const char* name;
    std::function<std::string()> again;  // applied twice, or loaded into a full object
    std::function<std::string()> once;   // applied once, or loaded into a new object
};

using textable::Area;
using textable::PixelSum;

// Turns a BtStr into std::string through textable::Text so it can be streamed.
std::string str(const BtStr& s) { return textable::Text(s); }

// Puts into one string the state two textures must share to count as equal. This covers kind,
// size, frame list, current frame, transparency and a pixel sum. It adds file names by concrete
// type; for a cube it shows only whether each face buffer is set.
std::string describe(const BgTexture& t) {
    std::ostringstream out;
    out << "kind " << t.kind() << " size " << t.width << "x" << t.height << "x" << t.components << " frames "
        << t.frames.count << " current " << t.currentFrame << " transparent " << t.hasTransparency();
    for (int i = 0; i < t.frames.count; ++i) out << " " << t.frames.data[i];
    if (t.pixels) out << " pixels " << PixelSum(t);
    else out << " no pixels";
    // The dynamic_casts pick the fields of each concrete type. A texture of none of these types
    // prints only the common part.
    if (auto* plane = dynamic_cast<const BgTexture2d*>(&t))
        out << " file " << str(plane->file.name) << " alpha " << str(plane->alphaFile.name);
    if (auto* sphere = dynamic_cast<const BgTextureSphere*>(&t)) out << " file " << str(sphere->file.name);
    if (auto* cube = dynamic_cast<const BgTextureCube*>(&t)) {
        out << " faces";
        for (int i = 0; i < cube->faceFiles.count; ++i) out << " " << str(cube->faceFiles.data[i].name);
        for (unsigned char* face : cube->faces) out << " " << (face != nullptr);
    }
    return out.str();
}

// Corners and emptiness are all that is compared for a rectangle.
std::string describe(const BgLRect& r) {
    std::ostringstream out;
    out << r.x0() << "," << r.y0() << "," << r.x1() << "," << r.y1() << " empty " << r.isEmpty();
    return out.str();
}

class IdempotenceTest : public textable::TextureFilesTest {
protected:
    void SetUp() override {
        TextureFilesTest::SetUp();
        // Two 8×8 RGB images, plus a two-frame sequence where only the second frame has alpha, so
        // the frames differ in component count.
        png("half_r.png", 8, 8, "RGB");
        png("half_l.png", 8, 8, "RGB");
        png("seq/f1.png", 2, 2, "RGB");
        png("seq/f2.png", 2, 2, "RGBA");
        // Cleared so SetUp's own messages do not reach the first row.
        BtGlobalMessages.clear();
    }
    // The messages a call posts are part of its outcome.
    static void run(const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            // Cleared before each side so that TakeMessages sees only that side's posts.
            BtGlobalMessages.clear();
            const std::string again = row.again() + "\n" + textable::TakeMessages();
            BtGlobalMessages.clear();
            const std::string once = row.once() + "\n" + textable::TakeMessages();
            // The row name tells which pair differed.
            EXPECT_EQ(again, once) << row.name;
        }
        // Leaves no messages behind for later tests.
        BtGlobalMessages.clear();
    }

};

// A load into a texture that holds an earlier load (of the same file, of another file,
// of a sequence, or a failed one) gives what the load gives into a new texture.
TEST_F(IdempotenceTest, TextureLoadsIntoLoadedTextures) {
    // The sequence pattern covers the frames f1 and f2 written in SetUp. missing is never written,
    // so loads of it fail.
    const std::string seq = dir.file("seq/f%N.png");
    const std::string sky = dir.file("sky.png");
    const std::string half = dir.file("half.png");
    const std::string missing = dir.file("missing.png");
    // Each earlier load is followed by a clear of the messages, so that only the last
    // load's messages count.
    auto plane = [&](std::vector<std::pair<std::string, std::string>> loads) {
        BgTexture2d t;
        for (std::size_t i = 0; i < loads.size(); ++i) {
            // Cleared before the last load only; earlier loads' messages are dropped.
            if (i + 1 == loads.size()) BtGlobalMessages.clear();
            // An empty second string means no override, passed as nullptr.
            t.load(loads[i].first.c_str(), loads[i].second.empty() ? nullptr : loads[i].second.c_str());
        }
        return describe(t);
    };
    auto sphere = [&](std::vector<std::string> files) {
        BgTextureSphere t;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (i + 1 == files.size()) BtGlobalMessages.clear();
            t.load(files[i].c_str(), nullptr);
        }
        return describe(t);
    };
    auto cube = [&](std::vector<std::string> files) {
        BgTextureCube t;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (i + 1 == files.size()) BtGlobalMessages.clear();
            t.load(files[i].c_str(), nullptr);
        }
        return describe(t);
    };
    std::vector<Row> rows = {
        {"plane: the same file twice", [&] { return plane({{plain, ""}, {plain, ""}}); },
         [&] { return plane({{plain, ""}}); }},
        {"plane: with an override, then without", [&] { return plane({{plain, grey}, {other, ""}}); },
         [&] { return plane({{other, ""}}); }},
        {"plane: without an override, then with", [&] { return plane({{other, ""}, {plain, grey}}); },
         [&] { return plane({{plain, grey}}); }},
        {"plane: a sequence, then a file", [&] { return plane({{seq, ""}, {other, ""}}); },
         [&] { return plane({{other, ""}}); }},
        {"plane: a file, then a sequence", [&] { return plane({{other, ""}, {seq, ""}}); },
         [&] { return plane({{seq, ""}}); }},
        {"plane: a file, then a missing file", [&] { return plane({{other, ""}, {missing, ""}}); },
         [&] { return plane({{missing, ""}}); }},
        {"plane: a file, then a missing override", [&] { return plane({{plain, grey}, {other, missing}}); },
         [&] { return plane({{other, missing}}); }},
        {"sphere: a file, then another", [&] { return sphere({plain, other}); }, [&] { return sphere({other}); }},
        {"sphere: a sequence, then a file", [&] { return sphere({seq, other}); }, [&] { return sphere({other}); }},
        {"sphere: a file, then a missing one", [&] { return sphere({plain, missing}); },
         [&] { return sphere({missing}); }},
        {"cube: the same cube twice", [&] { return cube({sky, sky}); }, [&] { return cube({sky}); }},
        {"cube: a cube, then one that stops after two faces", [&] { return cube({sky, half}); },
         [&] { return cube({half}); }},
        {"cube: a cube, then a missing one", [&] { return cube({sky, missing}); }, [&] { return cube({missing}); }},
    };
    run(rows);
}

// Registry calls and the other layer operations applied again to their own result.
TEST_F(IdempotenceTest, OperationsAppliedToTheirOwnResult) {
    static const std::uint32_t pixels[4] = {1, 2, 3, 4};
    const std::string seq = dir.file("seq/f%N.png");
    std::vector<Row> rows = {
        {"BgTextureRegistry::getTexture twice",
         [&] {
             // The expected "10" means the same pointer came back and the count did not change.
             BgTexture* first = BgTextureRegistry::getTexture(BgTextureKey(plain.c_str(), grey.c_str()), 0);
             const int count = BgTextureRegistry::count();
             // Cleared after the first lookup, and the other side posts nothing, so the second
             // lookup must post nothing either.
             BtGlobalMessages.clear();
             BgTexture* second = BgTextureRegistry::getTexture(BgTextureKey(plain.c_str(), grey.c_str()), 0);
             return std::to_string(first == second) + std::to_string(BgTextureRegistry::count() - count);
         },
         [&] { return std::string("10"); }},
        {"BgTextureRegistry::loadFrameSequence twice",
         [&] {
             BgTexture2d t;
             BgTextureRegistry::loadFrameSequence(&t, seq.c_str());
             BtGlobalMessages.clear();
             BgTextureRegistry::loadFrameSequence(&t, seq.c_str());
             return describe(t);
         },
         [&] {
             BgTexture2d t;
             BgTextureRegistry::loadFrameSequence(&t, seq.c_str());
             return describe(t);
         }},
        {"BgTexture::computeTransparency twice",
         [&] {
             BgTexture2d t;
             t.load(plain.c_str(), grey.c_str());
             // Cleared after the load so only the transparency passes' messages are compared.
             BtGlobalMessages.clear();
             t.computeTransparency();
             t.computeTransparency();
             return describe(t);
         },
         [&] {
             BgTexture2d t;
             t.load(plain.c_str(), grey.c_str());
             BtGlobalMessages.clear();
             t.computeTransparency();
             return describe(t);
         }},
        {"BgTexture::refreshFileTime twice",
         [&] {
             BgTexture2d t;
             t.load(plain.c_str(), nullptr);
             // Nothing is cleared here, so the load's messages are compared as well as the time
             // and changed flag.
             t.refreshFileTime();
             t.refreshFileTime();
             return std::to_string(t.sourceChanged()) + std::to_string(t.file.mtime);
         },
         [&] {
             BgTexture2d t;
             t.load(plain.c_str(), nullptr);
             t.refreshFileTime();
             return std::to_string(t.sourceChanged()) + std::to_string(t.file.mtime);
         }},
        {"BgTextureRegistry::remove twice, clear twice",
         [&] {
             // Cleared first so counts start from an empty registry whatever earlier rows left.
             // After removing plain once or twice, 1 entry must remain, and after one or two
             // clears, 0.
             BgTextureRegistry::clear();
             BgTextureRegistry::getTexture(BgTextureKey(plain.c_str()), 0);
             BgTextureRegistry::getTexture(BgTextureKey(other.c_str()), 0);
             BgTextureRegistry::remove(BgTextureKey(plain.c_str()));
             BgTextureRegistry::remove(BgTextureKey(plain.c_str()));
             const int afterRemove = BgTextureRegistry::count();
             BgTextureRegistry::clear();
             BgTextureRegistry::clear();
             return std::to_string(afterRemove) + std::to_string(BgTextureRegistry::count());
         },
         [&] {
             BgTextureRegistry::clear();
             BgTextureRegistry::getTexture(BgTextureKey(plain.c_str()), 0);
             BgTextureRegistry::getTexture(BgTextureKey(other.c_str()), 0);
             BgTextureRegistry::remove(BgTextureKey(plain.c_str()));
             const int afterRemove = BgTextureRegistry::count();
             BgTextureRegistry::clear();
             return std::to_string(afterRemove) + std::to_string(BgTextureRegistry::count());
         }},
        {"BgUnitVector of a unit vector",
         [&] {
             // Each input's unit vector, normalised again, must print the same as normalising
             // once. That includes the zero vector and 1e-20, whose square is a denormal. Text
             // compares only the stream's default six significant digits.
             std::ostringstream out;
             for (BtPoint p : {BtPoint(3, 0, 4), BtPoint(1, 1, 1), BtPoint(0, 0, 0), BtPoint(1e-20f, 0, 0),
                               BtPoint(-7, 2, 0.5f)}) {
                 BtPoint u, uu;
                 BgUnitVector(p, &u);
                 BgUnitVector(u, &uu);
                 out << uu.x << " " << uu.y << " " << uu.z << ";";
             }
             return out.str();
         },
         [&] {
             std::ostringstream out;
             for (BtPoint p : {BtPoint(3, 0, 4), BtPoint(1, 1, 1), BtPoint(0, 0, 0), BtPoint(1e-20f, 0, 0),
                               BtPoint(-7, 2, 0.5f)}) {
                 BtPoint u;
                 BgUnitVector(p, &u);
                 out << u.x << " " << u.y << " " << u.z << ";";
             }
             return out.str();
         }},
        {"BgDrawingArea::setBackgroundImage twice",
         [&] {
             Area area;
             area.setBackgroundImage(pixels, 2, 2, true, 5.0f);
             // A second identical call must leave one background image, not add another.
             area.setBackgroundImage(pixels, 2, 2, true, 5.0f);
             const auto& im = area.backgroundImages.data[0];
             return std::to_string(area.backgroundImages.count) + std::to_string(im.width) + std::to_string(im.opaque);
         },
         [&] {
             Area area;
             area.setBackgroundImage(pixels, 2, 2, true, 5.0f);
             const auto& im = area.backgroundImages.data[0];
             return std::to_string(area.backgroundImages.count) + std::to_string(im.width) + std::to_string(im.opaque);
         }},
        {"BgLRect::allocate into an allocated rectangle",
         [&] {
             // The rectangle already owns storage over pixels; allocating new bounds must give the
             // same corners and emptiness as allocating into an empty one.
             BgLRect r(pixels, 0, 1, 0, 1);
             r.allocate(2, 3, 4, 5);
             return describe(r);
         },
         [&] {
             BgLRect r;
             r.allocate(2, 3, 4, 5);
             return describe(r);
         }},
        {"BgLRect::operator= twice",
         [&] {
             BgLRect source(pixels, 0, 3, 0, 0), r;
             r = source;
             // Assigning the same source again must keep the corners and the pixel at (3, 0) as
             // after the first assignment.
             r = source;
             return describe(r) + std::to_string(r.getPixel(3, 0));
         },
         [&] {
             BgLRect source(pixels, 0, 3, 0, 0), r;
             r = source;
             return describe(r) + std::to_string(r.getPixel(3, 0));
         }},
    };
    run(rows);
}

}  // namespace idempotence_test
