// Pixel rectangles and the depth-aware pixel blit.
#include "gl/pixel_rect.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "gl/pixel_store.h"
#include "toolkit/matrix.h"
#include "toolkit/point.h"

BgLRect::BgLRect(const std::uint32_t* source, int x0, int x1, int y0, int y1) {
    long long count = pixelCount(x0, y0, x1, y1);
    if (!source || count < 0) return;
    m_x0 = x0;
    m_y0 = y0;
    m_x1 = x1;
    m_y1 = y1;
    obtainBuffer(static_cast<int>(count));
    if (m_pixels)
        std::memcpy(m_pixels, source, static_cast<std::size_t>(count) * 4);
    else
        m_x0 = m_y0 = m_x1 = m_y1 = 0;
}

// The user data comes along with the functions (not null, as a fresh rectangle's): they are
// handed the data they were paired with, and a null one would reach functions written for it.
BgLRect::BgLRect(const BgLRect& other)
    : m_allocate(other.m_allocate), m_release(other.m_release), m_userData(other.m_userData) {
    *this = other;
}

BgLRect& BgLRect::operator=(const BgLRect& other) {
    if (&other == this) return *this;
    // An empty rectangle has bounds 0, 0, 0, 0, one pixel by the count rule, but no buffer to
    // copy it from: the copy of nothing is an empty rectangle.
    if (other.isEmpty()) {
        release();
        return *this;
    }
    long long count = pixelCount(other.m_x0, other.m_y0, other.m_x1, other.m_y1);
    if (!isEmpty() && pixelCount(m_x0, m_y0, m_x1, m_y1) != count) release();
    m_x0 = other.m_x0;
    m_y0 = other.m_y0;
    m_x1 = other.m_x1;
    m_y1 = other.m_y1;
    if (!m_pixels) obtainBuffer(static_cast<int>(count));
    if (m_pixels)
        std::memcpy(m_pixels, other.m_pixels, static_cast<std::size_t>(count) * 4);
    else
        release();
    return *this;
}

BgLRect::~BgLRect() {
    release();
}

void BgLRect::setFunctions(AllocateFunc allocate, ReleaseFunc release, void* userData) {
    m_allocate = allocate;
    m_release = release;
    m_userData = userData;
}

void BgLRect::release() {
    if (m_pixels) {
        if (m_release)
            m_release(m_pixels, m_userData);
        else
            std::free(m_pixels);
        m_pixels = nullptr;
    }
    m_x0 = m_y0 = m_x1 = m_y1 = 0;
}

long long BgLRect::pixelCount(int x0, int y0, int x1, int y1) {
    long long w = static_cast<long long>(x1) - x0 + 1;
    long long h = static_cast<long long>(y1) - y0 + 1;
    if (w < 1 || h < 1) return -1;
    long long count = w * h;  // at most 2^64 / 4: no overflow in long long
    return count > INT_MAX ? -1 : count;
}

void BgLRect::obtainBuffer(int count) {
    void* buffer = m_allocate ? m_allocate(count, m_userData) : std::malloc(static_cast<std::size_t>(count) * 4);
    m_pixels = static_cast<std::uint32_t*>(buffer);
}

bool BgLRect::allocate(int x0, int y0, int x1, int y1) {
    release();
    long long count = pixelCount(x0, y0, x1, y1);
    if (count < 0) return false;
    m_x0 = x0;
    m_y0 = y0;
    m_x1 = x1;
    m_y1 = y1;
    obtainBuffer(static_cast<int>(count));
    if (!m_pixels) release();
    return m_pixels != nullptr;
}

bool BgLRect::readFromFrameBuffer(int x0, int y0, int x1, int y1) {
    long long count = pixelCount(x0, y0, x1, y1);
    if (count < 0) return false;
    if (!isEmpty() && pixelCount(m_x0, m_y0, m_x1, m_y1) != count) release();
    m_x0 = x0;
    m_y0 = y0;
    m_x1 = x1;
    m_y1 = y1;
    if (!m_pixels) obtainBuffer(static_cast<int>(count));
    if (!m_pixels) {
        release();
        return false;
    }
    // GL writes nothing for the pixels outside the window (a region under an overlay at the
    // window's edge): they are zero rather than what the block held, or uninitialised bytes.
    std::memset(m_pixels, 0, static_cast<std::size_t>(count) * sizeof(std::uint32_t));
    const BgBlockPixelLayout layout(true);
    glReadPixels(x0, y0, width(), height(), GL_ABGR_EXT, GL_UNSIGNED_BYTE, m_pixels);
    return true;
}

