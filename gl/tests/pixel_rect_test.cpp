// Pixel rectangles: buffer handling with the caller's functions, frame-buffer reads and the
// depth-aware blit.
#include "gl/pixel_rect.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gl/gl_extensions.h"
#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "gl/tests/support/test_gl_context.h"

namespace {

// Counts what the rectangle asks of its allocation functions.
struct Counter {
    // Each field is written by countingAllocate or countingRelease, so a test can tell how often
    // and with what the rectangle called them.
    int allocations = 0;
    // The pixel count of the latest request, not a byte count.
    int lastCount = 0;
    int releases = 0;
    void* lastUserData = nullptr;
    // Makes the next allocation return null while still counting the call.
    bool fail = false;
};

// Takes a pixel count and returns count × 4 bytes, one 32-bit word per pixel; the count is widened
// to size_t before the product, so the multiplication itself is not done in int.
void* countingAllocate(int count, void* userData) {
    auto* counter = static_cast<Counter*>(userData);
    ++counter->allocations;
    counter->lastCount = count;
    counter->lastUserData = userData;
    return counter->fail ? nullptr : std::malloc(static_cast<std::size_t>(count) * 4);
}

// Frees with std::free to match the malloc in countingAllocate, counting each call.
void countingRelease(void* buffer, void* userData) {
    auto* counter = static_cast<Counter*>(userData);
    ++counter->releases;
    counter->lastUserData = userData;
    std::free(buffer);
}

// The rectangle reaches the counter only through the user-data pointer, so the counter must
// outlive it and every copy made of it.
BgLRect countedRect(Counter* counter) {
    BgLRect rect;
    rect.setFunctions(countingAllocate, countingRelease, counter);
    return rect;
}

// An empty rectangle holds no buffer; copying it, assigning it over a full one, or passing it to
// either side of replaceKeyColor leaves empties and reads no pixels.
TEST(PixelRect, EmptyRectangle) {
    BgLRect rect;
    EXPECT_TRUE(rect.isEmpty());
    EXPECT_EQ(rect.pixels(), nullptr);
    BgLRect copy(rect);
    EXPECT_TRUE(copy.isEmpty());
    BgLRect full(std::vector<std::uint32_t>(4, 7).data(), 0, 1, 0, 1);
    full = rect;
    EXPECT_TRUE(full.isEmpty());
    // Assignment takes the bounds as well, so the full rectangle's x1 of 1 drops to 0.
    EXPECT_EQ(full.x1(), 0);
    full.replaceKeyColor(rect, 7);  // nothing to replace from, nothing read
    rect.replaceKeyColor(full, 7);
}

TEST(PixelRect, ReleaseCallsTheReleaseFunctionOnceWithTheUserData) {
    Counter counter;
    BgLRect rect = countedRect(&counter);
    // allocate takes x0, y0, x1, y1, inclusive: x 1..3 and y 2..4 give 3 × 3 = 9 pixels.
    ASSERT_TRUE(rect.allocate(1, 2, 3, 4));
    EXPECT_EQ(counter.lastCount, 9);
    rect.release();
    EXPECT_EQ(counter.releases, 1);
    EXPECT_EQ(counter.lastUserData, &counter);
    // Release clears the bounds as well as the buffer.
    EXPECT_TRUE(rect.isEmpty());
    EXPECT_EQ(rect.x0(), 0);
    EXPECT_EQ(rect.y0(), 0);
    EXPECT_EQ(rect.x1(), 0);
    EXPECT_EQ(rect.y1(), 0);
    // A second release finds nothing held and does not call the release function again.
    rect.release();
    EXPECT_EQ(counter.releases, 1);
}

TEST(PixelRect, AssigningCopiesThePixels) {
    std::uint32_t source[16];
    for (int i = 0; i < 16; ++i) source[i] = 0x01020300u + i;
    // The constructor takes x0, x1, y0, y1: x 10..13 and y 20..23 give a 4 × 4 block.
    BgLRect four(source, 10, 13, 20, 23);
    ASSERT_FALSE(four.isEmpty());
    EXPECT_EQ(four.width(), 4);
    EXPECT_EQ(four.height(), 4);
    // getPixel is relative to the block's corner and rows are 4 wide, so (1, 2) is source[2 · 4 +
    // 1] = source[9].
    EXPECT_EQ(four.getPixel(1, 2), source[9]);

    Counter counter;
    BgLRect target = countedRect(&counter);
    // The counted target starts empty, so assigning asks for one buffer of 16 pixels; the 64 bytes
    // compared are those 16 words.
    target = four;
    EXPECT_EQ(counter.allocations, 1);
    EXPECT_EQ(counter.lastCount, 16);
    EXPECT_EQ(std::memcmp(target.pixels(), source, 64), 0);
    EXPECT_EQ(target.x0(), 10);
    EXPECT_EQ(target.y1(), 23);

    // Same size again: the buffer is reused.
    target = four;
    EXPECT_EQ(counter.allocations, 1);
    // Another size: released first.
    BgLRect two(source, 0, 1, 0, 0);
    target = two;
    EXPECT_EQ(counter.releases, 1);
    EXPECT_EQ(counter.allocations, 2);
    // x 0..1 and y 0..0 make two pixels.
    EXPECT_EQ(counter.lastCount, 2);
    // Self-assignment must keep the pixels rather than drop the buffer it copies from; (1, 0)
    // still reads source[1].
    target = target;
    EXPECT_EQ(target.getPixel(1, 0), source[1]);
}

TEST(PixelRect, CopyTakesTheFunctionsAndTheUserData) {
    Counter counter;
    BgLRect rect = countedRect(&counter);
    // x 0..2 and y 0..1 make a 3 × 2 block, so (2, 1) is its last pixel.
    ASSERT_TRUE(rect.allocate(0, 0, 2, 1));
    rect.setPixel(2, 1, 0xdeadbeef);
    {
        // Copy-constructing asks for a second buffer through the same function and the same user
        // data.
        BgLRect copy(rect);
        EXPECT_EQ(counter.allocations, 2);
        EXPECT_EQ(counter.lastUserData, &counter);
        EXPECT_EQ(copy.getPixel(2, 1), 0xdeadbeefu);
    }
    // Leaving the scope releases only the copy's buffer; rect still holds its own.
    EXPECT_EQ(counter.releases, 1);
}

TEST(PixelRect, FailedAllocationLeavesAnEmptyRectangle) {
    Counter counter;
    counter.fail = true;
    BgLRect rect = countedRect(&counter);
    // The allocate function is called and returns null; allocate then reports false and the
    // rectangle holds nothing.
    EXPECT_FALSE(rect.allocate(0, 0, 3, 3));
    EXPECT_TRUE(rect.isEmpty());
    std::uint32_t source[4] = {1, 2, 3, 4};
    BgLRect other(source, 0, 1, 0, 1);
    // Assignment needs a buffer too; its failing allocation leaves the target empty.
    rect = other;
    EXPECT_TRUE(rect.isEmpty());
    // Nothing was ever held, so the release function is never called.
    EXPECT_EQ(counter.releases, 0);
}

TEST(PixelRect, InvertedOrHugeBoundsAreRefused) {
    Counter counter;
    BgLRect rect = countedRect(&counter);
    // Every range below is refused before the allocate function is asked, as allocations stays 0.
    EXPECT_FALSE(rect.allocate(5, 0, 4, 0));
    EXPECT_FALSE(rect.allocate(0, 5, 0, 4));
    EXPECT_FALSE(rect.allocate(0, 0, 99999, 99999));  // 10^10 pixels: beyond int
    // INT_MIN..INT_MAX spans 2^32 columns, a width no int holds.
    EXPECT_FALSE(rect.allocate(INT_MIN, 0, INT_MAX, 0));
    EXPECT_FALSE(rect.readFromFrameBuffer(5, 0, 4, 0));
    EXPECT_EQ(counter.allocations, 0);
    EXPECT_TRUE(rect.isEmpty());
    std::uint32_t source[4] = {1, 2, 3, 4};
    // With the constructor's order x0, x1, y0, y1, x0 = 1 above x1 = 0 is inverted.
    BgLRect inverted(source, 1, 0, 0, 1);
    EXPECT_TRUE(inverted.isEmpty());
    BgLRect fromNull(nullptr, 0, 1, 0, 1);
    EXPECT_TRUE(fromNull.isEmpty());
}

TEST(PixelRect, KeyColourIsReplacedOnlyInTheOverlap) {
    std::vector<std::uint32_t> keys(9, 0xaa);
    std::vector<std::uint32_t> others(10);
    for (int i = 0; i < 10; ++i) others[i] = 100u + i;
    BgLRect three(keys.data(), 0, 2, 0, 2);  // 3 × 3
    // (0, 0) no longer holds the key colour, so it must survive the replacement.
    three.setPixel(0, 0, 0x55);
    BgLRect twoByFive(others.data(), 0, 1, 0, 4);  // 2 wide, 5 high
    // Only the overlap, 2 columns by 3 rows, takes part; column 2 of three and rows 3 and 4 of
    // twoByFive are left out.
    three.replaceKeyColor(twoByFive, 0xaa);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            // twoByFive's rows are 2 wide, so (column, row) reads 100 + column + 2 · row; (1, 2)
            // gives 105.
            std::uint32_t expected = column < 2 ? 100u + column + row * 2 : 0xaau;
            if (row == 0 && column == 0) expected = 0x55;
            EXPECT_EQ(three.getPixel(column, row), expected) << column << "," << row;
        }
}

