// Changing a body's motion from another motion and the correspondence checks.
#include "mapping/change_body_motion.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "mapping/motion.h"
#include "mapping/tests/pose_test_util.h"
#include "toolkit/message_list.h"

using namespace posetest;

namespace {

// Frames with the given ids; value i of frame id is id * 10 + i (or `fill`).
BaMotion MotionWith(const std::vector<int>& ids, int numValues, float fill = NAN) {
    BaMotion motion;
    for (int id : ids) {
        BaFrame f(id, numValues);
        // NaN serves as the "no fill" default because no real fill value can equal it. Without a
        // fill, frame 7 with three values gets 70, 71 and 72, so every copied value shows the
        // frame and slot it came from.
        for (int i = 0; i < numValues; ++i) f.data[i].value = std::isnan(fill) ? id * 10.0f + i : fill;
        motion.appendFrame(f);
    }
    return motion;
}

// Builds a list of DOF order codes for a change or match to consider. As the cases below use them,
// 0, 1 and 2 stand for tx, ty and tz, and 3, 4 and 5 for rx, ry and rz.
BtDArray<int> Filter(std::initializer_list<int> codes) {
    BtDArray<int> f;
    for (int c : codes) f.append(c);
    return f;
}

// Each call wraps a fresh, empty mapping, so a test's source and destination mappings never share
// body maps.
BaAnimMapping Mapping() {
    return BaAnimMapping(BaMapping());
}

}  // namespace

TEST(ChangeBodyMotion, ShiftedRangeCopiesPosesOfMatchingFramesOnly) {
    Tree source, dest;
    BaAnimMapping sm = Mapping(), dm = Mapping();
    AddMap(sm, 1, "tx:1 ty:2 tz:3 rz:0 ry:0 rx:0");
    AddMap(dm, 1, "tx:1 ty:2 tz:3 rz:0 ry:0 rx:0");
    std::vector<int> sourceIds, destIds;
    // Source frame 3 and destination frame 105 are left out, so the copy meets one gap on each
    // side.
    for (int id = 1; id <= 12; ++id)
        if (id != 3) sourceIds.push_back(id);
    for (int id = 98; id <= 112; ++id)
        if (id != 105) destIds.push_back(id);
    BaMotion sourceMotion = MotionWith(sourceIds, 3);
    BaMotion destMotion = MotionWith(destIds, 3, 0.0f);
    BtGlobalMessages.clear();
    // The destination range is 100 to 110 and the source starts at 1, so destination frame d takes
    // source frame d - 99. Frame 104 takes frame 5's value 50, while frame 102 would need the
    // missing frame 3 and keeps its 0.
    EXPECT_TRUE(BaChangeBodyMotion(*dest.hips, dm, destMotion, *source.hips, sm, sourceMotion, 100, 110, 1, false,
                                   nullptr, 1, nullptr));
    EXPECT_TRUE(maptest::TakeMessages().empty());
    for (int id : destIds) {
        SCOPED_TRACE(id);
        const BaFrame& f = *destMotion.findFrame(id);
        // Frame 105 does not exist, and 102 has no source frame, so only the other ids in the
        // range change.
        bool changed = id >= 100 && id <= 110 && id != 102;
        EXPECT_NEAR(f.valueAt(0), changed ? (id - 99) * 10.0f : 0.0f, 1e-3f);
        EXPECT_NEAR(f.valueAt(2), changed ? (id - 99) * 10.0f + 2 : 0.0f, 1e-3f);
    }
}

