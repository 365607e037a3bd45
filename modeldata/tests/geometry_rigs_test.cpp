// Geometry carried between body frames and the world on rigs that are not the identity: what
// was in the world stays there, seen through the body's global frame. Checked over the shared
// rig table (a body off the origin, turned bases, scaled axes with turned bodies below them, a
// chain of parents).
#include <gtest/gtest.h>

#include <vector>

#include "modeldata/dominant_body.h"
#include "modeldata/flex_coincident.h"
#include "modeldata/localize_geometry.h"
#include "modeldata/tests/model_data_edit_test_util.h"
#include "modeldata/tests/skin_weight_test_util.h"
#include "toolkit/list.h"
#include "rig_support.h"

namespace {

constexpr int kSkin = 1;  // the material of every polygon
const std::vector<BtPoint> kCorners{BtPoint(0.5f, 0.25f, 0), BtPoint(1.5f, 0, 0.5f), BtPoint(0, 1, -0.75f)};

void ExpectNear(const BtPoint& got, const BtPoint& want, const char* what, int body, int corner) {
    EXPECT_NEAR(got.x, want.x, 2e-4) << what << " body " << body << " corner " << corner;
    EXPECT_NEAR(got.y, want.y, 2e-4) << what << " body " << body << " corner " << corner;
    EXPECT_NEAR(got.z, want.z, 2e-4) << what << " body " << body << " corner " << corner;
}

class GeometryOnRig : public mdedit::ModelDataFixture, public ::testing::WithParamInterface<testrigs::Rig> {
protected:
    void SetUp() override {
        mdedit::ModelDataFixture::SetUp();
        model.addRootBody();
        mdedit::AddMaterial(model, kSkin, "skin");
        rig = mdrig::buildRigModel(GetParam(), model);
    }

    // The three corners in the body's frame, seen in the world.
    std::vector<BtPoint> worldCorners(int id) const {
        std::vector<BtPoint> out;
        for (const BtPoint& c : kCorners) out.push_back(mdrig::rigWorld(model, id, c));
        return out;
    }

    // The one polygon of a body.
    const BaPolygon* polygonOf(int id) const {
        const BaPolygon* found = nullptr;
        int n = 0;
        for (const BaPolygon* p : model.polygons)
            if (p && p->bodyId == id) {
                found = p;
                ++n;
            }
        EXPECT_EQ(n, 1) << "body " << id;
        return found;
    }

    BaModelData model;
    mdrig::RigModel rig;
};

// Localizing geometry given in the world puts every vertex, seen through its body's global
// frame, where it was; geometry on the root stays.
TEST_P(GeometryOnRig, LocalizedGeometryStaysInTheWorld) {
    std::vector<std::vector<BtPoint>> world;
    for (int id : rig.ids) {
        world.push_back(worldCorners(id));
        const auto& w = world.back();
        mdedit::AddPolygon(model, id, kSkin, {w[0], w[1], w[2]});
    }
    mdedit::AddPolygon(model, 0, kSkin, {kCorners[0], kCorners[1], kCorners[2]});
    model.localizeGeometry();
    for (size_t i = 0; i < rig.ids.size(); ++i) {
        const int id = rig.ids[i];
        const BaPolygon* p = polygonOf(id);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->vertices.count, 3);
        for (int k = 0; k < 3; ++k)
            ExpectNear(mdrig::rigWorld(model, id, p->vertices.data[k]), world[i][size_t(k)], "localized", id, k);
    }
    const BaPolygon* root = polygonOf(0);
    ASSERT_NE(root, nullptr);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(BtPoint(root->vertices.data[k]), kCorners[size_t(k)]);
}

// A polygon moved to its dominant body keeps every vertex where it was in the world. Each
// body's triangle is weighted towards the next body of the rig (the last towards the first),
// so that moves run down the chain, up it, and into and out of frames that are sheared.
TEST_P(GeometryOnRig, PolygonsMovedToTheirDominantBodyStayInTheWorld) {
    const size_t n = rig.ids.size();
    std::vector<std::vector<BtPoint>> world;
    for (size_t i = 0; i < n; ++i) {
        const int id = rig.ids[i];
        world.push_back(worldCorners(id));
        BaPolygon* p = mdedit::AddPolygon(model, id, kSkin, {kCorners[0], kCorners[1], kCorners[2]});
        for (int k = 0; k < 3; ++k) p->vertices.data[k].addEffect(new BaVertexFlex2Effect(0.6f, rig.ids[(i + 1) % n]));
    }
    model.assignPolygonsToDominantBodies();
    EXPECT_EQ(mdedit::TakeMessages(), std::vector<std::string>{});
    for (size_t i = 0; i < n; ++i) {
        const int to = rig.ids[(i + 1) % n];
        const BaPolygon* q = polygonOf(to);
        ASSERT_NE(q, nullptr);
        ASSERT_EQ(q->vertices.count, 3);
        for (int k = 0; k < 3; ++k)
            ExpectNear(mdrig::rigWorld(model, to, q->vertices.data[k]), world[i][size_t(k)], "moved", to, k);
    }
    mdedit::ExpectSound(model);
}

