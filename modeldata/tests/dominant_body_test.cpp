// Tests of moving polygons to their dominant body, and of the map indexer it removes with.
#include <gtest/gtest.h>

#include <algorithm>

#include "modeldata/dominant_body.h"
#include "modeldata/element_indexer.h"
#include "modeldata/tests/model_data_edit_test_util.h"
#include "modeldata/tests/skin_weight_test_util.h"

namespace {

using mdedit::AddBody;
using mdedit::AddPolygon;
using mdedit::TakeMessages;
using skintest::Frame;

class DominantBodyTest : public mdedit::ModelDataFixture {};

std::vector<std::string> Weights(const BaVertex& v) {
    std::vector<std::string> out = skintest::Effects(v, 2);
    std::sort(out.begin(), out.end());
    return out;
}

BtPoint Global(const BaModelData& md, int body, const BtPoint& p) {
    BtCoordSystem g = BtCoordSystem::identity;
    BaAccumulateGlobalFrame(g, md.bodies.data[body]);
    BtPoint out;
    BtTransformPoint(&out, p, g);
    return out;
}

// 0 root; 1 under it; 2 under 1 (turned); 5 under 1 (turned, scaled by 2); 6 under 5.
struct Rig {
    BaModelData md;
    Rig() {
        md.addRootBody();
        mdedit::AddMaterial(md, 1, "skin");
        AddBody(md, 1, 0, "hips", Frame(0.2f, BtPoint(0, 10, 0)));
        AddBody(md, 2, 1, "thigh", Frame(0.7f, BtPoint(1, -1, 0)));
        AddBody(md, 5, 1, "spine", Frame(-0.4f, BtPoint(0, 2, 1), 2.0f));
        AddBody(md, 6, 5, "head", Frame(0.0f, BtPoint(0, 3, 0)));
    }
};

TEST_F(DominantBodyTest, APolygonWithoutEffectsStays) {
    Rig r;
    BaPolygon* p = mdedit::AddTriangle(r.md, 2, 1);
    r.md.assignPolygonsToDominantBodies();
    ASSERT_EQ(r.md.bodies.data[2]->numPolygons(), 1u);
    EXPECT_EQ(r.md.bodies.data[2]->polygonList.slots[0], p);
    float share = 0.0f;
    EXPECT_EQ(BaDominantBody(p->vertices, r.md, *r.md.bodies.data[2], &share), 2);
    EXPECT_FLOAT_EQ(share, 3.0f);
}

// Flex2 0.6 towards body 5 on every corner: 1.8 against 1.2, the triangle moves to 5 and
// stays where it was; its vertices keep 0.4 towards their old body.
TEST_F(DominantBodyTest, ATriangleWeightedTowardsAnotherBodyMovesThereInPlace) {
    Rig r;
    const BtPoint corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    BaPolygon* p = AddPolygon(r.md, 2, 1, {corners[0], corners[1], corners[2]});
    for (int i = 0; i < 3; ++i) p->vertices.data[i].addEffect(new BaVertexFlex2Effect(0.6f, 5));
    float share = 0.0f;
    EXPECT_EQ(BaDominantBody(p->vertices, r.md, *r.md.bodies.data[2], &share), 5);
    EXPECT_FLOAT_EQ(share, 1.8f);
    r.md.assignPolygonsToDominantBodies();
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    EXPECT_EQ(r.md.bodies.data[2]->numPolygons(), 0u);
    ASSERT_EQ(r.md.bodies.data[5]->numPolygons(), 1u);
    const BaPolygon* q = r.md.bodies.data[5]->polygonList.slots[0];
    EXPECT_EQ(q->bodyId, 5);
    ASSERT_EQ(q->vertices.count, 3);
    for (int i = 0; i < 3; ++i) {
        const BtPoint before = Global(r.md, 2, corners[i]);
        const BtPoint after = Global(r.md, 5, q->vertices.data[i]);
        EXPECT_NEAR(after.x, before.x, 1e-4f);
        EXPECT_NEAR(after.y, before.y, 1e-4f);
        EXPECT_NEAR(after.z, before.z, 1e-4f);
        EXPECT_EQ(Weights(q->vertices.data[i]), (std::vector<std::string>{"flex2 2 0.40"}));
    }
    mdedit::ExpectSound(r.md);
}

// A blend offset moves with the triangle's vertices: the shape posed at 1 in the new body
// is where it was in the old one, through a turned and through a turned and scaled frame.
TEST_F(DominantBodyTest, AMovedTriangleKeepsItsBlendShapeInPlace) {
    for (int target : {2, 5}) {
        SCOPED_TRACE(target);
        Rig r;
        const int from = target == 2 ? 6 : 2;
        const BtPoint corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        const BtPoint offset(0.3f, 0.5f, -0.2f);
        BaPolygon* p = AddPolygon(r.md, from, 1, {corners[0], corners[1], corners[2]});
        for (int i = 0; i < 3; ++i) {
            p->vertices.data[i].addEffect(new BaVertexFlex2Effect(0.9f, target));
            p->vertices.data[i].addEffect(new BaVertexBlendEffect(offset, BtStr("face"), BtStr("smile")));
        }
        r.md.assignPolygonsToDominantBodies();
        ASSERT_EQ(r.md.bodies.data[target]->numPolygons(), 1u);
        const BaPolygon* q = r.md.bodies.data[target]->polygonList.slots[0];
        ASSERT_EQ(q->vertices.count, 3);
        for (int i = 0; i < 3; ++i) {
            const BaVertex& v = q->vertices.data[i];
            BtPoint moved(0, 0, 0);
            for (int e = 0; e < v.effects.count; ++e)
                if (v.effects.data[e]->kind == Ba_VertexEffect::Blend)
                    moved = static_cast<const BaVertexBlendEffect*>(v.effects.data[e])->offset;
            const BtPoint before = Global(r.md, from, corners[i] + offset);
            const BtPoint after = Global(r.md, target, BtPoint(v) + moved);
            EXPECT_NEAR(after.x, before.x, 1e-4f) << "corner " << i;
            EXPECT_NEAR(after.y, before.y, 1e-4f) << "corner " << i;
            EXPECT_NEAR(after.z, before.z, 1e-4f) << "corner " << i;
        }
    }
}

// A flex weight (towards the old body's parent) and the old body's own share are carried
// over: towards the new body's parent they become flex effects.
TEST_F(DominantBodyTest, FlexWeightsAndTheOwnShareAreCarriedOver) {
    Rig r;
    BaPolygon* p = mdedit::AddTriangle(r.md, 6, 1);
    for (int i = 0; i < 3; ++i) {
        p->vertices.data[i].addEffect(new BaVertexFlexEffect(0.7f));      // towards 5
        p->vertices.data[i].addEffect(new BaVertexFlex2Effect(0.1f, 2));  // stays
    }
    r.md.assignPolygonsToDominantBodies();
    ASSERT_EQ(r.md.bodies.data[5]->numPolygons(), 1u);
    const BaPolygon* q = r.md.bodies.data[5]->polygonList.slots[0];
    // Body 5's parent is 1, so the old body 6 takes a flex2 effect; no weight towards 5.
    EXPECT_EQ(Weights(q->vertices.data[0]), (std::vector<std::string>{"flex2 2 0.10", "flex2 6 0.20"}));

    // Moved from 2 to 1 (its parent): the own share towards 2 is flex2, nothing towards 1.
    Rig s;
    BaPolygon* t = mdedit::AddTriangle(s.md, 5, 1);
    for (int i = 0; i < 3; ++i) t->vertices.data[i].addEffect(new BaVertexFlex2Effect(0.8f, 2));
    s.md.assignPolygonsToDominantBodies();
    ASSERT_EQ(s.md.bodies.data[2]->numPolygons(), 1u);
    // Body 2's parent is 1, the old body 5's parent too: 5 becomes flex2.
    EXPECT_EQ(Weights(s.md.bodies.data[2]->polygonList.slots[0]->vertices.data[0]),
              (std::vector<std::string>{"flex2 5 0.20"}));
}

TEST_F(DominantBodyTest, ATieGoesToTheSmallerIdAndMissingBodiesNeverWin) {
    Rig r;
    BaPolygon* p = mdedit::AddTriangle(r.md, 2, 1);
    for (int i = 0; i < 3; ++i) {
        p->vertices.data[i].addEffect(new BaVertexFlex2Effect(0.4f, 6));
        p->vertices.data[i].addEffect(new BaVertexFlex2Effect(0.4f, 5));
        p->vertices.data[i].addEffect(new BaVertexFlex2Effect(0.9f, 40));  // no such body
    }
    EXPECT_EQ(BaDominantBody(p->vertices, r.md, *r.md.bodies.data[2], nullptr), 5);
    BtDArray<BaVertex> none;
    float share = 7.0f;
    EXPECT_EQ(BaDominantBody(none, r.md, *r.md.bodies.data[2], &share), -1);
    EXPECT_EQ(share, 0.0f);
}

// The tie through the whole move: body 1's triangle weighs 0.4 towards 3 and 0.4 towards 2
// and goes to 2. The carried skinning gives 2 and 3 equal shares again at body 2's turn
// (1.2 each, body 2's own share as 1 - sum), which float rounding could tip towards 3:
// the move is decided once, so the triangle ends on 2.
TEST_F(DominantBodyTest, ATiedTriangleEndsOnTheSmallerIdThroughTheMove) {
    for (bool textured : {false, true}) {
        SCOPED_TRACE(textured ? "textured" : "plain");
        BaModelData md;
        md.addRootBody();
        mdedit::AddMaterial(md, 1, "skin");
        AddBody(md, 1, 0);
        AddBody(md, 2, 1);
        AddBody(md, 3, 1);
        BaPolygon p;
        p.bodyId = 1;
        p.materialId = 1;
        p.setVertices(mdedit::Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
        for (int i = 0; i < 3; ++i) {
            p.vertices.data[i].addEffect(new BaVertexFlex2Effect(0.4f, 3));
            p.vertices.data[i].addEffect(new BaVertexFlex2Effect(0.4f, 2));
        }
        if (textured)
            md.addTexturedPolygon(1, BaTexturedPolygon(p, BtDArray<BaTextureCoords>(3, BaTextureCoords())));
        else
            md.addPolygon(1, p);
        auto count = [&](int body) {
            return textured ? md.bodies.data[body]->numTexturedPolygons() : md.bodies.data[body]->numPolygons();
        };
        md.assignPolygonsToDominantBodies();
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
        EXPECT_EQ(count(1), 0u);
        ASSERT_EQ(count(2), 1u);
        EXPECT_EQ(count(3), 0u);
        const BaPolygon* q = textured ? static_cast<const BaPolygon*>(md.bodies.data[2]->texturedPolygonList.slots[0])
                                      : md.bodies.data[2]->polygonList.slots[0];
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->bodyId, 2);
        // Body 1 is body 2's parent: its own share comes over as a flex weight.
        EXPECT_EQ(Weights(q->vertices.data[0]), (std::vector<std::string>{"flex 0.20", "flex2 3 0.40"}));
        mdedit::ExpectSound(md);
    }
}

// Flex weights of a body whose parent id names an empty slot, or lies beyond the table,
// weigh towards no body: the polygon stays.
TEST_F(DominantBodyTest, FlexWeightsTowardsAMissingParentNeverWin) {
    Rig r;
    AddBody(r.md, 8, 3, "loose");  // slot 3 is empty
    AddBody(r.md, 9, 40, "stray");
    for (int body : {8, 9}) {
        BaPolygon* p = mdedit::AddTriangle(r.md, body, 1);
        for (int i = 0; i < 3; ++i) p->vertices.data[i].addEffect(new BaVertexFlexEffect(0.9f));
        EXPECT_EQ(BaDominantBody(p->vertices, r.md, *r.md.bodies.data[body], nullptr), body);
    }
    r.md.assignPolygonsToDominantBodies();
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    EXPECT_EQ(r.md.bodies.data[8]->numPolygons(), 1u);
    EXPECT_EQ(r.md.bodies.data[9]->numPolygons(), 1u);
}

TEST_F(DominantBodyTest, APolygonThatCollapsesInItsNewBodyIsRemoved) {
    Rig r;
    BaPolygon* keep = mdedit::AddTriangle(r.md, 2, 1, 5.0f);
    BaPolygon* p = AddPolygon(r.md, 2, 1, {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}});
    for (int i = 0; i < 3; ++i) p->vertices.data[i].addEffect(new BaVertexFlex2Effect(0.9f, 1));
    BtDArray<BaTextureCoords> coords(3, BaTextureCoords());
    BaTexturedPolygon tp(*p, coords);
    r.md.addTexturedPolygon(2, tp);
    r.md.assignPolygonsToDominantBodies();
    EXPECT_EQ(r.md.bodies.data[1]->numPolygons(), 0u);
    EXPECT_EQ(r.md.bodies.data[1]->numTexturedPolygons(), 0u);
    EXPECT_EQ(r.md.polygons, std::vector<BaPolygon*>{keep});
    EXPECT_TRUE(r.md.texturedPolygons.empty());
    mdedit::ExpectSound(r.md);
}

