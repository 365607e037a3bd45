// A pipeline's use of mappings, motions and frame tags: finds held while others are added,
// removed or renumbered, a renumbering undone, and a take numbered from its timecode.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mapping/mapping.h"
#include "mapping/motion.h"
#include "mapping/tag_list.h"
#include "mapping/tests/mapping_test_util.h"
#include "toolkit/message_list.h"

namespace {

using maptest::AppendDofs;
using maptest::Describe;
using maptest::TakeMessages;

BaUnlockedBodyMap HeldMap(int bodyId, const char* dofs) {
    BaUnlockedBodyMap map;
    map.bodyId = bodyId;
    AppendDofs(map, dofs);
    map.completeDofs();
    return map;
}

// The variables every part of the mapping names, in a fixed order.
std::vector<int> AllIds(const BaMapping& m) {
    std::vector<int> out;
    for (BtListIterator<BaUnlockedBodyMap*> it(m.bodyMaps); it; ++it) {
        BaUnlockedBodyMap& map = **it;
        out.push_back(map.bodyId);
        map.mapSysVarIds([&](int id) { out.push_back(id); return id; });
        map.mapAuxSysVarIds([&](int id) { out.push_back(id); return id; });
    }
    for (const BaBlendEffectMap& b : m.blendEffectMaps)
        for (const BaBlendSliderMap& s : b.sliders) out.push_back(s.sysVarId);
    for (BtListIterator<BaMaterialTextureIndexMap> it(m.materialTextureIndexMaps); it; ++it)
        out.push_back(it->sysVarId);
    out.push_back(m.numSysVars);
    return out;
}

BaMapping Rig() {
    BaMapping m;
    m.addBodyMap(HeldMap(1, "tx:3 rz:12"));
    BaUnlockedBodyMap arm = HeldMap(2, "ry:7");
    arm.scaleXSysVarId = 7;
    arm.attributes.append(BaBodyMapAttribute(BtStr("focus"), 12, 1));
    m.addBodyMap(arm);
    m.blendEffectMaps.push_back(BaBlendEffectMap{BtStr("face"), {{BtStr("smile"), 7}}});
    m.materialTextureIndexMaps.append(BaMaterialTextureIndexMap{4, 12});
    m.countSysVars();
    return m;
}

// The variables compacted for a motion, then given back their old ids: the whole mapping
// returns, scale, attribute and texture variables with the transforms they go with.
TEST(MappingRenumbering, CompactThenBackGivesTheWholeMappingBack) {
    BtError("earlier");
    BaMapping m = Rig();
    const BaMapping before(m);
    const std::vector<int> ids = AllIds(m);
    BaUnlockedBodyMap* held = m.bodyMap(2);

    BtDArray<int> old = m.compactSysVars();
    ASSERT_EQ(old.count, 3);
    EXPECT_EQ(m.numSysVars, 3);
    BtDArray<int> back;
    for (int i = 0; i < old.count; ++i) back.append(old.data[i]);
    m.renumberSysVars(back);

    EXPECT_EQ(AllIds(m), ids);
    EXPECT_EQ(m, before);
    EXPECT_EQ(m.bodyMap(2), held);
    EXPECT_EQ(held->scaleXSysVarId, 7);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"earlier"}));
}

// A renumbering that swaps two variables keeps each body's scale and attribute on the
// variable its transforms moved to, and counts the variables again.
TEST(MappingRenumbering, SwapMovesEveryUseOfAVariable) {
    BaMapping m;
    BaUnlockedBodyMap hip = HeldMap(1, "tx:1 ry:2");
    hip.scaleYSysVarId = 2;
    hip.attributes.append(BaBodyMapAttribute(BtStr("weight"), 1, 1));
    m.addBodyMap(hip);
    m.materialTextureIndexMaps.append(BaMaterialTextureIndexMap{1, 2});
    BtDArray<int> swap;
    swap.append(2);
    swap.append(1);
    m.renumberSysVars(swap);
    const BaUnlockedBodyMap& map = *m.bodyMap(1);
    EXPECT_EQ(Describe(map), "tx:2 ty:0 tz:0 rz:0 ry:1 rx:0");
    EXPECT_EQ(map.scaleYSysVarId, 1);
    EXPECT_EQ(map.attributes.data[0].sysVarId, 2);
    EXPECT_EQ(BtListIterator<BaMaterialTextureIndexMap>(m.materialTextureIndexMaps)->sysVarId, 1);

    // Moved up past the old count, the count follows.
    BtDArray<int> up;
    up.append(5);
    up.append(9);
    m.renumberSysVars(up);
    EXPECT_EQ(m.numSysVars, 9);
}

