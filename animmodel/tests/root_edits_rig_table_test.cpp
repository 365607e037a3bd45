// What each root edit, centre and snapshot of an animated model is for, checked on every row of
// the shared rig table: roots off the origin, turned bases, a scaled body, posed parents,
// children placed apart, turned, hung on a posed or a carried body, frame offsets and motions
// that do not start at frame 1.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "animmodel/anim_edit.h"
#include "animmodel/tests/anim_support.h"
#include "animmodel/tests/rig_support.h"
#include "mapping/interp_curve.h"
#include "mapping/motion_group.h"
#include "scene/body.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"

using rigtest::RigScene;

namespace root_edits_rigs {

constexpr float kTol = 1e-3f;

BtCoordSystem Product(const BtCoordSystem& a, const BtCoordSystem& b) {
    BtCoordSystem out;
    out.setProduct(a, b);
    return out;
}

BtCoordSystem Translation(const BtPoint& d) {
    BtCoordSystem t = BtCoordSystem::identity;
    t.setOrigin(d);
    return t;
}

BtPoint Origin(const BtCoordSystem& cs) {
    BtPoint o;
    BtGetOrigin(&o, cs);
    return o;
}

BtCoordSystem Pivoted(const BtCoordSystem& cs, const BtPoint& pivot) {
    BtCoordSystem out;
    BagPivotCoordSystem(out, cs, pivot);
    return out;
}

// A move with a turn about every axis and a translation.
const BtCoordSystem& Move() {
    static const BtCoordSystem m = rigtest::rigMove(BtPoint(1.0f, -0.5f, 2.0f), BtPoint(0.15f, 0.3f, -0.2f));
    return m;
}

// A body of one animation of the scene, read in the root animation's space.
struct Watched {
    const BagAnim* anim;
    const BagBody* body;
};

// The pelvis of the root animation and, on rows with a child, the child's pelvis.
std::vector<Watched> Pelvises(const RigScene& s) {
    std::vector<Watched> out{{s.root(), s.pelvis()}};
    if (s.child()) out.push_back({s.child(), s.childPelvis()});
    return out;
}

bool HasFrame(const RigScene& s, const Watched& w, int rootFrame) {
    return w.anim == s.root() ? s.root()->motionFrame(rootFrame) != nullptr : s.childHasFrame(rootFrame);
}

// The globals of the watched bodies at every root frame (identity where a body has no frame).
using Globals = std::vector<std::vector<BtCoordSystem>>;
Globals Snapshot(const RigScene& s, const std::vector<Watched>& watched, int first, int last) {
    Globals out;
    for (const Watched& w : watched) {
        out.emplace_back();
        for (int f = first; f <= last; ++f)
            out.back().push_back(HasFrame(s, w, f) ? s.global(w.anim, w.body, f) : BtCoordSystem::identity);
    }
    return out;
}

class RootEditsOnRigs : public ::testing::TestWithParam<testrigs::Rig> {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        scene = rigtest::buildRig(GetParam(), 16);
    }
    void TearDown() override {
        scene.reset();
        EXPECT_FALSE(BtHasError(BtGlobalMessages));
        BtGlobalMessages.clear();
    }
    BagAnim* root() const { return scene->root(); }
    int F(int i) const { return scene->firstFrame() + i; }

    // Every watched body at every frame in [first, last] is where expect(index, frame, before)
    // says, against the globals before the edit; elsewhere where it was.
    void ExpectMoved(const std::vector<Watched>& watched, const Globals& before, int first, int last,
                     const std::function<BtCoordSystem(size_t, int, const BtCoordSystem&)>& expect) const {
        for (size_t i = 0; i < watched.size(); ++i)
            for (int f = scene->firstFrame(); f <= scene->lastFrame(); ++f) {
                if (!HasFrame(*scene, watched[i], f)) continue;
                const BtCoordSystem& was = before[i][f - scene->firstFrame()];
                const BtCoordSystem want = f >= first && f <= last ? expect(i, f, was) : was;
                EXPECT_TRUE(animtest::near(scene->global(watched[i].anim, watched[i].body, f), want, kTol))
                    << "body " << i << " at frame " << f;
            }
    }
    Globals Before(const std::vector<Watched>& watched) const {
        return Snapshot(*scene, watched, scene->firstFrame(), scene->lastFrame());
    }