// After the move only a vertex that repeats the one before it goes, with its texture pair:
// a last vertex that lands on the first stays, and a run of three leaves one. Entry i of
// the textured copy has u = i, so the pairs left name the corners kept.
TEST_F(DominantBodyTest, OnlyRepeatsOfThePreviousVertexGoAfterTheMove) {
    const BtPoint a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    struct Case {
        std::initializer_list<BtPoint> corners;
        std::vector<float> keptU;
    };
    const Case cases[] = {
        {{a, b, c, a}, {0, 1, 2, 3}},
        {{a, a, a, b, c}, {0, 3, 4}},
    };
    for (const Case& k : cases) {
        Rig r;
        const std::vector<BtPoint> corners(k.corners);
        const int n = static_cast<int>(corners.size());
        BaPolygon* p = AddPolygon(r.md, 2, 1, k.corners);
        for (int i = 0; i < n; ++i) p->vertices.data[i].addEffect(new BaVertexFlex2Effect(0.6f, 5));
        BtDArray<BaTextureCoords> coords(n);
        for (int i = 0; i < n; ++i) coords.data[i].u = float(i);
        r.md.addTexturedPolygon(2, BaTexturedPolygon(*p, coords));
        r.md.assignPolygonsToDominantBodies();
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
        const BaBody& target = *r.md.bodies.data[5];
        ASSERT_EQ(target.numPolygons(), 1u);
        ASSERT_EQ(target.numTexturedPolygons(), 1u);
        const BaTexturedPolygon* t = target.texturedPolygonList.slots[0];
        std::vector<float> us;
        for (int i = 0; i < t->textureCoords.count; ++i) us.push_back(t->textureCoords.data[i].u);
        EXPECT_EQ(us, k.keptU);
        const BaPolygon* moved[] = {target.polygonList.slots[0], t};
        for (const BaPolygon* q : moved) {
            ASSERT_EQ(q->vertices.count, static_cast<int>(k.keptU.size()));
            EXPECT_EQ(q->numVertices, q->vertices.count);
            for (int i = 0; i < q->vertices.count; ++i) {
                const size_t corner = static_cast<size_t>(k.keptU[static_cast<size_t>(i)]);
                const BtPoint before = Global(r.md, 2, corners[corner]);
                const BtPoint after = Global(r.md, 5, q->vertices.data[i]);
                EXPECT_NEAR(after.x, before.x, 1e-4f);
                EXPECT_NEAR(after.y, before.y, 1e-4f);
                EXPECT_NEAR(after.z, before.z, 1e-4f);
            }
        }
        // Not ExpectSound: the v1 read-back drops a closing repeat, with a warning, by design.
        EXPECT_EQ(mdedit::ReferenceFault(r.md), "");
    }
}

