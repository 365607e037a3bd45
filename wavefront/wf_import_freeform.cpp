// Sampling OBJ surfaces and curves into triangles and line segments.
#include "wavefront/wf_import_freeform.h"

#include <cmath>
#include <vector>

#include "toolkit/nurbs.h"
#include "wavefront/wf_import_material.h"

namespace {

constexpr int kN = BaWFSampleSubdivisions;
// Sampling costs the square of the order at every one of the 441 samples; a higher degree
// than any modeller writes would let a short file stall the import.
constexpr int kMaxDegree = 64;

// Checks a parameter (knot) list against a degree before anything is built; the count of
// control points it needs goes to `count`. Null when fine, else the reason.
const char* checkKnots(int degree, const std::vector<float>& knots, long long& count) {
    if (degree < 0) return "its degree is negative";
    if (degree > kMaxDegree) return "its degree is above 64";
    const long long order = (long long)degree + 1;
    count = (long long)knots.size() - order;
    if (count < 1) return "it has fewer parameter values than its order plus one";
    // The toolkit refuses a curve of fewer control points than its order with an error;
    // here that is one more entry the import passes over.
    if (count < order) return "it has fewer control points than its order";
    for (float k : knots)
        if (!std::isfinite(k)) return "a parameter value is not a finite number";
    for (std::size_t i = 1; i < knots.size(); ++i)
        if (!(knots[i] >= knots[i - 1])) return "its parameter values decrease";
    return nullptr;
}

Point4 controlPoint(const BaWFObjFile& file, int index, float s) {
    const BaWFCoord& c = file.vertexCoord(index - 1);
    Point4 p;
    p.x = double(c.x * s);
    p.y = double(c.y * s);
    p.z = double(c.z * s);
    p.w = 1.0;
    return p;
}

// The first `needed` control point indices all name vertices of the document, whose
// positions times the unit scale are finite (one infinite control point makes every
// sample NaN).
const char* checkControlPoints(const BaWFObjFile& file, const std::vector<int>& indices, long long needed, float s) {
    if ((long long)indices.size() < needed) return "it has fewer control points than its parameter values need";
    for (long long i = 0; i < needed; ++i) {
        const int index = indices[std::size_t(i)];
        if (index < 1 || index > file.vertexCount()) return "a control point names a missing vertex";
        const Point4 p = controlPoint(file, index, s);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return "a control point is not a finite position";
    }
    return nullptr;
}

// The samples as body-space points.
void samplePoints(const BtSurfaceGrid& grid, const BaWFElementContext& context, BtDArray<BtPoint>& points) {
    points.setCount(grid.samples.count);
    for (int i = 0; i < grid.samples.count; ++i) {
        const BtSurfSample& s = grid.samples.data[i];
        BtPoint p(float(s.x), float(s.y), float(s.z));
        if (context.transformToBody && context.frame) p *= *context.frame;
        points.data[i] = p;
    }
}

BtStr materialName(BaModelData& model, BaWFBodyGeometryBuilder& builder, const BaWFObjFile& file, const BtStr& name) {
    BaWFImportTarget target{&model, &builder.description(), builder.materialLookup};
    const int id = target.materialId(file, name);
    if (builder.materialLookup && builder.materialLookup->serves(&model)) {
        const BaMaterial* found = builder.materialLookup->modelMaterial(id);
        return found ? found->name : BtStr();
    }
    return BaModelDataMaterialName(model, id);
}

int bodyVertex(int sample, const BtDArray<BtPoint>& points, BaWFTriangleContext& t) {
    int& slot = t.indexMap.data[sample];
    if (slot < 0) slot = t.builder->addVertex(points.data[sample]);
    return slot;
}

}  // namespace

void BaWFAddSampleTriangle(int a, int b, int c, const BtDArray<BtPoint>& points, BaWFTriangleContext& t) {
    // A corner that names no sample adds nothing; a map shorter than the samples (a caller's
    // fresh context) is filled out with "not yet a body vertex" instead of being read past.
    if (!t.builder) return;
    for (int corner : {a, b, c})
        if (corner < 0 || corner >= points.count) return;
    if (t.indexMap.count < points.count) {
        const int old = t.indexMap.count;
        t.indexMap.setCount(points.count);
        for (int i = old; i < points.count; ++i) t.indexMap.data[i] = -1;
    }
    const int corners[3] = {bodyVertex(a, points, t), bodyVertex(b, points, t), bodyVertex(c, points, t)};
    t.builder->materialGroup(t.material)->polygons.append(corners, 3);
}

