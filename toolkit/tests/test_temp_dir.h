// Scratch directories of the tests: always under $TMPDIR (/tmp when unset), so that the
// tests pass whatever temporary directory they are given, a long one included.
#pragma once

#include <stdlib.h>

#include <string>

// $TMPDIR when set and not empty, else /tmp.
inline std::string TestTempDir() {
    const char* dir = getenv("TMPDIR");
    return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

// Makes a fresh directory <temp>/<prefix>XXXXXX; "" when that fails.
inline std::string TestMakeScratchDir(const std::string& prefix) {
    std::string templ = TestTempDir() + "/" + prefix + "XXXXXX";
    return mkdtemp(templ.data()) != nullptr ? templ : std::string();
}
