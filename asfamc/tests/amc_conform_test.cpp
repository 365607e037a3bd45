// Conforming motions to skeletons: roots looked up under "root", DOF values as floats,
// attribute values typed by their ".type" constants with the warnings in their order, and
// the :asf-scale checks against the hierarchy.
#include "asfamc/amc_conform.h"
#include "asfamc/amc_file.h"
#include "asfamc/tests/asf_test_util.h"

using asftest::AsfTest;
using asftest::Posted;
using asftest::readText;

namespace {

using Strings = std::vector<std::string>;
using V = BaAMCChannelValue;

// Roots hips (or the given name) and prop; bones spine (under the first root) and arm (under prop).
std::string skeletonText(const char* version, const char* firstRoot) {
    return std::string(":version ") + version + "\n:name t\n:units\n  mass kg\n  length in\n  angle deg\n" +
           ":root\n  name " + firstRoot +
           "\n  axis xyz\n  order tx ty tz rx ry rz\n  position 0 0 0\n  orientation 0 0 0\n"
           ":root\n  name prop\n  axis xyz\n  order tx\n  position 0 0 0\n  orientation 0 0 0\n"
           ":bonedata\n"
           "  begin\n    name spine\n    direction 0 1 0\n    length 1\n    axis 0 0 0 xyz\n    dof rx ry rz\n"
           "    attr plain flag label kind count dbl\n"
           "    const flag.type \"boolean\" label.type \"string\" kind.type \"colour\" count.type \"int\" dbl.type "
           "\"double\"\n  end\n"
           "  begin\n    name arm\n    direction 1 0 0\n    length 1\n    axis 0 0 0 xyz\n    dof rx\n  end\n"
           ":hierarchy\n  begin\n    " +
           firstRoot + " spine\n    prop arm\n  end\n";
}

BaASFSkeleton skeleton(const char* version = "2.1", const char* firstRoot = "hips") {
    BaASFSkeleton s;
    Strings t = readText(s, skeletonText(version, firstRoot));
    EXPECT_EQ(t, Strings{});
    return s;
}

BaAMCMotion motion(const std::string& header, const std::string& samples) {
    BaAMCMotion m;
    std::istringstream in(header + samples);
    m.read(in, BtStr("/base"), 0, 0.0f);
    EXPECT_FALSE(BtHasGlobalError()) << samples;
    return m;
}

const char* const kMotion11 = ":FULLY-SPECIFIED\n:DEGREES\n";
const char* const kMotion22 = ":version 2.2\n:fully-specified\n:samples\n";

const V& valueOf(const BaAMCMotion& m, int sample, const char* group, int index) {
    return m.samples.data[sample].findGroup(group)->values.data[index];
}

}  // namespace

class AmcConform : public AsfTest {};

TEST_F(AmcConform, RootsUnderRootAndAttributeTypes) {
    BaASFSkeleton s = skeleton();
    BaAMCMotion m = motion(kMotion11,
                           "1\nroot 1 2 3 4 5 6\n"
                           "spine 1.5 2 3.25 word yes 5 \"quoted\" 2.5 w\n"
                           "prop 7\n");
    Posted p;
    BaAMCConvertValuesToASFTypes(m, s);
    EXPECT_EQ(p.texts(),
              (Strings{"The following roots/bones do not specify expected double values for one or more attributes: "
                       "spine",
                       "The following roots/bones do not specify expected float values for one or more attributes: "
                       "spine",
                       "The following roots/bones do not specify expected string values for one or more attributes: "
                       "spine",
                       "The following roots/bones do not specify expected user-defined values for one or more "
                       "attributes: spine",
                       "Converted amc attr values to expected types."}));
    // The "root" line gives the values of hips; prop is looked up under its own name.
    EXPECT_EQ(valueOf(m, 0, "root", 5).type, V::Float);
    EXPECT_EQ(valueOf(m, 0, "prop", 0).type, V::Float);
    const BtDArray<V>& v = m.samples.data[0].findGroup("spine")->values;
    EXPECT_EQ(v.data[0].type, V::Float);
    EXPECT_EQ(v.data[2].value, 3.25);
    EXPECT_EQ(v.data[3].type, V::Float);  // a word for a float attribute
    EXPECT_EQ(v.data[3].text, "word");
    EXPECT_EQ(v.data[4].type, V::Bool);
    EXPECT_EQ(v.data[4].value, 1.0);
    EXPECT_EQ(v.data[5].type, V::String);
    EXPECT_EQ(v.data[5].text, "5");  // a number keeps its text
    EXPECT_EQ(v.data[6].type, V::Word);
    EXPECT_EQ(v.data[6].text, "quoted");
    EXPECT_EQ(v.data[7].type, V::Int);
    EXPECT_EQ(v.data[7].value, 2.5);
    EXPECT_EQ(v.data[8].type, V::Double);
}

