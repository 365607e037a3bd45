// Loading model descriptions from files: the message chains of a failed load, compressed
// input, texture directories, INCLUDE processing (offsets, suffixes, nesting, missing
// files, cycles) and the merge of a sub-model with its material and body rules.
#include "modeldata/md_loader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/polygon.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/message_list.h"

using mdio::Doc;
using mdio::ReadFile;
using mdio::ReadText;
using mdio::ScratchDir;
using mdio::TakeMessages;
using mdio::WriteFile;
using mdio::WriteText;
using Messages = std::vector<std::string>;

namespace {

const std::string kFixture = VARNEL_TEST_DATA_DIR "/md_full.mdl";

std::string Body(const std::string& name, const std::string& parent = "GLOBAL", const std::string& id = "") {
    return "BODY {\n  NAME: " + name + "\n" + (id.empty() ? "" : "  ID: " + id + "\n") +
           "  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: " + parent +
           "\n}\n";
}

std::string Material(const std::string& name, const std::string& diffuse = "1 1 1") {
    return "MATERIAL {\n  NAME: " + name + "\n  DIFFUSE: " + diffuse + "\n}\n";
}

// Vertices, geometry and a flex weight of one body, drawn with one material.
std::string Mesh(const std::string& body, const std::string& material) {
    return "VERTICES {\n  NAME: " + body + "_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n" +
           "  EFFECTS {\n    FLEX {\n      BODY: " + body +
           "\n      WEIGHTS {\n        0.5 1\n      }\n    }\n  }\n}\n" + "GEOMETRY {\n  BODY: " + body +
           "\n  VERTICES: " + body + "_vertices\n  MATERIAL_GROUP {\n    MATERIAL: " + material +
           "\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
}

std::string Include(const std::string& path, const std::string& offset = "", const std::string& suffix = "") {
    return "INCLUDE {\n  FILE_NAME: " + path + "\n" + (offset.empty() ? "" : "  BODY_ID_OFFSET: " + offset + "\n") +
           (suffix.empty() ? "" : "  BODY_NAME_SUFFIX: " + suffix + "\n") + "}\n";
}

std::vector<std::string> Names(const BtDArray<BaMDBody*>& bodies) {
    std::vector<std::string> names;
    for (int i = 0; i < bodies.count; ++i) names.push_back(bodies.data[i]->name.c_str());
    return names;
}

std::vector<int> Ids(const BtDArray<BaMDBody*>& bodies) {
    std::vector<int> ids;
    for (int i = 0; i < bodies.count; ++i) ids.push_back(bodies.data[i]->id.isSet() ? bodies.data[i]->id.get() : -1);
    return ids;
}

std::vector<std::string> MaterialNames(const BaMDModel& model) {
    std::vector<std::string> names;
    for (int i = 0; i < model.materials.count; ++i) names.push_back(model.materials.data[i]->name.c_str());
    return names;
}

// The material of each material group, geometry by geometry.
std::vector<std::string> GroupMaterials(const BaMDModel& model) {
    std::vector<std::string> names;
    for (int g = 0; g < model.geometries.count; ++g)
        for (int k = 0; k < model.geometries.data[g]->numMaterialGroups(); ++k)
            names.push_back(model.geometries.data[g]->materialGroup(k)->material.c_str());
    return names;
}

BaMDModel Parsed(const std::string& body) {
    BaMDModel model;
    EXPECT_TRUE(ReadText(model, Doc(body))) << testing::PrintToString(TakeMessages());
    return model;
}

// Changes the working directory for the life of the object.
class WorkingDir {
public:
    explicit WorkingDir(const std::string& dir) {
        char buffer[PATH_MAX];
        if (getcwd(buffer, sizeof buffer)) m_old = buffer;
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~WorkingDir() {
        if (!m_old.empty() && chdir(m_old.c_str()) != 0) ADD_FAILURE() << "cannot return to " << m_old;
    }

private:
    std::string m_old;
};

}  // namespace

TEST(MdLoader, MessageChainsOfAFailedLoad) {
    ScratchDir dir;
    struct Case {
        const char* what;
        std::string text;
        Messages messages;  // "%" stands for the path
    };
    const std::vector<Case> cases = {
        {"bad header",
         "Zan Graphic Model File\nv3.00\n",
         {"Unsupported datafile version 3.00. Application supports version 2.00.",
          "File is not a valid Zan Graphic Model File.", "Unable to read '%'."}},
        {"bad identifier",
         "Some Other File\nv2.00\n",
         {"Invalid datafile type.", "File is not a valid Zan Graphic Model File.", "Unable to read '%'."}},
        {"reader failure", Doc(Body("a") + Body("a")), {"Multiple bodies have name \"a\".", "Unable to read '%'."}},
        {"truncated block",
         Doc("BODY {\n  NAME: a\n"),
         {"Hit end of file without reading '}' for tag BODY", "Unable to read '%'."}},
        {"empty file",
         "",
         {"Unable to read from file.", "File is not a valid Zan Graphic Model File.", "Unable to read '%'."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("bad.mdl");
        WriteFile(path, c.text);
        BtGlobalMessages.clear();
        BaMDModel model;
        EXPECT_FALSE(model.load(path.c_str(), true));
        Messages expected;
        for (std::string m : c.messages) {
            std::size_t at = m.find('%');
            if (at != std::string::npos) m.replace(at, 1, path);
            expected.push_back(m);
        }
        EXPECT_EQ(TakeMessages(), expected);
    }

    // An unopenable file: the stream's own message stands alone.
    BaMDModel model;
    EXPECT_FALSE(model.load(dir.file("missing.mdl").c_str(), true));
    EXPECT_EQ(TakeMessages(),
              (Messages{"File does not exist.", "Unable to open \"" + dir.file("missing.mdl") + "\"."}));
    EXPECT_FALSE(model.load(dir.path().c_str(), true));
    EXPECT_EQ(TakeMessages(), Messages{dir.path() + " is a directory."});
}

TEST(MdLoader, CompressedInputAndTextureDirectories) {
    ScratchDir dir;
    const std::string text = ReadFile(kFixture);
    BaMDModel plain;
    ASSERT_TRUE(ReadText(plain, text));
    ASSERT_TRUE(plain.save(dir.file("m.mdl.gz").c_str()));

    // The compressed name, and the plain name whose compressed variant exists.
    for (const std::string name : {"m.mdl.gz", "m.mdl"}) {
        SCOPED_TRACE(name);
        BaMDModel model;
        ASSERT_TRUE(model.load(dir.file(name).c_str(), true)) << testing::PrintToString(TakeMessages());
        EXPECT_EQ(WriteText(model), text);
    }

    // Relative texture names are taken relative to the file's directory, or to "."
    // for a name without one.
    WriteFile(dir.file("t.mdl"), Doc("MATERIAL {\n  NAME: m\n  TEXTURE {\n    NAME: skin.rgb\n  }\n}\n"));
    BaMDModel inDir;
    ASSERT_TRUE(inDir.load(dir.file("t.mdl").c_str(), true));
    EXPECT_EQ(std::string(inDir.materials.data[0]->textures.data[0].name.c_str()), dir.file("skin.rgb"));
    WorkingDir cwd(dir.path());
    BaMDModel here;
    ASSERT_TRUE(here.load("t.mdl", true));
    EXPECT_STREQ(here.materials.data[0]->textures.data[0].name.c_str(), "./skin.rgb");
    TakeMessages();
}

TEST(MdLoader, IncludesAreMergedWithOffsetsAndSuffixesLevelByLevel) {
    ScratchDir dir;
    // main includes arm (offset 100, suffix _L), which includes hand (offset 10, suffix _h).
    WriteFile(dir.file("hand.mdl"), Doc(Material("skin") + Body("hand", "GLOBAL", "1") + Mesh("hand", "skin")));
    WriteFile(dir.file("arm.mdl"),
              Doc("UNITS {\n  LENGTH: 1 METERS\n}\nCOMBINE_VERTEX_NORMALS: off\n" + Material("skin") +
                  Body("arm", "GLOBAL", "1") + Body("elbow", "arm") + Mesh("arm", "skin") +
                  "SLIDER_GROUP {\n  NAME: arm_sliders\n}\n" + Include(dir.file("hand.mdl"), "10", "_h")));
    WriteFile(dir.file("main.mdl"), Doc(Material("skin") + Body("torso", "GLOBAL", "1") + Mesh("torso", "skin") +
                                        Include(dir.file("arm.mdl"), "100", "_L")));

    BaMDModel model;
    ASSERT_TRUE(model.load(dir.file("main.mdl").c_str(), true)) << testing::PrintToString(TakeMessages());
    EXPECT_EQ(Names(model.bodies), (std::vector<std::string>{"torso", "arm_L", "elbow_L", "hand_h_L"}));
    EXPECT_EQ(Ids(model.bodies), (std::vector<int>{1, 101, -1, 111}));
    EXPECT_STREQ(model.bodies.data[2]->parentName.c_str(), "arm_L");
    EXPECT_STREQ(model.bodies.data[3]->parentName.c_str(), "GLOBAL");
    // The equal material "skin" is reused at every level.
    EXPECT_EQ(MaterialNames(model), std::vector<std::string>{"skin"});
    ASSERT_EQ(model.vertexSets.count, 3);
    EXPECT_STREQ(model.vertexSets.data[1]->name.c_str(), "arm_L_vertices");
    EXPECT_STREQ(model.vertexSets.data[2]->name.c_str(), "hand_h_L_vertices");
    const BaMDFlexVEffects* flex = static_cast<BaMDFlexVEffects*>(model.vertexSets.data[2]->effects.flexEffects[0]);
    EXPECT_STREQ(flex->body.c_str(), "hand_h_L");
    ASSERT_EQ(model.geometries.count, 3);
    EXPECT_STREQ(model.geometries.data[2]->body.c_str(), "hand_h_L");
    EXPECT_STREQ(model.geometries.data[2]->vertices.c_str(), "hand_h_L_vertices");
    EXPECT_EQ(model.sliderGroups.count, 1);
    // The sub-model's units and flags are not merged; no INCLUDE stays.
    EXPECT_STREQ(model.lengthUnits.c_str(), "INCHES");
    EXPECT_TRUE(model.combineVertexNormals);
    EXPECT_EQ(model.includes.count, 0);
    EXPECT_EQ(WriteText(model).find("INCLUDE"), std::string::npos);

    // Without include processing the INCLUDE records stay and are written back.
    BaMDModel unmerged;
    ASSERT_TRUE(unmerged.load(dir.file("main.mdl").c_str(), false));
    EXPECT_EQ(unmerged.bodies.count, 1);
    EXPECT_EQ(unmerged.includes.count, 1);
    EXPECT_NE(WriteText(unmerged).find("INCLUDE {\n  FILE_NAME: " + dir.file("arm.mdl") +
                                       "\n  BODY_ID_OFFSET: 100\n  BODY_NAME_SUFFIX: _L\n}\n"),
              std::string::npos);

    // FILE_NAME: environment variables are expanded, relative paths follow the working
    // directory of the process (not the including file's).
    setenv("MDIO_TEST_PARTS", dir.path().c_str(), 1);
    WriteFile(dir.file("env.mdl"), Doc(Include("$MDIO_TEST_PARTS/hand.mdl")));
    BaMDModel viaEnv;
    EXPECT_TRUE(viaEnv.load(dir.file("env.mdl").c_str(), true)) << testing::PrintToString(TakeMessages());
    unsetenv("MDIO_TEST_PARTS");
    EXPECT_EQ(Names(viaEnv.bodies), std::vector<std::string>{"hand"});
    WriteFile(dir.file("rel.mdl"), Doc(Include("hand.mdl")));
    EXPECT_FALSE(BaMDModel().load(dir.file("rel.mdl").c_str(), true));
    TakeMessages();
    WorkingDir cwd(dir.path());
    EXPECT_TRUE(BaMDModel().load(dir.file("rel.mdl").c_str(), true));
}

TEST(MdLoader, AFailedIncludeLeavesTheIncludesUnmerged) {
    ScratchDir dir;
    WriteFile(dir.file("one.mdl"), Doc(Body("one")));
    WriteFile(dir.file("main.mdl"), Doc(Body("torso") + Include(dir.file("one.mdl")) + Include(dir.file("two.mdl"))));
    BaMDModel model;
    EXPECT_FALSE(model.load(dir.file("main.mdl").c_str(), true));
    EXPECT_EQ(TakeMessages(),
              (Messages{"File does not exist.", "Unable to open \"" + dir.file("two.mdl") + "\".",
                        "Unable to include sub-model.", "Unable to read '" + dir.file("main.mdl") + "'."}));
    // Both files are loaded before either is merged: the first is not merged either.
    EXPECT_EQ(Names(model.bodies), std::vector<std::string>{"torso"});
    EXPECT_EQ(model.includes.count, 2);

    // A sub-model that fails to read adds its own chain.
    WriteFile(dir.file("two.mdl"), Doc("BODY {\n"));
    EXPECT_FALSE(BaMDModel().load(dir.file("main.mdl").c_str(), true));
    EXPECT_EQ(TakeMessages(), (Messages{"Hit end of file without reading '}' for tag BODY",
                                        "Unable to read '" + dir.file("two.mdl") + "'.", "Unable to include sub-model.",
                                        "Unable to read '" + dir.file("main.mdl") + "'."}));
}

TEST(MdLoader, IncludeCyclesAndDeepNestingEndWithAnError) {
    ScratchDir dir;
    const std::string self = dir.file("self.mdl");
    WriteFile(self, Doc(Body("a") + Include(self, "100", "_x")));
    BaMDModel model;
    EXPECT_FALSE(model.load(self.c_str(), true));
    EXPECT_EQ(TakeMessages(),
              (Messages{"The model description '" + self + "' includes itself.", "Unable to read '" + self + "'.",
                        "Unable to include sub-model.", "Unable to read '" + self + "'."}));

    // Through another file, and through another spelling of the same path.
    WriteFile(dir.file("a.mdl"), Doc(Include(dir.file("b.mdl"))));
    WriteFile(dir.file("b.mdl"), Doc(Include(dir.path() + "/./a.mdl")));
    EXPECT_FALSE(BaMDModel().load(dir.file("a.mdl").c_str(), true));
    Messages messages = TakeMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "The model description '" + dir.path() + "/./a.mdl' includes itself.");

    // A long chain without a cycle stops at the nesting limit.
    const int files = BaMDIncludeChain::kMaxDepth + 5;
    for (int i = 0; i < files; ++i) {
        std::string next = i + 1 < files ? Include(dir.file("n" + std::to_string(i + 1) + ".mdl")) : "";
        WriteFile(dir.file("n" + std::to_string(i) + ".mdl"), Doc(Body("b" + std::to_string(i)) + next));
    }
    EXPECT_FALSE(BaMDModel().load(dir.file("n0.mdl").c_str(), true));
    messages = TakeMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages[0].find("nested more than"), std::string::npos);
    EXPECT_EQ(BaMDIncludeChain::depth(), 0);

    // Includes that fan out, without a cycle and within the depth, stop at the total of
    // loaded sub-models instead of loading 8^9 of them.
    for (int i = 0; i < 9; ++i) {
        std::string includes;
        if (i + 1 < 9)
            for (int k = 0; k < 8; ++k) includes += Include(dir.file("f" + std::to_string(i + 1) + ".mdl"));
        WriteFile(dir.file("f" + std::to_string(i) + ".mdl"), Doc(includes));
    }
    EXPECT_FALSE(BaMDModel().load(dir.file("f0.mdl").c_str(), true));
    messages = TakeMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].rfind("Included model descriptions load more than 10000 sub-models at '", 0), 0u)
        << messages[0];
    EXPECT_EQ(BaMDIncludeChain::depth(), 0);

    // A chain within the limit merges every level.
    BaMDModel shallow;
    ASSERT_TRUE(shallow.load(dir.file("n10.mdl").c_str(), true)) << testing::PrintToString(TakeMessages());
    EXPECT_EQ(shallow.bodies.count, files - 10);
}

