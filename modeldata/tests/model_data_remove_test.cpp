// Tests of removal from the model data, the per-body element family, triangle meshes from
// a geometric object, and triangulation.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/model_data.h"
#include "modeldata/model_data_edit.h"
#include "modeldata/tests/model_data_edit_test_util.h"
#include "toolkit/geo_obj.h"
#include "toolkit/message_list.h"

namespace {

using mdedit::AddBody;
using mdedit::AddBone;
using mdedit::AddFlex2;
using mdedit::AddLine;
using mdedit::AddMaterial;
using mdedit::AddPolygon;
using mdedit::AddTriangle;
using mdedit::ChildIds;
using mdedit::ExpectSound;
using mdedit::Flex2Bodies;
using mdedit::MaterialIds;
using mdedit::ReferenceFault;
using mdedit::TakeMessages;
using Strings = std::vector<std::string>;

// Each test starts and ends with an empty global message list, from the base fixture. The static
// helpers below build a small tree and turn polygons and body lists into plain vectors, so that
// EXPECT_EQ can compare them and print any difference.
class ModelDataRemoveTest : public mdedit::ModelDataFixture {
protected:
    // The root with bodies 1 (children 2 and 3) and 4, material 1, a triangle per body.
    static void buildTree(BaModelData& md) {
        // The root comes first and each body is added after its parent, so parent ids 0 and 1
        // already name bodies when their children arrive.
        md.addRootBody();
        AddMaterial(md, 1, "m");
        AddBody(md, 1, 0);
        AddBody(md, 2, 1);
        AddBody(md, 3, 1);
        AddBody(md, 4, 0);
        // Body b's triangle starts at x = b, so body 1's starts at (1,0,0) and body 4's at
        // (4,0,0). The polygons vector then holds them in body order, which is why tests reach
        // body 2's triangle as md.polygons[1] and body 4's as md.polygons[3].
        for (int b = 1; b <= 4; ++b) AddTriangle(md, b, 1, float(b));
    }

    // Flattens each vertex to an {x, y, z} triple, so a polygon compares against a nested-vector
    // literal.
    static std::vector<std::vector<float>> positions(const BaPolygon* p) {
        std::vector<std::vector<float>> out;
        for (int i = 0; i < p->vertices.count; ++i)
            out.push_back({p->vertices.data[i].x, p->vertices.data[i].y, p->vertices.data[i].z});
        return out;
    }

