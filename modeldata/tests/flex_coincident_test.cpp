// Tests of the seam skin weights, the grid key and the flex effect factory.
#include <gtest/gtest.h>

#include "modeldata/flex_coincident.h"
#include "modeldata/tests/model_data_edit_test_util.h"
#include "modeldata/tests/skin_weight_test_util.h"
#include "toolkit/list.h"

namespace {

using mdedit::AddBody;
using mdedit::AddPolygon;
using mdedit::TakeMessages;
using skintest::Effects;

class FlexCoincidentTest : public mdedit::ModelDataFixture {
protected:
    void TearDown() override {
        BaFlexTolerance = 0.001f;
        mdedit::ModelDataFixture::TearDown();
    }
};

BtCoordSystem Shift(float x, float y, float z) {
    BtCoordSystem f;
    f.setDiagonal(1.0f);
    f.setOrigin(BtPoint(x, y, z));
    return f;
}

TEST_F(FlexCoincidentTest, QuantizePoint) {
    struct Case {
        float tolerance;
        BtPoint p;
        int x, y, z;
    } cases[] = {
        {1.0f, {0.4f, -0.4f, -0.6f}, 0, 0, 0},
        {1.0f, {0.5f, -1.5f, 2.49f}, 1, -1, 2},
        {0.001f, {0.0104f, 0.0f, -0.0026f}, 10, 0, -2},
        // Far beyond the int range: held inside it, never undefined.
        {1.0f, {3.0e38f, -3.0e38f, 0.0f}, 1000000000, -1000000000, 0},
    };
    for (const Case& c : cases) {
        BaFlexTolerance = c.tolerance;
        const BaVertexCellKey k = BaQuantizePoint(c.p);
        EXPECT_EQ(k.x, c.x);
        EXPECT_EQ(k.y, c.y);
        EXPECT_EQ(k.z, c.z);
    }
    EXPECT_TRUE(BaVertexCellKeyLess()({0, 5, 5}, {1, 0, 0}));
    EXPECT_TRUE(BaVertexCellKeyLess()({1, -2, 9}, {1, -1, 0}));
    EXPECT_FALSE(BaVertexCellKeyLess()({1, 1, 1}, {1, 1, 1}));
}

TEST_F(FlexCoincidentTest, AddFlexEffectAlwaysAppends) {
    BaVertex v;
    v.addFlexEffect(3, 3, 0.25f);
    v.addFlexEffect(3, 3, 0.25f);
    v.addFlexEffect(5, 3, 0.5f);
    EXPECT_EQ(Effects(v), (std::vector<std::string>{"flex 0.250", "flex 0.250", "flex2 5 0.500"}));
}

// Body 1 under the root, body 2 under 1 shifted by (0, 1, 0); body 2's bottom edge lies on
// body 1's top edge. Body 3 under the root shares the point (1, 1, 0).
struct Seam {
    BaModelData md;
    BaPolygon* lower;
    BaPolygon* upper;
    BaPolygon* side;
    Seam() {
        md.addRootBody();
        AddBody(md, 1, 0);
        AddBody(md, 2, 1, nullptr, Shift(0, 1, 0));
        AddBody(md, 3, 0);
        lower = AddPolygon(md, 1, 0, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
        upper = AddPolygon(md, 2, 0, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
        side = AddPolygon(md, 3, 0, {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}});
    }
};

TEST_F(FlexCoincidentTest, SeamVerticesShareTheirWeightAmongTheBodiesThatMeet) {
    Seam s;
    BtDoubleLinkedList all;
    BaFlexCoincidentVertices(s.md, *s.md.bodies.data[0], all, 0.001f);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{});
    // (0, 1, 0): bodies 1 and 2. Body 1 weighs towards 2 (flex2), body 2 towards its
    // parent 1 (flex).
    EXPECT_EQ(Effects(s.lower->vertices.data[3]), (std::vector<std::string>{"flex2 2 0.500"}));
    EXPECT_EQ(Effects(s.upper->vertices.data[0]), (std::vector<std::string>{"flex 0.500"}));
    // (1, 1, 0): three bodies, two thirds elsewhere.
    EXPECT_EQ(Effects(s.lower->vertices.data[2]), (std::vector<std::string>{"flex2 2 0.333", "flex2 3 0.333"}));
    EXPECT_EQ(Effects(s.upper->vertices.data[1]), (std::vector<std::string>{"flex 0.333", "flex2 3 0.333"}));
    EXPECT_EQ(Effects(s.side->vertices.data[0]), (std::vector<std::string>{"flex2 1 0.333", "flex2 2 0.333"}));
    // Off the seam nothing changes.
    EXPECT_TRUE(s.lower->vertices.data[0].effects.count == 0);
    EXPECT_TRUE(s.upper->vertices.data[3].effects.count == 0);
}

TEST_F(FlexCoincidentTest, AListOfOneBodyFlexesOnlyPairsWithIt) {
    Seam s;
    BtList<int> only3;
    only3.append(3);
    BaFlexCoincidentVertices(s.md, *s.md.bodies.data[0], only3, 0.001f);
    EXPECT_EQ(Effects(s.lower->vertices.data[3]), std::vector<std::string>{});
    EXPECT_EQ(Effects(s.lower->vertices.data[2]), (std::vector<std::string>{"flex2 3 0.333"}));
    EXPECT_EQ(Effects(s.upper->vertices.data[1]), (std::vector<std::string>{"flex2 3 0.333"}));
    EXPECT_EQ(Effects(s.side->vertices.data[0]), (std::vector<std::string>{"flex2 1 0.333", "flex2 2 0.333"}));
}

// Every earlier effect of a seam vertex goes: blend, morph and skin weights alike.
TEST_F(FlexCoincidentTest, EveryEarlierEffectOfASeamVertexIsReplaced) {
    Seam s;
    BaVertex& v = s.lower->vertices.data[3];
    v.addEffect(new BaVertexBlendEffect(BtPoint(0, 0, 1), "face", "smile"));
    v.addEffect(new BaVertexFlexEffect(0.9f));
    v.addEffect(new BaVertexMorphL1V2Effect());
    BtDoubleLinkedList all;
    BaFlexCoincidentVertices(s.md, *s.md.bodies.data[0], all, 0.001f);
    EXPECT_EQ(Effects(v), (std::vector<std::string>{"flex2 2 0.500"}));
}

// Two bodies whose seam vertices lie 0.0008 apart in neighbouring cells: one pass snaps
// them, with the warning, and the next finds none. Diagonal neighbours (+1 on x, -1 on y)
// are found too.
TEST_F(FlexCoincidentTest, ClosePairsInNeighbourAndDiagonalCellsAreSnapped) {
    struct Case {
        BtPoint a, b;
    } cases[] = {
        {{0.0004f, 0.0f, 0.0f}, {0.0012f, 0.0f, 0.0f}},
        {{0.0004f, 0.0006f, 0.0f}, {0.0009f, 0.0004f, 0.0f}},
    };
    for (const Case& c : cases) {
        BaModelData md;
        md.addRootBody();
        AddBody(md, 1, 0);
        AddBody(md, 2, 0);
        BaPolygon* p = AddPolygon(md, 1, 0, {c.a, {5, 0, 0}, {5, 5, 0}});
        BaPolygon* q = AddPolygon(md, 2, 0, {c.b, {-5, 0, 0}, {-5, -5, 0}});
        const BaVertexCellKey ka = (BaFlexTolerance = 0.001f, BaQuantizePoint(c.a));
        const BaVertexCellKey kb = BaQuantizePoint(c.b);
        ASSERT_FALSE(ka == kb);
        BtDoubleLinkedList all;
        BaFlexCoincidentVertices(md, *md.bodies.data[0], all, 0.001f);
        EXPECT_EQ(TakeMessages(),
                  std::vector<std::string>{"WARNING: 1 close pairs unflexed, the tolerance is too high."});
        EXPECT_EQ(Effects(p->vertices.data[0]), (std::vector<std::string>{"flex2 2 0.500"}));
        EXPECT_EQ(Effects(q->vertices.data[0]), (std::vector<std::string>{"flex2 1 0.500"}));
        // Positions of the model never move.
        EXPECT_EQ(p->vertices.data[0].x, c.a.x);
        EXPECT_EQ(q->vertices.data[0].x, c.b.x);
    }
}

TEST_F(FlexCoincidentTest, AToleranceThatIsNoPositiveNumberIsRefused) {
    Seam s;
    BtDoubleLinkedList all;
    BaFlexCoincidentVertices(s.md, *s.md.bodies.data[0], all, 0.0f);
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{"Unable to flex vertices, the tolerance must be a positive number."});
    EXPECT_EQ(s.lower->vertices.data[3].effects.count, 0);
}

