// Geometry globalized with its skin weights on rigs that are not the identity: a vertex that
// follows another body fully ends where it would be if it hung on that body, also when the
// bodies sit below a body whose scale is not uniform (their frames sheared in the world).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapping/globalize_geometry.h"
#include "mapping/pose_math.h"
#include "mapping/tests/pose_test_util.h"
#include "modeldata/tests/rig_support.h"

using namespace posetest;

namespace {

const std::vector<BtPoint> kCorners{BtPoint(0.5f, 0.25f, 0), BtPoint(1.5f, 0, 0.5f), BtPoint(0, 1, -0.75f)};

BtCoordSystem GeneralInverse(const BtCoordSystem& m) {
    BtCoordSystem out;
    out.setInverse(m);
    return out;
}

// The rig's bodies, each with a triangle whose corners follow the next body of the rig fully
// (the last the first), so that weights run down the chain, up it, and into and out of
// sheared frames.
struct Skinned {
    BaModelData model;
    mdrig::RigModel rig;
    std::vector<BaPolygon*> tris;

    explicit Skinned(const testrigs::Rig& row) {
        model.addRootBody();
        rig = mdrig::buildRigModel(row, model);
        const size_t n = rig.ids.size();
        for (size_t i = 0; i < n; ++i) {
            BaPolygon p;
            p.bodyId = rig.ids[i];
            for (const BtPoint& c : kCorners) {
                p.vertices.append(BaVertex(c));
                p.vertices.data[p.vertices.count - 1].addEffect(new BaVertexFlex2Effect(1.0f, rig.ids[(i + 1) % n]));
            }
            tris.push_back(model.addPolygon(rig.ids[i], p));
        }
    }
};

class GlobalizeOnRig : public ::testing::TestWithParam<testrigs::Rig> {};

// Without motion a full weight towards another body leaves every vertex on its own body, seen
// in the world; posed, the vertex ends where it would be if it hung on the other body.
TEST_P(GlobalizeOnRig, FullWeightFollowsTheOtherBody) {
    for (bool posed : {false, true}) {
        SCOPED_TRACE(posed ? "posed" : "at rest");
        Skinned s(GetParam());
        BaMapping mapping;
        BaFrame frame = ZeroFrame(1);
        if (posed) {
            AddMap(mapping, s.rig.measured, "tx:1 ty:2 tz:3 rz:4");
            AddMap(mapping, s.rig.measured + 1, "rx:5");
            frame = ZeroFrame(5);
            const float values[5] = {0.3f, -0.2f, 0.1f, 0.4f, -0.7f};
            for (int k = 0; k < 5; ++k) frame.data[k].value = values[k];
        }
        // The frames before the vertices move (the bases do not change).
        std::vector<BtCoordSystem> rest, pose;
        for (int id : s.rig.ids) {
            rest.push_back(mdrig::rigGlobal(s.model, id));
            BtCoordSystem g;
            BaBodyGlobalCoordSystem(g, *s.model.bodies.data[id], mapping, frame);
            pose.push_back(g);
        }
        BaGlobalizeGeometry(s.model, &mapping, &frame);
        const size_t n = s.rig.ids.size();
        for (size_t i = 0; i < n; ++i) {
            const size_t next = (i + 1) % n;
            // [p 1]·rest(body)·inverse(rest(other)) is the point on the other body; that
            // body's posed global carries it.
            const BtCoordSystem carry = Product(Product(rest[i], GeneralInverse(rest[next])), pose[next]);
            const BaPolygon* p = s.tris[i];
            ASSERT_EQ(p->vertices.count, 3);
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE("body " + std::to_string(s.rig.ids[i]) + " corner " + std::to_string(k));
                BtPoint want;
                BtTransformPoint(&want, kCorners[size_t(k)], carry);
                ExpectNear(BtPoint(p->vertices.data[k]), want, 2e-4f);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RigTable, GlobalizeOnRig, ::testing::ValuesIn(testrigs::rigsWithoutChildren()),
                         testrigs::RigName());

}  // namespace