TEST_F(AmcConform, BooleansAndIntWarningOnly) {
    BaASFSkeleton s = skeleton();
    const char* flags[] = {"0", "2.5", "yes", "OFF", "maybe"};
    const double expected[] = {0, 1, 1, 0, 0};
    std::string samples;
    for (int i = 0; i < 5; ++i) samples += std::to_string(i + 1) + "\nspine 1 2 3 1 " + flags[i] + " \"t\" w 1 2\n";
    BaAMCMotion m = motion(kMotion11, samples);
    Posted p;
    BaAMCConvertValuesToASFTypes(m, s);
    EXPECT_EQ(p.texts(), (Strings{"The following roots/bones do not specify expected bool values for one or more "
                                  "attributes: spine",
                                  "Converted amc attr values to expected types."}));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(valueOf(m, i, "spine", 4).type, V::Bool);
        EXPECT_EQ(valueOf(m, i, "spine", 4).value, expected[i]) << flags[i];
    }

    // A word for an int attribute: listed under int only.
    BaAMCMotion n = motion(kMotion11, "1\nspine 1 2 3 1 1 \"t\" w x 2\n");
    Posted q;
    BaAMCConvertValuesToASFTypes(n, s);
    EXPECT_EQ(q.texts(), (Strings{"The following roots/bones do not specify expected int values for one or more "
                                  "attributes: spine",
                                  "Converted amc attr values to expected types."}));
}

// Conforming a conformed motion changes nothing and warns of nothing: every value already
// has its expected type. Each row gives spine's six attribute values (plain, flag, label,
// kind, count, dbl) in every way the first conversion accepts or changes.
TEST_F(AmcConform, ConformingTwiceChangesNothing) {
    BaASFSkeleton s = skeleton("2.2");
    const char* const rows[] = {
        "w yes \"q\" k 3 2.5",     // words and numbers that fit
        "1.5 0 w \"k\" 3.5 x",      // each of a type that must change
        "1 OFF 5 k x \"d\"",       // a false word, a number as text, words for numbers
        "unknown unknown unknown unknown unknown unknown",
        "1 2.5 \"\" \"\" -4 1e300",
    };
    for (const char* row : rows) {
        BaAMCMotion m =
            motion(kMotion22, std::string("1\nhips 0 0 0 0 0 0\nspine 1 2 3 ") + row + "\nprop 0\narm 0\n");
        BaAMCConformToASF(m, s);
        ASSERT_FALSE(BtHasGlobalError()) << row;
        const BtDArray<V> first = m.samples.data[0].findGroup("spine")->values;
        Posted p;
        BaAMCConformToASF(m, s);
        EXPECT_EQ(p.texts(), Strings{}) << row;
        const BtDArray<V>& second = m.samples.data[0].findGroup("spine")->values;
        ASSERT_EQ(second.count, first.count) << row;
        for (int i = 0; i < first.count; ++i) {
            EXPECT_EQ(second.data[i].type, first.data[i].type) << row << " value " << i;
            EXPECT_TRUE(second.data[i] == first.data[i]) << row << " value " << i;
        }
    }

    // The case: a true boolean stays true, the int stays an int.
    BaASFSkeleton t;
    ASSERT_EQ(readText(t, ":version 2.1\n:name t\n:root\n  name hips\n  order rx\n  axis xyz\n"
                          "  position 0 0 0\n  orientation 0 0 0\n:bonedata\n  begin\n    name spine\n"
                          "    direction 0 1 0\n    length 1\n    axis 0 0 0 xyz\n    dof rx\n"
                          "    attr flag count\n    const flag.type \"boolean\" count.type \"int\"\n  end\n"
                          ":hierarchy\n  begin\n    hips spine\n  end\n"),
              Strings{});
    BaAMCMotion m = motion(kMotion22, "1\nhips 0\nspine 1 yes 3\n");
    for (int pass = 0; pass < 2; ++pass) {
        Posted p;
        BaAMCConformToASF(m, t);
        EXPECT_EQ(p.texts(), Strings{}) << pass;
        EXPECT_EQ(valueOf(m, 0, "spine", 1).type, V::Bool);
        EXPECT_EQ(valueOf(m, 0, "spine", 1).value, 1.0) << pass;
        EXPECT_EQ(valueOf(m, 0, "spine", 2).type, V::Int);
        EXPECT_EQ(valueOf(m, 0, "spine", 2).value, 3.0);
    }
}

