// Tests of the model data aggregate: bodies and their tree, adding elements, materials,
// slider groups and the collections over them.
#include "modeldata/model_data.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "toolkit/message_list.h"

namespace {

// Returns the text of the head of the global message list, which these tests treat as the newest
// message, or an empty string when the list holds none.
std::string newestMessage() {
    const BtMessage* m = BtGlobalMessages.head();
    return m ? std::string(m->text().c_str()) : std::string();
}

// True only when a head message exists and it is flagged as an error, so an empty list gives
// false.
bool newestIsError() {
    const BtMessage* m = BtGlobalMessages.head();
    return m && m->isError();
}

// Clears the global message list before and after every test, so newestMessage, newestIsError and
// BtHasGlobalError only see what the current test produced.
class ModelDataTest : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }

    // A model with the root and the given (id, parent id) bodies, added in that order.
    static void addBodies(BaModelData& md, std::initializer_list<std::pair<int, int>> bodies) {
        // Each body is named "body" plus its id, so id 5 becomes "body5", the name BodyTreeWalks
        // later looks for. A failed ASSERT here returns from this helper only, and the calling
        // test keeps running.
        for (auto [id, parent] : bodies) {
            std::string name = "body" + std::to_string(id);
            ASSERT_NE(md.addBody(id, parent, name.c_str(), BtCoordSystem::identity), nullptr) << id;
        }
    }

    // Vertex i is placed at (i, i*i, 0), so in a four-vertex polygon vertex 3 has y 9 and vertex 0
    // has x 0, values the copy and take tests check.
    static BaPolygon polygon(int bodyId, int materialId, int vertexCount) {
        BaPolygon p;
        p.bodyId = bodyId;
        p.materialId = materialId;
        BtDArray<BaVertex> v;
        for (int i = 0; i < vertexCount; ++i) v.append(BaVertex(float(i), float(i * i), 0.0f));
        p.setVertices(v);
        return p;
    }

    static BaMaterial material(int id, const char* name) {
        BaMaterial m;
        m.id = id;
        m.name = name;
        return m;
    }

    // Child ids come back in the body's stored child order, which the link tests compare against.
    static std::vector<int> childIds(const BaBody* b) {
        std::vector<int> ids;
        for (int i = 0; i < b->childCount(); ++i) ids.push_back(b->child(i)->id());
        return ids;
    }
};

// The root is found by the name "ReferenceSystemZero", sits in slot 0 with parent id -1, makes
// isEmpty false, and is still left out of numBodies.
TEST_F(ModelDataTest, NewModelHasNoBodyUntilTheRootIsAdded) {
    BaModelData md;
    EXPECT_TRUE(md.isEmpty());
    EXPECT_EQ(md.numBodies(), 0);
    EXPECT_EQ(md.findBody("ReferenceSystemZero"), nullptr);
    EXPECT_EQ(md.tag, 0x985E1Bu);
    EXPECT_EQ(md.lengthUnits, "INCHES");
    EXPECT_EQ(md.angleUnits, "RADIANS");
    EXPECT_TRUE(md.combineVertexNormals);

    BaBody* root = md.addRootBody();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(md.findBody("ReferenceSystemZero"), root);
    EXPECT_EQ(md.bodies.count, 1);
    EXPECT_EQ(md.bodies.data[0], root);
    EXPECT_EQ(root->parentId(), -1);
    EXPECT_FALSE(md.isEmpty());
    EXPECT_EQ(md.numBodies(), 0);  // the root does not count
}

