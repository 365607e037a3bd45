// The operations that write a v1 model as a v2.00 description say what the description
// has no record for: lights_v1.mdl is gs_model_v1.mdl with a lighting model, a light and a
// muscle. Each operation writes the same files from both, and warns only for the first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tool/tests/operation_run_util.h"

namespace {

// Posted lights, lighting models, muscles, flexible polygons: the printer shows the newest
// first. gs_model_v1.mdl's flexible polygon is left out from both inputs.
const std::string kFlexLeftOut =
    "The output holds no flexible polygons: 1 flexible polygons of the\n"
    "         input are left out.\n";
const std::string kLightsLeftOut =
    "The output holds no muscles: 1 muscles of the input are left out.\n"
    "         The output holds no lighting models: 1 lighting models of the input\n"
    "         are left out.\n"
    "         The output holds no lights: 1 lights of the input are left out.\n";
const std::string kLeftOutWarnings = "\n\nWARNING: " + kFlexLeftOut + "         " + kLightsLeftOut + "\n";
const std::string kFlexWarning = "\n\nWARNING: " + kFlexLeftOut + "\n";
// extractchain: the chain's save reports the flexible polygon that moved with it, then the
// run reports what the input held.
const std::string kChainLeftOutWarnings = "\n\nWARNING: " + kLightsLeftOut + "         " + kFlexLeftOut + "\n";

struct LeftOutOperation {
    const char* label;
    std::vector<std::string> args;  // "IN" stands for the input model
    std::map<std::string, std::string> written;
    const std::string* warnings = &kLeftOutWarnings;  // from lights_v1.mdl
    std::string after = "";                          // printed after them, from both inputs
};

// autogs names the degree of freedom its written mapping reversed.
const std::string kReversedWarning =
    "\n\nWARNING: The output mapping turns or moves 1 degrees of freedom the other way\n"
    "         for the same values (a pose of the input motion matches the input only\n"
    "         where they are 0): the y rotation of body turned, now about its x\n"
    "         axis, on variable 3.\n\n";

const LeftOutOperation kLeftOutOperations[] = {
    {"Scale", {"scale", "2", "IN", "@out.mdl"}, {{"out.mdl", "scene_v1_scale2_out.mdl"}}},
    // The diagonal body's polygon reaches below x 0.5 and goes.
    {"TrimGeo", {"trimgeo", "-min_x", "0.5", "IN", "@out.mdl"}, {{"out.mdl", "gs_model_v1_trimgeo_out.mdl"}}},
    {"RemoveBodies", {"removebodies", "diagonal", "IN", "@out.mdl"}, {{"out.mdl", "gs_model_v1_removebodies_out.mdl"}}},
    {"RemoveChain", {"removechain", "turned", "IN", "@out.mdl"}, {{"out.mdl", "gs_model_v1_removechain_out.mdl"}}},
    {"Reparent", {"reparent", "turned", "diagonal", "IN", "@out.mdl"}, {{"out.mdl", "gs_model_v1_reparent_out.mdl"}}},
    // The chain takes none of them; the muscle spans both bodies.
    {"ExtractChain",
     {"extractchain", "turned", "IN", "@out.mdl"},
     {{"out.mdl", "gs_model_v1_extractchain_out.mdl"}},
     &kChainLeftOutWarnings},
    {"AutoGs",
     {"autogs", "IN", "data/gs_v1.map", "data/gs_pose.txt", "@out.mdl", "@out.map"},
     {{"out.mdl", "gs_model_v1_out.mdl"}, {"out.map", "gs_v1_out.map"}},
     &kLeftOutWarnings,
     kReversedWarning},
};

class DescriptionLeftOutTest : public ::testing::TestWithParam<LeftOutOperation> {
protected:
    // The scene operations never need a display: these runs go without one.
    void SetUp() override {
        if (const char* display = std::getenv("DISPLAY")) m_display = display, m_hadDisplay = true;
        unsetenv("DISPLAY");
    }
    void TearDown() override {
        if (m_hadDisplay) setenv("DISPLAY", m_display.c_str(), 1);
    }

