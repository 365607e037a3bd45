// ASF skeleton to model: body frames and bone elements, two roots, refused models and ids,
// deep chains, the skin selections, and whole skeletons dressed with OBJ and model skins.
#include "asfamc/asf_to_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "asf_test_util.h"
#include "modeldata/md_model.h"
#include "toolkit/file_replace.h"
#include "wavefront/tests/wf_skin_test_util.h"
#include "wavefront/wf_groups_to_bodies.h"
#include "wavefront/wf_import_material.h"

using namespace asftest;

namespace {

class AsfToModel : public AsfTest {
protected:
    void SetUp() override {
        AsfTest::SetUp();
        // Runs after the base class has cleared the global messages, so each test also starts with
        // the missing-material state reset.
        BaWFResetMissingMaterials();
    }

    // Messages oldest first, warnings marked "W: ".
    static std::vector<std::string> messages() {
        // The walk starts at the newest message and follows older(), inserting each text at the
        // front, so the result ends oldest first.
        std::vector<std::string> out;
        for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
            out.insert(out.begin(), std::string(m->isWarning() ? "W: " : "") + m->text().c_str());
        return out;
    }

    // Gives null unless the body exists and carries exactly one bone element.
    static const BaBone* boneOf(const BaModelData& model, const char* name) {
        const BaBody* b = model.findBody(name);
        return b && b->boneList.count == 1 ? b->boneList[0] : nullptr;
    }

    // Row 3 of the base frame holds the body's origin relative to its parent.
    static BtPoint origin(const BaModelData& model, const char* name) {
        const BtCoordSystem& f = model.findBody(name)->baseFrame();
        return BtPoint(f.m[3][0], f.m[3][1], f.m[3][2]);
    }

    // Each of the nine rotation entries must be within 1e-6 of the identity.
    static bool rotationIsIdentity(const BaModelData& model, const char* name) {
        const BtCoordSystem& f = model.findBody(name)->baseFrame();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                if (std::abs(f.m[r][c] - (r == c ? 1.0f : 0.0f)) > 1e-6f) return false;
        return true;
    }

    // A skeleton made in code: one root and a chain or list of bones.
    static BaASFBone* addBone(BaASFSkeleton& s, int id, const char* name, BaASFBone* parent) {
        auto bone = std::make_unique<BaASFBone>();
        bone->id = id;
        bone->name = name;
        bone->root = s.roots.front().get();
        bone->parentBone = parent;
        bone->direction = BtPoint(0, 1, 0);
        bone->length = 1;
        for (int i = 0; i < 3; ++i) bone->axisOrder.data[i] = i + 1;
        s.bones.push_back(std::move(bone));
        return s.bones.back().get();
    }

    static void addRoot(BaASFSkeleton& s, int id) {
        auto root = std::make_unique<BaASFRoot>();
        root->id = id;
        for (int i = 0; i < 3; ++i) root->axisOrder.data[i] = i + 1;
        s.roots.push_back(std::move(root));
    }

