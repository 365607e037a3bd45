// Motion edits of an animated model on a take numbered from its timecode (frames 86 400 on),
// as a pipeline's script makes them: what each edit changes, what it leaves, and what a
// cancel or an edit given its range the other way round leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"
#include "animmodel/tests/rig_support.h"
#include "mapping/motion.h"
#include "toolkit/message_list.h"

namespace {

constexpr int kTakeStart = 86400;
constexpr int kTakeFrames = 12;

// The row with its frames numbered from 86 400, its values those of frames 7 on (so that the
// poses are those of an ordinary take, not of a walk 40 km long).
std::unique_ptr<rigtest::RigScene> takeOn(const char* rowName) {
    testrigs::Rig row = testrigs::allRigs().front();
    for (const testrigs::Rig& r : testrigs::allRigs())
        if (r.name == rowName) row = r;
    row.firstFrame = kTakeStart;
    auto scene = rigtest::buildRig(row, kTakeFrames);
    BaMotion& m = *scene->motion();
    for (int i = 0; i < m.frames.count; ++i)
        for (int v = 1; v <= m.frames.data[i]->count; ++v)
            m.frames.data[i]->data[v - 1].value = rigtest::rigValue(7 + i, v, false);
    scene->root()->setMotion(&m);
    return scene;
}

BtCoordSystem mapAt(const rigtest::RigScene& scene, const BaMotion& motion, int frame) {
    BtCoordSystem cs;
    BagMappedBodyCoordSystem(cs, motion.findFrame(frame), scene.root()->mapping(), scene.pelvis());
    return cs;
}

// The variables that move the pelvis (its own six).
bool movesPelvis(const rigtest::RigScene& scene, int var) {
    return scene.rig().posedParents > 0 ? var >= 11 : var <= 6;
}

::testing::AssertionResult sameValues(const BaFrame& a, const BaFrame& b) {
    for (int v = 0; v < a.count; ++v)
        if (!(a.data[v].value == b.data[v].value))
            return ::testing::AssertionFailure() << "variable " << v + 1 << ": " << a.data[v].value << " vs "
                                                 << b.data[v].value;
    return ::testing::AssertionSuccess();
}

bool cancelFromPassTwo(BagAnim*, BaMotion*, void*, int pass) {
    return pass < 2;
}

class TakeEdits : public ::testing::TestWithParam<const char*> {};

// An edit changes the pelvis over its range and nothing else; given the range the other way
// round, or cancelled part-way, it leaves the take as it was.
TEST_P(TakeEdits, EditsLeaveWhatLiesOutsideThem) {
    BtGlobalMessages.clear();
    auto scene = takeOn(GetParam());
    BagAnim* anim = scene->root();
    ASSERT_EQ(anim->firstFrame(), kTakeStart);
    ASSERT_EQ(anim->lastFrame(), kTakeStart + kTakeFrames - 1);
    const BtCoordSystem move = rigtest::rigMove(BtPoint(0.5f, -1, 2), BtPoint(0.3f, 0.2f, -0.4f));
    const int first = kTakeStart + 2, last = kTakeStart + 5;

    const BaMotion was(*scene->motion());
    anim->transformBodyOverFrames(scene->pelvis(), move, last, first, true);
    EXPECT_TRUE(*scene->motion() == was) << "range the other way round";
    anim->transformBodyOverFrames(scene->pelvis(), move, first, last, true);
    for (int f = kTakeStart; f < kTakeStart + kTakeFrames; ++f) {
        const BaFrame& now = *scene->motion()->findFrame(f);
        const BaFrame& before = *was.findFrame(f);
        for (int v = 1; v <= now.count; ++v) {
            if (f < first || f > last || !movesPelvis(*scene, v)) {
                EXPECT_EQ(now.data[v - 1].value, before.data[v - 1].value) << "frame " << f << " variable " << v;
            }
        }
        if (f >= first && f <= last) {
            BtCoordSystem want;
            want.setProduct(mapAt(*scene, was, f), move);
            EXPECT_TRUE(animtest::near(mapAt(*scene, *scene->motion(), f), want, 2e-3f)) << "frame " << f;
        }
    }

    // The same move given in the model's space moves the pelvis's global by it.
    const BaMotion moved(*scene->motion());
    anim->transformBodyInModelSpaceOverFrames(scene->pelvis(), move, first, last, false);
    for (int f = kTakeStart; f < kTakeStart + kTakeFrames; ++f) {
        BtCoordSystem was, want, now;
        BagBodyGlobalCoordSystemAt(was, moved.findFrame(f), anim->mapping(), scene->pelvis());
        want = was;
        if (f >= first && f <= last) want.setProduct(was, move);
        BagBodyGlobalCoordSystemAt(now, scene->motion()->findFrame(f), anim->mapping(), scene->pelvis());
        EXPECT_TRUE(animtest::near(now, want, 2e-3f)) << "model space, frame " << f;
    }

    // A warp towards another take leaves the frames at and outside its ends.
    BaMotion other(*scene->motion());
    for (int i = 0; i < other.frames.count; ++i) other.frames.data[i]->data[0].value += 1.0f + 0.1f * i;
    const BaMotion edited(*scene->motion());
    anim->warpMotionBetween(&other, kTakeStart + 8, kTakeStart + 3, 2, nullptr);
    EXPECT_TRUE(*scene->motion() == edited) << "warp the other way round";
    anim->warpMotionBetween(&other, kTakeStart + 3, kTakeStart + 8, 2, nullptr);
    for (int f = kTakeStart; f < kTakeStart + kTakeFrames; ++f) {
        if (f <= kTakeStart + 3 || f >= kTakeStart + 8) {
            EXPECT_TRUE(sameValues(*scene->motion()->findFrame(f), *edited.findFrame(f))) << "warp, frame " << f;
        }
    }

    // Smoothing cancelled in its second pass, into a motion of the caller's and into the own.
    const BaMotion warped(*scene->motion());
    BaMotion out;
    EXPECT_FALSE(anim->smoothMotion(&out, scene->pelvis(), true, kTakeStart, kTakeStart + kTakeFrames - 1, 3,
                                    cancelFromPassTwo, nullptr));
    EXPECT_EQ(anim->motion(), scene->motion());
    EXPECT_TRUE(*scene->motion() == warped);
    EXPECT_FALSE(anim->smoothMotion(anim->motion(), scene->pelvis(), true, kTakeStart, kTakeStart + kTakeFrames - 1, 3,
                                    cancelFromPassTwo, nullptr));
    EXPECT_TRUE(*scene->motion() == warped);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

// Changes made at key frames and spread over the frames between them keep the key poses in
// every mode: the change is taken and given back in the same frame.
TEST_P(TakeEdits, SpreadChangesKeepTheKeyPosesInEveryMode) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        BtGlobalMessages.clear();
        auto scene = takeOn(GetParam());
        BagAnim* anim = scene->root();
        const BaMotion base(*scene->motion());
        const int keys[] = {kTakeStart, kTakeStart + 4, kTakeStart + kTakeFrames - 1};
        anim->transformBodyOverFrames(scene->pelvis(),
                                      rigtest::rigMove(BtPoint(0.5f, -1, 2), BtPoint(0.3f, 0.2f, -0.4f)), keys[1],
                                      keys[1], true);
        const BaMotion keyed(*scene->motion());
        BtDArray<int> keyList;
        for (int k : keys) keyList.append(k);
        BtList<BagBody*> bodies;
        bodies.append(scene->pelvis());
        EXPECT_TRUE(anim->spreadKeyFrameChanges(&base, keyList, bodies, mode));
        for (int k : keys)
            EXPECT_TRUE(animtest::near(mapAt(*scene, *scene->motion(), k), mapAt(*scene, keyed, k), 2e-3f))
                << "key frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Takes, TakeEdits, ::testing::Values("identity", "baseTurnedY", "chainOfThree", "scaledBody"));

}  // namespace
