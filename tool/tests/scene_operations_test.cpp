// End-to-end runs of the operations that edit a model as a scene model (fixpolys, scale,
// trimgeo, removebodies, removechain, reparent): standard error, status and written files
// against golden files, with no display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "scene/model.h"
#include "tool/hierarchy_operations.h"
#include "tool/tests/operation_run_util.h"
#include "toolkit/message_list.h"

namespace {

using optest::Data;
using optest::OperationCase;
using optest::ReadFile;
using optest::RunOperationCase;
using optest::ScratchDir;
using optest::WriteFile;

// Warning text that every save of data/scene_model.mdl gives, since that model holds one line
// element the output leaves out. Runs over the saved layouts expect an empty standard error, so
// those files hold no lines.
const std::string kLines = "The output holds no LINES: 1 lines of the input are left out.";

// Builds the expected warning block. The first text follows "WARNING: " and each later text starts
// a new line indented by nine spaces, the width of that prefix, so the texts line up. For {"a",
// "b"} the result is "\n\nWARNING: a\n         b\n\n". Texts appear in the order given, which the
// parameter name calls newest first.
std::string WarningBlock(const std::vector<std::string>& newestFirst) {
    std::string out = "\n\nWARNING: ";
    // No separator goes before the first text, so a one-text block is a single line. Texts that
    // wrap themselves, as in Scale2V1Input, carry their own nine-space indent.
    for (size_t i = 0; i < newestFirst.size(); ++i) out += (i ? "\n         " : "") + newestFirst[i];
    return out + "\n\n";
}

// Broken into lines as the printer breaks them: texts that hold a fixture's path wrap where the
// checkout's path makes them long.
std::string Errors(const std::vector<std::string>& newestFirst) {
    // Forwards the list unchanged, so callers give it in the same newest-first order as
    // WarningBlock.
    return ExpectedErrorBlock(newestFirst);
}

// The operations never need a display: every run here goes without one.
class SceneOperationsTest : public testing::Test {
protected:
    // Saves DISPLAY and then removes it, so each test runs with no display whatever the shell had.
    // The comma expression stores the value and raises m_hadDisplay in one statement.
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display) m_display = display, m_hadDisplay = true;
        unsetenv("DISPLAY");
    }
    // Puts DISPLAY back only when SetUp found one. A variable that was absent stays absent, and
    // one that was set, even to an empty string, gets its old value.
    void TearDown() override {
        if (m_hadDisplay) setenv("DISPLAY", m_display.c_str(), 1);
    }

    // Scratch folder for a test's written files. dir.file(name) gives a path inside it, and the
    // parameterised rows receive it through RunOperationCase.
    ScratchDir dir;

private:
    // Value and presence are kept apart because m_display alone cannot tell an unset DISPLAY from
    // an empty one.
    std::string m_display;
    bool m_hadDisplay = false;
};

// Adds the OperationCase parameter to the display handling, so every table row below runs with
// DISPLAY removed.
class SceneOperationCases : public SceneOperationsTest, public testing::WithParamInterface<OperationCase> {};

// Each row is one full run. RunOperationCase gets the row and the scratch folder, then checks
// standard error, exit status and each output name the row pairs with a golden name.
TEST_P(SceneOperationCases, StandardErrorStatusAndFiles) {
    RunOperationCase(GetParam(), dir);
}

// Most rows read this model. scale 1 turns it into data/scene_model_saved.mdl, which is why that
// golden name recurs wherever an operation should change nothing.
const std::string kModel = "data/scene_model.mdl";
// Expected standard error of a successful run over kModel that adds no warning of its own.
const std::string kLinesOnly = WarningBlock({kLines});

