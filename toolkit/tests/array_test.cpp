#include "toolkit/array.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "toolkit/str.h"

namespace {

std::vector<int> ints(const BtArray<int>& a) {
    return std::vector<int>(a.data, a.data + a.count);
}
std::vector<float> floats(const BtArray<float>& a) {
    return std::vector<float>(a.data, a.data + a.count);
}

BtIntArray makeInts(std::initializer_list<int> v) {
    BtIntArray a;
    for (int x : v) a.append(x);
    return a;
}

// Records constructions and destructions, and checks that it has not been moved byte for byte.
struct Tracked {
    static std::vector<int>* destroyed;
    static int live;
    static constexpr int kMovedFrom = -99;
    const Tracked* self;
    int value;
    Tracked() : self(this), value(-1) { ++live; }
    explicit Tracked(int v) : self(this), value(v) { ++live; }
    Tracked(const Tracked& o) : self(this), value(o.value) { ++live; }
    Tracked(Tracked&& o) noexcept : self(this), value(o.value) {
        o.value = kMovedFrom;
        ++live;
    }
    Tracked& operator=(const Tracked& o) {
        value = o.value;
        return *this;
    }
    ~Tracked() {
        if (destroyed && value != kMovedFrom) destroyed->push_back(value);
        --live;
    }
    bool intact() const { return self == this; }
};
std::vector<int>* Tracked::destroyed = nullptr;
int Tracked::live = 0;

}  // namespace

TEST(IntArray, RangeConstructor) {
    struct Case {
        int count, start, step;
        std::vector<int> want;
    } cases[] = {
        {4, 10, -3, {10, 7, 4, 1}}, {3, 3, -1, {3, 2, 1}}, {1, 5, 100, {5}}, {0, 1, 1, {}}, {-2, 1, 1, {}},
    };
    for (const Case& c : cases) {
        BtIntArray a(c.count, c.start, c.step);
        EXPECT_EQ(ints(a), c.want) << c.count << " " << c.start << " " << c.step;
        if (c.want.empty()) {
            EXPECT_EQ(a.data, nullptr);
        }
    }
}

TEST(FloatArray, RangeConstructorAccumulatesSteps) {
    // Element i is the start plus the sum of i steps, that sum accumulated on its own.
    BtFloatArray a(4, 1.0f, 0.1f);
    float steps = 0.0f;
    for (int i = 0; i < 4; ++i, steps += 0.1f) EXPECT_EQ(a.data[i], 1.0f + steps);
}

TEST(IntArray, ScalarArithmetic) {
    BtIntArray a = makeInts({7, -7});
    EXPECT_EQ(ints(a / 2), (std::vector<int>{3, -3}));
    EXPECT_EQ(ints(a + 1), (std::vector<int>{8, -6}));
    EXPECT_EQ(ints(a - 1), (std::vector<int>{6, -8}));
    EXPECT_EQ(ints(a * -2), (std::vector<int>{-14, 14}));
    EXPECT_EQ(ints(a), (std::vector<int>{7, -7}));  // the operators copy
    a *= 3;
    EXPECT_EQ(ints(a), (std::vector<int>{21, -21}));
}