// Bodies sit at the slot equal to their id, so the table grows to hold the largest id added so
// far.
TEST_F(ModelDataTest, AddBodyGrowsTheTableAndLinksOnlyStoredParents) {
    BaModelData md;
    md.addRootBody();
    addBodies(md, {{1, 0}, {2, 1}});
    ASSERT_EQ(md.bodies.count, 3);

    // Parent 7 is not stored yet: the child stays unlinked.
    BaBody* early = md.addBody(9, 7, "early", BtCoordSystem::identity);
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->parent(), nullptr);
    // Id 9 needs slots 0 to 9, so the count becomes 10 and slots 3 to 8 stay null.
    EXPECT_EQ(md.bodies.count, 10);

    BaBody* seven = md.addBody(7, 1, "seven", BtCoordSystem::identity);
    ASSERT_NE(seven, nullptr);
    // Adding body 7 fills only its own slot. The already stored body 9 is not linked to it
    // afterwards, so body 7 has no children.
    for (int i = 3; i <= 6; ++i) EXPECT_EQ(md.bodies.data[i], nullptr) << i;
    EXPECT_EQ(seven->childCount(), 0);
    EXPECT_EQ(seven->parent(), md.bodies.data[1]);
    // Children keep the order they were added in: 2 came before 7.
    EXPECT_EQ(childIds(md.bodies.data[1]), (std::vector<int>{2, 7}));

    // A parent id that names an empty slot.
    BaBody* orphan = md.addBody(12, 4, "orphan", BtCoordSystem::identity);
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->parent(), nullptr);
    // numBodies counts the stored non-root bodies 1, 2, 7, 9 and 12, which makes 5, while the
    // table itself has 13 slots.
    EXPECT_EQ(md.numBodies(), 5);
    EXPECT_EQ(md.findBody("seven"), seven);
    EXPECT_FALSE(BtHasGlobalError());
}

// Each refused id must return null, post an error and leave the table as it was.
TEST_F(ModelDataTest, AddBodyRefusesTakenOutOfRangeAndSelfParentedIds) {
    BaModelData md;
    md.addRootBody();
    addBodies(md, {{1, 0}});
    BaBody* first = md.bodies.data[1];

    struct Case {
        int id;
        int parent;
        const char* message;
    };
    auto range = [](long id) {
        return "Body id " + std::to_string(id) + " is outside the supported range 0 to " + std::to_string(BaMaxBodyId) +
               ".";
    };
    // Cases with a null message expect the range text. Id -4, one past BaMaxBodyId and the largest
    // int are all out of range, and a body that names itself as its parent counts as a cycle.
    const Case cases[] = {
        {1, 0, "Duplicate body id 1."},
        {0, -1, "Duplicate body id 0."},
        {-4, 0, nullptr},
        {BaMaxBodyId + 1, 0, nullptr},
        {2147483647, 0, nullptr},
        {5, 5, "The parent ids of body 5 form a cycle."},
    };
    for (const Case& c : cases) {
        // Cleared per case so newestMessage reads only this case's error.
        BtGlobalMessages.clear();
        EXPECT_EQ(md.addBody(c.id, c.parent, "x", BtCoordSystem::identity), nullptr) << c.id;
        EXPECT_TRUE(newestIsError());
        EXPECT_EQ(newestMessage(), c.message ? std::string(c.message) : range(c.id));
    }
    // Nothing was replaced and the table did not grow.
    EXPECT_EQ(md.bodies.data[1], first);
    EXPECT_EQ(md.bodies.count, 2);

    BtGlobalMessages.clear();
    // The largest allowed id is accepted and makes the table BaMaxBodyId + 1 slots long.
    EXPECT_NE(md.addBody(BaMaxBodyId, 0, "last", BtCoordSystem::identity), nullptr);
    EXPECT_EQ(md.bodies.count, BaMaxBodyId + 1);
}

