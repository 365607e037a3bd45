// Every description operation that takes a reference or a pointer, handed what the
// description itself holds (the description, a record, a name or a list inside it): it
// must give what the same call gives with a separate copy of that argument. Run under the
// address sanitizer build, a row that reads freed memory fails there.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_cache.h"
#include "modeldata/md_geometry.h"
#include "modeldata/md_loader.h"
#include "modeldata/md_model.h"
#include "modeldata/md_records.h"
#include "modeldata/md_vertices.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/list.h"
#include "toolkit/message_list.h"

namespace description_own_memory_test {
namespace {

using namespace mdio;

// Holds something of every kind a row passes by reference: two bodies (leg's parent is hip), three
// materials of which "unused" is used by no geometry, a slider group, one vertex set with flex and
// blend effects, two geometries (the second with two material groups and texture coordinates) and
// an include.
const std::string kModel =
    std::string(kHeader) +
    "BODY {\n  NAME: hip\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 1 0\n"
    "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
    "BODY {\n  NAME: leg\n  ID: 2\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 -1 0\n"
    "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: hip\n}\n"
    "MATERIAL {\n  NAME: skin\n  DIFFUSE: 1 0.5 0\n}\n"
    "MATERIAL {\n  NAME: cloth\n  ALPHA: 0.5\n}\n"
    "MATERIAL {\n  NAME: unused\n}\n"
    "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n    blink\n  }\n}\n"
    "VERTICES {\n  NAME: hip_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n"
    "  EFFECTS {\n    FLEX {\n      BODY: leg\n      WEIGHTS {\n        0.5 1\n      }\n    }\n"
    "    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: smile\n      VECTORS {\n"
    "        0.1 0 0 2\n      }\n    }\n  }\n}\n"
    "VERTICES {\n  NAME: leg_vertices\n  COORDINATES {\n    0 0 0\n    0 -1 0\n    1 -1 0\n"
    "    1 0 0\n  }\n}\n"
    "GEOMETRY {\n  BODY: hip\n  VERTICES: hip_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
    "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n"
    "GEOMETRY {\n  BODY: leg\n  VERTICES: leg_vertices\n  TEXTURE_COORDINATES {\n    0 0\n    1 1\n"
    "  }\n  MATERIAL_GROUP {\n    MATERIAL: cloth\n    BONES {\n      0 0 0 0 -1 0\n    }\n"
    "    TRIANGLE_STRIPS {\n      1 2 3 4\n    }\n    TEXTURED_POLYGONS {\n      1/1 2/2 3/1\n    }\n"
    "  }\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    LINES {\n      1 4\n    }\n  }\n}\n"
    "INCLUDE {\n  FILE_NAME: other.mdl\n  BODY_ID_OFFSET: 10\n  BODY_NAME_SUFFIX: _b\n}\n";

// Each call parses the text anew, so `own`, `separate` and `copy` below are independent models
// with equal content. EXPECT rather than ASSERT lets a bad parse still reach the comparisons.
BaMDModel Fixture() {
    BaMDModel m;
    EXPECT_TRUE(ReadText(m, kModel)) << testing::PrintToString(TakeMessages());
    return m;
}

// A row runs one call on `m`; its arguments come from `src`, which is `m` itself or a
// separate copy of `m` made before the call. What it returns, the written description
// and the messages must be the same either way.
struct Row {
    const char* name;
    std::function<std::string(BaMDModel& m, const BaMDModel& src)> run;
};

// Gives `found` as a position in the list, so runs on different models compare by position and not
// by address. It gives "elsewhere" for a non-null pointer outside the list and "none" for null.
std::string Index(const void* found, const void* const* data, int count) {
    for (int i = 0; i < count; ++i)
        if (data[i] == found) return std::to_string(i);
    return found ? "elsewhere" : "none";
}

TEST(DescriptionOwnMemory, CallsGivenWhatTheDescriptionHolds) {
    const std::vector<Row> rows = {
        {"copy constructor",
         [](BaMDModel& m, const BaMDModel& src) {
             // The copy's own text is returned, so what the copy constructor built is compared
             // too, and not only m after the assignment.
             BaMDModel copy(src);
             m = copy;
             return WriteText(copy);
         }},
        {"assignment",
         [](BaMDModel& m, const BaMDModel& src) {
             // In the own run this is self-assignment.
             m = src;
             return std::string();
         }},
        {"addBody",
         [](BaMDModel& m, const BaMDModel& src) {
             // bodies.data[1] is "leg". In the own run the argument sits in the very list that the
             // add grows. The name of the returned body, or "null", becomes the result.
             BaMDBody* b = m.addBody(*src.bodies.data[1]);
             return std::string(b ? b->name.c_str() : "null");
         }},
        {"addSliderGroup",
         [](BaMDModel& m, const BaMDModel& src) {
             m.addSliderGroup(*src.sliderGroups.data[0]);
             return std::string();
         }},
        {"addMaterial",
         [](BaMDModel& m, const BaMDModel& src) {
             m.addMaterial(*src.materials.data[0]);
             return std::string();
         }},
        {"addVertices",
         [](BaMDModel& m, const BaMDModel& src) {
             m.addVertices(*src.vertexSets.data[0]);
             return std::string();
         }},
        {"addGeometry",
         [](BaMDModel& m, const BaMDModel& src) {
             m.addGeometry(*src.geometries.data[1]);
             return std::string();
         }},
        {"addInclude",
         [](BaMDModel& m, const BaMDModel& src) {
             m.addInclude(*src.includes.data[0]);
             return std::string();
         }},
        {"findBody",
         [](BaMDModel& m, const BaMDModel& src) {
             // The cast lets Index walk the array of body pointers as plain pointers. The same
             // pattern is used for materials and vertex sets below.
             return Index(m.findBody(src.bodies.data[1]->name), reinterpret_cast<const void* const*>(m.bodies.data),
                          m.bodies.count);
         }},
        {"findMaterial",
         [](BaMDModel& m, const BaMDModel& src) {
             return Index(m.findMaterial(src.materials.data[1]->name),
                          reinterpret_cast<const void* const*>(m.materials.data), m.materials.count);
         }},
        {"findVertices",
         [](BaMDModel& m, const BaMDModel& src) {
             return Index(m.findVertices(src.vertexSets.data[1]->name),
                          reinterpret_cast<const void* const*>(m.vertexSets.data), m.vertexSets.count);
         }},
        {"findChildren",
         [](BaMDModel& m, const BaMDModel& src) {
             BtDoubleLinkedList out;
             // Children of "hip". In the fixture that is "leg", so both runs should count 1.
             m.findChildren(out, src.bodies.data[0]->name);
             return std::to_string(out.count);
         }},
        {"findGeometries",
         [](BaMDModel& m, const BaMDModel& src) {
             BtDoubleLinkedList out;
             // geometries.data[1]->body is "leg", and the name is passed by reference into the
             // geometry that the search walks.
             m.findGeometries(out, src.geometries.data[1]->body);
             return std::to_string(out.count);
         }},
        {"equalMaterialName",
         [](BaMDModel& m, const BaMDModel& src) {
             // Looks for a material equal to "cloth". In the own run the argument is one of the
             // materials being searched. A null name is turned into "null" so that it still
             // compares.
             BtStr name = m.equalMaterialName(*src.materials.data[1], true);
             return std::string(name.isNull() ? "null" : name.c_str());
         }},
        {"removeVertices by a set's own name",
         [](BaMDModel& m, const BaMDModel& src) {
             // The name is the removed set's own field, so the call must not need it after that
             // set is gone.
             m.removeVertices(src.vertexSets.data[0]->name);
             return std::string();
         }},
        {"removeGeometries by a geometry's own body name",
         [](BaMDModel& m, const BaMDModel& src) {
             // The same for the geometry whose body name, "hip", selects what is removed.
             m.removeGeometries(src.geometries.data[0]->body);
             return std::string();
         }},
        {"renameMaterial (BtStr) by its own name",
         [](BaMDModel& m, const BaMDModel& src) {
             // Renames "skin" by a reference to its own name, which the rename overwrites; the
             // next row does the same through the char* overload.
             m.renameMaterial(src.materials.data[0]->name, "renamed");
             return std::string();
         }},
        {"renameMaterial (char*) by its own name",
         [](BaMDModel& m, const BaMDModel& src) {
             m.renameMaterial(src.materials.data[0]->name.c_str(), "renamed");
             return std::string();
         }},
        {"renameMaterial to another material's name",
         [](BaMDModel& m, const BaMDModel& src) {
             // First renames "unused" to its own name. Then it renames "skin" to "unused", a name
             // another material already has, so both runs must give the same messages for that
             // clash.
             m.renameMaterial(m.materials.data[2]->name, src.materials.data[2]->name.c_str());
             m.renameMaterial(src.materials.data[0]->name.c_str(), src.materials.data[2]->name.c_str());
             return std::string();
         }},
        {"renameBodies by a map of its own names",
         [](BaMDModel& m, const BaMDModel& src) {
             // Swaps the two body names, "hip" and "leg", with keys and values taken from src.
             std::map<BtStr, BtStr> names{{src.bodies.data[0]->name, src.bodies.data[1]->name},
                                          {src.bodies.data[1]->name, src.bodies.data[0]->name}};
             m.renameBodies(names);
             return std::string();
         }},
        {"mergeGeometry",
         [](BaMDModel& m, const BaMDModel& src) {
             // In the own run this merges the model's geometry into itself.
             m.mergeGeometry(src);
             return std::string();
         }},
        {"BaIncludeSubModel",
         [](BaMDModel& m, const BaMDModel& src) {
             // The offset 10 and suffix "_b" are the ones the fixture's include carries.
             BaIncludeSubModel(m, src, 10, "_b");
             return std::string();
         }},
        {"BaIncludeSubModel with its own include suffix",
         [](BaMDModel& m, const BaMDModel& src) {
             // Here the suffix is read from the include held by src. In the own run that include
             // is inside the model being extended.
             BaIncludeSubModel(m, src, 10, src.includes.data[0]->bodyNameSuffix.c_str());
             return std::string();
         }},
        {"BaCheckDuplicateBodyIds",
         [](BaMDModel& m, const BaMDModel& src) {
             // In the own run every body is compared with itself, so both runs must report the
             // same duplicates.
             BaCheckDuplicateBodyIds(m, src);
             return std::string();
         }},
        {"BaCheckDuplicateBodyNames",
         [](BaMDModel& m, const BaMDModel& src) {
             BaCheckDuplicateBodyNames(m, src);
             return std::string();
         }},
        {"setSliders",
         [](BaMDModel& m, const BaMDModel& src) {
             // setSliders is given the group's own list. The result is the index of "smile", first
             // in the fixture's order.
             m.sliderGroups.data[0]->setSliders(src.sliderGroups.data[0]->sliders);
             return std::to_string(m.sliderGroups.data[0]->indexOf(BtStr("smile")));
         }},
        {"slider group assignment",
         [](BaMDModel& m, const BaMDModel& src) {
             *m.sliderGroups.data[0] = *src.sliderGroups.data[0];
             // In the own run this is self-assignment of the slider group. The index of "blink"
             // shows whether the list survived.
             return std::to_string(m.sliderGroups.data[0]->indexOf(BtStr("blink")));
         }},
        {"indexOf",
         [](BaMDModel& m, const BaMDModel& src) {
             // sliders.data[1] is "blink", looked up in the list that holds it.
             return std::to_string(m.sliderGroups.data[0]->indexOf(src.sliderGroups.data[0]->sliders.data[1]));
         }},
        {"addEffects",
         [](BaMDModel& m, const BaMDModel& src) {
             // In the own run the effects container is added to itself; the two rows after it
             // assign it to itself.
             m.vertexSets.data[0]->addEffects(src.vertexSets.data[0]->effects);
             return std::string();
         }},
        {"effects assign",
         [](BaMDModel& m, const BaMDModel& src) {
             m.vertexSets.data[0]->effects.assign(src.vertexSets.data[0]->effects);
             return std::string();
         }},
        {"effects assignment",
         [](BaMDModel& m, const BaMDModel& src) {
             m.vertexSets.data[0]->effects = src.vertexSets.data[0]->effects;
             return std::string();
         }},
        {"addFlex",
         [](BaMDModel& m, const BaMDModel& src) {
             // The first flex effect of hip_vertices (body "leg"), added back into the same
             // effects.
             const BaMDFlexVEffects* flex =
                 static_cast<const BaMDFlexVEffects*>(src.vertexSets.data[0]->effects.flexEffects.firstNode()->data);
             m.vertexSets.data[0]->effects.addFlex(*flex);
             return std::string();
         }},
        {"addBlend",
         [](BaMDModel& m, const BaMDModel& src) {
             const BaMDBlendVEffects* blend =
                 static_cast<const BaMDBlendVEffects*>(src.vertexSets.data[0]->effects.blendEffects.firstNode()->data);
             m.vertexSets.data[0]->effects.addBlend(*blend);
             return std::string();
         }},
        {"vertex set assignment",
         [](BaMDModel& m, const BaMDModel& src) {
             *m.vertexSets.data[0] = *src.vertexSets.data[0];
             return std::string();
         }},
        {"addMaterialGroup",
         [](BaMDModel& m, const BaMDModel& src) {
             // The leg geometry's first group ("cloth") is appended to that same geometry, whose
             // group list may grow under the reference.
             m.geometries.data[1]->addMaterialGroup(*src.geometries.data[1]->materialGroup(0));
             return std::string();
         }},
        {"findMaterialGroup",
         [](BaMDModel& m, const BaMDModel& src) {
             // Group 1 of the leg geometry has material "skin", so both runs should answer
             // "second".
             const BaMDMaterialGroup* g =
                 m.geometries.data[1]->findMaterialGroup(src.geometries.data[1]->materialGroup(1)->material);
             return std::string(g == m.geometries.data[1]->materialGroup(1) ? "second" : "other");
         }},
        {"geometry renameMaterial by its group's own name",
         [](BaMDModel& m, const BaMDModel& src) {
             // Renames the "cloth" group to "x", passing the name as c_str() of the very field
             // being replaced.
             m.geometries.data[1]->renameMaterial(src.geometries.data[1]->materialGroup(0)->material.c_str(), "x");
             return std::string();
         }},
        {"geometry assignment",
         [](BaMDModel& m, const BaMDModel& src) {
             *m.geometries.data[1] = *src.geometries.data[1];
             return std::string();
         }},
        {"material group assignment",
         [](BaMDModel& m, const BaMDModel& src) {
             *m.geometries.data[1]->materialGroup(0) = *src.geometries.data[1]->materialGroup(0);
             return std::string();
         }},
        {"index list append (pointer)",
         [](BaMDModel& m, const BaMDModel& src) {
             const BaMDIndexList<int>& strips = src.geometries.data[1]->materialGroup(0)->triangleStrips;
             // Forty appends of three values from inside the strip's own array. The list grows
             // while the source pointer still points into it.
             for (int i = 0; i < 40; ++i)
                 m.geometries.data[1]->materialGroup(0)->triangleStrips.append(strips.values.data + 1, 3);
             return std::string();
         }},
        {"index list append (view)",
         [](BaMDModel& m, const BaMDModel& src) {
             // element(0) is a view of the first textured polygon, appended forty times into the
             // list it views.
             const BaMDIndexList<BaMDTVertexIndex>& list = src.geometries.data[1]->materialGroup(0)->texturedPolygons;
             for (int i = 0; i < 40; ++i)
                 m.geometries.data[1]->materialGroup(0)->texturedPolygons.append(list.element(0));
             return std::string();
         }},
        {"index list append (array)",
         [](BaMDModel& m, const BaMDModel& src) {
             const BaMDIndexList<int>& strips = src.geometries.data[1]->materialGroup(0)->triangleStrips;
             // Appends the whole value array to itself; the next row does the same through an
             // identity mapping.
             m.geometries.data[1]->materialGroup(0)->triangleStrips.append(strips.values);
             return std::string();
         }},
        {"index list appendAllMapped",
         [](BaMDModel& m, const BaMDModel& src) {
             const BaMDIndexList<int>& strips = src.geometries.data[1]->materialGroup(0)->triangleStrips;
             m.geometries.data[1]->materialGroup(0)->triangleStrips.appendAllMapped(strips, [](int v) { return v; });
             return std::string();
         }},
        {"index list assignment",
         [](BaMDModel& m, const BaMDModel& src) {
             m.geometries.data[1]->materialGroup(0)->triangleStrips =
                 src.geometries.data[1]->materialGroup(0)->triangleStrips;
             return std::string();
         }},
        {"removeMaterialsNotIn its own names",
         [](BaMDModel& m, const BaMDModel& src) {
             // The names used by geometries leave out "unused". In the own run the list is
             // gathered from the model that loses materials.
             BtList<BtStr> names;
             src.collectUsedMaterialNames(names);
             m.removeMaterialsNotIn(names);
             return std::string();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BtGlobalMessages.clear();
        BaMDModel own = Fixture();
        // The own run passes one model as both arguments. The separate run passes a target and an
        // unrelated equal copy. Results, messages and the final written text must all match.
        const std::string ownResult = row.run(own, own);
        const std::vector<std::string> ownMessages = TakeMessages();
        BaMDModel separate = Fixture();
        const BaMDModel copy = Fixture();
        const std::string separateResult = row.run(separate, copy);
        const std::vector<std::string> separateMessages = TakeMessages();
        EXPECT_EQ(ownResult, separateResult);
        EXPECT_EQ(ownMessages, separateMessages);
        EXPECT_EQ(WriteText(own), WriteText(separate));
    }
}

// Reads and loads into a description handed a folder, key or path that a body of the
// description holds (its name set to that text): the read empties the description first.
// Each row gives the texture name the read resolved, or the messages of a failed load.
TEST(DescriptionOwnMemory, ReadsGivenTextTheDescriptionHolds) {
    ScratchDir dir;
    const std::string texturedText =
        std::string(kHeader) + "MATERIAL {\n  NAME: skin\n  TEXTURE {\n    NAME: tex.rgb\n  }\n}\n";
    const std::string textured = dir.file("textured.mdl");
    WriteFile(textured, texturedText);
    const std::string unreadable = dir.file("unreadable.mdl");
    // The file whose load is expected to fail, for the last row.
    WriteFile(unreadable, std::string(kHeader) + "BODY {\n  NAME: a\n  COLOUR: 1\n}\n");
    // The name of the first texture of the first material, or "none" when there is no such
    // texture.
    auto textureName = [](const BaMDModel& m) {
        if (m.materials.count == 0 || m.materials.data[0]->textures.count == 0) return std::string("none");
        return std::string(m.materials.data[0]->textures.data[0].name.c_str());
    };
    struct TextRow {
        const char* name;
        std::string text;  // what the body's name holds
        std::function<std::string(BaMDModel& m, const BtStr& arg)> run;
    };
    const std::vector<TextRow> rows = {
        {"readWithHeader(folder, key)", dir.path(),
         [&](BaMDModel& m, const BtStr& arg) {
             std::istringstream in(texturedText);
             // The same body name serves as both folder and key.
             m.readWithHeader(in, arg, false, arg);
             return textureName(m);
         }},
        {"read(folder)", dir.path(),
         [&](BaMDModel& m, const BtStr& arg) {
             // read takes the text without the header, so kHeader's length is cut off the front.
             std::istringstream in(texturedText.substr(std::string(kHeader).size()));
             m.read(in, arg, true);
             return textureName(m);
         }},
        {"load(path)", textured,
         [&](BaMDModel& m, const BtStr& arg) {
             m.load(arg.c_str(), false);
             return textureName(m);
         }},
        {"load(path) of a file that does not read", unreadable,
         [&](BaMDModel& m, const BtStr& arg) { return std::string(m.load(arg.c_str(), true) ? "read" : "failed"); }},
    };
    for (const TextRow& row : rows) {
        SCOPED_TRACE(row.name);
        BtGlobalMessages.clear();
        BaMDModel own = Fixture();
        // The body's name is set to the row's text and then passed as the argument itself. Because
        // the read empties the description first, the argument lives in what gets emptied.
        own.bodies.data[0]->name = row.text.c_str();
        const std::string ownResult = row.run(own, own.bodies.data[0]->name);
        const std::vector<std::string> ownMessages = TakeMessages();
        BaMDModel separate = Fixture();
        separate.bodies.data[0]->name = row.text.c_str();
        // A BtStr made from the row's text, owned by no model, for the separate run.
        const BtStr copy(row.text.c_str());
        const std::string separateResult = row.run(separate, copy);
        EXPECT_EQ(ownResult, separateResult);
        // The failed load's messages are part of the comparison, so a path read after being
        // emptied would show up here.
        EXPECT_EQ(ownMessages, TakeMessages());
        EXPECT_EQ(WriteText(own), WriteText(separate));
    }
}

}  // namespace
}  // namespace description_own_memory_test
