// The tree queries at a frame asked in another animation's numbering, on every rig of the
// shared table that hangs a child: each body is posed at the frame the asked one names in its
// own animation and carried into the asking animation's space at that same frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"
#include "animmodel/tests/rig_support.h"
#include "scene/body.h"
#include "toolkit/message_list.h"

namespace referencenumbered {

using animtest::near;

constexpr float kTol = 2e-3f;

class ReferenceNumberedRigTest : public ::testing::TestWithParam<testrigs::Rig> {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        scene = rigtest::buildRig(GetParam());
    }
    void TearDown() override { BtGlobalMessages.clear(); }
    std::unique_ptr<rigtest::RigScene> scene;
};

TEST_P(ReferenceNumberedRigTest, FramesAskedInTheChildsNumberingPoseEveryBodyThere) {
    BagAnim* root = scene->root();
    BagAnim* kid = scene->child();
    BtDArray<BagAnimBody_t> bodies;
    bodies.append({root, scene->pelvis()});
    bodies.append({root, scene->hand()});
    bodies.append({kid, scene->childPelvis()});
    // The current frames lie elsewhere, so that nothing is read from them by mistake.
    root->setFrame(scene->firstFrame());
    BtError("earlier");
    for (int f = scene->firstFrame() + 1; f <= scene->lastFrame(); f += 3) {
        if (!scene->childHasFrame(f)) continue;
        const int cf = scene->childFrame(f);
        const std::vector<BtCoordSystem> drawn = {scene->pelvisGlobal(f), scene->global(root, scene->hand(), f),
                                                  scene->childPelvisGlobal(f)};
        BtDArray<BtCoordSystem> globals;
        BtDArray<bool> valid;
        // Asked by the root in the child's numbering, then in its own.
        root->bodyGlobalTransformsAtFrame(globals, valid, bodies, kid, cf);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(valid.data[i] && near(globals.data[i], drawn[i], kTol)) << "frame " << f << ", entry " << i;
        root->bodyGlobalTransformsAtFrame(globals, valid, bodies, root, f);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(valid.data[i] && near(globals.data[i], drawn[i], kTol)) << "frame " << f << ", entry " << i;
        BtDArray<BtPoint> box;
        BtDArray<BtPoint> boxOwn;
        ASSERT_TRUE(root->boundingBoxAtFrame(box, bodies, kid, cf));
        ASSERT_TRUE(root->boundingBoxAtFrame(boxOwn, bodies, root, f));
        for (int k = 0; k < 8; ++k) EXPECT_TRUE(near(box.data[k], boxOwn.data[k], kTol)) << "frame " << f;
    }
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "earlier");
    EXPECT_EQ(BtGlobalMessages.head()->older(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(RigTable, ReferenceNumberedRigTest, ::testing::ValuesIn(testrigs::rigsWithChildren()),
                         testrigs::RigName());

}  // namespace referencenumbered

namespace referencenumbered {

// The centroids asked by the child of bodies of the whole tree: every point in the child's
// space, each body posed at the frame the child's number names in its own animation; the
// same as the transforms of the bodies asked by the child.
TEST_P(ReferenceNumberedRigTest, CentroidsAskedByAChildCountTheWholeTreeInItsSpace) {
    BagAnim* root = scene->root();
    BagAnim* kid = scene->child();
    BtDArray<BagAnimBody_t> bodies;
    bodies.append({root, scene->pelvis()});
    bodies.append({kid, scene->childPelvis()});
    BtList<BagAnim*> anims;
    BtList<BagBody*> bodyList;
    for (int i = 0; i < bodies.count; ++i) {
        anims.append(bodies.data[i].animation);
        bodyList.append(bodies.data[i].body);
    }
    for (int f = scene->firstFrame() + 1; f <= scene->lastFrame(); f += 4) {
        if (!scene->childHasFrame(f)) continue;
        const int cf = scene->childFrame(f);
        root->setFrame(f);
        BtDArray<BtCoordSystem> globals;
        BtDArray<bool> valid;
        kid->bodyGlobalTransformsAtFrame(globals, valid, bodies, kid, cf);
        ASSERT_TRUE(valid.data[0] && valid.data[1]);
        BtPoint o0, o1;
        globals.data[0].getOrigin(&o0);
        globals.data[1].getOrigin(&o1);
        const BtPoint mean((o0.x + o1.x) / 2, (o0.y + o1.y) / 2, (o0.z + o1.z) / 2);
        BtPoint c;
        bool ok = false;
        kid->bodyOriginsCentroidAtFrame(c, anims, bodyList, cf, ok);
        EXPECT_TRUE(ok && near(c, mean, kTol)) << "at frame " << f;
        kid->bodyGlobalTransforms(globals, valid, bodies);
        ASSERT_TRUE(valid.data[0] && valid.data[1]);
        globals.data[0].getOrigin(&o0);
        globals.data[1].getOrigin(&o1);
        const BtPoint meanNow((o0.x + o1.x) / 2, (o0.y + o1.y) / 2, (o0.z + o1.z) / 2);
        kid->bodyOriginsCentroid(c, anims, bodyList, ok);
        EXPECT_TRUE(ok && near(c, meanNow, kTol)) << "now, frame " << f;
    }
}

}  // namespace referencenumbered

namespace referencenumbered {

struct Pointer : BagDrawable {
    void draw(bool) override {}
};

BtCoordSystem RotationOf(const BtCoordSystem& cs) {
    BtCoordSystem r = cs;
    r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
    return r;
}

BtCoordSystem Product(const BtCoordSystem& a, const BtCoordSystem& b) {
    BtCoordSystem out;
    out.setProduct(a, b);
    return out;
}

class PlacementRigTest : public ReferenceNumberedRigTest {};

// A drawable hung on the hand and aimed at the prop, posed frame by frame over the take (held
// between frames): the hand's turn carried by the placement is the prop's; in mode 1 the
// prop's own turn at the held frame is taken out; hung and aimed at the same body it stays
// unturned. Nothing of the placement's origin reaches it.
TEST_P(PlacementRigTest, PlacementTurnsTheHangBodyOntoTheTarget) {
    BagAnim* root = scene->root();
    Pointer pointer;
    ASSERT_TRUE(root->addBodyDrawable(rigtest::kRigHand, &pointer));
    pointer.setTargetBody(scene->prop());
    root->holdMode = 1;
    BtError("earlier");
    for (int f = scene->firstFrame(); f <= scene->lastFrame() + 2; f += 3) {
        root->setFrame(f);
        const BaFrame* held = root->currentMotionFrame(false);
        ASSERT_NE(held, nullptr) << f;
        root->applyFrame(held);
        const BtCoordSystem a = RotationOf(scene->hand()->poseGlobal);
        const BtCoordSystem t = RotationOf(scene->prop()->poseGlobal);
        BtCoordSystem cs;
        pointer.placementMode = 2;
        pointer.place(cs);
        EXPECT_TRUE(near(Product(cs, a), t, kTol)) << "frame " << f;
        pointer.placementMode = 1;
        pointer.place(cs);
        BtCoordSystem m;
        BagBodyMapCoordSystemAt(m, held, root->mapping()->bodyMap(rigtest::kRigProp));
        EXPECT_TRUE(near(Product(Product(RotationOf(m), cs), a), t, kTol)) << "frame " << f;
        pointer.setTargetBody(scene->hand());
        pointer.placementMode = 2;
        pointer.place(cs);
        EXPECT_TRUE(near(cs, BtCoordSystem::identity, kTol)) << "frame " << f;
        pointer.setTargetBody(scene->prop());
    }
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "earlier");
    root->removeBodyDrawable(rigtest::kRigHand, &pointer);
}

INSTANTIATE_TEST_SUITE_P(RigTable, PlacementRigTest, ::testing::ValuesIn(testrigs::allRigs()), testrigs::RigName());

}  // namespace referencenumbered

