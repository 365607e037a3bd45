// Conversions between model data and the model description: setFromModelData and
// addBodyOf, toModelData with its steps and every message, and the v1 -> v2.00 -> model
// data round trip.
#include <gtest/gtest.h>

#include <unistd.h>
#include "toolkit/tests/test_temp_dir.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/bone_material.h"
#include "modeldata/md_model.h"
#include "modeldata/md_vertex_sets.h"
#include "modeldata/model_data.h"
#include "modeldata/tests/md_conversion_test_util.h"
#include "toolkit/message_list.h"

namespace {

using mdconv::AddMaterial;
using Ints = std::vector<int>;

// One element's 1-based vertex indices, in the form an index list appends.
struct Idx : BtDArray<int> {
    // Each value is appended as given, in order, so repeated or closing indices such as Idx{1, 2,
    // 2, 3, 1} reach the conversion unchanged; removing them is left to the code under test.
    Idx(std::initializer_list<int> values) {
        for (int v : values) append(v);
    }
};
using Strings = std::vector<std::string>;

// The fixture for every TEST_F below; it adds no members of its own to mdconv::WeldingTest.
class ConversionTest : public mdconv::WeldingTest {};

// The global list's texts, oldest first.
Strings Messages() {
    Strings out;
    // The loop starts at head() and follows older(), so it collects the newest message first; the
    // reverse below puts the texts in the order they were added, which is the order the expected
    // lists are written in.
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) out.emplace_back(m->text().c_str());
    std::reverse(out.begin(), out.end());
    return out;
}

std::string S(const BtStr& s) {
    // A null string becomes the visible marker "<null>", so c_str() is never taken of it and a
    // failed comparison shows a null field plainly.
    return s.isNull() ? "<null>" : s.c_str();
}

// ---- building descriptions ----------------------------------------------------------------

BaMDBody Body(const char* name, int id, const char* parent) {
    // An id of -1 leaves the record's id unset, so the conversion must number the body itself; any
    // other value, negative ones such as -5 included, is stored as given.
    BaMDBody b;
    b.name = name;
    if (id != -1) b.id = id;
    b.parentName = parent;
    return b;
}

BaMDMaterial Material(const char* name) {
    // Only the name is set; the material tests match records by name alone.
    BaMDMaterial m;
    m.name = name;
    return m;
}

// Points are appended in order, so the 1-based vertex index k in an element names points[k - 1]:
// with kSquare, index 4 is (0, 1, 0) and index 5 is (2, 0, 0).
BaMDVertices Vertices(const char* name, const std::vector<BtPoint>& points) {
    BaMDVertices v;
    v.name = name;
    for (const BtPoint& p : points) v.coordinates.append(p);
    return v;
}

// Each pair is (weight, vertex) with the vertex 1-based like element indices, so in a five-point
// set 0 and 6 both lie outside it.
BaMDFlexVEffects FlexTo(const char* body, const std::vector<std::pair<float, int>>& weights) {
    BaMDFlexVEffects f;
    f.body = body;
    for (auto [w, k] : weights) {
        BaMDFlexVEffects::Weight weight;
        weight.weight = w;
        weight.vertex = k;
        f.weights.append(weight);
    }
    return f;
}

BaMDBlendVEffects BlendOf(const char* slider, const BtPoint& offset, int vertex) {
    // Every blend made here belongs to slider group "face", the group name the round-trip test
    // also declares.
    BaMDBlendVEffects b;
    b.sliderGroup = "face";
    b.sliderName = slider;
    BaMDBlendVEffects::Vector v;
    v.offset = offset;
    v.vertex = vertex;
    // One offset vector on one vertex; the vertex number is 1-based as in FlexTo, so 0 is outside
    // any set.
    b.vectors.append(v);
    return b;
}

// Five points: the unit square's corners and a fifth at (2, 0, 0), so the line Idx{4, 5} joins two
// distinct points and index 9 lies outside the set.
const std::vector<BtPoint> kSquare = {BtPoint(0, 0, 0), BtPoint(1, 0, 0), BtPoint(1, 1, 0), BtPoint(0, 1, 0),
                                      BtPoint(2, 0, 0)};

// A description with body "arm" (id 1 below the root), material "skin" and a vertex set
// "arm_vertices" of five points; `fill` adds elements to the one material group.
template <class Fill>
BaMDModel ArmDescription(Fill fill) {
    // The arm has an explicit id of 1 under GLOBAL, which is why the converted elements and bones
    // below carry body id 1.
    BaMDModel model;
    model.addBody(Body("arm", 1, "GLOBAL"));
    model.addMaterial(Material("skin"));
    model.addVertices(Vertices("arm_vertices", kSquare));
    BaMDGeometry g;
    g.body = "arm";
    g.vertices = "arm_vertices";
    // Exactly three texture coordinates: textured indices 1 to 3 are valid and 4 is the
    // out-of-range case in the geometry error table.
    g.textureCoordinates.append(BaTextureCoords(0, 0));
    g.textureCoordinates.append(BaTextureCoords(1, 0));
    g.textureCoordinates.append(BaTextureCoords(0, 1));
    BaMDMaterialGroup group;
    group.material = "skin";
    // The caller's lambda fills the group before it is copied into the geometry, so later edits
    // have to reach it through model.geometries.
    fill(group);
    g.addMaterialGroup(group);
    model.addGeometry(g);
    return model;
}

// Vertex i is paired with texture coordinate (i % 3) + 1: {1, 2, 3} gives (1,1), (2,2), (3,3); a
// fourth vertex would take coordinate 1 again.
std::vector<BaMDTVertexIndex> Textured(const Ints& vertices) {
    std::vector<BaMDTVertexIndex> out;
    for (size_t i = 0; i < vertices.size(); ++i) out.emplace_back(vertices[i], static_cast<int>(i % 3) + 1);
    return out;
}

std::vector<BtPoint> Points(const BtDArray<BaVertex>& vs) {
    std::vector<BtPoint> out;
    // Each BaVertex is pushed into a vector of BtPoint, so only positions are kept and effects
    // play no part in the comparison.
    for (int i = 0; i < vs.count; ++i) out.push_back(vs.data[i]);
    return out;
}

// ---- canonical text of a model, for round trips -------------------------------------------

std::string Num(float f) {
    // Magnitudes below 5e-6 print as zero, so -0.0 and tiny residues both give "0.0000"; %.4f then
    // rounds the rest, e.g. 0.24999 gives "0.2500".
    if (std::fabs(f) < 5e-6f) f = 0.0f;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", f);
    return buf;
}

std::string PointText(const BtPoint& p) {
    return "(" + Num(p.x) + " " + Num(p.y) + " " + Num(p.z) + ")";
}

// Effects are listed sorted: their order within a vertex carries no meaning. A flex2 effect
// towards the element's parent body is a flex effect: the file has one form for both.
std::string VertexText(const BaVertex& v, int parentId) {
    Strings effects;
    for (int i = 0; i < v.effects.count; ++i) {
        const Ba_VertexEffect* e = v.effects.data[i];
        // Flex effects carry only a weight; they are written as "flex" with it.
        if (e->kind == Ba_VertexEffect::Flex)
            effects.push_back("flex " + Num(static_cast<const BaVertexFlexEffect*>(e)->weight));
        else if (e->kind == Ba_VertexEffect::Flex2) {
            const auto* f = static_cast<const BaVertexFlex2Effect*>(e);
            // A flex2 towards the body's own parent prints the same as a flex, since a file read
            // back gives that effect as flex; a flex2 towards any other body keeps its target id.
            if (f->bodyId == parentId)
                effects.push_back("flex " + Num(f->weight));
            else
                effects.push_back("flex2 " + Num(f->weight) + " to " + std::to_string(f->bodyId));
        } else if (e->kind == Ba_VertexEffect::Blend) {
            const auto* b = static_cast<const BaVertexBlendEffect*>(e);
            effects.push_back("blend " + S(b->sliderGroup) + "/" + S(b->sliderName) + " " + PointText(b->offset));
        }
    }
    // Sorting makes the text independent of the effect order inside the vertex, which the
    // conversion is free to change (flex before blend, for instance).
    std::sort(effects.begin(), effects.end());
    std::string out = PointText(v);
    for (const std::string& e : effects) out += " [" + e + "]";
    return out;
}

