// Motion conversion between mappings, transfer between models and resampling.
#include "mapping/motion_transfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "mapping/anim_mapping.h"
#include "mapping/mapping_file.h"
#include "mapping/motion.h"
#include "mapping/pose_math.h"
#include "mapping/tests/motion_test_util.h"
#include "mapping/tests/pose_test_util.h"
#include "toolkit/message_list.h"

using namespace posetest;

namespace {

// Tests BaConvertMotion, which moves each frame's values from one mapping of the bodies onto
// another and names what it leaves out. It also tests BaResampleMotion, which copies input frames
// to new ids at another rate, and BaBodyHasMotion. Finally it tests BaTransferMotion with its
// context and per-body steps, which carry poses between models through global coordinate systems.
// The fixture clears the global message list around each test and Take drains it, so each
// expectation sees only the messages of the calls just made. A refused conversion or resampling
// leaves its output as it was, and an output that is also the input gets what a copy would.
constexpr float kHalfPi = 1.5707964f;
// The solve options as these tests use them: the first field turns the accuracy check on, and the
// second makes an inaccurate body fail the frame rather than warn.
// InaccurateBodiesFailOrWarnAsAsked exercises all three.
const BaSolveOptions kUnchecked{false, true, 0.1f};
const BaSolveOptions kCheckedFailing{true, true, 0.1f};
const BaSolveOptions kCheckedWarning{true, false, 0.1f};

// One frame per row, numbered consecutively from firstId in row order, so the ids ascend.
BaMotion MakeMotion(const std::vector<std::vector<float>>& frames, int firstId = 1) {
    BaMotion m;
    for (size_t i = 0; i < frames.size(); ++i) {
        BaFrame f = maptest::Frame(frames[i]);
        f.frameId = firstId + static_cast<int>(i);
        m.appendFrame(f);
    }
    return m;
}

// All count values of the frame in order, so that a whole frame can be compared with one
// EXPECT_EQ.
std::vector<float> ValuesOf(const BaFrame& f) {
    std::vector<float> v;
    for (int i = 0; i < f.count; ++i) v.push_back(f.data[i].value);
    return v;
}

// The tree of pose_test_util with a full chain on the hips and rotations on the others:
// hips 1..6, spine 7..9, head 10..12, leg 13..15.
BaMapping TreeMapping() {
    BaMapping m;
    AddMap(m, 1, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    AddMap(m, 2, "rz:7 ry:8 rx:9");
    AddMap(m, 3, "rz:10 ry:11 rx:12");
    AddMap(m, 4, "rz:13 ry:14 rx:15");
    // Each of the variables 1..15 is named by exactly one DOF, so a transfer between identical
    // rigs can be checked value for value.
    m.numSysVars = 15;
    return m;
}

// Entries 0, 1, 3, 5, 7, 9, 12 and 14 scale with k, and each body has at least one of them. Poses
// for two different k therefore move every body, while Pose(1) twice is a still take.
std::vector<float> Pose(float k) {
    return {0.5f * k, -1.0f * k, 2.0f, 0.3f * k, -0.2f,    0.1f * k, 0.4f,     0.2f * k,
            -0.3f,    0.25f * k, 0.1f, -0.15f,   0.6f * k, 0.05f,    -0.2f * k};
}

class MotionTransfer : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    // Cleared again so that a failed expectation leaves no message behind for the next test.
    void TearDown() override { BtGlobalMessages.clear(); }

    // Returns the messages posted so far and removes them from the list; warnings carry the
    // "WARNING: " prefix, as the expectations show.
    std::vector<std::string> Take() { return maptest::TakeMessages(); }
};

// ---------------------------------------------------------------- conversion

TEST_F(MotionTransfer, ConvertWithItselfKeepsSimpleDofVariablesOnly) {
    BaMapping m;
    AddMap(m, 1, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    BaUnlockedBodyMap* spine = AddMap(m, 2, "ry:8 rx:9");
    // A combination on the spine fed by variable 7. No simple DOF names variable 7, so the
    // conversion writes 0 there and names it as body 2 rz (a combination).
    spine->appendCombTransform(6, BtDArray<int>(1, 7), BtDArray<float>(1, 2.0f), 0.0f);
    // The scale variable is also left out and named. Variable 11, which nothing names, reads 0
    // without any mention.
    spine->scaleXSysVarId = 10;
    m.numSysVars = 11;  // 11 is named by no DOF
    BaAnimMapping mapping(m);

    // The ids start at 4 to show that frame ids are carried, not renumbered.
    BaMotion in = MakeMotion({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}}, 4);
    // Only the second frame gets a timecode, fraction and tag. This shows each one is carried per
    // frame, and that the first frame's unset timecode stays unset.
    in.frames.data[1]->masterTimecode.set(123456);
    in.frames.data[1]->masterFraction = 0.25f;
    in.frames.data[1]->tags.setTag("take", "3");

    BaMotion out;
    BaConvertMotion(out, in, mapping, mapping);
    // The values kept at 0 are named: the combination's and the scale's.
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "WARNING: Values of the motion that the output mapping has no place for are left "
                          "out: body 2 rz (a combination), scale x."}));
    ASSERT_EQ(out.numFrames(), 2);
    EXPECT_EQ(matest::idsOf(out), (std::vector<int>{4, 5}));
    EXPECT_EQ(ValuesOf(*out.frame(0)), (std::vector<float>{1, 2, 3, 4, 5, 6, 0, 8, 9, 0, 0}));
    EXPECT_EQ(ValuesOf(*out.frame(1)), (std::vector<float>{11, 12, 13, 14, 15, 16, 0, 18, 19, 0, 0}));
    EXPECT_FALSE(out.frame(0)->masterTimecode.isSet());
    ASSERT_TRUE(out.frame(1)->masterTimecode.isSet());
    EXPECT_EQ(out.frame(1)->masterTimecode.get(), 123456);
    EXPECT_EQ(out.frame(1)->masterFraction, 0.25f);
    EXPECT_EQ(std::string(out.frame(1)->tags.getTag("take").c_str()), "3");
}

TEST_F(MotionTransfer, ConvertTreatsHeldOutputVariablesAsCombinations) {
    BaMapping m;
    AddMap(m, 1, "tx:1 ty:2 tz:3");
    m.numSysVars = 3;
    BaAnimMapping in(m), out(m);
    // Output variable 2 is held, so it is treated as if a combination fed it: the input's 2 is
    // dropped and the slot reads 0.
    out.held.sysVarIds = {2};
    BaMotion motion = MakeMotion({{1, 2, 3}});
    BaMotion result;
    BaConvertMotion(result, motion, in, out);
    EXPECT_EQ(
        Take(),
        (std::vector<std::string>{
            "WARNING: Values of the motion that the output mapping has no place for are left out: body 1 ty (held)."}));
    ASSERT_EQ(result.numFrames(), 1);
    EXPECT_EQ(ValuesOf(*result.frame(0)), (std::vector<float>{1, 0, 3}));
}

TEST_F(MotionTransfer, ConvertAveragesInputsThatFeedOneOutput) {
    BaMapping inMap, outMap;
    AddMap(inMap, 1, "rx:1 ry:2 rx:3");
    inMap.numSysVars = 3;
    AddMap(outMap, 7, "tx:2");  // another body, still in the input: body ids pair maps
    AddMap(outMap, 1, "rx:1 ry:2 rx:1");
    outMap.numSysVars = 2;
    AddMap(inMap, 7, "tx:3");
    BaAnimMapping in(inMap), out(outMap);
    // Output 1 averages input 1 (1) and input 3 (4) to 2.5. Output 2 averages input 2 (5) and
    // input 3 (4) to 4.5.
    BaMotion motion = MakeMotion({{1.0f, 5.0f, 4.0f}});
    BaMotion result;
    BaConvertMotion(result, motion, in, out);
    EXPECT_TRUE(Take().empty());
    ASSERT_EQ(result.numFrames(), 1);
    // Variable 1 is the mean of input 1 and input 3; variable 2 of input 2 (ry) and input 3 (tx).
    EXPECT_EQ(ValuesOf(*result.frame(0)), (std::vector<float>{2.5f, 4.5f}));
}

