// Tests of matching two models body by body.
#include "mapping/match_models.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "mapping/body_map_view.h"
#include "mapping/retarget_motion.h"
#include "mapping/tests/pose_test_util.h"

using namespace posetest;

namespace {

using Names = std::map<BtStr, BtStr>;

// hips(1) with spine(2) → head(3) and leg(4); spine and head mapped, the leg not.
struct Rig {
    BaModelData model;
    BaMapping mapping;
    explicit Rig(const char* suffix = "") {
        auto name = [&](const char* n) { return std::string(n) + suffix; };
        model.addRootBody();
        model.addBody(1, 0, name("hips").c_str(), Translation(0, 10, 0));
        model.addBody(2, 1, name("spine").c_str(), Frame(Rot(2, 0.3f), BtPoint(0, 2, 0)));
        model.addBody(3, 2, name("head").c_str(), Translation(0, 3, 0));
        model.addBody(4, 1, name("leg").c_str(), Translation(1, -1, 0));
        AddMap(mapping, 2, "rx:1 ry:2");
        AddMap(mapping, 3, "tx:3 rz:4");
    }
};

bool Match(const Rig& a, const Rig& b, Names* names, bool freeTranslations = false) {
    BaAnimMapping ma(a.mapping), mb(b.mapping);
    return BaMatchModels(a.model, ma, b.model, mb, names, freeTranslations);
}

std::string Str(const Names& names) {
    std::string out;
    for (const auto& e : names) out += std::string(e.first.c_str()) + "=" + e.second.c_str() + " ";
    return out;
}

TEST(MatchModels, TwoCopiesMatchNameForName) {
    Rig a, b;
    Names names{{"stale", "entry"}};
    EXPECT_TRUE(Match(a, b, &names));
    EXPECT_EQ(Str(names), "ReferenceSystemZero=ReferenceSystemZero head=head hips=hips leg=leg spine=spine ");
    EXPECT_TRUE(Match(a, b, nullptr));
}

TEST(MatchModels, OtherNamesArePairedByFrameAndMap) {
    Rig a, b("_2");
    Names names;
    EXPECT_TRUE(Match(a, b, &names));
    EXPECT_EQ(Str(names), "ReferenceSystemZero=ReferenceSystemZero head=head_2 hips=hips_2 leg=leg_2 spine=spine_2 ");
}

TEST(MatchModels, TwinSiblingsUnderOtherNamesDoNotMatch) {
    Rig a, b;
    // Two mapped twins under the leg in both models, named otherwise in b.
    a.model.addBody(5, 4, "l1", Translation(0, -1, 0));
    a.model.addBody(6, 4, "l2", Translation(0, -1, 0));
    b.model.addBody(5, 4, "x1", Translation(0, -1, 0));
    b.model.addBody(6, 4, "x2", Translation(0, -1, 0));
    for (Rig* r : {&a, &b}) {
        AddMap(r->mapping, 5, "rx:5");
        AddMap(r->mapping, 6, "rx:5");
    }
    Names names{{"kept", "as is"}};
    EXPECT_FALSE(Match(a, b, &names));
    EXPECT_EQ(Str(names), "kept=as is ");
    // Named alike, they match.
    b.model.bodies.data[5]->setName("l1");
    b.model.bodies.data[6]->setName("l2");
    EXPECT_TRUE(Match(a, b, &names));
    EXPECT_EQ(names[BtStr("l2")], "l2");
}

TEST(MatchModels, ATranslationOffBy0002FailsUnlessFreeAndUnlocked) {
    Rig a, b;
    b.model.bodies.data[3]->setBaseCoordSystem(Translation(0, 3.002f, 0));
    EXPECT_FALSE(Match(a, b, nullptr));
    EXPECT_TRUE(Match(a, b, nullptr, true));  // head's map has tx unlocked
    b.model.bodies.data[3]->setBaseCoordSystem(Translation(0, 3.0009f, 0));
    EXPECT_TRUE(Match(a, b, nullptr));
    // The spine's map has no translation: free translations do not help it.
    Rig c;
    c.model.bodies.data[2]->setBaseCoordSystem(Frame(Rot(2, 0.3f), BtPoint(0, 2.002f, 0)));
    EXPECT_FALSE(Match(a, c, nullptr, true));
    // Nor do they excuse a rotation.
    Rig d;
    d.model.bodies.data[3]->setBaseCoordSystem(Frame(Rot(0, 0.01f), BtPoint(0, 3, 0)));
    EXPECT_FALSE(Match(a, d, nullptr, true));
}

TEST(MatchModels, ExtraUnmappedLeavesAndDifferentMapsOrRootsDecide) {
    Rig a, b;
    // Below the leg nothing is mapped: extra bodies there do not matter.
    b.model.addBody(7, 4, "foot", Translation(0, -1, 0));
    b.model.addBody(8, 4, "toe", Translation(1, -1, 0));
    EXPECT_TRUE(Match(a, b, nullptr));
    // A body map that differs does.
    Rig c;
    c.mapping.removeBodyMap(3);
    AddMap(c.mapping, 3, "tx:3 rx:4");
    EXPECT_FALSE(Match(a, c, nullptr));
    // So does a root frame that differs.
    Rig d;
    d.model.bodies.data[0]->setBaseCoordSystem(Translation(0, 0, 1));
    EXPECT_FALSE(Match(a, d, nullptr));
}

// Two candidates for the spine, one of its name: the chosen one's subtree names are kept,
// not those of the candidate passed over.
TEST(MatchModels, OnlyTheChosenCandidateLeavesItsNames) {
    Rig a, b;
    b.model.addBody(5, 1, "spineB", Frame(Rot(2, 0.3f), BtPoint(0, 2, 0)));
    b.model.addBody(6, 5, "headB", Translation(0, 3, 0));
    a.model.addBody(5, 1, "spine5", Frame(Rot(2, 0.3f), BtPoint(0, 2, 0)));
    a.model.addBody(6, 5, "head6", Translation(0, 3, 0));
    AddMap(b.mapping, 5, "rx:1 ry:2");
    AddMap(b.mapping, 6, "tx:3 rz:4");
    AddMap(a.mapping, 5, "rx:1 ry:2");
    AddMap(a.mapping, 6, "tx:3 rz:4");
    // In a the twin is named like no body of b: it has two candidates and none of its
    // name, so the match fails as a whole.
    EXPECT_FALSE(Match(a, b, nullptr));
    a.model.bodies.data[5]->setName("spineB");
    a.model.bodies.data[6]->setName("headB");
    Names names;
    EXPECT_TRUE(Match(a, b, &names));
    EXPECT_EQ(Str(names),
              "ReferenceSystemZero=ReferenceSystemZero head=head headB=headB hips=hips leg=leg "
              "spine=spine spineB=spineB ");
}

// The matching as it was first written: recursive, every level searching its subtrees for
// mapped bodies and copying the names each candidate's subtree matched. The rewritten
// walk must give the same answer and the same names.
bool ReferenceEquivalentMaps(const BaAnimMapping& mapA, int idA, const BaAnimMapping& mapB, int idB) {
    const BaUnlockedBodyMap* a = mapA.bodyMap(idA);
    const BaUnlockedBodyMap* b = mapB.bodyMap(idB);
    if (!a || !b) return !a && !b;
    return BaReadOnlyBodyMapWrapper(a, &mapA.held).sameHeldSysVars(BaReadOnlyBodyMapWrapper(b, &mapB.held)) &&
           a->equalsIgnoringBodyId(*b);
}

bool ReferenceMatchBodies(const BaBody& p, const BaBody& q, const BaAnimMapping& mapA, const BaAnimMapping& mapB,
                          Names& names, bool freeTranslations) {
    if (!BaHasMappedDescendant(p, mapA) && !BaHasMappedDescendant(q, mapB)) return true;
    const int k = p.childCount();
    if (k != q.childCount()) return false;
    if (k == 0) return true;
    std::vector<char> used(static_cast<size_t>(k), 0);
    for (int i = 0; i < k; ++i) {
        const BaBody& r = *static_cast<const BaBody*>(p.child(i));
        const BaUnlockedBodyMap* rMap = mapA.bodyMap(r.id());
        const bool compareOrigins = !(freeTranslations && rMap && rMap->hasUnlockedTranslation());
        int candidates = 0, last = -1, named = -1;
        Names lastNames, namedNames;
        for (int j = 0; j < k; ++j) {
            const BaBody& s = *static_cast<const BaBody*>(q.child(j));
            if (!ReferenceEquivalentMaps(mapA, r.id(), mapB, s.id())) continue;
            if (!BaSameBaseRotation(r, s)) continue;
            if (compareOrigins && !BaSameBaseOrigin(r, s)) continue;
            Names scratch;
            if (!ReferenceMatchBodies(r, s, mapA, mapB, scratch, freeTranslations)) continue;
            ++candidates;
            if (s.name() == r.name()) {
                if (named >= 0) return false;
                named = j;
                namedNames = scratch;
            }
            last = j;
            lastNames.swap(scratch);
        }
        int chosen;
        Names* chosenNames;
        if (candidates == 1) {
            chosen = last;
            chosenNames = &lastNames;
        } else if (candidates > 1 && named >= 0) {
            chosen = named;
            chosenNames = &namedNames;
        } else {
            return false;
        }
        if (used[static_cast<size_t>(chosen)]) return false;
        used[static_cast<size_t>(chosen)] = 1;
        for (auto& e : *chosenNames) names[e.first] = e.second;
        names[r.name()] = q.child(chosen)->name();
    }
    for (char u : used)
        if (!u) return false;
    return true;
}

// Both versions on the two models' roots: same answer, and on success the same names.
void ExpectMatchLikeTheReference(const Rig& a, const Rig& b, bool freeTranslations) {
    BaAnimMapping ma(a.mapping), mb(b.mapping);
    const BaBody& ra = *a.model.bodies.data[0];
    const BaBody& rb = *b.model.bodies.data[0];
    Names expected{{ra.name(), rb.name()}}, got{{ra.name(), rb.name()}};
    const bool reference = ReferenceMatchBodies(ra, rb, ma, mb, expected, freeTranslations);
    EXPECT_EQ(BaMatchBodies(ra, rb, ma, mb, got, freeTranslations), reference);
    if (reference) {
        EXPECT_EQ(Str(got), Str(expected));
    }
}

TEST(MatchModels, AsTheNestedSearchOnTheFixtures) {
    Rig a, b, c("_2");
    for (bool free : {false, true}) {
        ExpectMatchLikeTheReference(a, b, free);
        ExpectMatchLikeTheReference(a, c, free);
    }
    b.model.bodies.data[3]->setBaseCoordSystem(Translation(0, 3.002f, 0));
    for (bool free : {false, true}) ExpectMatchLikeTheReference(a, b, free);
}

// Random trees, the second model a copy of the first with shuffled child order, renamed
// bodies, twins, nudged frames and changed maps here and there; duplicate names too.
TEST(MatchModels, AsTheNestedSearchOnRandomTrees) {
    std::mt19937 random(50);
    auto in = [&](int lo, int hi) { return lo + int(random() % unsigned(hi - lo + 1)); };
    int matched = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const int n = in(2, 14);
        std::vector<int> parent(size_t(n) + 1, 0);
        std::vector<BtCoordSystem> frames(size_t(n) + 1);
        std::vector<std::string> names(size_t(n) + 1);
        std::vector<int> maps(size_t(n) + 1, 0);  // 0 none, 1 rotation, 2 with translation
        for (int id = 1; id <= n; ++id) {
            parent[size_t(id)] = id == 1 ? 0 : in(1, id - 1);
            // Few distinct frames, so that siblings are often twins.
            frames[size_t(id)] = in(0, 2) == 0 ? Frame(Rot(2, 0.3f), BtPoint(0, float(in(0, 2)), 0))
                                               : Translation(float(in(0, 2)), 1, 0);
            names[size_t(id)] = "b" + std::to_string(in(0, 3) == 0 ? in(1, 3) : id);
            maps[size_t(id)] = in(0, 2);
        }
        Rig a, b;
        for (Rig* r : {&a, &b}) {
            r->model = BaModelData();
            r->mapping = BaMapping();
            r->model.addRootBody();
        }
        for (int id = 1; id <= n; ++id) {
            a.model.addBody(id, parent[size_t(id)], names[size_t(id)].c_str(), frames[size_t(id)]);
            if (maps[size_t(id)]) AddMap(a.mapping, id, maps[size_t(id)] == 1 ? "rx:1" : "tx:2 rz:3");
        }
        // b adds its bodies in another order (so children come in another order) with changes.
        std::vector<int> order;
        for (int id = 1; id <= n; ++id) order.push_back(id);
        std::shuffle(order.begin() + 1, order.end(), random);
        std::vector<int> newId(size_t(n) + 1, 0);
        for (int id : order) newId[size_t(id)] = 0;
        int next = 1;
        std::vector<char> added(size_t(n) + 1, 0);
        while (next <= n) {
            for (int id : order) {
                if (added[size_t(id)] || (parent[size_t(id)] != 0 && !added[size_t(parent[size_t(id)])])) continue;
                added[size_t(id)] = 1;
                newId[size_t(id)] = next++;
                std::string name = names[size_t(id)];
                if (in(0, 5) == 0) name += "_other";
                BtCoordSystem frame = frames[size_t(id)];
                if (in(0, 7) == 0) frame.m[3][0] += in(0, 1) ? 0.0005f : 0.002f;
                b.model.addBody(newId[size_t(id)], parent[size_t(id)] ? newId[size_t(parent[size_t(id)])] : 0,
                                name.c_str(), frame);
                int map = maps[size_t(id)];
                if (in(0, 9) == 0) map = (map + 1) % 3;
                if (map != 0) AddMap(b.mapping, newId[size_t(id)], map == 1 ? "rx:1" : "tx:2 rz:3");
            }
        }
        for (bool free : {false, true}) {
            ExpectMatchLikeTheReference(a, b, free);
            BaAnimMapping ma(a.mapping), mb(b.mapping);
            Names unused;
            matched += BaMatchModels(a.model, ma, b.model, mb, &unused, free);
        }
    }
    // Both outcomes are well represented.
    EXPECT_GT(matched, 100);
    EXPECT_LT(matched, 700);
}

