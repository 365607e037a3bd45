// Scratch directories of the tests: always under $TMPDIR (/tmp when unset), so that the
// tests pass whatever temporary directory they are given, a long one included.
#pragma once

#include <errno.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>

// $TMPDIR when set and not empty, else /tmp.
inline std::string TestTempDir() {
    const char* dir = getenv("TMPDIR");
    return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

// Ends the test program when a scratch directory cannot be made: a test without one would
// write its files beside the temporary directory, or into "/".
[[noreturn]] inline void TestScratchDirFailed(const std::string& templ) {
    std::fprintf(stderr, "Unable to make the scratch directory %s: %s\n", templ.c_str(), std::strerror(errno));
    std::abort();
}

// Makes a fresh directory <temp>/<prefix>XXXXXX.
inline std::string TestMakeScratchDir(const std::string& prefix) {
    std::string templ = TestTempDir() + "/" + prefix + "XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) TestScratchDirFailed(templ);
    return templ;
}
