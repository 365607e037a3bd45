// The AMC header in memory: defaults, copies, editing by name, global scale and offsets,
// renaming and the constant lists.
#include <cmath>
#include <functional>

#include "asfamc/amc_header.h"
#include "asfamc/tests/asf_test_util.h"

using asftest::AsfTest;
using asftest::Posted;

namespace {

// Makes a string constant. A null bone is matched later by passing BtStr() as the bone.
BaAMCConstant* str(const char* name, const char* bone, const char* value) {
    return new BaAMCStrConstant(BtStr(name), BtStr(bone), BtStr(value));
}

// Makes a float constant, with the same name and bone conventions as str.
BaAMCConstant* num(const char* name, const char* bone, float value) {
    return new BaAMCFloatConstant(BtStr(name), BtStr(bone), value);
}

// Reads the value of a string constant. The static_cast is not checked, so it may only be given a
// constant known to be a string.
BtStr valueOf(const BaAMCConstant* c) {
    return static_cast<const BaAMCStrConstant*>(c)->value;
}

// Returns the constants' names in list order, for comparing whole lists at once.
std::vector<std::string> names(const std::vector<BaAMCConstant*>& v) {
    std::vector<std::string> r;
    for (const BaAMCConstant* c : v) r.push_back(c->name.c_str());
    return r;
}

// Owns a list of source constants for the merge and replace calls and deletes them when it goes
// out of scope. The header's own lists are never handled by it.
struct Source {
    std::vector<BaAMCConstant*> list;
    ~Source() {
        for (BaAMCConstant* c : list) delete c;
    }
};

}  // namespace

class AmcHeader : public AsfTest {};

// A fresh header has version 1.1, a samplesPerSecond of -1, both frame ends unknown, a frame rate
// of 0, empty lists, no skeletons or effective units, and default units.
TEST_F(AmcHeader, Defaults) {
    BaAMCHeader h;
    EXPECT_EQ(h.tag, BaAMCHeader::kLiveTag);
    EXPECT_EQ(h.version, 1.1f);
    EXPECT_EQ(h.samplesPerSecond, -1.0f);
    EXPECT_TRUE(h.startFrameUnknown && h.endFrameUnknown);
    EXPECT_EQ(h.frameRate, 0);
    EXPECT_TRUE(h.timecodeSpecs.empty() && h.scales.empty() && h.asfScales.empty() && h.constants.empty());
    EXPECT_FALSE(h.asfSkeleton || h.referenceSkeleton || h.effectiveUnits);
    EXPECT_EQ(h.units, BaASFUnits());
    // Of the constructor's three units, the second becomes units.length: code 3, multiply false.
    BaAMCHeader u(BaASFUnit{1, true, 2}, BaASFUnit{2, false, 3}, BaASFUnit{1, true, 1});
    EXPECT_EQ(u.units.length.code, 3);
    EXPECT_FALSE(u.units.length.multiply);
}

// Copies must share nothing with their source. Clearing a copy leaves the original intact, and an
// assigned copy holds its own constants, skeleton and scale operations at other addresses.
TEST_F(AmcHeader, DeepCopies) {
    BaAMCHeader h;
    h.version = 2.1f;
    h.name = "walk";
    h.constants.push_back(num("r", "spine", 2));
    h.constantOverrides.push_back(str("c", "head", "red"));
    BaASFSkeleton s;
    s.name = "skel";
    h.setReferenceSkeleton(s);
    h.setASFSkeleton(s);
    h.effectiveUnits = std::make_unique<BaAMCEffectiveUnits>();
    h.effectiveUnits->length.code = 4;
    BaAMCASFScaleSet set;
    BaAMCASFScale r;
    r.name = "b";
    r.operations.push_back(new BaAMCASFScale::UniformFactor(2));
    set.scales.push_back(r);
    h.asfScales.push_back(set);
    BaAMCHeader c(h);
    // clear returns the header to its defaults, such as version 1.1, and keeps the live tag.
    c.clear();
    EXPECT_EQ(c.tag, BaAMCHeader::kLiveTag);
    EXPECT_EQ(c.version, 1.1f);
    ASSERT_EQ(h.constants.size(), 1u);
    EXPECT_EQ(h.referenceSkeleton->name, "skel");
    EXPECT_EQ(h.effectiveUnits->length.code, 4);
    BaAMCHeader d;
    d = h;
    // Self-assignment must leave d whole, since the checks below read it after this line.
    d = d;
    EXPECT_NE(d.constants[0], h.constants[0]);
    EXPECT_NE(d.referenceSkeleton.get(), h.referenceSkeleton.get());
    EXPECT_NE(asftest::at(d.asfScales, 0).scales[0].operations[0], asftest::at(h.asfScales, 0).scales[0].operations[0]);
    EXPECT_EQ(d.constantOverrides[0]->name, "c");
    EXPECT_EQ(d.name, "walk");
    EXPECT_EQ(d.effectiveUnits->length.code, 4);
}

