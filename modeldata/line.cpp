/*
 * Polylines of a body. Copy and assignment go through setVertices, which keeps numVertices in step
 * with the copied array, while clear leaves numVertices as it was.
 */
#include "modeldata/line.h"

BaLine::BaLine(const BaLine& other) : bodyId(other.bodyId), materialId(other.materialId) {
    setVertices(other.vertices);
}

BaLine& BaLine::operator=(const BaLine& other) {
    if (this == &other) return *this;
    bodyId = other.bodyId;
    materialId = other.materialId;
    setVertices(other.vertices);
    return *this;
}

BaLine::~BaLine() {
    clear();
    tag = 0;
}

void BaLine::setVertices(const BtArray<BaVertex>& source) {
    numVertices = source.count;
    if (&source != &vertices) vertices = source;
}

void BaLine::changeBodyId(int from, int to) {
    if (bodyId == from) bodyId = to;
    for (int i = 0; i < vertices.count; ++i) vertices.data[i].replaceFlex2BodyId(from, to);
}

void BaLine::reverse() {
    const int n = vertices.count;
    // Swaps from both ends inward: n = 5 swaps 0 with 4 and 1 with 3, leaving 2 in place, and n
    // below 2 swaps nothing.
    for (int i = 0; i < n - 1 - i; ++i) vertices.data[i].swap(vertices.data[n - 1 - i]);
}

void BaLine::clear() {
    bodyId = 0;
    materialId = 0;
    vertices.clear();
}
