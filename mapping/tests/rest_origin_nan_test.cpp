// Rest poses are matched only when the origins are known to agree: a NaN origin or scale
// is a mismatch, not a pass.
#include <gtest/gtest.h>

#include <limits>

#include "mapping/motion.h"
#include "mapping/motion_transfer.h"
#include "mapping/tests/pose_test_util.h"
#include "toolkit/message_list.h"

namespace rest_origin_nan {

using namespace posetest;

TEST(RestOriginNan, NanOriginOrScaleIsAMismatch) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float scale;
        float targetHipsY;
    } cases[] = {{"NaN target origin", 1.0f, nan}, {"NaN scale", nan, 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree source, target;
        target.hips->setBaseCoordSystem(Translation(0, c.targetHipsY, 0));
        BaAnimMapping mapping{BaMapping()};
        AddMap(mapping, 1, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
        BaMotion motion(6, 0);
        motion.appendFrame(ZeroFrame(6));
        BaMotion out;
        BtGlobalMessages.clear();
        BaTransferMotion(c.scale, out, source.model, mapping, motion, target.model, mapping, true, false,
                         BaSolveOptions{false, true, 0.1f}, 0.1f, false);
        EXPECT_TRUE(BtHasGlobalError());
        EXPECT_TRUE(out.isEmpty());
        BtGlobalMessages.clear();
    }
}

}  // namespace rest_origin_nan
