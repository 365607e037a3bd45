// Flexible polygons of the model data ('f' record of the v1 file): polygons whose vertices
// carry a mode besides their position and effects, bound to a second body.
#pragma once

#include <iosfwd>

#include "modeldata/vertex.h"
#include "toolkit/array.h"
#include "toolkit/point.h"

class BaFlexibleVertex : public BaVertex {
public:
    int mode = 0;  // a negative mode gives full weight towards the flex body

    BaFlexibleVertex() = default;
    BaFlexibleVertex(const BaFlexibleVertex& other) = default;
    BaFlexibleVertex(BaFlexibleVertex&& other) noexcept : BaVertex(std::move(other)), mode(other.mode) {}
    BaFlexibleVertex& operator=(const BaFlexibleVertex& other) = default;
    BaFlexibleVertex& operator=(BaFlexibleVertex&& other) noexcept {
        BaVertex::operator=(std::move(other));
        mode = other.mode;
        return *this;
    }
    ~BaFlexibleVertex() = default;

    // The mode, then the vertex entry. Failures are posted on the global message list.
    bool read(std::istream& in);
    // A line of a blank and the mode, then the vertex entry.
    bool write(std::ostream& out) const;
};

struct BaFlexiblePolygon {
    int bodyId = -1;
    int materialId = 0;
    BtDArray<BaFlexibleVertex> vertices;
    int otherBodyId = 0;  // the second body the polygon is bound to

    BaFlexiblePolygon() = default;
    BaFlexiblePolygon(const BaFlexiblePolygon& other);
    // Ids and every vertex (mode, position, cloned effects).
    BaFlexiblePolygon& operator=(const BaFlexiblePolygon& other);
    ~BaFlexiblePolygon() = default;

    // The record after its letter. Failures are posted on the global message list; false on
    // an error.
    bool read(std::istream& in);
    // The whole record, letter included. Sets fixed notation on the stream.
    bool write(std::ostream& out) const;
};

// The unit normal of the loop: the sum of (R − Q) × (P − Q) over consecutive vertex
// triples P, Q, R, normalised; (0, 0, 0) for fewer than three vertices or a degenerate loop.
void BaFlexibleVertexNormal(BtPoint& out, const BtArray<BaFlexibleVertex>& vertices);
