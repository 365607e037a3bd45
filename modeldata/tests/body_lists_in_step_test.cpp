// The bodies' element lists follow the model's element vectors: through a move of elements
// into another model, and when a caller pushes elements into the public vectors or edits
// a list by hand. Every walk that reads the lists (the v2.00 save, the conversion to a
// description, the triangulation, the copy) sees what the vectors hold, and nothing that
// they no longer hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modeldata/flexible_polygon.h"
#include "modeldata/md_geometry.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/model_data_walk.h"
#include "modeldata/tests/model_data_edit_test_util.h"

namespace md_lists_in_step {

using mdedit::AddBody;
using mdedit::AddBone;
using mdedit::AddLine;
using mdedit::AddMaterial;
using mdedit::AddTriangle;
using mdedit::TakeMessages;
using Strings = std::vector<std::string>;

class BodyListsInStepTest : public mdedit::ModelDataFixture {};

// "" when each element of the vector is listed once and the lists hold nothing else.
template <class T>
std::string ListFault(const BaModelData& md, const std::vector<T*>& vec, BaBodyElementList<T> BaBody::*list,
                      const char* kind) {
    size_t listed = 0;
    for (int i = 0; i < md.bodies.count; ++i) {
        const BaBody* b = md.bodies.data[i];
        if (!b) continue;
        const BaBodyElementList<T>& l = b->*list;
        for (uint64_t k = 0; k < l.used(); ++k) {
            const T* e = l.slots[k];
            if (std::count(vec.begin(), vec.end(), e) != 1)
                return std::string(kind) + " listed by body " + std::to_string(i) + " is not held once";
            ++listed;
        }
    }
    if (listed != vec.size()) return std::string(kind) + ": " + std::to_string(vec.size() - listed) + " not listed";
    return "";
}

std::string ListsFault(const BaModelData& md) {
    for (std::string f : {ListFault(md, md.polygons, &BaBody::polygonList, "polygon"),
                          ListFault(md, md.bones, &BaBody::boneList, "bone"),
                          ListFault(md, md.lines, &BaBody::lineList, "line")})
        if (!f.empty()) return f;
    return "";
}

// Root, bodies 1 and 2 under it, material 1, one triangle each.
void TwoBodies(BaModelData& md) {
    md.addRootBody();
    AddBody(md, 1, 0, "a");
    AddBody(md, 2, 0, "b");
    AddMaterial(md, 1, "skin");
    AddTriangle(md, 1, 1);
    AddTriangle(md, 2, 1, 2.0f);
}

// The polygons of the model saved and read back; -1 when the save fails.
int SavedPolygons(const BaModelData& md) {
    mdedit::ScratchDir dir;
    const std::string path = dir.file("model.mdl");
    if (!md.saveV2(path.c_str())) return -1;
    BaModelData back;
    if (!back.load(path.c_str())) return -1;
    return static_cast<int>(back.polygons.size());
}

// The polygons of the model's description, counted over its geometries' polygon records.
int DescribedPolygons(const BaModelData& md) {
    BaMDModel d;
    d.setFromModelData(md, true);
    if (BtHasGlobalError()) return -1;
    BaModelData back;
    d.toModelData(back);
    return static_cast<int>(back.polygons.size());
}

TEST_F(BodyListsInStepTest, MovedElementsAreListedByTheTargetsBodyOnly) {
    BaModelData md;
    TwoBodies(md);
    AddBone(md, 1, 1);
    AddLine(md, 1, 1, {{0, 0, 0}, {0, 0, 1}});
    BaPolygon* moving = md.polygons[0];
    BaPolygon* staying = md.polygons[1];
    {
        BaModelData target;
        target.addRootBody();
        AddBody(target, 1, 0, "a");
        AddTriangle(target, 1, 0, 5.0f);  // already there: the moved one is listed after it
        md.moveElementsTo(target, std::set<int>{1});
        EXPECT_EQ(TakeMessages(), Strings{});
        EXPECT_EQ(ListsFault(md), "");
        EXPECT_EQ(ListsFault(target), "");
        EXPECT_EQ(md.bodies.data[1]->numPolygons(), 0u);
        EXPECT_EQ(md.bodies.data[1]->numBones(), 0u);
        EXPECT_EQ(md.bodies.data[1]->numLines(), 0u);
        ASSERT_EQ(md.bodies.data[2]->numPolygons(), 1u);
        EXPECT_EQ(md.bodies.data[2]->polygonList[0], staying);
        const BaBody* received = target.bodies.data[1];
        ASSERT_EQ(received->numPolygons(), 2u);
        EXPECT_EQ(received->polygonList[1], moving);
        EXPECT_EQ(received->numBones(), 1u);
        EXPECT_EQ(received->numLines(), 1u);
    }
    // The target took its elements with it; what stays reads nothing it freed.
    EXPECT_EQ(SavedPolygons(md), 1);
    EXPECT_EQ(TakeMessages(), Strings{});
}

// A body that both models hold (moved over by the caller with its lists) lists each moved
// element once.
TEST_F(BodyListsInStepTest, MovedElementsOfABodyBothModelsHoldAreListedOnce) {
    BaModelData md;
    TwoBodies(md);
    BaModelData target;
    target.addRootBody();
    BaBody* shared = md.bodies.data[1];
    target.bodies.setCount(2, nullptr);
    target.bodies.data[1] = shared;
    md.moveElementsTo(target, std::set<int>{1});
    EXPECT_EQ(TakeMessages(), Strings{});
    EXPECT_EQ(shared->numPolygons(), 1u);
    EXPECT_EQ(ListsFault(target), "");
    // The body and its polygon go back to md, which owns them.
    target.bodies.data[1] = nullptr;
    target.bodies.setCount(1);
    md.polygons.insert(md.polygons.end(), target.polygons.begin(), target.polygons.end());
    target.polygons.clear();
    EXPECT_EQ(ListsFault(md), "");
}

// The sequences that follow a move: the model that the elements left is saved, converted,
// triangulated or copied after the target is gone. A target without a body of a moved id
// refuses the move and nothing changes.
TEST_F(BodyListsInStepTest, TheSourceIsSoundAfterAMoveWhateverFollows) {
    const std::vector<std::pair<const char*, std::function<int(BaModelData&)>>> sequences = {
        {"save", [](BaModelData& md) { return SavedPolygons(md); }},
        {"conversion", [](BaModelData& md) { return DescribedPolygons(md); }},
        {"triangulation",
         [](BaModelData& md) {
             md.triangulate();
             return static_cast<int>(md.polygons.size());
         }},
        {"copy",
         [](BaModelData& md) {
             BaModelData copy(md);
             return SavedPolygons(copy);
         }},
    };
    for (const auto& [name, sequence] : sequences) {
        for (bool targetHasBody : {true, false}) {
            SCOPED_TRACE(std::string(name) + (targetHasBody ? ", target with the body" : ", target without"));
            BaModelData md;
            TwoBodies(md);
            {
                BaModelData target;
                target.addRootBody();
                if (targetHasBody) AddBody(target, 1, 0, "a");
                md.moveElementsTo(target, std::set<int>{1});
                EXPECT_EQ(target.polygons.size(), targetHasBody ? 1u : 0u);
            }
            EXPECT_EQ(TakeMessages(),
                      targetHasBody ? Strings{} : Strings{"Body 1 does not exist in the target model."});
            EXPECT_EQ(ListsFault(md), "");
            EXPECT_EQ(sequence(md), targetHasBody ? 1 : 2);
            EXPECT_EQ(TakeMessages(), Strings{});
            EXPECT_EQ(ListsFault(md), "");
        }
    }
}

// Elements taken out of the model for the caller stay listed by their body (the lists are
// not touched); once the caller has freed them, the walks that read the lists still read
// none of them.
TEST_F(BodyListsInStepTest, WalksReadNothingOfTakenElementsTheCallerFreed) {
    struct Row {
        const char* member;
        std::function<int(BaModelData&)> takeAndFree;  // the count taken
    };
    const std::vector<Row> rows = {
        {"takeBodyPolygons",
         [](BaModelData& md) {
             std::vector<BaPolygon*> out;
             md.takeBodyPolygons(out, 1);
             for (BaPolygon* e : out) delete e;
             return static_cast<int>(out.size());
         }},
        {"takeBodyBones",
         [](BaModelData& md) {
             std::vector<BaBone*> out;
             md.takeBodyBones(out, 1);
             for (BaBone* e : out) delete e;
             return static_cast<int>(out.size());
         }},
        {"takeBodyTMeshes",
         [](BaModelData& md) {
             std::vector<BaTMesh*> out;
             md.takeBodyTMeshes(out, 1);
             for (BaTMesh* e : out) delete e;
             return static_cast<int>(out.size());
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member);
        BaModelData md;
        TwoBodies(md);
        AddBone(md, 1, 1);
        BaTMesh mesh;
        mesh.bodyId = 1;
        mesh.materialId = 1;
        mesh.vertices = mdedit::Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        mesh.swapFlags.setCount(3, 0);
        md.addTMesh(1, mesh);
        EXPECT_EQ(row.takeAndFree(md), 1);
        EXPECT_EQ(SavedPolygons(md), static_cast<int>(md.polygons.size()));
        md.triangulate();
        EXPECT_EQ(TakeMessages(), Strings{});
        EXPECT_EQ(ListsFault(md), "");
        EXPECT_EQ(ListFault(md, md.tMeshes, &BaBody::tmeshList, "mesh"), "");
    }
}

// Elements pushed into the public vectors, or list entries edited by hand: the lists are
// derived from the vectors, so what the vectors hold is written and triangulated, and an
// entry they do not hold is never read.
TEST_F(BodyListsInStepTest, WalksFollowTheVectorsAfterEditsByHand) {
    struct Row {
        const char* edit;
        std::function<void(BaModelData&, std::vector<std::unique_ptr<BaPolygon>>&)> apply;
        int saved;         // polygons written and read back
        int triangulated;  // polygons after the triangulation
    };
    auto quad = [](int body) {
        auto p = std::make_unique<BaPolygon>();
        p->bodyId = body;
        p->materialId = 1;
        p->setVertices(mdedit::Vertices({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}));
        return p;
    };
    const std::vector<Row> rows = {
        {"a quadrilateral pushed into the vector",
         [&](BaModelData& md, auto&) { md.polygons.push_back(quad(2).release()); }, 3, 4},
        {"a list entry the vector does not hold",
         [&](BaModelData& md, auto& kept) {
             kept.push_back(quad(1));
             md.bodies.data[1]->addPolygon(kept.back().get());
         },
         2, 2},
        {"a polygon pushed and listed by another body than its own",
         [&](BaModelData& md, auto&) {
             BaPolygon* p = quad(2).release();
             md.polygons.push_back(p);
             md.bodies.data[1]->addPolygon(p);
         },
         3, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.edit);
        for (bool save : {true, false}) {
            std::vector<std::unique_ptr<BaPolygon>> kept;  // outlive the model
            BaModelData md;
            TwoBodies(md);
            row.apply(md, kept);
            if (save) {
                EXPECT_EQ(SavedPolygons(md), row.saved);
                EXPECT_EQ(DescribedPolygons(md), row.saved);
            } else {
                md.triangulate();
                EXPECT_EQ(static_cast<int>(md.polygons.size()), row.triangulated);
            }
            EXPECT_EQ(TakeMessages(), Strings{});
            EXPECT_EQ(ListsFault(md), "");
        }
    }
}

// The calls about one body trust the lists while the element vector stands where they left
// it, so that a loop over the bodies does not bring the whole model in step on every call.
// Each row makes the lists known in step by such a call, then edits the public fields by hand
// between two calls, and the next call about one body must see the edit as the whole-model
// walks do: an edit that moves the vector (a push, an erase, a take put back), and, through
// the check against the elements their scan finds, a list or a body id edited by hand.
TEST_F(BodyListsInStepTest, PerBodyCallsSeeEditsByHandBetweenThem) {
    struct Row {
        const char* edit;
        std::function<void(BaModelData&, std::vector<std::unique_ptr<BaPolygon>>&)> apply;
        const char* call;
        std::function<void(BaModelData&)> run;
        std::vector<int> polygonsOf;  // the polygons bodies 1, 2 and 3 then list
    };
    auto quad = [](int body) {
        auto p = std::make_unique<BaPolygon>();
        p->bodyId = body;
        p->materialId = 1;
        p->setVertices(mdedit::Vertices({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}));
        return p;
    };
    auto triangulate1 = [](BaModelData& md) { md.triangulateBody(md.bodies.data[1]); };
    auto set1 = [](BaModelData& md) {
        BaPolygon given;
        given.materialId = 1;
        given.setVertices(mdedit::Vertices({{0, 0, 3}, {1, 0, 3}, {0, 1, 3}}));
        md.setBodyPolygons(1, {&given});
    };
    auto describe1 = [](BaModelData& md) {
        BaMDModel d;
        d.addBodyOf(md, 1, 0);
        int elements = 0;
        for (int i = 0; i < d.geometries.count; ++i)
            if (const BaMDGeometry* g = d.geometries.data[i])
                for (int k = 0; k < g->numMaterialGroups(); ++k) elements += g->materialGroup(k)->numElements();
        EXPECT_EQ(elements, static_cast<int>(md.bodies.data[1]->numPolygons())) << "elements described";
    };
    auto pushQuad = [&](BaModelData& md, auto&) { md.polygons.push_back(quad(1).release()); };
    auto pushQuadOf3 = [&](BaModelData& md, auto&) { md.polygons.push_back(quad(3).release()); };
    auto eraseListed = [](BaModelData& md, auto&) {
        BaPolygon* p = md.bodies.data[1]->polygonList[0];
        md.polygons.erase(std::find(md.polygons.begin(), md.polygons.end(), p));
        delete p;  // still listed by body 1
    };
    auto takeFreeAndPush = [&](BaModelData& md, auto&) {
        std::vector<BaPolygon*> out;
        md.takeBodyPolygons(out, 1);
        for (BaPolygon* e : out) delete e;           // still listed by body 1
        md.polygons.push_back(quad(1).release());  // the vector as long as before
    };
    auto listByHand = [&](BaModelData& md, auto& kept) {
        kept.push_back(quad(1));
        md.bodies.data[1]->addPolygon(kept.back().get());
    };
    auto moveByHand = [](BaModelData& md, auto&) {
        BaPolygon* p = md.bodies.data[2]->polygonList[0];
        p->bodyId = 1;  // still listed by body 2
    };
    const std::vector<Row> rows = {
        {"a quadrilateral pushed", pushQuad, "triangulateBody", triangulate1, {3, 1, 0}},
        {"a quadrilateral pushed", pushQuad, "setBodyPolygons", set1, {1, 1, 0}},
        {"a quadrilateral of a body without polygons pushed", pushQuadOf3, "setBodyPolygons",
         [](BaModelData& md) { md.setBodyPolygons(3, {md.polygons[0]}); }, {1, 1, 1}},
        {"a listed polygon erased and freed", eraseListed, "triangulateBody", triangulate1, {0, 1, 0}},
        {"a listed polygon erased and freed", eraseListed, "setBodyPolygons", set1, {1, 1, 0}},
        {"a listed polygon erased and freed", eraseListed, "addBodyOf", describe1, {0, 1, 0}},
        {"taken, freed and a new one pushed", takeFreeAndPush, "triangulateBody", triangulate1, {2, 1, 0}},
        {"taken, freed and a new one pushed", takeFreeAndPush, "setBodyPolygons", set1, {1, 1, 0}},
        {"taken, freed and a new one pushed", takeFreeAndPush, "addBodyOf", describe1, {1, 1, 0}},
        {"a list entry the vector does not hold", listByHand, "triangulateBody", triangulate1, {1, 1, 0}},
        {"a body id edited", moveByHand, "triangulateBody", triangulate1, {1, 0, 0}},
        {"a body id edited", moveByHand, "deleteBodyPolygons", [](BaModelData& md) { md.deleteBodyPolygons(1); },
         {0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.edit) + ", then " + row.call);
        std::vector<std::unique_ptr<BaPolygon>> kept;  // outlive the model
        BaModelData md;
        TwoBodies(md);
        AddBody(md, 3, 0, "c");
        md.setBodyPolygons(3, {});  // the lists known in step
        row.apply(md, kept);
        row.run(md);
        EXPECT_EQ(TakeMessages(), Strings{});
        EXPECT_EQ(ListsFault(md), "");
        std::vector<int> polygonsOf;
        for (int b = 1; b <= 3; ++b) polygonsOf.push_back(static_cast<int>(md.bodies.data[b]->numPolygons()));
        EXPECT_EQ(polygonsOf, row.polygonsOf);
        // The next walk over the whole model finds the lists as the per-body call left them.
        EXPECT_TRUE(bamd::syncBodyLists(md));
    }
}

// A polygon or flexible polygon pushed into a public vector by hand is seen by the calls
// about a body's materials: collected with the others, and renumbered by a remap.
TEST_F(BodyListsInStepTest, MaterialCallsSeeElementsPushedByHand) {
    BaModelData md;
    TwoBodies(md);
    AddMaterial(md, 2, "cloth");
    AddMaterial(md, 3, "hair");
    md.setBodyPolygons(2, {md.bodies.data[2]->polygonList[0]});  // the lists known in step
    auto* pushed = new BaPolygon();
    pushed->bodyId = 1;
    pushed->materialId = 2;
    pushed->setVertices(mdedit::Vertices({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}));
    md.polygons.push_back(pushed);
    auto* flexible = new BaFlexiblePolygon();
    flexible->bodyId = 1;
    flexible->materialId = 3;
    md.flexiblePolygons.push_back(flexible);

    BtList<BaMaterial*> used;
    md.collectBodyMaterials(used, 1);
    std::vector<std::string> names;
    for (BtListIterator<BaMaterial*> it(used); it; ++it) names.push_back((*it)->name.c_str());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{"cloth", "hair", "skin"}));

    md.remapMaterialIds(md.bodies.data[1], {{1, 1}, {2, 5}});
    EXPECT_EQ(pushed->materialId, 5);
    EXPECT_EQ(flexible->materialId, 3);  // flexible polygons keep theirs
    EXPECT_EQ(TakeMessages(), Strings{});
}

}  // namespace md_lists_in_step
