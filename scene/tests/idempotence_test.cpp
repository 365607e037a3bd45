// Operations that bring a scene model or body to a canonical form, applied to their own
// result, change nothing and say nothing new; loads into a model that already holds one give
// what they give into a fresh model. Models are compared exactly, bit for bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <unordered_map>

#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "scene/body.h"
#include "scene/model.h"
#include "scene/polygon.h"
#include "scene/slider_group.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"
#include "scene/vertex_effect.h"
#include "scene/tests/element_support.h"
#include "toolkit/message_list.h"

namespace idempotence_test {

// Two bodies with a skin weight, two materials met in turn, a textured polygon and a strip,
// vertices on a seam shared by several faces and one vertex no element uses.
const char kModel[] =
    "Zan Graphic Model File\nv2.00\n"
    "BODY {\n  NAME: torso\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 1 0\n"
    "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
    "BODY {\n  NAME: arm\n  ID: 2\n  COORDINATE_SYSTEM {\n    TRANSLATION: 1 0 0\n"
    "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: torso\n}\n"
    "MATERIAL {\n  NAME: skin\n  DIFFUSE: 1 0.8 0.6\n  TEXTURE {\n    NAME: skin.png\n  }\n}\n"
    "MATERIAL {\n  NAME: glass\n  DIFFUSE: 0 0 1\n  ALPHA: 0.5\n}\n"
    "MATERIAL {\n  NAME: unused\n}\n"
    "VERTICES {\n  NAME: torso_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    1 1 0.2\n    0 1 0\n"
    "    0 0 1\n    1 0 1.3\n    0.3 1 1\n    5 5 5\n  }\n}\n"
    "VERTICES {\n  NAME: arm_vertices\n  COORDINATES {\n    0 0 0\n    0 1 0\n    1 1 0\n    1 0.1 0.7\n  }\n"
    "  EFFECTS {\n    FLEX {\n      BODY: torso\n      WEIGHTS {\n        0.5 1\n        0.25 2\n      }\n    }\n"
    "  }\n}\n"
    "GEOMETRY {\n  BODY: torso\n  VERTICES: torso_vertices\n  TEXTURE_COORDINATES {\n    0 0\n    1 0\n"
    "    1 1\n  }\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n      1 2 3 4\n      1 5 6 2\n    }\n"
    "    TEXTURED_POLYGONS {\n      2/1 6/2 7/3\n    }\n  }\n  MATERIAL_GROUP {\n    MATERIAL: glass\n"
    "    TRIANGLE_STRIPS {\n      4 3 7 5\n    }\n  }\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
    "    POLYGONS {\n      3 6 7\n    }\n  }\n}\n"
    "GEOMETRY {\n  BODY: arm\n  VERTICES: arm_vertices\n  MATERIAL_GROUP {\n    MATERIAL: glass\n"
    "    POLYGONS {\n      1 2 3\n    }\n  }\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n"
    "      1 3 4\n    }\n  }\n}\n";

// Values are written through scenetest::ExactText so that two summaries compare exactly; plain
// stream output rounds to six significant digits and could hide a change in the last bits of a
// float.
std::string bits(float f) { return scenetest::ExactText(f); }
// A point's components are written the same exact way, separated by spaces.
std::string bits(const BtPoint& p) { return scenetest::ExactText(p, " "); }

// Everything a canonical form could change: bodies, vertices with their normals and effects
// in list order, elements in list order by vertex position, pairs, materials and entries.
std::string exactSummary(const BagModel& m) {
    std::ostringstream out;
    // Both the slot count of the body table and bodyCount are written, so an operation that trims
    // the table or empties a slot changes the summary even when the same bodies remain.
    out << "slots " << m.bodies.count << " count " << m.bodyCount << "\n";
    for (int i = 0; i < m.bodies.count; ++i) {
        const BagBody* b = m.bodies.data[i];
        // An empty slot writes nothing, but later bodies keep their slot index i in the output, so
        // a body that moves to another slot still shows up as a difference.
        if (!b) continue;
        // The origin is the translation row of the base matrix, m[3][0..2]; for the arm in kModel
        // this is 1 0 0.
        out << i << " " << b->bodyName.c_str() << " parent " << b->parentId() << " origin "
            << bits(BtPoint(b->base.m[3][0], b->base.m[3][1], b->base.m[3][2])) << " bones " << b->bones.count << "\n";
        // Each vertex pointer is mapped to its position in this body's list. Elements are then
        // written by index rather than by address, so models loaded separately can be compared.
        std::unordered_map<const BagVertex*, int> at;
        for (int v = 0; v < b->vertices.count; ++v) {
            const BagVertex* x = b->vertices.data[v];
            at[x] = v;
            out << "  v " << bits(*x) << " n " << bits(x->normal);
            // Effects are written in list order. Only a Flex effect adds its weight, so other
            // kinds are compared by kind alone.
            for (int k = 0; k < x->effects.count; ++k) {
                const Bag_VertexEffect* e = x->effects.data[k];
                out << " fx " << e->kind;
                if (e->kind == Ba_VertexEffect::Flex)
                    out << " " << bits(static_cast<const BagVertexFlexEffect*>(e)->weight);
            }
            out << "\n";
        }
        // Only the first usedElementCount entries are read. Slots beyond that count, and null
        // slots within it, leave no line.
        for (int k = 0; k < b->usedElementCount; ++k) {
            const Bag_BodyElement* e = b->elements.data[k];
            if (!e) continue;
            // The material is written by its id, with 0 for an element that has none.
            out << "  e " << e->kind << " m " << (e->material ? e->material->id : 0) << " |";
            int n = 0;
            // BagElementVertexPointers sets n to the vertex count. A null pointer writes no
            // indices, and the loop guard also stops the uv loop below it.
            BagVertex* const* vs = BagElementVertexPointers(*e, n);
            for (int j = 0; vs && j < n; ++j) {
                auto found = at.find(vs[j]);
                // A vertex that is not in this body's list is written as -1. An element that
                // points into another body's vertices therefore still gives a stable summary.
                out << " " << (found == at.end() ? -1 : found->second);
            }
            const BagTexCoord* c = nullptr;
            // Only textured polygons write uv pairs. n pairs are read, one per vertex, so a
            // three-vertex textured polygon writes three pairs.
            if (e->kind == Bag_BodyElement::TexturedPolygon)
                c = static_cast<const BagTexturedPolygon*>(e)->textureCoords.get();
            for (int j = 0; c && j < n; ++j) out << " uv " << bits(c[j].u) << " " << bits(c[j].v);
            out << "\n";
        }
    }
    for (int i = 0; i < m.materials.count; ++i) {
        const BagMaterial* mat = m.materials.data[i];
        // Materials are numbered from 1 in list order, and a null slot is written as "-" with id
        // 0.
        out << "material " << i + 1 << " " << (mat ? mat->name.c_str() : "-") << " id " << (mat ? mat->id : 0);
        for (int t = 0; mat && t < mat->textureEntries.count; ++t)
            out << " [" << mat->textureEntries.data[t].name.c_str() << " " << mat->textureEntries.data[t].kind << "]";
        out << "\n";
    }
    return out.str();
}

class SceneIdempotence : public ::testing::Test {
protected:
    // The global message list is cleared on both sides of each test, so messages from one test
    // never carry into the next.
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }

