// Helpers of the element tests: vertices owned by the test, a body-like shared vertex set
// that deletes its vertices, polygons and strips from position lists, and the vertex index
// map of a list of elements as a body fills it.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "scene/body_element.h"
#include "scene/vertex.h"
#include "scene/vertex_index_map.h"
#include "toolkit/sorted_set.h"

class BagPolygon;
class BagTMesh;

namespace scenetest {

// A float's exact bits as a hex-float text, and a point's three joined by `sep`: texts
// that differ wherever the values differ in a bit.
inline std::string ExactText(float f) {
    char text[32];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(f));
    return text;
}
inline std::string ExactText(const BtPoint& p, const char* sep = " ") {
    return ExactText(p.x) + sep + ExactText(p.y) + sep + ExactText(p.z);
}

// Vertices that live as long as the pool.
class VertexPool {
public:
    BagVertex* at(float x, float y, float z);
    // One vertex per point, in order.
    std::vector<BagVertex*> ring(std::initializer_list<BtPoint> points);

private:
    std::vector<std::unique_ptr<BagVertex>> m_vertices;
};

// A body's shared vertex set that deletes its vertices at the end.
struct SharedSet {
    BtSortedSet set;
    ~SharedSet();
};

BtArray<BagVertex*> toArray(const std::vector<BagVertex*>& list);
// A polygon over the vertices (normal computed).
std::unique_ptr<BagPolygon> polygonOf(const std::vector<BagVertex*>& vertices, BagMaterial* material = nullptr);
// A strip over the vertices with the flags (missing ones 0).
std::unique_ptr<BagTMesh> stripOf(const std::vector<BagVertex*>& vertices, std::initializer_list<int> flags = {});

// The keys a body puts in its vertex arrays for these elements: for polygons each vertex
// with its normal (and pair), for strips each position with its own and the strip normal;
// elements with vertex effects and other kinds add none.
void fillIndexMap(BagVertexIndexMap& map, Bag_BodyElement* const* elements, int count);

}  // namespace scenetest
