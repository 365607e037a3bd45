// Samples, DOF groups, the names table and the motion's look-ups and edits by number.
#include <cmath>

#include "asfamc/amc_motion.h"
#include "asfamc/amc_header_io.h"
#include "asfamc/tests/asf_test_util.h"

using asftest::AsfTest;
using asftest::Posted;

namespace {

// A motion with the given sample numbers and two groups, each sample's first value its number.
BaAMCMotion motionWith(std::initializer_list<int> numbers) {
    // The names go in before any sample is appended, so each appended sample comes with one group
    // per name. Only group 0 gets a value: the sample's own number. That lets valuesOf tell which
    // original sample sits at each position after renumbering.
    BaAMCMotion m;
    m.setGroupNames(std::vector<BtStr>{BtStr("Root"), BtStr("lfemur")});
    for (int n : numbers) {
        BaAMCSample* s = m.appendSample(n);
        s->groups.data[0].values.setCount(1);
        s->groups.data[0].values.data[0].value = n;
    }
    return m;
}

std::vector<int> numbersOf(const BaAMCMotion& m) {
    std::vector<int> r;
    for (int i = 0; i < m.samples.count; ++i) r.push_back(m.samples.data[i].number);
    return r;
}

// Reads group 0's first value, which motionWith set to the sample's original number. Comparing
// this with numbersOf shows both which samples survived an edit and what they are now numbered.
std::vector<int> valuesOf(const BaAMCMotion& m) {
    std::vector<int> r;
    for (int i = 0; i < m.samples.count; ++i)
        r.push_back(static_cast<int>(m.samples.data[i].groups.data[0].values.data[0].value));
    return r;
}

// The removal API takes a BtArray, so brace lists in the cases are copied into one.
BtArray<int> ints(std::initializer_list<int> v) {
    BtArray<int> a;
    for (int i : v) a.append(i);
    return a;
}

// Compares addresses, not text. A group still pointing into a moved or copied table fails here
// even when its name reads the same. An ASSERT failure returns from this helper only, not from the
// calling test.
void expectAttached(const BaAMCMotion& m) {
    for (int i = 0; i < m.samples.count; ++i) {
        const BaAMCSample& s = m.samples.data[i];
        ASSERT_EQ(s.groupNames, &m.groupNames);
        for (int g = 0; g < s.groups.count; ++g) ASSERT_EQ(s.groups.data[g].name, &m.groupNames.names[g]);
    }
}

}  // namespace

class AmcMotion : public AsfTest {};

TEST_F(AmcMotion, NamesTableAndGroupLookup) {
    BaAMCMotion m = motionWith({1});
    BaAMCSample& s = m.samples.data[0];
    // Look-up ignores case: "root" finds the group named "Root".
    EXPECT_EQ(s.findGroup("root"), &s.groups.data[0]);
    EXPECT_EQ(s.findGroup("LFEMUR"), &s.groups.data[1]);
    EXPECT_EQ(s.findGroup("rfemur"), nullptr);
    // A sample built on its own has no names table, so every look-up gives nullptr.
    BaAMCSample loose;
    EXPECT_EQ(loose.findGroup("root"), nullptr);
    // Names that differ only in case: both kept, either finds the first.
    BaAMCDOFGroupNames t;
    t.set({BtStr("Hand"), BtStr("HAND")});
    EXPECT_EQ(t.count(), 2);
    EXPECT_EQ(t.find("hand"), 0);
    EXPECT_EQ(t.find("HAND"), 0);
    // A name of the table itself, added while the append moves the names.
    t.names.shrink_to_fit();
    t.add(t.names[1]);
    EXPECT_EQ(t.names, (std::vector<BtStr>{BtStr("Hand"), BtStr("HAND"), BtStr("HAND")}));
    EXPECT_EQ(t.find("hand"), 0);
    // Adding names moves the table's storage; groups are re-pointed.
    std::vector<BtStr> many;
    for (int i = 0; i < 100; ++i) many.push_back(BtStr("n") + BtStr(std::to_string(i).c_str()));
    // Each sample gets 100 groups first, so all 100 new names have a group. setGroupNames must
    // then re-point every group at the table's new storage.
    for (int i = 0; i < m.samples.count; ++i) m.samples.data[i].setGroupCount(100);
    m.setGroupNames(many);
    expectAttached(m);
    EXPECT_EQ(m.samples.data[0].findGroup("N99"), &m.samples.data[0].groups.data[99]);
}

