// An empty scratch directory for fuzz targets whose inputs name further files (textures,
// includes): relative names then resolve to nothing, whatever directory the run is in.
#pragma once

#include <stdlib.h>

#include <string>

// Made once per process under $TMPDIR (/tmp when unset); "/nonexistent" when that fails.
inline const std::string& FuzzEmptyDirectory() {
    static const std::string dir = [] {
        const char* base = getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/fuzz_empty_XXXXXX";
        return mkdtemp(templ.data()) ? templ : std::string("/nonexistent");
    }();
    return dir;
}
