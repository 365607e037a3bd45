// Frame range finders over one animation and over a tree of animations.
#include "animmodel/range_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"
#include "toolkit/message_list.h"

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
    // Only a tie reads the direction: (6, 2) is no tie; (4, 2) and (7, -1) are.
    const Case cases[] = {{4, 0, 5},  {4, 1, 3},  {7, 0, 9}, {7, 1, 5},  {6, 0, 5},  {2, 0, 3},
                          {12, 0, 9}, {4, 2, -1}, {6, 2, 5}, {5, 1, 5}, {7, -1, -1}, {5, 7, 5}};
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        EXPECT_EQ(finder.nearestFrame(&anim, c.frame, c.direction), c.expected) << c.frame;
        const bool refused = c.expected == -1;
        EXPECT_EQ(BtGlobalMessages.head() ? BtStr(BtGlobalMessages.head()->text()) : BtStr(),
                  refused ? BtStr("Invalid search direction.") : BtStr())
            << c.frame << ", " << c.direction;
        EXPECT_EQ(BtHasError(BtGlobalMessages), refused);
    }
    BtGlobalMessages.clear();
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
    EXPECT_EQ(finder.nearestFrameInTree(&parent, 3, 1), 1);
    BtGlobalMessages.clear();
    EXPECT_EQ(finder.nearestFrameInTree(&parent, 3, 2), -1) << "a tie between 1 and 5";
    ASSERT_TRUE(BtHasError(BtGlobalMessages));
    EXPECT_EQ(BtStr(BtGlobalMessages.head()->text()), BtStr("Invalid search direction."));
    BtGlobalMessages.clear();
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