    std::unique_ptr<RigScene> scene;
};

// After an align, the aligned body's global is the target's.
TEST_P(RootEditsOnRigs, AlignGivesTheAlignedBodyTheTargetsGlobal) {
    const std::vector<Watched> hand{{root(), scene->hand()}};
    const Globals before = Before(hand);
    const BtCoordSystem target = before[0][F(2) - F(0)];
    const BtCoordSystem moved = before[0][F(9) - F(0)];
    BtCoordSystem m;
    m.setInverseOrthogonal(moved);
    m.postMultiply(target);
    root()->alignBodyOverFrames(scene->hand(), F(2), scene->hand(), F(9), F(6), F(12));
    EXPECT_TRUE(animtest::near(scene->global(root(), scene->hand(), F(9)), target, kTol));
    ExpectMoved(hand, before, F(6), F(12), [&](size_t, int, const BtCoordSystem& was) { return Product(was, m); });
}

// Aligned onto a body of another scale (the prop, scaled apart from every row's hand), the
// hand's origin lands on the target's and its axes lie along the target's; each body keeps
// its own scale, and the frames outside the range, and the target, stay.
TEST_P(RootEditsOnRigs, AlignOntoABodyOfAnotherScaleKeepsEachScale) {
    scene->prop()->bodyScale = 1.25f;
    const std::vector<Watched> watched{{root(), scene->hand()}, {root(), scene->prop()}};
    const Globals before = Before(watched);
    const BtCoordSystem target = before[1][F(3) - F(0)];
    const BtCoordSystem moved = before[0][F(9) - F(0)];
    root()->alignBodyOverFrames(scene->prop(), F(3), scene->hand(), F(9), F(6), F(12));
    const BtCoordSystem aligned = scene->global(root(), scene->hand(), F(9));
    EXPECT_TRUE(animtest::near(Origin(aligned), Origin(target), kTol));
    for (int r = 0; r < 3; ++r) {
        const BtPoint axis(aligned.m[r][0], aligned.m[r][1], aligned.m[r][2]);
        const BtPoint want(target.m[r][0], target.m[r][1], target.m[r][2]);
        const BtPoint was(moved.m[r][0], moved.m[r][1], moved.m[r][2]);
        EXPECT_NEAR(axis.length(), was.length(), kTol) << "axis " << r << " keeps the hand's scale";
        EXPECT_TRUE(animtest::near(axis / axis.length(), want / want.length(), kTol)) << "axis " << r;
    }
    // Every frame of the range moves with the hand at frame 9, rigidly; the prop stays.
    BtCoordSystem m;
    m.setInverseOrthogonal(moved);
    m.postMultiply(aligned);
    ExpectMoved(watched, before, F(6), F(12),
                [&](size_t i, int, const BtCoordSystem& was) { return i == 0 ? Product(was, m) : was; });
}

// A turn in the body's own space keeps the body's origin.
TEST_P(RootEditsOnRigs, TurnInBodySpaceKeepsTheBodysOrigin) {
    const std::vector<Watched> hand{{root(), scene->hand()}};
    const Globals before = Before(hand);
    const BtCoordSystem turn = rigtest::rigMove(BtPoint(0, 0, 0), BtPoint(0.2f, -0.3f, 0.4f));
    const BtCoordSystem g = before[0][F(5) - F(0)];
    BtCoordSystem m;
    m.setInverseOrthogonal(g);
    m = Product(Product(m, turn), g);
    root()->transformBodyInBodySpaceOverFrames(scene->hand(), turn, F(5), F(3), F(7));
    EXPECT_TRUE(animtest::near(Origin(scene->global(root(), scene->hand(), F(5))), Origin(g), kTol));
    EXPECT_TRUE(animtest::near(scene->global(root(), scene->hand(), F(5)), Product(turn, g), kTol));
    ExpectMoved(hand, before, F(3), F(7), [&](size_t, int, const BtCoordSystem& was) { return Product(was, m); });
}

