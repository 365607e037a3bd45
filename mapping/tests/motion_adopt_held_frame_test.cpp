// Adopting a frame into a motion that already holds it: the motion must end up holding
// each frame once (and freeing each once), as if a separate frame had been adopted.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "mapping/frame.h"
#include "mapping/motion.h"

namespace map_adopt_held {

std::vector<int> Ids(const BaMotion& m) {
    std::vector<int> ids;
    for (int i = 0; i < m.frames.count; ++i) ids.push_back(m.frames.data[i]->frameId);
    return ids;
}

bool EachFrameHeldOnce(const BaMotion& m) {
    std::set<const BaFrame*> seen(m.frames.data, m.frames.data + m.frames.count);
    return static_cast<int>(seen.size()) == m.frames.count;
}

TEST(MotionAdoptHeldFrame, HeldFrameIsAdoptedAsACopy) {
    for (int at : {0, 1, 2}) {
        SCOPED_TRACE(at);
        BaMotion m(1, 3);
        m.frames.data[at]->data[0].value = 7.5f;
        BaFrame* held = m.frames.data[at];
        m.adoptFrame(held);
        ASSERT_EQ(m.frames.count, 4);
        EXPECT_TRUE(EachFrameHeldOnce(m));
        EXPECT_EQ(m.frames.data[at], held);  // the held one stays where it was
        EXPECT_EQ(Ids(m), (std::vector<int>{1, 2, 3, at + 1}));
        EXPECT_EQ(m.frames.data[3]->valueAt(0), 7.5f);
        // Twice over: still one more separate frame each time.
        m.adoptFrame(m.frames.data[3]);
        EXPECT_EQ(m.frames.count, 5);
        EXPECT_TRUE(EachFrameHeldOnce(m));
    }
}

TEST(MotionAdoptHeldFrame, FreshAndNullFrames) {
    BaMotion m(1, 1);
    auto* fresh = new BaFrame(4, 1);
    m.adoptFrame(fresh);
    m.adoptFrame(nullptr);
    ASSERT_EQ(m.frames.count, 2);
    EXPECT_EQ(m.frames.data[1], fresh);  // a frame not held is taken over as it is
}

}  // namespace map_adopt_held