// The toolkit's lists fill the names table and a sample's groups as vectors do.
TEST_F(AmcMotion, NamesAndGroupsFromLists) {
    BaAMCMotion m = motionWith({1, 2});
    BtList<BtStr> names;
    names.append(BtStr("Hips"));
    names.append(BtStr("HIPS"));
    BaAMCDOFGroupNames t;
    t.set(names);
    EXPECT_EQ(t.names, (std::vector<BtStr>{BtStr("Hips"), BtStr("HIPS")}));
    EXPECT_EQ(t.find("hips"), 0);
    m.setGroupNames(names);
    expectAttached(m);
    EXPECT_EQ(m.groupNames.names, t.names);
    EXPECT_EQ(m.samples.data[1].findGroup("hips"), &m.samples.data[1].groups.data[0]);
    // The source is the table's own vector, so the names must survive being set from themselves.
    m.setGroupNames(m.groupNames.names);  // the table's own names keep it as it is
    EXPECT_EQ(m.groupNames.names, t.names);
    expectAttached(m);

    // Values are copied per group: the first keeps its two values, the second stays empty. Both
    // groups end up pointing at the motion's names.
    BtList<BaAMCDOFGroup> groups;
    BaAMCDOFGroup two;
    two.values.setCount(2);
    two.values.data[1].value = 7;
    groups.append(two);
    groups.append(BaAMCDOFGroup());
    BaAMCSample& s = m.samples.data[1];
    s.setGroups(groups);
    ASSERT_EQ(s.groups.count, 2);
    EXPECT_EQ(s.groups.data[0].values.count, 2);
    EXPECT_EQ(s.groups.data[0].values.data[1].value, 7);
    EXPECT_EQ(s.groups.data[1].values.count, 0);
    expectAttached(m);  // re-pointed at the table
}

TEST_F(AmcMotion, SampleCopiesAndMeta) {
    BaAMCMotion m = motionWith({1, 2});
    BaAMCSample& a = m.samples.data[0];
    a.meta.setTag("note", "x");
    // The 0.5 sub-frame value makes the sample report sub-frames, and the copy must carry that
    // over.
    a.timecodes.push_back({0, 5, 0.5f, false});
    // The copy gets its own meta object with the same tags. It shares the motion's table pointers
    // but owns its values, so the edit at 128 leaves sample a at 1.
    BaAMCSample copy(a);
    EXPECT_NE(copy.meta.get(), a.meta.get());
    EXPECT_EQ(copy.meta.getTag("note"), "x");
    EXPECT_EQ(copy.groupNames, a.groupNames);
    EXPECT_EQ(copy.groups.data[0].name, a.groups.data[0].name);
    copy.groups.data[0].values.data[0].value = 99;
    EXPECT_EQ(a.groups.data[0].values.data[0].value, 1);
    EXPECT_TRUE(copy.hasSubframes());
    // Sample 1 has no meta and no timecodes, so assigning from it drops both from the target
    // instead of keeping the old ones.
    copy = m.samples.data[1];  // no meta: the target's list goes
    EXPECT_TRUE(copy.meta.isNull());
    EXPECT_TRUE(copy.timecodes.empty());
    std::vector<BaAMCDOFGroup> groups(2);
    groups[0].values.setCount(3);
    copy.setGroups(groups);
    EXPECT_EQ(copy.groups.data[0].values.count, 3);
    // The copy still points at m's table, so setGroups names group 1 from that table's second
    // entry.
    EXPECT_EQ(copy.groups.data[1].name, &m.groupNames.names[1]);
}

TEST_F(AmcMotion, CopiesOwnTheirTable) {
    BaAMCMotion m = motionWith({1, 2, 3});
    m.constants.push_back(new BaAMCFloatConstant(BtStr("r"), BtStr("lfemur"), 1));
    // Copy construction and assignment must both leave every sample pointing at the new motion's
    // own table, not at m's.
    BaAMCMotion c(m);
    expectAttached(c);
    BaAMCMotion d;
    d = m;
    // Self-assignment must leave d whole; the checks after it would fail on a half-cleared motion.
    d = d;
    expectAttached(d);
    EXPECT_EQ(numbersOf(d), numbersOf(m));
    EXPECT_EQ(d.constants.size(), 1u);
    // Clearing the assigned copy must not touch the source's three samples.
    d.clear();
    EXPECT_EQ(d.samples.count, 0);
    EXPECT_EQ(m.samples.count, 3);
}

