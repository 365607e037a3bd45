// The scene model: reset and clear, loading both file versions (plain and compressed) and
// descriptions in memory with their failures, the body table operations, and the
// combination of normals across bodies.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/bone.h"
#include "modeldata/image_names.h"
#include "modeldata/light.h"
#include "modeldata/line.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/muscle.h"
#include "modeldata/polygon.h"
#include "modeldata/vertex_effect.h"
#include "scene/body_element.h"
#include "scene/body_render.h"
#include "scene/model.h"
#include "scene/polygon.h"
#include "scene/slider_group.h"
#include "modeldata/tests/md_io_test_util.h"
#include "scene/tests/model_support.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex_effect.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/test_temp_dir.h"

namespace {

// The folder of the test data files, given to the build as a macro.
const std::string kData = VARNEL_TEST_DATA_DIR;

// Prints every global message into one string, so a test can search it or show it when a check
// fails.
std::string messages() {
    std::ostringstream out;
    BtPrintMessages(BtGlobalMessages, out);
    return out.str();
}

struct BodyRecord {
    std::string name;
    int id;  // -1: no ID line
    std::string parent;
};

// Builds a v2.00 text with one BODY record per entry, each at the origin and unturned, followed by
// rest (materials, vertices, geometry) as given. An id of -1 leaves the ID line out, so the loader
// picks the id.
std::string description(const std::vector<BodyRecord>& bodies, const std::string& rest = "") {
    std::string text = "Zan Graphic Model File\nv2.00\n";
    for (const BodyRecord& b : bodies) {
        text += "BODY {\n  NAME: " + b.name + "\n";
        if (b.id >= 0) text += "  ID: " + std::to_string(b.id) + "\n";
        text += "  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 X Y Z\n  }\n";
        text += "  PARENT_NAME: " + b.parent + "\n}\n";
    }
    return text + rest;
}

// The stream form of read. Unlike the path form, it prints no "Unable to read" headline on
// failure.
bool loadText(BagModel& model, const std::string& text) {
    std::istringstream in(text);
    return model.read(in, BtStr("."));
}

// Global messages are cleared before and after each test, so message searches see only that test's
// own output.
class SceneModel : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// ---- aggregate

TEST_F(SceneModel, FreshResetAndClear) {
    BagModel m;
    // A model that has not been reset has no body table: there is no body 0, and unusedBodyId
    // gives 0.
    EXPECT_EQ(m.body(0), nullptr);
    EXPECT_EQ(m.body(-1), nullptr);
    EXPECT_FALSE(m.hasElements());
    EXPECT_EQ(m.unusedBodyId(), 0);
    EXPECT_TRUE(m.isEmpty());
    // A reset makes 101 slots. Slot 0 holds the reference body with no parent; it is not counted
    // in bodyCount, so the first unused id is 1.
    m.reset();
    EXPECT_EQ(m.bodies.count, 101);
    ASSERT_NE(m.body(0), nullptr);
    EXPECT_STREQ(m.body(0)->bodyName.c_str(), "ReferenceSystemZero");
    EXPECT_EQ(m.body(0)->parentId(), -1);
    EXPECT_EQ(m.bodyCount, 0);
    EXPECT_EQ(m.unusedBodyId(), 1);
    EXPECT_EQ(m.body(-5), nullptr);
    ASSERT_EQ(m.axisMaterials.count, 3);
    EXPECT_TRUE(m.materialsAreValid());

    ASSERT_TRUE(m.read((kData + "/model_two_bodies.mdl").c_str())) << messages();
    // Materials are looked up by id from 1. The loaded file has two, so ids 0 and 3 give null.
    EXPECT_EQ(m.material(0), nullptr);
    EXPECT_EQ(m.material(3), nullptr);
    EXPECT_NE(m.material(2), nullptr);
    BtList<BtStr> names;
    m.collectBodyNames(names);
    EXPECT_EQ(names.count, 2);
    // The flag is set off before clear and reset, and the fresh model gets the same setting. The
    // equal summaries and the final check then show that neither call restores the flag.
    m.combineVertexNormals = false;
    m.clear();
    m.reset();
    BagModel fresh;
    fresh.combineVertexNormals = false;
    fresh.reset();
    EXPECT_EQ(scenetest::modelSummary(m), scenetest::modelSummary(fresh));
    EXPECT_FALSE(m.combineVertexNormals);
}

// A reset replaces the body table and the axis materials: run twice, or on a loaded model,
// it leaks nothing (the asan build's leak check sees it) and leaves what a reset of a fresh
// model leaves, the file materials aside.
TEST_F(SceneModel, ResetReplacesBodiesAndAxisMaterials) {
    BagModel twice;
    twice.reset();
    // A second reset on the same model must give what a single reset gives.
    twice.reset();
    BagModel fresh;
    fresh.reset();
    EXPECT_EQ(scenetest::modelSummary(twice), scenetest::modelSummary(fresh));
    EXPECT_EQ(twice.axisMaterials.count, 3);
    EXPECT_TRUE(twice.materialsAreValid());

    BagModel loaded;
    ASSERT_TRUE(loaded.read((kData + "/model_two_bodies.mdl").c_str())) << messages();
    ASSERT_EQ(loaded.bodyCount, 2);
    // The count of file materials is taken before the reset and must be unchanged after it, since
    // the reset replaces only the body table and the three axis materials.
    const int materials = loaded.numMaterials();
    loaded.reset();
    EXPECT_EQ(loaded.bodyCount, 0);
    EXPECT_EQ(loaded.bodies.count, 101);
    EXPECT_EQ(loaded.body(1), nullptr);
    EXPECT_EQ(loaded.unusedBodyId(), 1);
    EXPECT_STREQ(loaded.body(0)->bodyName.c_str(), "ReferenceSystemZero");
    EXPECT_EQ(loaded.body(0)->childCount(), 0);
    EXPECT_EQ(loaded.axisMaterials.count, 3);
    EXPECT_EQ(loaded.numMaterials(), materials);
    EXPECT_TRUE(loaded.isValid());
    // The model can be built on again.
    ASSERT_NE(loaded.createBody(loaded.body(0), 1), nullptr);
    EXPECT_EQ(loaded.bodyCount, 1);
}
TEST_F(SceneModel, Flex2ReferenceToMissingBodyIsAnError) {
    BagModel m;
    m.reset();
    // Body 1 is placed under the reference body, with a vertex weighted 0.5 towards body 500,
    // which lies past the 101 slots of the table.
    BagBody* b = m.createBody(m.body(0), 1);
    b->bodyName = "thigh";
    auto* v = new BagVertex();
    v->addEffect(new BagVertexFlex2Effect(0.5f, 500));
    b->vertices.append(v);
    EXPECT_FALSE(m.checkFlex2References());
    EXPECT_NE(messages().find("Flex2 effect on \"thigh\" references a non-existent body id (500)."), std::string::npos);
    // Pointing the weight at body 0, the reference body that every reset model has, satisfies the
    // check.
    static_cast<BagVertexFlex2Effect*>(v->effects.data[0])->body = 0;
    EXPECT_TRUE(m.checkFlex2References());
}

// The 16 floats are laid out as the GL matrix calls take them (row 3 the translation), and
// each matrix acts after the reference body's drawing matrix so far.
TEST_F(SceneModel, MatrixAppliedToTheRootFromFloats) {
    BagModel m;
    m.reset();
    BagBody* child = m.createBody(m.body(0), 1);
    child->base.setOrigin(BtPoint(0, 0, 2));
    child->updateGlobal();
    // Row 3 of shift moves by (1, 0, 0). quarterTurnZ sends x to y and y to -x.
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
    const float quarterTurnZ[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m.applyMatrixToRoot(shift);
    m.applyMatrixToRoot(quarterTurnZ);
    const BagBody* root = m.body(0);
    // Shift comes first, then the turn: the translation (1, 0, 0) is turned to (0, 1, 0), and the
    // rotation rows are those of quarterTurnZ.
    const float expectDraw[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR((&root->drawMatrix.m[0][0])[i], expectDraw[i], 1e-6f) << i;
        EXPECT_NEAR((&root->base.m[0][0])[i], expectDraw[i], 1e-6f) << i;
    }
    // The tree follows the new root frame.
    EXPECT_NEAR(child->restGlobal.m[3][0], 0.0f, 1e-6f);
    EXPECT_NEAR(child->restGlobal.m[3][1], 1.0f, 1e-6f);
    EXPECT_NEAR(child->restGlobal.m[3][2], 2.0f, 1e-6f);

    // The same as the coordinate-system form.
    BagModel other;
    other.reset();
    BtCoordSystem a, b;
    // The float arrays are copied straight into the 4x4 matrices, row by row, so both forms get
    // the same numbers.
    std::memcpy(&a.m[0][0], shift, sizeof a.m);
    std::memcpy(&b.m[0][0], quarterTurnZ, sizeof b.m);
    other.applyMatrixToRoot(a);
    other.applyMatrixToRoot(b);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ((&other.body(0)->base.m[0][0])[i], (&root->base.m[0][0])[i]) << i;
}

// ---- loading

TEST_F(SceneModel, BodyIdsExplicitAndImplicit) {
    struct Case {
        std::vector<BodyRecord> bodies;
        std::vector<int> ids;
        int slots;
    } cases[] = {
        {{{"a", 5, "GLOBAL"}, {"b", -1, "a"}, {"c", -1, "b"}}, {5, 6, 7}, 8},
        {{{"a", -1, "GLOBAL"}, {"b", -1, "GLOBAL"}, {"c", -1, "a"}}, {1, 2, 3}, 4},
        {{{"a", 3, "GLOBAL"}, {"b", -1, "a"}, {"c", -1, "a"}, {"d", -1, "a"}, {"e", -1, "a"}}, {3, 4, 5, 6, 7}, 8},
        {{}, {}, 1},
    };
    // Implicit ids count on from the previous record's id: 5, then 6 and 7. With no ID lines at
    // all, the first id is 1. The table holds one slot past the highest id, so ids up to 7 give 8
    // slots, and a file with no bodies still has slot 0.
    for (const Case& c : cases) {
        BagModel m;
        ASSERT_TRUE(loadText(m, description(c.bodies))) << messages();
        EXPECT_EQ(m.bodies.count, c.slots);
        EXPECT_EQ(m.bodyCount, static_cast<int>(c.ids.size()));
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            ASSERT_NE(m.body(c.ids[i]), nullptr) << c.ids[i];
            EXPECT_EQ(m.body(c.ids[i])->bodyName, c.bodies[i].name.c_str());
        }
        // Even the file with no bodies loads to a model that is not empty, because it has its
        // reference body.
        EXPECT_FALSE(m.isEmpty());
    }
}

TEST_F(SceneModel, RootParentInAnyCaseAndChildrenInIdOrder) {
    BagModel m;
    // "global" in lower case still names the root. The root's children come in id order, 2 then 4,
    // although b (id 4) stands first in the file.
    ASSERT_TRUE(loadText(m, description({{"b", 4, "global"}, {"a", 2, "GLOBAL"}, {"c", 3, "a"}, {"d", 1, "b"}})))
        << messages();
    const BagBody* root = m.body(0);
    ASSERT_EQ(root->children.count, 2);
    EXPECT_EQ(root->children.data[0]->id(), 2);
    EXPECT_EQ(root->children.data[1]->id(), 4);
    // A body may take a parent with a higher id: d (1) hangs under b (4).
    EXPECT_EQ(m.body(1)->parentId(), 4);
    EXPECT_EQ(m.body(3)->parent(), m.body(2));
    EXPECT_TRUE(m.isValid());
}

TEST_F(SceneModel, GeometryMaterialsAndUnnamedVertexSet) {
    BagModel m;
    ASSERT_TRUE(m.read((kData + "/model_two_bodies.mdl").c_str())) << messages();
    ASSERT_EQ(m.materials.count, 2);
    EXPECT_EQ(m.material(1)->id, 1);
    EXPECT_STREQ(m.material(1)->name.c_str(), "skin");
    EXPECT_STREQ(m.material(2)->name.c_str(), "glass");
    EXPECT_EQ(m.body(1)->usedElementCount, 1);
    EXPECT_EQ(m.body(2)->usedElementCount, 1);  // the unnamed vertex set
    EXPECT_EQ(m.body(2)->vertices.count, 3);
    EXPECT_TRUE(m.hasTransparency());
    EXPECT_STREQ(m.lengthUnits.c_str(), "METERS");
    EXPECT_FLOAT_EQ(m.lengthScale, 2.54f);

    // A second GEOMETRY record of the torso adds to it.
    std::ifstream in(kData + "/model_two_bodies.mdl");
    // The whole file is read into a string so that a second GEOMETRY record for the torso can be
    // appended. That record adds an element to the torso rather than replacing its first one.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text +=
        "GEOMETRY {\n  BODY: torso\n  VERTICES: torso_vertices\n  MATERIAL_GROUP {\n    MATERIAL: glass\n"
        "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
    BagModel twice;
    ASSERT_TRUE(loadText(twice, text)) << messages();
    EXPECT_EQ(twice.body(1)->usedElementCount, 2);
}

TEST_F(SceneModel, CompressedAndV1FilesGiveTheSameModel) {
    BagModel plain, packed;
    ASSERT_TRUE(plain.read((kData + "/model_two_bodies.mdl").c_str())) << messages();
    ASSERT_TRUE(packed.read((kData + "/model_two_bodies.mdl.gz").c_str())) << messages();
    // The gzip-compressed and the plain copy of the same file must load to identical summaries.
    EXPECT_EQ(scenetest::modelSummary(plain), scenetest::modelSummary(packed));

    BagModel v1, v1packed, fromDescription;
    ASSERT_TRUE(v1.read((kData + "/model_v1.mdl").c_str())) << messages();
    ASSERT_TRUE(v1packed.read((kData + "/model_v1.mdl.gz").c_str())) << messages();
    EXPECT_EQ(scenetest::modelSummary(v1), scenetest::modelSummary(v1packed));
    EXPECT_GT(v1.bodyCount, 1);

    BaModelData data;
    std::ifstream in(kData + "/model_v1.mdl");
    float version = 0;
    // The header read gives the file version, which is stored in the data before readV1 reads the
    // rest of the file.
    ASSERT_TRUE(BaReadModelFileHeader(in, &version));
    data.fileVersion = version;
    ASSERT_TRUE(data.readV1(in)) << messages();
    // A read from the path takes the relative texture names from the file's folder.
    BaFindV1ImagesFromFolder(data, BtStr(kData.c_str()));
    // The data goes through a description and loadModelDescription, and must give the same summary
    // as a read from the path.
    BaMDModel d;
    d.setFromModelData(data, true);
    ASSERT_TRUE(fromDescription.loadModelDescription(d)) << messages();
    EXPECT_EQ(scenetest::modelSummary(v1), scenetest::modelSummary(fromDescription));
    EXPECT_STREQ(v1.lengthUnits.c_str(), "INCHES");
}

// A v1.30 model and its v2.00 twin read from a working folder that is not theirs: both find
// their image from the model file's folder, and both saves lead it there from another folder.
TEST_F(SceneModel, BothVersionsFindTheirImagesFromTheirFolder) {
    const std::string dir = TestMakeScratchDir("scene_images_");
    ASSERT_FALSE(dir.empty());
    // The m folder holds the models and their image; the o folder receives the saves.
    ASSERT_EQ(mkdir((dir + "/m").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/o").c_str(), 0755), 0);
    // A 1 by 1 binary PPM, enough for the texture to load.
    std::ofstream(dir + "/m/skin.ppm", std::ios::binary) << "P6\n1 1\n255\n\x10\x20\x30";
    // A v1.30 text with one body, one material whose texture is "skin.ppm", and one triangle.
    std::ofstream(dir + "/m/v1.mdl") << "Zan Graphic Model File\nv1.30\n   X\n a\n 1\n GLOBAL\n 0\n"
                                        "1 0 0\n0 1 0\n0 0 1\n0 0 0\n"
                                        "M 1 skin\n100 1 \"skin.ppm\"\n-1\n0\n"
                                        "F 1 1 3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n";
    std::ofstream(dir + "/m/v2.mdl") << description({{"a", 1, "GLOBAL"}},
                                                    "MATERIAL {\n  NAME: skin\n  TEXTURE {\n    NAME: skin.ppm\n  }\n}\n");
    // Back to the working folder however the checks below end.
    struct Cwd {
        std::filesystem::path old = std::filesystem::current_path();
        ~Cwd() {
            std::error_code ignored;
            std::filesystem::current_path(old, ignored);
        }
    } back;
    // From here on, relative paths, both for the models read and for the saves, resolve against
    // the scratch folder.
    std::filesystem::current_path(dir);
    for (const char* version : {"v1", "v2"}) {
        SCOPED_TRACE(version);
        BtGlobalMessages.clear();
        BagModel model;
        EXPECT_TRUE(model.read(("m/" + std::string(version) + ".mdl").c_str())) << messages();
        // Neither version leaves any message, not even a warning.
        EXPECT_EQ(BtGlobalMessages.head(), nullptr) << messages();
        const BagMaterial* skin = nullptr;
        for (int i = 0; i < model.materials.count; ++i)
            if (model.materials.data[i] && model.materials.data[i]->name == "skin") skin = model.materials.data[i];
        ASSERT_NE(skin, nullptr);
        ASSERT_EQ(skin->textureEntries.count, 1);
        // The texture name is kept relative to the working folder, as "m/skin.ppm", not as the
        // name written in the file.
        EXPECT_STREQ(skin->textureEntries.data[0].name.c_str(), "m/skin.ppm");
        EXPECT_NE(skin->textureEntries.data[0].texture, nullptr);
        const std::string out = "o/" + std::string(version) + ".mdl";
        EXPECT_TRUE(model.save(out.c_str())) << messages();
        std::ifstream in(out);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Saved into o, the name is written relative to o's folder, so it leads back to m through
        // "..".
        EXPECT_NE(written.find("    NAME: ../m/skin.ppm\n"), std::string::npos) << written;
    }
    // The working folder is restored before the scratch folder is removed, because the process
    // still stands in it. Otherwise the guard would run only after remove_all.
    std::filesystem::current_path(back.old);
    std::filesystem::remove_all(dir);
}

// A failed read from a path prints its cause under "Unable to read" and leaves the model
// cleared, also where the stream form would have left it as it was.
TEST_F(SceneModel, FailedReadsPrintTheirBlock) {
    const std::string dir = TestMakeScratchDir("scene_model_");
    ASSERT_FALSE(dir.empty());
    char here[4096];
    // The old folder is kept so it can be restored at the end, since the cases write a.mdl into
    // the scratch folder.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    struct Case {
        std::string text;
        std::string first, second;
    } cases[] = {
        {"Not a model\n", "ERROR: Unable to read \"a.mdl\".", "File is not a valid Zan Graphic Model File."},
        {description({{"a", 1, "GLOBAL"}}, "BODIES: EXTERNAL\n"), "ERROR: Unable to read \"a.mdl\".",
         "A skin file cannot be loaded as a model."},
        {description({{"a", 1, "GLOBAL"}, {"b", 1, "a"}}), "ERROR: Unable to read \"a.mdl\".",
         "Multiple bodies have id 1."},
        {description({{"a", 1000001, "GLOBAL"}}), "ERROR: Unable to read \"a.mdl\".",
         "Body id 1000001 is outside the supported range 0 to 1000000."},
        {description({{"a", 1000000, "GLOBAL"}, {"b", -1, "a"}}), "ERROR: Unable to read \"a.mdl\".",
         "Body id 1000001 is outside the supported range 0 to 1000000."},
        {description({{"a", 1, "GLOBAL"}, {"b", -1, "a"}, {"c", 2, "a"}}), "ERROR: Unable to read \"a.mdl\".",
         "Multiple bodies have id 2."},
        {description({{"a", 1, "GLOBAL"}, {"b", 0, "a"}}), "ERROR: Unable to read \"a.mdl\".",
         "Multiple bodies have id 0."},
    };
    // Id 1000001 is refused whether it is given or counted on from 1000000. In one case b counts
    // on from 1 to 2 and clashes with c. In another, id 0 under a body other than GLOBAL clashes
    // with the reference body.
    for (const Case& c : cases) {
        {
            std::ofstream out("a.mdl");
            out << c.text;
        }
        BagModel m;
        // A good model is loaded first, so the failed read can be seen to clear it and not merely
        // to fail.
        ASSERT_TRUE(m.read((kData + "/model_two_bodies.mdl").c_str())) << messages();
        EXPECT_FALSE(m.read("a.mdl"));
        // No body 0 means the model was cleared and not reset.
        EXPECT_EQ(m.body(0), nullptr);
        EXPECT_TRUE(m.isEmpty());
        const std::string printed = messages();
        // The headline stands first, above its cause.
        EXPECT_EQ(printed.find("ERROR: "), printed.find(c.first)) << printed;
        EXPECT_LT(printed.find(c.first), printed.find(c.second)) << printed;
    }
    BagModel m;
    // A file that does not exist also fails, and the message names the path.
    EXPECT_FALSE(m.read("missing.mdl"));
    EXPECT_NE(messages().find("missing.mdl"), std::string::npos);
    unlink("a.mdl");
    ASSERT_EQ(chdir(here), 0);
    rmdir(dir.c_str());
}

// A read from a stream that fails before the build leaves a loaded model as it was; the
// build clears the model first, so a failure inside it leaves it cleared.
TEST_F(SceneModel, FailedStreamReadKeepsTheModel) {
    struct Case {
        std::string text;
        std::string cause;
        bool cleared;
    } cases[] = {
        {"Not a model\n", "File is not a valid Zan Graphic Model File.", false},
        {"Zan Graphic Model File\nv3.00\n", "File is not a valid Zan Graphic Model File.", false},
        {description({{"a", 1, "GLOBAL"}}, "BODIES: EXTERNAL\n"), "A skin file cannot be loaded as a model.", false},
        {description({{"a", 1, "nowhere"}}), "nowhere", false},
        {"Zan Graphic Model File\nv1.30\n   X\n pelvis\n one\n", "Unable to read body data.", false},
        {description({{"a", 1000001, "GLOBAL"}}), "Body id 1000001 is outside the supported range 0 to 1000000.", true},
    };
    // Only the last case gets past the checks made before the build. The others fail on the
    // header, on version v3.00, on a skin file, on an undefined parent, or on v1 body data where a
    // number is expected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BagModel m;
        ASSERT_TRUE(m.read((kData + "/model_two_bodies.mdl").c_str())) << messages();
        // The flag is changed by hand, so the summary taken next and the flag check below show
        // that the model was left exactly as it was.
        m.combineVertexNormals = false;
        const std::string before = scenetest::modelSummary(m);
        BtGlobalMessages.clear();
        EXPECT_FALSE(loadText(m, c.text));
        const std::string printed = messages();
        EXPECT_NE(printed.find("ERROR: "), std::string::npos) << printed;
        EXPECT_NE(printed.find(c.cause), std::string::npos) << printed;
        EXPECT_EQ(printed.find("Unable to read \""), std::string::npos) << printed;  // the path form's line
        if (c.cleared) {
            EXPECT_TRUE(m.isEmpty());
            EXPECT_EQ(m.body(0), nullptr);
        } else {
            EXPECT_FALSE(m.isEmpty());
            EXPECT_EQ(m.bodyCount, 2);
            EXPECT_FALSE(m.combineVertexNormals);
            EXPECT_EQ(scenetest::modelSummary(m), before);
            EXPECT_TRUE(m.isValid());
            EXPECT_TRUE(m.materialsAreValid());
        }
    }
}

TEST_F(SceneModel, RootBodyRecordDescribesTheReferenceBody) {
    BagModel m;
    // Body "origin" with id 0 under GLOBAL is taken as the reference body itself: it renames slot
    // 0 and receives the geometry, while a, which has no ID line, becomes body 1.
    std::string text = description(
        {{"origin", 0, "GLOBAL"}, {"a", -1, "origin"}},
        "MATERIAL {\n  NAME: m\n}\nVERTICES {\n  NAME: v\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n}\n"
        "GEOMETRY {\n  BODY: origin\n  VERTICES: v\n  MATERIAL_GROUP {\n"
        "    MATERIAL: m\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n");
    ASSERT_TRUE(loadText(m, text)) << messages();
    EXPECT_STREQ(m.body(0)->bodyName.c_str(), "origin");
    EXPECT_EQ(m.body(0)->usedElementCount, 1);
    EXPECT_EQ(m.body(1)->parentId(), 0);
    // The reference body is not counted, so only a counts.
    EXPECT_EQ(m.bodyCount, 1);
}

TEST_F(SceneModel, InMemoryDescriptionsWithUnresolvedNames) {
    // A description built in memory with a parent name that names no body. The load fails and
    // leaves no body table.
    BaMDModel d;
    BaMDBody a;
    a.name = "a";
    a.parentName = "nowhere";
    d.addBody(a);
    BagModel m;
    EXPECT_FALSE(m.loadModelDescription(d));
    EXPECT_NE(messages().find("Body \"a\" specifies an undefined parent body \"nowhere\"."), std::string::npos);
    EXPECT_EQ(m.body(0), nullptr);

    // With the parent fixed, the geometry's body name is the next unresolved name, and the load
    // fails again with the model left empty.
    d.bodies.data[0]->parentName = "GLOBAL";
    BaMDGeometry g;
    g.body = "ghost";
    d.addGeometry(g);
    EXPECT_FALSE(m.loadModelDescription(d));
    EXPECT_NE(messages().find("A GEOMETRY section specifies an undefined body name (ghost)."), std::string::npos);
    EXPECT_TRUE(m.isEmpty());
}

TEST_F(SceneModel, AnOlderErrorDoesNotFailAGoodLoad) {
    // An error left in the global messages from before the read does not make the read fail.
    BtError("left over");
    BagModel m;
    EXPECT_TRUE(m.read((kData + "/model_two_bodies.mdl").c_str()));
    EXPECT_EQ(m.bodyCount, 2);
}

TEST_F(SceneModel, MergeModelDataChecksBodiesAndMaterialIds) {
    BagModel m;
    ASSERT_TRUE(m.read((kData + "/model_two_bodies.mdl").c_str()));
    BaModelData data;
    // One material with id 1, and one triangle of body 2 that uses it, with vertices (0,0,2),
    // (1,0,2) and (0,1,2).
    auto* mat = new BaMaterial();
    mat->id = 1;
    data.materials.append(mat);
    auto* p = new BaPolygon();
    p->bodyId = 2;
    p->materialId = 1;
    data.polygons.push_back(p);
    for (int i = 0; i < 3; ++i) {
        BaVertex v;
        v.set(static_cast<float>(i == 1), static_cast<float>(i == 2), 2.0f);
        p->vertices.append(v);
    }
    // The merged material is added after the model's two and becomes material 3. The polygon adds
    // a second element to body 2, bound to that material.
    ASSERT_TRUE(m.mergeModelData(data)) << messages();
    EXPECT_EQ(m.materials.count, 3);
    EXPECT_EQ(m.body(2)->usedElementCount, 2);
    EXPECT_EQ(m.body(2)->elements.data[1]->material, m.material(3));

    // A merge that fails leaves the model as it was: bodies, materials, elements, flag.
    const std::string before = scenetest::modelSummary(m);
    const bool combine = m.combineVertexNormals;
    // The data's flag is set to the opposite value, so a failed merge that still took it would
    // show.
    data.combineVertexNormals = !combine;
    auto* again = new BaMaterial();
    again->id = 1;
    struct Case {
        const char* what;
        int bodyId, materialId;
        bool twice;
        const char* message;
    };
    // The rows change p and mat in turn. The last row puts back body 2 and id 1, so its only fault
    // is a second material with id 1.
    const Case cases[] = {
        {"undefined body", 9, 1, false, "An element specifies an undefined body id (9)."},
        {"material id out of range", 2, 2000000000, false, "Material id 2000000000 is outside the supported range"},
        {"one id twice", 2, 1, true, "Multiple materials have id 1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BtGlobalMessages.clear();
        p->bodyId = c.bodyId;
        mat->id = c.materialId;
        // The second material is in the list only during its own row's merge, and it is deleted
        // after the loop.
        if (c.twice) data.materials.append(again);
        EXPECT_FALSE(m.mergeModelData(data));
        if (c.twice) data.materials.removeLast();
        EXPECT_NE(messages().find(c.message), std::string::npos) << messages();
        EXPECT_EQ(scenetest::modelSummary(m), before);
        EXPECT_EQ(m.combineVertexNormals, combine);
        EXPECT_FALSE(m.isEmpty());
    }
    delete again;
}

// What a merge does not take from the data is named with its count once the merge is done.
TEST_F(SceneModel, MergeModelDataNamesWhatItLeavesOut) {
    BagModel m;
    ASSERT_TRUE(m.read((kData + "/model_two_bodies.mdl").c_str()));
    BaModelData data;
    // Two bones and a line of body 2, plus a light and a muscle. The merge keeps none of them but
    // still succeeds.
    for (int i = 0; i < 2; ++i) {
        auto* bone = new BaBone();
        bone->bodyId = 2;
        data.bones.push_back(bone);
    }
    auto* line = new BaLine();
    line->bodyId = 2;
    data.lines.push_back(line);
    data.lights.append(new BaLight());
    data.muscles.push_back(new BaMuscle());
    BtGlobalMessages.clear();
    ASSERT_TRUE(m.mergeModelData(data)) << messages();
    // One warning per kind, each with its count, in the order bones, lines, lights, muscles.
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), (std::vector<std::string>{
                          "WARNING: The output holds no bones: 2 bones of the input are left out.",
                          "WARNING: The output holds no LINES: 1 lines of the input are left out.",
                          "WARNING: The output holds no lights: 1 lights of the input are left out.",
                          "WARNING: The output holds no muscles: 1 muscles of the input are left out."}));
}