// Seam skin weights on a real rig: the bodies' vertices meet in the world, not in their own
// frames. Flexing the subtree of the thigh leaves the pelvis vertex at the same place alone;
// flexing the whole leg shares the seam among all three, and spreading one ring in the shin
// gives its other corners half of their weighted neighbour's shares. An earlier error the
// caller left pending stops neither operation.
TEST_P(GeometryOnRig, SeamsMeetInTheWorldAndStayInsideTheSubtree) {
    const int pelvis = rig.measured, thigh = pelvis + 1, shin = pelvis + 2;
    const BtPoint seam = mdrig::rigWorld(model, shin, kCorners[0]);
    // A triangle of the body whose first corner lies on the seam, the others well apart.
    auto seamTriangle = [&](int id) {
        BtCoordSystem toLocal;
        BaInvertBodyGlobal(toLocal, mdrig::rigGlobal(model, id));
        BtPoint local;
        BtTransformPoint(&local, seam, toLocal);
        const BtPoint apart(float(id) * 7.0f, 3.0f, 0.0f);
        return mdedit::AddPolygon(model, id, kSkin, {local, kCorners[1] + apart, kCorners[2] + apart});
    };
    BaPolygon* onPelvis = seamTriangle(pelvis);
    BaPolygon* onThigh = seamTriangle(thigh);
    BaPolygon* onShin = mdedit::AddPolygon(model, shin, kSkin, {kCorners[0], kCorners[1], kCorners[2]});
    onPelvis->vertices.data[0].addEffect(new BaVertexMorphL1V2Effect());
    auto errors = [] {
        std::vector<std::string> out;
        for (const std::string& m : mdedit::TakeMessages())
            if (m.rfind("WARNING: ", 0) != 0) out.push_back(m);
        return out;
    };
    const std::string shinName = "flex2 " + std::to_string(shin) + " ";
    const std::string pelvisName = "flex2 " + std::to_string(pelvis) + " ";

    BtError("earlier");
    BtDoubleLinkedList all;
    BaFlexCoincidentVertices(model, *model.bodies.data[thigh], all, 0.01f);
    EXPECT_EQ(errors(), std::vector<std::string>{"earlier"});
    EXPECT_EQ(skintest::Effects(onShin->vertices.data[0]), std::vector<std::string>{"flex 0.500"});
    EXPECT_EQ(skintest::Effects(onThigh->vertices.data[0]), std::vector<std::string>{shinName + "0.500"});
    EXPECT_EQ(skintest::Effects(onPelvis->vertices.data[0]), std::vector<std::string>{"kind 0"});

    BaFlexCoincidentVertices(model, *model.bodies.data[pelvis], all, 0.01f);
    EXPECT_EQ(errors(), std::vector<std::string>{});
    EXPECT_EQ(skintest::Effects(onShin->vertices.data[0]), (std::vector<std::string>{pelvisName + "0.333", "flex 0.333"}));
    EXPECT_EQ(skintest::Effects(onThigh->vertices.data[0]), (std::vector<std::string>{"flex 0.333", shinName + "0.333"}));
    EXPECT_EQ(skintest::Effects(onPelvis->vertices.data[0]).size(), 2u);
    for (int k = 1; k < 3; ++k) EXPECT_EQ(onThigh->vertices.data[k].effects.count, 0) << k;

    BtError("earlier");
    BtList<int> onlyShin;
    onlyShin.append(shin);
    model.spreadFlexWeights(onlyShin, 0.01f);
    EXPECT_EQ(errors(), std::vector<std::string>{"earlier"});
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(skintest::Effects(onShin->vertices.data[k]), (std::vector<std::string>{pelvisName + "0.167", "flex 0.167"}))
            << k;
        EXPECT_EQ(onThigh->vertices.data[k].effects.count, 0) << k;
        EXPECT_EQ(onPelvis->vertices.data[k].effects.count, 0) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(RigTable, GeometryOnRig, ::testing::ValuesIn(testrigs::rigsWithoutChildren()),
                         testrigs::RigName());

}  // namespace

namespace {

// A frame inverted into itself gives what inverting it into a separate frame gives, for axes
// at right angles (scaled) and for sheared ones.
TEST(BodyGlobalInverse, BaInvertBodyGlobalIntoItsOwnFrame) {
    BtCoordSystem scaled = BtCoordSystem::identity;
    scaled.m[0][0] = 1.5f;
    scaled.m[1][1] = 0.5f;
    scaled.m[3][0] = 3.0f;
    BtCoordSystem sheared = scaled;
    sheared.m[1][0] = 0.25f;
    BtCoordSystem rigid = BtCoordSystem::identity;
    rigid.rotateGlobalZ(0.4f);
    rigid.m[3][1] = -2.0f;
    for (auto invert : {BaInvertBodyGlobal, BaInvertFrame})
        for (const BtCoordSystem& frame : {scaled, sheared, rigid}) {
            BtCoordSystem apart;
            invert(apart, frame);
            BtCoordSystem self = frame;
            invert(self, self);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) EXPECT_EQ(self.m[i][j], apart.m[i][j]) << i << "," << j;
        }
}

// The frame inverse keeps the rigid inverse's bits for a rigid frame, and undoes a frame whose
// axes carry a scale (uniform or uneven) or a shear, which the rigid inverse does not.
TEST(BodyGlobalInverse, BaInvertFrameUndoesEveryFrame) {
    BtCoordSystem rigid = BtCoordSystem::identity;
    rigid.rotateGlobalZ(0.4f);
    rigid.rotateGlobalX(-0.7f);
    rigid.setOrigin(BtPoint(1, -2, 3));
    EXPECT_TRUE(BaIsRigidFrame(rigid));
    BtCoordSystem want, got;
    want.setRigidInverse(rigid);
    BaInvertFrame(got, rigid);
    EXPECT_TRUE(got == want);
    for (const BtPoint k : {BtPoint(2, 2, 2), BtPoint(1, 2, 0.5f)})
        for (bool shear : {false, true}) {
            BtCoordSystem frame = rigid;
            frame.scaleLocal(k);
            if (shear) frame.m[1][0] += 0.3f;
            EXPECT_FALSE(BaIsRigidFrame(frame));
            BtCoordSystem inverse, product;
            BaInvertFrame(inverse, frame);
            product.setProduct(frame, inverse);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f) << i << "," << j;
        }
}

}  // namespace