// Test names come from each row's label, so labels must be unique and made only of letters, digits
// and underscores, as googletest requires of generated names. In the rows shown, each one
// expecting status 1 pairs its output with an empty golden name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneOperationCases,
    testing::Values(
        // scale: translations, vertices, bone ends and blend offsets doubled, rotations kept.
        OperationCase{
            "Scale2", {"scale", "2", kModel, "@out.mdl"}, kLinesOnly, 0, {{"out.mdl", "scene_model_scale2_out.mdl"}}},
        OperationCase{"Scale2V1Input",
                      {"scale", "2", "data/gs_model_v1.mdl", "@out.mdl"},
                      WarningBlock({"The output holds no flexible polygons: 1 flexible polygons of the\n"
                                    "         input are left out."}),
                      0,
                      {{"out.mdl", "scene_v1_scale2_out.mdl"}}},
        OperationCase{"Scale1IsTheSavedLayout",
                      {"scale", "1", kModel, "@out.mdl"},
                      kLinesOnly,
                      0,
                      {{"out.mdl", "scene_model_saved.mdl"}}},
        OperationCase{"SavedLayoutComesBackByteForByte",
                      {"scale", "1", "data/scene_model_saved.mdl", "@out.mdl"},
                      "",
                      0,
                      {{"out.mdl", "scene_model_saved.mdl"}}},
        OperationCase{"RootGeometryComesBack",
                      {"scale", "1", "data/scene_root.mdl", "@out.mdl"},
                      "",
                      0,
                      {{"out.mdl", "scene_root_saved.mdl"}}},
        OperationCase{"RootGeometrySavedLayout",
                      {"scale", "1", "data/scene_root_saved.mdl", "@out.mdl"},
                      "",
                      0,
                      {{"out.mdl", "scene_root_saved.mdl"}}},
        OperationCase{"NamesCollidingOnceWritten",
                      {"scale", "1", "data/scene_names_v1.mdl", "@out.mdl"},
                      Errors({"Unable to read \"" + Data("scene_names_v1.mdl") + "\".",
                              "Multiple bodies have name \"left_thigh\"."}),
                      1,
                      {{"out.mdl", ""}}},

        // fixpolys: the second (a, b, c) goes; (b, c, a), the textured polygon over the same
        // vertices and the equal bones stay.
        OperationCase{"FixPolys",
                      {"fixpolys", "data/scene_dupes.mdl", "@out.mdl"},
                      "Reading model...\nRemoving duplicate elements...Removed 1 duplicate elements from body arm\n\n",
                      0,
                      {{"out.mdl", "scene_dupes_fixpolys_out.mdl"}}},
        OperationCase{"FixPolysSecondRunRemovesNothing",
                      {"fixpolys", "data/scene_dupes_fixpolys_out.mdl", "@out.mdl"},
                      "Reading model...\nRemoving duplicate elements...\n",
                      0,
                      {{"out.mdl", "scene_dupes_fixpolys_out.mdl"}}},
        OperationCase{"FixPolysRefusesV1",
                      {"fixpolys", "data/gs_model_v1.mdl", "@out.mdl"},
                      "Reading model...\n" + Errors({"Unable to read '" + Data("gs_model_v1.mdl") + "'.",
                                                     "File is not a valid Zan Graphic Model File.",
                                                     "Unsupported datafile version 1.30. Application "
                                                     "supports version 2.00."}),
                      1,
                      {{"out.mdl", ""}}},

        // trimgeo
        OperationCase{"TrimDefaultBoxRemovesNothing",
                      {"trimgeo", kModel, "@out.mdl"},
                      kLinesOnly,
                      0,
                      {{"out.mdl", "scene_model_saved.mdl"}}},
        OperationCase{"TrimMaxX0",
                      {"trimgeo", "-max_x", "0", kModel, "@out.mdl"},
                      kLinesOnly,
                      0,
                      {{"out.mdl", "scene_model_trim_max_x_out.mdl"}}},
        OperationCase{"TrimVertexOnTheBoundIsInside",
                      {"trimgeo", "-min_y", "-4", kModel, "@out.mdl"},
                      kLinesOnly,
                      0,
                      {{"out.mdl", "scene_model_saved.mdl"}}},
        OperationCase{"TrimBelowTheBound",
                      {"trimgeo", "-min_y", "-3.5", kModel, "@out.mdl"},
                      kLinesOnly,
                      0,
                      {{"out.mdl", "scene_model_trim_min_y_out.mdl"}}},
        OperationCase{"TrimOneBody",
                      {"trimgeo", "-body", "arm", "-max_x", "2", kModel, "@out.mdl"},
                      kLinesOnly,
                      0,
                      {{"out.mdl", "scene_model_trim_arm_out.mdl"}}},
        OperationCase{"TrimReferenceBodyChangesNothing",
                      {"trimgeo", "-body", "ReferenceSystemZero", "-max_x", "0", kModel, "@out.mdl"},
                      kLinesOnly,
                      0,
                      {{"out.mdl", "scene_model_saved.mdl"}}},
        OperationCase{"TrimRepeatedOptionLastWins",
                      {"trimgeo", "-min_x", "5", "-min_x", "1", kModel, "@out.mdl"},
                      kLinesOnly,
                      0,
                      {{"out.mdl", "scene_model_trim_min_x_out.mdl"}}},
        OperationCase{"TrimTwoBoundErrorsInOneBlock",
                      {"trimgeo", "-min_x", "2", "-max_x", "1", "-min_z", "3", "-max_z", "0", kModel, "@out.mdl"},
                      Errors({"Min z cannot be greater than max z.", "Min x cannot be greater than max x."}),
                      1,
                      {{"out.mdl", ""}}},
        OperationCase{"TrimNoBodies",
                      {"trimgeo", "data/scene_empty.mdl", "@out.mdl"},
                      Errors({"There are no bodies in the model."}),
                      1,
                      {{"out.mdl", ""}}},
        OperationCase{"TrimNoSuchBody",
                      {"trimgeo", "-body", "x", kModel, "@out.mdl"},
                      Errors({"There is no body named \"x\"."}),
                      1,
                      {{"out.mdl", ""}}},

        // removebodies
        OperationCase{"RemoveParentAndChild",
                      {"removebodies", "*a*", kModel, "@out.mdl"},
                      kLinesOnly,
                      0,
                      {{"out.mdl", "scene_model_remove_arm_hand_out.mdl"}}},
        OperationCase{"RemovePreservingChildGlobal",
                      {"removebodies", "-preserve_child_global", "arm", kModel, "@out.mdl"},
                      kLinesOnly,
                      0,
                      {{"out.mdl", "scene_model_remove_arm_preserve_out.mdl"}}},
        OperationCase{"RemoveMovingGeometry",
                      {"removebodies", "-move_geo_to_parent", "arm", kModel, "@out.mdl"},
                      WarningBlock({"The bones and lines of body arm are removed with it.", kLines}),
                      0,
                      {{"out.mdl", "scene_model_remove_arm_move_out.mdl"}}},
        OperationCase{"RemoveMovingGeometryUnderTheReferenceBody",
                      {"removebodies", "-move_geo_to_parent", "leg", kModel, "@out.mdl"},
                      WarningBlock({"The geometry of body leg is removed with it: its parent is the\n         "
                                    "reference body.",
                                    kLines}),
                      0,
                      {{"out.mdl", "scene_model_remove_leg_move_out.mdl"}}},
        OperationCase{"RemoveEverythingButTheReferenceBody",
                      {"removebodies", "*", kModel, "@out.mdl"},
                      "",
                      0,
                      {{"out.mdl", "scene_model_remove_all_out.mdl"}}},
        OperationCase{"RemoveInvalidPattern",
                      {"removebodies", "arm[", kModel, "@out.mdl"},
                      Errors({"Invalid name pattern."}),
                      1,
                      {{"out.mdl", ""}}},

        // removechain
        OperationCase{"RemoveChainKeepingGeometry",
                      {"removechain", "-keep_geo", "arm", kModel, "@out.mdl"},
                      WarningBlock({"The bones and lines of body arm are removed with it.", kLines}),
                      0,
                      {{"out.mdl", "scene_model_removechain_arm_out.mdl"}}},
        OperationCase{"RemoveChainKeepingBlendShapes",
                      {"removechain", "-keep_geo", "hand", kModel, "@out.mdl"},
                      kLinesOnly,
                      0,
                      {{"out.mdl", "scene_model_removechain_hand_out.mdl"}}},
        OperationCase{"RemoveChainNoMatch",
                      {"removechain", "nothing", kModel, "@out.mdl"},
                      kLinesOnly,
                      0,
                      {{"out.mdl", "scene_model_removechain_none_out.mdl"}}},
        OperationCase{"RemoveChainNeverTheReferenceBody",
                      {"removechain", "ReferenceSystemZero", kModel, "@out.mdl"},
                      kLinesOnly,
                      0,
                      {{"out.mdl", "scene_model_removechain_none_out.mdl"}}},
        OperationCase{"RemoveChainInvalidPattern",
                      {"removechain", "arm[", kModel, "@out.mdl"},
                      Errors({"Invalid body name pattern."}),
                      1,
                      {{"out.mdl", ""}}},

        // reparent
        OperationCase{"ReparentKeepsTheGlobalPlace",
                      {"reparent", "hand", "leg", kModel, "@out.mdl"},
                      kLinesOnly,
                      0,
                      {{"out.mdl", "scene_model_reparent_hand_leg_out.mdl"}}},
        OperationCase{"ReparentOntoTheCurrentParent",
                      {"reparent", "hand", "arm", kModel, "@out.mdl"},
                      kLinesOnly,
                      0,
                      {{"out.mdl", "scene_model_saved.mdl"}}},
        OperationCase{"ReparentNoSuchBody",
                      {"reparent", "x", "arm", kModel, "@out.mdl"},
                      Errors({"No such body: x"}),
                      1,
                      {{"out.mdl", ""}}},
        OperationCase{"ReparentNoSuchParent",
                      {"reparent", "hand", "x", kModel, "@out.mdl"},
                      Errors({"No such body: x"}),
                      1,
                      {{"out.mdl", ""}}},
        OperationCase{"ReparentOntoADescendant",
                      {"reparent", "torso", "hand", kModel, "@out.mdl"},
                      Errors({"New parent is a descendant of the body."}),
                      1,
                      {{"out.mdl", ""}}},
        OperationCase{"ReparentOntoItself",
                      {"reparent", "hand", "hand", kModel, "@out.mdl"},
                      Errors({"A body cannot be its own parent."}),
                      1,
                      {{"out.mdl", ""}}}),
    [](const testing::TestParamInfo<OperationCase>& info) { return std::string(info.param.label); });

