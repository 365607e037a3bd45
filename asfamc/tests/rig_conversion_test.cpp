// Conversions between skeletons, models and body scalings, each checked against what it is
// for over the shared rig table (a root off the origin, turned roots, a chain of posed
// parents, a non-uniform scale): a model built from a skeleton puts every body where the
// skeleton puts its node; a skeleton built from a model and turned back into a model gives
// the same globals; scalings from scale records, applied to the model, scale each bone in
// space and keep the skeleton joined.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "animation/apply_body_scalings.h"
#include "asfamc/asf_from_model.h"
#include "asfamc/asf_scale_to_scalings.h"
#include "asfamc/asf_to_model.h"
#include "asfamc/tests/asf_test_util.h"
#include "mapping/mapping.h"
#include "rig_support.h"
#include "toolkit/tests/env_var_test_util.h"
#include "wavefront/wf_import_material.h"

#include <fstream>
#include <iomanip>

namespace {

using S = BaAMCASFScale;

constexpr float kTolerance = 2e-4f;

void expectNear(const BtPoint& got, const BtPoint& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, kTolerance) << what;
    EXPECT_NEAR(got.y, want.y, kTolerance) << what;
    EXPECT_NEAR(got.z, want.z, kTolerance) << what;
}

void expectNear(const BtMatrix3x3& got, const BtMatrix3x3& want, const std::string& what) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], kTolerance) << what << ' ' << r << c;
}

BtMatrix3x3 rotationOf(const BtCoordSystem& f) {
    BtMatrix3x3 m;
    f.getRotation(&m);
    return m;
}

BtPoint originOf(const BtCoordSystem& f) {
    return BtPoint(f.m[3][0], f.m[3][1], f.m[3][2]);
}

BtPoint times(const BtPoint& v, const BtMatrix3x3& m) {
    return BtPoint(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                   v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                   v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

// A map of vectors in the axes of `frame`, as a map of world vectors: Rᵀ·M·R.
BtMatrix3x3 mapInWorld(const BtCoordSystem& frame, const BtMatrix3x3& m) {
    const BtMatrix3x3 r = rotationOf(frame);
    BtMatrix3x3 out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) sum += r.m[a][i] * m.m[a][b] * r.m[b][j];
            out.m[i][j] = sum;
        }
    return out;
}

BtMatrix3x3 diagonal(const BtPoint& d) {
    BtMatrix3x3 m;
    m.setDiagonal(1);
    m.m[0][0] = d.x;
    m.m[1][1] = d.y;
    m.m[2][2] = d.z;
    return m;
}

// Scaling by |v| along v: I + (|v| - 1)·v̂ᵀ·v̂.
BtMatrix3x3 along(const BtPoint& v) {
    BtMatrix3x3 m = diagonal(BtPoint(1, 1, 1));
    const float l = v.length();
    const float k = (l - 1) / (l * l);
    const float c[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] += k * c[i] * c[j];
    return m;
}

class RigConversion : public asftest::AsfTest, public ::testing::WithParamInterface<testrigs::Rig> {
protected:
    void SetUp() override {
        AsfTest::SetUp();
        asfrig::buildRigSkeleton(GetParam(), skeleton);
    }

    // Where each node of the skeleton starts in the world: a root at its position, a bone
    // where its parent bone ends (at its root's position below the root).
    BtPoint startOf(const BaASFBone& bone) const {
        if (!bone.parentBone) return bone.root->position;
        const BaASFBone& p = *bone.parentBone;
        return startOf(p) + p.direction * p.length;
    }