    // Reads kModel, or the given text, with "." as the directory argument and asserts that the
    // read succeeds.
    static void load(BagModel& model, const char* text = kModel) {
        std::istringstream in(text);
        ASSERT_TRUE(model.read(in, BtStr(".")));
    }
    // Prints the global messages into a string, so that "" means nothing was posted and a failure
    // shows the text of each message.
    static std::string messages() {
        std::ostringstream out;
        BtPrintMessages(BtGlobalMessages, out);
        return out.str();
    }
};

// Runs f on every body, skipping null slots in the body table.
void eachBody(BagModel& m, const std::function<void(BagBody&)>& f) {
    for (int i = 0; i < m.bodies.count; ++i)
        if (m.bodies.data[i]) f(*m.bodies.data[i]);
}

// Each operation once, then again on its result: the second changes nothing, posts nothing.
TEST_F(SceneIdempotence, CanonicalFormsAreFixedPoints) {
    struct Case {
        const char* name;
        std::function<void(BagModel&)> run;
    };
    const Case cases[] = {
        {"body normalizeVertexNormals", [](BagModel& m) { eachBody(m, [](BagBody& b) { b.normalizeVertexNormals(); }); }},
        {"body computeVertexNormals", [](BagModel& m) { eachBody(m, [](BagBody& b) { b.computeVertexNormals(); }); }},
        {"body recomputeNormals", [](BagModel& m) { eachBody(m, [](BagBody& b) { b.recomputeNormals(); }); }},
        {"body weldCoincidentVertices", [](BagModel& m) { eachBody(m, [](BagBody& b) { b.weldCoincidentVertices(); }); }},
        {"body removeUnusedVertices", [](BagModel& m) { eachBody(m, [](BagBody& b) { b.removeUnusedVertices(); }); }},
        {"body sortElementsByMaterial", [](BagModel& m) { eachBody(m, [](BagBody& b) { b.sortElementsByMaterial(); }); }},
        {"body trimElements", [](BagModel& m) { eachBody(m, [](BagBody& b) { b.trimElements(); }); }},
        {"body commitVertexSet", [](BagModel& m) { eachBody(m, [](BagBody& b) { b.commitVertexSet(); }); }},
        {"body rebuildEffectVertices", [](BagModel& m) { eachBody(m, [](BagBody& b) { b.rebuildEffectVertices(); }); }},
        {"body classifyElements", [](BagModel& m) { eachBody(m, [](BagBody& b) { b.classifyElements(); }); }},
        {"body refreshGeometry", [](BagModel& m) { eachBody(m, [](BagBody& b) { b.refreshGeometry(); }); }},
        {"body updateDominantMaterial", [](BagModel& m) { eachBody(m, [](BagBody& b) { b.updateDominantMaterial(); }); }},
        {"model normalizeVertexNormals", [](BagModel& m) { m.normalizeVertexNormals(); }},
        {"model moveElementsToDominantBody", [](BagModel& m) { m.moveElementsToDominantBody(); }},
        {"model removeUnusedMaterials", [](BagModel& m) { m.removeUnusedMaterials(); }},
        {"model trimBodyTable", [](BagModel& m) { m.trimBodyTable(); }},
        {"model rebuild", [](BagModel& m) { m.rebuild(); }},
        {"model refreshBodies", [](BagModel& m) { m.refreshBodies(); }},
        {"model updateTexturedTransparency", [](BagModel& m) { m.updateTexturedTransparency(); }},
    };
    // Each case starts from a freshly loaded model, so no case sees another case's changes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BagModel model;
        load(model);
        // Messages posted by the load are cleared, so only the operation's own messages are
        // counted.
        BtGlobalMessages.clear();
        c.run(model);
        const std::string once = exactSummary(model);
        // Clearing again before the second run means the check below sees only messages from the
        // second run. The first run may post messages, because it can change the model.
        BtGlobalMessages.clear();
        c.run(model);
        // The second run must leave the exact summary taken after the first. For example, welding
        // a second time must find no coincident vertices left.
        EXPECT_EQ(exactSummary(model), once);
        EXPECT_EQ(messages(), "");
    }
}

