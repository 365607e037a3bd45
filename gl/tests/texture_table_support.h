// Helpers of the drawing layer's tables of cases: texts of what a texture and the message
// list hold, and a fixture whose scratch folder holds a few small image files.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "gl/drawing_area.h"
#include "gl/image_file.h"
#include "gl/tests/image_maker_support.h"
#include "gl/tests/support/test_gl_context.h"
#include "gl/texture.h"
#include "gl/texture_registry.h"
#include "toolkit/message_list.h"
#include "toolkit/str.h"

namespace textable {

inline std::string Text(const BtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string(s.c_str());
}

// The global messages, oldest first, a line each; the list is emptied.
inline std::string TakeMessages() {
    std::string out;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
        out = std::string(m->isError() ? "E:" : "W:") + m->text().c_str() + "\n" + out;
    BtGlobalMessages.clear();
    return out;
}

// A checksum of a texture's pixels (0 without pixels).
inline std::uint32_t PixelSum(const BgTexture& t) {
    std::uint32_t sum = 0;
    if (!t.pixels) return sum;
    const std::size_t n = BgImageFile::rowBytes(t.width, t.components) * std::size_t(t.height);
    for (std::size_t i = 0; i < n; ++i) sum = sum * 31 + t.pixels[i];
    return sum;
}

// A small PNG of the given channel map written into the scratch folder; its path.
inline std::string WritePng(const testimg::ScratchDir& dir, const std::string& name, int w, int h, const char* map) {
    std::string path = dir.file(name);
    const int channels = int(std::string(map).size());
    EXPECT_TRUE(testimg::writeImage(path, w, h, map, testimg::pattern(w, h, channels), "PNG"));
    return path;
}

// A drawing area that needs no context of its own.
class Area : public BgDrawingArea {
public:
    void makeContextCurrent() override {}
};

// plain.png (4x3 RGBA), other.png (5x2 RGB), grey.png (4x3 grey), the six faces of a cube
// named sky, and an empty folder seq/; the registry and the messages start empty.
class TextureFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        BgTextureRegistry::clear();
        plain = png("plain.png", 4, 3, "RGBA");
        other = png("other.png", 5, 2, "RGB");
        grey = png("grey.png", 4, 3, "I");
        for (const char* s : {"_r", "_l", "_u", "_d", "_f", "_b"}) png(std::string("sky") + s + ".png", 4, 4, "RGB");
        EXPECT_EQ(mkdir(dir.file("seq").c_str(), 0700), 0);
    }
    void TearDown() override {
        BgTextureRegistry::clear();
        BtGlobalMessages.clear();
    }
    std::string png(const std::string& name, int w, int h, const char* map) { return WritePng(dir, name, w, h, map); }

    testimg::ScratchDir dir;
    std::string plain, other, grey;
};

// A GL test whose texture registry starts and ends empty, nothing bound.
class RegistryGLTest : public BgGLTest {
protected:
    void SetUp() override {
        BgGLTest::SetUp();
        BgTextureRegistry::clear();
    }
    void TearDown() override {
        BgTextureRegistry::unbindAll();
        BgTextureRegistry::clear();
        BgGLTest::TearDown();
    }
};

}  // namespace textable
