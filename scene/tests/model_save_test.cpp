// Saving the scene model: the description it writes (names, vertex sets, texture pairs,
// groups, effects), the bodies-only form, the v1 conversion, the body table export and the
// file entry with its failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/body_table.h"
#include "modeldata/md_left_out.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/tests/md_io_test_util.h"
#include "scene/model.h"
#include "scene/textured_polygon.h"
#include "scene/vertex_effect.h"
#include "toolkit/file.h"
#include "toolkit/file_replace.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/test_temp_dir.h"

namespace {

const char kHeader[] = "Zan Graphic Model File\nv2.00\n";

std::string body(const std::string& name, int id, const std::string& parent, const std::string& t = "0 0 0") {
    return "BODY {\n  NAME: " + name + "\n  ID: " + std::to_string(id) +
           "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " + t +
           "\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: " + parent + "\n}\n";
}

const std::string kMaterials = "MATERIAL {\n  NAME: skin\n  DIFFUSE: 1 0 0\n}\nMATERIAL {\n  NAME: cloth\n}\n";

bool load(BagModel& model, const std::string& text) {
    std::istringstream in(text);
    return model.read(in, BtStr("."));
}

std::string written(BagModel& model) {
    std::ostringstream out;
    EXPECT_TRUE(model.write(out));
    return out.str();
}

class SceneModelSave : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }

    std::string messages() {
        std::ostringstream out;
        BtPrintMessages(BtGlobalMessages, out);
        return out.str();
    }
};

// Two bodies: "upper arm" (a polygon with a flex weight and a blend offset, a bone) and its
// child "lower arm".
std::string armModel() {
    return kHeader + body("upper", 1, "GLOBAL", "0 1 0") + body("lower", 2, "upper", "1 0 0") + kMaterials +
           "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n  }\n}\n"
           "VERTICES {\n  NAME: lower_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    1 1 0\n  }\n"
           "  EFFECTS {\n    FLEX {\n      BODY: upper\n      WEIGHTS {\n        0.5 2\n      }\n    }\n"
           "    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: smile\n      VECTORS {\n        0 0 1 3\n"
           "      }\n    }\n  }\n}\n"
           "GEOMETRY {\n  BODY: lower\n  VERTICES: lower_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
           "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n"
           "GEOMETRY {\n  BODY: upper\n  MATERIAL_GROUP {\n    MATERIAL: cloth\n    BONES {\n"
           "      0 0 0 1 0 0\n    }\n  }\n}\n";
}

TEST_F(SceneModelSave, BlanksBecomeUnderscoresInNamesSetsAndParents) {
    BagModel model;
    ASSERT_TRUE(load(model, armModel())) << messages();
    model.findBody("upper")->bodyName = "upper arm";
    model.findBody("lower")->bodyName = "lower arm";
    BaMDModel d;
    ASSERT_TRUE(model.writeModelDescription(d, false));
    ASSERT_EQ(d.bodies.count, 2);
    EXPECT_EQ(d.bodies.data[0]->name, "upper_arm");
    EXPECT_EQ(d.bodies.data[1]->name, "lower_arm");
    EXPECT_EQ(d.bodies.data[1]->parentName, "upper_arm");
    ASSERT_EQ(d.vertexSets.count, 1);
    EXPECT_EQ(d.vertexSets.data[0]->name, "lower_arm_vertices");
    // The flex weight names the parent in its written form too.
    auto* flex = static_cast<BaMDFlexVEffects*>(d.vertexSets.data[0]->effects.flexEffects.firstNode()->data);
    EXPECT_EQ(flex->body, "upper_arm");
    // The model's own names keep their blanks.
    EXPECT_EQ(model.body(1)->bodyName, "upper arm");
}

TEST_F(SceneModelSave, BodyWithBonesOnlyHasNoVertexSet) {
    BagModel model;
    ASSERT_TRUE(load(model, armModel()));
    BaMDModel d;
    ASSERT_TRUE(model.writeModelDescription(d, false));
    ASSERT_EQ(d.geometries.count, 2);
    const BaMDGeometry* upper = d.geometries.data[0];
    EXPECT_EQ(upper->body, "upper");
    EXPECT_TRUE(upper->vertices.isNull());
    EXPECT_EQ(d.geometries.data[1]->vertices, "lower_vertices");
}

// One body whose only element is a line.
std::string cordWithALine() {
    return kHeader + body("cord", 1, "GLOBAL") + kMaterials +
           "VERTICES {\n  NAME: cord_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n  }\n}\n"
           "GEOMETRY {\n  BODY: cord\n  VERTICES: cord_vertices\n  MATERIAL_GROUP {\n"
           "    MATERIAL: skin\n    LINES {\n      1 2\n    }\n  }\n}\n";
}

TEST_F(SceneModelSave, LinesOnlyBodyKeepsItsVerticesButNoGeometryAndWarns) {
    BagModel model;
    ASSERT_TRUE(load(model, cordWithALine()))
        << messages();
    BaMDModel d;
    ASSERT_TRUE(model.writeModelDescription(d, false));
    EXPECT_EQ(d.bodies.count, 1);
    EXPECT_EQ(d.vertexSets.count, 1);
    EXPECT_EQ(d.geometries.count, 0);
    EXPECT_EQ(model.lineCount(), 1);
    written(model);
    EXPECT_EQ(messages(), "\n\nWARNING: The output holds no LINES: 1 lines of the input are left out.\n\n");
}

// A v1 model with two lights, a lighting model and a muscle, which a v2.00 description has
// no record for, and the same model without them.
std::string v1WithLights(bool lights) {
    std::string text =
        "Zan Graphic Model File\nv1.30\n   X\n arm\n 1\n ReferenceSystemZero\n 0\n"
        "  1 0 0\n  0 1 0\n  0 0 1\n  0 0 0\nM   1  skin\n3   0.8   0.6   0.5\n0\n";
    if (lights)
        text += "G   1   1\n2   0.2   0.2   0.2\n0\nI   1   1\n101   1   1   1\n0\nI   2   0\n0\n";
    text += "F   1   1   3\n0 0 0   -1\n1 0 0   -1\n0 1 0   -1\n";
    if (lights) text += "m 1 biceps\n  1\n";
    return text;
}