void BgLRect::draw() {
    drawAt(m_x0, m_y0);
}

void BgLRect::drawAt(int x, int y) {
    if (isEmpty()) return;
    // A rectangle is read in window coordinates and the blit places blocks relative to the
    // viewport: without this a block read under an overlay in a view away from the window's
    // origin would come back shifted by the view's origin.
    int vx0, vx1, vy0, vy1;
    BgGetViewport(&vx0, &vx1, &vy0, &vy1);
    auto relative = [](int window, int origin) {
        const long long d = static_cast<long long>(window) - origin;
        return static_cast<int>(std::clamp<long long>(d, INT_MIN, INT_MAX));
    };
    // Drawn back at the size it was read, whatever zoom the caller left for its own images.
    GLfloat zoom[2] = {1.0f, 1.0f};
    glGetFloatv(GL_ZOOM_X, &zoom[0]);
    glGetFloatv(GL_ZOOM_Y, &zoom[1]);
    const bool zoomed = zoom[0] != 1.0f || zoom[1] != 1.0f;
    if (zoomed) glPixelZoom(1.0f, 1.0f);
    BgDrawPixelsAt(m_pixels, relative(x, vx0), relative(y, vy0), width(), height(), BgNoDepth, 1.0f);
    if (zoomed) glPixelZoom(zoom[0], zoom[1]);
}

void BgLRect::replaceKeyColor(const BgLRect& other, std::uint32_t key) {
    if (isEmpty() || other.isEmpty()) return;
    int w = width() < other.width() ? width() : other.width();
    int h = height() < other.height() ? height() : other.height();
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column)
            if (getPixel(column, row) == key) setPixel(column, row, other.getPixel(column, row));
}

void BgDrawPixelsAt(const std::uint32_t* pixels, int x, int y, int width, int height, float depth, float alphaScale) {
    if (!pixels || width <= 0 || height <= 0) return;
    float z = -0.9999f;
    if (depth != BgNoDepth) {
        float projection[16];
        BgGetProjectionMatrix(projection);
        BtCoordSystem m;
        std::memcpy(&m.m[0][0], projection, sizeof projection);
        BtPoint p;
        BtTransformPoint(&p, BtPoint(0.0f, 0.0f, -depth), m);
        z = -p.z;
        if (z > 1.0f) z = 1.0f;
        if (z <= -1.0f) z = -0.9999f;
        // A depth that is not a number, an infinite one (whose point at infinity divides to
        // NaN) or a projection that yields NaN passes both limits, and a NaN raster depth
        // would make the raster position invalid: the block would silently vanish. It lies
        // where a block without depth does, the limit of an ever farther point.
        if (std::isnan(z)) z = -0.9999f;
    }
    BgSetMatrixMode(1);
    BgPushMatrix();
    BgSetMatrixMode(0);
    BgPushMatrix();
    int viewportWidth, viewportHeight;
    BgGetViewportSize(&viewportWidth, &viewportHeight);
    glLoadIdentity();
    BgSetOrtho2D(0.0, viewportWidth, 0.0, viewportHeight);
    // A raster position outside the viewport would be invalid; moving it with a null bitmap
    // keeps blocks that start left of or below the viewport drawable.
    glRasterPos3f(0.0f, 0.0f, z);
    glBitmap(0, 0, 0.0f, 0.0f, static_cast<GLfloat>(x), static_cast<GLfloat>(y), nullptr);
    glPixelTransferf(GL_ALPHA_SCALE, alphaScale);
    {
        const BgBlockPixelLayout layout(false);
        glDrawPixels(width, height, GL_ABGR_EXT, GL_UNSIGNED_BYTE, pixels);
    }
    glPixelTransferf(GL_ALPHA_SCALE, 1.0f);
    BgPopMatrix();
    BgSetMatrixMode(1);
    BgPopMatrix();
    BgSetMatrixMode(0);
}
