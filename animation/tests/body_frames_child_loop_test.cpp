// The global frames of a model's bodies are gathered along the child lists; a loop made by
// hand in those lists is walked once round, so reshaping by body scalings ends.
#include <gtest/gtest.h>

#include <vector>

#include "animation/apply_body_scalings.h"
#include "animation/body_scaling.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"

namespace body_frames_child_loop {

BtCoordSystem At(float x, float y, float z) {
    BtCoordSystem f = BtCoordSystem::identity;
    f.setOrigin(BtPoint(x, y, z));
    return f;
}

// root 0 -- 1 at (1, 2, 3) -- 2 at (4, 0, 0); then the loop named by the case.
struct LoopedModel {
    BaModelData data;
    BaBody* upper;
    BaBody* lower;
    int loopTo;

    explicit LoopedModel(int to) : loopTo(to) {
        data.addRootBody();
        upper = data.addBody(1, 0, "upper", At(1, 2, 3));
        lower = data.addBody(2, 1, "lower", At(4, 0, 0));
        lower->addChild(data.bodies.data[loopTo]);
    }
    // The hand-made link goes again, so the model comes apart as it was built.
    ~LoopedModel() { lower->removeChild(data.bodies.data[loopTo]); }
};

TEST(BodyFramesChildLoop, GatheringAndReshapingEnd) {
    for (int loopTo : {0, 1, 2}) {
        SCOPED_TRACE(loopTo);
        BtGlobalMessages.clear();
        LoopedModel m(loopTo);

        std::vector<BtCoordSystem> table(3, BtCoordSystem::identity);
        BaCollectBodyGlobalCoordSystems(table, *m.data.bodies.data[0]);
        EXPECT_FLOAT_EQ(table[1].m[3][0], 1.0f);
        EXPECT_FLOAT_EQ(table[2].m[3][0], 5.0f);
        EXPECT_FLOAT_EQ(table[2].m[3][1], 2.0f);

        BaBodyScalingSet scalings;
        BaBodyScaling s;
        s.bodyId = 2;
        s.scaling = BtPoint(2, 1, 1);
        s.otoCorrection = BtPoint(6, 0, 0);
        ASSERT_TRUE(scalings.add(s));
        BaApplyBodyScalings(m.data, scalings);
        EXPECT_FLOAT_EQ(m.lower->baseFrame().m[3][0], 6.0f);
        EXPECT_FLOAT_EQ(m.upper->baseFrame().m[3][0], 1.0f);
    }
}

}  // namespace body_frames_child_loop