// A rotate offset always holds three order entries: a copy (constructed, assigned, or
// taken with the header) of one whose order was lengthened or shortened by hand takes
// exactly three, missing ones 0.
TEST_F(AmcHeader, RotateOffsetCopiesTakeThreeOrderEntries) {
    // Setting entries 0 and 2 gives the order 3, 2, 1, and the append makes it four long: 3, 2, 1,
    // 2.
    BaAMCRotateOffset longer;
    longer.name = "a";
    longer.angles = BtPoint(1, 2, 3);
    longer.order.data[0] = 3;
    longer.order.data[2] = 1;
    longer.order.append(2);
    BaAMCRotateOffset shorter;
    // The order is cut to a single entry, holding 2.
    shorter.order.setCount(1);
    shorter.order.data[0] = 2;
    BaAMCHeader h;
    // push_back already copies, so even the entry held by h keeps only three order entries.
    h.rotateOffsets.push_back(longer);
    BaAMCHeader copied(h);
    BaAMCRotateOffset assigned;
    assigned = longer;
    const std::vector<const BaAMCRotateOffset*> copies = {&asftest::at(h.rotateOffsets, 0),
                                                          &asftest::at(copied.rotateOffsets, 0), &assigned};
    for (const BaAMCRotateOffset* r : copies) {
        ASSERT_EQ(r->order.count, 3);
        EXPECT_EQ(r->order.data[0], 3);
        EXPECT_EQ(r->order.data[1], 2);
        EXPECT_EQ(r->order.data[2], 1);
        EXPECT_EQ(r->name, "a");
        EXPECT_EQ(r->angles.y, 2.0f);
    }
    // From the single entry 2, the two missing entries come in as 0, giving 2, 0, 0.
    const BaAMCRotateOffset fromShorter(shorter);
    ASSERT_EQ(fromShorter.order.count, 3);
    EXPECT_EQ(fromShorter.order.data[0], 2);
    EXPECT_EQ(fromShorter.order.data[1], 0);
    EXPECT_EQ(fromShorter.order.data[2], 0);
}

// Each effective unit is taken whole from one side. The header's length {10, true, 1} replaces the
// skeleton's {1, true, 4}, while angle and mass, left at their defaults in the header, come from
// the skeleton.
TEST_F(AmcHeader, EffectiveUnitsTakeEachUnitWhole) {
    BaASFSkeleton s;
    // The units are listed as mass, length, angle, as the expectations below show.
    s.units = {{2, false, 3}, {1, true, 4}, {1, true, 2}};
    BaAMCHeader h;
    h.units.length = {10, true, 1};
    BaAMCEffectiveUnits e(s, h);
    EXPECT_EQ(e.length, (BaASFUnit{10, true, 1}));
    EXPECT_EQ(e.angle, (BaASFUnit{1, true, 2}));
    EXPECT_EQ(e.mass, (BaASFUnit{2, false, 3}));
}

// setInfo takes the frame rate only when some frame end is known. It takes a frame number only for
// an end marked known; the other end keeps its old number.
TEST_F(AmcHeader, InfoAndFrameRange) {
    BaAMCHeader h;
    BaAMCInfo in;
    in.documentation = "notes";
    in.frameRate = 30;
    h.setInfo(in);  // both ends unknown: no frame range
    EXPECT_EQ(h.frameRate, 0);
    EXPECT_EQ(h.documentation, "notes");
    // With the end known at 100, the start stays unknown and keeps 7, and the rate 30 is now
    // taken.
    in.endFrameUnknown = false;
    in.endFrame = 100;
    h.startFrame = 7;
    h.setInfo(in);
    EXPECT_TRUE(h.startFrameUnknown);
    EXPECT_EQ(h.startFrame, 7);  // kept
    EXPECT_EQ(h.endFrame, 100);
    EXPECT_EQ(h.frameRate, 30);
    // With the start known at 5 and the end unknown, the end flag turns unknown but the stored 100
    // stays.
    in.startFrameUnknown = false;
    in.startFrame = 5;
    in.endFrameUnknown = true;
    in.endFrame = 1;
    h.setInfo(in);
    EXPECT_FALSE(h.startFrameUnknown);
    EXPECT_TRUE(h.endFrameUnknown);
    EXPECT_EQ(h.endFrame, 100);  // kept
    // getInfo reports a negative rate as 0 and an unknown end as frame 0, even though 100 is
    // stored.
    h.frameRate = -5;
    BaAMCInfo out;
    h.getInfo(out);
    EXPECT_EQ(out.frameRate, 0);
    EXPECT_EQ(out.startFrame, 5);
    EXPECT_EQ(out.endFrame, 0);
}

