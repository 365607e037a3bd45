#include "toolkit/list.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/str.h"

namespace {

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
        EXPECT_EQ(Counted::live, 3);
        EXPECT_EQ(l.count, 3);
        int n = 0;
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
    EXPECT_TRUE(a != b);
    b = a;
    EXPECT_EQ(values(b), (std::vector<BtStr>{"x", "y"}));
    b = b;
    EXPECT_EQ(b.count, 2);
    b.appendAll(b);
    EXPECT_EQ(values(b), (std::vector<BtStr>{"x", "y", "x", "y"}));
    b.clear();
    EXPECT_EQ(b.count, 0);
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
    EXPECT_EQ(l.indexOf(""), -1);
    l.removeLast();
    l.removeLast();
    EXPECT_EQ(l.indexOf(BtStr()), -1);
}

TEST(List, DeleteAllDeletesObjects) {
    BtList<Counted*> l;
    l.append(new Counted(1));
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
        if (*it == 1) l.removeLast();  // drops 3 before the walk reaches it
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}