// An error an earlier operation left on the global list is not the change's own: the change
// runs and leaves it there; a change that fails its own checks still reports them. Takes
// numbered from their timecodes, one from 108 000 copied onto one from 86 400.
TEST(ChangeBodyMotion, JudgesOnlyItsOwnErrors) {
    Tree source, dest;
    BaAnimMapping sm = Mapping(), dm = Mapping();
    AddMap(sm, 1, "tx:1 ty:2 tz:3 rz:0 ry:0 rx:0");
    AddMap(dm, 1, "tx:1 ty:2 tz:3 rz:0 ry:0 rx:0");
    std::vector<int> sourceIds, destIds;
    for (int i = 0; i < 6; ++i) {
        sourceIds.push_back(108000 + i);
        destIds.push_back(86400 + i);
    }
    BaMotion sourceMotion = MotionWith(sourceIds, 3);
    BaMotion destMotion = MotionWith(destIds, 3, 0.0f);
    BtGlobalMessages.clear();
    // The error is logged before the call, so it stands for a failure that some earlier operation
    // left on the global list.
    BtError("An earlier failure.");
    // Destination frames 86401 to 86404 take source frames 108001 to 108004. Slot 1 of frame 86402
    // becomes 1080021, a whole number small enough for a float to hold exactly.
    EXPECT_TRUE(BaChangeBodyMotion(*dest.hips, dm, destMotion, *source.hips, sm, sourceMotion, 86401, 86404, 108001,
                                   false, nullptr, 1, nullptr));
    // The call succeeds despite the earlier error, and that error is the only message left.
    EXPECT_EQ(maptest::TakeMessages(), std::vector<std::string>{"An earlier failure."});
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const bool changed = i >= 1 && i <= 4;
        EXPECT_NEAR(destMotion.findFrame(86400 + i)->valueAt(1), changed ? (108000 + i) * 10.0f + 1 : 0.0f, 1e-2f);
    }

    // Its own check failing, under the same earlier error.
    BaMotion before = destMotion;
    BtError("An earlier failure.");
    // The destination is the head but the source is the hips, and descendants are included, so the
    // change fails its own checks.
    EXPECT_FALSE(BaChangeBodyMotion(*dest.head, dm, destMotion, *source.hips, sm, sourceMotion, 86401, 86404, 108001,
                                    true, nullptr, 1, nullptr));
    std::vector<std::string> messages = maptest::TakeMessages();
    // The three messages are the earlier error, the change's own check message and its closing
    // failure; the middle text is not pinned.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "An earlier failure.");
    EXPECT_EQ(messages[2], "Unable to change the motion of body 'head' and descendants.");
    // A failed change leaves every frame of the destination motion as it was.
    EXPECT_TRUE(destMotion == before);
}

// A motion that is its own source: an overlapping shifted range takes the poses the frames
// had before, as from a separate copy, not poses it has just written.
TEST(ChangeBodyMotion, OwnSourceWithAnOverlappingRange) {
    Tree tree;
    BaAnimMapping mapping = Mapping();
    AddMap(mapping, 1, "tx:1 ty:2 tz:3 rz:0 ry:0 rx:0");
    BaMotion motion = MotionWith({1, 2, 3, 4}, 3);
    BaMotion expected = motion;
    BtGlobalMessages.clear();
    // The reference result uses a separate copy as its source, so every read sees the original
    // poses.
    EXPECT_TRUE(BaChangeBodyMotion(*tree.hips, mapping, expected, *tree.hips, mapping, BaMotion(motion), 2, 4, 1,
                                   false, nullptr, 1, nullptr));
    // Here the motion is its own source. Frame 2 takes frame 1, 3 takes 2 and 4 takes 3. If reads
    // saw earlier writes, frame 4 would end with frame 1's value 10 instead of 30.
    EXPECT_TRUE(BaChangeBodyMotion(*tree.hips, mapping, motion, *tree.hips, mapping, motion, 2, 4, 1, false, nullptr,
                                   1, nullptr));
    EXPECT_TRUE(maptest::TakeMessages().empty());
    for (int k = 0; k < 4; ++k)
        for (int v = 0; v < 3; ++v) EXPECT_NEAR(motion.frame(k)->valueAt(v), expected.frame(k)->valueAt(v), 1e-3f);
    EXPECT_NEAR(motion.frame(3)->valueAt(0), 30.0f, 1e-3f);  // frame 4 has frame 3's pose
}

