// Bt_GeoObj, an abstract geometric object placed in a body, and BtTMeshData, one of its
// triangle strips, from which the model data builds triangle meshes.
#pragma once

#include "toolkit/array.h"
#include "toolkit/matrix.h"
#include "toolkit/point.h"

// One triangle strip: its points and one swap flag per point.
class BtTMeshData {
public:
    BtDArray<BtPoint> points;
    BtDArray<int> swapFlags;

    BtTMeshData() = default;
    BtTMeshData(const BtTMeshData& o) = default;
    BtTMeshData& operator=(const BtTMeshData& o) = default;
    // The flags are destroyed before the points.
    ~BtTMeshData() = default;
};

class Bt_GeoObj {
public:
    // Carries the object's own coordinates into those of the body it is added to.
    // Starts as the identity; a concrete object sets it.
    BtCoordSystem placement = BtCoordSystem::identity;

    Bt_GeoObj() = default;
    virtual ~Bt_GeoObj() = default;

    // The triangle strips in the object's own coordinates.
    virtual const BtArray<BtTMeshData>& meshes() const = 0;

    // A copy of meshes() with every point carried through the placement (homogeneous
    // divide); the flags are copied unchanged.
    BtArray<BtTMeshData> transformedMeshes() const;
};