// Once a description is written, one warning for each kind that it leaves out: lines first,
// then lights, lighting models and muscles, those of the model data the model was loaded
// from and those the model holds. The text written stays what it was without them; a model
// without them, a failed save and the conversion alone warn of nothing.
TEST_F(SceneModelSave, SavesWarnOfLightsLightingModelsAndMusclesLeftOut) {
    const std::string dir = TestMakeScratchDir("scene_left_out_");
    ASSERT_FALSE(dir.empty());
    const std::string lights2 = "The output holds no lights: 2 lights of the input are left out.";
    const std::string models1 = "The output holds no lighting models: 1 lighting models of the input are left out.";
    const std::string muscles1 = "The output holds no muscles: 1 muscles of the input are left out.";
    // The printed block: newest first.
    auto block = [](const std::vector<std::string>& posted) {
        std::string out;
        for (auto it = posted.rbegin(); it != posted.rend(); ++it) out += (out.empty() ? "" : "|") + *it;
        return out;
    };
    auto warnings = [&]() {
        std::string out;
        for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
            out += (out.empty() ? "" : "|") + std::string(m->isWarning() ? "" : "ERROR ") + m->text().c_str();
        BtGlobalMessages.clear();
        return out;
    };

    BagModel plain;
    ASSERT_TRUE(load(plain, v1WithLights(false))) << messages();
    const std::string plainText = written(plain);
    EXPECT_EQ(warnings(), "");

    // Through the file entry (v1 records), through loadModelData and through the stream.
    BagModel fromFile;
    ASSERT_TRUE(load(fromFile, v1WithLights(true))) << messages();
    BaModelData data;
    std::istringstream in(v1WithLights(true));
    ASSERT_TRUE(data.read(in, BtStr(".")));
    BagModel fromData;
    ASSERT_TRUE(fromData.loadModelData(data));
    for (BagModel* model : {&fromFile, &fromData}) {
        BaMDModel description;
        ASSERT_TRUE(model->writeModelDescription(description, false));
        EXPECT_EQ(warnings(), "");
        const BaMDLeftOut counts = model->leftOutOfDescription();
        EXPECT_EQ(counts.lights, 2);
        EXPECT_EQ(counts.lightingModels, 1);
        EXPECT_EQ(counts.muscles, 1);
        EXPECT_EQ(written(*model), plainText);
        EXPECT_EQ(warnings(), block({lights2, models1, muscles1}));
        const std::string target = dir + "/out.mdl";
        ASSERT_TRUE(model->save(target.c_str()));
        EXPECT_EQ(warnings(), block({lights2, models1, muscles1}));
        EXPECT_EQ(mdio::ReadFile(target), plainText);
        const std::string missing = dir + "/no/such/out.mdl";
        EXPECT_FALSE(model->save(missing.c_str()));
        EXPECT_EQ(warnings().find("The output holds no"), std::string::npos);
    }

    // A model loaded anew holds only what the new load left out.
    ASSERT_TRUE(load(fromFile, armModel())) << messages();
    written(fromFile);
    EXPECT_EQ(warnings(), "");

    // The model's own lights, lighting models and muscles, after the lines.
    BagModel own;
    ASSERT_TRUE(load(own, cordWithALine()))
        << messages();
    own.lights.append(new BagLight());
    own.lightingModels.append(new BaLightingModel());
    own.lightingModels.append(new BaLightingModel());
    own.muscles.append(new BaMuscle());
    written(own);
    EXPECT_EQ(warnings(), block({"The output holds no LINES: 1 lines of the input are left out.",
                                 "The output holds no lights: 1 lights of the input are left out.",
                                 "The output holds no lighting models: 2 lighting models of the input are left out.",
                                 muscles1}));
    own.clear();
    EXPECT_EQ(own.leftOutOfDescription().lights, 0);
    std::filesystem::remove_all(dir);
}

// A model read from a v1 file and handed on as model data: the load made no lights,
// lighting models, muscles or flexible polygons of the file's, so the conversion names each
// kind with its count, as a save does; the model's own muscles go into the data and its
// lines are named. A consuming conversion says the same.
TEST_F(SceneModelSave, ModelDataNamesWhatTheModelWasLoadedWithout) {
    const std::string flexible = "f   1   1   3   1\n -1\n0 0 0   -1\n -1\n1 0 0   -1\n -1\n0 1 0   -1\n";
    const std::vector<std::string> leftOut = {
        "WARNING: The output holds no lights: 2 lights of the input are left out.",
        "WARNING: The output holds no lighting models: 1 lighting models of the input are left out.",
        "WARNING: The output holds no muscles: 1 muscles of the input are left out.",
        "WARNING: The output holds no flexible polygons: 1 flexible polygons of the input are left out."};
    for (bool consuming : {false, true}) {
        SCOPED_TRACE(consuming ? "consuming" : "plain");
        BagModel model;
        ASSERT_TRUE(load(model, v1WithLights(true) + flexible)) << messages();
        BtGlobalMessages.clear();
        BaModelData data;
        if (consuming)
            model.writeConsumingModelData(data);
        else
            model.writeModelData(data);
        EXPECT_EQ(mdio::TakeMessagesWithKinds(), leftOut);
        EXPECT_EQ(data.polygons.size(), 1u);
    }

    BagModel plain;
    ASSERT_TRUE(load(plain, v1WithLights(false))) << messages();
    BtGlobalMessages.clear();
    BaModelData plainData;
    plain.writeModelData(plainData);
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), std::vector<std::string>{});

    BagModel own;
    ASSERT_TRUE(load(own, cordWithALine()))
        << messages();
    auto* muscle = new BaMuscle();
    muscle->name = "biceps";
    muscle->bodyIds.append(1);
    own.muscles.append(muscle);
    BtGlobalMessages.clear();
    BaModelData ownData;
    own.writeModelData(ownData);
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), std::vector<std::string>{"WARNING: The output holds no LINES: 1 lines of the input are left out."});
    ASSERT_EQ(ownData.muscles.size(), 1u);
    EXPECT_EQ(std::string(ownData.muscles[0]->name.c_str()), "biceps");
}

