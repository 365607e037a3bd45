// DOF names, the number readers and DOF lists.
#include <optional>

#include "asfamc/asf_dof_list.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "asfamc/asf_dof_names.h"
#include "asfamc/tests/asf_test_util.h"

namespace {

class AsfDof : public asftest::AsfTest {};

TEST_F(AsfDof, NamesByVersion) {
    struct Case {
        const char* name;
        float version;
        int code;
    } cases[] = {{"rz", 1.1f, 6},  {"Rz", 2.1f, 6},  {"RZ", 2.2f, 6},  {"l", 1.1f, 7}, {"sx", 2.2f, 8},
                 {"SZ", 2.2f, 10}, {"sx", 2.1f, -1}, {"rw", 2.2f, -1}, {"", 2.2f, -1}};
    // Lookup ignores case, so "rz", "Rz" and "RZ" all give 6, and it depends on the version: "sx"
    // is 8 under 2.2 but -1 under 2.1, the same as an unknown or empty name.
    for (const Case& c : cases) EXPECT_EQ(BaASFDofCode(c.name, c.version), c.code) << c.name << c.version;
    // Codes outside the table give a null name: 0 below it, and 11, one past "sz" at 10. Names
    // come back in lower case, so "SZ" read as 10 is written as "sz".
    EXPECT_TRUE(BaASFDofName(0).isNull());
    EXPECT_TRUE(BaASFDofName(11).isNull());
    EXPECT_STREQ(BaASFDofName(7).c_str(), "l");
    EXPECT_STREQ(BaASFDofName(10).c_str(), "sz");
}

TEST_F(AsfDof, NumbersAreWholeTokens) {
    struct Case {
        const char* text;
        bool ok;
        float value;
    } cases[] = {{"1.5", true, 1.5f}, {"-2e3", true, -2000.0f}, {"+4", true, 4.0f}, {"1.5abc", false, 0},
                 {"", false, 0},      {"abc", false, 0},        {"nan", false, 0},  {"inf", false, 0},
                 {"1e39", false, 0},  {"1e-50", true, 0.0f},    {"0x10", false, 0}, {"1,5", false, 0}};
    // Each refusal returns 0 and posts "Invalid number." into the caller's list. A value that
    // underflows a float, such as 1e-50, is accepted as 0, while one that overflows, such as 1e39,
    // is refused like nan and inf.
    for (const Case& c : cases) {
        BtMessageList list;
        float v = BaASFParseFloat(c.text, list);
        EXPECT_EQ(!list.hasMessages(), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        if (!c.ok) {
            EXPECT_STREQ(list.head()->text().c_str(), "Invalid number.");
        }
    }
    BtMessageList list;
    // The limit reader accepts an infinity word in any case and clamps it to plus or minus
    // FLT_MAX. The plain float reader still refuses "INF" in the same list.
    EXPECT_EQ(BaASFParseLimit("-INF", list), -FLT_MAX);
    EXPECT_EQ(BaASFParseLimit("Inf", list), FLT_MAX);
    EXPECT_EQ(BaASFParseLimit("2", list), 2.0f);
    EXPECT_FALSE(list.hasMessages());
    BaASFParseFloat("INF", list);
    EXPECT_TRUE(list.hasMessages());

    // BaASFParseInt takes no list, so Posted catches what it reports. Each refusal returns 0,
    // including "3000000000", which lies beyond a 32-bit int.
    asftest::Posted p;
    EXPECT_EQ(BaASFParseInt("42"), 42);
    EXPECT_EQ(BaASFParseInt("-7"), -7);
    EXPECT_EQ(p.texts().size(), 0u);
    for (const char* bad : {"4x", "2.5", "", "3000000000"}) {
        asftest::Posted q;
        EXPECT_EQ(BaASFParseInt(bad), 0) << bad;
        EXPECT_EQ(q.texts(), std::vector<std::string>{"Invalid number."}) << bad;
    }
}

TEST_F(AsfDof, ListQueries) {
    BaASFDofList list;
    list.name = "group";
    for (int code : {6, 1, 4, 8, 7, 4}) list.addDof(code);
    // Rotation codes become axis numbers in list order: rz (6) gives 3 and each rx (4) gives 1.
    // Duplicates are kept, and the translation, scale and length codes are skipped.
    const BtDArray<int> axes = list.rotationAxes();
    EXPECT_EQ(std::vector<int>(axes.data, axes.data + axes.count), (std::vector<int>{3, 1, 1}));
    // indexOf returns the first position of a code, here 2 for the first of the two 4s, and -1
    // when the code is absent.
    EXPECT_EQ(list.indexOf(4), 2);
    EXPECT_EQ(list.indexOf(5), -1);
    EXPECT_TRUE(list.hasTranslation());
    EXPECT_TRUE(list.hasRotation());
    EXPECT_EQ(list.scaleDofCount(), 1);  // 7 (length) is no scale
    EXPECT_EQ(list.plainDofCount(), 6);
    EXPECT_FALSE(list.hasGroupedDofs());
    // setDofs replaces the entries but keeps the name. clear drops the name too, and an emptied
    // list reports no limits for any code.
    list.setDofs(std::vector<int>{2});
    EXPECT_STREQ(list.name.c_str(), "group");
    EXPECT_FALSE(list.hasRotation());
    list.clear();
    EXPECT_TRUE(list.name.isNull());
    EXPECT_FALSE(list.limitsOf(1).has_value());
}

// The toolkit's arrays and lists fill a list as the standard containers do.
TEST_F(AsfDof, ListsFromToolkitContainers) {
    BaASFDofList list;
    list.name = "kept";
    BtDArray<int32_t> codes;  // as the model export passes them
    for (int32_t c : {3, 6, 4}) codes.append(c);
    list.setDofs(codes);
    // addDofs appends to what setDofs put in, so the two 9s follow 3, 6, 4. Neither call changes
    // the name.
    list.addDofs(BtArray<int>(2, 9));
    ASSERT_EQ(list.entries.size(), 5u);
    const int want[] = {3, 6, 4, 9, 9};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list.entries[i].code, want[i]) << i;
    EXPECT_STREQ(list.name.c_str(), "kept");
    // An empty array leaves no entries at all.
    list.setDofs(BtDArray<int32_t>());
    EXPECT_TRUE(list.isEmpty());

    // setEntries copies every field of each entry, the group link included.
    BaASFDofList group;
    group.name = "arm";
    BaASFDof a(4), b(1);
    a.lower = -0.5f;
    a.upper = 0.5f;
    b.group = &group;
    BtList<BaASFDof*> entries;
    entries.append(&a);
    entries.append(&b);
    list.setEntries(entries);
    a.lower = -9;  // the list holds copies
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].code, 4);
    EXPECT_EQ(list.entries[0].lower, -0.5f);
    EXPECT_EQ(list.entries[0].upper, 0.5f);
    EXPECT_EQ(list.entries[1].group, &group);
    EXPECT_STREQ(list.name.c_str(), "kept");

    // The list's own entries, in another order.
    BtList<BaASFDof*> own;
    // These pointers point into list.entries itself. The checks below show both entries arrive
    // swapped, with limits and group link intact, neither overwritten before it was read.
    own.append(&list.entries[1]);
    own.append(&list.entries[0]);
    list.setEntries(own);
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries[0].code, 1);
    EXPECT_EQ(list.entries[0].group, &group);
    EXPECT_EQ(list.entries[1].code, 4);
    EXPECT_EQ(list.entries[1].lower, -0.5f);
}

