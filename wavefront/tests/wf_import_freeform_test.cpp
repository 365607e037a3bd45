// OBJ surfaces and curves into a body: the sampled patch and curve, their material groups,
// transformation and scale, and the entries that are skipped.
#include <gtest/gtest.h>

#include "wavefront/tests/wf_import_test_util.h"
#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_import_freeform.h"
#include "wavefront/wf_import_material.h"

namespace {

using Msgs = std::vector<std::string>;

// Four vertices at the corners of the unit square in z = 0. The face 1 2 4 and a degree 1×1 patch
// over all four points with knots 0 0 1 1 both ways come under "red". A clamped cubic through
// control points 1 2 4, that is (0,0), (1,0), (1,1) and (0,1), comes under "blue".
const char* const kPatchAndCurve =
    "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
    "usemtl red\n"
    "f 1 2 4\n"
    "cstype bspline\ndeg 1 1\n"
    "surf 0 1 0 1 1 2 3 4\nparm u 0 0 1 1\nparm v 0 0 1 1\nend\n"
    "usemtl blue\n"
    "deg 3\ncurv 0 1 1 2 4 3\nparm u 0 0 0 0 1 1 1 1\nend\n";

class WfImportFreeform : public WfImportTest {
protected:
    // Each test gets a freshly parsed file; the asserts stop a test before it indexes surfaces[0]
    // or bsplineCurves[0] on a parse that made neither.
    void SetUp() override {
        WfImportTest::SetUp();
        BtMessageList list;
        ASSERT_TRUE(readText(file, kPatchAndCurve, list)) << ::testing::PrintToString(messageTexts(list));
        ASSERT_EQ(file.surfaces.size(), 1u);
        ASSERT_EQ(file.bsplineCurves.size(), 1u);
    }
    // Built anew on each call, so a test that sets transform, scale or frame before importing
    // passes the new values.
    BaWFElementContext context() { return BaWFElementContext{&builder, transform, scale, &frame}; }

    // Null while the builder has made no geometry; only the first geometry is searched.
    const BaMDMaterialGroup* group(const char* material) {
        if (description.geometries.count == 0) return nullptr;
        return description.geometries.data[0]->findMaterialGroup(BtStr(material));
    }
    // The vertex set the tests expect from the builder named "b"; null until something was flushed
    // into it.
    const BaMDVertices* vertices() { return description.findVertices(BtStr("b_vertices")); }