    // Every body of `want` stands in `got` (found by name) with the same global frame, and
    // every bone body's bone ends at the same world point.
    static void expectSameGlobals(const BaModelData& got, const BaModelData& want, bool boneEnds) {
        for (int id = 1; id < want.bodies.count; ++id) {
            const BaBody* w = want.bodies.data[id];
            if (!w) continue;
            const std::string name = w->name().c_str();
            const BaBody* g = got.findBody(name.c_str());
            ASSERT_NE(g, nullptr) << name;
            const BtCoordSystem gg = asfrig::rigGlobal(got, g->id());
            const BtCoordSystem wg = asfrig::rigGlobal(want, id);
            expectNear(rotationOf(gg), rotationOf(wg), name + " turn");
            expectNear(originOf(gg), originOf(wg), name + " origin");
            if (boneEnds && g->parentId() != 0 && w->parentId() != 0)
                expectNear(asfrig::boneEndInWorld(got, g->id()), asfrig::boneEndInWorld(want, id), name + " bone end");
        }
    }

    BaASFSkeleton skeleton;
    BaMapping mapping;
};

// Every body of the model made from a skeleton stands where the skeleton puts its node: the
// root at its position with its orientation, each bone at its parent bone's end with its
// axis frame, its bone element ending where the bone ends.
TEST_P(RigConversion, SkeletonToModelPutsEveryNodeInPlace) {
    BaModelData model;
    ASSERT_TRUE(BaASFSkeletonToModel(model, skeleton));
    const BaASFRoot& root = *skeleton.roots.front();
    BtMatrix3x3 turn;
    BaASFAxisMatrix(turn, root.orientation, root.axisOrder);
    expectNear(rotationOf(asfrig::rigGlobal(model, root.id)), turn, "root turn");
    expectNear(originOf(asfrig::rigGlobal(model, root.id)), root.position, "root origin");
    for (const auto& bone : skeleton.bones) {
        const std::string name = bone->name.c_str();
        const BtCoordSystem g = asfrig::rigGlobal(model, bone->id);
        BaASFAxisMatrix(turn, bone->axisAngles, bone->axisOrder);
        expectNear(rotationOf(g), turn, name + " turn");
        expectNear(originOf(g), startOf(*bone), name + " origin");
        expectNear(asfrig::boneEndInWorld(model, bone->id), startOf(*bone) + bone->direction * bone->length,
                   name + " bone end");
    }
}

// A skeleton made from the model and turned back into a model gives every body the global
// frame it had, and every bone the world end it had.
TEST_P(RigConversion, ModelToSkeletonAndBackKeepsEveryGlobal) {
    BaModelData model;
    asfrig::buildRigModel(GetParam(), model);
    BtDArray<BaASFSkeleton> out;
    BaASFFromModel(model, mapping, BtStr("rig"), BtStr(), BaASFVersion22, out, nullptr);
    ASSERT_FALSE(BtHasError(BtGlobalMessages));
    ASSERT_EQ(out.count, 1);
    BaModelData back;
    ASSERT_TRUE(BaASFSkeletonToModel(back, out.data[0]));
    expectSameGlobals(back, model, true);

    // The same model from the skeleton made of the first model, and the skeleton again.
    BtDArray<BaASFSkeleton> again;
    BaASFFromModel(back, mapping, BtStr("rig"), BtStr(), BaASFVersion22, again, nullptr);
    ASSERT_EQ(again.count, 1);
    BaModelData third;
    ASSERT_TRUE(BaASFSkeletonToModel(third, again.data[0]));
    expectSameGlobals(third, model, true);
}