// A fitted model: hips (top level, scaled ×1.5 as a scale list scales it) with the arm below
// it, and a prop (top level). The arm is hung on the prop keeping its place, so that it takes
// the ratio of the two chains' scales as a scale of its own. The files and the model data
// have no place for a scale: they are written as they were (a baked scale would be applied
// twice when the scale list is applied again), and every save and conversion names each
// scale it leaves out, with where else it is kept: a top-level body's in a body scale list,
// an inner body's nowhere.
TEST_F(SceneModelSave, SavesAndConversionsNameTheBodyScalesTheyLeaveOut) {
    const std::string text = kHeader + body("hips", 1, "GLOBAL") + body("arm", 2, "hips", "1 1 0") +
                             body("prop", 3, "GLOBAL", "3 0 0") +
                             "VERTICES {\n  NAME: arm_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n"
                             "  }\n}\nMATERIAL {\n  NAME: skin\n}\n"
                             "GEOMETRY {\n  BODY: arm\n  VERTICES: arm_vertices\n  MATERIAL_GROUP {\n"
                             "    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
    const std::string dir = TestMakeScratchDir("scene_scales_");
    ASSERT_FALSE(dir.empty());
    const std::string target = dir + "/out.mdl";
    // Each way the model leaves the scene model, with the messages it posts.
    auto each = [&](BagModel& model, const std::string& expected, const std::string& unscaledText) {
        for (int way = 0; way < 4; ++way) {
            SCOPED_TRACE(way);
            BtGlobalMessages.clear();
            BaModelData data;
            if (way == 0) {
                ASSERT_TRUE(model.save(target.c_str()));
                EXPECT_EQ(mdio::ReadFile(target), unscaledText);
            } else if (way == 1) {
                EXPECT_EQ(written(model), unscaledText);
            } else if (way == 2) {
                model.writeModelData(data);
            } else {
                BagModel copy;
                ASSERT_TRUE(load(copy, unscaledText));
                for (int id = 1; id < model.bodies.count; ++id)
                    if (model.body(id) && copy.body(id)) copy.body(id)->bodyScale = model.body(id)->bodyScale;
                BtGlobalMessages.clear();
                copy.writeConsumingModelData(data);
            }
            EXPECT_EQ(mdio::TakeMessagesWithKinds(),
                      expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
        }
    };

    BagModel model;
    ASSERT_TRUE(load(model, text)) << messages();
    const std::string unscaled = written(model);
    each(model, "", unscaled);

    model.body(1)->bodyScale = 1.25f;
    each(model,
         "WARNING: The output holds no body scales: 1 bodies are written at scale 1: \"hips\" 1.25 (a body scale list "
         "keeps it).",
         unscaled);

    model.body(1)->bodyScale = 1.5f;
    ASSERT_TRUE(model.reparentBody(2, 3, true));
    ASSERT_EQ(model.body(2)->bodyScale, 1.5f);
    BtGlobalMessages.clear();
    const std::string reparented = written(model);
    each(model,
         "WARNING: The output holds no body scales: 2 bodies are written at scale 1: \"hips\" 1.5 (a body scale list "
         "keeps it), \"arm\" 1.5 (kept nowhere).",
         reparented);

    // A save that fails has left nothing out.
    BtGlobalMessages.clear();
    EXPECT_FALSE(model.save((dir + "/no/such/out.mdl").c_str()));
    EXPECT_EQ(messages().find("body scales"), std::string::npos);
    std::filesystem::remove_all(dir);
}

// The two older vertex effects (bulge and morph) of a v1.30 model: the scene model loaded
// from the file has none (the load goes through a description), and its saves and its
// conversion to model data name them; merged model data brings them in, and then the
// conversion to model data carries them (its v1 text keeps them, its description names
// them) while the description saves name them.
TEST_F(SceneModelSave, BulgeAndMorphEffectsAreCarriedOrNamed) {
    const std::string text =
        "Zan Graphic Model File\nv1.30\n   X\n arm\n 1\n ReferenceSystemZero\n 0\n  1 0 0\n  0 1 0\n  0 0 1\n"
        "  0 0 0\nM   1  skin\n3   0.8   0.6   0.5\n0\nF   1   1   3\n0 0 0   0 1 2 3 4 5 6 0.5 2 0.25 -1\n"
        "1 0 0   1 1 1 1 3 0.5 0.5 -1\n0 1 0   -1\n";
    const std::vector<std::string> named = {
        "WARNING: The output holds no morph effects: 1 morph effects of the input are left out.",
        "WARNING: The output holds no bulge effects: 1 bulge effects of the input are left out."};
    auto effectsOf = [](const BaModelData& data) {
        int n = 0;
        for (const BaPolygon* p : data.polygons)
            for (int i = 0; i < p->vertices.count; ++i) n += p->vertices.data[i].effects.count;
        return n;
    };
    BagModel loaded;
    ASSERT_TRUE(load(loaded, text)) << messages();
    BtGlobalMessages.clear();
    written(loaded);
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), named);
    BaModelData data;
    loaded.writeModelData(data);
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), named);
    EXPECT_EQ(effectsOf(data), 0);

    BaModelData source;
    std::istringstream in(text);
    ASSERT_TRUE(source.read(in, BtStr(".")));
    BagModel merged;
    ASSERT_TRUE(load(merged, kHeader + body("arm", 1, "GLOBAL"))) << messages();
    BtGlobalMessages.clear();
    ASSERT_TRUE(merged.mergeModelData(source)) << messages();
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), std::vector<std::string>{});
    BaModelData fromMerged;
    merged.writeModelData(fromMerged);
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), std::vector<std::string>{});
    EXPECT_EQ(effectsOf(fromMerged), 2);
    std::ostringstream v1;
    ASSERT_TRUE(fromMerged.writeV1(v1));
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), std::vector<std::string>{});
    EXPECT_NE(v1.str().find("0.500000   2   0.250000"), std::string::npos) << v1.str();
    mdio::ScratchDir dir;
    ASSERT_TRUE(fromMerged.saveV2(dir.file("data.mdl").c_str()));
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), named);
    written(merged);
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), named);
}

// The S flag of a v1.30 polygon: a description has no place for it, model data keeps it,
// and the scene model keeps a textured polygon's as its billboard (a plain polygon is built
// without it). Each way is named where the flag is lost, once.
TEST_F(SceneModelSave, BillboardFlagsAreCarriedOrNamed) {
    const std::string text =
        "Zan Graphic Model File\nv1.30\nX\nplate\n1\nReferenceSystemZero\n0\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n"
        "M 1 skin\n3 0.8 0.6 0.5\n0\n"
        "SF 1 1 3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n"
        "SP 1 1 3\n0 0 0 0 1 -1\n1 0 1 0 1 -1\n1 1 1 1 1 -1\n";
    auto flags = [](const std::string& n) {
        return std::vector<std::string>{"WARNING: The output holds no billboard flags: " + n +
                                        " billboard flags of the input are left out."};
    };
    // Loaded through a description: both flags are gone, and every write names them.
    BagModel loaded;
    ASSERT_TRUE(load(loaded, text)) << messages();
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), std::vector<std::string>{});
    written(loaded);
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), flags("2"));
    BaModelData data;
    loaded.writeModelData(data);
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), flags("2"));

    // Merged: the plain polygon's flag is named there; the textured polygon's stays.
    BaModelData source;
    std::istringstream in(text);
    ASSERT_TRUE(source.read(in, BtStr(".")));
    BagModel merged;
    ASSERT_TRUE(load(merged, kHeader + body("plate", 1, "GLOBAL"))) << messages();
    BtGlobalMessages.clear();
    ASSERT_TRUE(merged.mergeModelData(source)) << messages();
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), flags("1"));
    BaModelData fromMerged;
    merged.writeModelData(fromMerged);
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), std::vector<std::string>{});
    ASSERT_EQ(fromMerged.texturedPolygons.size(), 1u);
    EXPECT_EQ(fromMerged.texturedPolygons[0]->sFlag, 1);
    std::ostringstream v1;
    ASSERT_TRUE(fromMerged.writeV1(v1));
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), std::vector<std::string>{});
    written(merged);
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), flags("1"));
}

