// Tests of making global geometry body-local and of the rest global frames.
#include <gtest/gtest.h>

#include <cmath>

#include "modeldata/localize_geometry.h"
#include "modeldata/tests/model_data_edit_test_util.h"
#include "modeldata/tests/skin_weight_test_util.h"

namespace {

using mdedit::AddBody;
using mdedit::AddPolygon;
using skintest::Frame;

void ExpectPoint(const BtPoint& a, const BtPoint& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

class LocalizeGeometryTest : public mdedit::ModelDataFixture {};

TEST_F(LocalizeGeometryTest, IdentityFramesLeaveEveryVertexAsItWas) {
    BaModelData md;
    md.addRootBody();
    AddBody(md, 1, 0);
    AddBody(md, 2, 1);
    BaPolygon* a = AddPolygon(md, 1, 0, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    BaPolygon* b = AddPolygon(md, 2, 0, {{-1, 0, 2}, {0, 3, 1}, {5, 5, 5}});
    md.localizeGeometry();
    ExpectPoint(a->vertices.data[1], BtPoint(4, 5, 6));
    ExpectPoint(b->vertices.data[2], BtPoint(5, 5, 5));
}

// Each body's vertices come out in its own frame: taken through its global frame (scaled
// ones included) they are where they started; the root's geometry never moves.
TEST_F(LocalizeGeometryTest, GlobalVerticesBecomeBodyLocalAndTheRootStays) {
    BaModelData md;
    md.addRootBody()->setBaseCoordSystem(Frame(0.5f, BtPoint(9, 9, 9)));
    AddBody(md, 1, 0, "hips", Frame(0.3f, BtPoint(0, 10, 0)));
    AddBody(md, 2, 1, "arm", Frame(1.2f, BtPoint(1, 2, 0), 2.0f));
    const BtPoint start[3] = {{1, 11, 0}, {3, 12, 1}, {0, 14, -2}};
    BaPolygon* root = AddPolygon(md, 0, 0, {start[0], start[1], start[2]});
    BaPolygon* hips = AddPolygon(md, 1, 0, {start[0], start[1], start[2]});
    BaPolygon* arm = AddPolygon(md, 2, 0, {start[0], start[1], start[2]});
    md.localizeGeometry();
    BtCoordSystem hipsGlobal = md.bodies.data[1]->baseFrame();
    BtCoordSystem armGlobal;
    armGlobal.setProduct(md.bodies.data[2]->baseFrame(), hipsGlobal);
    for (int i = 0; i < 3; ++i) {
        ExpectPoint(root->vertices.data[i], start[i]);
        BtPoint back;
        BtTransformPoint(&back, hips->vertices.data[i], hipsGlobal);
        ExpectPoint(back, start[i]);
        BtTransformPoint(&back, arm->vertices.data[i], armGlobal);
        ExpectPoint(back, start[i]);
    }
}

TEST_F(LocalizeGeometryTest, RestGlobalsOfASubtree) {
    BaModelData md;
    md.addRootBody()->setBaseCoordSystem(Frame(0.5f, BtPoint(9, 9, 9)));
    AddBody(md, 1, 0, "hips", Frame(0.3f, BtPoint(0, 10, 0)));
    AddBody(md, 2, 1, "arm", Frame(1.2f, BtPoint(1, 2, 0), 2.0f));
    AddBody(md, 3, 0, "other", Frame(0.0f, BtPoint(5, 0, 0)));
    BtDArray<BtCoordSystem> out(4, Frame(0.0f, BtPoint(-7, -7, -7)));
    BaComputeRestGlobals(out, md, 0);
    // The root takes the identity whatever its base frame; its children its frame times it.
    EXPECT_TRUE(out.data[0] == BtCoordSystem::identity);
    EXPECT_TRUE(out.data[1].isNear(md.bodies.data[1]->baseFrame()));
    BtCoordSystem arm;
    arm.setProduct(md.bodies.data[2]->baseFrame(), md.bodies.data[1]->baseFrame());
    EXPECT_TRUE(out.data[2].isNear(arm));
    // From a body below the root only its subtree is filled.
    BtDArray<BtCoordSystem> part(4, BtCoordSystem::identity);
    BaComputeRestGlobals(part, md, 3);
    EXPECT_TRUE(part.data[3].isNear(md.bodies.data[3]->baseFrame()));
    EXPECT_TRUE(part.data[1] == BtCoordSystem::identity);
    // A table too short for the ids is left alone past its end.
    BtDArray<BtCoordSystem> shortTable(2, BtCoordSystem::identity);
    BaComputeRestGlobals(shortTable, md, 0);
    EXPECT_TRUE(shortTable.data[1].isNear(md.bodies.data[1]->baseFrame()));
}

TEST_F(LocalizeGeometryTest, BodiesBelowRootDepthFirstInIdOrder) {
    BaModelData md;
    md.addRootBody();
    AddBody(md, 1, 0);
    AddBody(md, 2, 5);
    AddBody(md, 3, 1);
    AddBody(md, 4, 0);
    AddBody(md, 5, 1);
    AddBody(md, 7, 6);  // parent missing: not reached
    std::vector<int> order;
    BaBodiesBelowRoot(md, order);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 5, 2, 4}));
    mdedit::TakeMessages();
}

}  // namespace