    Scratch dir;
};

// The root sits at (1, 2, 3); first (length 10) and turned hang from the root, second (length 4)
// hangs from first, and turned has a 90 degree axis about z.
const char* const kFrames =
    ":version 1.10\n:name frames\n:units\n  mass 1.0\n  length 1.0\n  angle deg\n"
    ":root\n  order TX TY TZ RX RY RZ\n  axis XYZ\n  position 1 2 3\n  orientation 0 0 0\n"
    ":bonedata\n"
    "  begin\n    id 1\n    name first\n    direction 0 1 0\n    length 10\n    axis 0 0 0 XYZ\n  end\n"
    "  begin\n    id 2\n    name second\n    direction 0 1 0\n    length 4\n    axis 0 0 0 XYZ\n  end\n"
    "  begin\n    id 3\n    name turned\n    direction 1 0 0\n    length 1\n    axis 0 0 90 XYZ\n  end\n"
    ":hierarchy\n  begin\n    root first turned\n    first second\n  end\n";

TEST_F(AsfToModel, BodyFramesAndBoneElements) {
    BaASFSkeleton s;
    ASSERT_EQ(readText(s, kFrames), std::vector<std::string>{});
    BaModelData model;
    ASSERT_TRUE(BaASFSkeletonToModel(model, s));
    EXPECT_EQ(messages(), std::vector<std::string>{});
    EXPECT_STREQ(model.bodies.data[0]->name().c_str(), "ReferenceSystemZero");
    const BaMaterial* boneMaterial = model.findMaterial("bone_material");
    ASSERT_NE(boneMaterial, nullptr);

    // The root's body keeps the root position as its origin, and its bone element ends at (0, 0,
    // 0), so it has no length.
    EXPECT_TRUE(origin(model, "root").isClose(BtPoint(1, 2, 3)));
    EXPECT_TRUE(rotationIsIdentity(model, "root"));
    EXPECT_EQ(model.findBody("root")->parentId(), 0);
    EXPECT_TRUE(boneOf(model, "root")->end.isClose(BtPoint(0, 0, 0)));

    // First starts at the root's origin, so its offset is zero and its bone element runs along its
    // direction for its length: (0, 1, 0)·10 = (0, 10, 0).
    EXPECT_TRUE(origin(model, "first").isClose(BtPoint(0, 0, 0)));
    EXPECT_TRUE(rotationIsIdentity(model, "first"));
    EXPECT_EQ(model.findBody("first")->parentId(), model.findBody("root")->id());
    EXPECT_TRUE(boneOf(model, "first")->start.isClose(BtPoint(0, 0, 0)));
    EXPECT_TRUE(boneOf(model, "first")->end.isClose(BtPoint(0, 10, 0)));

    // Second starts at first's end (0, 10, 0). Its parent id 1 is first's bone id, which becomes
    // its body id.
    EXPECT_TRUE(origin(model, "second").isClose(BtPoint(0, 10, 0)));
    EXPECT_EQ(model.findBody("second")->parentId(), 1);
    EXPECT_TRUE(boneOf(model, "second")->end.isClose(BtPoint(0, 4, 0)));

    // A quarter turn about z: the x axis lies on y, so the direction x is -y in its axes.
    EXPECT_TRUE(boneOf(model, "turned")->end.isClose(BtPoint(0, -1, 0)));

    // Depth first, each bone before its children, all in the bone material.
    std::vector<int> order;
    for (const BaBone* b : model.bones) {
        order.push_back(b->bodyId);
        EXPECT_EQ(b->materialId, boneMaterial->id);
    }
    // The root's body takes id 4, above the bones' ids 1 to 3, and the bones come out root, first,
    // second, turned.
    EXPECT_EQ(order, (std::vector<int>{4, 1, 2, 3}));
}

TEST_F(AsfToModel, TwoRootsHangBelowBodyZero) {
    BaASFSkeleton s;
    s.load(dataPath("two_roots21.asf").c_str());
    ASSERT_EQ(messages(), std::vector<std::string>{});
    BaModelData model;
    ASSERT_TRUE(BaASFSkeletonToModel(model, s));
    EXPECT_EQ(model.findBody("hips")->parentId(), 0);
    EXPECT_EQ(model.findBody("prop")->parentId(), 0);
    // The parent ids 10 and 7 are ids of the fixture's nodes, since node ids become body ids.
    EXPECT_EQ(model.findBody("spine")->parentId(), 10);
    EXPECT_EQ(model.findBody("head")->parentId(), model.findBody("spine")->id());
    EXPECT_EQ(model.findBody("handle")->parentId(), model.findBody("prop")->id());
    EXPECT_EQ(model.findBody("grip")->parentId(), 7);
    // numBodies counts the six nodes and not body zero.
    EXPECT_EQ(model.numBodies(), 6);
}

TEST_F(AsfToModel, RefusedModelsAndIds) {
    // A model that holds bodies already.
    BaASFSkeleton s;
    ASSERT_EQ(readText(s, kFrames), std::vector<std::string>{});
    BaModelData used;
    used.addRootBody();
    // The refusal posts the specific reason first and then the general failure, and the model ends
    // with no bodies.
    BaASFSkeletonToModelWithSkins(used, s, nullptr, nullptr, nullptr, nullptr, 1.0f, false);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"The model already holds bodies; a skeleton is built only into an empty model.",
                                        "Unable to build model."}));
    EXPECT_EQ(used.numBodies(), 0);

    // Ids the model data refuses: too large, and twice the same.
    for (int second : {2000000, 5}) {
        SCOPED_TRACE(second);
        BtGlobalMessages.clear();
        BaASFSkeleton made;
        addRoot(made, 9);
        BaASFBone* a = addBone(made, 5, "a", nullptr);
        addBone(made, second, "b", a);
        // The model to build into holds a material of the caller's; the refusal comes after
        // some bodies were added, and the model is left as it was.
        BaModelData model;
        model.addDefaultMaterial(1);
        BaASFSkeletonToModelWithSkins(model, made, nullptr, nullptr, nullptr, nullptr, 1.0f, false);
        const std::vector<std::string> texts = messages();
        // The specific reason differs between the two ids, so only the last, general message is
        // compared exactly.
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts.back(), "Unable to build model.");
        EXPECT_TRUE(BtHasGlobalError());
        EXPECT_EQ(model.bodies.count, 0);
        EXPECT_TRUE(model.bones.empty());
        // The refusal leaves the caller's material in place and removes the bone material that the
        // build added.
        ASSERT_EQ(model.materials.count, 1);
        EXPECT_NE(model.findMaterial(1), nullptr);
        EXPECT_EQ(model.findMaterial("bone_material"), nullptr);
    }
}