// A point of a body moved onto a target is on the target at every frame of the range.
TEST_P(RootEditsOnRigs, PointMovedOntoTheTargetIsThere) {
    const std::vector<Watched> hand{{root(), scene->hand()}};
    const Globals before = Before(hand);
    const BtPoint p(0.2f, 0.1f, -0.3f), target(1, 2, 3);
    root()->moveBodyPointOverFrames(scene->hand(), p, target, F(2), F(6));
    for (int f = F(2); f <= F(6); ++f)
        EXPECT_TRUE(animtest::near(scene->point(root(), scene->hand(), p, f), target, kTol)) << "frame " << f;
    // Only translated: the axes stay.
    ExpectMoved(hand, before, F(2), F(6), [&](size_t, int, const BtCoordSystem& was) {
        BtPoint q;
        BtTransformPoint(&q, p, was);
        return Product(was, Translation(target - q));
    });
}

// A turn about a pivot keeps the pivot; a turn about the root's origin keeps that origin.
TEST_P(RootEditsOnRigs, TurnsAboutAPivotKeepThePivot) {
    const std::vector<Watched> hand{{root(), scene->hand()}};
    const BtCoordSystem turn = rigtest::rigMove(BtPoint(0, 0, 0), BtPoint(0.15f, 0.3f, -0.2f));
    const BtPoint pivot(1, -2, 0.5f);
    Globals before = Before(hand);
    BtCoordSystem local;
    local.setInverseOrthogonal(before[0][F(3) - F(0)]);
    BtPoint attached;  // the point of the hand that lies on the pivot at frame 3
    BtTransformPoint(&attached, pivot, local);
    root()->transformRootAboutPointOverFrames(scene->hand(), turn, pivot, F(1), F(4));
    EXPECT_TRUE(animtest::near(scene->point(root(), scene->hand(), attached, F(3)), pivot, kTol));
    ExpectMoved(hand, before, F(1), F(4),
                [&](size_t, int, const BtCoordSystem& was) { return Product(was, Pivoted(turn, pivot)); });

    before = Before(hand);
    const BtPoint rootOrigin = scene->origin(root(), scene->movableRoot(), F(7));
    root()->transformRootAboutOriginOverFrames(scene->hand(), turn, F(6), F(9), F(7));
    EXPECT_TRUE(animtest::near(scene->origin(root(), scene->movableRoot(), F(7)), rootOrigin, kTol));
    ExpectMoved(hand, before, F(6), F(9),
                [&](size_t, int, const BtCoordSystem& was) { return Product(was, Pivoted(turn, rootOrigin)); });
}

// The movable roots move by the move, in the model's space; those that cannot take it whole
// are left out by the fully movable form.
TEST_P(RootEditsOnRigs, MovableRootsMoveByTheMove) {
    const std::vector<Watched> watched{{root(), scene->hand()}, {root(), scene->prop()}};
    Globals before = Before(watched);
    root()->transformFullyMovableRoots(Move(), F(2), F(8), true);
    ExpectMoved(watched, before, F(2), F(8), [&](size_t i, int, const BtCoordSystem& was) {
        return i == 0 ? Product(was, Move()) : was;
    });
    const std::vector<Watched> hand{{root(), scene->hand()}};
    before = Before(hand);
    root()->transformMovableRoots(Move(), F(9), F(12), true);
    ExpectMoved(hand, before, F(9), F(12), [&](size_t, int, const BtCoordSystem& was) { return Product(was, Move()); });
}

// The roots' centroid is the mean of where the roots are; a turn about it turns every root
// about it.
TEST_P(RootEditsOnRigs, CentroidIsWhereTheRootsAreAndTurnsKeepIt) {
    BtPoint c;
    root()->movableRootsCentroidAtFrame(c, F(4));
    const BtPoint want = (scene->origin(root(), scene->movableRoot(), F(4)) + scene->origin(root(), scene->prop(), F(4))) * 0.5f;
    EXPECT_TRUE(animtest::near(c, want, kTol));

    const std::vector<Watched> hand{{root(), scene->hand()}};
    const Globals before = Before(hand);
    root()->transformMovableRootsAboutCentroid(Move(), F(3), F(6), F(4));
    ExpectMoved(hand, before, F(3), F(6),
                [&](size_t, int, const BtCoordSystem& was) { return Product(was, Pivoted(Move(), c)); });
}