TEST_F(MotionTransfer, ConvertRefusesIncompatibleMapsAndLeavesOutUntouched) {
    struct Case {
        const char* name;
        const char* inChain;
        int inBody;
        const char* outChain;
        std::vector<std::string> messages;
    };
    // Each refusal posts the same three errors in order, the first naming the body. A lock in the
    // input against a variable in the output is refused, whereas a lock only in the output draws a
    // warning in ConvertNamesEveryValueItLeavesOut.
    const std::vector<Case> cases = {
        {"missing body",
         "rx:1",
         3,
         "rx:1",
         {"Could not find mapping for body id 2.", "Body mappings are incompatible.", "Unable to convert motion."}},
        {"rotation into translation",
         "rx:1",
         2,
         "tx:1",
         {"The body maps for body 2 do not match.", "Body mappings are incompatible.", "Unable to convert motion."}},
        {"locked input",
         "rx:0",
         2,
         "rx:1",
         {"The body maps for body 2 do not match.", "Body mappings are incompatible.", "Unable to convert motion."}},
        {"shorter output chain",
         "rx:1 ry:2",
         2,
         "rx:1",
         {"The body maps for body 2 do not match.", "Body mappings are incompatible.", "Unable to convert motion."}},
        {"another axis",
         "rx:1 tz:2",
         2,
         "ry:1 tx:2",
         {"The body maps for body 2 do not match.", "Body mappings are incompatible.", "Unable to convert motion."}},
        // x z y to z y x: the old angles in the new order would turn the pose.
        {"rotations in another order",
         "rx:1 rz:2 ry:3",
         2,
         "rz:2 ry:3 rx:1",
         {"The body maps for body 2 do not match.", "Body mappings are incompatible.", "Unable to convert motion."}},
        {"a translation on the other side of a rotation",
         "tx:1 rz:2",
         2,
         "rz:2 tx:1",
         {"The body maps for body 2 do not match.", "Body mappings are incompatible.", "Unable to convert motion."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaMapping inMap, outMap;
        AddMap(inMap, c.inBody, c.inChain);
        AddMap(outMap, 2, c.outChain);
        inMap.numSysVars = outMap.numSysVars = 2;
        BaAnimMapping in(inMap), out(outMap);
        BaMotion motion = MakeMotion({{1, 2}});
        // The output starts with one frame of id 30, and a refused conversion must leave that
        // frame as the only one.
        BaMotion result = MakeMotion({{9, 9}}, 30);
        BaConvertMotion(result, motion, in, out);
        EXPECT_EQ(Take(), c.messages);
        EXPECT_EQ(matest::idsOf(result), (std::vector<int>{30}));
    }
}

// A motion library converted to another revision of its mapping: pelvis (1..6), spine (7, 8),
// head (9..11) and arm (rz ry rx on 12..14). Whatever the output has no place for is left out
// and named in one warning, body by body; every other value reaches its variable.
TEST_F(MotionTransfer, ConvertNamesEveryValueItLeavesOut) {
    const char* const kLeftOut =
        "WARNING: Values of the motion that the output mapping has no place for are left out: ";
    struct Map {
        int body;
        const char* chain;
    };
    const std::vector<Map> rig = {
        {1, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6"}, {2, "rz:7 ry:8"}, {3, "rz:9 ry:10 rx:11"}, {4, "rz:12 ry:13 rx:14"}};
    // A copy of rig in which the arm's map, the last one, is replaced by the given chain, or
    // dropped when arm is null.
    auto withArm = [&](const char* arm) {
        std::vector<Map> maps(rig.begin(), rig.end() - 1);
        if (arm) maps.push_back({4, arm});
        return maps;
    };
    struct Case {
        const char* name;
        std::vector<Map> in, out;
        std::function<void(BaMapping& in, BaMapping& out)> edit;  // may be empty
        std::string warning;                                      // empty: no message
        std::vector<int> zeroed;                                  // variables that come out 0
    };
    // Appends to the end of a body's chain a combination on the given DOF, fed by variable var;
    // the chain's own DOF for it must be absent.
    auto comb = [](BaMapping& m, int body, int dof, int var) {
        BaUnlockedBodyMap* map = m.bodyMap(body);
        map->insertCombTransform(map->count, dof, BtDArray<int>(1, var), BtDArray<float>(1, 1.0f), 0.0f);
    };
    const std::vector<Case> cases = {
        {"the same mapping", rig, rig, nullptr, "", {}},
        {"the arm's rx locked", rig, withArm("rz:12 ry:13 rx:0"), nullptr, "body 4 rx (locked).", {14}},
        {"the arm not mapped", rig, withArm(nullptr), nullptr, "body 4 (not mapped).", {12, 13, 14}},
        {"the arm's rx beyond the output's count",
         rig,
         withArm("rz:12 ry:13 rx:15"),
         nullptr,
         "body 4 rx (variable 15, beyond the output's 14).",
         {14}},
        {"the arm's rx a combination",
         rig,
         withArm("rz:12 ry:13"),
         [&](BaMapping&, BaMapping& out) { comb(out, 4, 4, 14); },
         "body 4 rx (a combination).",
         {14}},
        {"scale and attribute variables",
         rig,
         rig,
         [](BaMapping& in, BaMapping&) {
             // Variables 13 and 11 are still carried by the arm's ry and the head's rx. The scale
             // and the attribute are therefore named as left out, yet no value comes out 0.
             in.bodyMap(4)->scaleYSysVarId = 13;
             in.bodyMap(4)->appendAttribute(BaBodyMapAttribute("grip", 11, BaBodyMapAttribute::FloatType));
         },
         "body 4 scale y, attribute \"grip\".",
         {}},
        {"an attribute kept in tags read from a variable",
         rig,
         rig,
         [](BaMapping& in, BaMapping& out) {
             // The input keeps mass in tags (variable 0), while the output would read it from
             // variable 14. That is named, yet variable 14 still gets the arm's rx and the tag
             // still comes through.
             in.bodyMap(2)->appendAttribute(BaBodyMapAttribute("mass", 0, BaBodyMapAttribute::FloatType));
             out.bodyMap(2)->appendAttribute(BaBodyMapAttribute("mass", 14, BaBodyMapAttribute::FloatType));
         },
         "body 2 attribute \"mass\".",
         {}},
        // Tags go with the frames: an attribute kept there on both sides is carried.
        {"an attribute kept in tags on both sides",
         rig,
         rig,
         [](BaMapping& in, BaMapping& out) {
             // Kept in tags on both sides, the attribute draws no warning, and frame 0's
             // body2.mass tag travels with its frame.
             in.bodyMap(2)->appendAttribute(BaBodyMapAttribute("mass", 0, BaBodyMapAttribute::FloatType));
             out.bodyMap(2)->appendAttribute(BaBodyMapAttribute("mass", 0, BaBodyMapAttribute::FloatType));
         },
         "",
         {}},
        {"a lock in the input as in the output",
         withArm("rz:12 ry:13 rx:0"),
         withArm("rz:12 ry:13 rx:0"),
         nullptr,
         "",
         {14}},
        {"an unmapped body without values", withArm("rz:0 ry:0 rx:0"), withArm(nullptr), nullptr, "", {12, 13, 14}},
        {"several bodies",
         rig,
         {{1, "tx:1 ty:2 tz:0 rz:4 ry:5 rx:6"}, {3, "rz:9 ry:10 rx:11"}, {4, "rz:12 ry:13 rx:0"}},
         nullptr,
         "body 1 tz (locked); body 4 rx (locked); body 2 (not mapped).",
         {3, 7, 8, 14}},
    };
    // In the several-bodies case the warning lists the locked DOFs of bodies 1 and 4 before the
    // unmapped body 2. Body 2's variables 7 and 8 come out 0 along with 3 and 14.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaMapping inMap, outMap;
        for (const Map& m : c.in) AddMap(inMap, m.body, m.chain);
        for (const Map& m : c.out) AddMap(outMap, m.body, m.chain);
        // Both sides count 14 variables; the case with rx on variable 15 is named against this 14.
        inMap.numSysVars = outMap.numSysVars = 14;
        if (c.edit) c.edit(inMap, outMap);
        BaAnimMapping in(inMap), out(outMap);
        std::vector<float> values;
        for (int v = 1; v <= 14; ++v) values.push_back(0.1f * static_cast<float>(v));
        // Two frames numbered from 86400. The values are checked on the second frame, and the tag,
        // set only on the first, is checked on the first.
        BaMotion motion = MakeMotion({values, values}, 86400);
        motion.frames.data[0]->tags.setTag("body2.mass", "70");
        BaMotion result;
        BaConvertMotion(result, motion, in, out);
        EXPECT_EQ(Take(),
                  c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{kLeftOut + c.warning});
        ASSERT_EQ(result.numFrames(), 2);
        std::vector<float> expected = values;
        // Variables are numbered from 1, so variable v sits at index v - 1; for example, zeroed 14
        // clears index 13, where 1.4 was.
        for (int v : c.zeroed) expected[static_cast<size_t>(v - 1)] = 0.0f;
        EXPECT_EQ(ValuesOf(*result.frame(1)), expected);
        EXPECT_EQ(std::string(result.frame(0)->tags.getTag("body2.mass").c_str()), "70");
    }

    // An empty take loses nothing; a refused conversion posts its errors alone.
    BaMapping inMap, lockedMap, refusedMap;
    for (const Map& m : rig) AddMap(inMap, m.body, m.chain);
    for (const Map& m : withArm("rz:12 ry:13 rx:0")) AddMap(lockedMap, m.body, m.chain);
    for (const Map& m : withArm("rz:12 ry:13 rx:0")) AddMap(refusedMap, m.body == 2 ? 2 : m.body, m.chain);
    refusedMap.bodyMap(2)->insertTransform(0, 1, 7);  // tx on the spine's rz variable
    inMap.numSysVars = lockedMap.numSysVars = refusedMap.numSysVars = 14;
    BaAnimMapping in(inMap), locked(lockedMap), refused(refusedMap);
    BaMotion empty, result;
    // An empty motion has no value to lose, so even the locked output posts no warning.
    BaConvertMotion(result, empty, in, locked);
    EXPECT_TRUE(Take().empty());
    BaMotion motion = MakeMotion({std::vector<float>(14, 1.0f)});
    // The spine's extra tx makes the maps differ, so only the three errors appear and no left-out
    // warning. result, still empty from the empty take, stays empty.
    BaConvertMotion(result, motion, in, refused);
    EXPECT_EQ(Take(), (std::vector<std::string>{"The body maps for body 2 do not match.",
                                                "Body mappings are incompatible.", "Unable to convert motion."}));
    EXPECT_EQ(result.numFrames(), 0);
}

TEST_F(MotionTransfer, ConvertIgnoresAnOlderErrorOnTheList) {
    BaMapping m;
    AddMap(m, 1, "tx:1");
    m.numSysVars = 1;
    BaAnimMapping mapping(m);
    BaMotion motion = MakeMotion({{3}});
    BaMotion result;
    // An error already on the list must not stop the conversion: the call succeeds, and the older
    // message is the only one left.
    BtError("older");
    BaConvertMotion(result, motion, mapping, mapping);
    EXPECT_EQ(Take(), (std::vector<std::string>{"older"}));
    ASSERT_EQ(result.numFrames(), 1);
    EXPECT_EQ(result.frame(0)->valueAt(0), 3.0f);
}

// A mapping file of one body map on body 1 whose chain is written in the order given and
// whose entries (tx ty tz rx ry rz) are the ids given; the reader puts the chain into its
// canonical order.
BaAnimMapping ReadOneBodyMapping(const char* order, const char* entries) {
    std::istringstream text(std::string("Zan Graphic Mapping File\nv1.0\n3\n1\n1\n") + order + "\n" + entries + "\n");
    BaMapping m;
    // Any message the reader posts stays on the global list; the caller checks that the list is
    // empty before relying on the chain.
    BaMappingRead(m, text, false);
    return BaAnimMapping(m);
}

// The DOF names of the mapping's first body map, in chain order.
std::string ChainText(const BaMapping& mapping) {
    BtListIterator<BaUnlockedBodyMap*> it(mapping.bodyMaps);
    // With no body maps the result is an empty string. Otherwise each DOF name is followed by a
    // space, as in "tx ty tz rx ry rz ".
    if (!it) return "";
    const BaUnlockedBodyMap& map = **it;
    std::string text;
    for (int p = 0; p < map.count; ++p) text += std::string(BaDofName(map.dofIndexAt(p)).c_str()) + " ";
    return text;
}

// A rigger locks rx of a chain written rx ry rz: the reader moves the locked rx behind ry.
// Each value stays on its axis; rx's own values are the ones left out, and named.
TEST_F(MotionTransfer, ConvertKeepsEachValueOnItsAxisWhereALockReordersTheChain) {
    const BaAnimMapping a = ReadOneBodyMapping("4 5 6 1 2 3", "0 0 0 1 2 3");
    const BaAnimMapping b = ReadOneBodyMapping("4 5 6 1 2 3", "0 0 0 0 2 3");
    ASSERT_TRUE(Take().empty());
    ASSERT_EQ(ChainText(a), "tx ty tz rx ry rz ");
    ASSERT_EQ(ChainText(b), "tx ty tz ry rx rz ");
    // The values 0.1, 0.2 and 0.3 are a's rx, ry and rz. b carries ry and rz on variables 2 and 3,
    // so only the 0.1 is lost.
    BaMotion motion = MakeMotion({{0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}}, 86400);
    BaMotion result;
    BaConvertMotion(result, motion, a, b);
    EXPECT_EQ(Take(), (std::vector<std::string>{"WARNING: Values of the motion that the output mapping has no place "
                                                "for are left out: body 1 rx (locked)."}));
    ASSERT_EQ(result.numFrames(), 2);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(ValuesOf(*result.frame(k)), (std::vector<float>{0.0f, 0.2f, 0.3f}));
}

// Chains whose carried DOFs come in the same turns pair by axis, whatever the order of their
// translations among themselves.
TEST_F(MotionTransfer, ConvertPairsByAxisNotByPlace) {
    struct Case {
        const char* name;
        const char* inChain;
        const char* outChain;
        std::vector<float> values;
        std::vector<std::string> messages;
    };
    // In the second case the input has tx=1, ty=2 and rz=3, and the output reads ty into 1, rz
    // into 2 and tx into 3, which gives {2, 3, 1}. Translations may swap among themselves, unlike
    // a translation moved across a rotation, which is refused.
    const std::vector<Case> cases = {
        {"translations in another order", "tx:1 ty:2 rz:3", "ty:2 tx:1 rz:3", {1, 2, 3}, {}},
        {"another variable per axis", "tx:1 ty:2 rz:3", "ty:1 tx:3 rz:2", {2, 3, 1}, {}},
        // The locked axis's values are left out, and named.
        {"an output axis locked",
         "rx:1 ry:2 rz:3",
         "ry:2 rx:0 rz:3",
         {0, 2, 3},
         {"WARNING: Values of the motion that the output mapping has no place for are left out: body 2 rx (locked)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaMapping inMap, outMap;
        AddMap(inMap, 2, c.inChain);
        AddMap(outMap, 2, c.outChain);
        inMap.numSysVars = outMap.numSysVars = 3;
        BaAnimMapping in(inMap), out(outMap);
        BaMotion motion = MakeMotion({{1, 2, 3}});
        BaMotion result;
        BaConvertMotion(result, motion, in, out);
        EXPECT_EQ(Take(), c.messages);
        ASSERT_EQ(result.numFrames(), 1);
        EXPECT_EQ(ValuesOf(*result.frame(0)), c.values);
    }
}

// Converting, transferring or resampling a motion into itself gives what a separate copy of
// it as the output gives: every made frame once more, after the frames of its id.
TEST_F(MotionTransfer, ConvertIntoItsOwnInputActsAsOnACopy) {
    BaMapping m;
    AddMap(m, 1, "tx:1 ty:2");
    m.numSysVars = 3;  // 3 is named by no DOF and comes out 0
    BaAnimMapping mapping(m);
    BaMotion motion = MakeMotion({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    motion.frames.data[1]->tags.setTag("take", "2");

    // expected starts as the motion itself, so converting a copy into it gives the reference
    // result for the in-place call that follows.
    BaMotion expected = motion;
    const BaMotion copy = motion;
    BaConvertMotion(expected, copy, mapping, mapping);
    BaConvertMotion(motion, motion, mapping, mapping);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(matest::idsOf(motion), (std::vector<int>{1, 1, 2, 2, 3, 3}));
    EXPECT_TRUE(motion == expected);
    // Index 3 is the converted frame of id 2, placed after the original. Its third variable, which
    // nothing names, reads 0, and its tag is carried.
    EXPECT_EQ(ValuesOf(*motion.frame(3)), (std::vector<float>{4, 5, 0}));
    EXPECT_EQ(std::string(motion.frame(3)->tags.getTag("take").c_str()), "2");
}

TEST_F(MotionTransfer, ResampleIntoItsOwnInputActsAsOnACopy) {
    BaMotion motion;
    for (int id = 1; id <= 3; ++id) {
        BaFrame f(id, 1);
        f.data[0] = static_cast<float>(id * 10);
        motion.appendFrame(f);
    }
    BaMotion expected = motion;
    const BaMotion copy = motion;
    // Doubling: output n copies input n·0.5 + 0.5 truncated, so outputs 1..6 read 10, 10, 20, 20,
    // 30, 30. Each lands after the existing frame of its id, which gives the interleaved values
    // below.
    BaResampleMotion(expected, copy, 60.0f, 30.0f);
    BaResampleMotion(motion, motion, 60.0f, 30.0f);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(matest::idsOf(motion), (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 5, 6}));
    EXPECT_EQ(matest::perFrame(motion, [](const BaFrame& f) { return f.valueAt(0); }),
              (std::vector<float>{10, 10, 20, 10, 30, 20, 20, 30, 30}));
    EXPECT_TRUE(motion == expected);
}

// ---------------------------------------------------------------- resampling

TEST_F(MotionTransfer, ResampleHalvesAndDoublesTheRate) {
    BaMotion in;
    for (int id = 1; id <= 9; ++id) {
        BaFrame f(id, 1);
        f.data[0] = static_cast<float>(id * 10);
        if (id == 6) continue;  // a missing input frame leaves a gap in the output
        in.appendFrame(f);
    }
    in.frames.data[1]->tags.setTag("take", "2");

    BaMotion half;
    // Halving: output n copies input 2n, so outputs 1, 2 and 4 come from inputs 2, 4 and 8. Output
    // 3 would need the missing input 6. Output 1 also takes input 2's tag.
    BaResampleMotion(half, in, 30.0f, 60.0f);
    EXPECT_EQ(matest::idsOf(half), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(matest::perFrame(half, [](const BaFrame& f) { return f.valueAt(0); }), (std::vector<float>{20, 40, 80}));
    EXPECT_EQ(std::string(half.frame(0)->tags.getTag("take").c_str()), "2");

    BaMotion twice;
    BaResampleMotion(twice, in, 60.0f, 30.0f);
    // n·0.5 + 0.5 truncated: 1, 1, 2, 2, ... up to input 9 at output 17 and 18.
    std::vector<float> expected;
    std::vector<int> ids;
    for (int n = 1; n <= 18; ++n) {
        // Source 6 is the missing input, so outputs 11 (5.5 + 0.5) and 12 (6.5 + 0.5, truncated)
        // are absent.
        int source = static_cast<int>(n * 0.5f + 0.5);
        if (source == 6) continue;
        ids.push_back(n);
        expected.push_back(static_cast<float>(source * 10));
    }
    EXPECT_EQ(matest::idsOf(twice), ids);
    EXPECT_EQ(matest::perFrame(twice, [](const BaFrame& f) { return f.valueAt(0); }), expected);
    EXPECT_TRUE(Take().empty());
}

// A take at 120 frames per second numbered from its timecode (20:00:00:00, frame 8 640 000)
// taken to 48: output frame n copies input frame n·2.5 rounded, so the cadence of the copies
// stays 3, 2, 3, 2 however high the ids.
TEST_F(MotionTransfer, ResampleKeepsTheCadenceOfATakeNumberedFromItsTimecode) {
    // The first output id is kFirst·2/5 = 3 456 000. The 16 outputs copy sources up to kFirst + 38
    // of the 40 inputs; the next would need kFirst + 40.
    constexpr int kFirst = 8640000;
    BaMotion in;
    for (int id = kFirst; id < kFirst + 40; ++id) {
        BaFrame f(id, 1);
        f.data[0] = static_cast<float>(id - kFirst);
        in.appendFrame(f);
    }
    BaMotion out;
    BaResampleMotion(out, in, 48.0f, 120.0f);
    ASSERT_EQ(out.numFrames(), 16);
    for (int i = 0; i < out.numFrames(); ++i) {
        const int n = out.frame(i)->frameId;
        EXPECT_EQ(n, kFirst * 2 / 5 + i);
        // Done in integers because above 2^23 a float's spacing is 1, so n·2.5 in float could not
        // keep the half that decides the rounding. For example, output kFirst·2/5 + 1 gives (17
        // 280 005 + 1)/2 = kFirst + 3.
        const long long source = (static_cast<long long>(n) * 5 + 1) / 2;  // n·2.5 + 0.5, truncated
        EXPECT_EQ(out.frame(i)->valueAt(0), static_cast<float>(source - kFirst)) << "output frame " << n;
    }
    EXPECT_TRUE(Take().empty());
}

TEST_F(MotionTransfer, ResampleRefusesBadRatesAndHugeOutputs) {
    BaMotion in = MakeMotion({{1}, {2}});
    // The second frame's id of 1000 widens the span, so an output rate a million times the input's
    // goes past the frame limit.
    in.frames.data[1]->frameId = 1000;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float outRate, inRate;
        const char* message;
    };
    const char* rates = "Cannot resample the motion: the frame rates must be positive and finite.";
    // Each bad case must post exactly its message and leave out's single frame of id 5. In the
    // pairs 1e-38 and 1e38 each rate is positive and finite on its own, but their ratio, 1e-76 or
    // 1e76, lies outside float's range, and these too get the rates message.
    const Case cases[] = {{0.0f, 30.0f, rates},
                          {30.0f, -1.0f, rates},
                          {inf, 30.0f, rates},
                          {30.0f, nan, rates},
                          {1e-38f, 1e38f, rates},
                          {1e38f, 1e-38f, rates},
                          {1e6f, 1.0f, "Cannot resample the motion: it would have more than 10000000 frames."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outRate);
        BaMotion out = MakeMotion({{7}}, 5);
        BaResampleMotion(out, in, c.outRate, c.inRate);
        EXPECT_EQ(Take(), (std::vector<std::string>{c.message}));
        EXPECT_EQ(matest::idsOf(out), (std::vector<int>{5}));
    }
    BaMotion out;
    // An empty input gives an empty output with no message and no refusal.
    BaResampleMotion(out, BaMotion(), 30.0f, 60.0f);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(Take().empty());
}

// ---------------------------------------------------------------- motion test

TEST_F(MotionTransfer, BodyHasMotionLooksAtTheBodysVariablesOnly) {
    BaMapping m;
    AddMap(m, 1, "tx:1 ty:2");
    AddMap(m, 2, "rx:0");
    BaUnlockedBodyMap* comb = AddMap(m, 3, "");
    // Body 3 has no simple DOF, only a combination fed by variable 4, whose values run 4, 5, 4.
    comb->appendCombTransform(4, BtDArray<int>(1, 4), BtDArray<float>(1, 1.0f), 0.0f);
    AddMap(m, 4, "rz:5");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Variable 3 changes (3, 9, 3) but no body names it. Variable 5 is NaN in every frame, and
    // body 4 still counts as moving.
    BaMotion motion = MakeMotion({{1, 2, 3, 4, nan}, {1, 2, 9, 5, nan}, {1, 2, 3, 4, nan}});
    struct Case {
        int body;
        bool moves;
    };
    // 1: constant values; 2: no variable; 3: a combination on a changing variable;
    // 4: not a number; 5: no body map.
    for (Case c : {Case{1, false}, Case{2, false}, Case{3, true}, Case{4, true}, Case{5, false}}) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(BaBodyHasMotion(c.body, m, motion), c.moves);
    }
    // An empty motion has no frames, so no body has motion.
    EXPECT_FALSE(BaBodyHasMotion(3, m, BaMotion()));
}

// ---------------------------------------------------------------- transfer

struct TreeRig {
    // Two separate Tree models and two mappings from TreeMapping; each test changes one side to
    // make them differ.
    Tree source, target;
    BaAnimMapping sourceMapping{TreeMapping()}, targetMapping{TreeMapping()};
};

TEST_F(MotionTransfer, TransferBetweenIdenticalModelsReproducesTheValues) {
    TreeRig rig;
    BaMotion motion = MakeMotion({Pose(1.0f), Pose(-0.5f), Pose(0.2f)}, 3);
    // The timecode and tag go on the last frame only, to show that they are carried with their
    // frame.
    motion.frames.data[2]->masterTimecode.set(77);
    motion.frames.data[2]->tags.setTag("take", "1");
    BaMotion out;
    // After the target mapping come, as these tests use them: whether rest poses are matched,
    // whether only bodies with motion are carried, the solve options, a further 0.1, and whether a
    // body missing from the target is only a warning.
    BaTransferMotion(1.0f, out, rig.source.model, rig.sourceMapping, motion, rig.target.model, rig.targetMapping, false,
                     false, kUnchecked, 0.1f, false);
    EXPECT_TRUE(Take().empty());
    ASSERT_EQ(out.numFrames(), 3);
    EXPECT_EQ(matest::idsOf(out), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(out.numSysVars, 15);
    for (int f = 0; f < 3; ++f) {
        ASSERT_EQ(out.frame(f)->count, 15);
        for (int v = 0; v < 15; ++v) EXPECT_NEAR(out.frame(f)->valueAt(v), motion.frame(f)->valueAt(v), 1e-4f);
    }
    EXPECT_EQ(out.frame(2)->masterTimecode.get(), 77);
    EXPECT_EQ(std::string(out.frame(2)->tags.getTag("take").c_str()), "1");
}

// The same rig with its reference body placed (moved and turned) in the source, the target,
// both or neither, with and without matching rest poses: the reference body contributes
// nothing to a body's global frame (as in the pose math and in the rest check), so every
// transfer reproduces the source's values, a mapped reference body's own value included.
TEST_F(MotionTransfer, PlacedReferenceBodyChangesNoValue) {
    const BtCoordSystem placement = Frame(Product(Rot(0, 0.7f), Rot(1, 0.3f)), BtPoint(0.5f, 0, 1));
    BaMapping withReference = TreeMapping();
    // Body 0 gets a single variable, 16 on rz, with its translations and other turns locked.
    AddMap(withReference, 0, "tx:0 ty:0 tz:0 rz:16 ry:0 rx:0");
    withReference.numSysVars = 16;
    std::vector<float> pose = Pose(1.0f);
    // Variable 16's 0.35 must come back, even though the placement moves and turns body 0.
    pose.push_back(0.35f);
    const BaMotion motion = MakeMotion({pose});
    const BaAnimMapping mapping{withReference};
    for (int sourcePlaced = 0; sourcePlaced < 2; ++sourcePlaced)
        for (int targetPlaced = 0; targetPlaced < 2; ++targetPlaced)
            for (bool matchRestPoses : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "source placed " << sourcePlaced << ", target placed "
                                                  << targetPlaced << ", matching rest poses " << matchRestPoses);
                Tree source, target;
                if (sourcePlaced) source.model.bodies.data[0]->setBaseCoordSystem(placement);
                if (targetPlaced) target.model.bodies.data[0]->setBaseCoordSystem(placement);
                BaMotion out;
                BaTransferMotion(1.0f, out, source.model, mapping, motion, target.model, mapping, matchRestPoses, false,
                                 kUnchecked, 0.1f, false);
                EXPECT_TRUE(Take().empty());
                ASSERT_EQ(out.numFrames(), 1);
                for (int v = 0; v < 16; ++v)
                    EXPECT_NEAR(out.frame(0)->valueAt(v), pose[size_t(v)], 1e-4f) << "variable " << v + 1;
            }
}

// The take's frame rate and timecode rate go with its frames onto the target.
TEST_F(MotionTransfer, TransferCarriesTheTakesProperties) {
    TreeRig rig;
    BaMotion motion = MakeMotion({Pose(1.0f), Pose(-0.5f)}, 86400);
    // The properties are compared whole, so every key on the source must reach the output.
    motion.setProperty("FRAME_RATE", "120");
    motion.setProperty("TIMECODE_RATE", "30");
    BaMotion out;
    BaTransferMotion(1.0f, out, rig.source.model, rig.sourceMapping, motion, rig.target.model, rig.targetMapping, false,
                     false, kUnchecked, 0.1f, false);
    EXPECT_TRUE(Take().empty());
    ASSERT_EQ(out.numFrames(), 2);
    EXPECT_EQ(out.properties, motion.properties);
}

TEST_F(MotionTransfer, TransferAtScaleTwoDoublesTheGlobalOrigins) {
    TreeRig rig;
    BaMotion motion = MakeMotion({Pose(1.0f)});
    BaMotion out;
    BaTransferMotion(2.0f, out, rig.source.model, rig.sourceMapping, motion, rig.target.model, rig.targetMapping, false,
                     false, kUnchecked, 0.1f, false);
    EXPECT_TRUE(Take().empty());
    ASSERT_EQ(out.numFrames(), 1);
    BtCoordSystem s, t;
    // Each side's global frame is taken with its own model and mapping; only the hips are
    // compared, with the source origin doubled.
    BaBodyGlobalCoordSystem(s, *rig.source.hips, rig.sourceMapping, *motion.frame(0));
    BaBodyGlobalCoordSystem(t, *rig.target.hips, rig.targetMapping, *out.frame(0));
    BtPoint so, to;
    s.getOrigin(&so);
    t.getOrigin(&to);
    so *= 2.0f;
    ExpectNear(to, so, 1e-3f);
    // The orientations stay the source's.
    BtMatrix3x3 sr, tr;
    s.getRotation(&sr);
    t.getRotation(&tr);
    ExpectNear(tr, sr, 1e-4f);
}

TEST_F(MotionTransfer, MissingTargetBodiesAsWarningsOrErrors) {
    TreeRig rig;
    // Renaming the target's leg makes it missing, since the message names leg as absent from the
    // target.
    rig.target.leg->setName("foot");
    BaMotion motion = MakeMotion({Pose(1.0f), Pose(0.5f)});
    {
        BaMotion out;
        BaTransferMotion(1.0f, out, rig.source.model, rig.sourceMapping, motion, rig.target.model, rig.targetMapping,
                         false, false, kUnchecked, 0.1f, true);
        EXPECT_EQ(Take(), (std::vector<std::string>{"WARNING: Body leg exists in the source but does not exist in "
                                                    "the target."}));
        EXPECT_EQ(out.numFrames(), 2);
    }
    {
        BaMotion out;
        BaTransferMotion(1.0f, out, rig.source.model, rig.sourceMapping, motion, rig.target.model, rig.targetMapping,
                         false, false, kUnchecked, 0.1f, false);
        EXPECT_EQ(Take(),
                  (std::vector<std::string>{"Body leg exists in the source but does not exist in the target."}));
        EXPECT_TRUE(out.isEmpty());
    }
    {
        // The leg moves: only bodies with motion still reports it, in its own words.
        BaMotion out;
        BaTransferMotion(1.0f, out, rig.source.model, rig.sourceMapping, motion, rig.target.model, rig.targetMapping,
                         false, true, kUnchecked, 0.1f, false);
        EXPECT_EQ(Take(), (std::vector<std::string>{"Body leg has motion in the source but does not exist in the "
                                                    "target."}));
        EXPECT_TRUE(out.isEmpty());
    }
    {
        // A still leg is no concern of a transfer of moving bodies only.
        BaMotion still = MakeMotion({Pose(1.0f), Pose(1.0f)});
        BaMotion out;
        BaTransferMotion(1.0f, out, rig.source.model, rig.sourceMapping, still, rig.target.model, rig.targetMapping,
                         false, true, kUnchecked, 0.1f, false);
        EXPECT_TRUE(Take().empty());
        EXPECT_EQ(out.numFrames(), 2);
    }
}

TEST_F(MotionTransfer, UnmappedTargetBodiesAreErrorsUnlessStill) {
    BaMapping unmappedLeg;
    AddMap(unmappedLeg, 1, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    AddMap(unmappedLeg, 2, "rz:7 ry:8 rx:9");
    AddMap(unmappedLeg, 3, "rz:10 ry:11 rx:12");
    unmappedLeg.numSysVars = 15;
    TreeRig rig;
    // The target mapping has no map for the leg (body 4), while the target model keeps the leg.
    BaAnimMapping target(unmappedLeg);
    BaMotion moving = MakeMotion({Pose(1.0f), Pose(0.5f)});
    BaMotion still = MakeMotion({Pose(1.0f), Pose(1.0f)});
    struct Case {
        const char* name;
        const BaMotion* motion;
        bool onlyMoving;
        std::vector<std::string> messages;
        int frames;
    };
    const Case cases[] = {
        {"all bodies", &moving, false, {"Body leg is mapped in the source but is not mapped in the target."}, 0},
        {"moving leg", &moving, true, {"Body leg has motion in the source but is not mapped in the target."}, 0},
        {"still leg", &still, true, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaMotion out;
        BaTransferMotion(1.0f, out, rig.source.model, rig.sourceMapping, *c.motion, rig.target.model, target, false,
                         c.onlyMoving, kUnchecked, 0.1f, false);
        EXPECT_EQ(Take(), c.messages);
        EXPECT_EQ(out.numFrames(), c.frames);
    }
}

TEST_F(MotionTransfer, OnlyBodiesWithMotionLeavesStillLeavesAtZero) {
    TreeRig rig;
    std::vector<float> a = Pose(1.0f), b = Pose(0.5f);
    // The leg (13..15) holds one pose throughout; the head (10..12) moves.
    for (int v = 12; v < 15; ++v) b[static_cast<size_t>(v)] = a[static_cast<size_t>(v)];
    BaMotion motion = MakeMotion({a, b});
    BaMotion out;
    BaTransferMotion(1.0f, out, rig.source.model, rig.sourceMapping, motion, rig.target.model, rig.targetMapping, false,
                     true, kUnchecked, 0.1f, false);
    EXPECT_TRUE(Take().empty());
    ASSERT_EQ(out.numFrames(), 2);
    for (int f = 0; f < 2; ++f) {
        for (int v = 0; v < 12; ++v) EXPECT_NEAR(out.frame(f)->valueAt(v), motion.frame(f)->valueAt(v), 1e-4f);
        // The still leg's variables are not transferred and read 0.
        for (int v = 12; v < 15; ++v) EXPECT_EQ(out.frame(f)->valueAt(v), 0.0f);
    }
}

// Source and target differ in the spine's rest orientation by a quarter turn about z; the
// head sits on the spine's z axis so that no origin moves.
struct TurnedRig {
    BaModelData source, target;
    BaAnimMapping mapping{TreeMapping()};

    TurnedRig() {
        // The target's spine is turned a further quarter turn about z (axis 2). The head's offset
        // lies on z, which that turn leaves in place, so no body origin differs between the
        // models.
        for (auto [model, turn] : {std::pair{&source, 0.0f}, std::pair{&target, kHalfPi}}) {
            model->addRootBody();
            model->addBody(1, 0, "hips", Translation(0, 10, 0));
            model->addBody(2, 1, "spine", Frame(Rot(2, 0.3f + turn), BtPoint(0, 2, 1)));
            model->addBody(3, 2, "head", Translation(0, 0, 3));
            model->addBody(4, 1, "leg", Translation(1, -1, 0));
        }
    }
};

TEST_F(MotionTransfer, MatchingRestPosesKeepsTheTargetsOwnRestOrientation) {
    TurnedRig rig;
    // All values 0: the source's rest pose.
    BaMotion rest = MakeMotion({std::vector<float>(15, 0.0f)});
    BaMotion matched, unmatched;
    BaTransferMotion(1.0f, matched, rig.source, rig.mapping, rest, rig.target, rig.mapping, true, false, kUnchecked,
                     0.1f, false);
    BaTransferMotion(1.0f, unmatched, rig.source, rig.mapping, rest, rig.target, rig.mapping, false, false, kUnchecked,
                     0.1f, false);
    EXPECT_TRUE(Take().empty());
    ASSERT_EQ(matched.numFrames(), 1);
    ASSERT_EQ(unmatched.numFrames(), 1);
    for (int v = 0; v < 15; ++v) EXPECT_NEAR(matched.frame(0)->valueAt(v), 0.0f, 1e-4f) << "variable " << v + 1;
    // Without the match the spine turns back into the source's orientation.
    EXPECT_NEAR(unmatched.frame(0)->valueAt(6), -kHalfPi, 1e-4f);
}

// Bases that carry a uniform scale (hips S(2)·Rx(0.5)·T(1,2,3), the spine half as large
// again under it): a model's motion carried onto itself comes back value for value, with the
// accuracy check on, rest poses matched or not.
TEST_F(MotionTransfer, TransferOntoItselfWithScaledBasesKeepsTheValues) {
    BaModelData model;
    model.addRootBody();
    BtCoordSystem hips = Frame(Rot(0, 0.5f), BtPoint(1, 2, 3));
    BtCoordSystem spine = Frame(Rot(2, 0.3f), BtPoint(0, 2, 1));
    // Scaling the 3x3 part by one factor gives a uniform scale: 2 on the hips and 1.5 more on the
    // spine.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            hips.m[r][c] *= 2.0f;
            spine.m[r][c] *= 1.5f;
        }
    model.addBody(1, 0, "hips", hips);
    model.addBody(2, 1, "spine", spine);
    model.addBody(3, 2, "head", Translation(0, 0, 3));
    model.addBody(4, 1, "leg", Translation(1, -1, 0));
    BaAnimMapping mapping{TreeMapping()};
    BaMotion motion = MakeMotion({Pose(1.0f), Pose(-0.5f)}, 86400);
    for (bool matchRestPoses : {false, true}) {
        SCOPED_TRACE(matchRestPoses);
        BaMotion out;
        BaTransferMotion(1.0f, out, model, mapping, motion, model, mapping, matchRestPoses, false,
                         BaSolveOptions{true, true, 0.01f}, 0.01f, false);
        EXPECT_EQ(Take(), std::vector<std::string>{});
        ASSERT_EQ(out.numFrames(), 2);
        for (int f = 0; f < 2; ++f)
            for (int v = 0; v < 15; ++v)
                EXPECT_NEAR(out.frame(f)->valueAt(v), motion.frame(f)->valueAt(v), 1e-3f) << "variable " << v + 1;
    }
}

TEST_F(MotionTransfer, MatchingRestPosesNeedsTheSameOrigins) {
    TreeRig rig;
    // The target's hips sit one unit higher than the source's (y 11 against 10).
    rig.target.hips->setBaseCoordSystem(Translation(0, 11, 0));
    BaMotion motion = MakeMotion({Pose(1.0f)});
    BaMotion out;
    BaTransferMotion(1.0f, out, rig.source.model, rig.sourceMapping, motion, rig.target.model, rig.targetMapping, true,
                     false, kUnchecked, 0.1f, false);
    // Two errors: first the two positions, with a text ending in a newline, then the body by name.
    // No frame is written.
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "The source body has a global position of [ 0  10  0 ], but the target body has a global "
                          "position of [ 0  11  0 ]\n",
                          "The origin of body hips is not in the same position in the source and target models."}));
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(MotionTransfer, BodyIdsOutsideTheModelsAreRefused) {
    {
        TreeRig rig;
        // Body 7 is in neither model; the transfer is refused and writes no frame.
        AddMap(rig.sourceMapping, 7, "rx:1");
        BaMotion out;
        BaTransferMotion(1.0f, out, rig.source.model, rig.sourceMapping, MakeMotion({Pose(1.0f)}), rig.target.model,
                         rig.targetMapping, false, false, kUnchecked, 0.1f, false);
        EXPECT_EQ(Take(),
                  (std::vector<std::string>{"The source dof specifies a body id (7) that doesn't exist in the source "
                                            "model."}));
        EXPECT_TRUE(out.isEmpty());
    }
    {
        TreeRig rig;
        AddMap(rig.targetMapping, 12, "rx:1");
        BaMotion out;
        BaTransferMotion(1.0f, out, rig.source.model, rig.sourceMapping, MakeMotion({Pose(1.0f)}), rig.target.model,
                         rig.targetMapping, false, false, kUnchecked, 0.1f, false);
        EXPECT_EQ(Take(),
                  (std::vector<std::string>{"The target dof specifies a body id (12) that doesn't exist in the target "
                                            "model."}));
        EXPECT_TRUE(out.isEmpty());
    }
}

TEST_F(MotionTransfer, SparseBodyIdsReachTheLastBody) {
    // Ids 0, 5, 9: two bodies below the root, yet body 9 is valid and transferred.
    BaModelData source, target;
    for (BaModelData* m : {&source, &target}) {
        m->addRootBody();
        // Ids 5 and 9 leave 1..4 and 6..8 unused, yet tables indexed by id must still reach 9.
        m->addBody(5, 0, "hips", Translation(0, 10, 0));
        m->addBody(9, 5, "leg", Translation(1, -1, 0));
    }
    BaMapping m;
    AddMap(m, 5, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    AddMap(m, 9, "rz:7 ry:8 rx:9");
    m.numSysVars = 9;
    BaAnimMapping mapping(m);
    BaMotion motion = MakeMotion({{1, 2, 3, 0.1f, 0.2f, 0.3f, 0.4f, -0.5f, 0.6f}});
    BaMotion out;
    BaTransferMotion(1.0f, out, source, mapping, motion, target, mapping, true, false, kUnchecked, 0.1f, false);
    EXPECT_TRUE(Take().empty());
    ASSERT_EQ(out.numFrames(), 1);
    for (int v = 0; v < 9; ++v) EXPECT_NEAR(out.frame(0)->valueAt(v), motion.frame(0)->valueAt(v), 1e-4f);

    // The form that fills a context of the caller's.
    BaTransferContext context;
    // build takes the target model before the source. This form fills a context the caller already
    // has; TransferBodyTreeWritesTheSubtreeOnly uses the form that returns a new one.
    BaTransferContext::build(context, target, source, mapping);
    // Source bodies are indexed by id, so the table holds the largest id + 1 = 10 entries.
    ASSERT_EQ(context.sourceBodies.size(), 10u);
    EXPECT_EQ(context.sourceBodies[9], source.bodies.data[9]);
    EXPECT_EQ(context.targetMaps[9]->map, mapping.bodyMap(9));
    EXPECT_EQ(context.targetMaps[9]->held, &mapping.held);
    // Entries for mapped bodies point into the mapping; id 4, which nothing maps, holds a null
    // map.
    EXPECT_EQ(context.targetMaps[4]->map, nullptr);
    ASSERT_NE(context.targetRest.find(9), nullptr);
    // The leg's rest global is the hips' (0, 10, 0) plus the leg's (1, -1, 0), which gives (1, 9,
    // 0).
    ExpectNear(*context.targetRest.find(9), Translation(1, 9, 0));
}

// The context's entries as a caller holding plain body pointers and pointer-like map
// views writes them: a body to read or change, a map and held set to write through, and an
// empty view that tests false.
TEST_F(MotionTransfer, ContextEntriesReadAsBodyPointersAndMapViews) {
    BaModelData source, target;
    for (BaModelData* m : {&source, &target}) {
        m->addRootBody();
        m->addBody(1, 0, "hips", Translation(0, 10, 0));
        m->addBody(2, 1, "leg", Translation(1, -1, 0));
    }
    BaMapping m;
    // Only body 1 is mapped, so the leg's entry (body 2) is the empty view.
    AddMap(m, 1, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    BaAnimMapping mapping(m);
    const BaTransferContext ctx = BaTransferContext::build(target, source, mapping);

    BaBody* sb = ctx.sourceBodies[1];
    EXPECT_EQ(sb, source.bodies.data[1]);
    BaUnlockedBodyMap* map = ctx.targetMaps[1]->map;
    BaHeldSysVars* held = ctx.targetMaps[1]->held;
    EXPECT_EQ(map, mapping.bodyMap(1));
    EXPECT_EQ(held, &mapping.held);
    // An entry tests true only when it has a map; the leg's tests false and reads a null map and a
    // null held set.
    EXPECT_TRUE(static_cast<bool>(ctx.targetMaps[1]));
    EXPECT_FALSE(static_cast<bool>(ctx.targetMaps[2]));
    EXPECT_EQ(ctx.targetMaps[2]->map, nullptr);
    EXPECT_EQ(ctx.targetMaps[2]->held, nullptr);
    const BaWritableBodyMapWrapper& entry = *ctx.targetMaps[1];
    EXPECT_EQ(entry.view().map, map);
    // Written through the entry, the change is the mapping's own.
    map->scaleXSysVarId = 6;
    EXPECT_EQ(mapping.bodyMap(1)->scaleXSysVarId, 6);
}

TEST_F(MotionTransfer, InaccurateBodiesFailOrWarnAsAsked) {
    TreeRig rig;
    BaMapping lockedX = TreeMapping();
    // The target leg's map is replaced by one with rx locked, so a turn about x cannot be
    // reproduced.
    lockedX.removeBodyMap(4);
    AddMap(lockedX, 4, "rz:13 ry:14 rx:0");
    BaAnimMapping target(lockedX);
    std::vector<float> pose(15, 0.0f);
    pose[14] = 0.5f;  // the leg turns about x, which the target leg cannot
    BaMotion motion = MakeMotion({pose, pose}, 2);

    BaMotion failed;
    BaTransferMotion(1.0f, failed, rig.source.model, rig.sourceMapping, motion, rig.target.model, target, false, false,
                     kCheckedFailing, 0.1f, false);
    std::vector<std::string> messages = Take();
    // Failing mode gives two detail lines for frame 2, then the body error and the frame error.
    // The take then stops with nothing written.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].rfind("Desired angles = ", 0), 0u);
    EXPECT_EQ(messages[1].rfind("Rotation would be off by 0.5", 0), 0u);
    EXPECT_EQ(messages[2], "Couldn't accurately set the position of body leg");
    EXPECT_EQ(messages[3], "Could not convert frame 2");
    EXPECT_TRUE(failed.isEmpty());

    BaMotion warned;
    BaTransferMotion(1.0f, warned, rig.source.model, rig.sourceMapping, motion, rig.target.model, target, false, false,
                     kCheckedWarning, 0.1f, false);
    messages = Take();
    // Warning mode gives the same three lines for each of the two frames, the third of each as a
    // warning, and writes both frames.
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[2], "WARNING: Couldn't accurately set the position of body leg");
    EXPECT_EQ(messages[5], "WARNING: Couldn't accurately set the position of body leg");
    EXPECT_EQ(warned.numFrames(), 2);

    // Unchecked, every body is accepted without a word.
    BaMotion accepted;
    BaTransferMotion(1.0f, accepted, rig.source.model, rig.sourceMapping, motion, rig.target.model, target, false,
                     false, kUnchecked, 0.1f, false);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(accepted.numFrames(), 2);
}

TEST_F(MotionTransfer, TransferIgnoresAnOlderErrorOnTheList) {
    TreeRig rig;
    BaMotion motion = MakeMotion({Pose(1.0f)});
    BaMotion out;
    // An error already on the list must not make the transfer count itself as failed.
    BtError("older");
    BaTransferMotion(1.0f, out, rig.source.model, rig.sourceMapping, motion, rig.target.model, rig.targetMapping, false,
                     false, kUnchecked, 0.1f, false);
    EXPECT_EQ(Take(), (std::vector<std::string>{"older"}));
    EXPECT_EQ(out.numFrames(), 1);
}

TEST_F(MotionTransfer, TransferIntoItsOwnSourceActsAsOnACopy) {
    TreeRig rig;
    BaMotion motion = MakeMotion({Pose(1.0f), Pose(-0.5f)});
    BaMotion expected = motion;
    const BaMotion copy = motion;
    BaTransferMotion(1.0f, expected, rig.source.model, rig.sourceMapping, copy, rig.target.model, rig.targetMapping,
                     false, false, kUnchecked, 0.1f, false);
    BaTransferMotion(1.0f, motion, rig.source.model, rig.sourceMapping, motion, rig.target.model, rig.targetMapping,
                     false, false, kUnchecked, 0.1f, false);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(matest::idsOf(motion), (std::vector<int>{1, 1, 2, 2}));
    EXPECT_TRUE(motion == expected);
}

// A transfer into its own source that stops part-way (the frame after the first cannot be
// solved accurately) leaves the source as it was; into a motion of the caller's it leaves the
// frames made before the stop. A take numbered from its timecode.
TEST_F(MotionTransfer, TransferIntoItsOwnSourceThatStopsLeavesTheSource) {
    TreeRig rig;
    BaMapping lockedX = TreeMapping();
    lockedX.removeBodyMap(4);
    AddMap(lockedX, 4, "rz:13 ry:14 rx:0");
    BaAnimMapping target(lockedX);
    std::vector<float> still(15, 0.0f), turned(15, 0.0f);
    turned[14] = 0.5f;  // the leg turns about x, which the target leg cannot
    // Frame 86401 turns the leg about x, which the target cannot follow; frames 86400 and 86402
    // are still.
    BaMotion motion = MakeMotion({still, turned, still}, 86400);
    const BaMotion was = motion;
    // The frame pointers are kept so the test can check that a failed in-place transfer leaves the
    // very same frame objects, not equal copies.
    std::vector<const BaFrame*> addresses(motion.frames.data, motion.frames.data + motion.frames.count);

    BaMotion separate;
    BaTransferMotion(1.0f, separate, rig.source.model, rig.sourceMapping, was, rig.target.model, target, false, false,
                     kCheckedFailing, 0.1f, false);
    EXPECT_EQ(Take().back(), "Could not convert frame 86401");
    // Into a separate motion, the frame made before the stop is kept.
    EXPECT_EQ(matest::idsOf(separate), (std::vector<int>{86400}));

    BaTransferMotion(1.0f, motion, rig.source.model, rig.sourceMapping, motion, rig.target.model, target, false, false,
                     kCheckedFailing, 0.1f, false);
    EXPECT_EQ(Take().back(), "Could not convert frame 86401");
    // Into its own source, nothing of the partial work stays, not even frame 86400, which was made
    // before the stop.
    EXPECT_TRUE(motion == was);
    EXPECT_EQ(std::vector<const BaFrame*>(motion.frames.data, motion.frames.data + motion.frames.count), addresses);
}

TEST_F(MotionTransfer, TransferBodyTreeWritesTheSubtreeOnly) {
    TreeRig rig;
    BaMotion motion = MakeMotion({Pose(1.0f)});
    const BaFrame& source = *motion.frame(0);
    BaBodyGlobalTable sourceRest, sourceGlobals;
    // The per-body calls read two source tables: rest globals built from the first body, and posed
    // globals for this frame.
    sourceRest.addRestTree(rig.source.model.bodies.data[0]);
    sourceGlobals.addPosedTree(rig.source.model.bodies.data[0], rig.sourceMapping.bodyMapIndex, source);
    // The form that gives a new context.
    BaTransferContext context;
    context = BaTransferContext::build(rig.target.model, rig.source.model, rig.targetMapping);

    // The spine's subtree under the hips' global at the source frame.
    BtCoordSystem hips;
    BaBodyGlobalCoordSystem(hips, *rig.source.hips, rig.sourceMapping, source);
    BaFrame target = ZeroFrame(15);
    // The spine's subtree is the spine and the head, variables 7..12 (indices 6..11); every other
    // variable must keep the zero frame's 0.
    BaTransferBodyTree(1.0f, target, sourceGlobals, sourceRest, context, rig.target.spine, hips, false, kUnchecked,
                       0.1f);
    EXPECT_TRUE(Take().empty());
    for (int v = 0; v < 15; ++v) {
        float expected = v >= 6 && v < 12 ? source.valueAt(v) : 0.0f;
        EXPECT_NEAR(target.valueAt(v), expected, 1e-4f) << "variable " << v + 1;
    }

    BaFrame whole = ZeroFrame(15);
    // The whole-frame form uses the same rest table and context, and reproduces every value.
    BaTransferFrame(1.0f, whole, rig.source.model, rig.sourceMapping, source, rig.target.model, sourceRest, context,
                    false, kUnchecked, 0.1f);
    for (int v = 0; v < 15; ++v) EXPECT_NEAR(whole.valueAt(v), source.valueAt(v), 1e-4f);
}

}  // namespace
