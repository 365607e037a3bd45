// Textured scene polygons: coordinates, textured and billboard drawing, reversal.
#include "scene/textured_polygon.h"

#include <GL/gl.h>

#include <cmath>

#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "modeldata/polygon.h"
#include "scene/vertex.h"

// The base part is copied under the TexturedPolygon kind. Pairs are copied only when the source
// holds them, and as many as it counts, which can differ from its vertex count when its ring was
// changed by hand.
BagTexturedPolygon::BagTexturedPolygon(const BagTexturedPolygon& other)
    : BagPolygon(other, TexturedPolygon), hasTransparentTexels(other.hasTransparentTexels) {
    if (other.textureCoords) setTextureCoords(other.textureCoords.get(), other.textureCoordCount());
}

void BagTexturedPolygon::buildFrom(const BaTexturedPolygon& polygon, BtSortedSet& shared,
                                   const BtArray<BagSliderGroup*>& groups) {
    BagPolygon::buildFrom(polygon, shared, groups);
    // Any nonzero S flag makes drawSmooth turn the polygon towards the viewer.
    billboard = polygon.sFlag;
    setTextureCoords(polygon.textureCoords);
}

void BagTexturedPolygon::setTextureCoords(const BtArray<BaTextureCoords>& list) {
    textureCoords = BagCopyTexCoords(vertexCount(), list);
    // Recording the count makes keepCoordsInStep see the new pairs as one per vertex.
    noteCoords(vertexCount());
}

void BagTexturedPolygon::setTextureCoords(const BagTexCoord* list, int count) {
    m_kept.set(textureCoords, vertexCount(), list, count);
}

void BagTexturedPolygon::setVertices(BagVertex* const* list, int count) {
    BagPolygon::setVertices(list, count);
    // This runs after the base call so the pairs follow the new vertex count.
    keepCoordsInStep();
}

void BagTexturedPolygon::keepCoordsInStep() { m_kept.keepInStep(textureCoords, vertexCount()); }

void BagApplyBillboardTurn(const BtPoint& c) {
    float m[16];
    BgGetModelviewMatrix(m);
    // Row-vector reading of GL's array: row r is m[4r .. 4r+3].
    auto rotate = [&m](const BtPoint& p) {
        return BtPoint(p.x * m[0] + p.y * m[4] + p.z * m[8], p.x * m[1] + p.y * m[5] + p.z * m[9],
                       p.x * m[2] + p.y * m[6] + p.z * m[10]);
    };
    // c1 is where the centre lands under the untouched 3×3 part, before the turn.
    BtPoint c1 = rotate(c);
    BtPoint y(m[4], m[5], m[6]);
    BtPoint z;
    // z is perpendicular to both the view's x axis and y. For example, y = (0,1,0) gives z =
    // (0,0,1) and x = (1,0,0), the unturned rotation.
    BtCross(&z, BtPoint(1.0f, 0.0f, 0.0f), y);
    float len = z.length();
    // A local y axis along the view's x axis leaves no turn to make.
    if (!(len > 0.0f)) return;
    z /= len;
    BtPoint x;
    // z is a unit vector perpendicular to y, so x has the length of y.
    BtCross(&x, y, z);
    m[0] = x.x, m[1] = x.y, m[2] = x.z;
    m[8] = z.x, m[9] = z.y, m[10] = z.z;
    BtPoint c2 = rotate(c);
    // The translation takes up the shift the new rotation gives the centre, so c still maps to c1
    // in eye space.
    m[12] += c1.x - c2.x;
    m[13] += c1.y - c2.y;
    m[14] += c1.z - c2.z;
    BgLoadMatrix(m);
}

void BagTexturedPolygon::drawSmooth() {
    // Bringing the pairs in step first lets index i walk both arrays for all n vertices.
    keepCoordsInStep();
    const int n = vertexCount();
    BagVertex* const* v = vertices.data();
    if (!textureCoords) {
        BagPolygon::drawSmooth();
        return;
    }
    // n > 0 also keeps the mean below from dividing by zero.
    bool turned = billboard != 0 && n > 0;
    // The turn is made on the modelview, whichever matrix mode the caller left current.
    const int callerMode = turned ? BgGetMatrixMode() : 0;
    if (turned) {
        BtPoint c;
        for (int i = 0; i < n; ++i) c += *v[i];
        c /= static_cast<float>(n);
        if (callerMode != 0) BgSetMatrixMode(0);
        // The push lets the pop below undo the turn, leaving the caller's matrix as it was.
        BgPushMatrix();
        BagApplyBillboardTurn(c);
    }
    glBegin(GL_POLYGON);
    for (int i = 0; i < n; ++i) {
        glNormal3fv(&v[i]->normal.x);
        glTexCoord2fv(&textureCoords[i].u);
        glVertex3fv(&v[i]->x);
    }
    glEnd();
    if (turned) {
        BgPopMatrix();
        if (callerMode != 0) BgSetMatrixMode(callerMode);
    }
}

void BagTexturedPolygon::drawFlat() {
    keepCoordsInStep();
    const int n = vertexCount();
    BagVertex* const* v = vertices.data();
    if (!textureCoords) {
        BagPolygon::drawFlat();
        return;
    }
    // Flat drawing gives the polygon's one normal for all corners and makes no billboard turn.
    BgBeginPolygon();
    BgNormal3fv(&normal.x);
    for (int i = 0; i < n; ++i) {
        BgTexCoord2fv(&textureCoords[i].u);
        BgVertex3fv(&v[i]->x);
    }
    BgEndPolygon();
}

void BagTexturedPolygon::reverse() {
    keepCoordsInStep();
    BagPolygon::reverse();
    const int n = vertexCount();
    if (!textureCoords) return;
    // The pairs are mirrored end for end, e.g. n = 5 swaps 0↔4 and 1↔3 and leaves 2.
    for (int i = 0; i < n / 2; ++i) std::swap(textureCoords[i], textureCoords[n - 1 - i]);
}
