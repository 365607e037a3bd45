// A body's effect records are a public array: a caller may grow it by hand, which leaves
// records without a vertex. Every pass over the records skips those, as the passes over the
// vertex list skip its empty slots, and the records that hold a vertex work as before.
#include <gtest/gtest.h>

#include "animation/body_scaling.h"
#include "scene/body.h"
#include "scene/vertex.h"
#include "scene/vertex_effect.h"
#include "toolkit/message_list.h"

namespace effect_records_by_hand {

TEST(EffectRecordsByHand, RecordsWithoutVertexAreSkipped) {
    BtCoordSystem flexFrame = BtCoordSystem::identity;
    flexFrame.m[3][0] = 2.0f;  // the parent moved 2 along x
    for (int held : {0, 1}) {
        SCOPED_TRACE(held ? "one record with its vertex" : "records only");
        BagBody body;
        if (held) {
            auto* v = new BagVertex();
            v->set(1.0f, 0.0f, 0.0f);
            v->addEffect(new BagVertexFlexEffect(0.5f));
            body.vertices.append(v);
            body.rebuildEffectVertices();
            ASSERT_EQ(body.effectVertices.count, 1);
        }
        body.effectVertices.setCount(held + 2);
        ASSERT_EQ(body.effectVertices.data[held].vertex, nullptr);
        body.applyVertexEffects(nullptr);
        body.applyVertexEffects(&flexFrame);
        if (held) {
            // Half of the way to the rest point seen from the moved frame, 1 - 2 = -1.
            EXPECT_FLOAT_EQ(body.vertices.data[0]->x, 0.0f);
        }
        body.storeEffectVertexRest();
        body.resetEffectVertices();
        BaBodyScaling scaling;
        scaling.scaling = BtPoint(2.0f, 2.0f, 2.0f);
        body.applyBodyScalingWithFlex(scaling, BtArray<BagBody*>(), scaling);
        body.removeBodyScalingWithFlex(scaling, BtArray<BagBody*>(), scaling);
        BtGlobalMessages.clear();
    }
}

}  // namespace effect_records_by_hand