// The model's slider groups are public: blend effects merged after an edit through a group's
// sliders find the names as they stand.
TEST_F(SceneModel, MergedBlendEffectsFindSlidersEditedThroughTheGroup) {
    BagModel m;
    ASSERT_TRUE(m.read((kData + "/model_two_bodies.mdl").c_str()));
    auto* face = new BagSliderGroup();
    face->name = "face";
    BtDArray<BagSlider> list;
    for (const char* name : {"smile", "blink", "frown"}) {
        BagSlider s;
        s.name = name;
        list.append(s);
    }
    // The group gets smile, blink and frown. It is then edited through its public list: slider 0
    // is renamed zzz, and wink is appended as slider 3.
    face->setSliders(list);
    m.sliderGroups.append(face);
    face->sliders.data[0].name = "zzz";
    BagSlider wink;
    wink.name = "wink";
    face->sliders.append(wink);

    BaModelData data;
    auto* mat = new BaMaterial();
    mat->id = 1;
    data.materials.append(mat);
    auto* p = new BaPolygon();
    p->bodyId = 2;
    p->materialId = 1;
    data.polygons.push_back(p);
    // The three blends ask for zzz, smile and wink. zzz is found at 0 and wink at 3, while smile,
    // renamed away, gives -1.
    const char* wanted[] = {"zzz", "smile", "wink"};
    for (int i = 0; i < 3; ++i) {
        BaVertex v;
        v.set(static_cast<float>(i == 1), static_cast<float>(i == 2), 2.0f);
        v.addEffect(new BaVertexBlendEffect(BtPoint(0, 0, 1), BtStr("face"), BtStr(wanted[i])));
        p->vertices.append(v);
    }
    ASSERT_TRUE(m.mergeModelData(data)) << messages();
    std::vector<int> found;
    const BagBody* b = m.body(2);
    for (int v = 0; v < b->vertices.count; ++v)
        for (int k = 0; k < b->vertices.data[v]->effects.count; ++k) {
            const Bag_VertexEffect* e = b->vertices.data[v]->effects.data[k];
            if (e->kind == Ba_VertexEffect::Blend)
                found.push_back(static_cast<const BagVertexBlendEffect*>(e)->sliderIndex);
        }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int>{-1, 0, 3}));
    // Once the merge is over, a later edit through the group is caught again.
    face->sliders.data[2].name = "aaa";
    EXPECT_EQ(face->findSlider("aaa"), 2);
}

