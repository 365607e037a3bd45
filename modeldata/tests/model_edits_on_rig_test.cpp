// Model edits as a pipeline makes them, on rigs that are not the identity: what an edit over a
// subtree leaves outside it, an edit and its reverse giving back the whole model (table size,
// children order and the bodies' lists included), refusals that change nothing, elements held
// from a find across other edits, and an earlier unrelated error on the global list.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/model_data.h"
#include "modeldata/model_data_edit.h"
#include "modeldata/tests/model_data_edit_test_util.h"
#include "rig_support.h"
#include "toolkit/message_list.h"

namespace {

using Strings = std::vector<std::string>;
constexpr int kSkin = 1;
constexpr int kCloth = 2;

// Everything of the model a caller can see, as text: the table, each body's frame, parent,
// children and element lists (as positions in the model's vectors), and the model written
// as a v1 file.
template <class T>
std::string listText(const BaBodyElementList<T>& list, const std::vector<T*>& all) {
    std::map<const T*, size_t> at;
    for (size_t i = 0; i < all.size(); ++i) at[all[i]] = i;
    std::string s;
    for (uint64_t k = 0; k < list.used(); ++k) {
        const auto it = at.find(list.slots[k]);
        s += it == at.end() ? " ?" : " " + std::to_string(it->second);
    }
    return s;
}

std::string stateOf(const BaModelData& md) {
    std::ostringstream out;
    out << "count " << md.bodies.count << "\n";
    for (int i = 0; i < md.bodies.count; ++i) {
        const BaBody* b = md.bodies.data[i];
        if (!b) continue;
        out << "body " << i << " id " << b->id() << " parent " << b->parentId() << " ("
            << (b->parent() ? b->parent()->id() : -1) << ") children";
        for (int k = 0; k < b->childCount(); ++k) out << " " << b->child(k)->id();
        out << " frame";
        for (const auto& row : b->baseFrame().m)
            for (float v : row) out << " " << v;
        out << "\n polygons" << listText(b->polygonList, md.polygons) << " textured"
            << listText(b->texturedPolygonList, md.texturedPolygons) << " flexible"
            << listText(b->flexiblePolygonList, md.flexiblePolygons) << " bones" << listText(b->boneList, md.bones)
            << "\n";
    }
    md.writeV1(out);
    return out.str();
}

class EditsOnRig : public mdedit::ModelDataFixture, public ::testing::WithParamInterface<testrigs::Rig> {
protected:
    // The rig's bodies, each with a triangle flexing towards the next body (the last towards
    // the first), a flexible polygon bound to its parent, a bone, and a second, unweighted
    // quadrilateral; a muscle over the measured body and its child.
    void SetUp() override {
        mdedit::ModelDataFixture::SetUp();
        model.addRootBody();
        mdedit::AddMaterial(model, kSkin, "skin");
        mdedit::AddMaterial(model, kCloth, "cloth");
        rig = mdrig::buildRigModel(GetParam(), model);
        const size_t n = rig.ids.size();
        for (size_t i = 0; i < n; ++i) {
            const int id = rig.ids[i];
            BaPolygon* p = mdedit::AddPolygon(model, id, kSkin, {{0.5f, 0.25f, 0}, {1.5f, 0, 0.5f}, {0, 1, -0.75f}});
            for (int k = 0; k < 3; ++k) mdedit::AddFlex2(p->vertices.data[k], rig.ids[(i + 1) % n], 0.25f);
            mdedit::AddPolygon(model, id, kCloth, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
            mdedit::AddBone(model, id, kCloth);
            auto* f = new BaFlexiblePolygon;
            f->bodyId = id;
            f->materialId = kCloth;
            f->otherBodyId = model.bodies.data[id]->parentId();
            f->vertices.setCount(3);
            f->vertices.data[1].setPoint(BtPoint(1, 0, 0));
            f->vertices.data[2].setPoint(BtPoint(0, 1, 0));
            model.flexiblePolygons.push_back(f);
            model.bodies.data[id]->addFlexiblePolygon(f);
        }
        auto* m = new BaMuscle;
        m->name = "hip";
        m->materialId = kSkin;
        m->bodyIds.append(rig.measured);
        m->bodyIds.append(rig.measured + 1);
        model.muscles.push_back(m);
        ASSERT_EQ(mdedit::ReferenceFault(model), "");
    }

    // The world positions of every vertex of every polygon of the body's list.
    std::vector<BtPoint> worldOf(const BaModelData& md, int id) const {
        std::vector<BtPoint> out;
        const BaBody* b = (id >= 0 && id < md.bodies.count ? md.bodies.data[id] : nullptr);
        for (uint64_t k = 0; b && k < b->polygonList.used(); ++k)
            for (int v = 0; v < b->polygonList.slots[k]->vertices.count; ++v)
                out.push_back(mdrig::rigWorld(md, id, b->polygonList.slots[k]->vertices.data[v]));
        return out;
    }

    static void expectNear(const std::vector<BtPoint>& got, const std::vector<BtPoint>& want, int id) {
        ASSERT_EQ(got.size(), want.size()) << "body " << id;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, 2e-4) << "body " << id << " vertex " << i;
            EXPECT_NEAR(got[i].y, want[i].y, 2e-4) << "body " << id << " vertex " << i;
            EXPECT_NEAR(got[i].z, want[i].z, 2e-4) << "body " << id << " vertex " << i;
        }
    }

