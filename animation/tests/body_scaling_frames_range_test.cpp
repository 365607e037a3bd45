// The precomputed frames of a reshaping are a public record that a caller may fill by hand:
// a body id outside them, or tables of unequal length, leave the point or vertex as it is
// instead of reading past a table.
#include <gtest/gtest.h>

#include "animation/apply_body_scalings.h"
#include "modeldata/model_data.h"

namespace scaling_frames_range {

BtCoordSystem Doubling() {
    BtCoordSystem f = BtCoordSystem::identity;
    f.m[0][0] = 2.0f;
    return f;
}

// Two bodies (0 and 1) in every table, body 1 doubling x.
BaBodyScalingFrames TwoBodies() {
    BaBodyScalingFrames f;
    f.oldGlobal.assign(2, BtCoordSystem::identity);
    f.newGlobal.assign(2, BtCoordSystem::identity);
    f.scaleMatrix = {BtCoordSystem::identity, Doubling()};
    f.oldGlobalInverse.assign(2, BtCoordSystem::identity);
    f.newGlobalInverse.assign(2, BtCoordSystem::identity);
    f.hasBody.assign(2, 1);
    return f;
}

TEST(ScalingFramesRange, IdsOutsideTheFramesLeaveThePoint) {
    const BaBodyScalingFrames frames = TwoBodies();
    struct Case {
        int bodyId;
        float x;  // x of (3, 4, 5) afterwards
    };
    for (const Case& c : {Case{1, 6.0f}, Case{0, 3.0f}, Case{2, 3.0f}, Case{-1, 3.0f}, Case{100000, 3.0f}}) {
        SCOPED_TRACE(c.bodyId);
        BtPoint p(3, 4, 5);
        BaScalePointInBody(p, frames, c.bodyId);
        EXPECT_FLOAT_EQ(p.x, c.x);
        EXPECT_FLOAT_EQ(p.y, 4.0f);
        BaVertex v(3, 4, 5);
        BaScaleVertex(v, frames, c.bodyId, 0);
        EXPECT_FLOAT_EQ(v.x, c.x);
        EXPECT_FLOAT_EQ(v.z, 5.0f);
    }
}

TEST(ScalingFramesRange, ShortTablesFilledByHand) {
    // hasBody claims a body that the inverse tables do not reach: the vertex of it and a
    // weight towards it are left alone.
    BaBodyScalingFrames frames = TwoBodies();
    frames.hasBody.assign(100000, 1);
    frames.oldGlobalInverse.resize(1);
    BaVertex weighted(3, 4, 5);
    weighted.addEffect(new BaVertexFlex2Effect(1.0f, 50000));
    BaScaleVertex(weighted, frames, 0, -1);
    EXPECT_FLOAT_EQ(weighted.x, 3.0f);
    BaVertex own(3, 4, 5);
    BaScaleVertex(own, frames, 1, 0);
    EXPECT_FLOAT_EQ(own.x, 3.0f);
}

}  // namespace scaling_frames_range
