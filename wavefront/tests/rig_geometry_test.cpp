// Skins dressing a model whose bodies are not at the identity: geometry given in the world
// lands, once put on a body, where it was in the world given that body's global frame. Checked
// over the shared rig table (a body off the origin, turned bases, scaled axes, a chain of
// parents) for every import that places geometry on bodies.
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/tests/rig_support.h"
#include "wavefront/wf_groups_to_bodies.h"
#include "wavefront/wf_obj_file.h"
#include "wavefront/wf_skin_import.h"
#include "wf_import_test_util.h"
#include "wf_test_util.h"

namespace {

constexpr float kUnitScale = 2.5f;  // model units per OBJ unit

// Three world points around a body's global origin, apart along its own axes.
std::vector<BtPoint> rigWorldTriangle(const BaModelData& model, int id) {
    std::vector<BtPoint> out;
    for (const BtPoint& local : {BtPoint(0.5f, 0.25f, 0), BtPoint(1.5f, 0, 0.5f), BtPoint(0, 1, -0.75f)})
        out.push_back(mdrig::rigWorld(model, id, local));
    return out;
}

class SkinOnRig : public WfSkinImportTest, public ::testing::WithParamInterface<testrigs::Rig> {
protected:
    void SetUp() override {
        WfSkinImportTest::SetUp();
        model.addRootBody();
        rig = mdrig::buildRigModel(GetParam(), model);
        for (int id : rig.ids) world.push_back(rigWorldTriangle(model, id));
    }

    // An OBJ file with one triangle per body, in a group named after it, at the body's world
    // points (in OBJ units); and one triangle of a group that names no body, at `strayWorld`.
    std::string writeSkin(const std::string& name) {
        std::ostringstream text;
        text << std::setprecision(9);
        std::vector<std::vector<BtPoint>> all = world;
        all.push_back(strayWorld);
        for (const auto& tri : all)
            for (const BtPoint& p : tri)
                text << "v " << p.x / kUnitScale << ' ' << p.y / kUnitScale << ' ' << p.z / kUnitScale << '\n';
        int v = 1;
        for (size_t i = 0; i < all.size(); ++i, v += 3) {
            const char* group = i < rig.ids.size() ? model.bodies.data[rig.ids[i]]->name().c_str() : "nobody";
            text << "g " << group << "\nf " << v << ' ' << v + 1 << ' ' << v + 2 << '\n';
        }
        writeText(dir.file(name), text.str());
        return dir.file(name);
    }

    BaWFObjFile readSkin() {
        BaWFObjFile file;
        EXPECT_FALSE(file.read(writeSkin("skin.obj").c_str(), BtGlobalMessages));  // true on an error
        return file;
    }

    // Every triangle of the body, seen in the world through the body's global frame, is the
    // one the OBJ file gave for it.
    static void expectInWorld(const BaModelData& m, int bodyId, const std::vector<BtPoint>& want) {
        const BtCoordSystem g = mdrig::rigGlobal(m, bodyId);
        int found = 0;
        for (const BaPolygon* p : m.polygons) {
            if (!p || p->bodyId != bodyId) continue;
            ++found;
            ASSERT_EQ(p->vertices.count, 3);
            for (int i = 0; i < 3; ++i) {
                BtPoint w;
                BtTransformPoint(&w, p->vertices.data[i], g);
                EXPECT_NEAR(w.x, want[size_t(i)].x, 2e-4) << "body " << bodyId << " corner " << i;
                EXPECT_NEAR(w.y, want[size_t(i)].y, 2e-4) << "body " << bodyId << " corner " << i;
                EXPECT_NEAR(w.z, want[size_t(i)].z, 2e-4) << "body " << bodyId << " corner " << i;
            }
        }
        EXPECT_EQ(found, 1) << "body " << bodyId;
    }

    void expectEveryBodyInWorld(const BaModelData& m) {
        for (size_t i = 0; i < rig.ids.size(); ++i) expectInWorld(m, rig.ids[i], world[i]);
        const BaBody* stray = m.findBody(BaWFStrayBodyName);
        ASSERT_NE(stray, nullptr);
        expectInWorld(m, stray->id(), strayWorld);
    }

    mdrig::RigModel rig;
    std::vector<std::vector<BtPoint>> world;
    std::vector<BtPoint> strayWorld{BtPoint(4, -1, 2), BtPoint(5, -1, 2), BtPoint(4, 0, 3)};
};

// The global frame the import inverts is the body's base times its ancestors' bases.
TEST_P(SkinOnRig, BodyGlobalFrameIsTheChainOfBases) {
    for (int id : rig.ids) {
        BtCoordSystem got;
        BaWFBodyGlobalFrame(got, model.bodies.data[id]);
        const BtCoordSystem want = mdrig::rigGlobal(model, id);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-5) << id << ' ' << r << c;
    }
}

// Groups placed on their bodies with the frames transformed: each face stays where it was in
// the world, the stray face too.
TEST_P(SkinOnRig, GroupsTransformedToTheirBodiesStayInTheWorld) {
    const BaWFObjFile file = readSkin();
    BaWFImportGroupsAsBodies(model, file, BtStr(), BtStr(""), BtStr(""), kUnitScale, BtStr(""), BtStr(""), true,
                             true, false, false);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    expectEveryBodyInWorld(model);
}