// ---- body table

class SceneBodyTable : public SceneModel {
protected:
    void SetUp() override {
        SceneModel::SetUp();
        // In this table a (1) and f (6) sit under the root, b (2) and e (5) under a, and c (3) and
        // d (4) under b.
        ASSERT_TRUE(loadText(
            m,
            description(
                {{"a", 1, "GLOBAL"}, {"b", 2, "a"}, {"c", 3, "b"}, {"d", 4, "b"}, {"e", 5, "a"}, {"f", 6, "GLOBAL"}})))
            << messages();
    }
    BagModel m;
};

TEST_F(SceneBodyTable, FindBody) {
    EXPECT_EQ(m.findBody("ReferenceSystemZero"), m.body(0));
    EXPECT_EQ(m.findBody("b"), m.body(2));
    EXPECT_EQ(m.findBody("zz"), nullptr);
    // With f renamed, two bodies are named b, and the search still gives body 2.
    m.body(6)->bodyName = "b";
    EXPECT_EQ(m.findBody("b"), m.body(2));
}

TEST_F(SceneBodyTable, CreateGrowsAndRefusesTakenSlots) {
    // An id beyond the table grows it to id + 1 slots.
    BagBody* n = m.createBody(m.body(1), 200);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(m.bodies.count, 201);
    EXPECT_EQ(n->parent(), m.body(1));
    EXPECT_EQ(m.bodyCount, 7);
    // These calls are refused: an id in use (3), a negative id, id 0 (the reference body's), a new
    // parent with the id 4 in use, a change to the id 4 in use, removing the reference body, and
    // removing an empty slot. None of them changes bodyCount.
    EXPECT_EQ(m.createBody(m.body(1), 3), nullptr);
    EXPECT_EQ(m.createBody(m.body(1), -1), nullptr);
    EXPECT_EQ(m.createBody(m.body(1), 0), nullptr);
    EXPECT_EQ(m.insertParentBody(m.body(3), 4), nullptr);
    EXPECT_FALSE(m.changeBodyId(3, 4));
    EXPECT_FALSE(m.removeBody(0));
    EXPECT_FALSE(m.removeBody(77));
    EXPECT_EQ(m.bodyCount, 7);
}

