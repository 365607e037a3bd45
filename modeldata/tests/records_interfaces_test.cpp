// The model data classes as a caller holding them uses them: one call of each operation
// with the argument forms the callers pass, on small objects, and records cut at the end
// of their input.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/body.h"
#include "modeldata/body_table.h"
#include "modeldata/element_indexer.h"
#include "modeldata/light.h"
#include "modeldata/material.h"
#include "modeldata/md_cache.h"
#include "modeldata/md_model.h"
#include "modeldata/md_vertex_sets.h"
#include "modeldata/model_data.h"
#include "modeldata/muscle.h"
#include "modeldata/polygon.h"
#include "modeldata/tests/md_io_test_util.h"
#include "modeldata/tmesh.h"
#include "modeldata/vertex.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/list.h"
#include "toolkit/message_list.h"

namespace records_interfaces_test {

class RecordsInterfaces : public ::testing::Test {
protected:
    // Both hooks empty the global message list, so each test starts and ends with no messages. The
    // failure text from newest() then shows only messages posted during the current test.
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// Returns the text of the head of the global message list, or an empty string when the list is
// empty. Assertions stream this text so a failure shows why the operation under test refused.
std::string newest() {
    const BtMessage* m = BtGlobalMessages.head();
    return m ? m->text().c_str() : "";
}

BaVertex vertexAt(float x, float y, int flex2Body = -1) {
    BaVertex v(BtPoint(x, y, 0));
    if (flex2Body >= 0) v.addEffect(new BaVertexFlex2Effect(0.5f, flex2Body));
    return v;
}

// Root, 1 "pelvis" (material 1: a triangle, a textured triangle, a strip, a bone), 2
// "thigh" under 1 (a triangle weighted towards 1).
BaModelData smallModel() {
    // Vertex counts follow from the steps below: pelvis gets 3 (triangle) + 3 (textured triangle)
    // + 4 (strip), and thigh gets 3. The tests check the total of 13 against that.
    BaModelData md;
    md.addRootBody();
    md.addBody(1, 0, "pelvis", BtCoordSystem::identity);
    md.addBody(2, 1, "thigh", BtCoordSystem::identity);
    BaMaterial skin;
    // The argument of setDefaults is the material's id, as findMaterial(7) after setDefaults(7)
    // shows in MaterialsAndLights.
    skin.setDefaults(1);
    skin.name = "skin";
    md.addMaterial(skin);
    BaPolygon p;
    p.bodyId = 1;
    p.materialId = 1;
    BtDArray<BaVertex> v;
    v.append(vertexAt(0, 0));
    v.append(vertexAt(1, 0));
    v.append(vertexAt(0, 1));
    p.setVertices(v);
    md.addPolygon(1, p);
    BtDArray<BaTextureCoords> uv;
    for (int i = 0; i < 3; ++i) uv.append(BaTextureCoords(0.5f * float(i), 0.0f));
    // The textured copy pairs the triangle's three vertices with the coordinates (0,0), (0.5,0)
    // and (1,0).
    md.addTexturedPolygon(1, BaTexturedPolygon(p, uv));
    BaTMesh strip;
    strip.bodyId = 1;
    strip.materialId = 1;
    for (int i = 0; i < 4; ++i) {
        // i % 2 and i / 2 place the four strip vertices at (0,0), (1,0), (0,1) and (1,1), each
        // with a swap flag of 0.
        strip.vertices.append(vertexAt(float(i % 2), float(i / 2)));
        strip.swapFlags.append(0);
    }
    md.addTMesh(1, strip);
    BaBone bone;
    bone.bodyId = 1;
    bone.materialId = 1;
    bone.end = BtPoint(0, 1, 0);
    md.addBone(bone);
    // The triangle p is reused for thigh. Only its first vertex is replaced by one weighted
    // towards body 1, which gives thigh its single flex2 body id.
    p.bodyId = 2;
    p.vertices.data[0] = vertexAt(0, 0, 1);
    md.addPolygon(2, p);
    // Clears whatever the building steps posted, so callers see only messages from their own
    // operations.
    BtGlobalMessages.clear();
    return md;
}

TEST_F(RecordsInterfaces, BodiesAndBodyTable) {
    BaModelData md = smallModel();
    BaBody* pelvis = md.findBody("pelvis");
    BaBody* thigh = md.findBody("thigh");
    ASSERT_TRUE(pelvis && thigh);
    // Parent, parent id and scale are read through the BaGenericBody base, the interface a generic
    // caller holds.
    const BaGenericBody& generic = *thigh;
    EXPECT_EQ(generic.parentId(), 1);
    EXPECT_EQ(generic.parent(), pelvis);
    EXPECT_EQ(pelvis->childCount(), 1);
    EXPECT_EQ(pelvis->child(0), thigh);
    EXPECT_TRUE(thigh->isDescendantOf(pelvis));
    // A body does not count as its own descendant.
    EXPECT_FALSE(pelvis->isDescendantOf(pelvis));
    EXPECT_EQ(generic.scale(), 1.0f);

    BaBodyObj node;
    // The copied node gets the id and name, but its parent is left unset, which the stream dump
    // prints as unassigned.
    BaCopyBodyNode(generic, node);
    EXPECT_EQ(node.id(), 2);
    EXPECT_STREQ(node.name().c_str(), "thigh");
    std::ostringstream dump;
    dump << node;
    EXPECT_NE(dump.str().find("Parent Name:\t[parent unassigned]\n"), std::string::npos);

    BtList<int> ids;
    // Thigh's only weighted vertex points at body 1, so exactly one id is collected.
    thigh->collectFlex2BodyIds(ids);
    EXPECT_EQ(ids.count, 1);
    std::vector<BaVertex*> vertices;
    pelvis->collectVertices(vertices);
    // The bone adds no vertices. Only the triangle, the textured triangle and the strip count: 3 +
    // 3 + 4.
    EXPECT_EQ(vertices.size(), 3u + 3u + 4u);
    EXPECT_TRUE(pelvis->hasGeometry());

    // The indexers of the removal helpers, each kind once.
    BaElementSearchIndexer<BaPolygon> search(&md.polygons);
    // Polygons are stored in the order they were added, so index 1 is thigh's triangle, added
    // after pelvis's.
    EXPECT_EQ(search.indexOf(md.polygons[1]), 1);
    BaElementMapIndexer<BaTexturedPolygon> map(&md.texturedPolygons);
    // One removal uses each indexer kind. Afterwards only pelvis's plain triangle remains, and
    // thigh has no polygons.
    md.removeTexturedPolygonAt(1, 0, map);
    EXPECT_EQ(md.texturedPolygons.size(), 0u);
    md.removePolygonAt(2, 0, search);
    EXPECT_EQ(md.polygons.size(), 1u);
    EXPECT_EQ(thigh->numPolygons(), 0u);

    BaBodyObjTable table;
    // The table counts the root body as well, hence 3 against the model's numBodies() of 2. Entry
    // 2 (thigh) points at entry 1 (pelvis) as its parent.
    md.fillBodyObjTable(table);
    EXPECT_EQ(table.numBodies, 3);
    ASSERT_EQ(table.count, 3);
    EXPECT_EQ(table.data[2]->parent(), table.data[1]);
    BaBodyObjTable copy(table);
    EXPECT_EQ(copy.numBodies, 3);
}

TEST_F(RecordsInterfaces, VerticesPolygonsMeshesBonesMuscles) {
    // The vertex starts with a flex2 effect of weight 0.5 towards body 4, so the later effect for
    // body 4 is merged rather than added.
    BaVertex v = vertexAt(1, 2, 4);
    auto* flex = new BaVertexFlexEffect();
    flex->weight = 0.25f;
    EXPECT_TRUE(v.addFlexEffect(flex));
    auto* again = new BaVertexFlex2Effect(0.75f, 4);
    EXPECT_FALSE(v.addFlex2Effect(again));  // merged into the first: the caller keeps it
    delete again;
    v.normalizeFlex2Weights();
    EXPECT_TRUE(v.hasUniqueFlex2Bodies());
    // Renaming body 4 to 6 is what puts 6 in the written line below.
    v.replaceFlex2BodyId(4, 6);
    BtCoordSystem shift = BtCoordSystem::identity;
    // Setting m[3][0] moves the point by 1 in x, taking x from 1 to 2, as the next check confirms.
    shift.m[3][0] = 1.0f;
    v.transform(shift);
    EXPECT_EQ(v.x, 2.0f);
    std::ostringstream entry;
    EXPECT_TRUE(v.write(entry));
    EXPECT_EQ(entry.str(), "2   2   0   3 1 6 2 0.25 -1\n");

    BaTexturedPolygon tp;
    // With an empty vertex array, numVertices is set by hand to 2, and that count decides how many
    // pairs setTextureCoords takes from the plain array.
    tp.setVertices(BtDArray<BaVertex>());
    BaTextureCoords pairs[2] = {BaTextureCoords(1, 2), BaTextureCoords(3, 4)};
    tp.numVertices = 2;
    tp.setTextureCoords(pairs);
    EXPECT_EQ(tp.textureCoords.count, 2);
    // Reversing also reverses the coordinate pairs, so (3,4) comes first.
    tp.reverse();
    EXPECT_EQ(tp.textureCoords.data[0].u, 3.0f);

    BaTexturedTMesh mesh;
    mesh.vertices.append(vertexAt(0, 0, 3));
    mesh.swapFlags.append(0);
    mesh.setTextureCoords(pairs);
    mesh.setBodyId(7);
    std::ostringstream record;
    EXPECT_TRUE(mesh.write(record));
    // Only the record's first line is compared; it carries the body id 7 set just above.
    EXPECT_EQ(record.str().substr(0, 11), "t  7  0  1\n");

    BaBone bone;
    bone.end = BtPoint(0, 0, 2);
    float b[6];
    // The last bounding value is checked against the bone's end point z of 2.
    bone.boundingBox(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5], 1.0f, 8);
    EXPECT_NEAR(b[5], 2.0f, 1e-6);

