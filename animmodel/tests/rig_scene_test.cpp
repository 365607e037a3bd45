// The animated models built from the shared rig table are what the rows say.
#include <gtest/gtest.h>

#include "animmodel/tests/anim_support.h"
#include "animmodel/tests/rig_support.h"
#include "toolkit/matrix.h"

namespace rig_scene_build {

class RigSceneBuild : public ::testing::TestWithParam<testrigs::Rig> {};

TEST_P(RigSceneBuild, BuildsWhatTheRowSays) {
    const testrigs::Rig& rig = GetParam();
    auto scene = rigtest::buildRig(rig);
    BagAnim* root = scene->root();
    EXPECT_EQ(root->firstFrame(), rig.firstFrame);
    EXPECT_EQ(root->lastFrame(), scene->lastFrame());
    EXPECT_EQ(root->movableRootOf(scene->pelvis()), scene->movableRoot());
    EXPECT_EQ(root->movableRootOf(scene->hand()), scene->movableRoot());
    EXPECT_TRUE(root->isFullyMovable(scene->pelvis()));

    // The pelvis, seen in the root's space, is its posed global: scale, body map, base, parents.
    const int f = rig.firstFrame + 2;
    BtCoordSystem expected, m, parent;
    BagMappedBodyCoordSystem(m, root->motionFrame(f), root->mapping(), scene->pelvis());
    const BagBody* up = scene->pelvis()->parentBody;
    BagBodyGlobalCoordSystemAt(parent, root->motionFrame(f), root->mapping(), up);
    expected.setDiagonal(1.0f);
    expected.scaleLocal(rig.bodyScale.x, rig.bodyScale.x, rig.bodyScale.x);
    expected.setProduct(expected, m);
    expected.setProduct(expected, scene->pelvis()->base);
    expected.setProduct(expected, parent);
    // Then the reference body's frame, which places the whole model.
    expected.setProduct(expected, scene->reference());
    EXPECT_TRUE(animtest::near(scene->pelvisGlobal(f), expected));
    BtCoordSystem referenceBase;
    scene->model()->body(0)->baseCoordSystem(referenceBase);
    EXPECT_TRUE(animtest::near(referenceBase, scene->reference()));
    BtPoint baseOrigin;
    BtGetOrigin(&baseOrigin, scene->pelvis()->base);
    EXPECT_TRUE(animtest::near(baseOrigin, rig.rootOrigin));

    if (!rig.hasChild()) {
        EXPECT_EQ(scene->child(), nullptr);
        return;
    }
    BagAnim* kid = scene->child();
    EXPECT_EQ(kid->parent, root);
    EXPECT_EQ(kid->frameOffset, rig.childFrameOffset);
    const int g = scene->lastFrame();
    ASSERT_TRUE(scene->childHasFrame(g));
    // The child's pelvis in the root's space: its own global, the placement, the hang body.
    BtCoordSystem own, hang, want;
    kid->bodyGlobalTransformAtFrameNumber(own, scene->childPelvis(), scene->childFrame(g));
    const BagBody* on = kid->parentBody;
    if (on)
        root->bodyGlobalTransformAtFrameNumber(hang, on, g);
    else
        hang.setDiagonal(1.0f);
    want.setProduct(own, kid->placement);
    want.setProduct(want, hang);
    EXPECT_TRUE(animtest::near(scene->childPelvisGlobal(g), want));
    BtPoint placed;
    BtGetOrigin(&placed, kid->placement);
    EXPECT_TRUE(animtest::near(placed, rig.childOrigin));
}

INSTANTIATE_TEST_SUITE_P(RigTable, RigSceneBuild, ::testing::ValuesIn(testrigs::allRigs()), testrigs::RigName());

}  // namespace rig_scene_build
