// Motion searches at the ends of the int range: step counts whose negation overflows, free
// ids past the largest id, and a search direction that is neither forward nor back.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "mapping/motion.h"
#include "mapping/tests/motion_test_util.h"

namespace motion_search_extremes {

BaMotion WithIds(std::vector<int> ids) {
    BaMotion m;
    for (int id : ids) m.insertFrame(BaFrame(id, 1));
    return m;
}

TEST(MotionSearchExtremes, StepCountsOfEverySignEnd) {
    BaMotion m = WithIds({1, 2, 5, INT_MAX});
    struct Case {
        int id, steps, forward, back;
    };
    for (const Case& c : std::vector<Case>{
             {2, INT_MIN, -1, -1},      // as many steps back or forward as no motion holds
             {2, -1, 1, 5},             // a negative count steps the other way
             {5, INT_MIN + 1, -1, -1},
             {1, INT_MAX, -1, -1},
             {INT_MAX, 1, -1, 5},
             {INT_MIN, 1, 1, -1},
         }) {
        SCOPED_TRACE(testing::Message() << c.id << " by " << c.steps);
        EXPECT_EQ(m.stepFrameId(c.id, c.steps), c.forward);
        EXPECT_EQ(m.stepFrameIdBack(c.id, c.steps), c.back);
    }
}

TEST(MotionSearchExtremes, NoFreeIdPastTheLargestInt) {
    struct Case {
        std::vector<int> ids;
        int from, expect;
    };
    for (const Case& c : std::vector<Case>{
             {{1, INT_MAX}, INT_MAX, -1},               // frameId + 1 does not exist
             {{INT_MAX - 1, INT_MAX}, INT_MAX - 2, -1},  // every id after it is in use
             {{INT_MAX - 2, INT_MAX}, INT_MAX - 3, INT_MAX - 1},
             {{}, INT_MAX, -1},
             {{}, INT_MAX - 1, INT_MAX},
             {{INT_MIN, INT_MIN + 1}, INT_MIN, INT_MIN + 2},
         }) {
        BaMotion m = WithIds(c.ids);
        EXPECT_EQ(m.nextFreeFrameId(c.from), c.expect) << c.from;
    }
}

TEST(MotionSearchExtremes, DirectionNeitherForwardNorBackIsReportedAtATie) {
    BtGlobalMessages.clear();
    BaMotion m = WithIds({2, 4});
    EXPECT_EQ(m.nearestFrameId(3, 0), 4);
    EXPECT_EQ(m.nearestFrameId(3, 1), 2);
    EXPECT_TRUE(matest::messages().empty());
    for (int direction : {-1, 2, INT_MIN}) {
        EXPECT_EQ(m.nearestFrameId(3, direction), -1) << direction;
        EXPECT_EQ(matest::messages(), std::vector<std::string>{"Invalid search direction."});
        EXPECT_TRUE(BtHasGlobalError());
        BtGlobalMessages.clear();
        // Without a tie the direction plays no part and nothing is reported.
        EXPECT_EQ(m.nearestFrameId(5, direction), 4);
        EXPECT_EQ(m.nearestFrameId(2, direction), 2);
        EXPECT_TRUE(matest::messages().empty());
    }
}

}  // namespace motion_search_extremes
