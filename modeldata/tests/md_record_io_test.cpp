// One record of a model description read or written on its own: the section readers over
// a block's inner text, the index list readers, the vertex reference check, and the block
// writers against the text the whole description writes.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/message_list.h"

using mdio::TakeMessages;
using mdio::TakeMessagesWithKinds;
using Messages = std::vector<std::string>;

namespace {

// Path of the full description loaded by the block writer test; the macro must expand to a string
// literal so the two adjacent literals join into one path.
const std::string kFixture = VARNEL_TEST_DATA_DIR "/md_full.mdl";

// A summary of what a reader filled, to compare as one text.
std::string Points(const BtDArray<BtPoint>& points) {
    // Each point is written as x,y,z with one space between points and none at the start. For
    // example, the points (0,0,0) and (1,0,0) give "0,0,0 1,0,0", and an empty array gives "".
    std::ostringstream s;
    for (int i = 0; i < points.count; ++i)
        s << (i ? " " : "") << points.data[i].x << "," << points.data[i].y << "," << points.data[i].z;
    return s.str();
}

// The body name comes first, then each weight as weight@vertex. For example, weights 0.5 on vertex
// 2 and 0.25 on vertex 3 give "arm 0.5@2 0.25@3".
std::string Flex(const BaMDFlexVEffects& flex) {
    std::ostringstream s;
    s << flex.body.c_str();
    for (int i = 0; i < flex.weights.count; ++i)
        s << " " << flex.weights.data[i].weight << "@" << flex.weights.data[i].vertex;
    return s.str();
}

// The slider group and slider name come first, then each vector's offset and vertex as
// x,y,z@vertex, so one vector (0,0.1,0) on vertex 5 gives "face smile 0,0.1,0@5".
std::string Blend(const BaMDBlendVEffects& blend) {
    std::ostringstream s;
    s << blend.sliderGroup.c_str() << " " << blend.sliderName.c_str();
    for (int i = 0; i < blend.vectors.count; ++i) {
        const BaMDBlendVEffects::Vector& v = blend.vectors.data[i];
        s << " " << v.offset.x << "," << v.offset.y << "," << v.offset.z << "@" << v.vertex;
    }
    return s.str();
}

// Elements are joined by "|" and indices inside an element by single spaces. The if constexpr
// picks plain numbers only for int lists; any other element type is written as vertex/texCoord. An
// empty list gives "", which is why an empty group's summary shows two spaces after "polygons".
template <class T>
std::string Elements(const BaMDIndexList<T>& list) {
    std::ostringstream s;
    for (int k = 0; k < list.numElements(); ++k) {
        BaMDIndexView<T> e = list.element(k);
        s << (k ? "|" : "");
        for (int i = 0; i < e.count; ++i) {
            if constexpr (std::is_same_v<T, int>)
                s << (i ? " " : "") << e[i];
            else
                s << (i ? " " : "") << e[i].vertex << "/" << e[i].texCoord;
        }
    }
    return s.str();
}

// A null material is shown as "(null)". The expected texts show width 1 both after reading
// "LINE_WIDTH: 0" and when no LINE_WIDTH is given.
std::string Group(const BaMDMaterialGroup& g) {
    return std::string(g.material.isNull() ? "(null)" : g.material.c_str()) + " bones " +
           std::to_string(g.bones.count) + " polygons " + Elements(g.polygons) + " textured " +
           Elements(g.texturedPolygons) + " lines " + Elements(g.lines) + " width " + std::to_string(g.lineWidth);
}

// One reader case. An empty fields text means the read is expected to fail; in that case the
// summary of the failed record is not compared.
struct ReadCase {
    const char* what;
    std::string text;
    // Reads the text into a fresh record and returns the summary of its fields.
    std::function<std::string(std::istream&, bool&)> read;
    std::string fields;  // checked when the read succeeds
    Messages messages;   // the list after the read, warnings marked
};

// Adapts any record with a read(istream&) member to the common case signature. A fresh default
// record is used for each call, and the summary is taken whether or not the read succeeded.
template <class Record>
std::function<std::string(std::istream&, bool&)> Reader(std::function<std::string(const Record&)> summary) {
    return [summary](std::istream& in, bool& ok) {
        Record record;
        ok = record.read(in);
        return summary(record);
    };
}

// Both the material and the array are function-local statics, so the pointer to "skin" stays valid
// across every case that uses it. The array is built once, on the first call.
const BtDArray<BaMDMaterial*>& SkinOnly() {
    static BtDArray<BaMDMaterial*> materials = [] {
        static BaMDMaterial skin;
        skin.name = "skin";
        BtDArray<BaMDMaterial*> a;
        a.append(&skin);
        return a;
    }();
    return materials;
}

// With a null materials pointer the group's MATERIAL is not looked up. The "material group
// unchecked" case relies on this: "cloth" then reads without error.
std::function<std::string(std::istream&, bool&)> GroupReader(const BtDArray<BaMDMaterial*>* materials) {
    return [materials](std::istream& in, bool& ok) {
        BaMDMaterialGroup group;
        ok = group.read(in, materials);
        return Group(group);
    };
}

// The summary is the body, the VERTICES name, the texture coordinate count, and each material
// group in brackets, in the geometry's own order.
std::function<std::string(std::istream&, bool&)> GeometryReader(const BtDArray<BaMDMaterial*>* materials) {
    return [materials](std::istream& in, bool& ok) {
        BaMDGeometry geometry;
        ok = geometry.read(in, materials);
        std::string s = std::string(geometry.body.c_str()) + " " + geometry.vertices.c_str() + " tc " +
                        std::to_string(geometry.textureCoordinates.count);
        for (int i = 0; i < geometry.numMaterialGroups(); ++i) s += " [" + Group(*geometry.materialGroup(i)) + "]";
        return s;
    };
}

// Each case gives the reader only the inner text of its block, without the enclosing name and
// braces.
TEST(MdRecordIo, EachSectionReaderReadsOneBlockOnItsOwn) {
    // An unset ID is shown as -1. The three rotation order entries are printed with no separator,
    // so "X Y Z" is expected to appear as "123".
    auto body = Reader<BaMDBody>([](const BaMDBody& b) {
        std::ostringstream s;
        s << b.name.c_str() << " id " << (b.id.isSet() ? b.id.get() : -1) << " at " << b.coordSystem.translation[0]
          << "," << b.coordSystem.translation[1] << "," << b.coordSystem.translation[2] << " order "
          << b.coordSystem.rotationOrder.data[0] << b.coordSystem.rotationOrder.data[1]
          << b.coordSystem.rotationOrder.data[2] << " under " << b.parentName.c_str();
        return s.str();
    });
    auto sliders = Reader<BaMDSliderGroup>([](const BaMDSliderGroup& g) {
        std::string s = g.name.isNull() ? "(null)" : g.name.c_str();
        for (int i = 0; i < g.sliders.count; ++i) s += " " + std::string(g.sliders.data[i].c_str());
        return s;
    });
    auto flex = Reader<BaMDFlexVEffects>(Flex);
    auto blend = Reader<BaMDBlendVEffects>(Blend);
    auto effects = Reader<BaMDVertexEffects>([](const BaMDVertexEffects& e) {
        std::string s;
        for (BtDLListNode* n = e.flexEffects.head; n; n = n->next)
            s += "flex " + Flex(*static_cast<BaMDFlexVEffects*>(n->data)) + "; ";
        for (BtDLListNode* n = e.blendEffects.head; n; n = n->next)
            s += "blend " + Blend(*static_cast<BaMDBlendVEffects*>(n->data)) + "; ";
        return s;
    });
    auto vertices = Reader<BaMDVertices>([](const BaMDVertices& v) {
        return std::string(v.name.isNull() ? "(null)" : v.name.c_str()) + " " + Points(v.coordinates) + " effects " +
               std::to_string(v.effects.flexEffects.count + v.effects.blendEffects.count);
    });

    // One coordinate system block, reused by both body cases so they differ only in ID,
    // indentation and parent.
    const std::string frame = "COORDINATE_SYSTEM {\n  TRANSLATION: 1 2 3\n  ROTATION: 0 0 0 X Y Z\n}\n";
    const std::string flexText = "BODY: arm\nWEIGHTS {\n  0.5 2\n  0.25 3\n}\n";
    const std::string blendText = "SLIDER_GROUP: face\nSLIDER_NAME: smile\nVECTORS {\n  0 0.1 0 5\n}\n";
    // The polygon "1 2 3 1" repeats its first vertex. The checked group cases therefore expect "1
    // 2 3" and one duplicate warning, which does not make the read fail.
    const std::string group =
        "MATERIAL: skin\nBONES {\n  0 0 0 0 1 0\n}\nPOLYGONS {\n  1 2 3 1\n}\n"
        "TEXTURED_POLYGONS {\n  1/1 2/2 3/3\n}\nLINES {\n  1 2\n}\nLINE_WIDTH: 0\n";
    // Case notes. The slider text lists smile, blink, smile, and the expected summary holds each
    // name once, with blink first. A bad ID yields the integer error and then the body-level
    // error, so the lower-level message comes first. In the last case, texture index 2 is read
    // against a single texture coordinate, so the read fails.
    const std::vector<ReadCase> cases = {
        {"body",
         "NAME: a\nID: 4\n" + frame + "PARENT_NAME: GLOBAL\n",
         body,
         "a id 4 at 1,2,3 order 123 under GLOBAL",
         {}},
        {"indented body",
         "  NAME: a\n  " + frame + "  PARENT_NAME: b\n",
         body,
         "a id -1 at 1,2,3 order 123 under b",
         {}},
        {"body without frame", "NAME: a\n", body, "", {"No COORDINATE_SYSTEM specified in BODY section."}},
        {"body with a bad id",
         "NAME: a\nID: x\n",
         body,
         "",
         {"Invalid integer value.", "Unable to read ID for body \"a\"."}},
        {"slider group", "NAME: face\nSLIDERS {\n  smile\n  blink\n  smile\n}\n", sliders, "face blink smile", {}},
        {"slider group with a blank name",
         "NAME: a b\n",
         sliders,
         "",
         {"Slider group names cannot contain spaces.", "Invalid value for NAME in SLIDER_GROUP section."}},
        {"flex", flexText, flex, "arm 0.5@2 0.25@3", {}},
        {"flex without index", "WEIGHTS {\n  0.5\n}\n", flex, "", {"Unable to read vertex index in WEIGHTS section."}},
        {"blend", blendText, blend, "face smile 0,0.1,0@5", {}},
        {"blend without slider", "SLIDER_GROUP: face\n", blend, "", {"No SLIDER_NAME specified in BLEND section."}},
        {"effects",
         "FLEX {\n" + flexText + "}\nBLEND {\n" + blendText + "}\n",
         effects,
         "flex arm 0.5@2 0.25@3; blend face smile 0,0.1,0@5; ",
         {}},
        {"effects with a bad blend",
         "BLEND {\n  SLIDER_NAME: smile\n}\n",
         effects,
         "",
         {"No SLIDER_GROUP specified in BLEND section.", "Unable to read BLEND effect."}},
        {"vertices",
         "NAME: v\nCOORDINATES {\n  0 0 0\n  1 0 0\n}\nEFFECTS {\n  FLEX {\n" + flexText + "  }\n}\n",
         vertices,
         "v 0,0,0 1,0,0 effects 1",
         {}},
        {"vertices with a bad point",
         "COORDINATES {\n  0 0 x\n}\n",
         vertices,
         "",
         {"Error reading Z coordinate.", "Unable to read values for COORDINATES."}},
        {"material group checked",
         group,
         GroupReader(&SkinOnly()),
         "skin bones 1 polygons 1 2 3 textured 1/1 2/2 3/3 lines 1 2 width 1",
         {"WARNING: Duplicate vertex in polygon removed."}},
        {"material group of an unknown material",
         "MATERIAL: cloth\n",
         GroupReader(&SkinOnly()),
         "",
         {"Non-existant material 'cloth' specified in MATERIAL_GROUP section."}},
        {"material group unchecked",
         "MATERIAL: cloth\n",
         GroupReader(nullptr),
         "cloth bones 0 polygons  textured  lines  width 1",
         {}},
        {"geometry",
         "BODY: a\nVERTICES: v\nTEXTURE_COORDINATES {\n  0 0\n  1 0\n  1 1\n}\nMATERIAL_GROUP {\n" + group + "}\n",
         GeometryReader(&SkinOnly()),
         "a v tc 3 [skin bones 1 polygons 1 2 3 textured 1/1 2/2 3/3 lines 1 2 width 1]",
         {"WARNING: Duplicate vertex in polygon removed."}},
        {"geometry of an unknown material",
         "BODY: a\nMATERIAL_GROUP {\n  MATERIAL: cloth\n}\n",
         GeometryReader(&SkinOnly()),
         "",
         {"Non-existant material 'cloth' specified in MATERIAL_GROUP section.",
          "Unable to read MATERIAL_GROUP section \"cloth\"."}},
        {"geometry with a texture index beyond its coordinates",
         "BODY: a\nTEXTURE_COORDINATES {\n  0 0\n}\nMATERIAL_GROUP {\n  MATERIAL: m\n  TEXTURED_POLYGONS {\n"
         "    1/1 2/1 3/2\n  }\n}\n",
         GeometryReader(nullptr),
         "",
         {"Invalid texture coordinate index."}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared first so the message list compared below holds only what this case's read
        // produced.
        BtGlobalMessages.clear();
        std::istringstream in(c.text);
        bool ok = false;
        std::string fields = c.read(in, ok);
        // Read before the messages are taken, so the error flag reflects the list exactly as the
        // read left it.
        const bool hasError = BtHasGlobalError();
        EXPECT_EQ(TakeMessagesWithKinds(), c.messages);
        // Success must match the absence of errors. Warnings, such as the duplicate vertex note,
        // are allowed on a successful read.
        EXPECT_EQ(ok, !hasError);
        // A non-empty fields text means the read must succeed and fill the record as summarized.
        // An empty one means it must fail.
        if (!c.fields.empty()) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(fields, c.fields);
        } else {
            EXPECT_FALSE(ok);
        }
    }
}

// The closed and line flags are handed to the reader unchanged; line also selects "line" as the
// kind name passed with them.
struct IndexListCase {
    const char* text;
    bool closed, line;
    std::string elements;
    Messages messages;
};

// The elements are compared even when the read fails. This shows what was kept before the reader
// stopped at its first error.
template <class T>
void CheckIndexLists(const std::vector<IndexListCase>& cases,
                     bool (*read)(std::istream&, BaMDIndexList<T>&, bool, bool, const BtStr&), const char* kind) {
    for (const IndexListCase& c : cases) {
        SCOPED_TRACE(c.text);
        BtGlobalMessages.clear();
        std::istringstream in(c.text);
        BaMDIndexList<T> list;
        bool ok = read(in, list, c.closed, c.line, BtStr(c.line ? "line" : kind));
        EXPECT_EQ(ok, !BtHasGlobalError());
        EXPECT_EQ(TakeMessagesWithKinds(), c.messages);
        EXPECT_EQ(Elements(list), c.elements);
    }
}

TEST(MdRecordIo, IndexListReadersCleanEachLineAndStopAtTheFirstError) {
    // Traces for the first case. "1 2 3 1" loses its repeated closing vertex, and "4 4 5 6" loses
    // the repeat, giving "4 5 6". "7 8" is left with two vertices and is dropped as degenerate.
    // The blank line adds nothing. When the list is not closed, "1 2 1" is kept as written; as a
    // line, "7 8" is kept. A zero index stops the read after "1 2 3", so "5 6 7" is never read.
    CheckIndexLists<int>(
        {
            {"1 2 3 1\n4 4 5 6\n7 8\n\n",
             true,
             false,
             "1 2 3|4 5 6",
             {"WARNING: Duplicate vertex in polygon removed.", "WARNING: Duplicate vertex in polygon removed.",
              "WARNING: Degenerate polygon removed."}},
            {"1 2 1\n", false, false, "1 2 1", {}},
            {"7 8\n", true, true, "7 8", {}},
            {"1 2 3\n1 0 2\n5 6 7\n", true, false, "1 2 3", {"Indices must be greater than zero."}},
            {"1 x 3\n", true, false, "", {"Unable to read vertex index."}},
        },
        BaMDReadIndexList, "polygon");
    // "1/4" is removed because vertex 1 repeats, even though its texture index differs. "2" with
    // no slash fails on the delimiter, and "2/" fails on the missing texture index; both fail
    // before any element is kept.
    CheckIndexLists<BaMDTVertexIndex>(
        {
            {"1/1 2/2 3/3 1/4\n",
             true,
             false,
             "1/1 2/2 3/3",
             {"WARNING: Duplicate vertex in textured polygon removed."}},
            {"1/1 2\n", true, false, "", {"Unable to read delimiter."}},
            {"1/1 2/\n", true, false, "", {"Unable to read texture coordinate index."}},
        },
        BaMDReadTexturedIndexList, "textured polygon");
}

TEST(MdRecordIo, VertexReferencesAreCheckedAgainstTheNamedSet) {
    BtGlobalMessages.clear();
    // A null materials pointer lets MATERIAL m read without a lookup. The polygon then refers to
    // vertex 5.
    std::istringstream in("BODY: a\nVERTICES: v\nMATERIAL_GROUP {\n  MATERIAL: m\n  POLYGONS {\n    1 2 5\n  }\n}\n");
    BaMDGeometry geometry;
    ASSERT_TRUE(geometry.read(in, nullptr));

    // Creates a heap vertex set with the given point count; a null name leaves the name unset. The
    // test deletes every set it creates at the end.
    auto set = [](const char* name, int points) {
        BaMDVertices* v = new BaMDVertices;
        if (name) v->name = name;
        v->coordinates.setCount(points);
        return v;
    };
    BtDArray<BaMDVertices*> sets;
    sets.append(set("w", 9));
    sets.append(set("v", 4));
    // The first "v" holds only 4 points, so vertex 5 lies past its end and the check fails even
    // though this later "v" has 9 points.
    sets.append(set("v", 9));  // only the first of a name counts
    BtMessageList list;
    EXPECT_FALSE(geometry.checkVertexReferences(sets, list));
    ASSERT_TRUE(list.head());
    EXPECT_STREQ(list.head()->text().c_str(), "Invlalid vertex in GEOMETRY for body a.");

    // Indices start at 1, so with 5 points index 5 is the last valid one and the check passes,
    // leaving the list empty.
    delete sets.data[1];
    sets.data[1] = set("v", 5);
    BtMessageList clean;
    EXPECT_TRUE(geometry.checkVertexReferences(sets, clean));
    EXPECT_EQ(clean.head(), nullptr);

    BtDArray<BaMDVertices*> others;
    others.append(set("w", 9));
    BtMessageList missing;
    // With no set named "v" at all, the reported message changes from a bad vertex to a missing
    // set.
    EXPECT_FALSE(geometry.checkVertexReferences(others, missing));
    ASSERT_TRUE(missing.head());
    EXPECT_STREQ(missing.head()->text().c_str(),
                 "GEOMETRY for body \"a\" specifies a VERTICES set (v) that does not exist.");

    // A geometry without VERTICES matches a set without name.
    BaMDGeometry unnamed(geometry);
    // Resetting VERTICES to a null string makes the copy match the unnamed set appended next,
    // whose 5 points cover index 5.
    unnamed.vertices = BtStr();
    others.append(set(nullptr, 5));
    BtMessageList byNull;
    EXPECT_TRUE(unnamed.checkVertexReferences(others, byNull));
    // Frees every set created above, since the arrays hold only pointers.
    for (BtDArray<BaMDVertices*>* a : {&sets, &others})
        for (int i = 0; i < a->count; ++i) delete a->data[i];
}

TEST(MdRecordIo, NamesCompareInByteOrder) {
    struct Case {
        BtStr a, b;
        int sign;
    };
    // Only the sign of the result is checked. "B" sorts before "a" because uppercase ASCII letters
    // have smaller byte values. A null name sorts before any string and equals another null.
    const std::vector<Case> cases = {
        {"a", "b", -1}, {"b", "a", 1},      {"a", "a", 0},         {"B", "a", -1},
        {"ab", "a", 1}, {BtStr(), "a", -1}, {BtStr(), BtStr(), 0},
    };
    for (const Case& c : cases) {
        int r = BaMDCompareNames(c.a, c.b);
        // (r > 0) - (r < 0) maps any comparison result to -1, 0 or 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign)
            << (c.a.isNull() ? "(null)" : c.a.c_str()) << " " << (c.b.isNull() ? "(null)" : c.b.c_str());
    }
}

// Every record written on its own gives the text it has in the whole description.
TEST(MdRecordIo, EachBlockWriterWritesWhatTheDescriptionWrites) {
    BaMDModel model;
    BtGlobalMessages.clear();
    ASSERT_TRUE(model.load(kFixture.c_str(), false)) << TakeMessages().front();
    // The text of the whole model; each block written alone must appear somewhere inside it.
    const std::string whole = mdio::WriteText(model);

    // Each entry pairs a label with a writer. The lambdas capture pointers into model, which stays
    // alive until the loop below has run them all.
    std::vector<std::pair<std::string, std::function<bool(std::ostream&)>>> blocks;
    for (int i = 0; i < model.bodies.count; ++i) {
        const BaMDBody* b = model.bodies.data[i];
        blocks.push_back({"body", [b](std::ostream& o) { return b->write(o); }});
        blocks.push_back({"frame", [b](std::ostream& o) { return b->coordSystem.write(o); }});
    }
    for (int i = 0; i < model.materials.count; ++i) {
        const BaMDMaterial* m = model.materials.data[i];
        blocks.push_back({"material", [m](std::ostream& o) { return m->write(o); }});
        for (int t = 0; t < m->textures.count; ++t) {
            const BaMDTexture* tx = &m->textures.data[t];
            blocks.push_back({"texture", [tx](std::ostream& o) {
                                  // The lambda returns true itself, so for textures only the
                                  // written text is checked.
                                  tx->write(o);
                                  return true;
                              }});
        }
    }
    for (int i = 0; i < model.sliderGroups.count; ++i) {
        const BaMDSliderGroup* g = model.sliderGroups.data[i];
        blocks.push_back({"slider group", [g](std::ostream& o) {
                              // As with textures, the lambda returns true, so only the slider
                              // group's text is checked.
                              g->write(o);
                              return true;
                          }});
    }
    // Counted in the loop increments. The checks below make sure the fixture really contains flex
    // and blend effects for their writers to be exercised.
    int flexes = 0, blends = 0;
    for (int i = 0; i < model.vertexSets.count; ++i) {
        const BaMDVertices* v = model.vertexSets.data[i];
        blocks.push_back({"vertices", [v](std::ostream& o) { return v->write(o); }});
        // Only non-empty effects are added, because every block must write some text, as checked
        // below.
        if (!v->effects.isEmpty()) blocks.push_back({"effects", [v](std::ostream& o) { return v->effects.write(o); }});
        for (BtDLListNode* n = v->effects.flexEffects.head; n; n = n->next, ++flexes) {
            const BaMDFlexVEffects* f = static_cast<const BaMDFlexVEffects*>(n->data);
            blocks.push_back({"flex", [f](std::ostream& o) { return f->write(o); }});
        }
        for (BtDLListNode* n = v->effects.blendEffects.head; n; n = n->next, ++blends) {
            const BaMDBlendVEffects* b = static_cast<const BaMDBlendVEffects*>(n->data);
            blocks.push_back({"blend", [b](std::ostream& o) { return b->write(o); }});
        }
    }
    for (int i = 0; i < model.geometries.count; ++i) {
        const BaMDGeometry* g = model.geometries.data[i];
        blocks.push_back({"geometry", [g](std::ostream& o) { return g->write(o, true); }});
        for (int k = 0; k < g->numMaterialGroups(); ++k) {
            const BaMDMaterialGroup* mg = g->materialGroup(k);
            blocks.push_back({"material group", [mg](std::ostream& o) { return mg->write(o, true); }});
        }
    }
    EXPECT_GT(flexes, 0);
    EXPECT_GT(blends, 0);
    for (const auto& [what, write] : blocks) {
        SCOPED_TRACE(what);
        std::ostringstream out;
        EXPECT_TRUE(write(out));
        EXPECT_FALSE(out.str().empty());
        // The block's text must occur verbatim in the whole text. A block written alone therefore
        // needs the same indentation and line ends it has when nested.
        EXPECT_NE(whole.find(out.str()), std::string::npos) << out.str();
    }
    // No writer may leave any message behind, not even a warning.
    EXPECT_EQ(TakeMessages(), Messages{});
}

TEST(MdRecordIo, IncludeAndIndexRunWriters) {
    BaMDInclude include;
    include.fileName = "sub.mdl";
    include.bodyIdOffset = 10;
    include.bodyNameSuffix = "_b";
    std::ostringstream out;
    EXPECT_TRUE(include.write(out));
    // The INCLUDE block is indented two spaces and its fields four, matching its place in the
    // whole text.
    EXPECT_EQ(out.str(),
              "  INCLUDE {\n    FILE_NAME: sub.mdl\n    BODY_ID_OFFSET: 10\n    BODY_NAME_SUFFIX: _b\n  }\n");

    const int plain[] = {1, 22, 333};
    const BaMDTVertexIndex textured[] = {{1, 4}, {2, 5}};
    std::ostringstream a, b, none;
    BaMDWriteIndices(a, plain, 3);
    BaMDWriteTexturedIndices(b, textured, 2);
    BaMDWriteIndices(none, plain, 0);
    // The index writers separate values with single spaces and add no trailing space or line end.
    // A count of zero writes nothing.
    EXPECT_EQ(a.str(), "1 22 333");
    EXPECT_EQ(b.str(), "1/4 2/5");
    EXPECT_EQ(none.str(), "");
}

// A stream buffer that takes nothing, as a full disk does.
class RefusingBuffer : public std::streambuf {
protected:
    // overflow returning eof and xsputn returning 0 make every output through an ostream on this
    // buffer fail.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(MdRecordIo, ABlockWrittenOnItsOwnReportsAStreamThatTakesNothing) {
    BaMDBody body;
    body.name = "a";
    body.parentName = "GLOBAL";
    BaMDVertices vertices;
    vertices.name = "v";
    vertices.coordinates.append(BtPoint(1, 2, 3));
    struct Case {
        const char* what;
        std::function<bool(std::ostream&)> write;
        Messages messages;
    };
    const std::vector<Case> cases = {
        {"body", [&](std::ostream& o) { return body.write(o); }, {"Unable to write file."}},
        {"vertices", [&](std::ostream& o) { return vertices.write(o); }, {"Unable to write file."}},
        {"include", [&](std::ostream& o) { return BaMDInclude().write(o); }, {"Unable to write file."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BtGlobalMessages.clear();
        RefusingBuffer buffer;
        std::ostream out(&buffer);
        // Each writer must notice the refused output and return false, reporting the single
        // generic write message.
        EXPECT_FALSE(c.write(out));
        EXPECT_EQ(TakeMessages(), c.messages);
    }
}

// A record written on its own refuses, before writing anything, what its reader would not
// give back: the same names and numbers the description's writer refuses.
TEST(MdRecordIo, ABlockWrittenOnItsOwnRefusesWhatWouldNotReadBack) {
    auto body = [](const char* name, const char* parent) {
        BaMDBody b;
        b.name = name;
        b.parentName = parent;
        return b;
    };
    BaMDBody nanBody = body("a", "GLOBAL");
    // A NaN in the translation must stop the write, since the number would not read back as the
    // same value.
    nanBody.coordSystem.translation[1] = std::numeric_limits<float>::quiet_NaN();
    BaMDBody twiceX = body("a", "GLOBAL");
    // With this entry, the expected message shows that the rotation order no longer names each
    // axis once.
    twiceX.coordSystem.rotationOrder.data[1] = 1;
    BaMDMaterial spaced;
    spaced.name = "red skin";
    BaMDMaterial unnamed;
    BaMDMaterial infinite;
    infinite.name = "skin";
    // An infinite alpha is refused the same way as the NaN translation.
    infinite.alpha.set(std::numeric_limits<float>::infinity());
    BaMDInclude suffix;
    suffix.fileName = "sub.mdl";
    suffix.bodyNameSuffix = "_b c";
    BaMDInclude lineEnd;
    // A line end inside the file name would split its line, so the name could not read back as the
    // same text.
    lineEnd.fileName = "sub\n.mdl";
    struct Case {
        const char* what;
        std::function<bool(std::ostream&)> write;
        Messages messages;
    };
    // The null parent and null name bodies are refused with only the generic write message, not a
    // named reason.
    const BaMDBody spacedBody = body("a b", "GLOBAL"), reserved = body("global", "GLOBAL"),
                   spacedParent = body("a", "b c"), noParent = body("a", nullptr), noName = body(nullptr, "GLOBAL");
    const std::vector<Case> cases = {
        {"body name with a blank", [&](std::ostream& o) { return spacedBody.write(o); },
         {"BODY NAME \"a b\" cannot be written: Body name \"a b\" has invalid characters."}},
        {"reserved body name", [&](std::ostream& o) { return reserved.write(o); },
         {"BODY NAME \"global\" cannot be written: Body name \"global\" is reserved for the parent of root bodies."}},
        {"parent name with a blank", [&](std::ostream& o) { return spacedParent.write(o); },
         {"BODY PARENT_NAME \"b c\" cannot be written: Body names cannot contain spaces."}},
        {"no parent name", [&](std::ostream& o) { return noParent.write(o); }, {"Unable to write file."}},
        {"no body name", [&](std::ostream& o) { return noName.write(o); }, {"Unable to write file."}},
        {"body translation not a number", [&](std::ostream& o) { return nanBody.write(o); },
         {"Body \"a\" holds a number that is not finite (an overflow or an undefined result); nothing is written."}},
        {"rotation order with an axis twice", [&](std::ostream& o) { return twiceX.write(o); },
         {"BODY NAME \"a\" cannot be written: Its rotation order is not the three axes, each once."}},
        {"material name with a blank", [&](std::ostream& o) { return spaced.write(o); },
         {"MATERIAL NAME \"red skin\" cannot be written: Material names cannot contain spaces."}},
        {"no material name", [&](std::ostream& o) { return unnamed.write(o); }, {"Unable to write file."}},
        {"material alpha infinite", [&](std::ostream& o) { return infinite.write(o); },
         {"Material \"skin\" holds a number that is not finite (an overflow or an undefined result); nothing is "
          "written."}},
        {"include suffix with a blank", [&](std::ostream& o) { return suffix.write(o); },
         {"INCLUDE BODY_NAME_SUFFIX \"_b c\" cannot be written: Body name suffix \"_b c\" has invalid characters."}},
        {"include file name with a line end", [&](std::ostream& o) { return lineEnd.write(o); },
         {"INCLUDE FILE_NAME \"sub\n.mdl\" cannot be written: Its line would not read back as it is."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BtGlobalMessages.clear();
        std::ostringstream out;
        EXPECT_FALSE(c.write(out));
        // The refusing writer sets the stream's fail state itself, even though the string stream
        // would have accepted the text.
        EXPECT_TRUE(out.fail());
        // Nothing reaches the stream, because the refusal happens before any byte is written.
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(TakeMessages(), c.messages);
    }
}

}  // namespace
