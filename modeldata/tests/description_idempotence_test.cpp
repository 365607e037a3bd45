// Operations that bring a model into a canonical form, applied to their own result, change
// nothing and say nothing new; reads into a record or description that already holds data
// give what they give into a fresh one.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/flex_coincident.h"
#include "modeldata/flexible_polygon.h"
#include "modeldata/lighting_model.h"
#include "modeldata/md_geometry.h"
#include "modeldata/md_model.h"
#include "modeldata/md_records.h"
#include "modeldata/md_vertices.h"
#include "modeldata/model_data.h"
#include "modeldata/tests/md_io_test_util.h"
#include "modeldata/tests/model_data_edit_test_util.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/list.h"
#include "toolkit/message_list.h"

namespace description_idempotence_test {
namespace {

using namespace mdio;
using mdio::TakeMessages;

// One body, a used and an unused material, a slider group, a vertex set and a geometry whose strip
// repeats an index. The "description" read row reads this text twice into the same model.
const std::string kDescription = std::string(kHeader) +
                                 "BODY {\n  NAME: hip\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 1 0\n"
                                 "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
                                 "MATERIAL {\n  NAME: skin\n  DIFFUSE: 1 0.5 0\n}\n"
                                 "MATERIAL {\n  NAME: unused\n}\n"
                                 "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n    blink\n  }\n}\n"
                                 "VERTICES {\n  NAME: hip_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n"
                                 "    1 1 0\n  }\n}\n"
                                 "GEOMETRY {\n  BODY: hip\n  VERTICES: hip_vertices\n  MATERIAL_GROUP {\n"
                                 "    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n    }\n    TRIANGLE_STRIPS {\n"
                                 "      1 2 2 3 4\n    }\n  }\n}\n";

// Model data with a seam between two bodies, a polygon weighted towards another body,
// a strip and a bone: what the model utilities work on.
void Rig(BaModelData& md) {
    // The first two polygons share the edge (0,0,0)-(1,0,0) but are added under different first
    // arguments, which gives the seam. The third polygon is the weighted one.
    md.addRootBody();
    mdedit::AddMaterial(md, 1, "skin");
    mdedit::AddBody(md, 1, 0, "hips");
    mdedit::AddBody(md, 2, 1, "thigh");
    mdedit::AddBody(md, 3, 2, "shin");
    mdedit::AddPolygon(md, 1, 1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    mdedit::AddPolygon(md, 2, 1, {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}});
    BaPolygon* p = mdedit::AddPolygon(md, 2, 1, {{2, 0, 0}, {3, 0, 0}, {2, 1, 0}});
    // Each of the third polygon's three vertices gets weight 0.75 towards 3, so
    // assignPolygonsToDominantBodies has a polygon whose weights point away from where it was
    // added.
    for (int i = 0; i < 3; ++i) mdedit::AddFlex2(p->vertices.data[i], 3, 0.75f);
    mdedit::AddBone(md, 3, 1);
}

// Everything the model data holds, as the description text it converts to.
std::string Digest(const BaModelData& md) {
    // Passing false here, while the welded row passes true, means the digest shows the model as it
    // stands without a weld of its own.
    BaMDModel d;
    d.setFromModelData(md, false);
    return WriteText(d);
}

struct Row {
    const char* name;
    std::function<void(BaModelData&)> op;
};

// Each row runs its operation on a fresh rig and then once more on the result. The repeat must say
// nothing and leave the digest unchanged.
TEST(DescriptionIdempotence, ModelOperationsAppliedToTheirOwnResult) {
    const std::vector<Row> rows = {
        {"generateBones", [](BaModelData& md) { md.generateBones(1, true, false); }},
        {"generateBones, zero-length leaves", [](BaModelData& md) { md.generateBones(1, true, true); }},
        {"BaFlexCoincidentVertices",
         [](BaModelData& md) {
             // A fresh empty list on each call; only the model is compared afterwards, not what
             // the list collects.
             BtDoubleLinkedList all;
             BaFlexCoincidentVertices(md, *md.bodies.data[0], all, 0.001f);
         }},
        {"assignPolygonsToDominantBodies", [](BaModelData& md) { md.assignPolygonsToDominantBodies(); }},
        {"through the description, welded",
         [](BaModelData& md) {
             // A round trip through the description with welding, after which md is replaced by
             // what comes back.
             BaMDModel d;
             d.setFromModelData(md, true);
             BaModelData back;
             d.toModelData(back);
             md = back;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BtGlobalMessages.clear();
        BaModelData md;
        Rig(md);
        row.op(md);
        const std::string once = Digest(md);
        // Messages of the first run are dropped: only the repeat has to be silent.
        TakeMessages();
        row.op(md);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
        EXPECT_EQ(Digest(md), once);
    }
}

// A reader given a record that holds data of another read: the result must be the fresh
// read's (each row reads `text` into a fresh record and into one that read `first`).
struct ReadRow {
    const char* name;
    std::string first;
    std::string text;
    std::function<std::string(const std::string& first, const std::string& text)> run;
};

// Reads `first` into the record when it is non-empty, then reads `text` into the same record. It
// returns the written record followed by each message of the second read on its own line. Running
// it again with an empty `first` gives the fresh-read result to compare against.
template <class R, class Read, class Write>
std::string ReadTwice(const std::string& first, const std::string& text, Read read, Write write) {
    R record;
    if (!first.empty()) {
        std::istringstream in(first);
        read(record, in);
    }
    // Clearing here keeps any message of the first read out of the result.
    BtGlobalMessages.clear();
    std::istringstream in(text);
    read(record, in);
    std::ostringstream out;
    write(record, out);
    std::string messages;
    for (const std::string& m : TakeMessages()) messages += m + "\n";
    return out.str() + messages;
}

// Each `first` holds fields that its `text` lacks, such as texture coordinates, bones, a line
// width, effects, an ID, a texture, an offset or a suffix. Anything carried over from the first
// read then shows up in the written output.
TEST(DescriptionIdempotence, ReadsIntoARecordThatHoldsData) {
    const std::vector<ReadRow> rows = {
        {"description", kDescription, kDescription,
         [](const std::string& first, const std::string& text) {
             return ReadTwice<BaMDModel>(
                 first, text, [](BaMDModel& m, std::istream& in) { m.readWithHeader(in, BtStr("."), false); },
                 [](const BaMDModel& m, std::ostream& out) { m.write(out); });
         }},
        {"material group", "MATERIAL: a\nPOLYGONS {\n1 2 3\n}\nBONES {\n0 0 0 1 1 1\n}\nLINE_WIDTH: 3\n",
         "MATERIAL: b\nTRIANGLE_STRIPS {\n1 2 3\n}\n",
         [](const std::string& first, const std::string& text) {
             return ReadTwice<BaMDMaterialGroup>(
                 first, text, [](BaMDMaterialGroup& g, std::istream& in) { g.read(in, nullptr); },
                 [](const BaMDMaterialGroup& g, std::ostream& out) {
                     // The line width is printed by hand after write, so a LINE_WIDTH of 3 left
                     // over from the first read shows up in the comparison.
                     g.write(out, true);
                     out << "width " << g.lineWidth << "\n";
                 });
         }},
        {"geometry", "BODY: a\nVERTICES: v\nTEXTURE_COORDINATES {\n0 0\n}\nMATERIAL_GROUP {\nMATERIAL: a\n}\n",
         "BODY: b\n",
         [](const std::string& first, const std::string& text) {
             return ReadTwice<BaMDGeometry>(
                 first, text, [](BaMDGeometry& g, std::istream& in) { g.read(in, nullptr); },
                 [](const BaMDGeometry& g, std::ostream& out) { g.write(out, true); });
         }},
        {"vertices", "NAME: v\nCOORDINATES {\n0 0 0\n}\nEFFECTS {\nFLEX {\nBODY: a\nWEIGHTS {\n1 1\n}\n}\n}\n",
         "NAME: w\n",
         [](const std::string& first, const std::string& text) {
             return ReadTwice<BaMDVertices>(
                 first, text, [](BaMDVertices& v, std::istream& in) { v.read(in); },
                 [](const BaMDVertices& v, std::ostream& out) { v.write(out); });
         }},
        {"slider group", "NAME: g\nSLIDERS {\nb\na\n}\n", "NAME: h\n",
         [](const std::string& first, const std::string& text) {
             return ReadTwice<BaMDSliderGroup>(
                 first, text, [](BaMDSliderGroup& g, std::istream& in) { g.read(in); },
                 [](const BaMDSliderGroup& g, std::ostream& out) { g.write(out); });
         }},
        {"body",
         "NAME: a\nID: 3\nCOORDINATE_SYSTEM {\nTRANSLATION: 1 2 3\nROTATION: 0 0 1 X Y Z\n}\nPARENT_NAME: GLOBAL\n",
         "NAME: b\nCOORDINATE_SYSTEM {\nTRANSLATION: 0 0 0\nROTATION: 0 0 0 Z Y X\n}\nPARENT_NAME: GLOBAL\n",
         [](const std::string& first, const std::string& text) {
             return ReadTwice<BaMDBody>(
                 first, text, [](BaMDBody& b, std::istream& in) { b.read(in); },
                 [](const BaMDBody& b, std::ostream& out) { b.write(out); });
         }},
        {"material", "NAME: a\nDIFFUSE: 1 1 1\nTEXTURE {\nNAME: /t.rgb\n}\n", "NAME: b\n",
         [](const std::string& first, const std::string& text) {
             return ReadTwice<BaMDMaterial>(
                 first, text, [](BaMDMaterial& m, std::istream& in) { m.read(in, BtStr()); },
                 [](const BaMDMaterial& m, std::ostream& out) { m.write(out); });
         }},
        {"include", "FILE_NAME: a.mdl\nBODY_ID_OFFSET: 3\nBODY_NAME_SUFFIX: _a\n", "FILE_NAME: b.mdl\n",
         [](const std::string& first, const std::string& text) {
             return ReadTwice<BaMDInclude>(
                 first, text, [](BaMDInclude& i, std::istream& in) { i.read(in); },
                 [](const BaMDInclude& i, std::ostream& out) { i.write(out); });
         }},
        {"lighting model", "1 1 2 0.2 0.2 0.2 0\n", "2 0 201 1 0\n",
         [](const std::string& first, const std::string& text) {
             return ReadTwice<BaLightingModel>(
                 first, text, [](BaLightingModel& l, std::istream& in) { l.read(in); },
                 [](const BaLightingModel& l, std::ostream& out) { l.write(out); });
         }},
        {"flexible polygon", "3 2 2 0\n-1 1 2 3 -1\n1 4 5 6 2 0.5 -1\n", "3 2 1 0\n0 7 8 9 -1\n",
         [](const std::string& first, const std::string& text) {
             return ReadTwice<BaFlexiblePolygon>(
                 first, text, [](BaFlexiblePolygon& p, std::istream& in) { p.read(in); },
                 [](const BaFlexiblePolygon& p, std::ostream& out) { p.write(out); });
         }},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The right side reads the same text into a fresh record, because an empty `first` skips
        // the first read.
        EXPECT_EQ(row.run(row.first, row.text), row.run(std::string(), row.text));
    }
}

}  // namespace
}  // namespace description_idempotence_test