// Lookups match names exactly, case included, and a null name finds the unnamed entry.
TEST_F(AmcHeader, LookupsAndRemovals) {
    BaAMCHeader h;
    for (const char* n : {"a", "b", "c"}) {
        BaAMCTimecodeSpec t;
        t.name = n;
        h.timecodeSpecs.push_back(t);
    }
    int i = 0;
    // The index is written alongside the pointer, and set to -1 when nothing is found.
    EXPECT_EQ(h.findTimecodeSpec("c", &i), &asftest::at(h.timecodeSpecs, 2));
    EXPECT_EQ(i, 2);
    EXPECT_EQ(h.findTimecodeSpec("x", &i), nullptr);
    EXPECT_EQ(i, -1);
    h.removeTimecodeSpec("b");
    EXPECT_EQ(h.timecodeSpecs.size(), 2u);
    // Scales are written as {factor, name}. The first one, with a null name, is the global entry
    // that setGlobalScale works on.
    h.scales.push_back({2, BtStr()});
    h.scales.push_back({3, BtStr("arm")});
    EXPECT_EQ(h.findScale(BtStr())->factor, 2);
    EXPECT_EQ(h.findScale("arm")->factor, 3);
    EXPECT_EQ(h.findScale("ARM"), nullptr);
    // The second removal finds nothing and returns false.
    EXPECT_TRUE(h.removeScale("arm"));
    EXPECT_FALSE(h.removeScale("arm"));
    h.translateOffsets.push_back({BtPoint(1, 2, 3), BtStr("x")});
    EXPECT_NE(h.findTranslateOffset("x"), nullptr);
    // No unnamed translate offset exists, so removal by a null name fails.
    EXPECT_FALSE(h.removeTranslateOffset(BtStr()));
    EXPECT_TRUE(h.removeTranslateOffset("x"));
    BaAMCRotateOffset r;
    // A default rotate offset has a null name, so a null-name lookup finds it.
    h.rotateOffsets.push_back(r);
    EXPECT_NE(h.findRotateOffset(BtStr()), nullptr);
    EXPECT_TRUE(h.removeRotateOffset(BtStr()));
}

// setGlobalScale returns true only when the header changes, and a version 1.1 header refuses a
// global scale.
TEST_F(AmcHeader, SetGlobalScale) {
    BaAMCHeader h;
    EXPECT_FALSE(h.setGlobalScale(2));  // version 1.1
    EXPECT_TRUE(h.scales.empty());
    h.version = 2.1f;
    // Asked for 1 while no global scale exists, there is nothing to do.
    EXPECT_FALSE(h.setGlobalScale(1));
    EXPECT_TRUE(h.setGlobalScale(1.00005f));  // absent: compared exactly
    ASSERT_EQ(h.scales.size(), 1u);
    EXPECT_FALSE(h.setGlobalScale(1.00001f));  // both within 1e-4 of 1
    // With the factor at 2, a request of 2.00001 is within 1e-4 and changes nothing, while 3
    // replaces the factor.
    asftest::at(h.scales, 0).factor = 2;
    EXPECT_FALSE(h.setGlobalScale(2.00001f));
    EXPECT_TRUE(h.setGlobalScale(3));
    EXPECT_EQ(asftest::at(h.scales, 0).factor, 3);
    EXPECT_TRUE(h.setGlobalScale(1.00005f));  // within 1e-4 of 1: removed
    EXPECT_TRUE(h.scales.empty());
}

// The offset is converted into the effective length unit, so effective units with a length code
// are required. Without them an error is posted and false is returned.
TEST_F(AmcHeader, SetGlobalTranslateOffset) {
    BaAMCHeader h;
    h.version = 2.1f;
    {
        Posted p;
        EXPECT_FALSE(h.setGlobalTranslateOffset(BtPoint(1, 0, 0)));
        EXPECT_TRUE(p.anyError());
        h.effectiveUnits = std::make_unique<BaAMCEffectiveUnits>();
        EXPECT_FALSE(h.setGlobalTranslateOffset(BtPoint(1, 0, 0)));  // no length code
        // Each failed call posts its own message.
        EXPECT_EQ(p.texts().size(), 2u);
        EXPECT_TRUE(h.translateOffsets.empty());
    }
    h.effectiveUnits->length = {1, true, 2};  // cm
    // A zero offset while none is stored is no change.
    EXPECT_FALSE(h.setGlobalTranslateOffset(BtPoint(0, 0, 0)));
    EXPECT_TRUE(h.setGlobalTranslateOffset(BtPoint(1, 0, 0)));
    ASSERT_EQ(h.translateOffsets.size(), 1u);
    // A value of 1 becomes 2.54 when stored with cm as the length unit, so the argument is read as
    // inches.
    EXPECT_FLOAT_EQ(asftest::at(h.translateOffsets, 0).offset.x, 2.54f);
    // Setting the same offset again is no change.
    EXPECT_FALSE(h.setGlobalTranslateOffset(BtPoint(1, 0, 0)));
    // A zero offset removes the stored entry.
    EXPECT_TRUE(h.setGlobalTranslateOffset(BtPoint(0, 0, 0)));
    EXPECT_TRUE(h.translateOffsets.empty());
}

