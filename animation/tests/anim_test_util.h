// Helpers of the animation tests: message texts, compositions read from text, and a
// private scratch directory under $TMPDIR.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "animation/anim_data.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/test_temp_dir.h"

namespace animtest {

// The global list's texts, newest first, with "W:" in front of warnings.
inline std::vector<std::string> messages() {
    std::vector<std::string> texts;
    for (BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
        texts.push_back((m->isWarning() ? "W:" : "") + std::string(m->text().c_str()));
    return texts;
}

inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string written(const BaAnimData& anim) {
    std::ostringstream out;
    anim.write(out);
    return out.str();
}

const char kHeader[] = "Zan Animation File\nv1.00\n";

// Reads header and body from the text into anim.
inline void readText(BaAnimData& anim, const std::string& body, bool withHeader = true) {
    std::istringstream in(withHeader ? kHeader + body : body);
    anim.read(in);
}

// A fresh message list for every test, and a scratch directory when asked for.
class AnimTest : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override {
        BtGlobalMessages.clear();
        if (!m_dir.empty()) {
            std::error_code error;
            std::filesystem::remove_all(m_dir, error);
        }
    }

    // The scratch directory, made on first use.
    const std::string& dir() {
        if (m_dir.empty()) {
            const char* tmp = getenv("TMPDIR");
            std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/varnel_anim.XXXXXX";
            if (!mkdtemp(templ.data())) TestScratchDirFailed(templ);
            m_dir = templ;
        }
        return m_dir;
    }
    std::string at(const std::string& name) { return dir() + "/" + name; }

private:
    std::string m_dir;
};

}  // namespace animtest