// The model holds a vertex only where an element uses it: a description's other
// coordinates, with their skin weights and blend vectors, are named when the model is
// written (the file, the stream and the model data alike), once; a model whose
// coordinates are all used writes without a word. Loaded anew, the model names only what
// the new load left out.
TEST_F(SceneModelSave, WritesNameTheCoordinatesNoElementUses) {
    const std::string unused =
        "WARNING: 2 coordinates that no element uses are left out, with their 1 skin weights and 1 blend vectors.";
    const std::string text = kHeader + body("upper", 1, "GLOBAL", "0 1 0") + body("lower", 2, "upper", "1 0 0") +
                             kMaterials +
                             "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n  }\n}\n"
                             "VERTICES {\n  NAME: lower_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    1 1 0\n"
                             "    5 5 5\n  }\n  EFFECTS {\n    FLEX {\n      BODY: upper\n      WEIGHTS {\n"
                             "        0.5 2\n        0.25 4\n      }\n    }\n"
                             "    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: smile\n      VECTORS {\n"
                             "        0 0 1 4\n      }\n    }\n  }\n}\n"
                             "VERTICES {\n  NAME: spare\n  COORDINATES {\n    7 7 7\n  }\n}\n"
                             "GEOMETRY {\n  BODY: lower\n  VERTICES: lower_vertices\n  MATERIAL_GROUP {\n"
                             "    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
    BagModel model;
    ASSERT_TRUE(load(model, text)) << messages();
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), std::vector<std::string>{});
    const std::string once = written(model);
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), std::vector<std::string>{unused});
    EXPECT_EQ(once.find("5 5 5"), std::string::npos);
    BaModelData data;
    model.writeModelData(data);
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), std::vector<std::string>{unused});
    // The written model holds every coordinate it was given: nothing more is named.
    BagModel back;
    ASSERT_TRUE(load(back, once)) << messages();
    EXPECT_EQ(written(back), once);
    BagModel fromData;
    ASSERT_TRUE(fromData.loadModelData(data)) << messages();
    written(fromData);
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), std::vector<std::string>{});
    ASSERT_TRUE(load(model, armModel())) << messages();
    written(model);
    EXPECT_EQ(mdio::TakeMessagesWithKinds(), std::vector<std::string>{});
}

// A model read from v1 records that hold morph and bulge effects and S-flagged polygons,
// none of which a description holds: its saves name each kind with its count.
TEST_F(SceneModelSave, WritesNameTheV1EffectsAndFlags) {
    const std::string v1 =
        "Zan Graphic Model File\nv1.30\n"
        "X\nplate\n1\nReferenceSystemZero\n0\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n"
        "M 1 skin\n3 0.8 0.6 0.5\n0\n"
        "SF 1 1 3\n1 0 0 1 0.1 0.2 0.3 4 0.5 0.6 -1\n2 0 0 0 0 0 0 1 1 1 0.5 3 0.7 -1\n2 1 0 -1\n";
    BagModel model;
    ASSERT_TRUE(load(model, v1)) << messages();
    written(model);
    EXPECT_EQ(mdio::TakeMessagesWithKinds(),
              (std::vector<std::string>{
                  "WARNING: The output holds no morph effects: 1 morph effects of the input are left out.",
                  "WARNING: The output holds no bulge effects: 1 bulge effects of the input are left out.",
                  "WARNING: The output holds no billboard flags: 1 billboard flags of the input are left out."}));
}

TEST_F(SceneModelSave, EqualTexturePairsShareOneNumber) {
    BagModel model;
    ASSERT_TRUE(load(model, kHeader + body("face", 1, "GLOBAL") + kMaterials +
                                "VERTICES {\n  NAME: face_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n"
                                "    1 1 0\n    0 1 0\n  }\n}\n"
                                "GEOMETRY {\n  BODY: face\n  VERTICES: face_vertices\n  TEXTURE_COORDINATES {\n"
                                "    0.5 0.25\n    0 0\n    0.5 0.25\n    1 1\n  }\n  MATERIAL_GROUP {\n"
                                "    MATERIAL: skin\n    TEXTURED_POLYGONS {\n      1/1 2/2 3/4\n      1/3 3/4 4/2\n"
                                "    }\n  }\n}\n"))
        << messages();
    BaMDModel d;
    ASSERT_TRUE(model.writeModelDescription(d, false));
    ASSERT_EQ(d.geometries.count, 1);
    const BaMDGeometry* g = d.geometries.data[0];
    ASSERT_EQ(g->textureCoordinates.count, 3);  // (0.5, 0.25), (0, 0), (1, 1)
    const BaMDMaterialGroup* group = g->materialGroup(0);
    ASSERT_EQ(group->texturedPolygons.numElements(), 2);
    EXPECT_EQ(group->texturedPolygons.element(0)[0].texCoord, 1);
    EXPECT_EQ(group->texturedPolygons.element(1)[0].texCoord, 1);
}

TEST_F(SceneModelSave, ManyTexturePairsKeepTheirFirstNumbers) {
    // More pairs than the numbering table first holds, each used twice.
    const int n = 40;
    std::string coords, pairs, ring, again;
    for (int i = 0; i < n; ++i) {
        coords += "    " + std::to_string(i) + " 0 0\n";
        pairs += "    " + std::to_string(i) + ".5 0.25\n";
        ring += " " + std::to_string(i + 1) + "/" + std::to_string(i + 1);
        again += " " + std::to_string(n - i) + "/" + std::to_string(n - i);
    }
    BagModel model;
    ASSERT_TRUE(load(model, kHeader + body("face", 1, "GLOBAL") + kMaterials +
                                "VERTICES {\n  NAME: face_vertices\n"
                                "  COORDINATES {\n" +
                                coords +
                                "  }\n}\nGEOMETRY {\n  BODY: face\n"
                                "  VERTICES: face_vertices\n  TEXTURE_COORDINATES {\n" +
                                pairs + "  }\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    TEXTURED_POLYGONS {\n     " +
                                ring + "\n     " + again + "\n    }\n  }\n}\n"))
        << messages();
    BaMDModel d;
    ASSERT_TRUE(model.writeModelDescription(d, false));
    ASSERT_EQ(d.geometries.count, 1);
    const BaMDGeometry* g = d.geometries.data[0];
    ASSERT_EQ(g->textureCoordinates.count, n);
    const BaMDMaterialGroup* group = g->materialGroup(0);
    ASSERT_EQ(group->texturedPolygons.numElements(), 2);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(group->texturedPolygons.element(0)[i].texCoord, i + 1);
        EXPECT_EQ(group->texturedPolygons.element(1)[i].texCoord, n - i);
    }
}

