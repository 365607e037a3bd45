// OBJ B-spline surfaces and curves into a body's geometry: sampled on a fixed 20 x 20 grid
// (20 segments for a curve) and added as triangles and line segments through the body
// geometry builder.
#pragma once

#include "modeldata/model_data.h"
#include "toolkit/array.h"
#include "toolkit/point.h"
#include "toolkit/str.h"
#include "wavefront/wf_body_geometry.h"
#include "wavefront/wf_obj_file.h"

// Subdivisions of a sampled surface in each direction, and of a sampled curve.
inline constexpr int BaWFSampleSubdivisions = 20;

// The builder side of the sampled triangles: where they go and which samples already
// became body vertices (-1 until then), one entry per sample.
struct BaWFTriangleContext {
    BaWFBodyGeometryBuilder* builder = nullptr;
    BtStr material;
    BtDArray<int> indexMap;
};

// A surface becomes 800 triangles through at most 441 body vertices of its own, in the
// group of its material. A surface whose degree is negative, whose knots are fewer than
// its order plus one, decrease or are not finite, whose knots give fewer control points
// than its order, or whose control points are too few,
// name missing vertices or are not finite once scaled, is skipped with a warning.
void BaWFImportSurface(BaModelData& model, const BaWFElementContext& context, const BaWFObjFile& file,
                       const BaWFSurfaceEntry& surface);
// A curve becomes 20 line segments through 21 body vertices of its own; checked as
// surfaces are. Curves of parameter space ("curv2") are not imported.
void BaWFImportCurve(BaModelData& model, const BaWFElementContext& context, const BaWFObjFile& file,
                     const BaWFCurveEntry& curve);
// Adds the triangle of sample indices a, b, c (each 0 … points.count − 1) to the body.
void BaWFAddSampleTriangle(int a, int b, int c, const BtDArray<BtPoint>& points, BaWFTriangleContext& t);
