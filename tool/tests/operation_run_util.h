// Helpers of the end-to-end tests of the model, mapping and motion operations: a scratch
// directory, fixture paths, the printed error block, and a run whose written files are
// compared with golden files.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mapping/tests/mapping_test_util.h"
#include "tool/tests/run_varnel_support.h"

namespace optest {

using maptest::ScratchDir;
using mdio::ReadFile;
using mdio::WriteFile;

inline std::string Data(const std::string& name) {
    return std::string(VARNEL_TEST_DATA_DIR) + "/" + name;
}

inline std::string ErrorBlock(const std::string& text) {
    return "\n\nERROR: " + text + "\n\n";
}

// One run: arguments ("@name" stands for a scratch file, "data/name" for a fixture),
// the expected standard error and status, and the written scratch files with the
// fixtures holding their expected content (empty: the file must not exist).
struct OperationCase {
    const char* label;
    std::vector<std::string> args;
    std::string err;
    int status;
    std::map<std::string, std::string> written;
};

inline void RunOperationCase(const OperationCase& c, const ScratchDir& dir) {
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        if (!a.empty() && a[0] == '@')
            args.push_back(dir.file(a.substr(1)));
        else if (a.rfind("data/", 0) == 0)
            args.push_back(Data(a.substr(5)));
        else
            args.push_back(a);
    }
    VarnelRun run = RunVarnel(args);
    EXPECT_EQ(run.err, c.err) << c.label;
    EXPECT_EQ(run.status, c.status) << c.label;
    EXPECT_EQ(run.out, "") << c.label;
    for (const auto& [name, golden] : c.written) {
        const std::string path = dir.file(name);
        if (golden.empty()) {
            EXPECT_NE(access(path.c_str(), F_OK), 0) << c.label << ": " << name << " was written";
        } else {
            EXPECT_EQ(ReadFile(path), ReadFile(Data(golden))) << c.label << ": " << name;
        }
    }
}

}  // namespace optest
