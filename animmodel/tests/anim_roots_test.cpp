// Root bodies of animated models and the edits that move them over frames.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <vector>

#include "animmodel/tests/take_test_util.h"
#include "mapping/motion_group.h"
#include "toolkit/matrix.h"

using namespace taketest;

namespace {

// A pelvis (1) moving freely on variables 1..6 with a spine (2, turning on 7) and a hand
// (3) below it, and a static branch 5 - 6 whose map locks everything.
std::unique_ptr<BagModel> Character() {
    return MakeModel({{1, 0}, {2, 1}, {3, 2}, {5, 0}, {6, 5}});
}

std::unique_ptr<BaAnimMapping> CharacterMapping(MapSpec pelvis = FreeBody(1, 1)) {
    return MakeMapping({pelvis, {2, {{6, 7}}}, {5, {{1, 0}, {6, 0}}}});
}

// The pelvis walks: tx = id, ty = 2 id, everything else 0.
float Walk(int id, int var) {
    return var == 1 ? static_cast<float>(id) : var == 2 ? 2.0f * id : 0.0f;
}

std::unique_ptr<BaMotion> WalkMotion(const std::vector<int>& ids, float dx = 0.0f) {
    return MakeMotion(ids, 7, [dx](int id, int var) { return Walk(id, var) + (var == 1 ? dx : 0.0f); });
}

std::vector<int> BodyIds(const BtList<BagBody*>& list) {
    std::vector<int> ids;
    for (BtListIterator<BagBody*> it(list); it; ++it) ids.push_back((*it)->id());
    return ids;
}

BtCoordSystem Moved(float x, float y, float z) {
    BtCoordSystem t = BtCoordSystem::identity;
    t.setOrigin(BtPoint(x, y, z));
    return t;
}

// (tx, ty, tz) of a frame.
BtPoint PelvisAt(const BaMotion& m, int id) {
    const BaFrame* f = m.findFrame(id);
    return f ? BtPoint(f->valueAt(0), f->valueAt(1), f->valueAt(2)) : BtPoint(NAN, NAN, NAN);
}

void ExpectNear(const BtPoint& a, const BtPoint& b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
}

}  // namespace

TEST_F(TakeTest, PelvisIsTheOnlyMovableRoot) {
    Take take(Character(), CharacterMapping(), WalkMotion(Ids(1, 10)));
    BtList<BagBody*> roots;
    take->movableRoots(roots);
    EXPECT_EQ(BodyIds(roots), (std::vector<int>{1}));
    EXPECT_EQ(take->movableRootOf(take.body(3)), take.body(1));
    EXPECT_EQ(take->movableRootOf(take.body(1)), take.body(1));
    EXPECT_EQ(take->movableRootOf(take.body(6)), nullptr);
    EXPECT_EQ(take->movableRootCount(), 1);

    // The static branch adds its highest body as a root body, not as a movable root.
    BtList<BagBody*> bodies;
    BtList<BagAnim*> anims;
    take->collectRootBodiesInTree(bodies, anims, false);
    EXPECT_EQ(BodyIds(bodies), (std::vector<int>{1, 5}));
    EXPECT_EQ(take->rootBodyOf(take.body(6)), take.body(5));
    EXPECT_EQ(take->rootBodyCountOfMappedTree(), 2);
    BagBody* first = nullptr;
    take->firstRootBody(first);
    EXPECT_EQ(first, take.body(1));
    EXPECT_TRUE(take->treeHasRootBodies());

    EXPECT_TRUE(take->isFullyTranslatable(take.body(3)));
    EXPECT_TRUE(take->isFullyMovable(take.body(3)));
    EXPECT_FALSE(take->isFullyMovable(take.body(6)));
    EXPECT_TRUE(take->hasMovableRootBody());
    EXPECT_TRUE(take->treeHasTranslatableRootBody());

    // Hidden bodies are skipped on request: the hidden pelvis gives way to its spine.
    take->hideBodyAndUpdate(1);
    BtList<BagBody*> visible;
    BtList<BagAnim*> visibleAnims;
    take->collectRootBodiesInTree(visible, visibleAnims, true);
    EXPECT_EQ(BodyIds(visible), (std::vector<int>{2, 5}));
}

TEST_F(TakeTest, RootWithXAndYOnlyIsNotFullyTranslatable) {
    Take take(Character(), CharacterMapping({1, {{1, 1}, {2, 2}, {6, 4}}}), WalkMotion(Ids(1, 10)));
    EXPECT_EQ(take->movableRootCount(), 1);
    EXPECT_FALSE(take->isFullyTranslatable(take.body(3)));
    EXPECT_FALSE(take->isFullyMovable(take.body(3)));
    EXPECT_FALSE(take->hasTranslatableRootBody());
    EXPECT_FALSE(take->treeHasMovableRootBody());

    Take noMotion(Character(), CharacterMapping(), nullptr);
    EXPECT_FALSE(noMotion->isFullyTranslatable(noMotion.body(3)));
    Take noMapping(Character(), nullptr, WalkMotion(Ids(1, 3)));
    EXPECT_EQ(noMapping->movableRootCount(), 0);
    BtList<BagBody*> bodies;
    BtList<BagAnim*> anims;
    noMapping->collectRootBodiesInTree(bodies, anims, false);
    EXPECT_EQ(BodyIds(bodies), (std::vector<int>{1, 5}));  // the children of body 0
}