// The description form puts the same geometry into the description.
TEST_P(SkinOnRig, GroupsIntoADescriptionStayInTheWorld) {
    const BaWFObjFile file = readSkin();
    description.setFromModelData(model, true);
    BaWFImportGroupsAsBodies(description, file, BtStr(), BtStr(""), BtStr(""), kUnitScale, BtStr(""), BtStr(""),
                             true, true, false, false);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    BaModelData back;
    description.toModelData(back);
    expectEveryBodyInWorld(back);
}

// The reference body placed off the origin and turned: it contributes nothing to a body's
// global frame (as in the pose math, the skin import and localizing), so every form of the
// import with frames transformed still puts each face where it was in the world.
TEST_P(SkinOnRig, ImportsUnderAPlacedReferenceBodyStayInTheWorld) {
    BtCoordSystem placed = mdrig::rigFrame(BtPoint(0.5f, -2, 1), BtPoint(0.7f, 0.2f, -0.4f));
    model.bodies.data[0]->setBaseCoordSystem(placed);
    const BaWFObjFile file = readSkin();
    const BaModelData start = model;

    BaWFImportGroupsAsBodies(model, file, BtStr(), BtStr(""), BtStr(""), kUnitScale, BtStr(""), BtStr(""), true,
                             true, false, false);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    expectEveryBodyInWorld(model);

    {
        SCOPED_TRACE("the core, on a model and its description");
        BaModelData m = start;
        BaMDModel d;
        d.setFromModelData(m, true);
        BaWFImportGroupsAsBodies(m, d, file, BtStr(), BtStr(""), BtStr(""), kUnitScale, BtStr(""), BtStr(""), true,
                                 true, false, false);
        // The description holds no body scale: the geometry is judged on the model's frames.
        d.convertGeometryTo(m, true);
        expectEveryBodyInWorld(m);
    }
    {
        SCOPED_TRACE("the description form");
        BaMDModel d;
        d.setFromModelData(start, true);
        BaWFImportGroupsAsBodies(d, file, BtStr(), BtStr(""), BtStr(""), kUnitScale, BtStr(""), BtStr(""), true,
                                 true, false, false);
        BaModelData back;
        d.toModelData(back);
        expectEveryBodyInWorld(back);
    }

    const int pelvis = rig.measured;
    const std::vector<BtPoint>& want = world[size_t(pelvis - rig.ids.front())];
    const BaWFGroup* group = file.findGroup(BtStr("pelvis"));
    ASSERT_NE(group, nullptr);
    {
        SCOPED_TRACE("one group, on model data");
        BaModelData m = start;
        EXPECT_EQ(BaWFImportGroupToBody(m, file, pelvis, group, kUnitScale, true, true, false), 1);
        expectInWorld(m, pelvis, want);
    }
    {
        SCOPED_TRACE("one group, on a model and its description");
        BaModelData m = start;
        BaMDModel d;
        d.setFromModelData(m, true);
        EXPECT_EQ(BaWFImportGroupToBody(m, d, file, pelvis, group, kUnitScale, true, true, false), 1);
        d.convertGeometryTo(m, true);
        expectInWorld(m, pelvis, want);
    }
    {
        SCOPED_TRACE("one group, on a description");
        BaMDModel d;
        d.setFromModelData(start, true);
        EXPECT_EQ(BaWFImportGroupToBody(d, file, pelvis, group, kUnitScale, true, true, false), 1);
        BaModelData back;
        d.toModelData(back);
        expectInWorld(back, pelvis, want);
    }
    {
        SCOPED_TRACE("one body's elements through a builder");
        BaModelData m = start;
        BaMDModel d;
        d.setFromModelData(m, true);
        {
            BaWFBodyGeometryBuilder builder(BtStr("pelvis"), d);
            EXPECT_EQ(BaWFImportBodyElements(m, builder, file, pelvis, group, true, kUnitScale, nullptr, nullptr,
                                             nullptr, true, false),
                      1);
            builder.flush();
        }
        d.convertGeometryTo(m, true);
        expectInWorld(m, pelvis, want);
    }
}

// One group into one body, transformed, and the whole document into one body untransformed
// (positions are the body's own, times the unit scale).
TEST_P(SkinOnRig, OneGroupToOneBody) {
    const BaWFObjFile file = readSkin();
    const int pelvis = rig.measured;
    const BaWFGroup* group = nullptr;
    for (const BaWFGroup* g : file.groups())
        if (g && g->name == "pelvis") group = g;
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(BaWFImportGroupToBody(model, file, pelvis, group, kUnitScale, true, true, false), 1);
    expectInWorld(model, pelvis, world[size_t(pelvis - rig.ids.front())]);

    BaModelData other;
    other.addRootBody();
    mdrig::buildRigModel(GetParam(), other);
    BaWFImportObjToBody(other, pelvis, file, true, kUnitScale, false);
    int faces = 0;
    for (const BaPolygon* p : other.polygons) {
        if (!p || p->bodyId != pelvis) continue;
        const BtPoint& v = p->vertices.data[0];
        const BtPoint& w = faces < int(world.size()) ? world[size_t(faces)][0] : strayWorld[0];
        EXPECT_NEAR(v.x, w.x, 2e-4);
        EXPECT_NEAR(v.y, w.y, 2e-4);
        EXPECT_NEAR(v.z, w.z, 2e-4);
        ++faces;
    }
    EXPECT_EQ(faces, int(world.size()) + 1);
}

