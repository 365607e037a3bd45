// Face by face over the surface of a scene body: BagBodyVertexIterator hands out each
// polygon's vertex list and each triangle mesh's triangles in strip order, and
// BagBodyNearestSurfacePoint finds the point of the body's surface nearest to a point.
#pragma once

#include "toolkit/point.h"

class BagBody;
class BagVertex;

// Visits polygons, textured polygons, triangle meshes and textured triangle meshes of the
// body's used elements, in element order; other kinds are skipped, and so are polygons and
// meshes of fewer than three vertices, which have no face. The body must not change while
// the walk lasts.
class BagBodyVertexIterator {
public:
    BagBodyVertexIterator() = default;
    BagBodyVertexIterator(const BagBodyVertexIterator&) = delete;
    BagBodyVertexIterator& operator=(const BagBodyVertexIterator&) = delete;

    // Starts the walk over the body (null: a walk that is over at once) at its first face.
    void start(BagBody* body);
    // Inside a mesh nothing changes (the strip position is returned); otherwise the element
    // position moves past every element without a face, and is returned.
    int skipToFace();
    bool atEnd() const;
    // The next face: a polygon's own vertex array, or the one reused triangle of a mesh;
    // count receives the number of vertices. At the end: null with count 0.
    BagVertex** next(int& count);
    // Takes the first three vertices as the current triangle; a mesh of more vertices is
    // entered, one of three is done with.
    void startStrip(int vertexCount, BagVertex* const* vertices, const int* flags);

    int elementPosition() const { return m_element; }
    int elementCount() const;

private:
    void leaveStrip();
    BagVertex** nextFace(int& count);

    BagBody* m_body = nullptr;
    int m_element = 0;
    int m_stripPosition = 0;
    BagVertex* m_triangle[3] = {nullptr, nullptr, nullptr};
    BagVertex* const* m_stripVertices = nullptr;
    const int* m_stripFlags = nullptr;  // null: every flag 0
    int m_stripCount = 0;
    int m_parity = -1;
};

// The point of the body's faces nearest to p (the first of equally near faces); (0, 0, 0)
// for a body without faces. sideOut (when given) receives the signed distance of p in front
// of that face (0 without faces), and verticesOut (when given) the three vertices of the
// triangle of the face that holds the point (untouched without faces). Faces without a proper
// triangle are passed over.
BtPoint& BagBodyNearestSurfacePoint(BtPoint& out, BagBody* body, const BtPoint& p, float* sideOut,
                                    BagVertex* verticesOut[3]);
