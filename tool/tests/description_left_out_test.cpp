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
};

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
     {{"out.mdl", "gs_model_v1_out.mdl"}, {"out.map", "gs_v1_out.map"}}},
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
        optest::OperationCase c{op.label, op.args, err, 0, op.written};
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

INSTANTIATE_TEST_SUITE_P(Operations, DescriptionLeftOutTest, ::testing::ValuesIn(kLeftOutOperations),
                         [](const ::testing::TestParamInfo<LeftOutOperation>& info) {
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