// The map indexer on its own, made empty: what it was told, nothing more.
TEST_F(DominantBodyTest, MapIndexerAnswersWhatItWasTold) {
    BaElementMapIndexer<BaPolygon> indexer;
    BaPolygon a, b;
    EXPECT_EQ(indexer.indexOf(&a), -1);
    indexer.setIndex(&a, 3);
    indexer.setIndex(&a, 5);
    indexer.setIndex(&b, 0);
    EXPECT_EQ(indexer.indexOf(&a), 5);
    indexer.remove(&a);
    EXPECT_EQ(indexer.indexOf(&a), -1);
    indexer.remove(&a);
    EXPECT_EQ(indexer.indexOf(&a), -1);
    EXPECT_EQ(indexer.indexOf(&b), 0);
}

// The removal protocol from an empty map indexer that the caller fills with setIndex: after
// each of three removals the indexer agrees with the model's vector.
TEST_F(DominantBodyTest, EmptyMapIndexerFilledByTheCallerFollowsRemovals) {
    BaModelData md;
    md.addRootBody();
    mdedit::AddMaterial(md, 1, "skin");
    AddBody(md, 1, 0);
    for (int i = 0; i < 5; ++i) mdedit::AddTriangle(md, 1, 1, static_cast<float>(i));
    BaElementMapIndexer<BaPolygon> indexer;
    for (size_t i = 0; i < md.polygons.size(); ++i) indexer.setIndex(md.polygons[i], static_cast<int>(i));
    for (int position : {0, 2, 1}) {
        SCOPED_TRACE(position);
        md.removePolygon(1, position, indexer);
        for (size_t i = 0; i < md.polygons.size(); ++i) EXPECT_EQ(indexer.indexOf(md.polygons[i]), static_cast<int>(i));
        EXPECT_EQ(indexer.index.size(), md.polygons.size());
    }
    EXPECT_EQ(md.polygons.size(), 2u);
    mdedit::ExpectSound(md);
}