// A shift of a motion's roots moves them by the displacement measured between two frames
// (of a body, or of the roots' centroid), masked.
TEST_P(RootEditsOnRigs, ShiftOfAMotionMovesTheRootsByTheDisplacement) {
    const std::vector<Watched> hand{{root(), scene->hand()}};
    const Globals before = Before(hand);
    const char mask[3] = {1, 0, 1};
    for (bool byBody : {true, false}) {
        BaMotion copy(*scene->motion());
        BtPoint d;
        if (byBody) {
            d = scene->origin(root(), scene->hand(), F(7)) - scene->origin(root(), scene->hand(), F(2));
        } else {
            BtPoint a, b;
            root()->movableRootsCentroidAtFrame(a, F(2));
            root()->movableRootsCentroidAtFrame(b, F(7));
            d = b - a;
        }
        d.y = 0;
        root()->shiftMovableRootsOfMotion(&copy, F(3), F(10), F(2), F(7), mask, byBody ? scene->hand() : nullptr);
        root()->setMotion(&copy);
        ExpectMoved(hand, before, F(3), F(10),
                    [&](size_t, int, const BtCoordSystem& was) { return Product(was, Translation(d)); });
        root()->setMotion(scene->motion());
    }
}

// A move of the tree moves every root of every animation, seen in the root animation's
// space, by the move, once.
TEST_P(RootEditsOnRigs, MoveOfTheTreeMovesEveryRootOnce) {
    const std::vector<Watched> watched = Pelvises(*scene);
    const Globals before = Before(watched);
    root()->transformMovableRootsInTree(Move(), F(4), F(13));
    ExpectMoved(watched, before, F(4), F(13), [&](size_t, int, const BtCoordSystem& was) { return Product(was, Move()); });
}

// The body measured: the child's pelvis where there is a child, else the root's hand.
Watched Measured(const RigScene& s) {
    return s.child() ? Watched{s.child(), s.childPelvis()} : Watched{s.root(), s.hand()};
}

// A shift of a motion group holds the tree's motions with every root moved by the displacement
// of the measured body between the two frames, seen in the root animation's space; the tree
// plays its own motions again.
TEST_P(RootEditsOnRigs, ShiftOfAMotionGroupMovesEveryRootByTheDisplacement) {
    const std::vector<Watched> watched = Pelvises(*scene);
    const Globals before = Before(watched);
    const Watched m = Measured(*scene);
    const BtPoint d = scene->origin(m.anim, m.body, F(11)) - scene->origin(m.anim, m.body, F(6));
    BaMotionGroup own, group;
    root()->saveMotions(own);
    root()->saveMotions(group);
    root()->shiftMotionGroup(group, F(5), F(14), F(6), F(11), nullptr, const_cast<BagAnim*>(m.anim),
                             const_cast<BagBody*>(m.body));
    ExpectMoved(watched, before, 0, -1, nullptr);  // the tree plays its own motions
    root()->restoreMotions(group);
    ExpectMoved(watched, before, F(5), F(14),
                [&](size_t, int, const BtCoordSystem& was) { return Product(was, Translation(d)); });
    // Restoring the snapshot gives back every pose.
    root()->restoreMotions(own);
    ExpectMoved(watched, before, 0, -1, nullptr);
}

