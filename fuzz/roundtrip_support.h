// What the round-trip fuzz targets share beside their byte source: texts as the library's
// strings, a written file's text, and whether a refusal posted its error.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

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