TEST_F(AsfToModel, DeepChainsUseNoStack) {
    BaASFSkeleton s;
    addRoot(s, 1);
    BaASFBone* parent = nullptr;
    const int n = 50000;
    for (int i = 0; i < n; ++i) parent = addBone(s, i + 2, ("b" + std::to_string(i)).c_str(), parent);
    BaModelData model;
    ASSERT_TRUE(BaASFSkeletonToModel(model, s));
    // The count is 50000 bones plus the root. The last bone has id n + 1 and its parent has id n,
    // and its origin is exactly one unit above that parent's.
    EXPECT_EQ(model.numBodies(), n + 1);
    EXPECT_EQ(model.bodies.data[n + 1]->parentId(), n);
    EXPECT_TRUE(model.bodies.data[n + 1]->baseFrame().m[3][1] == 1.0f);
}

TEST_F(AsfToModel, SkinSelections) {
    auto paths = [](const BtDArray<BaSkinFileParams>& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.count; ++i) out.emplace_back(list.data[i].path.c_str());
        return out;
    };
    // The flags pick skins by position: the first is taken, the second is not, and a skin past the
    // end of the flags is not taken either.
    BtArray<bool> flags;
    flags.append(true);
    flags.append(false);

    // Version 1.1: the skeleton's paths with the old scale, or the given path instead.
    BaASFSkeleton v11;
    v11.versionKind = BaASFVersion11;
    for (const char* p : {"/a.obj", "/b.obj", "/c.obj"}) {
        BtPath path;
        path.name = p;
        v11.skinPaths.push_back(path);
    }
    BtDArray<BaSkinFileParams> out;
    // Only /a.obj passes: /b.obj is flagged off and /c.obj has no flag. A version 1.1 skin takes
    // the scale passed in and has no link.
    BaASFCollectSkins(out, v11, nullptr, nullptr, &flags, 2.5f);
    EXPECT_EQ(paths(out), std::vector<std::string>{"/a.obj"});
    EXPECT_FLOAT_EQ(out.data[0].unitScale, 2.5f);
    EXPECT_TRUE(out.data[0].link.isNull());
    out.clear();
    BaASFCollectSkins(out, v11, "/given.obj", nullptr, nullptr, 2.5f);
    EXPECT_EQ(paths(out), std::vector<std::string>{"/given.obj"});
    out.clear();
    flags.data[0] = false;
    // With flag 0 off, even the given path is skipped, so the flags also gate the path passed in.
    BaASFCollectSkins(out, v11, "/given.obj", nullptr, &flags, 2.5f);
    EXPECT_EQ(out.count, 0);

    // Version 2.1: entries, then the extra skins, numbered on from them.
    BaASFSkeleton v21;
    v21.versionKind = BaASFVersion21;
    for (const char* p : {"/one.obj", "/two.obj"}) {
        auto skin = std::make_unique<BaASFSkin>();
        skin->path.name = p;
        skin->units.code = 2;
        v21.skins.push_back(std::move(skin));
    }
    BtDArray<BaASFSkin> extra(1);
    extra.data[0].path.name = "/extra.obj";
    extra.data[0].link = "hips";
    flags.data[0] = false;
    flags.data[1] = true;
    flags.append(true);
    // In version 2.1 the given path is not used. The flags index the skeleton's skins first and
    // then the extra ones, so flag 2 selects /extra.obj. Each entry's scale comes from its own
    // units rather than from the 2.5 passed in.
    BaASFCollectSkins(out, v21, "/ignored.obj", &extra, &flags, 2.5f);
    EXPECT_EQ(paths(out), (std::vector<std::string>{"/two.obj", "/extra.obj"}));
    EXPECT_FLOAT_EQ(out.data[0].unitScale, 1.0f / 2.54f);
    EXPECT_STREQ(out.data[1].link.c_str(), "hips");
}