// A splice with a shift continues, after the join, from where the measured body was at the
// join: every root at frame e (from the end of the cross-fade on) is where it was at frame
// e - from + at, moved by pos(from) - pos(at). What it plays before the join stays: the frames
// up to from are the tree's own, and so is the outgoing side of the fade (an easing that holds
// the outgoing side shows it whole), also where the splice jumps back (at before from, as a
// walk is looped) or lands inside its own fade.
TEST_P(RootEditsOnRigs, SpliceWithShiftContinuesFromTheJoin) {
    const std::vector<Watched> watched = Pelvises(*scene);
    const Globals before = Before(watched);
    const Watched m = Measured(*scene);
    BtDArray<float> samples;
    samples.append(1.0f);
    samples.append(1.0f);
    const BtInterpFloatArrayCurve holdOutgoing(samples);
    struct Case {
        const char* name;
        int from, to, at;
    };
    // The child of the frame-offset row has its frames from the root's frame 4 on.
    const Case cases[] = {
        {"forward", F(4), F(6), F(8)},
        {"back, as a walk is looped", F(10), F(12), F(4)},
        {"forward into its own fade", F(4), F(8), F(6)},
        {"back into its own fade", F(7), F(11), F(5)},
    };
    const BtInterpCurve* easings[] = {nullptr, &holdOutgoing};
    for (const Case& c : cases) {
        for (bool byBody : {true, false}) {
            for (const BtInterpCurve* easing : easings) {
                SCOPED_TRACE(::testing::Message() << c.name << (byBody ? "" : ", by the centroid")
                                                  << (easing ? ", outgoing side held" : ""));
                BtPoint d = scene->origin(m.anim, m.body, c.from) - scene->origin(m.anim, m.body, c.at);
                BaMotionGroup own, out;
                root()->saveMotions(own);
                ASSERT_TRUE(root()->spliceMotionWithShift(out, c.from, c.to, c.at, nullptr, nullptr, nullptr, easing,
                                                          byBody ? const_cast<BagAnim*>(m.anim) : nullptr,
                                                          byBody ? const_cast<BagBody*>(m.body) : nullptr, nullptr));
                ExpectMoved(watched, before, 0, -1, nullptr);
                root()->restoreMotions(out);
                // By the centroid: one displacement for every root and frame, read at the join.
                if (!byBody)
                    d = scene->origin(root(), scene->pelvis(), c.to) - Origin(before[0][c.to - c.from + c.at - F(0)]);
                for (size_t i = 0; i < watched.size(); ++i)
                    for (int e = c.to; e - c.from + c.at <= scene->lastFrame(); ++e) {
                        if (!HasFrame(*scene, watched[i], e)) continue;
                        const BtCoordSystem want = Product(before[i][e - c.from + c.at - F(0)], Translation(d));
                        EXPECT_TRUE(animtest::near(scene->global(watched[i].anim, watched[i].body, e), want, kTol))
                            << "body " << i << " at frame " << e;
                    }
                const int kept = easing ? c.to - 1 : c.from;
                for (size_t i = 0; i < watched.size(); ++i)
                    for (int e = F(0); e <= kept; ++e)
                        if (HasFrame(*scene, watched[i], e)) {
                            EXPECT_TRUE(animtest::near(scene->global(watched[i].anim, watched[i].body, e),
                                                       before[i][e - F(0)], kTol))
                                << "body " << i << " at frame " << e;
                        }
                root()->restoreMotions(own);
            }
        }
    }
}

// A copy of a range within the tree's motions continues, after the cross-fade, with the poses
// from bFrom on, in every animation alike.
TEST_P(RootEditsOnRigs, CopyOfARangeContinuesWithTheCopiedPoses) {
    const std::vector<Watched> watched = Pelvises(*scene);
    const Globals before = Before(watched);
    const int aFrom = F(4), aTo = F(6), bFrom = F(9);
    ASSERT_TRUE(root()->copyMotionRange(aFrom, aTo, bFrom, nullptr, nullptr, nullptr, nullptr));
    for (size_t i = 0; i < watched.size(); ++i)
        for (int e = aTo; e - aFrom + bFrom <= scene->lastFrame(); ++e) {
            if (!HasFrame(*scene, watched[i], e)) continue;
            EXPECT_TRUE(animtest::near(scene->global(watched[i].anim, watched[i].body, e),
                                       before[i][e - aFrom + bFrom - F(0)], kTol))
                << "body " << i << " at frame " << e;
        }
}