TEST_F(SceneBodyTable, RemoveHandsChildrenToTheParentAndDropsEffects) {
    // Skin weights towards body 2 on a vertex of body 5, and a flex weight on body 3.
    auto* v5 = new BagVertex();
    v5->addEffect(new BagVertexFlex2Effect(0.5f, 2));
    m.body(5)->vertices.append(v5);
    auto* v3 = new BagVertex();
    v3->addEffect(new BagVertexFlexEffect(0.5f));
    m.body(3)->vertices.append(v3);
    auto* muscle = new BaMuscle();
    muscle->bodyIds.append(2);
    m.muscles.append(muscle);
    // c's local origin x is set to 7 to show that it is kept when c moves to a new parent.
    m.body(3)->base.m[3][0] = 7.0f;

    // Removing b drops the muscle that names it, the skin weight towards it, and the flex weight
    // of its child c.
    ASSERT_TRUE(m.removeBody(2));
    EXPECT_EQ(m.body(2), nullptr);
    EXPECT_EQ(m.muscles.count, 0);
    const BagBody* a = m.body(1);
    ASSERT_EQ(a->children.count, 3);
    // b's children c and d are appended after a's own child e in their old order; they are not
    // sorted by id as a load sorts them.
    EXPECT_EQ(a->children.data[0]->id(), 5);
    EXPECT_EQ(a->children.data[1]->id(), 3);
    EXPECT_EQ(a->children.data[2]->id(), 4);
    EXPECT_EQ(m.body(3)->parentId(), 1);
    EXPECT_FLOAT_EQ(m.body(3)->base.m[3][0], 7.0f);
    EXPECT_EQ(v5->effects.count, 0);
    EXPECT_EQ(v3->effects.count, 0);
    EXPECT_EQ(m.bodyCount, 5);
    EXPECT_TRUE(m.isValid());

    // The highest body goes: the table shrinks to the next highest.
    ASSERT_TRUE(m.removeBody(6));
    EXPECT_EQ(m.bodies.count, 6);
}

