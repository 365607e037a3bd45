// Reshaping model data by body scalings carries the blend shapes with the geometry: a posed
// shape is the shape of the scaled geometry, and the inverse set gives the offsets back.
#include <gtest/gtest.h>

#include <vector>

#include "animation/apply_body_scalings.h"
#include "animation/tests/rig_support.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"

namespace scalingblendshapes {

// The offsets given to the vertices of each polygon, in turn.
const BtPoint kOffsets[] = {{0, 0.5f, 0}, {0.3f, -0.2f, 0.4f}, {0.1f, 0.1f, -0.6f}};

BtPoint offsetFor(int i) {
    return kOffsets[i % 3];
}

template <class Visit>
void forEachVertex(BaModelData& data, Visit visit) {
    for (int id = 0; id < data.bodies.count; ++id) {
        BaBody* b = data.bodies.data[id];
        if (!b) continue;
        for (uint64_t p = 0; p < b->polygonList.used(); ++p) {
            BaPolygon* polygon = b->polygonList[p];
            for (int i = 0; i < polygon->vertices.count; ++i) visit(polygon->vertices.data[i], i);
        }
    }
}

BaVertexBlendEffect* blendOf(BaVertex& v) {
    for (int k = 0; k < v.effects.count; ++k)
        if (v.effects.data[k] && v.effects.data[k]->kind == Ba_VertexEffect::Blend)
            return static_cast<BaVertexBlendEffect*>(v.effects.data[k]);
    return nullptr;
}

// Every vertex gets a blend offset; with posed set, the offset is baked into the position
// instead (the geometry of the shape at slider value 1).
void addShapes(BaModelData& data, bool posed) {
    forEachVertex(data, [&](BaVertex& v, int i) {
        const BtPoint o = offsetFor(i);
        if (posed)
            v.setPoint(BtPoint(v.x + o.x, v.y + o.y, v.z + o.z));
        else
            v.addEffect(new BaVertexBlendEffect(o, BtStr("face"), BtStr("smile")));
    });
}

// The set that takes the scalings back: reciprocal factors, the old origins.
BaBodyScalingSet inverseOf(const BaBodyScalingSet& set, const BaModelData& data, const std::vector<int>& ids) {
    BaBodyScalingSet inverse;
    for (int id : ids) {
        const BaBodyScaling* s = set.scaling(id);
        BaBodyScaling back = *s;
        back.scaling = BtPoint(1.0f / s->scaling.x, 1.0f / s->scaling.y, 1.0f / s->scaling.z);
        const auto& o = data.bodies.data[id]->baseFrame().m[3];
        back.otoCorrection = BtPoint(o[0], o[1], o[2]);
        inverse.add(back);
    }
    return inverse;
}

struct Case {
    const char* name;
    float flexWeight;       // the child's vertices weighted towards the measured body
    bool scaleChild;        // the child has a scaling of its own as well
    bool doubleUnturned;    // the measured body doubled along its unturned axes instead
};

class ScalingBlendShapes : public ::testing::TestWithParam<testrigs::Rig> {};

TEST_P(ScalingBlendShapes, ShapesScaleWithTheGeometryAndComeBack) {
    const Case cases[] = {
        {"measured body scaled", 0.0f, false, false},
        {"child weighted towards the scaled body", 0.5f, false, false},
        {"both scaled, child weighted", 0.5f, true, false},
        {"doubled", 0.0f, false, true},
    };
    const testrigs::Rig& rig = GetParam();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaModelData shaped, baked;
        animrig::RigIds ids, bakedIds;
        animrig::buildRigModelData(shaped, rig, ids, c.flexWeight);
        animrig::buildRigModelData(baked, rig, bakedIds, c.flexWeight);
        addShapes(shaped, false);
        addShapes(baked, true);

        BaBodyScalingSet set;
        std::vector<int> scaled{ids.measured};
        BaBodyScaling measured = animrig::rigScaling(rig, *shaped.bodies.data[ids.measured]);
        if (c.doubleUnturned) {
            measured.scaling = BtPoint(2, 2, 2);
            measured.rotation.setDiagonal(1.0f);
        }
        set.add(measured);
        if (c.scaleChild) {
            set.add(animrig::rigScaling(rig, *shaped.bodies.data[ids.child]));
            scaled.push_back(ids.child);
        }
        const BaBodyScalingSet inverse = inverseOf(set, shaped, scaled);
        std::vector<BtPoint> offsetsBefore, positionsBefore;
        forEachVertex(shaped, [&](BaVertex& v, int) {
            offsetsBefore.push_back(blendOf(v)->offset);
            positionsBefore.push_back(v);
        });

        // The shape posed at 1 on the scaled model is the scaled posed shape; so too after
        // the inverse set (the weighted vertices, which the inverse set does not bring
        // back exactly, included).
        const BaBodyScalingSet* steps[] = {&set, &inverse};
        for (const BaBodyScalingSet* step : steps) {
            BaApplyBodyScalings(shaped, *step);
            BaApplyBodyScalings(baked, *step);
            std::vector<BtPoint> want;
            forEachVertex(baked, [&](BaVertex& v, int) { want.push_back(v); });
            size_t at = 0;
            forEachVertex(shaped, [&](BaVertex& v, int) {
                const BtPoint posed = BtPoint(v) + blendOf(v)->offset;
                EXPECT_NEAR(posed.x, want[at].x, 1e-4) << "vertex " << at;
                EXPECT_NEAR(posed.y, want[at].y, 1e-4) << "vertex " << at;
                EXPECT_NEAR(posed.z, want[at].z, 1e-4) << "vertex " << at;
                ++at;
            });
        }
        // The inverse set gives back the offsets where it gives back the vertices (those
        // without weights): exactly for the doubling, else to the rounding of the vertices.
        size_t at = 0;
        forEachVertex(shaped, [&](BaVertex& v, int) {
            const BtPoint& o = blendOf(v)->offset;
            const bool weighted = v.effects.count > 1;
            if (weighted) return;
            if (c.doubleUnturned) {
                EXPECT_EQ(o, offsetsBefore[at]) << "offset " << at;
                EXPECT_EQ(BtPoint(v), positionsBefore[at]) << "vertex " << at;
            } else {
                EXPECT_NEAR(o.x, offsetsBefore[at].x, 1e-4) << "offset " << at;
                EXPECT_NEAR(o.y, offsetsBefore[at].y, 1e-4) << "offset " << at;
                EXPECT_NEAR(o.z, offsetsBefore[at].z, 1e-4) << "offset " << at;
            }
            ++at;
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Rigs, ScalingBlendShapes, ::testing::ValuesIn(testrigs::allRigs()),
                         [](const ::testing::TestParamInfo<testrigs::Rig>& info) { return info.param.name; });

// The case as a user meets it: a vertex at the body's origin with an offset (0, 0.5, 0), the
// body doubled: the shape at 1 moves the vertex 1.
TEST(ScalingBlendShapesRepro, DoubledBodyDoublesItsShape) {
    BaModelData data;
    data.addRootBody();
    BtCoordSystem f = BtCoordSystem::identity;
    f.setOrigin(BtPoint(1, 2, 3));
    data.addBody(1, 0, "head", f);
    BaPolygon p;
    p.bodyId = 1;
    p.vertices.append(BaVertex(0, 0, 0));
    p.vertices.append(BaVertex(1, 0, 0));
    p.vertices.append(BaVertex(0, 1, 0));
    p.vertices.data[0].addEffect(new BaVertexBlendEffect(BtPoint(0, 0.5f, 0), BtStr("face"), BtStr("smile")));
    p.numVertices = 3;
    data.addPolygon(1, p);
    BaBodyScalingSet set;
    BaBodyScaling s;
    s.bodyId = 1;
    s.scaling = BtPoint(2, 2, 2);
    s.otoCorrection = BtPoint(1, 2, 3);
    set.add(s);
    BaApplyBodyScalings(data, set);
    BaVertex& v = data.bodies.data[1]->polygonList[0]->vertices.data[0];
    EXPECT_EQ(blendOf(v)->offset, BtPoint(0, 1, 0));
}

}  // namespace scalingblendshapes
