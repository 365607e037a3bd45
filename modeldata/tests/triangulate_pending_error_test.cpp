// Triangulation with an error already pending: the polygons are split (their step has no
// step before it) and the pending error then stops the textured and flexible polygons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modeldata/tests/model_data_edit_test_util.h"

namespace md_triangulate_pending {

using mdedit::AddBody;
using mdedit::AddPolygon;
using mdedit::TakeMessages;

class TriangulatePendingErrorTest : public mdedit::ModelDataFixture {};

TEST_F(TriangulatePendingErrorTest, PolygonsAreSplitAndTheLaterKindsWait) {
    // Runs once per entry point: triangulateBody on body 1 alone, then triangulate over every
    // body, so only body 2's expected count differs between the passes.
    for (bool wholeModel : {false, true}) {
        SCOPED_TRACE(wholeModel ? "triangulate" : "triangulateBody");
        BaModelData md;
        md.addRootBody();
        mdedit::AddMaterial(md, 0, "m");
        AddBody(md, 1, 0);
        AddBody(md, 2, 0);
        for (int body : {1, 2}) {
            AddPolygon(md, body, 0, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
            BaTexturedPolygon textured;
            textured.bodyId = body;
            textured.setVertices(mdedit::Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
            textured.textureCoords.setCount(4);
            md.addTexturedPolygon(body, textured);
        }
        // Raises the error before triangulating; the message list afterwards must hold this one
        // alone, so the triangulation adds no message of its own.
        BtError("earlier failure");
        if (wholeModel)
            md.triangulate();
        else
            md.triangulateBody(md.bodies.data[1]);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"earlier failure"});
        // The quad on body 1 becomes two triangles in both passes.
        EXPECT_EQ(md.bodies.data[1]->numPolygons(), 2u);
        // Body 2 is split only by the whole-model pass; triangulateBody leaves its one quad.
        EXPECT_EQ(md.bodies.data[2]->numPolygons(), wholeModel ? 2u : 1u);
        EXPECT_EQ(md.bodies.data[1]->numTexturedPolygons(), 1u);
        // The textured quad still has four vertices: the pending error stopped that kind.
        EXPECT_EQ(md.bodies.data[1]->texturedPolygonList.slots[0]->vertices.count, 4);
        // The partly triangulated model must still pass the reference check.
        EXPECT_EQ(mdedit::ReferenceFault(md), "");
    }
}

}  // namespace md_triangulate_pending