TEST_F(SceneBodyTable, ChangeBodyIdGrowsAndTrims) {
    // Ids above the table grow it: 150 needs 151 slots. c keeps parent 2.
    ASSERT_TRUE(m.changeBodyId(3, 150));
    EXPECT_EQ(m.bodies.count, 151);
    EXPECT_EQ(m.body(3), nullptr);
    EXPECT_EQ(m.body(150)->parentId(), 2);
    // Renumbering b to 40 moves its children's parent ids along with it.
    ASSERT_TRUE(m.changeBodyId(2, 40));
    EXPECT_EQ(m.body(150)->parentId(), 40);
    EXPECT_EQ(m.body(4)->parentId(), 40);
    // Moving 150 back to 3 leaves 40 as the highest id, so the table trims to 41 slots, and a
    // further trim changes nothing.
    ASSERT_TRUE(m.changeBodyId(150, 3));
    EXPECT_EQ(m.bodies.count, 41);
    m.trimBodyTable();
    EXPECT_EQ(m.bodies.count, 41);
}

TEST_F(SceneBodyTable, InsertParentKeepsTheGlobalPosition) {
    // a's origin is raised by 2 in y and c's is moved by 1 in x, so c's global frame is not the
    // identity.
    m.body(1)->base.m[3][1] = 2.0f;
    m.body(1)->updateGlobal();
    m.body(3)->base.m[3][0] = 1.0f;
    m.body(3)->updateGlobal();
    const BtCoordSystem before = m.body(3)->restGlobal;
    // The new body 60 goes between b and c, c is no longer b's child, and c's global frame is
    // unchanged to the float.
    BagBody* n = m.insertParentBody(m.body(3), 60);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->parent(), m.body(2));
    EXPECT_EQ(m.body(3)->parent(), n);
    EXPECT_EQ(m.body(3)->parentId(), 60);
    EXPECT_FALSE(m.body(2)->hasChild(3));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m.body(3)->restGlobal.m[r][c], before.m[r][c]);
}

// ---- normals

