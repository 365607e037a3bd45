// A helper of the skin import tests (also used by the skeleton-to-model tests): a triangle
// polygon of model data.
#pragma once

#include "modeldata/polygon.h"
#include "toolkit/point.h"

inline BaPolygon skinTestTriangle(const BtPoint& a, const BtPoint& b, const BtPoint& c, int materialId) {
    BaPolygon p;
    p.materialId = materialId;
    p.vertices.setCount(3);
    p.vertices.data[0].setPoint(a);
    p.vertices.data[1].setPoint(b);
    p.vertices.data[2].setPoint(c);
    p.numVertices = 3;
    return p;
}
