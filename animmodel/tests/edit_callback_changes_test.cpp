// Motion edits that call back between frames or bodies, with callbacks that change what the
// edit walks: the frames of the motion they are handed, the bodies of the model. The edit
// reads nothing freed (run under valgrind or the sanitizer build) and ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "animmodel/anim.h"
#include "animmodel/tests/anim_support.h"
#include "mapping/interp_curve.h"

namespace edit_callback_changes {

using namespace animtest;

struct Fixture {
    std::unique_ptr<BagModel> model = makeModel();
    std::unique_ptr<BaAnimMapping> mapping = makeMapping();
    std::unique_ptr<BaMotion> motion = makeMotion(10);
    BagAnim anim;
    Fixture() {
        anim.setModel(model.get());
        anim.setMapping(mapping.get());
        anim.setMotion(motion.get());
    }
};

// At frame 4: removes frame 4 itself and the last two frames of the motion it is handed.
bool RemoveFramesOfTarget(BagAnim*, BaMotion* target, void*, int frame) {
    if (frame == 4) {
        target->deleteFrame(4, false);
        target->deleteFrame(9, false);
        target->deleteFrame(10, false);
    }
    return true;
}

// At frame 4: removes frames of the played motion instead.
bool RemoveFramesOfOwn(BagAnim* anim, BaMotion*, void*, int frame) {
    if (frame == 4) {
        anim->motion()->deleteFrame(4, false);
        anim->motion()->deleteFrame(9, false);
        anim->motion()->deleteFrame(10, false);
    }
    return true;
}

TEST(RetimeWithCallbackEdits, FramesTheCallbackRemovesAreNeitherReadNorWritten) {
    struct Row {
        const char* name;
        bool withBody;
        bool intoOwn;
        BagAnimMotionCallback callback;
    };
    const Row rows[] = {
        {"whole frames, separate target", false, false, RemoveFramesOfTarget},
        {"one body and its subtree, separate target", true, false, RemoveFramesOfTarget},
        {"whole frames, own motion as target", false, true, RemoveFramesOfTarget},
        {"whole frames, callback edits the own motion", false, true, RemoveFramesOfOwn},
        {"one body, callback edits the own motion", true, true, RemoveFramesOfOwn},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        BaMotion separate = *f.motion;
        BaMotion* target = row.intoOwn ? f.motion.get() : &separate;
        BagBody* body = row.withBody ? f.model->body(kPelvis) : nullptr;
        EXPECT_TRUE(f.anim.retimeFrames(target, body, true, 1, 10, nullptr, row.callback, nullptr));
        // Re-timing the own motion works on a copy, which the callback is handed: the frames
        // it removes there are only not written back.
        const bool removed = !row.intoOwn || row.callback == RemoveFramesOfOwn;
        EXPECT_EQ(target->findFrame(4) == nullptr, removed);
        EXPECT_EQ(target->findFrame(10) == nullptr, removed);
        // The frames left keep their own poses (no easing curve), up to rounding.
        const std::unique_ptr<BaMotion> original = makeMotion(10);
        for (int i = 0; i < target->frames.count; ++i) {
            const BaFrame& frame = *target->frames.data[i];
            const BaFrame& was = *original->findFrame(frame.frameId);
            for (int v = 0; v < kFixtureVars; ++v) EXPECT_NEAR(frame.data[v], was.data[v], 1e-3f) << frame.frameId;
        }
    }
}

// An easing curve that gives a position no frame has: the frame is passed over.
TEST(RetimeWithCallbackEdits, AnEasingValueBeyondEveryFrameNumberIsPassedOver) {
    for (float value : {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f}) {
        Fixture f;
        BtInterpFloatArrayCurve curve;
        curve.samples.setCount(2);
        curve.samples.data[0] = value;
        curve.samples.data[1] = value;
        BaMotion target = *f.motion;
        EXPECT_TRUE(f.anim.retimeFrames(&target, nullptr, false, 1, 10, &curve, nullptr, nullptr));
        EXPECT_TRUE(target == *f.motion) << value;
    }
}

// The widest range: every distance between a frame and the first number fits the arithmetic
// (the sanitizer build checks it); the frames stay, at whatever pose the positions give.
TEST(RetimeWithCallbackEdits, TheWidestRangeKeepsEveryFrame) {
    Fixture f;
    BaMotion target = *f.motion;
    EXPECT_TRUE(f.anim.retimeFrames(&target, nullptr, false, INT32_MIN, INT32_MAX, nullptr, nullptr, nullptr));
    EXPECT_TRUE(f.anim.retimeFrames(&target, f.model->body(kPelvis), true, INT32_MIN, INT32_MAX, nullptr, nullptr,
                                    nullptr));
    EXPECT_EQ(target.frames.count, 10);
}

TEST(BodyWalksWithCallbackEdits, ABodyTheCallbackRemovesIsNotVisited) {
    // The pre-order of the fixture: 0, pelvis, spine, head, scaled, static, prop; a body's
    // children wait on the walk from its visit on. Smoothing calls back once per body,
    // re-timing once per frame (frames 2 to 9 of each body).
    struct Row {
        const char* name;
        bool smooth;
        int removeAtCall;
        int removedId;
    };
    const Row rows[] = {
        {"smoothing, a body waiting its turn", true, 4, kScaled},
        {"smoothing, the body just visited and its subtree", true, 6, kStatic},
        {"re-timing, a body waiting its turn", false, 18, kScaled},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        struct State {
            int calls = 0;
            int at = 0;
            int id = 0;
        } state{0, row.removeAtCall, row.removedId};
        auto callback = [](BagAnim* anim, BaMotion*, void* user, int) {
            auto* s = static_cast<State*>(user);
            if (++s->calls == s->at && anim->model()->body(s->id)) anim->removeBody(s->id);
            return true;
        };
        BaMotion target;
        if (row.smooth) {
            EXPECT_TRUE(f.anim.smoothMotion(&target, f.model->body(0), true, 1, 10, 1, callback, &state));
        } else {
            target = *f.motion;
            // The scaled body goes while the head is re-timed.
            EXPECT_TRUE(f.anim.retimeFrames(&target, f.model->body(kPelvis), true, 1, 10, nullptr, callback, &state));
        }
        EXPECT_EQ(f.model->body(row.removedId), nullptr);
        EXPECT_EQ(target.frames.count, 10);
    }
}

}  // namespace edit_callback_changes