    BaWFBodyGeometryBuilder builder{BtStr("b"), description};
    BaWFObjFile file;
    bool transform = false;
    float scale = 1.0f;
    BtCoordSystem frame = BtCoordSystem::identity;
};

TEST_F(WfImportFreeform, BilinearPatch) {
    BaWFImportFace(model, context(), file, file.elementView(0), true, true);
    BaWFImportSurface(model, context(), file, file.surfaces[0]);
    builder.flush();
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    const BaMDVertices* set = vertices();
    ASSERT_NE(set, nullptr);
    // The face's 3 vertices come first, then 21 × 21 samples of the patch: 20 steps of 0.05 in
    // each direction.
    ASSERT_EQ(set->coordinates.count, 3 + 441);
    for (int i = 3; i < set->coordinates.count; ++i) {
        const BtPoint& p = set->coordinates.data[i];
        EXPECT_TRUE(p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f && p.z == 0.0f) << i;
    }
    // The face and the surface share the material's group, the face first.
    const BaMDMaterialGroup* red = group("red");
    ASSERT_NE(red, nullptr);
    // One face polygon, then 20 × 20 cells of two triangles each, 800 in all, every one a
    // triangle.
    ASSERT_EQ(red->polygons.numElements(), 1 + 800);
    for (int k = 1; k <= 800; ++k) ASSERT_EQ(red->polygons.element(k).count, 3);
    // The first cell: (a, d, c) and (a, b, d) with a = sample 0, b = 1, c = 21, d = 22.
    const BaMDIndexView<int> first = red->polygons.element(1);
    const BaMDIndexView<int> second = red->polygons.element(2);
    // Polygon indices are 1-based into the vertex set, hence the -1.
    const BtPoint& a = set->coordinates.data[first[0] - 1];
    const BtPoint& d = set->coordinates.data[first[1] - 1];
    const BtPoint& c = set->coordinates.data[first[2] - 1];
    const BtPoint& b = set->coordinates.data[second[1] - 1];
    // The two triangles of a cell share the diagonal a–d: the second is (a, b, d).
    EXPECT_EQ(second[0], first[0]);
    EXPECT_EQ(second[2], first[1]);
    EXPECT_NEAR(a.x, 0.0f, 1e-6);
    EXPECT_NEAR(a.y, 0.0f, 1e-6);
    EXPECT_NEAR(b.x, 0.05f, 1e-6);
    EXPECT_NEAR(b.y, 0.0f, 1e-6);
    EXPECT_NEAR(c.x, 0.0f, 1e-6);
    EXPECT_NEAR(c.y, 0.05f, 1e-6);
    EXPECT_NEAR(d.x, 0.05f, 1e-6);
    EXPECT_NEAR(d.y, 0.05f, 1e-6);
    // The last sample is the patch's far corner, u = v = 1.
    EXPECT_NEAR(set->coordinates.data[set->coordinates.count - 1].x, 1.0f, 1e-6);
}

TEST_F(WfImportFreeform, CubicCurve) {
    // 21 samples give 20 segments, each joining consecutive 1-based indices k + 1 and k + 2.
    BaWFImportCurve(model, context(), file, file.bsplineCurves[0]);
    builder.flush();
    const BaMDVertices* set = vertices();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->coordinates.count, 21);
    // The library is empty: "blue" becomes the default material, unrecorded.
    const BaMDMaterialGroup* lines = group("default_material");
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->lines.numElements(), 20);
    for (int k = 0; k < 20; ++k) {
        const BaMDIndexView<int> segment = lines->lines.element(k);
        ASSERT_EQ(segment.count, 2);
        EXPECT_EQ(segment[0], k + 1);
        EXPECT_EQ(segment[1], k + 2);
    }
    // A clamped cubic starts and ends at its end control points.
    EXPECT_NEAR(set->coordinates.data[0].x, 0.0f, 1e-6);
    // The last sample lies on control point 3, (0, 1), which is the curve's fourth and last point.
    EXPECT_NEAR(set->coordinates.data[20].x, 0.0f, 1e-6);
    EXPECT_NEAR(set->coordinates.data[20].y, 1.0f, 1e-6);
    // An empty library records no missing name, not even "blue".
    EXPECT_TRUE(BaWFMissingMaterials().empty());
}

// Scale 2 maps the unit square onto [0,2]²; the frame's translation row then adds 5 to x and 1 to
// z, so every sample lies in [5,7] × [0,2] × {1}.
TEST_F(WfImportFreeform, ScaleActsOnControlPointsTheFrameOnSamples) {
    transform = true;
    scale = 2.0f;
    frame.m[3][0] = 5.0f;
    frame.m[3][2] = 1.0f;
    file.library.file.name = "/lib.mtl";
    file.library.add(BaWFMaterial(BtStr("other")));
    BaWFImportSurface(model, context(), file, file.surfaces[0]);
    BaWFImportSurface(model, context(), file, file.surfaces[0]);
    builder.flush();
    const BaMDVertices* set = vertices();
    // 441 samples per import; index 440 ends the first import at the corner where x = 5 + 2 = 7.
    ASSERT_EQ(set->coordinates.count, 2 * 441);  // no sharing between two imports
    for (int i = 0; i < set->coordinates.count; ++i) {
        const BtPoint& p = set->coordinates.data[i];
        ASSERT_TRUE(p.x >= 5.0f && p.x <= 7.0f && p.y >= 0.0f && p.y <= 2.0f && p.z == 1.0f) << i;
    }
    EXPECT_NEAR(set->coordinates.data[440].x, 7.0f, 1e-5);
    // Both imports feed the same "red" group: 2 × 800 triangles, and no face this time.
    EXPECT_EQ(group("red")->polygons.numElements(), 1600);
}