// A skeleton rooted at a body chosen by name, wherever that body hangs, keeps the globals of
// the body and of everything below it.
TEST_P(RigConversion, SkeletonFromANamedBodyKeepsItsGlobals) {
    BaModelData model;
    asfrig::buildRigModel(GetParam(), model);
    for (const int kind : {BaASFVersion11, BaASFVersion22}) {
        BtDArray<BaASFSkeleton> out;
        BaASFFromModel(model, mapping, BtStr("rig"), BtStr("pelvis"), kind, out, nullptr);
        ASSERT_FALSE(BtHasError(BtGlobalMessages));
        ASSERT_EQ(out.count, 1);
        BaModelData back;
        ASSERT_TRUE(BaASFSkeletonToModel(back, out.data[0]));
        const BaBody* root = back.bodies.data[back.findBody("thigh")->parentId()];
        ASSERT_NE(root, nullptr);
        // Under version 1.1 the root is named "root".
        BaModelData below;
        below.addRootBody();
        for (const char* name : {"pelvis", "thigh", "shin", "spine"}) {
            const BaBody* w = model.findBody(name);
            const BaBody* g = kind == BaASFVersion11 && std::string(name) == "pelvis" ? root : back.findBody(name);
            ASSERT_NE(g, nullptr) << name;
            expectNear(originOf(asfrig::rigGlobal(back, g->id())), originOf(asfrig::rigGlobal(model, w->id())),
                       std::string(name) + " origin");
            expectNear(rotationOf(asfrig::rigGlobal(back, g->id())), rotationOf(asfrig::rigGlobal(model, w->id())),
                       std::string(name) + " turn");
        }
    }
}

// A model made from a skeleton gives back the skeleton: every node at the same place, every
// bone with the same direction, length and axis frame.
TEST_P(RigConversion, SkeletonToModelAndBackKeepsEveryNode) {
    BaModelData model;
    ASSERT_TRUE(BaASFSkeletonToModel(model, skeleton));
    BtDArray<BaASFSkeleton> out;
    BaASFFromModel(model, mapping, BtStr("rig"), BtStr(), BaASFVersion22, out, nullptr);
    ASSERT_FALSE(BtHasError(BtGlobalMessages));
    ASSERT_EQ(out.count, 1);
    const BaASFSkeleton& back = out.data[0];
    ASSERT_EQ(back.roots.size(), 1u);
    BtMatrix3x3 a, b;
    BaASFAxisMatrix(a, back.roots[0]->orientation, back.roots[0]->axisOrder);
    BaASFAxisMatrix(b, skeleton.roots[0]->orientation, skeleton.roots[0]->axisOrder);
    expectNear(a, b, "root turn");
    expectNear(back.roots[0]->position, skeleton.roots[0]->position, "root position");
    ASSERT_EQ(back.bones.size(), skeleton.bones.size());
    for (const auto& bone : skeleton.bones) {
        const std::string name = bone->name.c_str();
        const BaASFBone* g = back.findBone(name.c_str());
        ASSERT_NE(g, nullptr) << name;
        expectNear(g->direction, bone->direction, name + " direction");
        EXPECT_NEAR(g->length, bone->length, kTolerance) << name;
        BaASFAxisMatrix(a, g->axisAngles, g->axisOrder);
        BaASFAxisMatrix(b, bone->axisAngles, bone->axisOrder);
        expectNear(a, b, name + " axes");
    }
}

