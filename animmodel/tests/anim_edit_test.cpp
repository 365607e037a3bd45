// Editing the motion of an animated model: filling, re-timing, smoothing, spreading key-frame
// changes, warping and moving bodies over frames.
#include "animmodel/anim_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"
#include "mapping/interp_curve.h"
#include "mapping/motion.h"
#include "mapping/pose_math.h"
#include "scene/model.h"
#include "toolkit/interpolation.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/support/test_rigs.h"

using namespace animtest;

namespace {

constexpr int kVars = 12;

// The fixture model with full rotation chains on the spine (rz ry rx on 7, 8, 9) and the head
// (10, 11, 12), so that poses solve back exactly; the pelvis moves on 1-6.
std::unique_ptr<BaAnimMapping> solvableMapping() {
    BaMapping m;
    m.adoptBodyMap(makeBodyMap(kPelvis, {1, 2, 3, 6, 5, 4}, {1, 2, 3, 6, 5, 4}));
    m.adoptBodyMap(makeBodyMap(kSpine, {6, 5, 4}, {7, 8, 9}));
    m.adoptBodyMap(makeBodyMap(kHead, {6, 5, 4}, {10, 11, 12}));
    m.countSysVars();
    return std::make_unique<BaAnimMapping>(m);
}

std::unique_ptr<BaMotion> motionOf(const std::vector<int>& ids, const std::function<float(int, int)>& value) {
    auto motion = std::make_unique<BaMotion>();
    motion->numSysVars = kVars;
    for (int id : ids) {
        auto* f = new BaFrame(id, kVars);
        for (int v = 0; v < kVars; ++v) f->data[v] = value(id, v + 1);
        motion->adoptFrame(f);
    }
    return motion;
}

std::vector<int> range(int first, int last) {
    std::vector<int> ids;
    for (int i = first; i <= last; ++i) ids.push_back(i);
    return ids;
}

// A smooth path: every variable a slow sine of the frame number.
float smoothValue(int id, int v) {
    return 0.2f * std::sin(0.1f * id + 0.7f * v) * (v <= 3 ? 10.0f : 1.0f);
}

struct Rig {
    std::unique_ptr<BagModel> model = makeModel();
    std::unique_ptr<BaAnimMapping> mapping = solvableMapping();
    std::unique_ptr<BaMotion> motion;
    BagAnim anim;