// Names added to the table after the samples were attached move the names the groups
// point at; writing and checking find each group's name by its position all the same.
TEST_F(AmcMotion, TableGrownAfterAttachingStillNamesTheGroups) {
    // Walks the list from head through older(), collecting each message's text.
    auto texts = [](const BtMessageList& l) {
        std::vector<std::string> t;
        for (BtMessage* x = l.head(); x; x = x->older()) t.push_back(x->text().c_str());
        return t;
    };
    BaAMCMotion m = motionWith({1, 2});
    BaAMCMotion c = m;
    // The 40 extra names have no groups and may move the table's storage. Output and messages are
    // then compared with m, whose table never grew.
    for (int i = 0; i < 40; ++i) c.groupNames.add(BtStr(("extra" + std::to_string(i)).c_str()));

    BtMessageList wantWrite, gotWrite;
    std::ostringstream want, got;
    m.write(want, wantWrite);
    c.write(got, gotWrite);
    EXPECT_EQ(got.str(), want.str());
    EXPECT_EQ(texts(gotWrite), texts(wantWrite));
    EXPECT_NE(want.str().find("lfemur"), std::string::npos);

    for (BaAMCMotion* x : {&m, &c}) {
        // The same NaN goes into lfemur of the second sample in both motions, so checkValues has
        // something to report. It must report it with the same name text in both.
        x->samples.data[1].groups.data[1].values.setCount(1);
        x->samples.data[1].groups.data[1].values.data[0].value = std::nan("");
    }
    BtMessageList wantChecks, gotChecks;
    m.checkValues(wantChecks);
    c.checkValues(gotChecks);
    EXPECT_EQ(texts(gotChecks), texts(wantChecks));
    EXPECT_FALSE(texts(wantChecks).empty());
    EXPECT_EQ(c.samples.data[0].findGroup("LFEMUR"), &c.samples.data[0].groups.data[1]);
}

TEST_F(AmcMotion, RenameRebuildsIndexAndRenamesConstantBones) {
    BaAMCMotion m = motionWith({1});
    m.constants.push_back(new BaAMCFloatConstant(BtStr("r"), BtStr("lfemur"), 1));
    m.constantOverrides.push_back(new BaAMCFloatConstant(BtStr("r"), BtStr("lfemur"), 2));
    BtAffixRule same;
    same.oldPrefix = same.newPrefix = "l";
    // A rule whose old and new prefixes are equal leaves "lfemur" as it is.
    m.rename(same);
    EXPECT_EQ(m.groupNames.names[1], "lfemur");
    BtAffixRule rule;
    rule.oldPrefix = "l";
    rule.newPrefix = "left_";
    // Only names starting with "l" change: "Root" stays, "lfemur" becomes "left_femur". The bone
    // names held by constants and overrides follow.
    m.rename(rule);
    EXPECT_EQ(m.groupNames.names[1], "left_femur");
    EXPECT_NE(m.samples.data[0].findGroup("LEFT_FEMUR"), nullptr);
    EXPECT_EQ(m.samples.data[0].findGroup("lfemur"), nullptr);
    EXPECT_EQ(m.constants[0]->bone, "left_femur");
    EXPECT_EQ(m.constantOverrides[0]->bone, "left_femur");
}

