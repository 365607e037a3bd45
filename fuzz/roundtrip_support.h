// What the round-trip fuzz targets share beside their byte source: texts as the library's
// strings, scratch files, a written file's text, and whether a refusal posted its error.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "toolkit/message_list.h"
#include "toolkit/str.h"

// The bytes of a decoded text, blanks, NULs and all, as the library's string.
inline BtStr FuzzStr(const std::string& s) {
    return BtStr(s.data(), static_cast<int>(s.size()));
}

// A file's whole text, empty when it cannot be read.
inline std::string FuzzFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// True when the list holds an error: a writer that refuses says why.
inline bool FuzzPostedError(const BtMessageList& list) {
    for (const BtMessage* m = list.head(); m; m = m->older())
        if (m->isError()) return true;
    return false;
}

// A file of that name in a scratch folder of this process, made under $TMPDIR (/tmp when
// unset) at the first call; the folder and the files named in it are removed at exit.
inline std::string FuzzScratchFile(const char* name) {
    struct Scratch {
        std::string dir;
        std::vector<std::string> files;
        ~Scratch() {
            for (const std::string& f : files) unlink(f.c_str());
            rmdir(dir.c_str());
        }
    };
    static Scratch scratch{[] {
        const char* base = getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/fuzz_roundtrip_XXXXXX";
        if (!mkdtemp(templ.data())) __builtin_trap();
        return templ;
    }(), {}};
    std::string path = scratch.dir + "/" + name;
    if (std::find(scratch.files.begin(), scratch.files.end(), path) == scratch.files.end())
        scratch.files.push_back(path);
    return path;
}