    explicit Rig(std::unique_ptr<BaMotion> m) : motion(std::move(m)) {
        anim.setModel(model.get());
        anim.setMapping(mapping.get());
        anim.setMotion(motion.get());
    }
    BagBody* body(int id) { return model->body(id); }
    BaReadOnlyBodyMapWrapper view(int id) { return BaReadOnlyBodyMapWrapper(mapping->bodyMap(id), &mapping->held); }
    BtCoordSystem pose(const BaMotion& m, int frame, int bodyId) {
        BtCoordSystem cs;
        BagBodyMapCoordSystemAt(cs, m.findFrame(frame), view(bodyId));
        return cs;
    }
};

void expectNear(const BtCoordSystem& a, const BtCoordSystem& b, float tolerance = 1e-4f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
}

void expectSameValues(const BaFrame& a, const BaFrame& b, float tolerance = 1e-5f) {
    ASSERT_EQ(a.count, b.count);
    for (int v = 0; v < a.count; ++v) EXPECT_NEAR(a.valueAt(v), b.valueAt(v), tolerance) << "variable " << v + 1;
}

std::vector<int> idsOf(const BaMotion& m) {
    std::vector<int> ids;
    for (int i = 0; i < m.numFrames(); ++i) ids.push_back(m.frame(i)->frameId);
    return ids;
}

// A callback that cancels at its n-th call.
struct CancelAt {
    int calls = 0;
    int cancelAt;
    static bool call(BagAnim*, BaMotion*, void* self, int) {
        auto* c = static_cast<CancelAt*>(self);
        return ++c->calls != c->cancelAt;
    }
};

class AnimEdit : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// ---------------------------------------------------------------- filling

TEST_F(AnimEdit, FillKeyFramesInterpolatesEveryGapAKeyFrameCloses) {
    Rig rig(motionOf({1, 5, 9}, [](int id, int v) { return id * 0.1f + v * 0.01f; }));
    BaMotion out;
    ASSERT_TRUE(rig.anim.fillKeyFramesLinear(1, 9, &out, nullptr, nullptr));
    EXPECT_EQ(idsOf(out), range(1, 9));
    // Variable 1 is a translation: linear in the frame number; 1/4, 1/2 and 3/4 of the way.
    for (int f = 1; f <= 9; ++f) EXPECT_NEAR(out.findFrame(f)->valueAt(0), f * 0.1f + 0.01f, 1e-5f) << f;
    expectSameValues(*out.findFrame(5), *rig.motion->findFrame(5));

    // An easing curve moves the in-between frames along it.
    BtDArray<float> samples;
    for (float s : {1.0f, 1.0f, 0.0f}) samples.append(s);  // 1 - curve: 0 until halfway, then up to 1
    BtInterpFloatArrayCurve curve(samples);
    BaMotion eased;
    ASSERT_TRUE(rig.anim.fillKeyFrames(1, 9, &eased, &curve, nullptr, nullptr));
    EXPECT_NEAR(eased.findFrame(2)->valueAt(0), 0.11f, 1e-5f);
    EXPECT_NEAR(eased.findFrame(4)->valueAt(0), 0.11f + 0.4f * 0.5f, 1e-5f);
}

TEST_F(AnimEdit, FillKeyFramesCopiesWhatNoKeyFrameCloses) {
    Rig rig(motionOf({1, 3, 6}, [](int id, int v) { return id + v * 0.01f; }));
    BaMotion out;
    // Frames before first are copied as they are; after 6 no key frame closes a gap.
    ASSERT_TRUE(rig.anim.fillKeyFramesLinear(3, 12, &out, nullptr, nullptr));
    EXPECT_EQ(idsOf(out), (std::vector<int>{1, 3, 4, 5, 6}));
    EXPECT_NEAR(out.findFrame(4)->valueAt(0), 4.01f, 1e-5f);

    CancelAt cancel{0, 2};
    BaMotion cancelled;
    EXPECT_FALSE(rig.anim.fillKeyFramesLinear(1, 6, &cancelled, &CancelAt::call, &cancel));
    EXPECT_EQ(idsOf(cancelled), (std::vector<int>{1, 2, 3}));
}

// ---------------------------------------------------------------- re-timing

TEST_F(AnimEdit, RetimeKeepsPosesWithoutCurveAndFollowsTheCurve) {
    Rig rig(motionOf(range(1, 11), smoothValue));
    BaMotion target = *rig.motion;
    // Span 1 or less changes nothing.
    ASSERT_TRUE(rig.anim.retimeFrames(&target, nullptr, false, 4, 5, nullptr, nullptr, nullptr));
    EXPECT_TRUE(target == *rig.motion);
    ASSERT_TRUE(rig.anim.retimeFrames(&target, nullptr, false, 1, 11, nullptr, nullptr, nullptr));
    for (int f = 1; f <= 11; ++f) expectSameValues(*target.findFrame(f), *rig.motion->findFrame(f));

    // Eased by w -> w/2 (curve samples of 1 - y): frame e takes the pose at first + span·w/2.
    BtDArray<float> samples;
    for (float s : {1.0f, 0.5f}) samples.append(s);
    BtInterpFloatArrayCurve half(samples);
    BaMotion eased = *rig.motion;
    ASSERT_TRUE(rig.anim.retimeFrames(&eased, rig.body(kPelvis), false, 1, 11, &half, nullptr, nullptr));
    // Frame 5: x = 1 + 10·0.2 = 3, the pose of frame 3 for the pelvis; the spine keeps its own.
    expectNear(rig.pose(eased, 5, kPelvis), rig.pose(*rig.motion, 3, kPelvis));
    expectNear(rig.pose(eased, 5, kSpine), rig.pose(*rig.motion, 5, kSpine));
    // Recursive: the spine and head follow too.
    BaMotion tree = *rig.motion;
    ASSERT_TRUE(rig.anim.retimeFrames(&tree, rig.body(kPelvis), true, 1, 11, &half, nullptr, nullptr));
    expectNear(rig.pose(tree, 5, kHead), rig.pose(*rig.motion, 3, kHead));
}

// A take numbered from its timecode is re-timed as one numbered from 1: the eased positions
// keep their fractions.
TEST_F(AnimEdit, RetimeATakeNumberedFromATimecode) {
    BtDArray<float> samples;
    for (float s : {1.0f, 0.63f}) samples.append(s);
    BtInterpFloatArrayCurve slow(samples);  // w -> 0.37 w: every position between two frames
    Rig base(motionOf(range(1, 11), smoothValue));
    for (int start : {86400, 108000, 2592000}) {
        SCOPED_TRACE(start);
        const int shift = start - 1;
        Rig rig(motionOf(range(start, start + 10), [&](int id, int v) { return smoothValue(id - shift, v); }));
        for (BagBody* body : {static_cast<BagBody*>(nullptr), rig.body(kPelvis)}) {
            BaMotion want = *base.motion, got = *rig.motion;
            ASSERT_TRUE(base.anim.retimeFrames(&want, body ? base.body(kPelvis) : nullptr, true, 1, 11, &slow, nullptr,
                                               nullptr));
            ASSERT_TRUE(rig.anim.retimeFrames(&got, body, true, start, start + 10, &slow, nullptr, nullptr));
            for (int f = 1; f <= 11; ++f) {
                SCOPED_TRACE(f);
                expectSameValues(*got.findFrame(f + shift), *want.findFrame(f));
            }
        }
    }
}

// Re-timed whole frames whose eased position lies on a frame or half-way between two, in
// exact arithmetic, take that frame's label, or the later frame's label with fraction 0, at
// every frame number: frames labelled one a timecode frame (fraction 0.5, as a load
// estimates), eased by w -> w/2.
TEST_F(AnimEdit, RetimedFramesOnATimecodeBoundary) {
    BtDArray<float> samples;
    for (float s : {1.0f, 0.5f}) samples.append(s);
    BtInterpFloatArrayCurve half(samples);
    for (int start : {1, 86400, 108000, 2592000}) {
        SCOPED_TRACE(start);
        Rig rig(motionOf(range(start, start + 24), smoothValue));
        for (int k = 0; k <= 24; ++k) {
            BaFrame& f = *rig.motion->findFrame(start + k);
            BtPackedTimecode tc = 0;
            BtTimecodeParts(1, 0, 0, k, 30).pack(&tc);
            f.masterTimecode.set(tc);
            f.masterFraction = 0.5f;
        }
        BaMotion target = *rig.motion;
        ASSERT_TRUE(rig.anim.retimeFrames(&target, nullptr, false, start, start + 24, &half, nullptr, nullptr));
        for (int k = 1; k < 24; ++k) {
            SCOPED_TRACE(k);
            // Frame k takes the pose at k / 2: on frame k / 2, or half-way to the next one.
            const BaFrame& f = *target.findFrame(start + k);
            BtPackedTimecode want = 0;
            BtTimecodeParts(1, 0, 0, (k + 1) / 2, 30).pack(&want);
            EXPECT_EQ(f.masterTimecode.get(), want);
            EXPECT_FLOAT_EQ(f.masterFraction, k % 2 ? 0.0f : 0.5f);
        }
    }
}

TEST_F(AnimEdit, RetimePassesOverFramesItLacks) {
    // Own frame 4 is missing: target frames whose pose lies between 3 and 5 keep their values.
    Rig rig(motionOf({1, 2, 3, 5, 6, 7, 8, 9}, smoothValue));
    BtDArray<float> samples;
    for (float s : {1.0f, 0.5f}) samples.append(s);
    BtInterpFloatArrayCurve half(samples);
    BaMotion target = *motionOf(range(1, 9), [](int, int) { return 7.0f; });
    ASSERT_TRUE(rig.anim.retimeFrames(&target, nullptr, false, 1, 9, &half, nullptr, nullptr));
    // x = 1 + (e - 1)/2: e = 5 gives 3 exactly (frame 3 alone), e = 7 gives 4 (missing), e = 6
    // gives 3.5 (needs 3 and the missing 4).
    EXPECT_NEAR(target.findFrame(5)->valueAt(0), smoothValue(3, 1), 1e-5f);
    EXPECT_EQ(target.findFrame(6)->valueAt(0), 7.0f);
    EXPECT_EQ(target.findFrame(7)->valueAt(0), 7.0f);
    EXPECT_NEAR(target.findFrame(3)->valueAt(0), smoothValue(2, 1), 1e-5f);
    EXPECT_NEAR(target.findFrame(4)->valueAt(0), 0.5f * (smoothValue(2, 1) + smoothValue(3, 1)), 1e-5f);
}

TEST_F(AnimEdit, RetimeReachesTheLastFrameExactly) {
    // Eased by samples {1, 0, 0} (y = 0, 1, 1): over 1..5 frames 3 and 4 land exactly on frame 5,
    // the motion's last, which has no frame after it. Every path takes frame 5's pose.
    Rig rig(motionOf(range(1, 5), [](int id, int) { return static_cast<float>(id); }));
    BtDArray<float> samples;
    for (float s : {1.0f, 0.0f, 0.0f}) samples.append(s);
    BtInterpFloatArrayCurve curve(samples);
    struct Case {
        const char* name;
        int body;  // 0: the whole frame
        bool recursive;
        std::vector<int> follows;  // bodies whose pose must be frame 5's
    };
    const std::vector<Case> cases = {
        {"whole frame", 0, false, {kPelvis, kSpine, kHead}},
        {"one body", kPelvis, false, {kPelvis}},
        {"body tree", kPelvis, true, {kPelvis, kSpine, kHead}},
    };
    for (const Case& c : cases) {
        BaMotion target = *rig.motion;
        ASSERT_TRUE(rig.anim.retimeFrames(&target, c.body ? rig.body(c.body) : nullptr, c.recursive, 1, 5, &curve,
                                          nullptr, nullptr))
            << c.name;
        for (int e : {3, 4}) {
            EXPECT_NEAR(target.findFrame(e)->valueAt(0), 5.0f, 1e-5f) << c.name << " frame " << e;
            for (int b : c.follows) expectNear(rig.pose(target, e, b), rig.pose(*rig.motion, 5, b));
        }
        // Frame 2: x = 3 exactly, frame 3's pose.
        EXPECT_NEAR(target.findFrame(2)->valueAt(0), 3.0f, 1e-5f) << c.name;
        if (c.body && !c.recursive) {
            EXPECT_EQ(target.findFrame(3)->valueAt(6), 3.0f) << "the spine keeps its own";
        }
    }
}

// ---------------------------------------------------------------- smoothing

TEST_F(AnimEdit, SmoothingKeepsSteadyMotionAndFlattensASpike) {
    // A steady turn and drift: each frame is what its neighbours predict.
    Rig rig(motionOf(range(1, 12), [](int id, int v) { return v <= 3 ? 0.5f * id : (v <= 6 ? 0.05f * id : 0.0f); }));
    BaMotion target;
    ASSERT_TRUE(rig.anim.smoothMotionAll(&target, 1, 12, 2, nullptr, nullptr));
    for (int f = 1; f <= 12; ++f) expectSameValues(*target.findFrame(f), *rig.motion->findFrame(f), 1e-4f);

    // A spike on the spine's x rotation at frame 6 is pulled towards its neighbours.
    rig.motion->findFrame(6)->data[8] = 0.8f;
    BaMotion smoothed;
    ASSERT_TRUE(rig.anim.smoothMotionAll(&smoothed, 1, 12, 1, nullptr, nullptr));
    EXPECT_LT(std::fabs(smoothed.findFrame(6)->valueAt(8)), 0.5f);
    // Frames first, first + 1, last - 1 and last stay.
    for (int f : {1, 2, 11, 12}) expectSameValues(*smoothed.findFrame(f), *rig.motion->findFrame(f));
}

TEST_F(AnimEdit, SmoothingWithoutPassesOnlyCopies) {
    Rig rig(motionOf(range(1, 8), smoothValue));
    rig.motion->findFrame(4)->data[8] = 0.9f;
    BaMotion target;
    ASSERT_TRUE(rig.anim.smoothMotionAll(&target, 1, 8, 0, nullptr, nullptr));
    EXPECT_TRUE(target == *rig.motion);
}

TEST_F(AnimEdit, SmoothingPassesOverFramesWithoutNeighbours) {
    std::vector<int> ids = range(1, 12);
    ids.erase(ids.begin() + 7);  // frame 8: frames 6 to 10 each lack a neighbour within two
    Rig rig(motionOf(ids, [](int id, int v) { return v == 9 && id % 2 ? 0.6f : 0.0f; }));
    BaMotion target;
    ASSERT_TRUE(rig.anim.smoothMotionAll(&target, 1, 12, 1, nullptr, nullptr));
    for (int f : {6, 7, 9, 10}) expectSameValues(*target.findFrame(f), *rig.motion->findFrame(f));
    EXPECT_GT(std::fabs(target.findFrame(5)->valueAt(8) - rig.motion->findFrame(5)->valueAt(8)), 0.05f);
}

TEST_F(AnimEdit, CancelledSmoothingReturnsFalseAndPlaysTheOwnMotionAgain) {
    Rig rig(motionOf(range(1, 10), smoothValue));
    for (int cancelAt : {1, 8}) {  // in the first pass, and in a pass over the temporary motion
        SCOPED_TRACE(cancelAt);
        CancelAt cancel{0, cancelAt};
        BaMotion target;
        EXPECT_FALSE(rig.anim.smoothMotionAll(&target, 1, 10, 3, &CancelAt::call, &cancel));
        EXPECT_EQ(rig.anim.motion(), rig.motion.get());
        EXPECT_EQ(rig.anim.motionFrame(7), rig.motion->findFrame(7));
    }
    // An animation that owns its motion keeps it through later passes.
    BagAnim owner;
    owner.setModel(rig.model.get());
    owner.setMapping(rig.mapping.get());
    owner.setOwnedMotion(motionOf(range(1, 10), smoothValue));
    BaMotion* owned = owner.motion();
    BaMotion target;
    EXPECT_TRUE(owner.smoothMotionAll(&target, 1, 10, 3, nullptr, nullptr));
    EXPECT_EQ(owner.motion(), owned);
    EXPECT_EQ(owner.ownedMotion.get(), owned);
    EXPECT_EQ(owner.motionFrame(3), owned->findFrame(3));
}

TEST_F(AnimEdit, SmoothBodyFramesMatchesTheFilterByHand) {
    Rig rig(motionOf(range(1, 7), [](int id, int v) { return v == 9 ? 0.1f * id * id : 0.0f; }));
    BaMotion target = *rig.motion;
    BagSmoothBodyFrames(&target, rig.motion.get(), 1, 7, rig.view(kSpine));
    BtCoordSystem p[5];
    for (int k = 0; k < 5; ++k) p[k] = rig.pose(*rig.motion, 2 + k, kSpine);
    BtCoordSystem e0, e1, m1, m2, m3, e;
    BagReflectCoordSystem(e0, p[0], p[1]);
    BagReflectCoordSystem(e1, p[4], p[3]);
    BtCoordSystemLerp(&m1, e0, e1, 0.5f);
    BtCoordSystemLerp(&m2, p[1], p[3], 0.5f);
    BtCoordSystemLerp(&m3, m2, m1, 0.33333334f);
    BtCoordSystemLerp(&e, m3, p[2], 0.5f);
    expectNear(rig.pose(target, 4, kSpine), e);
    // Frame 3 would need frame 1 and 5 at b - 2 and b + 2: present, so it changes; 2 and 6 not.
    expectSameValues(*target.findFrame(2), *rig.motion->findFrame(2));
    expectSameValues(*target.findFrame(6), *rig.motion->findFrame(6));
}

// ---------------------------------------------------------------- key-frame changes

TEST_F(AnimEdit, SpreadKeyFrameChangesKeepsTheKeyPoses) {
    for (bool olderError : {false, true}) {
        SCOPED_TRACE(olderError);
        BtGlobalMessages.clear();
        Rig rig(motionOf(range(1, 9), smoothValue));
        std::unique_ptr<BaMotion> base = motionOf(range(1, 9), smoothValue);
        // The own motion turns the spine about x by different amounts at the key frames.
        const float turn[10] = {0, 0.1f, 0, 0, 0, 0.3f, 0, 0, 0, 0.2f};
        for (int k : {1, 5, 9}) rig.motion->findFrame(k)->data[8].value += turn[k];
        BaMotion keyed = *rig.motion;
        if (olderError) BtError("older");
        BtDArray<int> keys;
        for (int k : {1, 5, 9}) keys.append(k);
        BtList<BagBody*> bodies;
        bodies.append(rig.body(kSpine));
        bodies.append(rig.body(kStatic));  // unmapped: its motion stays
        EXPECT_TRUE(rig.anim.spreadKeyFrameChanges(base.get(), keys, bodies, 2));
        for (int k : {1, 5, 9}) expectNear(rig.pose(*rig.motion, k, kSpine), rig.pose(keyed, k, kSpine));
        // Between the keys the base pose is turned by a change that runs smoothly between them.
        for (int f : {2, 3, 4, 6, 7, 8}) {
            const float delta = rig.motion->findFrame(f)->valueAt(8) - base->findFrame(f)->valueAt(8);
            EXPECT_GT(delta, 0.05f) << f;
            EXPECT_LT(delta, 0.35f) << f;
        }
        // The pelvis is not in the list.
        for (int f = 1; f <= 9; ++f) EXPECT_EQ(rig.motion->findFrame(f)->valueAt(0), base->findFrame(f)->valueAt(0));
        std::vector<std::string> texts;
        for (BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) texts.push_back(m->text().c_str());
        EXPECT_EQ(texts, olderError ? std::vector<std::string>{"older"} : std::vector<std::string>{});
    }
}

// Key poses edited on a take, spread over the frames between, on the example arm: each
// edited key frame keeps the pose the animator set, in both modes, for a take numbered from 1
// and one numbered from its timecode, whatever order the forearm's body map takes its
// translations and rotations in and whichever axes it locks (the shared rig table's orders).
TEST_F(AnimEdit, SpreadKeyFrameChangesKeepsEditedKeysOnEveryBodyMapOrder) {
    BagModel model;
    ASSERT_TRUE(model.read("../../examples/arm.mdl"));
    BagBody* forearm = model.findBody("forearm");
    ASSERT_NE(forearm, nullptr);
    const char* names[6] = {"tx", "ty", "tz", "rx", "ry", "rz"};
    int checked = 0;
    for (const testrigs::Rig& row : testrigs::allRigs()) {
        if (!row.hasDofOrder()) continue;
        BaMapping m;
        auto* map = new BaUnlockedBodyMap();
        map->bodyId = forearm->id();
        int vars = 0;
        for (const std::string& dof : row.dofs()) {
            const int index = int(std::find(names, names + 6, dof) - names) + 1;
            map->appendTransform(index, row.isLocked(dof) ? 0 : ++vars);
        }
        m.adoptBodyMap(map);
        m.countSysVars();
        BaAnimMapping mapping(m);
        const BaReadOnlyBodyMapWrapper view(mapping.bodyMap(forearm->id()), &mapping.held);
        for (int first : {1, 86400})
            for (int mode : {1, 2}) {
                SCOPED_TRACE(row.name + " from " + std::to_string(first) + " mode " + std::to_string(mode));
                BaMotion motion;
                motion.numSysVars = vars;
                for (int i = 0; i <= 10; ++i) {
                    auto* f = new BaFrame(first + i, vars);
                    for (int v = 0; v < vars; ++v) f->data[v] = 0.3f * std::sin(0.2f * i + 0.9f * v);
                    motion.adoptFrame(f);
                }
                const BaMotion base = motion;
                const int keys[3] = {first, first + 5, first + 10};
                for (int k = 0; k < 3; ++k)
                    for (int v = 0; v < vars; ++v) motion.findFrame(keys[k])->data[v].value += 0.4f * (k + 1) - 0.25f * v;
                const BaMotion keyed = motion;
                BagAnim anim;
                anim.setModel(&model);
                anim.setMapping(&mapping);
                anim.setMotion(&motion);
                BtDArray<int> keyList;
                for (int k : keys) keyList.append(k);
                BtList<BagBody*> bodies;
                bodies.append(forearm);
                EXPECT_TRUE(anim.spreadKeyFrameChanges(&base, keyList, bodies, mode));
                for (int k : keys) {
                    BtCoordSystem got, want;
                    BagBodyMapCoordSystemAt(got, motion.findFrame(k), view);
                    BagBodyMapCoordSystemAt(want, keyed.findFrame(k), view);
                    expectNear(got, want);
                }
                ++checked;
            }
    }
    EXPECT_GT(checked, 0);  // the table holds body-map rows
}

TEST_F(AnimEdit, SpreadKeyFrameChangesFollowsTheFramesNotTheIdSpan) {
    // Key frames 1 and 9 999 999 with one frame between: the change motion holds three frames.
    Rig rig(motionOf({1, 5000000, 9999999}, [](int, int) { return 0.0f; }));
    std::unique_ptr<BaMotion> base = motionOf({1, 5000000, 9999999}, [](int, int) { return 0.0f; });
    rig.motion->findFrame(1)->data[8] = 0.2f;
    rig.motion->findFrame(9999999)->data[8] = 0.4f;
    BtDArray<int> keys;
    keys.append(9999999);  // taken sorted
    keys.append(1);
    BtList<BagBody*> bodies;
    bodies.append(rig.body(kSpine));
    bodies.append(rig.body(kScaled));  // unmapped: nothing to spread
    EXPECT_TRUE(rig.anim.spreadKeyFrameChanges(base.get(), keys, bodies, 2));
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_NEAR(rig.motion->findFrame(1)->valueAt(8), 0.2f, 1e-5f);
    EXPECT_NEAR(rig.motion->findFrame(9999999)->valueAt(8), 0.4f, 1e-5f);
    const float middle = rig.motion->findFrame(5000000)->valueAt(8);
    EXPECT_GT(middle, 0.2f);
    EXPECT_LT(middle, 0.4f);
}

// ---------------------------------------------------------------- the own motion as argument

TEST_F(AnimEdit, EditsGivenTheOwnMotionMatchASeparateCopy) {
    // Each edit runs twice: once on a separate copy of the own motion, once on the own motion
    // itself. Both must end alike, and the frame index must follow the own motion.
    BtDArray<float> samples;
    for (float s : {1.0f, 0.5f}) samples.append(s);
    BtInterpFloatArrayCurve half(samples);
    auto spiked = [](int id, int v) { return smoothValue(id, v) + (id == 6 && v == 9 ? 0.8f : 0.0f); };
    struct Case {
        const char* name;
        std::vector<int> ids;
        // Runs the edit with arg as its motion argument.
        std::function<void(Rig&, BaMotion* arg)> run;
    };
    const std::vector<Case> cases = {
        {"fill key frames",
         {1, 4, 9, 12},
         [&](Rig& r, BaMotion* arg) { EXPECT_TRUE(r.anim.fillKeyFrames(1, 12, arg, &half, nullptr, nullptr)); }},
        {"retime the frame", range(1, 11),
         [&](Rig& r, BaMotion* arg) {
             EXPECT_TRUE(r.anim.retimeFrames(arg, nullptr, false, 1, 11, &half, nullptr, nullptr));
         }},
        {"retime a body tree", range(1, 11),
         [&](Rig& r, BaMotion* arg) {
             EXPECT_TRUE(r.anim.retimeFrames(arg, r.body(kPelvis), true, 1, 11, &half, nullptr, nullptr));
         }},
        {"smooth a body tree whose bodies share variables", range(1, 12),
         [&](Rig& r, BaMotion* arg) {
             // The head turns on the spine's variables: smoothing the head must read them as
             // they were before the spine was smoothed.
             BaMapping shared;
             shared.adoptBodyMap(makeBodyMap(kSpine, {6, 5, 4}, {7, 8, 9}));
             shared.adoptBodyMap(makeBodyMap(kHead, {6, 5, 4}, {7, 8, 9}));
             shared.countSysVars();
             r.mapping = std::make_unique<BaAnimMapping>(shared);
             r.anim.setMapping(r.mapping.get());
             EXPECT_TRUE(r.anim.smoothBodyTree(arg, r.body(kSpine), true, 1, 12, 1, nullptr, nullptr));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig separate(motionOf(c.ids, spiked));
        BaMotion copy = *separate.motion;
        c.run(separate, &copy);
        const BaMotion& expected = copy;

        Rig own(motionOf(c.ids, spiked));
        c.run(own, own.motion.get());
        EXPECT_EQ(idsOf(*own.motion), idsOf(expected));
        if (idsOf(*own.motion) != idsOf(expected)) continue;
        for (int i = 0; i < expected.numFrames(); ++i)
            expectSameValues(*own.motion->frame(i), *expected.frame(i), 1e-4f);
        for (int id : idsOf(*own.motion)) {
            const BaFrame* indexed = own.anim.motionFrame(id);
            EXPECT_TRUE(indexed && indexed->frameId == id) << id;
        }
    }
}

// ---------------------------------------------------------------- warping

TEST_F(AnimEdit, WarpJoinsTheTargetToTheOwnMotionAtBothEnds) {
    Rig rig(motionOf(range(1, 9), smoothValue));
    BaMotion same = *rig.motion;
    BaMotion before = *rig.motion;
    rig.anim.warpMotionBetween(&same, 2, 8, 2, nullptr);
    EXPECT_TRUE(*rig.motion == before);

    // The target is the own motion turned 0.3 about the spine's x at frame 2, 0.1 at frame 8.
    BaMotion target = *rig.motion;
    for (int f = 1; f <= 9; ++f) target.findFrame(f)->data[8].value += 0.3f - 0.2f * (f - 2) / 6.0f + 0.5f * (f == 5);
    rig.anim.warpBodyBetween(&target, 2, 8, rig.view(kSpine), 2, nullptr);
    expectSameValues(*rig.motion->findFrame(2), *before.findFrame(2));
    expectSameValues(*rig.motion->findFrame(8), *before.findFrame(8));
    // Frame 5 follows the target's bump, offset back by the blended difference.
    EXPECT_NEAR(rig.motion->findFrame(5)->valueAt(8), before.findFrame(5)->valueAt(8) + 0.5f, 1e-3f);
    EXPECT_NEAR(rig.motion->findFrame(4)->valueAt(8), before.findFrame(4)->valueAt(8), 1e-3f);
    expectSameValues(*rig.motion->findFrame(1), *before.findFrame(1));
}

// ---------------------------------------------------------------- moving bodies over frames

TEST_F(AnimEdit, SetBodyCoordSystemAtFrameSolvesOrPassesOver) {
    Rig rig(motionOf({2, 4}, smoothValue));
    BtCoordSystem cs;
    cs.setDiagonal(1.0f);
    cs.rotateLocalZ(0.4f);
    cs.setOrigin(BtPoint(1, 2, 3));
    BaMotion before = *rig.motion;
    // The first key frame is its own reference.
    rig.anim.setBodyCoordSystemAtFrame(rig.body(kPelvis), cs, 2, true);
    expectNear(rig.pose(*rig.motion, 2, kPelvis), cs);
    rig.anim.setBodyCoordSystemAtFrame(rig.body(kPelvis), cs, 3, true);  // no frame 3
    rig.anim.setBodyCoordSystemAtFrame(rig.body(kStatic), cs, 4, true);  // no body map
    expectSameValues(*rig.motion->findFrame(4), *before.findFrame(4));
    EXPECT_EQ(rig.motion->numFrames(), 2);
}

TEST_F(AnimEdit, TransformBodyOverFramesEditsOnlyTheKeyFramesInRange) {
    Rig rig(motionOf({1, 3, 5, 7}, smoothValue));
    BaMotion before = *rig.motion;
    BtCoordSystem m;
    m.setDiagonal(1.0f);
    m.setOrigin(BtPoint(0, 0, 5));
    rig.anim.transformBodyOverFrames(rig.body(kPelvis), m, 2, 5, false);
    for (int f : {1, 7}) expectSameValues(*rig.motion->findFrame(f), *before.findFrame(f));
    for (int f : {3, 5}) {
        BtCoordSystem expected = rig.pose(before, f, kPelvis);
        expected.postMultiply(m);
        expectNear(rig.pose(*rig.motion, f, kPelvis), expected);
    }
    // In model space: a move of the static pose's frame, here with the pelvis's base a pure
    // translation, is the same move.
    BaMotion moved = *rig.motion;
    rig.anim.transformBodyInModelSpaceOverFrames(rig.body(kPelvis), m, 1, 1, false);
    BtCoordSystem expected = rig.pose(moved, 1, kPelvis);
    expected.postMultiply(m);
    expectNear(rig.pose(*rig.motion, 1, kPelvis), expected);
}

// A move that has no finite answer (a body of scale 0 or of no finite scale moved in the
// model's space, a transform holding NaN or infinity, a product that overflows) is refused
// with an error, and every frame stays as it was: the solver would write NaN into them all.
TEST_F(AnimEdit, MovesWithoutAFiniteAnswerAreRefused) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    auto translation = [](float x) {
        BtCoordSystem m;
        m.setDiagonal(1.0f);
        m.setOrigin(BtPoint(x, 0, 0));
        return m;
    };
    struct Case {
        const char* name;
        std::function<void(Rig&)> edit;
    };
    const std::vector<Case> cases = {
        {"model space, scale 0",
         [&](Rig& r) {
             r.body(kPelvis)->bodyScale = 0.0f;
             r.anim.transformBodyInModelSpaceOverFrames(r.body(kPelvis), translation(1), 1, 9, true);
         }},
        {"model space, scale NaN",
         [&](Rig& r) {
             r.body(kPelvis)->bodyScale = nan;
             r.anim.transformBodyInModelSpaceOverFrames(r.body(kPelvis), translation(1), 1, 9, false);
         }},
        {"model space, a NaN move",
         [&](Rig& r) { r.anim.transformBodyInModelSpaceOverFrames(r.body(kPelvis), translation(nan), 1, 9, true); }},
        {"over frames, an infinite move",
         [&](Rig& r) { r.anim.transformBodyOverFrames(r.body(kPelvis), translation(inf), 1, 9, true); }},
        {"over frames, a move that overflows at the last frames only",
         [&](Rig& r) {
             // Frames 8 and 9 sit far out, so that only their product overflows: the frames
             // before them must not be written either.
             for (int f : {8, 9}) r.motion->findFrame(f)->data[0].value = 3e38f;
             r.anim.transformBodyOverFrames(r.body(kPelvis), translation(3e38f), 1, 9, true);
         }},
        {"multiplied over frames, NaN", [&](Rig& r) { r.anim.multiplyBodyOverFrames(r.body(kSpine), translation(nan), 1, 9); }},
        {"one frame, NaN",
         [&](Rig& r) { r.anim.setBodyCoordSystemAtFrame(r.body(kHead), translation(nan), 4, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        Rig rig(motionOf(range(1, 9), smoothValue));
        c.edit(rig);
        // Compared with what the edit saw, after any set-up above.
        Rig fresh(motionOf(range(1, 9), smoothValue));
        for (int i = 0; i < rig.motion->numFrames(); ++i) {
            const BaFrame& f = *rig.motion->frame(i);
            for (int v = 0; v < f.count; ++v) EXPECT_TRUE(std::isfinite(f.valueAt(v))) << f.frameId << " " << v;
            if (f.frameId < 8) expectSameValues(f, *fresh.motion->frame(i), 0.0f);
        }
        EXPECT_TRUE(BtGlobalMessages.hasMessages() && !BtGlobalMessages.hasWarning());
    }
    // A body of scale 2 still moves, by the move without its scale.
    Rig scaled(motionOf(range(1, 3), smoothValue));
    scaled.body(kPelvis)->bodyScale = 2.0f;
    BtGlobalMessages.clear();
    scaled.anim.transformBodyInModelSpaceOverFrames(scaled.body(kPelvis), translation(1), 1, 3, true);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// An easing curve whose weights are not finite: the frames it would write are left as they
// were (or not filled), no NaN reaches a motion, and the call posts one error.
TEST_F(AnimEdit, EasingWithoutFiniteWeightsWritesNoNaN) {
    BtDArray<float> samples;
    for (float v : {0.0f, std::nanf(""), 1.0f}) samples.append(v);
    const BtInterpFloatArrayCurve curve(samples);
    struct Case {
        const char* name;
        // Runs the edit; answers the motion it wrote.
        std::function<const BaMotion*(Rig&, BaMotion& scratch)> edit;
    };
    const std::vector<Case> cases = {
        {"fill key frames",
         [&](Rig& r, BaMotion& out) {
             auto gaps = motionOf({1, 5, 9}, smoothValue);
             r.anim.setMotion(gaps.get());
             EXPECT_TRUE(r.anim.fillKeyFrames(1, 9, &out, &curve, nullptr, nullptr));
             EXPECT_EQ(idsOf(out), (std::vector<int>{1, 5, 9}));
             r.anim.setMotion(r.motion.get());
             return &out;
         }},
        {"retime",
         [&](Rig& r, BaMotion& target) {
             target = *r.motion;
             EXPECT_TRUE(r.anim.retimeFrames(&target, nullptr, false, 1, 9, &curve, nullptr, nullptr));
             return &target;
         }},
        {"retime a body tree",
         [&](Rig& r, BaMotion& target) {
             target = *r.motion;
             EXPECT_TRUE(r.anim.retimeFrames(&target, r.body(kPelvis), true, 1, 9, &curve, nullptr, nullptr));
             return &target;
         }},
        {"warp",
         [&](Rig& r, BaMotion& other) {
             other = *r.motion;
             for (int i = 0; i < other.numFrames(); ++i) other.frames.data[i]->data[0].value += 1.0f;
             r.anim.warpMotionBetween(&other, 1, 9, 0, &curve);
             return r.motion.get();
         }},
        {"interpolate a body between two frames",
         [&](Rig& r, BaMotion&) {
             BagInterpolateBodyBetween(r.motion.get(), 1, 9, r.view(kPelvis), &curve);
             return r.motion.get();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        Rig rig(motionOf(range(1, 9), smoothValue));
        const BaMotion before = *rig.motion;
        BaMotion scratch;
        const BaMotion* written = c.edit(rig, scratch);
        for (int i = 0; i < written->numFrames(); ++i) {
            const BaFrame& f = *written->frame(i);
            for (int v = 0; v < f.count; ++v) EXPECT_TRUE(std::isfinite(f.valueAt(v))) << f.frameId << " " << v;
            if (const BaFrame* was = before.findFrame(f.frameId)) {
                expectSameValues(f, *was, 0.0f);
            }
        }
        EXPECT_TRUE(BtGlobalMessages.hasMessages() && !BtGlobalMessages.hasWarning() &&
                    BtGlobalMessages.head()->older() == nullptr)
            << "one error a call";
    }
}

// ---------------------------------------------------------------- free functions

TEST_F(AnimEdit, ReflectPivotAndInterpolateBetween) {
    BtCoordSystem a, b, out;
    a.setDiagonal(1.0f);
    a.setOrigin(BtPoint(1, 0, 0));
    b.setDiagonal(1.0f);
    b.rotateLocalZ(0.3f);
    b.setOrigin(BtPoint(2, 1, 0));
    BagReflectCoordSystem(out, a, b);
    BtCoordSystem expected;
    expected.setDiagonal(1.0f);
    expected.rotateLocalZ(0.6f);
    expected.setOrigin(BtPoint(3, 2, 0));
    expectNear(out, expected);

    BtCoordSystem turn;
    turn.setDiagonal(1.0f);
    turn.rotateLocalZ(1.5707964f);
    BagPivotCoordSystem(out, turn, BtPoint(1, 0, 0));
    BtPoint p;
    BtTransformPoint(&p, BtPoint(1, 0, 0), out);  // the pivot stays
    EXPECT_NEAR(p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.y, 0.0f, 1e-5f);

    Rig rig(motionOf({1, 2, 3, 5}, [](int id, int v) { return v == 9 ? 0.1f * id : 0.0f; }));
    rig.motion->findFrame(2)->data[8] = 1.0f;
    BagInterpolateBodyTreeBetween(rig.body(kPelvis), rig.motion.get(), rig.mapping.get(), 1, 5, true, nullptr);
    EXPECT_NEAR(rig.motion->findFrame(2)->valueAt(8), 0.2f, 1e-5f);
    EXPECT_NEAR(rig.motion->findFrame(3)->valueAt(8), 0.3f, 1e-5f);
}

}  // namespace

namespace {

TEST_F(AnimEdit, MultiplyAndSplineOverFrames) {
    Rig rig(motionOf({1, 2, 3, 4, 5}, smoothValue));
    EXPECT_TRUE(rig.anim.validateMotion());
    BaMotion before = *rig.motion;
    BtCoordSystem m;
    m.setDiagonal(1.0f);
    m.rotateLocalX(0.2f);
    rig.anim.multiplyBodyOverFrames(rig.body(kHead), m, 2, 3);
    for (int f : {2, 3}) {
        BtCoordSystem expected;
        expected.setProduct(rig.pose(before, f, kHead), m);
        expectNear(rig.pose(*rig.motion, f, kHead), expected);
    }
    for (int f : {1, 4, 5}) expectSameValues(*rig.motion->findFrame(f), *before.findFrame(f));

    // Splining from keys 1 and 5 over a straight path changes nothing between them that a
    // straight path does not already hold; a bump at 3 is replaced.
    std::unique_ptr<BaMotion> straight =
        motionOf({1, 2, 3, 4, 5}, [](int id, int v) { return v == 9 ? 0.1f * id : 0.0f; });
    straight->findFrame(3)->data[8] = 1.0f;
    BtDArray<int> keys;
    keys.append(1);
    keys.append(5);
    BagSplineBodyTree(rig.body(kPelvis), straight.get(), rig.mapping.get(), keys, true);
    EXPECT_NEAR(straight->findFrame(3)->valueAt(8), 0.3f, 1e-3f);
    EXPECT_NEAR(straight->findFrame(5)->valueAt(8), 0.5f, 1e-6f);
}

}  // namespace