// Scalings made from a scale record and applied to the model made from the skeleton: the
// scaled bone and every bone below it are scaled in space by the record's scale taken along
// the scaled bone's axes, the other bones keep their vectors, and every body starts where its
// parent's bone now ends.
TEST_P(RigConversion, ScalingsScaleBonesInSpaceAndKeepTheSkeletonJoined) {
    const testrigs::Rig& rig = GetParam();
    const bool scaled = rig.bodyScale.x != 1 || rig.bodyScale.y != 1 || rig.bodyScale.z != 1;
    const BtPoint factor = scaled ? rig.bodyScale : BtPoint(1.5f, 1.5f, 1.5f);
    const BtPoint direction(0.5f, 1.5f, -1);
    struct Case {
        const char* node;
        S::Compensation compensation;
        bool alongDirection;
    };
    for (const Case& c : {Case{"hips", S::CompensateNone, false}, Case{"femur", S::CompensateNone, false},
                          Case{"femur", S::CompensateChild, false}, Case{"femur", S::CompensateNone, true}}) {
        const char* scaledNode = c.node;
        SCOPED_TRACE(std::string(scaledNode) + (c.compensation ? " compensating its children" : "") +
                     (c.alongDirection ? " along a direction" : ""));
        S record;
        record.name = scaledNode;
        record.compensation = c.compensation;
        if (c.alongDirection)
            record.operations.push_back(new S::Direction(direction.x, direction.y, direction.z));
        else if (scaled)
            record.operations.push_back(new S::NonUniformFactor(factor.x, factor.y, factor.z));
        else
            record.operations.push_back(new S::UniformFactor(factor.x));
        BaAMCASFScaleSet section;
        section.scales.push_back(record);
        BaBodyScalingSet set;
        BaASFScaleToBodyScalings(set, std::vector<BaAMCASFScaleSet>{section}, skeleton);
        ASSERT_FALSE(BtHasError(BtGlobalMessages));

        BaModelData before, after;
        ASSERT_TRUE(BaASFSkeletonToModel(before, skeleton));
        ASSERT_TRUE(BaASFSkeletonToModel(after, skeleton));
        BaApplyBodyScalings(after, set);

        // The form on the model made from the skeleton gives the same scalings.
        BaBodyScalingSet fromModel;
        BaASFScaleModelToBodyScalings(fromModel, std::vector<BaAMCASFScaleSet>{section}, before);
        ASSERT_EQ(fromModel.bodyScalings.count, set.bodyScalings.count);
        for (int id = 0; id < set.bodyScalings.count; ++id)
            EXPECT_TRUE(set.hasScaling(id) == fromModel.hasScaling(id) &&
                        (!set.hasScaling(id) || *set.scaling(id) == *fromModel.scaling(id)))
                << id;

        const BaASFRoot& root = *skeleton.roots.front();
        expectNear(originOf(asfrig::rigGlobal(after, root.id)), root.position, "root stays");
        const int scaledId = std::string(scaledNode) == "hips" ? root.id : skeleton.findBone(scaledNode)->id;
        const BtMatrix3x3 map =
            mapInWorld(asfrig::rigGlobal(before, scaledId), c.alongDirection ? along(direction) : diagonal(factor));
        for (const auto& bone : skeleton.bones) {
            const std::string name = bone->name.c_str();
            // A record compensating its children scales its own bone alone.
            bool below = scaledId == root.id;
            for (const BaASFBone* b = bone.get(); b && !below; b = b->parentBone)
                below = b->id == scaledId && (b == bone.get() || c.compensation == S::CompensateNone);
            const BtPoint was = asfrig::boneEndInWorld(before, bone->id) - asfrig::inWorld(before, bone->id, {});
            const BtPoint is = asfrig::boneEndInWorld(after, bone->id) - asfrig::inWorld(after, bone->id, {});
            expectNear(is, below ? times(was, map) : was, name + " vector");
            const BtPoint start = bone->parentBone ? asfrig::boneEndInWorld(after, bone->parentBone->id) : root.position;
            expectNear(asfrig::inWorld(after, bone->id, {}), start, name + " joined");
        }
    }
}

// A scaling, then the inverse scaling of the skeleton the scaled model gives, bring every
// body and every bone end back where it was.
TEST_P(RigConversion, ScalingAndItsInverseGiveBackEveryPosition) {
    const testrigs::Rig& rig = GetParam();
    const bool scaled = rig.bodyScale.x != 1 || rig.bodyScale.y != 1 || rig.bodyScale.z != 1;
    const BtPoint f = scaled ? rig.bodyScale : BtPoint(1.5f, 1.5f, 1.5f);
    auto sectionOf = [](const BtPoint& factor) {
        S record;
        record.name = "hips";
        record.operations.push_back(new S::NonUniformFactor(factor.x, factor.y, factor.z));
        BaAMCASFScaleSet section;
        section.scales.push_back(record);
        return std::vector<BaAMCASFScaleSet>{section};
    };
    BaModelData original, model;
    ASSERT_TRUE(BaASFSkeletonToModel(original, skeleton));
    ASSERT_TRUE(BaASFSkeletonToModel(model, skeleton));
    BaBodyScalingSet there;
    BaASFScaleToBodyScalings(there, sectionOf(f), skeleton);
    BaApplyBodyScalings(model, there);

    BtDArray<BaASFSkeleton> scaledSkeleton;
    BaASFFromModel(model, mapping, BtStr("rig"), BtStr(), BaASFVersion22, scaledSkeleton, nullptr);
    ASSERT_FALSE(BtHasError(BtGlobalMessages));
    ASSERT_EQ(scaledSkeleton.count, 1);
    BaBodyScalingSet back;
    BaASFScaleToBodyScalings(back, sectionOf(BtPoint(1 / f.x, 1 / f.y, 1 / f.z)), scaledSkeleton.data[0]);
    BaApplyBodyScalings(model, back);
    expectSameGlobals(model, original, true);
}

