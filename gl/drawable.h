// The base of everything that can be drawn, and the overlays that draw lists of drawables in
// window pixel coordinates over a drawing area.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "toolkit/array.h"
#include "toolkit/list.h"
#include "toolkit/str.h"

class BgDrawingArea;

class BgDrawable {
public:
    static constexpr std::uint64_t kAliveTag = 0x98123;

    BgDrawable() = default;
    BgDrawable(const BgDrawable& other) : hidden(other.hidden), name(other.name) {}
    BgDrawable& operator=(const BgDrawable& other) {
        hidden = other.hidden;
        name = other.name;
        return *this;
    }
    // Clears the tag, so that a stale pointer can be recognised.
    virtual ~BgDrawable();

    // moreFollow: another drawable of the same batch is drawn after this one.
    virtual void draw(bool moreFollow) = 0;

    bool isAlive() const { return m_tag == kAliveTag; }

    bool hidden = false;  // skipped by overlay drawing
    BtStr name;

private:
    std::uint64_t m_tag = kAliveTag;
};

// "drawable name = [<name>]", NULL for a null name.
std::ostream& operator<<(std::ostream& out, const BgDrawable& drawable);

// An open overlay: the push depths its end returns to.
class BgAbstractOverlayDrawer {
public:
    virtual ~BgAbstractOverlayDrawer() = default;
    virtual void draw() = 0;

    std::uint16_t projectionDepth = 0;
    std::uint16_t modelviewDepth = 0;

private:
    // What the end gives back to the caller: an overlay opened inside another's drawing (or
    // over a scene drawn without depth testing) leaves the caller's state as it found it.
    bool depthTestWasOn_ = true;
    int matrixModeBefore_ = 0;
    friend void BgBeginOverlay(BgAbstractOverlayDrawer* drawer, BgDrawingArea* area);
    friend void BgEndOverlay(BgAbstractOverlayDrawer* drawer);
};

// Draws each drawable of its list, in list order. The drawer holds its own copy of the
// list, so it may be built over a temporary one or outlive the list it was given.
class OverlayDrawer : public BgAbstractOverlayDrawer {
public:
    explicit OverlayDrawer(const BtArray<BgDrawable*>& list) : m_list(list) {}
    void draw() override;

private:
    BtArray<BgDrawable*> m_list;
};

// Draws the drawables of the list that are not hidden over the area; nothing at all (no GL
// call) when every one is hidden, or without an area (whose size the overlay needs).
void BgDrawOverlays(BgDrawingArea* area, const BtList<BgDrawable*>& list);
// Pixel coordinates with integers at pixel centres, depth test off; the end restores the
// matrices and turns the depth test on.
void BgBeginOverlay(BgAbstractOverlayDrawer* drawer, BgDrawingArea* area);
void BgEndOverlay(BgAbstractOverlayDrawer* drawer);
