// The frame index and frame numbers of an animated model.
#include <gtest/gtest.h>

#include "animmodel/anim.h"
#include "animmodel/range_finder.h"
#include "animmodel/tests/anim_support.h"

using namespace animtest;

namespace {

struct FramesFixture : ::testing::Test {
    std::unique_ptr<BaMotion> motion = makeMotion({3, 5, 9});
    BagAnim anim;
    void SetUp() override { anim.setMotion(motion.get()); }
};

}  // namespace

TEST_F(FramesFixture, IndexOfFramesThreeFiveNine) {
    ASSERT_TRUE(anim.frameIndexDense());
    const int expected[9] = {-1, -1, 0, 0, 1, 1, 1, 1, 2};
    ASSERT_EQ(anim.frameIndex.count, 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(anim.frameIndex.data[i], expected[i]) << i;
    EXPECT_EQ(anim.firstFrame(), 3);
    EXPECT_EQ(anim.lastFrame(), 9);
    struct Case {
        int frame, next, previous;
    };
    const Case cases[] = {{0, 3, -1}, {3, 5, -1}, {5, 9, 3}, {9, -1, 5}, {12, -1, 9}, {-4, 3, -1}, {4, 5, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(anim.nextFrameWithData(c.frame), c.next) << c.frame;
        EXPECT_EQ(anim.previousFrameWithData(c.frame), c.previous) << c.frame;
    }
    EXPECT_EQ(anim.motionFrame(4), nullptr);
    EXPECT_EQ(anim.motionFrame(5), motion->frames.data[1]);
    EXPECT_EQ(anim.motionFrame(0), nullptr);
    EXPECT_EQ(anim.motionFrame(10), nullptr);
    EXPECT_TRUE(anim.hasMotionFrame(9));
}

TEST_F(FramesFixture, HoldModeFallsBackToTheEarlierFrame) {
    anim.holdMode = 1;
    anim.setFrame(7);
    EXPECT_EQ(anim.currentMotionFrame(false), motion->frames.data[1]);
    EXPECT_EQ(anim.currentMotionFrame(true), nullptr);
    anim.setFrame(1);
    EXPECT_EQ(anim.currentMotionFrame(false), nullptr);
    EXPECT_EQ(anim.currentMotionFrame(true), nullptr);
    anim.setFrame(20);
    EXPECT_EQ(anim.currentMotionFrame(false), motion->frames.data[2]);
    anim.holdMode = 0;
    for (int f = 0; f <= 12; ++f) {
        anim.setFrame(f);
        const bool found = f == 3 || f == 5 || f == 9;
        EXPECT_EQ(anim.currentMotionFrame(false) != nullptr, found) << f;
    }
}

TEST(AnimFrames, NoMotionOrNoFramesAnswersNothing) {
    BagAnim anim;
    EXPECT_EQ(anim.firstFrame(), -1);
    EXPECT_EQ(anim.nextFrameWithData(0), -1);
    EXPECT_EQ(anim.previousFrameWithData(5), -1);
    BaMotion empty;
    anim.setMotion(&empty);
    EXPECT_EQ(anim.firstFrame(), -1);
    EXPECT_EQ(anim.lastFrame(), -1);
    EXPECT_EQ(anim.frameIndex.count, 0);
    EXPECT_FALSE(anim.hasFrameData());
}

TEST(AnimFrames, ConstructedAnimationFindsNoFrameUntilSetMotion) {
    auto model = makeModel();
    auto mapping = makeMapping();
    auto motion = makeMotion(10);
    BagAnim anim(model.get(), mapping.get(), motion.get(), nullptr);
    anim.setFrame(3);
    EXPECT_TRUE(anim.hasMotion());
    EXPECT_EQ(anim.motionFrame(3), nullptr);
    EXPECT_EQ(anim.currentMotionFrame(false), nullptr);
    // Also once the motion has gained a frame: still as for an empty index, and so is a copy.
    motion->appendFrame(BaFrame(12, motion->numSysVars));
    const BagAnim copy(anim);
    for (const BagAnim* a : {static_cast<const BagAnim*>(&anim), &copy}) {
        EXPECT_EQ(a->firstFrame(), -1);
        EXPECT_EQ(a->lastFrame(), -1);
        EXPECT_EQ(a->nextFrameWithData(0), -1);
        EXPECT_EQ(a->previousFrameWithData(20), -1);
        EXPECT_EQ(a->motionFrame(5), nullptr);
        EXPECT_EQ(a->motionFrame(12), nullptr);
    }
    anim.setMotion(motion.get());
    EXPECT_EQ(anim.currentMotionFrame(false), motion->frames.data[2]);
    EXPECT_EQ(anim.lastFrame(), 12);
}

TEST(AnimFrames, FarApartFramesCostNoLargeTable) {
    auto motion = makeMotion({1, 10000000});
    BagAnim anim;
    anim.setMotion(motion.get());
    EXPECT_FALSE(anim.frameIndexDense());
    EXPECT_EQ(anim.frameIndex.count, 0);
    EXPECT_EQ(anim.firstFrame(), 1);
    EXPECT_EQ(anim.lastFrame(), 10000000);
    EXPECT_EQ(anim.nextFrameWithData(1), 10000000);
    EXPECT_EQ(anim.previousFrameWithData(10000000), 1);
    EXPECT_EQ(anim.previousFrameWithData(20000000), 10000000);
    EXPECT_EQ(anim.motionFrame(10000000), motion->frames.data[1]);
    EXPECT_EQ(anim.motionFrame(5000000), nullptr);
    anim.holdMode = 1;
    anim.setFrame(5000000);
    EXPECT_EQ(anim.currentMotionFrame(false), motion->frames.data[0]);
}

TEST(AnimFrames, FramesOutsideTheNumberRangeAreLeftOut) {
    auto motion = makeMotion({-5, 0, 2, 4, 10000001});
    BagAnim anim;
    anim.setMotion(motion.get());
    EXPECT_EQ(anim.firstFrame(), 2);
    EXPECT_EQ(anim.lastFrame(), 4);
    EXPECT_EQ(anim.nextFrameWithData(4), -1);
    EXPECT_EQ(anim.motionFrame(0), nullptr);
    EXPECT_EQ(anim.previousFrameWithData(3), 2);
    EXPECT_EQ(anim.previousFrameWithData(2), -1);
}

TEST(AnimFrames, AStaleIndexNeverReadsPastTheFrames) {
    for (bool dense : {true, false}) {
        auto motion = dense ? makeMotion(10) : makeMotion({1, 5, 9000000});
        BagAnim anim;
        anim.setMotion(motion.get());
        // Frames deleted behind the animation's back.
        for (int i = motion->frames.count - 1; i >= 1; --i) delete motion->frames.data[i];
        motion->frames.setCount(1);
        for (int f = -1; f <= 12; ++f) {
            const BaFrame* frame = anim.motionFrame(f);
            EXPECT_TRUE(frame == nullptr || frame == motion->frames.data[0]);
            anim.nextFrameWithData(f);
            anim.previousFrameWithData(f);
        }
        anim.holdMode = 1;
        anim.setFrame(9000000);
        const BaFrame* held = anim.currentMotionFrame(false);
        EXPECT_TRUE(held == nullptr || held == motion->frames.data[0]);
        anim.rebuildFrameIndex();
        EXPECT_EQ(anim.lastFrame(), 1);
    }
}

namespace {

// Fills the frame index itself, by the plain algorithm: a table for every motion, however
// sparse; or, when told to, leaves it to the base.
class OwnIndexAnim : public BagAnim {
public:
    void rebuildFrameIndex() override {
        if (useBase) return BagAnim::rebuildFrameIndex();
        frameIndex.setCount(0);
        const BaMotion* m = motion();
        if (!m || m->frames.count == 0) return;
        const int n = m->frames.data[m->frames.count - 1]->frameId;
        frameIndex.setCount(n, -1);
        for (int i = 0; i < m->frames.count; ++i) frameIndex.data[m->frames.data[i]->frameId - 1] = i;
        for (int f = 1; f < n; ++f)
            if (frameIndex.data[f] < 0) frameIndex.data[f] = frameIndex.data[f - 1];
    }
    bool useBase = false;
};

// Every frame query of `anim` and of the default range finder, against those of a plain
// animation of the same motion.
void expectQueriesLike(BagAnim& anim, BagAnim& plain, const char* what) {
    SCOPED_TRACE(what);
    BagDefaultRangeFinder finder;
    EXPECT_EQ(anim.firstFrame(), plain.firstFrame());
    EXPECT_EQ(anim.lastFrame(), plain.lastFrame());
    EXPECT_EQ(finder.findLastFrame(&anim), finder.findLastFrame(&plain));
    anim.holdMode = plain.holdMode = 1;
    for (int f : {-1, 0, 1, 2, 3, 4, 5, 8, 9, 10, 12, 50000, 99999, 100000, 100001}) {
        EXPECT_EQ(anim.motionFrame(f), plain.motionFrame(f)) << f;
        EXPECT_EQ(anim.nextFrameWithData(f), plain.nextFrameWithData(f)) << f;
        EXPECT_EQ(anim.previousFrameWithData(f), plain.previousFrameWithData(f)) << f;
        anim.setFrame(f);
        plain.setFrame(f);
        EXPECT_EQ(anim.currentMotionFrame(false), plain.currentMotionFrame(false)) << f;
    }
}

}  // namespace

// An override of rebuildFrameIndex that fills frameIndex is what the queries read: for a
// motion the base indexes and for one it would search instead.
TEST(AnimFrames, QueriesFollowTheIndexAnOverrideLeaves) {
    auto sparse = makeMotion({1, 100000});
    auto dense = makeMotion({3, 5, 9});
    BaMotion empty;
    for (BaMotion* m : {dense.get(), sparse.get()}) {
        OwnIndexAnim anim;
        BagAnim plain;
        anim.setMotion(m);
        plain.setMotion(m);
        ASSERT_EQ(anim.frameIndex.count, m->frames.data[m->frames.count - 1]->frameId);
        EXPECT_TRUE(anim.frameIndexDense());
        expectQueriesLike(anim, plain, m == dense.get() ? "frames 3 5 9" : "frames 1 100000");
    }
    // The base's search of a sparse motion does not outlive the motion it was made for.
    OwnIndexAnim anim;
    BagAnim plain;
    anim.useBase = true;
    anim.setMotion(sparse.get());
    EXPECT_FALSE(anim.frameIndexDense());
    EXPECT_EQ(anim.lastFrame(), 100000);
    anim.useBase = false;
    anim.setMotion(&empty);
    plain.setMotion(&empty);
    EXPECT_EQ(anim.frameIndexSize(), 0);
    expectQueriesLike(anim, plain, "an empty motion after a searched one");
    anim.setMotion(dense.get());
    plain.setMotion(dense.get());
    expectQueriesLike(anim, plain, "a dense motion after a searched one");
}

TEST(AnimFrames, SetFramePassesTheFrameToChildren) {
    BagAnim parent;
    BagAnim child;
    ASSERT_TRUE(parent.appendChild(&child));
    struct Case {
        int offset, parentFrame, childFrame;
    };
    // Far offsets do not wrap round: beyond the int range the frame stays at its largest.
    for (const Case& c : {Case{4, 10, 6}, Case{12, 10, -1}, Case{4, 0, -1}, Case{-3, 2, 5},
                          Case{INT32_MIN, 10, INT32_MAX}, Case{-2147483000, 1000, INT32_MAX},
                          Case{INT32_MAX, 10, -1}}) {
        child.setFrameOffset(c.offset);
        parent.setFrame(c.parentFrame);
        EXPECT_EQ(child.frameNumber(), c.childFrame) << c.offset << " " << c.parentFrame;
    }
    parent.removeChild(&child);
}

namespace {

// Counts the calls of its setFrame; hands them on to BagAnim::setFrame unless told not to, and
// may set another animation's frame from within.
class FrameLog : public BagAnim {
public:
    void setFrame(int frame) override {
        ++calls;
        if (alsoSet) alsoSet->setFrame(frame);
        if (handOn) BagAnim::setFrame(frame);
    }
    int calls = 0;
    bool handOn = true;
    BagAnim* alsoSet = nullptr;
};

}  // namespace

TEST(AnimFrames, EveryDescendantsOwnSetFrameRunsOnce) {
    FrameLog parent, child, grandchild, second;
    child.frameOffset = 2;
    grandchild.frameOffset = 3;
    ASSERT_TRUE(parent.appendChild(&child));
    ASSERT_TRUE(child.appendChild(&grandchild));
    ASSERT_TRUE(parent.appendChild(&second));
    EXPECT_EQ(child.calls, 1) << "adding a child sets its frame through its own setFrame";
    for (FrameLog* a : {&parent, &child, &grandchild, &second}) a->calls = 0;

    parent.setFrame(10);
    for (FrameLog* a : {&parent, &child, &grandchild, &second}) EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(child.frameNumber(), 8);
    EXPECT_EQ(grandchild.frameNumber(), 5);
    EXPECT_EQ(second.frameNumber(), 10);

    // Syncing one child, or moving its offset, runs the child's and its descendants' own.
    child.setFrameOffset(4);
    EXPECT_EQ(child.calls, 2);
    EXPECT_EQ(grandchild.calls, 2);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(grandchild.frameNumber(), 3);

    // An override that does not hand on keeps its frame, and its children stay where they are.
    child.handOn = false;
    parent.setFrame(20);
    EXPECT_EQ(child.calls, 3);
    EXPECT_EQ(child.frameNumber(), 6);
    EXPECT_EQ(grandchild.calls, 2);
    EXPECT_EQ(grandchild.frameNumber(), 3);
    EXPECT_EQ(second.frameNumber(), 20);
    child.handOn = true;

    // An override that sets another tree's frame from within: that tree is walked too.
    FrameLog other, otherChild;
    ASSERT_TRUE(other.appendChild(&otherChild));
    otherChild.calls = 0;
    child.alsoSet = &other;
    parent.setFrame(30);
    EXPECT_EQ(other.calls, 1);
    EXPECT_EQ(otherChild.calls, 1);
    EXPECT_EQ(otherChild.frameNumber(), 26);
    EXPECT_EQ(child.calls, 4);
    EXPECT_EQ(grandchild.calls, 3);
    EXPECT_EQ(grandchild.frameNumber(), 23);
    child.alsoSet = nullptr;
    other.removeChild(&otherChild);
    child.removeChild(&grandchild);
    parent.removeChild(&second);
    parent.removeChild(&child);
}

TEST(AnimFrames, SetFrameOverridesDownAHundredThousandDeepChain) {
    // Linked directly (adding a child checks its ancestors): the walk must neither recurse
    // nor run any override twice.
    constexpr int n = 100000;
    std::vector<std::unique_ptr<FrameLog>> anims;
    for (int k = 0; k < n; ++k) {
        anims.push_back(std::make_unique<FrameLog>());
        anims.back()->frameOffset = k == 0 ? 0 : 1;
    }
    for (int k = 1; k < n; ++k) {
        anims[k - 1]->children.push_back(anims[k].get());
        anims[k]->parent = anims[k - 1].get();
    }
    anims.front()->setFrame(n + 5);
    int wrong = 0;
    for (const auto& a : anims) wrong += a->calls != 1;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(anims.back()->frameNumber(), 6);
    // Unlinked last first, so that no animation is destroyed under a living child.
    for (int k = n - 1; k > 0; --k) {
        anims[k - 1]->children.clear();
        anims[k]->parent = nullptr;
    }
    while (!anims.empty()) anims.pop_back();
}

TEST(AnimFrames, FrameArithmeticAlongTheTree) {
    BagAnim root;
    BagAnim child;
    BagAnim grandchild;
    ASSERT_TRUE(root.appendChild(&child));
    ASSERT_TRUE(child.appendChild(&grandchild));
    child.setFrameOffset(3);
    grandchild.setFrameOffset(2);
    EXPECT_EQ(BagAnim::frameInAncestor(&root, &grandchild, 5), 10);
    EXPECT_EQ(BagAnim::frameInDescendant(&root, &grandchild, 5), 0);
    EXPECT_EQ(BagAnim::convertFrame(&root, &grandchild, 5, &child), 7);
    EXPECT_TRUE(grandchild.hasAncestor(&root));
    EXPECT_FALSE(grandchild.hasAncestor(&grandchild));
    EXPECT_FALSE(root.hasAncestor(&child));
    // An ancestor that is not on the way up: the walk ends at the root.
    BagAnim stranger;
    EXPECT_EQ(BagAnim::frameInAncestor(&stranger, &grandchild, 5), 10);
}

TEST(AnimFrames, SetMotionFreesAMotionTheAnimationOwns) {
    BagAnim anim;
    anim.setOwnedMotion(makeMotion(4));
    EXPECT_EQ(anim.lastFrame(), 4);
    auto other = makeMotion(6);
    anim.setMotion(other.get());
    EXPECT_EQ(anim.ownedMotion, nullptr);
    EXPECT_EQ(anim.lastFrame(), 6);
}
