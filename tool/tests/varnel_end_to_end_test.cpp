// Runs the built varnel and compares standard output, standard error and the exit status
// byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tool/tests/run_varnel_support.h"
#include "tool/usage.h"

namespace {

// Version text expected after the usage and after -v. The separator lines hold one space before
// the newline, and the text must match byte for byte.
const char kVersionBlock[] = "VERSION\n  0.10.0\n \nRELEASED\n  January 12, 2021\n \n";

// Reads a fixture whole in binary mode, so line endings are compared exactly as stored.
std::string ReadFixture(const char* name) {
    std::ifstream in(std::string(VARNEL_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What PrintNotice writes; its wording is free, its place in the output is not.
std::string NoticeText() {
    // Captures PrintNotice by swapping cout's buffer, then puts the old buffer back before
    // returning so later output reaches the real standard output. The notice is taken in this
    // process and compared with what the separate varnel run prints, so the test never fixes its
    // wording.
    std::ostringstream text;
    std::streambuf* saved = std::cout.rdbuf(text.rdbuf());
    PrintNotice();
    std::cout.rdbuf(saved);
    return text.str();
}

// What a description operation reports when its input file does not exist.
std::string CannotOpen(const std::string& path) {
    // Two-line error block whose second line is indented seven spaces, the width of "ERROR: ". A
    // row expecting this shows every argument was accepted and the run got as far as opening its
    // input.
    return ErrorBlock("Unable to open \"" + path + "\".\n       File does not exist.");
}

// A missing argument is reported as one plain line, not an error block.
std::string Missing(const std::string& name) {
    return "No value given for " + name + "\n";
}

// An unparsable number is reported in an error block that names the argument.
std::string Invalid(const std::string& name) {
    return ErrorBlock("Invalid value for " + name + ".");
}

// A plain line, like Missing.
const std::string kExtra = "Extra parameters given.\n";

// With no arguments the tool prints the usage fixture, the version block and the notice, in that
// order. The ASSERT makes sure the notice part of the comparison is not empty.
TEST(VarnelEntryTest, NoArgumentsPrintUsageVersionAndNotice) {
    const std::string notice = NoticeText();
    ASSERT_FALSE(notice.empty());
    VarnelRun run = RunVarnel({});
    EXPECT_EQ(run.out, ReadFixture("usage.txt") + kVersionBlock + notice);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// Anything after -v, even an operation name, is ignored, and the output starts with a blank line.
TEST(VarnelEntryTest, VersionSwitchIgnoresFurtherArguments) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-v"}, std::vector<std::string>{"-v", "extra", "scale"}}) {
        VarnelRun run = RunVarnel(args);
        EXPECT_EQ(run.out, "\n" + std::string(kVersionBlock) + NoticeText()) << args.size();
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

// The change history must be non-empty for the comparison to mean anything. With -v after -changes
// only the history is printed, so the first switch decides.
TEST(VarnelEntryTest, ChangesSwitchPrintsTheChangeHistory) {
    ASSERT_NE(ChangeHistoryText[0], '\0');
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-changes"}, std::vector<std::string>{"-changes", "-v"}}) {
        VarnelRun run = RunVarnel(args);
        EXPECT_EQ(run.out, "\n" + std::string(ChangeHistoryText) + "\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

// One command-line row: its exact standard error and exit status.
struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string err;
    int status;
};

// googletest calls this to print a parameter, so failure messages show the row's label instead of
// a byte dump of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.label;
}

class VarnelCommandLineTest : public testing::TestWithParam<Case> {};

// Every row expects nothing on standard output, including the rows that end in CannotOpen.
TEST_P(VarnelCommandLineTest, StandardErrorAndStatus) {
    const Case& c = GetParam();
    VarnelRun run = RunVarnel(c.args);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, c.status);
}

// Operations whose work is not in this build still read and check their arguments, then
// end with the not-available error; that error shows the arguments were accepted. The
// description operations show it by going on to load their input "in", which is absent.
const Case kCases[] = {
    // Only the exact switch words are switches.
    {"UpperCaseV", {"-V"}, "Unknown operation: -V\n", 1},
    {"DoubleDashVersion", {"--version"}, "Unknown operation: --version\n", 1},
    {"EmptyWord", {""}, "Unknown operation: \n", 1},
    {"WordsAreCaseSensitive", {"Scale", "2", "in", "out"}, "Unknown operation: Scale\n", 1},

    // A missing value names the value.
    {"SetBaseTxPattern", {"setbasetx"}, Missing("body name pattern"), 1},
    {"SetBaseTxValue", {"setbasetx", "arm"}, Missing("value"), 1},
    {"SetBaseTxOmdl", {"setbasetx", "arm", "1", "in"}, Missing("omdl"), 1},
    {"SetBaseRotRz", {"setbaserot", "arm", "1", "2"}, Missing("rz"), 1},
    {"FixPolysImdl", {"fixpolys"}, Missing("imdl"), 1},
    {"AutoGsIbmo", {"autogs", "in", "in.dof"}, Missing("ibmo"), 1},
    {"AutoGsOmdl", {"autogs", "in", "in.dof", "in.bmo"}, Missing("omdl"), 1},
    {"StripGeoOmdl", {"stripgeo", "in"}, Missing("omdl"), 1},
    {"UnflexImdl", {"unflex"}, Missing("imdl"), 1},
    {"UntextureOmdl", {"untexture", "in"}, Missing("omdl"), 1},
    {"ScaleFactor", {"scale"}, Missing("scale factor"), 1},
    {"ScaleImdl", {"scale", "2"}, Missing("imdl"), 1},
    {"RenumberMatchModel", {"renumber", "-match"}, Missing("match model"), 1},
    {"RenumberOmdl", {"renumber", "-match", "ref", "in"}, Missing("omdl"), 1},
    {"AddPrefixPrefix", {"addprefix"}, Missing("prefix"), 1},
    {"AddPrefixOmdl", {"addprefix", "L_", "in"}, Missing("omdl"), 1},
    {"ExtractChainBodyName",
     {"extractchain", "-renumber_bodies", "-renumber_sysvars", "-globalize"},
     Missing("body name"),
     1},
    {"ExtractChainOmdl", {"extractchain", "arm", "in"}, Missing("omdl"), 1},
    {"RemoveChainPattern", {"removechain", "-keep_geo"}, Missing("body name pattern"), 1},
    {"RemoveChainOmdl", {"removechain", "-keep_geo", "arm", "in"}, Missing("omdl"), 1},
    {"RemoveChainLongerFlagIsThePattern", {"removechain", "-keep_geo2", "in"}, Missing("omdl"), 1},
    {"RemoveBodiesPattern",
     {"removebodies", "-move_geo_to_parent", "-preserve_child_global", "-move_geo_to_parent"},
     Missing("body name pattern"),
     1},
    {"RemoveBodiesOmdl", {"removebodies", "arm", "in"}, Missing("omdl"), 1},
    {"ReparentBody", {"reparent"}, Missing("body"), 1},
    {"ReparentNewParent", {"reparent", "arm"}, Missing("new parent"), 1},
    {"ReparentOmdl", {"reparent", "arm", "torso", "in"}, Missing("omdl"), 1},
    {"TrimGeoImdl", {"trimgeo"}, Missing("imdl"), 1},
    {"TrimGeoOmdl", {"trimgeo", "-min_x", "1", "in"}, Missing("omdl"), 1},
    {"TrimGeoOptionValue", {"trimgeo", "-min_x"}, Missing("-min_x"), 1},
    {"TrimGeoBodyName", {"trimgeo", "-max_z", "2", "-body"}, Missing("-body"), 1},

    // Float values must be whole finite numbers; the check comes before later values.
    {"TrailingText", {"setbasetx", "arm", "2.5x", "in", "out"}, Invalid("value"), 1},
    {"EmptyFloat", {"setbasetx", "arm", "", "in", "out"}, Invalid("value"), 1},
    {"NotANumber", {"setbasetx", "arm", "nan", "in", "out"}, Invalid("value"), 1},
    {"Infinity", {"setbasetx", "arm", "inf", "in", "out"}, Invalid("value"), 1},
    {"OverflowsDouble", {"setbasetx", "arm", "1e999", "in", "out"}, Invalid("value"), 1},
    {"OverflowsFloat", {"setbasetx", "arm", "1e39", "in", "out"}, Invalid("value"), 1},
    {"InvalidBeforeMissing", {"setbasetx", "arm", "x"}, Invalid("value"), 1},
    {"SetBaseRotRy", {"setbaserot", "arm", "0", "nan", "0", "in", "out"}, Invalid("ry"), 1},
    {"TrimGeoOptionNaN", {"trimgeo", "-max_y", "abc", "in", "out"}, Invalid("-max_y"), 1},
    {"TrimGeoOptionOverflow", {"trimgeo", "-min_z", "-1e39", "in", "out"}, Invalid("-min_z"), 1},
    {"ScaleFactorNotANumber", {"scale", "abc", "in", "out"}, Invalid("scale factor"), 1},
    {"ScaleFactorDecimalComma", {"scale", "2,5", "in", "out"}, Invalid("scale factor"), 1},
    {"ScaleFactorOverflow", {"scale", "-1e39", "in", "out"}, Invalid("scale factor"), 1},
    {"ExponentAccepted", {"setbasetx", "arm", "1e3", "in", "out"}, CannotOpen("in"), 1},
    {"LeadingBlankAccepted", {"setbasetx", "arm", " 2.5", "in", "out"}, CannotOpen("in"), 1},
    {"LargestFloatAccepted", {"scale", "3.40282347e+38", "in", "out"}, CannotOpen("in"), 1},

    // Operations that refuse left-over arguments ...
    {"SetBaseTxExtra", {"setbasetx", "arm", "1", "in", "out", "x"}, kExtra, 1},
    {"SetBaseRotExtra", {"setbaserot", "arm", "1", "2", "3", "in", "out", "x"}, kExtra, 1},
    {"FixPolysExtra", {"fixpolys", "in", "out", "x"}, kExtra, 1},
    {"ScaleExtra", {"scale", "2", "in", "out", "x"}, kExtra, 1},
    {"ExtractChainExtra", {"extractchain", "arm", "in", "out", "in.dof", "out.dof", "x"}, kExtra, 1},
    {"RemoveBodiesExtra", {"removebodies", "-move_geo_to_parent", "arm", "in", "out", "x"}, kExtra, 1},
    {"ReparentExtra", {"reparent", "arm", "torso", "in", "out", "x"}, kExtra, 1},
    // ... and those that ignore them.
    {"AutoGsIgnoresExtra", {"autogs", "in", "in.dof", "in.bmo", "out", "out.dof", "x"}, CannotOpen("in"), 1},
    {"StripGeoIgnoresExtra", {"stripgeo", "in", "out", "x"}, CannotOpen("in"), 1},
    {"UnflexIgnoresExtra", {"unflex", "in", "out", "x"}, CannotOpen("in"), 1},
    {"UntextureIgnoresExtra", {"untexture", "in", "out", "x"}, CannotOpen("in"), 1},
    {"RenumberIgnoresExtra", {"renumber", "-match", "ref", "in", "out", "x"}, CannotOpen("in"), 1},
    {"AddPrefixIgnoresExtra", {"addprefix", "L_", "in", "out", "x"}, CannotOpen("in"), 1},
    {"RemoveChainIgnoresExtra", {"removechain", "arm", "in", "out", "x"}, CannotOpen("in"), 1},
    {"TrimGeoIgnoresExtra", {"trimgeo", "in", "out", "x"}, CannotOpen("in"), 1},
    // ... but not one of its own options, which would leave the model untrimmed: the run
    // ends before the model is read.
    {"TrimGeoOptionAfterTheFiles",
     {"trimgeo", "in", "out", "x", "-max_y", "5"},
     ErrorBlock("The option -max_y comes after the file names; trimgeo takes its\n       options before them."),
     1},
    {"TrimGeoBodyAfterTheFiles",
     {"trimgeo", "-min_x", "0", "in", "out", "-body", "arm"},
     ErrorBlock("The option -body comes after the file names; trimgeo takes its options\n       before them."),
     1},

    // Complete argument lists.
    {"SetBaseRot", {"setbaserot", "arm", "0.5", "-1", "3", "in", "out"}, CannotOpen("in"), 1},
    {"FixPolys", {"fixpolys", "in", "out"}, "Reading model...\n" + CannotOpen("in"), 1},
    {"AutoGsWithoutOdof", {"autogs", "in", "in.dof", "in.bmo", "out"}, CannotOpen("in"), 1},
    {"ExtractChainAllFlags",
     {"extractchain", "-renumber_bodies", "-renumber_sysvars", "-globalize", "arm", "in", "out", "in.dof", "out.dof"},
     CannotOpen("in"),
     1},
    {"RemoveBodiesOptionsAnyOrder",
     {"removebodies", "-preserve_child_global", "-move_geo_to_parent", "-preserve_child_global", "arm", "in", "out"},
     CannotOpen("in"),
     1},
    {"Reparent", {"reparent", "arm", "torso", "in", "out"}, CannotOpen("in"), 1},
    {"TrimGeoRepeatedOption", {"trimgeo", "-min_x", "5", "-min_x", "1", "in", "out"}, CannotOpen("in"), 1},
    {"TrimGeoAllOptions",
     {"trimgeo", "-body", "arm", "-min_x", "-1", "-max_x", "1", "-min_y", "-2", "-max_y", "2", "-min_z", "-3", "-max_z",
      "3", "in", "out"},
     CannotOpen("in"),
     1},

    // idof needs odof; flags out of order become values (-globalize is taken, then
    // -renumber_bodies is the body name and the last file lands on idof).
    {"ExtractChainIdofWithoutOdof",
     {"extractchain", "arm", "in", "out", "in.dof"},
     ErrorBlock("The parameter odof must be specified if idof is specified."),
     1},
    {"ExtractChainFlagOrder",
     {"extractchain", "-globalize", "-renumber_bodies", "arm", "in", "out"},
     ErrorBlock("The parameter odof must be specified if idof is specified."),
     1},
};

// Rows become tests named by their labels, which must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, VarnelCommandLineTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

}  // namespace