TEST_F(ModelDataTest, AddingElementsKeepsBodyListsTrimmedAndRefusesMissingBodies) {
    BaModelData md;
    md.addRootBody();
    addBodies(md, {{1, 0}, {2, 0}});
    // No materials exist in this model, so adding elements does not depend on their material ids
    // being known.
    for (int i = 0; i < 2500; ++i) ASSERT_NE(md.addPolygon(1, polygon(1, 1, 3)), nullptr);
    BaBody* b = md.bodies.data[1];
    EXPECT_EQ(b->numPolygons(), 2500u);
    // After 2500 adds the body's slot vector has exactly as many entries as polygons, with no
    // spare slots.
    EXPECT_EQ(b->polygonList.slots.size(), 2500u);
    EXPECT_EQ(md.polygons.size(), 2500u);
    // The body's list and the model's polygon vector hold the same pointers in the same order.
    EXPECT_EQ(b->polygonList.slots[0], md.polygons[0]);
    EXPECT_EQ(b->polygonList.slots[2499], md.polygons[2499]);

    BaBone bone;
    bone.bodyId = 2;
    bone.materialId = 4;
    bone.end = BtPoint(0, 1, 0);
    BaBone* stored = md.addBone(bone);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(md.bodies.data[2]->boneList.slots, std::vector<BaBone*>{stored});
    EXPECT_EQ(stored->end.y, 1.0f);

    BaLine line;
    line.bodyId = 2;
    BtDArray<BaVertex> v(2);
    line.setVertices(v);
    EXPECT_NE(md.addLine(2, line), nullptr);
    EXPECT_EQ(md.bodies.data[2]->numLines(), 1u);

    BaTMesh mesh;
    mesh.bodyId = 2;
    EXPECT_NE(md.addTMesh(2, mesh), nullptr);
    BaTexturedTMesh tmesh;
    tmesh.bodyId = 2;
    EXPECT_NE(md.addTexturedTMesh(2, tmesh), nullptr);
    BaTexturedPolygon tp;
    tp.bodyId = 2;
    EXPECT_NE(md.addTexturedPolygon(2, tp), nullptr);
    EXPECT_FALSE(BtHasGlobalError());

    // No body under the index: nothing stored, an error instead.
    for (int index : {-1, 3, 50, 2147483647}) {
        BtGlobalMessages.clear();
        EXPECT_EQ(md.addPolygon(index, polygon(index, 1, 3)), nullptr);
        EXPECT_EQ(newestMessage(), "Body " + std::to_string(index) + " does not exist.");
    }
    // A bone on the missing body 9 is refused too, and both element counts stay unchanged.
    bone.bodyId = 9;
    EXPECT_EQ(md.addBone(bone), nullptr);
    EXPECT_EQ(md.polygons.size(), 2500u);
    EXPECT_EQ(md.bones.size(), 1u);
}

// The stored polygon is a separate object with its own vertex array.
TEST_F(ModelDataTest, ElementsKeepTheirBodyIdAndAreCopies) {
    BaModelData md;
    md.addRootBody();
    addBodies(md, {{1, 0}});
    BaPolygon p = polygon(1, 3, 4);
    BaPolygon* stored = md.addPolygon(1, p);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, &p);
    EXPECT_EQ(stored->bodyId, 1);
    EXPECT_EQ(stored->materialId, 3);
    EXPECT_EQ(stored->vertices.count, 4);
    // Changing the given polygon afterwards leaves the stored vertex 0 at its original x of 0.
    p.vertices.data[0].x = 99.0f;
    EXPECT_EQ(stored->vertices.data[0].x, 0.0f);
}

// Unlike addPolygon, the vertex array and its effect pointers move into the stored polygon, and
// the other fields are copied.
TEST_F(ModelDataTest, PolygonTakingVerticesKeepsTheirEffectsAndLeavesTheGivenOneEmpty) {
    BaModelData md;
    md.addRootBody();
    addBodies(md, {{1, 0}});
    BaPolygon p = polygon(1, 3, 4);
    p.sFlag = 1;
    p.numVertices = 4;
    p.vertices.data[2].addEffect(new BaVertexFlexEffect(0.5f));
    const Ba_VertexEffect* effect = p.vertices.data[2].effects.data[0];
    BaPolygon* stored = md.addPolygonTakingVertices(1, p);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->bodyId, 1);
    EXPECT_EQ(stored->materialId, 3);
    EXPECT_EQ(stored->sFlag, 1);
    EXPECT_EQ(stored->numVertices, 4);
    ASSERT_EQ(stored->vertices.count, 4);
    EXPECT_EQ(stored->vertices.data[3].y, 9.0f);
    ASSERT_EQ(stored->vertices.data[2].effects.count, 1);
    EXPECT_EQ(stored->vertices.data[2].effects.data[0], effect);  // taken over, not cloned
    // After the take, the given polygon holds no vertices.
    EXPECT_EQ(p.vertices.count, 0);
    ASSERT_EQ(md.polygons.size(), 1u);
    EXPECT_EQ(md.polygons[0], stored);
    ASSERT_EQ(md.bodies.data[1]->polygonList.count, 1u);
    EXPECT_EQ(md.bodies.data[1]->polygonList.slots[0], stored);

    // No body under the index: nothing stored or taken, an error instead.
    BaPolygon q = polygon(7, 1, 3);
    EXPECT_EQ(md.addPolygonTakingVertices(7, q), nullptr);
    EXPECT_EQ(newestMessage(), "Body 7 does not exist.");
    // A refused take leaves q's three vertices where they were.
    EXPECT_EQ(q.vertices.count, 3);
    EXPECT_EQ(md.polygons.size(), 1u);
}

