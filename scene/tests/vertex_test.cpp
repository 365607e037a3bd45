// Scene vertices: effects from model data, skin-weight bookkeeping, flex evaluation,
// conversion back to model data, Newell normals and the coordinate lookup.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <type_traits>

#include "modeldata/md_records.h"
#include "modeldata/md_vertices.h"
#include "modeldata/vertex.h"
#include "scene/slider_group.h"
#include "scene/vertex.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"

namespace {

// Each test starts and ends with an empty global message list, so checks such as hasMessages or
// the count of warnings see only what that test's own code added.
class SceneVertex : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// A group "face" with sliders smile, blink.
struct FaceGroups {
    // A group named face with sliders smile (index 0) and blink (index 1); scene blend effects
    // built from list keep a pointer to face, so a FaceGroups must outlive the vertices made from
    // it.
    BagSliderGroup face;
    BtArray<BagSliderGroup*> list;
    FaceGroups() {
        BaMDSliderGroup md;
        md.name = "face";
        BtDArray<BtStr> names(2);
        names.data[0] = "smile";
        names.data[1] = "blink";
        md.setSliders(names);
        face.set(md);
        list.append(&face);
    }
};

// Collects flexWeights into a map keyed by body id. With own body 4, flex body 2 and no effects
// the own body gets 1.0; with flex 0.3 and flex2 0.2 towards 5 it becomes {2: 0.3, 4: 0.5, 5:
// 0.2}.
std::map<int, float> weightsOf(const BagVertex& v, int own, int flex) {
    std::map<int, float> out;
    v.flexWeights(out, own, flex);
    return out;
}

// The two overloads let describeEffects print a flex2 target from either layer, since the scene
// effect stores it in body and the model-data effect in bodyId.
int bodyOf(const BagVertexFlex2Effect* e) {
    return e->body;
}
int bodyOf(const BaVertexFlex2Effect* e) {
    return e->bodyId;
}

// Effects of either layer as "flex:w", "flex2:w:body", "blend:group.slider" (model data) or
// "kindN" texts, in order, for whole-list comparisons.
template <class Flex, class Flex2, class Effect>
std::string describeEffects(Effect* const* effects, int count) {
    // Both layers are compared against the Ba_VertexEffect kind numbers, so a scene list and a
    // model-data list of the same effects give texts in the same form.
    std::string s;
    for (int i = 0; i < count; ++i) {
        const Effect* e = effects[i];
        if (!s.empty()) s += " ";
        if (e->kind == Ba_VertexEffect::Flex) {
            s += "flex:" + std::to_string(static_cast<const Flex*>(e)->weight);
        } else if (e->kind == Ba_VertexEffect::Flex2) {
            const auto* f = static_cast<const Flex2*>(e);
            s += "flex2:" + std::to_string(f->weight) + ":" + std::to_string(bodyOf(f));
        } else if constexpr (std::is_same_v<Effect, Ba_VertexEffect>) {
            if (e->kind == Ba_VertexEffect::Blend) {
                const auto* b = static_cast<const BaVertexBlendEffect*>(e);
                s += std::string("blend:") + b->sliderGroup.c_str() + "." + b->sliderName.c_str();
                // Skips the generic kind text, which would otherwise be appended after the blend
                // text.
                continue;
            }
            s += "kind" + std::to_string(e->kind);
        } else {
            s += "kind" + std::to_string(e->kind);
        }
    }
    return s;
}

// Effect is deduced from the element type of data, so each overload pairs its layer's list with
// that layer's flex classes.
std::string describe(const BagVertexEffectList& effects) {
    return describeEffects<BagVertexFlexEffect, BagVertexFlex2Effect>(effects.data, effects.count);
}
std::string describe(const BaVertexEffects& effects) {
    return describeEffects<BaVertexFlexEffect, BaVertexFlex2Effect>(effects.data, effects.count);
}

// Model-data effects of the older kinds, their fields given, for a vertex to own.
BaVertexMorphL1V2Effect* newMorph(const BtPoint& op, int vn, float lv, float uv) {
    // Fills every field by hand so a test can check each one survives conversion unchanged.
    auto* morph = new BaVertexMorphL1V2Effect();
    morph->op = op;
    morph->vn = vn;
    morph->lv = lv;
    morph->uv = uv;
    return morph;
}

BaVertexBulgeEffect* newBulge(const BtPoint& bo, const BtPoint& bc, float br, int vn, float fv) {
    auto* bulge = new BaVertexBulgeEffect();
    bulge->bo = bo;
    bulge->bc = bc;
    bulge->br = br;
    bulge->vn = vn;
    bulge->fv = fv;
    return bulge;
}

}  // namespace