TEST_F(AmcMotion, Subframes) {
    BaAMCMotion m = motionWith({1, 2, 3});
    for (const char* n : {"ltc", "vitc", "aux"}) {
        BaAMCTimecodeSpec t;
        t.name = n;
        m.timecodeSpecs.push_back(t);
    }
    m.samples.data[0].timecodes = {{0, 0, 0.0f, false}, {0, 0, 0.5f, false}};
    m.samples.data[1].timecodes = {{0, 0, 0.25f, false}};
    BtDArray<BtStr> out;
    out.append("stale");
    // The output is emptied first, so "stale" is gone. ltc is listed because of sample 1's 0.25,
    // vitc because of sample 0's 0.5. aux has no values and is not listed.
    m.subframeStreams(out);
    ASSERT_EQ(out.count, 2);
    EXPECT_EQ(out.data[0], "ltc");
    EXPECT_EQ(out.data[1], "vitc");
    // An unknown stream name changes nothing. Clearing vitc sets its fraction to -1 but keeps each
    // sample's count of timecodes.
    m.clearSubframes("nothing");
    m.clearSubframes("vitc");
    EXPECT_EQ(m.samples.data[0].timecodes[1].fraction, -1);
    EXPECT_EQ(m.samples.data[1].timecodes.size(), 1u);
    BtArray<BtStr> keep;
    keep.append("vitc");
    // Only vitc is kept, and it is already cleared, so ltc's sub-frames go too and no stream is
    // left.
    m.keepSubframes(keep);
    m.subframeStreams(out);
    EXPECT_EQ(out.count, 0);
}

TEST_F(AmcMotion, LookupsByNumber) {
    BaAMCMotion m = motionWith({1, 2, 5, 9});
    EXPECT_EQ(m.indexOfNumber(5), 2);
    EXPECT_EQ(m.indexOfNumber(4), -1);
    EXPECT_EQ(m.sampleWithNumber(9), &m.samples.data[3]);
    // Steps count existing samples, not numbers. From 3 the samples above are 5, then 9, so two
    // steps give 9. From 9 downwards they are 5, 2, then 1.
    EXPECT_EQ(m.numberAfter(3, 2), 9);
    EXPECT_EQ(m.numberBefore(9, 3), 1);
    EXPECT_EQ(m.numberAfter(9, 1), -1);
    // Zero steps return the start number unchanged, even with no sample numbered 4.
    EXPECT_EQ(m.numberAfter(4, 0), 4);
    EXPECT_EQ(m.numberBefore(1, 1), -1);
    BaAMCMotion g = motionWith({1, 2, 7});
    // From 4, sample 2 is 2 away and sample 7 is 3 away, so 2 wins.
    EXPECT_EQ(g.nearestNumber(4, 0), 2);
    BaAMCMotion t = motionWith({2, 6});
    // 2 and 6 are both 2 away from 4. Direction 0 takes the higher and direction 1 the lower.
    EXPECT_EQ(t.nearestNumber(4, 0), 6);
    EXPECT_EQ(t.nearestNumber(4, 1), 2);
    EXPECT_EQ(t.nearestNumber(100, 0), 6);
    EXPECT_EQ(BaAMCMotion().nearestNumber(4, 0), -1);
    Posted p;
    // Any direction other than 0 or 1 gives -1 and posts the message checked below.
    EXPECT_EQ(t.nearestNumber(4, 2), -1);
    EXPECT_EQ(p.texts(), std::vector<std::string>{"Invalid search direction."});
    // Far-apart numbers cost nothing extra.
    BaAMCMotion far = motionWith({1, 2000000000});
    EXPECT_EQ(far.numberAfter(1, 1), 2000000000);
    EXPECT_EQ(far.numberBefore(2000000000, 1), 1);
    // 1 is 999 999 999 away and 2 000 000 000 is 1 000 000 000 away, so 1 is nearest.
    EXPECT_EQ(far.nearestNumber(1000000000, 1), 1);
}