// The removechain output reads back with its blend shapes: the slider groups go with it.
TEST_F(SceneOperationsTest, RemoveChainOutputReadsBackWithItsBlendShapes) {
    // Takes the removechain golden itself as input and rewrites it with scale 1. Success shows the
    // file reads back, and the slider line shows the blend shape groups are still written after
    // that read.
    VarnelRun run = RunVarnel({"scale", "1", Data("scene_model_removechain_hand_out.mdl"), dir.file("back.mdl")});
    EXPECT_EQ(run.status, 0) << run.err;
    // find returning npos would mean the slider group was dropped on the way through.
    EXPECT_NE(ReadFile(dir.file("back.mdl")).find("SLIDER_NAME: frown"), std::string::npos);
}

// Compressed input and output by name; the output may be the input.
TEST_F(SceneOperationsTest, CompressedFilesAndOutputOverInput) {
    // Writes the scale 2 result under a .gz name and reads that file back into a plain name. The
    // result must equal the scale 2 golden, so the .gz round trip changes no byte of the model
    // text.
    VarnelRun gz = RunVarnel({"scale", "2", Data("scene_model.mdl"), dir.file("out.mdl.gz")});
    EXPECT_EQ(gz.status, 0) << gz.err;
    // scale 1 serves as a plain read and rewrite: the saved layout comes back unchanged under it,
    // so its output can be compared with a golden.
    VarnelRun back = RunVarnel({"scale", "1", dir.file("out.mdl.gz"), dir.file("plain.mdl")});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(ReadFile(dir.file("plain.mdl")), ReadFile(Data("scene_model_scale2_out.mdl")));

    // Copies the fixture into the scratch folder first, so the in-place run overwrites a copy and
    // never the shared fixture.
    WriteFile(dir.file("same.mdl"), ReadFile(Data("scene_model.mdl")));
    // Input and output are the same path. The comparison below can only pass if the whole model
    // was read before the save replaced the file.
    VarnelRun same = RunVarnel({"scale", "2", dir.file("same.mdl"), dir.file("same.mdl")});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(ReadFile(dir.file("same.mdl")), ReadFile(Data("scene_model_scale2_out.mdl")));
}