class PixelRectGLTest : public BgGLTest {};

TEST_F(PixelRectGLTest, FrameBufferReadHoldsAlphaBlueGreenRed) {
    BgSetClearColor(0x80402010);  // red 0x10, green 0x20, blue 0x40, alpha 0x80
    BgClearColorBuffer();
    Counter counter;
    BgLRect rect = countedRect(&counter);
    // x 10..109 and y 20..69 give 100 × 50 = 5000 pixels, the count the allocate function
    // receives.
    ASSERT_TRUE(rect.readFromFrameBuffer(10, 20, 109, 69));
    EXPECT_EQ(rect.width(), 100);
    EXPECT_EQ(rect.height(), 50);
    EXPECT_EQ(counter.lastCount, 5000);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(rect.pixels());
    for (int i : {0, 4999}) {
        EXPECT_EQ(bytes[4 * i + 0], 0x80);
        EXPECT_EQ(bytes[4 * i + 1], 0x40);
        EXPECT_EQ(bytes[4 * i + 2], 0x20);
        EXPECT_EQ(bytes[4 * i + 3], 0x10);
    }
    // Another 100 × 50 region reuses the buffer: no new allocation and no release.
    ASSERT_TRUE(rect.readFromFrameBuffer(0, 0, 99, 49));
    EXPECT_EQ(counter.allocations, 1);
    EXPECT_EQ(counter.releases, 0);
    // A 10 × 10 region has another size, so the old buffer is released before a new one is
    // allocated.
    ASSERT_TRUE(rect.readFromFrameBuffer(0, 0, 9, 9));
    EXPECT_EQ(counter.releases, 1);
    EXPECT_EQ(counter.allocations, 2);
    EXPECT_FALSE(BgCheckGLErrors("read"));
}