TEST_F(SceneVertex, EffectsFromModelData) {
    FaceGroups groups;
    BaVertex v(1.0f, 2.0f, 3.0f);
    v.addEffect(new BaVertexFlexEffect(0.0f));  // weight 0: left out
    v.addEffect(new BaVertexFlex2Effect(0.25f, 7));
    v.addEffect(new BaVertexFlex2Effect(0.0f, 8));  // weight 0: left out
    v.addEffect(newMorph(BtPoint(1, 2, 3), 4, 0.5f, 0.75f));
    v.addEffect(newBulge(BtPoint(1, 1, 1), BtPoint(2, 2, 2), 3.0f, 5, 6.0f));
    v.addEffect(new BaVertexBlendEffect(BtPoint(0, 1, 0), "face", "blink"));
    v.addEffect(new BaVertexBlendEffect(BtPoint(0, 1, 0), "face", "wink"));
    v.addEffect(new BaVertexBlendEffect(BtPoint(0, 1, 0), "body", "smile"));

    // Building the scene vertex drops both zero-weight flex effects and resolves blend names
    // against groups.list. face.blink finds group and slider 1, face.wink finds the group but no
    // slider (-1), and body.smile finds no group (null, -1); all three are kept.
    BagVertex s(v, groups.list);
    EXPECT_EQ(s.x, 1.0f);
    EXPECT_EQ(s.z, 3.0f);
    EXPECT_EQ(s.normal, BtPoint(0, 0, 0));
    EXPECT_EQ(s.tag, BagVertex::kLiveTag);
    EXPECT_EQ(describe(s.effects), "flex2:0.250000:7 kind0 kind1 kind4 kind4 kind4");
    const auto* m = static_cast<const BagVertexMorphL1V2Effect*>(s.effects.data[1]);
    EXPECT_EQ(m->op, BtPoint(1, 2, 3));
    EXPECT_EQ(m->vn, 4);
    EXPECT_EQ(m->uv, 0.75f);
    const auto* b = static_cast<const BagVertexBulgeEffect*>(s.effects.data[2]);
    EXPECT_EQ(b->bc, BtPoint(2, 2, 2));
    EXPECT_EQ(b->fv, 6.0f);
    const auto* found = static_cast<const BagVertexBlendEffect*>(s.effects.data[3]);
    EXPECT_EQ(found->group, &groups.face);
    EXPECT_EQ(found->sliderIndex, 1);
    const auto* noSlider = static_cast<const BagVertexBlendEffect*>(s.effects.data[4]);
    EXPECT_EQ(noSlider->group, &groups.face);
    EXPECT_EQ(noSlider->sliderIndex, -1);
    const auto* noGroup = static_cast<const BagVertexBlendEffect*>(s.effects.data[5]);
    EXPECT_EQ(noGroup->group, nullptr);
    EXPECT_EQ(noGroup->sliderIndex, -1);
    // Unresolved blend effects still count as valid, and conversion leaves no message.
    EXPECT_TRUE(s.effectsValid());
    EXPECT_FALSE(BtGlobalMessages.hasMessages());

    // Clones copy every field and share the group.
    Bag_VertexEffect* c = found->clone();
    EXPECT_EQ(static_cast<BagVertexBlendEffect*>(c)->group, &groups.face);
    EXPECT_EQ(c->tag, Ba_VertexEffect::kLiveTag);
    delete c;
}

