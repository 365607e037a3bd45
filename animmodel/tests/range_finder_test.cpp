// Frame range finders over one animation and over a tree of animations.
#include "animmodel/range_finder.h"

#include <gtest/gtest.h>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"

using namespace animtest;

namespace {

struct OneAnimation : ::testing::Test {
    std::unique_ptr<BaMotion> motion = makeMotion({3, 5, 9});
    BagAnim anim;
    BagDefaultRangeFinder finder;
    void SetUp() override { anim.setMotion(motion.get()); }
};

}  // namespace

TEST_F(OneAnimation, NearestFrame) {
    struct Case {
        int frame, direction, expected;
    };
    // A direction other than 0 or 1 decides a tie like 0.
    const Case cases[] = {{4, 0, 5}, {4, 1, 3},  {7, 0, 9}, {7, 1, 5}, {6, 0, 5},
                          {2, 0, 3}, {12, 0, 9}, {4, 2, 5}, {6, 2, 5}, {5, 1, 5}};
    for (const Case& c : cases) EXPECT_EQ(finder.nearestFrame(&anim, c.frame, c.direction), c.expected) << c.frame;
}

TEST_F(OneAnimation, SteppingOverFrames) {
    struct Case {
        int frame, count, expected;
    };
    const Case cases[] = {{3, 2, 9}, {9, 1, -1}, {9, 2, 3}, {-1, 5, -1}, {4, 0, 4}, {3, 1, 5}};
    for (const Case& c : cases) EXPECT_EQ(finder.stepFrames(&anim, c.frame, c.count), c.expected) << c.frame;
    EXPECT_EQ(finder.stepFramesInTree(&anim, 4, 0), -1);
    EXPECT_EQ(finder.stepFramesInTree(&anim, 3, 0), 3);
    EXPECT_EQ(finder.stepFramesInTree(&anim, 3, 2), 9);
    // A huge count goes round the cycle -1, 3, 5, 9 without walking it step by step: from 4
    // three steps reach -1, and the rest is a whole number of rounds, or three more steps.
    EXPECT_EQ(finder.stepFrames(&anim, 3, 2147483647), -1);
    EXPECT_EQ(finder.stepFrames(&anim, 4, 2147483647), -1);
    EXPECT_EQ(finder.stepFrames(&anim, 4, 2147483646), 9);
    EXPECT_EQ(finder.stepFramesInTree(&anim, 4, 2147483646), 9);
    EXPECT_TRUE(finder.hasFrame(&anim, 5));
    EXPECT_FALSE(finder.hasFrame(&anim, 6));
    EXPECT_EQ(finder.firstFrame(&anim), 3);
    EXPECT_EQ(finder.lastFrame(&anim), 9);
}

TEST(RangeFinder, AnimationWithoutMotionHasNoFrames) {
    BagAnim anim;
    BagDefaultRangeFinder finder;
    EXPECT_EQ(finder.firstFrame(&anim), -1);
    EXPECT_EQ(finder.lastFrameInTree(&anim), -1);
    EXPECT_EQ(finder.nearestFrame(&anim, 4, 0), -1);
    EXPECT_FALSE(finder.hasFrame(&anim, 1));
    EXPECT_EQ(finder.countFramesInTree(&anim, 1, 100), 0);
}

namespace {

struct Tree : ::testing::Test {
    std::unique_ptr<BaMotion> parentMotion = makeMotion({1, 10});
    std::unique_ptr<BaMotion> childMotion = makeMotion({1, 2});
    BagAnim parent;
    BagAnim child;
    BagDefaultRangeFinder finder;
    void SetUp() override {
        parent.setMotion(parentMotion.get());
        child.setMotion(childMotion.get());
        child.frameOffset = 4;
        ASSERT_TRUE(parent.appendChild(&child));
    }
    void TearDown() override { parent.removeChild(&child); }
};

}  // namespace

TEST_F(Tree, SearchesOverTheTree) {
    EXPECT_EQ(finder.nextFrameInTree(&parent, 1), 5);
    EXPECT_EQ(finder.nextFrameInTree(&parent, 6), 10);
    EXPECT_EQ(finder.previousFrameInTree(&parent, 10), 6);
    EXPECT_EQ(finder.lastFrameInTree(&parent), 10);
    EXPECT_EQ(finder.countFramesInTree(&parent, 1, 10), 4);
    EXPECT_EQ(finder.countFramesInTree(&parent, 7, 3), 0);
    EXPECT_EQ(finder.firstFrameInTree(&parent), 1);
    EXPECT_TRUE(finder.hasFrameInTree(&parent, 6));
    EXPECT_FALSE(finder.hasFrame(&parent, 6));
    EXPECT_EQ(finder.nearestFrameInTree(&parent, 8, 0), 10);
    EXPECT_EQ(finder.nearestFrameInTree(&parent, 7, 0), 6);
    EXPECT_EQ(finder.stepFramesInTree(&parent, 1, 2), 6);
}

TEST_F(Tree, ChildFramesBelowOneCountOnlyForTheRanges) {
    auto early = makeMotion({1, 2, 3, 4, 5});
    child.setMotion(early.get());
    child.frameOffset = -5;
    EXPECT_EQ(finder.nextFrameInTree(&parent, 0), 1);
    EXPECT_EQ(finder.previousFrameInTree(&parent, 10), 1);
    EXPECT_EQ(finder.countFramesInTree(&parent, 1, 10), 2);
    std::map<BagAnim*, std::pair<int, int>> ranges;
    finder.frameRangesInTree(ranges, &parent);
    EXPECT_EQ(ranges[&child], std::make_pair(1, 5));
    EXPECT_EQ(ranges[&parent], std::make_pair(-4, 10));
}

TEST_F(Tree, RangesWithAChildWithoutFrames) {
    child.setMotion(nullptr);
    std::map<BagAnim*, std::pair<int, int>> ranges;
    finder.frameRangesInTree(ranges, &parent);
    EXPECT_EQ(ranges[&child], std::make_pair(-1, -1));
    EXPECT_EQ(ranges[&parent], std::make_pair(1, 10));
    EXPECT_EQ(finder.lastFrameInTree(&parent), 10);
}

TEST_F(Tree, ADerivedFinderChangesEverySearch) {
    // Frames with data only where the frame number is even.
    struct EvenFinder : BagRangeFinder {
        bool hasFrames(BagAnim*) override { return true; }
        int previousFrame(BagAnim*, int f) override { return f > 2 ? (f - 1) / 2 * 2 : -1; }
        int nextFrame(BagAnim*, int f) override { return f < 20 ? (f < 0 ? 2 : f / 2 * 2 + 2) : -1; }
        int findLastFrame(BagAnim*) override { return 20; }
    } even;
    EXPECT_EQ(even.firstFrame(&parent), 2);
    EXPECT_EQ(even.nearestFrame(&parent, 7, 1), 6);
    EXPECT_EQ(even.stepFrames(&parent, 2, 3), 8);
    EXPECT_EQ(even.countFramesInTree(&parent, 1, 10), 5);
}