TEST_F(SceneModelSave, BodiesOnlyHoldsBodiesUnitsAndTheCombineFlag) {
    BagModel model;
    ASSERT_TRUE(load(model, armModel()));
    model.combineVertexNormals = false;
    BaMDModel d;
    ASSERT_TRUE(model.writeModelDescription(d, true));
    EXPECT_EQ(d.bodies.count, 2);
    EXPECT_EQ(d.materials.count + d.sliderGroups.count + d.vertexSets.count + d.geometries.count, 0);
    EXPECT_FALSE(d.combineVertexNormals);
    EXPECT_EQ(d.lengthUnits, "INCHES");
}

TEST_F(SceneModelSave, SavingPutsPosedVerticesBackToRest) {
    BagModel model;
    ASSERT_TRUE(load(model, armModel()));
    const std::string first = written(model);
    BagBody* lower = model.findBody("lower");
    model.sliderGroups.data[0]->sliders.data[0].value = 1.0f;
    lower->applyVertexEffects(nullptr);
    EXPECT_EQ(written(model), first);
    EXPECT_EQ(written(model), first);
}

TEST_F(SceneModelSave, MaterialSlotsWithGapsAreRenumberedOnReload) {
    BagModel model;
    ASSERT_TRUE(load(model, armModel()));
    // Slots 2 and 5 in use, 1, 3 and 4 empty.
    model.materials.setCount(5, nullptr);
    model.materials.data[4] = model.materials.data[1];
    model.materials.data[4]->id = 5;
    model.materials.data[1] = model.materials.data[0];
    model.materials.data[1]->id = 2;
    model.materials.data[0] = nullptr;
    const std::string text = written(model);
    BagModel back;
    ASSERT_TRUE(load(back, text)) << messages();
    ASSERT_EQ(back.numMaterials(), 2);
    EXPECT_EQ(back.material(1)->name, "skin");
    EXPECT_EQ(back.material(2)->name, "cloth");
}

TEST_F(SceneModelSave, NamesThatCollideOnceWrittenAreRefused) {
    for (bool bodies : {true, false}) {
        BagModel model;
        ASSERT_TRUE(load(model, armModel()));
        if (bodies) {
            model.findBody("upper")->bodyName = "a b";
            model.findBody("lower")->bodyName = "a_b";
        } else {
            model.material(1)->name = "x y";
            model.material(2)->name = "x_y";
        }
        BaMDModel d;
        EXPECT_FALSE(model.writeModelDescription(d, false));
        EXPECT_TRUE(d.isEmpty());
        EXPECT_EQ(messages(), bodies ? "\n\nERROR: Multiple bodies have name \"a_b\".\n\n"
                                     : "\n\nERROR: Multiple materials have name \"x_y\".\n\n");
        // The stream writer refuses it too, writing nothing and leaving its stream failed.
        std::ostringstream out;
        EXPECT_FALSE(model.write(out));
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
        BtGlobalMessages.clear();
    }
}

// A skin weight towards a body the model does not hold has no name in the file: left out,
// its weight would go back to the vertex's own body on reading, so every description save
// refuses it before writing anything.
TEST_F(SceneModelSave, SkinWeightsTowardsMissingBodiesAreRefused) {
    BagModel model;
    ASSERT_TRUE(load(model, armModel()));
    model.findBody("lower")->vertices.data[0]->addEffect(new BagVertexFlex2Effect(0.25f, 77));
    const char* expected = "\n\nERROR: Flex2 effect on \"lower\" references a non-existent body id (77).\n\n";
    BaMDModel d;
    EXPECT_FALSE(model.writeModelDescription(d, false));
    EXPECT_TRUE(d.isEmpty());
    EXPECT_EQ(messages(), expected);
    BtGlobalMessages.clear();
    std::ostringstream out;
    EXPECT_FALSE(model.write(out));
    EXPECT_TRUE(out.fail());
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(messages(), expected);
    BtGlobalMessages.clear();
    // The bodies alone hold no weights.
    EXPECT_TRUE(model.writeModelDescription(d, true));
}

TEST_F(SceneModelSave, BlendEffectsOfForeignGroupsAreNotWritten) {
    BagModel model;
    ASSERT_TRUE(load(model, armModel()));
    BagBody* lower = model.findBody("lower");
    // A blend effect whose group is not one of the model's: no slider of the model drives
    // it.
    BagVertex* v = lower->vertices.data[0];
    BagSliderGroup foreign;
    foreign.name = "foreign";
    BtArray<BagSlider> sliders(1);
    sliders.data[0].name = "s";
    foreign.setSliders(sliders);
    BtDArray<BagSliderGroup*> groups;
    groups.append(&foreign);
    BaVertexBlendEffect pattern(BtPoint(1, 0, 0), BtStr("foreign"), BtStr("s"));
    v->addEffect(new BagVertexBlendEffect(pattern, groups));
    BaMDModel d;
    ASSERT_TRUE(model.writeModelDescription(d, false));
    const BaMDVertexEffects& e = d.vertexSets.data[0]->effects;
    EXPECT_EQ(e.flexEffects.count, 1);
    EXPECT_EQ(e.blendEffects.count, 1);
}

TEST_F(SceneModelSave, ReferenceBodyGeometryGetsARecordOfItsOwn) {
    BagModel model;
    ASSERT_TRUE(load(model, kHeader + body("ReferenceSystemZero", 0, "GLOBAL") + body("torso", 1, "GLOBAL") +
                                kMaterials +
                                "VERTICES {\n  NAME: floor\n  COORDINATES {\n    0 0 0\n    1 0 0\n    1 1 0\n  }\n}\n"
                                "GEOMETRY {\n  BODY: ReferenceSystemZero\n  VERTICES: floor\n  MATERIAL_GROUP {\n"
                                "    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n"))
        << messages();
    BaMDModel d;
    ASSERT_TRUE(model.writeModelDescription(d, false));
    ASSERT_EQ(d.bodies.count, 2);
    EXPECT_EQ(d.bodies.data[0]->id.get(), 0);
    EXPECT_EQ(d.bodies.data[0]->parentName, "GLOBAL");
    ASSERT_EQ(d.geometries.count, 1);
    EXPECT_EQ(d.geometries.data[0]->body, "ReferenceSystemZero");

    BaModelData data;
    model.writeModelData(data);
    ASSERT_GT(data.bodies.count, 0);
    EXPECT_EQ(data.polygons.size(), 1u);
}