    BaModelData model;
    mdrig::RigModel rig;
};

// Renumbering and swapping, then the reverse, give back the whole model, with an unrelated
// error left pending by the caller.
TEST_P(EditsOnRig, RenumberingAndItsReverseGiveBackTheWholeModel) {
    const std::string before = stateOf(model);
    const int thigh = rig.measured + 1, shin = rig.measured + 2;
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> there, back;  // (a, b): change, or swap when negative a
    };
    const std::vector<Case> cases{
        {"change above the table", {{thigh, 40}}, {{40, thigh}}},
        {"change the last", {{shin, 30}}, {{30, shin}}},
        {"swap", {{-rig.measured, shin}}, {{-rig.measured, shin}}},
    };
    for (const Case& c : cases) {
        BtError("earlier");
        auto run = [&](const std::vector<std::pair<int, int>>& steps) {
            for (auto [a, b] : steps) {
                if (a < 0)
                    model.swapBodyIds(-a, b);
                else
                    model.changeBodyId(a, b);
            }
        };
        run(c.there);
        EXPECT_NE(stateOf(model), before) << c.name;
        run(c.back);
        EXPECT_EQ(mdedit::TakeMessages(), Strings{"earlier"}) << c.name;
        EXPECT_EQ(stateOf(model), before) << c.name;
    }
}

// A chain extracted with its frame made global keeps every vertex where it was in the world;
// the bodies that stay keep their frames and elements, and a refused extraction changes
// neither model.
TEST_P(EditsOnRig, ExtractedChainStaysInTheWorldAndTheRestStays) {
    const int thigh = rig.measured + 1, shin = rig.measured + 2;
    const std::vector<BtPoint> thighWorld = worldOf(model, thigh), shinWorld = worldOf(model, shin);
    std::map<int, std::vector<BtPoint>> staying;
    for (int id : rig.ids)
        if (id < thigh) staying[id] = worldOf(model, id);
    BaPolygon* held = model.bodies.data[rig.measured]->polygonList.slots[1];  // unweighted: nothing removed
    const BaPolygon heldCopy(*held);

    // Refusals first: the root, a missing body, the model itself.
    BaModelData target;
    const std::string sourceBefore = stateOf(model), targetBefore = stateOf(target);
    BtError("earlier");
    model.extractChain(target, 0, true);
    model.extractChain(target, 99, true);
    model.extractChain(model, thigh, true);
    const Strings refused = mdedit::TakeMessages();
    ASSERT_EQ(refused.size(), 4u);
    EXPECT_EQ(refused[0], "earlier");
    EXPECT_EQ(stateOf(model), sourceBefore);
    EXPECT_EQ(stateOf(target), targetBefore);

    BtError("earlier");
    model.extractChain(target, thigh, true);
    const Strings posted = mdedit::TakeMessages();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.front(), "earlier");
    expectNear(worldOf(target, thigh), thighWorld, thigh);
    expectNear(worldOf(target, shin), shinWorld, shin);
    for (const auto& [id, world] : staying) {
        ASSERT_NE(model.bodies.data[id], nullptr);
        // Their own polygons stay; the one weighted towards the chain loses that weight only.
        expectNear(worldOf(model, id), world, id);
    }
    // The polygon held from the find is still the model's, unchanged, in its body's list.
    ASSERT_EQ(model.bodies.data[rig.measured]->polygonList.slots[1], held);
    EXPECT_EQ(held->vertices.count, heldCopy.vertices.count);
    for (int v = 0; v < held->vertices.count; ++v) EXPECT_EQ(BtPoint(held->vertices.data[v]), BtPoint(heldCopy.vertices.data[v]));
    mdedit::ExpectSound(model);
    mdedit::ExpectSound(target);
}