// Overflow wraps as the ramp constructor's does, in every operator and both forms; nothing
// traps (INT_MIN / -1 would end the process).
TEST(IntArray, OverflowWraps) {
    const int lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    struct Case {
        const char* name;
        int a, b;
        char op;
        int want;
    };
    const Case cases[] = {
        {"min / -1", lo, -1, '/', lo},     {"-7 / -1", -7, -1, '/', 7},
        {"min / 1", lo, 1, '/', lo},       {"7 / -2 truncates", 7, -2, '/', -3},
        {"max + 1", hi, 1, '+', lo},       {"min - 1", lo, 1, '-', hi},
        {"max * 2", hi, 2, '*', -2},       {"min * -1", lo, -1, '*', lo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtIntArray a = makeInts({c.a});
        BtIntArray b = makeInts({c.b});
        BtIntArray byScalar, byArray, inPlace = a;
        switch (c.op) {
            case '+': byScalar = a + c.b; byArray = a + b; inPlace += c.b; break;
            case '-': byScalar = a - c.b; byArray = a - b; inPlace -= c.b; break;
            case '*': byScalar = a * c.b; byArray = a * b; inPlace *= c.b; break;
            default: byScalar = a / c.b; byArray = a / b; inPlace /= b; break;
        }
        EXPECT_EQ(ints(byScalar), std::vector<int>{c.want});
        EXPECT_EQ(ints(byArray), std::vector<int>{c.want});
        EXPECT_EQ(ints(inPlace), std::vector<int>{c.want});
    }
}

TEST(IntArray, ElementWiseStopsAtShorterArray) {
    BtIntArray a = makeInts({1, 2, 3});
    BtIntArray b = makeInts({10, 20});
    a += b;
    EXPECT_EQ(ints(a), (std::vector<int>{11, 22, 3}));
    EXPECT_EQ(ints(a * b), (std::vector<int>{110, 440, 3}));
    EXPECT_EQ(ints(b - a), (std::vector<int>{-1, -2}));
    EXPECT_EQ(ints(makeInts({9, 8}) / makeInts({2, 3})), (std::vector<int>{4, 2}));
}

TEST(FloatArray, ElementWiseStopsAtShorterArray) {
    BtFloatArray a(3, 1.0f, 1.0f);  // 1 2 3
    BtFloatArray b(1, 0.5f, 0.0f);
    EXPECT_EQ(floats(a * b), (std::vector<float>{0.5f, 2.0f, 3.0f}));
    EXPECT_EQ(floats(b + a), (std::vector<float>{1.5f}));
}

TEST(IntArray, EqualityLooksAtThisArraysElements) {
    // Each of this array's elements against the other's at the same index: a longer other
    // array still matches and an empty array matches any; a shorter other array is refused
    // rather than read past its end.
    struct Case {
        std::vector<int> a, b;
        bool equal;
    } cases[] = {
        {{1, 2}, {1, 2, 3}, true},
        {{1, 2, 3}, {1, 2}, false},
        {{1, 2, 3}, {1, 2, 4}, false},
        {{2, 2}, {1, 2, 3}, false},
        {{}, {1}, true},
        {{}, {}, true},
        {{1, 2}, {1, 2}, true},
        {{1}, {}, false},
    };
    for (const Case& c : cases) {
        BtIntArray a, b;
        for (int x : c.a) a.append(x);
        for (int x : c.b) b.append(x);
        EXPECT_EQ(a == b, c.equal) << ::testing::PrintToString(c.a) << " == " << ::testing::PrintToString(c.b);
        EXPECT_EQ(a != b, !c.equal);
    }
}

TEST(FloatArray, EqualityLooksAtThisArraysElements) {
    BtFloatArray ab(2, 1.0f, 1.0f);    // 1 2
    BtFloatArray abc(3, 1.0f, 1.0f);   // 1 2 3
    BtFloatArray abd(3, 1.0f, 1.5f);   // 1 2.5 4
    EXPECT_TRUE(ab == abc);
    EXPECT_FALSE(abc == ab);  // the shorter other array is refused
    EXPECT_FALSE(ab == abd);
    EXPECT_TRUE(BtFloatArray() == abc);
    // Not only the arrays' own type: any float array of the base kind compares.
    BtArray<float> plain(3, 1.0f);
    EXPECT_TRUE(BtFloatArray(1, 1.0f, 0.0f) == plain);
}

TEST(FloatArray, ExactComparisons) {
    BtFloatArray a(2, 1.0f, 0.0f);
    EXPECT_TRUE(a.allEqual(1.0f));
    EXPECT_TRUE(BtFloatArray().allEqual(3.0f));
    BtFloatArray nan(1, std::nanf(""), 0.0f);
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(nan.allEqual(nan.data[0]));
}

TEST(Array, SetCountSameOrZero) {
    BtArray<int> a(3, 5);
    int* before = a.data;
    a.setCount(3);
    EXPECT_EQ(a.data, before);
    EXPECT_EQ(a.count, 3);
    a.setCount(0);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.count, 0);
    a.reallocate(0);
    EXPECT_EQ(a.data, nullptr);
}