// A save that cannot open its target reports it after the reasons, with status 1, and the
// line warning is not given for a file that was never written.
TEST_F(SceneOperationsTest, FailedSaveLeavesNothing) {
    // The parent folder "missing" is never created, so the save cannot open its target.
    const std::string target = dir.file("missing/out.mdl");
    VarnelRun run = RunVarnel({"scale", "2", Data("scene_model.mdl"), target});
    EXPECT_EQ(run.status, 1);
    // The writability check's own messages come alone. The printer breaks the lines wherever
    // the path's length puts them: match with the breaks undone.
    const std::string err = JoinWrappedLines(run.err);
    // Exact equality makes the error block the whole of standard error, so neither the kLines
    // warning nor any other text may appear.
    EXPECT_EQ(err, "\n\nERROR: File \"" + target + "\" is unwritable. Parent directory \"" + dir.file("missing") +
                       "\" does not exist.\n\n")
        << run.err;
    // access with F_OK fails when nothing exists at the path, so no partial file was left behind.
    EXPECT_NE(access(target.c_str(), F_OK), 0);
}

// Two runs of fixpolys or trimgeo over their own output write the same file (the input holds
// no lines, whose vertices a first run would still write).
TEST_F(SceneOperationsTest, RepeatedRunsWriteIdenticalFiles) {
    // Runs each operation twice: first from the saved layout into a.mdl, then from a.mdl into
    // b.mdl. Equal files show that a second pass over its own output changes nothing. op[0] in
    // each message names the operation that failed.
    for (const std::vector<std::string>& op :
         {std::vector<std::string>{"fixpolys"}, std::vector<std::string>{"trimgeo", "-max_x", "0"}}) {
        // Each copy of the argument prefix gets its own input and output, leaving op unchanged for
        // the failure messages.
        std::vector<std::string> first = op, second = op;
        first.insert(first.end(), {Data("scene_model_saved.mdl"), dir.file("a.mdl")});
        second.insert(second.end(), {dir.file("a.mdl"), dir.file("b.mdl")});
        EXPECT_EQ(RunVarnel(first).status, 0) << op[0];
        EXPECT_EQ(RunVarnel(second).status, 0) << op[0];
        EXPECT_EQ(ReadFile(dir.file("a.mdl")), ReadFile(dir.file("b.mdl"))) << op[0];
    }
}