TEST_F(AmcConform, DofValueThatIsNotNumberChangesNothing) {
    BaASFSkeleton s = skeleton();
    BaAMCMotion m = motion(kMotion11, "1\nroot 1 2 3 4 5 6\nspine 1 2 3\n2\nroot 1 2 3 4 5 6\nspine 1 \"x\" 3\n");
    Posted p;
    BaAMCConvertValuesToASFTypes(m, s);
    EXPECT_EQ(p.texts(), Strings{"Invalid value of \"x\" for spine dof."});
    EXPECT_EQ(valueOf(m, 0, "root", 0).type, V::Double);
    EXPECT_EQ(valueOf(m, 0, "spine", 0).type, V::Double);
}

TEST_F(AmcConform, RootLookUpByVersion) {
    // 2.2 motion: every node under its own name, so "root" is not hips.
    BaASFSkeleton s = skeleton();
    BaAMCMotion m = motion(kMotion22, "1\nroot a\nhips 1 2 3 4 5 6\n");
    Posted p;
    BaAMCConvertValuesToASFTypes(m, s);
    EXPECT_EQ(p.texts(), Strings{});
    EXPECT_EQ(valueOf(m, 0, "root", 0).type, V::Word);
    EXPECT_EQ(valueOf(m, 0, "hips", 0).type, V::Float);

    // A first root named "root" keeps the look-up under "root" for the second root.
    BaASFSkeleton r = skeleton("2.1", "root");
    BaAMCMotion n = motion(kMotion11, "1\nroot 1 2 3 4 5 6\nprop 7\n");
    BaAMCConvertValuesToASFTypes(n, r);
    EXPECT_FALSE(BtHasGlobalError());
    EXPECT_EQ(valueOf(n, 0, "root", 0).type, V::Float);
    EXPECT_EQ(valueOf(n, 0, "prop", 0).type, V::Double);  // prop's values are sought under "root"

    // A skeleton without a version kind cannot be paired with a 1.1 motion.
    BaASFSkeleton none = skeleton();
    none.versionKind = BaASFNoVersion;
    BaAMCMotion o = motion(kMotion11, "1\nroot 1 2 3 4 5 6\n");
    Posted q;
    BaAMCConvertValuesToASFTypes(o, none);
    EXPECT_EQ(q.texts(),
              Strings{"The skeleton's ASF version is not known, so its roots cannot be found in the motion."});
}

TEST_F(AmcConform, ScaleSectionsAgainstHierarchy) {
    struct Case {
        const char* section;  // null: the unnamed section
        std::vector<const char*> records;
        const char* message;
    } cases[] = {
        {"nowhere", {}, "AMC :asf-scale refers to root \"nowhere\" which is not in the ASF."},
        {nullptr, {"spine", "ghost"}, "AMC :asf-scale refers to root/bone \"ghost\" which is not in the ASF."},
        {"hips", {"arm"}, "AMC :asf-scale refers to root/bone \"arm\" which is not in the hierarchy of root \"hips\"."},
        {"hips",
         {"prop"},
         "AMC :asf-scale refers to root/bone \"prop\" which is not in the hierarchy of root \"hips\"."},
        {"hips", {"hips", "spine"}, nullptr},
        {nullptr, {"arm", "prop"}, nullptr},
    };
    BaASFSkeleton s = skeleton();
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        BaAMCMotion m = motion(kMotion11, "1\nroot 1 2 3 4 5 6\n");
        BaAMCASFScaleSet set;
        if (c.section) set.name = c.section;
        for (const char* r : c.records) {
            BaAMCASFScale scale;
            scale.name = r;
            set.scales.push_back(scale);
        }
        m.asfScales.push_back(set);
        Posted p;
        BaAMCConformToASF(m, s);
        EXPECT_EQ(p.texts(), c.message ? Strings{c.message} : Strings{});
        // The units are set also when a check fails; values convert only without error.
        EXPECT_TRUE(m.effectiveUnits);
        EXPECT_EQ(valueOf(m, 0, "root", 0).type, c.message ? V::Double : V::Float);
    }
}