TEST_F(AsfToModel, ReadErrorLeavesTheModelAlone) {
    BaModelData model;
    // The file does not exist, so the load posts an error and adds no body.
    BaASFLoadModel(model, dir.path("none.asf").c_str(), false, 1.0f);
    EXPECT_TRUE(BtHasGlobalError());
    EXPECT_EQ(model.bodies.count, 0);
}

// ---- whole skeletons with skins

class DressedSkeleton : public AsfToModel {
protected:
    void SetUp() override {
        AsfToModel::SetUp();
        // The bare model gives the global ends of lfemur and rhumerus, which the OBJ needs so that
        // its vertices can be placed exactly on those ends.
        skeleton.load(dataPath("01.asf").c_str());
        ASSERT_EQ(messages(), std::vector<std::string>{});
        BaModelData bare;
        ASSERT_TRUE(BaASFSkeletonToModel(bare, skeleton));
        lfemurEnd = globalEnd(bare, "lfemur");
        rhumerusEnd = globalEnd(bare, "rhumerus");
        writeFile(dir.path("skin.mtl"), "newmtl skin\nKd 1 0.8 0.7\nnewmtl cloth\nKd 0 0 1\n");
        // Nine vertices, three near the origin, three at lfemur's end and three at rhumerus's end,
        // so each grouped face starts on its bone's end.
        objText = "mtllib skin.mtl\n" + vertex(BtPoint(0, 0, 0)) + vertex(BtPoint(1, 0, 0)) + vertex(BtPoint(0, 1, 0)) +
                  vertex(lfemurEnd) + vertex(lfemurEnd + BtPoint(1, 0, 0)) + vertex(lfemurEnd + BtPoint(0, 0, 1)) +
                  vertex(rhumerusEnd) + vertex(rhumerusEnd + BtPoint(1, 0, 0)) +
                  vertex(rhumerusEnd + BtPoint(0, 1, 0)) +
                  "usemtl skin\nf 1 2 3\n"  // before any group
                  "g lfemur\nf 4 5 6\n"
                  "g cape\nusemtl cloth\nf 1 3 2\n"  // names no bone
                  "g rhumerus\nusemtl leather\nf 7 8 9\n";
    }

    // The bone's end is stored in its body's frame, so it is carried into world space through the
    // body's global frame.
    static BtPoint globalEnd(const BaModelData& model, const char* name) {
        BtCoordSystem global;
        BaWFBodyGlobalFrame(global, model.findBody(name));
        BtPoint end;
        BtTransformPoint(&end, boneOf(model, name)->end, global);
        return end;
    }

    static std::string vertex(const BtPoint& p) {
        char buf[128];
        // Nine significant digits let each float coordinate be read back to the same value.
        std::snprintf(buf, sizeof buf, "v %.9g %.9g %.9g\n", double(p.x), double(p.y), double(p.z));
        return buf;
    }

    // BtFileReplacer writes the text and commits it; an ASSERT failure here ends only this helper.
    static void writeFile(const std::string& path, const std::string& text) {
        BtFileReplacer out;
        ASSERT_TRUE(out.open(path.c_str()));
        out.stream() << text;
        ASSERT_TRUE(out.commit());
    }

