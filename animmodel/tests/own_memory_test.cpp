// Operations of animated models handed what an animation (or another argument) holds: the
// animation itself, its own motion, a set that is also the target. Each gives what the same
// call gives with a separate copy.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/anim_set.h"
#include "animmodel/tests/take_test_util.h"

using namespace taketest;

namespace own_memory_test {

std::unique_ptr<BaMotion> Ramp(int frames) {
    return MakeMotion(Ids(1, frames), 6, [](int id, int v) { return 0.1f * id * v + (id == 4 ? 0.5f : 0.0f); });
}

std::unique_ptr<Take> MakeTake() {
    return std::make_unique<Take>(MakeModel({{1, 0}, {2, 1}}), MakeMapping({FreeBody(1, 1)}), Ramp(10));
}

std::string MotionText(const BaMotion& m) {
    std::string out;
    for (int i = 0; i < m.numFrames(); ++i) {
        out += std::to_string(m.frame(i)->frameId) + ":";
        for (int v = 0; v < m.frame(i)->numValues(); ++v) out += std::to_string(m.frame(i)->valueAt(v)) + ",";
        out += " ";
    }
    return out;
}

// A motion edit run with the animation's own motion as its target, or with a separate copy.
struct MotionRow {
    const char* what;
    std::function<bool(BagAnim&, BaMotion&)> run;
};

TEST_F(TakeTest, MotionEditsGivenTheOwnMotionMatchASeparateCopy) {
    const MotionRow rows[] = {
        {"fill key frames linearly",
         [](BagAnim& a, BaMotion& m) { return a.fillKeyFramesLinear(2, 8, &m, nullptr, nullptr); }},
        {"smooth the whole motion", [](BagAnim& a, BaMotion& m) { return a.smoothMotionAll(&m, 1, 10, 2, nullptr, nullptr); }},
        {"warp the motion",
         [](BagAnim& a, BaMotion& m) {
             a.warpMotionBetween(&m, 2, 8, 0, nullptr);
             return true;
         }},
        {"resample a range",
         [](BagAnim& a, BaMotion& m) { return a.resampleRange(2, 6, 9, m, nullptr, nullptr, nullptr); }},
        {"resample a range eased",
         [](BagAnim& a, BaMotion& m) { return a.resampleRangeEased(2, 6, 9, m, 1.0f, 0.5f, nullptr, nullptr); }},
        {"resample a range by steps",
         [](BagAnim& a, BaMotion& m) { return a.resampleRangeEased(2, 6, m, 0.5f, 1.0f, nullptr, nullptr); }},
        {"stretch a range",
         [](BagAnim& a, BaMotion& m) { return a.stretchRange(2, 6, m, nullptr, 9.0f, nullptr, nullptr); }},
    };
    for (const MotionRow& row : rows) {
        SCOPED_TRACE(row.what);
        auto separate = MakeTake();
        BaMotion copy = *separate->motion;
        const bool copyOk = row.run(*separate->anim, copy);
        auto own = MakeTake();
        const bool ownOk = row.run(*own->anim, *own->motion);
        EXPECT_EQ(ownOk, copyOk);
        EXPECT_EQ(MotionText(*own->motion), MotionText(copy));
        // The frame index follows the own motion as it now is.
        for (int i = 0; i < own->motion->numFrames(); ++i) {
            const int id = own->motion->frame(i)->frameId;
            const BaFrame* indexed = own->anim->motionFrame(id);
            EXPECT_TRUE(indexed && indexed->frameId == id) << id;
        }
    }
}

TEST_F(TakeTest, SetsAndTreesHandedThemselves) {
    auto a = MakeTake();
    auto b = MakeTake();
    // A set merged into itself keeps what a merge of its copy gives.
    BagAnimSet set, twin;
    set.insert(a->anim.get());
    set.insert(b->anim.get());
    twin = set;
    BagAnimSet separate = set;
    BagAnimSetMerge(set, set);
    BagAnimSetMerge(twin, separate);
    EXPECT_EQ(set, separate);

    // Pairs taken from a set's own listing assign it what a copy of the pairs assigns.
    BagAnimBodySet pairs;
    BagAnimBodySetInsert(pairs, a->anim.get(), a->body(1));
    BagAnimBodySetInsert(pairs, b->anim.get(), b->body(2));
    BtArray<BagAnimBody_t> listed;
    for (const auto& [anim, bodies] : pairs)
        for (BagBody* body : bodies) listed.append(BagAnimBody_t{anim, body});
    BagAnimBodySetAssign(pairs, listed);
    EXPECT_EQ(BagAnimBodySetCount(pairs), 2);
    EXPECT_TRUE(BagAnimBodySetContains(pairs, a->anim.get(), a->body(1)));

    // An animation is never its own child or parent: the tree would have a cycle.
    EXPECT_FALSE(a->anim->appendChild(a->anim.get()));
    EXPECT_FALSE(a->anim->appendChildToBody(1, a->anim.get()));
    EXPECT_FALSE(a->anim->moveTo(a->anim.get(), -1, -1));
    EXPECT_TRUE(a->anim->children.empty());
    EXPECT_EQ(a->anim->parent, nullptr);
    // Nor the child of its own descendant.
    ASSERT_TRUE(a->anim->appendChild(b->anim.get()));
    EXPECT_FALSE(b->anim->appendChild(a->anim.get()));
    EXPECT_FALSE(a->anim->moveTo(b->anim.get(), -1, -1));
    EXPECT_EQ(a->anim->parent, nullptr);
    a->anim->removeChild(b->anim.get());
}

}  // namespace own_memory_test
