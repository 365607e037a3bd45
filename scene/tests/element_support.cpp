// Helpers of the element tests.
#include "scene/tests/element_support.h"

#include "scene/body_render.h"

#include "scene/polygon.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"

namespace scenetest {

BagVertex* VertexPool::at(float x, float y, float z) {
    m_vertices.push_back(std::make_unique<BagVertex>());
    m_vertices.back()->set(x, y, z);
    return m_vertices.back().get();
}

std::vector<BagVertex*> VertexPool::ring(std::initializer_list<BtPoint> points) {
    std::vector<BagVertex*> out;
    for (const BtPoint& p : points) out.push_back(at(p.x, p.y, p.z));
    return out;
}

SharedSet::~SharedSet() {
    set.releaseFn = [](void* element, void*) { delete static_cast<BagVertex*>(element); };
    set.clear();
}

BtArray<BagVertex*> toArray(const std::vector<BagVertex*>& list) {
    BtArray<BagVertex*> out;
    for (BagVertex* v : list) out.append(v);
    return out;
}

std::unique_ptr<BagPolygon> polygonOf(const std::vector<BagVertex*>& vertices, BagMaterial* material) {
    auto p = std::make_unique<BagPolygon>();
    p->setVertices(toArray(vertices));
    p->material = material;
    return p;
}

std::unique_ptr<BagTMesh> stripOf(const std::vector<BagVertex*>& vertices, std::initializer_list<int> flags) {
    auto m = std::make_unique<BagTMesh>();
    BtArray<int> f;
    for (int v : flags) f.append(v);
    m->setVertices(toArray(vertices), f);
    return m;
}

void fillIndexMap(BagVertexIndexMap& map, Bag_BodyElement* const* elements, int count) {
    BagBuildVertexTable(elements, count, map);
}

}  // namespace scenetest