// A textured model gives one output whether its image is there (partly transparent) or not.
TEST_F(SceneOperationsTest, TexturedModelWithAndWithoutItsImage) {
    // A v2.00 model with one body and one textured polygon. Its material names paint.pam and, as
    // alpha override, mask.pam. mask.pam is never written, so that image is missing in both runs.
    const std::string model =
        "Zan Graphic Model File\nv2.00\n"
        "BODY {\n  NAME: face\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
        "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
        "MATERIAL {\n  NAME: paint\n  DIFFUSE: 1 1 1\n  TEXTURE {\n    NAME: paint.pam\n"
        "    ALPHA_OVERRIDE_IMAGE: mask.pam\n  }\n}\n"
        "VERTICES {\n  NAME: face_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    1 1 0\n  }\n}\n"
        "GEOMETRY {\n  BODY: face\n  VERTICES: face_vertices\n  TEXTURE_COORDINATES {\n    0 0\n    1 0\n"
        "    1 1\n  }\n  MATERIAL_GROUP {\n    MATERIAL: paint\n    TEXTURED_POLYGONS {\n"
        "      1/1 2/2 3/3\n    }\n  }\n}\n";
    WriteFile(dir.file("face.mdl"), model);
    // A 2 x 2 image whose texels are half transparent.
    std::string pam = "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    // The four-byte texel is repeated once per pixel, giving 2 x 2 x 4 = 16 bytes, as WIDTH,
    // HEIGHT and DEPTH declare. The explicit length keeps each texel exactly four bytes.
    for (int i = 0; i < 4; ++i) pam += std::string("\xff\x80\x40\x80", 4);
    WriteFile(dir.file("paint.pam"), pam);

    // The first run sees paint.pam; the file is then unlinked, so the second run sees no image.
    // Both runs must succeed and their outputs must match byte for byte, so neither the image's
    // presence nor its transparency changes what is written.
    VarnelRun present = RunVarnel({"scale", "1", dir.file("face.mdl"), dir.file("present.mdl")});
    EXPECT_EQ(present.status, 0) << present.err;
    unlink(dir.file("paint.pam").c_str());
    VarnelRun missing = RunVarnel({"scale", "1", dir.file("face.mdl"), dir.file("missing.mdl")});
    EXPECT_EQ(missing.status, 0) << missing.err;
    const std::string written = ReadFile(dir.file("present.mdl"));
    // The alpha override name must be kept in the output even though its image never exists.
    EXPECT_NE(written.find("ALPHA_OVERRIDE_IMAGE"), std::string::npos) << written;
    EXPECT_EQ(written, ReadFile(dir.file("missing.mdl")));
}

}  // namespace