// A 2 000-body chain and a root with 2 000 children (twins among them), mapped here and
// there, the second model named otherwise.
TEST(MatchModels, AsTheNestedSearchOnChainsAndWideTrees) {
    for (const bool chain : {true, false}) {
        SCOPED_TRACE(chain ? "chain" : "wide");
        Rig a, b;
        for (Rig* r : {&a, &b}) {
            r->model = BaModelData();
            r->mapping = BaMapping();
            r->model.addRootBody();
            for (int id = 1; id <= 2000; ++id) {
                const float x = chain ? 0.0f : float(id % 1900);  // bodies 1900 apart are twins
                const std::string name = (r == &a ? "a" : "b") + std::to_string(id);
                r->model.addBody(id, chain ? id - 1 : (id == 1 ? 0 : 1), name.c_str(), Translation(x, 1, 0));
                if (id % 7 == 0) AddMap(r->mapping, id, "rx:1");
            }
        }
        ExpectMatchLikeTheReference(a, a, false);
        ExpectMatchLikeTheReference(a, b, false);
        ExpectMatchLikeTheReference(a, b, true);
    }
}

}  // namespace

#include "mapping/tests/rig_support.h"
#include "toolkit/message_list.h"

namespace {

// Two copies of a rig that is not the identity, the second under other names: every body of
// the first pairs with its renamed copy. The measured body, which moves freely, may sit 0.002
// off only when free translations are asked for; a failed match leaves the caller's names.
class MatchOnRig : public ::testing::TestWithParam<testrigs::Rig> {};

TEST_P(MatchOnRig, RenamedCopiesPairBodyForBody) {
    maprig::MappingRig a(GetParam()), b(GetParam());
    Names want;
    for (int id = 0; id < b.model.bodies.count; ++id) {
        BaBody* body = b.model.bodies.data[id];
        ASSERT_NE(body, nullptr);
        const BtStr old = a.model.bodies.data[id]->name();
        if (id != 0) body->setName(old + "_b");
        want[old] = body->name();
    }
    BtGlobalMessages.clear();
    BtError("earlier");
    Names names{{"stale", "entry"}};
    EXPECT_TRUE(BaMatchModels(a.model, a.mapping, b.model, b.mapping, &names, false));
    EXPECT_EQ(Str(names), Str(want));

    BtCoordSystem off = b.measured->baseFrame();
    off.m[3][0] += 0.002f;
    b.measured->setBaseCoordSystem(off);
    Names kept{{"stale", "entry"}};
    EXPECT_FALSE(BaMatchModels(a.model, a.mapping, b.model, b.mapping, &kept, false));
    EXPECT_EQ(Str(kept), "stale=entry ");
    EXPECT_TRUE(BaMatchModels(a.model, a.mapping, b.model, b.mapping, &kept, true));
    EXPECT_EQ(Str(kept), Str(want));
    ASSERT_NE(BtGlobalMessages.head(), nullptr);
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "earlier");
    EXPECT_EQ(BtGlobalMessages.head()->older(), nullptr);
    BtGlobalMessages.clear();
}

INSTANTIATE_TEST_SUITE_P(RigTable, MatchOnRig, ::testing::ValuesIn(testrigs::rigsWithoutChildren()),
                         testrigs::RigName());

}  // namespace
