// Tests of the model data editing: body renumbering (single, swapped and in batches),
// chain extraction into empty and non-empty models, and the v2.0 save.
#include "modeldata/model_data_edit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_left_out.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/model_data_walk.h"
#include "modeldata/tests/md_io_test_util.h"
#include "modeldata/tests/model_data_edit_test_util.h"
#include "toolkit/message_list.h"

namespace {

using mdedit::AddBody;
using mdedit::AddFlex2;
using mdedit::AddLine;
using mdedit::AddMaterial;
using mdedit::AddTriangle;
using mdedit::ChildIds;
using mdedit::ExpectSound;
using mdedit::Flex2Bodies;
using mdedit::MaterialIds;
using mdedit::ReferenceFault;
using mdedit::TakeMessages;
using Strings = std::vector<std::string>;

BtCoordSystem translation(float x, float y, float z) {
    BtCoordSystem f = BtCoordSystem::identity;
    f.m[3][0] = x;
    f.m[3][1] = y;
    f.m[3][2] = z;
    return f;
}

std::vector<int> muscleBodies(const BaMuscle* m) {
    std::vector<int> ids;
    for (BtListIterator<int> it(m->bodyIds); it; ++it) ids.push_back(*it);
    return ids;
}

BaMuscle* addMuscle(BaModelData& md, const char* name, int material, std::initializer_list<int> bodies) {
    auto* m = new BaMuscle;
    m->name = name;
    m->materialId = material;
    for (int b : bodies) m->bodyIds.append(b);
    md.muscles.push_back(m);
    return m;
}

class ModelDataEditTest : public mdedit::ModelDataFixture {
protected:
    // The root; pelvis 1 with spine 2 (head 3 below it) and thigh 4. Materials skin 1,
    // cloth 2, bone 3. Every element kind, flex2 effects and muscles across bodies:
    // - body 2: a polygon (skin) flexing to 1 and 3, a bone (bone), a flexible polygon
    //   (cloth) bound to 1;
    // - body 3: a polygon (cloth) flexing to 2, a mesh (cloth) flexing to 2, a textured
    //   polygon (skin), a line (cloth);
    // - body 4: a polygon (skin) flexing to 2, a flexible polygon (skin) bound to 2;
    // - muscles "neck" over 2 and 3 (skin), "back" over 1 and 2 (cloth).
    void buildCharacter(BaModelData& md) {
        md.addRootBody();
        AddBody(md, 1, 0, "pelvis", translation(0, 0, 1));
        AddBody(md, 2, 1, "spine", translation(0, 2, 0));
        AddBody(md, 3, 2, "head", translation(0, 3, 0));
        AddBody(md, 4, 1, "thigh");
        AddMaterial(md, 1, "skin");
        AddMaterial(md, 2, "cloth");
        AddMaterial(md, 3, "bone");

        BaPolygon* p = AddTriangle(md, 2, 1);
        AddFlex2(p->vertices.data[0], 1);
        AddFlex2(p->vertices.data[1], 3);
        BaBone bone;
        bone.bodyId = 2;
        bone.materialId = 3;
        bone.end = BtPoint(0, 1, 0);
        md.addBone(bone);
        addFlexible(md, 2, 2, 1);

        p = AddTriangle(md, 3, 2);
        AddFlex2(p->vertices.data[2], 2);
        BaTMesh mesh;
        mesh.bodyId = 3;
        mesh.materialId = 2;
        mesh.vertices = mdedit::Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        mesh.swapFlags.setCount(3, 0);
        AddFlex2(mesh.vertices.data[0], 2);
        md.addTMesh(3, mesh);
        BaTexturedPolygon tp;
        tp.bodyId = 3;
        tp.materialId = 1;
        tp.setVertices(mdedit::Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
        tp.textureCoords.setCount(3);
        md.addTexturedPolygon(3, tp);
        AddLine(md, 3, 2, {{0, 0, 0}, {0, 0, 1}});

        p = AddTriangle(md, 4, 1);
        AddFlex2(p->vertices.data[0], 2);
        addFlexible(md, 4, 1, 2);

        addMuscle(md, "neck", 1, {2, 3});
        addMuscle(md, "back", 2, {1, 2});
        ASSERT_EQ(TakeMessages(), Strings{});
        ASSERT_EQ(ReferenceFault(md), "");
    }

    static void addFlexible(BaModelData& md, int body, int material, int other) {
        auto* f = new BaFlexiblePolygon;
        f->bodyId = body;
        f->materialId = material;
        f->otherBodyId = other;
        f->vertices.setCount(3);
        f->vertices.data[1].setPoint(BtPoint(1, 0, 0));
        f->vertices.data[2].setPoint(BtPoint(0, 1, 0));
        md.flexiblePolygons.push_back(f);
        md.bodies.data[body]->addFlexiblePolygon(f);
    }
};

// ---- Renumbering ----

TEST_F(ModelDataEditTest, ChangeBodyIdShrinksAndGrowsTheTable) {
    BaModelData md;
    md.addRootBody();
    AddMaterial(md, 1, "m");
    AddBody(md, 1, 0);
    AddBody(md, 2, 0);
    AddBody(md, 5, 2);
    AddTriangle(md, 5, 1);
    md.changeBodyId(5, 3);
    EXPECT_EQ(md.bodies.count, 4);
    ASSERT_NE(md.bodies.data[3], nullptr);
    EXPECT_EQ(md.bodies.data[3]->id(), 3);
    EXPECT_EQ(md.bodies.data[3]->parentId(), 2);
    EXPECT_EQ(md.polygons[0]->bodyId, 3);
    ExpectSound(md);

    md.changeBodyId(1, 8);
    EXPECT_EQ(md.bodies.count, 9);
    for (int i : {1, 4, 5, 6, 7}) EXPECT_EQ(md.bodies.data[i], nullptr) << i;
    EXPECT_EQ(md.bodies.data[8]->name(), "body1");
    ExpectSound(md);

    // Equal ids change nothing but trailing empty slots.
    md.bodies.setCount(12, nullptr);
    md.changeBodyId(3, 3);
    EXPECT_EQ(md.bodies.count, 9);
    EXPECT_EQ(md.bodies.data[3]->id(), 3);
    EXPECT_EQ(TakeMessages(), Strings{});
}

TEST_F(ModelDataEditTest, ChangeBodyIdUpdatesEveryReference) {
    BaModelData md;
    buildCharacter(md);
    md.changeBodyId(2, 9);
    EXPECT_EQ(TakeMessages(), Strings{});
    ASSERT_EQ(md.bodies.count, 10);
    BaBody* spine = md.bodies.data[9];
    ASSERT_NE(spine, nullptr);
    EXPECT_EQ(md.bodies.data[2], nullptr);
    EXPECT_EQ(md.bodies.data[3]->parentId(), 9);
    // A polygon of another body flexing to 2 now flexes to 9; so does the mesh of body 3.
    EXPECT_EQ(Flex2Bodies(md.bodies.data[4]->polygonList.slots[0]->vertices.data[0]), std::vector<int>{9});
    EXPECT_EQ(Flex2Bodies(md.bodies.data[3]->tmeshList.slots[0]->vertices.data[0]), std::vector<int>{9});
    // The spine's own polygon keeps its references to other bodies.
    EXPECT_EQ(Flex2Bodies(spine->polygonList.slots[0]->vertices.data[1]), std::vector<int>{3});
    EXPECT_EQ(spine->boneList.slots[0]->bodyId, 9);
    EXPECT_EQ(muscleBodies(md.muscles[0]), (std::vector<int>{9, 3}));
    EXPECT_EQ(muscleBodies(md.muscles[1]), (std::vector<int>{1, 9}));
    // The other body of a flexible polygon follows too.
    EXPECT_EQ(md.bodies.data[4]->flexiblePolygonList.slots[0]->otherBodyId, 9);
    ExpectSound(md);
}

TEST_F(ModelDataEditTest, RefusedRenumberingsChangeNothing) {
    struct Case {
        const char* what;
        int from, to;
        std::string message;
    };
    const Case cases[] = {
        {"missing body", 7, 8, "Body 7 does not exist."},
        {"taken id", 2, 3, "Body id 3 is already taken."},
        {"root", 0, 6, "The root body cannot take another id."},
        {"onto the root id", 4, 0, "Body id 0 belongs to the root body."},
        {"negative id", 4, -2, "Body id -2 is outside the supported range 0 to 1000000."},
        {"huge id", 4, 2000000000, "Body id 2000000000 is outside the supported range 0 to 1000000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaModelData md;
        buildCharacter(md);
        const std::string before = mdedit::V1Text(md);
        md.changeBodyId(c.from, c.to);
        EXPECT_EQ(TakeMessages(), Strings{c.message});
        EXPECT_EQ(mdedit::V1Text(md), before);
    }
}

TEST_F(ModelDataEditTest, SwapBodyIdsExchangesBodiesAndReferences) {
    BaModelData md;
    buildCharacter(md);
    BaBody* spine = md.bodies.data[2];
    BaBody* head = md.bodies.data[3];
    md.swapBodyIds(2, 3);
    EXPECT_EQ(TakeMessages(), Strings{});
    EXPECT_EQ(md.bodies.data[3], spine);
    EXPECT_EQ(md.bodies.data[2], head);
    EXPECT_EQ(spine->id(), 3);
    EXPECT_EQ(head->parentId(), 3);
    EXPECT_EQ(spine->polygonList.slots[0]->bodyId, 3);
    // The spine polygon's effect towards the head names the head's new id.
    EXPECT_EQ(Flex2Bodies(spine->polygonList.slots[0]->vertices.data[1]), std::vector<int>{2});
    EXPECT_EQ(Flex2Bodies(head->tmeshList.slots[0]->vertices.data[0]), std::vector<int>{3});
    EXPECT_EQ(muscleBodies(md.muscles[0]), (std::vector<int>{3, 2}));
    ExpectSound(md);

    md.swapBodyIds(2, 6);
    EXPECT_EQ(TakeMessages(), Strings{"Body 6 does not exist."});
}

TEST_F(ModelDataEditTest, BatchRenumberingOfManyBodies) {
    // Reversing the ids of a long chain of bodies: one pass, every reference sound after.
    BaModelData md;
    md.addRootBody();
    AddMaterial(md, 1, "m");
    const int n = 2000;
    for (int i = 1; i <= n; ++i) {
        AddBody(md, i, i - 1);
        BaPolygon* p = AddTriangle(md, i, 1);
        if (i > 1) AddFlex2(p->vertices.data[0], i - 1);
    }
    std::map<int, int> reverse;
    for (int i = 1; i <= n; ++i) reverse[i] = n + 1 - i;
    ASSERT_TRUE(BaChangeBodyIds(md, reverse));
    EXPECT_EQ(md.bodies.data[n]->name(), "body1");
    EXPECT_EQ(md.bodies.data[n]->parentId(), 0);
    EXPECT_EQ(md.bodies.data[1]->parentId(), 2);
    EXPECT_EQ(Flex2Bodies(md.bodies.data[1]->polygonList.slots[0]->vertices.data[0]), std::vector<int>{2});
    EXPECT_EQ(ReferenceFault(md), "");
    // The same as pairs in falling order (sorted before use): back, and reversed again.
    BaBodyIdPairs back;
    for (int i = n; i >= 1; --i) back.push_back({i, n + 1 - i});
    ASSERT_TRUE(BaChangeBodyIds(md, back));
    EXPECT_EQ(md.bodies.data[1]->name(), "body1");
    EXPECT_EQ(md.bodies.data[n]->parentId(), n - 1);
    EXPECT_EQ(ReferenceFault(md), "");
    ASSERT_TRUE(BaChangeBodyIds(md, reverse));

    EXPECT_FALSE(BaChangeBodyIds(md, std::map<int, int>{{1, 5000}, {2, 5000}}));
    EXPECT_EQ(TakeMessages(), Strings{"Bodies 1 and 2 cannot both take id 5000."});
    EXPECT_FALSE(BaChangeBodyIds(md, BaBodyIdPairs{{2, 5000}, {1, 5000}, {2, 7}}));
    EXPECT_EQ(TakeMessages(), Strings{"Bodies 1 and 2 cannot both take id 5000."});
    EXPECT_EQ(md.bodies.data[1]->name(), "body2000");
}

// The subtree walk as it was first written, with a tree set of the bodies met: the
// id-slot marks must give the same bodies in the same order on every shape.
std::vector<BaBody*> SubtreeByTreeSet(BaBody* top) {
    std::vector<BaBody*> out;
    std::set<const BaBody*> seen;
    std::vector<BaBody*> stack{top};
    while (!stack.empty()) {
        BaBody* body = stack.back();
        stack.pop_back();
        if (!seen.insert(body).second) continue;
        out.push_back(body);
        for (int i = body->childCount() - 1; i >= 0; --i)
            if (auto* c = static_cast<BaBody*>(body->child(i))) stack.push_back(c);
    }
    return out;
}

TEST(SubtreeWalk, MatchesTheTreeSetWalkOnEveryShape) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> bodies;  // id, parent id, in the order added
        int top;
    };
    std::vector<Case> cases;
    Case chain{"chain of 2000", {}, 1}, wide{"2000 children of one body", {}, 1};
    for (int i = 1; i <= 2000; ++i) {
        chain.bodies.push_back({i, i - 1});
        wide.bodies.push_back({i, i == 1 ? 0 : 1});
    }
    cases.push_back(chain);
    cases.push_back(wide);
    // Children with ids below their parent's, and ids far beyond the bodies met so far.
    Case falling{"ids falling from the top", {}, 3000};
    falling.bodies.push_back({3000, 0});
    for (int i = 2999; i >= 1000; --i) falling.bodies.push_back({i, i + 1});
    cases.push_back(falling);
    cases.push_back({"ids far apart", {{5, 0}, {900000, 5}, {20000, 900000}, {6, 5}, {999999, 6}, {7, 20000}}, 5});
    cases.push_back({"a subtree in the middle", {{1, 0}, {2, 1}, {3, 2}, {4, 1}, {5, 3}, {6, 4}, {7, 3}}, 3});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaModelData md;
        md.addRootBody();
        for (auto [id, parent] : c.bodies) ASSERT_NE(AddBody(md, id, parent), nullptr);
        md.linkBodyTree();
        BaBody* top = md.bodies.data[c.top];
        std::vector<BaBody*> walked;
        bamd::collectSubtree(top, walked);
        EXPECT_EQ(walked, SubtreeByTreeSet(top));
    }
}