// ABGR word with the bytes alpha, blue, green, red in memory.
std::uint32_t abgr(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    // Copying from a byte array fixes the order in memory whatever the host's byte order, which
    // shifting values into a word would not.
    std::uint32_t word;
    const unsigned char bytes[4] = {a, b, g, r};
    std::memcpy(&word, bytes, 4);
    return word;
}

void readRGBA(int x, int y, unsigned char out[4]) {
    // One pixel as four unsigned bytes, red first, so rgba[0] is red and rgba[3] is alpha.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

TEST_F(PixelRectGLTest, DrawAtBelowAndLeftOfTheViewport) {
    BgSetClearColor(0);
    BgClearColorBuffer();
    std::vector<std::uint32_t> pixels(100, abgr(255, 0, 0, 255));
    BgLRect rect(pixels.data(), 0, 9, 0, 9);
    // The current matrices do not matter.
    BgSetMatrixMode(1);
    BgFrustum(-1, 1, -1, 1, 1, 3);
    BgSetMatrixMode(0);
    BgTranslate(100, 100, 100);
    // A 10 × 10 block at (-5, -5) covers window x and y 0..4 only; the rest lies outside the
    // window.
    rect.drawAt(-5, -5);
    unsigned char rgba[4];
    readRGBA(0, 0, rgba);
    EXPECT_EQ(rgba[0], 255);
    readRGBA(4, 4, rgba);
    EXPECT_EQ(rgba[0], 255);
    readRGBA(5, 5, rgba);
    // (5, 5) is the first pixel past the block, so it keeps the clear colour.
    EXPECT_EQ(rgba[0], 0);
    // Matrices and their depths are back.
    EXPECT_EQ(BgGetPushDepth(0), 0);
    EXPECT_EQ(BgGetPushDepth(1), 0);
    EXPECT_EQ(BgGetMatrixMode(), 0);
    float mv[16];
    BgGetModelviewMatrix(mv);
    // The matrix is column-major, so mv[12] is the x translation of 100 set above, unchanged by
    // the draw.
    EXPECT_FLOAT_EQ(mv[12], 100);

    BgClearColorBuffer();
    BgLRect placed(pixels.data(), 30, 39, 40, 49);
    // draw places the block at its own corner, x 30..39 and y 40..49, so (29, 40) stays clear.
    placed.draw();
    readRGBA(30, 40, rgba);
    EXPECT_EQ(rgba[0], 255);
    readRGBA(29, 40, rgba);
    EXPECT_EQ(rgba[0], 0);
    EXPECT_FALSE(BgCheckGLErrors("draw"));
}

// The region under an overlay, saved and restored in a view that is not at the window's
// origin: the block comes back where it was read, and drawAt places it in window
// coordinates too.
TEST_F(PixelRectGLTest, BlocksDrawBackWhereTheyWereReadWhateverTheViewport) {
    struct Case {
        int vx, vy;  // the viewport's origin
    } cases[] = {{0, 0}, {100, 50}, {-30, 40}};
    GLint saved[4];
    // The window's viewport, used to reset each case and to restore at the end.
    glGetIntegerv(GL_VIEWPORT, saved);
    auto red = [](int x, int y) {
        unsigned char rgba[4];
        readRGBA(x, y, rgba);
        return rgba[0] == 255;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vx) + "," + std::to_string(c.vy));
        glViewport(saved[0], saved[1], saved[2], saved[3]);
        BgSetClearColor(0);
        BgClearColorBuffer();
        glEnable(GL_SCISSOR_TEST);
        // The scissored clear paints red over x 10..109, y 20..69, exactly the region read below.
        glScissor(10, 20, 100, 50);
        BgSetClearColor(0xff0000ff);
        BgClearColorBuffer();
        glDisable(GL_SCISSOR_TEST);
        // The viewport moves only after painting; both the read and the draw must still land in
        // window coordinates.
        glViewport(c.vx, c.vy, 400, 300);
        BgLRect rect;
        ASSERT_TRUE(rect.readFromFrameBuffer(10, 20, 109, 69));
        BgSetClearColor(0);
        BgClearColorBuffer();
        // A zoom the caller left for its own images does not change the block's size.
        glPixelZoom(2.0f, 2.0f);
        rect.draw();
        GLfloat zoom = 0.0f;
        glGetFloatv(GL_ZOOM_X, &zoom);
        EXPECT_EQ(zoom, 2.0f);
        glPixelZoom(1.0f, 1.0f);
        EXPECT_TRUE(red(10, 20));
        EXPECT_TRUE(red(109, 69));
        EXPECT_FALSE(red(9, 20));
        // (110, 70) is one past the block's far corner on both axes, so a zoom of 2 applied to the
        // block would have made it red.
        EXPECT_FALSE(red(110, 70));
        BgClearColorBuffer();
        // drawAt(200, 150) puts the 100 × 50 block over x 200..299 and y 150..199.
        rect.drawAt(200, 150);
        EXPECT_TRUE(red(200, 150));
        EXPECT_TRUE(red(299, 199));
        EXPECT_FALSE(red(199, 150));
        EXPECT_FALSE(red(300, 200));
    }
    glViewport(saved[0], saved[1], saved[2], saved[3]);
    EXPECT_FALSE(BgCheckGLErrors("draw"));
}