    void checkDressed(const BaModelData& model, const BtDArray<BtPath>& libs) {
        EXPECT_STREQ(model.bodies.data[0]->name().c_str(), "ReferenceSystemZero");
        // The ungrouped face and the cape face both land on the stray body, which gives it two
        // polygons.
        EXPECT_EQ(model.numBodies(), 32);  // 31 nodes and the stray body
        const int boneMaterial = model.findMaterial("bone_material")->id;
        // Null slots and the stray body are skipped; every other body must carry exactly one bone
        // element in the bone material.
        for (int i = 1; i < model.bodies.count; ++i) {
            const BaBody* b = model.bodies.data[i];
            if (!b || b->name() == "stray_element_body") continue;
            ASSERT_EQ(b->boneList.count, 1u) << b->name().c_str();
            EXPECT_EQ(b->boneList[0]->materialId, boneMaterial);
        }
        EXPECT_EQ(model.findBody("lfemur")->polygonList.count, 1u);
        EXPECT_EQ(model.findBody("rhumerus")->polygonList.count, 1u);
        EXPECT_EQ(model.findBody("stray_element_body")->polygonList.count, 2u);
        // Vertices at the bones' global ends lie at the ends of the bone elements.
        for (const char* name : {"lfemur", "rhumerus"}) {
            const BaPolygon* p = model.findBody(name)->polygonList[0];
            const BtPoint& v = p->vertices.data[0];
            const BtPoint& end = boneOf(model, name)->end;
            EXPECT_NEAR(v.x, end.x, 1e-4) << name;
            EXPECT_NEAR(v.y, end.y, 1e-4) << name;
            EXPECT_NEAR(v.z, end.z, 1e-4) << name;
        }
        EXPECT_NE(model.findMaterial("skin"), nullptr);
        EXPECT_NE(model.findMaterial("cloth"), nullptr);
        // The default material stands in for "leather", which the library lacks.
        EXPECT_NE(model.findMaterial("default_material"), nullptr);
        ASSERT_EQ(libs.count, 1);
        EXPECT_EQ(std::string(libs.data[0].name.c_str()), dir.path("skin.mtl"));
        const std::vector<std::string> expected{
            "W: Added 1 ungrouped elements to body 'stray_element_body'.",
            "W: Added 1 elements from group(s) cape to body 'stray_element_body'.",
            "W: Material library \"" + dir.path("skin.mtl") +
                "\" does not contain the material named \"leather\".\nUsing material \"default_material\" (gray).",
        };
        EXPECT_EQ(messages(), expected);
    }

    BaASFSkeleton skeleton;
    BtPoint lfemurEnd, rhumerusEnd;
    std::string objText;
};

TEST_F(DressedSkeleton, ObjSkinOnTheCmuSkeleton) {
    // Plain and compressed.
    for (const char* name : {"skin.obj", "skin.obj.gz"}) {
        SCOPED_TRACE(name);
        // Cleared on each round, because checkDressed compares the whole message list.
        BtGlobalMessages.clear();
        // The same OBJ text is written under both names, and the .gz name must yield the same
        // model as the plain one.
        writeFile(dir.path(name), objText);
        BaModelData model;
        BtDArray<BtPath> libs;
        BaASFSkeletonToModelWithSkins(model, skeleton, dir.path(name).c_str(), &libs, nullptr, nullptr, 1.0f, false);
        checkDressed(model, libs);
    }
}

TEST_F(DressedSkeleton, MissingSkinLeavesTheSkeletonModel) {
    BaModelData model;
    BaASFSkeletonToModelWithSkins(model, skeleton, dir.path("none.obj").c_str(), nullptr, nullptr, nullptr, 1.0f,
                                  false);
    // A skin file that cannot be found only warns; the model still gets 31 bodies and 31 bone
    // elements, but no polygons.
    EXPECT_FALSE(BtHasGlobalError());
    for (const std::string& t : messages()) EXPECT_EQ(t.rfind("W: ", 0), 0u) << t;
    EXPECT_EQ(model.numBodies(), 31);
    EXPECT_EQ(model.polygons.size(), 0u);
    EXPECT_EQ(model.bones.size(), 31u);
}