TEST(Array, SetCountWithFill) {
    BtArray<int> a(2, 1);
    a.setCount(5, 7);
    EXPECT_EQ(ints(a), (std::vector<int>{1, 1, 7, 7, 7}));
    a.setCount(3, 9);
    EXPECT_EQ(ints(a), (std::vector<int>{1, 1, 7}));
    // A fill value taken from the array itself survives the block moving.
    BtArray<std::string> s(1, std::string(40, 'x'));
    s.setCount(6, s.data[0]);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s.data[i], std::string(40, 'x'));
}

// A node of a tree held by value: its children live in a block of their own.
struct TreeNode {
    BtStr name;
    BtDArray<TreeNode> children;
};

// A fill value that lives in memory an element owns (not in the array's own block) is read
// before growth moves that element, for every overload that takes one.
TEST(Array, SetCountWithFillFromAnElementsChildren) {
    auto makeTree = [] {
        BtDArray<TreeNode> tree(1);
        tree.data[0].name = "root";
        tree.data[0].children.setCount(1);
        tree.data[0].children.data[0].name = "k";
        return tree;
    };
    {
        BtDArray<TreeNode> tree = makeTree();
        tree.setCount(5, tree.data[0].children.data[0]);
        ASSERT_EQ(tree.count, 5);
        EXPECT_STREQ(tree.data[0].name.c_str(), "root");
        for (int i = 1; i < 5; ++i) EXPECT_STREQ(tree.data[i].name.c_str(), "k") << i;
    }
    {
        BtDArray<TreeNode> tree = makeTree();
        static_cast<BtArray<TreeNode>&>(tree).setCount(3, tree.data[0].children.data[0]);
        ASSERT_EQ(tree.count, 3);
        for (int i = 1; i < 3; ++i) EXPECT_STREQ(tree.data[i].name.c_str(), "k") << i;
    }
    {
        BtDArray<TreeNode> tree = makeTree();
        tree.append(tree.data[0].children.data[0]);
        ASSERT_EQ(tree.count, 2);
        EXPECT_STREQ(tree.data[1].name.c_str(), "k");
    }
}