// Pixel-store settings a caller left (rows longer than the block, rows and pixels skipped,
// a pixel buffer bound) neither move a read past its block nor a draw past its pixels; the
// caller's settings are back afterwards.
TEST_F(PixelRectGLTest, PixelStoreSettingsTheCallerLeftAreKept) {
    const BgTestBufferCalls calls;
    // complete() must hold before the buffer entry points it holds are called.
    ASSERT_TRUE(calls.complete());
    const auto gen = calls.gen;
    const auto bind = calls.bind;
    const auto data = calls.data;
    const auto erase = calls.erase;
    struct Setting {
        GLenum name;
        GLint value;
    };
    const Setting pack[] = {
        {GL_PACK_ROW_LENGTH, 300}, {GL_PACK_SKIP_ROWS, 5}, {GL_PACK_SKIP_PIXELS, 7}, {GL_PACK_SWAP_BYTES, 1}};
    const Setting unpack[] = {
        {GL_UNPACK_ROW_LENGTH, 300}, {GL_UNPACK_SKIP_ROWS, 5}, {GL_UNPACK_SKIP_PIXELS, 7}, {GL_UNPACK_SWAP_BYTES, 1}};
    GLuint buffers[2] = {0, 0};
    gen(2, buffers);
    bind(GL_PIXEL_PACK_BUFFER, buffers[0]);
    // While a pack or unpack buffer is bound, GL treats the pixel pointer as an offset into it;
    // the read and draw below reach client memory only if these bindings are set aside around
    // them.
    data(GL_PIXEL_PACK_BUFFER, 1 << 20, nullptr, GL_STREAM_READ);
    bind(GL_PIXEL_UNPACK_BUFFER, buffers[1]);
    data(GL_PIXEL_UNPACK_BUFFER, 1 << 20, nullptr, GL_STREAM_DRAW);
    // Row length 300 with 5 rows and 7 pixels skipped would carry a 100-wide read far past its
    // 5000 words.
    for (const Setting& p : pack) glPixelStorei(p.name, p.value);
    for (const Setting& p : unpack) glPixelStorei(p.name, p.value);

    // A read into a block with a guard behind it, which no byte of the read reaches.
    BgSetClearColor(0x80402010);
    BgClearColorBuffer();
    struct Guarded {
        // 5000 words for the 100 × 50 read and 100000 behind them as a guard, all prefilled with
        // one pattern.
        std::vector<std::uint32_t> block = std::vector<std::uint32_t>(5000 + 100000, 0xdeadbeef);
    } guarded;
    // allocate ignores the count and hands out the start of the guarded vector; keep frees
    // nothing, since the vector owns the memory.
    auto allocate = [](int, void* user) -> void* { return static_cast<Guarded*>(user)->block.data(); };
    auto keep = [](void*, void*) {};
    BgLRect rect;
    rect.setFunctions(allocate, keep, &guarded);
    ASSERT_TRUE(rect.readFromFrameBuffer(10, 20, 109, 69));
    EXPECT_EQ(rect.getPixel(0, 0), abgr(0x10, 0x20, 0x40, 0x80));
    EXPECT_EQ(rect.getPixel(99, 49), abgr(0x10, 0x20, 0x40, 0x80));
    for (std::size_t i = 5000; i < guarded.block.size(); ++i)
        ASSERT_EQ(guarded.block[i], 0xdeadbeefu) << "written past the block at " << i;

    // A draw of a 10 x 10 red block from a vector of exactly its pixels.
    BgSetClearColor(0);
    BgClearColorBuffer();
    std::vector<std::uint32_t> red(100, abgr(255, 0, 0, 255));
    // The vector holds exactly 100 words, so any unpack skip or row length applied here would read
    // past it.
    BgDrawPixelsAt(red.data(), 0, 0, 10, 10, BgNoDepth, 1.0f);
    for (const auto& at : {std::array<int, 2>{0, 0}, {9, 9}, {0, 9}, {9, 0}}) {
        unsigned char rgba[4] = {0, 0, 0, 0};
        // The caller's pack buffer and settings are set aside only for this check's own read and
        // then put back; swap bytes can stay, since it does not affect single-byte components.
        bind(GL_PIXEL_PACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        readRGBA(at[0], at[1], rgba);
        EXPECT_EQ(rgba[0], 255) << at[0] << "," << at[1];
        EXPECT_EQ(rgba[1], 0) << at[0] << "," << at[1];
        bind(GL_PIXEL_PACK_BUFFER, buffers[0]);
        for (const Setting& p : pack) glPixelStorei(p.name, p.value);
    }
    // The caller's settings and buffers are back.
    for (const Setting& p : pack) {
        GLint v = -1;
        glGetIntegerv(p.name, &v);
        EXPECT_EQ(v, p.value) << p.name;
    }
    for (const Setting& p : unpack) {
        GLint v = -1;
        glGetIntegerv(p.name, &v);
        EXPECT_EQ(v, p.value) << p.name;
    }
    GLint bound[2] = {0, 0};
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound[0]);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound[1]);
    EXPECT_EQ(bound[0], static_cast<GLint>(buffers[0]));
    EXPECT_EQ(bound[1], static_cast<GLint>(buffers[1]));
    bind(GL_PIXEL_PACK_BUFFER, 0);
    bind(GL_PIXEL_UNPACK_BUFFER, 0);
    erase(2, buffers);
    // Back to 0 so that later tests start from GL's defaults.
    for (const Setting& p : pack) glPixelStorei(p.name, 0);
    for (const Setting& p : unpack) glPixelStorei(p.name, 0);
    EXPECT_FALSE(BgCheckGLErrors("pixel store"));
}

