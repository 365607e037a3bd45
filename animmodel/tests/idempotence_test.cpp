// Operations of animated models that rebuild tables or settle flags, applied twice, give
// what one application gives; setting an animation up again over its own model, mapping
// and motion gives what a fresh set-up gives.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "animmodel/anim.h"
#include "animmodel/tests/take_test_util.h"

using namespace taketest;

namespace idempotence_test {

std::unique_ptr<Take> MakeTake() {
    auto motion = MakeMotion({1, 2, 3, 7, 9}, 6, [](int id, int v) { return 0.1f * id + v; });
    return std::make_unique<Take>(MakeModel({{1, 0}, {2, 1}, {3, 1}}), MakeMapping({FreeBody(1, 1)}),
                                  std::move(motion));
}

// The state a caller can read after the operation.
std::string State(BagAnim& a) {
    std::string out = "records:" + std::to_string(a.bodyRecords.count) + " index:";
    for (int i = 0; i < a.bodyIndex.count; ++i) out += std::to_string(a.bodyIndex.data[i]) + ",";
    out += " hidden:";
    for (int i = 0; i < a.bodyRecords.count; ++i)
        out += std::to_string(a.bodyRecords.data[i].bodyId) + (a.bodyRecords.data[i].hidden ? "h" : "") +
               (a.bodyRecords.data[i].highlighted ? "l" : "") + ",";
    out += " all:" + std::to_string(a.allBodiesHidden) + " frames:";
    for (int i = 0; i < a.frameIndex.count; ++i) out += std::to_string(a.frameIndex.data[i]) + ",";
    out += " maps:" + std::to_string(a.bodyMaps.count);
    out += " first:" + std::to_string(a.firstFrame()) + " last:" + std::to_string(a.lastFrame());
    out += " sliders:" + std::to_string(a.sliderGroupMaps.count);
    out += " colours:" + std::to_string(a.defaultColourMaterials.count);
    out += " frame:" + std::to_string(*a.currentFrame);
    return out;
}

struct Row {
    const char* what;
    std::function<void(BagAnim&)> op;
};

TEST_F(TakeTest, RebuildsAndSettlingOperationsAppliedTwice) {
    const Row rows[] = {
        {"updateBodies", [](BagAnim& a) { a.updateBodies(); }},
        {"syncBodies", [](BagAnim& a) { a.syncBodies(); }},
        {"buildBodyData", [](BagAnim& a) { a.buildBodyData(); }},
        {"rebuildFrameIndex", [](BagAnim& a) { a.rebuildFrameIndex(); }},
        {"updateAllBodiesHidden", [](BagAnim& a) { a.updateAllBodiesHidden(); }},
        {"hideAllBodies", [](BagAnim& a) { a.hideAllBodies(true); }},
        {"showAllBodies", [](BagAnim& a) { a.showAllBodies(true); }},
        {"hideBodyTree", [](BagAnim& a) { a.hideBodyTree(1); }},
        {"hideHighlightedDescendants", [](BagAnim& a) { a.hideHighlightedDescendants(); }},
        {"setModel with its own model", [](BagAnim& a) { a.setModel(a.model()); }},
        {"setMapping with its own mapping", [](BagAnim& a) { a.setMapping(a.mapping()); }},
        {"setMotion with its own motion", [](BagAnim& a) { a.setMotion(a.motion()); }},
        {"setUpSliders", [](BagAnim& a) { a.setUpSliders(); }},
        {"setFrame", [](BagAnim& a) { a.setFrame(7); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto once = MakeTake();
        auto twice = MakeTake();
        for (BagAnim* a : {once->anim.get(), twice->anim.get()}) {
            a->highlightBody(1);
            a->hideBody(3);
        }
        row.op(*once->anim);
        row.op(*twice->anim);
        const std::string after = State(*twice->anim);
        row.op(*twice->anim);
        EXPECT_EQ(State(*twice->anim), after) << "applied again";
        EXPECT_EQ(State(*once->anim), after);
    }
}

// Setting an animation up over what it already shows gives what a fresh set-up gives
// (setModel keeps its default colours, as a fresh one has them too).
TEST_F(TakeTest, SettingUpAgainMatchesAFreshSetUp) {
    auto used = MakeTake();
    auto fresh = MakeTake();
    used->anim->hideBody(2);
    used->anim->setFrame(9);
    used->anim->setModel(used->model.get());
    used->anim->setMapping(used->mapping.get());
    used->anim->setMotion(used->motion.get());
    *used->anim->currentFrame = 0;
    EXPECT_EQ(State(*used->anim), State(*fresh->anim));
}

}  // namespace idempotence_test