TEST(SubtreeWalk, BodiesListedTwiceOrInALoopAreWalkedOnce) {
    // Children lists no parent ids could give: a body under two parents, a child that is
    // its own ancestor, and a body that shares an id with another one.
    BaModelData md;
    md.addRootBody();
    for (int id = 1; id <= 6; ++id) AddBody(md, id, id == 1 ? 0 : 1);
    md.linkBodyTree();
    md.bodies.data[3]->addChild(md.bodies.data[2]);
    md.bodies.data[2]->addChild(md.bodies.data[1]);
    BaBody twin;
    twin.setId(4);
    md.bodies.data[5]->addChild(&twin);
    twin.addChild(md.bodies.data[4]);
    twin.addChild(&twin);
    std::vector<BaBody*> walked;
    bamd::collectSubtree(md.bodies.data[1], walked);
    EXPECT_EQ(walked, SubtreeByTreeSet(md.bodies.data[1]));
    EXPECT_EQ(walked.size(), 7u);
}

// ---- Chain extraction ----

TEST_F(ModelDataEditTest, ExtractChainIntoAnEmptyModel) {
    BaModelData md;
    buildCharacter(md);
    BaModelData target;
    md.extractChain(target, 2, false);
    EXPECT_EQ(TakeMessages(),
              Strings{"WARNING: Removed invalid vertex effects that were flexing to bodies that do not exist."});

    // The target: the root with the chain root as its only child, ids kept.
    ASSERT_EQ(target.bodies.count, 4);
    EXPECT_EQ(target.bodies.data[0]->name(), "ReferenceSystemZero");
    EXPECT_EQ(target.bodies.data[1], nullptr);
    EXPECT_EQ(ChildIds(target.bodies.data[0]), std::vector<int>{2});
    BaBody* spine = target.bodies.data[2];
    EXPECT_EQ(spine->parentId(), 0);
    EXPECT_EQ(spine->parent(), target.bodies.data[0]);
    EXPECT_EQ(ChildIds(spine), std::vector<int>{3});
    BtCoordSystem frame;
    spine->baseCoordSystem(frame);
    EXPECT_EQ(frame.m[3][1], 2.0f);  // not globalized

    // Every element of the chain moved, muscles over chain bodies only too.
    EXPECT_EQ(target.polygons.size(), 2u);
    EXPECT_EQ(target.bones.size(), 1u);
    EXPECT_EQ(target.flexiblePolygons.size(), 1u);
    EXPECT_EQ(target.tMeshes.size(), 1u);
    EXPECT_EQ(target.texturedPolygons.size(), 1u);
    EXPECT_EQ(target.lines.size(), 1u);
    ASSERT_EQ(target.muscles.size(), 1u);
    EXPECT_EQ(target.muscles[0]->name, "neck");
    // Materials copied with their ids, in increasing order.
    EXPECT_EQ(MaterialIds(target), (std::vector<int>{1, 2, 3}));
    // The effect towards the pelvis is gone, the one towards the head stays; the flexible
    // polygon bound to the pelvis is bound to its own body.
    EXPECT_EQ(Flex2Bodies(spine->polygonList.slots[0]->vertices.data[0]), std::vector<int>{});
    EXPECT_EQ(Flex2Bodies(spine->polygonList.slots[0]->vertices.data[1]), std::vector<int>{3});
    EXPECT_EQ(target.flexiblePolygons[0]->otherBodyId, 2);
    ExpectSound(target);

    // The source keeps the rest, without references to the chain.
    EXPECT_EQ(md.bodies.data[2], nullptr);
    EXPECT_EQ(md.bodies.data[3], nullptr);
    EXPECT_EQ(ChildIds(md.bodies.data[1]), std::vector<int>{4});
    EXPECT_EQ(md.polygons.size(), 1u);
    EXPECT_EQ(Flex2Bodies(md.polygons[0]->vertices.data[0]), std::vector<int>{});
    EXPECT_EQ(md.flexiblePolygons[0]->otherBodyId, 4);
    ASSERT_EQ(md.muscles.size(), 1u);
    EXPECT_EQ(muscleBodies(md.muscles[0]), std::vector<int>{1});
    EXPECT_EQ(MaterialIds(md), (std::vector<int>{1, 2, 3}));
    ExpectSound(md);
}

