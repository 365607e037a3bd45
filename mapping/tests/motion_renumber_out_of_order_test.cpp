// Renumbering by old id on a frame table that an earlier edit put out of id order: the
// frames between the range's two search bounds may then lie outside the range, and such a
// frame keeps its id instead of taking a new id from outside the list.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "mapping/motion.h"

namespace motion_renumber_order {

std::vector<int> Ids(const BaMotion& m) {
    std::vector<int> ids;
    for (int i = 0; i < m.numFrames(); ++i) ids.push_back(m.frame(i)->frameId);
    return ids;
}

BtArray<int> List(std::initializer_list<int> ids) {
    BtArray<int> list;
    for (int id : ids) list.append(id);
    return list;
}

TEST(MotionRenumberOutOfOrder, FramesOutsideTheRangeKeepTheirIds) {
    struct Case {
        const char* what;
        std::function<void(BaMotion&)> disorder;
        int firstId, lastId;
        std::vector<int> want;
    } cases[] = {
        {"new ids that break the order",
         [](BaMotion& m) { m.renumberFrames(1, 5, List({1, 50, 3, 4, 5}), true); }, 1, 5, {200, 50, 202, 203, 204}},
        {"an offset that breaks the order", [](BaMotion& m) { m.offsetFrameIds(4, 4, -10); }, 1, 5,
         {200, 201, 202, -6, 204}},
        {"a frame below the range", [](BaMotion& m) { m.renumberFrames(1, 5, List({1, 2, 3, -7, 5}), true); }, 1, 5,
         {200, 201, 202, -7, 204}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaMotion m(1, 5);
        c.disorder(m);
        m.renumberFrames(c.firstId, c.lastId, List({200, 201, 202, 203, 204}), false);
        EXPECT_EQ(Ids(m), c.want);
    }
}

}  // namespace motion_renumber_order
