// Test helper: runs one disabled test of the test program in a fresh process with a
// prepared environment, for cases that depend on the environment at start-up or on
// process-wide state.
#pragma once

#include <string>
#include <vector>

struct TestChild {
    int status = -1;  // wait status
    std::string out;  // what the child wrote with TestChildWrite
    std::string err;  // its standard error
};

// Runs `testName` (a DISABLED_ test) with exactly the environment `env` (plus the path
// of the result file), in `cwd` when given.
TestChild RunTestChild(const std::string& testName, const std::vector<std::string>& env, const char* cwd = nullptr);
// In a child: appends "key=value" and a line end to the result file.
void TestChildWrite(const std::string& key, const std::string& value);
// The child's scenario (VARNEL_CHILD_CASE), or "" when not running as a child.
std::string TestChildCase();
// The whole content of a file, "" when it cannot be read.
std::string TestReadFile(const std::string& path);