TEST_F(ModelDataTest, NumVerticesAndCollectVerticesSkipFlexiblePolygons) {
    BaModelData md;
    md.addRootBody();
    addBodies(md, {{1, 0}});
    BaPolygon* p = md.addPolygon(1, polygon(1, 1, 4));
    BaLine line;
    line.bodyId = 1;
    BtDArray<BaVertex> three(3);
    line.setVertices(three);
    BaLine* l = md.addLine(1, line);
    // The flexible polygon is pushed onto the model's vector directly and not through an add
    // method.
    auto* fp = new BaFlexiblePolygon;
    fp->bodyId = 1;
    fp->vertices.setCount(5);
    md.flexiblePolygons.push_back(fp);
    ASSERT_TRUE(p && l);

    EXPECT_EQ(md.numVertices(), 7);
    BtArray<BaVertex*> all;
    md.collectVertices(all);
    ASSERT_EQ(all.count, 7);
    // The collected pointers point into the stored arrays: the polygon's vertices first, then the
    // line's, so entry 4 is line vertex 0.
    EXPECT_EQ(all.data[0], &p->vertices.data[0]);
    EXPECT_EQ(all.data[3], &p->vertices.data[3]);
    EXPECT_EQ(all.data[4], &l->vertices.data[0]);

    BaModelData empty;
    // Collecting from an empty model resets the reused array to count 0 and null data, even though
    // it held 7 entries before.
    empty.collectVertices(all);
    EXPECT_EQ(all.count, 0);
    EXPECT_EQ(all.data, nullptr);
}

// Each case gives the ids added and the expected unusedMaterialId and maxMaterialId. The cases
// expect the smallest unused positive id ({1,2,4} gives 3, {1,2,3} gives 4) and ignore zero and
// negative ids. A max of 0 is expected when no positive id exists, and the largest int is handled
// without wrapping.
TEST_F(ModelDataTest, MaterialIdsAndLookUps) {
    struct Case {
        std::vector<int> ids;
        int unused;
        int max;
    };
    const Case cases[] = {
        {{1, 2, 4}, 3, 4},
        {{1, 2, 3}, 4, 3},
        {{}, 1, 0},
        {{0}, 1, 0},
        {{-3, 0}, 1, 0},
        {{4, 2}, 1, 4},
        {{2147483647, 1}, 2, 2147483647},
    };
    for (const Case& c : cases) {
        BaModelData md;
        for (int id : c.ids) md.addMaterial(material(id, "m"));
        EXPECT_EQ(md.unusedMaterialId(), c.unused);
        EXPECT_EQ(md.maxMaterialId(), c.max);
    }

    BaModelData md;
    BaMaterial* first = md.addMaterial(material(1, "skin"));
    BaMaterial* second = md.addMaterial(material(2, "skin"));
    // Names need not be unique, and the lookup by name returns the first one added.
    EXPECT_EQ(md.findMaterial("skin"), first);
    EXPECT_EQ(md.findMaterial(2), second);
    EXPECT_EQ(md.findMaterial(3), nullptr);
    EXPECT_EQ(md.findMaterial("hair"), nullptr);

    BaMaterial red = material(7, "red");
    red.addDiffuseAttr()->red = 1.0f;
    md.addMaterial(red);
    BaMaterial probe = material(0, "other");
    probe.addDiffuseAttr()->red = 1.0f;
    // Id and name are not compared: the probe, with id 0 and name "other", matches material 7 on
    // its diffuse attribute alone. An added alpha attribute makes it differ, and the lookup then
    // returns 0.
    EXPECT_EQ(md.findEqualMaterialId(probe, false), 7);
    probe.addAlphaAttr();
    EXPECT_EQ(md.findEqualMaterialId(probe, false), 0);
}