// The filter given as the very sources being filled: the source tx drives variable 5,
// which is also the code of rz, so a filter read as it grows would let rz through.
TEST(ChangeBodyMotion, MatchByPositionWithItsOwnSourcesAsFilter) {
    Tree source, dest;
    BaAnimMapping sm = Mapping(), dm = Mapping();
    AddMap(sm, 2, "tx:5 ty:2 tz:3 rz:4 ry:1 rx:6");
    AddMap(dm, 2, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    // Both lists start with code 0. The output keeps that entry and the source variable 5 of tx is
    // appended, which gives the expected 0, 5.
    BaSysVarSources expectedSources = Filter({0}), sources = Filter({0});
    BaSysVarDestinations expectedDestinations, destinations;
    BaMatchSysVarsByPosition(expectedSources, expectedDestinations, *dest.spine, dm, *source.spine, sm, false,
                             Filter({0}));
    // The same list serves as filter and output. The result must match the one from an independent
    // filter, so the appended 5 must not let rz through.
    BaMatchSysVarsByPosition(sources, destinations, *dest.spine, dm, *source.spine, sm, false, sources);
    auto ids = [](const BtDArray<int>& a) { return std::vector<int>(a.data, a.data + a.count); };
    EXPECT_EQ(ids(expectedSources), (std::vector<int>{0, 5}));
    EXPECT_EQ(ids(sources), ids(expectedSources));
    ASSERT_EQ(destinations.count, expectedDestinations.count);
    for (int i = 0; i < destinations.count; ++i) EXPECT_EQ(ids(destinations.data[i]), ids(expectedDestinations.data[i]));
}

TEST(ChangeBodyMotion, FilterOfAllCodesCopiesUnheldVariablesById) {
    Tree source, dest;
    BaAnimMapping sm = Mapping(), dm = Mapping();
    AddMap(sm, 2, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    AddMap(dm, 2, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    // Variable 5 is the destination's ry, which sits at value slot 4.
    dm.held.sysVarIds = {5};
    BaMotion sourceMotion = MotionWith({1}, 7);
    BaMotion destMotion = MotionWith({1}, 7, -1.0f);
    BtDArray<int> all = Filter({0, 1, 2, 3, 4, 5});
    EXPECT_TRUE(BaChangeBodyMotion(*dest.spine, dm, destMotion, *source.spine, sm, sourceMotion, 1, 1, 1, false,
                                   nullptr, 1, &all));
    const BaFrame& f = *destMotion.frame(0);
    // Destination variable k takes source variable k, whose value in slot k - 1 is 10 + (k - 1).
    // Slot 4 is skipped because it is held, and slot 6 belongs to no DOF of this body.
    for (int i : {0, 1, 2, 3, 5}) EXPECT_EQ(f.valueAt(i), 10.0f + i);
    EXPECT_EQ(f.valueAt(4), -1.0f);  // held
    EXPECT_EQ(f.valueAt(6), -1.0f);  // not the body's
}

TEST(ChangeBodyMotion, NoUsagePairFallsBackToPoses) {
    Tree source, dest;
    BaAnimMapping sm = Mapping(), dm = Mapping();
    AddMap(sm, 2, "tx:1");
    BaUnlockedBodyMap* map = AddMap(dm, 2, "");
    BtDArray<int> ids;
    ids.append(2);
    BtDArray<float> coefficients;
    coefficients.append(2.0f);
    // The destination body has no plain DOF, only a combined transform of variable 2 with
    // coefficient 2, so no source variable pairs with it by usage.
    map->appendCombTransform(1, ids, coefficients, 0.0f);
    BaMotion sourceMotion = MotionWith({1}, 2, 3.0f);
    BaMotion destMotion = MotionWith({1}, 2, 0.0f);
    BtDArray<int> all = Filter({5, 4, 3, 2, 1, 0});
    EXPECT_TRUE(BaChangeBodyMotion(*dest.spine, dm, destMotion, *source.spine, sm, sourceMotion, 1, 1, 1, false,
                                   nullptr, 1, &all));
    // With the full filter the change falls back to matching poses. Variable 2 becomes 1.5, the
    // source value 3 divided by the coefficient 2.
    EXPECT_FLOAT_EQ(destMotion.frame(0)->valueAt(1), 1.5f);

    // With a partial filter there is no fallback: nothing is copied.
    BaMotion untouched = MotionWith({1}, 2, 0.0f);
    BtDArray<int> some = Filter({0, 1});
    EXPECT_TRUE(BaChangeBodyMotion(*dest.spine, dm, untouched, *source.spine, sm, sourceMotion, 1, 1, 1, false, nullptr,
                                   1, &some));
    // Slot 1 stays 0 because only a full filter allows the pose fallback.
    EXPECT_EQ(untouched.frame(0)->valueAt(1), 0.0f);
}

TEST(ChangeBodyMotion, UsagesMatchAcrossChainOrders) {
    Tree source, dest;
    BaAnimMapping sm = Mapping(), dm = Mapping();
    AddMap(sm, 2, "rz:1 ry:2");
    // The destination lists its rotations in the opposite order under other variable ids. Matching
    // is by what each variable drives, not by position in the chain.
    AddMap(dm, 2, "ry:5 rz:4");
    BaMotion sourceMotion = MotionWith({1}, 2);
    BaMotion destMotion = MotionWith({1}, 5, 0.0f);
    BtDArray<int> rotations = Filter({4, 5});
    BtGlobalMessages.clear();
    EXPECT_TRUE(BaChangeBodyMotion(*dest.spine, dm, destMotion, *source.spine, sm, sourceMotion, 1, 1, 1, false,
                                   nullptr, 1, &rotations));
    EXPECT_TRUE(maptest::TakeMessages().empty());
    // Source frame 1 holds rz = 10 in variable 1 and ry = 11 in variable 2; they land in
    // destination variables 4 and 5.
    EXPECT_EQ(destMotion.frame(0)->valueAt(3), 10.0f);  // rz
    EXPECT_EQ(destMotion.frame(0)->valueAt(4), 11.0f);  // ry

    BaSysVarSources sources;
    BaSysVarDestinations destinations;
    EXPECT_TRUE(BaMatchSysVarsByUsage(sources, destinations, *dest.spine, dm, *source.spine, sm, false, rotations));
    ASSERT_EQ(sources.count, 2);
    EXPECT_EQ(sources.data[0], 1);
    EXPECT_EQ(destinations.data[0].data[0], 4);
    EXPECT_EQ(sources.data[1], 2);
    EXPECT_EQ(destinations.data[1].data[0], 5);
}

TEST(ChangeBodyMotion, ChildCountMismatchesAreReported) {
    Tree source;
    // The destination's hips has a third child.
    Tree dest;
    // A third child under the destination hips makes its child count 3 against the source's 2.
    dest.model.addBody(5, 1, "tail", Translation(0, 0, -1));
    BaAnimMapping sm = Mapping(), dm = Mapping();
    AddMap(sm, 1, "tx:1");
    AddMap(dm, 1, "tx:1");
    BaMotion sourceMotion = MotionWith({1}, 1);
    BaMotion destMotion = MotionWith({1}, 1, 0.0f);

    BtGlobalMessages.clear();
    EXPECT_FALSE(BaChangeBodyMotion(*dest.hips, dm, destMotion, *source.hips, sm, sourceMotion, 1, 1, 1, true, nullptr,
                                    1, nullptr));
    // The count message names the source body's count first and then the destination's, even
    // though the destination is the first argument.
    EXPECT_EQ(maptest::TakeMessages(),
              (std::vector<std::string>{
                  "The number of children (2) of body hips does not match the number of children (3) of body hips.",
                  "Unable to change the motion of body 'hips' and descendants."}));

    BtDArray<int> tx = Filter({0});
    EXPECT_FALSE(
        BaChangeBodyMotion(*dest.hips, dm, destMotion, *source.hips, sm, sourceMotion, 1, 1, 1, true, nullptr, 1, &tx));
    EXPECT_EQ(maptest::TakeMessages(),
              (std::vector<std::string>{"Source body 'hips' and destination body 'hips' have a different number of "
                                        "children.",
                                        "Unable to change the motion of body 'hips' and descendants."}));
    EXPECT_EQ(destMotion.frame(0)->valueAt(0), 0.0f);

    // Without descendants the counts do not matter.
    EXPECT_TRUE(BaChangeBodyMotion(*dest.hips, dm, destMotion, *source.hips, sm, sourceMotion, 1, 1, 1, false, nullptr,
                                   1, nullptr));
    EXPECT_NEAR(destMotion.frame(0)->valueAt(0), 10.0f, 1e-4f);
}

TEST(ChangeBodyMotion, StrictCheckMessages) {
    struct Case {
        const char* name;
        const char* source;  // null: no body map
        const char* dest;
        std::initializer_list<int> filter;
        std::vector<std::string> messages;
        int pairs;
    } cases[] = {
        {"same chains", "tx:1 rz:2", "tx:3 rz:4", {0, 5}, {}, 2},
        {"empty filter pairs nothing", "tx:1 rz:2", "tx:3 rz:4", {}, {}, 0},
        {"no destination map",
         "tx:1",
         nullptr,
         {0},
         {"Destination body 'spine' has no transformations, but the source body 'spine' does."},
         0},
        {"no source map",
         nullptr,
         "tx:1",
         {0},
         {"Source body 'spine' has no transformations, but the destination body 'spine' does."},
         0},
        {"rotation order",
         "rz:1",
         "ry:2",
         {},
         {"The transformation order for the source body 'spine' and the destination body 'spine' do not match."},
         0},
        {"translation order",
         "tx:1",
         "rx:2",
         {},
         {"The transformation order for source body 'spine' and destination body 'spine' do not match."},
         0},
        {"locked rotation",
         "tx:1 rx:2",
         "tx:3 rx:0",
         {0, 3},
         {"The destination body 'spine' does not have an x rotation."},
         1},
        {"locked translation", "ty:1", "ty:0", {1}, {"The destination body 'spine' does not have a y translation."}, 0},
        {"shorter source chain",
         "tx:1",
         "tx:2 rz:3",
         {0, 5},
         {"The transformation order for the source body 'spine' and the destination body 'spine' do not match."},
         1},
        {"locked source DOFs are passed over", "tx:0 ry:1", "tx:2 ry:3", {0, 4}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree source, dest;
        BaAnimMapping sm = Mapping(), dm = Mapping();
        if (c.source) AddMap(sm, 2, c.source);
        if (c.dest) AddMap(dm, 2, c.dest);
        BaSysVarSources sources;
        BaSysVarDestinations destinations;
        BtDArray<int> filter;
        for (int code : c.filter) filter.append(code);
        BtGlobalMessages.clear();
        // The pair count comes from pairs the match makes before or despite its messages. In
        // "locked rotation", tx still pairs although rx fails, and "shorter source chain" keeps
        // its tx pair.
        BaMatchSysVarsByPosition(sources, destinations, *dest.spine, dm, *source.spine, sm, false, filter);
        EXPECT_EQ(maptest::TakeMessages(), c.messages);
        EXPECT_EQ(sources.count, c.pairs);
        EXPECT_EQ(destinations.count, c.pairs);
    }
}

TEST(ChangeBodyMotion, HeldDestinationVariablesBreakTheStrictOrder) {
    Tree source, dest;
    BaAnimMapping sm = Mapping(), dm = Mapping();
    AddMap(sm, 2, "rz:1");
    AddMap(dm, 2, "rz:4");
    // The destination's only rotation variable is held, so rz can find no destination and the
    // strict match reports it instead of pairing.
    dm.held.sysVarIds = {4};
    BaSysVarSources sources;
    BaSysVarDestinations destinations;
    BtGlobalMessages.clear();
    // A single message is expected, and no pair is made.
    BaMatchSysVarsByPosition(sources, destinations, *dest.spine, dm, *source.spine, sm, false, Filter({5}));
    EXPECT_EQ(maptest::TakeMessages().size(), 1u);
    EXPECT_EQ(sources.count, 0);
}

TEST(ChangeBodyMotion, BaseMotionReceivesTheChangeAndFramesWithoutBaseAreSkipped) {
    Tree source, dest;
    BaAnimMapping sm = Mapping(), dm = Mapping();
    AddMap(sm, 1, "tx:1 ty:0 tz:0 rz:0 ry:0 rx:0");
    AddMap(dm, 1, "tx:1 ty:0 tz:0 rz:0 ry:0 rx:0");
    BaMotion sourceMotion = MotionWith({1, 2, 3}, 1);
    BaMotion destMotion = MotionWith({1, 2, 3}, 1, 0.0f);
    // The base motion has frames 1 and 3 only, each at 100.
    BaMotion base = MotionWith({1, 3}, 1, 100.0f);
    EXPECT_TRUE(BaChangeBodyMotion(*dest.hips, dm, destMotion, *source.hips, sm, sourceMotion, 1, 3, 1, false, &base, 1,
                                   nullptr));
    // Frame 1 becomes the base 100 plus the source 10. Frame 2 has no base frame and is skipped,
    // keeping 0. Frame 3 becomes 100 + 30 = 130.
    EXPECT_NEAR(destMotion.frame(0)->valueAt(0), 110.0f, 1e-3f);
    EXPECT_EQ(destMotion.frame(1)->valueAt(0), 0.0f);
    EXPECT_NEAR(destMotion.frame(2)->valueAt(0), 130.0f, 1e-3f);
}

TEST(ChangeBodyMotion, PairingHelpers) {
    Tree a, b;
    std::map<int, int> pairs{{1, 40}};
    // The trees are identical, so each body pairs with its own id. The existing entry for body 1
    // keeps its 40 instead of being overwritten.
    EXPECT_TRUE(BaPairBodies(pairs, *b.hips, *a.hips, true));
    EXPECT_EQ(pairs, (std::map<int, int>{{1, 40}, {2, 2}, {3, 3}, {4, 4}}));
    // The jaw gives one tree's head a child the other lacks, so the next pairing fails.
    b.model.addBody(5, 3, "jaw", Translation(0, 0, 1));
    pairs.clear();
    EXPECT_FALSE(BaPairBodies(pairs, *b.hips, *a.hips, true));
    BtGlobalMessages.clear();
    EXPECT_FALSE(BaCheckChildCounts(*a.hips, *b.hips, true));
    EXPECT_EQ(maptest::TakeMessages(),
              (std::vector<std::string>{
                  "The number of children (0) of body head does not match the number of children (1) of body head."}));
    // Without descendants only the two hips are compared, and their counts agree.
    EXPECT_TRUE(BaCheckChildCounts(*a.hips, *b.hips, false));

    BaSysVarSources sources;
    BaSysVarDestinations destinations;
    BaAddSysVarPair(sources, destinations, 7, 8);
    // A second call with the same source 7 appends a new pair instead of merging into the first
    // pair's destination list.
    BaAddSysVarPair(sources, destinations, 7, 9);
    ASSERT_EQ(destinations.count, 2);
    EXPECT_EQ(destinations.data[1].count, 1);
    EXPECT_EQ(destinations.data[1].data[0], 9);
}

TEST(ChangeBodyMotion, UsageCollection) {
    Tree tree;
    BaAnimMapping mapping = Mapping();
    BaUnlockedBodyMap* map = AddMap(mapping, 2, "tx:1 ty:0 rz:2");
    BtDArray<int> ids;
    ids.append(3);
    ids.append(4);
    BtDArray<float> coefficients;
    coefficients.append(0.5f);
    coefficients.append(2.0f);
    map->appendCombTransform(4, ids, coefficients, 1.0f);
    AddMap(mapping, 3, "tx:1");
    // Variables 2 and 4 are held, and the filter admits codes 0, 3 and 5, so only variables 1 and
    // 3 remain.
    mapping.held.sysVarIds = {2, 4};
    BaSysVarUsageMap usage;
    BaCollectSysVarUsage(usage, *tree.spine, mapping, true, Filter({0, 3, 5}));
    ASSERT_EQ(usage.size(), 2u);
    // Variable 1 is used by body 2 and then by body 3, in that order.
    ASSERT_EQ(usage[1].size(), 2u);
    EXPECT_EQ(usage[1][0].bodyId, 2);
    EXPECT_EQ(usage[1][0].orderCode, 3);
    EXPECT_EQ(usage[1][1].bodyId, 3);
    ASSERT_EQ(usage[3].size(), 1u);
    // Variable 3 is the first term of the combined transform and carries its coefficient 0.5.
    EXPECT_EQ(usage[3][0].coefficient, 0.5f);
    EXPECT_EQ(usage[3][0].orderCode, 0);

    // The list form gathers the same usages and appends to a list that is already there.
    BaSysVarUsageLists lists;
    // This entry sets the sysVarId to 1, the orderCode to 4, the coefficient to 1.0 and the bodyId
    // to 7. It must stay at the head of variable 1's list.
    lists[1].append(BaSysVarUsage{1, 4, 1.0f, 7});
    BaCollectSysVarUsage(lists, *tree.spine, mapping, true, Filter({0, 3, 5}));
    ASSERT_EQ(lists.size(), 2u);
    std::vector<std::pair<int, int>> ofOne;  // (body id, order code)
    for (BtListIterator<BaSysVarUsage> it(lists[1]); it; ++it) ofOne.emplace_back(it->bodyId, it->orderCode);
    // The collected usages are appended after the existing entry for body 7, in the same order as
    // in the map form.
    EXPECT_EQ(ofOne, (std::vector<std::pair<int, int>>{{7, 4}, {2, 3}, {3, 3}}));
    ASSERT_EQ(lists[3].count, 1);
    for (BtListIterator<BaSysVarUsage> it(lists[3]); it; ++it) {
        EXPECT_EQ(it->sysVarId, 3);
        EXPECT_EQ(it->coefficient, 0.5f);
        EXPECT_EQ(it->orderCode, 0);
    }
}