TEST(MdLoader, MergeKeepsMaterialNamesUnique) {
    struct Case {
        const char* what;
        std::string model, sub;
        const char* suffix;
        std::vector<std::string> materials;       // of the model after the merge
        std::vector<std::string> groupMaterials;  // of its geometries
    };
    const std::vector<Case> cases = {
        {"equal material of the same name is reused",
         Material("m"),
         Body("s") + Material("m") + Mesh("s", "m"),
         "_L",
         {"m"},
         {"m"}},
        {"equal material under another name does not count",
         Material("x"),
         Body("s") + Material("m") + Mesh("s", "m"),
         nullptr,
         {"x", "m"},
         {"m"}},
        {"different material, suffix",
         Material("m", "1 0 0"),
         Body("s") + Material("m") + Mesh("s", "m"),
         "_L",
         {"m", "m_L"},
         {"m_L"}},
        {"suffixed name taken too",
         Material("m", "1 0 0") + Material("m_L", "0 1 0"),
         Body("s") + Material("m") + Mesh("s", "m"),
         "_L",
         {"m", "m_L", "m_L_2"},
         {"m_L_2"}},
        {"without suffix, numbered",
         Material("m", "1 0 0") + Material("m_2", "0 1 0"),
         Body("s") + Material("m") + Mesh("s", "m"),
         nullptr,
         {"m", "m_2", "m_3"},
         {"m_3"}},
        {"suffixed name used by the sub-model",
         Material("m", "1 0 0"),
         Body("s") + Body("t") + Material("m") + Material("m_L", "0 0 1") + Mesh("s", "m") + Mesh("t", "m_L"),
         "_L",
         {"m", "m_L_2", "m_L"},
         {"m_L_2", "m_L"}},
        {"numbered name used by the sub-model",
         Material("m", "1 0 0"),
         Body("s") + Body("t") + Material("m") + Material("m_2", "0 0 1") + Mesh("s", "m") + Mesh("t", "m_2"),
         nullptr,
         {"m", "m_3", "m_2"},
         {"m_3", "m_2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaMDModel model = Parsed(c.model);
        BaMDModel sub = Parsed(c.sub);
        const std::string before = WriteText(sub);
        BaIncludeSubModel(model, sub, 0, c.suffix);
        EXPECT_EQ(TakeMessages(), Messages{});
        EXPECT_EQ(MaterialNames(model), c.materials);
        EXPECT_EQ(GroupMaterials(model), c.groupMaterials);
        EXPECT_EQ(WriteText(sub), before);  // the sub-model itself is not changed
    }
}

TEST(MdLoader, MergeOffsetsIdsAndRefusesClashingBodies) {
    BaMDModel model = Parsed(Material("m") + Body("torso", "GLOBAL", "101"));
    BaMDModel sub =
        Parsed(Material("n") + Body("a", "GLOBAL", "1") + Body("b", "a") + Body("c", "b", "2") + Mesh("c", "n"));
    BaMDModel copy(model);
    BaIncludeSubModel(copy, sub, 200, nullptr);
    EXPECT_EQ(TakeMessages(), Messages{});
    EXPECT_EQ(Ids(copy.bodies), (std::vector<int>{101, 201, -1, 202}));

    // Ids that clash: only the first is reported; nothing but the materials is merged.
    BaMDModel clash = Parsed(Material("m") + Body("torso", "GLOBAL", "101") + Body("neck", "torso", "102"));
    BaIncludeSubModel(clash, sub, 100, "_L");
    EXPECT_EQ(TakeMessages(), Messages{"Duplicate body id 101."});
    EXPECT_EQ(Names(clash.bodies), (std::vector<std::string>{"torso", "neck"}));
    EXPECT_EQ(MaterialNames(clash), (std::vector<std::string>{"m", "n"}));
    EXPECT_EQ(clash.geometries.count, 0);

    // A name that clashes (no suffix).
    BaMDModel named = Parsed(Body("b"));
    BaIncludeSubModel(named, sub, 0, nullptr);
    EXPECT_EQ(TakeMessages(), Messages{"Duplicate body name b."});
    EXPECT_EQ(named.bodies.count, 1);

    // An offset id beyond the int range is refused, never wrapped into another id.
    BaMDModel edge = Parsed(Body("x", "GLOBAL", "2147483647"));
    BaMDModel none;
    BaIncludeSubModel(none, edge, 1, nullptr);
    EXPECT_EQ(TakeMessages(), Messages{"Body ID 2147483647 plus BODY_ID_OFFSET 1 is out of range."});
    EXPECT_EQ(none.bodies.count, 0);
    BaIncludeSubModel(none, edge, 0, nullptr);
    EXPECT_EQ(Ids(none.bodies), std::vector<int>{INT_MAX});
}

// The record of a sub-model's reference body (its root with geometry) included without a
// suffix: its geometry joins the including model's root, whose record (or the standard root)
// stays the only one with id 0; a root placed otherwise is refused; with a suffix it stays an
// ordinary body of its own, as before. Shown on the model data the merged description gives.
TEST(MdLoader, AReferenceBodyRecordJoinsTheIncludingRoot) {
    auto rootRecord = [](const std::string& translation) {
        return "BODY {\n  NAME: ReferenceSystemZero\n  ID: 0\n  COORDINATE_SYSTEM {\n    TRANSLATION: " + translation +
               "\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n";
    };
    // A triangle on the root starting at x (both models name their root's set alike).
    auto rootMesh = [](const std::string& x) {
        return "VERTICES {\n  NAME: ReferenceSystemZero_vertices\n  COORDINATES {\n    " + x + " 0 0\n    " + x +
               " 1 0\n    " + x + " 0 1\n  }\n}\nGEOMETRY {\n  BODY: ReferenceSystemZero\n  VERTICES: "
               "ReferenceSystemZero_vertices\n  MATERIAL_GROUP {\n    MATERIAL: m\n    POLYGONS {\n      1 2 3\n    }\n  "
               "}\n}\n";
    };
    const BaMDModel sub = Parsed(Material("m") + rootRecord("0 0 0") + Body("arm", "GLOBAL", "1") + rootMesh("5"));
    struct Case {
        const char* label;
        std::string including;
        const char* suffix;
        Messages messages;
        std::vector<std::string> bodies;  // "id name" of the model data's bodies
        std::vector<float> rootTriangles;  // the first x of each triangle on the root
    };
    const std::vector<Case> cases = {
        {"a root without record",
         Material("m") + Body("torso", "GLOBAL", "1"),
         nullptr,
         {},
         {"0 ReferenceSystemZero", "1 torso", "11 arm"},
         {5}},
        {"a root with geometry of its own",
         Material("m") + rootRecord("0 0 0") + Body("torso", "GLOBAL", "1") + rootMesh("0"),
         nullptr,
         {},
         {"0 ReferenceSystemZero", "1 torso", "11 arm"},
         {0, 5}},
        {"a root placed otherwise",
         Material("m") + rootRecord("0 1 0") + Body("torso", "GLOBAL", "1") + rootMesh("0"),
         nullptr,
         {"The included model's reference body has another frame than the including model's; include it with a "
          "body name suffix."},
         {"0 ReferenceSystemZero", "1 torso"},
         {0}},
        {"a suffix",
         Material("m") + Body("torso", "GLOBAL", "1"),
         "_L",
         {},
         {"0 ReferenceSystemZero", "1 torso", "10 ReferenceSystemZero_L", "11 arm_L"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BaMDModel model = Parsed(c.including);
        BaIncludeSubModel(model, sub, 10, c.suffix);
        EXPECT_EQ(TakeMessages(), c.messages);
        BaModelData data;
        model.toModelData(data);
        ASSERT_EQ(TakeMessages(), Messages{});
        std::vector<std::string> bodies;
        for (int i = 0; i < data.bodies.count; ++i)
            if (const BaBody* b = data.bodies.data[i]) bodies.push_back(std::to_string(i) + " " + b->name().c_str());
        EXPECT_EQ(bodies, c.bodies);
        std::vector<float> xs;
        const BaBody* root = data.bodies.data[0];
        for (const BaPolygon* p : root->polygonList.slots)
            if (p) xs.push_back(p->vertices.data[0].x);
        std::sort(xs.begin(), xs.end());
        EXPECT_EQ(xs, c.rootTriangles);
    }
}

// One limb description included twice, as the left and the right limb, into a torso: the
// torso's body and material found before the includes stay where they were and as they were,
// each copy is renamed through its own tree, and an earlier error left pending is not the
// merge's. A third include under a name already taken ends the merge with the model as it
// was (its material is the torso's own, so nothing at all is added).
TEST(MdLoader, ALimbIncludedTwiceKeepsWhatWasFoundAndAClashLeavesTheModel) {
    BaMDModel model = Parsed(Material("skin") + Body("torso", "GLOBAL", "1") + Mesh("torso", "skin"));
    const BaMDModel limb =
        Parsed(Material("skin") + Body("upper", "GLOBAL", "1") + Body("lower", "upper", "2") + Mesh("lower", "skin"));
    BaMDBody* torso = model.findBody(BtStr("torso"));
    ASSERT_NE(torso, nullptr);
    const BaMDMaterial* skin = model.materials.data[0];
    BtError("earlier");
    BaIncludeSubModel(model, limb, 10, "_L");
    BaIncludeSubModel(model, limb, 20, "_R");
    EXPECT_EQ(TakeMessages(), Messages{"earlier"});
    EXPECT_EQ(model.findBody(BtStr("torso")), torso);
    EXPECT_STREQ(torso->name.c_str(), "torso");
    EXPECT_EQ(model.materials.count, 1);
    EXPECT_EQ(model.materials.data[0], skin);
    EXPECT_EQ(Names(model.bodies), (std::vector<std::string>{"torso", "upper_L", "lower_L", "upper_R", "lower_R"}));
    EXPECT_EQ(Ids(model.bodies), (std::vector<int>{1, 11, 12, 21, 22}));
    std::vector<std::string> parents;
    for (int i = 0; i < model.bodies.count; ++i) parents.push_back(model.bodies.data[i]->parentName.c_str());
    // A parent that is no body of the limb keeps its name.
    EXPECT_EQ(parents, (std::vector<std::string>{"GLOBAL", "GLOBAL", "upper_L", "GLOBAL", "upper_R"}));
    EXPECT_EQ(GroupMaterials(model), (std::vector<std::string>{"skin", "skin", "skin"}));

    const std::string before = WriteText(model);
    BtError("earlier");
    BaIncludeSubModel(model, limb, 30, "_L");
    EXPECT_EQ(TakeMessages(), (Messages{"earlier", "Duplicate body name upper_L."}));
    EXPECT_EQ(WriteText(model), before);
    EXPECT_EQ(model.findBody(BtStr("torso")), torso);
}

// The same through an INCLUDE record: the error names the included file, and ids beyond
// the int range in the text are refused when read.
TEST(MdLoader, IncludeOffsetsBeyondTheIntRangeAreErrors) {
    ScratchDir dir;
    WriteFile(dir.file("low.mdl"), Doc(Body("low", "GLOBAL", "-2147483000")));
    WriteFile(dir.file("main.mdl"),
              Doc(Body("torso") + "INCLUDE {\n  FILE_NAME: " + dir.file("low.mdl") + "\n  BODY_ID_OFFSET: -1000\n}\n"));
    BaMDModel model;
    EXPECT_FALSE(model.load(dir.file("main.mdl").c_str(), true));
    Messages got = TakeMessages();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "Body ID -2147483000 plus BODY_ID_OFFSET -1000 in the include of '" + dir.file("low.mdl") +
                               "' is out of range.");

    BaMDModel wide;
    EXPECT_FALSE(mdio::ReadText(wide, Doc(Body("big", "GLOBAL", "2147483648"))));
    got = TakeMessages();
    EXPECT_NE(std::find(got.begin(), got.end(), "Integer value out of range."), got.end())
        << testing::PrintToString(got);
}

TEST(MdLoader, AFailedMergeIsReportedPerFile) {
    ScratchDir dir;
    WriteFile(dir.file("a.mdl"), Doc(Material("m", "1 0 0") + Body("torso")));
    WriteFile(dir.file("b.mdl"), Doc(Material("m", "0 1 0") + Body("leg")));
    WriteFile(dir.file("main.mdl"),
              Doc(Body("torso") + Include(dir.file("a.mdl")) + Include(dir.file("b.mdl"), "", "_R")));
    BaMDModel model;
    EXPECT_FALSE(model.load(dir.file("main.mdl").c_str(), true));
    // After a failed merge the next sub-model adds only its materials and fails the same way.
    EXPECT_EQ(TakeMessages(),
              (Messages{"Duplicate body name torso.", "Unable to include file " + dir.file("a.mdl") + ".",
                        "Unable to include file " + dir.file("b.mdl") + ".",
                        "Unable to read '" + dir.file("main.mdl") + "'."}));
    EXPECT_EQ(MaterialNames(model), (std::vector<std::string>{"m", "m_R"}));
    EXPECT_EQ(Names(model.bodies), std::vector<std::string>{"torso"});
}
