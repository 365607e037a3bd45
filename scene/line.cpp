// Scene lines: drawing.
#include "scene/line.h"

#include "gl/gl_state.h"
#include "scene/vertex.h"

void BagLine::drawSmooth() {
    // The width is set before the strip begins, and it stays in effect after the strip ends.
    BgSetLineWidth(width);
    BgBeginLineStrip();
    BagVertex* const* v = vertices.data();
    for (int i = 0; i < vertexCount(); ++i) {
        // Each normal is sent before its vertex, so every point of the strip carries its own
        // normal.
        BgNormal3fv(&v[i]->normal.x);
        BgVertex3fv(&v[i]->x);
    }
    BgEndLineStrip();
}

void BagLine::drawFlat() {
    BgBeginLineStrip();
    BagVertex* const* v = vertices.data();
    // No normals are sent: every vertex takes whatever normal was last current.
    for (int i = 0; i < vertexCount(); ++i) BgVertex3fv(&v[i]->x);
    BgEndLineStrip();
}
