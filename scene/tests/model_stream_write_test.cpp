// Writing a scene model to a stream: a model whose text would be refused leaves nothing in the
// caller's stream, whichever body's part holds the value, and a model that is written reads
// back to the same text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

#include "scene/model.h"
#include "scene/vertex_effect.h"
#include "toolkit/message_list.h"

namespace scene_stream_write {

// Two bodies; the arm's vertices carry a blend offset and a skin weight towards the torso.
const char kModel[] =
    "Zan Graphic Model File\nv2.00\n"
    "BODY {\n  NAME: torso\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 1 0\n"
    "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: GLOBAL\n}\n"
    "BODY {\n  NAME: arm\n  ID: 2\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 1 0\n"
    "    ROTATION: 0 0 0 X Y Z\n  }\n  PARENT_NAME: torso\n}\n"
    "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n    frown\n  }\n}\n"
    "MATERIAL {\n  NAME: skin\n  DIFFUSE: 1 0.8 0.6\n}\n"
    "VERTICES {\n  NAME: arm_vertices\n  COORDINATES {\n    0 0 5\n    1 0 6\n    1 1 7\n  }\n"
    "  EFFECTS {\n    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: frown\n"
    "      VECTORS {\n        0 1 0 1\n      }\n    }\n"
    "    FLEX {\n      BODY: torso\n      WEIGHTS {\n        0.5 2\n      }\n    }\n  }\n}\n"
    "GEOMETRY {\n  BODY: arm\n  VERTICES: arm_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
    "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";

// Reads kModel through the stream form of read, so every row starts from the same two bodies: the
// torso (id 1) and the arm (id 2), whose first vertex is blended, whose second weighs 0.5 towards
// the torso, and whose third is plain.
bool load(BagModel& model) {
    std::istringstream in(kModel);
    return model.read(in, BtStr("."));
}

// Sets one value of the arm's geometry as a caller may: a vertex coordinate, a skin weight,
// a blend offset or a bone end.
void setValue(BagModel& model, const std::string& where, float value) {
    // The arm is the body with ID 2 in kModel.
    BagBody* arm = model.body(2);
    if (where == "bone") {
        // Bones are built first because the loaded text holds none. The loop then sets the end of
        // the first bone on every body from id 1 up that has one, so the reference body in slot 0
        // is passed over.
        model.buildBones(-1, true, nullptr);
        for (int i = 1; i < model.bodies.count; ++i)
            if (BagBody* b = model.body(i); b && b->bones.count > 0) b->bones.data[0].end.x = value;
        return;
    }
    for (int i = 0; i < arm->vertices.count; ++i) {
        BagVertex* v = arm->vertices.data[i];
        // Only the arm's third vertex (1 1 7) has no effects, so "vertex" changes just its x.
        if (where == "vertex" && v->effects.count == 0) v->x = value;
        for (int k = 0; k < v->effects.count; ++k) {
            Bag_VertexEffect* fx = v->effects.data[k];
            if (where == "flex" && fx->kind == Ba_VertexEffect::Flex) static_cast<BagVertexFlexEffect*>(fx)->weight = value;
            if (where == "blend" && fx->kind == Ba_VertexEffect::Blend)
                static_cast<BagVertexBlendEffect*>(fx)->offset.y = value;
        }
    }
    // The edited values are stored as the rest state of the effect vertices, so the write sees
    // them as they now stand. The bone case returns before this.
    arm->storeEffectVertexRest();
}

class SceneStreamWrite : public ::testing::Test {
protected:
    // Global messages are cleared around each test, so a message left by another test cannot
    // decide a BtHasError check.
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

TEST_F(SceneStreamWrite, RefusedValuesInALaterBodyPartLeaveTheStreamEmpty) {
    // Each place gets NaN and an infinity. The flex weight and the bone end get negative infinity.
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* where;
        float value;
    } rows[] = {
        {"vertex", std::nanf("")}, {"vertex", inf},  {"flex", std::nanf("")}, {"flex", -inf},
        {"blend", std::nanf("")},  {"blend", inf},   {"bone", std::nanf("")}, {"bone", -inf},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.where) + " " + std::to_string(row.value));
        BagModel model;
        ASSERT_TRUE(load(model));
        setValue(model, row.where, row.value);
        // Load messages are cleared, so the check below sees only what the write reports.
        BtGlobalMessages.clear();
        std::ostringstream out;
        EXPECT_FALSE(model.write(out));
        // A refused write sets the failbit of the caller's stream and leaves its text empty, even
        // where the offending value would come late in the text.
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
        EXPECT_TRUE(BtHasError(BtGlobalMessages));
        BtGlobalMessages.clear();
    }
}

TEST_F(SceneStreamWrite, WritableExtremesReadBackToTheSameText) {
    // The values are negative zero, a large finite value, a subnormal (1e-40 lies below the
    // smallest normal float) and the largest float. The flex weight is not among the places tried
    // here.
    const float values[] = {-0.0f, 1e38f, 1e-40f, std::numeric_limits<float>::max()};
    for (const char* where : {"vertex", "blend", "bone"}) {
        for (float value : values) {
            SCOPED_TRACE(std::string(where) + " " + std::to_string(value));
            BagModel model;
            ASSERT_TRUE(load(model));
            setValue(model, where, value);
            std::ostringstream out;
            ASSERT_TRUE(model.write(out));
            BagModel back;
            std::istringstream in(out.str());
            ASSERT_TRUE(back.read(in, BtStr(".")));
            std::ostringstream again;
            ASSERT_TRUE(back.write(again));
            // The second write is compared with the first, so the written text must survive a read
            // and a write unchanged; a finite value alone is not enough.
            EXPECT_EQ(again.str(), out.str());
            EXPECT_FALSE(BtHasError(BtGlobalMessages));
        }
    }
}

}  // namespace scene_stream_write