// Bones made below a body leave the bones of the bodies outside that subtree, and making them
// twice gives the same bones.
TEST_P(EditsOnRig, BonesBelowABodyLeaveTheRestAndAreMadeOnce) {
    model.generateBonesBelow(rig.measured, kSkin, true, false);
    const std::string once = stateOf(model);
    for (int id : rig.ids) {
        const BaBody* b = model.bodies.data[id];
        if (id <= rig.measured) {
            ASSERT_EQ(b->boneList.used(), 1u) << id;
            EXPECT_EQ(b->boneList.slots[0]->materialId, kCloth) << id;  // the original bone
        } else {
            ASSERT_EQ(b->boneList.used(), 1u) << id;
            EXPECT_EQ(b->boneList.slots[0]->materialId, kSkin) << id;
        }
    }
    model.generateBonesBelow(rig.measured, kSkin, true, false);
    EXPECT_EQ(stateOf(model), once);
    mdedit::ExpectSound(model);
}

// A body added and removed again gives back the whole model; polygons held from a find stay
// through triangulation of another body and the copy of the model.
TEST_P(EditsOnRig, AddAndRemoveABodyAndHeldPolygons) {
    const std::string before = stateOf(model);
    const BtCoordSystem frame = mdrig::rigFrame(BtPoint(1, 2, 3), BtPoint(0.3f, 0.2f, 0.1f));
    BtError("earlier");
    BaBody* added = model.addBody(50, rig.measured, "knee", frame);
    ASSERT_NE(added, nullptr);
    model.removeBody(added);
    EXPECT_EQ(mdedit::TakeMessages(), Strings{"earlier"});
    EXPECT_EQ(stateOf(model), before);

    const int shin = rig.measured + 2;
    BaPolygon* held = model.bodies.data[shin]->polygonList.slots[1];
    const std::string heldText = [&] {
        std::ostringstream s;
        held->write(s);
        return s.str();
    }();
    model.triangulateBody(model.bodies.data[rig.measured]);
    ASSERT_EQ(model.bodies.data[shin]->polygonList.slots[1], held);
    std::ostringstream again;
    held->write(again);
    EXPECT_EQ(again.str(), heldText);

    BaModelData copy(model);
    copy.triangulate();
    BaModelData part;
    copy.extractChain(part, rig.measured + 1, false);
    EXPECT_EQ(model.bodies.data[shin]->polygonList.slots[1], held);
    mdedit::TakeMessages();  // the cut's warning
    mdedit::ExpectSound(model);
}