// The warning speaks of what the extracted chain lost: a skin weighted across the cut from
// the side that stays is cleaned in the source without it; one from the chain's side warns.
TEST_F(ModelDataEditTest, ExtractChainWarnsOnlyOfEffectsTheChainLost) {
    struct Case {
        const char* what;
        int weightedBody;  // the body whose triangle has a flex2 vertex
        int towards;       // the body it flexes to
        bool warns;
    };
    const Case cases[] = {
        {"a body that stays flexes into the chain", 1, 2, false},
        {"a chain body flexes to a body that stays", 2, 1, true},
        {"a chain body flexes inside the chain", 2, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaModelData md;
        md.addRootBody();
        AddBody(md, 1, 0, "pelvis");
        AddBody(md, 2, 1, "spine");
        AddBody(md, 3, 2, "head");
        AddMaterial(md, 1, "skin");
        for (int body = 1; body <= 3; ++body) AddTriangle(md, body, 1);
        AddFlex2(md.bodies.data[c.weightedBody]->polygonList.slots[0]->vertices.data[0], c.towards);
        ASSERT_EQ(TakeMessages(), Strings{});
        BaModelData target;
        md.extractChain(target, 2, false);
        EXPECT_EQ(TakeMessages(),
                  c.warns ? Strings{"WARNING: Removed invalid vertex effects that were flexing to bodies that do not exist."}
                          : Strings{});
        // Neither model keeps a reference across the cut.
        EXPECT_EQ(Flex2Bodies(md.bodies.data[1]->polygonList.slots[0]->vertices.data[0]), std::vector<int>{});
        const std::vector<int> kept = c.towards == 3 ? std::vector<int>{3} : std::vector<int>{};
        EXPECT_EQ(Flex2Bodies(target.bodies.data[2]->polygonList.slots[0]->vertices.data[0]), kept);
        ExpectSound(target);
        ExpectSound(md);
    }
}

TEST_F(ModelDataEditTest, ExtractChainGlobalizesTheChainRootOnly) {
    BaModelData md;
    buildCharacter(md);
    BaModelData target;
    md.extractChain(target, 3, true);
    TakeMessages();
    BtCoordSystem frame;
    target.bodies.data[3]->baseCoordSystem(frame);
    // head (0,3,0) · spine (0,2,0) · pelvis (0,0,1)
    EXPECT_EQ(frame.m[3][0], 0.0f);
    EXPECT_EQ(frame.m[3][1], 5.0f);
    EXPECT_EQ(frame.m[3][2], 1.0f);
    md.bodies.data[2]->baseCoordSystem(frame);
    EXPECT_EQ(frame.m[3][1], 2.0f);
    ExpectSound(target);
    ExpectSound(md);
}

// The reference body's name and frame place the whole tree: a chain extracted into an
// empty model hangs from a reference body with the same name and frame, so that with the
// flag it keeps its place in space, and the saved chain names it as the input did.
TEST_F(ModelDataEditTest, ExtractChainKeepsThePlacedReferenceBody) {
    for (bool globalize : {false, true}) {
        SCOPED_TRACE(globalize ? "globalized" : "as it is");
        BaModelData md;
        buildCharacter(md);
        BtCoordSystem placed = translation(5, 0, 0);
        placed.m[0][0] = placed.m[1][1] = 0.0f;
        placed.m[0][1] = 1.0f;
        placed.m[1][0] = -1.0f;
        md.bodies.data[0]->setBaseCoordSystem(placed);
        md.bodies.data[0]->setName(BtStr("stage"));
        BaModelData target;
        md.extractChain(target, 3, globalize);
        TakeMessages();
        ASSERT_GT(target.bodies.count, 0);
        const BaBody* root = target.bodies.data[0];
        EXPECT_EQ(root->name(), "stage");
        BtCoordSystem frame;
        root->baseCoordSystem(frame);
        EXPECT_EQ(frame, placed);
        // The source keeps its own reference body.
        EXPECT_EQ(md.bodies.data[0]->name(), "stage");
        ExpectSound(target);
        BaMDModel saved;
        saved.setFromModelData(target, true);
        const int rootRecord = saved.referenceBodyIndex();
        ASSERT_GE(rootRecord, 0);
        EXPECT_EQ(saved.bodies.data[rootRecord]->name, "stage");
    }
}

TEST_F(ModelDataEditTest, ExtractChainIntoAModelWithMaterialsAndBodies) {
    BaModelData md;
    buildCharacter(md);
    BaModelData target;
    target.addRootBody();
    AddBody(target, 3, 0, "other");
    AddMaterial(target, 3, "cloth");  // same name, id 3: used as it is
    AddMaterial(target, 0, "skin");   // same name, id 0: the copy is renamed
    AddMaterial(target, 5, "skin_2");
    AddMaterial(target, 1, "paint");  // holds the id of the source's skin
    AddTriangle(target, 3, 3);
    ASSERT_EQ(TakeMessages(), Strings{});

    md.extractChain(target, 2, false);
    Strings messages = TakeMessages();
    EXPECT_EQ(messages, (Strings{"WARNING: Body 3 of the chain takes id 5: the target model already holds a body "
                                 "with id 3.",
                                 "WARNING: Removed invalid vertex effects that were flexing to bodies that do not "
                                 "exist."}));

    // The target's own body 3 is untouched; the head came in under a fresh id.
    EXPECT_EQ(target.bodies.data[3]->name(), "other");
    EXPECT_EQ(target.bodies.data[5]->name(), "head");
    EXPECT_EQ(target.bodies.data[5]->parentId(), 2);
    EXPECT_EQ(ChildIds(target.bodies.data[0]), (std::vector<int>{3, 2}));

    BaMaterial* skin = target.findMaterial("skin_3");
    ASSERT_NE(skin, nullptr);
    EXPECT_NE(skin->id, 1);  // the target's id 1 stays with "paint"
    EXPECT_EQ(target.findMaterial(1)->name, "paint");
    EXPECT_EQ(target.findMaterial("skin")->id, 0);
    EXPECT_EQ(skin->id, 2);
    EXPECT_EQ(target.findMaterial("bone")->id, 4);  // "cloth" holds 3
    BaBody* spine = target.bodies.data[2];
    EXPECT_EQ(spine->polygonList.slots[0]->materialId, skin->id);
    EXPECT_EQ(spine->flexiblePolygonList.slots[0]->materialId, 3);  // cloth
    EXPECT_EQ(target.bodies.data[5]->lineList.slots[0]->materialId, 3);
    EXPECT_EQ(target.bodies.data[5]->polygonList.slots[0]->materialId, 3);
    EXPECT_EQ(target.muscles[0]->materialId, skin->id);
    EXPECT_EQ(muscleBodies(target.muscles[0]), (std::vector<int>{2, 5}));
    // The source keeps its own material names.
    EXPECT_EQ(md.findMaterial(1)->name, "skin");
    ExpectSound(target);
    ExpectSound(md);
}

TEST_F(ModelDataEditTest, ExtractChainOfADeepChainAndRefusals) {
    BaModelData md;
    md.addRootBody();
    AddMaterial(md, 1, "m");
    const int n = 100000;
    for (int i = 1; i <= n; ++i) AddBody(md, i, i - 1);
    AddTriangle(md, n, 1);
    BaModelData target;
    md.extractChain(target, 1, true);
    EXPECT_EQ(TakeMessages(), Strings{});
    EXPECT_EQ(target.numBodies(), n);
    EXPECT_EQ(md.numBodies(), 0);
    EXPECT_EQ(target.polygons.size(), 1u);
    EXPECT_EQ(ReferenceFault(target), "");

    md.extractChain(target, 0, false);
    EXPECT_EQ(TakeMessages(), Strings{"The root body cannot be extracted as a chain."});
    md.extractChain(target, 5, false);
    EXPECT_EQ(TakeMessages(), Strings{"Body 5 does not exist."});
    target.extractChain(target, 5, false);
    EXPECT_EQ(TakeMessages(), Strings{"A chain cannot be extracted into its own model."});
}

TEST_F(ModelDataEditTest, LoopingTreesEndWithoutHanging) {
    BaModelData md;
    md.addRootBody();
    BaBody* a = AddBody(md, 1, 0);
    BaBody* b = AddBody(md, 2, 1);
    // Children lists that lead round: every walk visits each body once.
    b->addChild(a);
    std::set<int> ids, materials;
    int largest = -1;
    BaCollectChainIds(a, ids, largest, materials);
    EXPECT_EQ(ids, (std::set<int>{1, 2}));
    EXPECT_EQ(largest, 2);
    EXPECT_FALSE(BaRemoveDanglingFlex2Effects(a, ids));
    b->clearChildren();

    // Parent pointers that lead round: the frame walk stops with an error.
    a->setParent(b);
    BtCoordSystem frame = BtCoordSystem::identity;
    BaAccumulateGlobalFrame(frame, b);
    EXPECT_EQ(TakeMessages(), Strings{"The parent ids of body 2 form a cycle."});
    a->setParent(md.bodies.data[0]);
}

TEST_F(ModelDataEditTest, DanglingFlex2EffectsLeaveTheOthersInOrder) {
    // Each vertex: its effects as (kind, body) with 'f' flex, 'g' flex2; then the bodies of
    // what stays. Body 9 is outside the chain {1, 2}.
    struct Case {
        std::vector<std::pair<char, int>> effects;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {{}, ""},
        {{{'f', 0}, {'g', 1}}, "f g1"},
        {{{'g', 9}}, ""},
        {{{'g', 9}, {'f', 0}, {'g', 2}}, "f g2"},
        {{{'g', 1}, {'g', 9}, {'g', 2}, {'g', 9}, {'f', 0}}, "g1 g2 f"},
        {{{'g', 2}, {'g', 9}}, "g2"},
    };
    BtDArray<BaVertex> vertices(static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i)
        for (auto [kind, body] : cases[i].effects)
            vertices.data[i].addEffect(kind == 'f' ? static_cast<Ba_VertexEffect*>(new BaVertexFlexEffect(0.5f))
                                                   : new BaVertexFlex2Effect(0.25f, body));
    EXPECT_TRUE(BaRemoveDanglingFlex2Effects(vertices, std::set<int>{1, 2}));
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string kept;
        const BaVertexEffects& effects = vertices.data[i].effects;
        for (int k = 0; k < effects.count; ++k) {
            if (!kept.empty()) kept += ' ';
            if (effects.data[k]->kind == Ba_VertexEffect::Flex)
                kept += 'f';
            else
                kept += 'g' + std::to_string(static_cast<const BaVertexFlex2Effect*>(effects.data[k])->bodyId);
        }
        EXPECT_EQ(kept, cases[i].kept) << "vertex " << i;
    }
    EXPECT_FALSE(BaRemoveDanglingFlex2Effects(vertices, std::set<int>{1, 2}));
}

