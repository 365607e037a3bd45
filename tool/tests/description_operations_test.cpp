// Runs the built varnel on model descriptions and compares standard error, the exit status
// and the written file byte for byte, for setbasetx, setbaserot, stripgeo, unflex,
// untexture, renumber and addprefix.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "tool/tests/run_varnel_support.h"
#include "toolkit/message_list.h"

namespace {

namespace fs = std::filesystem;

std::string Data(const std::string& name) {
    return std::string(VARNEL_TEST_DATA_DIR) + "/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Replaces whole lines (without their line ends), each line at most once, so that a table
// like 5 -> 1, 9 -> 2, 2 -> 3 does not chain.
std::string ReplaceLines(const std::string& text, const std::map<std::string, std::string>& lines) {
    std::string out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        auto it = lines.find(line);
        out += (it == lines.end() ? line : it->second) + "\n";
    }
    return out;
}

const char kKept[] = "an older output that a failed run must leave alone\n";

// gzip, run directly (no shell): compressing into and out of strings.
std::string GzipProgram() {
    for (const char* path : {"/usr/bin/gzip", "/bin/gzip"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return "";
}

struct FailureCase {
    const char* label;
    std::vector<std::string> args;  // before the output name
    std::string err;
};

class DescriptionOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "varnel-desc-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Copies a fixture into the scratch directory and returns its new path.
    std::string Copy(const std::string& fixture, const std::string& name) {
        std::string path = Path(name);
        WriteFile(path, ReadFile(Data(fixture)));
        return path;
    }

    std::vector<std::string> DirEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Writes `text` as <label>.mdl and an older output out.mdl, then runs "unflex" from the
    // one to the other.
    VarnelRun UnflexOverKept(const std::string& label, const std::string& text, std::string* input, std::string* out) {
        *input = Path(label + ".mdl");
        WriteFile(*input, text);
        *out = Path("out.mdl");
        WriteFile(*out, kKept);
        return RunVarnel({"unflex", *input, *out});
    }

    // Runs a failing case with an existing output "kept.mdl" appended: the case's error
    // block, status 1, and the output left as it was.
    void ExpectFailureKeepsTarget(const FailureCase& c) {
        std::string out = Path("kept.mdl");
        WriteFile(out, kKept);
        std::vector<std::string> args = c.args;
        args.push_back(out);
        VarnelRun run = RunVarnel(args);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(ReadFile(out), kKept);
    }

    std::string dir_;
};

const std::string kWritten = ReadFile(Data("desc_model_written.mdl"));

struct MainPathCase {
    const char* label;
    std::vector<std::string> args;  // before the input and output names
    std::string input;              // fixture
    std::string err;
    std::string expected;  // the written file
};

TEST_F(DescriptionOperationsTest, EachOperationWritesTheEditedDescription) {
    const std::vector<MainPathCase> cases = {
        {"SetBaseTxEveryBody",
         {"setbasetx", "*", "7"},
         "desc_model.mdl",
         "3 matches.\n",
         ReplaceLines(kWritten, {{"    TRANSLATION: 0 10 0", "    TRANSLATION: 7 10 0"},
                                 {"    TRANSLATION: 2.5 1.5 -0.25", "    TRANSLATION: 7 1.5 -0.25"},
                                 {"    TRANSLATION: 4 0 0", "    TRANSLATION: 7 0 0"}})},
        {"SetBaseTxOneLetterWildcard",
         {"setbasetx", "?rm", "0.125"},
         "desc_model.mdl",
         "1 matches.\n",
         ReplaceLines(kWritten, {{"    TRANSLATION: 2.5 1.5 -0.25", "    TRANSLATION: 0.125 1.5 -0.25"}})},
        {"SetBaseTxNoMatch", {"setbasetx", "Arm", "1"}, "desc_model.mdl", "0 matches.\n", kWritten},
        {"SetBaseRotAlternatives",
         {"setbaserot", "a*|hand", "0.5", "-1", "3"},
         "desc_model.mdl",
         "2 matches.\n",
         ReplaceLines(kWritten, {{"    ROTATION: 0.1 0.2 0.3 X Y Z", "    ROTATION: 0.5 -1 3 X Y Z"},
                                 {"    ROTATION: 0 0 1.5708 Z Y X", "    ROTATION: 0.5 -1 3 Z Y X"}})},
        {"StripGeo", {"stripgeo"}, "desc_model.mdl", "", ReadFile(Data("desc_model_stripgeo.mdl"))},
        {"StripGeoWithoutGeometry", {"stripgeo"}, "desc_nogeo.mdl", "", ReadFile(Data("desc_nogeo_stripgeo.mdl"))},
        {"Unflex", {"unflex"}, "desc_model.mdl", "", ReadFile(Data("desc_model_unflex.mdl"))},
        {"Untexture", {"untexture"}, "desc_model.mdl", "", ReadFile(Data("desc_model_untexture.mdl"))},
        {"RenumberInRecordOrder",
         {"renumber"},
         "desc_model.mdl",
         "",
         ReplaceLines(kWritten, {{"  ID: 5", "  ID: 1"}, {"  ID: 9", "  ID: 2"}, {"  ID: 2", "  ID: 3"}})},
        {"RenumberFromMatchModel",
         {"renumber", "-match", Data("desc_match.mdl")},
         "desc_model.mdl",
         "",
         ReplaceLines(kWritten, {{"  ID: 5", "  ID: 10"}, {"  ID: 9", "  ID: 20"}, {"  ID: 2", "  ID: 30"}})},
        {"AddPrefix", {"addprefix", "L_"}, "desc_model.mdl", "", ReadFile(Data("desc_model_addprefix.mdl"))},
    };
    for (const MainPathCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string out = Path(std::string(c.label) + ".mdl");
        std::vector<std::string> args = c.args;
        args.push_back(Data(c.input));
        args.push_back(out);
        VarnelRun run = RunVarnel(args);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(ReadFile(out), c.expected);
    }
}

// Each BODY record's name and id ("name id", "name -" without one), in record order, as the
// description reader gives them.
std::vector<std::string> BodyIds(const std::string& path) {
    BtGlobalMessages.clear();
    BaMDModel md;
    EXPECT_TRUE(md.load(path.c_str(), true)) << path;
    BtGlobalMessages.clear();
    std::vector<std::string> out;
    for (int i = 0; i < md.bodies.count; ++i)
        if (const BaMDBody* b = md.bodies.data[i])
            out.push_back(std::string(b->name.c_str()) + " " + (b->id.isSet() ? std::to_string(b->id.get()) : "-"));
    return out;
}

// The record a reference body with geometry is written with (the first BODY with ID 0 under
// GLOBAL) keeps ID 0 through renumber, the other records are numbered from 1, and -match
// pairs it with the match model's reference body, which has no record in a rig without root
// geometry. Each output is read again by an operation of the scene model.
TEST_F(DescriptionOperationsTest, RenumberKeepsTheReferenceBodyRecordAtZero) {
    // Ids without a gap: nothing changes (the writer adds the UNITS block the file left out).
    const std::string root = Data("scene_root.mdl");
    const std::string written =
        ReplaceLines(ReadFile(root), {{"v2.00", "v2.00\nUNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}"}});
    VarnelRun run = RunVarnel({"renumber", root, Path("rn.mdl")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(Path("rn.mdl")), written);
    run = RunVarnel({"scale", "1", Path("rn.mdl"), Path("rn_scaled.mdl")});
    EXPECT_EQ(run.status, 0) << run.err;

    // A v1 model with a polygon on body 0: converted, a body removed (ids 0 1 3), renumbered.
    const std::string v1 = std::string(VARNEL_TEST_DATA_DIR) + "/../../../modeldata/tests/data/conversion_v1.mdl";
    ASSERT_EQ(RunVarnel({"scale", "1", v1, Path("a.mdl")}).status, 0);
    ASSERT_EQ(RunVarnel({"removebodies", "spine", Path("a.mdl"), Path("b.mdl")}).status, 0);
    ASSERT_EQ(BodyIds(Path("b.mdl")), (std::vector<std::string>{"ReferenceSystemZero 0", "pelvis 1", "left_arm 3"}));
    run = RunVarnel({"renumber", Path("b.mdl"), Path("c.mdl")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(BodyIds(Path("c.mdl")), (std::vector<std::string>{"ReferenceSystemZero 0", "pelvis 1", "left_arm 2"}));
    run = RunVarnel({"scale", "1", Path("c.mdl"), Path("d.mdl")});
    EXPECT_EQ(run.status, 0) << run.err;

    // A rig whose root has no record: only the ordinary body takes its id from it.
    WriteFile(Path("rig.mdl"),
              "Zan Graphic Model File\nv2.00\nBODY {\n  NAME: torso\n  ID: 7\n  COORDINATE_SYSTEM {\n    TRANSLATION: "
              "0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n");
    run = RunVarnel({"renumber", "-match", Path("rig.mdl"), root, Path("matched.mdl")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(Path("matched.mdl")), ReplaceLines(written, {{"  ID: 1", "  ID: 7"}}));
    // Matched against a model with the same record, nothing changes.
    run = RunVarnel({"renumber", "-match", root, root, Path("self.mdl")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(Path("self.mdl")), written);
}

// A left-over argument after the output is ignored by the operations without a done test.
TEST_F(DescriptionOperationsTest, LeftOverArgumentIsIgnoredWhereTheGrammarAllows) {
    std::string out = Path("out.mdl");
    VarnelRun run = RunVarnel({"stripgeo", Data("desc_model.mdl"), out, "extra"});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(out), ReadFile(Data("desc_model_stripgeo.mdl")));
}

// Every failure ends with status 1 and leaves an existing output file as it was.
TEST_F(DescriptionOperationsTest, FailuresLeaveTheTargetUntouched) {
    const std::string percent = Data("desc_percent.mdl");
    const std::string model = Data("desc_model.mdl");
    const std::vector<FailureCase> cases = {
        {"InvalidPattern", {"setbasetx", "arm[", "1", model}, ErrorBlock("Invalid name pattern.")},
        // Brackets pass into the expression unchanged, so a reversed range does not compile.
        {"InvalidPatternRot",
         {"setbaserot", "[z-a]rm|hand", "1", "2", "3", model},
         ErrorBlock("Invalid name pattern.")},
        // The name carries printf directives; the message shows them as they are. The
        // message's own line end leaves an indented empty line in the block.
        {"MatchModelLacksBody",
         {"renumber", "-match", Data("desc_match.mdl"), percent},
         ErrorBlock("No body with name hip%s%d in the match model\n       ")},
        {"MatchModelBodyWithoutId",
         {"renumber", "-match", Data("desc_match_noid.mdl"), model},
         ErrorBlock("Body arm has no id in the match model\n       ")},
        // Names the reader would refuse are never written.
        {"PrefixWithBlank", {"addprefix", "L ", model}, ErrorBlock("Body name prefix \"L \" has invalid characters.")},
        {"PrefixWithLineEnd",
         {"addprefix", "L\nBODY", model},
         "\n\nERROR: Body name prefix \"L\n       BODY\" has invalid characters.\n\n"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectFailureKeepsTarget(c);
        EXPECT_EQ(DirEntries(), std::vector<std::string>{"kept.mdl"});
    }
}

// Texts from the input are quoted briefly; a suffix that would make unreadable body names
// and an id beyond the int range are refused.
TEST_F(DescriptionOperationsTest, RefusedInputTextsAreQuotedBriefly) {
    const std::string head = "Zan Graphic Model File\nv2.00\n";
    const std::string longTag(5000, 'T');
    std::string part = Path("part.mdl");
    WriteFile(part, head + "BODY {\n  NAME: a\n  PARENT_NAME: GLOBAL\n}\n");
    struct Case {
        const char* label;
        std::string input;
        std::string lastMessage;
    };
    const Case cases[] = {
        {"LongTag", head + longTag + ": 1\n", "\"" + std::string(80, 'T') + "...\"."},
        {"SuffixWithBlank", head + "INCLUDE {\n  FILE_NAME: " + part + "\n  BODY_NAME_SUFFIX: _L R\n}\n",
         "Body name suffix \"_L R\" has invalid characters."},
        {"IdBeyondInt", head + "BODY {\n  NAME: a\n  ID: 2147483648\n  PARENT_NAME: GLOBAL\n}\n",
         "Unable to read ID for body \"a\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string input, out;
        VarnelRun run = UnflexOverKept(c.label, c.input, &input, &out);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.lastMessage), std::string::npos) << run.err;
        EXPECT_LT(run.err.size(), 1000u);
        EXPECT_EQ(ReadFile(out), kKept);
    }
}

// Load failures: the loader's messages, status 1, and nothing written or replaced.
TEST_F(DescriptionOperationsTest, UnreadableInputLeavesTheTargetUntouched) {
    std::string badVersion = Path("v130.mdl");
    WriteFile(badVersion, "Zan Graphic Model File\nv1.30\n");
    std::string badSection = Path("bad.mdl");
    WriteFile(badSection, "Zan Graphic Model File\nv2.00\nBODIES: external\n");
    const std::vector<FailureCase> cases = {
        {"Version",
         {"unflex", badVersion},
         ErrorBlock("Unable to read '" + badVersion +
                    "'.\n       File is not a valid Zan Graphic Model File.\n       Unsupported datafile version "
                    "1.30. Application supports version 2.00.")},
        {"Section",
         {"untexture", badSection},
         ErrorBlock("Unable to read '" + badSection + "'.\n       Invalid value for BODIES section.")},
        // The match model is read after the input; its failure stops the run as well.
        {"MatchModel",
         {"renumber", "-match", badVersion, Data("desc_model.mdl")},
         ErrorBlock("Unable to read '" + badVersion +
                    "'.\n       File is not a valid Zan Graphic Model File.\n       Unsupported datafile version "
                    "1.30. Application supports version 2.00.")},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectFailureKeepsTarget(c);
    }

    std::string out = Path("never.mdl");
    VarnelRun run = RunVarnel({"addprefix", "L_", Path("missing.mdl"), out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("\n\nERROR: ", 0), 0u) << run.err;
    EXPECT_FALSE(fs::exists(out));
}

// A description may be edited in place: the input is read whole before the output replaces it.
TEST_F(DescriptionOperationsTest, InputAndOutputMayBeTheSameFile) {
    std::string path = Copy("desc_model.mdl", "a.mdl");
    VarnelRun run = RunVarnel({"unflex", path, path});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(path), ReadFile(Data("desc_model_unflex.mdl")));
    EXPECT_EQ(DirEntries(), std::vector<std::string>{"a.mdl"});
}

// A save that cannot put the file in place reports it, ends with status 1 and leaves no
// temporary file behind.
TEST_F(DescriptionOperationsTest, FailedSaveLeavesNoPartialOutput) {
    std::string input = Copy("desc_model.mdl", "in.mdl");
    std::string directory = Path("target");
    ASSERT_TRUE(fs::create_directory(directory));
    for (const std::string& out : {directory, Path("absent/out.mdl")}) {
        SCOPED_TRACE(out);
        VarnelRun run = RunVarnel({"unflex", input, out});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.rfind("\n\nERROR: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("'" + out + "'"), std::string::npos) << run.err;
        EXPECT_TRUE(fs::is_directory(directory));
        EXPECT_TRUE(fs::is_empty(directory));
        EXPECT_EQ(DirEntries(), (std::vector<std::string>{"in.mdl", "target"}));
        EXPECT_EQ(ReadFile(input), ReadFile(Data("desc_model.mdl")));
    }
}

// Duplicate and degenerate elements are dropped while reading, reported as one warning
// block (newest first), and the run still succeeds.
TEST_F(DescriptionOperationsTest, ReaderWarningsArePrintedAndTheRunSucceeds) {
    std::string out = Path("out.mdl");
    VarnelRun run = RunVarnel({"unflex", Data("desc_warnings.mdl"), out});
    EXPECT_EQ(run.err,
              "\n\nWARNING: Duplicate vertex in line removed.\n"
              "         Degenerate polygon removed.\n"
              "         Duplicate vertex in polygon removed.\n"
              "         Duplicate vertex in polygon removed.\n\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(out), ReadFile(Data("desc_warnings_written.mdl")));
}

// An included sub-model is merged (offset ids, suffixed names) and the written description
// holds no INCLUDE section.
TEST_F(DescriptionOperationsTest, IncludedSubModelIsMergedIntoTheOutput) {
    std::string input = Path("with_include.mdl");
    WriteFile(input,
              "Zan Graphic Model File\nv2.00\n"
              "BODY {\n  NAME: torso\n  ID: 5\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 10 0\n"
              "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
              "MATERIAL {\n  NAME: skin\n  DIFFUSE: 0.8 0.6 0.5\n  SHININESS: 10\n}\n"
              "INCLUDE {\n  FILE_NAME: " +
                  Data("desc_sub_finger.mdl") + "\n  BODY_ID_OFFSET: 100\n  BODY_NAME_SUFFIX: _L\n}\n");
    std::string out = Path("out.mdl");
    VarnelRun run = RunVarnel({"unflex", input, out});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(out), ReadFile(Data("desc_include_unflex.mdl")));

    // A sub-model that cannot be read fails the load; the target stays.
    WriteFile(input, "Zan Graphic Model File\nv2.00\nINCLUDE {\n  FILE_NAME: " + Path("missing.mdl") + "\n}\n");
    WriteFile(out, kKept);
    run = RunVarnel({"unflex", input, out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, ExpectedErrorBlock({"Unable to read '" + input + "'.", "Unable to include sub-model.",
                                           "Unable to open \"" + Path("missing.mdl") + "\".", "File does not exist."}));
    EXPECT_EQ(ReadFile(out), kKept);
}

// The written form of a description that holds only the given records.
std::string Written(const std::string& records) {
    return "Zan Graphic Model File\nv2.00\nUNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n" + records;
}

std::string Body(const std::string& name, int id, const std::string& parent = "GLOBAL") {
    return "BODY {\n  NAME: " + name + "\n  ID: " + std::to_string(id) +
           "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 1 0\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: " + parent +
           "\n}\n";
}

const std::string kLineRecords =
    "MATERIAL {\n  NAME: skin\n}\nVERTICES {\n  NAME: torso_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n  }\n}\n";

std::string LineGeometry(const std::string& lineWidth) {
    return "GEOMETRY {\n  BODY: torso\n  VERTICES: torso_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n" +
           lineWidth + "    LINES {\n      1 2\n    }\n  }\n}\n";
}

struct ReaderCase {
    const char* label;
    std::string input;     // the whole file
    std::string err;       // "<in>" stands for the input's path
    std::string expected;  // the written file; empty: the run fails and the target stays
};

// Rules of the file format as a user meets them: accepted and refused version lines, END,
// the exact-case LINE_WIDTH, sorted slider names, the absent names of the checks after
// reading, and a backslash at the end of the input.
TEST_F(DescriptionOperationsTest, FormatRulesSeenThroughUnflex) {
    const std::string head = "Zan Graphic Model File\n";
    const std::string torso = Body("torso", 5);
    const std::string refusedVersion =
        "Unable to read '<in>'.\n       File is not a valid Zan Graphic Model File.\n"
        "       Unsupported datafile version ";
    const std::vector<ReaderCase> cases = {
        {"VersionV2", head + "v2\n" + torso, "", Written(torso)},
        {"VersionBlankAndOneDecimal", head + "v 2.0\n" + torso, "", Written(torso)},
        {"VersionThreeDecimals", head + "v2.000\n" + torso, "", Written(torso)},
        {"VersionOlder", head + "v1.30\n" + torso,
         ErrorBlock(refusedVersion + "1.30. Application supports version 2.00."), ""},
        {"VersionNewer", head + "v2.01\n" + torso,
         ErrorBlock(refusedVersion + "2.01. Application supports version 2.00."), ""},
        {"EndStopsTheRead", head + "v2.00\n" + torso + "END:\nnot an entry { at all\nBODY {\n", "", Written(torso)},
        {"LineWidthIsNotWritten", head + "v2.00\n" + torso + kLineRecords + LineGeometry("    LINE_WIDTH: 0\n"), "",
         Written(torso + kLineRecords + LineGeometry(""))},
        {"LineWidthOnlyInUpperCase", head + "v2.00\n" + torso + kLineRecords + LineGeometry("    Line_Width: 2\n"),
         ErrorBlock("Unable to read '<in>'.\n       Unable to read GEOMETRY section \"torso\".\n"
                    "       Unable to read MATERIAL_GROUP section \"skin\".\n"
                    "       Unrecognized key word \"Line_Width\"."),
         ""},
        {"SliderNamesSortedWithoutDuplicates",
         head +
             "v2.00\nSLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n\n    frown\n  Blink  \n    smile\n  }\n}\n",
         "", Written("SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    Blink\n    frown\n    smile\n  }\n}\n")},
        {"GeometryWithoutBody", head + "v2.00\n" + kLineRecords + "GEOMETRY {\n  VERTICES: torso_vertices\n}\n",
         ErrorBlock("Unable to read '<in>'.\n       A GEOMETRY section specifies no body name."), ""},
        {"BlendGroupMissing",
         head + "v2.00\nVERTICES {\n  NAME: v\n  EFFECTS {\n    BLEND {\n      SLIDER_GROUP: face\n"
                "      SLIDER_NAME: smile\n    }\n  }\n}\n",
         ErrorBlock("Unable to read '<in>'.\n       Invalid slider group 'face' used in the blend effects."), ""},
        // A backslash at the very end of the input has no line to join: the value ends there.
        {"BackslashOnTheLastLine", head + "v2.00\n" + torso + "COMMENT: continued \\", "", Written(torso)},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string input, out;
        VarnelRun run = UnflexOverKept(c.label, c.input, &input, &out);
        // The cases' blocks are short; with the real path in, the block is made again, as
        // a long path is wrapped.
        std::string err = c.err;
        for (std::size_t at; (at = err.find("<in>")) != std::string::npos;) err.replace(at, 4, input);
        if (!err.empty()) err = ErrorBlock(err.substr(9, err.size() - 11));
        EXPECT_EQ(run.err, err);
        EXPECT_EQ(run.status, c.expected.empty() ? 1 : 0);
        EXPECT_EQ(ReadFile(out), c.expected.empty() ? std::string(kKept) : c.expected);
    }
}

// Includes nest, each level applying its own offset and suffix; a file that includes
// itself, directly or through another, is refused instead of being loaded without end.
TEST_F(DescriptionOperationsTest, NestedAndCyclicIncludes) {
    const std::string head = "Zan Graphic Model File\nv2.00\n";
    auto include = [&](const std::string& file, int offset, const std::string& suffix) {
        return "INCLUDE {\n  FILE_NAME: " + Path(file) + "\n  BODY_ID_OFFSET: " + std::to_string(offset) +
               "\n  BODY_NAME_SUFFIX: " + suffix + "\n}\n";
    };
    WriteFile(Path("tip.mdl"), head + Body("tip", 1) + Body("nail", 2, "tip"));
    WriteFile(Path("finger.mdl"), head + Body("finger", 2) + include("tip.mdl", 10, "_b"));
    WriteFile(Path("hand.mdl"), head + Body("hand", 1) + include("finger.mdl", 100, "_a"));
    std::string out = Path("out.mdl");
    VarnelRun run = RunVarnel({"unflex", Path("hand.mdl"), out});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(out), Written(Body("hand", 1) + Body("finger_a", 102) + Body("tip_b_a", 111) +
                                     Body("nail_b_a", 112, "tip_b_a")));

    WriteFile(Path("self.mdl"), head + Body("hand", 1) + include("self.mdl", 100, "_a"));
    WriteFile(Path("ping.mdl"), head + Body("ping", 1) + include("pong.mdl", 10, "_a"));
    WriteFile(Path("pong.mdl"), head + Body("pong", 1) + include("ping.mdl", 10, "_b"));
    // Each level's failure, down to the file met a second time.
    auto cycleErrors = [&](const std::vector<std::string>& files) {
        std::vector<std::string> messages;
        for (const std::string& file : files) {
            messages.push_back("Unable to read '" + Path(file) + "'.");
            messages.push_back("Unable to include sub-model.");
        }
        messages.push_back("Unable to read '" + Path(files.front()) + "'.");
        messages.push_back("The model description '" + Path(files.front()) + "' includes itself.");
        return ExpectedErrorBlock(messages);
    };
    const std::vector<std::pair<std::string, std::string>> cycles = {
        {"self.mdl", cycleErrors({"self.mdl"})},
        {"ping.mdl", cycleErrors({"ping.mdl", "pong.mdl"})},
    };
    for (const auto& [name, err] : cycles) {
        SCOPED_TRACE(name);
        WriteFile(out, kKept);
        run = RunVarnel({"unflex", Path(name), out});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, err);
        EXPECT_EQ(ReadFile(out), kKept);
    }
}

// Names ending in ".gz" are read and written through gzip, also in place.
TEST_F(DescriptionOperationsTest, CompressedInputAndOutput) {
    const std::string gzip = GzipProgram();
    if (gzip.empty()) GTEST_SKIP() << "gzip is not installed";
    VarnelRun packed = RunProgram(gzip, {"-c", Data("desc_model.mdl")});
    ASSERT_EQ(packed.status, 0);
    std::string input = Path("model.mdl.gz");
    WriteFile(input, packed.out);

    std::string out = Path("out.mdl.gz");
    VarnelRun run = RunVarnel({"unflex", input, out});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    VarnelRun unpacked = RunProgram(gzip, {"-dc", out});
    EXPECT_EQ(unpacked.status, 0);
    EXPECT_EQ(unpacked.out, ReadFile(Data("desc_model_unflex.mdl")));

    // Compressed input, plain output.
    std::string plain = Path("plain.mdl");
    run = RunVarnel({"addprefix", "L_", input, plain});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(plain), ReadFile(Data("desc_model_addprefix.mdl")));

    // In place, compressed.
    run = RunVarnel({"untexture", input, input});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    unpacked = RunProgram(gzip, {"-dc", input});
    EXPECT_EQ(unpacked.out, ReadFile(Data("desc_model_untexture.mdl")));
    EXPECT_EQ(DirEntries(), (std::vector<std::string>{"model.mdl.gz", "out.mdl.gz", "plain.mdl"}));
}

// A compressor that fails while the output is written fails the save: the target stays as
// it was and no temporary file is left.
TEST_F(DescriptionOperationsTest, FailingCompressorLeavesTheTargetUntouched) {
    if (access("/bin/sh", X_OK) != 0 || access("/usr/bin/env", X_OK) != 0) GTEST_SKIP() << "no /bin/sh or env";
    const std::string bin = Path("bin");
    ASSERT_TRUE(fs::create_directory(bin));
    WriteFile(bin + "/gzip", "#!/bin/sh\ncat >/dev/null\nexit 1\n");
    ASSERT_EQ(chmod((bin + "/gzip").c_str(), 0755), 0);
    std::string out = Path("out.mdl.gz");
    WriteFile(out, kKept);
    VarnelRun run = RunProgram(
        "/usr/bin/env", {"PATH=" + bin + ":/usr/bin:/bin", VARNEL_BINARY, "unflex", Data("desc_model.mdl"), out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, ExpectedErrorBlock(
                           {"Unable to write '" + out + "'.", "Unable to write compressed file \"" + out + "\".",
                            "The compressor gzip ended with status 1."}));
    EXPECT_EQ(ReadFile(out), kKept);
    EXPECT_EQ(DirEntries(), (std::vector<std::string>{"bin", "out.mdl.gz"}));
}

}  // namespace

namespace {

// The image names a description holds (TEXTURE NAME and ALPHA_OVERRIDE_IMAGE), each as
// written and as it resolves from the directory of the file: "$" variables expanded,
// relative names joined to that directory.
std::vector<std::pair<std::string, std::string>> ImageNames(const std::string& file) {
    std::vector<std::pair<std::string, std::string>> names;
    std::istringstream text(ReadFile(file));
    std::string dir = fs::absolute(fs::path(file)).parent_path().string();
    bool inTexture = false;
    for (std::string line; std::getline(text, line);) {
        if (line.find("TEXTURE {") != std::string::npos) inTexture = true;
        if (line == "  }") inTexture = false;
        std::size_t colon = line.find(": ");
        if (!inTexture || colon == std::string::npos) continue;
        std::string tag = line.substr(0, colon);
        tag.erase(0, tag.find_first_not_of(' '));
        if (tag != "NAME" && tag != "ALPHA_OVERRIDE_IMAGE") continue;
        std::string written = line.substr(colon + 2);
        std::string resolved = written;
        if (resolved.rfind("$TEX_ROOT", 0) == 0) resolved = std::string(getenv("TEX_ROOT")) + resolved.substr(9);
        if (resolved[0] != '/') resolved = dir + "/" + resolved;
        names.emplace_back(written, fs::path(resolved).lexically_normal().string());
    }
    return names;
}

}  // namespace

// Relative image names survive any number of edits, wherever the output goes: each run's
// output names the same image files as the first input.
TEST_F(DescriptionOperationsTest, ImageNamesResolveToTheSameFilesAfterEachRun) {
    const std::string root = Path("t");
    for (const char* d : {"sub", "other", "parts", "vars"}) fs::create_directories(root + "/" + d);
    setenv("TEX_ROOT", (root + "/vars").c_str(), 1);
    const std::string part = root + "/parts/p.mdl";
    WriteFile(part, "Zan Graphic Model File\nv2.00\nMATERIAL {\n  NAME: pm\n  TEXTURE {\n    NAME: ptex.png\n  }\n}\n");
    WriteFile(root + "/sub/a.mdl",
              "Zan Graphic Model File\nv2.00\n"
              "MATERIAL {\n  NAME: m1\n  TEXTURE {\n    NAME: tex.png\n    ALPHA_OVERRIDE_IMAGE: alpha.png\n  }\n}\n"
              "MATERIAL {\n  NAME: m2\n  TEXTURE {\n    NAME: ../shared.png\n  }\n}\n"
              "MATERIAL {\n  NAME: m3\n  TEXTURE {\n    NAME: /absolute/abs.png\n  }\n}\n"
              "MATERIAL {\n  NAME: m4\n  TEXTURE {\n    NAME: $TEX_ROOT/v.png\n  }\n}\n"
              "INCLUDE {\n  FILE_NAME: " +
                  part + "\n}\n");
    std::vector<std::string> expected = {root + "/sub/tex.png", root + "/sub/alpha.png", root + "/shared.png",
                                         "/absolute/abs.png",   root + "/vars/v.png",    root + "/parts/ptex.png"};
    std::sort(expected.begin(), expected.end());

    struct Chain {
        const char* label;
        const char* cwd;                 // relative to root
        std::vector<std::string> files;  // input, then each run's output, relative to cwd
    };
    const Chain chains[] = {
        {"same directory", ".", {"sub/a.mdl", "sub/b.mdl", "sub/c.mdl", "sub/d.mdl"}},
        {"other directory and back", ".", {"sub/a.mdl", "other/b.mdl", "sub/c.mdl", "other/d.mdl"}},
        {"from inside", "sub", {"a.mdl", "b.mdl", "c.mdl", "../other/d.mdl"}},
        {"compressed", "other", {"../sub/a.mdl", "b.mdl.gz", "../sub/c.mdl.gz", "e.mdl"}},
    };
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.label);
        const std::string cwd = root + "/" + c.cwd;
        for (std::size_t run = 1; run < c.files.size(); ++run) {
            SCOPED_TRACE(run);
            VarnelRun r = RunProgram("/usr/bin/env", {"-C", cwd, "TEX_ROOT=" + root + "/vars", VARNEL_BINARY, "unflex",
                                                      c.files[run - 1], c.files[run]});
            ASSERT_EQ(r.status, 0) << r.err;
            std::string out = cwd + "/" + c.files[run];
            if (out.size() > 3 && out.substr(out.size() - 3) == ".gz") continue;  // read on by the next run
            std::vector<std::string> resolved;
            for (const auto& [written, full] : ImageNames(out)) {
                resolved.push_back(full);
                if (full == "/absolute/abs.png") {
                    EXPECT_EQ(written, "/absolute/abs.png");
                }
                if (full == root + "/vars/v.png") {
                    EXPECT_EQ(written, "$TEX_ROOT/v.png");
                }
            }
            std::sort(resolved.begin(), resolved.end());
            EXPECT_EQ(resolved, expected);
        }
    }
    // Beside the input the names read as in the input.
    std::vector<std::pair<std::string, std::string>> same = ImageNames(root + "/sub/b.mdl");
    ASSERT_GE(same.size(), 3u);
    EXPECT_EQ(same[0].first, "tex.png");
    EXPECT_EQ(same[1].first, "alpha.png");
    EXPECT_EQ(same[2].first, "../shared.png");
    unsetenv("TEX_ROOT");
}

// The description writer through varnel onto targets that are not plain files: links are
// followed and kept, a link to standard output (a pipe here) and a device node are
// written in place, a directory or a missing directory fails naming the target, and
// nothing temporary is left beside any of them.
TEST_F(DescriptionOperationsTest, SavesOntoEveryKindOfTarget) {
    const std::string model = Data("desc_model.mdl");
    VarnelRun plain = RunVarnel({"unflex", model, Path("plain.mdl")});
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string expected = ReadFile(Path("plain.mdl"));

    WriteFile(Path("real.mdl"), kKept);
    ASSERT_EQ(symlink("real.mdl", Path("link.mdl").c_str()), 0);
    ASSERT_EQ(symlink("made.mdl", Path("dangling.mdl").c_str()), 0);
    ASSERT_EQ(symlink("/proc/self/fd/1", Path("stdout.mdl").c_str()), 0);
    for (const char* name : {"link.mdl", "dangling.mdl"}) {
        SCOPED_TRACE(name);
        VarnelRun run = RunVarnel({"unflex", model, Path(name)});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(Path(name)));
        EXPECT_EQ(ReadFile(Path(name)), expected);
    }
    VarnelRun toStdout = RunVarnel({"unflex", model, Path("stdout.mdl")});
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, expected);
    if (mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        VarnelRun run = RunVarnel({"unflex", model, Path("null")});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_character_file(Path("null")));
    }
    fs::create_directory(Path("adir"));
    for (const std::string& target : {Path("adir"), Path("missing/out.mdl"), Path("missing/out.mdl.gz")}) {
        SCOPED_TRACE(target);
        VarnelRun run = RunVarnel({"unflex", model, target});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(target), std::string::npos) << run.err;
    }
    for (const auto& entry : fs::directory_iterator(Path(""))) {
        EXPECT_NE(entry.path().filename().string().rfind(".vn", 0), 0u) << entry.path();
    }

    // With standard error closed a compressed save neither hangs nor fails.
    if (access("/bin/sh", X_OK) == 0 && access("/usr/bin/timeout", X_OK) == 0) {
        VarnelRun closed =
            RunProgram("/usr/bin/timeout", {"20", "/bin/sh", "-c", "exec \"$0\" unflex \"$1\" \"$2\" 2>&-",
                                            VARNEL_BINARY, model, Path("closed.mdl.gz")});
        EXPECT_EQ(closed.status, 0);
        EXPECT_TRUE(fs::exists(Path("closed.mdl.gz")));
    }
}