TEST(Array, StringArrayOfCountHoldsNullStrings) {
    BtArray<BtStr> a(3);
    ASSERT_EQ(a.count, 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(a.data[i].isNull());
}

TEST(DArray, GrowGivesNullStringsShrinkReleases) {
    BtDArray<BtStr> a;
    a.setCount(2);
    a.data[0] = "zero";
    a.data[1] = "one";
    a.setCount(4);
    EXPECT_EQ(a.data[0], BtStr("zero"));
    EXPECT_EQ(a.data[1], BtStr("one"));
    EXPECT_TRUE(a.data[2].isNull());
    EXPECT_TRUE(a.data[3].isNull());

    std::vector<int> gone;
    Tracked::destroyed = &gone;
    {
        BtDArray<Tracked> t;
        t.setCount(4);
        for (int i = 0; i < 4; ++i) t.data[i].value = i;
        gone.clear();
        t.setCount(1);
        EXPECT_EQ(gone, (std::vector<int>{1, 2, 3}));  // index order
        gone.clear();
    }
    EXPECT_EQ(gone, (std::vector<int>{0}));
    Tracked::destroyed = nullptr;
    EXPECT_EQ(Tracked::live, 0);
}

TEST(Array, Assignment) {
    BtArray<int> src3(3, 4), src5(5, 6);
    BtArray<int> a(5, 1);
    a = src3;
    EXPECT_EQ(ints(a), (std::vector<int>{4, 4, 4}));
    BtArray<int> b(2, 1);
    b = src5;
    EXPECT_EQ(ints(b), (std::vector<int>(5, 6)));
    b = b;
    EXPECT_EQ(ints(b), (std::vector<int>(5, 6)));

    BtDArray<BtStr> s, t;
    s.setCount(3);
    s.data[0] = "a";
    s.data[2] = "c";
    t.setCount(1);
    t.data[0] = "old";
    t = s;
    ASSERT_EQ(t.count, 3);
    EXPECT_EQ(t.data[0], BtStr("a"));
    EXPECT_TRUE(t.data[1].isNull());
    EXPECT_EQ(t.data[2], BtStr("c"));
    BtDArray<BtStr> copy(t);
    EXPECT_EQ(copy.data[2], BtStr("c"));
}

// Growth by one element at a time reallocates a logarithmic number of times.
TEST(Array, GrowthIsAmortised) {
    BtArray<int> a;
    int moves = 0;
    int capacityBefore = 0;
    for (int i = 0; i < 100000; ++i) {
        a.setCount(a.count + 1);
        a.data[a.count - 1] = i;
        if (a.capacity != capacityBefore) ++moves;
        capacityBefore = a.capacity;
    }
    EXPECT_EQ(a.count, 100000);
    EXPECT_GE(a.capacity, a.count);
    EXPECT_LT(moves, 64);
    for (int i = 0; i < a.count; ++i) ASSERT_EQ(a.data[i], i);
}

// Elements that point into themselves survive reallocation: they are moved by their constructors.
TEST(Array, ClassElementsMovedByConstructors) {
    {
        BtArray<Tracked> a;
        for (int i = 0; i < 200; ++i) a.append(Tracked(i));
        for (int i = 0; i < a.count; ++i) {
            EXPECT_TRUE(a.data[i].intact()) << i;
            EXPECT_EQ(a.data[i].value, i);
        }
        a.setCount(3);
        for (int i = 0; i < a.count; ++i) EXPECT_TRUE(a.data[i].intact());
    }
    EXPECT_EQ(Tracked::live, 0);

    BtArray<std::string> s;
    for (int i = 0; i < 100; ++i) s.append(std::to_string(i));  // short strings live inside the object
    for (int i = 0; i < 100; ++i) EXPECT_EQ(s.data[i], std::to_string(i));
    BtDArray<std::string> d;
    d.setCount(1);
    d.data[0] = "x";
    for (int n = 2; n < 50; ++n) d.setCount(n);
    EXPECT_EQ(d.data[0], "x");
}

TEST(Array, QuickSortStrings) {
    struct Case {
        int direction;
        std::vector<const char*> want;
        std::vector<int> order;
    } cases[] = {
        {0, {"a", "b", "c"}, {1, 0, 2}},
        {1, {"c", "b", "a"}, {2, 0, 1}},
    };
    for (const Case& c : cases) {
        BtArray<BtStr> s(3);
        s.data[0] = "b";
        s.data[1] = "a";
        s.data[2] = "c";
        BtIntArray order(3, 0, 1);
        s.quickSort(order, c.direction, 0, 2);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(s.data[i], BtStr(c.want[i]));
        EXPECT_EQ(ints(order), c.order);
    }
}

TEST(Array, QuickSortGivesPermutation) {
    std::mt19937 rng(7);
    const int n = 500;
    BtArray<BtStr> s(n);
    std::vector<std::string> orig;
    for (int i = 0; i < n; ++i) {
        orig.push_back(std::to_string(rng() % 100));
        s.data[i] = orig.back().c_str();
    }
    BtIntArray order(n, 0, 1);
    s.quickSort(order, 0, 0, n - 1);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(std::string(s.data[i].c_str()), orig[order.data[i]]);
        if (i > 0) {
            EXPECT_LE(std::string(s.data[i - 1].c_str()), std::string(s.data[i].c_str()));
        }
    }
    BtIntArray none(0, 0, 0);
    s.quickSort(none, 0, 0, -1);  // hi < 0: nothing
}

TEST(Array, QuickSortWithItselfAsTheOrder) {
    // As with a separate copy as the order array: both end sorted.
    BtIntArray a(0, 0, 0);
    for (int v : {3, 1, 4, 1, 5, 9, 2, 6}) a.append(v);
    BtIntArray copy(a);
    BtIntArray b(a);
    a.quickSort(a, 0, 0, a.count - 1);
    b.quickSort(copy, 0, 0, b.count - 1);
    EXPECT_EQ(std::vector<int>(a.data, a.data + a.count), (std::vector<int>{1, 1, 2, 3, 4, 5, 6, 9}));
    EXPECT_EQ(std::vector<int>(a.data, a.data + a.count), std::vector<int>(b.data, b.data + b.count));
}

static int compareInts(const int* a, const int* b) {
    return *a < *b ? -1 : *a > *b;
}

