// Frame editing of a motion. Each frame's first value holds the id it was made with, so a
// table reads as (id, former id) pairs.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "mapping/motion.h"
#include "toolkit/message_list.h"

namespace {

using Table = std::vector<std::pair<int, int>>;

BaMotion Motion(std::initializer_list<int> ids, int numValues = 2) {
    BaMotion m;
    for (int id : ids) {
        BaFrame f(id, numValues);
        f.data[0] = static_cast<float>(id);
        m.appendFrame(f);
    }
    return m;
}

BaMotion Range(int first, int last) {
    BaMotion m;
    for (int id = first; id <= last; ++id) {
        BaFrame f(id, 2);
        f.data[0] = static_cast<float>(id);
        m.appendFrame(f);
    }
    return m;
}

Table Frames(const BaMotion& m) {
    Table t;
    for (int i = 0; i < m.numFrames(); ++i)
        t.emplace_back(m.frame(i)->frameId, static_cast<int>(m.frame(i)->valueAt(0)));
    return t;
}

// (i, i) for each id.
Table Same(std::initializer_list<int> ids) {
    Table t;
    for (int id : ids) t.emplace_back(id, id);
    return t;
}

BtArray<int> Ids(std::initializer_list<int> ids) {
    BtArray<int> a;
    for (int id : ids) a.append(id);
    return a;
}

// Each case runs on its own motion. The cases show that listed ids count even without a frame:
// Range(5, 10) less {1, 2} deletes nothing, returns 2 and, with renumbering, shifts 5 down to 3.
TEST(MotionFrameEdit, DeleteFramesByList) {
    struct Case {
        const char* what;
        BaMotion motion;
        std::vector<int> list;
        bool renumber;
        // The expected return value of deleteFrames, which is 0 for an empty list and for an empty
        // motion.
        int result;
        Table after;
    } cases[] = {
        {"two gaps closed",
         Range(1, 10),
         {3, 5},
         true,
         2,
         {{1, 1}, {2, 2}, {3, 4}, {4, 6}, {5, 7}, {6, 8}, {7, 9}, {8, 10}}},
        {"an id without frame still counts", Motion({1, 2, 4, 5}), {3}, true, 1, {{1, 1}, {2, 2}, {3, 4}, {4, 5}}},
        {"ids before the first frame",
         Range(5, 10),
         {1, 2},
         true,
         2,
         {{3, 5}, {4, 6}, {5, 7}, {6, 8}, {7, 9}, {8, 10}}},
        {"no renumbering", Range(1, 5), {2, 4}, false, 2, Same({1, 3, 5})},
        {"unsorted list taken sorted",
         Range(1, 10),
         {5, 3},
         true,
         2,
         {{1, 1}, {2, 2}, {3, 4}, {4, 6}, {5, 7}, {6, 8}, {7, 9}, {8, 10}}},
        {"empty list", Range(1, 3), {}, true, 0, Same({1, 2, 3})},
        {"empty motion", BaMotion(), {1}, true, 0, {}},
    };
    // The loop variable is a non-const reference because deleteFrames edits c.motion in place.
    for (Case& c : cases) {
        BtArray<int> list;
        for (int id : c.list) list.append(id);
        EXPECT_EQ(c.motion.deleteFrames(list, c.renumber), c.result) << c.what;
        EXPECT_EQ(Frames(c.motion), c.after) << c.what;
    }
}

TEST(MotionFrameEdit, DeletePatterns) {
    BaMotion odd = Range(1, 10);
    // Only odd ids within 2..9 go (3, 5, 7, 9), so 1 survives below the range.
    odd.deleteOddFrames(2, 9, false);
    EXPECT_EQ(Frames(odd), Same({1, 2, 4, 6, 8, 10}));

    BaMotion even = Range(1, 10);
    even.deleteEvenFrames(2, 9, false);
    EXPECT_EQ(Frames(even), Same({1, 3, 5, 7, 9, 10}));

    BaMotion reversed = Range(1, 10);
    // With the bounds given high to low, both calls delete nothing and return 0.
    EXPECT_EQ(reversed.deleteOddFrames(9, 2, false), 0);
    EXPECT_EQ(reversed.deleteEvenFrames(9, 2, false), 0);
    EXPECT_EQ(reversed.numFrames(), 10);

    BaMotion nth = Range(1, 12);
    // Ids 1, 4, 7 and 10 go: every third id counted from 1, the lower of the two bounds.
    nth.deleteEveryNthFrame(10, 1, 3, false);
    EXPECT_EQ(Frames(nth), Same({2, 3, 5, 6, 8, 9, 11, 12}));
    // A step of zero or below is refused with 0, and the eight frames stay.
    EXPECT_EQ(nth.deleteEveryNthFrame(1, 12, 0, true), 0);
    EXPECT_EQ(nth.deleteEveryNthFrame(1, 12, -2, true), 0);
    EXPECT_EQ(nth.numFrames(), 8);

    BaMotion outside = Range(1, 10);
    // Frames 4..6 are kept and, with renumbering, take ids 1, 2 and 3.
    outside.deleteFramesOutside(4, 6, true);
    EXPECT_EQ(Frames(outside), (Table{{1, 4}, {2, 5}, {3, 6}}));
    BaMotion beyond = Range(1, 10);
    // Ids below 3 go; no frame lies above 12, so none goes above.
    beyond.deleteFramesOutside(12, 3, false);
    EXPECT_EQ(Frames(beyond), Same({3, 4, 5, 6, 7, 8, 9, 10})) << "a max beyond the last frame deletes nothing above";
    BaMotion empty;
    EXPECT_EQ(empty.deleteFramesOutside(1, 5, true), 0);

    // A pattern over the whole id range costs nothing per id.
    BaMotion wide = Motion({-5, 3, 1000});
    wide.deleteEveryNthFrame(-2000000000, 2000000000, 1, false);
    EXPECT_EQ(wide.numFrames(), 0);
    BaMotion wideOdd = Motion({4, 7, 9});
    // The renumbering counts every odd id below 4 in the range, frame or not. There are 1073741826
    // of them from -2147483647 to 3, so frame 4 becomes 4 - 1073741826 = -1073741822.
    wideOdd.deleteOddFrames(-2147483647 - 1, 2147483647, true);
    EXPECT_EQ(Frames(wideOdd), (Table{{-1073741822, 4}}));
}

TEST(MotionFrameEdit, ReverseChangeOffsetRenumber) {
    BaMotion m = Range(1, 5);
    // The ids stay in place while the frames in 2..4 swap ends, giving (2, 4) and (4, 2).
    m.reverseFrames(2, 4);
    EXPECT_EQ(Frames(m), (Table{{1, 1}, {2, 4}, {3, 3}, {4, 2}, {5, 5}}));
    BaMotion untouched = Range(1, 5);
    untouched.reverseFrames(7, 9);
    EXPECT_EQ(Frames(untouched), Same({1, 2, 3, 4, 5}));
    BaMotion mirror = Range(1, 5);
    // Within 0..5 each frame takes id 0 + 5 - old, so 1 becomes 4 and 5 becomes 0.
    mirror.reverseFrames(0, 5);
    EXPECT_EQ(Frames(mirror), (Table{{0, 5}, {1, 4}, {2, 3}, {3, 2}, {4, 1}}));

    BaMotion c = Range(1, 3);
    // The moved frame ends up after 3, keeping the frames ordered by id.
    c.changeFrameId(2, 9);
    EXPECT_EQ(Frames(c), (Table{{1, 1}, {3, 3}, {9, 2}}));
    c.changeFrameId(5, 7);
    EXPECT_EQ(c.numFrames(), 3);

    BaMotion o = Range(1, 5);
    o.offsetFrameIds(4, 5, 10);
    EXPECT_EQ(Frames(o), (Table{{1, 1}, {2, 2}, {3, 3}, {14, 4}, {15, 5}}));
    // Ids 4 to 6 have no frame by now, and even the first frame keeps id 1, so the call shifts
    // none of the ids it does find.
    o.offsetFrameIds(1, 6, 10);
    EXPECT_EQ(o.frame(0)->frameId, 1) << "an absent id changes nothing";

    BaMotion r = Range(1, 4);
    r.renumberFrames(2, 3, Ids({20, 30}), true);
    EXPECT_EQ(Frames(r), (Table{{1, 1}, {20, 2}, {30, 3}, {4, 4}}));
    BaMotion gaps = Motion({2, 4});
    // Each frame takes the list entry at its distance from the first bound: id 2 takes entry 1
    // (11) and id 4 takes entry 3 (13).
    gaps.renumberFrames(1, 5, Ids({10, 11, 12, 13, 14}), false);
    EXPECT_EQ(Frames(gaps), (Table{{11, 2}, {13, 4}}));
    BaMotion tooFew = Range(1, 4);
    // Two new ids for a four-id range leave the ids unchanged with either flag.
    tooFew.renumberFrames(1, 4, Ids({7, 8}), true);
    tooFew.renumberFrames(1, 4, Ids({7, 8}), false);
    EXPECT_EQ(Frames(tooFew), Same({1, 2, 3, 4}));
}

TEST(MotionFrameEdit, CopyMergeAppend) {
    BaMotion src = Range(1, 6);
    BaMotion dst = Motion({40, 41}, 5);
    // The target's frames go, and its numSysVars of 5 becomes the source's 2.
    src.copyFrameRange(dst, 0, 3);
    EXPECT_EQ(Frames(dst), Same({1, 2, 3})) << "the target is emptied first";
    EXPECT_EQ(dst.numSysVars, 2);
    // A range that holds no frame (beyond the last, before the first, or between two
    // frames) leaves the target as it was, its numSysVars included.
    BaMotion sparse = Motion({2, 6});
    for (auto [first, last] : {std::pair{7, 9}, std::pair{-3, 1}, std::pair{3, 5}, std::pair{5, 3}}) {
        BaMotion keep = Motion({40, 41}, 5);
        sparse.copyFrameRange(keep, first, last);
        EXPECT_EQ(Frames(keep), Same({40, 41})) << first << ".." << last;
        EXPECT_EQ(keep.numSysVars, 5) << first << ".." << last;
    }
    src.copyFrameRange(dst, 7, 9);
    EXPECT_EQ(Frames(dst), Same({1, 2, 3})) << "an empty range keeps what the target holds";
    // Only 2 and 3 remain: the source is itself the emptied target.
    src.copyFrameRange(src, 2, 3);
    EXPECT_EQ(Frames(src), Same({2, 3})) << "a motion may copy a range into itself";

    BaMotion from = Range(3, 5);
    BaMotion to = Motion({1, 4, 9});
    to.frame(1)->data[1] = 99;
    // Ids 3 and 5 are inserted; the frame with id 4 is overwritten, so its 99 becomes 0.
    from.copyFramesTo(3, 5, to);
    EXPECT_EQ(Frames(to), Same({1, 3, 4, 5, 9}));
    EXPECT_EQ(to.frame(2)->valueAt(1), 0.0f) << "an existing frame is assigned";
    BaMotion none = Motion({1});
    // Id 2 has no frame in the source, and nothing is copied.
    from.copyFramesTo(2, 5, none);
    EXPECT_EQ(none.numFrames(), 1);

    BaMotion a = Motion({1, 3});
    BaMotion b = Motion({2, 3});
    b.frame(1)->data[1] = 7;
    // At the shared id 3, b's frame lands before a's, and b is left empty.
    a.mergeFrames(b);
    ASSERT_EQ(Frames(a), Same({1, 2, 3, 3}));
    EXPECT_EQ(a.frame(2)->valueAt(1), 7.0f) << "the other's frame first at equal ids";
    EXPECT_EQ(b.numFrames(), 0);
    // Its own frames: nothing to take them from, refused and left as they were.
    BtGlobalMessages.clear();
    a.mergeFrames(a);
    EXPECT_EQ(Frames(a), Same({1, 2, 3, 3}));
    ASSERT_TRUE(BtHasGlobalError());
    EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "A motion cannot take over its own frames.");
    BtGlobalMessages.clear();

    BaMotion head = Motion({1, 2});
    // The appended frames are shifted so the first takes the last id + 1 (10 becomes 3, 12 becomes
    // 5), and that id is returned.
    EXPECT_EQ(head.appendMotion(Motion({10, 12})), 3);
    EXPECT_EQ(Frames(head), (Table{{1, 1}, {2, 2}, {3, 10}, {5, 12}}));
    // An empty motion appends nothing but still returns the next free id, 6.
    EXPECT_EQ(head.appendMotion(BaMotion()), 6);
    // A motion with three values per frame against two is refused with -1.
    EXPECT_EQ(head.appendMotion(Motion({1}, 3)), -1);
    EXPECT_EQ(head.numFrames(), 4);
    // Appending itself copies its four frames after id 5, starting at 6.
    EXPECT_EQ(head.appendMotion(head), 6);
    EXPECT_EQ(head.numFrames(), 8);
    BaMotion fresh;
    // An empty target starts at id 1 and takes the appended motion's numSysVars.
    EXPECT_EQ(fresh.appendMotion(Motion({5}, 3)), 1);
    EXPECT_EQ(fresh.numSysVars, 3);
}

}  // namespace
