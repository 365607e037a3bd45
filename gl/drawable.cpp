// Drawables and overlays.
#include "gl/drawable.h"

#include <GL/gl.h>

#include <ostream>

#include "gl/drawing_area.h"
#include "gl/gl_matrix.h"
#include "gl/gl_state.h"

BgDrawable::~BgDrawable() {
    m_tag = 0;
}

std::ostream& operator<<(std::ostream& out, const BgDrawable& drawable) {
    out << "drawable name = [" << (drawable.name.isNull() ? "NULL" : drawable.name.c_str()) << "]";
    return out;
}

void OverlayDrawer::draw() {
    for (int i = 0; i < m_list.count; ++i) m_list.data[i]->draw(i + 1 < m_list.count);
}

void BgDrawOverlays(BgDrawingArea* area, const BtList<BgDrawable*>& list) {
    if (!area) return;
    BtArray<BgDrawable*> visible;
    for (BtListIterator<BgDrawable*> it(list); it; ++it)
        if (*it && !(*it)->hidden) visible.append(*it);
    if (visible.count == 0) return;
    OverlayDrawer drawer(visible);
    BgBeginOverlay(&drawer, area);
    drawer.draw();
    BgEndOverlay(&drawer);
}

void BgBeginOverlay(BgAbstractOverlayDrawer* drawer, BgDrawingArea* area) {
    drawer->depthTestWasOn_ = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    drawer->matrixModeBefore_ = BgGetMatrixMode();
    BgDisableDepthTest();
    BgSetMatrixMode(1);
    drawer->projectionDepth = static_cast<std::uint16_t>(BgPushMatrix());
    BgSetOrtho2D(-0.5, area->width - 0.5, -0.5, area->height - 0.5);
    BgSetMatrixMode(0);
    drawer->modelviewDepth = static_cast<std::uint16_t>(BgPushMatrix());
    BgLoadIdentity();
}

namespace {

// Back to the depth below the one the begin pushed to: a drawable that left a push of its
// own does not shift the caller's matrices.
void popTo(int mode, int pushedDepth) {
    BgSetMatrixMode(mode);
    BgPopMatrix();
    for (int guard = 0; guard < 0xffff && pushedDepth > 0 && BgGetPushDepth(mode) >= pushedDepth; ++guard)
        BgPopMatrix();
}

}  // namespace

void BgEndOverlay(BgAbstractOverlayDrawer* drawer) {
    if (!drawer) {
        BgSetMatrixMode(1);
        BgPopMatrix();
        BgSetMatrixMode(0);
        BgPopMatrix();
        BgEnableDepthTest();
        return;
    }
    popTo(1, drawer->projectionDepth);
    popTo(0, drawer->modelviewDepth);
    // Depth testing as the caller had it: on after a scene, off inside another overlay.
    BgSetDepthTest(drawer->depthTestWasOn_);
    BgSetMatrixMode(drawer->matrixModeBefore_);
}