int ParentOf(const BaModelData& md, int bodyId) {
    // An id outside the table or an empty slot gives -2, which no flex2 target id in these tests
    // matches, so its effects print with their target.
    return bodyId >= 0 && bodyId < md.bodies.count && md.bodies.data[bodyId] ? md.bodies.data[bodyId]->parentId() : -2;
}

std::string MaterialName(const BaModelData& md, int id) {
    const BaMaterial* m = md.findMaterial(id);
    // A material id that no record has prints as "<material N>" instead of failing, so such
    // elements still show in the comparison.
    return m ? S(m->name) : "<material " + std::to_string(id) + ">";
}

// Every element of the model, one text per polygon, line, bone or triangle (strips are
// compared by the triangles their swap flags make), sorted. Materials are named, not
// numbered: the file keeps names only.
Strings Canonical(const BaModelData& md) {
    Strings out;
    for (int i = 0; i < md.bodies.count; ++i) {
        const BaBody* b = md.bodies.data[i];
        // The body table is indexed by id and may have empty slots (e.g. ids 2 to 6 when only 0,
        // 1, 7 and 8 exist), which are skipped.
        if (!b) continue;
        std::string t =
            "body " + std::to_string(b->id()) + " " + S(b->name()) + " parent " + std::to_string(b->parentId());
        // All twelve cells of the base frame are printed: rows 0 to 2 carry the rotation, row 3
        // the origin, as the m[3][1] and m[3][2] origin tests below use.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) t += " " + Num(b->baseFrame().m[r][c]);
        out.push_back(t);
    }
    for (BtListIterator<BaMaterial*> it(md.materials); !it.atEnd(); ++it) {
        const BaMaterial* m = *it;
        std::string t = "material " + S(m->name) + (m->transparent ? " transparent" : "");
        for (BtListIterator<Ba_MatAttr*> a(m->attributes); !a.atEnd(); ++a) {
            // pack writes the attribute's floats into the buffer and returns one past the last
            // written, so only those values enter the text; the buffer allows eight.
            float packed[8];
            float* end = (*a)->pack(packed);
            t += " {";
            for (float* p = packed; p < end; ++p) t += " " + Num(*p);
            t += " }";
        }
        out.push_back(t);
    }
    for (const BaBone* b : md.bones)
        out.push_back("bone " + std::to_string(b->bodyId) + " " + MaterialName(md, b->materialId) + " " +
                      PointText(b->start) + PointText(b->end));
    // For textured polygons the coordinates are listed with each vertex by the same index, so a
    // shuffled coordinate list shows up as a difference.
    auto polygon = [&](const char* kind, const BaPolygon& p, const BtDArray<BaTextureCoords>* coords) {
        std::string t = std::string(kind) + " " + std::to_string(p.bodyId) + " " + MaterialName(md, p.materialId);
        for (int i = 0; i < p.vertices.count; ++i) {
            t += " " + VertexText(p.vertices.data[i], ParentOf(md, p.bodyId));
            if (coords) t += " uv " + Num(coords->data[i].u) + "," + Num(coords->data[i].v);
        }
        out.push_back(t);
    };
    for (const BaPolygon* p : md.polygons) polygon("polygon", *p, nullptr);
    for (const BaTexturedPolygon* p : md.texturedPolygons) polygon("textured polygon", *p, &p->textureCoords);
    for (const BaLine* l : md.lines) {
        std::string t = "line " + std::to_string(l->bodyId) + " " + MaterialName(md, l->materialId);
        for (int i = 0; i < l->vertices.count; ++i) t += " " + VertexText(l->vertices.data[i], ParentOf(md, l->bodyId));
        out.push_back(t);
    }
    auto triangles = [&](const char* kind, const BaTMesh& m, const BaTextureCoords* coords) {
        // The walk turns the mesh's vertex and swap-flag arrays into triangles, so one strip and
        // the several strips it may be split into give the same lines.
        BaMDStripWalk walk(m.swapFlags.data, m.swapFlags.count, m.vertices.count);
        int tri[3];
        while (walk.next(&tri[0], &tri[1], &tri[2])) {
            std::string t = std::string(kind) + " " + std::to_string(m.bodyId) + " " + MaterialName(md, m.materialId);
            for (int k : tri) {
                t += " " + VertexText(m.vertices.data[k], ParentOf(md, m.bodyId));
                // Strip texture coordinates come from a plain array indexed by the same vertex
                // number k as the position.
                if (coords) t += " uv " + Num(coords[k].u) + "," + Num(coords[k].v);
            }
            out.push_back(t);
        }
    };
    for (const BaTMesh* m : md.tMeshes) triangles("triangle", *m, nullptr);
    for (const BaTexturedTMesh* m : md.texturedTMeshes) triangles("textured triangle", *m, m->coords.get());
    // The final sort removes any dependence on element order, so only the set of elements with
    // their multiplicities is compared.
    std::sort(out.begin(), out.end());
    return out;
}

// Writes the description as a file's text and reads it back as model data.
bool ReadBack(const BaMDModel& model, BaModelData& out) {
    std::stringstream text;
    // A failed write returns false before anything is read; on success the same stream is read
    // back from its start with "." as the base folder.
    if (!model.write(text)) return false;
    return out.read(text, BtStr("."));
}

BaPolygon Triangle(int body, int material, float z) {
    // The z argument keeps triangles on one body apart, so their canonical lines differ and none
    // can be merged into another.
    BaPolygon p;
    p.bodyId = body;
    p.materialId = material;
    p.vertices.append(BaVertex(0, 0, z));
    p.vertices.append(BaVertex(1, 0, z));
    p.vertices.append(BaVertex(0, 1, z));
    // numVertices is set by hand to the three vertices appended above.
    p.numVertices = 3;
    return p;
}

// ---- v1 -> v2.00 -> model data -------------------------------------------------------------

TEST_F(ConversionTest, V1ModelSurvivesTheV2RoundTrip) {
    BaModelData v1;
    // The v1 fixture is read as model data; a failure prints the message list.
    ASSERT_TRUE(v1.load(VARNEL_TEST_DATA_DIR "/conversion_v1.mdl")) << testing::PrintToString(Messages());
    const Strings original = Canonical(v1);
    // Guards against a near-empty fixture making the round trip pass trivially.
    ASSERT_GT(original.size(), 15u);
    // Both weld settings must give the same canonical elements as the v1 input.
    for (bool weld : {true, false}) {
        SCOPED_TRACE(weld);
        BaMDModel model;
        model.setFromModelData(v1, weld);
        // The conversion reports faults only through the global list, so an error there fails the
        // test before the read-back.
        ASSERT_FALSE(BtHasError(BtGlobalMessages)) << testing::PrintToString(Messages());
        BaModelData back;
        ASSERT_TRUE(ReadBack(model, back)) << testing::PrintToString(Messages());
        EXPECT_EQ(Canonical(back), original);
        // The swapped strip came back as more strips of the same triangles.
        EXPECT_GT(back.tMeshes.size(), v1.tMeshes.size());
    }
}