// A reference body with a record of its own (a name, a frame that places the whole tree,
// geometry) reaches the model data as it is, through both conversions, and comes back from
// it: the bodies stay where they are drawn and its geometry keeps its body.
TEST_F(SceneModelSave, ModelDataKeepsThePlacedReferenceBody) {
    const std::string text =
        kHeader + body("stage", 0, "GLOBAL", "5 0 0") + body("torso", 1, "stage", "0 2 0") + kMaterials +
        "VERTICES {\n  NAME: floor\n  COORDINATES {\n    0 0 0\n    1 0 0\n    1 1 0\n  }\n}\n"
        "GEOMETRY {\n  BODY: stage\n  VERTICES: floor\n  MATERIAL_GROUP {\n"
        "    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
    for (bool consume : {false, true}) {
        SCOPED_TRACE(consume ? "consuming" : "plain");
        BagModel model, reference;
        ASSERT_TRUE(load(model, text)) << messages();
        ASSERT_TRUE(load(reference, text));
        BaModelData data;
        if (consume)
            model.writeConsumingModelData(data);
        else
            model.writeModelData(data);
        EXPECT_EQ(messages(), "");
        ASSERT_GT(data.bodies.count, 0);
        const BaBody* root = data.bodies.data[0];
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->name(), "stage");
        BtCoordSystem frame;
        root->baseCoordSystem(frame);
        EXPECT_EQ(frame, reference.body(0)->base);
        ASSERT_EQ(data.polygons.size(), 1u);
        EXPECT_EQ(data.polygons[0]->bodyId, 0);
        BagModel back;
        ASSERT_TRUE(back.loadModelData(data)) << messages();
        EXPECT_EQ(written(back), written(reference));
    }
}

TEST_F(SceneModelSave, ModelDataKeepsIdsElementsBonesAndSliderGroups) {
    BagModel model;
    ASSERT_TRUE(load(model, armModel()));
    BaModelData data;
    model.writeModelData(data);
    EXPECT_EQ(data.materials.count, 2);
    EXPECT_EQ(data.sliderGroups.count, 1);
    EXPECT_EQ(data.polygons.size(), 1u);
    EXPECT_EQ(data.bones.size(), 1u);
    ASSERT_NE(data.findBody("lower"), nullptr);
    EXPECT_EQ(data.findBody("lower")->parentId(), 1);
    BagModel back;
    ASSERT_TRUE(back.loadModelData(data)) << messages();
    EXPECT_EQ(written(back), written(model));
}

// A chain or a wide tree of small bodies, each with a polygon pair and weights to its parent
// and to one more body (the shapes the body tree benchmark generates).
std::string bodyTree(bool chain, int bodies) {
    std::string m = kHeader;
    auto parent = [&](int k) { return k == 0 ? -1 : (chain ? k - 1 : 0); };
    for (int k = 0; k < bodies; ++k)
        m += body("b" + std::to_string(k + 1), k + 1, parent(k) < 0 ? "GLOBAL" : "b" + std::to_string(parent(k) + 1),
                  std::to_string(0.01 * (k % 5)) + " 0.01 0");
    m += kMaterials;
    for (int k = 0; k < bodies; ++k) {
        m += "VERTICES {\n  NAME: v" + std::to_string(k + 1) +
             "\n  COORDINATES {\n    -0.5 0 0\n    0.5 0 0\n    0 1 0\n  }\n";
        if (k > 1)
            m += "  EFFECTS {\n    FLEX {\n      BODY: b" + std::to_string(parent(k) + 1) +
                 "\n      WEIGHTS {\n        0.25 3\n      }\n    }\n    FLEX {\n      BODY: b" +
                 std::to_string(k - 1) + "\n      WEIGHTS {\n        0.125 1\n      }\n    }\n  }\n";
        m += "}\nGEOMETRY {\n  BODY: b" + std::to_string(k + 1) + "\n  VERTICES: v" + std::to_string(k + 1) +
             "\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n      1 3 2\n    }\n  }\n}\n";
    }
    return m;
}

// The model data as the file it saves to and as its v1 records.
std::string dataBytes(const BaModelData& data) {
    BaMDModel description;
    description.setFromModelData(data, true);
    std::ostringstream out;
    EXPECT_TRUE(description.write(out));
    EXPECT_TRUE(data.writeV1(out));
    return out.str();
}

// The consuming write gives the model data of the plain one, with the same messages, on
// the fixtures and on large trees of both shapes, and leaves the model cleared.
TEST_F(SceneModelSave, ConsumingModelDataWriteMatchesThePlainOne) {
    struct Case {
        const char* label;
        std::string text;
        const char* path;
    } cases[] = {
        {"arm", armModel(), nullptr},
        {"chain", bodyTree(true, 2000), nullptr},
        {"wide", bodyTree(false, 2000), nullptr},
        {"two bodies", "", VARNEL_TEST_DATA_DIR "/model_two_bodies.mdl"},
        {"v1", "", VARNEL_TEST_DATA_DIR "/model_v1.mdl"},
        {"full", "", VARNEL_SOURCE_DIR "/modeldata/tests/data/md_full.mdl"},
        {"v1 bodies", "", VARNEL_SOURCE_DIR "/modeldata/tests/data/v1_multibody.mdl"},
        {"example", "", VARNEL_SOURCE_DIR "/examples/arm.mdl"},
    };
    for (const Case& c : cases) {
        for (bool editing : {true, false}) {
            SCOPED_TRACE(std::string(c.label) + (editing ? " editing" : " drawing"));
            BagModel plain, consumed;
            for (BagModel* m : {&plain, &consumed}) {
                m->editingOnly = editing;
                ASSERT_TRUE(c.path ? m->read(c.path) : load(*m, c.text)) << messages();
            }
            BtGlobalMessages.clear();
            BaModelData fromPlain, fromConsumed;
            plain.writeModelData(fromPlain);
            const std::string plainMessages = messages();
            BtGlobalMessages.clear();
            consumed.writeConsumingModelData(fromConsumed);
            EXPECT_EQ(messages(), plainMessages);
            EXPECT_EQ(dataBytes(fromConsumed), dataBytes(fromPlain));
            EXPECT_EQ(consumed.bodies.count, 0);
            EXPECT_EQ(consumed.bodyCount, 0);
        }
    }
}

TEST_F(SceneModelSave, BodyTableExport) {
    BagModel model;
    ASSERT_TRUE(load(model, armModel()));
    BaBodyObjTable table;
    model.exportBodyTable(table);
    ASSERT_GT(table.count, 2);
    ASSERT_NE(table.data[2], nullptr);
    EXPECT_EQ(table.data[2]->name(), "lower");
    EXPECT_EQ(table.data[2]->parentId(), 1);
}