TEST_F(AmcConform, SmallFixtureAgainstItsSkeleton) {
    BaASFSkeleton s;
    s.load(asftest::dataPath("small11.asf").c_str());
    BaAMCMotion m;
    BaAMCLoad(m, asftest::dataPath("small11.amc").c_str());
    ASSERT_FALSE(BtHasGlobalError());
    Posted p;
    BaAMCConformToASF(m, s);
    EXPECT_EQ(p.texts(), Strings{});
    for (int i = 0; i < m.samples.count; ++i)
        for (int g = 0; g < m.samples.data[i].groups.count; ++g) {
            const BtDArray<V>& v = m.samples.data[i].groups.data[g].values;
            for (int k = 0; k < v.count; ++k) EXPECT_EQ(v.data[k].type, V::Float);
        }
    EXPECT_EQ(m.effectiveUnits->angle.code, 1);  // the motion's :DEGREES
}

// Two roots looked up under "root" share the motion's "root" line. The first types value 1
// as a boolean attribute; the second takes it for a DOF. Converted node by node, the second
// meets a boolean where a number must be: the conversion refuses with that value's text and
// changes no value at all (the all-or-nothing of a refusal, rather than the first root's
// values left converted).
TEST_F(AmcConform, DofValueTypedByAnEarlierRootIsRefused) {
    BaASFSkeleton s;
    ASSERT_EQ(readText(s, ":version 2.1\n:name t\n:units\n  mass kg\n  length in\n  angle deg\n"
                          ":root\n  name root\n  axis xyz\n  order tx\n  position 0 0 0\n  orientation 0 0 0\n"
                          "  attr flag\n  const flag.type \"boolean\"\n"
                          ":root\n  name prop\n  axis xyz\n  order tx ty tz\n  position 0 0 0\n  orientation 0 0 0\n"
                          ":hierarchy\n  begin\n    root\n    prop\n  end\n"),
              Strings{});
    BaAMCMotion m = motion(kMotion11, "1\nroot 1.0 2.5 3.0\n2\nroot 1.0 0 3.0\n");
    Posted p;
    BaAMCConvertValuesToASFTypes(m, s);
    EXPECT_EQ(p.texts(), Strings{"Invalid value of true for root dof."});
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(valueOf(m, k, "root", i).type, V::Double) << k << " " << i;
    EXPECT_EQ(valueOf(m, 0, "root", 1).value, 2.5);

    // A float attribute leaves a number there, which the second root takes.
    s.roots[0]->constants.clear();
    Posted q;
    BaAMCConvertValuesToASFTypes(m, s);
    EXPECT_EQ(q.texts(), Strings{});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(valueOf(m, 0, "root", i).type, V::Float) << i;
    EXPECT_EQ(valueOf(m, 0, "root", 1).value, 2.5);
}

// Samples assigned from another motion point at that motion's table of group names. Once that
// motion is gone, the operations of the motion that holds them name them by its own table
// (the same names here): nothing reads the freed table.
TEST_F(AmcConform, SamplesOfAMotionThatIsGone) {
    BaASFSkeleton s = skeleton();
    const std::string samples = "1\nroot 1 2 3 4 5 6\nspine 1 2 3 1 yes t c 2 1.5\n";
    BaAMCMotion m = motion(kMotion11, samples);
    {
        auto other = std::make_unique<BaAMCMotion>(motion(kMotion11, samples));
        m.samples = other->samples;
        ASSERT_EQ(m.samples.data[0].groupNames, &other->groupNames);
    }
    std::ostringstream out;
    BtMessageList messages;
    m.write(out, messages);
    EXPECT_EQ(messages.head(), nullptr);
    EXPECT_NE(out.str().find("spine 1 2 3 1 yes t c 2 1.5"), std::string::npos) << out.str();
    m.checkValues(messages);
    EXPECT_EQ(messages.head(), nullptr);
    Posted p;
    BaAMCConvertValuesToASFTypes(m, s);
    EXPECT_FALSE(p.anyError());
    EXPECT_EQ(m.samples.data[0].groupNames, &m.groupNames);
    EXPECT_EQ(valueOf(m, 0, "spine", 4).type, V::Bool);
    EXPECT_EQ(valueOf(m, 0, "spine", 5).type, V::String);
}
