// Helpers of the element tests.
#include "scene/tests/element_support.h"

#include "scene/polygon.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"

namespace scenetest {

// Allocates each vertex on the heap, so the returned pointer stays valid while the pool lives,
// even after the vector reallocates.
BagVertex* VertexPool::at(float x, float y, float z) {
    m_vertices.push_back(std::make_unique<BagVertex>());
    m_vertices.back()->set(x, y, z);
    return m_vertices.back().get();
}

// Equal points still get distinct vertices, because each one goes through at().
std::vector<BagVertex*> VertexPool::ring(std::initializer_list<BtPoint> points) {
    std::vector<BagVertex*> out;
    for (const BtPoint& p : points) out.push_back(at(p.x, p.y, p.z));
    return out;
}

SharedSet::~SharedSet() {
    // The release function is set before the clear, so the clear that follows deletes each element
    // as a BagVertex.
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

// The flags are copied into the strip in the order given, alongside the vertex array.
std::unique_ptr<BagTMesh> stripOf(const std::vector<BagVertex*>& vertices, std::initializer_list<int> flags) {
    auto m = std::make_unique<BagTMesh>();
    BtArray<int> f;
    for (int v : flags) f.append(v);
    m->setVertices(toArray(vertices), f);
    return m;
}

void fillIndexMap(BagVertexIndexMap& map, Bag_BodyElement* const* elements, int count) {
    for (int e = 0; e < count; ++e) {
        Bag_BodyElement* element = elements[e];
        // Elements with vertex effects add no keys, and kinds other than polygons and strips fall
        // through both branches.
        if (element->hasVertexEffects()) continue;
        if (element->kind == Bag_BodyElement::Polygon || element->kind == Bag_BodyElement::TexturedPolygon) {
            auto* p = static_cast<BagPolygon*>(element);
            const BagTexCoord* coords = nullptr;
            if (element->kind == Bag_BodyElement::TexturedPolygon)
                coords = static_cast<BagTexturedPolygon*>(element)->textureCoords.get();
            // Gives one key per polygon vertex: its position, the texture pair at the same index
            // when the polygon is textured, and the vertex's own normal.
            for (int i = 0; i < p->vertexCount(); ++i)
                map.insert(BagVertexKey(p->vertices[i], coords ? &coords[i] : nullptr, p->vertices[i]->normal));
        } else if (element->kind == Bag_BodyElement::TMesh || element->kind == Bag_BodyElement::TexturedTMesh) {
            auto* m = static_cast<BagTMesh*>(element);
            const BagTexCoord* coords = nullptr;
            if (element->kind == Bag_BodyElement::TexturedTMesh)
                coords = static_cast<BagTexturedTMesh*>(element)->textureCoords.get();
            // Gives two keys per strip vertex: one with the vertex's normal and one with the
            // strip's normal at that index.
            for (int i = 0; i < m->vertexCount(); ++i) {
                const BagTexCoord* pair = coords ? &coords[i] : nullptr;
                map.insert(BagVertexKey(m->vertices[i], pair, m->vertices[i]->normal));
                map.insert(BagVertexKey(m->vertices[i], pair, m->normals[i]));
            }
        }
    }
}

}  // namespace scenetest