// Kinds 9 and -1 are each dropped with one warning added to the global list (exactly two entries)
// and nothing printed to standard output.
TEST_F(SceneVertex, UnknownEffectKindWarnsOnTheListOnly) {
    BaVertex v(0.0f, 0.0f, 0.0f);
    v.addEffect(new BaVertexFlexEffect(0.5f));
    auto* odd = new BaVertexFlexEffect(0.5f);
    odd->kind = 9;
    v.addEffect(odd);
    auto* negative = new BaVertexFlexEffect(0.5f);
    negative->kind = -1;
    v.addEffect(negative);
    BtArray<BagSliderGroup*> none;
    testing::internal::CaptureStdout();
    BagVertex s(v, none);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(describe(s.effects), "flex:0.500000");
    ASSERT_NE(BtGlobalMessages.head(), nullptr);
    EXPECT_TRUE(BtGlobalMessages.head()->isWarning());
    EXPECT_TRUE(BtGlobalMessages.head()->text() == "Unknown vertex effect");
    ASSERT_TRUE(BtGlobalMessages.head()->hasOlder());
    EXPECT_FALSE(BtGlobalMessages.head()->older()->hasOlder());
}

// Here 4 is the own body and 2 the flex body; the flex effect's weight belongs to body 2, each
// flex2 weight to its target, and the own body gets what is left of 1.
TEST_F(SceneVertex, FlexWeights) {
    BagVertex v;
    EXPECT_EQ(weightsOf(v, 4, 2), (std::map<int, float>{{4, 1.0f}}));
    v.addEffect(new BagVertexFlexEffect(0.3f));
    v.addEffect(new BagVertexFlex2Effect(0.2f, 5));
    std::map<int, float> w = weightsOf(v, 4, 2);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_FLOAT_EQ(w[2], 0.3f);
    EXPECT_FLOAT_EQ(w[4], 0.5f);
    EXPECT_FLOAT_EQ(w[5], 0.2f);
    EXPECT_FLOAT_EQ(v.flexWeightSum(), 0.5f);

    BagVertex full;
    full.addEffect(new BagVertexFlexEffect(0.5f));
    full.addEffect(new BagVertexFlex2Effect(0.5f, 5));
    // 0.5 + 0.5 already sums to 1, so the own body, whose remainder is 0, gets no entry in the map
    // either.
    full.addEffect(new BagVertexFlex2Effect(0.7f, 4));  // towards the own body: ignored
    EXPECT_EQ(weightsOf(full, 4, 2), (std::map<int, float>{{2, 0.5f}, {5, 0.5f}}));

    // The own body is never written as an effect.
    v.moveFlexWeight(5, 2, 4, 2, 2);
    EXPECT_EQ(describe(v.effects), "flex:0.500000");

    BagVertex set;
    set.addEffect(new BagVertexBulgeEffect());
    // With own body 3 and flex body 1, the 0.5 for body 3 is implicit and only the flex effect is
    // written; non-flex effects such as the bulge stay in front.
    set.setFlexWeights({{1, 0.5f}, {3, 0.5f}}, 3, 1);
    EXPECT_EQ(describe(set.effects), "kind1 flex:0.500000");
    set.setFlexWeights({{1, 0.25f}, {6, 0.25f}, {2, 0.5f}}, 3, 1);
    // Flex2 effects come out in increasing body id (2 before 6), following the map's order.
    EXPECT_EQ(describe(set.effects), "kind1 flex:0.250000 flex2:0.500000:2 flex2:0.250000:6");
    set.replaceFlex2BodyId(6, 9);
    EXPECT_EQ(describe(set.effects), "kind1 flex:0.250000 flex2:0.500000:2 flex2:0.250000:9");
    set.removeFlexEffects();
    EXPECT_EQ(describe(set.effects), "kind1");
}

