// The rules that keep every model varnel writes readable by varnel: numbers that overflow
// are refused, autogs refuses frames without axes, the parent word GLOBAL stays reserved,
// chain extraction keeps the slider groups, silent changes are warned about, relative
// texture names stay as written and names the reader refuses are not written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "modeldata/md_model.h"
#include "tool/tests/operation_run_util.h"
#include "toolkit/message_list.h"

namespace {

using optest::Data;
using optest::ReadFile;
using optest::ScratchDir;
using optest::WriteFile;

const char kUntouched[] = "untouched\n";

struct Outcome {
    VarnelRun run;
    std::string out;  // the output file afterwards
};

// Runs varnel with "@out" standing for an output file that holds kUntouched beforehand.
Outcome RunWithOutput(const ScratchDir& dir, const std::vector<std::string>& args) {
    const std::string out = dir.file("out.mdl");
    WriteFile(out, kUntouched);
    std::vector<std::string> real;
    for (const std::string& a : args) real.push_back(a == "@out" ? out : a.rfind("data/", 0) == 0 ? Data(a.substr(5)) : a);
    Outcome r{RunVarnel(real), ""};
    r.out = ReadFile(out);
    return r;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// True when the text holds the part, long printed messages joined again where the printer
// broke them.
bool Contains(const std::string& text, const std::string& part) {
    return JoinWrappedLines(text).find(part) != std::string::npos;
}

std::string WriteModel(const ScratchDir& dir, const char* name, const std::string& text) {
    const std::string path = dir.file(name);
    WriteFile(path, text);
    return path;
}

std::string Model(const std::string& sections) {
    return "Zan Graphic Model File\nv2.00\n" + sections;
}

std::string Body(const std::string& name, const std::string& parent, const std::string& translation = "0 0 0") {
    return "BODY {\n  NAME: " + name + "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " + translation +
           "\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: " + parent + "\n}\n";
}

// A number beyond the float range, finite as a double, is refused where it is read.
TEST(ReadBackRules, NumbersBeyondTheFloatRangeAreRefusedOnReading) {
    ScratchDir dir;
    const std::string material = "MATERIAL {\n  NAME: skin\n  DIFFUSE: 1e39 0 0\n}\n";
    const std::string bone = "VERTICES {\n  NAME: a_vertices\n}\nGEOMETRY {\n  BODY: a\n  MATERIAL_GROUP {\n"
                             "    MATERIAL: skin\n    BONES {\n      0 0 0 0 1e39 0\n    }\n  }\n}\n";
    struct Case {
        const char* label;
        std::string text;
    } cases[] = {
        {"translation", Model(Body("a", "GLOBAL", "0 1e39 0"))},
        {"colour", Model(material)},
        {"unit", Model("UNITS {\n  LENGTH: 1e39 INCHES\n  ANGLE: 1 RADIANS\n}\n")},
        {"bone", Model(Body("a", "GLOBAL") + "MATERIAL {\n  NAME: skin\n}\n" + bone)},
    };
    for (const Case& c : cases) {
        const std::string in = WriteModel(dir, "in.mdl", c.text);
        const Outcome r = RunWithOutput(dir, {"unflex", in, "@out"});
        EXPECT_EQ(r.run.status, 1) << c.label << "\n" << r.run.err;
        EXPECT_TRUE(Contains(r.run.err, "ERROR: ")) << c.label;
        EXPECT_TRUE(Contains(r.run.err, "Invalid floating point value.") ||
                    Contains(r.run.err, "Unable to read BONE coordinates."))
            << c.label << "\n"
            << r.run.err;
        EXPECT_EQ(r.out, kUntouched) << c.label;
    }
}

// An operation whose arithmetic overflows stops with an error naming the body and writes
// nothing.
TEST(ReadBackRules, OverflowingOperationsWriteNothing) {
    ScratchDir dir;
    const Outcome scale = RunWithOutput(dir, {"scale", "1e37", Data("../../../examples/arm.mdl"), "@out"});
    EXPECT_EQ(scale.run.status, 1) << scale.run.err;
    EXPECT_TRUE(Contains(scale.run.err, "Body \"torso\" holds a number that is not finite")) << scale.run.err;
    EXPECT_EQ(scale.out, kUntouched);

    const Outcome tx = RunWithOutput(dir, {"setbasetx", "*", "3e38", "data/gs_overflow.mdl", "@out"});
    EXPECT_EQ(tx.run.status, 0) << tx.run.err;  // finite: written
    EXPECT_NE(tx.out, kUntouched);

    const Outcome global = RunWithOutput(dir, {"extractchain", "-globalize", "turned", "data/gs_overflow.mdl", "@out"});
    EXPECT_EQ(global.run.status, 1) << global.run.err;
    EXPECT_TRUE(Contains(global.run.err, "Body \"turned\" holds a number that is not finite")) << global.run.err;
    EXPECT_EQ(global.out, kUntouched);
}

// autogs on two chained bodies whose global frame overflows: refused, nothing written.
TEST(ReadBackRules, AutogsRefusesAFrameThatOverflows) {
    ScratchDir dir;
    const Outcome r = RunWithOutput(dir, {"autogs", "data/gs_overflow.mdl", "data/gs.map", "data/gs_pose.txt", "@out"});
    EXPECT_EQ(r.run.status, 1) << r.run.err;
    EXPECT_TRUE(Contains(r.run.err, "body \"turned\"")) << r.run.err;
    EXPECT_TRUE(Contains(r.run.err, "not finite or not invertible")) << r.run.err;
    EXPECT_EQ(r.out, kUntouched);
}

// addprefix leaves the parent word of root bodies alone and refuses making it a name.
TEST(ReadBackRules, AddprefixAndTheReservedParentWord) {
    ScratchDir dir;
    const Outcome prefixed = RunWithOutput(dir, {"addprefix", "L_", "data/gs_model.mdl", "@out"});
    ASSERT_EQ(prefixed.run.status, 0) << prefixed.run.err;
    EXPECT_TRUE(Has(prefixed.out, "  PARENT_NAME: GLOBAL\n"));
    EXPECT_TRUE(Has(prefixed.out, "  PARENT_NAME: L_aligned\n"));
    BaMDModel back;
    BtGlobalMessages.clear();
    EXPECT_TRUE(back.load(dir.file("out.mdl").c_str(), true));
    BtGlobalMessages.clear();

    // The reader refuses the word as a name, in any case.
    const std::string named = WriteModel(dir, "global.mdl", Model(Body("Global", "GLOBAL")));
    const Outcome refused = RunWithOutput(dir, {"unflex", named, "@out"});
    EXPECT_EQ(refused.run.status, 1) << refused.run.err;
    EXPECT_TRUE(Contains(refused.run.err, "Body name \"Global\" is reserved for the parent of root bodies."))
        << refused.run.err;
    EXPECT_EQ(refused.out, kUntouched);

    const Outcome reserved = RunWithOutput(dir, {"addprefix", "GLO", "data/desc_reserved_prefix.mdl", "@out"});
    EXPECT_EQ(reserved.run.status, 1) << reserved.run.err;
    EXPECT_TRUE(Contains(reserved.run.err, "reserved name \"GLOBAL\"")) << reserved.run.err;
    EXPECT_EQ(reserved.out, kUntouched);
}

// The slider groups that the extracted blend effects name come along, so that the output
// passes the description reader's blend checks.
TEST(ReadBackRules, ExtractedChainKeepsItsSliderGroups) {
    ScratchDir dir;
    const Outcome r = RunWithOutput(dir, {"extractchain", "turned", "data/gs_model.mdl", "@out"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_TRUE(Has(r.out, "SLIDER_GROUP {\n  NAME: face\n")) << r.out;
    const std::string extracted = dir.file("chain.mdl");
    WriteFile(extracted, r.out);
    const Outcome unflexed = RunWithOutput(dir, {"unflex", extracted, "@out"});
    EXPECT_EQ(unflexed.run.status, 0) << unflexed.run.err;

    // A chain without blend effects takes no slider group.
    const Outcome tip = RunWithOutput(dir, {"extractchain", "tip", "data/gs_model.mdl", "@out"});
    ASSERT_EQ(tip.run.status, 0) << tip.run.err;
    EXPECT_FALSE(Has(tip.out, "SLIDER_GROUP")) << tip.out;
}

// The two changes that used to be silent now warn.
TEST(ReadBackRules, SilentChangesWarn) {
    ScratchDir dir;
    const Outcome scaled = RunWithOutput(dir, {"scale", "1", "data/v1_scaled_frame.mdl", "@out"});
    EXPECT_EQ(scaled.run.status, 0) << scaled.run.err;
    EXPECT_TRUE(Contains(scaled.run.err,
                         "The base frame of body \"stretched\" is not a rotation: its scale or shear is dropped."))
        << scaled.run.err;

    const Outcome flex = RunWithOutput(dir, {"scale", "1", "data/desc_flex_outside.mdl", "@out"});
    EXPECT_EQ(flex.run.status, 0) << flex.run.err;
    EXPECT_TRUE(Contains(flex.run.err, "A FLEX effect in VERTICES \"lower_vertices\" names vertex 2000000000, which "
                                       "the set of 3 vertices lacks; it is dropped."))
        << flex.run.err;
}

}  // namespace

namespace {

// A model with a relative texture name, in a folder of its own.
std::string TexturedModel() {
    return Model(Body("a", "GLOBAL") + Body("b", "a", "1 0 0") +
                 "MATERIAL {\n  NAME: cloth\n  TEXTURE {\n    NAME: cloth.png\n    ALPHA_OVERRIDE_IMAGE: mask.png\n"
                 "  }\n}\nVERTICES {\n  NAME: a_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n}\n"
                 "GEOMETRY {\n  BODY: a\n  VERTICES: a_vertices\n  MATERIAL_GROUP {\n    MATERIAL: cloth\n"
                 "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n");
}

// Runs varnel in `dir`, so that relative names are taken there.
VarnelRun RunInFolder(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> full = {"-C", dir, VARNEL_BINARY};
    full.insert(full.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/env", full);
}

}  // namespace

// Every operation writes a relative texture name as it was read, however often it runs
// and from wherever: the name stays relative to the model's folder.
TEST(ReadBackRules, RelativeTextureNamesStayAsWritten) {
    struct Case {
        const char* label;
        std::vector<std::string> args;  // before the input and output names
    } cases[] = {
        {"scale", {"scale", "1"}},
        {"fixpolys", {"fixpolys"}},
        {"removebodies", {"removebodies", "b"}},
        {"trimgeo", {"trimgeo", "-max_x", "100"}},
        {"unflex", {"unflex"}},
    };
    ScratchDir dir;
    const std::string sub = dir.file("sub");
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    WriteFile(sub + "/tex.mdl", TexturedModel());
    for (const Case& c : cases) {
        // From the parent folder, then from inside the model's folder.
        for (const auto& [where, prefix] : {std::pair<std::string, std::string>{dir.path(), "sub/"}, {sub, ""}}) {
            std::string in = prefix + "tex.mdl";
            for (int pass = 1; pass <= 2; ++pass) {
                const std::string out = prefix + "s" + std::to_string(pass) + ".mdl";
                std::vector<std::string> args = c.args;
                args.push_back(in);
                args.push_back(out);
                const VarnelRun run = RunInFolder(where, args);
                const std::string label = std::string(c.label) + " in " + where + ", pass " + std::to_string(pass);
                ASSERT_EQ(run.status, 0) << label << "\n" << run.err;
                const std::string written = ReadFile(sub + "/s" + std::to_string(pass) + ".mdl");
                EXPECT_TRUE(Has(written, "    NAME: cloth.png\n")) << label << "\n" << written;
                EXPECT_TRUE(Has(written, "    ALPHA_OVERRIDE_IMAGE: mask.png\n")) << label << "\n" << written;
                in = out;
            }
        }
    }
}

// A v1 model whose texture name a description cannot hold (one with a blank, or an empty
// one, which the description's reader would take for the model's folder) cannot become a
// description: refused with the reason and the material, nothing written.
TEST(ReadBackRules, TextureNamesADescriptionCannotHoldAreRefused) {
    struct Case {
        const char* entry;  // the v1 texture entry of material "skin"
        const char* refusal;
    } cases[] = {
        {"100 1 \"my skin.rgb\"",
         "TEXTURE NAME \"my skin.rgb\" of MATERIAL \"skin\" cannot be written: TEXTURE names cannot contain "
         "spaces."},
        {"100 1 \"\"",
         "TEXTURE NAME \"\" of MATERIAL \"skin\" cannot be written: An empty name would read back as the folder of "
         "the model file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ScratchDir dir;
        const std::string in = WriteModel(dir, "v1.mdl",
                                          std::string("Zan Graphic Model File\nv1.30\n   X\n a\n 1\n GLOBAL\n 0\n"
                                                      "  1 0 0\n  0 1 0\n  0 0 1\n  0 0 0\n"
                                                      "M   1  skin\n") +
                                              c.entry + "\n-1\n0\n");
        const std::string out = dir.file("out.mdl");
        const VarnelRun run = RunVarnel({"scale", "1", in, out});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(Contains(run.err, "ERROR: ")) << run.err;
        EXPECT_TRUE(Contains(run.err, c.refusal)) << run.err;
        EXPECT_NE(access(out.c_str(), F_OK), 0);
        // Nor anything beside it.
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"v1.mdl"});
    }
}