// A pipeline's replacement of one body's polygons: take them out, delete what the body
// still lists, set the body's list from the taken ones and free them. Every other body keeps
// its elements, in its list and in the model, and the body's polygons stay in the world.
// The model's own vectors given as the elements to copy give what a separate copy gives.
TEST_P(EditsOnRig, PerBodyReplacementLeavesTheOtherBodies) {
    const int thigh = rig.measured + 1;
    std::map<int, std::vector<BtPoint>> world;
    for (int id : rig.ids) world[id] = worldOf(model, id);
    std::vector<const BaPolygon*> others;
    for (const BaPolygon* p : model.polygons)
        if (p->bodyId != thigh) others.push_back(p);

    BtError("earlier");
    std::vector<BaPolygon*> taken;
    model.takeBodyPolygons(taken, thigh);
    ASSERT_EQ(taken.size(), 2u);
    model.deleteBodyPolygons(thigh);
    model.setBodyPolygons(thigh, taken);
    for (BaPolygon* p : taken) delete p;
    EXPECT_EQ(mdedit::TakeMessages(), Strings{"earlier"});
    for (int id : rig.ids) expectNear(worldOf(model, id), world[id], id);
    std::vector<const BaPolygon*> after;
    for (const BaPolygon* p : model.polygons)
        if (p->bodyId != thigh) after.push_back(p);
    EXPECT_EQ(after, others);
    mdedit::ExpectSound(model);

    // The model's own vector as the elements to copy.
    struct Case {
        const char* name;
        std::function<void(BaModelData&, const std::vector<BaPolygon*>&)> call;
    };
    const std::vector<Case> cases{
        {"add copies", [&](BaModelData& md, const std::vector<BaPolygon*>& v) { md.addBodyPolygons(thigh, v); }},
        {"set the list", [&](BaModelData& md, const std::vector<BaPolygon*>& v) { md.setBodyPolygons(thigh, v); }},
    };
    for (const Case& c : cases) {
        BaModelData own(model), apart(model);
        const std::vector<BaPolygon*> separate = apart.polygons;
        c.call(own, own.polygons);
        c.call(apart, separate);
        EXPECT_EQ(stateOf(own), stateOf(apart)) << c.name;
        EXPECT_EQ(mdedit::ReferenceFault(own), mdedit::ReferenceFault(apart)) << c.name;
        mdedit::TakeMessages();
    }
}

// Polygons moved to their dominant body a second time stay where the first call put them, and
// a copy of the model edited afterwards leaves the model as it was.
TEST_P(EditsOnRig, DominantBodiesTwiceAndACopyEditedApart) {
    for (BaPolygon* p : model.polygons)
        for (int k = 0; k < p->vertices.count; ++k)
            for (int e = 0; e < p->vertices.data[k].effects.count; ++e)
                if (auto* f = dynamic_cast<BaVertexFlex2Effect*>(p->vertices.data[k].effects.data[e])) f->weight = 0.6f;
    model.assignPolygonsToDominantBodies();
    const std::string once = stateOf(model);
    model.assignPolygonsToDominantBodies();
    EXPECT_EQ(stateOf(model), once);

    BaModelData copy(model);
    EXPECT_EQ(stateOf(copy), once);
    copy.changeBodyId(rig.measured, 70);
    copy.triangulate();
    copy.generateBones(kSkin, true, false);
    copy.removeBody(copy.bodies.data[rig.measured + 1]);
    copy.removeUnusedMaterials(true);
    EXPECT_EQ(stateOf(model), once);
    mdedit::TakeMessages();
    mdedit::ExpectSound(copy);
}

// A chain extracted into a model that holds bodies under the chain's ids takes fresh ids
// there, stays in the world, and leaves the source's table as the extraction into an empty
// model leaves it.
TEST_P(EditsOnRig, ChainUnderTakenIdsStaysInTheWorld) {
    const int thigh = rig.measured + 1, shin = rig.measured + 2;
    const std::vector<BtPoint> thighWorld = worldOf(model, thigh), shinWorld = worldOf(model, shin);
    BaModelData plain(model), plainTarget;
    plain.extractChain(plainTarget, thigh, true);
    BaModelData target(model);
    for (int id : rig.ids) target.bodies.data[id]->setName(BtStr(("held" + std::to_string(id)).c_str()));
    BaBody* thighBody = model.bodies.data[thigh];
    BaBody* shinBody = model.bodies.data[shin];
    model.extractChain(target, thigh, true);
    mdedit::TakeMessages();
    EXPECT_EQ(stateOf(model), stateOf(plain));
    ASSERT_NE(thighBody->id(), thigh);
    expectNear(worldOf(target, thighBody->id()), thighWorld, thigh);
    expectNear(worldOf(target, shinBody->id()), shinWorld, shin);
    for (int id : rig.ids) EXPECT_NE(target.bodies.data[id], nullptr);
    mdedit::ExpectSound(model);
    mdedit::ExpectSound(target);
}

