// Scene bones: prism geometry, its draw arrays, bounds and drawing.
#include "scene/bone.h"

#include <GL/gl.h>

#include <algorithm>
#include <utility>

#include "gl/gl_state.h"
#include "modeldata/bone.h"
#include "scene/body_draw.h"
#include "scene/draw_color.h"
#include "scene/material.h"
#include "scene/polygon.h"
#include "scene/vertex.h"
#include "toolkit/polygon_geometry.h"

namespace {

// Fewer than three sides give caps without a normal.
int effectiveSides(int sides) {
    // Both the prism built by rebuildGeometry and the bounds from boundsFor pass through here, so
    // a side count of 2, 0 or -5 is built and bounded as 3, while 6 stays 6.
    return sides < 3 ? 3 : sides;
}

}  // namespace

// Two passes: the first counts corners and fan triangles so each array is sized once, the second
// fills them; a polygon of fewer than three corners adds corners but no triangles. A 4-sided prism
// has 6 faces of 4 corners: 24 corners, 72 floats each for positions and normals, 12 triangles and
// 36 indices.
void BagBoneMeshArrays::build(BagPolygon* const* polygons, int count) {
    int corners = 0, triangles = 0;
    for (int p = 0; p < count; ++p) {
        int n = polygons[p]->vertexCount();
        corners += n;
        if (n > 2) triangles += n - 2;
    }
    positions.setCount(3 * corners);
    normals.setCount(3 * corners);
    indices.setCount(3 * triangles);
    // f is the first corner of the current polygon in the flat arrays; t is the next free index
    // slot.
    int f = 0, t = 0;
    for (int p = 0; p < count; ++p) {
        const BagPolygon& polygon = *polygons[p];
        const int n = polygon.vertexCount();
        for (int j = 0; j < n; ++j) {
            const BagVertex& v = *polygon.vertices[j];
            float* pos = positions.data + 3 * (f + j);
            float* nor = normals.data + 3 * (f + j);
            pos[0] = v.x, pos[1] = v.y, pos[2] = v.z;
            // Each corner takes its face's normal, so a prism corner is repeated once per face and
            // the arrays draw flat faces.
            nor[0] = polygon.normal.x, nor[1] = polygon.normal.y, nor[2] = polygon.normal.z;
        }
        // A quad whose corners start at f = 8 gives (8, 9, 10) and (8, 10, 11).
        for (int k = 2; k < n; ++k) {
            indices.data[t++] = f;
            indices.data[t++] = f + k - 1;
            indices.data[t++] = f + k;
        }
        f += n;
    }
    triangleCount = triangles;
}

// Vertices, polygons, arrays and bounds are not copied: the rebuild gives the copy its own, so
// neither bone deletes polygons the other holds.
BagBone::BagBone(const BagBone& other)
    : Bag_BodyElement(other, Bone),
      sides(other.sides),
      start(other.start),
      end(other.end),
      faceMaterials(other.faceMaterials) {
    rebuildGeometry();
}

BagBone::BagBone(BagBone&& other) noexcept
    : Bag_BodyElement(other, Bone),
      vertices(std::move(other.vertices)),
      cornerCount(other.cornerCount),
      overrideMaterial(other.overrideMaterial),
      colour(other.colour),
      sides(other.sides),
      start(other.start),
      end(other.end),
      faceMaterials(other.faceMaterials),
      arrays(std::move(other.arrays)),
      m_corners(other.m_corners) {
    // A raw array cannot be taken in the member list, so the six bounds are copied one by one.
    for (int i = 0; i < 6; ++i) bounds[i] = other.bounds[i];
    // The polygon pointers change hands; the source keeps none.
    std::swap(polygons.data, other.polygons.data);
    std::swap(polygons.count, other.polygons.count);
    std::swap(polygons.capacity, other.polygons.capacity);
    // With the vertex block moved out, zero counts keep the source's replaceFlex2BodyId from
    // walking corners it no longer has.
    other.cornerCount = 0;
    other.m_corners = 0;
}

BagBone& BagBone::operator=(const BagBone& other) {
    // No early return on self: assigning a bone to itself leaves it as a copy would, without
    // colour and override material. Every field read here is a value, safe to read and write.
    Bag_BodyElement::operator=(other);
    sides = other.sides;
    start = other.start;
    end = other.end;
    faceMaterials = other.faceMaterials;
    colour.setNull();
    // The clear inside the rebuild deletes this bone's old polygons before the new prism is made.
    rebuildGeometry();
    return *this;
}

BagBone::~BagBone() {
    clearGeometry();
    colour.setNull();
}

void BagBone::clearGeometry() {
    // The list holds owning raw pointers: each polygon is deleted before the list forgets it.
    for (int i = 0; i < polygons.count; ++i) delete polygons.data[i];
    polygons.clear();
    vertices.reset();
    // Both counts at zero leave nothing for replaceFlex2BodyId to walk.
    cornerCount = m_corners = 0;
    overrideMaterial = nullptr;
}