TEST_F(ConversionTest, V1FileSavedAsV2LoadsAsTheSameModel) {
    // The same fixture saved as a v2 file on disk must load back as identical model data.
    BaModelData v1;
    ASSERT_TRUE(v1.load(VARNEL_TEST_DATA_DIR "/conversion_v1.mdl")) << testing::PrintToString(Messages());
    std::string dir = TestMakeScratchDir("md_conversion");
    // An empty path means the scratch folder could not be made.
    ASSERT_FALSE(dir.empty());
    const std::string path = std::string(dir) + "/model.mdl";
    v1.saveV2(path.c_str());
    ASSERT_FALSE(BtHasError(BtGlobalMessages)) << testing::PrintToString(Messages());
    float version = 0;
    // readFileVersion reports the header's version; saveV2 must have written 2.00.
    EXPECT_TRUE(BaModelData::readFileVersion(path.c_str(), &version));
    EXPECT_EQ(version, 2.0f);
    BaModelData back;
    EXPECT_TRUE(back.load(path.c_str())) << testing::PrintToString(Messages());
    EXPECT_EQ(Canonical(back), Canonical(v1));
    // The file goes first: rmdir only removes an empty folder.
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

// A v1.30 model whose polygon carries the two older vertex effects (a bulge on its first
// vertex, a morph on its second): the description has no record for them, so its save
// names them with their count once the file is written; the v1.30 save keeps them.
TEST_F(ConversionTest, BulgeAndMorphEffectsAreNamedWhereTheDescriptionLeavesThemOut) {
    // The v1.30 text is read from a stream, so no fixture file is needed.
    const std::string text =
        "Zan Graphic Model File\nv1.30\n   X\n arm\n 1\n ReferenceSystemZero\n 0\n  1 0 0\n  0 1 0\n  0 0 1\n"
        "  0 0 0\nM   1  skin\n3   0.8   0.6   0.5\n0\nF   1   1   3\n0 0 0   0 1 2 3 4 5 6 0.5 2 0.25 -1\n"
        "1 0 0   1 1 1 1 3 0.5 0.5 -1\n0 1 0   -1\n";
    BaModelData v1;
    std::istringstream in(text);
    ASSERT_TRUE(v1.read(in, BtStr("."))) << testing::PrintToString(Messages());
    ASSERT_EQ(v1.polygons.size(), 1u);
    const std::string dir = TestMakeScratchDir("md_bulge_morph");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/model.mdl";
    // Cleared so that the list afterwards holds only what saveV2 reported.
    BtGlobalMessages.clear();
    ASSERT_TRUE(v1.saveV2(path.c_str())) << testing::PrintToString(Messages());
    // One message per kind, morph first, each giving the count of effects left out.
    EXPECT_EQ(Messages(), (Strings{"The output holds no morph effects: 1 morph effects of the input are left out.",
                                   "The output holds no bulge effects: 1 bulge effects of the input are left out."}));
    BaModelData back;
    ASSERT_TRUE(back.load(path.c_str())) << testing::PrintToString(Messages());
    ASSERT_EQ(back.polygons.size(), 1u);
    // Every vertex of the reloaded polygon has no effect at all, so neither dropped kind came back
    // in another form.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(back.polygons[0]->vertices.data[i].effects.count, 0);

    // The v1.30 layout holds them: no word, and they read back.
    BtGlobalMessages.clear();
    // saveV1 overwrites the same path; with the older layout no message is expected and the
    // effects survive.
    ASSERT_TRUE(v1.saveV1(path.c_str())) << testing::PrintToString(Messages());
    EXPECT_EQ(Messages(), Strings{});
    ASSERT_TRUE(back.load(path.c_str())) << testing::PrintToString(Messages());
    ASSERT_EQ(back.polygons.size(), 1u);
    EXPECT_EQ(back.polygons[0]->vertices.data[0].effects.count, 1);
    EXPECT_EQ(back.polygons[0]->vertices.data[1].effects.count, 1);
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

TEST_F(ConversionTest, BlendShapesLinesAndTexturesSurviveTheRoundTrip) {
    BaModelData md;
    // Bodies: 1 head under the root, 2 jaw and 3 nose under the head.
    md.addRootBody();
    md.addBody(1, 0, "head", BtCoordSystem::identity);
    md.addBody(2, 1, "jaw", BtCoordSystem::identity);
    md.addBody(3, 1, "nose", BtCoordSystem::identity);
    AddMaterial(md, 4, "skin");
    BaPolygon p = Triangle(2, 4, 0);
    // Vertex 0 gets a blend and a flex, vertex 1 a flex2 towards the nose; the nose is not the
    // jaw's parent, so the canonical text keeps that one as flex2.
    p.vertices.data[0].addEffect(new BaVertexBlendEffect(BtPoint(0, 0, 1), "face", "smile"));
    p.vertices.data[0].addEffect(new BaVertexFlexEffect(0.5f));
    p.vertices.data[1].addEffect(new BaVertexFlex2Effect(0.25f, 3));
    md.addPolygon(2, p);
    BaLine line;
    line.bodyId = 2;
    line.materialId = 4;
    line.vertices.append(BaVertex(0, 0, 0));
    line.vertices.append(BaVertex(0, 0, 3));
    md.addLine(2, line);
    BtArray<BaTextureCoords> uv;
    for (int i = 0; i < 3; ++i) uv.append(BaTextureCoords(0.25f * i, 1));
    // The textured triangle sits at z = 5 with coordinates (0, 1), (0.25, 1) and (0.5, 1).
    md.addTexturedPolygon(2, BaTexturedPolygon(Triangle(2, 4, 5), uv));
    BaMDSliderGroup face;
    face.name = "face";
    BtArray<BtStr> sliders;
    sliders.append("smile");
    face.setSliders(sliders);
    // A slider group "face" holding "smile" matches the blend effect's group and slider.
    md.sliderGroups.append(new BaMDSliderGroup(face));

    BaMDModel model;
    model.setFromModelData(md, true);
    BaModelData back;
    ASSERT_TRUE(ReadBack(model, back)) << testing::PrintToString(Messages());
    EXPECT_EQ(Canonical(back), Canonical(md));
    // The slider group is not part of Canonical, so its count is checked apart.
    EXPECT_EQ(back.sliderGroups.count, 1);
}

TEST_F(ConversionTest, RootWithGeometryNameOrFrameOfItsOwnGetsARootBodyRecord) {
    struct Case {
        const char* name;
        float z;  // of the root's origin
        bool geometry;
    };
    // Two root names by two origins, each with and without geometry on the root: every combination
    // must yield a root record.
    for (const Case& c : {Case{"ReferenceSystemZero", 0, true}, Case{"world", 4, true}, Case{"world", 0, false},
                          Case{"ReferenceSystemZero", 4, false}}) {
        SCOPED_TRACE(std::string(c.name) + " " + Num(c.z) + (c.geometry ? " with geometry" : ""));
        BtGlobalMessages.clear();
        BaModelData md;
        BtCoordSystem frame = BtCoordSystem::identity;
        // m[3][2] is the origin's z; 4 gives the root a frame that is not the identity.
        frame.m[3][2] = c.z;
        md.addBody(0, -1, c.name, frame);
        md.addBody(1, 0, "arm", BtCoordSystem::identity);
        AddMaterial(md, 1, "skin");
        if (c.geometry) md.addPolygon(0, Triangle(0, 1, 0));
        BaPolygon p = Triangle(1, 1, 2);
        // A flex effect pulls towards the body's parent, here the root, so the root must come back
        // as that body.
        p.vertices.data[0].addEffect(new BaVertexFlexEffect(0.5f));  // towards the root
        md.addPolygon(1, p);
        BaMDModel model;
        model.setFromModelData(md, true);
        // Two records, root first, whichever of name, frame or geometry called for it.
        ASSERT_EQ(model.bodies.count, 2);
        EXPECT_EQ(S(model.bodies.data[0]->name), c.name);
        EXPECT_EQ(model.bodies.data[0]->id, 0);
        EXPECT_EQ(S(model.bodies.data[0]->parentName), "GLOBAL");
        BaModelData back;
        ASSERT_TRUE(ReadBack(model, back)) << testing::PrintToString(Messages());
        EXPECT_EQ(Canonical(back), Canonical(md));
        // numBodies leaves out the root, so only the arm is counted here.
        EXPECT_EQ(back.numBodies(), 1);
    }
}

// ---- setFromModelData -----------------------------------------------------------------------

TEST_F(ConversionTest, ModelWithoutBodiesCopiesOnlyTheHeader) {
    BaModelData md;
    md.addRootBody();
    // Each header field gets a value other than its default, so every copy is seen.
    md.combineVertexNormals = false;
    md.lengthUnits = "METERS";
    md.lengthScale = 2.5f;
    md.angleUnits = "DEGREES";
    md.angleScale = 0.5f;
    BaMDModel model;
    model.setFromModelData(md, true);
    EXPECT_FALSE(model.combineVertexNormals);
    EXPECT_EQ(S(model.lengthUnits), "METERS");
    EXPECT_EQ(model.lengthScale, 2.5f);
    EXPECT_EQ(S(model.angleUnits), "DEGREES");
    EXPECT_EQ(model.angleScale, 0.5f);
    // With only the root and no content, no body, material, vertex set or geometry record is made.
    EXPECT_TRUE(model.isEmpty());
}

TEST_F(ConversionTest, ConvertingTwiceReplacesEveryRecord) {
    BaModelData md;
    md.addRootBody();
    md.addBody(1, 0, "arm", BtCoordSystem::identity);
    AddMaterial(md, 1, "skin");
    md.addPolygon(1, Triangle(1, 1, 0));
    BaMDSliderGroup group;
    group.name = "face";
    md.sliderGroups.append(new BaMDSliderGroup(group));
    BaMDModel model;
    model.setFromModelData(md, true);
    // A second conversion into the same description must replace, not append, which the counts of
    // one below check.
    model.setFromModelData(md, true);
    EXPECT_EQ(model.bodies.count, 1);
    EXPECT_EQ(model.materials.count, 1);
    EXPECT_EQ(model.vertexSets.count, 1);
    EXPECT_EQ(model.geometries.count, 1);
    EXPECT_EQ(model.sliderGroups.count, 1);
}

TEST_F(ConversionTest, BodyTreeGivesParentsBeforeChildrenAndRecordsOnlyWhereThereIsContent) {
    BaModelData md;
    md.addRootBody();
    md.addBody(1, 0, "upper body", BtCoordSystem::identity);
    md.addBody(2, 1, "left arm", BtCoordSystem::identity);
    md.addBody(3, 0, "empty", BtCoordSystem::identity);
    md.addBody(4, 2, "hand", BtCoordSystem::identity);
    AddMaterial(md, 1, "skin");
    BaBone bone;
    bone.bodyId = 2;
    bone.materialId = 1;
    md.addBone(bone);
    // The hand (id 4) is the only body with vertices; the left arm has only a bone.
    md.addPolygon(4, Triangle(4, 1, 0));
    BaMDModel model;
    // Converted without welding; the check below expects BaMDWeldVertices to be 1 afterwards all
    // the same.
    model.setFromModelData(md, false);
    EXPECT_EQ(BaMDWeldVertices, 1);
    Strings bodies;
    for (int i = 0; i < model.bodies.count; ++i)
        bodies.push_back(S(model.bodies.data[i]->name) + "<" + S(model.bodies.data[i]->parentName));
    // Spaces become underscores in record names; children of the root name GLOBAL, and each parent
    // comes before its children with the left arm's whole subtree ahead of "empty".
    EXPECT_EQ(bodies, (Strings{"upper_body<GLOBAL", "left_arm<upper_body", "hand<left_arm", "empty<GLOBAL"}));
    ASSERT_EQ(model.vertexSets.count, 1);
    // Only the hand has points, so one vertex set, named after its body.
    EXPECT_EQ(S(model.vertexSets.data[0]->name), "hand_vertices");
    ASSERT_EQ(model.geometries.count, 2);  // the arm's bone, the hand's triangle
    EXPECT_EQ(S(model.geometries.data[0]->body), "left_arm");
    // A bone-only geometry names no vertex set.
    EXPECT_TRUE(model.geometries.data[0]->vertices.isNull());
    EXPECT_EQ(S(model.geometries.data[1]->body), "hand");
}

TEST_F(ConversionTest, DeepBodyChainConvertsWithoutRecursion) {
    BaModelData md;
    md.addRootBody();
    // A chain 20000 bodies deep: each body's parent is the one before it.
    const int depth = 20000;
    for (int id = 1; id <= depth; ++id)
        md.addBody(id, id - 1, ("b" + std::to_string(id)).c_str(), BtCoordSystem::identity);
    BaMDModel model;
    model.setFromModelData(md, true);
    ASSERT_EQ(model.bodies.count, depth);
    EXPECT_EQ(S(model.bodies.data[depth - 1]->parentName), "b" + std::to_string(depth - 1));
    BaModelData back;
    // convertBodiesTo gives 1 on success; the tests below expect 0 on failure.
    EXPECT_EQ(model.convertBodiesTo(back), 1);
    // The chain comes back whole, every body besides the root counted.
    EXPECT_EQ(back.numBodies(), depth);
}

TEST_F(ConversionTest, ModelsThatCannotBeWrittenFaithfullyAreRefused) {
    struct Case {
        const char* what;
        void (*build)(BaModelData&);
        const char* message;
    };
    const Case cases[] = {
        {"geometry on a body below no child of the root",
         [](BaModelData& md) {
             // The parent id names nothing, so the body hangs below no child of the root and its
             // geometry cannot be placed.
             md.addBody(5, 9, "stray", BtCoordSystem::identity);  // body 9 does not exist
             md.addPolygon(5, Triangle(5, 1, 0));
         },
         "Body \"stray\" (id 5) has geometry but is not connected to the root body."},
        {"two bodies with one record name",
         [](BaModelData& md) {
             md.addBody(1, 0, "left arm", BtCoordSystem::identity);
             // Both names turn into the record name "left_arm", so two records would share it.
             md.addBody(2, 0, "left_arm", BtCoordSystem::identity);
         },
         "Multiple bodies have name \"left_arm\"."},
        {"a body named like the root that has no record",
         [](BaModelData& md) { md.addBody(1, 0, "ReferenceSystemZero", BtCoordSystem::identity); },
         "Multiple bodies have name \"ReferenceSystemZero\"."},
        {"a body named GLOBAL", [](BaModelData& md) { md.addBody(1, 0, "GLOBAL", BtCoordSystem::identity); },
         "Body name \"GLOBAL\" is reserved for the root of the body tree."},
        {"two materials with one name", [](BaModelData& md) { AddMaterial(md, 2, "skin"); },
         "Multiple materials have name \"skin\"."},
        // A skin weight must name a body of the file: one towards a body that gets no BODY
        // record (its parent slot is empty, and it has nothing of its own to refuse it for)
        // or towards an id without a body would otherwise be lost without a word.
        {"a skin weight towards a body below no child of the root",
         [](BaModelData& md) {
             md.addBody(1, 0, "arm", BtCoordSystem::identity);
             md.addBody(4, 9, "stray", BtCoordSystem::identity);  // body 9 does not exist
             BaPolygon p = Triangle(1, 1, 0);
             // Body 4's parent slot is empty, so it gets no record, and the weight towards it has
             // nowhere to point.
             p.vertices.data[0].addEffect(new BaVertexFlex2Effect(0.5f, 4));
             md.addPolygon(1, p);
         },
         "Body \"arm\" (id 1) has skin weights towards body \"stray\" (id 4), which is not connected to the root "
         "body."},
        {"a skin weight towards an id that names no body",
         [](BaModelData& md) {
             md.addBody(1, 0, "arm", BtCoordSystem::identity);
             BaPolygon p = Triangle(1, 1, 0);
             // Id 77 is beyond every body in the table.
             p.vertices.data[1].addEffect(new BaVertexFlex2Effect(0.5f, 77));
             md.addPolygon(1, p);
         },
         "Body \"arm\" (id 1) has skin weights towards body id 77, which names no body."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BtGlobalMessages.clear();
        BaModelData md;
        md.addRootBody();
        // Every case starts from a root and a material "skin" with id 1.
        AddMaterial(md, 1, "skin");
        c.build(md);
        BaMDModel model;
        // Converted without welding; each case must leave one error message, no geometry at all,
        // and BaMDWeldVertices at 1.
        model.setFromModelData(md, false);
        EXPECT_EQ(Messages(), Strings{c.message});
        EXPECT_TRUE(BtHasError(BtGlobalMessages));
        EXPECT_EQ(model.geometries.count, 0);
        EXPECT_EQ(BaMDWeldVertices, 1);
    }
}

TEST_F(ConversionTest, BodyWithoutGeometryBelowNoChildOfTheRootIsLeftOut) {
    BaModelData md;
    md.addRootBody();
    // Unconnected but empty: nothing to write, so no message and no record.
    md.addBody(5, 9, "stray", BtCoordSystem::identity);
    BaMDModel model;
    model.setFromModelData(md, true);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(model.isEmpty());
}

TEST_F(ConversionTest, AddBodyOfAddsOneBodyWithItsMaterials) {
    BaModelData md;
    md.addRootBody();
    md.addBody(1, 0, "arm", BtCoordSystem::identity);
    md.addBody(2, 1, "hand", BtCoordSystem::identity);
    AddMaterial(md, 1, "skin");
    AddMaterial(md, 2, "cloth");
    // "unused" has no element on the hand and must not be copied.
    AddMaterial(md, 3, "unused");
    md.addPolygon(2, Triangle(2, 2, 0));
    md.addPolygon(2, Triangle(2, 1, 1));
    md.addPolygon(2, Triangle(2, 2, 2));
    BaMDModel model;
    // "skin" is already present, so only "cloth" is added after it.
    model.addMaterial(Material("skin"));
    // Body id 2 is added with its parent named by record name; the third argument is 0 here and 1
    // in the call below.
    model.addBodyOf(md, 2, 0);
    EXPECT_EQ(BaMDWeldVertices, 1);
    ASSERT_EQ(model.bodies.count, 1);
    EXPECT_EQ(S(model.bodies.data[0]->parentName), "arm");
    ASSERT_EQ(model.materials.count, 2);
    EXPECT_EQ(S(model.materials.data[1]->name), "cloth");
    EXPECT_EQ(model.vertexSets.count, 1);
    // Three triangles of three vertices at z 0, 1 and 2 give nine distinct points.
    EXPECT_EQ(model.vertexSets.data[0]->coordinates.count, 9);
    EXPECT_EQ(model.geometries.count, 1);

    // An id with no body adds nothing and leaves one message.
    model.addBodyOf(md, 7, 1);
    EXPECT_EQ(Messages(), Strings{"Body id 7 names no body of the model."});
    EXPECT_EQ(model.bodies.count, 1);
}

// ---- toModelData: bodies and materials ---------------------------------------------------

TEST_F(ConversionTest, BodiesWithoutIdFollowTheirPredecessor) {
    BaMDModel model;
    model.addBody(Body("a", -1, "GLOBAL"));
    // b's explicit id 7 makes the running id go on from 8 for c.
    model.addBody(Body("b", 7, "a"));
    model.addBody(Body("c", -1, "b"));
    BaModelData md;
    // a takes 1, the first id after the root; the table grows to 9 slots, ids 0 to 8, with 2 to 6
    // empty.
    EXPECT_EQ(model.convertBodiesTo(md), 1);
    ASSERT_EQ(md.bodies.count, 9);
    EXPECT_EQ(S(md.bodies.data[1]->name()), "a");
    EXPECT_EQ(md.bodies.data[1]->parentId(), 0);
    EXPECT_EQ(S(md.bodies.data[7]->name()), "b");
    EXPECT_EQ(md.bodies.data[7]->parentId(), 1);
    EXPECT_EQ(S(md.bodies.data[8]->name()), "c");
    EXPECT_EQ(md.bodies.data[8]->parentId(), 7);
    // The parent pointer is linked as well as the parent id.
    EXPECT_EQ(md.bodies.data[8]->parent(), md.bodies.data[7]);
}

// The reader takes the root's parent word in any case; the conversion must too, or a file
// that reads without error could not be loaded as model data.
TEST_F(ConversionTest, ParentWordOfTheRootIsTakenInAnyCase) {
    // The root's record says "global" and the other body "Global"; both must name the root.
    const std::string text =
        "Zan Graphic Model File\nv2.00\n"
        "BODY {\n  NAME: world\n  ID: 0\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 3 0\n"
        "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: global\n}\n"
        "BODY {\n  NAME: a\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n"
        "  }\n  PARENT_NAME: Global\n}\n";
    std::istringstream in(text);
    BaModelData md;
    ASSERT_TRUE(md.read(in, BtStr("."))) << testing::PrintToString(Messages());
    ASSERT_EQ(md.bodies.count, 2);
    EXPECT_EQ(S(md.bodies.data[0]->name()), "world");
    // The root record's translation 0 3 0 becomes the frame origin's y cell.
    EXPECT_EQ(md.bodies.data[0]->baseFrame().m[3][1], 3.0f);
    EXPECT_EQ(S(md.bodies.data[1]->name()), "a");
    EXPECT_EQ(md.bodies.data[1]->parentId(), 0);
}

TEST_F(ConversionTest, BadBodyIdsAndParentsAreRefused) {
    struct Case {
        const char* what;
        std::vector<BaMDBody> bodies;
        std::string message;
    };
    // The range message text, shared by the three range cases below.
    const std::string range = " is outside the supported range 0 to " + std::to_string(BaMaxBodyId) + ".";
    const Case cases[] = {
        {"parent after child",
         {Body("x", -1, "GLOBAL"), Body("y", -1, "z"), Body("z", -1, "GLOBAL")},
         "Body \"y\" specifies a parent body, \"z\", that does not exist."},
        {"own parent", {Body("x", 3, "x")}, "Body \"x\" specifies a parent body, \"x\", that does not exist."},
        {"duplicate id (it would make a parent cycle)",
         {Body("x", 1, "GLOBAL"), Body("y", 2, "x"), Body("z", 1, "y")},
         "Duplicate body id 1."},
        {"negative id", {Body("x", -5, "GLOBAL")}, "Body id -5" + range},
        {"huge id", {Body("x", 2000000000, "GLOBAL")}, "Body id 2000000000" + range},
        {"running id past the largest",
         {Body("x", BaMaxBodyId, "GLOBAL"), Body("y", -1, "x")},
         "Body id " + std::to_string(BaMaxBodyId + 1) + range},
        {"a second record of the root", {Body("world", 0, "GLOBAL"), Body("x", 0, "GLOBAL")}, "Duplicate body id 0."},
        {"id 0 for a body below another",
         {Body("a", 1, "GLOBAL"), Body("ReferenceSystemZero", 0, "a")},
         "Duplicate body id 0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BtGlobalMessages.clear();
        BaMDModel model;
        for (const BaMDBody& b : c.bodies) model.addBody(b);
        BaModelData md;
        EXPECT_EQ(model.convertBodiesTo(md), 0);
        EXPECT_EQ(Messages(), Strings{c.message});
        // The table grew no further than the ids it holds.
        EXPECT_LE(md.bodies.count, BaMaxBodyId + 1);
        // The root slot is present whatever failed.
        EXPECT_TRUE(md.bodies.count > 0 && md.bodies.data[0]);
    }
}

TEST_F(ConversionTest, RootRecordGivesTheRootItsNameAndFrame) {
    BaMDModel model;
    BaMDBody root = Body("world", 0, "GLOBAL");
    root.coordSystem.translation[1] = 2.0f;
    model.addBody(root);
    model.addBody(Body("a", -1, "world"));
    // Once a root record renames the root to "world", the old name finds no body.
    model.addBody(Body("b", -1, "ReferenceSystemZero"));  // the root's old name finds nothing
    BaModelData md;
    // Conversion fails (0) but the bodies before the faulty one are kept.
    EXPECT_EQ(model.convertBodiesTo(md), 0);
    EXPECT_EQ(Messages(), Strings{"Body \"b\" specifies a parent body, \"ReferenceSystemZero\", that does not exist."});
    EXPECT_EQ(md.numBodies(), 1);
    EXPECT_EQ(S(md.bodies.data[0]->name()), "world");
    EXPECT_EQ(md.bodies.data[0]->baseFrame().m[3][1], 2.0f);
    // The root took id 0 from its record, so the running id went on from 1 for a.
    ASSERT_NE(md.bodies.data[1], nullptr);  // the running id went on from 1
    EXPECT_EQ(S(md.bodies.data[1]->name()), "a");
    EXPECT_EQ(md.bodies.data[1]->parentId(), 0);
}

TEST_F(ConversionTest, MaterialsTakeTheSmallestUnusedIds) {
    BaMDModel model;
    // Four records, one of them named bone_material.
    for (const char* name : {"bone_material", "skin", "a", "b"}) model.addMaterial(Material(name));
    {
        BaModelData md;
        AddMaterial(md, 1, "skin");
        AddMaterial(md, 3, "old");
        // md already holds skin=1 and old=3: with this flag pair, bone_material is left out, skin
        // is not added again, and a and b take 2 and 4, the smallest ids free in turn.
        model.addMaterialsTo(md, false, true);
        Strings got;
        for (BtListIterator<BaMaterial*> it(md.materials); !it.atEnd(); ++it)
            got.push_back(S((*it)->name) + "=" + std::to_string((*it)->id));
        // The records already present stay first, in their order.
        EXPECT_EQ(got, (Strings{"skin=1", "old=3", "a=2", "b=4"}));
    }
    {
        BaModelData md;
        AddMaterial(md, 1, "skin");
        // With the flags swapped, bone_material is added and skin is added again under a new id,
        // so ids 2 to 5 go to the four records in order.
        model.addMaterialsTo(md, true, false);
        Strings got;
        for (BtListIterator<BaMaterial*> it(md.materials); !it.atEnd(); ++it)
            got.push_back(S((*it)->name) + "=" + std::to_string((*it)->id));
        EXPECT_EQ(got, (Strings{"skin=1", "bone_material=2", "skin=3", "a=4", "b=5"}));
    }
}

// ---- toModelData: geometry --------------------------------------------------------------

TEST_F(ConversionTest, ElementsAreCleanedWithTheirWarnings) {
    struct Case {
        const char* what;
        void (*fill)(BaMDMaterialGroup&);
        Strings messages;
        size_t polygons, texturedPolygons, meshes, lines;
        int vertices;  // of the one element made, when one is
    };
    const Case cases[] = {
        {"duplicates removed",
         [](BaMDMaterialGroup& g) {
             // Repeats of 2 and the closing 1 are removed, leaving 1, 2, 3: one warning and three
             // vertices.
             g.polygons.append(Idx{1, 2, 2, 3, 1});
         },
         {"Duplicate vertex coordinates in polygon removed."},
         1,
         0,
         0,
         0,
         3},
        {"closing vertex leaves two",
         [](BaMDMaterialGroup& g) {
             // Dropping the closing repeat leaves two vertices, too few for a polygon, so a second
             // warning removes it.
             g.polygons.append(Idx{1, 2, 1});
         },
         {"Duplicate vertex coordinates in polygon removed.", "Degenerate polygon removed"},
         0,
         0,
         0,
         0,
         0},
        {"degenerate textured polygon",
         [](BaMDMaterialGroup& g) {
             auto t = Textured({1, 2});
             // Two textured vertices make no polygon; only the degenerate warning is given.
             g.texturedPolygons.append(t.data(), 2);
         },
         {"Degenerate polygon removed."},
         0,
         0,
         0,
         0,
         0},
        {"textured polygon",
         [](BaMDMaterialGroup& g) {
             auto t = Textured({1, 2, 3});
             // Three textured vertices, each with its own coordinate, keep their three
             // coordinates.
             g.texturedPolygons.append(t.data(), 3);
         },
         {},
         0,
         1,
         0,
         0,
         3},
        {"strip of two",
         [](BaMDMaterialGroup& g) {
             // Two indices still make a mesh, with one swap flag per vertex and no warning.
             g.triangleStrips.append(Idx{1, 2});
         },
         {},
         0,
         0,
         1,
         0,
         2},
        {"line of one point",
         [](BaMDMaterialGroup& g) {
             // Both ends name vertex 4: the repeat is removed and the one point left is no line.
             g.lines.append(Idx{4, 4});
         },
         {"Duplicate vertex coordinates in polygon removed.", "Degenerate line removed."},
         0,
         0,
         0,
         0,
         0},
        {"line",
         [](BaMDMaterialGroup& g) {
             // Vertices 4 and 5 give the line from (0, 1, 0) to (2, 0, 0).
             g.lines.append(Idx{4, 5});
         },
         {},
         0,
         0,
         0,
         1,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BtGlobalMessages.clear();
        BaMDModel model = ArmDescription(c.fill);
        BaModelData md;
        // The whole conversion, header and geometry, into fresh model data.
        model.toModelData(md);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(md.polygons.size(), c.polygons);
        EXPECT_EQ(md.texturedPolygons.size(), c.texturedPolygons);
        EXPECT_EQ(md.tMeshes.size(), c.meshes);
        EXPECT_EQ(md.lines.size(), c.lines);
        if (c.polygons) {
            EXPECT_EQ(md.polygons[0]->vertices.count, c.vertices);
        }
        if (c.texturedPolygons) {
            EXPECT_EQ(md.texturedPolygons[0]->textureCoords.count, 3);
            // Textured gives the third vertex coordinate 3, which is (0, 1) in the arm's list.
            EXPECT_EQ(md.texturedPolygons[0]->textureCoords.data[2].v, 1.0f);
        }
        if (c.meshes) {
            EXPECT_EQ(md.tMeshes[0]->vertices.count, c.vertices);
            EXPECT_EQ(md.tMeshes[0]->swapFlags.count, c.vertices);
            // Meshes carry the arm's body id, 1.
            EXPECT_EQ(md.tMeshes[0]->bodyId, 1);
        }
        if (c.lines) {
            EXPECT_EQ(Points(md.lines[0]->vertices), (std::vector<BtPoint>{kSquare[3], kSquare[4]}));
        }
    }
}

TEST_F(ConversionTest, FlexEffectsBecomeFlexOrFlex2AndComeBeforeBlendEffects) {
    BaMDModel model = ArmDescription([](BaMDMaterialGroup& g) {
        g.polygons.append(Idx{1, 2, 3});
        // Both polygons start with vertex 1, so each must get its own copies of its effects.
        g.polygons.append(Idx{1, 3, 4});
    });
    // Hand (id 2) is a child of the arm, so a flex towards it is a flex2.
    model.addBody(Body("hand", 2, "arm"));
    // Effects of the arm's vertex 1: a blend, a flex towards the root (the arm's parent),
    // a flex towards the hand.
    BaMDVertices& v = *model.vertexSets.data[0];
    v.effects.addBlend(BlendOf("smile", BtPoint(0, 0, 1), 1));
    v.effects.addFlex(FlexTo("ReferenceSystemZero", {{0.5f, 1}}));
    v.effects.addFlex(FlexTo("hand", {{0.25f, 1}}));
    // The blend is added first, the flexes after it; the converted order must still put flex, then
    // flex2, then blend.
    BaModelData md;
    model.toModelData(md);
    ASSERT_TRUE(Messages().empty()) << testing::PrintToString(Messages());
    ASSERT_EQ(md.polygons.size(), 2u);
    for (const BaPolygon* p : md.polygons) {
        const BaVertex& first = p->vertices.data[0];
        ASSERT_EQ(first.effects.count, 3);
        EXPECT_EQ(first.effects.data[0]->kind, Ba_VertexEffect::Flex);
        EXPECT_EQ(first.effects.data[1]->kind, Ba_VertexEffect::Flex2);
        EXPECT_EQ(static_cast<BaVertexFlex2Effect*>(first.effects.data[1])->bodyId, 2);
        EXPECT_EQ(first.effects.data[2]->kind, Ba_VertexEffect::Blend);
        // Vertex 2 has no effect entry, so it gets none.
        EXPECT_EQ(p->vertices.data[1].effects.count, 0);
    }
    // Each polygon owns its copies.
    EXPECT_NE(md.polygons[0]->vertices.data[0].effects.data[0], md.polygons[1]->vertices.data[0].effects.data[0]);
}

TEST_F(ConversionTest, BonesCanBeLeftOut) {
    auto fill = [](BaMDMaterialGroup& g) {
        // A bone with only its end set; the body and material come from the group.
        BaMDBone bone;
        bone.end = BtPoint(0, 1, 0);
        g.bones.append(bone);
    };
    BaMDModel model = ArmDescription(fill);
    BaModelData without;
    model.convertHeaderTo(without);
    // Header first, then geometry with the flag false: the bone must be skipped.
    model.convertGeometryTo(without, false);
    EXPECT_TRUE(without.bones.empty());
    BaModelData with;
    model.toModelData(with);
    ASSERT_EQ(with.bones.size(), 1u);
    EXPECT_EQ(with.bones[0]->bodyId, 1);
    // skin takes material id 1 as the first unused id.
    EXPECT_EQ(with.bones[0]->materialId, 1);
    // The bone is also attached to its body.
    EXPECT_EQ(with.bodies.data[1]->numBones(), 1u);
}

TEST_F(ConversionTest, GeometryErrorsStopTheConversion) {
    struct Case {
        const char* what;
        void (*edit)(BaMDModel&);
        const char* message;
        // The count shows how far the conversion went before it stopped.
        size_t polygons;  // converted before the fault
    };
    const Case cases[] = {
        {"missing body", [](BaMDModel& m) { m.geometries.data[1]->body = "leg"; },
         "GEOMETRY section specifies a body, \"leg\", that does not exist.", 1},
        {"missing material",
         [](BaMDModel& m) {
             // The material groups are stored as a base type and cast back to reach the fields.
             static_cast<BaMDMaterialGroup*>(m.geometries.data[1]->materialGroups[0])->material = "fur";
         },
         "MATERIAL_GROUP specifies a material, \"fur\", that does not exist.", 1},
        {"missing flex body",
         [](BaMDModel& m) {
             // The flex lives in the vertex set all three geometries share, so it fails before the
             // first polygon.
             m.vertexSets.data[0]->effects.addFlex(FlexTo("tail", {{1, 1}}));
         },
         "A flexible vertex effect on body \"arm\" flexes to a non-existing body \"tail\".", 0},
        {"vertex index outside the set",
         [](BaMDModel& m) {
             // The first polygon of the second geometry converts, then 9 is past the five points.
             static_cast<BaMDMaterialGroup*>(m.geometries.data[1]->materialGroups[0])->polygons.append(Idx{1, 2, 9});
         },
         "GEOMETRY section of body \"arm\" uses vertex index 9, outside its vertex set of 5 vertices.", 2},
        {"index without vertex set", [](BaMDModel& m) { m.geometries.data[1]->vertices = "nothing"; },
         "GEOMETRY section of body \"arm\" uses vertex index 1, outside its vertex set of 0 vertices.", 1},
        {"texture coordinate outside",
         [](BaMDModel& m) {
             // The third vertex names coordinate 4, one past the three.
             BaMDTVertexIndex t[3] = {{1, 1}, {2, 2}, {3, 4}};
             static_cast<BaMDMaterialGroup*>(m.geometries.data[1]->materialGroups[0])->texturedPolygons.append(t, 3);
         },
         "GEOMETRY section of body \"arm\" uses texture coordinate index 4, outside its 3 texture coordinates.", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BtGlobalMessages.clear();
        // Three geometries of the arm, the fault in the second (or in the vertex set they
        // share): what came before it stays, nothing after it is converted.
        BaMDModel model = ArmDescription([](BaMDMaterialGroup& g) { g.polygons.append(Idx{1, 2, 3}); });
        // Copies of the first geometry make three with the same set; the edit reaches the second.
        model.addGeometry(*model.geometries.data[0]);
        model.addGeometry(*model.geometries.data[0]);
        c.edit(model);
        for (bool moving : {false, true}) {
            SCOPED_TRACE(moving ? "moving" : "copying");
            BtGlobalMessages.clear();
            // Each run works on a copy, so the move's deletions leave the edited model whole for
            // the next run.
            BaMDModel input(model);
            BaModelData md;
            if (moving)
                input.moveIntoModelData(md);
            else
                input.toModelData(md);
            // Both paths stop at the same fault with the same single message.
            EXPECT_EQ(Messages(), Strings{c.message});
            EXPECT_EQ(md.polygons.size(), c.polygons);
        }
    }
}

// moveIntoModelData converts as toModelData does, with the same messages, and deletes each
// GEOMETRY record once converted and each VERTICES record once the last geometry that takes
// it is done; a set that no geometry takes stays.
TEST_F(ConversionTest, MovingIntoModelDataConvertsAsCopying) {
    BaMDModel full;
    // The full fixture covers every record kind for the move.
    ASSERT_TRUE(full.load(VARNEL_TEST_DATA_DIR "/md_full.mdl", true)) << testing::PrintToString(Messages());
    // Three geometries share one set, the second with a polygon that names a vertex twice
    // (a warning); one set is taken by none.
    BaMDModel shared = ArmDescription([](BaMDMaterialGroup& g) { g.polygons.append(Idx{1, 2, 3}); });
    shared.addGeometry(*shared.geometries.data[0]);
    shared.addGeometry(*shared.geometries.data[0]);
    // Vertex 2 twice in the second geometry gives a duplicate warning both paths must report.
    static_cast<BaMDMaterialGroup*>(shared.geometries.data[1]->materialGroups[0])->polygons.append(Idx{1, 2, 2, 4});
    // "spare" is taken by no geometry, so the move must leave it.
    shared.addVertices(Vertices("spare", kSquare));
    const struct {
        const char* what;
        const BaMDModel& model;
        int setsLeft;
    } cases[] = {{"fixture", full, 0}, {"shared set", shared, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BtGlobalMessages.clear();
        BaModelData copied;
        c.model.toModelData(copied);
        const Strings copiedMessages = Messages();
        BtGlobalMessages.clear();
        BaMDModel input(c.model);
        BaModelData moved;
        input.moveIntoModelData(moved);
        // Same messages in the same order as the copy.
        EXPECT_EQ(Messages(), copiedMessages);
        EXPECT_EQ(Canonical(moved), Canonical(copied));
        ASSERT_GT(input.geometries.count, 0);
        // Every geometry slot is emptied, not removed: the count stays and each is null.
        for (int i = 0; i < input.geometries.count; ++i) EXPECT_EQ(input.geometries.data[i], nullptr);
        int setsLeft = 0;
        for (int i = 0; i < input.vertexSets.count; ++i) setsLeft += input.vertexSets.data[i] != nullptr;
        EXPECT_EQ(setsLeft, c.setsLeft);
        // Bodies are not consumed by the move.
        EXPECT_EQ(input.bodies.count, c.model.bodies.count);
    }
}

// An effect entry on a vertex the set lacks is dropped with one warning per kind and set;
// the conversion goes on.
TEST_F(ConversionTest, EffectsOnVerticesOutsideTheSetAreDroppedWithAWarning) {
    BaMDModel model = ArmDescription([](BaMDMaterialGroup& g) { g.polygons.append(Idx{1, 2, 3}); });
    // Vertex 0 is outside the set, 1-based.
    model.vertexSets.data[0]->effects.addBlend(BlendOf("smile", BtPoint(), 0));
    // Both flex entries name a missing vertex, yet one warning covers the kind in this set.
    model.vertexSets.data[0]->effects.addFlex(FlexTo("arm", {{1, 6}, {1, 2000000000}}));
    BtGlobalMessages.clear();
    BaModelData md;
    model.toModelData(md);
    // The FLEX warning comes before the BLEND one, though the blend was added first.
    EXPECT_EQ(Messages(), (Strings{"A FLEX effect in VERTICES \"arm_vertices\" names vertex 6, which the set of 5 "
                                   "vertices lacks; it is dropped.",
                                   "A BLEND effect in VERTICES \"arm_vertices\" names vertex 0, which the set of 5 "
                                   "vertices lacks; it is dropped."}));
    // These are warnings only: the conversion goes on.
    EXPECT_FALSE(BtHasError(BtGlobalMessages));
    EXPECT_EQ(md.polygons.size(), 1u);
}

TEST_F(ConversionTest, HeaderFailureStopsBeforeTheGeometry) {
    BaMDModel model = ArmDescription([](BaMDMaterialGroup& g) { g.polygons.append(Idx{1, 2, 1}); });
    // A parent that does not exist makes the body conversion fail before any geometry.
    model.addBody(Body("leg", -1, "hip"));
    BaModelData md;
    model.toModelData(md);
    // The degenerate polygon's warnings would otherwise stand above the error.
    EXPECT_EQ(Messages(), Strings{"Body \"leg\" specifies a parent body, \"hip\", that does not exist."});
    EXPECT_TRUE(BtHasError(BtGlobalMessages));
    // Arm, converted before leg, keeps slot 1.
    EXPECT_EQ(S(md.bodies.data[1]->name()), "arm");  // converted before the failure
}

TEST_F(ConversionTest, HeaderCarriesCombineSettingSliderGroupsAndBoneMaterial) {
    BaMDModel model;
    model.combineVertexNormals = false;
    // The bone material's name comes from BaBoneMaterialName, the same name the lookup below uses.
    model.addMaterial(Material(BaBoneMaterialName().c_str()));
    BaMDSliderGroup group;
    group.name = "face";
    model.addSliderGroup(group);
    BaModelData md;
    // Converting the header alone succeeds with 1.
    EXPECT_EQ(model.convertHeaderTo(md), 1);
    EXPECT_FALSE(md.combineVertexNormals);
    EXPECT_EQ(md.sliderGroups.count, 1);
    ASSERT_EQ(md.materials.count, 1);
    // As the only material it takes the first id, 1.
    EXPECT_EQ(md.findMaterial("bone_material")->id, 1);
    // With no root record the root keeps its default name.
    EXPECT_EQ(S(md.bodies.data[0]->name()), "ReferenceSystemZero");
}

// A base frame holding a number that is not finite has no BODY record (its angles would
// come out finite and turn the body): the model data save, the record of one body and the
// one-body conversion refuse it with an error.
TEST_F(ConversionTest, BaseFramesThatAreNotFiniteHaveNoRecord) {
    const std::string dir = TestMakeScratchDir("md_frame_");
    ASSERT_FALSE(dir.empty());
    const std::string target = dir + "/out.mdl";
    struct Row {
        const char* what;
        // Each row tries one way of writing the body and returns true when it refused.
        std::function<bool(const BaModelData&)> run;  // true when refused as it should be
    } rows[] = {
        {"saveV2",
         [&](const BaModelData& md) { return !md.saveV2(target.c_str()) && access(target.c_str(), F_OK) != 0; }},
        {"addBody",
         [](const BaModelData& md) {
             BaMDModel d;
             // The one-body record must be refused with a null result and no body added.
             return d.addBody(*md.bodies.data[1]) == nullptr && d.bodies.count == 0;
         }},
        {"addBodyOf",
         [](const BaModelData& md) {
             BaMDModel d;
             d.addBodyOf(md, 1, 1);
             return d.bodies.count == 0;
         }},
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Row& row : rows) {
        for (float bad : {inf, -inf, std::numeric_limits<float>::quiet_NaN()}) {
            // cell / 3 picks the row and cell % 3 the column: 1 is m[0][1], 10 is m[3][1].
            for (int cell : {1, 10}) {  // m[0][1] (rotation part) and m[3][1] (origin)
                SCOPED_TRACE(std::string(row.what) + " " + std::to_string(bad) + " " + std::to_string(cell));
                BaModelData md;
                md.addRootBody();
                BtCoordSystem frame = BtCoordSystem::identity;
                frame.m[cell / 3][cell % 3] = bad;
                md.addBody(1, 0, "arm", frame);
                BtGlobalMessages.clear();
                // Each of the three refusals must turn down every non-finite value in either cell.
                EXPECT_TRUE(row.run(md));
                const Strings texts = Messages();
                ASSERT_FALSE(texts.empty());
                // The first message must be the body's refusal, naming it.
                EXPECT_EQ(texts.front(),
                          "Body \"arm\" holds a number that is not finite (an overflow or an undefined result); "
                          "nothing is written.");
                EXPECT_TRUE(BtHasGlobalError());
                // Cleared so the next case starts with an empty list.
                BtGlobalMessages.clear();
            }
        }
    }
    // No file was written, so the folder is empty and rmdir removes it.
    rmdir(dir.c_str());
}

}  // namespace