TEST_F(TakeTest, CentroidsOfRoots) {
    auto model = Character();
    model->body(5)->base.setOrigin(BtPoint(10.0f, 0.0f, 0.0f));
    Take take(std::move(model), CharacterMapping(), WalkMotion(Ids(1, 10)));
    BtPoint c;
    take->movableRootsCentroidAtFrame(c, 3);
    ExpectNear(c, BtPoint(3, 6, 0));
    bool ok = false;
    take->rootBodiesCentroidAtFrame(c, 3, ok);
    ASSERT_TRUE(ok);
    ExpectNear(c, BtPoint(6.5f, 3, 0));  // the pelvis at (3, 6, 0), body 5 at (10, 0, 0)
    take->rootBodiesCentroidAtFrame(c, 30, ok);
    EXPECT_FALSE(ok);

    take->setFrame(4);
    std::set<BtStr> filter{"body5"};
    ASSERT_TRUE(take->rootBodiesCentre(c, take.anim.get(), false, &filter));
    ExpectNear(c, BtPoint(4, 8, 0));

    // Without movable roots the centroid is the origin and the edits change nothing.
    Take still(Character(), MakeMapping({{5, {{1, 0}}}}), WalkMotion(Ids(1, 10)));
    still->movableRootsCentroidAtFrame(c, 3);
    ExpectNear(c, BtPoint(0, 0, 0));
    BaMotion before = *still.motion;
    still->transformMovableRoots(Moved(1, 1, 1), 1, 10, true);
    still->transformMovableRootsAboutCentroid(Moved(1, 1, 1), 1, 10, 3);
    still->moveBodyPointOverFrames(still.body(3), BtPoint(), BtPoint(5, 5, 5), 1, 10);
    EXPECT_EQ(*still.motion, before);
}

TEST_F(TakeTest, MoveBodyPointEditsEachKeyFrame) {
    Take take(Character(), CharacterMapping(), WalkMotion(Ids(5, 25, 5)));
    take->moveBodyPointOverFrames(take.body(3), BtPoint(0, 0, 0), BtPoint(100, 0, 0), 10, 20);
    for (int id : {10, 15, 20}) {
        SCOPED_TRACE(id);
        ExpectNear(PelvisAt(*take.motion, id), BtPoint(100, 0, 0));
    }
    ExpectNear(PelvisAt(*take.motion, 5), BtPoint(5, 10, 0));
    ExpectNear(PelvisAt(*take.motion, 25), BtPoint(25, 50, 0));
}

TEST_F(TakeTest, TurningAboutTheRootsOriginAndAligning) {
    Take take(Character(), CharacterMapping(), WalkMotion(Ids(1, 10)));
    // A quarter turn about z, about the pelvis's own origin at frame 2: its origin stays.
    BtCoordSystem turn = BtCoordSystem::identity;
    turn.rotateLocalZ(1.5707964f);
    take->transformRootAboutOriginOverFrames(take.body(3), turn, 2, 2, 2);
    ExpectNear(PelvisAt(*take.motion, 2), BtPoint(2, 4, 0));
    EXPECT_NEAR(std::fabs(take.motion->findFrame(2)->valueAt(3)), 1.5707964f, 1e-3f);
    // About the world origin the pelvis's origin turns too.
    take->transformRootAboutPointOverFrames(take.body(1), turn, BtPoint(0, 0, 0), 3, 3);
    BtPoint p = PelvisAt(*take.motion, 3);
    EXPECT_NEAR(std::hypot(p.x, p.y), std::hypot(3.0f, 6.0f), 1e-3f);
    // Aligning the pelvis at frame 5 with itself at frame 7 moves frames 5..6 onto 7's place.
    take->alignBodyOverFrames(take.body(1), 7, take.body(1), 5, 5, 6);
    ExpectNear(PelvisAt(*take.motion, 5), BtPoint(7, 14, 0));
    ExpectNear(PelvisAt(*take.motion, 6), BtPoint(8, 16, 0));
    ExpectNear(PelvisAt(*take.motion, 7), BtPoint(7, 14, 0));
}

