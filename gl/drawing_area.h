// The abstract GL drawing surface: size and buffer configuration, the process-wide current
// area with nested drawing, the default pixel projection, clearing and background images.
#pragma once

#include <cstdint>
#include <vector>

#include "gl/pixel_rect.h"
#include "toolkit/array.h"
#include "toolkit/str.h"

class BgDrawingArea {
public:
    // An image painted behind the scene, or at a given depth inside it.
    struct BackgroundImage {
        const std::uint32_t* pixels = nullptr;  // ABGR words as for Bg_Rect; not owned
        int width = 0;
        int height = 0;
        bool opaque = false;  // drawn without blending
        int xOffset = 0;      // shift from the centred position, in pixels
        int yOffset = 0;
        float zoom = 1.0f;  // pixel zoom = scale × zoom per axis
        float scaleX = 1.0f;
        float scaleY = 1.0f;
        float depth = BgNoDepth;  // distance in front of the eye; BgNoDepth: none
        float alphaScale = 1.0f;

        bool hasDepth() const { return depth != BgNoDepth; }
        // Centred in the inclusive rectangle, then shifted by the offsets.
        void draw(int x0, int x1, int y0, int y1) const;
    };

    using ProjectionFunc = void (*)(BgDrawingArea* area, void* data);

    BgDrawingArea();
    BgDrawingArea(const BgDrawingArea&) = delete;
    BgDrawingArea& operator=(const BgDrawingArea&) = delete;
    // A current area leaves no area current, and no area returns to it when its own drawing
    // ends: those nested in it return to the area it would have returned to. The levels it
    // began and never ended come off the nesting depth, so later areas nest as in a fresh process.
    virtual ~BgDrawingArea();

    // Makes the window system's GL context of this area current.
    virtual void makeContextCurrent() = 0;
    // Called when drawing into this area ends while an outer area goes on.
    virtual void finish() {}
    // The projection function with its data when one is set, else pixel coordinates with
    // integers at pixel centres. Reads lineWidth first.
    virtual void setUpProjection();

    void makeCurrent();
    void beginDrawing();
    void endDrawing();

    // Clears colour (and depth when there is a depth buffer), then paints the backgrounds.
    void clear();
    void drawBackgroundImages(bool depthPass);
    // The image list becomes this one image.
    void setBackgroundImage(const BackgroundImage& image);
    // Keeps the offsets, zoom, scales and alpha scale of the current first image.
    void setBackgroundImage(const std::uint32_t* pixels, int width, int height, bool opaque, float depth);
    // 0, 0 without images or for an index outside the list.
    void getBackgroundOffset(int* x, int* y, int index) const;

    static BgDrawingArea* current();
    static int nestingDepth();

    BtStr name;
    BgDrawingArea* previous = nullptr;  // the area current when drawing into this one began
    ProjectionFunc projectionFunc = nullptr;
    void* projectionData = nullptr;
    int lineWidth = 0;
    int width = -1;  // set by the window-system subclass, as are rgba to depthBits
    int height = -1;
    bool rgba = false;         // clear with a colour, else with a colour index
    bool depthBuffer = false;  // clearing also clears depth
    int depthBits = -1;
    bool drawDepthImages = true;
    std::uint32_t clearColor = 0;  // 0x00BBGGRR, or the colour index
    BtDArray<BackgroundImage> backgroundImages;
    bool backgroundsOff = false;

private:
    int openLevels_ = 0;  // beginDrawing calls on this area not yet matched by an endDrawing
    // `previous` of each outer open level, innermost last: a begin on an area already open
    // replaces `previous`, and its end gives the outer level's value back.
    std::vector<BgDrawingArea*> outerPrevious_;
};