// A map indexer kept across other edits: polygons added after it was filled, and a removal
// made without it, leave it out of step. Removals through it still take out the element
// asked for, keep every other polygon (a held one included) and leave no entry pointing at
// a wrong position for an element it was told of again.
TEST_F(DominantBodyTest, MapIndexerKeptAcrossAddsAndOtherRemovals) {
    BaModelData md;
    md.addRootBody();
    mdedit::AddMaterial(md, 1, "skin");
    AddBody(md, 1, 0);
    AddBody(md, 2, 0);
    for (int i = 0; i < 4; ++i) mdedit::AddTriangle(md, 1 + i % 2, 1, static_cast<float>(i));
    BaElementMapIndexer<BaPolygon> indexer(&md.polygons);
    BaPolygon* held = md.polygons[3];
    const BaPolygon before = *held;
    BaPolygon* added = mdedit::AddTriangle(md, 1, 1, 10.0f);
    mdedit::AddTriangle(md, 2, 1, 11.0f);
    md.removePolygonAt(2, 0);  // without the indexer: the last polygon moves behind its back
    auto positionOn = [&](int body, const BaPolygon* p) {
        const BaBody* b = md.bodies.data[body];
        for (uint64_t i = 0; i < b->polygonList.used(); ++i)
            if (b->polygonList.slots[i] == p) return static_cast<int>(i);
        return -1;
    };
    md.removePolygon(1, positionOn(1, added), indexer);
    md.removePolygon(1, 0, indexer);
    EXPECT_EQ(md.polygons.size(), 3u);
    EXPECT_NE(std::find(md.polygons.begin(), md.polygons.end(), held), md.polygons.end());
    EXPECT_EQ(held->vertices.count, before.vertices.count);
    for (const auto& [element, position] : indexer.index)
        if (std::find(md.polygons.begin(), md.polygons.end(), element) != md.polygons.end() &&
            md.polygons[static_cast<size_t>(position)] != element)
            ADD_FAILURE() << "entry at " << position << " names another polygon";
    mdedit::ExpectSound(md);
}

}  // namespace
