// varnel on the system's own files as an editor on another system saves them (CR LF line
// ends, a UTF-8 byte-order mark): each operation writes what it writes for the plain files.
// A file stored in a form no reader takes is refused with its cause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modeldata/tests/crlf_test_util.h"
#include "tool/tests/operation_run_util.h"

namespace {

using optest::Data;
using optest::ReadFile;
using optest::ScratchDir;
using optest::WriteFile;

// The text with CR LF line ends and a UTF-8 byte-order mark in front.
std::string SavedElsewhere(const std::string& text) {
    return "\xEF\xBB\xBF" + WithCrLf(text);
}

// The model, the mapping and the one-frame motion of autogs, v2.00 and v1: the run on the
// copies saved elsewhere writes the golden files of the run on the plain ones.
TEST(FilesSavedElsewhereRun, AutogsWritesWhatThePlainFilesGive) {
    struct Case {
        const char* model;
        const char* mapping;
        const char* modelOut;
        const char* mappingOut;
        std::string err;
    };
    // The warnings are those of the plain files: the v1 model's flexible polygon, and the
    // degrees of freedom the written mapping turns or moves the other way.
    const Case cases[] = {
        {"gs_model.mdl", "gs.map", "gs_model_out.mdl", "gs_out.map",
         "\n\nWARNING: The output mapping turns or moves 2 degrees of freedom the other way\n"
         "         for the same values (a pose of the input motion matches the input only\n"
         "         where they are 0): the y translation of body turned, now along its x\n"
         "         axis, on variable 8; the y rotation of body tip, now about its x axis,\n"
         "         on variable 12.\n\n"},
        {"gs_model_v1.mdl", "gs_v1.map", "gs_model_v1_out.mdl", "gs_v1_out.map",
         "\n\nWARNING: The output holds no flexible polygons: 1 flexible polygons of the\n"
         "         input are left out.\n\n"
         "\n\nWARNING: The output mapping turns or moves 1 degrees of freedom the other way\n"
         "         for the same values (a pose of the input motion matches the input only\n"
         "         where they are 0): the y rotation of body turned, now about its x\n"
         "         axis, on variable 3.\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        ScratchDir dir;
        const std::string model = dir.file("model.mdl"), mapping = dir.file("body.map"), pose = dir.file("pose.txt");
        WriteFile(model, SavedElsewhere(ReadFile(Data(c.model))));
        WriteFile(mapping, SavedElsewhere(ReadFile(Data(c.mapping))));
        WriteFile(pose, SavedElsewhere(ReadFile(Data("gs_pose.txt"))));
        const VarnelRun run = RunVarnel({"autogs", model, mapping, pose, dir.file("out.mdl"), dir.file("out.map")});
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(ReadFile(dir.file("out.mdl")), ReadFile(Data(c.modelOut)));
        EXPECT_EQ(ReadFile(dir.file("out.map")), ReadFile(Data(c.mappingOut)));
    }
}

// The model operations read both versions saved elsewhere as they read the plain files.
TEST(FilesSavedElsewhereRun, ModelOperationsWriteWhatThePlainFilesGive) {
    const std::vector<std::vector<std::string>> operations = {
        {"scale", "2"}, {"setbasetx", "torso", "1", "0", "0"}, {"renumber"}, {"fixpolys"}};
    for (const char* fixture : {"gs_model.mdl", "gs_model_v1.mdl", "desc_model.mdl"}) {
        for (const auto& operation : operations) {
            SCOPED_TRACE(std::string(fixture) + " " + operation.front());
            // The same names in two folders; the messages are compared with the folder cut out.
            ScratchDir plainDir, savedDir;
            WriteFile(plainDir.file("model.mdl"), ReadFile(Data(fixture)));
            WriteFile(savedDir.file("model.mdl"), SavedElsewhere(ReadFile(Data(fixture))));
            auto run = [&](const ScratchDir& dir) {
                std::vector<std::string> args = operation;
                args.insert(args.end(), {dir.file("model.mdl"), dir.file("out.mdl")});
                VarnelRun r = RunVarnel(args);
                for (size_t at; (at = r.err.find(dir.path())) != std::string::npos;)
                    r.err.replace(at, dir.path().size(), "DIR");
                return r;
            };
            const VarnelRun plainRun = run(plainDir);
            const VarnelRun savedRun = run(savedDir);
            EXPECT_EQ(savedRun.status, plainRun.status) << savedRun.err;
            EXPECT_EQ(savedRun.err, plainRun.err);
            EXPECT_EQ(ReadFile(savedDir.file("out.mdl")), ReadFile(plainDir.file("out.mdl")));
        }
    }
}

// A model saved as UTF-16 is refused, and the refusal names why.
TEST(FilesSavedElsewhereRun, Utf16ModelIsRefusedWithItsCause) {
    ScratchDir dir;
    std::string wide = "\xFF\xFE";
    for (char c : ReadFile(Data("desc_model.mdl"))) {
        wide += c;
        wide += '\0';
    }
    const std::string model = dir.file("model.mdl");
    WriteFile(model, wide);
    const VarnelRun run = RunVarnel({"scale", "2", model, dir.file("out.mdl")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(JoinWrappedLines(run.err).find(
                  "The file is stored as UTF-16 text, which is not read: save it as UTF-8 or ASCII text."),
              std::string::npos)
        << run.err;
    EXPECT_NE(access(dir.file("out.mdl").c_str(), F_OK), 0);
}

}  // namespace
