// Scene polygons: building with shared vertices, normals, drawing and reversal.
#include "scene/polygon.h"

#include "gl/gl_state.h"
#include "modeldata/flexible_polygon.h"
#include "modeldata/polygon.h"
#include "scene/vertex.h"
#include "scene/vertex_effect.h"

// A triangle fills one 64-byte slot of the scene's pools on 64-bit builds.
static_assert(sizeof(void*) != 8 || sizeof(BagPolygon) == 64);

BagPolygon::BagPolygon(const BagPolygon& other, int k) : Bag_VertexListElement(other, k), normal(other.normal) {
    billboard = other.billboard;
}

BagPolygon::BagPolygon(BagPolygon&& other) noexcept
    : Bag_VertexListElement(std::move(other), other.kind), normal(other.normal) {
    billboard = other.billboard;
}

BagPolygon& BagPolygon::operator=(const BagPolygon& other) {
    if (this == &other) return *this;
    Bag_VertexListElement::operator=(other);
    normal = other.normal;
    billboard = other.billboard;
    return *this;
}

void BagPolygon::buildFrom(const BaPolygon& polygon, BtSortedSet& shared, const BtArray<BagSliderGroup*>& groups) {
    BagVertexSharer sharer(shared, groups);
    const int n = polygon.vertices.count;
    vertices.resize(n);
    for (int i = 0; i < n; ++i) vertices[i] = sharer.share(polygon.vertices.data[i]);
    computeNormal();
}

void BagPolygon::buildFromFlexible(const BaFlexiblePolygon& polygon, BtSortedSet& shared,
                                   const BtArray<BagSliderGroup*>& groups) {
    BagVertexSharer sharer(shared, groups);
    const int n = polygon.vertices.count;
    vertices.resize(n);
    for (int i = 0; i < n; ++i) {
        const BaFlexibleVertex& source = polygon.vertices.data[i];
        auto* vertex = new BagVertex(source, groups);
        if (source.mode < 0) vertex->effects.append(new BagVertexFlexEffect(1.0f));
        vertices[i] = sharer.share(vertex);
    }
    computeNormal();
}

void BagPolygon::setVertices(BagVertex* const* list, int count) {
    vertices.assign(list, count);
    computeNormal();
}

void BagPolygon::computeNormal() {
    BagNewellNormal(normal, vertices.data(), vertexCount());
}

void BagDrawPolygonSmooth(BagVertex* const* vertices, int count) {
    BgBeginPolygon();
    for (int i = 0; i < count; ++i) {
        BgNormal3fv(&vertices[i]->normal.x);
        BgVertex3fv(&vertices[i]->x);
    }
    BgEndPolygon();
}

void BagDrawPolygonFlat(BagVertex* const* vertices, int count, const BtPoint& normal) {
    BgBeginPolygon();
    BgNormal3fv(&normal.x);
    for (int i = 0; i < count; ++i) BgVertex3fv(&vertices[i]->x);
    BgEndPolygon();
}

void BagPolygon::drawSmooth() {
    BagDrawPolygonSmooth(vertices.data(), vertexCount());
}

void BagPolygon::drawFlat() {
    BagDrawPolygonFlat(vertices.data(), vertexCount(), normal);
}

void BagPolygon::reverse() {
    vertices.reverse();
    // The reversed ring's own normal rather than the old one negated: the sums run in the
    // other order, and a normal that must equal what computeNormal gives for the ring GL
    // draws may differ from the negation in its last bits.
    computeNormal();
}