// A splice of two trees continues, after the cross-fade, with the source's poses.
TEST_P(RootEditsOnRigs, SpliceOfTwoTreesContinuesWithTheSourcesPoses) {
    auto source = rigtest::buildRig(GetParam(), 16);
    source->root()->transformMovableRootsInTree(Move(), F(0), F(15));
    const std::vector<Watched> watched = Pelvises(*scene), theirs = Pelvises(*source);
    const Globals sourceBefore = Snapshot(*source, theirs, F(0), F(15));
    const int aFrom = F(4), length = 3, bFrom = F(8), aTo = aFrom + length - 1;
    ASSERT_TRUE(root()->spliceMotion(root(), aFrom, length, source->root(), bFrom, nullptr, nullptr, nullptr, nullptr));
    for (size_t i = 0; i < watched.size(); ++i)
        for (int e = aTo; e - aFrom + bFrom <= scene->lastFrame(); ++e) {
            if (!HasFrame(*scene, watched[i], e)) continue;
            EXPECT_TRUE(animtest::near(scene->global(watched[i].anim, watched[i].body, e),
                                       sourceBefore[i][e - aFrom + bFrom - F(0)], kTol))
                << "body " << i << " at frame " << e;
        }
}

// Resampling a range into as many frames as it holds (plainly or eased with steps of one
// frame), and stretching it to twice its length, keep the poses: the resampled frames are the
// range's own, the stretched ones at every second frame are.
TEST_P(RootEditsOnRigs, ResamplingKeepsThePosesOnThePath) {
    const std::vector<Watched> hand{{root(), scene->hand()}};
    const Globals before = Before(hand);
    const int a = F(2), b = F(8);
    BaMotion resampled, stretched;
    ASSERT_TRUE(root()->resampleRange(a, b, b - a + 1, resampled, nullptr, nullptr, nullptr));
    ASSERT_TRUE(root()->stretchRange(a, b, stretched, nullptr, 2.0f * (b - a) + 1.0f, nullptr, nullptr));
    root()->setMotion(&resampled);
    ExpectMoved(hand, before, 0, -1, nullptr);
    BaMotion eased;  // steps of one frame at both ends: the range's own frames again
    root()->setMotion(scene->motion());
    ASSERT_TRUE(root()->resampleRangeEased(a, b, b - a + 1, eased, 1.0f, 1.0f, nullptr, nullptr));
    root()->setMotion(&eased);
    ExpectMoved(hand, before, 0, -1, nullptr);
    root()->setMotion(scene->motion());
    root()->setMotion(&stretched);
    for (int k = 0; k <= b - a; ++k)
        EXPECT_TRUE(animtest::near(scene->global(root(), scene->hand(), a + 2 * k), before[0][a + k - F(0)], kTol))
            << "frame " << a + k;
    root()->setMotion(scene->motion());
}

// A frame snapshot restored gives back that frame's poses.
TEST_P(RootEditsOnRigs, FrameSnapshotRestoredGivesBackTheFrame) {
    const std::vector<Watched> watched = Pelvises(*scene);
    const Globals before = Before(watched);
    const int f = F(8);
    BaMotionGroup g;
    root()->saveFrame(g, f);
    root()->transformMovableRootsInTree(Move(), F(0), F(15));
    EXPECT_TRUE(root()->matchesFrame(g, f, f) == false);
    root()->restoreFrame(g, f, f);
    EXPECT_TRUE(root()->matchesFrame(g, f, f));
    for (size_t i = 0; i < watched.size(); ++i)
        if (HasFrame(*scene, watched[i], f)) {
            EXPECT_TRUE(animtest::near(scene->global(watched[i].anim, watched[i].body, f), before[i][f - F(0)], kTol));
        }
}

