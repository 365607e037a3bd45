// A typed list whose public live-element count was edited by hand: clearing, destroying
// and deleting the pointed-to objects still visit exactly the live elements and end.
#include "toolkit/list.h"

#include <gtest/gtest.h>

namespace list_count_edits {

struct Tracked {
    static int alive;
    int v;
    explicit Tracked(int x) : v(x) { ++alive; }
    Tracked(const Tracked& o) : v(o.v) { ++alive; }
    ~Tracked() { --alive; }
};
int Tracked::alive = 0;

struct CountEdit {
    const char* name;
    int elements;
    int countDelta;  // added to count by hand
};

const CountEdit kEdits[] = {
    {"count raised", 2, +3},
    {"count lowered", 3, -2},
    {"count lowered to zero", 3, -3},
    {"count below zero", 1, -4},
    {"count raised on an empty list", 0, +2},
};

TEST(ListCountEdits, ClearAndDestroyVisitTheLiveElements) {
    for (const CountEdit& e : kEdits) {
        SCOPED_TRACE(e.name);
        Tracked::alive = 0;
        {
            BtList<Tracked> list;
            for (int i = 0; i < e.elements; ++i) list.append(Tracked(i));
            list.count += e.countDelta;
            list.clear();
            EXPECT_EQ(Tracked::alive, 0);
            EXPECT_EQ(list.count, 0);
            EXPECT_EQ(list.lastNode(), nullptr);
            // The list stays usable.
            list.append(Tracked(7));
            EXPECT_EQ(list.count, 1);
            list.count += e.countDelta;
        }  // the destructor ends and frees the cell
        EXPECT_EQ(Tracked::alive, 0);
    }
}

TEST(ListCountEdits, DeleteAllVisitsTheLiveElements) {
    for (const CountEdit& e : kEdits) {
        SCOPED_TRACE(e.name);
        Tracked::alive = 0;
        BtList<Tracked*> list;
        for (int i = 0; i < e.elements; ++i) list.append(new Tracked(i));
        list.count += e.countDelta;
        list.deleteAll();
        EXPECT_EQ(Tracked::alive, 0);
        EXPECT_EQ(list.count, 0);
        EXPECT_EQ(list.lastNode(), nullptr);
    }
}

// A cursor standing on an element while the list is cleared: its node stays until the
// cursor leaves it, and clearing still ends.
TEST(ListCountEdits, ClearWithACursorOnAnElement) {
    Tracked::alive = 0;
    BtList<Tracked> list;
    for (int i = 0; i < 3; ++i) list.append(Tracked(i));
    {
        BtDLListReadCursor cursor(&list);
        cursor.next();
        list.count += 2;
        list.clear();
        EXPECT_EQ(Tracked::alive, 0);
        EXPECT_EQ(list.count, 0);
        cursor.next();
        EXPECT_TRUE(cursor.atEnd);
    }
}

}  // namespace list_count_edits