void BagBone::rebuildGeometry() {
    clearGeometry();
    const int s = effectiveSides(sides);
    BtDArray<BtPoint> points;
    BaBuildBoneRings(points, start, end, s, BagBoneRadius);
    // 2LL keeps the product from overflowing int when s is very large.
    if (points.count != 2LL * s) {
        // A side count the rings refuse (2 × sides beyond an int) leaves an empty prism: no
        // draw arrays of the old prism, and bounds that hold only the end points.
        arrays.build(nullptr, 0);
        BtDArray<BtPoint> ends;
        ends.append(start);
        ends.append(end);
        // Passed as min x, max x, min y, max y, min z, max z, so bounds holds the three minima and
        // then the three maxima.
        BtBoundingBox(&bounds[0], &bounds[3], &bounds[1], &bounds[4], &bounds[2], &bounds[5], ends);
        return;
    }
    BtBoundingBox(&bounds[0], &bounds[3], &bounds[1], &bounds[4], &bounds[2], &bounds[5], points);
    // With s = 4 there are 8 corners: 0 to 3 on the first ring, 4 to 7 on the second.
    cornerCount = m_corners = 2 * s;
    vertices.reset(new BagVertex[cornerCount]);
    for (int i = 0; i < cornerCount; ++i) vertices[i].set(points.data[i].x, points.data[i].y, points.data[i].z);

    BtArray<BagVertex*> ring(s);
    auto addPolygon = [&](BagVertex* const* list, int n) {
        auto* polygon = new BagPolygon();
        polygon->setVertices(list, n);
        // The normal comes from the first three corners; effectiveSides ensures every cap has at
        // least three.
        BtTriangleNormal(&polygon->normal, *list[0], *list[1], *list[2]);
        // Each polygon takes the bone's material at build time; a later change of it reaches them
        // only through a rebuild.
        polygon->material = material;
        polygons.append(polygon);
    };
    // The start cap walks its ring backwards and the end cap forwards, so the two caps wind in
    // opposite directions and get opposite normals.
    for (int j = 0; j < s; ++j) ring.data[j] = &vertices[s - 1 - j];
    addPolygon(ring.data, s);
    for (int j = 0; j < s; ++j) ring.data[j] = &vertices[s + j];
    addPolygon(ring.data, s);
    for (int i = 0; i < s; ++i) {
        // next wraps to close the ring: with s = 4, i = 3 gives the quad (3, 0, 4, 7).
        int next = (i + 1) % s;
        BagVertex* side[4] = {&vertices[i], &vertices[next], &vertices[s + next], &vertices[s + i]};
        addPolygon(side, 4);
    }
    // The arrays follow the polygon order, so the single draw covers the start cap, the end cap
    // and then the sides.
    arrays.build(polygons.data, polygons.count);
}

void BagBone::setEnds(const BaBone& bone) {
    start = bone.start;
    end = bone.end;
    rebuildGeometry();
}

// A temporary BaBone holding only the two end points computes the box, so this bone's prism and
// bounds stay as they are.
void BagBone::boundsFor(float* xmin, float* xmax, float* ymin, float* ymax, float* zmin, float* zmax, float radius,
                        int sideCount) const {
    BaBone bone;
    bone.start = start;
    bone.end = end;
    bone.boundingBox(xmin, xmax, ymin, ymax, zmin, zmax, radius, effectiveSides(sideCount));
}

void BagBone::drawArrays() const {
    // Only the prism's own arrays are on while it draws; the caller's come back afterwards.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    BagDisableClientArrays();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, arrays.positions.data);
    glNormalPointer(GL_FLOAT, 0, arrays.normals.data);
    // triangleCount is public beside the index array: never draw past the indices built.
    const int triangles = std::min(arrays.triangleCount, arrays.indices.count / 3);
    if (triangles > 0) glDrawElements(GL_TRIANGLES, 3 * triangles, GL_UNSIGNED_INT, arrays.indices.data);
    glPopClientAttrib();
}

void BagBone::draw(const BtArray<BagMaterial*>* faces, BagMaterial* materialToUse) {
    BagApplyUnlessCurrent(materialToUse);
    // The colour is drawn at alpha 255; BagSetDrawColor releases whichever material was applied
    // above.
    if (colour.isSet()) {
        BagSetDrawColor(colour.get(), 255);
        drawArrays();
    } else if (materialToUse) {
        // materialToUse was applied at the top and stays in effect for the arrays.
        drawArrays();
    } else if (faces) {
        // Faces are drawn one polygon at a time instead of through the arrays, so each can carry
        // its own material.
        drawFaces(faces);
    } else {
        BagApplyUnlessCurrent(material);
        drawArrays();
    }
}

void BagBone::drawFaces(const BtArray<BagMaterial*>* faces) {
    for (int i = 0; i < polygons.count; ++i) {
        // With 2 face materials over 6 polygons, the two caps take the list's entries and the four
        // sides take the bone's own material; a null list gives every face the bone's material.
        BagMaterial* m = faces && i < faces->count ? faces->data[i] : material;
        BagApplyUnlessCurrent(m);
        polygons.data[i]->drawFlat();
    }
}

void BagBone::drawWireframe(const BtArray<BagMaterial*>* faces, BagMaterial* materialToUse) {
    // The push saves the polygon state, so the pop undoes the mode set for the wireframe.
    glPushAttrib(GL_POLYGON_BIT);
    BgSetPolygonMode(1);
    draw(faces, materialToUse);
    glPopAttrib();
}

void BagBone::replaceFlex2BodyId(int oldId, int newId) {
    // The smaller count keeps the walk within the owned block.
    const int n = cornerCount < m_corners ? cornerCount : m_corners;
    for (int i = 0; i < n; ++i) vertices[i].replaceFlex2BodyId(oldId, newId);
    for (int i = 0; i < polygons.count; ++i) polygons.data[i]->replaceFlex2BodyId(oldId, newId);
}
