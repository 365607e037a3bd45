#include "modeldata/vertex_visitor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <type_traits>
#include <vector>

#include "modeldata/model_data.h"
#include "modeldata/model_data_walk.h"

// The walks visit the vertices where they are stored: a copy of every vertex (with clones
// of its effects) written back afterwards would give the same result at the price of one
// allocation per effect.

BaVertexVisitor::~BaVertexVisitor() = default;
BaConstVertexVisitor::~BaConstVertexVisitor() = default;

void ToConstVertexVisitor::visit(BaVertex& vertex) {
    target->visit(vertex);
}

void BoundingBoxVisitor::visit(const BaVertex& vertex) {
    // Written as "less than" and "greater than" so that a NaN coordinate changes nothing.
    auto widen = [](float v, float* lo, float* hi) {
        if (v < *lo) *lo = v;
        if (v > *hi) *hi = v;
    };
    // Read first: a bound may be one of the vertex's own numbers.
    const float x = vertex.x, y = vertex.y, z = vertex.z;
    widen(x, minX, maxX);
    widen(y, minY, maxY);
    widen(z, minZ, maxZ);
}

void FurthestDistanceVisitor::visit(const BaVertex& vertex) {
    const float dx = vertex.x - centre.x;
    const float dy = vertex.y - centre.y;
    const float dz = vertex.z - centre.z;
    float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (std::isinf(d)) {
        // A finite vertex far out (2e19 squares past the largest float) overflowed the float
        // sum: double holds it. A distance beyond the largest float stays the largest float.
        const double ex = double(vertex.x) - centre.x, ey = double(vertex.y) - centre.y,
                     ez = double(vertex.z) - centre.z;
        const double w = std::sqrt(ex * ex + ey * ey + ez * ez);
        if (std::isfinite(w)) d = w > FLT_MAX ? FLT_MAX : static_cast<float>(w);
    }
    if (d > *result) *result = d;
}

namespace {

// A visitor is the caller's code and may edit the model as it goes (remove the element it
// is visiting, or others, or the body, or add elements): the walk goes by the elements the
// list held when it began, in their order, and visits each that is still in the list once
// it gets there. A removal moves the list's last element into the freed slot, so an element
// is looked for where it was expected (one step on from the last) and, when something
// moved, searched for in the list: a search follows only a change of the list, which itself
// cost as much. Elements added on the way are not visited, and an element that left its
// slot while being visited is not read again.
template <class Element, class Pick>
void visitList(const std::vector<Element*>& elements, Pick pick) {
    const std::vector<Element*> order(elements);
    size_t at = 0;  // where the next element of `order` is expected in `elements`
    for (size_t j = 0; j < order.size(); ++j) {
        Element* const e = order[j];
        if (at >= elements.size() || elements[at] != e) {
            const auto found = std::find(elements.begin(), elements.end(), e);
            if (found == elements.end()) continue;  // removed before the walk got there
            at = size_t(found - elements.begin());
        }
        const size_t k = at++;
        // The elements and their vertex arrays lie apart from the table: fetched ahead.
        bamd::prefetchElementAndVertices(elements.data(), k, elements.size());
        if (!e) continue;
        BaVertexVisitor* visitor = pick(e->bodyId);
        if (!visitor) continue;
        const int count = e->vertices.count;
        bool stayed = true;
        for (int i = 0; i < count && i < e->vertices.count; ++i) {
            visitor->visit(e->vertices.data[i]);
            if (k >= elements.size() || elements[k] != e) {
                stayed = false;
                break;
            }
        }
        // A polygon given its vertices back takes their count as its own.
        if constexpr (std::is_base_of_v<BaPolygon, Element>)
            if (stayed) e->numVertices = e->vertices.count;
    }
}

// pick(bodyId) gives the visitor of an element's body, or null to pass it by.
template <class Pick>
void visitModel(BaModelData& model, Pick pick) {
    visitList(model.polygons, pick);
    visitList(model.texturedPolygons, pick);
    visitList(model.tMeshes, pick);
    visitList(model.texturedTMeshes, pick);
}

}  // namespace

void BaVisitBodyVertices(BaModelData& model, const BaGenericBody& body, BaVertexVisitor& visitor) {
    const int id = body.id();
    visitModel(model, [&](int bodyId) { return bodyId == id ? &visitor : nullptr; });
}

void BaVisitBodyVertices(BaModelData& model, const BaGenericBody& body, BaConstVertexVisitor& visitor) {
    ToConstVertexVisitor forward(&visitor);
    BaVisitBodyVertices(model, body, forward);
}

void BaVisitVerticesByBody(BaModelData& model, const std::vector<BaVertexVisitor*>& visitors) {
    visitModel(model, [&](int bodyId) -> BaVertexVisitor* {
        if (bodyId < 0 || static_cast<size_t>(bodyId) >= visitors.size()) return nullptr;
        return visitors[static_cast<size_t>(bodyId)];
    });
}

void BaVisitVerticesByBody(BaModelData& model, const std::vector<BaConstVertexVisitor*>& visitors) {
    std::vector<ToConstVertexVisitor> forwards;
    forwards.reserve(visitors.size());
    std::vector<BaVertexVisitor*> wrapped(visitors.size(), nullptr);
    for (size_t i = 0; i < visitors.size(); ++i) {
        if (!visitors[i]) continue;
        forwards.emplace_back(visitors[i]);
        wrapped[i] = &forwards.back();
    }
    BaVisitVerticesByBody(model, wrapped);
}

void BaBodyBoundingSphere(BaModelData& model, const BaGenericBody& body, BtPoint& centre, float& radius) {
    float minX = FLT_MAX, minY = FLT_MAX, minZ = FLT_MAX;
    float maxX = -FLT_MAX, maxY = -FLT_MAX, maxZ = -FLT_MAX;
    BoundingBoxVisitor box(&minX, &maxX, &minY, &maxY, &minZ, &maxZ);
    BaVisitBodyVertices(model, body, box);
    if (minX == FLT_MAX) {
        centre = BtPoint(0.0f, 0.0f, 0.0f);
        radius = 1.0f;
        return;
    }
    // The outputs are written once the walks are done: they may lie in the model's vertices.
    // Halves taken first where the sum overflows (vertices near the largest float).
    auto mid = [](float lo, float hi) {
        const float m = (lo + hi) * 0.5f;
        return std::isinf(m) ? lo * 0.5f + hi * 0.5f : m;
    };
    const BtPoint middle(mid(minX, maxX), mid(minY, maxY), mid(minZ, maxZ));
    float furthestDistance = 0.0f;
    FurthestDistanceVisitor furthest(&furthestDistance, middle);
    BaVisitBodyVertices(model, body, furthest);
    centre = middle;
    radius = furthestDistance;
}
