// Tests of matching two models body by body.
#include "mapping/match_models.h"

#include <gtest/gtest.h>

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

}  // namespace