namespace referencenumbered {

// Past the end of the take with the last frames held: the bodies measured at the current
// frames are where the held frames put them, the child carried by its hang body as held.
TEST_P(ReferenceNumberedRigTest, HeldFramesPlaceTheTreesBodies) {
    BagAnim* root = scene->root();
    BagAnim* kid = scene->child();
    root->holdMode = 1;
    kid->holdMode = 1;
    const int last = scene->lastFrame();
    root->setFrame(last + 5);
    const BaFrame* rootHeld = root->currentMotionFrame(false);
    const BaFrame* kidHeld = kid->currentMotionFrame(false);
    ASSERT_NE(rootHeld, nullptr);
    ASSERT_NE(kidHeld, nullptr);
    EXPECT_EQ(rootHeld->frameId, last);
    EXPECT_EQ(kidHeld->frameId, scene->childFrame(last));
    BtDArray<BagAnimBody_t> bodies;
    bodies.append({root, scene->pelvis()});
    bodies.append({kid, scene->childPelvis()});
    BtDArray<BtCoordSystem> globals;
    BtDArray<bool> valid;
    root->bodyGlobalTransforms(globals, valid, bodies);
    ASSERT_TRUE(valid.data[0] && valid.data[1]);
    EXPECT_TRUE(near(globals.data[0], scene->pelvisGlobal(last), kTol));
    EXPECT_TRUE(near(globals.data[1], scene->childPelvisGlobal(last), kTol));
    BtPoint c;
    bool ok = false;
    BtList<BagAnim*> anims;
    BtList<BagBody*> bodyList;
    anims.append(kid);
    bodyList.append(scene->childPelvis());
    root->bodyOriginsCentroid(c, anims, bodyList, ok);
    BtPoint o;
    scene->childPelvisGlobal(last).getOrigin(&o);
    EXPECT_TRUE(ok && near(c, o, kTol));
}

}  // namespace referencenumbered