TEST_F(AsfDof, GroupedEntriesTakeTheGroupsLimits) {
    BaASFDofList group;
    group.name = "arm";
    group.addDof(4);
    group.entries[0].lower = -1;
    group.entries[0].upper = 1;
    BaASFDofList list;
    list.addDof(4);
    list.addDof(5);
    list.entries[0].group = &group;
    list.entries[1].group = &group;
    // An entry linked to a group takes the limits of the group's entry with the same code, so rx
    // reads the group's -1 to 1.
    auto limits = list.entries[0].limits();
    ASSERT_TRUE(limits.has_value());
    EXPECT_EQ(limits->lower, -1.0f);
    EXPECT_FALSE(list.entries[1].limits().has_value());  // the group lacks ry
    EXPECT_TRUE(list.usesGroup("arm"));
    EXPECT_FALSE(list.usesGroup("leg"));
    EXPECT_TRUE(list.hasGroupedDof("arm", 5));
    // hasPlainDof is false here because every entry links to a group.
    EXPECT_FALSE(list.hasPlainDof());
    // The copy keeps the same group pointer, so the copy and the original share one group.
    BaASFDofList copy(list);
    EXPECT_EQ(copy.entries[0].group, &group);
    EXPECT_TRUE(copy.name == list.name);
}

// Every query honours group links: an entry's limits and a list's limitsOf come from the
// group's entry, through a group that links on to another; a chain that comes back to an
// entry it has passed ends there, with that entry's own pair.
TEST_F(AsfDof, LimitsFollowGroupLinksThroughGroups) {
    auto with = [](BaASFDofList& l, int code, float lower, float upper, BaASFDofList* group) {
        l.addDof(code);
        l.entries.back().lower = lower;
        l.entries.back().upper = upper;
        l.entries.back().group = group;
    };
    // inner ends every chain. outer links on to inner, node reaches inner through one or two
    // groups, loopA and loopB point at each other, and self points at itself.
    BaASFDofList outer, inner, node, loopA, loopB, self;
    with(inner, 4, -1, 2, nullptr);
    with(outer, 4, -7, 7, &inner);  // a group that links on
    with(node, 4, -9, 9, &inner);   // one group
    with(node, 5, -9, 9, &outer);   // two groups, and the outer group lacks ry
    with(node, 6, -9, 9, &outer);
    node.entries[2].code = 4;  // a second rx entry: limitsOf takes the first
    with(loopA, 4, -3, 3, &loopB);
    with(loopB, 4, -4, 4, &loopA);
    with(self, 4, -5, 5, &self);
    struct Case {
        const char* what;
        std::optional<BaASFLimits> got;
        std::optional<BaASFLimits> want;
    } cases[] = {
        {"entry through one group", node.entries[0].limits(), BaASFLimits{-1, 2}},
        {"limitsOf through one group", node.limitsOf(4), BaASFLimits{-1, 2}},
        {"entry through two groups", node.entries[2].limits(), BaASFLimits{-1, 2}},
        {"group lacking the code", node.limitsOf(5), std::nullopt},
        {"group's own limitsOf", outer.limitsOf(4), BaASFLimits{-1, 2}},
        {"chain of two that comes back", loopA.limitsOf(4), BaASFLimits{-3, 3}},
        {"chain of two from its other end", loopB.entries[0].limits(), BaASFLimits{-4, 4}},
        {"entry linked to its own list", self.limitsOf(4), BaASFLimits{-5, 5}},
        {"plain entry", inner.limitsOf(4), BaASFLimits{-1, 2}},
    };
    // In the looping cases the walk stops on coming back to an entry it has passed, so loopA
    // reports -3 to 3 and loopB's entry -4 to 4, each its own pair.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.got.has_value(), c.want.has_value());
        // Where no limits are expected, only their absence is checked.
        if (!c.want) continue;
        EXPECT_EQ(c.got->lower, c.want->lower);
        EXPECT_EQ(c.got->upper, c.want->upper);
    }
}

}  // namespace
