// Helpers of the mapping tests: taking the global messages, a scratch directory under
// $TMPDIR, small files, chains built from a compact text, and frames.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mapping/frame.h"
#include "mapping/unlocked_body_map.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/test_temp_dir.h"

namespace maptest {

// The texts of the global list, oldest first, warnings marked; the list is emptied.
inline std::vector<std::string> TakeMessages() {
    return mdio::TakeMessagesWithKinds();
}

using mdio::ReadFile;
using mdio::WriteFile;

// A private scratch directory under $TMPDIR (default /tmp), removed at the end.
class ScratchDir {
public:
    ScratchDir() {
        const char* base = getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/mapping_test.XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        const char* d = mkdtemp(buf.data());
        if (!d) TestScratchDirFailed(tmpl);
        m_path = d;
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs a scope with the current directory changed, and changes it back.
class CurrentDir {
public:
    explicit CurrentDir(const std::string& dir) : m_old(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~CurrentDir() {
        std::error_code ignored;
        std::filesystem::current_path(m_old, ignored);
    }

private:
    std::filesystem::path m_old;
};

// A stand-alone chain that owns its DOFs, as the chain itself does not: deleted with it and
// before an assignment.
class OwnedChain : public BaUnlockedTransformList {
public:
    OwnedChain() = default;
    OwnedChain(const OwnedChain& other) : BaUnlockedTransformList(other) {}
    OwnedChain& operator=(const OwnedChain& other) {
        if (this != &other) {
            deleteTransforms();
            BaUnlockedTransformList::operator=(other);
        }
        return *this;
    }
    ~OwnedChain() override { deleteTransforms(); }
};

// A chain from words such as "tx:1 rz:0 ry:2": DOF name and variable id (0 locked).
inline void AppendDofs(BaUnlockedTransformList& chain, const std::string& spec) {
    std::istringstream in(spec);
    std::string word;
    while (in >> word) {
        size_t colon = word.find(':');
        int index = BaDofIndexFromName(BtStr(word.substr(0, colon).c_str()));
        int id = colon == std::string::npos ? 0 : std::stoi(word.substr(colon + 1));
        chain.appendTransform(index, id);
    }
}

// The chain as DOF names with ids, "tx:1 rz:0 ...", combinations as "tx:c".
inline std::string Describe(const BaUnlockedTransformList& chain) {
    std::string out;
    for (int i = 0; i < chain.count; ++i) {
        const BaUnlockedTransform* t = chain.data[i];
        if (!out.empty()) out += ' ';
        out += BaDofName(t->dofIndex()).c_str();
        out += ':';
        out += t->isCombination() ? std::string("c") : std::to_string(t->simpleSysVarId());
    }
    return out;
}

inline BaFrame Frame(std::vector<float> values) {
    BtDArray<float> v;
    for (float f : values) v.append(f);
    return BaFrame(1, v);
}

}  // namespace maptest