    BaMuscle muscle;
    // The muscle text holds a name line followed by a line of body ids. Replacing 2 by 9 removes 2
    // and leaves 5 untouched.
    std::istringstream in(" 3 biceps\n 2 5 2\n");
    EXPECT_TRUE(muscle.read(in));
    muscle.replaceBodyId(2, 9);
    EXPECT_TRUE(muscle.hasBodyId(5));
    EXPECT_FALSE(muscle.hasBodyId(2));
}

TEST_F(RecordsInterfaces, MaterialsAndLights) {
    BaMaterial bone;
    bone.setBoneDefaults(4);
    BaMaterial same(bone);
    // A copied bone material compares equal to its source. BaFindEqualMaterial is then exercised
    // on a typed list and on a plain double linked list.
    EXPECT_TRUE(same == bone);
    BtList<BaMaterial*> list;
    list.append(&same);
    EXPECT_EQ(BaFindEqualMaterial(list, bone, true), &same);
    BtDoubleLinkedList plain;  // borrows the material as its node's data
    plain.append(&same);
    EXPECT_EQ(BaFindEqualMaterial(plain, bone, false), &same);

    BaLight light;
    light.addSpotLightDefaults();
    ASSERT_TRUE(light.spotLightAttr() && light.spotDirectionAttr() && light.attenuationAttr());
    // pack returns the end of what it wrote, so the difference from the start is the number of
    // floats written.
    Ba_LightAttr* copy = BaCopyLightAttr(*light.positionAttr());
    ASSERT_TRUE(copy);
    float packed[8];
    EXPECT_EQ(copy->pack(packed) - packed, 5);  // the code, then x, y, z and w
    delete copy;
    BaLight other(light);
    EXPECT_EQ(other.attributes.count, light.attributes.count);
    // clear leaves the light with no attributes.
    other.clear();
    EXPECT_EQ(other.attributes.count, 0);

    BaModelData md = smallModel();
    BaMaterial unused;
    unused.setDefaults(7);
    unused.name = "unused";
    md.addMaterial(unused);
    // Id 7 and the name "unused" lead to the same material.
    EXPECT_EQ(md.findMaterial(7), md.findMaterial("unused"));
    EXPECT_EQ(md.maxMaterialId(), 7);
    // With ids 1 and 7 taken, the model hands out 2.
    EXPECT_EQ(md.unusedMaterialId(), 2);
    EXPECT_EQ(md.findEqualMaterialId(unused, true), 1);  // the defaults of id 1 are equal
    BtList<BaMaterial*> used, notUsed;
    // Skin is used by pelvis's geometry and "unused" by nothing, so each list gets one.
    md.partitionMaterials(used, notUsed);
    EXPECT_EQ(used.count, 1);
    EXPECT_EQ(notUsed.count, 1);
    BtList<BaMaterial*> ofBody;
    md.collectBodyMaterials(ofBody, 1);
    EXPECT_EQ(ofBody.count, 1);
    BtList<BtStr> textures;
    md.collectTextureNames(textures);
    // Neither material here names a texture, so no texture names are collected.
    EXPECT_EQ(textures.count, 0);
}

TEST_F(RecordsInterfaces, ModelDataAggregateEditingAndCopy) {
    BaModelData md = smallModel();
    std::set<BtStr> names;
    // Two names are collected: the root body is not among them, just as numBodies() reports 2.
    md.collectBodyNames(names);
    EXPECT_EQ(names.size(), 2u);
    BtList<BaBody*> leaves;
    // Thigh is the only body without children.
    md.collectLeafBodies(leaves);
    EXPECT_EQ(leaves.count, 1);
    EXPECT_EQ(md.numBodies(), 2);
    EXPECT_EQ(md.numVertices(), 3 + 3 + 4 + 3);
    BtArray<BaVertex*> all;
    md.collectVertices(all);
    EXPECT_EQ(all.count, md.numVertices());
    // The identity map 1 to 1 leaves every material id as it was.
    md.remapMaterialIds(md.bodies.data[1], std::map<int, int>{{1, 1}});

    // Both the copy constructor and assignment are exercised. The equal vertex count on the
    // assigned model is the observed result.
    BaModelData copy(md);
    BaModelData assigned;
    assigned = copy;
    EXPECT_EQ(assigned.numVertices(), md.numVertices());

    // Chains out into another model: both stay whole.
    std::set<int> chain, materials;
    int largest = 0;
    // Thigh has no children, so its chain holds only its own id.
    BaCollectChainIds(md.bodies.data[2], chain, largest, materials);
    EXPECT_EQ(chain, (std::set<int>{2}));
    BtCoordSystem frame = BtCoordSystem::identity;
    BaAccumulateGlobalFrame(frame, md.bodies.data[2]);
    BaModelData target;
    // After extraction thigh lives only in target, and md keeps pelvis alone.
    md.extractChain(target, 2, true);
    EXPECT_EQ(target.numBodies(), 1);
    EXPECT_EQ(md.numBodies(), 1);
    target.changeBodyId(2, 5);
    ASSERT_TRUE(target.findBody("thigh"));
    EXPECT_EQ(target.findBody("thigh")->id(), 5);

    // Per-body replacement and removal.
    copy.swapBodyIds(1, 2);
    EXPECT_EQ(copy.findBody("pelvis")->id(), 2);
    std::vector<BaPolygon*> taken;
    copy.takeBodyPolygons(taken, 2);
    EXPECT_EQ(taken.size(), 1u);
    copy.bodies.data[2]->clearPolygons();
    // The order here is take, clear, add back, then delete the taken list.
    copy.addBodyPolygons(2, taken);
    BaDeletePolygons(taken);
    copy.triangulate();
    copy.removeBones();
    EXPECT_TRUE(copy.bones.empty());
    copy.removeBody(copy.findBody("thigh"));
    EXPECT_EQ(copy.numBodies(), 1);
    copy.removeUnusedMaterials(true);
    copy.removeGeometry();
    copy.deleteLights();
    EXPECT_EQ(copy.numVertices(), 0);
    // None of the editing steps above may post an error.
    EXPECT_FALSE(BtHasGlobalError()) << newest();
}

TEST_F(RecordsInterfaces, V1FileAndDescriptionConversions) {
    mdio::ScratchDir dir;
    BaModelData md = smallModel();
    const std::string v1 = dir.file("a.mdl");
    ASSERT_TRUE(md.saveV1(v1.c_str())) << newest();
    float version = 0.0f;
    EXPECT_TRUE(BaReadModelFileHeader(v1.c_str(), &version));
    // A v1 save writes version 1.3. That same version is set on the material read in the
    // cut-record test.
    EXPECT_NEAR(version, 1.3f, 1e-6);
    BaModelData back;
    ASSERT_TRUE(back.load(v1.c_str())) << newest();
    EXPECT_EQ(back.numVertices(), md.numVertices());
    BaBodyObjTable table;
    // The body table reads the same v1 file and counts the root as well.
    EXPECT_TRUE(table.load(v1.c_str()));
    EXPECT_EQ(table.numBodies, 3);

    const std::string v2 = dir.file("b.mdl");
    ASSERT_TRUE(md.saveV2(v2.c_str())) << newest();
    BaModelData fromV2;
    ASSERT_TRUE(fromV2.load(v2.c_str())) << newest();
    EXPECT_EQ(fromV2.numBodies(), 2);

    // The conversion's steps one by one, as a caller that converts by hand takes them.
    BaMDModel description;
    description.setFromModelData(md, true);
    BaMDModel one;
    // Thigh has one polygon, which gives one geometry.
    one.addBodyOf(md, 2, 1);
    EXPECT_EQ(one.geometries.count, 1);
    BaModelData target;
    target.addRootBody();
    EXPECT_NE(description.convertHeaderTo(target), 0);
    description.convertGeometryTo(target, true);
    // The converted model ends with the same vertex count as the source, 13.
    EXPECT_EQ(target.numVertices(), md.numVertices() - 4 + 4);
    BaModelData materialsOnly;
    // Only skin exists in md, so one material is added.
    description.addMaterialsTo(materialsOnly, false, true);
    EXPECT_EQ(materialsOnly.materials.count, 1);

    BaMDVertexCollector collector(*md.bodies.data[1]);
    // The point (1,0,0) is pelvis's second triangle vertex, found at index 1.
    EXPECT_EQ(collector.find(BtPoint(1, 0, 0)), 1);
    BaMDModel perBody;
    perBody.addVerticesOf(md, *md.bodies.data[1], collector);
    perBody.addGeometryOf(md, *md.bodies.data[1], &collector);
    EXPECT_EQ(perBody.vertexSets.count, 1);
    EXPECT_EQ(perBody.geometries.count, 1);
    EXPECT_FALSE(BtHasGlobalError()) << newest();

    // Handed another body's collector, the vertex set holds this body's own coordinates,
    // as the geometry built beside it does.
    BaMDVertexCollector ofBody2(*md.bodies.data[2]);
    BaMDModel mixed;
    mixed.addVerticesOf(md, *md.bodies.data[1], ofBody2);
    mixed.addGeometryOf(md, *md.bodies.data[1], &ofBody2);
    ASSERT_EQ(mixed.vertexSets.count, 1);
    // A collector of pelvis's own vertices, built fresh, gives the expected order for the
    // comparison below.
    BaMDVertexCollector own(*md.bodies.data[1]);
    const BaMDVertices& set = *mixed.vertexSets.data[0];
    ASSERT_EQ(set.coordinates.count, own.numVertices());
    for (int i = 0; i < own.numVertices(); ++i) {
        const BaVertex& v = own.vertex(i);
        EXPECT_TRUE(set.coordinates.data[i] == BtPoint(v.x, v.y, v.z)) << i;
    }
}

// A save that cannot write, or refuses what it was given, says so and leaves the file that
// was there.
TEST_F(RecordsInterfaces, FailedSavesLeaveTheTarget) {
    mdio::ScratchDir dir;
    // The path lies under directories that do not exist, so both saves fail to write and post an
    // error.
    const std::string missing = dir.file("no/such/dir.mdl");
    BaModelData md = smallModel();
    EXPECT_FALSE(md.saveV1(missing.c_str()));
    EXPECT_TRUE(BtHasGlobalError());
    BtGlobalMessages.clear();
    EXPECT_FALSE(md.saveV2(missing.c_str()));
    EXPECT_TRUE(BtHasGlobalError());
    BtGlobalMessages.clear();

    const std::string target = dir.file("kept.mdl");
    mdio::WriteFile(target, "kept");
    // A NaN coordinate makes both save formats refuse the model. The target's existing "kept"
    // content must survive each refusal.
    md.polygons[0]->vertices.data[0].x = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(md.saveV1(target.c_str()));
    EXPECT_TRUE(BtHasGlobalError());
    EXPECT_EQ(mdio::ReadFile(target), "kept");
    BtGlobalMessages.clear();
    EXPECT_FALSE(md.saveV2(target.c_str()));
    EXPECT_TRUE(BtHasGlobalError());
    EXPECT_EQ(mdio::ReadFile(target), "kept");
}

// A cache that takes the files' own times.
TEST_F(RecordsInterfaces, DescriptionCache) {
    mdio::ScratchDir dir;
    const std::string path = dir.file("c.mdl");
    BaModelData md = smallModel();
    ASSERT_TRUE(md.saveV2(path.c_str())) << newest();
    BaDefaultModelDataCache cache;
    // The cache is registered globally so that description.load with true stores the description
    // in it, and find then returns that entry.
    BaModelDataCache::setGlobal(&cache);
    BaMDModel description;
    EXPECT_TRUE(description.load(path.c_str(), true)) << newest();
    const BaMDModel* cached = cache.find(path.c_str());
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->bodies.count, description.bodies.count);
    // Storing again under the same path keeps a single entry.
    BaMDCacheStore(BtStr(path.c_str()), description);
    EXPECT_EQ(cache.entries.size(), 1u);
    // The global pointer is reset before the local cache is destroyed at the end of the test.
    BaModelDataCache::setGlobal(nullptr);
}