TEST_F(WfImportFreeform, MissingMaterialIsRecorded) {
    file.library.file.name = "/lib.mtl";
    file.library.add(BaWFMaterial(BtStr("other")));
    // With a named, non-empty library that lacks "blue", the curve still lands in the default
    // group, but the name is recorded as missing.
    BaWFImportCurve(model, context(), file, file.bsplineCurves[0]);
    EXPECT_EQ(BaWFMissingMaterials(), std::vector<BtStr>{BtStr("blue")});
    EXPECT_NE(group("default_material"), nullptr);
}

TEST_F(WfImportFreeform, BadEntriesAreSkipped) {
    struct SurfaceCase {
        const char* what;
        int degreeU;
        std::vector<float> u;
        std::vector<int> points;
        std::string warning;
    };
    // Each case is tried on the surface and on the curve, and both must give the same warning. The
    // untouched v direction keeps degree 1 with knots 0 0 1 1, so it needs 2 points; a degree-1 u
    // needs 4 − 2 = 2 more, giving the surface 2 × 2 = 4 points, so three are too few. Vertex 9 is
    // past the four vertices defined.
    const std::vector<SurfaceCase> surfaces = {
        {"negative degree", -1, {0, 0, 1, 1}, {1, 2, 3, 4}, "its degree is negative"},
        {"huge degree", 1000000, {0, 0, 1, 1}, {1, 2, 3, 4}, "its degree is above 64"},
        {"too few knots", 1, {0, 1}, {1, 2, 3, 4}, "it has fewer parameter values than its order plus one"},
        {"decreasing knots", 1, {0, 1, 0, 1}, {1, 2, 3, 4}, "its parameter values decrease"},
        {"too few control points",
         1,
         {0, 0, 1, 1},
         {1, 2, 3},
         "it has fewer control points than its parameter values need"},
        {"missing vertex", 1, {0, 0, 1, 1}, {9, 2, 3, 4}, "a control point names a missing vertex"},
        // Order 3 over four knots: one control point, fewer than the order.
        {"fewer control points than the order", 2, {0, 0, 1, 1}, {1, 2, 3, 4},
         "it has fewer control points than its order"},
    };
    for (const SurfaceCase& c : surfaces) {
        SCOPED_TRACE(c.what);
        BtGlobalMessages.clear();
        BaWFSurfaceEntry entry = file.surfaces[0];
        entry.degreeU = c.degreeU;
        entry.surface.parametersU = c.u;
        entry.surface.vertexIndices = c.points;
        BaWFImportSurface(model, context(), file, entry);
        EXPECT_EQ(messageTexts(BtGlobalMessages), Msgs{"W: A surface is not imported: " + c.warning + "."});
        BaWFCurveEntry curve = file.bsplineCurves[0];
        curve.degree = c.degreeU;
        curve.curve.parameters = c.u;
        curve.curve.vertexIndices = c.points;
        // A degree-1 curve over four knots needs only 4 − 2 = 2 points, so three would pass; one
        // point makes the curve hit the same control-point warning as the surface.
        if (c.warning.find("control points") != std::string::npos) curve.curve.vertexIndices = {1};
        BtGlobalMessages.clear();
        BaWFImportCurve(model, context(), file, curve);
        EXPECT_EQ(messageTexts(BtGlobalMessages), Msgs{"W: A curve is not imported: " + c.warning + "."});
    }
    BtGlobalMessages.clear();
    BaWFCurveEntry curv2 = file.bsplineCurves[0];
    // A curv2 entry is skipped without any message.
    curv2.curve.isCurv2 = true;
    BaWFImportCurve(model, context(), file, curv2);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    builder.flush();
    // No geometry and no vertex set: none of the rejected or skipped entries left anything in the
    // builder.
    EXPECT_EQ(description.geometries.count, 0);
    EXPECT_EQ(description.vertexSets.count, 0);
}

}  // namespace
