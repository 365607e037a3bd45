// OBJ faces, surfaces and curves whose positions would not be finite: parameter values that
// are not finite (a document built or edited by hand), or a unit scale that overflows a
// coordinate. Such an entry is skipped with a warning and adds nothing (a surface would
// sample into NaN positions only); the largest finite values still import.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "wavefront/tests/wf_import_test_util.h"
#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_import_freeform.h"

namespace wf_non_finite_positions {

// Four corners of a 2 by 2 square, a bspline surface of degree 1 by 1 over all four of them, and a
// degree-1 bspline curve from vertex 1 to vertex 2, each with the knots 0 0 1 1 that the cases
// below replace.
const char* const kDocument =
    "v 0 0 0\nv 2 0 0\nv 0 2 0\nv 2 2 0\n"
    "cstype bspline\ndeg 1 1\nsurf 0 1 0 1 1 2 3 4\nparm u 0 0 1 1\nparm v 0 0 1 1\nend\n"
    "cstype bspline\ndeg 1\ncurv 0 1 1 2\nparm u 0 0 1 1\nend\n";

class FreeformNonFinite : public WfImportTest {
protected:
    // Each test gets one parsed surface and one parsed curve to copy from; if the document stops
    // yielding exactly one of each, the test stops here.
    void SetUp() override {
        WfImportTest::SetUp();
        BtMessageList list;
        ASSERT_TRUE(readText(file, kDocument, list));
        ASSERT_EQ(file.surfaces.size(), 1u);
        ASSERT_EQ(file.bsplineCurves.size(), 1u);
    }
    BaWFObjFile file;
};

TEST_F(FreeformNonFinite, SkippedWithAWarning) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<float> knots;
        float scale;
        std::string warning;  // empty: imported
    };
    // With a scale of 3e38, the corner coordinate 2 becomes 6e38, which is past the float maximum
    // of about 3.4e38 and so infinite. With a scale of 1e38 it becomes 2e38, which stays finite.
    const Case cases[] = {
        {"infinite last knots", {0, 0, inf, inf}, 1.0f, "a parameter value is not a finite number"},
        {"infinite first knots", {-inf, -inf, 1, 1}, 1.0f, "a parameter value is not a finite number"},
        {"NaN knot", {0, nan, 1, 1}, 1.0f, "a parameter value is not a finite number"},
        {"scale overflows a coordinate", {0, 0, 1, 1}, 3e38f, "a control point is not a finite position"},
        {"largest finite knots", {-3e38f, -3e38f, 3e38f, 3e38f}, 1.0f, ""},
        {"largest finite coordinates", {0, 0, 1, 1}, 1e38f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaMDModel description;
        BaWFBodyGeometryBuilder builder(BtStr("b"), description);
        BtCoordSystem frame = BtCoordSystem::identity;
        // The unit scale of the case is what turns a finite coordinate into an infinite one.
        const BaWFElementContext context{&builder, false, c.scale, &frame};
        // These are copies, so the entries in the fixture's file keep their original knots for the
        // next case.
        BaWFSurfaceEntry surface = file.surfaces[0];
        surface.surface.parametersU = c.knots;
        BaWFCurveEntry curve = file.bsplineCurves[0];
        curve.curve.parameters = c.knots;

        // Clearing the list first means only this case's warnings are compared.
        BtGlobalMessages.clear();
        BaWFImportSurface(model, context, file, surface);
        BaWFImportCurve(model, context, file, curve);
        // The vertex set is looked up only after the flush.
        builder.flush();
        if (c.warning.empty()) {
            EXPECT_FALSE(BtGlobalMessages.hasMessages()) << messagesText(BtGlobalMessages);
            const BaMDVertices* set = description.findVertices(BtStr("b_vertices"));
            ASSERT_NE(set, nullptr);
            // 441 = 21 × 21 positions for the surface, plus 21 for the curve, all held in the one
            // vertex set.
            EXPECT_EQ(set->coordinates.count, 441 + 21);
            for (int i = 0; i < set->coordinates.count; ++i) {
                const BtPoint& p = set->coordinates.data[i];
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << i;
            }
        } else {
            // The same reason is expected twice, surface first, because the import calls above run
            // in that order.
            EXPECT_EQ(messageTexts(BtGlobalMessages),
                      (std::vector<std::string>{"W: A surface is not imported: " + c.warning + ".",
                                                "W: A curve is not imported: " + c.warning + "."}));
            // A skipped entry leaves neither a geometry nor an empty vertex set behind.
            EXPECT_EQ(description.geometries.count, 0);
            EXPECT_EQ(description.vertexSets.count, 0);
        }
    }
}

// The same for faces: a finite coordinate that the unit scale makes infinite skips the face
// with a warning; its neighbour within range is imported.
TEST(FaceNonFinite, ScaledOutOfRangeIsSkipped) {
    BtGlobalMessages.clear();
    BaWFObjFile file;
    BtMessageList list;
    // Vertex 1 has y = 2e38, which only face 1 uses; vertices 2 to 4 are small.
    ASSERT_TRUE(readText(file, "v 0 2e38 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 3 4\n", list));
    BaModelData model;
    BaMDModel description;
    BaWFBodyGeometryBuilder builder(BtStr("b"), description);
    BtCoordSystem frame = BtCoordSystem::identity;
    // Scaling by 10 turns 2e38 into 2e39, which is infinite as a float, while the other
    // coordinates stay below 10.
    const BaWFElementContext context{&builder, false, 10.0f, &frame};
    BaWFImportFace(model, context, file, file.elementView(0), true, false);
    BaWFImportFace(model, context, file, file.elementView(1), true, false);
    builder.flush();
    EXPECT_EQ(messageTexts(BtGlobalMessages),
              std::vector<std::string>{
                  "W: A face has a vertex position that is not a finite number once scaled; the face is skipped."});
    const BaMDVertices* set = description.findVertices(BtStr("b_vertices"));
    ASSERT_NE(set, nullptr);
    // Only the three vertices of face 2 are stored, because face 1 is skipped before its positions
    // are added.
    EXPECT_EQ(set->coordinates.count, 3);
    for (int i = 0; i < set->coordinates.count; ++i) EXPECT_TRUE(std::isfinite(set->coordinates.data[i].y)) << i;
    // The global list is cleared so that later tests start with no messages.
    BtGlobalMessages.clear();
}

}  // namespace wf_non_finite_positions
