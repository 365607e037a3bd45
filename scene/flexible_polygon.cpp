// Flexible scene vertices and the flexible polygon base.
#include "scene/flexible_polygon.h"

#include "modeldata/flexible_polygon.h"
#include "scene/polygon.h"

// The mode is copied from the model vertex; everything else is set up by BagVertex from the vertex
// and the slider groups.
BagFlexibleVertex::BagFlexibleVertex(const BaFlexibleVertex& vertex, const BtArray<BagSliderGroup*>& groups)
    : BagVertex(vertex, groups), mode(vertex.mode) {}

void BagFlexiblePolygon::buildFrom(const BaFlexiblePolygon& polygon, BtSortedSet& shared,
                                   const BtArray<BagSliderGroup*>& groups) {
    BagVertexSharer sharer(shared, groups);
    const int n = polygon.vertices.count;
    vertices.resize(n);
    // The polygon keeps the pointer that share returns, in place of the vertex it was offered.
    for (int i = 0; i < n; ++i) vertices[i] = sharer.share(new BagFlexibleVertex(polygon.vertices.data[i], groups));
    // The normal is computed after sharing, over all n corners as the polygon now holds them.
    BagNewellNormal(normal, vertices.data(), n);
}

void BagFlexiblePolygon::drawSmooth() {
    BagDrawPolygonSmooth(vertices.data(), vertexCount());
}

void BagFlexiblePolygon::drawFlat() {
    BagDrawPolygonFlat(vertices.data(), vertexCount(), normal);
}