    template <class T>
    static std::vector<T*> bodyList(const BaBodyElementList<T>& list) {
        // Only the first count slots are copied. The checks elsewhere also read slots up to count
        // alone, and the cast turns the unsigned count into an iterator offset.
        return std::vector<T*>(list.slots.begin(), list.slots.begin() + static_cast<long>(list.count));
    }
};

// ---- Removal ----

TEST_F(ModelDataRemoveTest, RemoveBodyHandsChildrenToItsParentAndDropsItsElements) {
    BaModelData md;
    buildTree(md);
    AddBody(md, 5, 0);
    AddBone(md, 1, 1);
    AddLine(md, 1, 1, {{0, 0, 0}, {1, 1, 1}});
    // md.polygons[1] is body 2's triangle; its first vertex names body 1, the body about to go.
    AddFlex2(md.polygons[1]->vertices.data[0], 1);  // body 2 flexes to body 1
    AddFlex2(md.polygons[3]->vertices.data[0], 2);  // body 4 flexes to body 2
    // One muscle spans bodies 1 and 4, and its copy is cut down to body 1 alone, so removal must
    // shorten the first and drop the second.
    auto* muscle = new BaMuscle;
    muscle->name = "m";
    muscle->materialId = 1;
    muscle->bodyIds.append(1);
    muscle->bodyIds.append(4);
    md.muscles.push_back(muscle);
    auto* lonely = new BaMuscle(*muscle);
    lonely->bodyIds.clear();
    lonely->bodyIds.append(1);
    md.muscles.push_back(lonely);

    // Body 1 carries a triangle, a bone and a line; all three go with it, while its children 2 and
    // 3 stay.
    md.removeBody(md.bodies.data[1]);
    EXPECT_EQ(TakeMessages(), Strings{});
    EXPECT_EQ(md.bodies.data[1], nullptr);
    // The orphans 2 and 3 come after the root's own children 4 and 5, keeping their old order.
    EXPECT_EQ(ChildIds(md.bodies.data[0]), (std::vector<int>{4, 5, 2, 3}));
    EXPECT_EQ(md.bodies.data[2]->parentId(), 0);
    EXPECT_EQ(md.bodies.data[3]->parent(), md.bodies.data[0]);
    EXPECT_EQ(md.polygons.size(), 3u);
    EXPECT_TRUE(md.bones.empty());
    EXPECT_TRUE(md.lines.empty());
    // The effect that named the removed body is gone, while the one naming body 2 (which survives)
    // stays on body 4's vertex.
    EXPECT_EQ(Flex2Bodies(md.bodies.data[2]->polygonList.slots[0]->vertices.data[0]), std::vector<int>{});
    EXPECT_EQ(Flex2Bodies(md.bodies.data[4]->polygonList.slots[0]->vertices.data[0]), std::vector<int>{2});
    ASSERT_EQ(md.muscles.size(), 1u);  // the muscle over body 1 alone went with it
    // The surviving muscle loses id 1 and keeps only body 4.
    EXPECT_EQ(md.muscles[0]->bodyIds.count, 1);
    ExpectSound(md);

    // Removing the highest body drops the trailing empty slots.
    md.removeBody(md.bodies.data[5]);
    // With 5 and 4 gone, slots 0 to 3 remain: the inner empty slot 1 is kept, so the count is 4
    // and not 3.
    md.removeBody(md.bodies.data[4]);
    EXPECT_EQ(md.bodies.count, 4);
    // Refused with an error. It is taken here because ExpectSound asserts an empty list on entry.
    md.removeBody(md.bodies.data[0]);
    EXPECT_EQ(TakeMessages(), Strings{"The root body cannot be removed."});
    ExpectSound(md);
}

TEST_F(ModelDataRemoveTest, RemovingManyBodiesAtOnceEqualsRemovingThemOneByOne) {
    // Body 2 hangs below body 1 and body 6 below body 3, so the batch hands children over
    // more than once; flex2 effects and a muscle name bodies on both sides.
    auto build = [](BaModelData& md) {
        // Each case builds two identical models from this lambda: one for one-by-one removal and
        // one for the batch.
        buildTree(md);
        AddBody(md, 5, 4);
        AddBody(md, 6, 3);
        AddTriangle(md, 6, 1);
        AddBone(md, 5, 1);
        AddLine(md, 2, 1, {{0, 0, 0}, {1, 1, 1}});
        AddFlex2(md.polygons[3]->vertices.data[0], 2);  // body 4 flexes to body 2
        AddFlex2(md.polygons[4]->vertices.data[1], 4);  // body 6 flexes to body 4
        auto* muscle = new BaMuscle;
        muscle->name = "m";
        muscle->materialId = 1;
        for (int id : {2, 4, 6}) muscle->bodyIds.append(id);
        md.muscles.push_back(muscle);
    };
    // V1Text puts back any warning the writer posts, other than the "holds no" ones, so the
    // message checks below still see it.
    auto v1Text = [](const BaModelData& md) {
        bool written = false;
        const std::string text = mdedit::V1Text(md, &written);
        EXPECT_TRUE(written);
        return text;
    };
    // {1,2} removes a parent together with its child. {1,3,6} removes body 3 along with both its
    // parent and its child. {2,4,5,6} removes a chain 4 -> 5 beside two leaves.
    for (const std::set<int>& ids : {std::set<int>{1, 2}, std::set<int>{1, 3, 6}, std::set<int>{2, 4, 5, 6}}) {
        BaModelData one, batch;
        build(one);
        build(batch);
        // A std::set iterates in ascending order, so the reference removes the lowest id first.
        for (int id : ids) one.removeBody(one.bodies.data[id]);
        EXPECT_TRUE(BaRemoveBodies(batch, ids));
        EXPECT_EQ(TakeMessages(), Strings{});
        // The whole written v1 text is compared, so bodies, elements, effects and muscles must all
        // agree.
        EXPECT_EQ(v1Text(batch), v1Text(one));
        EXPECT_EQ(batch.bodies.count, one.bodies.count);
        EXPECT_EQ(ChildIds(batch.bodies.data[0]), ChildIds(one.bodies.data[0]));
        ExpectSound(batch);
    }

    // A set naming the root or an empty slot changes nothing.
    for (const std::set<int>& ids : {std::set<int>{0, 1}, std::set<int>{1, 7}, std::set<int>{-1}}) {
        BaModelData md;
        build(md);
        const std::string before = v1Text(md);
        EXPECT_FALSE(BaRemoveBodies(md, ids));
        EXPECT_EQ(TakeMessages().size(), 1u);
        EXPECT_EQ(v1Text(md), before);
    }
}

TEST_F(ModelDataRemoveTest, RemoveBonesGeometryAndLights) {
    BaModelData md;
    buildTree(md);
    AddBone(md, 2, 1);
    AddLine(md, 3, 1, {{0, 0, 0}, {1, 1, 1}});
    // Two lights with ids 1 and 2, so deleteLights has more than one to clear.
    BaLight light;
    light.id = 1;
    md.addLight(light);
    light.id = 2;
    md.addLight(light);

    // Without an argument every bone goes, from the vector and from body 2's list alike.
    md.removeBones();
    EXPECT_TRUE(md.bones.empty());
    EXPECT_EQ(md.bodies.data[2]->numBones(), 0u);
    ExpectSound(md);

    // Polygons go from the vector and from every body list, but the line on body 3 is kept.
    md.removeGeometry();
    EXPECT_TRUE(md.polygons.empty());
    EXPECT_EQ(md.lines.size(), 1u);  // lines stay
    for (int b = 1; b <= 4; ++b) EXPECT_EQ(md.bodies.data[b]->numPolygons(), 0u);
    ExpectSound(md);

    md.deleteLights();
    EXPECT_EQ(md.lights.count, 0);
}

TEST_F(ModelDataRemoveTest, RemoveUnusedMaterialsAndRenumber) {
    // Material 4 is never used in any case; material 7 is used by a polygon and a bone, and the
    // list's first id (or 1 when the list starts with 7) by a second polygon.
    struct Case {
        const char* what;
        std::vector<int> listOrder;  // material ids in list order; 4 is unused
        bool renumber;
        std::vector<int> after;  // ids in list order afterwards
        int polygonOf7;          // the material id of the polygon that used 7
    };
    // Traced for "out of order": the list {7,4,1} loses 4, then 7 becomes 2 while 1 keeps its id.
    // The list order stays 7's slot first, giving {2,1}.
    const Case cases[] = {
        {"in order", {1, 4, 7}, true, {1, 2}, 2},
        {"in order, kept", {1, 4, 7}, false, {1, 7}, 7},
        {"out of order", {7, 4, 1}, true, {2, 1}, 2},
        {"zero id", {0, 4, 7}, true, {0, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaModelData md;
        md.addRootBody();
        AddBody(md, 1, 0);
        for (int id : c.listOrder) AddMaterial(md, id, ("m" + std::to_string(id)).c_str());
        // When the list starts with 7, material 1 stands in, so two distinct materials are always
        // in use.
        const int first = c.listOrder.front() == 7 ? 1 : c.listOrder.front();
        BaPolygon* used7 = AddTriangle(md, 1, 7);
        BaPolygon* usedFirst = AddTriangle(md, 1, first);
        AddBone(md, 1, 7);
        md.removeUnusedMaterials(c.renumber);
        EXPECT_EQ(MaterialIds(md), c.after);
        // The bone on 7 must be renumbered the same way as the polygon; without renumbering both
        // keep 7.
        EXPECT_EQ(used7->materialId, c.polygonOf7);
        EXPECT_EQ(md.bones[0]->materialId, c.polygonOf7);
        EXPECT_EQ(usedFirst->materialId, first);
        // The new id still finds the material named m7: renumbering changes the id, not the
        // material.
        EXPECT_EQ(md.findMaterial(c.polygonOf7)->name, "m7");
        ExpectSound(md);
    }
}

// ---- Per-body family ----

TEST_F(ModelDataRemoveTest, TakeDeleteAddAndSetPerBody) {
    BaModelData md;
    buildTree(md);
    // Body 2 now lists two triangles, so take keeps list order over more than one element.
    BaPolygon* extra = AddTriangle(md, 2, 1, 9.0f);
    std::vector<BaPolygon*> taken;
    // Taken from the vector only, in body 2's list order. Body 2 still lists them, so they are
    // pushed back before any soundness check; the multiset check ignores vector order.
    md.takeBodyPolygons(taken, 2);
    EXPECT_EQ(taken, (std::vector<BaPolygon*>{md.bodies.data[2]->polygonList.slots[0], extra}));
    EXPECT_EQ(md.polygons.size(), 3u);
    EXPECT_EQ(md.bodies.data[2]->numPolygons(), 2u);  // the list is not touched
    md.polygons.insert(md.polygons.end(), taken.begin(), taken.end());

    // The table holds bodies 0 to 4, so 9 names no slot.
    md.deleteBodyPolygons(9);  // beyond the table: nothing happens
    // Removes from both sides: the vector drops from 5 to 3 and body 2's list empties.
    md.deleteBodyPolygons(2);
    EXPECT_EQ(md.polygons.size(), 3u);
    EXPECT_EQ(md.bodies.data[2]->numPolygons(), 0u);
    ExpectSound(md);

    // Copies given body 2; the caller keeps its elements.
    BaPolygon given;
    // The body id of the given polygon is deliberately not 2; the add must overwrite the copy's id
    // and leave the original alone.
    given.bodyId = 4;
    given.materialId = 1;
    given.setVertices(mdedit::Vertices({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}));
    // The same pointer twice gives two separate copies, each listed by body 2.
    md.addBodyPolygons(2, {&given, &given});
    EXPECT_EQ(md.bodies.data[2]->numPolygons(), 2u);
    EXPECT_EQ(md.polygons.back()->bodyId, 2);
    EXPECT_EQ(given.bodyId, 4);
    ExpectSound(md);

    // A mesh copy moved to another body takes its flex2 references to the old body along.
    BaTMesh mesh;
    mesh.bodyId = 3;
    mesh.materialId = 1;
    mesh.vertices = mdedit::Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // One swap flag per vertex, all zero.
    mesh.swapFlags.setCount(3, 0);
    // Vertex 1 names body 3, the mesh's own body, so the move to body 4 retargets it.
    AddFlex2(mesh.vertices.data[1], 3);
    md.addBodyTMeshes(4, {&mesh});
    ASSERT_EQ(md.tMeshes.size(), 1u);
    EXPECT_EQ(md.tMeshes[0]->bodyId, 4);
    // The effect that named the old body 3 now names the new body 4.
    EXPECT_EQ(Flex2Bodies(md.tMeshes[0]->vertices.data[1]), std::vector<int>{4});
    ExpectSound(md);

    // Set replaces the list; old elements of the body do not stay behind in the vector.
    md.setBodyPolygons(3, {&given});
    EXPECT_EQ(md.bodies.data[3]->numPolygons(), 1u);
    EXPECT_EQ(md.bodies.data[3]->polygonList.slots[0]->bodyId, 3);
    EXPECT_EQ(md.polygons.size(), 5u);
    ExpectSound(md);

    md.deleteBodyTMeshes(4);
    // Body 4 has no bones; deleting none posts nothing, as the check below shows.
    md.deleteBodyBones(4);
    EXPECT_TRUE(md.tMeshes.empty());
    // Body 8 is past the table: one error, and nothing is added.
    md.addBodyPolygons(8, {&given});
    EXPECT_EQ(TakeMessages(), Strings{"Body 8 does not exist."});
    ExpectSound(md);
}

// ---- Geometric objects ----

class Strip : public Bt_GeoObj {
public:
    // Two meshes of four points each, lying at z = 0 and z = 1, with swap flags 0,1,0,1.
    Strip() {
        m_meshes.setCount(2);
        for (int m = 0; m < 2; ++m) {
            BtTMeshData& d = m_meshes.data[m];
            d.points.append(BtPoint(0, 0, float(m)));
            d.points.append(BtPoint(1, 0, float(m)));
            d.points.append(BtPoint(0, 1, float(m)));
            d.points.append(BtPoint(1, 1, float(m)));
            for (int i = 0; i < 4; ++i) d.swapFlags.append(i % 2);
        }
        // Sets the placement's x translation to 10; the test sees point (1,1,1) of mesh 1 come out
        // at x = 11.
        placement.m[3][0] = 10.0f;
    }
    // The override hands back the two meshes built in the constructor.
    const BtArray<BtTMeshData>& meshes() const override { return m_meshes; }

private:
    BtDArray<BtTMeshData> m_meshes;
};

TEST_F(ModelDataRemoveTest, GeoObjBodyGetsOneMeshPerStrip) {
    BaModelData md;
    md.addRootBody();
    AddMaterial(md, 2, "m");
    Strip strip;
    // Arguments: body id 3, parent 0, name, frame, material 2, and the object whose meshes become
    // the body's meshes.
    BaBody* body = md.addGeoObjBody(3, 0, "box", BtCoordSystem::identity, 2, strip);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(TakeMessages(), Strings{});
    ASSERT_EQ(md.tMeshes.size(), 2u);
    EXPECT_EQ(body->numTMeshes(), 2u);
    // The second strip, the one at z = 1.
    const BaTMesh* mesh = md.tMeshes[1];
    EXPECT_EQ(mesh->bodyId, 3);
    EXPECT_EQ(mesh->materialId, 2);
    ASSERT_EQ(mesh->vertices.count, 4);
    EXPECT_EQ(mesh->vertices.data[3].x, 11.0f);  // placed
    EXPECT_EQ(mesh->vertices.data[3].z, 1.0f);
    EXPECT_EQ(mesh->swapFlags.count, 4);
    // From i % 2: vertex 1 has flag 1.
    EXPECT_EQ(mesh->swapFlags.data[1], 1);
    ExpectSound(md);

    // A pending error: nothing is added.
    BtError("earlier failure");
    // An error already on the list makes the call refuse up front, returning null.
    EXPECT_EQ(md.addGeoObjBody(7, 0, "late", BtCoordSystem::identity, 2, strip), nullptr);
    // Still slots 0 to 3 and the root's single child: no body or mesh was added.
    EXPECT_EQ(md.bodies.count, 4);
    EXPECT_EQ(md.bodies.data[0]->childCount(), 1);
    EXPECT_EQ(md.tMeshes.size(), 2u);
    // Clears the earlier failure so that the next call runs.
    TakeMessages();
    // A refused body (its id is taken).
    EXPECT_EQ(md.addGeoObjBody(3, 0, "again", BtCoordSystem::identity, 2, strip), nullptr);
    EXPECT_EQ(TakeMessages(), Strings{"Duplicate body id 3."});
    // The existing body 3 is kept, not replaced.
    EXPECT_EQ(md.bodies.data[3], body);
}

// ---- Triangulation ----

TEST_F(ModelDataRemoveTest, TriangulatePolygonsByFan) {
    BaModelData md;
    md.addRootBody();
    AddMaterial(md, 1, "a");
    AddMaterial(md, 2, "b");
    AddBody(md, 1, 0);
    // The quad carries material 2 and a flex2 effect on vertex 2, so copying of material and
    // effects shows.
    AddPolygon(md, 1, 2, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    AddFlex2(md.polygons[0]->vertices.data[2], 0);
    AddTriangle(md, 1, 1);
    // A pentagon whose V1 and V2 coincide.
    AddPolygon(md, 1, 1, {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}});
    // Fan from V0: the quad gives (0,1,2) and (0,2,3). The pentagon's fan triangle (V0,V1,V2) has
    // coincident V1 and V2 and is dropped, leaving (0,2,3) and (0,3,4), for 5 in all.
    md.triangulateBody(md.bodies.data[1]);
    EXPECT_EQ(TakeMessages(), Strings{});
    const BaBody* body = md.bodies.data[1];
    ASSERT_EQ(body->numPolygons(), 5u);
    using P = std::vector<std::vector<float>>;
    const auto list = bodyList(body->polygonList);
    // Triangles replace their polygon in place in the body list, so the untouched triangle sits
    // between the quad's and the pentagon's.
    EXPECT_EQ(positions(list[0]), (P{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
    EXPECT_EQ(positions(list[1]), (P{{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    EXPECT_EQ(list[0]->materialId, 2);
    EXPECT_EQ(list[1]->bodyId, 1);
    // The quad's vertex 2 is vertex 2 of the first triangle and vertex 1 of the second; each gets
    // its own copy of the effect.
    EXPECT_EQ(Flex2Bodies(list[0]->vertices.data[2]), std::vector<int>{0});  // effects copied
    EXPECT_EQ(Flex2Bodies(list[1]->vertices.data[1]), std::vector<int>{0});
    EXPECT_EQ(positions(list[2]), (P{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));  // the triangle
    EXPECT_EQ(positions(list[3]), (P{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}));
    EXPECT_EQ(positions(list[4]), (P{{0, 0, 0}, {2, 2, 0}, {0, 2, 0}}));
    EXPECT_EQ(md.polygons.size(), 5u);
    ExpectSound(md);
}

TEST_F(ModelDataRemoveTest, TriangulateWholeModelAppendsBodiesInIdOrder) {
    BaModelData md;
    md.addRootBody();
    AddMaterial(md, 1, "a");
    AddBody(md, 2, 0);
    AddBody(md, 1, 0);
    AddPolygon(md, 2, 1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    AddPolygon(md, 1, 1, {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}});
    AddTriangle(md, 2, 1);
    // Body 2 was added first and its polygons first, yet the vector comes out grouped by ascending
    // body id.
    md.triangulate();
    ASSERT_EQ(md.polygons.size(), 5u);
    std::vector<int> order;
    for (const BaPolygon* p : md.polygons) order.push_back(p->bodyId);
    EXPECT_EQ(order, (std::vector<int>{1, 1, 2, 2, 2}));
    // z = 5 marks body 1's quad, so its triangles lead the vector.
    EXPECT_EQ(md.polygons[0]->vertices.data[0].z, 5.0f);
    // Body 2's list and the tail of the vector hold the same triangles in the same order.
    EXPECT_EQ(bodyList(md.bodies.data[2]->polygonList),
              (std::vector<BaPolygon*>{md.polygons[2], md.polygons[3], md.polygons[4]}));
    ExpectSound(md);
}

TEST_F(ModelDataRemoveTest, TriangulateConcavePolygonWithoutOverlap) {
    // An L shape whose fan from V0 would cover area outside it.
    BaModelData md;
    md.addRootBody();
    AddMaterial(md, 1, "a");
    AddBody(md, 1, 0);
    // Counter-clockwise; the reflex corner is (1,1). The fan triangle from V0, (2,1) (1,1) (1,2),
    // lies wholly in the notch.
    AddPolygon(md, 1, 1, {{2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}});
    md.triangulate();
    const BaBody* body = md.bodies.data[1];
    ASSERT_EQ(body->numPolygons(), 4u);
    double area = 0.0;
    for (const BaPolygon* p : bodyList(body->polygonList)) {
        const BaVertex* v = p->vertices.data;
        // The test reads c.z as twice the triangle's signed area in the z = 0 plane. It is
        // positive for counter-clockwise, and the halves summed must give the L's area of 4 - 1 =
        // 3.
        const BtPoint c(v[1] - v[0], v[2] - v[0]);
        EXPECT_GT(c.z, 0.0f);  // every triangle turns like the polygon (counter-clockwise)
        area += 0.5 * c.z;
        // No triangle's centroid lies in the notch (x > 1 and y > 1).
        const float cx = (v[0].x + v[1].x + v[2].x) / 3, cy = (v[0].y + v[1].y + v[2].y) / 3;
        EXPECT_FALSE(cx > 1.0f && cy > 1.0f);
    }
    EXPECT_DOUBLE_EQ(area, 3.0);  // the L's area: the triangles do not overlap
    ExpectSound(md);
}

TEST_F(ModelDataRemoveTest, TriangulateTexturedAndFlexiblePolygons) {
    BaModelData md;
    md.addRootBody();
    AddMaterial(md, 1, "a");
    AddBody(md, 1, 0);
    AddBody(md, 2, 0);
    BaTexturedPolygon tp;
    tp.bodyId = 1;
    tp.materialId = 1;
    tp.setVertices(mdedit::Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    tp.textureCoords.setCount(4);
    // u = 0, 1, 2, 3 tells which corners each triangle kept.
    for (int i = 0; i < 4; ++i) tp.textureCoords.data[i].u = float(i);
    md.addTexturedPolygon(1, tp);
    // V0 and V2 coincide: both fan triangles are dropped.
    tp.setVertices(mdedit::Vertices({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}}));
    md.addTexturedPolygon(1, tp);

    auto* fp = new BaFlexiblePolygon;
    fp->bodyId = 1;
    fp->materialId = 1;
    fp->otherBodyId = 2;
    // Default vertices, all in one place. Unlike the textured polygon below, a flexible polygon
    // still yields both fan triangles.
    fp->vertices.setCount(4);  // all four at the origin: still two triangles
    fp->vertices.data[3].mode = -1;
    md.flexiblePolygons.push_back(fp);
    md.bodies.data[1]->addFlexiblePolygon(fp);

    md.triangulateBody(md.bodies.data[1]);
    EXPECT_EQ(TakeMessages(), Strings{});
    const BaBody* body = md.bodies.data[1];
    ASSERT_EQ(body->numTexturedPolygons(), 2u);
    const auto textured = bodyList(body->texturedPolygonList);
    // textured[1] is the first polygon's triangle (0,2,3), so its u values are 0, 2 and 3.
    EXPECT_EQ(textured[1]->textureCoords.data[0].u, 0.0f);
    EXPECT_EQ(textured[1]->textureCoords.data[1].u, 2.0f);
    EXPECT_EQ(textured[1]->textureCoords.data[2].u, 3.0f);
    ASSERT_EQ(body->numFlexiblePolygons(), 2u);
    const auto flexible = bodyList(body->flexiblePolygonList);
    // The other body is copied to each triangle.
    EXPECT_EQ(flexible[1]->otherBodyId, 2);
    EXPECT_EQ(flexible[1]->vertices.count, 3);
    // The triangle's vertex 2 is the old vertex 3, which keeps mode -1.
    EXPECT_EQ(flexible[1]->vertices.data[2].mode, -1);
    EXPECT_EQ(md.texturedPolygons.size(), 2u);
    EXPECT_EQ(md.flexiblePolygons.size(), 2u);
    ExpectSound(md);

    // A pending error lets the polygons be split (the first step has no step before it)
    // and stops the kinds after them.
    AddPolygon(md, 2, 1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    BtError("earlier failure");
    md.triangulateBody(md.bodies.data[2]);
    TakeMessages();
    // Two triangles: the split happened despite the pending error.
    EXPECT_EQ(md.bodies.data[2]->numPolygons(), 2u);
    ExpectSound(md);
}

// A polygon with the "S" prefix is drawn turned to the viewer; its triangles keep the prefix,
// and a polygon without it gives triangles without it.
TEST_F(ModelDataRemoveTest, TrianglesOfABillboardKeepItsPrefix) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        BaModelData md;
        md.addRootBody();
        AddMaterial(md, 1, "a");
        AddBody(md, 1, 0);
        // The flag is set through the returned pointer, after the polygon has been added.
        AddPolygon(md, 1, 1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})->sFlag = flag;
        BaTexturedPolygon tp;
        tp.bodyId = 1;
        tp.materialId = 1;
        tp.sFlag = flag;
        tp.setVertices(mdedit::Vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}}));
        tp.textureCoords.setCount(5);
        md.addTexturedPolygon(1, tp);
        md.triangulateBody(md.bodies.data[1]);
        EXPECT_EQ(TakeMessages(), Strings{});
        ASSERT_EQ(md.polygons.size(), 2u);
        // The quad gives 2 triangles and the pentagon gives 3.
        ASSERT_EQ(md.texturedPolygons.size(), 3u);
        for (const BaPolygon* p : md.polygons) EXPECT_EQ(p->sFlag, flag);
        for (const BaTexturedPolygon* p : md.texturedPolygons) EXPECT_EQ(p->sFlag, flag);
        // Written back with the prefix.
        std::ostringstream out;
        ASSERT_TRUE(md.writeV1(out));
        // Counts overlapping occurrences, searching again from each hit plus one. For flag 0 the
        // expected zero means no other text in the output may hold these letter pairs.
        auto count = [&](const std::string& record) {
            size_t n = 0;
            for (size_t at = out.str().find(record); at != std::string::npos; at = out.str().find(record, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("SF"), flag ? 2u : 0u);
        EXPECT_EQ(count("SP"), flag ? 3u : 0u);
        ExpectSound(md);
    }
}

// ---- Elements whose body id a caller edited ----

// "" when every element a body lists is held by the model and listed by that body alone,
// else the first fault. Freed storage may come back for a new element, so an element
// listed twice counts as a fault as well.
std::string ListedFault(const BaModelData& md) {
    // Stays empty until the first problem; every later check then skips its loops.
    std::string fault;
    auto check = [&](const auto& vec, auto list, const char* kind) {
        // held is the vector's pointers for one kind and seen is what any body has listed so far.
        // Body ids are not compared, since the test below makes them disagree with the listing
        // body on purpose.
        const std::set<const void*> held(vec.begin(), vec.end());
        std::set<const void*> seen;
        for (int i = 0; i < md.bodies.count && fault.empty(); ++i) {
            const BaBody* b = md.bodies.data[i];
            if (!b) continue;
            const auto& l = b->*list;
            for (uint64_t k = 0; k < l.count && fault.empty(); ++k) {
                if (!held.count(l.slots[k]))
                    fault = std::string("body ") + std::to_string(i) + " lists a " + kind + " the model does not hold";
                else if (!seen.insert(l.slots[k]).second)
                    fault = std::string("a ") + kind + " is listed twice";
            }
        }
    };
    check(md.polygons, &BaBody::polygonList, "polygon");
    check(md.texturedPolygons, &BaBody::texturedPolygonList, "textured polygon");
    check(md.flexiblePolygons, &BaBody::flexiblePolygonList, "flexible polygon");
    check(md.tMeshes, &BaBody::tmeshList, "mesh");
    check(md.texturedTMeshes, &BaBody::texturedTMeshList, "textured mesh");
    check(md.bones, &BaBody::boneList, "bone");
    return fault;
}

TEST_F(ModelDataRemoveTest, AnElementWhoseBodyIdWasEditedLeavesEveryListWhenRemoved) {
    // Each row adds one element to body 3 of the chain 1 -> 2 -> 3, whose body id the
    // caller then sets to 1, and removes body 1's elements of that kind.
    struct Row {
        const char* name;
        // add returns the address of the new element's body id, so the loop can overwrite it after
        // body 3 has listed the element.
        std::function<int*(BaModelData&)> add;
        std::function<void(BaModelData&)> remove;
    };
    const std::vector<BtPoint> quad{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    auto polygon = [&](BaModelData& md) {
        return &AddPolygon(md, 3, 1, {quad[0], quad[1], quad[2], quad[3]})->bodyId;
    };
    auto texturedPolygon = [&](BaModelData& md) {
        BaTexturedPolygon p;
        p.bodyId = 3;
        p.materialId = 1;
        p.setVertices(mdedit::Vertices({quad[0], quad[1], quad[2], quad[3]}));
        p.textureCoords.setCount(4);
        return &md.addTexturedPolygon(3, p)->bodyId;
    };
    auto flexiblePolygon = [&](BaModelData& md) {
        // Built by hand: pushed onto the vector and listed on body 3 directly.
        auto* fp = new BaFlexiblePolygon;
        fp->bodyId = 3;
        fp->materialId = 1;
        fp->otherBodyId = 2;
        fp->vertices.setCount(4);
        md.flexiblePolygons.push_back(fp);
        md.bodies.data[3]->addFlexiblePolygon(fp);
        return &fp->bodyId;
    };
    auto mesh = [](BaModelData& md) {
        BaTMesh m;
        m.bodyId = 3;
        m.materialId = 1;
        return &md.addTMesh(3, m)->bodyId;
    };
    auto texturedMesh = [](BaModelData& md) {
        BaTexturedTMesh m;
        m.bodyId = 3;
        m.materialId = 1;
        return &md.addTexturedTMesh(3, m)->bodyId;
    };
    auto bone = [](BaModelData& md) { return &AddBone(md, 3, 1)->bodyId; };
    // Each removal names body 1, which lists none of these elements. Only the edited body id
    // points there, so no body list may keep a pointer the vector no longer holds.
    const std::vector<Row> rows{
        {"deleteBodyPolygons", polygon, [](BaModelData& md) { md.deleteBodyPolygons(1); }},
        {"deleteBodyTexturedPolygons", texturedPolygon, [](BaModelData& md) { md.deleteBodyTexturedPolygons(1); }},
        {"deleteBodyFlexiblePolygons", flexiblePolygon, [](BaModelData& md) { md.deleteBodyFlexiblePolygons(1); }},
        {"deleteBodyTMeshes", mesh, [](BaModelData& md) { md.deleteBodyTMeshes(1); }},
        {"deleteBodyTexturedTMeshes", texturedMesh, [](BaModelData& md) { md.deleteBodyTexturedTMeshes(1); }},
        {"removeBones", bone, [](BaModelData& md) { md.removeBones(1); }},
        {"generateBones", bone, [](BaModelData& md) { md.generateBones(1, false, false); }},
        {"setBodyPolygons", polygon, [](BaModelData& md) { md.setBodyPolygons(1, {}); }},
        {"removeBody", polygon, [](BaModelData& md) { md.removeBody(md.bodies.data[1]); }},
        {"removeBody of a bone", bone, [](BaModelData& md) { md.removeBody(md.bodies.data[1]); }},
        {"triangulateBody", polygon, [](BaModelData& md) { md.triangulateBody(md.bodies.data[1]); }},
        {"triangulateBody of a textured polygon", texturedPolygon,
         [](BaModelData& md) { md.triangulateBody(md.bodies.data[1]); }},
        {"triangulate", flexiblePolygon, [](BaModelData& md) { md.triangulate(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BaModelData md;
        md.addRootBody();
        AddMaterial(md, 1, "m");
        AddBody(md, 1, 0);
        // Body 2 gets an explicit identity frame; the chain is 1 -> 2 -> 3.
        AddBody(md, 2, 1, nullptr, BtCoordSystem::identity);
        AddBody(md, 3, 2);
        *row.add(md) = 1;
        // A second element, left as it was, must stay listed.
        AddBone(md, 2, 1);
        row.remove(md);
        EXPECT_EQ(ListedFault(md), "");
        // The rows share one test, so each row's messages are cleared here, not left for the next
        // row.
        TakeMessages();
    }
}

}  // namespace