namespace {

// lastFrameInTree as it was first written: each level asks every child's subtree for its
// first frame and then again for its last. The one-walk version must agree with it.
int referenceLastFrameInTree(BagRangeFinder& finder, BagAnim* anim) {
    if (finder.firstFrameInTree(anim) == -1) return -1;
    int result = finder.hasFrames(anim) ? finder.findLastFrame(anim) : 0;
    for (BagAnim* c : anim->children)
        if (finder.firstFrameInTree(c) != -1)
            result = std::max(result, referenceLastFrameInTree(finder, c) + c->frameOffset);
    return result;
}

// The other tree searches as they were first written, recursively.
int referencePreviousFrameInTree(BagRangeFinder& finder, BagAnim* anim, int frame) {
    int result = finder.previousFrame(anim, frame);
    for (BagAnim* c : anim->children) {
        int b = referencePreviousFrameInTree(finder, c, frame - c->frameOffset);
        if (b == -1) continue;
        b += c->frameOffset;
        if (b >= anim->firstFrameNumber && (result == -1 || b > result)) result = b;
    }
    return result;
}

int referenceNextFrameInTree(BagRangeFinder& finder, BagAnim* anim, int frame) {
    const int g = std::max(frame, anim->firstFrameNumber - 1);
    int result = finder.nextFrame(anim, g);
    for (BagAnim* c : anim->children) {
        const int d = referenceNextFrameInTree(finder, c, g - c->frameOffset);
        if (d == -1) continue;
        const int e = d + c->frameOffset;
        if (e >= anim->firstFrameNumber && (result == -1 || e < result)) result = e;
    }
    return result;
}

void referenceFrameRangesInTree(BagRangeFinder& finder, std::map<BagAnim*, std::pair<int, int>>& ranges,
                                BagAnim* anim) {
    int a = finder.nextFrame(anim, anim->firstFrameNumber - 1);
    int b = finder.findLastFrame(anim);
    for (BagAnim* c : anim->children) {
        referenceFrameRangesInTree(finder, ranges, c);
        const std::pair<int, int> r = ranges[c];
        if (r.first == -1) continue;
        const int o = c->frameOffset;
        if (!(a != -1 && r.second + o < b)) b = r.second + o;
        if (a == -1 || r.first + o < a) a = r.first + o;
    }
    ranges.emplace(anim, std::make_pair(a, b));
}

// Frames with data only at even numbers up to a last frame of each animation's own.
struct EvenFramesFinder : BagRangeFinder {
    static int lastOf(BagAnim* a) { return a->frameIndexSize() > 0 ? 2 * a->frameIndexSize() : -1; }
    bool hasFrames(BagAnim* a) override { return lastOf(a) != -1; }
    int previousFrame(BagAnim* a, int f) override { return f > 2 && lastOf(a) != -1 ? std::min((f - 1) / 2 * 2, lastOf(a)) : -1; }
    int nextFrame(BagAnim* a, int f) override {
        const int g = f < 0 ? 2 : f / 2 * 2 + 2;
        return g <= lastOf(a) ? g : -1;
    }
    int findLastFrame(BagAnim* a) override { return lastOf(a); }
};

// The motion's frames, but only the even ones, with the default last frame kept: the last
// frame may then be one that nextFrame never reaches, so a tree search cannot take it as the
// end of the frames with data.
struct EvenMotionFramesFinder : BagDefaultRangeFinder {
    int previousFrame(BagAnim* a, int f) override {
        int p = BagDefaultRangeFinder::previousFrame(a, f);
        while (p != -1 && p % 2 != 0) p = BagDefaultRangeFinder::previousFrame(a, p);
        return p;
    }
    int nextFrame(BagAnim* a, int f) override {
        int n = BagDefaultRangeFinder::nextFrame(a, f);
        while (n != -1 && n % 2 != 0) n = BagDefaultRangeFinder::nextFrame(a, n);
        return n;
    }
};

// Animations, their motions and the tree they form, torn down children first.
struct Forest {
    std::vector<std::unique_ptr<BaMotion>> motions;
    std::vector<std::unique_ptr<BagAnim>> anims;
    ~Forest() {
        while (!anims.empty()) anims.pop_back();
    }
    BagAnim* add(std::vector<int> frameIds) {
        anims.push_back(std::make_unique<BagAnim>());
        if (!frameIds.empty()) {
            std::sort(frameIds.begin(), frameIds.end());
            frameIds.erase(std::unique(frameIds.begin(), frameIds.end()), frameIds.end());
            auto motion = std::make_unique<BaMotion>();
            motion->numSysVars = 1;
            for (int id : frameIds) motion->adoptFrame(new BaFrame(id, 1));
            anims.back()->setMotion(motion.get());
            motions.push_back(std::move(motion));
        }
        return anims.back().get();
    }
};

void expectLastFramesLikeTheReference(BagAnim* root, const std::vector<std::unique_ptr<BagAnim>>& all) {
    BagDefaultRangeFinder byMotion;
    EvenFramesFinder even;
    EvenMotionFramesFinder evenOfMotion;
    for (BagRangeFinder* finder : std::initializer_list<BagRangeFinder*>{&byMotion, &even, &evenOfMotion}) {
        SCOPED_TRACE(finder == &even ? "even frames" : finder == &evenOfMotion ? "even motion frames" : "motion frames");
        EXPECT_EQ(finder->lastFrameInTree(root), referenceLastFrameInTree(*finder, root));
        for (int frame = -3; frame <= 30; frame += 3) {
            EXPECT_EQ(finder->nextFrameInTree(root, frame), referenceNextFrameInTree(*finder, root, frame)) << frame;
            EXPECT_EQ(finder->previousFrameInTree(root, frame), referencePreviousFrameInTree(*finder, root, frame))
                << frame;
        }
        // A range already in the map stays and is what its parent takes in.
        std::map<BagAnim*, std::pair<int, int>> ranges, expected;
        if (all.size() > 1) ranges[all[1].get()] = expected[all[1].get()] = {7, 9};
        finder->frameRangesInTree(ranges, root);
        referenceFrameRangesInTree(*finder, expected, root);
        EXPECT_EQ(ranges, expected);
        // Every subtree too, but a sample of them on big trees.
        const std::size_t step = std::max<std::size_t>(1, all.size() / 12);
        for (std::size_t i = 0; i < all.size(); i += step)
            EXPECT_EQ(finder->lastFrameInTree(all[i].get()), referenceLastFrameInTree(*finder, all[i].get())) << i;
    }
}

}  // namespace