TEST_F(TakeTest, ShiftOfAMotionWithOtherFramePositions) {
    Take take(Character(), CharacterMapping(), WalkMotion(Ids(1, 10)));
    BaMotion own = *take.motion;
    auto other = WalkMotion(Ids(2, 40, 2), 50.0f);  // frames 2, 4, ... 40
    // The pelvis moves by (2, 4, 0) from frame 1 to 3; the mask keeps x and z only.
    const char mask[3] = {1, 0, 1};
    take->shiftMovableRootsOfMotion(other.get(), 1, 40, 1, 3, mask, nullptr);
    for (int id = 2; id <= 40; id += 2) {
        SCOPED_TRACE(id);
        ExpectNear(PelvisAt(*other, id), BtPoint(52.0f + id, 2.0f * id, 0));
    }
    // The animation plays its own motion again, through a frame index of its own motion.
    EXPECT_EQ(take->motion(), take.motion.get());
    EXPECT_EQ(*take.motion, own);
    EXPECT_EQ(take->motionFrame(3), take.motion->findFrame(3));
    EXPECT_FALSE(take->hasMotionFrame(12));

    // With a body: the displacement of its origin, unmasked.
    take->shiftMovableRootsOfMotion(other.get(), 4, 4, 1, 2, nullptr, take.body(3));
    ExpectNear(PelvisAt(*other, 4), BtPoint(57, 10, 0));
}

TEST_F(TakeTest, TreeEditsFollowTheChildsFrameOffset) {
    Take root(Character(), CharacterMapping(), WalkMotion(Ids(101, 150)));
    Take child(Character(), CharacterMapping(), WalkMotion(Ids(1, 50)));
    root->appendChild(child.anim.get());
    child->setFrameOffset(100);
    root->transformMovableRootsInTree(Moved(5, 0, 0), 110, 120);
    ExpectNear(PelvisAt(*child.motion, 9), BtPoint(9, 18, 0));
    ExpectNear(PelvisAt(*child.motion, 10), BtPoint(15, 20, 0));
    ExpectNear(PelvisAt(*child.motion, 20), BtPoint(25, 40, 0));
    ExpectNear(PelvisAt(*child.motion, 21), BtPoint(21, 42, 0));
    ExpectNear(PelvisAt(*root.motion, 110), BtPoint(115, 220, 0));
    ExpectNear(PelvisAt(*root.motion, 121), BtPoint(121, 242, 0));
}

// A range carried into a child whose offset is at an end of the int range: the numbers
// beyond the ints hold none of the child's frames, even those at the other end.
TEST_F(TakeTest, TreeEditsPastTheIntRangeEditNothingInTheChild) {
    struct Case {
        int offset, first, last;
        std::vector<int> childIds;
    };
    const std::vector<Case> cases = {
        {INT_MIN, 1, 3, Ids(INT_MIN + 1, INT_MIN + 3)},
        {INT_MAX, -3, -1, Ids(INT_MAX - 3, INT_MAX - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Take root(Character(), CharacterMapping(), WalkMotion(Ids(1, 3)));
        Take child(Character(), CharacterMapping(), MakeMotion(c.childIds, 7, [](int, int var) { return Walk(1, var); }));
        root->appendChild(child.anim.get());
        child->setFrameOffset(c.offset);
        const BaMotion before = *child.motion;
        root->transformMovableRootsInTree(Moved(5, 0, 0), c.first, c.last);
        EXPECT_EQ(*child.motion, before);
    }
}

TEST_F(TakeTest, ShiftMotionGroupLeavesTheTreeItsOwnMotions) {
    Take root(Character(), CharacterMapping(), WalkMotion(Ids(1, 10)));
    Take child(Character(), CharacterMapping(), WalkMotion(Ids(1, 10)));
    root->appendChild(child.anim.get());
    BaMotion rootOwn = *root.motion, childOwn = *child.motion;
    BaMotionGroup group;
    root->saveMotions(group);
    root->shiftMotionGroup(group, 1, 10, 1, 3, nullptr, root.anim.get(), root.body(1));
    EXPECT_EQ(*root.motion, rootOwn);
    EXPECT_EQ(*child.motion, childOwn);
    ExpectNear(PelvisAt(*group.motion, 5), BtPoint(7, 14, 0));
    ExpectNear(PelvisAt(*group.children.data[0].group->motion, 5), BtPoint(7, 14, 0));
}

TEST_F(TakeTest, SpliceWithShiftJoinsWithoutAJump) {
    Take root(Character(), CharacterMapping(), WalkMotion(Ids(1, 20)));
    BaMotion own = *root.motion;
    BaMotionGroup out;
    BtList<BagAnimSpliceInfo> infos;
    ASSERT_TRUE(root->spliceMotionWithShift(out, 5, 8, 12, nullptr, nullptr, nullptr, nullptr, root.anim.get(),
                                            root.body(1), &infos));
    EXPECT_EQ(*root.motion, own);
    EXPECT_TRUE(root->hasMotionFrame(20));
    ASSERT_TRUE(out.motion);
    // Frames 12.. moved by pos(5) - pos(12) continue the walk from frame 5 on.
    EXPECT_EQ(IdsOf(*out.motion), Ids(1, 13));
    for (int id = 1; id <= 13; ++id) {
        SCOPED_TRACE(id);
        ExpectNear(PelvisAt(*out.motion, id), BtPoint(id, 2.0f * id, 0));
    }
    EXPECT_EQ(infos.count, 1);
}