// A rectangle read partly outside the window (the region under an overlay at its edge):
// the pixels GL has none for are zero, not whatever the block held before.
TEST_F(PixelRectGLTest, PixelsOutsideTheWindowReadAsZero) {
    BgSetClearColor(0x80402010);
    BgClearColorBuffer();
    // Prefilled so that any pixel the read leaves untouched would still show 0xdeadbeef.
    std::vector<std::uint32_t> block(100, 0xdeadbeef);
    auto allocate = [](int, void* user) -> void* { return static_cast<std::vector<std::uint32_t>*>(user)->data(); };
    auto keep = [](void*, void*) {};
    BgLRect rect;
    rect.setFunctions(allocate, keep, &block);
    // Block pixel (i, j) is window (i − 5, j − 5), so only pixels with i and j both at least 5 lie
    // inside the window.
    ASSERT_TRUE(rect.readFromFrameBuffer(-5, -5, 4, 4));
    EXPECT_EQ(rect.getPixel(0, 0), 0u);  // window (-5, -5)
    EXPECT_EQ(rect.getPixel(4, 9), 0u);  // window (-1, 4)
    EXPECT_EQ(rect.getPixel(5, 5), abgr(0x10, 0x20, 0x40, 0x80));
    EXPECT_EQ(rect.getPixel(9, 9), abgr(0x10, 0x20, 0x40, 0x80));
    // Drawn back where it was read, the pixels outside the window change nothing inside it.
    BgSetClearColor(0);
    BgClearColorBuffer();
    // draw puts the block back at (-5, -5); its zeros fall outside the window, and window (5, 5)
    // lies past its corner at (4, 4).
    rect.draw();
    unsigned char rgba[4];
    readRGBA(0, 0, rgba);
    EXPECT_EQ(rgba[0], 0x10);
    readRGBA(5, 5, rgba);
    EXPECT_EQ(rgba[0], 0);
}