TEST_F(ModelDataEditTest, MoveElementsToSplitsByBodyKeepingOrder) {
    BaModelData md;
    buildCharacter(md);
    BaPolygon* a = md.polygons[0];
    BaPolygon* b = md.polygons[1];
    BaPolygon* c = md.polygons[2];
    BaModelData target;
    target.addRootBody();
    AddBody(target, 2, 0);
    AddBody(target, 4, 0);
    md.moveElementsTo(target, {2, 4});
    EXPECT_EQ(md.polygons, std::vector<BaPolygon*>{b});
    EXPECT_EQ(target.polygons, (std::vector<BaPolygon*>{a, c}));
    EXPECT_EQ(target.flexiblePolygons.size(), 2u);
    EXPECT_EQ(target.bones.size(), 1u);
    EXPECT_EQ(md.muscles.size(), 2u);  // muscles stay
}

// ---- v2.0 save ----

TEST_F(ModelDataEditTest, SaveV2WritesNothingWhenTheConversionFails) {
    BaModelData md;
    md.addRootBody();
    AddBody(md, 1, 0, "twin");
    AddBody(md, 2, 0, "twin");
    mdedit::ScratchDir dir;
    const std::string path = dir.file("out.mdl");
    md.saveV2(path.c_str());
    Strings messages = TakeMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Unable to convert to zan format v2.0.");
    EXPECT_FALSE(std::filesystem::exists(path));

    BaModelData good;
    good.addRootBody();
    AddBody(good, 1, 0);
    const std::string missing = dir.file("no/such/dir/out.mdl");
    good.saveV2(missing.c_str());
    messages = TakeMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Unable to open '" + missing + "'.");
}