// A target that cannot be written: the writability check's messages alone say why, and
// nothing is written.
TEST_F(SceneModelSave, FailedSaveLeavesTheTargetWithTheChecksMessages) {
    const std::string dir = TestMakeScratchDir("scene_save_");
    ASSERT_FALSE(dir.empty());
    BagModel model;
    ASSERT_TRUE(load(model, armModel()));
    std::ofstream(dir + "/plain") << "file";
    std::filesystem::create_directory(dir + "/folder");
    auto texts = [](const BtMessageList& list) {
        std::vector<std::string> out;
        for (const BtMessage* m = list.head(); m; m = m->older())
            out.push_back(std::string(m->isError() ? "ERROR " : "") + m->text().c_str());
        return out;
    };
    // Folders that do not exist or are files stop even root.
    for (const std::string& unwritable : {dir + "/no/such/out.mdl", dir + "/plain/under/out.mdl", dir + "/folder"}) {
        BtMessageList check;
        ASSERT_FALSE(BtCheckWritable(unwritable.c_str(), check)) << unwritable;
        BtGlobalMessages.clear();
        EXPECT_FALSE(model.save(unwritable.c_str())) << unwritable;
        EXPECT_EQ(texts(BtGlobalMessages), texts(check)) << unwritable;
        EXPECT_FALSE(std::filesystem::is_regular_file(unwritable)) << unwritable;
    }
    // No path at all is refused with an error, never followed.
    BtGlobalMessages.clear();
    EXPECT_FALSE(model.save(nullptr));
    EXPECT_TRUE(BtHasError(BtGlobalMessages));
    EXPECT_FALSE(model.save(""));
    BtGlobalMessages.clear();

    const std::string target = dir + "/out.mdl";
    ASSERT_TRUE(model.save(target.c_str())) << messages();
    std::ifstream in(target);
    std::ostringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), written(model));
    std::filesystem::remove_all(dir);
}

// A base frame holding a number that is not finite has no record: its angles would come
// out finite and turn the body. Every description save refuses it before writing anything.
TEST_F(SceneModelSave, BaseFramesThatAreNotFiniteAreRefused) {
    const std::string dir = TestMakeScratchDir("scene_frame_");
    ASSERT_FALSE(dir.empty());
    const float inf = std::numeric_limits<float>::infinity();
    const std::string expected =
        "Body \"upper\" holds a number that is not finite (an overflow or an undefined result); nothing is written.";
    // The texts of the global list's errors, newest first, as posted (unwrapped).
    auto errors = [] {
        std::vector<std::string> out;
        for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
            if (m->isError()) out.emplace_back(m->text().c_str());
        return out;
    };
    for (float bad : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
        for (int cell : {1, 9}) {  // m[0][1] (rotation part) and m[3][0] (origin)
            SCOPED_TRACE(std::to_string(bad) + " in cell " + std::to_string(cell));
            BagModel model;
            ASSERT_TRUE(load(model, armModel()));
            model.findBody("upper")->base.m[cell / 3][cell % 3] = bad;
            BtGlobalMessages.clear();
            std::ostringstream out;
            EXPECT_FALSE(model.write(out));
            EXPECT_TRUE(out.fail());
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(errors(), std::vector<std::string>{expected});
            BtGlobalMessages.clear();
            const std::string target = dir + "/out.mdl";
            EXPECT_FALSE(model.save(target.c_str()));
            EXPECT_FALSE(std::filesystem::exists(target));
            const std::vector<std::string> saved = errors();
            EXPECT_NE(std::find(saved.begin(), saved.end(), expected), saved.end()) << messages();
            BtGlobalMessages.clear();
            BaMDModel d;
            EXPECT_FALSE(model.writeModelDescription(d, true));
            BtGlobalMessages.clear();
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

// A full disk met while saving: "Unable to save file" stays the first line, and the
// system's reason comes under it; the old file stays.
TEST_F(SceneModelSave, FullDiskNamesItsCauseAndKeepsTheOldFile) {
    BagModel model;
    ASSERT_TRUE(load(model, armModel()));
    const std::string dir = TestMakeScratchDir("model_save.");
    ASSERT_FALSE(dir.empty());
    const std::string target = dir + "/out.mdl";
    std::ofstream(target) << "old";
    BtGlobalMessages.clear();
    BtInjectReplaceFault(1, ENOSPC);
    EXPECT_FALSE(model.save(target.c_str()));
    BtInjectReplaceFault(0, 0);
    std::vector<std::string> newestFirst;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) newestFirst.push_back(m->text().c_str());
    ASSERT_GE(newestFirst.size(), 2u);
    EXPECT_EQ(newestFirst.front(), "Unable to save file \"" + target + "\".");
    EXPECT_EQ(newestFirst.back(), "No space left on device");
    std::ifstream in(target);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), "old");
    std::filesystem::remove_all(dir);
}

// Each odd name set into the scene model, saved: the save either refuses it with an error
// and leaves the target as it was, or writes a file that reads back with the same name
// (blanks in body and material names are written as "_", on purpose).
TEST_F(SceneModelSave, OddNamesAreRefusedOrReadBack) {
    const std::string dir = TestMakeScratchDir("scene_odd_names.");
    ASSERT_FALSE(dir.empty());
    const std::string target = dir + "/out.mdl";
    std::string text = armModel();
    const std::string cloth = "MATERIAL {\n  NAME: cloth\n}\n";
    text.replace(text.find(cloth), cloth.size(), "MATERIAL {\n  NAME: cloth\n  TEXTURE {\n    NAME: /t.png\n  }\n}\n");
    enum { Body, Material, Texture };
    for (int field : {Body, Material, Texture}) {
        for (const std::string& odd : mdio::kOddNames) {
            SCOPED_TRACE("field " + std::to_string(field) + " named \"" + odd + "\"");
            BagModel model;
            ASSERT_TRUE(load(model, text)) << messages();
            const BtStr name(odd.c_str(), static_cast<int>(odd.size()));
            if (field == Body) model.body(1)->bodyName = name;
            if (field == Material) model.material(2)->name = name;
            if (field == Texture) model.material(2)->textureEntries.data[0].name = name;
            std::ofstream(target) << "old";
            BtGlobalMessages.clear();
            if (!model.save(target.c_str())) {
                // The save's refusal, or the scene model's own for the parent word.
                const std::string printed = messages();
                EXPECT_TRUE(printed.find(" cannot be written: ") != std::string::npos ||
                            printed.find("Body name \"GLOBAL\" is reserved") != std::string::npos)
                    << printed;
                EXPECT_EQ(mdio::ReadFile(target), "old");
                continue;
            }
            BagModel back;
            BtGlobalMessages.clear();
            ASSERT_TRUE(back.read(target.c_str())) << messages() << "\n" << mdio::ReadFile(target);
            std::string expected = odd;
            BtStr got;
            if (field == Texture) {
                got = back.material(2)->textureEntries.data[0].nameText;
            } else {
                std::replace(expected.begin(), expected.end(), ' ', '_');
                got = field == Body ? back.body(1)->bodyName : back.material(2)->name;
            }
            EXPECT_EQ(std::string(got.c_str(), got.length()), expected);
        }
    }
    std::filesystem::remove_all(dir);
}