// Body a: a triangle facing z and, in another group, one facing x, both with a vertex at
// the origin. Body b: a triangle facing x whose first vertex lies `gap` beyond a's (1, 0, 0);
// turned half round z when asked, its coordinates mirrored so that it lands on the same spot.
std::string seam(float gap, bool turned) {
    // s mirrors b's x and y when b is turned, so after the half turn about z its vertices land
    // where the unturned ones lie.
    const float s = turned ? -1.0f : 1.0f;
    char text[2048];
    std::snprintf(text, sizeof text,
                  "MATERIAL {\n  NAME: m\n}\nMATERIAL {\n  NAME: m2\n}\n"
                  "VERTICES {\n  NAME: av\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n    0 0 1\n  }\n}\n"
                  "VERTICES {\n  NAME: bv\n  COORDINATES {\n    %.9g 0 0\n    %.9g 0 1\n    %.9g %g 0\n  }\n}\n"
                  "GEOMETRY {\n  BODY: a\n  VERTICES: av\n  MATERIAL_GROUP {\n    MATERIAL: m\n    POLYGONS {\n"
                  "      1 2 3\n    }\n  }\n  MATERIAL_GROUP {\n    MATERIAL: m2\n    POLYGONS {\n      1 3 4\n"
                  "    }\n  }\n}\n"
                  "GEOMETRY {\n  BODY: b\n  VERTICES: bv\n  MATERIAL_GROUP {\n    MATERIAL: m\n    POLYGONS {\n"
                  "      1 2 3\n    }\n  }\n}\n",
                  s * (1 + gap), s * (1 + gap), s * (1 + gap), -s);
    // Bodies a and b both sit at the origin under GLOBAL. b's triangle (1+gap, 0, 0), (1+gap, 0,
    // 1), (1+gap, -1, 0) faces +x.
    std::string d = description({{"a", 1, "GLOBAL"}, {"b", 2, "GLOBAL"}}, text);
    // The rotation of b is searched for after b's NAME line; 21 is the length of "ROTATION: 0 0 0
    // X Y Z".
    if (turned) d.replace(d.find("ROTATION: 0 0 0 X Y Z", d.find("NAME: b")), 21, "ROTATION: 0 0 3.14159265 X Y Z");
    return d;
}

// Gives the first vertex of b within 1e-4 of (x, y, z) on each axis, after passing over skip such
// vertices. skip is counted down only when all three axes match, because && stops before it
// otherwise.
const BagVertex* vertexAt(const BagBody* b, float x, float y, float z, int skip = 0) {
    for (int i = 0; i < b->vertices.count; ++i) {
        const BagVertex* v = b->vertices.data[i];
        if (std::fabs(v->x - x) < 1e-4f && std::fabs(v->y - y) < 1e-4f && std::fabs(v->z - z) < 1e-4f && skip-- == 0)
            return v;
    }
    return nullptr;
}

TEST_F(SceneModel, SeamNormalsCombineAcrossBodiesOnly) {
    for (bool turned : {false, true}) {
        // Gaps of 0 and 0.01 are close enough to combine; 0.0101 lies just past that.
        for (float gap : {0.0f, 0.01f, 0.0101f}) {
            BagModel m;
            ASSERT_TRUE(loadText(m, seam(gap, turned))) << messages();
            const float s = turned ? -1.0f : 1.0f;
            const BagVertex* a = vertexAt(m.body(1), 1, 0, 0);
            const BagVertex* b = vertexAt(m.body(2), s * (1 + gap), 0, 0);
            ASSERT_TRUE(a && b);
            const BtPoint na = a->normal, nb = b->normal;
            SCOPED_TRACE(testing::Message() << "gap " << gap << " turned " << turned);
            if (gap <= 0.01f) {
                // Own normals ±z and ±x summed, normalised, and b's turned back into its frame.
                EXPECT_NEAR(std::fabs(na.x), std::sqrt(0.5f), 1e-4f);
                EXPECT_NEAR(std::fabs(na.z), std::sqrt(0.5f), 1e-4f);
                // Turned half round z, b's normal is the same one with x and y negated in its own
                // frame.
                EXPECT_NEAR(nb.x, s * na.x, 1e-4f);
                EXPECT_NEAR(nb.y, s * na.y, 1e-4f);
                EXPECT_NEAR(nb.z, na.z, 1e-4f);
            } else {
                // When the vertices are too far apart, each keeps the normal of its own face.
                EXPECT_NEAR(std::fabs(na.z), 1.0f, 1e-4f);
                EXPECT_NEAR(std::fabs(nb.x), 1.0f, 1e-4f);
            }
            // The two vertices of body a at the origin keep their own normals.
            const BagVertex* o1 = vertexAt(m.body(1), 0, 0, 0);
            const BagVertex* o2 = vertexAt(m.body(1), 0, 0, 0, 1);
            ASSERT_TRUE(o1 && o2);
            // Within body a, the two origin vertices, one per material group, do not combine: one
            // has a z normal and the other an x normal.
            EXPECT_NEAR(std::fabs(o1->normal.x) + std::fabs(o2->normal.x), 1.0f, 1e-4f);
            EXPECT_NEAR(std::fabs(o1->normal.z) + std::fabs(o2->normal.z), 1.0f, 1e-4f);
        }
    }
}

// Four bodies (one a child, one turned half round z) whose vertices crowd a few cells either
// side of zero: points on cell borders, many on one spot, pairs 0.01 and 0.0101 apart, and
// triangles of every slant, so that the combined normals depend on which pairs meet and on
// the order their normals are summed.
std::string crowdedSeams() {
    std::string text = "MATERIAL {\n  NAME: m\n}\n";
    // A linear congruential generator with a fixed seed, so every run builds the same text.
    std::uint32_t h = 12345;
    auto next = [&h] {
        h = h * 1664525u + 1013904223u;
        // The low 8 bits are dropped before use.
        return h >> 8;
    };
    const float steps[] = {0.0f, 0.005f, 0.01f, 0.0101f, -0.01f, -0.0101f, 0.02f, -0.0049f};
    const char* names[] = {"a", "b", "c", "d"};
    char line[128];
    for (const char* name : names) {
        text += std::string("VERTICES {\n  NAME: ") + name + "v\n  COORDINATES {\n";
        for (int v = 0; v < 60; ++v) {
            float c[3];
            // Each coordinate is one step, plus a second step in one case of four, so sums such as
            // 0.0201 or 0.0051 also occur.
            for (float& x : c) x = steps[next() % 8] + (next() % 4 == 0 ? steps[next() % 8] : 0.0f);
            std::snprintf(line, sizeof line, "    %.9g %.9g %.9g\n", c[0], c[1], c[2]);
            text += line;
        }
        text += std::string("  }\n}\nGEOMETRY {\n  BODY: ") + name + "\n  VERTICES: " + name +
                "v\n  MATERIAL_GROUP {\n    MATERIAL: m\n    POLYGONS {\n";
        for (int t = 0; t < 40; ++t) {
            // Indices are drawn independently, so a triangle may repeat a vertex.
            std::snprintf(line, sizeof line, "      %u %u %u\n", 1 + next() % 60, 1 + next() % 60, 1 + next() % 60);
            text += line;
        }
        text += "    }\n  }\n}\n";
    }
    // c is a child of a, and d is turned half round z on the next line.
    std::string d = description({{"a", 1, "GLOBAL"}, {"b", 2, "GLOBAL"}, {"c", 3, "a"}, {"d", 4, "GLOBAL"}}, text);
    d.replace(d.find("ROTATION: 0 0 0 X Y Z", d.find("NAME: d")), 21, "ROTATION: 0 0 3.14159265 X Y Z");
    return d;
}