// The library forms of the removals post their warnings on lost geometry at once: a caller
// that does not save through the operations still hears of bones and lines removed with a
// body, and of geometry whose parent is the reference body.
TEST_F(SceneOperationsTest, RemovalsOfTheLibraryPostTheirWarnings) {
    // One row per removal form and parent kind. arm hangs under an ordinary body and leg directly
    // under the reference body, so each form meets both warnings.
    struct Case {
        const char* label;
        const char* body;  // removed, with its geometry moving to the parent
        bool chain;        // RemoveBodyChain on it, else RemoveMatchingBodies with its name
        const char* gone;  // a body that must be gone afterwards
        const char* warning;
    };
    // In the chain rows the body checked afterwards can differ from the one named: removing the
    // chain from arm must also remove hand.
    const Case cases[] = {
        {"Bodies", "arm", false, "arm", "The bones and lines of body arm are removed with it."},
        {"BodiesUnderTheReferenceBody", "leg", false, "leg",
         "The geometry of body leg is removed with it: its parent is the reference body."},
        {"Chain", "arm", true, "hand", "The bones and lines of body arm are removed with it."},
        {"ChainUnderTheReferenceBody", "leg", true, "leg",
         "The geometry of body leg is removed with it: its parent is the reference body."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The global message list is cleared before the read and again after it, so the head
        // checked below can only be a message posted by the removal.
        BtGlobalMessages.clear();
        BagModel model;
        model.editingOnly = true;
        // ASSERT ends the test on a failed read, since every later step needs the model.
        ASSERT_TRUE(model.read(Data("scene_model.mdl").c_str()));
        BtGlobalMessages.clear();
        if (c.chain) {
            BagBody* root = model.findBody(c.body);
            ASSERT_NE(root, nullptr);
            // No save follows, so any warning seen must come from this call itself.
            RemoveBodyChain(model, root, root, root->base, true);
        } else {
            RemoveBodiesOptions options;
            // The pattern is the plain body name with no wildcard, and moveGeoToParent is raised
            // as the row's comment on body describes.
            options.moveGeoToParent = true;
            options.pattern = c.body;
            RemoveMatchingBodies(model, options);
        }
        // The body must really be gone, so the warning is checked against a removal that happened.
        EXPECT_EQ(model.findBody(c.gone), nullptr);
        // The head must exist, be a warning rather than an error, and match exactly. The text has
        // no nine-space wraps because it is the message itself, not printed output.
        ASSERT_NE(BtGlobalMessages.head(), nullptr);
        EXPECT_FALSE(BtGlobalMessages.head()->isError());
        EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), c.warning);
        // Cleared at the end as well, so no message from this case reaches the next case or a
        // later test sharing the global list.
        BtGlobalMessages.clear();
    }
}