// An empty TEXTURE NAME or ALPHA_OVERRIDE_IMAGE would read back as the folder of the model
// file: every description save refuses it, naming the material, before it writes anything.
// A stream save writes on the target opened for appending, so that any byte would show.
TEST_F(SceneModelSave, EmptyTextureNamesAreRefusedByEveryDescriptionSave) {
    const std::string dir = TestMakeScratchDir("scene_empty_texture.");
    ASSERT_FALSE(dir.empty());
    const std::string target = dir + "/out.mdl";
    using Save = bool (*)(const BaModelData&, const std::string&);
    struct Path {
        const char* label;
        Save save;
    } paths[] = {
        {"description write",
         [](const BaModelData& md, const std::string& path) {
             BaMDModel d;
             d.setFromModelData(md, true);
             std::ofstream out(path, std::ios::binary | std::ios::app);
             return d.write(out);
         }},
        {"description write beside",
         [](const BaModelData& md, const std::string& path) {
             BaMDModel d;
             d.setFromModelData(md, true);
             std::ofstream out(path, std::ios::binary | std::ios::app);
             return d.write(out, BtFileDirName(path.c_str()));
         }},
        {"description save",
         [](const BaModelData& md, const std::string& path) {
             BaMDModel d;
             d.setFromModelData(md, true);
             return d.save(path.c_str());
         }},
        {"model data saveV2", [](const BaModelData& md, const std::string& path) { return md.saveV2(path.c_str()); }},
        {"scene save",
         [](const BaModelData& md, const std::string& path) {
             BagModel model;
             return model.loadModelData(md) && model.save(path.c_str());
         }},
        {"scene write",
         [](const BaModelData& md, const std::string& path) {
             BagModel model;
             if (!model.loadModelData(md)) return false;
             std::ofstream out(path, std::ios::binary | std::ios::app);
             const bool written = model.write(out);
             EXPECT_TRUE(written || out.fail());
             return written;
         }},
    };
    enum Change { None, EmptyAlpha, NullName };
    struct Field {
        const char* texture;  // the v1 texture entry's name
        Change change;        // made to the texture after reading
        const char* refusal;
    } fields[] = {
        {"\"\"", None,
         "TEXTURE NAME \"\" of MATERIAL \"skin\" cannot be written: An empty name would read back as the folder of "
         "the model file."},
        {"\"t.png\"", EmptyAlpha,
         "TEXTURE ALPHA_OVERRIDE_IMAGE \"\" of MATERIAL \"skin\" cannot be written: An empty name would read back as "
         "the folder of the model file."},
        // No name at all: the reader would refuse the block.
        {"\"t.png\"", NullName,
         "TEXTURE NAME \"\" of MATERIAL \"skin\" cannot be written: No NAME specified in TEXTURE section."},
    };
    for (const Path& p : paths) {
        for (const Field& f : fields) {
            SCOPED_TRACE(std::string(p.label) + ", texture " + f.texture +
                         (f.change == EmptyAlpha ? " with an empty alpha" : f.change == NullName ? " made null" : ""));
            BtGlobalMessages.clear();
            BaModelData md;
            std::istringstream in(std::string("Zan Graphic Model File\nv1.30\n   X\n a\n 1\n GLOBAL\n 0\n"
                                              "  1 0 0\n  0 1 0\n  0 0 1\n  0 0 0\nM   1  skin\n100 1 ") +
                                  f.texture + "\n-1\n0\n");
            ASSERT_TRUE(md.read(in, BtStr("."))) << messages();
            ASSERT_NE(md.findMaterial(1), nullptr);
            ASSERT_EQ(md.findMaterial(1)->textures.count, 1);
            if (f.change == EmptyAlpha) md.findMaterial(1)->textures.data[0].alphaOverrideImage = "";
            if (f.change == NullName) md.findMaterial(1)->textures.data[0].fileName = BtStr();
            mdio::WriteFile(target, "old");
            BtGlobalMessages.clear();
            EXPECT_FALSE(p.save(md, target));
            std::vector<std::string> texts;
            for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) texts.push_back(m->text().c_str());
            EXPECT_NE(std::find(texts.begin(), texts.end(), f.refusal), texts.end()) << messages();
            EXPECT_EQ(mdio::ReadFile(target), "old");
            std::vector<std::string> left;
            for (const auto& e : std::filesystem::directory_iterator(dir)) left.push_back(e.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{"out.mdl"});
        }
    }
    BtGlobalMessages.clear();
    std::filesystem::remove_all(dir);
}

namespace {

// Bodies made in code before they have a name: one is written under the empty name (the
// description says the same) and reads back; two meet the check of repeated names. A
// refused model leaves the caller's stream as it was.
TEST_F(SceneModelSave, UnnamedBodiesSaveUnderTheEmptyName) {
    struct Case {
        const char* name;
        int unnamedBodies;
        bool unnamedSliderGroup;
        const char* message;  // null: saved
    };
    const Case cases[] = {
        {"one unnamed body", 1, false, nullptr},
        {"two unnamed bodies", 2, false, "Multiple bodies have name \"\"."},
        {"an unnamed slider", 1, true, "Unable to write file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        BagModel model;
        ASSERT_TRUE(load(model, kHeader + kMaterials + body("torso", 1, "GLOBAL", "1 2 3")));
        for (int i = 0; i < c.unnamedBodies; ++i) ASSERT_NE(model.createBody(model.body(1), 2 + i), nullptr);
        if (c.unnamedSliderGroup) {
            // A group made in code: named, with a slider that has no name yet.
            auto* group = new BagSliderGroup();
            group->name = "face";
            group->sliders.setCount(1);
            model.sliderGroups.append(group);
        }
        std::ostringstream out;
        out << "kept\n";
        const bool ok = model.write(out);
        EXPECT_EQ(ok, c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(out.str(), "kept\n");  // not a byte of the refused model
            EXPECT_TRUE(out.fail());
            EXPECT_NE(messages().find(c.message), std::string::npos) << messages();
            EXPECT_EQ(messages().find("Unable to write BODY section."), std::string::npos) << messages();
            continue;
        }
        EXPECT_EQ(messages(), "");
        BaMDModel d;
        ASSERT_TRUE(model.writeModelDescription(d, false));
        ASSERT_EQ(d.bodies.count, 2);
        EXPECT_EQ(d.bodies.data[1]->name, "");
        EXPECT_EQ(d.bodies.data[1]->parentName, "torso");
        BagModel back;
        ASSERT_TRUE(load(back, out.str().substr(5))) << messages();
        ASSERT_NE(back.body(2), nullptr);
        EXPECT_EQ(back.body(2)->bodyName, "");
        EXPECT_EQ(back.body(2)->parentBody, back.body(1));
    }
}

}  // namespace