// The normals of every body, by their bits, folded into one number.
std::uint64_t normalBits(const BagModel& m) {
    // An FNV-style fold: each 32-bit pattern is xored in and the hash is multiplied by the 64-bit
    // FNV prime, starting from its offset basis. Ids, vertices and axes are visited in order, so a
    // change in any bit or in the order changes the result.
    std::uint64_t hash = 1469598103934665603u;
    // The loop starts at 1, which leaves out the reference body.
    for (int id = 1; id < m.bodies.count; ++id) {
        const BagBody* b = m.body(id);
        if (!b) continue;
        for (int i = 0; i < b->vertices.count; ++i) {
            const BtPoint& n = b->vertices.data[i]->normal;
            for (float f : {n.x, n.y, n.z}) {
                std::uint32_t bits;
                std::memcpy(&bits, &f, sizeof bits);
                hash = (hash ^ bits) * 1099511628211u;
            }
        }
    }
    return hash;
}

TEST_F(SceneModel, CrowdedSeamNormalsKeepTheirExactBits) {
#if defined(__clang__)
    // The pinned bits are those the gcc build computes; clang may round an intermediate
    // float differently, so the sanitizer build (clang) leaves this check to the debug build.
    GTEST_SKIP() << "bits pinned for the gcc build";
#endif
    const std::string text = crowdedSeams();
    BagModel m;
    ASSERT_TRUE(loadText(m, text)) << messages();
    std::string apart = text;
    // The flag line goes before the first BODY record, after the header lines.
    apart.insert(apart.find("BODY {"), "COMBINE_VERTEX_NORMALS: false\n");
    BagModel own;
    ASSERT_TRUE(loadText(own, apart)) << messages();
    // Counts the vertices whose normals differ in any bit from those loaded without combining.
    // This shows that the pinned bits cover real combinations.
    int combined = 0;
    for (int id = 1; id <= 4; ++id)
        for (int i = 0; i < m.body(id)->vertices.count; ++i) {
            const BtPoint& a = m.body(id)->vertices.data[i]->normal;
            const BtPoint& b = own.body(id)->vertices.data[i]->normal;
            if (a.x != b.x || a.y != b.y || a.z != b.z) ++combined;
        }
    EXPECT_GT(combined, 100);
    // Which vertices combine, the order of every sum and the rounding of each step all show
    // in the bits.
    EXPECT_EQ(normalBits(m), 0xfeca55385c80d880u) << combined;
}

TEST_F(SceneModel, NormalsAreLeftAloneWhenTheDescriptionSaysSo) {
    std::string text = seam(0.0f, false);
    text.insert(text.find("BODY {"), "COMBINE_VERTEX_NORMALS: false\n");
    BagModel m;
    ASSERT_TRUE(loadText(m, text)) << messages();
    EXPECT_FALSE(m.combineVertexNormals);
    // a's vertex (1, 0, 0) keeps the z normal of its own face, although b's vertex lies on it.
    EXPECT_NEAR(std::fabs(vertexAt(m.body(1), 1, 0, 0)->normal.z), 1.0f, 1e-4f);
}

// ---- what a load works out per body

// Bodies whose bounds, dominant material, texel transparency and passes depend on element
// order: ±0 extremes met in either order, NaN coordinates, material ties, textured polygons
// and strips over the opaque and the transparent half of an image, and an alpha material.
const char* kSummaryGeometry = R"(MATERIAL {
  NAME: red
  DIFFUSE: 1 0 0
}
MATERIAL {
  NAME: blue
  DIFFUSE: 0 0 1
}
MATERIAL {
  NAME: green
  DIFFUSE: 0 1 0
}
MATERIAL {
  NAME: glass
  DIFFUSE: 1 1 1
  ALPHA: 0.5
}
MATERIAL {
  NAME: decal
  DIFFUSE: 1 1 1
  TEXTURE {
    NAME: half.pam
    TYPE: 2D_DECAL
  }
}
VERTICES {
  NAME: mv
  COORDINATES {
    -0 1 2
    0 -0 1
    1 4 0
    2 1 -0
    0 2 0.5
    3 3 3
    -0 0.5 4
  }
}
VERTICES {
  NAME: tv
  COORDINATES {
    0 0 0
    1 0 0
    1 1 0
    0 1 0
  }
}
VERTICES {
  NAME: sv
  COORDINATES {
    0 5 5
    1 6 6
    1 5 7
    -0 6 5
  }
}
VERTICES {
  NAME: rv
  COORDINATES {
    1 2 3
    -1 -2 -3
    4 5 6
    -4 5 -6
  }
}
VERTICES {
  NAME: hv
  COORDINATES {
    -1 0 0
    -2 1 0
    -0 0 1
    0 1 1
  }
}
GEOMETRY {
  BODY: mixed
  VERTICES: mv
  MATERIAL_GROUP {
    MATERIAL: red
    POLYGONS {
      1 2 3
    }
  }
  MATERIAL_GROUP {
    MATERIAL: blue
    POLYGONS {
      2 4 6
    }
    LINES {
      6 7
    }
  }
  MATERIAL_GROUP {
    MATERIAL: green
    POLYGONS {
      4 5 6
      1 5 7
    }
  }
  MATERIAL_GROUP {
    MATERIAL: red
    POLYGONS {
      3 5 6 7
    }
  }
}
GEOMETRY {
  BODY: textured
  VERTICES: tv
  TEXTURE_COORDINATES {
    0.1 0.1
    0.4 0.1
    0.4 0.9
    0.6 0.1
    0.9 0.1
    0.9 0.9
  }
  MATERIAL_GROUP {
    MATERIAL: decal
    TEXTURED_POLYGONS {
      1/1 2/2 3/3
      1/4 2/5 3/6
      1/1 3/3 4/2
    }
    TEXTURED_TRIANGLE_STRIPS {
      1/1 2/2 3/3 4/2
      1/4 2/5 3/6 4/5
    }
  }
  MATERIAL_GROUP {
    MATERIAL: glass
    POLYGONS {
      1 2 3
    }
  }
  MATERIAL_GROUP {
    MATERIAL: red
    TRIANGLE_STRIPS {
      1 2 3 4
    }
    POLYGONS {
      1 3 4
    }
  }
}
GEOMETRY {
  BODY: lowPlusFirst
  VERTICES: sv
  MATERIAL_GROUP {
    MATERIAL: red
    POLYGONS {
      1 2 3
      4 2 3
    }
  }
}
GEOMETRY {
  BODY: lowMinusFirst
  VERTICES: sv
  MATERIAL_GROUP {
    MATERIAL: red
    POLYGONS {
      4 2 3
      1 2 3
    }
  }
}
GEOMETRY {
  BODY: regrouped
  VERTICES: rv
  MATERIAL_GROUP {
    MATERIAL: blue
    POLYGONS {
      1 2 3
    }
  }
  MATERIAL_GROUP {
    MATERIAL: red
    POLYGONS {
      2 3 4
    }
  }
  MATERIAL_GROUP {
    MATERIAL: blue
    POLYGONS {
      3 4 1
    }
  }
}
GEOMETRY {
  BODY: high
  VERTICES: hv
  MATERIAL_GROUP {
    MATERIAL: red
    POLYGONS {
      1 2 3
      1 2 4
    }
  }
}
)";

