/*
 * Tests of BaMotion's frame table: searches by id (stepping, nearest, next free, missing ids,
 * range counts), inserting, appending and replacing frames, frames built from analyzed values,
 * properties such as the frame rate, assignment, and tag names. Each test builds motions by
 * appending frames, then reads ids through idsOf and values through findFrame or the frames table
 * directly. Cases that report an error leave a message in the global list, so those tests clear it
 * before and after to keep later message checks empty.
 */
#include "mapping/motion.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "mapping/tests/motion_test_util.h"

namespace {

using matest::idsOf;

// Appends each id in the given order; appendFrame still keeps the table sorted, as the insert test
// shows with an id smaller than the last.
BaMotion motionWithIds(std::initializer_list<int> ids, int numValues = 1) {
    BaMotion m;
    for (int id : ids) m.appendFrame(BaFrame(id, numValues));
    return m;
}

TEST(MotionSearch, StepNearestNextFreeMissing) {
    BaMotion m = motionWithIds({1, 2, 5, 6});
    struct Step {
        int id, steps, forward, back;
    };
    // Each row gives a start id, a step count and the ids expected forward and back, -1 meaning no
    // frame that far. The start need not be present: from 3, one step forward is 5 and one back is
    // 2; from 4, two steps forward pass 5 to reach 6, two back pass 2 to reach 1; zero steps from
    // the absent 9 gives 9 both ways.
    for (Step s : std::vector<Step>{{2, 1, 5, 1},
                                    {3, 1, 5, 2},
                                    {4, 2, 6, 1},
                                    {6, 1, -1, 5},
                                    {9, 0, 9, 9},
                                    {5, 1, 6, 2},
                                    {1, 1, 2, -1},
                                    {4, 1, 5, 2},
                                    {0, 1, 1, -1},
                                    {7, 1, -1, 6}}) {
        SCOPED_TRACE(testing::Message() << s.id << " by " << s.steps);
        EXPECT_EQ(m.stepFrameId(s.id, s.steps), s.forward);
        EXPECT_EQ(m.stepFrameIdBack(s.id, s.steps), s.back);
    }

    struct Near {
        std::vector<int> ids;
        int id, direction, expect;
    };
    // At 3 in {1, 2, 5, 6}, 2 is one away and 5 two, so 2 wins; in {2, 4} both are one away, and
    // the direction breaks the tie: 0 picks the larger, 1 the smaller.
    for (const Near& n : std::vector<Near>{{{1, 2, 5, 6}, 3, 0, 2},
                                           {{1, 2, 5, 6}, 4, 0, 5},
                                           {{2, 4}, 3, 0, 4},
                                           {{2, 4}, 3, 1, 2},
                                           {{2, 4}, 3, 7, -1},  // another direction: reported, no frame
                                           {{2, 4}, 9, 0, 4},
                                           {{2, 4}, 0, 1, 2},
                                           {{}, 3, 0, -1}}) {
        BaMotion mm;
        for (int id : n.ids) mm.appendFrame(BaFrame(id, 1));
        EXPECT_EQ(mm.nearestFrameId(n.id, n.direction), n.expect) << n.id << " dir " << n.direction;
    }
    // The direction-7 row left its message in the global list; clearing it keeps it out of later
    // tests.
    BtGlobalMessages.clear();

    BaMotion f = motionWithIds({1, 2, 3, 7});
    // The result is the first unused id strictly above the given one: from 1, ids 2 and 3 are
    // taken so 4; from 5, 6 is free so 6, not 5.
    for (auto [id, expect] : std::vector<std::pair<int, int>>{{1, 4}, {3, 4}, {5, 6}, {7, 8}, {0, 4}})
        EXPECT_EQ(f.nextFreeFrameId(id), expect) << id;

    BaMotion g = motionWithIds({1, 4, 6});
    BtArray<int> missing;
    // With ids {1, 4, 6}, ids 2, 3 and 5 lie between the bounds and are absent.
    g.missingFrameIds(missing, 1, 6);
    EXPECT_EQ(std::vector<int>(missing.data, missing.data + missing.count), (std::vector<int>{2, 3, 5}));
    BtArray<int> none;
    g.missingFrameIds(none, 2, 6);  // 2 is absent
    EXPECT_EQ(none.count, 0);
    // Only 4 and 6 lie in 2..6 here; an absent lower bound does not stop the count as it stops
    // missingFrameIds.
    EXPECT_EQ(g.countFramesInRange(2, 6), 2);
    EXPECT_EQ(g.countFramesInRange(7, 9), 0);
}

TEST(MotionFrames, InsertAppendAndOrder) {
    BaMotion m = motionWithIds({5});
    BaFrame three(3, 1);
    three.setAllValues(3.0f);
    m.appendFrame(three);  // placed before 5 so that searches keep working
    EXPECT_EQ(idsOf(m), (std::vector<int>{3, 5}));
    EXPECT_NE(m.findFrame(3), nullptr);

    BaFrame again(3, 1);
    again.setAllValues(4.0f);
    // An equal id goes after the frame already there, which is why findFrame still finds the value
    // 3 below.
    m.insertFrame(again);
    EXPECT_EQ(idsOf(m), (std::vector<int>{3, 3, 5}));
    EXPECT_EQ(m.findFrame(3)->valueAt(0), 3.0f);  // the first of equal ids
    EXPECT_EQ(m.frames.data[1]->valueAt(0), 4.0f);
    // The frame table is a dynamic array of frame pointers; and a stored frame given back
    // to the motion's own operations is copied first.
    const BtDArray<BaFrame*>& table = m.frames;
    EXPECT_EQ(table.count, 3);
    m.insertFrame(*m.frames.data[0]);
    m.appendFrame(*m.frames.data[3]);
    EXPECT_NE(m.setFrame(*m.frames.data[1]), nullptr);
    EXPECT_EQ(idsOf(m), (std::vector<int>{3, 3, 3, 5, 5}));
    EXPECT_EQ(m.frames.data[2]->valueAt(0), 3.0f);

    BaFrame changed(5, 1);
    changed.setAllValues(9.0f);
    EXPECT_NE(m.setFrame(changed), nullptr);
    EXPECT_EQ(m.findFrame(5)->valueAt(0), 9.0f);
    // No frame has id 8, so there is nothing to replace and the result is null.
    EXPECT_EQ(m.setFrame(BaFrame(8, 1)), nullptr);

    // The first argument is the number of system variables and the second the number of frames,
    // numbered from 1, each value starting at zero.
    BaMotion counts(4, 3);
    EXPECT_EQ(idsOf(counts), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(counts.numSysVars, 4);
    EXPECT_EQ(counts.frames.data[2]->count, 4);
    EXPECT_EQ(counts.frames.data[2]->valueAt(3), 0.0f);

    counts.setNumSysVars(2);
    EXPECT_EQ(counts.frames.data[0]->count, 2);
    BtArray<int> order;
    order.append(2);
    // Afterwards the motion has as many system variables as the order list has entries, here one.
    counts.reorderSysVars(order);
    EXPECT_EQ(counts.numSysVars, 1);
}

TEST(MotionFrames, AppendingInOrderStaysLinear) {
    BaMotion m;
    BaFrame f(0, 2);
    // One frame is reused with a new id per append; finding 123456 at the end shows each append
    // stored a frame of its own.
    for (int id = 1; id <= 200000; ++id) {
        f.frameId = id;
        m.appendFrame(f);
    }
    EXPECT_EQ(m.numFrames(), 200000);
    EXPECT_EQ(m.findFrame(123456)->frameId, 123456);
}

TEST(MotionFrames, AnalyzedFrames) {
    BaAnalyzedValue v1{0, 1.5f};
    BaAnalyzedValue v2{0, 2.5f};
    BaAnalyzedFrame af;
    af.frameId = 4;
    af.values.append(&v1);
    af.values.append(&v2);
    // The value count of the analyzed frame sets numSysVars, and its id becomes the one frame's
    // id.
    BaMotion m(af);
    EXPECT_EQ(m.numSysVars, 2);
    EXPECT_EQ(m.findFrame(4)->valueAt(1), 2.5f);

    BtGlobalMessages.clear();
    af.frameId = 2;
    m.setAnalyzedFrame(af);
    EXPECT_EQ(idsOf(m), (std::vector<int>{2, 4}));
    v1.value = 7.0f;
    // The values are read through their pointers at each call, so changing v1 and setting the same
    // id again overwrites frame 2's first value.
    m.setAnalyzedFrame(af);
    EXPECT_EQ(m.findFrame(2)->valueAt(0), 7.0f);
    af.values.setCount(1);
    // One value against two system variables is reported and leaves the frame count at two.
    m.setAnalyzedFrame(af);
    EXPECT_EQ(matest::messages(),
              std::vector<std::string>{"The shipped analyzed frame's number of system variables (1) does not "
                                       "match the current motion's number of system variables (2)."});
    EXPECT_EQ(m.numFrames(), 2);
    BtGlobalMessages.clear();
}

TEST(MotionProperties, RatesAndCopies) {
    BaMotion m = motionWithIds({1});
    m.setFrameRate(120.0f);
    // The rate is stored as property text with six decimals.
    EXPECT_STREQ(m.getProperty(BtStr("FRAME_RATE")).c_str(), "120.000000");
    float rate = 0.0f;
    EXPECT_TRUE(m.getFrameRate(&rate));
    EXPECT_EQ(rate, 120.0f);
    m.clear();
    EXPECT_STREQ(m.getProperty(BtStr("FRAME_RATE")).c_str(), "120.000000");  // clear keeps it
    m.setFrameRate(0.0f);
    // A zero frame rate leaves an empty but non-null property, while a zero timecode rate below is
    // written out as a number.
    EXPECT_STREQ(m.getProperty(BtStr("FRAME_RATE")).c_str(), "");
    EXPECT_FALSE(m.getProperty(BtStr("FRAME_RATE")).isNull());
    m.setTimecodeRate(0.0f);
    EXPECT_STREQ(m.getProperty(BtStr("TIMECODE_RATE")).c_str(), "0.000000");

    m.setProperty(BtStr("FRAME_RATE"), BtStr("0.0005"));
    // A rate that is not accepted still returns false, though the parsed value is written to the
    // output first.
    EXPECT_FALSE(m.getFrameRate(&rate));
    EXPECT_FLOAT_EQ(rate, 0.0005f);
    m.setProperty(BtStr("FRAME_RATE"), BtStr("abc"));
    EXPECT_FALSE(m.getFrameRate(&rate));

    BaMotion src = motionWithIds({1, 2}, 3);
    src.setProperty(BtStr("X"), BtStr("y"));
    m = src;
    EXPECT_TRUE(m == src);
    EXPECT_EQ(m.properties, src.properties);
    // Self-assignment must leave ids and system variable count as they were.
    m = m;
    EXPECT_EQ(idsOf(m), (std::vector<int>{1, 2}));
    EXPECT_EQ(m.numSysVars, 3);
}

// An assignment keeps the frames whose ids stay (the n-th of equal ids with the n-th) and
// gives them the other's values, tags and timecode; frames whose ids go are freed and new
// ids get frames of their own. A frame held across it is read under the sanitizer build.
TEST(MotionFrames, AssignmentKeepsTheFramesWhoseIdsStay) {
    struct Case {
        const char* name;
        std::vector<int> dst, src;
        std::vector<int> kept;  // ids of dst whose frames must stay (first of equal ids)
    };
    const std::vector<Case> cases = {
        {"same ids", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
        {"some ids gone, some new", {1, 2, 4, 6}, {0, 2, 3, 6, 9}, {2, 6}},
        {"equal ids pair in order", {2, 2, 5}, {2, 2, 2}, {2}},
        {"into an empty motion", {}, {1, 2}, {}},
        {"from an empty motion", {1, 2}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaMotion dst;
        for (int id : c.dst) dst.appendFrame(BaFrame(id, 1));
        BaMotion src;
        src.numSysVars = 2;
        for (size_t i = 0; i < c.src.size(); ++i) {
            BaFrame f(c.src[i], 2);
            f.data[0].value = static_cast<float>(i) + 0.5f;
            f.tags.setTag(BtStr("take"), BtStr("b"));
            f.masterTimecode.set(7);
            src.appendFrame(f);
        }
        // Pointers into dst are taken before the assignment so the same frames can be checked
        // afterwards by address and by value.
        std::vector<const BaFrame*> held;
        for (int id : c.kept) held.push_back(dst.findFrame(id));
        dst = src;
        EXPECT_TRUE(dst == src);
        EXPECT_EQ(dst.numSysVars, 2);
        for (size_t k = 0; k < held.size(); ++k) {
            EXPECT_EQ(held[k], dst.findFrame(c.kept[k])) << c.kept[k];
            EXPECT_EQ(*held[k], *src.findFrame(c.kept[k]));
        }
        // Every frame of dst is a separate object from the frame at the same index in src.
        for (int i = 0; i < dst.frames.count; ++i) EXPECT_NE(dst.frames.data[i], src.frames.data[i]);
    }
}

TEST(MotionTags, NamesAndRemoval) {
    BaMotion m = motionWithIds({1, 2});
    m.frames.data[0]->tags.setTag(BtStr("b"), BtStr("1"));
    m.frames.data[1]->tags.setTag(BtStr("a"), BtStr("2"));
    m.frames.data[1]->tags.setTag(BtStr("$$tc_audio"), BtStr("00:00:00:00"));
    // Names come sorted; passing true leaves out the timecode tag named with the $$ prefix.
    auto all = m.tagNames(false);
    auto user = m.tagNames(true);
    EXPECT_EQ(all, (std::vector<BtStr>{BtStr("$$tc_audio"), BtStr("a"), BtStr("b")}));
    EXPECT_EQ(user, (std::vector<BtStr>{BtStr("a"), BtStr("b")}));
    m.removeTag(BtStr("b"));
    // Frame 0 held only the tag b, so removing it leaves its tag set null.
    EXPECT_TRUE(m.frames.data[0]->tags.isNull());

    // A tag named by a frame's own pair, which the first removal deletes.
    BaMotion own = motionWithIds({1, 2});
    for (int i = 0; i < 2; ++i) own.frames.data[i]->tags.setTag(BtStr("take"), BtStr("1"));
    own.frames.data[0]->tags.setTag(BtStr("keep"), BtStr("2"));
    own.removeTag(own.frames.data[0]->tags->begin()->tag);
    EXPECT_TRUE(own.frames.data[1]->tags.isNull());
    // Only the named tag goes; the other tag of frame 0 keeps its value.
    EXPECT_STREQ(own.frames.data[0]->tags.getTag(BtStr("keep")).c_str(), "2");
}

}  // namespace
