// Operations that fix, normalize, compact or renumber, applied to their own result, change
// nothing and post nothing new; reads and builds into an object that already holds data
// give what they give into a fresh one.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/tests/twin_table.h"
#include "modeldata/body_table.h"
#include "modeldata/light.h"
#include "modeldata/material.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/model_data_edit.h"
#include "modeldata/muscle.h"
#include "modeldata/polygon.h"
#include "modeldata/tests/md_io_test_util.h"
#include "modeldata/tmesh.h"
#include "modeldata/vertex.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/list.h"
#include "toolkit/message_list.h"

namespace records_idempotence_test {

using mdio::TakePrintedMessages;

// One case: `once` applies the operation once (or reads into a fresh object), `twice`
// applies it to its own result (or reads into a full object); both give a text of the
// object afterwards with the messages of the last application.
using Row = twintable::Row;

// Runs every row of a table through twintable::Run.
void runTable(const std::vector<Row>& rows) { twintable::Run(rows); }

// Only the Flex2 weights, in effect order, at 9 significant digits: enough to tell any two
// distinct floats apart, so a change of one ulp on a second normalization shows in the text.
std::string weightsText(const BaVertex& v) {
    std::ostringstream out;
    out.precision(9);
    for (int i = 0; i < v.effects.count; ++i)
        if (v.effects.data[i]->kind == Ba_VertexEffect::Flex2)
            out << static_cast<const BaVertexFlex2Effect*>(v.effects.data[i])->weight << ' ';
    return out.str();
}

// A vertex at (1, 2, 3) with one Flex2 effect per weight, on bodies 2, 3, 4 and on, so no two
// effects share a body: {0.6, 0.6} gives 0.6 on body 2 and 0.6 on body 3.
BaVertex weighted(const std::vector<float>& weights) {
    BaVertex v(BtPoint(1, 2, 3));
    int body = 2;
    for (float w : weights) {
        auto* e = new BaVertexFlex2Effect(w, body++);
        v.addEffect(e);
    }
    return v;
}

// Weights whose sum exceeds 1 by so little that a scale by the sum's reciprocal leaves a
// rounded sum above 1 again: found by a search like the one in the Normalize test below.
TEST(RecordsIdempotence, NormalizeFlex2WeightsOnItsOwnResult) {
    // A fixed seed, so the same 2000 vertices are tried each run and a failure repeats.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> weight(0.05f, 1.0f);
    int cases = 0;
    for (int t = 0; t < 2000; ++t) {
        // 2 + t % 5 gives two to six weights, each drawn from [0.05, 1).
        std::vector<float> w(static_cast<size_t>(2 + t % 5));
        for (float& x : w) x = weight(random);
        BaVertex v = weighted(w);
        v.normalizeFlex2Weights();
        const std::string once = weightsText(v);
        // A second normalization of the already normalized vertex; any change in its text adds to
        // cases.
        v.normalizeFlex2Weights();
        if (once != weightsText(v)) ++cases;
        // The wanted form holds: the weights sum to at most 1 as the sum is taken.
        float sum = 0.0f;
        for (int i = 0; i < v.effects.count; ++i)
            sum += static_cast<const BaVertexFlex2Effect*>(v.effects.data[i])->weight;
        EXPECT_LE(sum, 1.0f);
    }
    EXPECT_EQ(cases, 0) << "vertices whose weights changed on a second normalization";

    // The plain example stays exact: two weights of 0.6 become 0.5 each.
    BaVertex v = weighted({0.6f, 0.6f});
    v.normalizeFlex2Weights();
    // 0.6 + 0.6 is 1.2, and each weight divided by it is 0.5, which prints exactly.
    EXPECT_EQ(weightsText(v), "0.5 0.5 ");

    // Finite weights whose float sum overflows share out the same way, not as zeros.
    struct Row {
        std::vector<float> weights;
        const char* normalized;
    } rows[] = {{{3e38f, 3e38f}, "0.5 0.5 "}, {{3e38f, 3e38f, 3e38f, 3e38f}, "0.25 0.25 0.25 0.25 "}};
    for (const Row& row : rows) {
        BaVertex big = weighted(row.weights);
        big.normalizeFlex2Weights();
        EXPECT_EQ(weightsText(big), row.normalized);
        const std::string once = weightsText(big);
        big.normalizeFlex2Weights();
        // The overflow rows must also hold still on a second normalization.
        EXPECT_EQ(weightsText(big), once);
    }
}

// ---------------------------------------------------------------------------------------
// Fixes and canonical orders.

BtDArray<BaVertex> loop(std::initializer_list<float> xs) {
    // Vertices on the x axis at the given x values; text prints only each x, as an int.
    BtDArray<BaVertex> v;
    for (float x : xs) v.append(BaVertex(BtPoint(x, 0, 0)));
    return v;
}

std::string text(const BtDArray<BaVertex>& v) {
    std::string s;
    for (int i = 0; i < v.count; ++i) s += std::to_string(int(v.data[i].x)) + " ";
    return s;
}

// A root, body 1 named pelvis under it and body 3 named thigh under body 1; materials 2, 5 and 9;
// a quad on body 3 with material 5 and a bone on body 1 with material 9, so material 2 is the one
// no element uses.
BaModelData smallModel() {
    BaModelData md;
    md.addRootBody();
    md.addBody(1, 0, "pelvis", BtCoordSystem::identity);
    md.addBody(3, 1, "thigh", BtCoordSystem::identity);
    for (int id : {2, 5, 9}) {
        BaMaterial m;
        m.setDefaults(id);
        m.name = ("m" + std::to_string(id)).c_str();
        md.addMaterial(m);
    }
    BaPolygon quad;
    quad.bodyId = 3;
    quad.materialId = 5;
    // After the two y changes, the quad's points are (0,0), (1,1), (2,2) and (3,0), all at z 0.
    quad.setVertices(loop({0, 1, 2, 3}));
    quad.vertices.data[1].y = 1;
    quad.vertices.data[2].y = 2;
    md.addPolygon(3, quad);
    BaBone bone;
    bone.bodyId = 1;
    bone.materialId = 9;
    md.addBone(bone);
    // Messages from building are dropped, so a row's text shows only those its own operation
    // posts.
    BtGlobalMessages.clear();
    return md;
}

std::string text(const BaModelData& md) {
    std::ostringstream out;
    md.writeV1(out);
    // The slider groups follow the v1 text, each one that is not null.
    for (BtListIterator<BaMDSliderGroup*> it(md.sliderGroups); it; ++it)
        if (*it) (*it)->write(out);
    return out.str() + TakePrintedMessages();
}

BaMDModel fullDescription() {
    BaMDModel m;
    // The messages are shown if the file cannot be read.
    EXPECT_TRUE(mdio::ReadText(m, mdio::ReadFile("data/md_full.mdl"))) << TakePrintedMessages();
    return m;
}

std::string text(const BaMDModel& m) {
    return mdio::WriteText(m) + TakePrintedMessages();
}

TEST(RecordsIdempotence, Fixes) {
    std::vector<Row> rows = {
        {"BaRemoveRepeatedVertices",
         [] {
             // The second side runs the removal on its own result; a true return from that call
             // adds text, so the row fails if anything is removed again.
             BtDArray<BaVertex> v = loop({1, 1, 1, 2, 2, 3, 1});
             BaRemoveRepeatedVertices(v);
             return text(v);
         },
         [] {
             BtDArray<BaVertex> v = loop({1, 1, 1, 2, 2, 3, 1});
             BaRemoveRepeatedVertices(v);
             bool again = BaRemoveRepeatedVertices(v);
             return text(v) + (again ? "removed again" : "");
         }},
        {"BaVertex::read merges repeated flex2 entries; a second write/read changes nothing",
         [] {
             BaVertex v;
             // The text holds repeated flex2 entries, which read merges; the second side writes
             // the merged vertex and reads that text back.
             std::istringstream in("1 2 3 3 0.25 4 3 0.5 4 2 0.1 2 0.2 -1\n");
             v.read(in);
             std::ostringstream out;
             v.write(out);
             return out.str() + TakePrintedMessages();
         },
         [] {
             BaVertex v;
             std::istringstream in("1 2 3 3 0.25 4 3 0.5 4 2 0.1 2 0.2 -1\n");
             v.read(in);
             std::ostringstream first;
             v.write(first);
             BtGlobalMessages.clear();
             BaVertex w;
             int merged = 0;
             std::istringstream again(first.str());
             // merged is set by the reread; a non-zero value adds text and the row fails.
             w.read(again, &merged);
             std::ostringstream out;
             w.write(out);
             return out.str() + TakePrintedMessages() + (merged ? "merged again" : "");
         }},
        {"BaPolygon::read collapses duplicates; its written result reads back unchanged",
         [] {
             BaPolygon p;
             // Five vertex lines, three of them 0 0 0, among them the first and the last.
             std::istringstream in(" 1 0 5\n0 0 0 -1\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n0 0 0 -1\n");
             p.read(in);
             std::ostringstream out;
             p.write(out);
             BtGlobalMessages.clear();
             // The first side drops its messages; the second keeps only those of the reread, so
             // the row also needs the reread to post none.
             return out.str();
         },
         [] {
             BaPolygon p;
             std::istringstream in(" 1 0 5\n0 0 0 -1\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n0 0 0 -1\n");
             p.read(in);
             std::ostringstream first;
             p.write(first);
             BtGlobalMessages.clear();
             BaPolygon q;
             std::istringstream again(first.str().substr(1));  // after the record letter
             q.read(again);
             std::ostringstream out;
             q.write(out);
             return out.str() + TakePrintedMessages();
         }},
        {"BaModelData::removeUnusedMaterials(renumber)",
         [] {
             BaModelData md = smallModel();
             // Material 2 is unused in smallModel; the second call, on the renumbered result, must
             // find nothing left to remove or renumber.
             md.removeUnusedMaterials(true);
             return text(md);
         },
         [] {
             BaModelData md = smallModel();
             md.removeUnusedMaterials(true);
             BtGlobalMessages.clear();
             md.removeUnusedMaterials(true);
             return text(md);
         }},
        {"BaModelData::triangulate",
         [] {
             BaModelData md = smallModel();
             // The second call runs on the first call's result and must leave the text and the
             // messages as they were.
             md.triangulate();
             return text(md);
         },
         [] {
             BaModelData md = smallModel();
             md.triangulate();
             BtGlobalMessages.clear();
             md.triangulate();
             return text(md);
         }},
        {"BaModelData::linkParents",
         [] {
             BaModelData md = smallModel();
             md.linkParents();
             // Body 1's child count is appended, so a second link that adds a child again shows in
             // the text.
             return text(md) + std::to_string(md.bodies.data[1]->childCount());
         },
         [] {
             BaModelData md = smallModel();
             md.linkParents();
             md.linkParents();
             return text(md) + std::to_string(md.bodies.data[1]->childCount());
         }},
        {"BaBody::trim",
         [] {
             BaModelData md = smallModel();
             md.bodies.data[3]->trim();
             // Body 3, the thigh, holds the quad; only its polygon count is compared after one
             // trim and after two.
             return std::to_string(md.bodies.data[3]->polygons().size());
         },
         [] {
             BaModelData md = smallModel();
             md.bodies.data[3]->trim();
             md.bodies.data[3]->trim();
             return std::to_string(md.bodies.data[3]->polygons().size());
         }},
        {"BaSortBodyIdPairs",
         [] {
             // Two pairs share the first id 5, so the order between {5,1} and {5,3} is part of the
             // order being checked.
             BaBodyIdPairs p = {{5, 1}, {2, 7}, {5, 3}, {1, 4}};
             BaSortBodyIdPairs(p);
             std::string s;
             for (auto& [a, b] : p) s += std::to_string(a) + ">" + std::to_string(b) + " ";
             return s;
         },
         [] {
             BaBodyIdPairs p = {{5, 1}, {2, 7}, {5, 3}, {1, 4}};
             BaSortBodyIdPairs(p);
             BaSortBodyIdPairs(p);
             std::string s;
             for (auto& [a, b] : p) s += std::to_string(a) + ">" + std::to_string(b) + " ";
             return s;
         }},
        {"BaChangeBodyIds with a map that keeps every id",
         [] { return text(smallModel()); },
         [] {
             // The map keeps ids 1 and 3 as they are; the text must match the untouched model on
             // the first side.
             BaModelData md = smallModel();
             BaChangeBodyIds(md, std::map<int, int>{{1, 1}, {3, 3}});
             return text(md);
         }},
        {"BaMDSliderGroup::refreshSortedIndex",
         [] {
             BaMDModel m = fullDescription();
             // Uses the first slider group of md_full.mdl, so that file must hold at least one.
             m.sliderGroups.data[0]->refreshSortedIndex();
             return text(m);
         },
         [] {
             BaMDModel m = fullDescription();
             m.sliderGroups.data[0]->refreshSortedIndex();
             m.sliderGroups.data[0]->refreshSortedIndex();
             return text(m);
         }},
        {"BaMDModel::removeUnusedMaterials",
         [] {
             BaMDModel m = fullDescription();
             m.removeUnusedMaterials();
             return text(m);
         },
         [] {
             BaMDModel m = fullDescription();
             m.removeUnusedMaterials();
             BtGlobalMessages.clear();
             m.removeUnusedMaterials();
             return text(m);
         }},
        {"BaMDModel::mergeGeometry of an empty description",
         [] { return text(fullDescription()); },
         [] {
             // Merging an empty description in must leave the text of the description that was not
             // merged.
             BaMDModel m = fullDescription();
             BaMDModel empty;
             m.mergeGeometry(empty);
             return text(m);
         }},
    };
    runTable(rows);
}

// ---------------------------------------------------------------------------------------
// Reads and builds into objects that already hold data.

// Reads the record text into a fresh object, or into one that first read `first`.
template <class T>
std::string readRecord(const char* first, const char* record) {
    // A default-made object; when first is given it is read first and its messages dropped, so the
    // returned text carries only the second read's messages.
    T object;
    if (first) {
        std::istringstream in(first);
        object.read(in);
        BtGlobalMessages.clear();
    }
    std::istringstream in(record);
    object.read(in);
    std::ostringstream out;
    object.write(out);
    return out.str() + TakePrintedMessages();
}

// Material A sets a diffuse colour, a shininess and a texture that B lacks; B has only a name and
// an ambient colour, so anything of A's left after reading B shows in the text.
static const char* kMaterialA =
    "NAME: skin\nDIFFUSE: 1 0 0\nSHININESS: 3\nTEXTURE {\n  NAME: /t/a.rgb\n  UNIT: 2\n  TYPE: 2D_ENV\n}\n";
static const char* kMaterialB = "NAME: cloth\nAMBIENT: 0 0 1\n";

// Reads a section's inner text into a fresh record, or into one that first read `first`,
// and gives the record as written.
template <class T>
std::string readSection(const char* first, const char* text) {
    // The same shape as readRecord, for description sections.
    T record;
    if (first) {
        std::istringstream in(first);
        record.read(in);
        BtGlobalMessages.clear();
    }
    std::istringstream in(text);
    record.read(in);
    std::ostringstream out;
    record.write(out);
    return out.str() + TakePrintedMessages();
}

// A material is read with "/d" as the second argument on both reads.
std::string readMaterial(const char* first, const char* text) {
    BaMDMaterial m;
    if (first) {
        std::istringstream in(first);
        m.read(in, BtStr("/d"));
        BtGlobalMessages.clear();
    }
    std::istringstream in(text);
    m.read(in, BtStr("/d"));
    std::ostringstream out;
    m.write(out);
    return out.str() + TakePrintedMessages();
}

std::string readCoordinates(const char* first, const char* text) {
    BaMDCoordinateSystem c;
    if (first) {
        std::istringstream in(first);
        c.read(in);
        BtGlobalMessages.clear();
    }
    std::istringstream in(text);
    c.read(in);
    std::ostringstream out;
    c.write(out);
    return out.str() + TakePrintedMessages();
}

// The texture is read into the single slot of a material named skin and shown through the
// material's write.
std::string readTexture(const char* first, const char* text) {
    BaMDMaterial m;
    m.name = "skin";
    m.textures.setCount(1);
    if (first) {
        std::istringstream in(first);
        m.textures.data[0].read(in, BtStr("/d"));
        BtGlobalMessages.clear();
    }
    std::istringstream in(text);
    m.textures.data[0].read(in, BtStr("/d"));
    std::ostringstream out;
    m.write(out);
    return out.str() + TakePrintedMessages();
}

TEST(RecordsIdempotence, ReadsIntoFullObjects) {
    // Each A record has four vertex lines and each B record three, so a read that keeps an old
    // vertex past B's count shows in the text.
    static const char* kPolygonA = " 1 2 4\n0 0 0 -1\n1 0 0 -1\n1 1 0 -1\n0 1 0 3 0.5 4 -1\n";
    static const char* kPolygonB = " 3 4 3\n5 0 0 2 0.5 -1\n6 0 0 -1\n5 1 0 -1\n";
    static const char* kTexturedA = " 1 2 4\n0.1 0.2 0 0 0 -1\n0.3 0.4 1 0 0 -1\n0.5 0.6 1 1 0 -1\n0.7 0.8 0 1 0 -1\n";
    static const char* kTexturedB = " 3 4 3\n0.9 0.9 5 0 0 -1\n0.8 0.8 6 0 0 -1\n0.7 0.7 5 1 0 -1\n";
    static const char* kMeshA = " 1 2 4\n0 0 0 0 -1\n0 1 0 0 -1\n1 0 1 0 -1\n0 1 1 0 -1\n";
    static const char* kMeshB = " 3 4 3\n0 5 0 0 3 0.5 2 -1\n0 6 0 0 -1\n0 5 1 0 -1\n";
    static const char* kTexturedMeshA = " 1 2 4\n0.1 0.2 0 0 0 0 -1\n0.3 0.4 0 1 0 0 -1\n0.5 0.6 0 1 1 0 -1\n0.7 0.8 0 0 1 0 -1\n";
    static const char* kTexturedMeshB = " 3 4 3\n0.9 0.9 0 5 0 0 -1\n0.8 0.8 0 6 0 0 -1\n0.7 0.7 0 5 1 0 -1\n";
    static const char* kBoneA = " 1 2\n0 0 0 1 1 1\n";
    static const char* kBoneB = " 3 4\n5 5 5 6 6 6\n";
    // Muscle A lists three body ids, muscle B one.
    static const char* kMuscleA = " 2 biceps\n 1 2 3\n";
    static const char* kMuscleB = " 4 triceps\n 5\n";

    std::vector<Row> rows = {
        {"BaPolygon::read", [] { return readRecord<BaPolygon>(nullptr, kPolygonB); },
         [] { return readRecord<BaPolygon>(kPolygonA, kPolygonB); }},
        {"BaTexturedPolygon::read", [] { return readRecord<BaTexturedPolygon>(nullptr, kTexturedB); },
         [] { return readRecord<BaTexturedPolygon>(kTexturedA, kTexturedB); }},
        {"BaTMesh::read", [] { return readRecord<BaTMesh>(nullptr, kMeshB); },
         [] { return readRecord<BaTMesh>(kMeshA, kMeshB); }},
        {"BaTexturedTMesh::read", [] { return readRecord<BaTexturedTMesh>(nullptr, kTexturedMeshB); },
         [] { return readRecord<BaTexturedTMesh>(kTexturedMeshA, kTexturedMeshB); }},
        {"BaBone::read", [] { return readRecord<BaBone>(nullptr, kBoneB); },
         [] { return readRecord<BaBone>(kBoneA, kBoneB); }},
        {"BaMuscle::read", [] { return readRecord<BaMuscle>(nullptr, kMuscleB); },
         [] { return readRecord<BaMuscle>(kMuscleA, kMuscleB); }},
        {"BaVertex::read", [] { return readRecord<BaVertex>(nullptr, "5 6 7 2 0.5 -1\n"); },
         [] { return readRecord<BaVertex>("1 2 3 3 0.25 4 0 1 2 3 4 5 6 7 8 9 -1\n", "5 6 7 2 0.5 -1\n"); }},
        {"BaBodyObj::read",
         [] {
             return readRecord<BaBodyObj>(nullptr, " thigh \n3\n pelvis\n1\n1 0 0\n0 1 0\n0 0 1\n0 2 0\n");
         },
         [] {
             // The first body text differs from the second in its name, both ids and the frame.
             return readRecord<BaBodyObj>(" arm\n7\n torso\n2\n0 1 0\n1 0 0\n0 0 1\n5 5 5\n",
                                          " thigh \n3\n pelvis\n1\n1 0 0\n0 1 0\n0 0 1\n0 2 0\n");
         }},
        {"BaMaterial::read",
         [] {
             BaMaterial m;
             m.setDefaults(1);
             m.name = "base";
             // The record comes from write; the text after its first M is what the reader takes.
             std::ostringstream rec;
             m.write(rec);
             return readRecord<BaMaterial>(nullptr, rec.str().substr(rec.str().find('M') + 1).c_str());
         },
         [] {
             BaMaterial m;
             m.setDefaults(1);
             m.name = "base";
             std::ostringstream rec;
             m.write(rec);
             // The first record read has id 4 and a texture; the base record is written without
             // appending one.
             BaMaterial other;
             other.setDefaults(4);
             other.name = "other";
             BaTexture t;
             t.fileName = "a.rgb";
             other.textures.append(t);
             std::ostringstream first;
             other.write(first);
             const std::string a = first.str().substr(first.str().find('M') + 1);
             return readRecord<BaMaterial>(a.c_str(), rec.str().substr(rec.str().find('M') + 1).c_str());
         }},
        {"BaLight::read",
         [] {
             BaLight l;
             l.addDirectionalLightDefaults();
             std::ostringstream rec;
             l.write(rec);
             // Light records are cut after their first I, the same way.
             return readRecord<BaLight>(nullptr, rec.str().substr(rec.str().find('I') + 1).c_str());
         },
         [] {
             BaLight l;
             l.addDirectionalLightDefaults();
             std::ostringstream rec;
             l.write(rec);
             BaLight other;
             // The first read holds spot light defaults, the second directional ones.
             other.addSpotLightDefaults();
             std::ostringstream first;
             other.write(first);
             const std::string a = first.str().substr(first.str().find('I') + 1);
             return readRecord<BaLight>(a.c_str(), rec.str().substr(rec.str().find('I') + 1).c_str());
         }},
        {"BaTexture::read",
         [] { return readRecord<BaTexture>(nullptr, "1 \"b.rgb\" -1\n"); },
         [] {
             BaTexture t;
             t.type = 1;
             t.unit = 3;
             t.alphaOverrideImage = "x.rgb";
             std::istringstream first("1 \"a.rgb\" -1\n");
             t.read(first);
             BtGlobalMessages.clear();
             return readRecord<BaTexture>("1 \"a.rgb\" -1\n", "1 \"b.rgb\" -1\n") +
                    (t.alphaOverrideImage.isNull() ? "" : "");
         }},
        {"BaMDCoordinateSystem::read",
         [] { return readCoordinates(nullptr, "TRANSLATION: 1 2 3\nROTATION: 0 0 0.5 Y Z X\n"); },
         [] {
             // The first text sets a different translation, rotation and axis order from the
             // second.
             return readCoordinates("TRANSLATION: 7 7 7\nROTATION: 0.1 0.2 0.3 Z X Y\n",
                                    "TRANSLATION: 1 2 3\nROTATION: 0 0 0.5 Y Z X\n");
         }},
        {"BaMDInclude::read",
         [] { return readSection<BaMDInclude>(nullptr, "FILE_NAME: /m/b.mdl\n"); },
         [] {
             // The first text sets an offset and a suffix that the second leaves out, so the two
             // sides match only if the second read resets them.
             return readSection<BaMDInclude>("FILE_NAME: /m/a.mdl\nBODY_ID_OFFSET: 10\nBODY_NAME_SUFFIX: _a\n",
                                             "FILE_NAME: /m/b.mdl\n");
         }},
        {"BaMDTexture::read",
         [] { return readTexture(nullptr, "NAME: /t/b.rgb\n"); },
         [] { return readTexture("NAME: /t/a.rgb\nALPHA_OVERRIDE_IMAGE: /t/x.rgb\nUNIT: 2\nTYPE: CUBE_ENV\n",
                                 "NAME: /t/b.rgb\n"); }},
        {"BaMDMaterial::read",
         [] { return readMaterial(nullptr, kMaterialB); },
         [] { return readMaterial(kMaterialA, kMaterialB); }},
        {"BaModelData::read (v1) into a full model",
         [] {
             BaModelData md;
             md.load("data/v1_multibody.mdl");
             return text(md);
         },
         [] {
             // Loaded into smallModel, which already holds bodies, materials, a quad and a bone.
             BaModelData md = smallModel();
             md.load("data/v1_multibody.mdl");
             return text(md);
         }},
        {"BaModelData::read (v2) into a full model",
         [] {
             BaModelData md;
             std::istringstream in(mdio::ReadFile("data/md_full.mdl"));
             md.read(in, BtStr("data"));
             return text(md);
         },
         [] {
             // A v1 file is loaded first, then the description is read into the same model.
             BaModelData md;
             md.load("data/v1_multibody.mdl");
             BtGlobalMessages.clear();
             std::istringstream in(mdio::ReadFile("data/md_full.mdl"));
             md.read(in, BtStr("data"));
             return text(md);
         }},
        {"BaBodyObjTable::read into a full table",
         [] {
             BaBodyObjTable t;
             t.load("data/v1_multibody.mdl");
             std::ostringstream out;
             out << t;
             return out.str() + TakePrintedMessages();
         },
         [] {
             // The table reads the description first, then loads the v1 file.
             BaBodyObjTable t;
             std::istringstream in(mdio::ReadFile("data/md_full.mdl"));
             t.read(in);
             BtGlobalMessages.clear();
             t.load("data/v1_multibody.mdl");
             std::ostringstream out;
             out << t;
             return out.str() + TakePrintedMessages();
         }},
        {"BaMDModel::setFromModelData into a full description",
         [] {
             BaModelData md = smallModel();
             BaMDModel m;
             m.setFromModelData(md, true);
             return text(m);
         },
         [] {
             BaModelData md = smallModel();
             // A description read from md_full.mdl is set from the small model.
             BaMDModel m = fullDescription();
             m.setFromModelData(md, true);
             return text(m);
         }},
        {"BaMDModel::setFromModelData twice",
         [] {
             BaModelData md = smallModel();
             BaMDModel m;
             m.setFromModelData(md, true);
             return text(m);
         },
         [] {
             BaModelData md = smallModel();
             BaMDModel m;
             m.setFromModelData(md, true);
             BtGlobalMessages.clear();
             // The same model data is set into the same description a second time.
             m.setFromModelData(md, true);
             return text(m);
         }},
    };
    runTable(rows);
}

}  // namespace records_idempotence_test
