// Public fields edited by hand, as a caller holding the object may, and the operations that
// read what follows from them: shapes and counts of matrices, curves and grids, and the walks
// that stand on a list. Each row must neither read outside the arrays nor crash; run it
// under valgrind or the address sanitizer to see the reads.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>
#include <gtest/gtest.h>
#include "toolkit/linked_list.h"
#include "toolkit/list.h"
#include "toolkit/message_list.h"
#include "toolkit/nurbs.h"
#include "toolkit/sorted_box_nearest.h"
#include "toolkit/svd.h"

namespace public_field_edits_test {

BtFloatMatrix twoByTwo() {
    BtFloatMatrix a(2, 2);
    a.at(0, 0) = 3;
    a.at(0, 1) = 1;
    a.at(1, 0) = 1;
    a.at(1, 1) = 2;
    return a;
}

BtNurbsCurve cubicCurve() {
    BtNurbsCurve c;
    c.order = 4;
    c.count = 4;
    EXPECT_TRUE(c.allocate());
    const double k[] = {0, 0, 0, 0, 1, 1, 1, 1};
    std::memcpy(c.knots, k, sizeof k);
    for (int i = 0; i < 4; i++) c.controlPoints.data[i] = Point4{double(i), double(i % 2), 0, 1};
    return c;
}

// A matrix whose shape is edited, and a decomposition whose shape or factors are: the
// decomposition refuses a shape its values do not fill, and the pseudo-inverse and rank
// read no factor beyond what it holds.
TEST(PublicFieldEdits, MatrixAndDecompositionShapes) {
    struct Case {
        const char* name;
        std::function<void(BtFloatMatrix&)> editMatrix;
        std::function<void(BtSingularValueDecomp&)> editDecomp;
    };
    const Case cases[] = {
        {"rows raised", [](BtFloatMatrix& a) { a.rows = 3; }, nullptr},
        {"cols lowered", [](BtFloatMatrix& a) { a.cols = 1; }, nullptr},
        {"values emptied", [](BtFloatMatrix& a) { a.values.clear(); }, nullptr},
        {"m raised", nullptr, [](BtSingularValueDecomp& d) { d.m = 5; }},
        {"n lowered", nullptr, [](BtSingularValueDecomp& d) { d.n = 1; }},
        {"singular values emptied", nullptr, [](BtSingularValueDecomp& d) { d.s.clear(); }},
        {"U's values emptied", nullptr, [](BtSingularValueDecomp& d) { d.U.values.clear(); }},
        {"V's values cut", nullptr, [](BtSingularValueDecomp& d) { d.V.values.setCount(1); }},
        {"ucols raised", nullptr, [](BtSingularValueDecomp& d) { d.ucols = 7; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BtFloatMatrix a = twoByTwo();
        if (k.editMatrix) k.editMatrix(a);
        BtSingularValueDecomp d;
        const bool fits = a.rows * a.cols == a.values.count;
        EXPECT_EQ(d.compute(a, false, true, true), fits);
        if (k.editDecomp) k.editDecomp(d);
        (void)d.rank();
        BtFloatMatrix inverse(d, false);
        EXPECT_EQ(inverse.values.count, inverse.rows * inverse.cols);
        for (int i = 0; i < inverse.values.count; i++) EXPECT_FALSE(std::isnan(inverse.values.data[i]));
    }
    BtGlobalMessages.clear();
}

// A curve whose count or control points are edited: a copy or assignment takes the fields
// as they are without reading past the knot block, and what does not agree is invalid.
TEST(PublicFieldEdits, CurveCountsAndSampling) {
    struct Case {
        const char* name;
        void (*edit)(BtNurbsCurve& c);
        bool valid;
    };
    const Case cases[] = {
        {"nothing", [](BtNurbsCurve&) {}, true},
        {"count lowered", [](BtNurbsCurve& c) { c.count = 3; }, false},
        {"count raised", [](BtNurbsCurve& c) { c.count = 40; }, false},
        {"control point appended", [](BtNurbsCurve& c) { c.controlPoints.append(Point4{9, 9, 9, 1}); }, false},
        {"knots freed", [](BtNurbsCurve& c) { c.freeKnots(); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BtNurbsCurve c = cubicCurve();
        k.edit(c);
        EXPECT_EQ(c.isValid(), k.valid);
        BtNurbsCurve copy(c);
        EXPECT_EQ(copy.count, c.count);
        EXPECT_EQ(copy.isValid(), k.valid);
        BtNurbsCurve assigned = cubicCurve();
        assigned = c;
        EXPECT_EQ(assigned.isValid(), k.valid);
        BtSampledCurve sampled(c, 4);
        EXPECT_EQ(!sampled.grid.isNull, k.valid);
        BtNurbsSurface s;
        EXPECT_EQ(s.fromCurve(c), k.valid);
    }
    BtGlobalMessages.clear();
}

// The same for a surface's counts: raised over its knot blocks, the surface is invalid,
// and its copies hold what it holds without reading past the blocks.
TEST(PublicFieldEdits, SurfaceCountsOverTheirKnots) {
    struct Case {
        const char* name;
        void (*edit)(BtNurbsSurface& s);
        bool valid;
    };
    const Case cases[] = {
        {"nothing", [](BtNurbsSurface&) {}, true},
        {"u count raised", [](BtNurbsSurface& s) { s.uCount = 30; }, false},
        {"v count raised with the net", [](BtNurbsSurface& s) {
             s.vCount = 30;
             s.net.setCount(30);
             for (int r = 0; r < 30; r++) s.net.data[r].setCount(int(s.uCount));
         }, false},
        {"u count lowered", [](BtNurbsSurface& s) { s.uCount = 1; }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BtNurbsSurface s;
        ASSERT_TRUE(s.fromCurve(cubicCurve()));
        k.edit(s);
        EXPECT_EQ(s.isValid(), k.valid);
        BtNurbsSurface copy(s);
        EXPECT_EQ(copy.isValid(), k.valid);
        EXPECT_EQ(copy.uCount, s.uCount);
        double p[3];
        EXPECT_EQ(copy.evaluate(p, nullptr, nullptr, 0.5, 0), k.valid);
        BtSurfaceGrid g;
        EXPECT_EQ(g.sample(copy), k.valid);
    }
    BtGlobalMessages.clear();
}

// A grid whose side is edited by hand: the triangles are made from a fresh sampling, never
// from the grid's samples under the edited side.
TEST(PublicFieldEdits, GridSideAgainstItsSamples) {
    BtNurbsCurve c = cubicCurve();
    BtSampledCurve sampled(c, 4);
    ASSERT_FALSE(sampled.grid.isNull);
    BtSurfaceGrid& g = sampled.grid.value;
    EXPECT_EQ(g.samples.count, 25);
    g.n = 9;  // no longer (n + 1)² samples
    BtNurbsSurface s;
    ASSERT_TRUE(s.fromCurve(c));
    EXPECT_TRUE(g.sample(s));
    EXPECT_EQ(g.samples.count, 100);
}

// A walk over a list whose fields change under it: a list pointer turned elsewhere, and
// elements appended or removed while the walk stands on one, end inside the list.
TEST(PublicFieldEdits, WalksOverAnEditedList) {
    struct Case {
        const char* name;
        void (*edit)(BtList<int>& walked, BtList<int>& other, BtListIterator<int>& it);
        int seen;
    };
    const Case cases[] = {
        {"list pointer turned to another list",
         [](BtList<int>&, BtList<int>& other, BtListIterator<int>& it) { it.list = &other; }, 3},
        {"element appended (the walk reaches it)",
         [](BtList<int>& walked, BtList<int>&, BtListIterator<int>&) { walked.append(9); }, 4},
        {"current element removed",
         [](BtList<int>& walked, BtList<int>&, BtListIterator<int>&) { delete static_cast<int*>(walked.removeAt(0)); }, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BtList<int> walked;
        BtList<int> other;
        for (int i = 0; i < 3; i++) walked.append(i);
        other.append(7);
        int seen = 0;
        {
            BtListIterator<int> it(walked);
            k.edit(walked, other, it);
            for (; !it.atEnd(); ++it) {
                if (it.current.node && !it.current.node->deleted) ++seen;
                ASSERT_LT(seen, 10);
            }
        }
        EXPECT_EQ(seen, k.seen);
    }
}

// A node's cursor count is the cursors' own protocol (enterNode and leaveNode are public): a
// count raised by hand, as a caller holding the node through enterNode would, keeps a
// removed node linked and marked deleted, walks pass over it, the live count stays right, and
// the matching leaveNode frees it. A count lowered below the cursors standing on the node is
// not a state any caller of the protocol makes: it is left to the protocol.
TEST(PublicFieldEdits, ListNodeCursorCountHeldByHand) {
    int a = 1, b = 2, c = 3;
    BtDoubleLinkedList list;
    list.append(&a);
    list.append(&b);
    list.append(&c);
    BtDLListNode* middle = list.nodeAt(1);
    middle->cursorCount = 1;  // held by hand
    EXPECT_EQ(list.remove(middle), &b);
    EXPECT_EQ(list.count, 2);
    EXPECT_TRUE(middle->deleted);
    std::vector<int> walked;
    for (BtDLListReadCursor r(&list); r.node; r.next()) walked.push_back(*static_cast<int*>(r.data()));
    EXPECT_EQ(walked, (std::vector<int>{1, 3}));
    EXPECT_EQ(list[1], &c);
    {
        BtDLListCursor holder(&list);
        holder.leaveNode(middle);  // gives the hand-held unit back: the node is freed
    }
    EXPECT_EQ(list.firstNode()->next, list.lastNode());
    EXPECT_EQ(list.count, 2);
}

// Entries whose cell was edited sort by the cell they hold (the cell is the sort key and
// nothing else reads it): the order is the cells', then the indices'.
TEST(PublicFieldEdits, NearestEntriesSortByTheCellTheyHold) {
    std::vector<BtSortedBoxNearestFunc::Entry> e;
    for (int i = 0; i < 4; ++i) e.push_back(BtSortedBoxNearestFunc::entryOf(BtPoint(float(i), 0, 0), i, 0.5f));
    e[3].box = BtSortedBoxNearestFunc::Box{-9, 0, 0};
    e[0].box = e[2].box;
    BtSortedBoxNearestFunc::sortEntries(e);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].index, 3);
    for (std::size_t i = 1; i < e.size(); ++i) {
        const auto& p = e[i - 1].box;
        const auto& q = e[i].box;
        EXPECT_TRUE(std::tie(p.x, p.y, p.z, e[i - 1].index) < std::tie(q.x, q.y, q.z, e[i].index));
    }
}

}  // namespace public_field_edits_test