TEST_F(PixelRectGLTest, BlitAtADepthWritesThatSceneDepth) {
    BgSetMatrixMode(1);
    // With near 1 and far 10, distance 5.5 lies (5.5 − 1) / (10 − 1) = 0.5 of the way, which the
    // orthographic projection maps linearly to window depth 0.5.
    BgOrtho(-1, 1, -1, 1, 1, 10);
    BgSetMatrixMode(0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    BgEnableDepthTest();
    BgSetDepthFunc(7);  // always, so that every fragment writes its depth
    std::vector<std::uint32_t> pixels(16, abgr(0, 255, 0, 255));
    BgDrawPixelsAt(pixels.data(), 100, 100, 4, 4, 5.5f, 1.0f);  // mid-way between near and far
    BgDrawPixelsAt(pixels.data(), 200, 100, 4, 4, BgNoDepth, 1.0f);
    BgDrawPixelsAt(pixels.data(), 300, 100, 4, 4, 0.5f, 1.0f);   // in front of the near plane
    BgDrawPixelsAt(pixels.data(), 400, 100, 4, 4, 20.0f, 1.0f);  // beyond the far plane
    float depth[5];
    // Each read is one pixel inside a 4 × 4 blit; (150, 150) lies outside every blit and keeps the
    // cleared 1.0.
    BgReadDepthPixels(depth + 0, 101, 101, 101, 101);
    BgReadDepthPixels(depth + 1, 201, 201, 101, 101);
    BgReadDepthPixels(depth + 2, 301, 301, 101, 101);
    BgReadDepthPixels(depth + 3, 150, 150, 150, 150);
    BgReadDepthPixels(depth + 4, 401, 401, 101, 101);
    EXPECT_NEAR(depth[0], 0.5f, 1e-4f);
    // A block without depth lands at normalised depth 0.9999, which maps to window depth (0.9999 +
    // 1) / 2 ≈ 0.99995.
    EXPECT_NEAR(depth[1], (0.9999f + 1) / 2, 1e-4f);
    EXPECT_NEAR(depth[2], 0.0f, 1e-5f) << "clamped to the near plane";
    EXPECT_FLOAT_EQ(depth[3], 1.0f);
    EXPECT_NEAR(depth[4], (0.9999f + 1) / 2, 1e-4f) << "clamped just in front of the far plane";
    unsigned char rgba[4];
    readRGBA(101, 101, rgba);
    // The colour was written along with the depth.
    EXPECT_EQ(rgba[1], 255);

    // Alpha scale applies while drawing and is back at 1 afterwards.
    glClear(GL_COLOR_BUFFER_BIT);
    // An alpha scale of 0.5 halves the blit's alpha of 255 to about 128 in the frame buffer.
    BgDrawPixelsAt(pixels.data(), 0, 0, 4, 4, BgNoDepth, 0.5f);
    readRGBA(0, 0, rgba);
    EXPECT_NEAR(rgba[3], 128, 1);
    float scale = 0;
    glGetFloatv(GL_ALPHA_SCALE, &scale);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    EXPECT_FALSE(BgCheckGLErrors("blit"));
}

}  // namespace