TEST(Array, SortWithCompareFunction) {
    std::mt19937 rng(3);
    for (int direction : {0, 1}) {
        BtArray<int> a(300);
        for (int i = 0; i < a.count; ++i) a.data[i] = static_cast<int>(rng() % 50);
        std::vector<int> want = ints(a);
        std::sort(want.begin(), want.end());
        if (direction == 1) std::reverse(want.begin(), want.end());
        a.sort(compareInts, direction, 0, a.count - 1);
        EXPECT_EQ(ints(a), want);
    }
    BtArray<int> part = makeInts({5, 4, 3, 2, 1});
    part.sort([](const int& x, const int& y) { return x - y; }, 0, 1, 3);
    EXPECT_EQ(ints(part), (std::vector<int>{5, 2, 3, 4, 1}));
    BtArray<int> empty;
    empty.sort(compareInts, 0, 0, -1);
    part.sort(compareInts, 0, 5, 9);  // lo beyond the count: nothing
    EXPECT_EQ(ints(part), (std::vector<int>{5, 2, 3, 4, 1}));
    // Bounds outside the array are pulled in, never read past.
    part.sort(compareInts, 0, -3, 10);
    EXPECT_EQ(ints(part), (std::vector<int>{1, 2, 3, 4, 5}));
    BtArray<BtStr> names(2);
    names.data[0] = "b";
    names.data[1] = "a";
    BtIntArray order(2, 0, 1);
    names.quickSort(order, 0, 0, 5);
    EXPECT_EQ(names.data[0], BtStr("a"));
    EXPECT_EQ(ints(order), (std::vector<int>{1, 0}));
}

// Runs f on a thread with a small stack, so that a recursion as deep as the array is long
// overflows it.
template <class F>
static void onSmallStack(F f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<F*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &f), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Values 0..n-1 placed so that the middle pivot of every partition is the largest
// element left: each lower part is all but one element long.
static std::vector<int> largestPivotEveryTime(int n) {
    std::vector<int> slot(n), value(n);
    for (int i = 0; i < n; ++i) slot[i] = i;
    for (int hi = n - 1; hi > 0; --hi) {
        std::swap(slot[hi / 2], slot[0]);
        value[slot[0]] = hi;
        std::swap(slot[0], slot[hi]);
    }
    value[slot[0]] = 0;
    return value;
}

TEST(Array, SortDepthStaysSmallWhenEveryPivotIsTheLargest) {
    // Recursing into the lower part would go as deep as the array is long, which
    // overflows the small stack; the result is the plain ascending order either way.
    const int n = 8000;
    std::vector<int> values = largestPivotEveryTime(n);
    BtArray<int> a(n);
    BtArray<BtStr> s(n);
    for (int i = 0; i < n; ++i) {
        a.data[i] = values[i];
        s.data[i].format("%05d", values[i]);
    }
    BtIntArray order(n, 0, 1);
    bool done = false;
    onSmallStack([&] {
        a.sort(compareInts, 0, 0, n - 1);
        s.quickSort(order, 0, 0, n - 1);
        done = true;
    });
    ASSERT_TRUE(done);
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(a.data[i], i);
        ASSERT_EQ(values[order.data[i]], i);
    }
}

TEST(Array, Unique) {
    BtArray<int> a = makeInts({1, 1, 2, 3, 3, 3, 1});
    a.unique();
    EXPECT_EQ(ints(a), (std::vector<int>{1, 2, 3, 1}));
    BtDArray<BtStr> s;
    s.setCount(3);
    s.data[0] = "x";
    s.data[1] = "x";
    s.data[2] = "y";
    s.unique([](const BtStr& p, const BtStr& q) { return p == q ? 0 : 1; });
    ASSERT_EQ(s.count, 2);
    EXPECT_EQ(s.data[1], BtStr("y"));
}

namespace {
struct Huge {
    char bytes[1 << 30];
};
}  // namespace

TEST(ArrayDeathTest, AllocationFailureReportsAndAborts) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator reports the failure itself";
#else
    EXPECT_DEATH(
        {
            BtArray<Huge> a;
            a.setCount(1000);
        },
        "^\nUnable to allocate memory!\nAttempted to allocate 1000 elements, total size: 1073741824000\\.\n\n$");
#endif
}