TEST_F(AsfToModel, HandWrittenSkeletonWithObjAndModelSkins) {
    const std::string asf =
        ":version 2.1\n:name handmade\n:units\n  mass kg\n  length in\n  angle deg\n"
        ":root\n  name hips\n  order tx ty tz rx ry rz\n  axis xyz\n  position 0 0 0\n  orientation 0 0 0\n"
        ":bonedata\n"
        "  begin\n    id 1\n    name left_arm\n    direction 1 0 0\n    length 5\n    axis 0 0 0 xyz\n  end\n"
        "  begin\n    id 2\n    name head\n    direction 0 1 0\n    length 3\n    axis 0 0 0 xyz\n  end\n"
        ":hierarchy\n  begin\n    hips left_arm head\n  end\n"
        ":skin\n"
        "  begin\n    name arms\n    link left_arm\n    units in\n    prefix \"L_\" \"left_\"\n"
        "    path \"arm.obj\"\n  end\n"
        "  begin\n    name hat\n    path hat.mdl\n  end\n";
    {
        std::ofstream out(dir.path("body.asf"));
        out << asf;
        std::ofstream obj(dir.path("arm.obj"));
        // The prefix pair is meant to map the group L_arm onto left_arm; the group head lands on
        // the stray body with a warning.
        obj << "v 1 0 0\nv 2 0 0\nv 1 1 0\ng L_arm\nf 1 2 3\ng head\nf 1 3 2\n";
    }
    // The hat: a model file whose geometry names the head.
    BaModelData hat;
    hat.addRootBody();
    hat.addBody(1, 0, "head", BtCoordSystem::identity);
    BaMaterial felt;
    felt.name = "felt";
    felt.id = 1;
    hat.addMaterial(felt);
    // The hat's one triangle is on its head body, in the material felt; the hat is saved as a
    // model file that the skeleton's second skin entry names.
    hat.addPolygon(1, skinTestTriangle(BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(0, 1, 0), 1));
    BaMDModel description;
    description.setFromModelData(hat, false);
    ASSERT_TRUE(description.save(dir.path("hat.mdl").c_str()));

    BaModelData model;
    // Loading reads both skins: the OBJ's arm face reaches left_arm, and the hat's face reaches
    // head and brings its material felt along.
    BaASFLoadModel(model, dir.path("body.asf").c_str(), false, 1.0f);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"W: Added 1 elements from group(s) head to body 'stray_element_body'."}));
    EXPECT_EQ(model.findBody("left_arm")->polygonList.count, 1u);
    EXPECT_EQ(model.findBody("head")->polygonList.count, 1u);
    EXPECT_EQ(model.findBody("stray_element_body")->polygonList.count, 1u);
    EXPECT_NE(model.findMaterial("felt"), nullptr);
    // The arm's face was made local to the arm (its origin is the hips' at 0).
    EXPECT_TRUE(model.findBody("left_arm")->polygonList[0]->vertices.data[0].isClose(BtPoint(1, 0, 0)));
}

// A studio's project reached through a link: the skeleton in link/ (which leads to
// real/proj/asf) names its skin "../skins/arm.obj", which the system finds in
// real/proj/skins; the model is dressed with it, without a warning.
TEST_F(AsfToModel, SkinNamedOutOfALinkedFolderDressesTheModel) {
    // A scratch directory of its own, separate from the fixture's.
    Scratch dir;
    std::filesystem::create_directories(dir.path("real/proj/asf"));
    std::filesystem::create_directories(dir.path("real/proj/skins"));
    // The relative target is resolved from the link's own folder, so link leads to real/proj/asf.
    std::filesystem::create_directory_symlink("real/proj/asf", dir.path("link"));
    {
        std::ofstream out(dir.path("real/proj/asf/body.asf"));
        out << ":version 2.1\n:name linked\n:units\n  mass kg\n  length in\n  angle deg\n"
               ":root\n  name hips\n  order tx ty tz rx ry rz\n  axis xyz\n  position 0 0 0\n  orientation 0 0 0\n"
               ":bonedata\n  begin\n    id 1\n    name arm\n    direction 1 0 0\n    length 5\n    axis 0 0 0 xyz\n"
               "  end\n:hierarchy\n  begin\n    hips arm\n  end\n"
               ":skin\n  begin\n    name arms\n    link arm\n    path \"../skins/arm.obj\"\n  end\n";
        std::ofstream obj(dir.path("real/proj/skins/arm.obj"));
        obj << "v 1 0 0\nv 2 0 0\nv 1 1 0\ng arm\nf 1 2 3\n";
    }
    BaModelData model;
    // Read through link/, where ../skins/arm.obj taken lexically would point to dir/skins, which
    // does not exist; the model must still be dressed with no message at all.
    BaASFLoadModel(model, dir.path("link/body.asf").c_str(), false, 1.0f);
    EXPECT_EQ(messages(), std::vector<std::string>{});
    ASSERT_NE(model.findBody("arm"), nullptr);
    EXPECT_EQ(model.findBody("arm")->polygonList.count, 1u);
}

}  // namespace