TEST_F(AmcMotion, RemoveSamples) {
    struct Case {
        std::initializer_list<int> remove;
        bool renumber;
        int removed;
        std::vector<int> numbers;
        std::vector<int> values;
    };
    const Case cases[] = {
        {{3, 4}, true, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 5, 6, 7, 8, 9, 10}},
        {{3, 4}, false, 2, {1, 2, 5, 6, 7, 8, 9, 10}, {1, 2, 5, 6, 7, 8, 9, 10}},
        {{4, 3, 4}, true, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 5, 6, 7, 8, 9, 10}},                 // any order, repeats
        {{0, 11, 42}, true, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},  // missing
        {{}, true, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        BaAMCMotion m = motionWith({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        // Repeats count once, so {4, 3, 4} removes 2. With renumbering, samples 5–10 become 3–8
        // and keep their values 5–10. Numbers outside 1..10, such as 0, 11 and 42, remove and
        // count nothing.
        EXPECT_EQ(m.removeSamples(ints(c.remove), c.renumber), c.removed);
        EXPECT_EQ(numbersOf(m), c.numbers);
        EXPECT_EQ(valuesOf(m), c.values);
        expectAttached(m);
    }
    // A listed number without a sample still closes its frame: the samples above it move
    // down with the removed ones, and it counts in the result.
    BaAMCMotion gap = motionWith({1, 2, 4, 5, 7});
    // Sample 4 goes and the empty 3 counts as well, so 2 is returned. With renumbering, 5 and 7
    // each move down 2, to 3 and 5.
    EXPECT_EQ(gap.removeSamples(ints({3, 4}), true), 2);
    EXPECT_EQ(numbersOf(gap), (std::vector<int>{1, 2, 3, 5}));
    EXPECT_EQ(valuesOf(gap), (std::vector<int>{1, 2, 5, 7}));
    BaAMCMotion kept = motionWith({1, 2, 4, 5, 7});
    EXPECT_EQ(kept.removeSamples(ints({3, 4}), false), 2);
    EXPECT_EQ(numbersOf(kept), (std::vector<int>{1, 2, 5, 7}));
}

TEST_F(AmcMotion, CropSamples) {
    BaAMCMotion m = motionWith({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // The bounds may come in either order: 5..3 keeps samples 3, 4 and 5 and removes the other 7.
    // Renumbering subtracts the lower bound less one, giving 1, 2, 3.
    EXPECT_EQ(m.cropSamples(5, 3, true), 7);
    EXPECT_EQ(numbersOf(m), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(valuesOf(m), (std::vector<int>{3, 4, 5}));
    BaAMCMotion b = motionWith({1, 2, 3, 4});
    // A bound past the last sample keeps all samples from 3 up. Without renumbering they stay 3
    // and 4.
    EXPECT_EQ(b.cropSamples(3, 20, false), 2);
    EXPECT_EQ(numbersOf(b), (std::vector<int>{3, 4}));
    BaAMCMotion far = motionWith({1, 2000000000});
    // Only sample 1 is removed. 2000000000 − (2 − 1) gives 1999999999.
    EXPECT_EQ(far.cropSamples(2, 2000000000, true), 1);
    EXPECT_EQ(numbersOf(far), (std::vector<int>{1999999999}));
    // Kept samples are numbered on from 1 when the motion starts with a gap as well.
    BaAMCMotion late = motionWith({2, 3, 4, 5});
    EXPECT_EQ(late.cropSamples(3, 5, true), 2);
    EXPECT_EQ(numbersOf(late), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(valuesOf(late), (std::vector<int>{3, 4, 5}));
}

TEST_F(AmcMotion, FixTimecodeDropFrame) {
    BaAMCMotion m = motionWith({1, 2, 3});
    BaAMCTimecodeSpec df, ndf, unknown;
    df.name = "ltc";
    df.rateUnknown = df.dropFrameUnknown = false;
    df.dropFrame = true;
    ndf.name = "aux";
    ndf.rateUnknown = ndf.dropFrameUnknown = false;
    unknown.name = "vitc";
    unknown.rateUnknown = false;
    m.timecodeSpecs = {df, unknown, ndf};
    // The first two timecodes are value-initialised, so their drop-frame flag is false. The third
    // claims drop-frame, which disagrees with the aux spec. Sample 2 is cut to one timecode, so
    // samples may carry fewer values than there are specs.
    for (int i = 0; i < 3; ++i) m.samples.data[i].timecodes = {{}, {}, {0, 0, -1, true}};
    m.samples.data[2].timecodes.resize(1);
    std::set<BtStr> changed;
    // ltc values are set to drop-frame and aux values cleared of it, and both names are reported.
    // vitc's spec keeps its default drop-frame setting, and its values are neither changed nor
    // reported.
    EXPECT_TRUE(BaAMCFixTimecodeDropFrame(m, changed));
    EXPECT_EQ(changed, (std::set<BtStr>{BtStr("aux"), BtStr("ltc")}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(m.samples.data[i].timecodes[0].dropFrame);
        EXPECT_FALSE(m.samples.data[i].timecodes[1].dropFrame);
    }
    EXPECT_FALSE(m.samples.data[0].timecodes[2].dropFrame);
    changed.clear();
    // A second run finds nothing left to change and returns false.
    EXPECT_FALSE(BaAMCFixTimecodeDropFrame(m, changed));
}