// Every record of the v1 file cut short anywhere before its last character fails with an
// error; nothing reads a cut record as a whole one.
TEST_F(RecordsInterfaces, RecordsCutAtTheEndOfTheInput) {
    // Each case pairs a record's text, without its leading letter, with a function that reads one
    // record of that kind from a stream.
    struct Cut {
        const char* kind;
        std::string text;  // the record after its letter, whole
        std::function<bool(std::istream&)> read;
    };
    const std::vector<Cut> cuts = {
        {"body", " thigh\n3\n pelvis\n1\n1 0 0\n0 1 0\n0 0 1\n0 2 0",
         [](std::istream& in) {
             BaBodyObj b;
             return b.read(in);
         }},
        {"polygon", " 1 2 3\n0 0 0 -1\n1 0 0 3 0.5 2 -1\n0 1 0 -1",
         [](std::istream& in) {
             BaPolygon p;
             return p.read(in);
         }},
        {"textured polygon", " 1 2 2\n0 1 0 0 0 -1\n1 1 1 0 0 -1",
         [](std::istream& in) {
             BaTexturedPolygon p;
             return p.read(in);
         }},
        {"triangle mesh", " 1 2 2\n0 0 0 0 -1\n1 1 0 0 -1",
         [](std::istream& in) {
             BaTMesh m;
             return m.read(in);
         }},
        {"textured triangle mesh", " 1 2 2\n0 1 0 0 0 0 -1\n1 1 1 1 0 0 -1",
         [](std::istream& in) {
             BaTexturedTMesh m;
             return m.read(in);
         }},
        {"bone", " 1 2\n0 0 0 1 1 1",
         [](std::istream& in) {
             BaBone b;
             return b.read(in);
         }},
        {"muscle", " 2 biceps\n 1 2 3\n",
         [](std::istream& in) {
             BaMuscle m;
             return m.read(in);
         }},
        {"material", " 3 skin\n3 1 0 0\n5 12\n0",
         [](std::istream& in) {
             BaMaterial m;
             // The material read is given the version 1.3 that a v1 header carries.
             m.version = 1.3f;
             return m.read(in);
         }},
        {"light", " 2 1\n101 1 1 1\n102 0 0 1 0\n0",
         [](std::istream& in) {
             BaLight l;
             return l.read(in);
         }},
    };
    for (const Cut& c : cuts) {
        {
            SCOPED_TRACE(c.kind);
            BtGlobalMessages.clear();
            std::istringstream whole(c.text);
            // First, the whole text must read with no error posted, so a failure on a cut text
            // comes from the cut.
            EXPECT_TRUE(c.read(whole)) << newest();
            EXPECT_FALSE(BtHasGlobalError()) << newest();
        }
        // n runs up to size minus 2. For a 10-character text the prefixes have 0 to 8 characters,
        // so at least the last character is always cut.
        for (size_t n = 0; n + 1 < c.text.size(); ++n) {
            SCOPED_TRACE(std::string(c.kind) + " cut to " + std::to_string(n) + " characters");
            BtGlobalMessages.clear();
            std::istringstream in(c.text.substr(0, n));
            bool ok = c.read(in);
            // A cut read passes if it returns false or posts an error. Only a true result with no
            // error fails the test.
            EXPECT_FALSE(ok && !BtHasGlobalError());
        }
    }
}

}  // namespace records_interfaces_test