// The centroid of the tree's root bodies at a frame, and their centre at the current frames,
// are the means of where those bodies are, in the root animation's space.
TEST_P(RootEditsOnRigs, RootBodyCentresAreWhereTheRootBodiesAre) {
    BtList<BagBody*> bodies;
    BtList<BagAnim*> anims;
    root()->collectRootBodiesOfMappedTree(bodies, anims);
    const int f = F(9);
    BtPoint origins, centres;
    BtListIterator<BagAnim*> a(anims);
    for (BtListIterator<BagBody*> b(bodies); a && b; ++a, ++b) {
        origins += scene->origin(*a, *b, f);
        (*b)->computeBounds();
        const BtPoint c(0.5f * ((*b)->minX + (*b)->maxX), 0.5f * ((*b)->minY + (*b)->maxY),
                        0.5f * ((*b)->minZ + (*b)->maxZ));
        centres += scene->point(*a, *b, c, f);
    }
    ASSERT_GT(bodies.count, 0);
    origins = origins / static_cast<float>(bodies.count);
    centres = centres / static_cast<float>(bodies.count);
    BtPoint got;
    bool ok = false;
    root()->rootBodiesCentroidAtFrame(got, f, ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(animtest::near(got, origins, kTol));
    root()->setFrame(f);
    ASSERT_TRUE(root()->rootBodiesCentre(got, root(), false, nullptr));
    EXPECT_TRUE(animtest::near(got, centres, kTol));
}

// A move of the tree undone by its inverse gives back every pose of every animation.
TEST_P(RootEditsOnRigs, MoveOfTheTreeUndoneGivesBackEveryPose) {
    const std::vector<Watched> watched = Pelvises(*scene);
    const Globals before = Before(watched);
    BtCoordSystem inverse;
    inverse.setRigidInverse(Move());
    root()->transformMovableRootsInTree(Move(), F(13), F(4));  // a range given backwards moves nothing
    ExpectMoved(watched, before, 0, -1, nullptr);
    root()->transformMovableRootsInTree(Move(), F(4), F(13));
    root()->transformMovableRootsInTree(inverse, F(4), F(13));
    ExpectMoved(watched, before, 0, -1, nullptr);
}

// A take numbered from its timecode (frames from 86 400) is edited as the same take numbered
// from the row's first frame: every edit, its frame arguments moved along, gives the same
// motions, moved along. The timecode take is edited with an earlier, unrelated error on the
// message list, which none of the edits takes for its own.
TEST_P(RootEditsOnRigs, TakeNumberedFromItsTimecodeIsEditedAlike) {
    constexpr int kTimecode = 86400;
    const int moved = kTimecode - scene->firstFrame();
    struct Edit {
        const char* name;
        std::function<bool(BagAnim* root, const RigScene& s, int shift, BaMotionGroup& out)> run;
    };
    const auto G = [this](int shift, int i) { return F(i) + shift; };
    const Edit edits[] = {
        {"copy a range forward",
         [&](BagAnim* r, const RigScene&, int k, BaMotionGroup&) {
             return r->copyMotionRange(G(k, 4), G(k, 6), G(k, 9), nullptr, nullptr, nullptr, nullptr);
         }},
        {"copy a range back",
         [&](BagAnim* r, const RigScene&, int k, BaMotionGroup&) {
             return r->copyMotionRange(G(k, 10), G(k, 12), G(k, 4), nullptr, nullptr, nullptr, nullptr);
         }},
        {"splice the tree into itself",
         [&](BagAnim* r, const RigScene&, int k, BaMotionGroup&) {
             return r->spliceMotion(r, G(k, 9), 3, r, G(k, 3), nullptr, nullptr, nullptr, nullptr);
         }},
        {"resample and stretch a range",
         [&](BagAnim* r, const RigScene&, int k, BaMotionGroup& out) {
             BaMotion resampled, stretched;
             if (!r->resampleRange(G(k, 2), G(k, 8), 13, resampled, nullptr, nullptr, nullptr) ||
                 !r->stretchRange(G(k, 2), G(k, 8), stretched, nullptr, 9.5f, nullptr, nullptr))
                 return false;
             out.setMotion(resampled);
             out.children.setCount(1);
             out.children.data[0].group = std::make_unique<BaMotionGroup>();
             out.children.data[0].group->setMotion(stretched);
             return true;
         }},
        {"splice with a shift back, by a body",
         [&](BagAnim* r, const RigScene& s, int k, BaMotionGroup& out) {
             const Watched m = Measured(s);
             return r->spliceMotionWithShift(out, G(k, 10), G(k, 12), G(k, 4), nullptr, nullptr, nullptr, nullptr,
                                             const_cast<BagAnim*>(m.anim), const_cast<BagBody*>(m.body), nullptr);
         }},
        {"splice with a shift, by the centroid",
         [&](BagAnim* r, const RigScene&, int k, BaMotionGroup& out) {
             return r->spliceMotionWithShift(out, G(k, 4), G(k, 6), G(k, 8), nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr);
         }},
        {"shift a motion group",
         [&](BagAnim* r, const RigScene& s, int k, BaMotionGroup& out) {
             const Watched m = Measured(s);
             r->saveMotions(out);
             r->shiftMotionGroup(out, G(k, 5), G(k, 14), G(k, 6), G(k, 11), nullptr, const_cast<BagAnim*>(m.anim),
                                 const_cast<BagBody*>(m.body));
             return true;
         }},
        {"move the tree",
         [&](BagAnim* r, const RigScene&, int k, BaMotionGroup&) {
             r->transformMovableRootsInTree(Move(), G(k, 4), G(k, 13));
             return true;
         }},
        {"align and move a point",
         [&](BagAnim* r, const RigScene& s, int k, BaMotionGroup&) {
             r->alignBodyOverFrames(s.hand(), G(k, 2), s.hand(), G(k, 9), G(k, 6), G(k, 12));
             r->moveBodyPointOverFrames(s.hand(), BtPoint(0.2f, 0.1f, -0.3f), BtPoint(1, 2, 3), G(k, 2), G(k, 5));
             return true;
         }},
        {"restore a frame",
         [&](BagAnim* r, const RigScene&, int k, BaMotionGroup& out) {
             r->saveFrame(out, G(k, 8));
             r->transformMovableRootsInTree(Move(), G(k, 0), G(k, 15));
             if (r->matchesFrame(out, G(k, 8), G(k, 8))) return false;
             r->restoreFrame(out, G(k, 8), G(k, 8));
             return r->matchesFrame(out, G(k, 8), G(k, 8));
         }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        auto plain = rigtest::buildRig(GetParam(), 16);
        auto timed = rigtest::buildRig(GetParam(), 16);
        for (BaMotion* m : {timed->motion(), timed->childMotion()})
            if (m)
                for (int i = 0; i < m->numFrames(); ++i) m->frame(i)->frameId += moved;
        timed->root()->rebuildFrameIndex();
        if (timed->child()) timed->child()->rebuildFrameIndex();
        BaMotionGroup plainOut, timedOut;
        ASSERT_TRUE(e.run(plain->root(), *plain, 0, plainOut));
        BtError("An earlier error of another operation.");
        ASSERT_TRUE(e.run(timed->root(), *timed, moved, timedOut));
        BtGlobalMessages.clear();
        // The tree's motions, or the group the edit wrote, compared frame by frame.
        BaMotionGroup plainAfter, timedAfter;
        plain->root()->saveMotions(plainAfter);
        timed->root()->saveMotions(timedAfter);
        const BaMotionGroup* pairs[][2] = {{&plainAfter, &timedAfter}, {&plainOut, &timedOut}};
        for (const auto& pair : pairs) {
            std::vector<std::pair<const BaMotionGroup*, const BaMotionGroup*>> stack{{pair[0], pair[1]}};
            while (!stack.empty()) {
                const auto [p, t] = stack.back();
                stack.pop_back();
                ASSERT_EQ(p->motion == nullptr, t->motion == nullptr);
                if (p->motion) {
                    ASSERT_EQ(p->motion->numFrames(), t->motion->numFrames());
                    for (int i = 0; i < p->motion->numFrames(); ++i) {
                        const BaFrame& a = *p->motion->frame(i);
                        const BaFrame& b = *t->motion->frame(i);
                        ASSERT_EQ(a.frameId + moved, b.frameId);
                        ASSERT_EQ(a.numValues(), b.numValues());
                        for (int v = 0; v < a.numValues(); ++v)
                            EXPECT_NEAR(a.valueAt(v), b.valueAt(v), 1e-4f) << "frame " << a.frameId << " value " << v;
                    }
                }
                ASSERT_EQ(p->children.count, t->children.count);
                for (int i = 0; i < p->children.count; ++i)
                    stack.emplace_back(p->children.data[i].group.get(), t->children.data[i].group.get());
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RigTable, RootEditsOnRigs, ::testing::ValuesIn(testrigs::allRigs()), testrigs::RigName());

}  // namespace root_edits_rigs