    optest::OperationCase withInput(const char* input, const std::string& err) const {
        const LeftOutOperation& op = GetParam();
        optest::OperationCase c{op.label, op.args, err + op.after, 0, op.written};
        for (std::string& a : c.args)
            if (a == "IN") a = std::string("data/") + input;
        return c;
    }

private:
    std::string m_display;
    bool m_hadDisplay = false;
};

TEST_P(DescriptionLeftOutTest, WarnsOnceWrittenAndWritesWhatItWroteWithoutThem) {
    optest::ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    {
        SCOPED_TRACE("with a light, a lighting model and a muscle");
        optest::RunOperationCase(withInput("lights_v1.mdl", *GetParam().warnings), dir);
    }
    {
        SCOPED_TRACE("without them");
        optest::RunOperationCase(withInput("gs_model_v1.mdl", kFlexWarning), dir);
    }
}

// The two older vertex effects of a v1 model (a bulge on the turned body's polygon, a morph
// on the diagonal body's) have no record in a description either: every operation names
// them, and writes what it writes without them. extractchain names the chain's alone.
TEST_P(DescriptionLeftOutTest, NamesTheBulgeAndMorphEffectsItLeavesOut) {
    optest::ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::string model = optest::ReadFile(optest::Data("gs_model_v1.mdl"));
    // The vertex entry after the record that starts with `record`: its effects end with -1.
    auto addEffect = [&model](const std::string& record, const std::string& vertex, const std::string& effect) {
        const size_t at = model.find(vertex + "   -1", model.find(record));
        ASSERT_NE(at, std::string::npos) << vertex;
        model.replace(at, vertex.size() + 5, vertex + "   " + effect + " -1");
    };
    addEffect("F   2   1   3\n", "2.000000   1.000000   0.000000", "0 1 2 3 4 5 6 0.5 2 0.25");
    addEffect("F   1   1   3\n", "0.000000   1.000000   0.000000", "1 1 1 1 3 0.5 0.5");
    optest::WriteFile(dir.file("effects_v1.mdl"), model);
    const LeftOutOperation& op = GetParam();
    const bool chain = std::string(op.label) == "ExtractChain";
    // Named newest first, each kind with its own count: the chain holds the turned body alone.
    const std::string err =
        std::string("\n\nWARNING: The output holds no bulge effects: 1 bulge effects of the input are\n"
                    "         left out.\n         ") +
        (chain ? ""
               : "The output holds no morph effects: 1 morph effects of the input are\n"
                 "         left out.\n         ") +
        kFlexLeftOut + "\n" + op.after;
    optest::OperationCase c{op.label, op.args, err, 0, op.written};
    for (std::string& a : c.args)
        if (a == "IN") a = "@effects_v1.mdl";
    optest::RunOperationCase(c, dir);
}

INSTANTIATE_TEST_SUITE_P(Operations, DescriptionLeftOutTest, ::testing::ValuesIn(kLeftOutOperations),
                         [](const ::testing::TestParamInfo<LeftOutOperation>& info) {
                             return std::string(info.param.label);
                         });

// What a v2.00 description holds beyond the geometry comes through the operations that
// write the model anew: the units (the numbers are not converted, so a model written in
// other units would read otherwise), the normal-combining flag and a texture's unit. The
// input and its one-pixel image are written beside the output, so that the relative
// texture name stays as it is and the scene model finds its image.
struct KeptValuesOperation {
    const char* label;
    std::vector<std::string> args;  // "IN" and "OUT" stand for the two models
    std::string linesWarning = "";
};

const std::string kLinesLeftOut = "\n\nWARNING: The output holds no LINES: 1 lines of the input are left out.\n\n";

const KeptValuesOperation kKeptValuesOperations[] = {
    {"ExtractChain", {"extractchain", "turned", "IN", "OUT"}},
    {"ExtractChainRenumbered", {"extractchain", "-renumber_bodies", "-globalize", "turned", "IN", "OUT"}},
    {"RemoveChain", {"removechain", "tip", "IN", "OUT"}, kLinesLeftOut},
    {"AutoGs", {"autogs", "IN", "data/gs.map", "data/gs_pose.txt", "OUT"}},
    // A scene-model operation, which keeps them by its own path.
    {"Scale", {"scale", "2", "IN", "OUT"}, kLinesLeftOut},
};

class DescriptionKeptValuesTest : public ::testing::TestWithParam<KeptValuesOperation> {};

TEST_P(DescriptionKeptValuesTest, UnitsNormalCombiningAndTextureUnitsStay) {
    optest::ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::string model = optest::ReadFile(optest::Data("gs_model.mdl"));
    auto replace = [&model](const std::string& from, const std::string& to) {
        const size_t at = model.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        model.replace(at, from.size(), to);
    };
    replace("UNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n",
            "COMBINE_VERTEX_NORMALS: false\nUNITS {\n  LENGTH: 1 METERS\n  ANGLE: 1 DEGREES\n}\n");
    replace("ROTATION: 0 0 1.5707964 Z Y X", "ROTATION: 0 0 90 Z Y X");
    replace("  DIFFUSE: 0.8 0.6 0.5\n", "  DIFFUSE: 0.8 0.6 0.5\n  TEXTURE {\n    NAME: skin.ppm\n    UNIT: 2\n  }\n");
    optest::WriteFile(dir.file("skin.ppm"), std::string("P6\n1 1\n255\n\x80\x40\x20", 14));
    const std::string input = dir.file("in.mdl");
    optest::WriteFile(input, model);
    std::vector<std::string> args = GetParam().args;
    for (std::string& a : args) {
        if (a == "IN")
            a = input;
        else if (a == "OUT")
            a = dir.file("out.mdl");
        else if (a.rfind("data/", 0) == 0)
            a = optest::Data(a.substr(5));
    }
    const VarnelRun run = RunVarnel(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // Nothing is lost but the LINES that the scene-model operations leave out.
    EXPECT_TRUE(run.err.empty() || run.err == GetParam().linesWarning) << run.err;
    const std::string written = optest::ReadFile(dir.file("out.mdl"));
    for (const char* kept : {"COMBINE_VERTEX_NORMALS: false\n", "UNITS {\n  LENGTH: 1 METERS\n  ANGLE: 1 DEGREES\n}\n",
                             "  TEXTURE {\n    NAME: skin.ppm\n    UNIT: 2\n"})
        EXPECT_NE(written.find(kept), std::string::npos) << kept << " not in\n" << written;
}

INSTANTIATE_TEST_SUITE_P(Operations, DescriptionKeptValuesTest, ::testing::ValuesIn(kKeptValuesOperations),
                         [](const ::testing::TestParamInfo<KeptValuesOperation>& info) {
                             return std::string(info.param.label);
                         });

// A failed save leaves nothing behind and so warns of nothing: the error alone.
TEST(DescriptionLeftOutFailure, NoWarningWithoutAWrittenFile) {
    optest::ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string target = dir.file("no/such/folder/out.mdl");
    for (const char* op : {"scale", "extractchain", "removechain"}) {
        SCOPED_TRACE(op);
        std::vector<std::string> args{op};
        if (std::string(op) == "scale") args.push_back("1");
        if (std::string(op) != "scale") args.push_back("turned");
        args.push_back(optest::Data("lights_v1.mdl"));
        args.push_back(target);
        const VarnelRun run = RunVarnel(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("ERROR: "), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("WARNING: "), std::string::npos) << run.err;
    }
}

}  // namespace
