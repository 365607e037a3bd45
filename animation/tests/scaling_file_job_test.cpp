// A pipeline job with scaling files: a set written beside the model through a linked folder,
// an INCLUDE of a second file, loaded back with an unrelated error already on the list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "animation/scaling_file.h"
#include "mapping/tests/mapping_test_util.h"
#include "toolkit/message_list.h"

namespace scalingfilejob {

TEST(ScalingFileJob, SavedThroughALinkAndLoadedWithAnEarlierErrorPending) {
    maptest::ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("link").c_str()), 0);
    BaBodyScalingSet legs;
    BaBodyScaling s;
    s.bodyId = 1;
    s.scaling = BtPoint(1.5f, 1, 1);
    s.otoCorrection = BtPoint(0, -2, 0);
    ASSERT_TRUE(legs.add(s));
    BtGlobalMessages.clear();
    ASSERT_TRUE(legs.save(dir.file("link/legs.scl").c_str()));
    BaBodyScalingSet whole;
    s.bodyId = 2;
    s.scaling = BtPoint(2, 2, 2);
    ASSERT_TRUE(whole.add(s));
    whole.addInclude(BtStr(dir.file("link/legs.scl").c_str()), 10);
    ASSERT_TRUE(whole.save(dir.file("real/whole.scl").c_str()));

    // An error of an earlier, unrelated operation stands on the list.
    BtGlobalMessages.clear();
    BtError("An earlier failure.");
    BaBodyScalingSet loaded;
    EXPECT_TRUE(loaded.load(dir.file("link/whole.scl").c_str(), true));
    ASSERT_TRUE(loaded.hasScaling(2));
    ASSERT_TRUE(loaded.hasScaling(11));
    EXPECT_EQ(loaded.scaling(11)->scaling, BtPoint(1.5f, 1, 1));
    EXPECT_EQ(loaded.scaling(11)->otoCorrection, BtPoint(0, -2, 0));
    EXPECT_TRUE(loaded.includes.empty());
    EXPECT_EQ(maptest::TakeMessages(), std::vector<std::string>{"An earlier failure."});
    BtGlobalMessages.clear();
}

}  // namespace scalingfilejob
