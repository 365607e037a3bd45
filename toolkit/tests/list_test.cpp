/*
 * Tests for the typed list BtList: cell ownership through Counted's live counter, copying,
 * comparing and clearing lists of BtStr, indexOf, deleteAll on a list of pointers, iterators, and
 * the ways of appending one list to another. The values helper walks a list with BtListIterator
 * into a vector so whole contents can be compared at once. Counted::live is never reset, so each
 * test that makes Counted objects expects it back at zero when it ends, and the next test counts
 * from there.
 */
#include "toolkit/list.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/str.h"

namespace {

// The copy constructor counts too, so copies made when a value goes into a list are tracked.
struct Counted {
    static int live;
    int v;
    explicit Counted(int x) : v(x) { ++live; }
    Counted(const Counted& o) : v(o.v) { ++live; }
    virtual ~Counted() { --live; }
    bool operator==(const Counted& o) const { return v == o.v; }
};
int Counted::live = 0;

template <class T>
std::vector<T> values(const BtList<T>& l) {
    std::vector<T> out;
    for (BtListIterator<T> it(l); !it.atEnd(); ++it) out.push_back(*it);
    return out;
}

}  // namespace

TEST(List, DestructorDeletesCells) {
    {
        BtList<Counted> l;
        for (int i = 0; i < 3; ++i) l.append(Counted(i));
        // The temporaries Counted(i) are already destroyed, so 3 means the list holds exactly one
        // copy of each.
        EXPECT_EQ(Counted::live, 3);
        EXPECT_EQ(l.count, 3);
        int n = 0;
        // n checks that the iterator visits the cells in append order, 0, 1, 2.
        for (BtListIterator<Counted> it(l); it; ++it) EXPECT_EQ(it->v, n++);
        EXPECT_EQ(n, 3);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(List, StringsCopyCompareClear) {
    BtList<BtStr> a;
    a.append("x");
    a.append("y");
    BtList<BtStr> b(a);
    EXPECT_TRUE(a == b);
    b.append("z");
    EXPECT_FALSE(a == b);
    b.removeLast();
    EXPECT_TRUE(a == b);
    b.removeLast();
    b.append("q");
    // Same count but different last element, so the lists compare unequal.
    EXPECT_TRUE(a != b);
    b = a;
    EXPECT_EQ(values(b), (std::vector<BtStr>{"x", "y"}));
    b = b;
    EXPECT_EQ(b.count, 2);
    // Only the two elements present at the start are appended, giving four, not an endless walk.
    b.appendAll(b);
    EXPECT_EQ(values(b), (std::vector<BtStr>{"x", "y", "x", "y"}));
    b.clear();
    EXPECT_EQ(b.count, 0);
    // Clearing leaves no head, and the append below shows the list is still usable.
    EXPECT_EQ(b.head, nullptr);
    b.append("again");
    EXPECT_EQ(values(b), (std::vector<BtStr>{"again"}));
}

TEST(List, IndexOfFindsTheFirstEqualElement) {
    BtList<BtStr> l;
    EXPECT_EQ(l.indexOf("a"), -1);
    l.append("a");
    l.append("B");
    l.append(BtStr());
    l.append("a");
    EXPECT_EQ(l.indexOf("a"), 0);
    EXPECT_EQ(l.indexOf("B"), 1);
    EXPECT_EQ(l.indexOf("b"), -1);  // exact comparison
    EXPECT_EQ(l.indexOf(BtStr()), 2);
    // A default BtStr and "" are not equal here: one is found at 2, the other not at all.
    EXPECT_EQ(l.indexOf(""), -1);
    l.removeLast();
    l.removeLast();
    // Both elements from index 2 on are gone, so the default BtStr is no longer found.
    EXPECT_EQ(l.indexOf(BtStr()), -1);
}

TEST(List, DeleteAllDeletesObjects) {
    BtList<Counted*> l;
    l.append(new Counted(1));
    // A null element sits between the two objects, and deleteAll still ends with both deleted.
    l.append(nullptr);
    l.append(new Counted(2));
    EXPECT_EQ(Counted::live, 2);
    l.deleteAll();
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(l.count, 0);
}

TEST(List, IteratorOverEmptyList) {
    BtList<int> l;
    BtListIterator<int> it(l);
    EXPECT_TRUE(it.atEnd());
}

TEST(List, RemovingUnderAnIteratorKeepsTheWalk) {
    BtList<int> l;
    for (int i = 0; i < 4; ++i) l.append(i);
    std::vector<int> seen;
    for (BtListIterator<int> it(l); !it.atEnd(); ++it) {
        seen.push_back(*it);
        // Removing the last element at 1 drops 3, so the walk visits 2 and then ends.
        if (*it == 1) l.removeLast();  // drops 3 before the walk reaches it
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

// Appending, by any form, gives the list copies of the other list's values: each list
// deletes only its own cells (a shared cell would be deleted twice, which asan shows).
template <class L, class R>
concept Appendable = requires(L& l, const R& r) { l += r; };
// An untyped list holds no cells of the typed list's kind: it cannot be appended.
static_assert(Appendable<BtList<int>, BtList<int>>);
static_assert(!Appendable<BtList<int>, BtDoubleLinkedList>);

TEST(List, AppendingCopiesTheCells) {
    // The lambdas below capture nothing, so they convert to this plain function pointer.
    struct Case {
        const char* name;
        void (*append)(BtList<BtStr>& to, const BtList<BtStr>& from);
    };
    const Case cases[] = {
        {"+=", [](BtList<BtStr>& to, const BtList<BtStr>& from) { to += from; }},
        {"appendAll", [](BtList<BtStr>& to, const BtList<BtStr>& from) { to.appendAll(from); }},
        {"chained +=", [](BtList<BtStr>& to, const BtList<BtStr>& from) { (to += from) += from; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BtStr> expected{"a", "b", "x", "y"};
        // The chained form appends b twice: a, b, then x, y twice.
        if (std::string(c.name) == "chained +=") expected = {"a", "b", "x", "y", "x", "y"};
        {
            BtList<BtStr> a;
            a.append("a");
            a.append("b");
            {
                BtList<BtStr> b;
                b.append("x");
                b.append("y");
                c.append(a, b);
                EXPECT_EQ(values(b), (std::vector<BtStr>{"x", "y"}));
                // a's last node does not share b's data, so a keeps its own copy after b is
                // destroyed.
                EXPECT_NE(a.lastNode()->data, b.lastNode()->data);
            }
            // b and its cells are gone; a's copies remain.
            EXPECT_EQ(values(a), expected);
        }
        // A list appended to itself doubles once and owns every cell once.
        BtList<BtStr> self;
        self.append("p");
        self.append("q");
        c.append(self, self);
        std::vector<BtStr> doubled{"p", "q", "p", "q"};
        // The first += doubles two to four, and the second appends all four again, giving eight.
        if (std::string(c.name) == "chained +=") doubled = {"p", "q", "p", "q", "p", "q", "p", "q"};
        EXPECT_EQ(values(self), doubled);
        // The first "p" and its copy at index 2 are distinct cells.
        EXPECT_NE(self.head->data, self.nodeAt(2)->data);
    }
    // The cells themselves: as many live objects as elements.
    {
        BtList<Counted> a;
        a.append(Counted(1));
        a += a;
        EXPECT_EQ(a.count, 2);
        // Two live objects for two elements: appending a to itself made one new copy.
        EXPECT_EQ(Counted::live, 2);
    }
    EXPECT_EQ(Counted::live, 0);
}