void BaWFImportSurface(BaModelData& model, const BaWFElementContext& context, const BaWFObjFile& file,
                       const BaWFSurfaceEntry& entry) {
    BaWFBodyGeometryBuilder* builder = context.builder;
    if (!builder || !builder->usable()) return;
    const BaWFSurface& surface = entry.surface;
    long long uCount = 0, vCount = 0;
    const char* problem = checkKnots(entry.degreeU, surface.parametersU, uCount);
    if (!problem) problem = checkKnots(entry.degreeV, surface.parametersV, vCount);
    if (!problem) problem = checkControlPoints(file, surface.vertexIndices, uCount * vCount, context.scale);
    if (problem) {
        BtWarning("A surface is not imported: %s.", problem);
        return;
    }

    BtNurbsSurface nurbs;
    nurbs.uOrder = entry.degreeU + 1;
    nurbs.vOrder = entry.degreeV + 1;
    nurbs.uCount = long(uCount);
    nurbs.vCount = long(vCount);
    if (!nurbs.allocate(nullptr, nullptr)) return;
    for (long k = 0; k < nurbs.vCount; ++k)
        for (long j = 0; j < nurbs.uCount; ++j)
            nurbs.net.data[k].data[j] =
                controlPoint(file, surface.vertexIndices[std::size_t(j + k * nurbs.uCount)], context.scale);
    for (std::size_t i = 0; i < surface.parametersU.size(); ++i) nurbs.uKnots[i] = double(surface.parametersU[i]);
    for (std::size_t i = 0; i < surface.parametersV.size(); ++i) nurbs.vKnots[i] = double(surface.parametersV[i]);

    const BtStr material = materialName(model, *builder, file, surface.material);
    const BtSurfaceGrid grid(nurbs, kN);
    if (grid.samples.count != (kN + 1) * (kN + 1)) {
        BtWarning("A surface is not imported: it cannot be sampled.");
        return;
    }
    BtDArray<BtPoint> points;
    samplePoints(grid, context, points);

    BaWFTriangleContext t;
    t.builder = builder;
    t.material = material;
    t.indexMap.setCount(points.count, -1);
    for (int i = 0; i < kN; ++i) {
        for (int j = 0; j < kN; ++j) {
            const int a = i * (kN + 1) + j, b = a + 1, c = (i + 1) * (kN + 1) + j, d = c + 1;
            BaWFAddSampleTriangle(a, d, c, points, t);
            BaWFAddSampleTriangle(a, b, d, points, t);
        }
    }
}

void BaWFImportCurve(BaModelData& model, const BaWFElementContext& context, const BaWFObjFile& file,
                     const BaWFCurveEntry& entry) {
    BaWFBodyGeometryBuilder* builder = context.builder;
    if (!builder || !builder->usable()) return;
    const BaWFCurve& curve = entry.curve;
    // Trimming and special curves of parameter space have no place in the body.
    if (curve.isCurv2) return;
    long long count = 0;
    const char* problem = checkKnots(entry.degree, curve.parameters, count);
    if (!problem) problem = checkControlPoints(file, curve.vertexIndices, count, context.scale);
    if (problem) {
        BtWarning("A curve is not imported: %s.", problem);
        return;
    }

    BtNurbsCurve nurbs;
    nurbs.order = entry.degree + 1;
    nurbs.count = long(count);
    if (!nurbs.allocate(nullptr)) return;
    for (long i = 0; i < nurbs.count; ++i)
        nurbs.controlPoints.data[i] = controlPoint(file, curve.vertexIndices[std::size_t(i)], context.scale);
    for (std::size_t i = 0; i < curve.parameters.size(); ++i) nurbs.knots[i] = double(curve.parameters[i]);

    const BtStr material = materialName(model, *builder, file, curve.material);
    const BtSampledCurve sampled(nurbs, kN);
    if (sampled.grid.isUnset() || sampled.grid.get().samples.count < kN + 1) {
        BtWarning("A curve is not imported: it cannot be sampled.");
        return;
    }
    BtDArray<BtPoint> points;
    samplePoints(sampled.grid.get(), context, points);

    BaWFTriangleContext t;
    t.builder = builder;
    t.material = material;
    t.indexMap.setCount(points.count, -1);
    for (int o = 0; o < kN; ++o) {
        const int ends[2] = {bodyVertex(o, points, t), bodyVertex(o + 1, points, t)};
        builder->materialGroup(material)->lines.append(ends, 2);
    }
}
