// A request holding NaN cannot be met: the accuracy check says so instead of passing.
#include <gtest/gtest.h>

#include <limits>

#include "mapping/body_map_view.h"
#include "mapping/pose_solver.h"
#include "mapping/tests/pose_test_util.h"
#include "toolkit/message_list.h"

namespace solver_nan_request {

using namespace posetest;

// Each case chooses which part of the request is spoiled with NaN: the rotation, the translation,
// or both.
struct Case {
    const char* name;
    bool nanRotation;
    bool nanTranslation;
};

TEST(SolverNanRequest, AccuracyCheckFailsOnNan) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{"rotation", true, false}, {"translation", false, true}, {"both", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaAnimMapping mapping{BaMapping()};
        BaUnlockedBodyMap* map = AddMap(mapping, 1, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
        BaFrame frame = ZeroFrame(6);
        BtMatrix3x3 r = Rot(2, 0.2f);
        // A single NaN entry in the rotation is enough for the request to be unmeetable.
        if (c.nanRotation) r.m[0][1] = nan;
        BtPoint t(1, 2, 3);
        if (c.nanTranslation) t.y = nan;
        // Messages are cleared before each case so that an earlier case's error cannot satisfy
        // this case's error check.
        BtGlobalMessages.clear();
        BaSolveOptions options{true, true, 0.1f};
        // The solve must return false and also leave a global error for every case.
        EXPECT_FALSE(BaSolveBodyTransforms(0.1f, r, t, frame, BaReadOnlyBodyMapWrapper(map, &mapping.held), nullptr,
                                           options));
        EXPECT_TRUE(BtHasGlobalError());
        // Clearing afterwards keeps this case's error out of later cases and later tests.
        BtGlobalMessages.clear();
    }
}

}  // namespace solver_nan_request