TEST_F(SceneVertex, RemovingEffects) {
    BagVertex v;
    auto* a = new BagVertexFlexEffect(0.1f);
    auto* b = new BagVertexFlex2Effect(0.2f, 5);
    auto* c = new BagVertexMorphL1V2Effect();
    auto* d = new BagVertexFlex2Effect(0.3f, 6);
    for (Bag_VertexEffect* e : {static_cast<Bag_VertexEffect*>(a), static_cast<Bag_VertexEffect*>(b),
                                static_cast<Bag_VertexEffect*>(c), static_cast<Bag_VertexEffect*>(d)})
        v.addEffect(e);
    BagVertexFlexEffect stranger(0.9f);
    // Removing a pointer the vertex does not hold changes nothing.
    v.removeEffect(&stranger);
    EXPECT_EQ(v.effects.count, 4);
    EXPECT_TRUE(v.hasEffect(b));
    EXPECT_FALSE(v.hasEffect(&stranger));
    v.removeEffect(b);  // the last effect takes its place
    EXPECT_EQ(describe(v.effects), "flex:0.100000 flex2:0.300000:6 kind0");
    // Flex effects go when the body is the flex body; the order of the rest changes.
    v.removeFlexEffectsFor(2, 2);
    EXPECT_EQ(describe(v.effects), "kind0 flex2:0.300000:6");
    v.removeFlexEffectsFor(6, 2);
    EXPECT_EQ(describe(v.effects), "kind0");
    EXPECT_FALSE(v.hasDuplicateEffects());
    // append bypasses addEffect's duplicate check, so the list holds c twice.
    v.effects.append(c);  // by hand: addEffect refuses an effect the vertex holds
    EXPECT_TRUE(v.hasDuplicateEffects());
    // Cuts the count without deleting, so the vertex's destructor deletes c only once.
    v.effects.setCount(1);  // undo, so that c is deleted once
    EXPECT_TRUE(v.hasEffects());
    EXPECT_FALSE(BagVertex().hasEffects());
}

TEST_F(SceneVertex, EffectListsGrowAndShrinkAcrossBlockSizes) {
    // Through the block sizes 1, 2, 4, 8 and 16 and back, the effects stay in order; the
    // removals take the last effect into the gap, as a vertex removes one.
    for (int n : {1, 2, 3, 4, 5, 8, 9, 17}) {
        BagVertex v;
        std::string all;
        for (int i = 0; i < n; ++i) {
            v.addEffect(new BagVertexFlex2Effect(0.5f, i));
            all += (i ? " " : "") + std::string("flex2:0.500000:") + std::to_string(i);
        }
        EXPECT_EQ(describe(v.effects), all) << n;
        while (v.effects.count > 1) {
            Bag_VertexEffect* last = v.effects.data[v.effects.count - 1];
            // Each removal of the first effect must put the current last effect into slot 0,
            // across every shrink of the block.
            v.removeEffect(v.effects.data[0]);
            EXPECT_EQ(v.effects.data[0], last) << n;
        }
        v.removeFlexEffects();
        EXPECT_EQ(v.effects.count, 0);
        // Emptying the list releases its block entirely, and a later addEffect starts a fresh one.
        EXPECT_EQ(v.effects.data, nullptr);
        v.addEffect(new BagVertexFlexEffect(0.25f));
        EXPECT_EQ(describe(v.effects), "flex:0.250000");
    }
}

TEST_F(SceneVertex, FlexApply) {
    // Identity plus one unit along x in the fourth row; the cases show a weight-1 flex moves the
    // rest point 3 to 2 under this frame, and weight 0.5 lands halfway at 2.5.
    BtCoordSystem moved;
    moved.setDiagonal(1.0f);
    moved.m[3][0] = 1.0f;
    struct Case {
        float weight;
        const BtCoordSystem* frame;
        BtPoint expected;
    } cases[] = {
        {0.0f, &moved, BtPoint(3, 0, 0)},
        {1.0f, &BtCoordSystem::identity, BtPoint(3, 0, 0)},
        {1.0f, &moved, BtPoint(2, 0, 0)},
        {0.5f, &moved, BtPoint(2.5f, 0, 0)},
    };
    for (const Case& c : cases) {
        BagVertex v;
        v.addEffect(new BagVertexFlexEffect(c.weight));
        // The flex2 effect has weight 1 yet changes nothing here, since applyEffects leaves it
        // alone.
        v.addEffect(new BagVertexFlex2Effect(1.0f, 3));  // evaluated by the body, not here
        v.applyEffects(BtPoint(3, 0, 0), *c.frame);
        EXPECT_EQ(static_cast<BtPoint&>(v), c.expected) << c.weight;
    }
}

