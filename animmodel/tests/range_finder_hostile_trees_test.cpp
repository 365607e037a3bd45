// The tree searches of the frame range finders over trees a caller may build by hand: an
// empty entry in the public list of children, and children whose frame offsets reach the
// ends of the int range.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "animmodel/range_finder.h"
#include "animmodel/tests/take_test_util.h"

namespace range_finder_hostile {

using namespace taketest;

using Ranges = std::map<BagAnim*, std::pair<int, int>>;

// A root with frames 1 and 10 and a child with frames 1 and 2 (ids as frame numbers).
struct Tree {
    Take root{nullptr, nullptr, MakeMotion({1, 10}, 1, [](int id, int) { return float(id); })};
    Take child{nullptr, nullptr, MakeMotion({1, 2}, 1, [](int id, int) { return float(id); })};
    Tree() { root->appendChild(child.anim.get()); }
    ~Tree() { root->removeChild(child.anim.get()); }
};

struct Search {
    const char* name;
    std::function<int(BagRangeFinder&, BagAnim*)> run;
};

// Every search answers with an empty entry among the children as it does without it.
TEST(RangeFinderHostileTrees, EmptyChildEntryIsSteppedOver) {
    const Search searches[] = {
        {"nextFrameInTree", [](BagRangeFinder& f, BagAnim* a) { return f.nextFrameInTree(a, 1); }},
        {"previousFrameInTree", [](BagRangeFinder& f, BagAnim* a) { return f.previousFrameInTree(a, 10); }},
        {"hasFrameInTree", [](BagRangeFinder& f, BagAnim* a) { return int(f.hasFrameInTree(a, 5)); }},
        {"stepFramesInTree", [](BagRangeFinder& f, BagAnim* a) { return f.stepFramesInTree(a, 1, 2); }},
        {"firstFrameInTree", [](BagRangeFinder& f, BagAnim* a) { return f.firstFrameInTree(a); }},
        {"lastFrameInTree", [](BagRangeFinder& f, BagAnim* a) { return f.lastFrameInTree(a); }},
        {"countFramesInTree", [](BagRangeFinder& f, BagAnim* a) { return f.countFramesInTree(a, 1, 10); }},
        {"nearestFrameInTree", [](BagRangeFinder& f, BagAnim* a) { return f.nearestFrameInTree(a, 8, 0); }},
        {"frameRangesInTree",
         [](BagRangeFinder& f, BagAnim* a) {
             Ranges r;
             f.frameRangesInTree(r, a);
             return r[a].first * 100 + r[a].second;
         }},
        {"treeLowestFrame", [](BagRangeFinder&, BagAnim* a) { return a->treeLowestFrame(); }},
    };
    for (const Search& s : searches) {
        SCOPED_TRACE(s.name);
        Tree t;
        t.child->setFrameOffset(4);
        BagDefaultRangeFinder finder;
        const int expected = s.run(finder, t.root.anim.get());
        t.root->children.insert(t.root->children.begin(), nullptr);
        t.root->children.push_back(nullptr);
        EXPECT_EQ(s.run(finder, t.root.anim.get()), expected);
        t.root->children.erase(t.root->children.begin());
        t.root->children.pop_back();
    }
}

// Offsets near the ends of the int range: a frame carried to a child and back must not wrap
// round onto a frame of the tree. The child's frames lie far below or far above every frame
// an int holds in the root's numbering.
TEST(RangeFinderHostileTrees, FarOffsetsDoNotWrapRound) {
    struct Row {
        const char* name;
        int offset;
        std::function<int(BagRangeFinder&, BagAnim*)> run;
        int expected;
    };
    const Row rows[] = {
        // Nothing lies before the smallest int, whatever the child's offset.
        {"previous of INT_MIN", 5, [](BagRangeFinder& f, BagAnim* a) { return f.previousFrameInTree(a, INT_MIN); },
         -1},
        {"nearest to INT_MIN + 1", 5,
         [](BagRangeFinder& f, BagAnim* a) { return f.nearestFrameInTree(a, INT_MIN + 1, 0); }, 1},
        // The child's frames at INT_MAX - 1 + 1 and + 2 are beyond an int: only its first
        // frame, at INT_MAX, counts.
        {"next after 10, far child", INT_MAX - 1,
         [](BagRangeFinder& f, BagAnim* a) { return f.nextFrameInTree(a, 10); }, INT_MAX},
        {"next after INT_MAX", INT_MAX - 1,
         [](BagRangeFinder& f, BagAnim* a) { return f.nextFrameInTree(a, INT_MAX); }, -1},
        {"previous of 5, child far below", INT_MIN + 2,
         [](BagRangeFinder& f, BagAnim* a) { return f.previousFrameInTree(a, 5); }, 1},
        {"next after 0, child far below", INT_MIN,
         [](BagRangeFinder& f, BagAnim* a) { return f.nextFrameInTree(a, 0); }, 1},
        // The last frame of the tree is held at the end of the int range.
        {"last frame, far child", INT_MAX - 1, [](BagRangeFinder& f, BagAnim* a) { return f.lastFrameInTree(a); },
         INT_MAX},
        {"range first, far child", INT_MAX - 1,
         [](BagRangeFinder& f, BagAnim* a) {
             Ranges r;
             f.frameRangesInTree(r, a);
             return r[a].first;
         },
         1},
        {"range last, far child", INT_MAX - 1,
         [](BagRangeFinder& f, BagAnim* a) {
             Ranges r;
             f.frameRangesInTree(r, a);
             return r[a].second;
         },
         INT_MAX},
        {"range first, child far below", INT_MIN,
         [](BagRangeFinder& f, BagAnim* a) {
             Ranges r;
             f.frameRangesInTree(r, a);
             return r[a].first;
         },
         INT_MIN + 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Tree t;
        t.child->frameOffset = row.offset;
        BagDefaultRangeFinder finder;
        EXPECT_EQ(row.run(finder, t.root.anim.get()), row.expected);
    }
}

}  // namespace range_finder_hostile
