// Helpers of tests that build model-data geometry by hand: an element of a body with
// vertices at given points, and a bone.
#pragma once

#include <vector>

#include "modeldata/model_data.h"

namespace geomtest {

// A polygon, textured polygon, mesh or line of the body with one vertex per point.
template <class Element>
Element WithVertices(int bodyId, const std::vector<BtPoint>& points) {
    Element e;
    e.bodyId = bodyId;
    e.vertices.setCount(static_cast<int>(points.size()), BaVertex());
    for (size_t i = 0; i < points.size(); ++i) e.vertices.data[i].setPoint(points[i]);
    return e;
}

inline BaBone Bone(int bodyId, const BtPoint& start, const BtPoint& end) {
    BaBone bone;
    bone.bodyId = bodyId;
    bone.start = start;
    bone.end = end;
    return bone;
}

}  // namespace geomtest