// Everything a body's summaries and passes hold, floats by their bits.
std::string bodySummaries(const BagBody& b) {
    std::ostringstream out;
    // Bounds are printed by their bit patterns, so -0, +0 and NaN are told apart.
    const float box[6] = {b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ};
    for (float f : box) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        out << std::hex << bits << std::dec << ' ';
    }
    out << "valid " << b.boundsValid << " dominant " << b.dominantMaterial << '\n';
    for (int i = 0; i < b.usedElementCount; ++i) {
        const Bag_BodyElement* e = b.elements.data[i];
        // Elements and materials are printed by address, so two summaries compare only within the
        // same model, which is how they are used here.
        out << e << " kind " << e->kind << " material " << e->material;
        if (e->kind == Bag_BodyElement::TexturedPolygon)
            out << " texels " << static_cast<const BagTexturedPolygon*>(e)->hasTransparentTexels;
        if (e->kind == Bag_BodyElement::TexturedTMesh)
            out << " triangles " << static_cast<const BagTexturedTMesh*>(e)->transparentTriangles;
        out << '\n';
    }
    out << "opaque:";
    for (int i = 0; i < b.opaqueElements.count; ++i) out << ' ' << b.opaqueElements.data[i];
    out << "\ntransparent:";
    for (int i = 0; i < b.transparentElements.count; ++i) out << ' ' << b.transparentElements.data[i];
    out << "\nbatches:";
    for (int i = 0; i < b.renderElementCount; ++i) {
        const BagRenderEntry& r = b.renderElements.data[i];
        // Each render entry prints its kind, transparency and element. It then prints the triangle
        // indices of a polygon batch, or the smooth and flat indices of a strip.
        out << ' ' << r.kind() << '/' << r.transparent() << '/' << r.element();
        const Bag_BodyRenderElement* batch = r.batch();
        if (batch &&
            (batch->kind == Bag_BodyRenderElement::PolyGroup || batch->kind == Bag_BodyRenderElement::TPolyGroup)) {
            const auto* g = static_cast<const BagPolyGroupRenderElement*>(batch);
            for (int t = 0; t < g->triangles.handedOut(); ++t)
                out << ' ' << g->triangles.index(t, 0) << ',' << g->triangles.index(t, 1) << ','
                    << g->triangles.index(t, 2);
        }
        if (batch && batch->kind == Bag_BodyRenderElement::TMesh) {
            const auto* strip = static_cast<const BagTMeshRenderElement*>(batch);
            for (int k = 0; k < strip->count; ++k)
                out << ' ' << strip->smoothIndices[k] << '/' << strip->flatIndices[k];
        }
    }
    // The vertex arrays, as many entries as the elements give keys.
    BagVertexIndexMap keys;
    // The vertex table is rebuilt from the elements only to learn how many entries the body's
    // vertex arrays hold.
    BagBuildVertexTable(b.elements.data, b.usedElementCount, keys);
    const int n = keys.count();
    auto dump = [&](const char* name, const float* data, int count) {
        out << '\n' << name << ':';
        // A null array prints only its name.
        for (int i = 0; data && i < count; ++i) {
            std::uint32_t bits;
            std::memcpy(&bits, &data[i], sizeof bits);
            out << ' ' << std::hex << bits << std::dec;
        }
    };
    dump("positions", b.vertexPositions, 3 * n);
    dump("normals", b.vertexNormals, 3 * n);
    dump("coords", b.vertexTexCoords, 2 * n);
    return out.str();
}

// == treats -0 and +0 as equal, so the sign bit is checked as well.
bool signedZero(float f, bool negative) {
    return f == 0.0f && std::signbit(f) == negative;
}

TEST_F(SceneModel, LoadWorksOutWhatTheSeparateStepsGive) {
    const std::string dir = TestMakeScratchDir("scene_summaries_");
    ASSERT_FALSE(dir.empty());
    {
        // Left half opaque, right half clear.
        std::ofstream pam(dir + "/half.pam", std::ios::binary);
        // A 4x4 RGBA PAM. The loop writes grey texels, opaque in columns 0 and 1 and clear in
        // columns 2 and 3.
        pam << "P7\nWIDTH 4\nHEIGHT 4\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) pam << '\x80' << '\x80' << '\x80' << (x < 2 ? '\xff' : '\x00');
    }
    std::ofstream(dir + "/summaries.mdl") << description({{"mixed", 1, "GLOBAL"},
                                                          {"textured", 2, "mixed"},
                                                          {"lowPlusFirst", 3, "GLOBAL"},
                                                          {"lowMinusFirst", 4, "GLOBAL"},
                                                          {"high", 5, "GLOBAL"},
                                                          {"regrouped", 6, "high"}},
                                                         kSummaryGeometry);
    // Files hold no NaN: two coordinates of the description become NaN in memory.
    BaMDModel d;
    std::ifstream in(dir + "/summaries.mdl");
    // The description is read with the scratch folder, so half.pam is found there.
    ASSERT_TRUE(d.readWithHeader(in, BtStr(dir.c_str()), true)) << messages();
    BaMDVertices* mv = d.findVertices(BtStr("mv"));
    ASSERT_TRUE(mv && mv->coordinates.count == 7);
    // The third mv coordinate gets NaN in y, and the seventh gets NaN in z.
    mv->coordinates.data[2].y = NAN;
    mv->coordinates.data[6].z = NAN;
    BagModel m;
    ASSERT_TRUE(m.loadModelDescription(d)) << messages();
    // Slots 0 to 6: the reference body and the six bodies.
    ASSERT_EQ(m.bodies.count, 7);

    // The separate public steps, in the order a load takes them, find the same on the loaded
    // bodies: bounds to the bit, the first of tied materials, texel flags, passes and batches.
    for (int id = 0; id < 7; ++id) {
        BagBody* b = m.body(id);
        ASSERT_NE(b, nullptr);
        const std::string loaded = bodySummaries(*b);
        // The steps run in load order; body 0's bounds are not recomputed here.
        b->updateDominantMaterial();
        b->updateTexturedTransparency();
        if (id > 0) b->computeBounds();
        b->classifyElements();
        EXPECT_EQ(loaded, bodySummaries(*b)) << "body " << id;
    }

    // The cases the bodies were made for.
    const BagBody* mixed = m.body(1);
    // Red and green each hold two polygons; red, named first, is the dominant material.
    EXPECT_STREQ(mixed->dominantMaterial->name.c_str(), "red");
    // The NaN coordinates leave no NaN in the bounds.
    for (float f : {mixed->minX, mixed->maxX, mixed->minY, mixed->maxY, mixed->minZ, mixed->maxZ})
        EXPECT_FALSE(std::isnan(f));
    const BagBody* textured = m.body(2);
    // The decal's texture coordinates from 0.1 to 0.4 fall on the opaque half and those from 0.6
    // to 0.9 on the clear half, so both kinds of textured polygon and strip occur.
    EXPECT_GT(textured->transparentElements.count, 0);
    EXPECT_GT(textured->opaqueElements.count, 0);
    int clearTexels = 0, opaqueTexels = 0, clearStrips = 0, opaqueStrips = 0;
    for (int i = 0; i < textured->usedElementCount; ++i) {
        const Bag_BodyElement* e = textured->elements.data[i];
        if (e->kind == Bag_BodyElement::TexturedPolygon)
            ++(static_cast<const BagTexturedPolygon*>(e)->hasTransparentTexels ? clearTexels : opaqueTexels);
        if (e->kind == Bag_BodyElement::TexturedTMesh)
            ++(static_cast<const BagTexturedTMesh*>(e)->transparentTriangles > 0 ? clearStrips : opaqueStrips);
    }
    EXPECT_TRUE(clearTexels > 0 && opaqueTexels > 0 && clearStrips > 0 && opaqueStrips > 0);
    // Of tied extremes ±0 the later element's stands.
    EXPECT_TRUE(signedZero(m.body(3)->minX, true));
    EXPECT_TRUE(signedZero(m.body(4)->minX, false));
    EXPECT_TRUE(signedZero(m.body(5)->maxX, false));
    const BagBody* regrouped = m.body(6);
    // Regrouped by material (blue, blue, red) and bounded without a zero extreme.
    EXPECT_EQ(regrouped->elements.data[1]->material, regrouped->dominantMaterial);
    EXPECT_NE(regrouped->elements.data[2]->material, regrouped->dominantMaterial);
    // rv's smallest x is -4 and its largest z is 6.
    EXPECT_EQ(regrouped->minX, -4.0f);
    EXPECT_EQ(regrouped->maxZ, 6.0f);
    for (const char* name : {"summaries.mdl", "half.pam"}) unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}

}  // namespace