// A skin weight towards a body that the file would not define (an orphan without geometry
// of its own) is refused like an orphan with geometry, naming the body; the target stays.
TEST_F(ModelDataEditTest, SaveV2RefusesASkinWeightTowardsAnOrphanBody) {
    BaModelData md;
    md.addRootBody();
    AddBody(md, 1, 0, "arm");
    AddBody(md, 4, 9, "wrist");  // slot 9 is empty
    AddMaterial(md, 1, "skin");
    BaPolygon* p = AddTriangle(md, 1, 1);
    p->vertices.data[0].addEffect(new BaVertexFlex2Effect(0.5f, 4));
    mdedit::ScratchDir dir;
    const std::string path = dir.file("out.mdl");
    {
        std::ofstream(path) << "old";
    }
    EXPECT_FALSE(md.saveV2(path.c_str()));
    EXPECT_EQ(TakeMessages(), (Strings{"Body \"arm\" (id 1) has skin weights towards body \"wrist\" (id 4), which is "
                                       "not connected to the root body.",
                                       "Unable to convert to zan format v2.0."}));
    EXPECT_EQ(mdio::ReadFile(path), "old");
}

// A v2.00 description has no record for lights, lighting models and muscles: once the
// file is written, one warning for each kind the model holds, in the order lights,
// lighting models, muscles. The text written is that of the model without them; a model
// without them, or a save that writes nothing, warns of nothing.
TEST_F(ModelDataEditTest, SaveV2WarnsOfWhatTheDescriptionLeavesOut) {
    auto model = [](BaModelData& md) {
        md.addRootBody();
        AddBody(md, 1, 0, "arm");
        AddBody(md, 2, 1, "hand");
        AddMaterial(md, 1, "skin");
        AddTriangle(md, 2, 1);
    };
    mdedit::ScratchDir dir;
    const std::string plainPath = dir.file("plain.mdl");
    BaModelData plain;
    model(plain);
    ASSERT_TRUE(plain.saveV2(plainPath.c_str()));
    ASSERT_EQ(TakeMessages(), Strings{});
    const std::string plainText = mdio::ReadFile(plainPath);

    const std::string lights1 = "WARNING: The output holds no lights: 1 lights of the input are left out.";
    const std::string models1 =
        "WARNING: The output holds no lighting models: 1 lighting models of the input are left out.";
    const std::string muscles1 = "WARNING: The output holds no muscles: 1 muscles of the input are left out.";
    struct Case {
        int lights, lightingModels, muscles;
        Strings warnings;  // in posting order
    } cases[] = {
        {0, 0, 0, {}},
        {1, 1, 1, {lights1, models1, muscles1}},
        {2, 0, 3,
         {"WARNING: The output holds no lights: 2 lights of the input are left out.",
          "WARNING: The output holds no muscles: 3 muscles of the input are left out."}},
        {0, 4, 0, {"WARNING: The output holds no lighting models: 4 lighting models of the input are left out."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lights) + " lights, " + std::to_string(c.lightingModels) +
                     " lighting models, " + std::to_string(c.muscles) + " muscles");
        BaModelData md;
        model(md);
        for (int i = 0; i < c.lights; ++i) md.lights.append(new BaLight());
        for (int i = 0; i < c.lightingModels; ++i) md.lightingModels.append(new BaLightingModel());
        for (int i = 0; i < c.muscles; ++i) addMuscle(md, "biceps", 1, {1, 2});
        const BaMDLeftOut counts = BaMDLeftOutOf(md);
        EXPECT_EQ(counts.lights, c.lights);
        EXPECT_EQ(counts.lightingModels, c.lightingModels);
        EXPECT_EQ(counts.muscles, c.muscles);

        const std::string path = dir.file("out.mdl");
        EXPECT_TRUE(md.saveV2(path.c_str()));
        EXPECT_EQ(TakeMessages(), c.warnings);
        EXPECT_EQ(mdio::ReadFile(path), plainText);

        const std::string missing = dir.file("no/such/dir/out.mdl");
        EXPECT_FALSE(md.saveV2(missing.c_str()));
        const Strings failed = TakeMessages();
        ASSERT_FALSE(failed.empty());
        for (const std::string& m : failed) EXPECT_EQ(m.rfind("WARNING: ", 0), std::string::npos) << m;
    }
}

}  // namespace