// A child whose only frames, 2 and 3, lie at 0 and 1 in its parent's numbering: the parent's
// first frame number 1 is reached only through frame 3, which the even finder never finds.
// By the steps over its operations the tree has no frame, although the default last frame
// of the child would reach the parent's first frame number.
TEST(RangeFinder, LastFrameInTreeOfAFinderThatKeepsTheDefaultLastFrame) {
    Forest forest;
    BagAnim* parent = forest.add({});
    BagAnim* child = forest.add({2, 3});
    child->frameOffset = -2;
    ASSERT_TRUE(parent->appendChild(child));
    EvenMotionFramesFinder evenOfMotion;
    BagDefaultRangeFinder byMotion;
    struct Case {
        BagRangeFinder* finder;
        const char* what;
        int first, last;
    };
    for (const Case& c : {Case{&evenOfMotion, "even motion frames", -1, -1}, Case{&byMotion, "motion frames", 1, 1}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.finder->firstFrameInTree(parent), c.first);
        EXPECT_EQ(c.finder->lastFrameInTree(parent), c.last);
        EXPECT_EQ(c.finder->lastFrameInTree(parent), referenceLastFrameInTree(*c.finder, parent));
    }
}

// Random trees: frames below 1, offsets either way, first frame numbers other than 1,
// animations without motion, and two finders.
TEST(RangeFinder, LastFrameInTreeAsTheNestedSearchOnRandomTrees) {
    std::mt19937 random(50);
    auto in = [&](int lo, int hi) { return lo + int(random() % unsigned(hi - lo + 1)); };
    for (int tree = 0; tree < 300; ++tree) {
        SCOPED_TRACE(tree);
        Forest forest;
        const int n = in(1, 12);
        for (int i = 0; i < n; ++i) {
            std::vector<int> ids;
            if (in(0, 3) != 0)
                for (int k = in(1, 4); k > 0; --k) ids.push_back(in(-4, 12));
            BagAnim* a = forest.add(ids);
            a->frameOffset = in(-8, 8);
            // Not below 0: a frame numbered -1 would read as none.
            if (in(0, 4) == 0) a->firstFrameNumber = in(0, 4);
            if (i > 0) {
                ASSERT_TRUE(forest.anims[size_t(in(0, i - 1))]->appendChild(a));
            }
        }
        expectLastFramesLikeTheReference(forest.anims[0].get(), forest.anims);
    }
}

// A 2 000-animation chain and a root with 2 000 children, frames spread over both.
TEST(RangeFinder, LastFrameInTreeAsTheNestedSearchOnChainsAndWideTrees) {
    for (const bool chain : {true, false}) {
        SCOPED_TRACE(chain ? "chain" : "wide");
        Forest forest;
        const int n = 2000;
        for (int i = 0; i < n; ++i) {
            std::vector<int> ids;
            if (i % 3 != 1) ids = {1 + i % 7, 2 + i % 11};
            forest.add(ids)->frameOffset = i % 5 == 0 ? -3 : (i % 13) - 4;
        }
        // Chains grow from the bottom, so that no append walks a long line of ancestors.
        for (int i = n - 1; i > 0; --i)
            ASSERT_TRUE(forest.anims[size_t(chain ? i - 1 : 0)]->appendChild(forest.anims[size_t(i)].get()));
        expectLastFramesLikeTheReference(forest.anims[0].get(), forest.anims);
    }
}

// A chain far deeper than a recursion could go: each level adds its offset to the frames of
// the one animation with frames, at the bottom.
TEST(RangeFinder, LastFrameInTreeOfAVeryDeepChain) {
    Forest forest;
    const int n = 100000;
    for (int i = 0; i < n; ++i) forest.add(i == n - 1 ? std::vector<int>{1, 2} : std::vector<int>{})->frameOffset = 1;
    // Linked directly: appendChild walks the tree the child brings along, which would make
    // building so long a chain itself the slow part.
    for (int i = 1; i < n; ++i) {
        forest.anims[size_t(i - 1)]->children.push_back(forest.anims[size_t(i)].get());
        forest.anims[size_t(i)]->parent = forest.anims[size_t(i - 1)].get();
    }
    BagDefaultRangeFinder finder;
    EXPECT_EQ(finder.lastFrameInTree(forest.anims[0].get()), 2 + (n - 1));
    EXPECT_EQ(finder.lastFrameInTree(forest.anims[size_t(n - 2)].get()), 3);
    EXPECT_EQ(finder.firstFrameInTree(forest.anims[0].get()), n);
    EXPECT_EQ(finder.previousFrameInTree(forest.anims[0].get(), n + 5), n + 1);
    EXPECT_EQ(finder.countFramesInTree(forest.anims[0].get(), 1, n + 10), 2);
    std::map<BagAnim*, std::pair<int, int>> ranges;
    finder.frameRangesInTree(ranges, forest.anims[0].get());
    EXPECT_EQ(ranges[forest.anims[0].get()], std::make_pair(n, n + 1));
}
