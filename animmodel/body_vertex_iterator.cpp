// Face iteration over scene bodies and the nearest point of a body's surface.
#include "animmodel/body_vertex_iterator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "scene/body.h"
#include "scene/body_element.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"
#include "toolkit/array.h"
#include "toolkit/polygon_geometry.h"

namespace {

// The vertices of an element that has faces: a polygon or a mesh of three vertices or more.
BagVertex* const* faceVertices(const Bag_BodyElement* element, int& count) {
    if (!element) return nullptr;
    count = 0;
    BagVertex* const* vertices = BagElementVertexPointers(*element, count);
    return vertices && count >= 3 ? vertices : nullptr;
}

bool isMesh(const Bag_BodyElement* element) {
    return element->kind == Bag_BodyElement::TMesh || element->kind == Bag_BodyElement::TexturedTMesh;
}

}  // namespace

// The used elements, never beyond the block that holds them: usedElementCount is public and
// may be raised by hand.
int BagBodyVertexIterator::elementCount() const {
    if (!m_body || m_body->usedElementCount <= 0 || !m_body->elements.data) return 0;
    return std::min(m_body->usedElementCount, m_body->elements.count);
}

bool BagBodyVertexIterator::atEnd() const {
    return m_element >= elementCount();
}

void BagBodyVertexIterator::start(BagBody* body) {
    m_body = body;
    m_element = 0;
    m_stripPosition = 0;
    m_triangle[0] = m_triangle[1] = m_triangle[2] = nullptr;
    m_stripVertices = nullptr;
    m_stripFlags = nullptr;
    m_stripCount = 0;
    m_parity = -1;
    skipToFace();
}

int BagBodyVertexIterator::skipToFace() {
    if (m_stripVertices) return m_stripPosition;
    int n = elementCount();
    int count = 0;
    while (m_element < n && !faceVertices(m_body->elements.data[m_element], count)) ++m_element;
    return m_element;
}

void BagBodyVertexIterator::startStrip(int vertexCount, BagVertex* const* vertices, const int* flags) {
    // Read whole before the triangle changes: vertices may be the face next() handed out.
    BagVertex* const first[3] = {vertices[0], vertices[1], vertices[2]};
    for (int i = 0; i < 3; ++i) m_triangle[i] = first[i];
    if (vertexCount == 3) {
        ++m_element;
        return;
    }
    m_stripPosition = 3;
    m_stripVertices = vertices;
    m_stripCount = vertexCount;
    m_stripFlags = flags;
    // The third vertex's flag counts as every later one does: set, vertex 2 takes the
    // place of vertex 1 and the next face is (0, 2, 3), as the strip itself walks it.
    m_parity = flags && flags[2] != 0 ? 1 : 0;
}

void BagBodyVertexIterator::leaveStrip() {
    ++m_element;
    m_stripPosition = 0;
    m_stripVertices = nullptr;
    m_stripFlags = nullptr;
    m_stripCount = 0;
    m_parity = -1;
}

BagVertex** BagBodyVertexIterator::next(int& countOut) {
    // The count is handed over at the end: it may be a count of the body the walk reads.
    int count = 0;
    BagVertex** face = nextFace(count);
    countOut = count;
    return face;
}

BagVertex** BagBodyVertexIterator::nextFace(int& count) {
    BagVertex** face = m_triangle;
    if (m_stripVertices) {
        // The new vertex replaces the retained one its predecessor's parity names; a swap
        // flag keeps the parity, so the strip turns about the same vertex again.
        m_triangle[m_parity] = m_triangle[2];
        m_triangle[2] = m_stripVertices[m_stripPosition];
        if (!m_stripFlags || m_stripFlags[m_stripPosition] == 0) m_parity = 1 - m_parity;
        if (++m_stripPosition >= m_stripCount) leaveStrip();
        count = 3;
    } else {
        // Past the end (or the used count lowered since the last step) there is no face.
        const Bag_BodyElement* element = m_element < elementCount() ? m_body->elements.data[m_element] : nullptr;
        int n = 0;
        BagVertex* const* vertices = faceVertices(element, n);
        if (!vertices) {
            count = 0;
            return nullptr;
        }
        if (isMesh(element)) {
            // The walk reads a flag per strip position.
            BagKeepElementInStep(*m_body->elements.data[m_element]);
            startStrip(n, vertices, static_cast<const BagTMesh*>(element)->swapFlags.get());
            count = 3;
        } else {
            // The polygon's own array, reached through the body the walk may change.
            face = const_cast<BagVertex**>(vertices);
            count = n;
            ++m_element;
        }
    }
    skipToFace();
    return face;
}

BtPoint& BagBodyNearestSurfacePoint(BtPoint& out, BagBody* body, const BtPoint& pIn, float* sideOut,
                                    BagVertex* verticesOut[3]) {
    // out may be p itself, or a vertex of the body the walk still reads: the point is taken
    // first and the answer handed over at the end.
    const BtPoint p = pIn;
    BtPoint best(0.0f, 0.0f, 0.0f);
    float bestDistance = std::numeric_limits<float>::max();
    float bestSide = 0.0f;
    BagBodyVertexIterator it;
    it.start(body);
    // One position buffer for every face: its block grows to the largest face once and is
    // never given back (setCount would shrink it after a large face).
    BtArray<BtPoint> positions;
    static_assert(std::is_trivially_destructible_v<BtPoint>, "positions are dropped without destruction");
    while (!it.atEnd()) {
        int count = 0;
        BagVertex* const* face = it.next(count);
        if (!face) break;
        if (count > positions.capacity) positions.setCount(count);
        positions.count = count;
        for (int i = 0; i < count; ++i) positions.data[i] = *face[i];
        BtPoint q;
        float side = 0.0f;
        int triangle[3];
        BtClosestPointOnPolygon(&q, positions, p, &side, triangle);
        // A face without a proper fan triangle has no surface point to offer.
        if (triangle[1] < 0) continue;
        BtPoint d = q;
        d -= p;
        float distance = d.length();
        if (distance < bestDistance) {
            best = q;
            bestDistance = distance;
            bestSide = side;
            if (verticesOut)
                for (int i = 0; i < 3; ++i) verticesOut[i] = face[triangle[i]];
        }
    }
    if (sideOut) *sideOut = bestSide;
    out = best;
    return out;
}
