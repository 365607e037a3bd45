// Rectangles of window pixels that are read from the frame buffer and drawn back, and the
// blit that draws a pixel block at a window position and scene depth.
#pragma once

#include <cfloat>
#include <cstdint>

// Pixels are 32-bit words whose bytes in memory are alpha, blue, green, red; rows run from
// the bottom up without gaps. Bounds are inclusive.
class Bg_Rect {
public:
    virtual ~Bg_Rect() = default;
    virtual bool isEmpty() const = 0;
    virtual void release() = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Note the argument order x0, y0, x1, y1. False when the bounds are inverted or no
    // buffer can be had.
    virtual bool readFromFrameBuffer(int x0, int y0, int x1, int y1) = 0;
    // At the rectangle's own lower-left corner: a block is drawn back where it was read,
    // whatever the viewport, and at the size it was read, whatever the pixel zoom.
    virtual void draw() = 0;
    // With the lower-left corner at window (x, y), in the window coordinates the reads take
    // (the viewport's origin is subtracted before the blit).
    virtual void drawAt(int x, int y) = 0;
};

// A Bg_Rect in its own buffer, optionally allocated and released through the caller's
// functions (handed the caller's user data).
class BgLRect : public Bg_Rect {
public:
    using AllocateFunc = void* (*)(int pixelCount, void* userData);
    using ReleaseFunc = void (*)(void* buffer, void* userData);

    BgLRect() = default;
    // Copies width × height pixels from source; inverted bounds or a null source copy nothing.
    BgLRect(const std::uint32_t* source, int x0, int x1, int y0, int y1);
    // Takes the other's functions and user data along, then its pixels.
    BgLRect(const BgLRect& other);
    BgLRect& operator=(const BgLRect& other);
    ~BgLRect() override;

    void setFunctions(AllocateFunc allocate, ReleaseFunc release, void* userData);

    bool isEmpty() const override { return m_pixels == nullptr; }
    void release() override;
    int width() const override { return m_x1 - m_x0 + 1; }
    int height() const override { return m_y1 - m_y0 + 1; }
    bool readFromFrameBuffer(int x0, int y0, int x1, int y1) override;
    void draw() override;
    void drawAt(int x, int y) override;

    // Column and row inside the rectangle.
    std::uint32_t getPixel(int column, int row) const { return m_pixels[column + row * width()]; }
    void setPixel(int column, int row, std::uint32_t word) { m_pixels[column + row * width()] = word; }
    // Where this rectangle holds the key, the other's pixel, over the overlap of the two.
    void replaceKeyColor(const BgLRect& other, std::uint32_t key);
    // Releases, takes the bounds and allocates; false when refused or no buffer was had.
    bool allocate(int x0, int y0, int x1, int y1);

    const std::uint32_t* pixels() const { return m_pixels; }
    std::uint32_t* pixels() { return m_pixels; }
    int x0() const { return m_x0; }
    int y0() const { return m_y0; }
    int x1() const { return m_x1; }
    int y1() const { return m_y1; }

private:
    // width × height for sound bounds; -1 for inverted ones or a count beyond int.
    static long long pixelCount(int x0, int y0, int x1, int y1);
    void obtainBuffer(int count);

    std::uint32_t* m_pixels = nullptr;
    AllocateFunc m_allocate = nullptr;
    ReleaseFunc m_release = nullptr;
    int m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;
    void* m_userData = nullptr;
};

// The depth meaning "no depth": the block lies just in front of the far plane.
constexpr float BgNoDepth = FLT_MAX;

// Draws width × height pixels with the lower-left corner at (x, y) pixels from the
// viewport's lower-left corner (not the window's: the drawing area's background images are
// placed in their view), whatever the current matrices, at the depth of a scene point
// `depth` in front of the eye; GL_ALPHA_SCALE is alphaScale meanwhile.
void BgDrawPixelsAt(const std::uint32_t* pixels, int x, int y, int width, int height, float depth, float alphaScale);