// A unit square wound counter-clockwise seen from +z gives the unit +z normal; three collinear
// points give the zero vector rather than a normalized result.
TEST_F(SceneVertex, NewellNormal) {
    BagVertex square[4];
    square[1].set(1, 0, 0);
    square[2].set(1, 1, 0);
    square[3].set(0, 1, 0);
    BagVertex* ptrs[4] = {&square[0], &square[1], &square[2], &square[3]};
    BtPoint n;
    BagNewellNormal(n, ptrs, 4);
    EXPECT_EQ(n, BtPoint(0, 0, 1));
    BagVertex line[3];
    line[1].set(1, 1, 1);
    line[2].set(2, 2, 2);
    BagVertex* lptrs[3] = {&line[0], &line[1], &line[2]};
    BagNewellNormal(n, lptrs, 3);
    EXPECT_EQ(n, BtPoint(0, 0, 0));
}

// slots maps a coordinate index to its position in table (-1 for none yet); table grows in whole
// steps of 100 entries, and used counts the vertices created.
TEST_F(SceneVertex, LookupSharesAndGrows) {
    BaMDVertices set;
    set.coordinates.setCount(150);
    for (int i = 0; i < 150; ++i) set.coordinates.data[i] = BtPoint(static_cast<float>(i), 0, 0);
    BtArray<int> slots(150, -1);
    BtDArray<BagVertex*> table;
    int used = 0;
    BagVertexLookup lookup{slots, table, set, used};

    // The first request creates one vertex in table slot 0 and sizes the table to 100, leaving the
    // other entries null.
    BagVertex* first = lookup.vertexFor(42);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x, 42.0f);
    EXPECT_EQ(table.count, 100);
    EXPECT_EQ(table.data[1], nullptr);
    EXPECT_EQ(lookup.vertexFor(42), first);
    EXPECT_EQ(used, 1);
    for (int i = 0; i < 100; ++i)
        if (i != 42) lookup.vertexFor(i);
    EXPECT_EQ(used, 100);
    EXPECT_EQ(table.count, 100);
    lookup.vertexFor(120);  // the 101st
    // The 101st vertex overflows the 100 entries, so the table grows to 200 and slot 120 records
    // position 100.
    EXPECT_EQ(table.count, 200);
    EXPECT_EQ(slots.data[120], 100);

    // Outside the vertex set: null, nothing created.
    EXPECT_EQ(lookup.vertexFor(-1), nullptr);
    EXPECT_EQ(lookup.vertexFor(150), nullptr);
    BtArray<int> shortSlots(10, -1);
    BagVertexLookup shorter{shortSlots, table, set, used};
    EXPECT_EQ(shorter.vertexFor(20), nullptr);
    EXPECT_EQ(used, 101);

    // The lookup creates the vertices but the caller deletes them.
    for (int i = 0; i < used; ++i) delete table.data[i];
}

