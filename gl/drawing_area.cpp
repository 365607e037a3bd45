// Drawing areas: nesting of the current area, clearing and background images.
#include "gl/drawing_area.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "gl/gl_matrix.h"
#include "gl/gl_state.h"

namespace {

BgDrawingArea* g_current = nullptr;
int g_nesting = 0;

// Every living area, so that a destroyed one can be dropped from the others' `previous`.
std::vector<BgDrawingArea*>& livingAreas() {
    static std::vector<BgDrawingArea*> areas;
    return areas;
}

}  // namespace

BgDrawingArea::BgDrawingArea() {
    livingAreas().push_back(this);
}

BgDrawingArea::~BgDrawingArea() {
    if (g_current == this) g_current = nullptr;
    // Its ends will never come: without this the depth stays raised for the rest of the
    // process and every later outermost area would finish as if nested.
    g_nesting = openLevels_ < g_nesting ? g_nesting - openLevels_ : 0;
    std::vector<BgDrawingArea*>& areas = livingAreas();
    for (std::size_t i = 0; i < areas.size();) {
        if (areas[i] == this) {
            areas[i] = areas.back();
            areas.pop_back();
            continue;
        }
        // An area nested in this one returns to where this one would have returned.
        BgDrawingArea* const instead = previous != areas[i] ? previous : nullptr;
        if (areas[i]->previous == this) areas[i]->previous = instead;
        for (BgDrawingArea*& outer : areas[i]->outerPrevious_)
            if (outer == this) outer = instead;
        ++i;
    }
}

BgDrawingArea* BgDrawingArea::current() {
    return g_current;
}
int BgDrawingArea::nestingDepth() {
    return g_nesting;
}

void BgDrawingArea::makeCurrent() {
    makeContextCurrent();
    g_current = this;
}

void BgDrawingArea::beginDrawing() {
    outerPrevious_.push_back(previous);
    previous = g_current;
    if (g_current != this) makeCurrent();
    ++g_nesting;
    ++openLevels_;
}

void BgDrawingArea::endDrawing() {
    if (g_nesting <= 0) return;  // unbalanced end: nothing to undo
    --g_nesting;
    // The area to return to is this level's; an outer level of the same area (begun again
    // while open) gets its own back, so that its end returns where it began.
    BgDrawingArea* const back = previous;
    if (openLevels_ > 0) {
        --openLevels_;
        if (!outerPrevious_.empty()) {
            previous = outerPrevious_.back();
            outerPrevious_.pop_back();
        }
    }
    if (g_nesting > 0) {
        if (back != g_current) {
            finish();
            // Drawing began here with no area current (or the one it began from is gone):
            // there is none to return to, so none is current.
            if (back)
                back->makeCurrent();
            else
                g_current = nullptr;
        }
    } else {
        g_current = nullptr;
    }
}

void BgDrawingArea::setUpProjection() {
    lineWidth = BgGetLineWidth();
    if (projectionFunc)
        projectionFunc(this, projectionData);
    else
        BgSetOrtho2D(-0.5, width - 0.5, -0.5, height - 0.5);
}

void BgDrawingArea::clear() {
    if (rgba)
        glClearColor((clearColor & 0xff) / 255.0f, ((clearColor >> 8) & 0xff) / 255.0f,
                     ((clearColor >> 16) & 0xff) / 255.0f, 0.0f);
    else
        glClearIndex(static_cast<GLfloat>(clearColor));
    glClear(depthBuffer ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
    drawBackgroundImages(false);
    if (drawDepthImages) drawBackgroundImages(true);
}

void BgDrawingArea::drawBackgroundImages(bool depthPass) {
    if (backgroundsOff) return;
    // An area without images still goes through the state changes of the colour pass below,
    // so that every clear leaves blending off and depth writes on, whatever was set before.
    // Deepest first, images without depth (the largest float) before all. Equal depths come
    // out in the fixed order of the toolkit's quicksort, the same every run.
    int n = backgroundImages.count;
    BtArray<float> depths(n);
    BtArray<int> order(n);
    for (int i = 0; i < n; ++i) {
        depths.data[i] = backgroundImages.data[i].depth;
        order.data[i] = i;
    }
    depths.quickSort(order, 1, 0, n - 1);

    auto drawWhere = [&](auto&& wanted) {
        for (int k = 0; k < n; ++k) {
            int i = order.data[k];
            const BackgroundImage& image = backgroundImages.data[i];
            if (wanted(image)) image.draw(0, width - 1, 0, height - 1);
        }
    };
    if (depthPass) {
        drawWhere([](const BackgroundImage& im) { return !im.opaque && im.hasDepth(); });
        return;
    }
    drawWhere([](const BackgroundImage& im) { return im.opaque; });
    BgSetBlendFunc(6, 7);
    BgSetDepthMask(false);
    drawWhere([](const BackgroundImage& im) { return !im.opaque && !im.hasDepth(); });
    BgSetDepthMask(true);
    BgSetBlendFunc(1, 0);
    // Opaque images with a depth go once more, now writing depth for the scene to test against.
    drawWhere([](const BackgroundImage& im) { return im.opaque && im.hasDepth(); });
}

void BgDrawingArea::setBackgroundImage(const BackgroundImage& image) {
    BackgroundImage copy = image;  // the argument may live in this array
    backgroundImages.setCount(1);
    backgroundImages.data[0] = copy;
}

void BgDrawingArea::setBackgroundImage(const std::uint32_t* pixels, int width, int height, bool opaque, float depth) {
    BackgroundImage image = backgroundImages.count > 0 ? backgroundImages.data[0] : BackgroundImage();
    image.pixels = pixels;
    image.width = width;
    image.height = height;
    image.opaque = opaque;
    image.depth = depth;
    setBackgroundImage(image);
}

void BgDrawingArea::getBackgroundOffset(int* x, int* y, int index) const {
    if (index >= 0 && index < backgroundImages.count) {
        *x = backgroundImages.data[index].xOffset;
        *y = backgroundImages.data[index].yOffset;
    } else {
        *x = 0;
        *y = 0;
    }
}

namespace {

// floor(lo + offset + (hi - lo + 1 - size * zoom) / 2) in float, as the pixel zoom is; the
// integer sums are formed wide so that no bounds or offset a caller set can overflow them.
// False when the position is not a number or no int holds it (a zoom or scale that is not
// finite, an offset near the int limits): the image has no place to be drawn at.
bool centredPosition(int lo, int hi, int offset, int size, float zoom, int* out) {
    const float start = static_cast<float>(static_cast<double>(lo) + offset);
    const float span = static_cast<float>(static_cast<double>(hi) - lo + 1);
    const float at = std::floor(start + (span - size * zoom) / 2.0f);
    if (!(at >= -2147483648.0f && at < 2147483648.0f)) return false;
    *out = static_cast<int>(at);
    return true;
}

}  // namespace

void BgDrawingArea::BackgroundImage::draw(int x0, int x1, int y0, int y1) const {
    if (!pixels) return;
    float zx = scaleX * zoom;
    float zy = scaleY * zoom;
    int x = 0, y = 0;
    if (!centredPosition(x0, x1, xOffset, width, zx, &x) || !centredPosition(y0, y1, yOffset, height, zy, &y)) return;
    glPixelZoom(zx, zy);
    BgDrawPixelsAt(pixels, x, y, width, height, depth, alphaScale);
    glPixelZoom(1.0f, 1.0f);
}
