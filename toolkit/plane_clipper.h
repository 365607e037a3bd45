// Clipping of polygons: BtPlaneClipper (a whole mesh by one plane, with shared crossings
// and the cap loop), the axis-plane clipper, BtAxis and the 4x4 helpers of the drawing layer.
#pragma once

#include <iosfwd>
#include <map>
#include <utility>
#include <vector>

#include "toolkit/array.h"
#include "toolkit/point.h"

// The coordinate axes.
enum BtAxis { BtXAxis = 0, BtYAxis = 1, BtZAxis = 2 };

// "XAxis", "YAxis", or "ZAxis" for any other value; no line end.
std::ostream& operator<<(std::ostream& os, BtAxis axis);

// Cuts polygons by a plane and keeps the part in front of it (the side planeNormal points to).
// All polygons clipped with one clipper share one vertex list, and each mesh edge crossing the
// plane yields one crossing vertex, so neighbouring polygons stay joined and the cut closed.
class BtPlaneClipper {
public:
    struct ClipVertex {
        BtPoint position;
        int inFront;  // 1 when (position − planePoint)·planeNormal > 0
    };

    struct ClippedPolygon {
        void* userData;
        std::vector<int> indices;
    };

    // Positions by x, then y, then z. Matching is exact; NaN components sort after every
    // number and match each other, so odd input cannot break the map's ordering.
    struct PositionLess {
        bool operator()(const BtPoint& a, const BtPoint& b) const;
    };

    BtPlaneClipper(const BtPoint& point, const BtPoint& normal);

    void clipPolygon(const BtArray<BtPoint>& polygon, void* userData);
    void clipPointVector(const std::vector<BtPoint>& corners, void* userData);

    // The index of p in the vertex list, appended (with its side) when new.
    int vertexIndex(const BtPoint& p);
    // (p − planePoint)·planeNormal > 0; a point on the plane is not in front.
    bool isInFront(const BtPoint& p) const;
    // The point where the line a–b meets the plane.
    void crossing(BtPoint* out, const BtPoint& a, const BtPoint& b) const;
    // The vertex index of the crossing on the edge i–j, created once per edge.
    int crossingVertex(int i, int j);
    // The part of a–b in front of the plane; false when none of it is.
    bool clipSegment(BtPoint* outA, BtPoint* outB, const BtPoint& a, const BtPoint& b) const;

    // Appends the vertex indices of the loop that the cut edges form, or nothing when they
    // form none.
    void buildCapLoop(std::vector<int>* out) const;

    // Every clipped polygon's corner positions and user data, in order, then the cap loop
    // (when it has at least three corners) with capUserData. A polygon or cap holding an index
    // outside the vertex list (public fields edited by hand) is left out.
    void collect(std::vector<std::vector<BtPoint>>* polygons, void* capUserData, std::vector<void*>* userData) const;
    // The same into toolkit arrays.
    void results(BtDArray<BtDArray<BtPoint>>& polygonsOut, void* capUserData, BtArray<void*>& userDataOut) const;

    BtPoint planePoint;
    BtPoint planeNormal;
    std::vector<ClipVertex> vertices;
    std::map<BtPoint, int, PositionLess> vertexLookup;
    std::map<std::pair<int, int>, int> edgeCrossings;
    std::vector<std::pair<int, int>> cutEdges;  // (entry crossing, exit crossing) per cut polygon
    std::vector<ClippedPolygon> polygons;

private:
    // The clip of one polygon given by its n corners in order.
    void clipCorners(const BtPoint* corners, size_t n, void* userData);

    std::vector<int> m_cornerIndices;  // scratch, reused across polygons
};

// A clipping line x = value or y = value for the axis-plane clipper.
struct BtAxisPlane {
    BtAxis axis;  // x or y (z clips by the third coordinate)
    float value;
    int keepBelow;  // nonzero keeps coordinate <= value, zero keeps coordinate >= value
};

// out[axis] = value; the other coordinates interpolated along a→b.
void BtAxisPlaneCrossing(float out[3], const BtAxisPlane& plane, const float a[3], const float b[3]);
// Sutherland–Hodgman against one axis line; points on the line are kept.
void BtClipPolygonToAxisPlane(BtArray<BtPoint>& out, const BtArray<BtPoint>& in, const BtAxisPlane& plane);
// The part with xmin <= x <= xmax and ymin <= y <= ymax; an empty input leaves out alone.
void BtClipPolygonToRectangle(BtArray<BtPoint>& out, const BtArray<BtPoint>& in, float xmin, float xmax, float ymin,
                              float ymax);

// 4x4 matrices as 16 floats, row-major, row vectors from the left (a·b applies a first).
void BtMatrix4Multiply(float out[16], const float a[16], const float b[16]);  // out may be a or b
void BtMatrix4MultiplyInPlace(float a[16], const float b[16]);
void BtMatrix4Copy(float dst[16], const float src[16]);
void BtMatrix4RotationZ(float out[16], float angle);
