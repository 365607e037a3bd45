// Vertex visitors: objects handed every vertex of one body's polygons, textured polygons
// and both kinds of triangle mesh, the walks that hand them out, and the bounding sphere
// of a body's geometry built on them.
#pragma once

#include <vector>

#include "toolkit/point.h"

class BaModelData;
class BaGenericBody;
class BaVertex;

// A visitor that may change the vertex it is handed (its position, in principle also its
// effects).
class BaVertexVisitor {
public:
    virtual ~BaVertexVisitor();
    virtual void visit(BaVertex& vertex) = 0;
};

// The read-only form.
class BaConstVertexVisitor {
public:
    virtual ~BaConstVertexVisitor();
    virtual void visit(const BaVertex& vertex) = 0;
};

// Lets a read-only visitor ride on the changing walk.
class ToConstVertexVisitor : public BaVertexVisitor {
public:
    BaConstVertexVisitor* target;  // not owned

    explicit ToConstVertexVisitor(BaConstVertexVisitor* target) : target(target) {}
    void visit(BaVertex& vertex) override;
};

// Widens a box held by the caller, axis by axis; a coordinate that is not a number never
// changes it. The caller starts the box (minima high, maxima low).
class BoundingBoxVisitor : public BaConstVertexVisitor {
public:
    float* minX;
    float* maxX;
    float* minY;
    float* maxY;
    float* minZ;
    float* maxZ;

    BoundingBoxVisitor(float* minX, float* maxX, float* minY, float* maxY, float* minZ, float* maxZ)
        : minX(minX), maxX(maxX), minY(minY), maxY(maxY), minZ(minZ), maxZ(maxZ) {}
    void visit(const BaVertex& vertex) override;
};

// Keeps in *result the largest distance of a visited vertex from the centre (single
// precision, summed x, y, z). The caller starts *result.
class FurthestDistanceVisitor : public BaConstVertexVisitor {
public:
    float* result;
    BtPoint centre;

    FurthestDistanceVisitor(float* result, const BtPoint& centre) : result(result), centre(centre) {}
    void visit(const BaVertex& vertex) override;
};

// Hands every vertex of the body's polygons, textured polygons, triangle meshes and
// textured triangle meshes to the visitor: the model's lists in that order, each list in
// its stored order, each element's vertices in index order. The body is matched by its id
// only. Flexible polygons, bones, lines and muscles are not visited; texture coordinates,
// swap flags and ids stay as they are.
void BaVisitBodyVertices(BaModelData& model, const BaGenericBody& body, BaVertexVisitor& visitor);
void BaVisitBodyVertices(BaModelData& model, const BaGenericBody& body, BaConstVertexVisitor& visitor);

// The same walk for many bodies in one pass over the model's elements: an element of body
// id b goes to visitors[b] when b is within the vector and that entry is not null. Each
// body's vertices reach its visitor in the order BaVisitBodyVertices would give them.
void BaVisitVerticesByBody(BaModelData& model, const std::vector<BaVertexVisitor*>& visitors);
void BaVisitVerticesByBody(BaModelData& model, const std::vector<BaConstVertexVisitor*>& visitors);

// The centre of the axis-aligned box around the body's visited vertices and the largest
// distance of one of them from it; centre (0, 0, 0) and radius 1 when none is visited.
void BaBodyBoundingSphere(BaModelData& model, const BaGenericBody& body, BtPoint& centre, float& radius);
