// Progress callbacks of a cross-fade that change the motions being blended on the way.
#include <gtest/gtest.h>

#include "animmodel/anim_splice.h"
#include "animmodel/tests/take_test_util.h"

namespace blend_callback_edits {

using namespace taketest;

struct Edit {
    BaMotion* motion = nullptr;
    int keep = 0;  // frames of the motion left after the first call
};

bool CutMotion(BagAnim*, BaMotion*, void* userData, int) {
    auto* edit = static_cast<Edit*>(userData);
    if (edit->motion) {
        BaMotion& m = *edit->motion;
        for (int i = edit->keep; i < m.numFrames(); ++i) delete m.frames.data[i];
        m.frames.setCount(edit->keep);
        edit->motion = nullptr;
    }
    return true;
}

struct Case {
    const char* name;
    bool cutA;
    int keep;
};

class BlendCallbackEdits : public ::testing::TestWithParam<Case> {};

// The blend reads no frame the callback took away: it ends with what is left.
TEST_P(BlendCallbackEdits, FramesTakenAwayByTheCallbackAreNotRead) {
    const Case c = GetParam();
    auto a = MakeMotion(Ids(1, 10), 1, [](int id, int) { return static_cast<float>(id); });
    auto b = MakeMotion(Ids(1, 10), 1, [](int id, int) { return 100.0f + id; });
    Edit edit{c.cutA ? a.get() : b.get(), c.keep};
    BaMotion out;
    BagBlendMotions(*a, 3, 8, *b, 2, nullptr, out, CutMotion, nullptr, &edit, nullptr);
    for (int i = 1; i < out.numFrames(); ++i) EXPECT_LT(out.frame(i - 1)->frameId, out.frame(i)->frameId) << c.name;
}

INSTANTIATE_TEST_SUITE_P(, BlendCallbackEdits,
                         ::testing::Values(Case{"a emptied", true, 0}, Case{"a cut short", true, 4},
                                           Case{"b emptied", false, 0}, Case{"b cut short", false, 3}),
                         [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

}  // namespace blend_callback_edits
