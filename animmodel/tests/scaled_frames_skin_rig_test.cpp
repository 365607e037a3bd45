// Skin weights of a posed animated model whose frames carry a scale: the hand's vertices weigh
// towards the prop, another top-level body. On the rows that scale the pelvis (a top-level
// scale, or a scale below posed parents) the hand's chain and the prop's differ in scale; each
// posed vertex keeps its place relative to the prop, and its normal is the normal of the
// carried surface at its rest length. Checked over the shared rig table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"
#include "animmodel/tests/rig_support.h"
#include "scene/body.h"
#include "scene/model.h"
#include "scene/vertex.h"

namespace {

using animtest::near;
using rigtest::RigScene;

constexpr float kTol = 1e-3f;

class ScaledFrameSkinRigTest : public ::testing::TestWithParam<testrigs::Rig> {
protected:
    void SetUp() override {
        scene = std::make_unique<RigScene>(GetParam(), 8);
        for (float w : {1.0f, 0.4f}) {
            auto* v = new BagVertex();
            v->set(0.3f, -0.2f + w, 0.5f);
            v->normal.set(0, 0, 1);
            v->addEffect(new BagVertexFlex2Effect(w, rigtest::kRigProp));
            scene->hand()->vertices.append(v);
        }
        scene->hand()->rebuildEffectVertices();
    }
    std::unique_ptr<RigScene> scene;
};

// From the hand's rest frame into the prop's rest frame, with the prop to its pose, and back
// into the hand's posed frame, each frame inverted in full.
BtCoordSystem Carry(const BagBody& hand, const BagBody& prop) {
    BtCoordSystem intoProp, intoHand, c;
    intoProp.setInverse(prop.restGlobal);
    intoHand.setInverse(hand.poseGlobal);
    c.setProduct(hand.restGlobal, intoProp);
    c.setProduct(c, prop.poseGlobal);
    c.setProduct(c, intoHand);
    return c;
}

TEST_P(ScaledFrameSkinRigTest, VerticesFollowTheOtherBodyWithTheirNormals) {
    BagBody* hand = scene->hand();
    for (int f = scene->firstFrame(); f <= scene->lastFrame(); f += 3) {
        scene->root()->applyFrame(scene->root()->motionFrame(f));
        const BtCoordSystem carry = Carry(*hand, *scene->prop());
        for (int i = 0; i < hand->effectVertices.count; ++i) {
            const BagBody_EffectVertex& rec = hand->effectVertices.data[i];
            const BagVertex& v = *rec.vertex;
            const float w = static_cast<const BagVertexFlex2Effect*>(v.effects.data[0])->weight;
            const BtPoint rest(rec.restPosition[0], rec.restPosition[1], rec.restPosition[2]);
            const std::string what = "frame " + std::to_string(f) + " weight " + std::to_string(w);
            BtPoint p;
            BtTransformPoint(&p, rest, carry);
            EXPECT_TRUE(near(v, rest + (p - rest) * w, kTol)) << what;
            // The carried surface's normal: the rest surface's directions x and y carried and
            // crossed (the rest normal is z = x × y), at the rest normal's length 1.
            BtPoint a, b, o;
            BtTransformPoint(&o, rest, carry);
            BtTransformPoint(&a, rest + BtPoint(1, 0, 0), carry);
            BtTransformPoint(&b, rest + BtPoint(0, 1, 0), carry);
            BtPoint n(a - o, b - o);
            n *= 1.0f / n.length();
            const BtPoint z(0, 0, 1);
            EXPECT_TRUE(near(v.normal, z + (n - z) * w, kTol)) << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RigTable, ScaledFrameSkinRigTest, ::testing::ValuesIn(testrigs::allRigs()),
                         testrigs::RigName());

}  // namespace