// A frame's tag handle either holds pairs or is null: copies and merges that leave no pair
// give a null handle, equal to a frame without tags.
TEST(FrameTags, CopiesThatLeaveNoPairGiveNoList) {
    BaTagListPtr timecodesOnly;
    timecodesOnly.setTag(BtStr("$$tc_audio"), BtStr("01:00:00:00.0000"));
    const BaTagListPtr none;

    struct Case {
        const char* what;
        void (*run)(BaTagListPtr& into, const BaTagListPtr& from);
        bool startFull;
    };
    const Case cases[] = {
        {"assign into null", [](BaTagListPtr& i, const BaTagListPtr& f) { i.assign(f, false); }, false},
        {"assign into full", [](BaTagListPtr& i, const BaTagListPtr& f) { i.assign(f, false); }, true},
        {"addMissing into null", [](BaTagListPtr& i, const BaTagListPtr& f) { i.addMissing(f, false); }, false},
        {"assign itself", [](BaTagListPtr& i, const BaTagListPtr&) { i.assign(i, false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaTagListPtr into;
        if (c.startFull) into.setTag(BtStr("$$tc_audio"), BtStr("02:00:00:00.0000"));
        c.run(into, timecodesOnly);
        EXPECT_TRUE(into.isNull());
        EXPECT_TRUE(into == none);
    }
    // A list emptied by hand and merged in adds nothing.
    BaTagListPtr empty;
    empty.ensure();
    BaTagListPtr into;
    into.merge(empty);
    EXPECT_TRUE(into.isNull());
    into.addMissing(empty, true);
    EXPECT_TRUE(into.isNull());
    // A list emptied by hand holds no tags: it equals a null handle.
    EXPECT_TRUE(empty == none);
    EXPECT_TRUE(none == empty);
}

// A take numbered from its timecode (86 400 at 24 fps is 01:00:00:00): frames found, held
// and inserted on both sides keep their places and addresses.
TEST(MotionTake, FramesFromTheTimecodeHeldAcrossInserts) {
    BtError("earlier");
    BaMotion take(2, 0);
    for (int id = 86400; id < 86410; id += 2) {
        BaFrame f(id, 2);
        f.data[0].value = static_cast<float>(id);
        take.appendFrame(f);
    }
    BaFrame* held = take.findFrame(86404);
    ASSERT_NE(held, nullptr);
    take.insertFrame(BaFrame(86399, 2));
    take.insertFrame(BaFrame(86405, 2));
    take.insertFrame(BaFrame(86420, 2));
    take.appendFrame(BaFrame(86401, 2));
    EXPECT_EQ(take.findFrame(86404), held);
    EXPECT_EQ(held->data[0].value, 86404.0f);
    EXPECT_EQ(take.stepFrameId(86404, 1), 86405);
    EXPECT_EQ(take.stepFrameIdBack(86404, 3), 86400);
    EXPECT_EQ(take.stepFrameIdBack(86400, 2), -1);
    EXPECT_EQ(take.nearestFrameId(86413, 0), 86408);
    EXPECT_EQ(take.nearestFrameId(86414, 0), 86420);
    EXPECT_EQ(take.nearestFrameId(86414, 1), 86408);
    EXPECT_EQ(take.nextFreeFrameId(86399), 86403);
    EXPECT_EQ(take.countFramesInRange(86400, 86410), 7);
    EXPECT_EQ(take.countFramesInRange(86410, 86400), 0);
    BtDArray<int> missing;
    take.missingFrameIds(missing, 86399, 86408);
    EXPECT_EQ(std::vector<int>(missing.data, missing.data + missing.count), (std::vector<int>{86403, 86407}));
    // The frame given as its own new value.
    EXPECT_EQ(take.setFrame(*held), held);
    EXPECT_EQ(held->data[0].value, 86404.0f);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"earlier"}));
}

// A body map and the transforms found for a variable, held while other maps are added,
// combined in, moved, renumbered and removed: the same maps and transforms, found again
// under their new ids.
TEST(MappingHeldFinds, MapsAndTransformsSurviveEditsOfOthers) {
    BtError("earlier");
    BaMapping m = Rig();
    BaUnlockedBodyMap* arm = m.bodyMap(2);
    BtList<const BaUnlockedTransform*> using7;
    m.transformsUsingSysVar(using7, 7);
    ASSERT_EQ(using7.count, 1);
    const BaUnlockedTransform* ry = *BtListIterator<const BaUnlockedTransform*>(using7);

    m.addBodyMap(HeldMap(5, "tz:1"));
    BaMapping other;
    other.addBodyMap(HeldMap(1, "rx:1"));
    m.combine(other, 10, -1);
    EXPECT_EQ(m.bodyMap(2), arm);
    ASSERT_NE(m.bodyMap(11), nullptr);

    std::vector<std::pair<int, int>> swap{{2, 5}, {5, 2}};
    ASSERT_TRUE(m.changeBodyIds(swap));
    EXPECT_EQ(m.bodyMap(5), arm);
    EXPECT_EQ(m.bodyMap(2)->bodyId, 2);
    m.removeBodyMap(2);
    m.removeBodyMap(1);
    EXPECT_EQ(m.bodyMap(5), arm);

    BtDArray<int> old = m.compactSysVars();
    EXPECT_EQ(std::vector<int>(old.data, old.data + old.count), (std::vector<int>{7, 12, 13}));
    EXPECT_EQ(ry->simpleSysVarId(), 1);
    EXPECT_EQ(arm->data[4], ry);
    BtDArray<int> driven;
    m.bodiesDrivenBy(driven, 1);
    EXPECT_EQ(std::vector<int>(driven.data, driven.data + driven.count), (std::vector<int>{5}));
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"earlier"}));
}

// A frame record of a take read back while an unrelated error waits on the list: the
// record judges only what it reads, with or without a tag line.
TEST(FrameRecord, ReadBackUnderAnEarlierError) {
    BaFrame written(86400, 2);
    written.data[0].value = 0.5f;
    written.data[1].value = -2.0f;
    BtPackedTimecode hour = 0;
    ASSERT_TRUE(BtParseTimecode("01:00:00:00", &hour, false));
    written.masterTimecode.set(hour);
    written.tags.setTag(BtStr("scene"), BtStr("take 2"));
    for (bool withTags : {true, false}) {
        SCOPED_TRACE(withTags ? "tag line" : "no tags");
        BaFrame source(written);
        if (!withTags) source.tags.reset();
        std::ostringstream out;
        BtMessageList list;
        ASSERT_TRUE(source.writeText(out, list));
        BtError("earlier");
        std::istringstream in(out.str());
        BaFrame read;
        EXPECT_TRUE(read.readText(in, 2));
        EXPECT_EQ(read, source);
        EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"earlier"}));
    }
}

}  // namespace
