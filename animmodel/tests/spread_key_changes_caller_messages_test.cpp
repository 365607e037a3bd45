// Spreading key frame changes judges only its own messages and leaves the ones a caller had
// on the global list as they were: the same objects, the same texts and kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/tests/take_test_util.h"
#include "toolkit/tests/global_messages_view.h"

namespace spread_key_changes_caller_messages_test {

using msgview::GlobalList;
using msgview::MessageAt;

using namespace taketest;

// Body 1 moves freely on variables 1-6, its child body 2 on 7-12; the key frames of the
// base are moved, and the spread is read off the motion.
struct Outcome {
    bool result;
    std::vector<float> values;
    std::vector<std::string> posted;
};

Outcome Spread() {
    Take t(MakeModel({{1, 0}, {2, 1}}), MakeMapping({FreeBody(1, 1), FreeBody(2, 7)}),
           MakeMotion(Ids(1, 13), 12, [](int id, int v) { return 0.05f * v + 0.02f * id * v; }));
    const BaMotion base = *t.motion;
    for (int k : {5, 9}) t.motion->findFrame(k)->data[0].value += 1.0f;
    BtDArray<int> keys;
    for (int k : {1, 5, 9, 13}) keys.append(k);
    BtList<BagBody*> bodies;
    bodies.append(t.body(1));
    bodies.append(t.body(2));
    const int before = int(GlobalList().size());
    Outcome out;
    out.result = t->spreadKeyFrameChanges(&base, keys, bodies, 0);
    for (int i = 0; i < t.motion->numFrames(); ++i)
        for (int v = 0; v < 12; ++v) out.values.push_back(t.motion->frame(i)->data[v].value);
    const std::vector<std::string> all = GlobalList();
    out.posted.assign(all.begin(), all.begin() + (int(all.size()) - before));
    return out;
}

TEST_F(TakeTest, SpreadKeepsTheCallersNewestMessage) {
    const Outcome want = Spread();
    for (bool warning : {false, true}) {
        SCOPED_TRACE(warning ? "caller's warning" : "caller's error");
        BtGlobalMessages.clear();
        BtError("older");
        BtGlobalMessages.push(warning, "caller's own");
        const BtMessage* mine = BtGlobalMessages.head();
        const Outcome got = Spread();
        EXPECT_EQ(got.result, want.result);
        EXPECT_EQ(got.values, want.values);
        EXPECT_EQ(got.posted, want.posted);
        ASSERT_EQ(MessageAt(int(want.posted.size())), mine);
        EXPECT_STREQ(mine->text().c_str(), "caller's own");
        EXPECT_EQ(mine->isWarning(), warning);
        EXPECT_EQ(mine->older() ? std::string(mine->older()->text().c_str()) : "", "older");
    }
}

}  // namespace spread_key_changes_caller_messages_test