// A root that is not a body of the model (a copy of one, or a body of another model) is
// refused with an error, and nothing is flexed.
TEST_F(FlexCoincidentTest, ARootNotStoredInTheModelIsRefused) {
    Seam s;
    Seam other;
    BtDoubleLinkedList all;
    const BaBody copy(*s.md.bodies.data[1]);
    for (const BaBody* root : {&copy, static_cast<const BaBody*>(other.md.bodies.data[1])}) {
        BaFlexCoincidentVertices(s.md, *root, all, 0.001f);
        EXPECT_EQ(TakeMessages(),
                  std::vector<std::string>{"Unable to flex vertices, body 1 is not a body of the model."});
        EXPECT_EQ(s.lower->vertices.data[2].effects.count, 0);
    }
}

// Only the subtree of the given body takes part; global rest frames put the bodies' vertices
// together.
TEST_F(FlexCoincidentTest, OnlyTheSubtreeOfTheGivenBodyTakesPart) {
    Seam s;
    BtDoubleLinkedList all;
    BaFlexCoincidentVertices(s.md, *s.md.bodies.data[1], all, 0.001f);
    EXPECT_EQ(Effects(s.lower->vertices.data[2]), (std::vector<std::string>{"flex2 2 0.500"}));
    EXPECT_EQ(Effects(s.side->vertices.data[0]), std::vector<std::string>{});
}