// Loads and builds into a model that holds another model give what they give into a fresh one.
TEST_F(SceneIdempotence, LoadsIntoAFullModelGiveAFreshLoad) {
    const char* other =
        "Zan Graphic Model File\nv2.00\n"
        "BODY {\n  NAME: head\n  ID: 7\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 3 0\n"
        "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
        "MATERIAL {\n  NAME: hair\n  TEXTURE {\n    NAME: hair.png\n  }\n}\n"
        "VERTICES {\n  NAME: head_vertices\n  COORDINATES {\n    0 0 0\n    2 0 0\n    0 2 0\n  }\n}\n"
        "GEOMETRY {\n  BODY: head\n  VERTICES: head_vertices\n  MATERIAL_GROUP {\n    MATERIAL: hair\n"
        "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
    BagModel fresh;
    load(fresh);
    // The expected result for read is the summary of kModel read into an empty model.
    const std::string expected = exactSummary(fresh);
    BaMDModel description;
    // The description is written from the fresh model, with false as the second argument.
    ASSERT_TRUE(fresh.writeModelDescription(description, false));
    BaModelData data;
    {
        // The source model lives only inside this block, so it is destroyed before any load from
        // data.
        BagModel source;
        load(source);
        source.writeModelData(data);
    }
    BagModel freshFromDescription;
    // Description and data loads are each compared against a load into an empty model by the same
    // path. Their results are not compared with read's, because the paths may legitimately differ.
    ASSERT_TRUE(freshFromDescription.loadModelDescription(description));
    const std::string expectedFromDescription = exactSummary(freshFromDescription);
    BagModel freshFromData;
    ASSERT_TRUE(freshFromData.loadModelData(data));
    const std::string expectedFromData = exactSummary(freshFromData);

    struct Case {
        const char* name;
        std::function<bool(BagModel&)> run;
        const std::string* expected;
    };
    const Case cases[] = {
        {"read", [](BagModel& m) {
             std::istringstream in(kModel);
             return m.read(in, BtStr("."));
         },
         &expected},
        {"loadModelDescription", [&](BagModel& m) { return m.loadModelDescription(description); },
         &expectedFromDescription},
        {"loadModelData", [&](BagModel& m) { return m.loadModelData(data); }, &expectedFromData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each load path runs into a model that already holds kModel itself, and into one that
        // holds a different model: body id 7, material hair and one triangle.
        for (const char* before : {kModel, other}) {
            BagModel model;
            load(model, before);
            BtGlobalMessages.clear();
            // On failure, the posted messages are printed beside the assertion.
            ASSERT_TRUE(c.run(model)) << messages();
            // Whatever the earlier content was, the summary must equal the one for that path's
            // load into an empty model.
            EXPECT_EQ(exactSummary(model), *c.expected);
        }
    }
}

// A slider group set from a record that holds fewer sliders than the group does.
TEST_F(SceneIdempotence, SliderGroupSetIntoAFullGroup) {
    // Builds a slider group record named "face" that holds the given slider names in order.
    auto record = [](std::initializer_list<const char*> names) {
        BaMDSliderGroup r;
        r.name = "face";
        BtDArray<BtStr> list;
        for (const char* n : names) list.append(BtStr(n));
        r.setSliders(list);
        return r;
    };
    BagSliderGroup fresh, full;
    fresh.set(record({"smile"}));
    // The full group first holds three sliders, so setting it again from a one-slider record must
    // drop the other two.
    full.set(record({"blink", "frown", "smile"}));
    full.set(record({"smile"}));
    // After the second set, the group must match a group set once: one slider, "smile", at index
    // 0.
    ASSERT_EQ(full.sliders.count, fresh.sliders.count);
    EXPECT_EQ(full.sliders.data[0].name, fresh.sliders.data[0].name);
    // findSlider gives the slider's index, or -1 for a name the group no longer holds, as for
    // blink and frown here.
    EXPECT_EQ(full.findSlider(BtStr("smile")), 0);
    EXPECT_EQ(full.findSlider(BtStr("blink")), -1);
    EXPECT_EQ(full.findSlider(BtStr("frown")), -1);
}

}  // namespace idempotence_test