// A skeleton read from its file gives the model the skeleton gives; and skins given in the
// world, in their own length unit, dress every body where they were in the world.
TEST_P(RigConversion, FileAndSkinsDressTheModelInTheWorld) {
    asftest::Scratch dir;
    EnvVar home("HOME", dir.dir().c_str());
    EnvVar library("WF_MTL_LIB", nullptr);
    BaWFResetMissingMaterials();
    BaModelData reference;
    ASSERT_TRUE(BaASFSkeletonToModel(reference, skeleton));

    {
        std::ofstream out(dir.path("rig.asf"));
        out << asftest::writeText(skeleton);
    }
    BaModelData loaded;
    BaASFLoadModel(loaded, dir.path("rig.asf").c_str(), false, 1.0f);
    ASSERT_FALSE(BtHasError(BtGlobalMessages));
    expectSameGlobals(loaded, reference, true);

    // One triangle per node, in centimetres, in a group named after the node.
    constexpr float cmPerInch = 2.54f;
    std::map<int, std::vector<BtPoint>> world;
    std::ostringstream obj;
    obj << std::setprecision(9);
    int v = 1;
    for (int id = 1; id < reference.bodies.count; ++id) {
        const BaBody* b = reference.bodies.data[id];
        if (!b) continue;
        for (const BtPoint& local : {BtPoint(0.5f, 0.25f, 0), BtPoint(1.5f, 0, 0.5f), BtPoint(0, 1, -0.75f)}) {
            const BtPoint p = asfrig::inWorld(reference, id, local);
            world[id].push_back(p);
            obj << "v " << p.x * cmPerInch << ' ' << p.y * cmPerInch << ' ' << p.z * cmPerInch << '\n';
        }
        obj << "g " << b->name().c_str() << "\nf " << v << ' ' << v + 1 << ' ' << v + 2 << '\n';
        v += 3;
    }
    {
        std::ofstream out(dir.path("skin.obj"));
        out << obj.str();
    }
    BtDArray<BaASFSkin> extra;
    BaASFSkin skin;
    skin.path.name = dir.path("skin.obj").c_str();
    skin.units.code = 2;  // cm
    extra.append(skin);
    BaModelData dressed;
    BaASFSkeletonToModelWithSkins(dressed, skeleton, nullptr, nullptr, &extra, nullptr, 1.0f, false);
    ASSERT_FALSE(BtHasError(BtGlobalMessages));
    expectSameGlobals(dressed, reference, true);
    for (const auto& [id, points] : world) {
        int faces = 0;
        for (const BaPolygon* p : dressed.polygons) {
            if (!p || p->bodyId != id) continue;
            ++faces;
            ASSERT_EQ(p->vertices.count, 3);
            for (int i = 0; i < 3; ++i)
                expectNear(asfrig::inWorld(dressed, id, p->vertices.data[i]), points[size_t(i)],
                           "body " + std::to_string(id) + " corner " + std::to_string(i));
        }
        EXPECT_EQ(faces, 1) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(RigTable, RigConversion, ::testing::ValuesIn(testrigs::rigsWithoutChildren()),
                         testrigs::RigName());

}  // namespace