TEST_F(ModelDataTest, MaterialUsageCountsEveryElementKind) {
    BaModelData md;
    md.addRootBody();
    addBodies(md, {{1, 0}, {2, 0}});
    for (int id = 1; id <= 5; ++id) md.addMaterial(material(id, ("m" + std::to_string(id)).c_str()));
    BaTexture texture;
    texture.fileName = "a.rgb";
    // Material 3 gets two textures even though no element uses it, and collectTextureNames still
    // lists both.
    md.findMaterial(3)->textures.append(texture);
    texture.fileName = "b.rgb";
    md.findMaterial(3)->textures.append(texture);

    md.addPolygon(1, polygon(1, 1, 3));
    // Only a flexible polygon uses material 2, only a line material 4.
    auto* fp = new BaFlexiblePolygon;
    fp->bodyId = 2;
    fp->materialId = 2;
    md.flexiblePolygons.push_back(fp);
    md.bodies.data[2]->addFlexiblePolygon(fp);
    BaLine line;
    line.bodyId = 2;
    line.materialId = 4;
    md.addLine(2, line);

    BtList<BaMaterial*> used, unused;
    md.partitionMaterials(used, unused);
    std::vector<int> usedIds, unusedIds;
    for (BtListIterator<BaMaterial*> it(used); it; ++it) usedIds.push_back((*it)->id);
    for (BtListIterator<BaMaterial*> it(unused); it; ++it) unusedIds.push_back((*it)->id);
    // Usage counts polygons, flexible polygons and lines, and both lists come out in the order the
    // materials were added.
    EXPECT_EQ(usedIds, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(unusedIds, (std::vector<int>{3, 5}));

    BtList<BaMaterial*> onlyUsed;
    md.collectUsedMaterials(onlyUsed);
    EXPECT_EQ(onlyUsed.count, 3);
    BtList<BaMaterial*> onlyUnused;
    md.collectUnusedMaterials(onlyUnused);
    EXPECT_EQ(onlyUnused.count, 2);

    BtList<BaMaterial*> body2;
    // Body 2 uses material 2 through its flexible polygon and material 4 through its line. Body id
    // 40 names no body and yields an empty list.
    md.collectBodyMaterials(body2, 2);
    std::vector<int> body2Ids;
    for (BtListIterator<BaMaterial*> it(body2); it; ++it) body2Ids.push_back((*it)->id);
    EXPECT_EQ(body2Ids, (std::vector<int>{2, 4}));
    BtList<BaMaterial*> none;
    md.collectBodyMaterials(none, 40);
    EXPECT_EQ(none.count, 0);

    BtList<BtStr> names;
    md.collectTextureNames(names);
    ASSERT_EQ(names.count, 2);
    // List nodes hold untyped data, so each one is cast back to BtStr before comparing.
    EXPECT_EQ(*static_cast<BtStr*>(names.nodeAt(0)->data), "a.rgb");
    EXPECT_EQ(*static_cast<BtStr*>(names.nodeAt(1)->data), "b.rgb");
}

// clear drops bodies, elements, materials, lights and lighting models, including the root, so
// addRootBody must be called again. File version, the normals flag and the units stay as they
// were.
TEST_F(ModelDataTest, ClearKeepsVersionFlagAndUnitsButDropsTheRoot) {
    BaModelData md;
    md.addRootBody();
    addBodies(md, {{1, 0}});
    md.addPolygon(1, polygon(1, 1, 3));
    md.addMaterial(material(1, "m"));
    md.addLight(BaLight());
    md.addLightingModel(BaLightingModel());
    md.fileVersion = 1.3f;
    md.combineVertexNormals = false;
    md.lengthUnits = "METERS";
    md.lengthScale = 39.37f;

    md.clear();
    EXPECT_EQ(md.bodies.count, 0);
    EXPECT_TRUE(md.isEmpty());
    EXPECT_TRUE(md.polygons.empty());
    EXPECT_EQ(md.materials.count, 0);
    EXPECT_EQ(md.lights.count, 0);
    EXPECT_EQ(md.lightingModels.count, 0);
    EXPECT_FLOAT_EQ(md.fileVersion, 1.3f);
    EXPECT_FALSE(md.combineVertexNormals);
    EXPECT_EQ(md.lengthUnits, "METERS");
    EXPECT_FLOAT_EQ(md.lengthScale, 39.37f);
    EXPECT_EQ(md.findBody("ReferenceSystemZero"), nullptr);
}

TEST_F(ModelDataTest, BodyTreeWalks) {
    // 0 ── 1 ── 2
    // │    └─── 3 ── 5
    // └─── 4
    BaModelData md;
    md.addRootBody();
    addBodies(md, {{1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 3}});
    BtList<BaBody*> leaves;
    md.collectLeafBodies(leaves);
    std::vector<int> ids;
    for (BtListIterator<BaBody*> it(leaves); it; ++it) ids.push_back((*it)->id());
    // Leaves come in depth-first pre-order: 2 under 1, then 5 under 3, then 4 under the root.
    EXPECT_EQ(ids, (std::vector<int>{2, 5, 4}));

    std::set<BtStr> names;
    md.collectBodyNames(names);
    // Five names, body1 to body5, and the root's name is not among them.
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(names.count(BtStr("ReferenceSystemZero")), 0u);
    EXPECT_EQ(names.count(BtStr("body5")), 1u);

    BaModelData lonely;
    lonely.addRootBody();
    BtList<BaBody*> rootOnly;
    // A model holding only the root reports the root as its single leaf.
    lonely.collectLeafBodies(rootOnly);
    ASSERT_EQ(rootOnly.count, 1);

    std::ostringstream out;
    md.writeBodies(out);
    std::string text = out.str();
    // Each body before its children, children in order; the root is not written.
    size_t p1 = text.find(" body1\n"), p2 = text.find(" body2\n"), p3 = text.find(" body3\n"),
           p5 = text.find(" body5\n"), p4 = text.find(" body4\n");
    ASSERT_NE(p5, std::string::npos);
    EXPECT_LT(p1, p2);
    EXPECT_LT(p2, p3);
    EXPECT_LT(p3, p5);
    EXPECT_LT(p5, p4);
    EXPECT_EQ(text.find("X\n ReferenceSystemZero\n"), std::string::npos);
}

// A chain 200000 bodies deep: every walk below must finish without exhausting the call stack.
TEST_F(ModelDataTest, DeepChainsAreWalkedWithoutRecursion) {
    const int depth = 200000;
    BaModelData md;
    md.addRootBody();
    for (int id = 1; id <= depth; ++id) ASSERT_NE(md.addBody(id, id - 1, "b", BtCoordSystem::identity), nullptr);
    BtList<BaBody*> leaves;
    md.collectLeafBodies(leaves);
    ASSERT_EQ(leaves.count, 1);
    std::set<BtStr> names;
    md.collectBodyNames(names);
    // All chain bodies share the name "b", so the set ends up with one entry.
    EXPECT_EQ(names.size(), 1u);
    std::ostringstream out;
    md.writeBodies(out);
    EXPECT_FALSE(BtHasGlobalError());
    std::map<int, int> map{{1, 2}};
    // The subtree has no elements, so this only exercises the walk over the chain.
    md.remapMaterialIds(md.bodies.data[1], map);
    BtArray<BaBody*> target;
    // The target is indexed by body id like the model table, so ids 1 to 200000 need 200001 slots.
    // The root stays in the model.
    md.moveBodySubtree(target, md.bodies.data[1]);
    EXPECT_EQ(target.count, depth + 1);
    EXPECT_EQ(md.numBodies(), 0);
    // The moved bodies belong to `target` now.
    for (int i = 0; i < target.count; ++i) delete target.data[i];
    // The root's child list still points to the moved body 1, which is now deleted, so that list
    // is emptied before md goes out of scope.
    md.bodies.data[0]->clearChildren();
}

TEST_F(ModelDataTest, LinkBodyTreeRefusesParentCyclesAndLinksOnce) {
    BaModelData md;
    md.addRootBody();
    addBodies(md, {{1, 0}});
    // 2 and 3 name each other; 4 hangs below the cycle, 6 below an empty slot.
    for (auto [id, parent] : {std::pair{2, 3}, {3, 2}, {4, 3}, {6, 5}, {7, 1}})
        ASSERT_NE(md.addBody(id, parent, "b", BtCoordSystem::identity), nullptr);

    // linkBodyTree returns false and reports the cycle at body 2. Bodies in the cycle stay
    // unlinked, yet body 4 is still linked to its parent 3.
    EXPECT_FALSE(md.linkBodyTree());
    EXPECT_EQ(newestMessage(), "The parent ids of body 2 form a cycle.");
    EXPECT_EQ(md.bodies.data[2]->parent(), nullptr);
    EXPECT_EQ(md.bodies.data[3]->parent(), nullptr);
    EXPECT_EQ(md.bodies.data[4]->parent(), md.bodies.data[3]);
    EXPECT_EQ(md.bodies.data[6]->parent(), nullptr);
    EXPECT_EQ(childIds(md.bodies.data[1]), std::vector<int>{7});
    EXPECT_EQ(childIds(md.bodies.data[0]), std::vector<int>{1});

    // A second link does not list the children twice.
    BtGlobalMessages.clear();
    // Linking a second time does not list any child twice.
    md.linkBodyTree();
    EXPECT_EQ(childIds(md.bodies.data[1]), std::vector<int>{7});
    EXPECT_EQ(childIds(md.bodies.data[3]), std::vector<int>{4});

    BtGlobalMessages.clear();
    // linkParents reports the same cycle and sets the same parent pointers.
    md.linkParents();
    EXPECT_EQ(newestMessage(), "The parent ids of body 2 form a cycle.");
    EXPECT_EQ(md.bodies.data[2]->parent(), nullptr);
    EXPECT_EQ(md.bodies.data[7]->parent(), md.bodies.data[1]);
}

TEST_F(ModelDataTest, MoveSubtreeAndRemapMaterials) {
    BaModelData md;
    md.addRootBody();
    addBodies(md, {{1, 0}, {2, 1}, {3, 0}});
    md.addPolygon(2, polygon(2, 5, 3));
    md.addPolygon(3, polygon(3, 5, 3));
    BaBone bone;
    bone.bodyId = 1;
    bone.materialId = 6;
    md.addBone(bone);

    // The map applies to body 1 and its child 2: the polygon on body 2 changes from 5 to 1 and the
    // bone on body 1 from 6 to 2.
    md.remapMaterialIds(md.bodies.data[1], {{5, 1}, {6, 2}});
    EXPECT_EQ(md.polygons[0]->materialId, 1);
    EXPECT_EQ(md.polygons[1]->materialId, 5);  // body 3 is outside the subtree
    EXPECT_EQ(md.bones[0]->materialId, 2);
    // An empty map changes nothing.
    md.remapMaterialIds(md.bodies.data[3], {});
    EXPECT_EQ(md.polygons[1]->materialId, 5);

    // The target is pre-sized with four null slots, and moved bodies land at the slot equal to
    // their id.
    BtArray<BaBody*> target(4, nullptr);
    BaBody* one = md.bodies.data[1];
    BaBody* two = md.bodies.data[2];
    md.moveBodySubtree(target, one);
    EXPECT_EQ(md.bodies.data[1], nullptr);
    EXPECT_EQ(md.bodies.data[2], nullptr);
    EXPECT_EQ(target.data[1], one);
    EXPECT_EQ(target.data[2], two);
    // Slot 3 stays null because body 3 is not below body 1.
    EXPECT_EQ(target.data[3], nullptr);
    // Give them back so that the model deletes them.
    md.bodies.data[1] = one;
    md.bodies.data[2] = two;
}

TEST_F(ModelDataTest, SliderGroups) {
    // Sliders "b" and "a" are given in that order, so a sorted index starting at 1 points to "a"
    // first.
    auto group = [](const char* name) {
        auto* g = new BaMDSliderGroup;
        g->name = name;
        BtDArray<BtStr> sliders;
        sliders.append(BtStr("b"));
        sliders.append(BtStr("a"));
        g->setSliders(sliders);
        return g;
    };
    BtList<BaMDSliderGroup*> source;
    source.append(group("face"));
    // The null entry is kept as a null entry in the model's list, which makes the count 3.
    source.append(nullptr);
    source.append(group("hands"));

    BaModelData md;
    md.setSliderGroups(source);
    ASSERT_EQ(md.sliderGroups.count, 3);
    BaMDSliderGroup* face = md.findSliderGroup(BtStr("face"));
    ASSERT_NE(face, nullptr);
    // The model stores its own copy, not the source's pointer.
    EXPECT_NE(face, *static_cast<BaMDSliderGroup**>(source.firstNode()->data));
    EXPECT_EQ(*static_cast<BaMDSliderGroup**>(md.sliderGroups.nodeAt(1)->data), nullptr);
    EXPECT_EQ(face->sliders.count, 2);
    EXPECT_EQ(face->sortedIndex.count, 2);
    EXPECT_EQ(face->sortedIndex.data[0], 1);  // copied, not rebuilt

    // Removing by name drops the group, and an unknown name changes nothing.
    md.removeSliderGroup(BtStr("face"));
    EXPECT_EQ(md.findSliderGroup(BtStr("face")), nullptr);
    EXPECT_EQ(md.sliderGroups.count, 2);
    md.removeSliderGroup(BtStr("none"));
    EXPECT_EQ(md.sliderGroups.count, 2);

    BtList<BaMDSliderGroup*> more;
    more.append(group("feet"));
    md.appendSliderGroups(more);
    EXPECT_EQ(md.sliderGroups.count, 3);
    EXPECT_NE(md.findSliderGroup(BtStr("feet")), nullptr);
    // Appended to itself, the list doubles once and the walk ends.
    md.appendSliderGroups(md.sliderGroups);
    EXPECT_EQ(md.sliderGroups.count, 6);

    // Setting from an array replaces the whole list, so the count drops from 6 to 1.
    BtDArray<BaMDSliderGroup*> array;
    array.append(group("eyes"));
    md.setSliderGroups(array);
    EXPECT_EQ(md.sliderGroups.count, 1);
    EXPECT_NE(md.findSliderGroup(BtStr("eyes")), nullptr);
    // Given its own groups, it keeps copies of them.
    BtDArray<BaMDSliderGroup*> own;
    own.append(md.findSliderGroup(BtStr("eyes")));
    own.append(md.findSliderGroup(BtStr("eyes")));
    // The array holds pointers into the model's own list, yet two complete groups with both
    // sliders come out.
    md.setSliderGroups(own);
    EXPECT_EQ(md.sliderGroups.count, 2);
    ASSERT_NE(md.findSliderGroup(BtStr("eyes")), nullptr);
    EXPECT_EQ(md.findSliderGroup(BtStr("eyes"))->sliders.count, 2);

    // The source lists still own their original groups, since the model kept copies, so they are
    // deleted here.
    source.deleteAll();
    more.deleteAll();
    delete array.data[0];
}

TEST_F(ModelDataTest, ReadNonBlankCharAndAllocationCheck) {
    // readNonBlankChar skips spaces, tabs, newlines and carriage returns and returns the next
    // character. At the end of the input it returns 0 and leaves the stream at eof.
    std::istringstream in(" \t\n\r x\n");
    EXPECT_EQ(BaModelData::readNonBlankChar(in), 'x');
    EXPECT_EQ(BaModelData::readNonBlankChar(in), 0);
    EXPECT_TRUE(in.eof());

    // A non-null pointer passes silently, while a null one returns false and posts "Memory
    // allocation error."
    EXPECT_TRUE(BaCheckAllocation(&in));
    EXPECT_FALSE(BtHasGlobalError());
    EXPECT_FALSE(BaCheckAllocation(nullptr));
    EXPECT_EQ(newestMessage(), "Memory allocation error.");
}

TEST_F(ModelDataTest, DeletePolygonsEmptiesTheVector) {
    // Null entries are accepted, and the vector is left empty for both plain and textured
    // polygons.
    std::vector<BaPolygon*> v{new BaPolygon, nullptr, new BaPolygon};
    BaDeletePolygons(v);
    EXPECT_TRUE(v.empty());
    std::vector<BaTexturedPolygon*> t{new BaTexturedPolygon};
    BaDeletePolygons(t);
    EXPECT_TRUE(t.empty());
}

}  // namespace
