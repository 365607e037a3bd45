// Helpers of the wavefront tests: reading OBJ text from a string, the messages of a list
// oldest first, and a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/message_list.h"
#include "wavefront/wf_mtl_writer.h"
#include "wavefront/wf_obj.h"
#include "wavefront/wf_obj_reader.h"
#include "toolkit/tests/test_temp_dir.h"

inline std::vector<std::string> messageTexts(const BtMessageList& list) {
    std::vector<std::string> out;
    for (const BtMessage* m = list.head(); m; m = m->older())
        out.insert(out.begin(), std::string(m->isWarning() ? "W: " : "") + m->text().c_str());
    return out;
}

// The messages of a list, oldest first, a line each.
inline std::string messagesText(const BtMessageList& list) {
    std::string out;
    for (const std::string& m : messageTexts(list)) out += m + "\n";
    return out;
}

// A material library as its stream writer writes it, after its file name.
inline std::string mtlText(const BaWFMaterialLib& lib) {
    std::ostringstream out;
    BaWFWriteMtlStream(lib, out);
    return std::string(lib.file.name.c_str()) + "|" + out.str();
}

inline bool readText(BaWFObj& doc, const std::string& text, BtMessageList& list, bool skipNormals = false) {
    std::istringstream in(text);
    return BaWFReadObj(doc, in, list, skipNormals);
}

inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string dataPath(const std::string& name) {
    return std::string(VARNEL_TEST_DATA_DIR) + "/" + name;
}

// A fresh directory under $TMPDIR for one test, removed afterwards.
class ScratchDir {
public:
    ScratchDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/wf_test_XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) TestScratchDirFailed(pattern);
        m_path = buf.data();
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