TEST_F(FlexCoincidentTest, PointsOffTheGridShareNoCellInEitherOperation) {
    // Two points on the x axis: where a quotient by the tolerance is not finite or lies
    // beyond the keys' range, they are no neighbours however the keys would be clamped.
    struct Case {
        float tolerance;
        float a, b;
        bool together;
    } cases[] = {
        {1e-6f, 2000.0f, 3000.0f, false},
        {1e-40f, 1.0f, 2.0f, false},
        {0.001f, 1.0f, 1.0f, true},
    };
    const std::string offGrid = "WARNING: 2 vertices lie off the tolerance grid and are left unflexed.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        {
            SCOPED_TRACE("BaFlexCoincidentVertices");
            BaModelData md;
            md.addRootBody();
            AddBody(md, 1, 0);
            AddBody(md, 2, 0);
            BaPolygon* p = AddPolygon(md, 1, 0, {{c.a, 0, 0}});
            BaPolygon* q = AddPolygon(md, 2, 0, {{c.b, 0, 0}});
            BtDoubleLinkedList all;
            BaFlexCoincidentVertices(md, *md.bodies.data[0], all, c.tolerance);
            EXPECT_EQ(TakeMessages(), c.together ? std::vector<std::string>{} : std::vector<std::string>{offGrid});
            const std::vector<std::string> none;
            EXPECT_EQ(Effects(p->vertices.data[0]), c.together ? std::vector<std::string>{"flex2 2 0.500"} : none);
            EXPECT_EQ(Effects(q->vertices.data[0]), c.together ? std::vector<std::string>{"flex2 1 0.500"} : none);
        }
        {
            SCOPED_TRACE("spreadFlexWeights");
            // A triangle of body 2 with a weighted corner at a, and corners at b and 0.
            BaModelData md;
            md.addRootBody();
            AddBody(md, 1, 0);
            AddBody(md, 2, 1);
            BaPolygon* t = AddPolygon(md, 2, 0, {{c.a, 0, 0}, {c.b, 0, 0}, {0, 0, 0}});
            t->vertices.data[0].addEffect(new BaVertexFlex2Effect(0.5f, 3));
            BtDoubleLinkedList all;
            md.spreadFlexWeights(all, c.tolerance);
            EXPECT_EQ(TakeMessages(), c.together ? std::vector<std::string>{} : std::vector<std::string>{offGrid});
            EXPECT_EQ(t->vertices.data[1].effects.count, c.together ? 1 : 0);
            EXPECT_EQ(t->vertices.data[2].effects.count, c.together ? 1 : 0);
        }
    }
}

}  // namespace