// Skins given in the world, imported as a list and localized, and through the convenience
// form: every face lands where it was in the world.
TEST_P(SkinOnRig, SkinsLocalizedStayInTheWorld) {
    BtDArray<BaSkinFileParams> skins;
    BaSkinFileParams skin;
    skin.path = writeSkin("list.obj").c_str();
    skin.unitScale = kUnitScale;
    skins.append(skin);
    BaWFImportSkins(model, skins, nullptr, true, false, false);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    expectEveryBodyInWorld(model);

    BaModelData other;
    other.addRootBody();
    mdrig::buildRigModel(GetParam(), other);
    BaWFImportSkin(other, BtStr(writeSkin("one.obj").c_str()), BtStr(), BtStr(""), BtStr(""), BtStr(""), kUnitScale,
                   BtStr(""), nullptr, true, false);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    expectEveryBodyInWorld(other);
}

// A model whose reference body is placed (moved and turned), its torso and arm below it: an
// OBJ face imported on its body with frames transformed comes back at the OBJ's own
// coordinates through the body's global frame (the reference body counting as the
// identity, as when the geometry is globalized), as through the skin import.
TEST_F(WfImportTest, GroupImportUnderAPlacedReferenceBodyGivesBackTheObjCoordinates) {
    ScratchDir dir;
    const std::string modelPath = dir.file("placed.mdl");
    writeText(modelPath,
              "Zan Graphic Model File\nv2.00\n"
              "BODY {\n  NAME: world\n  ID: 0\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0.5 0 1\n"
              "    ROTATION: 0.7 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
              "BODY {\n  NAME: torso\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 30 -2\n"
              "    ROTATION: 0 0.3 0 Z Y X\n  }\n  PARENT_NAME: world\n}\n"
              "BODY {\n  NAME: arm\n  ID: 2\n  COORDINATE_SYSTEM {\n    TRANSLATION: 4 8 0\n"
              "    ROTATION: 0 0 -0.5 Z Y X\n  }\n  PARENT_NAME: torso\n}\n");
    const std::string objPath = dir.file("skin.obj");
    writeText(objPath, "v 1 40 2\nv 2 40 2\nv 1 41 2\nv 5 47 1\nv 6 47 1\nv 5 48 3\n"
                       "g torso\nf 1 2 3\ng arm\nf 4 5 6\n");
    const std::vector<std::vector<BtPoint>> want = {{BtPoint(1, 40, 2), BtPoint(2, 40, 2), BtPoint(1, 41, 2)},
                                                    {BtPoint(5, 47, 1), BtPoint(6, 47, 1), BtPoint(5, 48, 3)}};
    auto expectGiven = [&](const BaModelData& m, float tolerance) {
        for (int body : {1, 2}) {
            int found = 0;
            for (const BaPolygon* p : m.polygons) {
                if (!p || p->bodyId != body) continue;
                ++found;
                ASSERT_EQ(p->vertices.count, 3);
                for (int i = 0; i < 3; ++i) {
                    const BtPoint got = mdrig::rigWorld(m, body, p->vertices.data[i]);
                    const BtPoint& w = want[size_t(body - 1)][size_t(i)];
                    EXPECT_NEAR(got.x, w.x, tolerance) << "body " << body << " corner " << i;
                    EXPECT_NEAR(got.y, w.y, tolerance) << "body " << body << " corner " << i;
                    EXPECT_NEAR(got.z, w.z, tolerance) << "body " << body << " corner " << i;
                }
            }
            EXPECT_EQ(found, 1) << "body " << body;
        }
    };

    BaModelData start;
    ASSERT_TRUE(start.load(modelPath.c_str())) << messagesText(BtGlobalMessages);
    ASSERT_EQ(start.bodies.data[0]->baseFrame().m[3][0], 0.5f);

    BaModelData grouped = start;
    BaWFObjFile file;
    ASSERT_FALSE(file.read(objPath.c_str(), BtGlobalMessages));
    BaWFImportGroupsAsBodies(grouped, file, BtStr(), BtStr(""), BtStr(""), 1.0f, BtStr(""), BtStr(""), true, true,
                             false, false);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    expectGiven(grouped, 2e-4f);

    BaModelData skinned = start;
    BaWFImportSkin(skinned, BtStr(objPath.c_str()), BtStr(), BtStr(""), BtStr(""), BtStr(""), 1.0f, BtStr(""),
                   nullptr, true, false);
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    expectGiven(skinned, 2e-4f);
}

INSTANTIATE_TEST_SUITE_P(RigTable, SkinOnRig, ::testing::ValuesIn(testrigs::rigsWithoutChildren()),
                         testrigs::RigName());

}  // namespace