// Textured polygons moved to their dominant body keep every vertex in the world with its own
// texture coordinates; one whose vertices repeat in the new frame loses the repeated vertex
// with its pair. Polygons that do not move stay the model's, held from a find.
TEST_P(EditsOnRig, TexturedPolygonsMoveWithTheirCoordinates) {
    const int from = rig.measured + 1, to = rig.measured + 2;
    BaTexturedPolygon tp;
    tp.bodyId = from;
    tp.materialId = kSkin;
    tp.setVertices(mdedit::Vertices({{0.5f, 0.25f, 0}, {1.5f, 0, 0.5f}, {1.5f, 0, 0.5f}, {0, 1, -0.75f}}));
    tp.textureCoords.setCount(4);
    for (int k = 0; k < 4; ++k) {
        tp.textureCoords.data[k].u = 0.1f * float(k);
        tp.textureCoords.data[k].v = 1.0f - 0.1f * float(k);
        tp.vertices.data[k].addEffect(new BaVertexFlex2Effect(0.75f, to));
    }
    model.addTexturedPolygon(from, tp);
    std::vector<BtPoint> world;
    for (int k : {0, 1, 3}) world.push_back(mdrig::rigWorld(model, from, tp.vertices.data[k]));
    // Every plain polygon stays: their weights are made too small to move them.
    for (BaPolygon* p : model.polygons)
        for (int k = 0; k < p->vertices.count; ++k)
            for (int e = 0; e < p->vertices.data[k].effects.count; ++e)
                if (auto* f = dynamic_cast<BaVertexFlex2Effect*>(p->vertices.data[k].effects.data[e])) f->weight = 0.1f;
    const std::vector<BaPolygon*> held = model.polygons;
    BtError("earlier");
    model.assignPolygonsToDominantBodies();
    EXPECT_EQ(mdedit::TakeMessages(), Strings{"earlier"});
    std::vector<BaPolygon*> after = model.polygons;
    std::sort(after.begin(), after.end());
    std::vector<BaPolygon*> sortedHeld = held;
    std::sort(sortedHeld.begin(), sortedHeld.end());
    EXPECT_EQ(after, sortedHeld);
    EXPECT_EQ(model.bodies.data[from]->texturedPolygonList.used(), 0u);
    ASSERT_EQ(model.bodies.data[to]->texturedPolygonList.used(), 1u);
    const BaTexturedPolygon* q = model.bodies.data[to]->texturedPolygonList.slots[0];
    ASSERT_EQ(q->vertices.count, 3);
    ASSERT_EQ(q->textureCoords.count, 3);
    const int pairs[3] = {0, 1, 3};
    for (int k = 0; k < 3; ++k) {
        const BtPoint got = mdrig::rigWorld(model, to, q->vertices.data[k]);
        EXPECT_NEAR(got.x, world[size_t(k)].x, 2e-4) << k;
        EXPECT_NEAR(got.y, world[size_t(k)].y, 2e-4) << k;
        EXPECT_NEAR(got.z, world[size_t(k)].z, 2e-4) << k;
        EXPECT_FLOAT_EQ(q->textureCoords.data[k].u, 0.1f * float(pairs[k])) << k;
    }
    mdedit::ExpectSound(model);
}

INSTANTIATE_TEST_SUITE_P(RigTable, EditsOnRig, ::testing::ValuesIn(testrigs::rigsWithoutChildren()),
                         testrigs::RigName());

}  // namespace