// Store with no body map: effects come back in the order read, blend effects regain their group
// and slider names, and each group used is recorded.
TEST_F(SceneVertex, RoundTripKeepsPositionWeightsAndBlend) {
    FaceGroups groups;
    BaVertex in(1.5f, -2.0f, 3.25f);
    in.addEffect(new BaVertexFlexEffect(0.3f));
    in.addEffect(new BaVertexFlex2Effect(0.2f, 7));
    in.addEffect(new BaVertexBlendEffect(BtPoint(0.5f, 0, 0), "face", "smile"));
    // The older kinds are carried unchanged: model data holds them as the scene does.
    in.addEffect(newMorph(BtPoint(1, 2, 3), 4, 0.5f, 0.25f));
    in.addEffect(newBulge(BtPoint(4, 5, 6), BtPoint(7, 8, 9), 1.5f, 2, 0.75f));
    BagVertex scene(in, groups.list);

    BaVertex out;
    BtArray<BagSliderGroup*> used;
    scene.storeTo(out, -2, -2, -1, -1, nullptr, used);
    EXPECT_EQ(static_cast<const BtPoint&>(out), BtPoint(1.5f, -2.0f, 3.25f));
    EXPECT_EQ(describe(out.effects), "flex:0.300000 flex2:0.200000:7 blend:face.smile kind0 kind1");
    EXPECT_EQ(static_cast<const BaVertexBlendEffect*>(out.effects.data[2])->offset, BtPoint(0.5f, 0, 0));
    const auto* morphOut = static_cast<const BaVertexMorphL1V2Effect*>(out.effects.data[3]);
    EXPECT_EQ(morphOut->op, BtPoint(1, 2, 3));
    EXPECT_EQ(morphOut->vn, 4);
    EXPECT_EQ(morphOut->lv, 0.5f);
    EXPECT_EQ(morphOut->uv, 0.25f);
    const auto* bulgeOut = static_cast<const BaVertexBulgeEffect*>(out.effects.data[4]);
    EXPECT_EQ(bulgeOut->bo, BtPoint(4, 5, 6));
    EXPECT_EQ(bulgeOut->bc, BtPoint(7, 8, 9));
    EXPECT_EQ(bulgeOut->br, 1.5f);
    EXPECT_EQ(bulgeOut->vn, 2);
    EXPECT_EQ(bulgeOut->fv, 0.75f);
    ASSERT_EQ(used.count, 1);
    EXPECT_EQ(used.data[0], &groups.face);

    // A second store into the same used groups lists the group once.
    BaVertex again;
    // The used list is shared across stores and holds each group once.
    scene.storeTo(again, -2, -2, -1, -1, nullptr, used);
    EXPECT_EQ(used.count, 1);
}

TEST_F(SceneVertex, StoreWithBodyMapAndAnotherOwner) {
    // Own body 4 (flex body 2) with flex 0.3 and flex2 0.2 towards 5, written for owner 10
    // through the map 2 → 12, 4 → 14, 5 → 10 (body 8 outside the map).
    BtArray<int> map(9, -1);
    map.data[2] = 12;
    map.data[4] = 14;
    map.data[5] = 10;
    BagVertex v;
    v.set(1, 1, 1);
    v.addEffect(new BagVertexFlexEffect(0.3f));
    v.addEffect(new BagVertexFlex2Effect(0.2f, 5));
    v.addEffect(new BagVertexFlex2Effect(0.1f, 40));  // outside the map: -1
    BtArray<BagSliderGroup*> used;
    BaVertex out;
    // Flex body 2 maps to 12, the output flex body, so its 0.3 stays a flex effect; the remainder
    // is 1 − 0.3 − 0.2 − 0.1 = 0.4 for own body 4, written as 14.
    v.storeTo(out, 4, 10, 2, 12, &map, used);
    // Weight towards the output owner (5 → 10) is implicit; the own body's remainder
    // 1 − 0.6 goes to 14.
    EXPECT_EQ(describe(out.effects), "flex:0.300000 flex2:0.100000:-1 flex2:0.400000:14");

    // Blend effects without group or slider are dropped.
    BagVertex lonely;
    BaVertexBlendEffect md(BtPoint(1, 0, 0), "nothere", "x");
    BtArray<BagSliderGroup*> none;
    // Built against an empty group list, the blend effect has no group and is therefore left out
    // when stored.
    lonely.addEffect(new BagVertexBlendEffect(md, none));
    BaVertex out2;
    lonely.storeTo(out2, -2, -2, -1, -1, nullptr, used);
    EXPECT_EQ(out2.effects.count, 0);

    // BagStoreVertices fills each element of the sized output.
    BagVertex a, b;
    a.set(1, 0, 0);
    b.set(0, 1, 0);
    b.addEffect(new BagVertexFlexEffect(0.5f));
    BagVertex* both[2] = {&a, &b};
    // The output array is sized first; BagStoreVertices writes each element in place, and a vertex
    // without effects gets an empty list.
    BtDArray<BaVertex> outs(2);
    BagStoreVertices(outs, both, -2, -2, -1, -1, nullptr, used);
    EXPECT_EQ(static_cast<const BtPoint&>(outs.data[1]), BtPoint(0, 1, 0));
    EXPECT_EQ(describe(outs.data[1].effects), "flex:0.500000");
    EXPECT_EQ(outs.data[0].effects.count, 0);
}
