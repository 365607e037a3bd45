// allocate handed the curve's or surface's own knot blocks: one block for both surface arrays,
// and an own block after the sizes were raised past it by hand. Each must read and free only
// memory the object holds, as it would with separate copies of the blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "toolkit/message_list.h"
#include "toolkit/nurbs.h"

namespace nurbs_own_knot_blocks {

// A 2 x 2 bilinear patch over the knots (0, 0, 1, 1) both ways.
BtNurbsSurface patch() {
    BtNurbsSurface s;
    s.uOrder = s.vOrder = 2;
    s.uCount = s.vCount = 2;
    EXPECT_TRUE(s.allocate());
    const double k[] = {0, 0, 1, 1};
    std::memcpy(s.uKnots, k, sizeof(k));
    std::memcpy(s.vKnots, k, sizeof(k));
    for (int v = 0; v < 2; v++)
        for (int u = 0; u < 2; u++) s.net.data[v].data[u] = Point4{double(u), double(v), double(u * v), 1};
    return s;
}

// One block for both arrays: u takes it, v a copy holding the same knots; nothing is freed twice.
TEST(NurbsOwnKnotBlocks, OneBlockGivenForBothArrays) {
    struct Case {
        const char* name;
        bool ownBlock;  // the surface's own u block, else a caller's fresh block
    };
    for (const Case& k : {Case{"own u block", true}, Case{"a caller's block", false}}) {
        SCOPED_TRACE(k.name);
        BtGlobalMessages.clear();
        BtNurbsSurface s = patch();
        double* block = s.uKnots;
        if (!k.ownBlock) {
            block = static_cast<double*>(std::malloc(4 * sizeof(double)));
            const double knots[] = {0, 0, 1, 1};
            std::memcpy(block, knots, sizeof(knots));
        }
        ASSERT_TRUE(s.allocate(block, block));
        EXPECT_EQ(s.uKnots, block);
        ASSERT_NE(s.vKnots, nullptr);
        EXPECT_NE(s.vKnots, s.uKnots);
        for (int i = 0; i < 4; i++) EXPECT_EQ(s.vKnots[i], s.uKnots[i]) << i;
        EXPECT_TRUE(s.isValid());
        BtNurbsSurface copy(s);
        EXPECT_TRUE(copy.isValid());
        s.freeKnots();  // and the destructors: each block once
        EXPECT_EQ(BtGlobalMessages.head(), nullptr);
    }
}

// Sizes raised by hand, then allocate given the own block: a longer block keeps the knots held
// (the new ones 0), and copies, sampling and evaluation read no further than it goes.
TEST(NurbsOwnKnotBlocks, OwnBlockAfterSizesRaisedByHand) {
    BtGlobalMessages.clear();
    {
        BtNurbsCurve c;
        c.order = 2;
        c.count = 2;
        ASSERT_TRUE(c.allocate());
        const double knots[] = {0, 0, 1, 1};
        std::memcpy(c.knots, knots, sizeof(knots));
        c.count = 4;
        ASSERT_TRUE(c.allocate(c.knots));
        ASSERT_TRUE(c.isValid());
        for (int i = 0; i < 4; i++) EXPECT_EQ(c.knots[i], knots[i]) << i;
        EXPECT_EQ(c.knots[4], 0);
        EXPECT_EQ(c.knots[5], 0);
        BtNurbsCurve copy(c);
        EXPECT_TRUE(copy.isValid());
        BtSampledCurve sampled(c, 4);  // values are the caller's concern; the reads stay inside
        EXPECT_FALSE(sampled.grid.isNull);
    }
    {
        BtNurbsSurface s = patch();
        s.uCount = 4;
        s.vCount = 3;
        ASSERT_TRUE(s.allocate(s.uKnots, s.vKnots));
        ASSERT_TRUE(s.isValid());
        EXPECT_EQ(s.uKnots[3], 1);
        EXPECT_EQ(s.uKnots[5], 0);
        EXPECT_EQ(s.vKnots[3], 1);
        EXPECT_EQ(s.vKnots[4], 0);
        double out[3];
        Point3 du, dv;
        s.evaluate(out, &du, &dv, 0.5, 0.5);
        BtSurfaceGrid grid(s, 3);
        EXPECT_EQ(grid.samples.count, 16);
        // The surface's blocks swapped between the arrays are taken as they are.
        s.uCount = s.vCount = 2;
        double* u = s.uKnots;
        double* v = s.vKnots;
        ASSERT_TRUE(s.allocate(v, u));
        EXPECT_EQ(s.uKnots, v);
        EXPECT_EQ(s.vKnots, u);
    }
    EXPECT_EQ(BtGlobalMessages.head(), nullptr);
}

}  // namespace nurbs_own_knot_blocks