// A global entry already within the setters' tolerance of neutral, set to neutral again:
// the header does not change, so the entry stays and the answer is false, for each of the
// three setters alike.
TEST_F(AmcHeader, NeutralSetOnANearNeutralGlobalEntryChangesNothing) {
    // xyz is the order 1, 2, 3.
    BtArray<int> xyz(3, 0);
    for (int i = 0; i < 3; ++i) xyz.data[i] = i + 1;
    // Each row builds one near-neutral global entry, tries to set its neutral value, and counts
    // the entries left.
    struct Row {
        const char* what;
        std::function<void(BaAMCHeader&)> put;       // the near-neutral global entry
        std::function<bool(BaAMCHeader&)> setNeutral;
        std::function<size_t(const BaAMCHeader&)> entries;
    };
    const std::vector<Row> rows = {
        {"translate offset",
         [](BaAMCHeader& h) { h.translateOffsets.push_back({BtPoint(0.00005f, 0, 0), BtStr()}); },
         [](BaAMCHeader& h) { return h.setGlobalTranslateOffset(BtPoint(0.00001f, 0, 0)); },
         [](const BaAMCHeader& h) { return h.translateOffsets.size(); }},
        {"rotate offset",
         [](BaAMCHeader& h) {
             BaAMCRotateOffset r;
             r.angles = BtPoint(0.00005f, 0, 0);
             h.rotateOffsets.push_back(r);
         },
         [&xyz](BaAMCHeader& h) { return h.setGlobalRotateOffset(BtPoint(0.00001f, 0, 0), xyz); },
         [](const BaAMCHeader& h) { return h.rotateOffsets.size(); }},
        {"scale", [](BaAMCHeader& h) { h.scales.push_back({1.00005f, BtStr()}); },
         [](BaAMCHeader& h) { return h.setGlobalScale(1.00001f); },
         [](const BaAMCHeader& h) { return h.scales.size(); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BaAMCHeader h;
        h.version = 2.1f;
        h.effectiveUnits = std::make_unique<BaAMCEffectiveUnits>();
        // With inches and radians as the effective units, the given values are stored as they are
        // (the translate setter reads inches and the rotate setter radians), so 0.00005 and
        // 0.00001 are compared without conversion.
        h.effectiveUnits->length = {1, true, 4};  // inches
        h.effectiveUnits->angle = {1, true, 2};   // radians
        r.put(h);
        // 0.00005 and 0.00001 both lie within the tolerance of neutral, so the stored entry
        // already counts as neutral and nothing changes.
        EXPECT_FALSE(r.setNeutral(h));
        EXPECT_EQ(r.entries(h), 1u);
    }
}

// The argument is in radians and is stored in the effective angle unit. A new entry takes its
// order from the order argument; an existing entry keeps its own.
TEST_F(AmcHeader, SetGlobalRotateOffset) {
    BaAMCHeader h;
    h.version = 2.1f;
    BtArray<int> xyz(3, 0), zyx(3, 0);
    // xyz is 1, 2, 3 and zyx is 3, 2, 1.
    for (int i = 0; i < 3; ++i) xyz.data[i] = i + 1, zyx.data[i] = 3 - i;
    {
        Posted p;
        EXPECT_FALSE(h.setGlobalRotateOffset(BtPoint(1, 0, 0), xyz));
        EXPECT_TRUE(p.anyError());
    }
    h.effectiveUnits = std::make_unique<BaAMCEffectiveUnits>();
    h.effectiveUnits->angle = {1, true, 1};  // degrees
    const float half = static_cast<float>(M_PI / 2);
    // pi/2 becomes 90 in degrees, and the new entry takes zyx as its order, so its first order
    // entry is 3.
    EXPECT_TRUE(h.setGlobalRotateOffset(BtPoint(half, 0, 0), zyx));
    ASSERT_EQ(h.rotateOffsets.size(), 1u);
    EXPECT_NEAR(asftest::at(h.rotateOffsets, 0).angles.x, 90, 1e-3);
    EXPECT_EQ(asftest::at(h.rotateOffsets, 0).order.data[0], 3);
    // The entry's own order: units only.
    EXPECT_TRUE(h.setGlobalRotateOffset(BtPoint(0, half, 0), zyx));
    EXPECT_NEAR(asftest::at(h.rotateOffsets, 0).angles.y, 90, 1e-3);
    // Another order: one rotation about a single axis reads the same in every order.
    EXPECT_TRUE(h.setGlobalRotateOffset(BtPoint(0, 0, half / 2), xyz));
    EXPECT_NEAR(asftest::at(h.rotateOffsets, 0).angles.x, 0, 1e-3);
    EXPECT_NEAR(asftest::at(h.rotateOffsets, 0).angles.z, 45, 1e-3);
    EXPECT_EQ(asftest::at(h.rotateOffsets, 0).order.data[0], 3);  // the entry keeps its order
    // The same rotation again, now given in zyx, is no change.
    EXPECT_FALSE(h.setGlobalRotateOffset(BtPoint(0, 0, half / 2), zyx));
    // A zero rotation removes the entry.
    EXPECT_TRUE(h.setGlobalRotateOffset(BtPoint(0, 0, 0), xyz));
    EXPECT_TRUE(h.rotateOffsets.empty());
}

TEST_F(AmcHeader, ASFScaleSections) {
    BaAMCHeader h;
    // Builds a section with factor 2 and, when a bone is given, one record for it with a uniform
    // factor of 1.
    auto section = [](const char* name, const char* bone) {
        BaAMCASFScaleSet s;
        s.name = name;
        s.factor = 2;
        if (bone) {
            BaAMCASFScale r;
            r.name = bone;
            r.operations.push_back(new BaAMCASFScale::UniformFactor(1));
            s.scales.push_back(r);
        }
        return s;
    };
    h.asfScales.push_back(section("arms", "lhand"));
    h.asfScales.push_back(section("legs", nullptr));
    EXPECT_TRUE(h.hasASFScaleEntries());
    EXPECT_TRUE(h.hasEffectiveASFScales());
    // findASFScaleSetOf finds the section that holds the record of that bone, here arms.
    EXPECT_EQ(h.findASFScaleSetOf("lhand"), &asftest::at(h.asfScales, 0));
    // No unnamed section exists yet.
    EXPECT_EQ(h.defaultASFScaleSet(), nullptr);
    EXPECT_TRUE(h.removeASFScaleSet("arms"));  // records move to a new unnamed section
    ASSERT_NE(h.defaultASFScaleSet(), nullptr);
    // The new unnamed section starts at factor 1 and holds lhand's record.
    EXPECT_EQ(h.defaultASFScaleSet()->factor, 1);
    ASSERT_EQ(h.defaultASFScaleSet()->scales.size(), 1u);
    EXPECT_EQ(h.defaultASFScaleSet()->scales[0].name, "lhand");
    EXPECT_EQ(h.findASFScaleSet("arms"), nullptr);
    EXPECT_TRUE(h.removeASFScaleSet("legs"));  // no records: removed
    // Removing the unnamed section while it holds records only resets its factor to 1.
    h.defaultASFScaleSet()->factor = 3;
    EXPECT_TRUE(h.removeASFScaleSet(BtStr()));  // the unnamed one with records: factor only
    ASSERT_EQ(h.asfScales.size(), 1u);
    EXPECT_EQ(asftest::at(h.asfScales, 0).factor, 1);
    // An unknown name returns false.
    EXPECT_FALSE(h.removeASFScaleSet("none"));
    // Only factor 1 and a uniform factor of 1 are left, so nothing scales any more.
    EXPECT_FALSE(h.hasEffectiveASFScales());
}

// The rule reaches bone names only. Timecode spec bones, named scales and named offsets take the
// new prefix, while spec names, the unnamed global scale and the bones of constants stay as they
// are.
TEST_F(AmcHeader, RenameLeavesConstantsAndGlobalNames) {
    BaAMCHeader h;
    BaAMCTimecodeSpec t;
    t.name = "ltc";
    t.bones = {BtStr("l_arm")};
    h.timecodeSpecs.push_back(t);
    h.scales.push_back({2, BtStr()});
    h.scales.push_back({2, BtStr("l_leg")});
    h.translateOffsets.push_back({BtPoint(), BtStr("l_foot")});
    h.constants.push_back(num("r", "l_arm", 1));
    BtAffixRule rule;
    rule.oldPrefix = "l_";
    rule.newPrefix = "left_";
    h.rename(rule);
    EXPECT_EQ(asftest::at(h.timecodeSpecs, 0).bones[0], "left_arm");
    EXPECT_EQ(asftest::at(h.timecodeSpecs, 0).name, "ltc");
    EXPECT_TRUE(asftest::at(h.scales, 0).name.isNull());
    EXPECT_EQ(asftest::at(h.scales, 1).name, "left_leg");
    EXPECT_EQ(asftest::at(h.translateOffsets, 0).name, "left_foot");
    EXPECT_EQ(h.constants[0]->bone, "l_arm");
}

// String constants merged by name and bone are joined with "|", and names not yet present are
// appended in order. A float constant keeps its place and type whatever string arrives for it.
TEST_F(AmcHeader, MergeConstants) {
    BaAMCHeader h;
    h.constants.push_back(str("tag", "b", "a"));
    h.constants.push_back(num("r", "b", 1));
    Source s;
    s.list = {str("tag", "b", "b"), str("new", nullptr, "n"), str("r", "b", "x")};
    h.mergeConstants(s.list, false);
    // a joined with b gives "a|b", and the string "r" leaves the float "r" untouched.
    EXPECT_EQ(valueOf(h.findConstant("tag", "b")), "a|b");
    h.mergeConstants(s.list, false);  // merged again, "b" is appended again
    EXPECT_EQ(valueOf(h.findConstant("tag", "b")), "a|b|b");
    EXPECT_EQ(names(h.constants), (std::vector<std::string>{"tag", "r", "new"}));
    EXPECT_TRUE(h.findConstant("r", "b")->isFloat());  // a number is never replaced
    // Long values are joined whole.
    Source big;
    big.list = {str("tag", "b", std::string(2000, 'x').c_str())};
    h.mergeConstants(big.list, false);
    // The value "a|b|b" has 5 characters; one separator and the 2000 new characters make 2006.
    EXPECT_EQ(valueOf(h.findConstant("tag", "b")).length(), 5 + 1 + 2000);
    // Replace: string for string only.
    Source rep;
    rep.list = {str("tag", "b", "z"), str("r", "b", "q")};
    // Replacing swaps the string value for "z", but a string still cannot replace the float "r".
    h.mergeConstants(rep.list, true);
    EXPECT_EQ(valueOf(h.findConstant("tag", "b")), "z");
    EXPECT_TRUE(h.findConstant("r", "b")->isFloat());
    // A declared type other than string stops the join.
    h.constants.push_back(str("tag.type", "b", "int"));
    Source more;
    more.list = {str("tag", "b", "w")};
    h.mergeConstants(more.list, false);
    EXPECT_EQ(valueOf(h.findConstant("tag", "b")), "z");
}

// removeConstantAndType takes the constant and its declaration "n.type", but leaves other names
// such as "n.other".
TEST_F(AmcHeader, RemovalsBonesAndTypes) {
    BaAMCHeader h;
    h.constants = {str("n.type", "b", "int"), str("n.other", "b", "x"), num("n", "b", 1), num("g", nullptr, 1),
                   num("k", "a", 2)};
    h.removeConstantAndType("n", "b");
    EXPECT_EQ(names(h.constants), (std::vector<std::string>{"n.other", "g", "k"}));
    std::vector<BtStr> bones{BtStr("keep")};
    h.constants.push_back(num("z", "b", 3));
    h.constants.push_back(num("y", "a", 3));
    // constantBones adds the bones in use that are missing from bones: a and b once each after
    // keep, and nothing for the null bone of g.
    h.constantBones(bones);
    EXPECT_EQ(bones, (std::vector<BtStr>{BtStr("keep"), BtStr("a"), BtStr("b")}));
    // A null bone removes the constants that have no bone, here only g.
    h.removeBoneConstants(BtStr());
    EXPECT_EQ(names(h.constants), (std::vector<std::string>{"n.other", "k", "z", "y"}));
    Source src;
    src.list = {num("q", "c", 1)};
    // The constants of bone a (k and y) go, and the source's q is appended even though its own
    // bone is c.
    h.replaceBoneConstants(src.list, "a");
    EXPECT_EQ(names(h.constants), (std::vector<std::string>{"n.other", "z", "q"}));
    h.constantOverrides = {num("o", "b", 1), num("o", "b", 2), num("o", "c", 3)};
    // Every override with that name and bone goes, so both entries for b are removed and the one
    // for c stays.
    h.removeConstantOverrides("o", "b");
    EXPECT_EQ(h.constantOverrides.size(), 1u);
    // Removing an absent constant leaves the list as it was.
    h.removeConstant("none", "b");
    EXPECT_EQ(h.constants.size(), 3u);

    BaAMCHeader t;
    // A float constant reports "float" whatever its name or declaration. A string whose name ends
    // in .type reports "string", and a string declared "int" reports "int". The declaration "Int"
    // is not recognised, so "o" stays "string", and a missing constant gives null.
    t.constants = {num("f", nullptr, 1),   str("f.type", nullptr, "double"), num("x.type", nullptr, 1),
                   str("s", "b", "v"),     str("i", nullptr, "1"),           str("i.type", nullptr, "int"),
                   str("o", nullptr, "1"), str("o.type", nullptr, "Int")};
    EXPECT_EQ(t.constantType("f", BtStr()), "float");
    EXPECT_EQ(t.constantType("x.type", BtStr()), "float");
    EXPECT_EQ(t.constantType("f.type", BtStr()), "string");
    EXPECT_EQ(t.constantType("s", "b"), "string");
    EXPECT_EQ(t.constantType("i", BtStr()), "int");
    EXPECT_EQ(t.constantType("o", BtStr()), "string");  // case matters
    EXPECT_TRUE(t.constantType("missing", BtStr()).isNull());
    // declaredConstantType returns the declaration's text even when it disagrees with a float
    // constant. A float held under "x.type" is no declaration, and "s" has none.
    EXPECT_EQ(t.declaredConstantType("f", BtStr()), "double");
    EXPECT_TRUE(t.declaredConstantType("x", BtStr()).isNull());  // a number declaration
    EXPECT_TRUE(t.declaredConstantType("s", "b").isNull());
}

// The constant operations given the header's own vector, or a name and bone held by a
// constant that they delete, do what they do for a separate copy.
TEST_F(AmcHeader, ConstantOperationsOnTheirOwnValues) {
    BaAMCHeader h;
    // "s.type" on bone c declares a type for "s" of bone c only, so it does not stop the join of
    // "s" on bone b.
    h.constants = {str("s", "b", "a"), num("f", "b", 1), str("s.type", "c", "string"), str("t", "c", "x")};
    h.mergeConstants(h.constants, false);  // each found in itself: strings joined once
    EXPECT_EQ(valueOf(h.findConstant("s", "b")), "a|a");
    EXPECT_EQ(valueOf(h.findConstant("t", "c")), "x|x");
    EXPECT_EQ(valueOf(h.findConstant("s.type", "c")), "string");  // declarations are not merged
    EXPECT_EQ(h.constants.size(), 4u);
    // Replacing each string with itself leaves "a|a".
    h.mergeConstants(h.constants, true);
    EXPECT_EQ(valueOf(h.findConstant("s", "b")), "a|a");

    // Every constant again after the ones of bone "b" have gone: "s" and "f" come back.
    h.replaceBoneConstants(h.constants, "b");
    EXPECT_EQ(names(h.constants), (std::vector<std::string>{"s.type", "t", "s", "f", "s.type", "t"}));

    // Keys held by the constants that go.
    h.removeBoneConstants(h.constants[2]->bone);  // "b"
    EXPECT_EQ(names(h.constants), (std::vector<std::string>{"s.type", "t", "s.type", "t"}));
    // removeConstant removes only the first match: of the two "t" constants on bone c, the first
    // goes.
    h.removeConstant(h.constants[1]->name, h.constants[1]->bone);
    EXPECT_EQ(names(h.constants), (std::vector<std::string>{"s.type", "s.type", "t"}));
    h.constants.push_back(str("s", "c", "v"));
    // One "s.type" and the "s" of bone c go while the second "s.type" stays, even though the bone
    // is read from the first declaration, which is deleted during the call.
    h.removeConstantAndType(BtStr("s"), h.constants[0]->bone);  // the bone of "s.type", deleted first
    EXPECT_EQ(names(h.constants), (std::vector<std::string>{"s.type", "t"}));
    h.constantOverrides = {num("o", "b", 1), num("o", "b", 2), num("o", "c", 3)};
    // Every override matching the first one's name and bone goes, the first included, although its
    // own name and bone are the keys.
    h.removeConstantOverrides(h.constantOverrides[0]->name, h.constantOverrides[0]->bone);
    ASSERT_EQ(h.constantOverrides.size(), 1u);
    EXPECT_EQ(h.constantOverrides[0]->bone, "c");
}

// A section removed by its own name while the unnamed section that takes its records is
// added (the vector of sections then moves).
// A pointer that a find hands out stays valid, and keeps naming its entry, while other
// entries of its list come and go: each row takes one, then edits the list around it.
TEST_F(AmcHeader, FoundEntriesStayWhileOthersComeAndGo) {
    // Builds a header with entries a, b and c in every list, version 2.1, and cm and degrees as
    // effective units, so that every global setter in the rows can succeed.
    auto header = [] {
        BaAMCHeader h;
        h.version = 2.1f;
        h.effectiveUnits = std::make_unique<BaAMCEffectiveUnits>();
        h.effectiveUnits->length = {1, true, 2};
        h.effectiveUnits->angle = {1, true, 1};
        for (const char* n : {"a", "b", "c"}) {
            BaAMCTimecodeSpec t;
            t.name = n;
            h.timecodeSpecs.push_back(t);
            h.scales.push_back({2.0f, BtStr(n)});
            BaAMCASFScaleSet set;
            set.name = n;
            BaAMCASFScale r;
            r.name = BtStr((std::string(n) + "bone").c_str());
            set.scales.push_back(r);
            h.asfScales.push_back(set);
            BaAMCTranslateOffset t2;
            t2.name = n;
            h.translateOffsets.push_back(t2);
            BaAMCRotateOffset r2;
            r2.name = n;
            h.rotateOffsets.push_back(r2);
        }
        return h;
    };
    BtArray<int> xyz(3, 0);
    for (int i = 0; i < 3; ++i) xyz.data[i] = i + 1;
    struct Row {
        const char* what;
        std::function<const BtStr*(BaAMCHeader&)> find;  // the name of the entry found
        std::function<void(BaAMCHeader&)> edit;
    } rows[] = {
        {"section, named section removed", [](BaAMCHeader& h) { return &h.findASFScaleSet("b")->name; },
         [](BaAMCHeader& h) { EXPECT_TRUE(h.removeASFScaleSet("a")); }},
        {"section, sections appended", [](BaAMCHeader& h) { return &h.findASFScaleSetOf("bbone")->name; },
         [](BaAMCHeader& h) { h.asfScales.resize(40); }},
        {"scale, global added and removed", [](BaAMCHeader& h) { return &h.findScale("c")->name; },
         [](BaAMCHeader& h) {
             // A global scale is added, a named one removed, and the global one removed again by
             // setting 1.
             EXPECT_TRUE(h.setGlobalScale(3));
             EXPECT_TRUE(h.removeScale("a"));
             EXPECT_TRUE(h.setGlobalScale(1));
         }},
        {"timecode spec, one before removed", [](BaAMCHeader& h) { return &h.findTimecodeSpec("c")->name; },
         [](BaAMCHeader& h) {
             // An earlier entry is removed, then the list is grown well beyond its size.
             h.removeTimecodeSpec("a");
             h.timecodeSpecs.resize(40);
         }},
        {"translate offset, global set and others removed",
         [](BaAMCHeader& h) { return &h.findTranslateOffset("b")->name; },
         [](BaAMCHeader& h) {
             // A global offset is added, a named one removed, and the global one removed again by
             // setting zero.
             EXPECT_TRUE(h.setGlobalTranslateOffset(BtPoint(1, 2, 3)));
             EXPECT_TRUE(h.removeTranslateOffset("a"));
             EXPECT_TRUE(h.setGlobalTranslateOffset(BtPoint(0, 0, 0)));
         }},
        {"rotate offset, global set and others removed",
         [](BaAMCHeader& h) { return &h.findRotateOffset("b")->name; },
         [&xyz](BaAMCHeader& h) {
             // The same sequence for rotate offsets, with xyz as the order of the new global
             // entry.
             EXPECT_TRUE(h.setGlobalRotateOffset(BtPoint(1, 0, 0), xyz));
             EXPECT_TRUE(h.removeRotateOffset("a"));
             EXPECT_TRUE(h.setGlobalRotateOffset(BtPoint(0, 0, 0), xyz));
         }},
    };
    // The name pointer taken before the edit must still read the same name afterwards, so an entry
    // may not move in memory while its neighbours are added or removed.
    for (const Row& r : rows) {
        BaAMCHeader h = header();
        const BtStr* found = r.find(h);
        ASSERT_NE(found, nullptr) << r.what;
        const std::string name = found->c_str();
        r.edit(h);
        EXPECT_EQ(std::string(found->c_str()), name) << r.what;
    }
}

// The name passed in is the section's own field. The section still ends up unnamed and holding
// lhand.
TEST_F(AmcHeader, ASFScaleSetRemovedByItsOwnName) {
    BaAMCHeader h;
    BaAMCASFScaleSet arms;
    arms.name = "arms";
    BaAMCASFScale r;
    r.name = "lhand";
    r.operations.push_back(new BaAMCASFScale::UniformFactor(2));
    arms.scales.push_back(r);
    h.asfScales.push_back(arms);
    EXPECT_TRUE(h.removeASFScaleSet(asftest::at(h.asfScales, 0).name));
    ASSERT_EQ(h.asfScales.size(), 1u);
    EXPECT_TRUE(asftest::at(h.asfScales, 0).name.isNull());
    ASSERT_EQ(asftest::at(h.asfScales, 0).scales.size(), 1u);
    EXPECT_EQ(asftest::at(h.asfScales, 0).scales[0].name, "lhand");
}

// checkConstantTypes returns true when a check fails, posting one message. A declaration applies
// only to the constant with the same name and bone, and boolean values are matched with case, so
// "yes" passes and "Yes" fails.
TEST_F(AmcHeader, ConstantTypeChecks) {
    struct Case {
        std::vector<BaAMCConstant*> constants;
        const char* message;  // null: passes
    };
    std::vector<Case> cases;
    cases.push_back({{num("n.type", nullptr, 1)}, "Value for \"n.type\" must be a double quoted string."});
    cases.push_back(
        {{str("n", nullptr, "x"), str("n.type", nullptr, "int")}, "Expecting numeric value for constant \"n\"."});
    cases.push_back(
        {{str("n", "b", "x"), str("n.type", "b", "double")}, "Expecting numeric value for \"b\" constant \"n\"."});
    cases.push_back({{str("n", nullptr, "maybe"), str("n.type", nullptr, "boolean")},
                     "Invalid boolean value \"maybe\" for constant \"n\"."});
    cases.push_back({{str("n", "b", "Yes"), str("n.type", "b", "boolean")},
                     "Invalid boolean value \"Yes\" for \"b\" constant \"n\"."});
    cases.push_back({{str("n", "b", "yes"), str("n.type", "b", "boolean")}, nullptr});
    // A float constant declared boolean passes.
    cases.push_back({{num("n", nullptr, 1), str("n.type", nullptr, "boolean")}, nullptr});
    cases.push_back({{str("n.type", nullptr, "int")}, nullptr});                      // declared constant missing
    cases.push_back({{str("n", "b", "x"), str("n.type", nullptr, "int")}, nullptr});  // other bone
    for (Case& c : cases) {
        BaAMCHeader h;
        // The header takes these pointers into its list; nothing else in the test deletes them.
        h.constants = c.constants;
        Posted p;
        bool failed = h.checkConstantTypes();
        EXPECT_EQ(failed, c.message != nullptr);
        if (c.message) {
            EXPECT_EQ(p.texts(), std::vector<std::string>{c.message});
        }
    }
}
